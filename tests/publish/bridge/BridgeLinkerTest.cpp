// The link's protocol in this process: the handshake, each command's reply in the block (with
// doubles for the bridge's answers), requests that overflow the view, the socket's road and the
// watchdog that notices the program's end.
#include "publish/bridge/BridgeLinker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/FastDIB.h"
#include "media/soundtrack/ReelsmithSound.h"
#include "platform/ipc/PeerSockets.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/app/vclApplication.h"
#include "support/ChildProcessSupport.h"

namespace slm {
namespace {

// The names made from an identifier are visible to other processes, so it joins the process id
// with a counter: process 123 gets t123x0, then t123x1. Test programs running side by side do not
// meet in one block.
std::u16string FreshId() {
  static std::atomic<int> serial{0};
  return UTF8ToWide("t" + std::to_string(getpid()) + "x" + std::to_string(serial++));
}

// memcpy reads at any offset, aligned or not.
int32_t ViewInt(const uint8_t* view, size_t offset) {
  int32_t v;
  std::memcpy(&v, view + offset, 4);
  return v;
}
void Put(uint8_t* view, size_t offset, int32_t v) { std::memcpy(view + offset, &v, 4); }

// The program's side: its block and event, and a linker connected to them with doubles.
class Link : public ::testing::Test {
 protected:
  // The block and the event have to exist before a linker connects, because the linker opens them
  // by the identifier and does not create them. Connect is left to the tests, so the handshake
  // itself can be tested and the commands before it too.
  void SetUp() override {
    id = FreshId();
    ASSERT_TRUE(block.Create(BridgeBlockName(id), size_t(kBridgeViewBytes)));
    ASSERT_TRUE(event.Create(BridgeEventName(id), false, false));
    view = static_cast<uint8_t*>(block.Memory());
    linker = MakeRef<TBridgeLinker>(id);
    // The result is the show's duration in milliseconds; frame counts and the limit for slide
    // times follow from it.
    linker->OnOpenProject = [this](const std::string& path, bool colour) {
      opened.push_back(path);
      openedColour = colour;
      return 10000;
    };
    linker->OnGetAspect = [](bool& wide, double& ratio) {
      wide = true;
      ratio = 1.78;
    };
    linker->OnGetMotion = [] { return true; };
    linker->OnSetup = [this] { ++setups; };
    // Each row is filled with frame + row, so a test can tell from a single byte which row and
    // which frame it reads.
    linker->OnRenderFrame = [this](TFastDIB* bitmap, int32_t frame) {
      ++rendered;
      for (int32_t row = 0; row < bitmap->Height(); ++row)
        std::memset(bitmap->ScanLine(row), uint8_t(frame + row), size_t(bitmap->Width()) * 3);
    };
    linker->OnGetSlideCount = [this] { return slides; };
    // Slide 2 starts past the 10000 ms show and slide 3 before 0, to exercise both ends of the
    // clamping.
    linker->OnGetSlideTime = [](int32_t i) { return i == 2 ? 20000 : i == 3 ? -5 : i * 100; };
    // Twenty tracks are more than the 16 records one reply carries.
    linker->OnGetTracks = [this] {
      std::vector<TBridgeTrack> tracks;
      for (int32_t i = 0; i < 20; ++i) tracks.push_back({u"track" + UTF8ToWide(std::to_string(i)) + u".mp3", i * 10, 500});
      return tracks;
    };
    linker->OnFillSound = [](TReelsmithSound*) {};
    // The result 4242 appears for idOnly alone, so a reply with that number proves the argument
    // was passed on.
    linker->OnRequestCreateAvi = [this](const std::u16string& name, bool idOnly) {
      aviNames.push_back(WideToUTF8(name));
      return idOnly ? 4242 : 0;
    };
    linker->OnTerminate = [this] { ++terminated; };
  }
  // Handles a command directly on the calling thread, without the socket.
  bool Command(int32_t command, int32_t argument = 0) { return linker->HandleCommand(command, argument); }
  // Lays out the request of command 1: six 32-bit numbers from byte 0 and the interlaced byte at
  // 24. This overwrites whatever reply the view still held.
  void Setup(int32_t w, int32_t h, int32_t num, int32_t den, uint8_t interlaced) {
    const int32_t values[] = {w, h, 1280, 720, num, den};
    for (int i = 0; i < 6; ++i) Put(view, size_t(4 * i), values[i]);
    view[24] = interlaced;
    ASSERT_TRUE(Command(1));
  }

  std::u16string id;
  platform::TSharedMemory block;
  platform::TProcessEvent event;
  uint8_t* view = nullptr;
  TRef<TBridgeLinker> linker;
  std::vector<std::string> opened, aviNames;
  bool openedColour = false;
  int32_t setups = 0, rendered = 0, slides = 3, terminated = 0;
};

TEST_F(Link, TheHandshakeWritesTheHandleAndTheSocketAndSignalsTheEvent) {
  EXPECT_FALSE(Command(5)) << "before the handshake commands are ignored";
  EXPECT_FALSE(MakeRef<TBridgeLinker>(u"")->Connect(1)) << "no identifier";
  EXPECT_FALSE(MakeRef<TBridgeLinker>(FreshId())->Connect(1)) << "no block of that identifier";
  EXPECT_FALSE(MakeRef<TBridgeLinker>(u"bad/name")->Connect(1));
  ASSERT_TRUE(linker->Connect(0x1234));
  EXPECT_TRUE(linker->Connect(0x1234)) << "linked already";
  // Wait(0) does not wait, so the event must have been signalled by the time Connect returned.
  EXPECT_TRUE(event.Wait(0));
  EXPECT_EQ(ViewInt(view, 0), 0x1234);
  // The handle takes the first 4 bytes; the socket's address follows as text ending in a zero.
  const std::string address(reinterpret_cast<const char*>(view + 4));
  EXPECT_EQ(address, linker->ChannelAddress());
  EXPECT_FALSE(address.empty());
  EXPECT_FALSE(Command(3)) << "command 3 is ignored";
  EXPECT_FALSE(Command(12)) << "numbers above 11 are ignored";
  // 0x305 has the low byte 5, the slide times.
  EXPECT_TRUE(Command(0x305)) << "only the low byte is the command";
}

TEST_F(Link, OpenAndSetupAnswerDurationFramesAspectAndMotion) {
  ASSERT_TRUE(linker->Connect(1));
  // Command 0 takes the colour flag in byte 0 and the path, ending in a zero, from byte 1.
  view[0] = 1;
  std::strcpy(reinterpret_cast<char*>(view + 1), "/shows/a b.slm");
  // The path's closing zero is at byte 15, so the filling from 30 on leaves it whole and shows
  // afterwards how far the reply cleared the view.
  std::memset(view + 30, 0x77, 2000);
  ASSERT_TRUE(Command(0));
  EXPECT_EQ(opened, std::vector<std::string>{"/shows/a b.slm"});
  EXPECT_TRUE(openedColour);
  EXPECT_EQ(ViewInt(view, 0), 10000);
  EXPECT_EQ(ViewInt(view, 4), 0) << "no command 1 yet";
  EXPECT_EQ(view[8], 1);
  double ratio = 0;
  // Byte 9 is no multiple of 8, so the double is copied out and not read in place.
  std::memcpy(&ratio, view + 9, 8);
  EXPECT_DOUBLE_EQ(ratio, 1.78);
  EXPECT_EQ(view[17], 1);
  EXPECT_EQ(view[1041], 0) << "the reply area is cleared";
  EXPECT_EQ(view[1042], 0x77);

  struct Case {
    int32_t Num, Den;
    uint8_t Interlaced;
    int32_t Frames;
    bool InterlacedThen;
  };
  // The order matters. Interlaced bytes 0 and 1 set the flag and 2 leaves it as it was: the first
  // case keeps the initial true, the third keeps the false set by the second. The rate 30000/1001
  // over 10 s gives 299.7, rounded to 300 frames.
  const Case cases[] = {{25, 1, 2, 250, true}, {30000, 1001, 0, 300, false}, {25, 1, 2, 250, false}, {25, 1, 1, 250, true}};
  for (const Case& c : cases) {
    Setup(640, 360, c.Num, c.Den, c.Interlaced);
    EXPECT_EQ(linker->FrameCount, c.Frames) << c.Num << "/" << c.Den;
    EXPECT_EQ(linker->Interlaced, c.InterlacedThen) << "interlaced byte " << int(c.Interlaced);
  }
  EXPECT_EQ(setups, 4);
  EXPECT_FLOAT_EQ(linker->FrameRate, 25.0f);
  std::strcpy(reinterpret_cast<char*>(view + 1), "/shows/a b.slm");
  ASSERT_TRUE(Command(0));
  EXPECT_EQ(ViewInt(view, 4), 250) << "the last command 1's count";
  // 20 ms at 25 a second are 20 * 25 / 1000 = 0.5 frames, and 60 ms are 1.5. Such halves round to
  // the even neighbour; a denominator of 0 gives no frames.
  EXPECT_EQ(BridgeFrameCount(20, 25, 1), 0) << "0.5 goes to the even 0";
  EXPECT_EQ(BridgeFrameCount(60, 25, 1), 2) << "1.5 goes to the even 2";
  EXPECT_EQ(BridgeFrameCount(10000, 25, 0), 0);
}

TEST_F(Link, FramesTravelBottomUpAndOverflowingRequestsGetEmptyReplies) {
  ASSERT_TRUE(linker->Connect(1));
  Setup(30, 4, 25, 1, 0);
  // 30 pixels take 90 bytes, padded to 92. The pixels begin at byte 1036, so the fourth row starts
  // 276 bytes later and holds 7 + 3 = 10.
  ASSERT_TRUE(Command(2, 7));
  EXPECT_EQ(ViewInt(view, 0), 30);
  EXPECT_EQ(ViewInt(view, 4), 4);
  EXPECT_EQ(ViewInt(view, 8), 92 * 4) << "rows padded to 4 bytes";
  EXPECT_EQ(view[1036], 7) << "the bottom row first";
  EXPECT_EQ(view[1036 + 92 * 3], 10);
  // 3000 x 3000 x 3 bytes do not fit: nothing is drawn and the header is empty.
  Setup(3000, 3000, 25, 1, 0);
  // A mark that must be gone afterwards: an emptied header differs from one that was left alone.
  Put(view, 0, 99);
  ASSERT_TRUE(Command(2, 0));
  // The one frame counted is the small one drawn earlier.
  EXPECT_EQ(rendered, 1);
  EXPECT_EQ(ViewInt(view, 0), 0);
  EXPECT_EQ(ViewInt(view, 8), 0);
  // A sound part larger than the view, a path and an AVI name without their end.
  Put(view, 0, kBridgeViewBytes);
  // Samples follow the 4-byte count, so a request as long as the view is 4 bytes too long for it.
  ASSERT_TRUE(Command(7));
  EXPECT_EQ(ViewInt(view, 0), 0);
  // With no zero anywhere in the view, the search for the path's end has to stop at the view's
  // edge and give up before the project is opened.
  std::memset(view, 'a', size_t(kBridgeViewBytes));
  ASSERT_TRUE(Command(0));
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(ViewInt(view, 0), 0);
  std::memset(view, 'a', size_t(kBridgeViewBytes));
  ASSERT_TRUE(Command(10, 1));
  EXPECT_TRUE(aviNames.empty());
  EXPECT_EQ(ViewInt(view, 0), 0);
  // The copied zero ends the name although the rest of the view is still full of 'a'.
  std::strcpy(reinterpret_cast<char*>(view), "/out/show.avi");
  ASSERT_TRUE(Command(10, 1));
  EXPECT_EQ(ViewInt(view, 0), 4242) << "the creator's identifier";
  EXPECT_EQ(aviNames, std::vector<std::string>{"/out/show.avi"});
}

TEST_F(Link, SlideTimesAndTracksAreCountedAndClamped) {
  ASSERT_TRUE(linker->Connect(1));
  std::strcpy(reinterpret_cast<char*>(view + 1), "x.slm");
  // Slide times are clamped to the duration, so a project has to be opened first.
  ASSERT_TRUE(Command(0));  // duration 10000
  struct Case {
    int32_t Slides, Count;
  };
  // One slide is reported as none and 1500 are cut to 1000. The case of 4 stands last because the
  // times read after the loop are its reply.
  for (const Case& c : {Case{1, 0}, Case{1500, 1000}, Case{4, 4}}) {
    slides = c.Slides;
    ASSERT_TRUE(Command(5));
    EXPECT_EQ(ViewInt(view, 0), c.Count) << c.Slides << " slides";
  }
  EXPECT_EQ(ViewInt(view, 4), 0);
  EXPECT_EQ(ViewInt(view, 8), 100);
  EXPECT_EQ(ViewInt(view, 12), 9999) << "beyond the show: its last millisecond";
  EXPECT_EQ(ViewInt(view, 16), 0) << "negative: 0";

  struct Tracks {
    int32_t First, Records;
  };
  // The argument is the first track wanted. From 16 there are 4 left, from 20 none, and from 0 the
  // reply stops at 16; the total stays 20 in each case.
  for (const Tracks& t : {Tracks{16, 4}, Tracks{20, 0}, Tracks{0, 16}}) {
    // Room for 17 records is marked, one more than a reply holds, so the byte after the sixteenth
    // can show an overrun.
    std::memset(view, 0x55, size_t(4 + 17 * kBridgeTrackRecord));
    ASSERT_TRUE(Command(9, t.First));
    EXPECT_EQ(ViewInt(view, 0), 20) << t.First;
    for (int32_t n = 0; n < t.Records; ++n) {
      // A record is 65536 bytes for the name and then three 32-bit numbers; the total in front
      // takes 4 bytes.
      const uint8_t* r = view + 4 + size_t(n) * kBridgeTrackRecord;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(r)), "track" + std::to_string(t.First + n) + ".mp3");
      EXPECT_EQ(ViewInt(r, 65536), (t.First + n) * 10);
      EXPECT_EQ(ViewInt(r, 65540), 0);
      EXPECT_EQ(ViewInt(r, 65544), 500);
    }
    EXPECT_EQ(view[4 + size_t(t.Records) * kBridgeTrackRecord], 0x55) << "no record past the last, from " << t.First;
  }
}

TEST_F(Link, TheMixerIsMadeOnceAndSilentWithoutIt) {
  ASSERT_TRUE(linker->Connect(1));
  Put(view, 0, 4000);
  // Filled with something else than zeros, so that silence has to be written to be seen.
  std::memset(view + 4, 0x33, 4000);
  ASSERT_TRUE(Command(7));
  EXPECT_EQ(view[4], 0) << "no mixer: silence";
  EXPECT_EQ(view[4003], 0);
  EXPECT_ANY_THROW(Command(8)) << "no mixer to free";
  ASSERT_TRUE(Command(6));
  EXPECT_NE(linker->Mixer(), nullptr);
  EXPECT_EQ(linker->Mixer()->GetSampleRate(), 48000);
  EXPECT_ANY_THROW(Command(6)) << "made twice";
  // The second command 6 threw without harming the first mixer, which is still there to be freed.
  ASSERT_TRUE(Command(8));
  EXPECT_EQ(linker->Mixer(), nullptr);
}

// On the socket a request is answered once the main thread handled it; the answer tells ignored
// commands apart.
TEST_F(Link, RequestsOnTheSocketAreAnsweredAfterTheMainThreadHandledThem) {
  // The test makes and frees an application of its own, so none may be left from elsewhere.
  ASSERT_EQ(GetApplication(), nullptr);
  TVCLApplication* app = CreateVCLApplication(true, true);
  ASSERT_TRUE(linker->Connect(1));
  const std::thread::id main = std::this_thread::get_id();
  std::thread::id handledOn;
  linker->OnGetSlideCount = [&] {
    handledOn = std::this_thread::get_id();
    return 4;
  };
  struct Case {
    uint32_t Message;
    int32_t Command;
    int32_t Answer;
  };
  // A plain vector is enough: the peer's thread alone fills it, and it is read after the join.
  std::vector<int32_t> answers;
  std::atomic<bool> done{false};
  std::thread peer([&] {
    // The second argument is the process expected to listen, which here is this one.
    const int socket = platform::ConnectToListener(linker->ChannelAddress(), getpid());
    if (socket >= 0) {
      // Message 1135 carries commands, and 1134 is refused even with a valid command. The last
      // case repeats the first to show that a refusal does not close the connection.
      for (const Case& c : {Case{1135, 5, 1}, Case{1135, 3, 0}, Case{1134, 5, 0}, Case{1135, 5, 1}}) {
        const int32_t request[3] = {int32_t(c.Message), c.Command, 0};
        int32_t answer = -1;
        // The peer waits here until the main thread has handled the request, which is why it runs
        // on a thread of its own while the test pumps messages.
        if (!platform::SendAll(socket, request, sizeof request) || !platform::ReceiveAll(socket, &answer, 4)) break;
        answers.push_back(answer);
      }
      ::close(socket);
    }
    // Set on every way out, also when connecting failed, so the pump ends.
    done = true;
  });
  EXPECT_TRUE(test::PumpUntil(app, [&] { return done.load(); }));
  peer.join();
  EXPECT_EQ(answers, (std::vector<int32_t>{1, 0, 0, 1}));
  EXPECT_EQ(handledOn, main);
  EXPECT_EQ(ViewInt(view, 0), 4);
  EXPECT_EQ(terminated, 0) << "the program's event is still held";
  EXPECT_EQ(platform::ConnectToListener(linker->ChannelAddress(), getpid() + 100000), -1) << "not that process";
  linker.Reset();  // the channel's thread ends before the application
  app->Shutdown();
  app->Free();
}

TEST_F(Link, TheWatchdogEndsTheBridgeOnceTheProgramsEventIsGone) {
  // The program's event is held by a child here: the test's own would keep it alive.
  event.Close();
  const std::u16string other = FreshId();
  platform::TSharedMemory otherBlock;
  ASSERT_TRUE(otherBlock.Create(BridgeBlockName(other), size_t(kBridgeViewBytes)));
  test::TChildProcess program([&](test::TChildProcess& self) {
    platform::TProcessEvent mine;
    if (!mine.Create(BridgeEventName(other), false, false)) return 1;
    // Signalled after the event was made, so the parent cannot connect before there is an event to
    // watch.
    self.Signal();
    for (;;) ::pause();
  });
  ASSERT_TRUE(program.AwaitSignal());
  TRef<TBridgeLinker> watched = MakeRef<TBridgeLinker>(other);
  int32_t ends = 0;
  watched->OnTerminate = [&] { ++ends; };
  ASSERT_TRUE(watched->Connect(1));
  // Called by hand, so the test need not wait for the watchdog's own timer.
  watched->CheckClient();
  EXPECT_EQ(ends, 0) << "the program still runs";
  program.Kill();
  // The child must have ended, and its hold on the event with it, before the next check.
  program.Wait();
  watched->CheckClient();
  EXPECT_EQ(ends, 1);
  watched->CheckClient();
  EXPECT_EQ(ends, 1) << "once";
}

}  // namespace
}  // namespace slm
