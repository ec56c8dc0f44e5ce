#include "foundation/app/kvTimer2.h"

#include <atomic>
#include <climits>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {
std::atomic<TTimerCreator> gTimerCreator{nullptr};
TMultiTimer* gMultiTimer = nullptr;

// Signed distance between two times of the wrapping millisecond clock.
int32_t Diff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
}  // namespace

TTimerCreator GetTimerCreator() { return gTimerCreator.load(); }
TTimerCreator SetTimerCreator(TTimerCreator creator) { return gTimerCreator.exchange(creator); }

TMultiTimer::TMultiTimer() {
  TTimerCreator creator = GetTimerCreator();
  SLM_ASSERT(creator != nullptr, "Assertion failure");
  mTimer = creator();
  SLM_ASSERT(mTimer != nullptr, "Assertion failure");
  mEvents = New<TList>();
  mTimer->SetOnTimer([this](TObject* sender) { Tick(sender); });
}

TMultiTimer::~TMultiTimer() = default;

void TMultiTimer::Dispose() {
  SLM_ASSERT(mEvents == nullptr || mEvents->Count() == 0, "Assertion failure");
  FreeAndNil(mEvents);
  FreeAndNil(mTimer);
  TRefObject::Dispose();
}

int32_t TMultiTimer::Count() const { return mEvents ? mEvents->Count() : 0; }

TMultiTimerEvent* TMultiTimer::Event(int32_t index) const {
  return static_cast<TMultiTimerEvent*>(mEvents->GetItem(index));
}

TMultiTimerEvent* TMultiTimer::Add(int32_t interval, int32_t userValue, TTimerNotifyEvent handler) {
  uint32_t now = GetTickMs();
  auto* e = New<TMultiTimerEvent>();
  e->Interval = interval;
  e->UserValue = userValue;
  e->Handler = std::move(handler);
  e->UseCount = 1;
  e->CreationTime = now;
  e->DueTime = now + static_cast<uint32_t>(interval);
  mEvents->Add(e);
  if (mTimer->GetEnabled() && Diff(mScheduledDue, e->DueTime) <= 0) return e;
  mTimer->SetInterval(interval);
  mScheduledDue = e->DueTime;
  mTimer->SetEnabled(true);
  return e;
}

void TMultiTimer::Release(TMultiTimerEvent* event) {
  int32_t index = mEvents->IndexOf(event);
  SLM_ASSERT(event != nullptr && index >= 0, "Assertion failure");
  if (--event->UseCount > 0) return;
  mEvents->Delete(index);
  if (mEvents->Count() == 0) mTimer->SetEnabled(false);
  event->Free();
}

void TMultiTimer::Tick(TObject*) {
  uint32_t now = GetTickMs();
  int32_t least = INT32_MAX;
  int32_t i = 0;
  while (i < mEvents->Count()) {
    auto* e = Event(i);
    ++e->UseCount;
    int32_t remaining = Diff(e->DueTime, now);
    try {
      if (remaining <= 0) {
        int32_t count = 0;
        while (Diff(e->DueTime, now) <= 0) {
          e->DueTime += static_cast<uint32_t>(e->Interval);
          ++count;
        }
        // The time to the event's next period, not the overdue time it had (which would stop
        // the timer with an interval of 0 or below).
        remaining = Diff(e->DueTime, now);
        e->Missed = count - 1;
        e->Total += count;
        if (e->Handler) e->Handler(e);
      }
    } catch (...) {
      Release(e);
      throw;
    }
    // The handler may have removed other events: continue after this one's current place.
    int32_t next = mEvents->IndexOf(e);
    bool gone = e->UseCount == 1;
    Release(e);
    i = gone ? next : next + 1;
    if (remaining < least) least = remaining;
  }
  // The window timer is re-armed for the earliest due event, later as well as sooner: an interval
  // that only shrank would end up ticking at the shortest period the window layer allows.
  if (mEvents->Count() == 0) return;
  mScheduledDue = now + static_cast<uint32_t>(least);
  if (least != mTimer->GetInterval()) mTimer->SetInterval(least);
}

TMultiTimerEvent* AddTimerEvent(int32_t interval, int32_t userValue, TTimerNotifyEvent handler) {
  if (interval < 1 || !handler) return nullptr;
  if (gMultiTimer == nullptr) gMultiTimer = New<TMultiTimer>();
  return gMultiTimer->Add(interval, userValue, std::move(handler));
}

void RemoveTimerEvent(TMultiTimerEvent*& event) {
  if (event == nullptr) return;
  SLM_ASSERT(gMultiTimer != nullptr, "Assertion failure");
  TMultiTimerEvent* e = event;
  event = nullptr;
  gMultiTimer->Release(e);
}

TMultiTimer* SharedMultiTimer() { return gMultiTimer; }

void FreeSharedMultiTimer() { FreeAndNil(gMultiTimer); }

}  // namespace slm
