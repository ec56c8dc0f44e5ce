// TMouseMonitor: watches the pointer over one form: whether it is over the client area (enter and
// leave), whether the form lost the mouse capture, and whether the pointer has rested for a set
// time. While the pointer is over the form a 20 ms check runs; at every mouse event the movement
// is tracked. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TKvForm;
class TMultiTimerEvent;
class TMouseMonitor;

using TMouseMonitorEvent = std::function<void(TMouseMonitor* monitor)>;

class TMouseMonitor : public TRefObject {
 public:
  // The form must be given (an assertion). With freeWithForm the monitor frees itself when its
  // form is destroyed; otherwise its owner frees it.
  TMouseMonitor(TKvForm* form, bool freeWithForm);
  // Detaches from the form and stops the check.
  void Dispose() override;

  // Stores the handler; when the pointer is over the form now, Inside is set without a call and
  // a check runs.
  void SetOnEnter(TMouseMonitorEvent handler);
  void SetOnLeave(TMouseMonitorEvent handler);
  // The form exists and is visible, and the pointer lies in its client rectangle (left and top
  // included).
  bool IsCursorInside();
  // Calls OnCheck, tells entering and leaving, runs the 20 ms check while inside, and sets the
  // idle state once the pointer has rested longer than the timeout.
  void Check();
  // Restarts the activity clock from the pointer's position; calls OnIdleChanged on a change.
  void SetIdle(bool idle);
  // Below 0 counts as 0 (no idle detection). A change restarts the activity clock.
  void SetIdleTimeout(int32_t ms);

  TKvForm* Form = nullptr;
  bool FreeWithForm = false;
  TMultiTimerEvent* Timer = nullptr;
  bool Inside = false;
  TMouseMonitorEvent OnEnter;
  TMouseMonitorEvent OnLeave;
  TMouseMonitorEvent OnCaptureLost;
  int32_t IdleTimeout = 0;
  bool Idle = false;
  TPoint LastPoint{-2147483647, -2147483647};
  uint32_t LastActivity = 0;
  TMouseMonitorEvent OnIdleChanged;
  TMouseMonitorEvent OnCheck;
  // The millisecond clock; GetTickMs when empty.
  std::function<uint32_t()> Clock;

 protected:
  ~TMouseMonitor() override = default;

 private:
  void FormEvent(TObject* sender, int32_t eventId, void* param);
  void Subscribe(bool on);
  void Detach();
  void TrackMovement();
  uint32_t Now() const;
};

}  // namespace slm
