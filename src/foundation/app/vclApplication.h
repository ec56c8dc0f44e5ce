// TVCLApplication: the editor's application object. Its application window is a hidden
// (message-only) window of the window layer; Run is the message loop of the main thread.
// Forms are the control toolkit's, which fills the application's form hook (IApplicationForms) at
// start-up; CreateForm keeps the forms it made and the first becomes the main form.
#pragma once
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/winApplication.h"

namespace slm {

// Called with the application as sender when the clipboard changed.
using TClipboardNotifier = std::function<void(TObject* sender)>;

// What the application needs of the form layer above it.
class IApplicationForms {
 public:
  virtual ~IApplicationForms() = default;
  virtual void ShowForm(TRefObject* form) = 0;
  // Makes every form on the screen invisible.
  virtual void HideAllForms() = 0;
};
// Installs the form layer (not owned; null removes it); returns the previous one.
IApplicationForms* SetApplicationForms(IApplicationForms* forms);

// The windows a modal run disables: the calling thread's visible, enabled top-level windows,
// except the given one.
using TTaskWindowList = std::vector<HWND>;
TTaskWindowList DisableTaskWindows(HWND except);
// Enables the windows of the list that still exist.
void EnableTaskWindows(const TTaskWindowList& windows);

// The active window and the focused window, to be given back after a modal run.
struct TFocusState {
  HWND Active = nullptr;
  HWND Focus = nullptr;
};
TFocusState SaveFocusState();
// Reactivates the noted window and gives the focus back, where they still exist.
void RestoreFocusState(const TFocusState& state);

// Bidirectional modes of the application.
constexpr uint8_t kBiDiLeftToRight = 0;
constexpr uint8_t kBiDiRightToLeft = 1;
constexpr uint8_t kBiDiRightToLeftNoAlign = 2;
constexpr uint8_t kBiDiRightToLeftReadingOnly = 3;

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
  // Shows a box for the active window (centred on its monitor) while the task's other windows
  // are disabled; the active window and the focus come back afterwards, also on an exception. A
  // right-to-left application on a system with right-to-left support adds MB_RTLREADING. The
  // answer is the button chosen.
  int32_t MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags);

  // Makes a form (make answers it with one reference, which the application keeps) and stores it
  // in reference, which borrows it; the first form made becomes the main form. The forms are
  // freed with the application, unless one is freed before (it then calls ForgetForm).
  template <class T, class Make>
  void CreateForm(T*& reference, Make make) {
    T* form = make();
    AddForm(form);
    reference = form;
  }
  template <class T>
  void CreateForm(T*& reference) {
    CreateForm(reference, [] { return New<T>(); });
  }
  // Whether Run shows the main form first (on at start).
  void SetShowMainForm(bool show) { mShowMainForm = show; }
  bool ShowMainForm() const { return mShowMainForm; }
  TRefObject* MainForm() const { return mMainForm; }
  // A form made by CreateForm is being freed: the application no longer holds it.
  void ForgetForm(TRefObject* form);
  uint8_t BiDiMode() const { return mBiDiMode; }
  void SetBiDiMode(uint8_t mode) { mBiDiMode = mode; }
  // The editor's form of the report: the message, with a period added when it ends in a
  // character after ".", in an error box captioned with the title.
  void HandleException(TObject* sender, const std::exception& exception);
  // Message handlers that raise come here: capture cancelled, EAbort silent, others as above.
  void HandleException(std::exception_ptr exception) override;

 protected:
  ~TVCLApplication() override;

 private:
  void AddForm(TRefObject* form);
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
  std::vector<TRefObject*> mForms;  // made by CreateForm, one reference each
  TRefObject* mMainForm = nullptr;
  bool mShowMainForm = true;
  uint8_t mBiDiMode = kBiDiLeftToRight;
};

// Creates the application; optionally hides its taskbar button and initialises it.
TVCLApplication* CreateVCLApplication(bool hideTaskbarButton, bool initialize);

// The process's VCL application, or null.
TVCLApplication* GetVCLApplication();

// The show command the program's first window starts with (SW_SHOWNORMAL unless changed).
int32_t StartupShowCommand();
void SetStartupShowCommand(int32_t command);

}  // namespace slm
