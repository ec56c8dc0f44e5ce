#include "editor/controls/services/kxMultiTimer.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"

namespace slm::kxmultitimer {

namespace {
TMultiTimer* gMultiTimer = nullptr;
}  // namespace

int32_t TickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// --- TTimerEvent ---------------------------------------------------------------------------------

void TTimerEvent::Dispose() {
  if (mOwner) mOwner->Remove(this);
  TRefObject::Dispose();
}

void TTimerEvent::SetInterval(uint32_t ms) {
  SLM_ASSERT(ms != 0, "TTimerEvent.SetInterval: interval 0");
  mInterval = ms;
  Restart();
}

void TTimerEvent::Restart() {
  const uint32_t old = mDueTick;
  mDueTick = platform::GetTickCount() + mInterval;
  if (mOwner && TickDiff(mDueTick, old) < 0) mOwner->Reschedule();
}

// --- TMultiTimer ---------------------------------------------------------------------------------

void TMultiTimer::Dispose() {
  SLM_ASSERT(mEvents.empty(), "TMultiTimer.Dispose: events are still added");
  StopTimer();
  TRefObject::Dispose();
}

TRef<TTimerEvent> TMultiTimer::AddEvent(uint32_t interval, TTimerEventProc callback) {
  TRef<TTimerEvent> event = MakeRef<TTimerEvent>();
  event->SetInterval(interval);
  event->SetCallback(std::move(callback));
  Add(event.Get());
  return event;
}

void TMultiTimer::Add(TTimerEvent* event) {
  SLM_ASSERT(event != nullptr, "TMultiTimer.Add: no event");
  if (event->mOwner && event->mOwner != this) event->mOwner->Remove(event);
  event->mOwner = this;
  if (std::find(mEvents.begin(), mEvents.end(), event) == mEvents.end()) mEvents.push_back(event);
  Reschedule();
}

void TMultiTimer::Remove(TTimerEvent* event) {
  auto it = std::find(mEvents.begin(), mEvents.end(), event);
  if (it == mEvents.end()) return;
  mEvents.erase(it);
  event->mOwner = nullptr;
  if (mEvents.empty()) StopTimer();
}

bool TMultiTimer::EarliestDue(uint32_t now, uint32_t& due) const {
  bool found = false;
  for (TTimerEvent* e : mEvents) {
    if (e->mInterval == 0) continue;
    // Relative to now, not as plain numbers: a due tick past the counter's wrap is later than
    // one just before it.
    if (!found || TickDiff(e->mDueTick, now) < TickDiff(due, now)) due = e->mDueTick;
    found = true;
  }
  return found;
}

void TMultiTimer::Reschedule() {
  StopTimer();
  const uint32_t now = platform::GetTickCount();
  uint32_t due = 0;
  if (!EarliestDue(now, due)) return;
  SetElapse(static_cast<uint32_t>(std::max<int32_t>(TickDiff(due, now), kMinElapse)));
}

void TMultiTimer::SetElapse(uint32_t ms) {
  if (mTimerId != 0 && mElapse == ms) return;
  StopTimer();
  // A thread timer: its messages carry no window, so the procedure is how they reach us.
  mTimerId = platform::SetTimer(nullptr, 0, ms, [this](HWND, platform::UINT, uintptr_t, uint32_t) { TimerProc(); });
  mElapse = ms;
}

void TMultiTimer::StopTimer() {
  if (mTimerId != 0) platform::KillTimer(nullptr, mTimerId);
  mTimerId = 0;
}

void TMultiTimer::TimerProc() {
  const uint32_t now = platform::GetTickCount();
  struct TDue {
    TRef<TTimerEvent> Event;
    int32_t Missed;
  };
  std::vector<TDue> due;
  // Taken before the due ticks advance, so a pass that found a due event re-arms at the minimum.
  uint32_t earliest = 0;
  const bool any = EarliestDue(now, earliest);
  for (TTimerEvent* e : mEvents) {
    if (e->mInterval == 0) continue;
    const int32_t d = TickDiff(e->mDueTick, now);
    if (d >= 0) continue;  // exactly due waits for the next firing
    const uint32_t missed = static_cast<uint32_t>(-static_cast<int64_t>(d)) / e->mInterval;
    e->mDueTick += e->mInterval * (missed + 1);
    due.push_back({TRef<TTimerEvent>::Share(e), static_cast<int32_t>(missed)});
  }
  if (any) {
    const int32_t wait = TickDiff(earliest, platform::GetTickCount());
    SetElapse(wait < 0 ? kMinElapse : static_cast<uint32_t>(wait));
  }
  for (TDue& d : due) {
    // An earlier callback may have taken this event out.
    if (d.Event->mOwner != this || !d.Event->mCallback) continue;
    TTimerEventProc callback = d.Event->mCallback;
    try {
      callback(d.Event.Get(), d.Missed);
    } catch (...) {
      // A failing event must not starve the other events of the pass.
    }
  }
}

TMultiTimer* GetMultiTimer() {
  if (!gMultiTimer) gMultiTimer = New<TMultiTimer>();
  return gMultiTimer;
}

void FreeMultiTimer() { FreeAndNil(gMultiTimer); }

}  // namespace slm::kxmultitimer
