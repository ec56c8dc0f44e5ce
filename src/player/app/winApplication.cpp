#include "player/app/winApplication.h"

#include <cerrno>

#include "foundation/app/winHooks.h"
#include "foundation/app/winWndAPI.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"

namespace slm {

namespace p = platform;

namespace {

std::atomic<TKvApplication*> gKvApplication{nullptr};

const char16_t kHiddenWindowClass[] = u"TKvApplication";

// The hidden window hands every message to the application's message hooks (the event queue among
// them); what no hook handled gets the default handling; the after-hooks see the result.
LRESULT HiddenWindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  TKvApplication* app = gKvApplication.load(std::memory_order_acquire);
  if (!app) return p::DefWindowProc(window, msg, wParam, lParam);
  const void* owner = static_cast<TApplication*>(app);
  TMessage message{msg, wParam, lParam, 0};
  bool handled = false;
  try {
    HookManager()->DispatchMessageHooks(owner, window, handled, message);
  } catch (...) {
    app->HandleException(std::current_exception());
  }
  if (!handled) message.Result = p::DefWindowProc(window, msg, wParam, lParam);
  HookManager()->DispatchAfterMessageHooks(owner, window, message);
  return message.Result;
}

}  // namespace

TKvApplication* GetKvApplication() { return gKvApplication.load(std::memory_order_acquire); }

TKvApplication* CreateKvApplication() {
  TKvApplication* app = New<TKvApplication>();
  try {
    app->Initialize();
  } catch (...) {
    app->Shutdown();
    app->Free();
    throw;
  }
  return app;
}

TKvApplication::TKvApplication() : mMainThread(p::GetCurrentThreadId()) {
  TKvApplication* none = nullptr;
  if (!gKvApplication.compare_exchange_strong(none, this, std::memory_order_acq_rel)) SLM_FAIL("Assertion failure");
}

TKvApplication::~TKvApplication() {
  TKvApplication* self = this;
  gKvApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void TKvApplication::Dispose() {
  TKvApplication* self = this;
  gKvApplication.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
  TWinApplication::Dispose();
}

void TKvApplication::CreateHandle() {
  p::WNDCLASS wc;
  wc.WndProc = p::MakeWndProc(&HiddenWindowProc);
  wc.ClassName = kHiddenWindowClass;
  // The layer refuses a class only when one of that name exists already.
  if (WndAPI()->RegisterClass(wc) == 0) RaiseSystemError(EEXIST);
  TWndCreateParams params;
  params.ClassName = kHiddenWindowClass;
  params.WindowName = mTitle;
  params.Style = p::WS_OVERLAPPEDWINDOW | p::WS_CLIPSIBLINGS | p::WS_CLIPCHILDREN;
  params.ExStyle = p::WS_EX_TOOLWINDOW;
  // Never shown: a message-only window, so that no native window is made for it.
  params.Parent = p::HWND_MESSAGE;
  mHandle = WndAPI()->CreateWindow(params, nullptr);
  if (!mHandle) {
    WndAPI()->UnregisterClass(kHiddenWindowClass, nullptr);
    RaiseSystemError(EINVAL);
  }
}

void TKvApplication::HookMainWindow() {
  if (!mHandle) CreateHandle();
}

void TKvApplication::Shutdown() {
  if (mHandle) {
    WndAPI()->DestroyWindow(mHandle);
    mHandle = nullptr;
    WndAPI()->UnregisterClass(kHiddenWindowClass, nullptr);
  }
  TWinApplication::Shutdown();
}

bool TKvApplication::Terminated() { return mTerminated.load(std::memory_order_acquire); }

std::u16string TKvApplication::GetTitle() { return mTitle; }

void TKvApplication::SetTitle(const std::u16string& title) {
  mTitle = title;
  if (mHandle) WndAPI()->SetWindowText(mHandle, title);
}

void TKvApplication::DispatchOne(const p::TMsg& msg) {
  try {
    WndAPI()->TranslateMessage(msg);
    WndAPI()->DispatchMessage(msg);
  } catch (...) {
    HandleException(std::current_exception());
  }
}

void TKvApplication::Run() {
  // A quit message already taken by ProcessMessages ends the loop before it waits: otherwise Run
  // would sleep until some unrelated message arrived.
  while (!Terminated()) {
    p::TMsg msg;
    if (WndAPI()->GetMessage(msg, nullptr, 0, 0)) DispatchOne(msg);
    else mTerminated.store(true, std::memory_order_release);
  }
  try {
    Dispatch(this, 0, nullptr);
  } catch (...) {
    // Shutdown has to run whatever the end-of-loop handlers do.
    HandleException(std::current_exception());
  }
  Shutdown();
}

void TKvApplication::Terminate() {
  if (p::GetCurrentThreadId() == mMainThread) p::PostQuitMessage(0);
  else p::PostThreadMessage(mMainThread, p::WM_QUIT, 0, 0);
}

void TKvApplication::ProcessMessages() {
  p::TMsg msg;
  while (WndAPI()->PeekMessage(msg, nullptr, 0, 0, true)) {
    if (msg.Message == p::WM_QUIT) {
      mTerminated.store(true, std::memory_order_release);
      return;
    }
    DispatchOne(msg);
  }
}

}  // namespace slm
