/*
 * Owns the one application object of the process, its message-only window and the message loop.
 * The constructor claims the global pointer and makes the window; Initialize then hooks that
 * window, so its messages pass through AppWindowHook to the clipboard notifier and the registered
 * message hooks. Run pumps messages until the quit message and ends in Shutdown, which unhooks the
 * window and hides the forms, while Dispose frees the forms and destroys the window. Exceptions
 * handed to HandleException end up in MessageBox, which disables the thread's windows while it is
 * open.
 */
#include "foundation/app/vclApplication.h"

#include <atomic>
#include <utility>

#include "platform/base/PlatformSystem.h"
#include "platform/window/WindowLayer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/winWndAPI.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace p = platform;

namespace {

std::atomic<TVCLApplication*> gVCLApplication{nullptr};
std::atomic<int32_t> gStartupShowCommand{p::SW_SHOWNORMAL};
// Borrowed and possibly null, so Run and Shutdown test it before each use.
IApplicationForms* gForms = nullptr;

const char16_t kAppWindowClass[] = u"TApplication";

// The application window only keeps itself alive: closing it is the main form's business.
LRESULT AppWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == p::WM_CLOSE) return 0;
  return WndAPI()->DefWindowProc(window, message, wParam, lParam);
}

void EnsureAppWindowClass() {
  p::WNDCLASS existing;
  // The class outlives a single application object, so a second one made later finds it registered
  // and reuses it.
  if (p::GetClassInfo(kAppWindowClass, existing)) return;
  p::WNDCLASS wc;
  wc.WndProc = p::MakeWndProc(&AppWindowProc);
  wc.ClassName = kAppWindowClass;
  WndAPI()->RegisterClass(wc);
}

}  // namespace

IApplicationForms* SetApplicationForms(IApplicationForms* forms) { return std::exchange(gForms, forms); }

TTaskWindowList DisableTaskWindows(HWND except) {
  TTaskWindowList disabled;
  for (HWND window : p::ThreadTopLevelWindows())
    if (window != except && p::IsWindowVisible(window) && p::IsWindowEnabled(window)) {
      // Only windows disabled here enter the list. One that an outer modal run had already
      // disabled stays out, so the matching EnableTaskWindows does not enable it too early.
      p::EnableWindow(window, false);
      disabled.push_back(window);
    }
  return disabled;
}

void EnableTaskWindows(const TTaskWindowList& windows) {
  for (HWND window : windows)
    if (p::IsWindow(window)) p::EnableWindow(window, true);
}

TFocusState SaveFocusState() { return TFocusState{p::GetActiveWindow(), p::GetFocus()}; }

void RestoreFocusState(const TFocusState& state) {
  // Activation comes first because activating a window can move the focus; the noted focus is set
  // last so that it holds.
  if (state.Active && p::IsWindow(state.Active) && p::GetActiveWindow() != state.Active) p::SetActiveWindow(state.Active);
  if (state.Focus && p::IsWindow(state.Focus) && p::GetFocus() != state.Focus) p::SetFocus(state.Focus);
}

TVCLApplication* GetVCLApplication() { return gVCLApplication.load(std::memory_order_acquire); }

int32_t StartupShowCommand() { return gStartupShowCommand.load(std::memory_order_acquire); }
void SetStartupShowCommand(int32_t command) { gStartupShowCommand.store(command, std::memory_order_release); }

TVCLApplication* CreateVCLApplication(bool hideTaskbarButton, bool initialize) {
  TVCLApplication* app = New<TVCLApplication>();
  if (hideTaskbarButton) app->HideApplicationButton();
  if (initialize) app->Initialize();
  return app;
}

TVCLApplication::TVCLApplication() {
  TVCLApplication* none = nullptr;
  // Succeeds only while the pointer is null, so a second application fails here, before it has
  // made a window.
  if (!gVCLApplication.compare_exchange_strong(none, this, std::memory_order_acq_rel)) SLM_FAIL("Assertion failure");
  EnsureAppWindowClass();
  TWndCreateParams params;
  params.ClassName = kAppWindowClass;
  params.Style = p::WS_POPUP | p::WS_CAPTION | p::WS_CLIPSIBLINGS | p::WS_SYSMENU | p::WS_MINIMIZEBOX;
  params.ExStyle = p::WS_EX_APPWINDOW;
  params.Parent = p::HWND_MESSAGE;
  mHandle = WndAPI()->CreateWindow(params, nullptr);
  if (!mHandle) {
    TVCLApplication* self = this;
    // The destructor does not run for an object whose constructor throws, so the claim on the
    // global pointer is given up here.
    gVCLApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    SLM_FAIL("Assertion failure");
  }
}

TVCLApplication::~TVCLApplication() {
  // Clears the pointer only if it still names this object; after Dispose it no longer does, and an
  // application created since then is left alone.
  TVCLApplication* self = this;
  gVCLApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void TVCLApplication::Dispose() {
  if (mClipboardNotifier) {
    SLM_REPORT_FAILURE("Remove clipboard notifier before destroy");
    // Leaving the clipboard chain needs the window handle, so this comes before DestroyWindow.
    SetClipboardNotifier(nullptr);
  }
  RemoveWindowHook();
  // Last made, first freed: later forms may refer to the main form.
  mMainForm = nullptr;
  while (!mForms.empty()) {
    TRefObject* form = mForms.back();
    // Taken off the list before it is freed, so a ForgetForm call made by the dying form finds
    // nothing to erase and cannot disturb this loop.
    mForms.pop_back();
    slm::Free(form);
  }
  // The member is null before DestroyWindow runs, so code called during the destruction no longer
  // sees the old handle.
  if (mHandle) WndAPI()->DestroyWindow(std::exchange(mHandle, nullptr));
  TVCLApplication* self = this;
  gVCLApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  TWinApplication::Dispose();
}

HWND TVCLApplication::Handle() { return mHandle; }

bool TVCLApplication::Terminated() { return mTerminated.load(std::memory_order_acquire); }

std::u16string TVCLApplication::GetTitle() { return mTitle; }

void TVCLApplication::SetTitle(const std::u16string& title) {
  mTitle = title;
  WndAPI()->SetWindowText(mHandle, title);
}

void TVCLApplication::Initialize() {
  if (mInitialised) return;
  mInitialised = true;
  HookMainWindow();
}

void TVCLApplication::HookMainWindow() {
  // An id of 0 means not hooked, so a repeated call does not add a second hook.
  if (mHookId != 0 || !mHandle) return;
  mHookId = p::AddWindowHook(mHandle, [this](HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    TMessage message{msg, wParam, lParam, 0};
    bool handled = AppWindowHook(window, message);
    result = message.Result;
    return handled;
  });
}

void TVCLApplication::RemoveWindowHook() {
  if (mHookId != 0 && mHandle) p::RemoveWindowHook(mHandle, mHookId);
  mHookId = 0;
}

bool TVCLApplication::AppWindowHook(HWND window, TMessage& message) {
  bool handled = false;
  if (message.Msg == p::WM_DRAWCLIPBOARD) {
    if (mClipboardNotifier) mClipboardNotifier(this);
    if (mNextViewer) {
      // Each viewer has to pass the message on, or the windows after it in the chain never hear of
      // the change.
      message.Result = WndAPI()->SendMessage(mNextViewer, message.Msg, message.WParam, message.LParam);
      handled = true;
    }
  } else if (message.Msg == p::WM_CHANGECBCHAIN) {
    // If the next viewer is B, followed by C, and B leaves, WParam is B and LParam is C: C becomes
    // the next viewer. When some other window leaves, the message is passed along instead.
    if (reinterpret_cast<HWND>(message.WParam) == mNextViewer) {
      mNextViewer = reinterpret_cast<HWND>(message.LParam);
      message.Result = 0;
    } else if (mNextViewer) {
      WndAPI()->SendMessage(mNextViewer, message.Msg, message.WParam, message.LParam);
    }
    handled = true;
  }
  // Runs for clipboard messages too; the hooks then get handled as set above and may change it
  // along with the result.
  HookManager()->DispatchMessageHooks(static_cast<TApplication*>(this), window, handled, message);
  return handled;
}

void TVCLApplication::Run() {
  auto finish = [this] {
    try {
      Dispatch(this, 0, nullptr);
    } catch (...) {
      // Shutdown has to run whatever the end-of-loop handlers do.
      HandleException(std::current_exception());
    }
    Shutdown();
  };
  try {
    if (mShowMainForm && gForms)
      if (TRefObject* main = MainForm()) gForms->ShowForm(main);
    TMsg msg;
    while (WndAPI()->GetMessage(msg, nullptr, 0, 0)) {
      WndAPI()->TranslateMessage(msg);
      WndAPI()->DispatchMessage(msg);
    }
    // Covers a quit message that did not come from Terminate.
    mTerminated.store(true, std::memory_order_release);
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TVCLApplication::Terminate() {
  mTerminated.store(true, std::memory_order_release);
  uint32_t owner = p::GetWindowThreadId(mHandle);
  // PostQuitMessage reaches only the calling thread's queue, so from another thread the quit
  // message is posted to the window's owner. An owner of 0 means the window no longer exists.
  if (owner == 0 || owner == p::GetCurrentThreadId()) p::PostQuitMessage(0);
  else p::PostThreadMessage(owner, p::WM_QUIT, 0, 0);
}

void TVCLApplication::ProcessMessages() {
  TMsg msg;
  while (WndAPI()->PeekMessage(msg, nullptr, 0, 0, true)) {
    if (msg.Message == p::WM_QUIT) {
      mTerminated.store(true, std::memory_order_release);
      // Put back for the message loop, which ends on it.
      p::PostQuitMessage(static_cast<int>(static_cast<intptr_t>(msg.WParam)));
      // Going on would fetch the quit message just put back, again and again.
      return;
    }
    WndAPI()->TranslateMessage(msg);
    WndAPI()->DispatchMessage(msg);
  }
}

void TVCLApplication::Shutdown() {
  // From here on queue messages to this window no longer reach the event list through
  // AppWindowHook; their items wait there for a drain.
  RemoveWindowHook();
  if (gForms) gForms->HideAllForms();
  TWinApplication::Shutdown();
}

void TVCLApplication::HideApplicationButton() {
  intptr_t exStyle = WndAPI()->GetWindowLong(mHandle, p::GWL_EXSTYLE);
  // Swaps the constructor's WS_EX_APPWINDOW for WS_EX_TOOLWINDOW and keeps the other bits.
  exStyle = (exStyle & ~static_cast<intptr_t>(p::WS_EX_APPWINDOW)) | p::WS_EX_TOOLWINDOW;
  WndAPI()->SetWindowLong(mHandle, p::GWL_EXSTYLE, exStyle);
  // SWP_FRAMECHANGED makes the new style take effect; the other flags cause the zero position and
  // size to be ignored.
  p::SetWindowPos(mHandle, nullptr, 0, 0, 0, 0,
                  p::SWP_FRAMECHANGED | p::SWP_NOACTIVATE | p::SWP_NOZORDER | p::SWP_NOMOVE | p::SWP_NOSIZE);
  SetStartupShowCommand(p::SW_HIDE);
}

void TVCLApplication::SetClipboardNotifier(TClipboardNotifier notifier) {
  mClipboardNotifier = std::move(notifier);
  if (!mClipboardNotifier) {
    // Passes the next viewer along so that the chain can be closed over the gap. Replacing one
    // notifier by another touches neither branch and keeps the place in the chain.
    if (mClipboardViewer) p::ChangeClipboardChain(mHandle, mNextViewer);
    mClipboardViewer = false;
    mNextViewer = nullptr;
  } else if (!mClipboardViewer) {
    mNextViewer = p::SetClipboardViewer(mHandle);
    mClipboardViewer = true;
  }
}

void TVCLApplication::AddForm(TRefObject* form) {
  if (!form) return;
  mForms.push_back(form);
  if (!mMainForm) mMainForm = form;
}

void TVCLApplication::ForgetForm(TRefObject* form) {
  std::erase(mForms, form);
  // No remaining form is promoted; the next one added becomes the main form.
  if (mMainForm == form) mMainForm = nullptr;
}

int32_t TVCLApplication::MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  // The application window is message-only here and has no place on screen to move to the active
  // window's monitor: the box is given the active window and centres on that monitor itself.
  const HWND active = p::GetActiveWindow();
  const TTaskWindowList disabled = DisableTaskWindows(nullptr);
  const TFocusState focus = SaveFocusState();
  TLocaleRecord locale;
  GetLocaleRecord(locale);
  if (locale.MiddleEast && mBiDiMode != kBiDiLeftToRight) flags |= p::MB_RTLREADING;
  auto restore = [&] {
    // Enabled first, since a disabled window cannot take the focus back.
    EnableTaskWindows(disabled);
    RestoreFocusState(focus);
  };
  int32_t answer = 0;
  try {
    answer = WndAPI()->MessageBox(active, text, caption, flags);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return answer;
}

void TVCLApplication::HandleException(TObject*, const std::exception& exception) {
  const auto* own = dynamic_cast<const Exception*>(&exception);
  std::u16string text = p::SystemTextToWide(own ? own->Message() : std::string(exception.what()));
  // "Disk full" becomes "Disk full.", while "Done." and "Done!" stay as they are, because "!"
  // sorts before ".".
  if (!text.empty() && text.back() > u'.') text += u'.';
  MessageBox(text, GetTitle(), p::MB_ICONERROR);
}

void TVCLApplication::HandleException(std::exception_ptr exception) {
  // Done before the box opens, and also when there is no exception to report.
  CancelCapture();
  if (!exception) return;
  try {
    // Rethrown so that the handlers below can sort it by type; they are tried in order, so EAbort
    // has to come before std::exception.
    std::rethrow_exception(exception);
  } catch (const EAbort&) {
    // Already reported where it was raised.
  } catch (const std::exception& e) {
    HandleException(this, e);
  } catch (...) {
    ShowException(nullptr, nullptr);
  }
}

}  // namespace slm
