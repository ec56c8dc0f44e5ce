// The main-thread postman: post boxes whose messages reach a handler on the main thread through
// the application object's Post (the worker goes on) or Send (the worker waits for the handling).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "foundation/app/kvMonitors.h"

namespace slm {

class TAppPostman;
class TApplication;
class TList;

// Runs on the main thread with the message id and the message object; a handler that keeps the
// object sets the variable to null, otherwise the object is given back after the handling.
using TPostBoxHandler = std::function<void(int32_t messageId, TObject*& object)>;

// A worker's Send waiting for the main thread: handled, dropped by the queue, or given up because
// its box closed first.
class TSendWait {
 public:
  // The main thread is about to run the handler; false when the sender gave up already.
  bool Start();
  // The box closed while the message still waited: the sender goes on without it.
  void Abandon();
  // The item is gone (handled or dropped).
  void Finish(bool handled);
  // Blocks until finished or abandoned; whether the message was handled.
  bool WaitForEnd();

 private:
  enum class TState { Queued, Running, Finished, Abandoned };
  std::mutex mLock;
  std::condition_variable mChanged;
  TState mState = TState::Queued;
  bool mHandled = false;
};

class TAppPostBox : public TPostBox {
 public:
  TAppPostBox(TAppPostman* postman, TPostBoxHandler handler);
  void Dispose() override;
  // Returns after the main thread has handled the message; true when it was handled. The object is
  // given back unless the handler took it. On the main thread the handling happens at once. A
  // worker's Send returns false without the handling when the box is closed, also while it waits
  // (closing the box thus never waits for the main thread), or when the application refuses it.
  bool Send(int32_t messageId, TObject* object) override;

 protected:
  ~TAppPostBox() override = default;
  bool Deliver(int32_t messageId, TObject* object) override;
  // Clears the handler and releases the workers' Sends that still wait.
  void Closed() override;

 private:
  friend class TAppPostman;
  friend class TMessageItem;
  // The handler as it is now (empty once the box is closed).
  TPostBoxHandler CurrentHandler();

  TAppPostman* mPostman;
  TPostBoxHandler mHandler;  // under the box's monitor
  std::vector<std::shared_ptr<TSendWait>> mWaits;  // under the box's monitor
};

// One message on its way: owns its object and holds a reference to its box.
class TMessageItem : public TRefObject {
 public:
  TMessageItem(int32_t messageId, TObject* object, TAppPostBox* box);
  // Gives the object back (unless a handler took it) and releases the box.
  void Dispose() override;

  std::atomic<bool> Handled{false};
  int32_t MessageId;
  TObject* Object;
  TAppPostBox* Box;
  // A worker's Send waits on it; told when the item goes.
  std::shared_ptr<TSendWait> Wait;

 protected:
  ~TMessageItem() override = default;
};

class TAppPostman : public TMonitor {
 public:
  TAppPostman();
  // Frees the pending list; pending items left are the assertion
  // "Invalid Messages List at " + class name + ".Dispose".
  void Dispose() override;
  // A new open box bound to this postman.
  TAppPostBox* CreatePostBox(TPostBoxHandler handler);

  // Queues the item for the main thread; false (item untouched) without an application or when
  // it is terminated. The item's reference passes to the application's queue on success.
  bool PostItem(TMessageItem* item);
  // Hands the item to the main thread and returns when it was handled (at once without an
  // application or when it is terminated); the item stays the caller's.
  void SendItem(TMessageItem* item);

  // Takes an item out of the pending list (a disposed item that was never handled).
  void Forget(TMessageItem* item);
  int32_t EventId();
  int32_t PendingCount();

 protected:
  ~TAppPostman() override;

 private:
  // Takes the event identifier from the application on first use; under the monitor.
  void EnsureEventId(TApplication* app);
  // The application's handler of the postman's event (main thread); param is the item.
  void HandleEvent(TObject* sender, int32_t eventId, void* param);

  TList* mPending;      // posted items not yet handled, under the monitor
  int32_t mEventId = 0;
  // The serial of the application the event identifier came from: an application made later at
  // the same address has a serial of its own.
  uint64_t mEventAppSerial = 0;
};

// The global postman, created when the unit starts; null after FinalizeAppPostman.
TAppPostman* AppPostman();

// The unit's end, which programs call at exit before FinalizeMonitors: releases the postman.
void FinalizeAppPostman();

}  // namespace slm
