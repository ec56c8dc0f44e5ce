// Volumes in hundredths of a decibel, the sizes of a two-second ring, its refills, and a rewrite of
// queued data (the fade-out) that the output reaches before it is written.
#include "media/playback/winWaveOutDevice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "media/audio/AudioTestSupport.h"
#include "media/playback/winTimerChannel.h"
#include "platform/audio/SoundOutput.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm::test {

TEST(WaveOutVolume, GainsAndAttenuationsConvertBothWays) {
  struct Case {
    float Gain;
    int32_t Volume;
  };
  const Case cases[] = {{0.5f, -600}, {2.0f, 0}, {1.0f, 0}, {0.0f, -10000}, {0.25f, -1200}};
  for (const Case& c : cases) EXPECT_EQ(GainToVolume(c.Gain), c.Volume) << c.Gain;
  EXPECT_FLOAT_EQ(VolumeToGain(-10000), 0.0f);
  EXPECT_FLOAT_EQ(VolumeToGain(-600), 0.5f);
  EXPECT_FLOAT_EQ(VolumeToGain(0), 1.0f);
}

TEST(WaveOutBuffer, RingPrefillRefillAndFadeLeadOfTheStandardFormat) {
  TRef<TWaveOutDevice> device = TRef<TWaveOutDevice>::Adopt(CreateWinWaveOutDevice());
  ASSERT_TRUE(device->IsReady());
  TRef<TWaveOutBuffer> buffer = TRef<TWaveOutBuffer>::Adopt(device->CreateBuffer(PcmWaveFormat(2, 44100, 16)));
  auto* ring = dynamic_cast<TwinWaveOutBuffer*>(buffer.Get());
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(ring->Size(), 352800u);
  EXPECT_EQ(ring->GetPrefillSize(), 264600u);
  EXPECT_EQ(ring->LargestRefill(), 88200u);
  EXPECT_EQ(ring->FadeLead(), 4408u);
  buffer->SetVolume(0.5f);
  EXPECT_EQ(ring->Sound()->GetVolume(), -600);
  EXPECT_FLOAT_EQ(buffer->GetVolume(), 0.5f);
  // Formats the output cannot play give no buffer rather than a broken one.
  EXPECT_EQ(device->CreateBuffer(PcmWaveFormat(2, 44100, 12)), nullptr);
  // A timer channel reads 0 until its cursor has moved after Play.
  TRef<TTimerChannel> timer = TRef<TTimerChannel>::Adopt(device->CreateTimerChannel());
  EXPECT_EQ(timer->GetTime(), 0);
  EXPECT_FALSE(timer->IsPlaying());
}

TEST(WaveOutBuffer, RefillsBehindThePlayCursorAndMarksWhatIsQueued) {
  TRef<TWaveOutDevice> device = TRef<TWaveOutDevice>::Adopt(CreateWinWaveOutDevice());
  TRef<TWaveOutBuffer> buffer = TRef<TWaveOutBuffer>::Adopt(device->CreateBuffer(PcmWaveFormat(2, 44100, 16)));
  auto* ring = dynamic_cast<TwinWaveOutBuffer*>(buffer.Get());
  ASSERT_NE(ring, nullptr);
  struct Part {
    uint32_t Bytes;
    uint32_t Queued;  // what GetQueuedBytes tells the callback
  };
  std::vector<Part> prefill, parts;
  buffer->OnPrefill = [&](TWaveOutBuffer* b, uint8_t*, uint32_t bytes, uint32_t) {
    prefill.push_back({bytes, b->GetQueuedBytes()});
  };
  buffer->OnRefill = [&](TWaveOutBuffer* b, uint8_t*, uint32_t bytes, uint32_t) {
    parts.push_back({bytes, b->GetQueuedBytes()});
  };
  // Driven by hand: the ring stands still and the play cursor is put where each step needs it.
  ring->PrefillAndStart();
  ring->Sound()->Stop();
  ASSERT_EQ(prefill.size(), 1u);
  EXPECT_EQ(prefill[0].Bytes, 264600u);
  EXPECT_EQ(prefill[0].Queued, 0u) << "nothing is queued before the first data";
  EXPECT_EQ(ring->FillPosition(), 264600u);

  struct Step {
    uint32_t Play;
    std::vector<Part> Parts;
    uint32_t Fill;  // afterwards
  };
  // A refill that fills all the free space is queued a whole ring ahead of the cursor.
  const Step steps[] = {
      {0, {{88200, 352800}}, 0},  // up to the ring's end exactly
      {35400, {{35400, 352800}}, 35400},
      {35400, {}, 35400},  // the cursor at the fill position: nothing to write
      {200000, {{88200, 276400}}, 123600},  // at most half a second
      {211800, {{88200, 352800}}, 211800},
      {300000, {{88200, 352800}}, 300000},
      // Wraps: the first part is queued up to the refill's end (mark 388200), the second up to the
      // ring's start.
      {35400, {{52800, 352800}, {35400, 317400}}, 35400},
      {36000, {{600, 352800}}, 36000},
  };
  for (const Step& step : steps) {
    ring->Sound()->SetPosition(step.Play);
    parts.clear();
    ring->Refill();
    ASSERT_EQ(parts.size(), step.Parts.size()) << "cursor " << step.Play;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].Bytes, step.Parts[i].Bytes) << "cursor " << step.Play << " part " << i;
      EXPECT_EQ(parts[i].Queued, step.Parts[i].Queued) << "cursor " << step.Play << " part " << i;
    }
    EXPECT_EQ(ring->FillPosition(), step.Fill) << "cursor " << step.Play;
  }
}

TEST(WaveOutBuffer, AFadeRequestAlwaysReachesThePlayback) {
  // The fade is laid over what is queued beyond the lead; with less queued, the playback is told
  // with no data, so that its next refill fades. Either way it must hear of the fade, or it would
  // play on at full volume to its end.
  struct Case {
    const char* Name;
    uint32_t Play;
    uint32_t Rewritten;  // bytes of queued data faded in place
  };
  const Case cases[] = {
      {"half the ring queued", 88200, 264600 - 88200 - 4408},
      {"a full ring: the cursor at the fill position", 264600, 352800 - 4408},
      {"less than the lead queued", 264600 - 1000, 0},
  };
  for (const Case& c : cases) {
    TRef<TWaveOutDevice> device = TRef<TWaveOutDevice>::Adopt(CreateWinWaveOutDevice());
    TRef<TWaveOutBuffer> buffer = TRef<TWaveOutBuffer>::Adopt(device->CreateBuffer(PcmWaveFormat(2, 44100, 16)));
    auto* ring = dynamic_cast<TwinWaveOutBuffer*>(buffer.Get());
    ASSERT_NE(ring, nullptr) << c.Name;
    int calls = 0;
    uint32_t rewritten = 0;
    buffer->OnFadeOut = [&](TWaveOutBuffer*, uint8_t*, uint32_t bytes, uint32_t) {
      ++calls;
      rewritten += bytes;
    };
    ring->PrefillAndStart();
    ring->Sound()->Stop();
    ring->Sound()->SetPosition(c.Play);
    buffer->RequestFadeOut();
    ring->Refill();
    EXPECT_GE(calls, 1) << c.Name << ": the playback never heard of the fade";
    EXPECT_EQ(rewritten, c.Rewritten) << c.Name;
  }
}

TEST(WaveOutBuffer, ARewriteTheOutputReachesBeforeItIsUnlockedIsWaitedFor) {
  // A fade laid over queued data by a thread the machine held back: the mixer gets to the
  // rewrite's start while it is still locked. It must wait there, so what comes out is the old
  // data up to the start and the new data after it, never the old data the rewrite replaced.
  constexpr uint32_t kBlock = 1024 * 4;  // one block of the device, 16-bit stereo
  constexpr uint32_t kStart = 4 * kBlock, kEnd = 8 * kBlock;
  constexpr int16_t kOld = 1000, kNew = 500;
  TempDir dir;
  TSamples out;
  {
    TDiskAudio disk(dir / "out.raw");
    ASSERT_TRUE(platform::AcquireSoundOutput());
    ASSERT_TRUE(platform::SoundOutputHasDevice());
    {
      std::unique_ptr<platform::TSoundBuffer> sound =
          platform::CreateSoundBuffer({44100, 2, 16}, 16 * kBlock, platform::kSoundStreaming);
      ASSERT_TRUE(sound);
      auto fill = [](const platform::TSoundLock& lock, int16_t value) {
        const std::vector<int16_t> samples((lock.Bytes1 + lock.Bytes2) / 2, value);
        std::memcpy(lock.Part1, samples.data(), lock.Bytes1);
        if (lock.Bytes2 > 0) std::memcpy(lock.Part2, samples.data() + lock.Bytes1 / 2, lock.Bytes2);
      };
      platform::TSoundLock lock;
      ASSERT_TRUE(sound->Lock(0, kEnd, lock));
      fill(lock, kOld);
      sound->Unlock(lock);
      ASSERT_TRUE(sound->Lock(kStart, kEnd - kStart, lock));
      // The mixer calls the hook whenever it waits for data; the cursor is read once it waits.
      std::mutex wakeLock;
      std::condition_variable woken;
      int wakes = 0;
      sound->SetWakeHook([&] {
        std::lock_guard<std::mutex> guard(wakeLock);
        ++wakes;
        woken.notify_all();
      });
      auto cursorWhenWaiting = [&] {
        std::unique_lock<std::mutex> guard(wakeLock);
        const int seen = wakes;
        if (!woken.wait_for(guard, std::chrono::milliseconds(kHangMs), [&] { return wakes > seen; })) return ~0u;
        guard.unlock();
        uint32_t play = 0, write = 0;
        sound->GetCursors(play, write);
        return play;
      };
      sound->Play();
      EXPECT_EQ(cursorWhenWaiting(), kStart) << "the output went past the rewrite's start";
      fill(lock, kNew);
      sound->Unlock(lock);
      for (uint32_t play = 0; play < kEnd;) {
        play = cursorWhenWaiting();
        ASSERT_NE(play, ~0u) << "the output did not play the rewritten data";
      }
      sound->Stop();
    }
    platform::ReleaseSoundOutput();
    out = disk.Samples();
  }
  size_t first = 0;
  while (first < out.size() && out[first] == 0) ++first;
  ASSERT_GE(out.size(), first + kEnd / 2) << "the output is shorter than what was played";
  size_t wrong = 0;
  for (size_t i = 0; i < kEnd / 2; ++i)
    if (out[first + i] != (i < kStart / 2 ? kOld : kNew) && wrong++ == 0)
      ADD_FAILURE() << "sample " << i << " is " << out[first + i];
  EXPECT_EQ(wrong, 0u);
}

}  // namespace slm::test
