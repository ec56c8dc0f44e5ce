#include "foundation/app/winApplication.h"

#include "foundation/app/winTimer.h"

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "foundation/app/SysLock.h"
#include "platform/window/WindowLayer.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/kxThreads2.h"
#include "foundation/app/winAppEventList.h"

namespace slm {

namespace {

std::atomic<TWinApplication*> gWinApplication{nullptr};
std::atomic<int32_t> gExitCode{0};
std::atomic<TTickSource> gShutdownClock{&SysTickCount};

[[noreturn]] void EndProcess(int32_t code) {
  std::fflush(nullptr);
  ::_exit(code);
}

// The previous handler of message-procedure exceptions, put back when the application goes.
platform::TMessageExceptionHandler gPreviousExceptionHandler;

}  // namespace

TWinApplication* GetWinApplication() { return gWinApplication.load(std::memory_order_acquire); }

int32_t GetExitCode() { return gExitCode.load(std::memory_order_acquire); }
void SetExitCode(int32_t code) { gExitCode.store(code, std::memory_order_release); }

TTickSource SetShutdownClock(TTickSource clock) { return gShutdownClock.exchange(clock ? clock : &SysTickCount); }

TWinApplication::TWinApplication() {
  // The TApplication constructor refused a second application already; this one guards the global.
  TWinApplication* none = nullptr;
  if (!gWinApplication.compare_exchange_strong(none, this, std::memory_order_acq_rel)) SLM_FAIL("Assertion failure");
  try {
    mWakeEvent = New<TEvent>();
    mQueue = New<TWinAppEventList>(this, mWakeEvent);
    mBusyLock = New<TCriticalSection>();
    // Window timers belong to the application window: their creator is filled when it exists.
    RegisterWinTimer();
  } catch (...) {
    // The destructor does not run for a failed constructor: undo here.
    FreeAndNil(mQueue);
    FreeAndNil(mWakeEvent);
    TWinApplication* self = this;
    gWinApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    throw;
  }
  gPreviousExceptionHandler = platform::SetMessageExceptionHandler([](std::exception_ptr e) {
    if (TWinApplication* app = GetWinApplication()) app->HandleException(e);
  });
}

TWinApplication::~TWinApplication() {
  // Without Dispose only when a descendant's constructor failed: undo what the constructor made.
  if (mQueue) {
    platform::SetMessageExceptionHandler(std::move(gPreviousExceptionHandler));
    gPreviousExceptionHandler = nullptr;
    slm::Free(mQueue);
    slm::Free(mWakeEvent);
    slm::Free(mBusyLock);
    slm::Free(mBusyList);
  }
  TWinApplication* self = this;
  gWinApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void TWinApplication::Dispose() {
  if (!mFinalised) SLM_REPORT_FAILURE("Application MUST be finalesed before destroy!");
  // Senders waiting for the main thread resume first; then no thread is inside Post or Send when
  // the queue goes.
  if (mQueue) mQueue->Close();
  Withdraw();
  platform::SetMessageExceptionHandler(std::move(gPreviousExceptionHandler));
  gPreviousExceptionHandler = nullptr;
  FreeAndNil(mBusyList);
  FreeAndNil(mBusyLock);
  FreeAndNil(mQueue);
  FreeAndNil(mWakeEvent);
  TWinApplication* self = this;
  gWinApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  TApplication::Dispose();
}

void TWinApplication::Post(int32_t eventId, TObject* data) { mQueue->Post(Handle(), eventId, data); }

void TWinApplication::Send(int32_t eventId, TObject* data) { mQueue->Send(Handle(), eventId, data); }

void TWinApplication::Initialize() { HookMainWindow(); }

void TWinApplication::AddBusyObject(TObject* object) {
  TLocked guard(mBusyLock);
  if (!mBusyList) mBusyList = New<TList>();
  mBusyList->Add(object);
}

void TWinApplication::RemoveBusyObject(TObject* object) {
  TLocked guard(mBusyLock);
  if (!mBusyList || mBusyList->Remove(object) < 0) SLM_FAIL("Assertion failure");
  if (mBusyList->Count() == 0) FreeAndNil(mBusyList);
}

int32_t TWinApplication::BusyCount() {
  TLocked guard(mBusyLock);
  return mBusyList ? mBusyList->Count() : 0;
}

void TWinApplication::Shutdown() {
  TTickSource clock = gShutdownClock.load(std::memory_order_acquire);
  const uint32_t start = clock();
  bool timedOut = false;
  for (;;) {
    if (clock() - start >= kShutdownTimeoutMs) {
      timedOut = true;
      break;
    }
    try {
      mQueue->DrainAll();
    } catch (...) {
      // A handler that raises is reported as in the message loop; the rest still drains.
      HandleException(std::current_exception());
      continue;
    }
    if (BusyCount() == 0) break;
    if (mWakeEvent->WaitForTimeout(kShutdownWaitMs)) mWakeEvent->ResetEvent();
  }
  mQueue->Close();
  mFinalised = true;
  if (timedOut) {
    SLM_REPORT_FAILURE("Assertion failure");
    EndProcess(GetExitCode());
  }
}

void TWinApplication::AddMessageHooks(const TMessageNumbers& messages, const TMsgHookMethod& handler) {
  HookManager()->AddMessageHooks(static_cast<TApplication*>(this), messages, handler);
}

void TWinApplication::RemoveMessageHooks(const TMessageNumbers& messages, const TMsgHookMethod& handler) {
  HookManager()->RemoveMessageHooks(static_cast<TApplication*>(this), messages, handler);
}

void TWinApplication::CancelCapture() {
  if (HWND capture = platform::GetCapture()) platform::SendMessage(capture, platform::WM_CANCELMODE, 0, 0);
}

void TWinApplication::HandleException(std::exception_ptr exception) {
  CancelCapture();
  if (!exception) return;
  try {
    std::rethrow_exception(exception);
  } catch (const std::exception& e) {
    ShowException(&e, nullptr);
  } catch (...) {
    ShowException(nullptr, nullptr);
  }
}

}  // namespace slm
