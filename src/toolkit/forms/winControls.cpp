/*
 * Wraps a native child window whose class record comes from a descendant, and routes its messages
 * through the object. Create registers the class with a shared procedure and leaves the object in
 * gCreatingControl, so the first message of the new window runs Attach, which subclasses it.
 * WindowProc then gets the messages and passes them to the saved class procedure, until
 * WM_NCDESTROY undoes the subclassing and clears the handle.
 */
#include "toolkit/forms/winControls.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace p = platform;

namespace {

TWinControl* gCreatingControl = nullptr;

}  // namespace

LRESULT WinControlSharedProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  TWinControl* control = gCreatingControl;
  // Once the object has its handle, another window of a shared class made during the same creation
  // gets default handling instead of being bound to this object too.
  if (!control || control->mHandle) return p::DefWindowProc(window, message, wParam, lParam);
  // The first message of the new window: the object subclasses it and takes the message.
  control->Attach(window);
  TWndProcArgs args{window, message, wParam, lParam};
  return control->WindowProc(args);
}

namespace {
const WNDPROC& SharedProc() {
  static const WNDPROC proc = p::MakeWndProc(&WinControlSharedProc);
  return proc;
}
}  // namespace

void TWinControl::Dispose() {
  if (HWND h = mHandle) p::DestroyWindow(h);
  mHandle = nullptr;
  TRefObject::Dispose();
}

void TWinControl::CreateParams(TWndCreateParams& params) {
  params = TWndCreateParams{};
  params.Style = p::WS_CHILD;
}

void TWinControl::Attach(HWND window) {
  mHandle = window;
  mPrevious = SubclassWindow(WndAPI(), window, WndMethod<&TWinControl::WindowProc>(this));
}

LRESULT TWinControl::WindowProc(TWndProcArgs& args) {
  if (args.Msg == p::WM_SETFONT) mFont = args.WParam;
  if (args.Msg == p::WM_GETFONT && mFont) return static_cast<LRESULT>(mFont);
  LRESULT result = WndAPI()->CallWindowProc(mClassProc, args.Window, args.Msg, args.WParam, args.LParam);
  // The class procedure has already seen WM_NCDESTROY at this point, so the subclassing can be
  // taken off without hiding a message from it.
  if (args.Msg == p::WM_NCDESTROY) {
    UnsubclassWindow(WndAPI(), args.Window, mPrevious, WndMethod<&TWinControl::WindowProc>(this));
    mHandle = nullptr;
  }
  return result;
}

void TWinControl::Create(HWND parent) {
  SLM_ASSERT(p::IsMainThread(), "TWinControl.Create: main thread only");
  WNDCLASS wc;
  GetWindowClass(wc);
  // Kept before the shared procedure takes its place in the registered class: WindowProc calls it
  // for the messages it passes on.
  mClassProc = wc.WndProc;
  mClassName = wc.ClassName;
  WNDCLASS existing;
  const bool registered = p::GetClassInfo(wc.ClassName, existing);
  // A class with another procedure is replaced, because its windows would never reach the step
  // that binds them to an object.
  if (!registered || existing.WndProc != SharedProc()) {
    if (registered) WndAPI()->UnregisterClass(wc.ClassName, nullptr);
    WNDCLASS shared = wc;
    shared.WndProc = SharedProc();
    if (WndAPI()->RegisterClass(shared) == 0) throw EOSError("The control's window class cannot be registered", 1410);
  }
  TWndCreateParams params;
  CreateParams(params);
  params.ClassName = wc.ClassName;
  params.Parent = parent;
  HWND made;
  gCreatingControl = this;
  try {
    made = CreateWindowSafe(params.ExStyle, params.ClassName, params.WindowName, params.Style, params.Left, params.Top,
                            params.Width, params.Height, parent, params.Menu, nullptr);
  } catch (...) {
    // A pointer left here after a failure would bind the next window of a shared class to this
    // object.
    gCreatingControl = nullptr;
    throw;
  }
  gCreatingControl = nullptr;
  if (!made) throw EOSError("The control's window cannot be created", 1400);
  SetParent(parent);
}

void TWinControl::SetBounds(const TRect& rect) {
  if (mHandle)
    p::SetWindowPos(mHandle, nullptr, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top,
                    p::SWP_FRAMECHANGED | p::SWP_NOACTIVATE | p::SWP_NOZORDER);
}

void TWinControl::GetBounds(TRect& rect) {
  p::WINDOWPLACEMENT wp;
  rect = mHandle && p::GetWindowPlacement(mHandle, wp) ? wp.NormalPosition : TRect{};
}

void TWinControl::SetText(const std::u16string& text) {
  if (mHandle) p::SetWindowText(mHandle, text);
}

void TWinControl::SetParent(HWND parent) {
  if (!mHandle || !parent) return;
  p::SetParent(mHandle, parent);
  // The message goes through WindowProc, so mFont follows the new parent's font.
  p::SendMessage(mHandle, p::WM_SETFONT, static_cast<WPARAM>(p::SendMessage(parent, p::WM_GETFONT, 0, 0)), 0);
}

void TWinControl::Show(int32_t kind) {
  if (mHandle) p::ShowWindow(mHandle, kind == 0 ? p::SW_HIDE : p::SW_SHOW);
}

}  // namespace slm
