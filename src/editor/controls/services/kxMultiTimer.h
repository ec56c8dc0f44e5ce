// The editor's multi-timer: any number of periodic events of the main thread on one thread timer
// of the window layer, re-armed each time for the earliest due event. Main thread only.
//
// The foundation's kvTimer2 has classes of the same names (over TCustomTimer); these live in
// their own namespace.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm::kxmultitimer {

// The signed difference a - b of two tick counts with wrap-around: right across the wrap of the
// 32-bit tick counter for differences below 2^31 ms.
int32_t TickDiff(uint32_t a, uint32_t b);

class TMultiTimer;
class TTimerEvent;

// Called with the event and the number of whole periods missed since its due tick.
using TTimerEventProc = std::function<void(TTimerEvent* event, int32_t missed)>;

class TTimerEvent : public TRefObject {
 public:
  TTimerEvent() = default;
  // Removes the event from its multi-timer.
  void Dispose() override;

  // 0 is an assertion. Stores the interval and restarts.
  void SetInterval(uint32_t ms);
  // Due one interval from now; a multi-timer holding the event re-arms when that is earlier than
  // the due tick it had.
  void Restart();

  TMultiTimer* Owner() const { return mOwner; }
  uint32_t Interval() const { return mInterval; }
  // The tick count (GetTickCount) at which the event is next due.
  uint32_t DueTick() const { return mDueTick; }
  const TTimerEventProc& Callback() const { return mCallback; }
  void SetCallback(TTimerEventProc callback) { mCallback = std::move(callback); }

 protected:
  ~TTimerEvent() override = default;

 private:
  friend class TMultiTimer;
  TMultiTimer* mOwner = nullptr;
  TTimerEventProc mCallback;
  uint32_t mInterval = 0;
  uint32_t mDueTick = 0;
};

class TMultiTimer : public TRefObject {
 public:
  TMultiTimer() = default;
  // An event still added is an assertion (it stays added). Stops the thread timer.
  void Dispose() override;

  // A new event due one interval from now with the callback, added; the caller holds it.
  [[nodiscard]] TRef<TTimerEvent> AddEvent(uint32_t interval, TTimerEventProc callback);
  // Appends the event (which the caller keeps holding) and re-arms; none is an assertion.
  void Add(TTimerEvent* event);
  // Takes the event out; the last one out stops the thread timer. Not added: nothing.
  void Remove(TTimerEvent* event);
  // Re-arms the thread timer for the earliest due event, at least 10 ms ahead; stops it when
  // there is no event.
  void Reschedule();

  int32_t Count() const { return static_cast<int32_t>(mEvents.size()); }
  TTimerEvent* Event(int32_t index) const { return mEvents.at(static_cast<size_t>(index)); }
  // The window layer's timer identifier (0 while stopped) and the elapse it was last set with.
  uintptr_t TimerId() const { return mTimerId; }
  uint32_t Elapse() const { return mElapse; }

  static constexpr uint32_t kMinElapse = 10;

 protected:
  ~TMultiTimer() override = default;

 private:
  void SetElapse(uint32_t ms);
  void StopTimer();
  // One firing of the thread timer.
  void TimerProc();
  // The due tick nearest ahead of now (or furthest behind) among the events with an interval;
  // false when there is none.
  bool EarliestDue(uint32_t now, uint32_t& due) const;

  uintptr_t mTimerId = 0;
  std::vector<TTimerEvent*> mEvents;  // not owned: an event leaves when it is freed
  uint32_t mElapse = 0;
};

// The process's multi-timer, made on first call.
TMultiTimer* GetMultiTimer();
// The unit's end: frees the shared multi-timer (its events must be gone by then).
void FreeMultiTimer();

}  // namespace slm::kxmultitimer
