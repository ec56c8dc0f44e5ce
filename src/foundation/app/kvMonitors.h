// Monitors: a re-entrant lock with wait and pulse (TMonitor), a monitor that owns one worker
// thread running one of its methods (TActiveMonitor), and a monitor-protected mailbox (TPostBox).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/app/kxThreads2.h"

namespace slm {

class TActiveThread;

class TMonitor : public TRefObject {
 public:
  TMonitor();
  void Dispose() override;
  // Blocks until this thread owns the monitor; re-entrant. Every entry wakes all waiters.
  virtual void Enter();
  // Leaves one level.
  void Leave();
  // Gives up the monitor completely, waits until some thread has entered it, then owns it again
  // at the same depth. Only valid while owning the monitor; callers re-test their condition.
  void Wait();
  // Gives up the monitor completely, sleeps, then owns it again at the same depth.
  void SleepUnlocked(uint32_t ms);

 protected:
  ~TMonitor() override;
  // The base entry, also for descendants that override Enter.
  void EnterMonitor();

 private:
  TSafeCriticalSection* mLock = nullptr;
  TCriticalSection* mGate = nullptr;  // waiters pass one at a time
  int32_t mDepth = 0;                 // touched only by the owner of mLock
  TEvent* mPulse = nullptr;
};

// The worker method of an active monitor.
using TThreadMethod = std::function<void()>;

class TActiveMonitor : public TMonitor {
 public:
  static constexpr uint8_t kStateLocked = 1;  // started locked, the worker has not entered yet
  static constexpr uint8_t kStateRunning = 2;
  static constexpr uint8_t kStateFinished = 3;

  TActiveMonitor() = default;
  void Dispose() override;
  // The base entry, then waits while a locked start has not let the worker in yet.
  void Enter() override;
  // Under the monitor, sets Terminated (which wakes a waiting worker).
  virtual void Terminate();
  bool Terminated() const { return mTerminated.load(std::memory_order_acquire); }

  // Starts the worker on the method; with locked set the method runs owning the monitor (it lets
  // others in only by Wait or SleepUnlocked). False when a worker was started before (a monitor
  // runs at most one worker in its life) or the thread cannot start; an empty method is an
  // assertion.
  bool Start(bool locked, TThreadMethod method);
  // Returns when the worker has finished (at once when none was started).
  void WaitFor();
  uint8_t State() const { return mState.load(std::memory_order_acquire); }
  // The worker's thread (its priority may be changed); nil before Start.
  TThread* WorkerThread() const;

 protected:
  ~TActiveMonitor() override = default;

 private:
  friend class TActiveThread;
  TActiveThread* mWorker = nullptr;
  std::atomic<uint8_t> mState{0};
  std::atomic<bool> mTerminated{false};
};

// The worker thread of an active monitor; it holds one reference to the monitor while it runs.
class TActiveThread : public TThread {
 public:
  explicit TActiveThread(TThreadMethod method) : mMethod(std::move(method)) {}
  // Links the thread to the monitor and starts it; false (links undone) when it cannot start.
  bool Link(TActiveMonitor* monitor);
  // The monitor it serves; null once it has finished.
  TActiveMonitor* Monitor() const { return mMonitor.load(std::memory_order_acquire); }

 protected:
  ~TActiveThread() override = default;
  void Execute() override;

 private:
  std::atomic<TActiveMonitor*> mMonitor{nullptr};
  TThreadMethod mMethod;
};

// A monitor-protected mailbox: Post hands a message to Deliver unless the box is closed.
// Message objects are any objects: a TRefObject is given back with Free, another is deleted.
class TPostBox : public TMonitor {
 public:
  TPostBox() = default;
  // Under the monitor, hands the pair to Deliver unless the box is closed. When not accepted the
  // object is given back; the object always leaves the caller.
  bool Post(int32_t messageId, TObject* object);
  // Under the monitor, the first call sets closed and calls Closed; later calls do nothing.
  void Close();
  bool IsClosed();
  // Delivers and waits for the handling; true when the message was handled.
  virtual bool Send(int32_t messageId, TObject* object) = 0;

 protected:
  ~TPostBox() override = default;
  // Takes the message (true) or refuses it (false, the object untouched).
  virtual bool Deliver(int32_t messageId, TObject* object) = 0;
  virtual void Closed() {}

 private:
  bool mClosed = false;  // under the monitor
};

// Gives a message object back: a TRefObject loses one reference, another object is deleted.
void GiveBackObject(TObject* object);

// The lock under which shared worker singletons are created lazily (test the variable again
// inside it). EnterMonitorsLock is false when the lock is gone (after FinalizeMonitors).
bool EnterMonitorsLock();
void LeaveMonitorsLock();

// Workers started and not yet disposed with their monitor.
int32_t ActiveMonitorCount();
// Waits (polling every 10 ms) until no worker is left or timeout ms have passed; returns the
// count left.
int32_t WaitForActiveMonitors(uint32_t timeout);

// The unit's end, which programs call at exit after FinalizeAppPostman and before
// FinalizeSysLock: waits up to 10000 ms for the workers, then frees the monitors lock. Returns the
// count of workers left.
int32_t FinalizeMonitors();

}  // namespace slm
