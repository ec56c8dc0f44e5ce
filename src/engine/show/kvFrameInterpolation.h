// Smooths the show clock read once per engine step: the audio clock advances in the output's
// steps, so the next value is predicted from the mean advance of the last 32 steps and then pulled
// a sixth of the way towards the raw value. A hold passes raw values through without recording.
#pragma once
#include <array>
#include <cstdint>

#include "foundation/core/SysObj2.h"

namespace slm {

class TFrameInterpolator : public TRefObject {
 public:
  TFrameInterpolator() { Reset(); }

  // Warm-up of 16 calls; the recorded advances are forgotten (the ring itself stays).
  void Reset();
  // True: hold from now on. False: the hold ends after the next call (nothing without a hold).
  void SetHold(bool value);
  // The smoothed time for a new raw reading (ms).
  double Next(double raw);

  double Result = 0;
  int32_t Warmup = 0;
  double Last = 0;
  std::array<double, 32> Deltas{};
  int32_t Count = 0;
  int32_t Index = 0;
  double Sum = 0;
  bool Hold = false;
  bool ReleasePending = false;

 protected:
  ~TFrameInterpolator() override = default;
};

}  // namespace slm
