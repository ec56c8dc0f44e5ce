// The sound server against a stand-in for the encoding program's side of the sound block: the mix
// of a sox-made tone served part after part in order, whatever slot frees first; waiting for free
// slots and for the stop word; a stop, a vanished peer and a block too small for its slots.
#include "publish/encoder/SlmWaveServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmProject.h"
#include "document/sound/SlmAudioParser.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "support/ChildProcessSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm::test {
namespace {

using namespace waveblock;

int32_t BlockInt(TSharedMonitor* block, int32_t offset) {
  int32_t value;
  std::memcpy(&value, block->Memory() + offset, sizeof value);
  return value;
}

void SetBlockInt(TSharedMonitor* block, int32_t offset, int32_t value) {
  std::memcpy(block->Memory() + offset, &value, sizeof value);
}

class WaveServer : public ApplicationFixture {
 protected:
  void SetUp() override {
    ApplicationFixture::SetUp();
    ResetProgram();
    InstallCompositeAudio();
    InstallShowAudioTracks();
  }
  void TearDown() override {
    if (server) {
      server->Stop();
      server.Reset();
    }
    ApplicationFixture::TearDown();
  }

  // The block as the encoding program leaves it before naming it: all slots free.
  TRef<TSharedMonitor> NewBlock(int32_t partCount, int32_t size = kBlockSize) {
    TRef<TSharedMonitor> block = MakeRef<TSharedMonitor>();
    EXPECT_TRUE(block->Open(size, u""));
    if (size >= kBlockSize) {
      SetBlockInt(block.Get(), kPartCount, partCount);
      for (int32_t i = 0; i < kSlotCount; ++i) SetBlockInt(block.Get(), kSlots + i * 4, -1);
    }
    return block;
  }
  // The server's own view of the block, opened by name as the request names it.
  TRef<TSharedMonitor> ServerSide(TSharedMonitor* block) {
    TRef<TSharedMonitor> side = MakeRef<TSharedMonitor>();
    EXPECT_TRUE(side->Open(block->Size(), block->Name()));
    return side;
  }
  // A 4 s show whose music is the file, from its start.
  TRef<TIniFile> ShowWithMusic(const std::string& music) {
    project = TRef<TSlmProject>::Adopt(ProjectWithSlides({2000, 2000}));
    TIniObject* item = TIniObject::Create(project->GetMusicObject(), u"I", u"TMusicItem");
    item->WriteString(u"FileName", UTF8ToWide(music));
    item->WriteString(u"Duration", u"3000");
    TRef<TIniFile> document = MakeRef<TIniFile>();
    BuildProjectIni(document.Get(), std::u16string(), u"Save", project.Get(), 5);
    return document;
  }
  void Serve(TSharedMonitor* block, TRef<TIniFile> document) {
    server = MakeRef<TWaveServer>(ServerSide(block), std::move(document));
    server->OnFinished = [this, expected = server.Get()](TWaveServer* s, bool incomplete) {
      EXPECT_EQ(s, expected);
      ++finished;
      lastIncomplete = incomplete;
    };
  }
  // The slots holding a part, with their part numbers.
  std::vector<std::pair<int32_t, int32_t>> Taken(TSharedMonitor* block) {
    std::vector<std::pair<int32_t, int32_t>> taken;
    block->Enter();
    for (int32_t i = 0; i < kSlotCount; ++i)
      if (BlockInt(block, kSlots + i * 4) != -1) taken.emplace_back(i, BlockInt(block, kSlots + i * 4));
    block->Leave();
    return taken;
  }
  void StopServing(TSharedMonitor* block) {
    block->Enter();
    SetBlockInt(block, kStop, 1);
    block->Leave();
  }

  TempDir dir;
  TRef<TSlmProject> project;
  TRef<TWaveServer> server;
  int finished = 0;
  bool lastIncomplete = false;
};

TEST_F(WaveServer, ServesTheMixInOrderWhicheverSlotFreesFirst) {
  SLM_REQUIRE_TOOLS("sox");
  const std::string music = dir / "tone.wav";
  const std::string raw = dir / "tone.raw";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music, "synth", "3", "sine", "440", "sine",
                     "660"}),
            0);
  ASSERT_EQ(RunTool({"sox", music, "-t", "raw", raw}), 0);
  const std::string reference = ReadBytes(raw);
  constexpr int32_t kParts = 45;  // about 1 s, more than twice the slots
  ASSERT_GE(reference.size(), size_t(kParts) * kPartSize);

  TRef<TSharedMonitor> block = NewBlock(kParts);
  Serve(block.Get(), ShowWithMusic(music));
  ASSERT_TRUE(server->HasSound());

  // The consumer takes every filled slot, in an order of its own, and frees it.
  std::string served(size_t(kParts) * kPartSize, '\0');
  std::vector<int32_t> order;
  std::mt19937 random(7);
  ASSERT_TRUE(WaitUntil([&] {
    block->Enter();
    std::vector<int32_t> full;
    for (int32_t i = 0; i < kSlotCount; ++i)
      if (BlockInt(block.Get(), kSlots + i * 4) != -1) full.push_back(i);
    if (!full.empty()) {
      const int32_t slot = full[random() % full.size()];
      const int32_t part = BlockInt(block.Get(), kSlots + slot * 4);
      if (part >= 0 && part < kParts)
        std::memcpy(served.data() + size_t(part) * kPartSize, block->Memory() + kData + slot * kPartSize, kPartSize);
      order.push_back(part);
      SetBlockInt(block.Get(), kSlots + slot * 4, -1);
    }
    block->Leave();
    return order.size() >= size_t(kParts);
  }));
  std::vector<int32_t> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  for (int32_t i = 0; i < kParts; ++i) ASSERT_EQ(sorted[size_t(i)], i) << "each part once";
  // The mix of one file at full volume is that file, give or take rounding, after the mixer's
  // 10 ms fade-in that keeps a start from clicking.
  const auto* got = reinterpret_cast<const int16_t*>(served.data());
  const auto* want = reinterpret_cast<const int16_t*>(reference.data());
  constexpr size_t kFadeSamples = 441 * 2;
  for (size_t i = 0; i < kFadeSamples; ++i) ASSERT_LE(std::abs(got[i]), std::abs(want[i]) + 1) << "sample " << i;
  int32_t worst = 0, worstAt = 0;
  for (size_t i = kFadeSamples; i < served.size() / 2; ++i)
    if (std::abs(got[i] - want[i]) > worst) worst = std::abs(got[i] - want[i]), worstAt = int32_t(i);
  EXPECT_LE(worst, 1) << "sample " << worstAt << ": " << got[worstAt] << " for " << want[worstAt];

  EXPECT_EQ(finished, 0) << "the server waits for the stop word";
  EXPECT_TRUE(Taken(block.Get()).empty()) << "no part past the count";
  StopServing(block.Get());
  ASSERT_TRUE(PumpUntil(app, [&] { return finished == 1; }));
  EXPECT_FALSE(lastIncomplete);
  EXPECT_EQ(server->PartsServed(), kParts);
}

// Without a consumer: what the server leaves in the block and how it ends.
TEST_F(WaveServer, WaitsForSlotsAndTheStopWordAndEndsWhenThePeerGoes) {
  struct Case {
    const char* Name;
    int32_t Parts;
    bool PeerDies;       // else the stop word ends it
    int32_t ExpectTaken;  // slots filled before the end
    bool Incomplete;
  };
  const Case cases[] = {
      {"no parts: nothing is read, the stop word ends it", 0, false, 0, false},
      {"all slots taken: it waits, the stop word ends it", 100, false, kSlotCount, true},
      {"all slots taken: the peer dies inside the lock", 100, true, kSlotCount, true},
      {"no parts: the peer dies inside the lock", 0, true, 0, false},
  };
  for (const Case& c : cases) {
    finished = 0;
    TRef<TSharedMonitor> block = NewBlock(c.Parts);
    Serve(block.Get(), nullptr);
    EXPECT_FALSE(server->HasSound()) << c.Name;
    ASSERT_TRUE(WaitUntil([&] { return server->PartsServed() >= c.ExpectTaken; })) << c.Name;
    const auto taken = Taken(block.Get());
    ASSERT_EQ(int32_t(taken.size()), c.ExpectTaken) << c.Name;
    for (const auto& [slot, part] : taken) {
      EXPECT_EQ(slot, part) << c.Name << ": slots fill in order";
      const uint8_t* data = block->Memory() + kData + slot * kPartSize;
      EXPECT_TRUE(std::all_of(data, data + kPartSize, [](uint8_t b) { return b == 0; })) << c.Name << ": silence";
    }
    if (c.PeerDies) {
      const std::u16string name = block->Name();
      TChildProcess child([&](TChildProcess& self) {
        TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
        if (!peer->Open(kBlockSize, name)) return 1;
        peer->Enter();
        self.Signal();
        ::pause();  // killed inside the lock
        return 0;
      });
      ASSERT_TRUE(child.AwaitSignal()) << c.Name;
      child.Kill();
      child.Wait();
    } else {
      EXPECT_EQ(finished, 0) << c.Name;
      StopServing(block.Get());
    }
    ASSERT_TRUE(PumpUntil(app, [&] { return finished == 1; })) << c.Name;
    EXPECT_EQ(lastIncomplete, c.Incomplete) << c.Name;
    EXPECT_EQ(server->PartsServed(), c.ExpectTaken) << c.Name << ": no part after the end";
    server->Stop();
    server.Reset();
  }
}

TEST_F(WaveServer, ABlockSmallerThanItsSlotsIsNeverWrittenPastItsEnd) {
  // What a peer that sized the block wrongly hands over: the header's part count, no room for slots.
  TRef<TSharedMonitor> block = NewBlock(0, kData);
  SetBlockInt(block.Get(), kPartCount, 10);
  for (int32_t i = 0; i < kSlotCount; ++i) SetBlockInt(block.Get(), kSlots + i * 4, -1);
  Serve(block.Get(), nullptr);
  ASSERT_TRUE(PumpUntil(app, [&] { return finished == 1; }));
  EXPECT_TRUE(lastIncomplete);
  EXPECT_EQ(server->PartsServed(), 0);
  EXPECT_TRUE(Taken(block.Get()).empty());
}

}  // namespace
}  // namespace slm::test
