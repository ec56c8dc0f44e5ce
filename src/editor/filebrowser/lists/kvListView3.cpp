/*
 * Runs timed animations on a window's refresh ticks and applies them to a control's position or to
 * a view's scroll bars. Start puts a helper in the optional list and on the refresh timer. Each
 * tick then derives the new position from the recorded start, target and start time, so rounding
 * never adds up, and the tick that reaches the duration calls Stop. Start and Stop announce a
 * change only when the running state really flips, and Dispose takes a running helper off the list
 * and the timer without that event.
 */
#include "editor/filebrowser/lists/kvListView3.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm::kvlistview3 {

namespace {

std::string NewGuidName() {
  const std::u16string text = GUIDToStrW(NewGUID());
  return std::string(text.begin(), text.end());
}

// Checked before the helper attaches, so a refused helper leaves the frame as it was.
TDrawFrame* CheckOwner(TDrawFrame* frame, TFrameControl* control) {
  SLM_ASSERT(
      frame != nullptr && control != nullptr && control->Frame() != nullptr && frame->Parent() == control->Frame(),
      " >> TMoveHelper.Create: AControl Should be Owner of TMoveHelper << ");
  return frame;
}

// The difference is cut to 32 bits, so it stays right when the tick count wraps: since 0xFFFFFFF0
// and now 0x10 give 32 ms.
int32_t Elapsed(uint32_t since) { return static_cast<int32_t>(GetTickMs() - since); }

}  // namespace

// --- animations ----------------------------------------------------------------------------------

TAnimationHelper::TAnimationHelper(TDrawFrame* frame, TAnimationList* animations)
    : TFrameControl(frame), mAnimations(animations) {
  Name = NewGuidName();
  SetVisible(false);
}

void TAnimationHelper::Dispose() {
  if (mRunning) {
    mRunning = false;
    if (mAnimations) std::erase(*mAnimations, this);
    StopRefreshTimer(this);
  }
  TFrameControl::Dispose();
}

void TAnimationHelper::RefreshTick() {
  // Ticks may be queued for a helper that just stopped.
  if (!mRunning) return;
  // Tick can end in Stop, whose change event runs foreign handlers; the reference keeps this
  // object alive for the base call after it.
  TRef<TAnimationHelper> hold = TRef<TAnimationHelper>::Share(this);
  Tick();
  TFrameControl::RefreshTick();
}

void TAnimationHelper::Start() {
  if (mRunning) return;
  if (mAnimations) mAnimations->push_back(this);
  StartRefreshTimer(this);
  mRunning = true;
  // Fired last, so a handler already sees the helper running and in the list.
  Change(nullptr);
}

void TAnimationHelper::Stop() {
  if (!mRunning) return;
  if (mAnimations) std::erase(*mAnimations, this);
  StopRefreshTimer(this);
  mRunning = false;
  Change(nullptr);
}

// --- moves ---------------------------------------------------------------------------------------

TMoveHelper::TMoveHelper(TDrawFrame* frame, TFrameControl* control, TAnimationList* animations)
    : TAnimationHelper(CheckOwner(frame, control), animations), mControl(control) {}

void TMoveHelper::MoveTo(const TPoint& target, int32_t durationMs) {
  // A running move fires its change event here, while Target still gives the old target.
  Stop();
  mTarget = target;
  TPoint at;
  mControl->GetPosition(at);
  if (at == target || durationMs <= 0) {
    Finish();
    return;
  }
  mStart = at;
  mStartTime = GetTickMs();
  mDuration = durationMs;
  Start();
}

void TMoveHelper::Finish() {
  // The control is placed and shown before Stop, so a change handler finds it at the target. When
  // no move was running, Stop returns at once and no change event is fired.
  mControl->SetPositionPt(mTarget);
  mControl->SetVisible(true);
  Stop();
}

void TMoveHelper::Tick() {
  // A disabled control is left where it is, but the clock runs on: once enabled, it jumps to where
  // the elapsed time puts it.
  if (!mControl->IsEnabled()) return;
  const int32_t elapsed = Elapsed(mStartTime);
  if (elapsed >= mDuration) {
    Finish();
    return;
  }
  // From X 100 to 200 over 200 ms, a tick at 50 ms gives f = 0.25 and X = 125.
  const double f = static_cast<double>(elapsed) / mDuration;
  mControl->SetPosition(mStart.X + static_cast<int32_t>(std::lround((mTarget.X - mStart.X) * f)),
                        mStart.Y + static_cast<int32_t>(std::lround((mTarget.Y - mStart.Y) * f)));
}

TMoveHelper* FindListMoveHelper(TFrameControl* control) {
  if (!control) return nullptr;
  for (TFrameControl* c = control->FirstChild(); c; c = c->NextSibling())
    if (auto* helper = dynamic_cast<TMoveHelper*>(c)) return helper;
  return nullptr;
}

TMoveHelper* GetListMoveHelper(TFrameControl* control, TAnimationList* animations) {
  if (TMoveHelper* helper = FindListMoveHelper(control)) return helper;
  // The list counts only when the helper is made; an existing helper keeps the one it has. The
  // qualified call bypasses any override of CreateChildFrame in the control's class.
  return New<TMoveHelper>(control->TFrameControl::CreateChildFrame(), control, animations);
}

// --- scrolling -----------------------------------------------------------------------------------

void SetBarPosition(TFrameScrollBar* bar, float position) {
  if (bar) bar->SetParams(position, bar->PageSize);
}

TScrollHelper::TScrollHelper(TDrawFrame* frame, TFrameScrollBar* horz, TFrameScrollBar* vert,
                             TAnimationList* animations)
    : TAnimationHelper(frame, animations), mBars{horz, vert} {
  for (TFrameScrollBar* bar : mBars)
    if (bar) bar->Events()->AddHandler(kCtlDestroying, this);
}

void TScrollHelper::Dispose() {
  if (mRunning) {
    try {
      Tick();
    } catch (...) {
      // Freeing goes on whatever the last step raised.
    }
  }
  TAnimationHelper::Dispose();
}

void TScrollHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying)
    for (TFrameScrollBar*& bar : mBars)
      if (sender == bar) bar = nullptr;
  TAnimationHelper::HandleEvent(sender, code, param);
}

void TScrollHelper::StartScroll(float horzTarget, float vertTarget, int32_t durationMs) {
  Stop();
  mTargets[0] = horzTarget;
  mTargets[1] = vertTarget;
  // Read after Stop, so a new scroll sets out from where the last one left the bars.
  for (int32_t i = 0; i < 2; ++i) mStarts[i] = mBars[i] ? mBars[i]->Position : 0;
  mStartTime = GetTickMs();
  mDuration = std::max(durationMs, 0);
  if (mDuration == 0) {
    Apply(1);
    return;
  }
  Start();
}

void TScrollHelper::Apply(float progress) {
  for (int32_t i = 0; i < 2; ++i) {
    TFrameScrollBar* bar = mBars[i];
    // A bar with a page of 1 or more is left alone. Otherwise start 0.2, target 0.6 and progress
    // 0.5 give 0.4.
    if (bar && bar->PageSize < 1) SetBarPosition(bar, mStarts[i] + (mTargets[i] - mStarts[i]) * progress);
  }
}

void TScrollHelper::Tick() {
  const int32_t elapsed = Elapsed(mStartTime);
  // A late tick is capped at 1, so the bars end exactly on their targets before Stop tells the
  // listeners.
  Apply(mDuration > 0 ? std::min(static_cast<float>(elapsed) / static_cast<float>(mDuration), 1.0f) : 1.0f);
  if (elapsed >= mDuration) Stop();
}

}  // namespace slm::kvlistview3
