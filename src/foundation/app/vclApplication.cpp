#include "foundation/app/vclApplication.h"

#include <atomic>
#include <utility>

#include "platform/base/PlatformSystem.h"
#include "platform/window/WindowLayer.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/app/winWndAPI.h"

namespace slm {

namespace p = platform;

namespace {

std::atomic<TVCLApplication*> gVCLApplication{nullptr};
std::atomic<int32_t> gStartupShowCommand{p::SW_SHOWNORMAL};

const char16_t kAppWindowClass[] = u"TApplication";

// The application window only keeps itself alive: closing it is the main form's business.
LRESULT AppWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == p::WM_CLOSE) return 0;
  return WndAPI()->DefWindowProc(window, message, wParam, lParam);
}

void EnsureAppWindowClass() {
  p::WNDCLASS existing;
  if (p::GetClassInfo(kAppWindowClass, existing)) return;
  p::WNDCLASS wc;
  wc.WndProc = p::MakeWndProc(&AppWindowProc);
  wc.ClassName = kAppWindowClass;
  WndAPI()->RegisterClass(wc);
}

}  // namespace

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
    gVCLApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    SLM_FAIL("Assertion failure");
  }
}

TVCLApplication::~TVCLApplication() {
  TVCLApplication* self = this;
  gVCLApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void TVCLApplication::Dispose() {
  if (mClipboardNotifier) {
    SLM_REPORT_FAILURE("Remove clipboard notifier before destroy");
    SetClipboardNotifier(nullptr);
  }
  RemoveWindowHook();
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
      message.Result = WndAPI()->SendMessage(mNextViewer, message.Msg, message.WParam, message.LParam);
      handled = true;
    }
  } else if (message.Msg == p::WM_CHANGECBCHAIN) {
    if (reinterpret_cast<HWND>(message.WParam) == mNextViewer) {
      mNextViewer = reinterpret_cast<HWND>(message.LParam);
      message.Result = 0;
    } else if (mNextViewer) {
      WndAPI()->SendMessage(mNextViewer, message.Msg, message.WParam, message.LParam);
    }
    handled = true;
  }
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
    TMsg msg;
    while (WndAPI()->GetMessage(msg, nullptr, 0, 0)) {
      WndAPI()->TranslateMessage(msg);
      WndAPI()->DispatchMessage(msg);
    }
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
      return;
    }
    WndAPI()->TranslateMessage(msg);
    WndAPI()->DispatchMessage(msg);
  }
}

void TVCLApplication::Shutdown() {
  RemoveWindowHook();
  // The toolkit's forms are made invisible here once they exist.
  TWinApplication::Shutdown();
}

void TVCLApplication::HideApplicationButton() {
  intptr_t exStyle = WndAPI()->GetWindowLong(mHandle, p::GWL_EXSTYLE);
  exStyle = (exStyle & ~static_cast<intptr_t>(p::WS_EX_APPWINDOW)) | p::WS_EX_TOOLWINDOW;
  WndAPI()->SetWindowLong(mHandle, p::GWL_EXSTYLE, exStyle);
  p::SetWindowPos(mHandle, nullptr, 0, 0, 0, 0,
                  p::SWP_FRAMECHANGED | p::SWP_NOACTIVATE | p::SWP_NOZORDER | p::SWP_NOMOVE | p::SWP_NOSIZE);
  SetStartupShowCommand(p::SW_HIDE);
}

void TVCLApplication::SetClipboardNotifier(TClipboardNotifier notifier) {
  mClipboardNotifier = std::move(notifier);
  if (!mClipboardNotifier) {
    if (mClipboardViewer) p::ChangeClipboardChain(mHandle, mNextViewer);
    mClipboardViewer = false;
    mNextViewer = nullptr;
  } else if (!mClipboardViewer) {
    mNextViewer = p::SetClipboardViewer(mHandle);
    mClipboardViewer = true;
  }
}

int32_t TVCLApplication::MessageBox(const std::u16string& text, const std::u16string& caption, uint32_t flags) {
  // Centring on the active window's monitor and disabling the other windows meanwhile come with
  // the toolkit's windows.
  return WndAPI()->MessageBox(mHandle, text, caption, flags);
}

void TVCLApplication::HandleException(TObject*, const std::exception& exception) {
  const auto* own = dynamic_cast<const Exception*>(&exception);
  std::u16string text = p::SystemTextToWide(own ? own->Message() : std::string(exception.what()));
  if (!text.empty() && text.back() > u'.') text += u'.';
  MessageBox(text, GetTitle(), p::MB_ICONERROR);
}

void TVCLApplication::HandleException(std::exception_ptr exception) {
  CancelCapture();
  if (!exception) return;
  try {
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
