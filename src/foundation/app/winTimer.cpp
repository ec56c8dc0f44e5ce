#include "foundation/app/winTimer.h"

#include "platform/window/WindowLayer.h"
#include "foundation/app/kvApplication.h"
#include "foundation/app/winApplication.h"

namespace slm {

void TCustomWinTimer::Dispose() {
  SetEnabled(false);
  TCustomTimer::Dispose();
}

void TCustomWinTimer::SetEnabled(bool value) {
  if (value == mEnabled) return;
  mEnabled = value;
  UpdateTimer();
}

void TCustomWinTimer::SetInterval(int32_t value) {
  if (value == mInterval) return;
  mInterval = value;
  UpdateTimer();
}

void TCustomWinTimer::SetOnTimer(TTimerNotifyEvent value) {
  mOnTimer = std::move(value);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  const TMsgHookMethod handler = MsgHookMethod<&TTimer::WMTimer>(this);
  if (mActive) {
    platform::KillTimer(mWindow, reinterpret_cast<uintptr_t>(this));
    // Under the owner key it was added with, also when the application has gone meanwhile.
    HookManager()->RemoveMessageHooks(mOwner, {platform::WM_TIMER}, handler);
    mActive = false;
    mWindow = nullptr;
    mOwner = nullptr;
  }
  if (mInterval == 0 || !mEnabled || !mOnTimer) return;
  TWinApplication* app = GetWinApplication();
  HWND window = app != nullptr ? app->Handle() : nullptr;
  // Negative intervals pass as the unsigned value the window layer clamps, as the system does.
  if (window == nullptr ||
      platform::SetTimer(window, reinterpret_cast<uintptr_t>(this), static_cast<uint32_t>(mInterval)) == 0)
    throw ETimerError();
  app->AddMessageHooks({platform::WM_TIMER}, handler);
  mWindow = window;
  mOwner = static_cast<const TApplication*>(app);
  mActive = true;
}

void TTimer::WMTimer(HWND, TMessage& message, bool& handled) {
  if (message.WParam != reinterpret_cast<WPARAM>(this)) return;
  handled = true;
  if (mOnTimer) {
    TTimerNotifyEvent onTimer = mOnTimer;  // the handler may replace it
    onTimer(this);
  }
}

namespace {
TCustomTimer* CreateWinTimer() { return New<TTimer>(); }
}  // namespace

TTimerCreator RegisterWinTimer() {
  TTimerCreator previous = GetTimerCreator();
  if (previous != &CreateWinTimer) SetTimerCreator(&CreateWinTimer);
  return previous;
}

}  // namespace slm
