// The application's event queue: events posted or sent from any thread wait here until the main
// thread dispatches them, woken by one private message of the application window.
#pragma once
#include <cstdint>

#include "foundation/core/SysObj2.h"

namespace slm {

class TApplication;
class TCriticalSection;
class TEvent;
class TList;
struct TMessage;

// One queued event. The data object belongs to the item until Data is cleared.
class TEventItem : public TRefObject {
 public:
  TEventItem(int32_t eventId, TObject* data);
  // Frees the data object when one is still set, and the done event.
  void Dispose() override;

  int32_t EventID;
  TObject* Data;
  TEvent* Done;  // manual reset; signalled once the item was dispatched (or dropped)

 protected:
  ~TEventItem() override;
};

// The window message that wakes the main thread for the queue: the first private number the
// hook manager hands out (5121).
uint32_t AppQueueMessage();

class TWinAppEventList : public TRefObject {
 public:
  // The wake event (optional, not owned) is signalled after every Post and Send. Registers the
  // queue's handler for AppQueueMessage with the application as owner key.
  TWinAppEventList(TApplication* app, TEvent* wakeEvent);
  // Removes the handler; items still queued are an assertion (they are released first).
  void Dispose() override;

  // Appends the event and posts the queue message to the window. The data object passes to the
  // queue in every case; a closed queue frees it at once.
  void Post(HWND window, int32_t eventId, TObject* data);
  // Queues the event ahead of posted ones and returns once the main thread has dispatched it (at
  // once on a closed queue). The data object stays the caller's.
  void Send(HWND window, int32_t eventId, TObject* data);
  // Dispatches every queued item on the calling thread, sent ones first, until none is left.
  void DrainAll();
  // Refuses every later event; items still queued are dropped without dispatch (their senders
  // resume).
  void Close();
  bool Closed();
  int32_t Count();

 protected:
  ~TWinAppEventList() override;

 private:
  // The queue message: the first parameter is the item's address.
  void HandleQueueMessage(HWND window, TMessage& message, bool& handled);
  bool TakeItem(TEventItem* item);
  void DispatchItem(TEventItem* item);

  TApplication* mApp;  // not counted
  TEvent* mWakeEvent;  // not owned
  TCriticalSection* mLock = nullptr;
  TList* mItems = nullptr;
  bool mClosed = false;  // under the lock
  bool mHooked = false;
};

}  // namespace slm
