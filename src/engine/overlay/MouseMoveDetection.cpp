/*
 * Measures idleness as the unsigned difference between the clock and MoveTick, which Move and
 * Reset set and IsIdle compares with Interval.
 */
#include "engine/overlay/MouseMoveDetection.h"

#include <cstdlib>

#include "foundation/core/kxSysUtils.h"

namespace slm {

uint32_t TMouseMoveDetector::Now() const { return Clock ? Clock() : GetTickMs(); }

bool TMouseMoveDetector::Move(int32_t x, int32_t y) {
  if (Count == 0) {
    LastX = x;
    LastY = y;
    Count = 1;
    return false;
  }
  // Measured from the last recorded point, so slow creeping adds up: from 0, a step to 3 is
  // ignored, the next to 6 counts.
  const int64_t distance = std::llabs(int64_t(x) - LastX) + std::llabs(int64_t(y) - LastY);
  if (distance <= 5) return false;
  LastX = x;
  LastY = y;
  MoveTick = Now();
  ++Count;
  return true;
}

void TMouseMoveDetector::Reset(bool idleNow) {
  if (idleNow) {
    // Tick arithmetic wraps like the tick count itself.
    MoveTick = Now() - Interval - 1;
    RestartPending = false;
  } else {
    RestartPending = true;
  }
}

bool TMouseMoveDetector::IsIdle() {
  const uint32_t now = Now();
  // The wait starts with this call, however long ago Reset was made.
  if (RestartPending) {
    MoveTick = now;
    RestartPending = false;
  }
  return now - MoveTick > Interval;
}

}  // namespace slm
