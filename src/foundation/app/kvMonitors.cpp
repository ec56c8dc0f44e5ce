/*
 * Builds a re-entrant monitor from a mutex, a gate and an event, and puts a one-shot worker thread
 * and a closable mailbox on top of it. Entering a monitor sets the event; a thread in Wait gives
 * up the mutex, sleeps on the event and then takes the mutex back, so callers loop on their
 * condition. Start hands the method to a thread that holds a reference to its monitor until
 * Execute ends, and the monitor frees that thread in Dispose. A global count of workers lets
 * shutdown wait for them before the shared lock goes away.
 */
#include "foundation/app/kvMonitors.h"

#include <chrono>

namespace slm {

namespace {

std::atomic<int32_t> gWorkerCount{0};
// Created when the unit starts, freed by FinalizeMonitors.
std::atomic<TSafeCriticalSection*> gMonitorsLock{New<TSafeCriticalSection>()};

}  // namespace

void GiveBackObject(TObject* object) {
  if (!object) return;
  if (auto* ref = dynamic_cast<TRefObject*>(object)) ref->Free();
  else delete object;
}

// --- TMonitor ----------------------------------------------------------------------------------

TMonitor::TMonitor()
    : mLock(New<TSafeCriticalSection>()), mGate(New<TCriticalSection>()), mPulse(New<TEvent>()) {}

TMonitor::~TMonitor() = default;

void TMonitor::Dispose() {
  FreeAndNil(mLock);
  FreeAndNil(mGate);
  FreeAndNil(mPulse);
  TRefObject::Dispose();
}

void TMonitor::Enter() { EnterMonitor(); }

// Takes the mutex, raises the depth and sets the event so that a waiting thread tests its
// condition again. A nested entry gives its extra mutex level back at once: at depth 3 the mutex
// is still held once, which is why Wait and SleepUnlocked can free it with a single Leave.
void TMonitor::EnterMonitor() {
  mLock->Enter();
  ++mDepth;
  // The mutex is held once however deep the owner has entered.
  if (mDepth > 1) mLock->Leave();
  try {
    mPulse->SetEvent();
  } catch (...) {
    if (--mDepth == 0) mLock->Leave();
    throw;
  }
}

void TMonitor::Leave() {
  if (--mDepth == 0) mLock->Leave();
}

// Saves the depth, frees the mutex and waits for the next entry by another thread. Called at depth
// 3, it saves 3, runs with 0 while others own the monitor, and returns with 3.
void TMonitor::Wait() {
  mGate->Enter();
  int32_t saved = mDepth;
  bool released = false;
  try {
    // The reset comes while the mutex is still owned. An entry made right after Leave therefore
    // sets the event again, and that pulse is kept even if it arrives before WaitFor.
    mPulse->ResetEvent();
    mDepth = 0;
    mLock->Leave();
    released = true;
    SysSleep(0);
    mPulse->WaitFor();
    // The gate must be left before the mutex is taken again. Another thread may own the mutex and
    // be blocked on the gate in its own Wait; holding both here would deadlock the two.
    mGate->Leave();
  } catch (...) {
    // A failure before the mutex was released needs the depth and gate restored; a later one must
    // also win the mutex back, since the caller will still call Leave.
    if (!released) {
      mDepth = saved;
      mGate->Leave();
      throw;
    }
    mGate->Leave();
    mLock->Enter();
    mDepth = saved;
    mPulse->SetEvent();
    throw;
  }
  mLock->Enter();
  mDepth = saved;
  // The next waiter wakes as well.
  mPulse->SetEvent();
}

void TMonitor::SleepUnlocked(uint32_t ms) {
  int32_t saved = mDepth;
  mDepth = 0;
  mLock->Leave();
  SysSleep(ms);
  mLock->Enter();
  mDepth = saved;
  // Re-entry here bypasses EnterMonitor, so the pulse has to be given by hand.
  mPulse->SetEvent();
}

// --- TActiveMonitor ----------------------------------------------------------------------------

void TActiveMonitor::Enter() {
  // After a locked start other threads stay in this loop until the worker has set the running
  // state. The worker itself uses EnterMonitor, because here it would wait for a change it has to
  // make.
  EnterMonitor();
  while (mState.load(std::memory_order_acquire) == kStateLocked) Wait();
}

void TActiveMonitor::Terminate() {
  Enter();
  mTerminated.store(true, std::memory_order_release);
  Leave();
}

bool TActiveMonitor::Start(bool locked, TThreadMethod method) {
  SLM_ASSERT(static_cast<bool>(method), "Assertion failure");
  if (mWorker) return false;
  // The state is set before the thread starts, as Execute reads it first to decide whether to
  // enter the monitor. A failed start puts it back to 0.
  mState.store(locked ? kStateLocked : kStateRunning, std::memory_order_release);
  auto* thread = New<TActiveThread>(std::move(method));
  if (thread->Link(this)) {
    gWorkerCount.fetch_add(1, std::memory_order_acq_rel);
    return true;
  }
  mState.store(0, std::memory_order_release);
  thread->Free();
  return false;
}

void TActiveMonitor::WaitFor() {
  Enter();
  while (mState.load(std::memory_order_acquire) == kStateRunning) Wait();
  Leave();
}

TThread* TActiveMonitor::WorkerThread() const { return mWorker; }

void TActiveMonitor::Dispose() {
  if (mWorker) {
    // A running worker holds a reference, so this runs only once it has finished.
    SLM_ASSERT(mWorker->Monitor() == nullptr, "Assertion failure");
    FreeAndNil(mWorker);
    gWorkerCount.fetch_sub(1, std::memory_order_acq_rel);
  }
  // The base frees the mutex and the event, so it comes last.
  TMonitor::Dispose();
}

// --- TActiveThread -----------------------------------------------------------------------------

bool TActiveThread::Link(TActiveMonitor* monitor) {
  SLM_ASSERT(monitor != nullptr && monitor->RefCount() > 0, "Assertion failure");
  SLM_ASSERT(static_cast<bool>(mMethod), "Assertion failure");
  // The reference and both links are in place before Start, because the worker may run at once. If
  // it cannot start, mWorker is cleared before the reference is dropped, which leaves the thread
  // object for the caller to free.
  monitor->AddRef();
  mMonitor.store(monitor, std::memory_order_release);
  monitor->mWorker = this;
  if (Start()) return true;
  monitor->mWorker = nullptr;
  mMonitor.store(nullptr, std::memory_order_release);
  monitor->Free();
  return false;
}

void TActiveThread::Execute() {
  TActiveMonitor* monitor = mMonitor.load(std::memory_order_acquire);
  if (!monitor) return;
  bool entered = false;
  try {
    if (monitor->mState.load(std::memory_order_acquire) == TActiveMonitor::kStateLocked) {
      monitor->EnterMonitor();
      entered = true;
      monitor->mState.store(TActiveMonitor::kStateRunning, std::memory_order_release);
    }
  } catch (...) {
  }
  try {
    mMethod();
  } catch (...) {
    // A failing worker simply finishes.
  }
  if (!entered) {
    // Leave sets no event, so this entry is what wakes threads in WaitFor; they then block on the
    // mutex until the finished state is stored.
    monitor->EnterMonitor();
  }
  monitor->mState.store(TActiveMonitor::kStateFinished, std::memory_order_release);
  // Cleared before the reference is dropped, since the monitor's Dispose asserts that its worker
  // has no monitor left.
  mMonitor.store(nullptr, std::memory_order_release);
  monitor->Leave();
  // May dispose the monitor, and with it this thread object: nothing of this object after it.
  monitor->Free();
}

// --- TPostBox ----------------------------------------------------------------------------------

bool TPostBox::Post(int32_t messageId, TObject* object) {
  bool accepted = false;
  Enter();
  try {
    if (!mClosed) accepted = Deliver(messageId, object);
  } catch (...) {
    Leave();
    GiveBackObject(object);
    throw;
  }
  Leave();
  // A refused object is given back after Leave, so its destructor does not run under the monitor.
  if (!accepted) GiveBackObject(object);
  return accepted;
}

void TPostBox::Close() {
  Enter();
  try {
    if (!mClosed) {
      // Set before Closed is called: a nested or later Close does nothing, even when Closed
      // throws.
      mClosed = true;
      Closed();
    }
  } catch (...) {
    Leave();
    throw;
  }
  Leave();
}

bool TPostBox::IsClosed() {
  Enter();
  bool closed = mClosed;
  Leave();
  return closed;
}

// --- module functions --------------------------------------------------------------------------

bool EnterMonitorsLock() {
  TSafeCriticalSection* lock = gMonitorsLock.load(std::memory_order_acquire);
  if (!lock) return false;
  lock->Enter();
  return true;
}

void LeaveMonitorsLock() {
  if (TSafeCriticalSection* lock = gMonitorsLock.load(std::memory_order_acquire)) lock->Leave();
}

int32_t ActiveMonitorCount() { return gWorkerCount.load(std::memory_order_acquire); }

int32_t WaitForActiveMonitors(uint32_t timeout) {
  const auto start = std::chrono::steady_clock::now();
  int32_t count;
  while ((count = gWorkerCount.load(std::memory_order_acquire)) > 0) {
    // The timeout is tested after each sleep, so a timeout of 0 still sleeps once when workers are
    // left, and 25 ends after about three sleeps.
    SysSleep(10);
    auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (passed.count() >= static_cast<int64_t>(timeout)) return gWorkerCount.load(std::memory_order_acquire);
  }
  return count;
}

int32_t FinalizeMonitors() {
  int32_t left = 0;
  try {
    left = WaitForActiveMonitors(10000);
  } catch (...) {
  }
  try {
    // The pointer is swapped to null before the lock is freed, so later calls of EnterMonitorsLock
    // return false. The separate try blocks let this happen even if the wait failed.
    Free(gMonitorsLock.exchange(nullptr, std::memory_order_acq_rel));
  } catch (...) {
  }
  return left;
}

}  // namespace slm
