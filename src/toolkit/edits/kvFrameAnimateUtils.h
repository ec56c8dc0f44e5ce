// Small animation helpers the controls share: counted requests for display-refresh ticks, linear
// fades between 0 and 1 (TFadeValue) and TRepeatHelper, which repeats a click while a part of a
// control stays pressed. Main thread only.
#pragma once
#include <cstdint>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

// The refresh-tick counter a control keeps: 0 no request, positive while its refresh timer
// runs, a large negative value during a tick that began with the timer stopped.
// Counter + 1; the first request starts the control's refresh timer.
void RequestAnimationTick(TFrameControl* control, int32_t& counter);
// At the start of the control's tick handling.
void BeginAnimationTick(TFrameControl* control, int32_t& counter);
// At its end: the timer stops after a tick without requests; a tick that began stopped starts
// it. A counter of 0 is an assertion.
void EndAnimationTick(TFrameControl* control, int32_t& counter);

// A value moving linearly toward 0 or 1; while it moves it keeps the control's refresh timer.
struct TFadeValue {
  uint32_t StartTime = 0;
  float StartValue = 0;
  float Rate = 0;  // per millisecond
  uint8_t Target = 0;
  bool Running = false;

  // The current value; reaching the target stops the fade.
  float GetValue(TFrameControl* control);
  // False when the target is already that one. A duration of 0 jumps to the target.
  bool SetTarget(TFrameControl* control, uint8_t target, int32_t durationMs);
  void Stop(TFrameControl* control);
};

// What a control with pressed and hovered parts tells its repeat helper.
class IPartStates {
 public:
  virtual ~IPartStates() = default;
  // -1 for none.
  virtual int32_t HoveredPart() = 0;
  virtual int32_t PressedPart() = 0;
};

class TRepeatHelper : public TEventHandler {
 public:
  // The control must also be an IPartStates (assertion).
  explicit TRepeatHelper(TFrameControl* control);
  void HandleEvent(TObject* sender, int32_t code, void* param) override;

  TFrameControl* Control() const { return mControl; }
  bool Armed() const { return mArmed; }
  uint32_t FirstDelay = 0;
  uint32_t Interval = 0;

 protected:
  ~TRepeatHelper() override = default;

 private:
  void Disarm();

  TFrameControl* mControl;
  IPartStates* mParts;
  uint32_t mLastClick = 0;
  bool mArmed = false;
  int32_t mPart = -1;
};

// Finds or makes the control's repeat helper (kept in its tag list, following its clicks) and
// sets its times; answers it.
TRepeatHelper* EnableAutoRepeat(TFrameControl* control, uint32_t firstDelayMs, uint32_t intervalMs);

}  // namespace slm
