/*
 * Drives a control's timed changes from its refresh ticks: a counter that keeps the refresh timer
 * while ticks are asked for, fades worked out from the clock, and clicks repeated during a press.
 * BeginAnimationTick and EndAnimationTick must bracket a tick, with the requests for the next one
 * made between them. A fade takes its timer registration in SetTarget and gives it back through
 * Stop.
 */
#include "toolkit/edits/kvFrameAnimateUtils.h"

#include <climits>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

// --- refresh ticks -------------------------------------------------------------------------------

void RequestAnimationTick(TFrameControl* control, int32_t& counter) {
  if (counter++ == 0) StartRefreshTimer(control);
}

void BeginAnimationTick(TFrameControl* control, int32_t& counter) {
  (void)control;
  // Requests made during the tick count up from here: one request makes 2, which EndAnimationTick
  // lowers to 1, keeping the timer. From the negative start a request never meets 0, so it can't
  // start the timer in mid-tick.
  counter = counter > 0 ? 1 : INT_MIN + 1;
}

void EndAnimationTick(TFrameControl* control, int32_t& counter) {
  SLM_ASSERT(counter != 0, "EndAnimationTick: no tick began");
  if (counter > 0) {
    if (counter-- == 1) StopRefreshTimer(control);
  } else {
    StartRefreshTimer(control);
    counter = 1;
  }
}

// --- fades ---------------------------------------------------------------------------------------

float TFadeValue::GetValue(TFrameControl* control) {
  if (Running) {
    const float v = StartValue + static_cast<float>(GetTickMs() - StartTime) * Rate;
    if (Target == 1 ? v < 1 : v > 0) return v;
    Stop(control);
  }
  return Target ? 1.0f : 0.0f;
}

bool TFadeValue::SetTarget(TFrameControl* control, uint8_t target, int32_t durationMs) {
  target = target ? 1 : 0;
  if (target == Target) return false;
  // Read before Target changes, as GetValue still needs the old target and rate. The new rate
  // spans the full way from 0 to 1, so turning back at 0.5 with 500 ms takes 250 ms.
  StartValue = GetValue(control);
  Target = target;
  if (durationMs > 0) {
    StartTime = GetTickMs();
    Rate = (target ? 1.0f : -1.0f) / static_cast<float>(durationMs);
    if (!Running) {
      Running = true;
      StartRefreshTimer(control);
    }
  } else {
    Stop(control);
  }
  return true;
}

// Each running fade holds one registration with the control's notifier.
void TFadeValue::Stop(TFrameControl* control) {
  if (!Running) return;
  Running = false;
  StopRefreshTimer(control);
}

// --- auto repeat ---------------------------------------------------------------------------------

TRepeatHelper::TRepeatHelper(TFrameControl* control)
    : mControl(control), mParts(dynamic_cast<IPartStates*>(control)) {
  SLM_ASSERT(control != nullptr && mParts != nullptr, "TRepeatHelper.Create: no control with parts");
}

void TRepeatHelper::Disarm() {
  RemoveRefreshHandler(GetRootControl(mControl), this);
  mArmed = false;
}

void TRepeatHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick && !mArmed) {
    mPart = mParts->HoveredPart();
    // The first repeat comes after the first delay, the later ones at the interval.
    mLastClick = GetTickMs() + FirstDelay - Interval;
    AddRefreshHandler(GetRootControl(mControl), this);
    mArmed = true;
  } else if (code == kRefreshEvent && mArmed) {
    const int32_t pressed = mParts->PressedPart();
    if (pressed != mPart) {
      Disarm();
    } else if (pressed == mParts->HoveredPart()) {
      const uint32_t now = GetTickMs();
      // Signed, because mLastClick lies ahead when FirstDelay exceeds Interval: with 400 and 100,
      // a click at 1000 sets 1300, so at 1010 the difference is -290 and the first repeat is due
      // at 1400.
      if (static_cast<int32_t>(now - mLastClick) >= static_cast<int32_t>(Interval)) {
        mLastClick = now;
        // The helper is still armed, so a click event raised here doesn't begin the first delay
        // again.
        mControl->Click();
      }
    }
  }
  TEventHandler::HandleEvent(sender, code, param);
}

TRepeatHelper* EnableAutoRepeat(TFrameControl* control, uint32_t firstDelayMs, uint32_t intervalMs) {
  auto* helper = control->FindTag<TRepeatHelper>();
  if (!helper) {
    helper = New<TRepeatHelper>(control);
    control->TagList()->Add(helper);
    control->Events()->AddHandler(kCtlClick, helper);
  }
  helper->FirstDelay = firstDelayMs;
  helper->Interval = intervalMs;
  return helper;
}

}  // namespace slm
