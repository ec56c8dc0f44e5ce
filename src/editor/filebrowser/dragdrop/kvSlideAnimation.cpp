/*
 * Moves a control in a straight line by working out its position from the clock on each refresh
 * tick, so late or lost ticks change the smoothness and not the duration. A run stores its start
 * time, start point and target; each tick turns elapsed time into a fraction, places the control
 * between the two points and ends the run at 1. One family of helpers lives in the control tree
 * and is released by it, the other is an event handler kept alive by its entry in the holder's
 * tags. The Find and Get functions look a helper up through those tags.
 */
#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {

// The fraction of a run of that duration begun at start; a zero duration is done at once.
double RunFraction(uint32_t start, int32_t duration) {
  if (duration <= 0) return 1.0;
  // Subtracting before the signed cast keeps the elapsed time right when the 32-bit millisecond
  // count wraps round. A start slightly ahead of now gives a negative value, which the clamp turns
  // into 0.
  const auto elapsed = static_cast<int32_t>(GetTickMs() - start);
  return std::clamp(static_cast<double>(elapsed) / duration, 0.0, 1.0);
}

int32_t SpentSince(uint32_t start, int32_t duration) {
  return std::clamp(static_cast<int32_t>(GetTickMs() - start), 0, std::max(duration, 0));
}

// Rounded per axis, halves to even as the other pixel rounding of the toolkit.
TPoint Between(const TPoint& from, const TPoint& to, double fraction) {
  // From 10 to 15 at fraction 0.5 the offset is 2.5, rounded to 2, so the result is 12. Fraction 1
  // gives exactly the target.
  return TPoint{from.X + static_cast<int32_t>(std::nearbyint(fraction * (to.X - from.X))),
                from.Y + static_cast<int32_t>(std::nearbyint(fraction * (to.Y - from.Y)))};
}

TPoint PositionOf(const TFrameControl* control) {
  TPoint p;
  if (control) control->GetPosition(p);
  return p;
}

}  // namespace

// --- item helpers --------------------------------------------------------------------------------

TItemAnimationHelper::TItemAnimationHelper(TDrawFrame* frame, TFrameControl* control)
    : TFrameControl(frame), mControl(control) {
  SLM_ASSERT(control != nullptr, " >> TItemAnimationHelper.Create << ");
  // The tree owns the helper: the tag entry is only how the control finds it again.
  control->TagList()->Add(this);
  Reset();
}

void TItemAnimationHelper::Dispose() {
  if (!mReleased) {
    StopTicks();
    // A control that is already released is left alone; only the pointer to it is dropped.
    if (mControl && !mControl->Released())
      if (TList* tags = mControl->Events()->Tags()) tags->Remove(this);
    mControl = nullptr;
  }
  TFrameControl::Dispose();
}

void TItemAnimationHelper::Start(int32_t duration, bool freeWhenDone) {
  Duration = std::max(duration, 0);
  FreeWhenDone = freeWhenDone;
  StartTime = GetTickMs();
  // Starting again during a run replaces its time and duration but keeps the one timer
  // registration.
  if (!mTicking) {
    mTicking = true;
    StartRefreshTimer(this);
  }
  // This tick ends the run, and with freeWhenDone it also frees the helper, so a caller must not
  // count on the helper after such a call.
  if (Duration == 0) RefreshTick();
}

void TItemAnimationHelper::StopTicks() {
  if (!mTicking) return;
  mTicking = false;
  StopRefreshTimer(this);
}

int32_t TItemAnimationHelper::SpentTime() const { return SpentSince(StartTime, Duration); }

void TItemAnimationHelper::RefreshTick() {
  TFrameControl::RefreshTick();
  if (!mTicking || !mControl) return;
  const double fraction = RunFraction(StartTime, Duration);
  // Progress is set before the end test, so the last tick still delivers fraction 1 and the
  // control lands on its target.
  SetProgress(fraction);
  if (fraction < 1.0) return;
  StopTicks();
  if (FreeWhenDone) Free();  // the tree's reference: the helper leaves its frame and the tags
}

void TItemAnimationHelper::Reverse(bool freeWhenDone, int32_t duration) {
  // SpentTime is read before Start overwrites the start time: a run of 300 ms reversed after 120
  // ms takes 120 ms. The minimum of 1 keeps Start from ticking at once.
  Start(std::max(duration < 0 ? SpentTime() : duration, 1), freeWhenDone);
}

TItemMoveHelper::TItemMoveHelper(TDrawFrame* frame, TFrameControl* control) : TItemAnimationHelper(frame, control) {
  // The base constructor cannot reach this class's Reset.
  Reset();
}

void TItemMoveHelper::Reset() {
  if (!mControl) return;
  Home = PositionOf(mControl);
  Target = Home;
}

void TItemMoveHelper::JumpHome() {
  if (mControl) mControl->SetPositionPt(Home);
}

void TItemMoveHelper::SetProgress(double fraction) {
  if (mControl && mControl->IsVisible()) mControl->SetPositionPt(Between(StartPt, Target, fraction));
}

void TItemMoveHelper::Reverse(bool freeWhenDone, int32_t duration) {
  if (Home == Target) return;
  StopTicks();
  // Home differs from Target here, so MoveTo does not return early.
  MoveTo(duration < 0 ? SpentTime() : duration, freeWhenDone, Home);
}

void TItemMoveHelper::MoveTo(int32_t duration, bool freeWhenDone, const TPoint& target) {
  if (target == Target) return;
  // A run redirected halfway goes on from where the control stands now, without a jump.
  StartPt = PositionOf(mControl);
  Target = target;
  Start(duration, freeWhenDone);
}

TItemMoveHelper* FindItemMoveAnimationHelper(TFrameControl* control) {
  SLM_ASSERT(control != nullptr, " >> FindItemMoveAnimationHelper << ");
  return control->FindTag<TItemMoveHelper>();
}

TItemMoveHelper* GetItemMoveAnimationHelper(TFrameControl* control) {
  SLM_ASSERT(control != nullptr, " >> GetItemMoveAnimationHelper << ");
  if (auto* helper = control->FindTag<TItemMoveHelper>()) return helper;
  return New<TItemMoveHelper>(control->CreateChildFrame(), control);
}

// --- handler helpers -----------------------------------------------------------------------------

TAnimationHelper::TAnimationHelper(TRootControl* root) : mRoot(root) {}

void TAnimationHelper::Dispose() {
  // No last tick: whatever the helper moved may be going too.
  if (mRunning) {
    mRunning = false;
    RemoveRefreshHandler(mRoot, this);
  }
  if (mHolder) {
    mHolder->Events()->RemoveHandler(kCtlDestroying, this);
    if (TList* tags = mHolder->Events()->Tags()) tags->Remove(this);
    mHolder = nullptr;
  }
  TEventHandler::Dispose();
}

void TAnimationHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  // Once the holder is being destroyed its pointer is cleared, so that Dispose and Detach no
  // longer reach into its events or tags.
  if (code == kRefreshEvent) Tick();
  else if (code == kCtlDestroying && sender == mHolder && sender) mHolder = nullptr;
  TEventHandler::HandleEvent(sender, code, param);
}

void TAnimationHelper::Attach(TFrameControl* holder) {
  if (holder == mHolder) return;
  // Leaving the old holder's tags gives back their reference.
  TRef<TAnimationHelper> hold = TRef<TAnimationHelper>::Share(this);
  if (mHolder) Detach(mHolder);
  if (!holder) return;
  mHolder = holder;
  holder->Events()->AddHandler(kCtlDestroying, this);
  // This reference belongs to the tag entry; Detach gives it back.
  AddRef();
  holder->TagList()->Add(this);
}

void TAnimationHelper::Detach(TFrameControl* holder) {
  if (!holder || holder != mHolder) return;
  mHolder = nullptr;
  holder->Events()->RemoveHandler(kCtlDestroying, this);
  TList* tags = holder->Events()->Tags();
  // Freed only if the entry was really there, so its reference is not given back twice. This may
  // be the last one, so nothing of the helper is used afterwards.
  if (tags && tags->Remove(this) >= 0) Free();
}

void TAnimationHelper::Start() {
  if (mRunning) return;
  AddRefreshHandler(mRoot, this);
  // The flag and the start time must be set before the tick: a move of zero duration already calls
  // Stop from inside it.
  mRunning = true;
  StartTime = GetTickMs();
  Tick();
}

void TAnimationHelper::Stop() {
  if (!mRunning) return;
  RemoveRefreshHandler(mRoot, this);
  // Cleared before the last tick, because TMoveHelper::Tick calls Stop while the flag is set and
  // the two would otherwise call each other again.
  mRunning = false;
  Tick();
}

void TMoveHelper::Dispose() {
  Unwatch();
  TAnimationHelper::Dispose();
}

void TMoveHelper::Unwatch() {
  if (!mMoved) return;
  mMoved->Events()->RemoveHandler(kCtlDestroying, this);
  mMoved = nullptr;
}

void TMoveHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlDestroying && sender && sender == mMoved) {
    // Unwatch clears the moved control first, so the last tick in Stop does not position a control
    // that is being destroyed.
    Unwatch();
    Stop();
  }
  TAnimationHelper::HandleEvent(sender, code, param);
}

void TMoveHelper::Tick() {
  const double fraction = RunFraction(StartTime, Duration);
  if (mMoved) mMoved->SetPositionPt(Between(StartPt, Target, fraction));
  if (mRunning && fraction >= 1.0) Stop();
}

void TMoveHelper::SetMovedControl(TFrameControl* control, bool force) {
  // Stopped before the swap, so the last tick still goes to the old control.
  Stop();
  if (control == mMoved && !force) return;
  Unwatch();
  mMoved = control;
  if (!control) return;
  control->Events()->AddHandler(kCtlDestroying, this);
  Home = PositionOf(control);
}

void TMoveHelper::MoveTo(int32_t x, int32_t y, int32_t duration) {
  if (mRunning) return;
  StartPt = PositionOf(mMoved);
  Target = TPoint{x, y};
  Duration = std::max(duration, 0);
  Start();
}

void TMoveHelper::GoHome(int32_t duration) {
  if (Home == Target) return;
  // MoveTo ignores calls during a run, so the run is stopped first. StartTime and Duration survive
  // that, so the time spent can still be read below.
  Stop();
  if (!mMoved || PositionOf(mMoved) == Home) return;
  MoveTo(Home.X, Home.Y, duration < 0 ? SpentSince(StartTime, Duration) : duration);
}

TMoveHelper* FindMoveHelper(TFrameControl* control) { return control ? control->FindTag<TMoveHelper>() : nullptr; }

TMoveHelper* GetMoveHelper(TFrameControl* control) {
  SLM_ASSERT(control != nullptr, " >> GetMoveHelper << ");
  if (TMoveHelper* helper = FindMoveHelper(control)) return helper;
  TRef<TMoveHelper> made = MakeRef<TMoveHelper>(GetRootControl(control));
  made->Attach(control);
  return made.Get();  // the tags hold it now
}

TMoveHelper* MoveFrameListItem(TFrameControl* holder, TFrameControl* moved, const TPoint& target, int32_t duration) {
  SLM_ASSERT(holder != nullptr, " >> MoveFrameListItem << ");
  TMoveHelper* helper = GetMoveHelper(holder);
  // The same moved control keeps its Home, so several moves in a row still lead back to the first
  // place.
  if (helper->MovedControl() != moved) helper->SetMovedControl(moved, false);
  helper->MoveTo(target.X, target.Y, duration);
  return helper;
}

}  // namespace slm
