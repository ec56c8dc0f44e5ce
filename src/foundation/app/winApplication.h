// TWinApplication: the application bound to a window of the main thread. Post and Send carry
// events from any thread to the main thread through the event queue; busy objects keep the
// shutdown draining; other units attach handlers to the messages of the application window.
#pragma once
#include <cstdint>
#include <exception>

#include "foundation/app/kvApplication.h"
#include "foundation/app/winHooks.h"

namespace slm {

class TCriticalSection;
class TEvent;
class TList;
class TWinAppEventList;

class TWinApplication : public TApplication {
 public:
  // How long Shutdown drains while busy objects exist before it gives up on them.
  static constexpr uint32_t kShutdownTimeoutMs = 30000;
  // How long one wait for new events lasts between drains.
  static constexpr uint32_t kShutdownWaitMs = 100;

  TWinApplication();
  // Reports "Application MUST be finalesed before destroy!" when Shutdown did not run.
  void Dispose() override;

  // Any thread; never waits for the main thread. The data object passes to the queue.
  void Post(int32_t eventId, TObject* data) override;
  // Any thread; returns once the main thread has dispatched the event (or at once after
  // shutdown). The data object stays the caller's.
  void Send(int32_t eventId, TObject* data) override;
  // Main thread, after the message loop: drains the queue while busy objects exist, at most
  // kShutdownTimeoutMs; then the queue is closed. On timeout the assertion is reported and the
  // process ends with the current exit code.
  void Shutdown() override;
  // Calls HookMainWindow.
  void Initialize() override;
  void AddBusyObject(TObject* object) override;
  // An object that is not registered is an assertion.
  void RemoveBusyObject(TObject* object) override;

  // Routes the messages of the application window to the hook manager.
  virtual void HookMainWindow() = 0;
  // The application window.
  virtual HWND Handle() = 0;
  // Handles the messages waiting for the main thread, then returns.
  virtual void ProcessMessages() = 0;

  // Handlers for messages of the application window (main thread), registered with the hook
  // manager under the application as owner key. A handler receives (window, message, handled).
  void AddMessageHooks(const TMessageNumbers& messages, const TMsgHookMethod& handler);
  void RemoveMessageHooks(const TMessageNumbers& messages, const TMsgHookMethod& handler);

  // The window layer calls this when a message handler raises (inside the catch): the window
  // holding the mouse capture gets WM_CANCELMODE, then the exception is shown.
  virtual void HandleException(std::exception_ptr exception);

  bool Finalised() const { return mFinalised; }
  int32_t BusyCount();
  TWinAppEventList* Queue() const { return mQueue; }

 protected:
  ~TWinApplication() override;
  // Cancels a mouse capture in progress.
  void CancelCapture();

 private:
  TWinAppEventList* mQueue = nullptr;
  TCriticalSection* mBusyLock = nullptr;
  TEvent* mWakeEvent = nullptr;
  TList* mBusyList = nullptr;  // under the busy lock; exists only while not empty
  bool mFinalised = false;
};

// The process's window-bound application, or null.
TWinApplication* GetWinApplication();

// The exit code the process ends with when nothing else decides it (0 at start).
int32_t GetExitCode();
void SetExitCode(int32_t code);

// The millisecond clock Shutdown measures its limit with (SysTickCount). Tests install a fake
// clock; null restores the real one. Returns the previous clock.
using TTickSource = uint32_t (*)();
TTickSource SetShutdownClock(TTickSource clock);

}  // namespace slm
