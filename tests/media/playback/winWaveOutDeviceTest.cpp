// Volumes in hundredths of a decibel and the sizes of a two-second ring.
#include "media/playback/winWaveOutDevice.h"

#include <gtest/gtest.h>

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

}  // namespace slm::test
