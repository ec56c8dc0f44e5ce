#include "foundation/app/kxThreads2.h"

#include <cxxabi.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "foundation/core/winDebug.h"

#if defined(__SANITIZE_ADDRESS__)
#define SLM_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLM_HAS_LSAN 1
#endif
#endif
#ifndef SLM_HAS_LSAN
#define SLM_HAS_LSAN 0
#endif
#if SLM_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace slm {

// --- TCriticalSection --------------------------------------------------------------------------

void TCriticalSection::Enter() { mSection.lock(); }
void TCriticalSection::Leave() { mSection.unlock(); }

// --- TEvent ------------------------------------------------------------------------------------

struct TEvent::TState {
  std::mutex Lock;
  std::condition_variable Changed;
  bool Signaled = false;
};

TEvent::TEvent() : mState(std::make_unique<TState>()) {}
TEvent::~TEvent() = default;

bool TEvent::SetEvent() {
  // Notifies under the lock: a waiter may free the event as soon as its wait returns.
  std::lock_guard<std::mutex> guard(mState->Lock);
  mState->Signaled = true;
  mState->Changed.notify_all();
  return true;
}

bool TEvent::ResetEvent() {
  std::lock_guard<std::mutex> guard(mState->Lock);
  mState->Signaled = false;
  return true;
}

bool TEvent::WaitForTimeout(uint32_t timeout) {
  std::unique_lock<std::mutex> lock(mState->Lock);
  if (timeout == INFINITE) {
    mState->Changed.wait(lock, [this] { return mState->Signaled; });
    return true;
  }
  return mState->Changed.wait_for(lock, std::chrono::milliseconds(timeout), [this] { return mState->Signaled; });
}

// --- TMutex ------------------------------------------------------------------------------------

TMutex::TMutex() : mHandle(CreateSysMutex()) {}
TMutex::~TMutex() = default;

void TMutex::Dispose() {
  CloseSysMutex(mHandle);
  mHandle = nullptr;
  TRefObject::Dispose();
}

bool TMutex::WaitForTimeout(uint32_t timeout, bool& abandoned) {
  if (mAbandoned.load(std::memory_order_acquire)) {
    abandoned = true;
    return false;
  }
  TWaitResult r = WaitSysMutex(mHandle, timeout);
  const bool acquired = r == TWaitResult::Signaled || r == TWaitResult::Abandoned;
  if (r == TWaitResult::Abandoned) mAbandoned.store(true, std::memory_order_release);
  if (mAbandoned.load(std::memory_order_acquire)) {
    if (acquired) ReleaseSysMutex(mHandle);
    abandoned = true;
    return false;
  }
  abandoned = false;
  return acquired;
}

bool TMutex::Acquire() {
  bool abandoned = false;
  return WaitForTimeout(INFINITE, abandoned);
}

bool TMutex::Release() { return ReleaseSysMutex(mHandle); }

bool TMutex::Abandoned() const { return mAbandoned.load(std::memory_order_acquire); }

// --- TSafeCriticalSection ----------------------------------------------------------------------

TSafeCriticalSection::TSafeCriticalSection() : mHandle(CreateSysMutex()) {}
TSafeCriticalSection::~TSafeCriticalSection() = default;

void TSafeCriticalSection::Dispose() {
  CloseSysMutex(mHandle);
  mHandle = nullptr;
  TRefObject::Dispose();
}

void TSafeCriticalSection::Enter() {
  switch (WaitSysMutex(mHandle, INFINITE)) {
    case TWaitResult::Signaled:
      break;
    case TWaitResult::Abandoned:
      mAbandoned.store(true, std::memory_order_release);
      break;
    default:
      SLM_FAIL("Error: TSafeCriticalSection.Enter");
  }
}

void TSafeCriticalSection::Leave() { ReleaseSysMutex(mHandle); }

// --- TThread -----------------------------------------------------------------------------------

// One run of a thread. The system thread holds it too, so what the thread touches after Execute
// outlives the thread object (which may even be freed by Execute itself).
struct TThread::TRun {
  TMutex* Lifetime = New<TMutex>();
  TEvent* Started = New<TEvent>();
  std::mutex ThreadLock;  // guards Thread
  std::thread Thread;
  std::atomic<bool> NoRun{false};  // the thread never took its lifetime mutex
  std::atomic<int32_t> ExitCode{-1};
  std::atomic<pid_t> Tid{0};
  std::atomic<bool> ProcDone{false};  // the thread no longer touches its object

  ~TRun() {
    std::lock_guard<std::mutex> guard(ThreadLock);
    if (Thread.joinable()) Thread.detach();
    slm::Free(Lifetime);
    slm::Free(Started);
  }

  // Lets go of the system thread: joined when it has ended, otherwise (or when asked from the
  // thread itself) left to end on its own.
  void ReleaseThread(bool ended) {
    std::lock_guard<std::mutex> guard(ThreadLock);
    if (!Thread.joinable()) return;
    if (ended && Thread.get_id() != std::this_thread::get_id()) Thread.join();
    else Thread.detach();
  }
};

namespace {

// The system priority values as nice values of the thread.
int NiceOfPriority(int32_t priority) {
  if (priority <= THREAD_PRIORITY_IDLE) return 19;
  if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
  switch (priority) {
    case THREAD_PRIORITY_LOWEST: return 10;
    case THREAD_PRIORITY_BELOW_NORMAL: return 5;
    case THREAD_PRIORITY_NORMAL: return 0;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -5;
    case THREAD_PRIORITY_HIGHEST: return -10;
    default: return priority < 0 ? 10 : -10;
  }
}

void ApplyPriority(pid_t tid, int32_t priority) {
  if (tid == 0) return;
  // A thread's priority is relative to its process's, as priority classes are: the steps count
  // from the main thread's nice value, so a program started under nice never raises a worker
  // above itself. Raising may be refused without privileges; the thread then keeps its priority.
  errno = 0;
  int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  if (errno != 0) base = 0;
  setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::clamp(base + NiceOfPriority(priority), -20, 19));
}

// No sound device here: the beep of the thread report is silent.
void DefaultBeep() {}

// An exception that is not of the library's tree, shown by its type name.
class TForeignException : public Exception {
 public:
  explicit TForeignException(std::string name) : mName(std::move(name)) {}
  std::string ClassName() const override { return mName; }

 private:
  std::string mName;
};

std::string CurrentExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  return type ? ClassNameOf(*type) : std::string("Exception");
}

}  // namespace

TThread::TThread() = default;
TThread::~TThread() = default;

std::shared_ptr<TThread::TRun> TThread::CurrentRun() {
  std::lock_guard<std::mutex> guard(mRunLock);
  return mRun;
}

void TThread::ThreadProc(std::shared_ptr<TRun> run, TThread* self) {
  // A stack overflow of the worker is reported like any fault, not left to kill the process.
  const TThreadSignalStack signalStack;
  if (!ThreadComInit()) {
    // Exit in progress: the thread ends at once. The started event is signalled all the same so
    // that waits on this run return at once instead of running into their time limit.
    run->NoRun.store(true, std::memory_order_release);
    run->ExitCode.store(0, std::memory_order_release);
    run->Started->SetEvent();
    return;
  }
  int32_t exitCode = 0;
  try {
    if (!run->Lifetime->Acquire()) {
      run->NoRun.store(true, std::memory_order_release);
      run->Started->SetEvent();
      throw EMutexTakeOwnershipError();
    }
    run->Tid.store(gettid(), std::memory_order_release);
    const int32_t priority = self->mPriority.load(std::memory_order_acquire);
    if (priority != THREAD_PRIORITY_NORMAL) ApplyPriority(gettid(), priority);
    run->Started->SetEvent();
    self->Execute();
  } catch (const Exception& e) {
    exitCode = 1;
    DefaultBeep();
    const void* address = e.ExceptAddress();
    DebugTrace("Thread Exception at: " + FormatFmt("%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address))));
    ShowException(&e, address);
  } catch (const std::exception& e) {
    exitCode = 1;
    ShowException(&e, nullptr);
  } catch (...) {
    exitCode = 1;
    TForeignException e(CurrentExceptionTypeName());
    ShowException(&e, nullptr);
  }
  // From here on the thread object may be gone: only the run is touched.
  run->ExitCode.store(exitCode, std::memory_order_release);
  ThreadComDone();
  run->ProcDone.store(true, std::memory_order_release);
}

bool TThread::Start() {
  if (IsRunning()) return false;
  auto run = std::make_shared<TRun>();
  std::shared_ptr<TRun> old;
  {
    std::lock_guard<std::mutex> guard(mRunLock);
    old = std::exchange(mRun, run);
  }
  if (old) old->ReleaseThread(true);
  old.reset();
  mTerminated.store(false, std::memory_order_release);
  try {
    std::lock_guard<std::mutex> guard(run->ThreadLock);
    run->Thread = std::thread(&TThread::ThreadProc, run, this);
    return true;
  } catch (const std::system_error&) {
    run->NoRun.store(true, std::memory_order_release);
    run->Started->SetEvent();
    return false;
  }
}

void TThread::Terminate() { mTerminated.store(true, std::memory_order_release); }

bool TThread::IsRunning() {
  std::shared_ptr<TRun> run = CurrentRun();
  if (!run || run->NoRun.load(std::memory_order_acquire)) return false;
  bool abandoned = false;
  if (run->Lifetime->WaitForTimeout(0, abandoned)) {
    // Not taken yet by the thread (or asked by the thread itself).
    run->Lifetime->Release();
    return true;
  }
  return !abandoned;
}

bool TThread::WaitForTimeout(uint32_t timeout) {
  std::shared_ptr<TRun> run = CurrentRun();
  if (!run) return true;
  if (!run->Started->WaitForTimeout(timeout)) return false;
  if (run->NoRun.load(std::memory_order_acquire)) return true;
  bool abandoned = false;
  // Acquired happens only on the thread itself, which then owns its lifetime mutex twice: its
  // end abandons it all the same.
  return run->Lifetime->WaitForTimeout(timeout, abandoned) || abandoned;
}

void TThread::Kill() {
  if (!IsRunning()) return;
  Terminate();
  DefaultBeep();
  if (WaitForTimeout(kEndWaitMs)) return;
  DebugTrace("TThread.Kill: " + ClassName() + " did not end; it is left running");
  if (std::shared_ptr<TRun> run = CurrentRun()) run->ReleaseThread(false);
}

void TThread::Dispose() {
  Terminate();
  std::shared_ptr<TRun> run;
  {
    std::lock_guard<std::mutex> guard(mRunLock);
    run = std::move(mRun);
  }
  if (run) {
    bool ended = true;
    // Waits as WaitForTimeout does (mRun is already cleared).
    if (run->Started->WaitForTimeout(kEndWaitMs) && !run->NoRun.load(std::memory_order_acquire)) {
      bool abandoned = false;
      ended = run->Lifetime->WaitForTimeout(kEndWaitMs, abandoned) || abandoned;
    } else if (!run->NoRun.load(std::memory_order_acquire)) {
      ended = false;
    }
    if (ended || run->ProcDone.load(std::memory_order_acquire)) {
      run->ReleaseThread(true);
    } else {
      DebugTrace("TThread.Dispose: " + ClassName() + " did not end within " + std::to_string(kEndWaitMs) +
                 " ms; it is left running");
      run->ReleaseThread(false);
      // The thread still runs Execute on this object, so its memory is never returned: the
      // reference taken here is never given back. (Deleting it when the thread ends would race
      // with the Free that is running this Dispose.)
      AddRef();
#if SLM_HAS_LSAN
      __lsan_ignore_object(this);
#endif
    }
  }
  TRefObject::Dispose();
}

int32_t TThread::GetPriority() { return mPriority.load(std::memory_order_acquire); }

void TThread::SetPriority(int32_t priority) {
  mPriority.store(priority, std::memory_order_release);
  std::shared_ptr<TRun> run = CurrentRun();
  if (run && IsRunning()) ApplyPriority(run->Tid.load(std::memory_order_acquire), priority);
}

int32_t TThread::ExitCode() const {
  std::lock_guard<std::mutex> guard(mRunLock);
  return mRun ? mRun->ExitCode.load(std::memory_order_acquire) : -1;
}

}  // namespace slm
