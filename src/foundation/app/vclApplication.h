// TVCLApplication: the editor's application object. Its application window is a hidden
// (message-only) window of the window layer; Run is the message loop of the main thread.
// Forms are the control toolkit's: creating them (CreateForm), showing the main form
// (SetShowMainForm) and hiding them at shutdown are added there.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "foundation/app/winApplication.h"

namespace slm {

// Called with the application as sender when the clipboard changed.
using TClipboardNotifier = std::function<void(TObject* sender)>;

class TVCLApplication : public TWinApplication {
 public:
  // Creates the application window on the calling thread, which becomes the main thread of the
  // message loop, and takes over the reports of exceptions raised by message handlers.
  TVCLApplication();
  // Reports "Remove clipboard notifier before destroy" while a notifier is set.
  void Dispose() override;

  // Removes the application-window hook (and hides the forms), then drains as TWinApplication.
  void Shutdown() override;
  // True once Terminate was called or the message loop met the quit message.
  bool Terminated() override;
  std::u16string GetTitle() override;
  void SetTitle(const std::u16string& title) override;
  // Once: installs the application-window hook.
  void Initialize() override;
  // The message loop until the quit message; then event 0 (no data, the application as sender)
  // and Shutdown, also when the loop ends by an exception.
  void Run() override;
  // Any thread: sets Terminated and posts the quit message to the main thread.
  void Terminate() override;
  void HookMainWindow() override;
  HWND Handle() override;
  // Handles the messages waiting for the calling thread; a quit message stays for the loop.
  void ProcessMessages() override;

  // The window never shows, so it never has a taskbar button; the style change is still made.
  void HideApplicationButton();
  // A notifier joins the clipboard viewers; an empty one leaves.
  void SetClipboardNotifier(TClipboardNotifier notifier);
  // Shows a box on the application window; the answer is the button chosen.
  int32_t MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);
  // The editor's form of the report: the message, with a period added when it ends in a
  // character after ".", in an error box captioned with the title.
  void HandleException(TObject* sender, const std::exception& exception);
  // Message handlers that raise come here: capture cancelled, EAbort silent, others as above.
  void HandleException(std::exception_ptr exception) override;

 protected:
  ~TVCLApplication() override;

 private:
  void RemoveWindowHook();
  // The hook on the application window: clipboard-chain messages, then the message hooks
  // registered with the application as owner (the event queue among them).
  bool AppWindowHook(HWND window, TMessage& message);

  bool mInitialised = false;
  TClipboardNotifier mClipboardNotifier;
  HWND mNextViewer = nullptr;     // next window of the clipboard-viewer chain
  bool mClipboardViewer = false;  // joined the (stand-in) chain
  HWND mHandle = nullptr;
  uintptr_t mHookId = 0;
  std::u16string mTitle;
  std::atomic<bool> mTerminated{false};
};

// Creates the application; optionally hides its taskbar button and initialises it.
TVCLApplication* CreateVCLApplication(bool hideTaskbarButton, bool initialize);

// The process's VCL application, or null.
TVCLApplication* GetVCLApplication();

// The show command the program's first window starts with (SW_SHOWNORMAL unless changed).
int32_t StartupShowCommand();
void SetStartupShowCommand(int32_t command);

}  // namespace slm
