// TKvApplication: the player's application object. A hidden window of its own receives the events
// other threads post; Run is the player's message loop on the main thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/app/winApplication.h"
#include "platform/window/WindowLayer.h"

namespace slm {

class TKvApplication : public TWinApplication {
 public:
  // A second application object is an assertion.
  TKvApplication();
  // Forgets the process's reference, then the inherited clean-up.
  void Dispose() override;

  // Destroys the hidden window and unregisters its class, then drains as TWinApplication.
  void Shutdown() override;
  // True once the message loop met the quit message.
  bool Terminated() override;
  std::u16string GetTitle() override;
  // Also the hidden window's text.
  void SetTitle(const std::u16string& title) override;
  // Until the quit message: each message is translated and dispatched (a raising handler is
  // reported and the loop goes on). Then event 0 and Shutdown.
  void Run() override;
  // Any thread: the quit message for the main thread.
  void Terminate() override;
  // Initialize comes here: makes the hidden window once.
  void HookMainWindow() override;
  HWND Handle() override { return mHandle; }
  // Handles the waiting messages; a quit message sets Terminated and stops.
  void ProcessMessages() override;

  // Registers the class "TKvApplication" and makes the hidden window; raises the system error
  // when either fails.
  void CreateHandle();

 protected:
  ~TKvApplication() override;

 private:
  void DispatchOne(const platform::TMsg& msg);

  HWND mHandle = nullptr;
  std::u16string mTitle;
  std::atomic<bool> mTerminated{false};
  uint32_t mMainThread = 0;
};

// Makes the application object and its hidden window.
TKvApplication* CreateKvApplication();
// The process's player application, or null.
TKvApplication* GetKvApplication();

}  // namespace slm
