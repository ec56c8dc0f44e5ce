/*
 * Checks the interpolator that turns uneven clock readings into even steps. It passes raw values
 * through 16 warm-up and 32 recording calls, then adds the mean advance to its last output and
 * moves a sixth of the way towards the raw value. A hold suspends this without losing the recorded
 * advances.
 */
#include "engine/show/kvFrameInterpolation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace slm {
namespace {

TEST(FrameInterpolation, AnEvenClockPassesUnchanged) {
  TRef<TFrameInterpolator> smooth = MakeRef<TFrameInterpolator>();
  for (int i = 0; i < 200; ++i) EXPECT_DOUBLE_EQ(smooth->Next(i * 16.0), i * 16.0) << "call " << i;
}

TEST(FrameInterpolation, AnUnevenClockAdvancesByItsMean) {
  TRef<TFrameInterpolator> smooth = MakeRef<TFrameInterpolator>();
  double raw = 0, previous = 0;
  for (int call = 1; call <= 200; ++call) {
    raw += call % 2 == 0 ? 22 : 10;
    const double out = smooth->Next(raw);
    // Warm-up (16) and recording (32) pass the raw value.
    if (call <= 48) { EXPECT_EQ(out, raw) << "call " << call; }
    // Raw values swing between 6 ms behind an even 16 ms line and the line itself; a sixth of 6 is
    // 1, inside the tolerance of 1.5.
    if (call >= 60) { EXPECT_NEAR(out - previous, 16, 1.5) << "call " << call; }
    previous = out;
  }
}

TEST(FrameInterpolation, AJumpIsNotPassedAtOnce) {
  TRef<TFrameInterpolator> smooth = MakeRef<TFrameInterpolator>();
  double raw = 0, out = 0;
  for (int call = 0; call < 60; ++call) out = smooth->Next(raw += 16);
  const double jumped = raw + 1000;
  // The jump replaces one of 32 advances: (496 + 1000) / 32 = 46.75. From 960 the prediction is
  // 1006.75, and a sixth of the remaining 953.25 gives 1165.625 instead of 1960.
  const double expectedMean = (31 * 16.0 + 1000) / 32;
  const double predicted = out + expectedMean;
  EXPECT_NEAR(smooth->Next(jumped), predicted + (jumped - predicted) / 6, 1e-9);
}

TEST(FrameInterpolation, HoldPassesRawValuesAndKeepsTheAdvances) {
  TRef<TFrameInterpolator> smooth = MakeRef<TFrameInterpolator>();
  double raw = 0;
  for (int call = 0; call < 60; ++call) smooth->Next(raw += 16);
  // Releasing without a hold changes nothing.
  smooth->SetHold(false);
  EXPECT_FALSE(smooth->Hold);
  EXPECT_FALSE(smooth->ReleasePending);

  smooth->SetHold(true);
  EXPECT_EQ(smooth->Next(5000), 5000);
  EXPECT_EQ(smooth->Next(7000), 7000);
  const int32_t recorded = smooth->Count;
  smooth->SetHold(false);
  // Exactly one more raw value, then prediction with the advances from before the hold.
  EXPECT_EQ(smooth->Next(7016), 7016);
  EXPECT_FALSE(smooth->Hold);
  EXPECT_EQ(smooth->Count, recorded);
  // 7016 plus the old mean of 16 is 7032; had the 2000 ms step during the hold been recorded, the
  // result would differ.
  EXPECT_DOUBLE_EQ(smooth->Next(7032), 7032);
  EXPECT_EQ(smooth->Count, recorded + 1);
  EXPECT_EQ(smooth->Warmup, 0);
}

}  // namespace
}  // namespace slm
