// The music loader: channels opened on the device at their file position and sent back with an
// end time that never passes their audio, the start list of one step, and the names that may be
// read from disk.
#include "engine/music/kvSlmMusicLoader2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/EngineTestSupport.h"
#include "foundation/app/kxLog.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

// A loader whose queue is emptied by the test, and the player's queue it posts to.
struct TLoaderRig {
  // The handler captures this, so the rig has to stay where it was built. It marks every event as
  // handled but keeps only the channels that come back from the loader.
  explicit TLoaderRig(TFakeAudioDevice* device, const std::u16string& folder = u"")
      : Accessor(TRef<TFileAccessor>::Adopt(CreateFileAccessor())), PlayerQueue(MakeRef<TThreadEventList>()),
        Loader(MakeRef<TMusicLoader>(Accessor.Get(), PlayerQueue.Get(), device, folder)) {
    PlayerQueue->OnEvent = [this](TThreadEventList*, int32_t id, bool& handled, TObject* data) {
      auto* container = dynamic_cast<TChannelContainer*>(data);
      if (id == kMusicChannelReturned && container != nullptr) Returned.push_back(container->Channel);
      handled = true;
    };
  }
  // The loader's events, then what came back.
  void Pump() {
    // The loader answers into the player's queue, so its own queue has to be emptied first; the
    // other way round, an answer would wait for the next Pump.
    Loader->EventList()->ProcessEvents();
    PlayerQueue->ProcessEvents();
  }
  // The order of these members matters: the loader is built from the accessor and the queue above
  // it, and it is destroyed before them.
  TRef<TFileAccessor> Accessor;
  TRef<TThreadEventList> PlayerQueue;
  TRef<TMusicLoader> Loader;
  std::vector<TRef<TSlmChannel>> Returned;
};

}  // namespace

TEST(MusicLoader, ChannelsComeBackWithAnEndWithinTheirAudio) {
  auto device = MakeRef<TFakeAudioDevice>();
  device->Durations[u"a"] = 3000;
  struct Case {
    const char* Name;
    bool WithDevice;
    const char16_t* File;
    int32_t Owner;
    int32_t Position;
    double Start;
    double End;
    double ExpectedEnd;
    bool Opened;
    std::vector<std::string> Calls;
  };
  // The first end is cut because 3000 ms of audio opened at 1000 leave 2000, and 500 + 2000 = 2500
  // comes before 9999. In the second case the audio would last until 3000, so the requested 1000
  // stands. A channel that is not opened keeps the end it came with; an owner of -1 marks it as
  // cancelled, and the device is not even asked.
  const Case cases[] = {
      {"cut at the end of the audio", true, u"a", 4, 1000, 500, 9999, 2500, true, {"open a@1000"}},
      {"its own end comes first", true, u"a", 4, 0, 0, 1000, 1000, true, {"open a@0"}},
      {"a file that does not open", true, u"missing", 4, 0, 0, 1000, 1000, false, {"open-failed missing@0"}},
      {"cancelled before it was reached", true, u"a", -1, 0, 0, 1000, 1000, false, {}},
      {"no device", false, u"a", 4, 0, 0, 1000, 1000, false, {}},
  };
  for (const Case& c : cases) {
    TLoaderRig rig(c.WithDevice ? device.Get() : nullptr);
    TChannelOperator startList;
    auto channel = MakeRef<TSlmChannel>(&startList, c.Owner, c.File, c.Position, c.Start, c.End);
    rig.Loader->EventList()->Post(kMusicOpenChannel, New<TChannelContainer>(channel.Get()));
    rig.Pump();
    ASSERT_EQ(rig.Returned.size(), 1u) << c.Name << ": every request comes back";
    EXPECT_EQ(rig.Returned[0].Get(), channel.Get()) << c.Name;
    EXPECT_EQ(channel->Channel != nullptr, c.Opened) << c.Name;
    EXPECT_EQ(channel->EndTime, c.ExpectedEnd) << c.Name;
    EXPECT_EQ(device->TakeCalls(), c.Calls) << c.Name;
    // Released: the last reference goes on the loader's side.
    rig.Returned.clear();
    rig.Loader->EventList()->Post(kMusicReleaseChannel, New<TChannelContainer>(channel.Get()));
    TSlmChannel* raw = channel.Get();
    // This extra reference keeps the channel alive for the count. It has to be taken before Reset
    // gives up the test's own; after Pump it must be the only one left, which shows that the
    // loader has let go of the channel.
    raw->AddRef();
    channel.Reset();
    rig.Pump();
    EXPECT_EQ(raw->RefCount(), 1) << c.Name;
    Free(raw);
    // Taken after the last reference has gone, so the list covers the whole release: one free for
    // a channel that was opened, none for one that never was.
    EXPECT_EQ(device->TakeCalls(), c.Opened ? std::vector<std::string>{"free a"} : std::vector<std::string>{})
        << c.Name;
  }
}

// Music that does not open is named in the log once, however often its channel is asked for.
TEST(MusicLoader, MusicThatDoesNotOpenIsLoggedOnceByName) {
  auto device = MakeRef<TFakeAudioDevice>();
  device->Durations[u"a"] = 3000;
  std::vector<std::u16string> lines;
  // The log is shared by the whole program, so its output is put back at the end; the replacement
  // writes into a local vector and must not outlive it.
  TLogOutput previous = GetLog()->OnOutput;
  GetLog()->OnOutput = [&](const std::u16string& line) { lines.push_back(line); };
  {
    TLoaderRig rig(device.Get());
    TChannelOperator startList;
    // One loader gets all four requests, and a file that opens lies between the two for gone.mp3,
    // so the name has to be remembered beyond the directly following request.
    for (const char16_t* name : {u"gone.mp3", u"a", u"gone.mp3", u"other.ogg"}) {
      auto channel = MakeRef<TSlmChannel>(&startList, 4, name, 0, 0, 1000);
      rig.Loader->EventList()->Post(kMusicOpenChannel, New<TChannelContainer>(channel.Get()));
      rig.Pump();
    }
  }
  GetLog()->OnOutput = previous;
  // Counts the lines that contain the name, not how often it occurs within a line.
  const auto mentions = [&](const std::u16string& name) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::u16string& line) { return line.find(name) != std::u16string::npos; });
  };
  EXPECT_EQ(mentions(u"gone.mp3"), 1);
  EXPECT_EQ(mentions(u"other.ogg"), 1);
}

TEST(MusicLoader, ChannelsPlayAtTheEndOfTheStepUnlessStoppedBefore) {
  auto device = MakeRef<TFakeAudioDevice>();
  device->Durations[u"a"] = 3000;
  // Declared outside the blocks below, so the list outlives the channels that hold its address.
  TChannelOperator startList;
  // Opens the channel on the device directly, without the loader, so Ready is still unset and the
  // tests set it themselves. The open call is taken out of the journal here, which leaves only
  // what the channel does later.
  auto open = [&](int32_t position) {
    auto channel = MakeRef<TSlmChannel>(&startList, 1, u"a", position, 0, 3000);
    channel->Channel = device->OpenChannel(u"a", position);
    device->TakeCalls();
    return channel;
  };
  {
    auto channel = open(1000);
    channel->Start();
    EXPECT_EQ(startList.Count(), 0) << "a channel not back from the loader does not start";
    channel->Ready = true;
    channel->Start();
    // A second Start before the end of the step does not enter the channel twice.
    channel->Start();
    EXPECT_EQ(startList.Count(), 1);
    channel->Stop();
    startList.StartPending();
    EXPECT_EQ(device->TakeCalls(), std::vector<std::string>{}) << "taken off the list, never played";
    // Stopped tells that a playing channel was halted; this one was only waiting, so the flag
    // stays unset.
    EXPECT_FALSE(channel->Stopped);
  }
  EXPECT_EQ(device->TakeCalls(), std::vector<std::string>{"free a"});
  {
    auto channel = open(500);
    channel->Ready = true;
    channel->Start();
    startList.StartPending();
    EXPECT_EQ(startList.Count(), 0);
    channel->Stop();
    EXPECT_TRUE(channel->Stopped);
    // A stopped channel can be started again: it goes back on the list, and once it plays Stopped
    // is cleared.
    channel->Start();
    startList.StartPending();
    EXPECT_FALSE(channel->Stopped);
    EXPECT_EQ(device->TakeCalls(), (std::vector<std::string>{"play a@500", "stop a", "play a@500"}));
  }
  EXPECT_EQ(device->TakeCalls(), (std::vector<std::string>{"stop a", "free a"})) << "a playing channel stops as it goes";
}

TEST(MusicLoader, NamesFromDiskStayInsideTheShowFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "show/sub");
  WriteBytes(dir / "show/sub/music.wav", "inside");
  WriteBytes(dir / "outside.wav", "outside");
  // The link lies in the show folder but its target does not, so comparing the path as written
  // would not be enough to refuse it.
  std::filesystem::create_symlink(dir / "outside.wav", dir / "show/link.wav");
  TLoaderRig rig(nullptr, dir.WPath("show"));
  struct Case {
    std::u16string Name;
    const char* Content;  // nullptr: refused
  };
  // Both kinds of slash separate folders, and a full path is accepted as long as it leads into the
  // show folder. Refused are paths that climb out with "..", full paths elsewhere, the link, a
  // drive letter and a prefix with no name behind it.
  const Case cases[] = {
      {u"LoadFromDisk:sub/music.wav", "inside"},
      {u"LoadFromDisk:sub\\music.wav", "inside"},
      {u"LoadFromDisk:" + dir.WPath("show/sub/music.wav"), "inside"},
      {u"LoadFromDisk:../outside.wav", nullptr},
      {u"LoadFromDisk:sub/../../outside.wav", nullptr},
      {u"LoadFromDisk:" + dir.WPath("outside.wav"), nullptr},
      {u"LoadFromDisk:link.wav", nullptr},
      {u"LoadFromDisk:C:\\music.wav", nullptr},
      {u"LoadFromDisk:", nullptr},
  };
  for (const Case& c : cases) {
    TRef<TStream> stream = TRef<TStream>::Adopt(rig.Loader->OpenStream(c.Name));
    ASSERT_EQ(stream.Get() != nullptr, c.Content != nullptr) << WideToUTF8(c.Name);
    // A refused name has no stream to read; the assertion above has already checked that this was
    // expected.
    if (!stream) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(stream->GetSize()));
    stream->Read(bytes, 0, static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.Content) << WideToUTF8(c.Name);
  }
  // Without a show folder nothing is read from disk.
  TLoaderRig loose(nullptr);
  // The same full path was read above, so only the missing show folder can be the reason for the
  // refusal.
  EXPECT_EQ(TRef<TStream>::Adopt(loose.Loader->OpenStream(u"LoadFromDisk:" + dir.WPath("show/sub/music.wav"))).Get(),
            nullptr);
}

}  // namespace slm::test
