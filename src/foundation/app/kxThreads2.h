// The lock classes and the library's thread class. A thread's end is seen through a lifetime
// mutex that the thread takes when it starts and never gives back: its end leaves the mutex
// abandoned.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/app/SysLock.h"
#include "foundation/core/SysObj2.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

class EThreadError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

class EMutexTakeOwnershipError : public EThreadError {
 public:
  using EThreadError::EThreadError;
};

// Re-entrant for its owning thread; each Enter needs a Leave.
class TCriticalSection : public TRefObject {
 public:
  TCriticalSection() = default;
  void Enter();
  void Leave();

 protected:
  ~TCriticalSection() override = default;

 private:
  std::recursive_mutex mSection;
};

// Holds a lock (anything with Enter and Leave) for the life of the guard.
template <class T>
class TLocked {
 public:
  explicit TLocked(T* lock) : mLock(lock) { mLock->Enter(); }
  ~TLocked() { mLock->Leave(); }
  TLocked(const TLocked&) = delete;
  TLocked& operator=(const TLocked&) = delete;

 private:
  T* mLock;
};

// A manual-reset event, created not signalled.
class TEvent : public TRefObject {
 public:
  TEvent();
  bool SetEvent();
  bool ResetEvent();
  // True only when the event was signalled within timeout ms (INFINITE: no limit).
  bool WaitForTimeout(uint32_t timeout);
  bool WaitFor() { return WaitForTimeout(INFINITE); }

 protected:
  ~TEvent() override;

 private:
  struct TState;
  std::unique_ptr<TState> mState;
};

// An unowned mutex that survives a thread ending while it owns it. Once a wait has seen it
// abandoned, every later wait returns false at once with abandoned true.
class TMutex : public TRefObject {
 public:
  TMutex();
  void Dispose() override;
  // True when the mutex was acquired; abandoned reports the flag in every case.
  bool WaitForTimeout(uint32_t timeout, bool& abandoned);
  bool Acquire(bool& abandoned) { return WaitForTimeout(INFINITE, abandoned); }
  bool Acquire();
  // True when the system accepted the release (the calling thread owned the mutex).
  bool Release();
  bool Abandoned() const;

 protected:
  ~TMutex() override;

 private:
  TMutexHandle mHandle = nullptr;
  std::atomic<bool> mAbandoned{false};
};

// The system's thread priority values.
constexpr int32_t THREAD_PRIORITY_IDLE = -15;
constexpr int32_t THREAD_PRIORITY_LOWEST = -2;
constexpr int32_t THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int32_t THREAD_PRIORITY_NORMAL = 0;
constexpr int32_t THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int32_t THREAD_PRIORITY_HIGHEST = 2;
constexpr int32_t THREAD_PRIORITY_TIME_CRITICAL = 15;

// The library's thread: descendants implement Execute and look at Terminated. Threads are never
// killed: a thread that does not end when asked is left running on its own (see Kill).
class TThread : public TRefObject {
 public:
  TThread();
  // Terminate, wait up to 3000 ms for the thread's start and again for its end; then the thread's
  // resources go. A thread still running then is logged and left running; the object's memory
  // then stays for it (it is not returned at all).
  void Dispose() override;
  // Starts a run; false while a run is going on or when no thread could be created. An ended
  // thread may be started again (fresh lifetime mutex and started event, Terminated cleared).
  bool Start();
  // Only sets Terminated; Execute must look at it. Descendants override it to wake their thread.
  virtual void Terminate();
  bool Terminated() const { return mTerminated.load(std::memory_order_acquire); }
  // True from Start until the thread has ended.
  bool IsRunning();
  // True when the thread has ended (or never started) within timeout ms; the timeout applies to
  // the wait for the thread's start and to the wait for its end in turn.
  bool WaitForTimeout(uint32_t timeout);
  bool WaitFor() { return WaitForTimeout(INFINITE); }
  // In place of forced termination: Terminate, wait up to 3000 ms, and when the thread still runs,
  // log that and leave it running on its own.
  void Kill();
  int32_t GetPriority();
  void SetPriority(int32_t priority);
  // Exit code of the last run: 0 normal end (or a start refused at exit), 1 an exception left
  // Execute; -1 while running or before the first start.
  int32_t ExitCode() const;

  // How long Dispose and Kill wait for a thread that was asked to end.
  static constexpr uint32_t kEndWaitMs = 3000;

 protected:
  ~TThread() override;
  // The thread's work.
  virtual void Execute() = 0;

 private:
  struct TRun;
  static void ThreadProc(std::shared_ptr<TRun> run, TThread* self);
  std::shared_ptr<TRun> CurrentRun();

  mutable std::mutex mRunLock;  // guards mRun itself
  std::shared_ptr<TRun> mRun;  // the current run: lifetime mutex, started event, system thread
  std::atomic<bool> mTerminated{false};
  std::atomic<int32_t> mPriority{THREAD_PRIORITY_NORMAL};
};

class TInterlockedCounter : public TRefObject {
 public:
  explicit TInterlockedCounter(int32_t initial = 0) : mValue(initial) {}
  // Atomic; returns the new value.
  int32_t Increment() { return mValue.fetch_add(1, std::memory_order_acq_rel) + 1; }
  int32_t Value() const { return mValue.load(std::memory_order_acquire); }

 protected:
  ~TInterlockedCounter() override = default;

 private:
  std::atomic<int32_t> mValue;
};

// A mutex used as a lock: re-entrant for its owner; an abandoned mutex counts as entered and sets
// Abandoned; any other failure is the assertion "Error: TSafeCriticalSection.Enter".
class TSafeCriticalSection : public TRefObject {
 public:
  TSafeCriticalSection();
  void Dispose() override;
  void Enter();
  void Leave();
  bool Abandoned() const { return mAbandoned.load(std::memory_order_acquire); }

 protected:
  ~TSafeCriticalSection() override;

 private:
  TMutexHandle mHandle = nullptr;
  std::atomic<bool> mAbandoned{false};
};

}  // namespace slm
