/*
 * Backs a TKvForm with a native top-level window: form properties become window styles and calls,
 * and window messages become form updates and input events. The window is made when Handle first
 * needs it. Its first message reaches FormClassProc, which binds it to the controller in
 * gCreating; later ones arrive at WindowProc through a link object. There the message hooks and
 * BeforeDefault run ahead of the default procedure, and AfterDefault and the after-hooks behind
 * it. A bare popup window, a session lock flag and the release of the registered classes complete
 * the code.
 */
#include "toolkit/forms/winForms.h"

#include <cmath>
#include <mutex>

#include "foundation/app/kxInputUtils.h"
#include "foundation/app/winApplication.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace p = platform;

namespace {

const std::u16string kFormClass = u"TKvForm";
const std::u16string kDumbClass = u"TDumbWindow";

// Held for as long as gCreating is set, so forms created on different threads take turns and
// FormClassProc finds the controller whose window is being made.
std::mutex gCreatingLock;
TWinFormController* gCreating = nullptr;
bool gFormClassRegistered = false;
bool gDumbClassRegistered = false;
std::mutex gSessionLock;
TSessionManager* gSessionManager = nullptr;

p::LRESULT FormClassProc(HWND window, p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  TWinFormController* controller = gCreating;
  // AttachWindow gives the form's window its own procedure, so this one has work to do only for
  // the message that binds it. Anything else that arrives gets default handling.
  if (!controller || controller->HandleAllocated()) return p::DefWindowProc(window, message, wParam, lParam);
  // The first message of the new window binds it to the controller being created.
  controller->AttachWindow(window);
  return controller->WindowProc(message, wParam, lParam);
}

void RegisterFormClass() {
  if (gFormClassRegistered) return;
  p::WNDCLASS wc;
  wc.ClassName = kFormClass;
  wc.Style = p::CS_VREDRAW | p::CS_HREDRAW | p::CS_DBLCLKS;
  wc.WndProc = p::MakeWndProc(&FormClassProc);
  // A failed registration is accepted when the class turns out to exist already; the error is
  // raised only when there is no class to create windows from.
  if (WndAPI()->RegisterClass(wc) == 0) {
    p::WNDCLASS existing;
    if (!p::GetClassInfo(kFormClass, existing)) throw EOSError("The window class \"TKvForm\" cannot be registered", 1410);
  }
  gFormClassRegistered = true;
}

// WM_MOUSEWHEEL is numbered just past this range, so wheel messages go to their own branch in
// BeforeDefault.
bool IsMouseMessage(p::UINT m) { return m >= p::WM_MOUSEMOVE && m <= p::WM_MBUTTONDBLCLK; }
bool IsKeyMessage(p::UINT m) { return m >= p::WM_KEYDOWN && m <= p::WM_SYSDEADCHAR; }

// Call it only from a catch block: both std::current_exception and the bare throw need an
// exception being handled. With no application object the exception goes on to the caller.
void ReportToApplication() {
  if (TWinApplication* app = GetWinApplication()) app->HandleException(std::current_exception());
  else throw;
}

}  // namespace

// --- styles ---------------------------------------------------------------------------------------

uint8_t FilterBorderIcons(uint8_t borderKind, uint8_t icons) {
  // Drops the icons a border kind does not carry. Kind 5 loses maximize, and kind 6 loses minimize
  // and maximize but keeps the system menu and help bits. Kinds 0 and 4, like unknown ones, get no
  // icons at all.
  switch (borderKind) {
    case 1: case 2: case 3: return icons;
    case 5: return icons & static_cast<uint8_t>(~kIconMaximize);
    case 6: return icons & static_cast<uint8_t>(~(kIconMinimize | kIconMaximize));
    default: return 0;
  }
}

// Builds both style words from nothing, so what the caller had in exStyle and style is
// overwritten. The icon bits are taken as given; callers pass them through FilterBorderIcons
// first. Border kinds 0 to 6 are accepted, and kinds 2 and 3 get the same styles: the fixed size
// of kind 3 is enforced in the message handlers.
void WindowStylesForBorder(uint8_t windowState, uint8_t borderKind, uint8_t borderIcons, uint32_t& exStyle,
                           uint32_t& style, bool stayOnTop, bool visible) {
  constexpr uint32_t kSizeable = p::WS_CLIPSIBLINGS | p::WS_CLIPCHILDREN | p::WS_CAPTION | p::WS_THICKFRAME;
  switch (borderKind) {
    case 0: style = p::WS_POPUP; exStyle = 0; break;
    case 1: style = kSizeable; exStyle = p::WS_EX_WINDOWEDGE; break;
    case 2:
    case 3: style = kSizeable; exStyle = p::WS_EX_WINDOWEDGE | p::WS_EX_TOOLWINDOW; break;
    case 4: style = p::WS_POPUP | p::WS_BORDER; exStyle = p::WS_EX_WINDOWEDGE; break;
    case 5:
    case 6: style = p::WS_CAPTION; exStyle = p::WS_EX_WINDOWEDGE; break;
    default: SLM_FAIL("WindowStylesForBorder: border kind out of range");
  }
  exStyle |= p::WS_EX_CONTROLPARENT;
  if (stayOnTop) exStyle |= p::WS_EX_TOPMOST;
  if (visible) style |= p::WS_VISIBLE;
  if (windowState == kWindowMinimized) style |= p::WS_MINIMIZE;
  if (windowState == kWindowMaximized) style |= p::WS_MAXIMIZE;
  // Windows shows the minimize and maximize boxes only together with the system menu, so without
  // that icon their bits are ignored.
  if (borderIcons & kIconSystemMenu) {
    style |= p::WS_SYSMENU;
    if (borderIcons & kIconMinimize) style |= p::WS_MINIMIZEBOX;
    if (borderIcons & kIconMaximize) style |= p::WS_MAXIMIZEBOX;
  }
  if (borderIcons & kIconHelp) exStyle |= p::WS_EX_CONTEXTHELP;
}

uintptr_t CursorOfFormKind(int32_t kind) {
  // Kinds outside -23 to 0 count as 0, and kinds in the range without a case of their own, such as
  // -2, also end as the arrow. Only -1 gives a null cursor, which removes the pointer from the
  // screen.
  if (kind < -23 || kind > 0) kind = 0;
  switch (kind) {
    case -1: return 0;
    case -3: return p::IDC_CROSS;
    case -4: return p::IDC_IBEAM;
    case -5: case -22: return p::IDC_SIZEALL;
    case -6: return p::IDC_SIZENESW;
    case -7: return p::IDC_SIZENS;
    case -8: return p::IDC_SIZENWSE;
    case -9: return p::IDC_SIZEWE;
    case -10: return p::IDC_UPARROW;
    case -11: return p::IDC_WAIT;
    case -18: return p::IDC_NO;
    case -19: return p::IDC_APPSTARTING;
    case -20: return p::IDC_HELP;
    case -21: return p::IDC_HAND;
    // The program's own cursor resources (-14, -15, -23) do not exist here: the arrow stands in.
    default: return p::IDC_ARROW;
  }
}

void SetCursorByKind(int32_t kind) { p::SetCursor(CursorOfFormKind(kind)); }

// --- controller ----------------------------------------------------------------------------------

p::UINT TWinFormController::CloseMessage() {
  // Allocated once, on the first call, and shared by all controllers. The constructor calls this
  // so that the number exists before a window message is compared with it.
  static const p::UINT message = HookManager()->AllocMessage();
  return message;
}

TWinFormController::TWinFormController(TKvForm* form) : TCustomWinFormController(form) { CloseMessage(); }

void TWinFormController::Dispose() {
  if (mHandle) {
    HWND h = mHandle;
    mHandle = nullptr;
    // The window's last messages no longer reach a controller that is going. Only our own link
    // turns default: a procedure installed over it (a shadow) still sees the window destroyed.
    if (mLink) mLink->Controller = nullptr;
    WndAPI()->DestroyWindow(h);
  }
  TCustomWinFormController::Dispose();
}

void TWinFormController::GetDefaultBounds(TRect& rect) {
  const TRect work = p::GetWorkArea();
  const int32_t ww = work.Right - work.Left, wh = work.Bottom - work.Top;
  // Three quarters of the work area, corrected by frame and caption sizes, then centred. With a
  // work area of 1920 by 1040 at the origin, frame sizes of 4 and a caption of 23, the width is
  // 1916 * 3 / 4 = 1437 and the height 1059 * 3 / 4 = 794, which puts the corner at 241, 123.
  const int32_t w = (ww - p::GetSystemMetrics(p::SM_CXFRAME)) * 3 / 4;
  const int32_t h = (wh - p::GetSystemMetrics(p::SM_CYFRAME) + p::GetSystemMetrics(p::SM_CYCAPTION)) * 3 / 4;
  const int32_t left = work.Left + (ww - w) / 2, top = work.Top + (wh - h) / 2;
  rect = {left, top, left + w, top + h};
}

bool TWinFormController::HasCapture() { return mHandle && p::GetCapture() == mHandle; }

void TWinFormController::ClientToScreen(const TPoint& point, TPoint& screen) {
  screen = point;
  // Handle() creates the window when there is none, so a mere conversion of coordinates can bring
  // the window into being.
  p::ClientToScreen(Handle(), screen);
}

void TWinFormController::ScreenToClient(const TPoint& point, TPoint& client) {
  client = point;
  p::ScreenToClient(Handle(), client);
}

bool TWinFormController::SetBounds(const TRect& rect) {
  if (!mHandle) return false;
  // The form is not told here. The move raises WM_WINDOWPOSCHANGED, and BeforeDefault passes the
  // resulting rectangle to the form.
  p::SetWindowPos(mHandle, nullptr, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top,
                  p::SWP_FRAMECHANGED | p::SWP_NOACTIVATE | p::SWP_NOZORDER);
  return true;
}

bool TWinFormController::SetCaption(const std::u16string& text) {
  if (!mHandle) return false;
  WndAPI()->SetWindowText(mHandle, text);
  return true;
}

bool TWinFormController::SetCursor(int32_t kind) {
  mForm->ApplyFormUpdate(TFormUpdate::Cursor(kind));
  // WM_SETCURSOR normally comes only with mouse movement. The hit test at the present pointer
  // position lets the new cursor appear at once when the pointer is over the client area.
  if (mHandle) {
    TPoint pt;
    if (p::GetCursorPos(pt) &&
        p::SendMessage(mHandle, p::WM_NCHITTEST, 0, p::MakeLParam(pt.X, pt.Y)) == p::HTCLIENT)
      SetCursorByKind(kind);
  }
  return true;
}

bool TWinFormController::SetVisible(bool visible) {
  if (visible == mForm->Visible()) return false;
  if (visible) {
    // A window created by this call starts hidden, because the form's Visible is still false. The
    // flag is not set here: AfterDefault records it on WM_SHOWWINDOW, and WM_ACTIVATE refreshes
    // it.
    HWND h = Handle();
    const uint8_t state = mForm->WindowState();
    p::ShowWindow(h, state == kWindowMinimized ? p::SW_SHOWMINIMIZED
                     : state == kWindowMaximized ? p::SW_SHOWMAXIMIZED
                                                 : p::SW_SHOWNORMAL);
    return true;
  }
  if (!mHandle) return false;
  p::ShowWindow(mHandle, p::SW_HIDE);
  return true;
}

bool TWinFormController::SetUnowned(bool unowned) {
  if (!mHandle) return false;
  mForm->ApplyFormUpdate(TFormUpdate::Bool(kFormUnowned, unowned));
  RecreateHandle();
  return true;
}

bool TWinFormController::SetStayOnTop(bool stayOnTop) {
  if (!mHandle) return false;
  mForm->ApplyFormUpdate(TFormUpdate::Bool(kFormStayOnTop, stayOnTop));
  // While mRestyling is not zero, the WM_STYLECHANGING handler leaves the new style alone instead
  // of correcting it.
  ++mRestyling;
  uint32_t ex = static_cast<uint32_t>(p::GetWindowLongPtr(mHandle, p::GWL_EXSTYLE));
  ex = stayOnTop ? (ex | p::WS_EX_TOPMOST) : (ex & ~p::WS_EX_TOPMOST);
  p::SetWindowLongPtr(mHandle, p::GWL_EXSTYLE, static_cast<intptr_t>(ex));
  --mRestyling;
  p::SetWindowPos(mHandle, nullptr, 0, 0, 0, 0, p::SWP_FRAMECHANGED | p::SWP_NOMOVE | p::SWP_NOSIZE);
  return true;
}

bool TWinFormController::SetWindowState(uint8_t state) {
  // A hidden window is refused because ShowWindow would make it appear. SetVisible reads the state
  // from the form when the window is shown.
  if (!mHandle || !p::IsWindowVisible(mHandle)) return false;
  mForm->ApplyFormUpdate(TFormUpdate::Value(kFormWindowState, state));
  p::ShowWindow(mHandle, state == kWindowMinimized ? p::SW_SHOWMINIMIZED
                         : state == kWindowMaximized ? p::SW_SHOWMAXIMIZED
                                                     : p::SW_SHOWNORMAL);
  return true;
}

// Computes both style words again from the form's current properties, so the form must be updated
// before the call, and the window must exist. The visible bit comes from the window itself, not
// from the form's Visible.
void TWinFormController::ApplyStyles() {
  uint32_t ex = 0, style = 0;
  WindowStylesForBorder(mForm->WindowState(), mForm->BorderKind(), FilterBorderIcons(mForm->BorderKind(), mForm->BorderIcons()),
                        ex, style, mForm->StayOnTop(), p::IsWindowVisible(mHandle));
  ex |= ExtraExStyle;
  // Being enabled is the window's own state: a window a modal dialog disabled stays so.
  style |= static_cast<uint32_t>(p::GetWindowLongPtr(mHandle, p::GWL_STYLE)) & p::WS_DISABLED;
  // Bit 0 marks these writes as the controller's own for the WM_STYLECHANGING handler. It has to
  // be cleared on the exception path as well, or later changes from elsewhere would go
  // uncorrected.
  mRestyling |= 1;
  try {
    p::SetWindowLongPtr(mHandle, p::GWL_EXSTYLE, static_cast<intptr_t>(ex));
    p::SetWindowLongPtr(mHandle, p::GWL_STYLE, static_cast<intptr_t>(style));
    // Windows keeps frame data cached, so new styles take full effect only after a SetWindowPos
    // with SWP_FRAMECHANGED. The other flags keep position, size, order and activation as they
    // are.
    p::SetWindowPos(mHandle, nullptr, 0, 0, 0, 0,
                    p::SWP_FRAMECHANGED | p::SWP_NOACTIVATE | p::SWP_NOZORDER | p::SWP_NOMOVE | p::SWP_NOSIZE);
  } catch (...) {
    mRestyling &= static_cast<uint8_t>(~1);
    throw;
  }
  mRestyling &= static_cast<uint8_t>(~1);
}

bool TWinFormController::Restyle(uint8_t updateKind, uint8_t value) {
  if (!mHandle) return false;
  // ApplyStyles reads the border kind and icons back from the form, so the new value has to be
  // there first.
  mForm->ApplyFormUpdate(TFormUpdate::Value(updateKind, value));
  // The change event fires once more also when restyling raises.
  struct TFire {
    TKvForm* F;
    uint8_t Kind;
    ~TFire() { F->FireFormEvent(Kind); }
  } fire{mForm, updateKind};
  ApplyStyles();
  return true;
}

bool TWinFormController::SetBorderStyle(uint8_t kind) { return Restyle(kFormBorderKind, kind); }

bool TWinFormController::SetBorderIcons(uint8_t icons) { return Restyle(kFormBorderIcons, icons); }

void TWinFormController::Activate() {
  SLM_ASSERT(mHandle != nullptr, "TWinFormController.Activate: no window");
  p::SetActiveWindow(mHandle);
}

void TWinFormController::Close() {
  // Hiding is the answer when CloseQuery leaves the value alone. 0 keeps the form open, 2 frees it
  // and 3 minimizes it.
  uint8_t answer = 1;
  mForm->CloseQuery(answer);
  switch (answer) {
    case 0: break;
    case 1: mForm->SetVisible(false); break;
    case 2:
      // Close can run inside the handling of WM_CLOSE, with this controller still on the call
      // stack, so the freeing is posted and happens in a later message. Without a window nothing
      // can be posted, and the form is freed directly.
      if (mHandle) p::PostMessage(mHandle, CloseMessage(), 0, 0);
      else mForm->Free();
      break;
    case 3: mForm->SetWindowState(kWindowMinimized); break;
    default: SLM_FAIL("TWinFormController.Close: close answer out of range");
  }
}

void TWinFormController::SetCapture() {
  SLM_ASSERT(mHandle != nullptr, "TWinFormController.SetCapture: no window");
  p::SetCapture(mHandle);
  // The event fires only when the window really holds the capture after the call.
  if (p::GetCapture() == mHandle) mForm->Fire(kFormCaptureChanged, nullptr);
}

void TWinFormController::ReleaseCapture() {
  SLM_ASSERT(mHandle != nullptr, "TWinFormController.ReleaseCapture: no window");
  // A capture held by another window is left alone. The form hears of the release through
  // WM_CAPTURECHANGED in BeforeDefault.
  if (p::GetCapture() == mHandle) p::ReleaseCapture();
}

void TWinFormController::InvalidateAll() {
  SLM_ASSERT(mHandle != nullptr, "TWinFormController.InvalidateAll: no window");
  p::InvalidateRect(mHandle, nullptr, false);
}

void TWinFormController::InvalidateRect(const TRect& rect) {
  SLM_ASSERT(mHandle != nullptr, "TWinFormController.InvalidateRect: no window");
  p::InvalidateRect(mHandle, &rect, false);
}

void TWinFormController::GetClientRect(TRect& rect) {
  rect = TRect{};
  p::GetClientRect(Handle(), rect);
}

void TWinFormController::GetNonClientSize(TPoint& size) {
  TRect client;
  GetClientRect(client);
  const TRect& b = mForm->Bounds();
  // The form's outer size less the client size. Bounds of 800 by 600 with a client area of 784 by
  // 561 give 16 and 39. GetClientRect creates the window when there is none.
  size = {(b.Right - b.Left) - (client.Right - client.Left), (b.Bottom - b.Top) - (client.Bottom - client.Top)};
}

HWND TWinFormController::Handle() {
  if (!mHandle) CreateHandle();
  return mHandle;
}

bool TWinFormController::IsActive() { return mHandle && p::GetForegroundWindow() == mHandle; }

void TWinFormController::AttachWindow(HWND window) {
  mHandle = window;
  if (mLink) mLink->Controller = nullptr;
  // Each attachment gets a fresh link, and the old one is cut just before, so a procedure left on
  // an earlier window falls back to DefaultWindowProc. The lambda shares ownership of the link,
  // which therefore stays valid after the controller is gone.
  mLink = std::make_shared<TProcLink>(TProcLink{this});
  p::SetWindowProc(window, p::MakeWndProc([link = mLink](HWND h, p::UINT m, p::WPARAM w, p::LPARAM l) {
                     if (TWinFormController* self = link->Controller) return self->WindowProc(m, w, l);
                     return DefaultWindowProc(h, m, w, l);
                   }));
}

void TWinFormController::CreateHandle() {
  if (mHandle) return;
  RegisterFormClass();
  uint32_t ex = 0, style = 0;
  WindowStylesForBorder(mForm->WindowState(), mForm->BorderKind(), FilterBorderIcons(mForm->BorderKind(), mForm->BorderIcons()),
                        ex, style, mForm->StayOnTop(), mForm->Visible());
  ex |= ExtraExStyle;
  const TRect& b = mForm->Bounds();
  HWND made = nullptr;
  {
    // The mutex is not recursive: code that runs on the messages sent during this creation must
    // not create another form's window on the same thread.
    std::lock_guard lock(gCreatingLock);
    gCreating = this;
    // Resets gCreating also when creation throws. Being declared after the lock, it is destroyed
    // before it, so the pointer is cleared while the mutex is still held.
    struct TClear {
      ~TClear() { gCreating = nullptr; }
    } clear;
    // Owned windows have no visible meaning here and the application window is message-only: a
    // form is a top-level window of its own.
    made = CreateWindowSafe(ex, kFormClass, mForm->Caption(), style, b.Left, b.Top, b.Right - b.Left,
                            b.Bottom - b.Top, nullptr, 0, nullptr);
  }
  if (!made) {
    // The first message may have bound a handle through AttachWindow before the creation failed,
    // so it is dropped here.
    mHandle = nullptr;
    throw EOSError("The form's window cannot be created", 1400);
  }
  mHandle = made;
  p::SetWindowPos(mHandle, nullptr, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top,
                  p::SWP_FRAMECHANGED | p::SWP_NOACTIVATE | p::SWP_NOZORDER);
  p::SendMessage(mHandle, p::WM_CHANGEUISTATE, p::MakeWParam(p::UIS_INITIALIZE, p::UISF_HIDEFOCUS | p::UISF_HIDEACCEL), 0);
}

void TWinFormController::RecreateHandle() {
  if (mHandle) {
    HWND h = mHandle;
    // Unlike in Dispose, the link stays connected, so the controller still handles the last
    // messages of the old window. The handle must be null afterwards, because CreateHandle returns
    // at once when one is set.
    WndAPI()->DestroyWindow(h);
    mHandle = nullptr;
  }
  CreateHandle();
}

void TWinFormController::SetTaskbarProgress(uint8_t state, double fraction) {
  mTaskbarState = state;
  mTaskbarFraction = fraction;
}

// --- message handling ----------------------------------------------------------------------------

p::LRESULT TWinFormController::WindowProc(p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  // Copied because WM_DESTROY clears mHandle in BeforeDefault, while the default procedure and the
  // after-hooks still need the window.
  HWND window = mHandle;
  // Freeing the form can end this controller, so the branch returns at once and touches no member
  // afterwards.
  if (message == CloseMessage()) {
    mForm->Free();
    return 0;
  }
  // A hook or an event handler may free the form while the message is being handled. This
  // reference keeps the controller alive until the function returns.
  TRef<TWinFormController> hold = TRef<TWinFormController>::Share(this);
  TMessage msg{message, wParam, lParam, 0};
  bool handled = false;
  try {
    HookManager()->DispatchMessageHooks(this, window, handled, msg);
    if (!handled) BeforeDefault(msg, handled);
  } catch (...) {
    ReportToApplication();
    // After an error the message still gets its default handling, even if a handler had already
    // claimed it. Only the hooks and BeforeDefault are covered by the try; exceptions from the
    // later steps go on to the caller.
    handled = false;
  }
  if (!handled) {
    // The parameters are taken from msg, so changes made to them by hooks or handlers reach the
    // default procedure.
    msg.Result = p::DefWindowProc(window, message, msg.WParam, msg.LParam);
    AfterDefault(msg);
  }
  // Runs for handled messages too, whereas AfterDefault follows only the default procedure.
  HookManager()->DispatchAfterMessageHooks(this, window, msg);
  return msg.Result;
}

void TWinFormController::ReportWindowState() {
  p::WINDOWPLACEMENT wp;
  if (!mHandle || !p::GetWindowPlacement(mHandle, wp)) return;
  // Any show command other than the minimized and maximized ones counts as normal.
  uint8_t state = kWindowNormal;
  if (wp.ShowCmd == p::SW_SHOWMINIMIZED || wp.ShowCmd == p::SW_MINIMIZE) state = kWindowMinimized;
  else if (wp.ShowCmd == p::SW_SHOWMAXIMIZED) state = kWindowMaximized;
  mForm->ApplyFormUpdate(TFormUpdate::Value(kFormWindowState, state));
}

void TWinFormController::BeforeDefault(TMessage& msg, bool& handled) {
  HWND window = mHandle;
  const p::UINT m = msg.Msg;
  // The mouse, wheel and key branches return without setting handled, so the default procedure
  // still gets these messages after the form has had its input event.
  if (IsMouseMessage(m)) {
    TranslateMouseMessage(window, msg, [&](TShiftState shift, int16_t mx, int16_t my, int32_t button, int32_t action) {
      TPoint pos;
      TPoint origin;
      p::ClientToScreen(window, origin);
      // The live pointer position is preferred, less the screen position of the client origin: a
      // pointer at 130, 95 with the origin at 100, 80 gives 30, 15. The coordinates from the
      // message serve only when the position cannot be read.
      if (p::GetCursorPos(pos)) pos = {pos.X - origin.X, pos.Y - origin.Y};
      else pos = {mx, my};
      if (AutoCapture && action == 1 && p::GetCapture() != window) p::SetCapture(window);
      mForm->MouseInput(shift, pos.X, pos.Y, button, static_cast<uint8_t>(action));
      constexpr p::WPARAM kButtons = p::MK_LBUTTON | p::MK_RBUTTON | p::MK_MBUTTON | p::MK_XBUTTON1 | p::MK_XBUTTON2;
      // The capture taken on action 1 is kept until action 2 comes with no button left down. With
      // two buttons held, letting go of the first does not end it.
      if (AutoCapture && action == 2 && (msg.WParam & kButtons) == 0 && p::GetCapture() == window) p::ReleaseCapture();
    });
    return;
  }
  if (m == p::WM_MOUSEWHEEL || m == WheelRollMessage()) {
    TranslateWheelMessage(window, msg, [&](TShiftState shift, int32_t x, int32_t y, int32_t steps) {
      mForm->WheelInput(shift, x, y, steps);
    });
    return;
  }
  if (IsKeyMessage(m)) {
    TranslateKeyMessage(window, msg, mKeyState, true, [&](TShiftState shift, uint16_t& key, int32_t kind) {
      mForm->KeyInput(shift, key, kind);
    });
    return;
  }
  switch (m) {
    case p::WM_DESTROY: mHandle = nullptr; break;
    case p::WM_ACTIVATE:
      // Visibility and window state are refreshed before the default handling; whether the form is
      // active is reported after it, in AfterDefault.
      mForm->ApplyFormUpdate(TFormUpdate::Bool(kFormVisible, p::IsWindowVisible(window)));
      ReportWindowState();
      break;
    case p::WM_CLOSE:
      // The default procedure would destroy the window on WM_CLOSE. Claiming the message leaves
      // the outcome to the answer that Close gets from the form.
      handled = true;
      Close();
      break;
    case p::WM_SETCURSOR:
      // The low word of LParam is the hit-test code. Outside the client area the default procedure
      // chooses the cursor, which keeps the sizing arrows on the borders.
      if (p::LoWord(static_cast<uintptr_t>(msg.LParam)) == p::HTCLIENT) {
        SetCursorByKind(mForm->Cursor());
        msg.Result = 1;
        handled = true;
      }
      break;
    case p::WM_WINDOWPOSCHANGED: {
      TRect r;
      if (!p::GetWindowRect(window, r)) break;
      const bool minimized = p::IsIconic(window);
      TFormUpdate updates[4];
      int32_t n = 0;
      // The rectangle of a minimized window is not its real place, so position and size are left
      // out and the form keeps its earlier bounds. At most four updates are gathered, which is
      // what the array holds.
      if (!minimized) {
        updates[n++] = TFormUpdate::Position(r.Left, r.Top);
        updates[n++] = TFormUpdate::Size(r.Right - r.Left, r.Bottom - r.Top);
      }
      updates[n++] = TFormUpdate::Bool(kFormStayOnTop, (p::GetWindowLongPtr(window, p::GWL_EXSTYLE) & p::WS_EX_TOPMOST) != 0);
      updates[n++] = TFormUpdate::Value(kFormWindowState, minimized           ? kWindowMinimized
                                                          : p::IsZoomed(window) ? kWindowMaximized
                                                                                : kWindowNormal);
      mForm->ApplyFormUpdates(updates, n);
      break;
    }
    case p::WM_STYLECHANGING:
      // Holds style changes from elsewhere to what the form's properties call for. The
      // controller's own writes are already computed that way and pass untouched.
      if (!mRestyling) {
        auto* ss = reinterpret_cast<p::STYLESTRUCT*>(msg.LParam);
        uint32_t ex = 0, style = 0;
        WindowStylesForBorder(mForm->WindowState(), mForm->BorderKind(),
                              FilterBorderIcons(mForm->BorderKind(), mForm->BorderIcons()), ex, style,
                              mForm->StayOnTop(), p::IsWindowVisible(window));
        // WParam holds a negative index, GWL_STYLE or GWL_EXSTYLE, so it is made signed before the
        // comparison.
        if (static_cast<int>(static_cast<intptr_t>(msg.WParam)) == p::GWL_STYLE) {
          // Visibility and the minimized/maximized bits are the window's own business.
          const uint32_t mask = kManagedStyleMask & ~(p::WS_VISIBLE | p::WS_MINIMIZE | p::WS_MAXIMIZE);
          // Bits inside the mask come from the form and bits outside it from the caller. In
          // binary, a requested 1010 with mask 0011 and form style 0001 becomes 1001.
          ss->StyleNew = (ss->StyleNew & ~mask) | (style & mask);
        } else {
          ss->StyleNew = (ss->StyleNew & ~kManagedExStyleMask) | (ex & kManagedExStyleMask);
        }
      }
      break;
    case p::WM_SYSCOMMAND:
      // Windows uses the low four bits of WParam internally, so they are masked off before the
      // comparison. Swallowing SC_SIZE stops a form of border kind 3 from being resized through
      // the system menu.
      if ((msg.WParam & 0xFFF0) == p::SC_SIZE && mForm->BorderKind() == 3) {
        msg.Result = 0;
        handled = true;
      }
      break;
    case p::WM_MENUCHAR:
      msg.Result = 0x10000;
      handled = true;
      break;
    case p::WM_SIZING:
      // LParam points to the system's own drag rectangle, so whatever AdjustBounds changes in it
      // shapes the size being dragged.
      if (auto* r = reinterpret_cast<TRect*>(msg.LParam)) mForm->AdjustBounds(*r);
      break;
    case p::WM_CAPTURECHANGED: mForm->Fire(kFormCaptureChanged, nullptr); break;
    default: break;
  }
}

// Handles what is settled only once the default procedure has run: the stored caption, the
// activation and the hit-test result.
void TWinFormController::AfterDefault(TMessage& msg) {
  switch (msg.Msg) {
    case p::WM_ACTIVATE:
      mForm->ApplyFormUpdate(TFormUpdate::Plain(p::LoWord(msg.WParam) != 0 ? kFormActive : kFormInactive));
      break;
    case p::WM_SETTEXT:
      // The text is read back from the window, which holds the new caption by now.
      if (mHandle) mForm->ApplyFormUpdate(TFormUpdate::Caption(p::GetWindowText(mHandle)));
      break;
    case p::WM_SHOWWINDOW: mForm->ApplyFormUpdate(TFormUpdate::Bool(kFormVisible, msg.WParam != 0)); break;
    case p::WM_CANCELMODE:
      mForm->ApplyFormUpdate(TFormUpdate::Plain(mHandle && p::GetActiveWindow() == mHandle ? kFormActive : kFormInactive));
      break;
    case p::WM_NCHITTEST:
      // The sizing borders have consecutive hit codes from HTLEFT to HTBOTTOMRIGHT. Reporting them
      // as client area keeps the edges of a kind 3 form from starting a resize.
      if (mForm->BorderKind() == 3 && msg.Result >= p::HTLEFT && msg.Result <= p::HTBOTTOMRIGHT) msg.Result = p::HTCLIENT;
      break;
    default: break;
  }
}

TFormController* CreateWinFormController(TKvForm* form) { return New<TWinFormController>(form); }

void InstallWinFormControllers() { DefaultFormControllerCreator = &CreateWinFormController; }

// --- dumb window ---------------------------------------------------------------------------------

void TDumbWindow::Dispose() {
  if (mHandle) {
    HWND h = mHandle;
    mHandle = nullptr;
    p::DestroyWindow(h);
  }
  TRefObject::Dispose();
}

p::LRESULT TDumbWindow::WindowProc(p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  HWND h = mHandle;
  p::LRESULT r = p::DefWindowProc(h, message, wParam, lParam);
  // Forgetting the destroyed window lets the next call of Handle() make a new one.
  if (message == p::WM_DESTROY) mHandle = nullptr;
  return r;
}

HWND TDumbWindow::Handle() {
  if (mHandle) return mHandle;
  if (!gDumbClassRegistered) {
    p::WNDCLASS wc;
    wc.ClassName = kDumbClass;
    // The class itself has only default handling. The object's procedure is put on the window
    // after creation, so the messages sent during creation do not reach the object.
    wc.WndProc = DefaultWindowProcObject();
    p::WNDCLASS existing;
    if (WndAPI()->RegisterClass(wc) == 0 && !p::GetClassInfo(kDumbClass, existing))
      throw EOSError("The window class \"TDumbWindow\" cannot be registered", 1410);
    gDumbClassRegistered = true;
  }
  mHandle = CreateWindowSafe(p::WS_EX_TOOLWINDOW, kDumbClass, u"", p::WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr);
  if (!mHandle) throw EOSError("The utility window cannot be created", 1400);
  TDumbWindow* self = this;
  // The lambda holds a plain pointer, so the object must outlive its window; Dispose destroys the
  // window for that reason.
  p::SetWindowProc(mHandle, p::MakeWndProc([self](HWND, p::UINT m, p::WPARAM w, p::LPARAM l) {
                     return self->WindowProc(m, w, l);
                   }));
  return mHandle;
}

void TDumbWindow::SetBounds(const TRect& rect) {
  HWND h = Handle();
  // SWP_HIDEWINDOW makes each placement hide the window as well, so it has bounds without being
  // seen.
  p::SetWindowPos(h, nullptr, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top,
                  p::SWP_HIDEWINDOW | p::SWP_NOACTIVATE | p::SWP_NOREDRAW | p::SWP_NOZORDER);
}

// --- session -------------------------------------------------------------------------------------

void TSessionManager::SessionChange(p::WPARAM code) {
  // Codes other than 7 and 8 leave the flag as it was.
  if (code == 7) mLocked = true;
  else if (code == 8) mLocked = false;
}

TSessionManager* SessionManager() {
  // Without the lock, two threads asking for the first time at once could each create a manager.
  std::lock_guard lock(gSessionLock);
  if (!gSessionManager) gSessionManager = New<TSessionManager>();
  return gSessionManager;
}

bool IsSessionLocked() { return SessionManager()->Locked(); }

void FinalizeWinForms() {
  {
    std::lock_guard lock(gSessionLock);
    FreeAndNil(gSessionManager);
  }
  // Windows refuses to unregister a class that still has windows. The flag is then left set, and
  // the class stays usable without another registration.
  if (gFormClassRegistered && p::UnregisterClass(kFormClass)) gFormClassRegistered = false;
  if (gDumbClassRegistered && p::UnregisterClass(kDumbClass)) gDumbClassRegistered = false;
}

}  // namespace slm
