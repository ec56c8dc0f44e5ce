/*
 * Smooths clock readings with a ring of the last 32 advances and their running sum, giving raw
 * values until warm-up and ring are complete.
 */
#include "engine/show/kvFrameInterpolation.h"

namespace slm {

void TFrameInterpolator::Reset() {
  Warmup = 16;
  Count = 0;
  Index = 0;
  Sum = 0;
}

void TFrameInterpolator::SetHold(bool value) {
  if (value) {
    Hold = true;
    ReleasePending = false;
  } else if (Hold) {
    ReleasePending = true;
  }
}

double TFrameInterpolator::Next(double raw) {
  if (Hold || Warmup > 0) {
    if (!Hold) --Warmup;
    Result = raw;
  } else {
    ++Count;
    if (Count > 32) Sum -= Deltas[static_cast<size_t>(Index)];
    const double d = raw - Last;
    Sum += d;
    Deltas[static_cast<size_t>(Index)] = d;
    Index = (Index + 1) % 32;
    if (Count > 32) {
      // Advances of 10 ms each sum to 320, and 320 * 0.03125 moves the result on by 10.
      Result += Sum * 0.03125;
      Result += (raw - Result) * (1.0 / 6.0);
    } else {
      Result = raw;
    }
  }
  Last = raw;
  if (ReleasePending) {
    ReleasePending = false;
    Hold = false;
  }
  return Result;
}

}  // namespace slm
