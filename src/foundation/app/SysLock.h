// Process-wide thread bookkeeping: the process clock, unit-level locks that live until the process
// ends, the count of worker threads that the exit waits for, the processor count and atomic
// operations on plain 32-bit variables. Also the abandonable mutex under the lock classes.
#pragma once
#include <cstdint>

namespace slm {

// A wait without a time limit.
constexpr uint32_t INFINITE = 0xFFFFFFFFu;

// Results of waiting on a mutex.
enum class TWaitResult : uint8_t {
  Signaled,   // acquired
  Abandoned,  // acquired from a thread that ended while it owned the mutex
  Timeout,
  Failed,
};

// A process-local mutex with the system's semantics: re-entrant for its owner (each acquisition
// needs a release), and a thread that ends while owning it leaves it abandoned: the next waiter
// acquires it with TWaitResult::Abandoned. The handle stays valid until CloseSysMutex.
struct TSysMutex;
using TMutexHandle = TSysMutex*;

TMutexHandle CreateSysMutex();
// A null handle is ignored. A thread that still owns the mutex keeps it alive until it releases.
void CloseSysMutex(TMutexHandle handle);
// Waits up to timeout milliseconds (INFINITE: no limit). A null handle fails.
TWaitResult WaitSysMutex(TMutexHandle handle, uint32_t timeout);
// False when the calling thread does not own the mutex.
bool ReleaseSysMutex(TMutexHandle handle);

// Suspends the calling thread; 0 only yields the processor.
void SysSleep(uint32_t ms);
// Milliseconds since the unit started; wraps after 2^32 ms.
uint32_t SysTickCount();

// Unit-level locks: an unowned mutex whose handle goes to the caller's variable and into the lock
// table; the table's handles are closed by FinalizeSysLock.
void CreateGlobalLock(TMutexHandle& handle);
// Waits without limit; an abandoned lock counts as entered; any other failure is an assertion.
void EnterGlobalLock(TMutexHandle handle);
void LeaveGlobalLock(TMutexHandle handle);
// Capacity and count of the lock table (16 on first use, then doubled when full).
int32_t GlobalLockTableCapacity();
int32_t GlobalLockTableCount();

// Counts a worker thread that the exit waits for; false, with nothing done, once the exit wait has
// begun. (There is no COM here: the count is what remains of the apartment set-up.)
bool ThreadComInit();
// Uncounts a thread counted by ThreadComInit.
void ThreadComDone();
// Number of threads counted by ThreadComInit and not yet done.
int32_t ComThreadCount();
// Sets the exit flag, then waits up to timeout ms for the count to reach 0: true, with the lock
// table's handles closed (last first) and the table emptied; false when the time ran out (the
// table is left as it is).
bool WaitForComThreads(uint32_t timeout);

// The number of processors the system reports, read once; at least 1.
int32_t GetProcessorCount();
// The processor count to keep for a reported number: at least 1.
int32_t ProcessorCountOf(int64_t reported);

// Atomic operations on a plain 32-bit variable (any thread may touch it only through these).
int32_t AtomicIncrement(int32_t& target);  // returns the new value
int32_t AtomicDecrement(int32_t& target);  // returns the new value
// Stores exchange when the variable holds comparand; returns what it held before.
int32_t AtomicCompareExchange(int32_t& target, int32_t exchange, int32_t comparand);

// The unit's end. Programs call FinalizeFoundation (kxFinalization.h), which ends the units in this order:
// FinalizeAppPostman(), FinalizeMonitors() (waits up to 10000 ms for monitor workers),
// FinalizeLog(), FinalizeSysLock() (waits up to 5000 ms for the threads counted by
// ThreadComInit, then drops the lock table). Static destructors cannot do this: their order
// across the libraries is not ours to choose. Returns what the wait returned.
bool FinalizeSysLock();
// Tests only: clears the exit flag so that threads can be counted again after FinalizeSysLock.
void ResetSysLockExitForTests();

}  // namespace slm
