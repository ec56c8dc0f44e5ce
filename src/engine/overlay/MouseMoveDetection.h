// Whether the mouse has moved lately: the show overlay hides its navigation bar after a time
// without movement. Creeping by a few pixels does not count as movement.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"

namespace slm {

class TMouseMoveDetector : public TRefObject {
 public:
  // The first point is only recorded (false). Later a move of more than 5 pixels (|dx| + |dy|)
  // records the point and the time of movement and answers true; smaller moves change nothing.
  bool Move(int32_t x, int32_t y);
  // Idle now: idle at once. Otherwise the time of movement restarts at the next IsIdle.
  void Reset(bool idleNow);
  // More than Interval ms since the last movement.
  bool IsIdle();
  // The clock (ms); GetTickMs unless set.
  uint32_t Now() const;

  int32_t Count = 0;
  bool RestartPending = false;
  int32_t LastX = 0;
  int32_t LastY = 0;
  uint32_t MoveTick = 0;
  uint32_t Interval = 0;
  std::function<uint32_t()> Clock;

 protected:
  ~TMouseMoveDetector() override = default;
};

}  // namespace slm
