// Volumes in hundredths of a decibel and the sizes of a two-second ring.
#include "media/playback/winWaveOutDevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "media/playback/winTimerChannel.h"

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

}  // namespace slm::test
