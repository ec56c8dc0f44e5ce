// Window timers of the application window behind TCustomTimer: TTimer, and the registration of
// its creator in the timer creator hook of kvTimer2.
#pragma once
#include <cstdint>

#include "foundation/app/kvTimer2.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/winHooks.h"

namespace slm {

// The window timer could not be created.
class ETimerError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

class TCustomWinTimer : public TCustomTimer {
 public:
  // Disables the timer first.
  void Dispose() override;

  bool GetEnabled() override { return mEnabled; }
  int32_t GetInterval() override { return mInterval; }
  TTimerNotifyEvent GetOnTimer() override { return mOnTimer; }
  // Both update the timer only when the value changes.
  void SetEnabled(bool value) override;
  void SetInterval(int32_t value) override;
  // Always updates the timer.
  void SetOnTimer(TTimerNotifyEvent value) override;

  virtual void UpdateTimer() = 0;

 protected:
  ~TCustomWinTimer() override = default;

  bool mEnabled = false;
  int32_t mInterval = 1000;
  TTimerNotifyEvent mOnTimer;
};

// A window timer of the application window, identified by the object's address; its WM_TIMER
// messages reach it through the application's message hooks.
class TTimer : public TCustomWinTimer {
 public:
  TTimer() = default;
  // Kills the window timer and removes the hook; then, when the interval is not 0, the timer is
  // enabled and an OnTimer is set, makes both anew. ETimerError when there is no application
  // window or the window layer refuses the timer (the timer then stays inactive).
  void UpdateTimer() override;
  bool Active() const { return mActive; }

 protected:
  ~TTimer() override = default;

 private:
  void WMTimer(HWND window, TMessage& message, bool& handled);

  bool mActive = false;
  HWND mWindow = nullptr;         // the window the timer was set on
  const void* mOwner = nullptr;   // the hook owner key (the application)
};

// Stores the TTimer creator in the timer creator hook (the unit's start-up; idempotent). Returns
// the creator that was there before.
TTimerCreator RegisterWinTimer();

}  // namespace slm
