// Platform-neutral timers: TCustomTimer, made through a creator hook that the window unit fills,
// and TMultiTimer, which runs any number of periodic events on one such timer. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"

namespace slm {

class TList;

// A method taking the sender.
using TTimerNotifyEvent = std::function<void(TObject* sender)>;

class TCustomTimer : public TRefObject {
 public:
  virtual bool GetEnabled() = 0;
  virtual int32_t GetInterval() = 0;  // milliseconds
  virtual TTimerNotifyEvent GetOnTimer() = 0;
  virtual void SetEnabled(bool value) = 0;
  virtual void SetInterval(int32_t value) = 0;
  virtual void SetOnTimer(TTimerNotifyEvent value) = 0;

 protected:
  ~TCustomTimer() override = default;
};

// The timer creator: empty until the window timer unit registers its creator (RegisterWinTimer).
using TTimerCreator = TCustomTimer* (*)();
TTimerCreator GetTimerCreator();
// Returns the previous creator.
TTimerCreator SetTimerCreator(TTimerCreator creator);

class TTimerEvent : public TRefObject {
 public:
  int32_t Interval = 0;   // milliseconds
  int32_t UserValue = 0;  // kept for the owner
  TTimerNotifyEvent Handler;  // called with the event as sender
  int32_t Total = 0;      // periods counted so far
  int32_t Missed = 0;     // periods skipped at the last call

 protected:
  ~TTimerEvent() override = default;
};

class TMultiTimerEvent : public TTimerEvent {
 public:
  int32_t UseCount = 0;
  uint32_t CreationTime = 0;  // on GetTickMs
  uint32_t DueTime = 0;

 protected:
  ~TMultiTimerEvent() override = default;
};

class TMultiTimer : public TRefObject {
 public:
  // Makes its timer through the timer creator (an assertion when none is registered).
  TMultiTimer();
  // Asserts that no event remains.
  void Dispose() override;

  TMultiTimerEvent* Add(int32_t interval, int32_t userValue, TTimerNotifyEvent handler);
  // Gives back one use; the last one removes and frees the event.
  void Release(TMultiTimerEvent* event);
  // The timer's OnTimer.
  void Tick(TObject* sender);

  TCustomTimer* Timer() const { return mTimer; }
  int32_t Count() const;
  TMultiTimerEvent* Event(int32_t index) const;
  uint32_t ScheduledDueTime() const { return mScheduledDue; }

 protected:
  ~TMultiTimer() override;

 private:
  TCustomTimer* mTimer = nullptr;
  TList* mEvents = nullptr;
  uint32_t mScheduledDue = 0xFFFFFFFFu;
};

// A new event of the shared multi-timer (made on first use); none when the interval is below 1
// or the handler is empty.
TMultiTimerEvent* AddTimerEvent(int32_t interval, int32_t userValue, TTimerNotifyEvent handler);
// Gives up the event and clears the variable; nothing for none. Inside the event's own handler
// the event is freed after the handler returns.
void RemoveTimerEvent(TMultiTimerEvent*& event);
// The shared multi-timer, or null before the first AddTimerEvent.
TMultiTimer* SharedMultiTimer();
// Frees the shared multi-timer (the unit's finalisation; the shutdown of the program calls it).
void FreeSharedMultiTimer();

}  // namespace slm
