/*
 * Builds an owner-tracking mutex from a standard mutex and a condition variable, and puts a table
 * of process-wide locks, a worker-thread count, a clock and atomic helpers around it. A first
 * acquisition adds the mutex to a thread-local list, and the list's destructor marks whatever is
 * still owned as abandoned when the thread ends. Global locks are such mutexes recorded in the
 * table. At exit the order matters: new workers are refused first, then the count must fall to
 * zero, and only then are the table's handles closed.
 */
#include "foundation/app/SysLock.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {

// --- the abandonable mutex ---------------------------------------------------------------------

struct TSysMutex {
  // Guards Owner, Count and AbandonedPending; it is held only briefly, while logical ownership
  // lasts from WaitSysMutex to the last release.
  std::mutex Lock;
  std::condition_variable Changed;
  std::thread::id Owner;  // default: unowned
  uint32_t Count = 0;
  bool AbandonedPending = false;  // the last owner ended while owning it
  // The handle holds one reference, an owning thread another.
  std::atomic<int32_t> Refs{1};
};

namespace {

// Must not be called while m->Lock is held, because dropping the last reference destroys that
// lock.
void UnrefMutex(TSysMutex* m) {
  if (m->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m;
}

// The mutexes a thread owns; when the thread ends they become abandoned.
struct THeldMutexes {
  std::vector<TSysMutex*> Held;
  ~THeldMutexes();
};

// A plain bool has no destructor, so it stays readable after tHeld is destroyed, when other
// thread-local destructors may still acquire or release a mutex.
thread_local bool tHeldGone = false;
thread_local THeldMutexes tHeld;

THeldMutexes::~THeldMutexes() {
  tHeldGone = true;
  const std::thread::id self = std::this_thread::get_id();
  for (TSysMutex* m : Held) {
    {
      std::lock_guard<std::mutex> guard(m->Lock);
      if (m->Owner == self) {
        m->Owner = std::thread::id();
        m->Count = 0;
        // Stays set until the next acquisition clears it, so just one waiter learns of the
        // abandonment.
        m->AbandonedPending = true;
      }
    }
    m->Changed.notify_all();
    UnrefMutex(m);
  }
  Held.clear();
}

// Runs once per ownership, not per re-entry. The reference is taken even when the list is gone,
// because NoteReleased drops one in either case.
void NoteOwned(TSysMutex* m) {
  m->Refs.fetch_add(1, std::memory_order_acq_rel);
  if (tHeldGone) return;  // the thread is ending: nobody will look at the list again
  tHeld.Held.push_back(m);
}

void NoteReleased(TSysMutex* m) {
  if (!tHeldGone) {
    auto& held = tHeld.Held;
    auto it = std::find(held.begin(), held.end(), m);
    if (it != held.end()) held.erase(it);
  }
  UnrefMutex(m);
}

// A time limit as a deadline; INFINITE has none.
template <class Pred>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeout, Pred pred) {
  // Passed on as a number, 0xFFFFFFFF ms would end the wait after about 49.7 days. With a timeout
  // of 0 the other branch just tests the predicate without blocking for long.
  if (timeout == INFINITE) {
    cv.wait(lock, pred);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeout), pred);
}

}  // namespace

TMutexHandle CreateSysMutex() { return new TSysMutex(); }

void CloseSysMutex(TMutexHandle handle) {
  if (handle) UnrefMutex(handle);
}

TWaitResult WaitSysMutex(TMutexHandle m, uint32_t timeout) {
  if (!m) return TWaitResult::Failed;
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(m->Lock);
  // Re-entry changes only the count: three waits by one thread give Count 3, one list entry and
  // one owner reference, and the third release frees the mutex.
  if (m->Owner == self) {
    ++m->Count;
    return TWaitResult::Signaled;
  }
  if (!WaitUntil(m->Changed, lock, timeout, [m] { return m->Owner == std::thread::id(); }))
    return TWaitResult::Timeout;
  m->Owner = self;
  m->Count = 1;
  const bool abandoned = m->AbandonedPending;
  m->AbandonedPending = false;
  NoteOwned(m);
  return abandoned ? TWaitResult::Abandoned : TWaitResult::Signaled;
}

bool ReleaseSysMutex(TMutexHandle m) {
  if (!m) return false;
  {
    std::lock_guard<std::mutex> guard(m->Lock);
    if (m->Owner != std::this_thread::get_id() || m->Count == 0) return false;
    if (--m->Count > 0) return true;
    m->Owner = std::thread::id();
  }
  // The owner's reference is still held here, so the mutex outlives the notification even if its
  // handle was closed meanwhile; NoteReleased must therefore come last.
  m->Changed.notify_one();
  NoteReleased(m);
  return true;
}

// --- clock, sleep, processors ------------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

// The function-local static makes the start time valid even when another unit's static initializer
// asks for the clock before gUnitStart is set.
Clock::time_point StartTime() {
  static const Clock::time_point start = Clock::now();
  return start;
}
// Taken when the unit starts.
const Clock::time_point gUnitStart = StartTime();

}  // namespace

void SysSleep(uint32_t ms) {
  if (ms == 0) sched_yield();
  else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint32_t SysTickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - StartTime()).count();
  // Keeps the low 32 bits: 4294967296 ms reads as 0. The unsigned difference of two readings stays
  // right across one wrap.
  return static_cast<uint32_t>(static_cast<uint64_t>(ms));
}

int32_t ProcessorCountOf(int64_t reported) {
  // hardware_concurrency may report 0 when the number is unknown, which becomes 1 here.
  if (reported < 1) return 1;
  return reported > INT32_MAX ? INT32_MAX : static_cast<int32_t>(reported);
}

int32_t GetProcessorCount() {
  static const int32_t count = ProcessorCountOf(std::thread::hardware_concurrency());
  return count;
}

// --- atomics -----------------------------------------------------------------------------------

int32_t AtomicIncrement(int32_t& target) {
  return std::atomic_ref<int32_t>(target).fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t AtomicDecrement(int32_t& target) {
  return std::atomic_ref<int32_t>(target).fetch_sub(1, std::memory_order_acq_rel) - 1;
}

int32_t AtomicCompareExchange(int32_t& target, int32_t exchange, int32_t comparand) {
  // With target 5 and exchange 9, comparand 5 stores 9 and returns 5, while comparand 4 leaves 5
  // in place and also returns 5.
  std::atomic_ref<int32_t>(target).compare_exchange_strong(comparand, exchange, std::memory_order_acq_rel);
  return comparand;  // on failure it holds what the variable held
}

// --- lock table and counted threads ------------------------------------------------------------

namespace {

struct TLockTable {
  std::mutex Lock;
  std::vector<TMutexHandle> Handles;
  // Kept apart from the vector's own capacity, which reserve may make larger than requested.
  int32_t Capacity = 0;
};

TLockTable& LockTable() {
  static TLockTable* table = new TLockTable();  // lives until the process ends
  return *table;
}

struct TComThreads {
  std::mutex Lock;
  std::condition_variable Changed;
  int32_t Count = 0;
  // Shares the lock with Count, so no thread can be counted once the exit wait has set it.
  bool Exiting = false;
};

TComThreads& ComThreads() {
  static TComThreads* threads = new TComThreads();
  return *threads;
}

}  // namespace

void CreateGlobalLock(TMutexHandle& handle) {
  handle = CreateSysMutex();
  TLockTable& t = LockTable();
  std::lock_guard<std::mutex> guard(t.Lock);
  // The 17th handle finds 16 of 16 used and raises the capacity to 32 before it is added.
  if (static_cast<int32_t>(t.Handles.size()) >= t.Capacity) {
    t.Capacity = t.Capacity == 0 ? 16 : t.Capacity * 2;
    t.Handles.reserve(static_cast<size_t>(t.Capacity));
  }
  t.Handles.push_back(handle);
}

void EnterGlobalLock(TMutexHandle handle) {
  // A null handle yields Failed and so ends in the assertion.
  TWaitResult r = WaitSysMutex(handle, INFINITE);
  if (r != TWaitResult::Signaled && r != TWaitResult::Abandoned) SLM_FAIL("Assertion failure");
}

void LeaveGlobalLock(TMutexHandle handle) { ReleaseSysMutex(handle); }

int32_t GlobalLockTableCapacity() {
  TLockTable& t = LockTable();
  std::lock_guard<std::mutex> guard(t.Lock);
  return t.Capacity;
}

int32_t GlobalLockTableCount() {
  TLockTable& t = LockTable();
  std::lock_guard<std::mutex> guard(t.Lock);
  return static_cast<int32_t>(t.Handles.size());
}

bool ThreadComInit() {
  TComThreads& c = ComThreads();
  std::lock_guard<std::mutex> guard(c.Lock);
  // A caller that gets false must not call ThreadComDone, which would subtract a thread that was
  // never added.
  if (c.Exiting) return false;
  ++c.Count;
  return true;
}

void ThreadComDone() {
  TComThreads& c = ComThreads();
  {
    std::lock_guard<std::mutex> guard(c.Lock);
    --c.Count;
  }
  c.Changed.notify_all();
}

int32_t ComThreadCount() {
  TComThreads& c = ComThreads();
  std::lock_guard<std::mutex> guard(c.Lock);
  return c.Count;
}

bool WaitForComThreads(uint32_t timeout) {
  try {
    TComThreads& c = ComThreads();
    {
      // Waits on the count's changes rather than polling: the result is the same.
      std::unique_lock<std::mutex> lock(c.Lock);
      // Stays set after a timeout too, so ThreadComInit goes on refusing threads until the flag is
      // reset.
      c.Exiting = true;
      if (!WaitUntil(c.Changed, lock, timeout, [&c] { return c.Count <= 0; })) return false;
    }
    TLockTable& t = LockTable();
    std::lock_guard<std::mutex> guard(t.Lock);
    // Drops only the handle's reference. The variables filled by CreateGlobalLock keep their old
    // pointers, so those locks must not be entered after this.
    for (auto it = t.Handles.rbegin(); it != t.Handles.rend(); ++it) CloseSysMutex(*it);
    t.Handles.clear();
    return true;
  } catch (...) {
    return false;
  }
}

bool FinalizeSysLock() {
  bool done = WaitForComThreads(5000);
  TLockTable& t = LockTable();
  std::lock_guard<std::mutex> guard(t.Lock);
  // When threads are still running the handles stay open for them: only the table goes.
  t.Handles.clear();
  t.Handles.shrink_to_fit();
  // A lock created later starts again at a capacity of 16.
  t.Capacity = 0;
  return done;
}

// Leaves Count alone, so threads still running remain counted.
void ResetSysLockExitForTests() {
  TComThreads& c = ComThreads();
  std::lock_guard<std::mutex> guard(c.Lock);
  c.Exiting = false;
}

}  // namespace slm
