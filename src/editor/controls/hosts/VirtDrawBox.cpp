/*
 * Carries a tree of frame controls inside one child window. WindowProc sizes the tree, answers
 * WM_PAINT from the finished surface and passes other messages to Route, which feeds focus, mouse
 * and key input to the root control and root frame; the dirty surface is repainted once the
 * outermost message is done. The root control works the other way, turning focus changes and
 * unclaimed Tab moves of the tree into window focus changes, while its refresh tick watches for a
 * pointer that left unnoticed. Box, frame and root control point at each other, so Dispose cuts
 * these links before it frees the tree.
 */
#include "editor/controls/hosts/VirtDrawBox.h"

#include <exception>

#include "foundation/app/kvEvents.h"
#include "foundation/app/winWndAPI.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/geometry/kvRectUtils.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/native/winSurface.h"

namespace slm {

namespace p = platform;

namespace {

// Raises a counter for the life of the scope, also on exceptions.
struct TDepthScope {
  int32_t& Depth;
  explicit TDepthScope(int32_t& d) : Depth(d) { ++Depth; }
  ~TDepthScope() { --Depth; }
};

HWND TopLevelOf(HWND window) { return p::GetAncestor(window, p::GA_ROOT); }

// It and every window above it are visible and enabled.
bool CanTakeFocus(HWND window) {
  // The walk starts at the window itself, so one hidden or disabled ancestor is enough to refuse.
  // A null window skips the loop and is refused by the return below.
  for (HWND w = window; w != nullptr; w = p::GetParent(w))
    if (!p::IsWindowVisible(w) || !p::IsWindowEnabled(w)) return false;
  return window != nullptr;
}

bool IsTabTarget(HWND window) {
  return (p::GetWindowLongPtr(window, p::GWL_STYLE) & p::WS_TABSTOP) != 0 && CanTakeFocus(window);
}

}  // namespace

// With the top bit set only the low byte counts, as the system colour index: 0x8000000F looks up
// index 15. Otherwise the low 24 bits are the colour, so 0x000000FF becomes opaque red.
TArgbColor ResolveBoxColor(uint32_t colour) {
  if (colour & kSystemColorBit) return SysColor32(static_cast<int>(colour & 0xFF));
  return ColorRefToColor32(colour & 0xFFFFFF, 255);
}

// Forwards a window comes before its children, backwards after them, with the children taken last
// to first. For a top window T with children A (holding A1) and B the orders are T, A, A1, B and
// B, A1, A, T. The found flag is shared by the whole recursion, so it must be false at the first
// call unless the walk is to accept the first match.
HWND FindNextWinControl(HWND control, HWND start, bool backwards, bool& found) {
  if (!backwards) {
    // Tested before the comparison with start, so start itself is passed over in the visit that
    // finds it.
    if (found && IsTabTarget(control)) return control;
    if (control == start) found = true;
    for (HWND child : p::GetChildWindows(control))
      if (HWND next = FindNextWinControl(child, start, false, found)) return next;
    return nullptr;
  }
  // In the reverse order the children of start belong before it, so they are skipped here and the
  // walk goes on with what precedes start.
  if (!found && control == start) {
    found = true;
    return nullptr;
  }
  const std::vector<HWND> children = p::GetChildWindows(control);
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (HWND next = FindNextWinControl(*it, start, true, found)) return next;
  return found && IsTabTarget(control) ? control : nullptr;
}

// --- root frame ----------------------------------------------------------------------------------

void TRootFrameWheel::SetCursor(int32_t kind) {
  // During the synthetic move the pointer is over some other window or the capture is gone, and
  // the cursor shown there is not the tree's to change.
  if (mBox && mBox->RootControl() && mBox->RootControl()->SyntheticMoveDepth() > 0) return;
  TRootFrame::SetCursor(kind);
}

// --- root control --------------------------------------------------------------------------------

TRootControlEx::TRootControlEx(TDrawFrame* frame, TVirtDrawBox* box)
    : TWinHandleRootControl(frame), mBox(box), mKeyRecord(New<TKeyboardDataEx>()) {}

void TRootControlEx::Dispose() {
  if (!mReleased) FreeAndNil(mKeyRecord);
  TWinHandleRootControl::Dispose();
}

void TRootControlEx::Paint(TDrawSurface* surface) {
  if (mBox) mBox->PaintBackground(surface);
}

void TRootControlEx::ClientToScreen(int32_t x, int32_t y, TPoint& point) {
  point = {0, 0};
  HWND window = mBox ? mBox->Handle() : nullptr;
  if (!window || !p::GetParent(window)) return;
  TPoint pt{x, y};
  if (p::ClientToScreen(window, pt)) point = pt;
}

HWND TRootControlEx::WindowHandle() {
  HWND window = mBox ? mBox->Handle() : nullptr;
  if (!window || !p::GetParent(window)) return nullptr;
  return TopLevelOf(window);
}

// Compares top-level windows, so the tree counts as focused in an active form even while another
// control of that form has the keyboard.
bool TRootControlEx::HasFocus() {
  HWND window = mBox ? mBox->Handle() : nullptr;
  return window != nullptr && TopLevelOf(window) == p::GetActiveWindow();
}

void TRootControlEx::UpdateHover() {
  if (mBox) mBox->ResendMouseMove();
}

void TRootControlEx::RefreshTick() {
  TWinHandleRootControl::RefreshTick();
  try {
    const uint32_t now = GetTickMs();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32.
    if (now - mLastHoverCheck < static_cast<uint32_t>(kHoverPeriodMs)) return;
    mLastHoverCheck = now;
    HWND window = mBox ? mBox->Handle() : nullptr;
    TRootFrame* frame = mBox ? mBox->RootFrame() : nullptr;
    if (!window || !frame) return;
    TPoint origin;
    mBox->GetClientOrigin(origin);
    TPoint cursor;
    // Without a cursor position the pointer counts as outside.
    if (!p::GetCursorPos(cursor)) cursor = TPoint{origin.X - 1, origin.Y - 1};
    // Offsets from the client origin. The right and bottom edges are exclusive: in a client area
    // 200 wide, dx 199 is inside and dx 200 is outside.
    const int32_t dx = cursor.X - origin.X, dy = cursor.Y - origin.Y;
    TRect client;
    p::GetClientRect(window, client);
    const bool captured = frame->Mouse()->Captured;
    const bool captureLost = captured && p::GetCapture() != window;
    const bool outside = dx < 0 || dy < 0 || dx >= client.Right || dy >= client.Bottom;
    // Goes on in two cases: the frame believes it has the capture but the window lost it, or there
    // is no capture and the pointer is outside. A drag that leaves the box with the capture intact
    // is left alone.
    if (!captureLost && (captured || !outside)) return;
    // The ticks end before the move is sent. Clearing the flag lets Route start them again with
    // the next mouse message.
    StopRefreshTimer(this);
    mRefreshRunning = false;
    TDepthScope synthetic(mSyntheticMoveDepth);
    frame->SyntheticMouseMove(dx, dy);
  } catch (const std::exception&) {
    // A failing check must not stop the other listeners of the tick; the next mouse message
    // starts the checks again.
  }
}

void TRootControlEx::SettingsChanged() {
  TWinHandleRootControl::SettingsChanged();
  // The settings are read before Invalidate, so the repaint already uses the new values.
  if (auto* styles = dynamic_cast<TWinControlStyles*>(GlobalDefaultStyles())) styles->LoadSystemSettings();
  Invalidate();
}

void TRootControlEx::FocusChanged() {
  TWinHandleRootControl::FocusChanged();
  HWND window = mBox ? mBox->Handle() : nullptr;
  // When the window has the focus already, as after a click or Tab into it, there is nothing to
  // move.
  if (!window || !Focused() || p::GetFocus() == window) return;
  HWND top = TopLevelOf(window);
  // The form's active control follows the tree; a form in the background keeps its focus.
  if (top == window || p::GetActiveWindow() != top || !CanTakeFocus(window)) return;
  p::SetFocus(window);
}

void TRootControlEx::UnhandledKey(TKeyboardData* key) {
  TWinHandleRootControl::UnhandledKey(key);
  // Only a key the tree took as a focus move (Tab, arrows) that found no control moves on.
  if (!key->Handled || FocusedChild() != nullptr) return;
  HWND box = mBox ? mBox->Handle() : nullptr;
  if (!box || !p::GetParent(box)) return;
  const HWND top = TopLevelOf(box);
  // Any of the low four modifier bits reverses the direction.
  const bool backwards = (key->Modifiers & 0x0F) != 0;
  bool found = false;
  // The walk covers the whole form from its top-level window, so the next control may sit in a
  // different parent than the box.
  HWND next = FindNextWinControl(top, box, backwards, found);
  // Past the last one the walk starts again at the other end.
  if (!next) next = FindNextWinControl(top, nullptr, backwards, found);
  // The second walk can come round to the box itself when it is the only tab stop; the focus then
  // stays where it is.
  if (next && next != box) p::SetFocus(next);
}

uint16_t TRootControlEx::KeyMessage(uint8_t modifiers, uint16_t key, uint8_t kind) {
  return DispatchKeyRecord(this, mKeyRecord, modifiers, key, kind, false);
}

void TRootControlEx::WindowFocusChanged(bool focused) {
  if (!focused) {
    SetFocused(false);
    return;
  }
  // The record may still hold the keyboard state of an earlier key, while the questions below are
  // about the keys held now.
  mKeyRecord->Invalidate();
  // With Alt held, Tab is switching windows rather than moving through the form, so the tree takes
  // the focus back as after a click.
  if (mKeyRecord->IsKeyDown(p::VK_TAB) && (mKeyRecord->Modifiers & ssAlt) == 0) {
    // Tabbing in starts at the end the key came from, whatever the tree had focused before.
    SetFocusedChild(nullptr);
    NavigationKind = kNavigateTab;
    FocusNext(mKeyRecord->IsKeyDown(p::VK_LSHIFT) || mKeyRecord->IsKeyDown(p::VK_RSHIFT));
  } else {
    SetFocused(true);
  }
}

// --- box -----------------------------------------------------------------------------------------

TVirtDrawBox::TVirtDrawBox() {
  mEvents = New<TEvents>(this, 16);
  // No window exists yet, so this only sets the style bits that CreateParams reads later.
  SetScrollBars(0);
  mRootFrame = New<TRootFrameWheel>(this);
  // The callbacks hold the box by plain pointer and do not keep it alive.
  TVirtDrawBox* self = this;
  mRootFrame->OnGetAbsolutePos = [self](TRootFrame*, TPoint& point) { self->GetClientOrigin(point); };
  mRootFrame->Surface()->OnDirty = [self] { self->RequestPaint(); };
  mRootFrame->OnCaptureChanged = [self](TRootFrame*, bool captured) { self->CaptureChanged(captured); };
  // The root control owns the frame from here on.
  mRoot = New<TRootControlEx>(mRootFrame, this);
  mRoot->SetTabStop(true);
}

void TVirtDrawBox::Dispose() {
  // Fired first, while the tree and the event list still exist for the listeners.
  FireEvent(kBoxDestroying, nullptr);
  if (TRootControlEx* root = mRoot) {
    if (root->mRefreshRunning) StopRefreshTimer(root);
    // Freeing the controls can dirty the surface or call back into the box. With the callback and
    // both back pointers cleared, such calls find no box instead of one half taken apart.
    mRootFrame->Surface()->OnDirty = nullptr;
    mRootFrame->mBox = nullptr;
    root->mBox = nullptr;
    mRoot = nullptr;
    mRootFrame = nullptr;
    root->Free();
  }
  FreeAndNil(mEvents);
  TVirtScrollBox::Dispose();
}

void TVirtDrawBox::CreateParams(TWndCreateParams& params) {
  TVirtScrollBox::CreateParams(params);
  params.Style |= p::WS_TABSTOP;
}

void TVirtDrawBox::GetClientOrigin(TPoint& point) {
  point = {0, 0};
  HWND window = Handle();
  if (!window || !p::GetParent(window)) return;
  TPoint origin{0, 0};
  if (p::ClientToScreen(window, origin)) point = origin;
}

void TVirtDrawBox::RequestPaint() {
  if (mPaintPending || !mRootFrame || !mRootFrame->Surface()->Dirty()) return;
  // WindowProc raises the same flag while it handles a message, so changes made by handlers post
  // nothing and wait for the repaint at its end. Without a window the flag stays set until the
  // first message has run.
  mPaintPending = true;
  if (HWND window = Handle()) {
    ++PaintRequests;
    p::PostMessage(window, p::WM_USER, 0, 0);
  }
}

void TVirtDrawBox::PaintBackground(TDrawSurface* surface) {
  if (!surface || !mRoot) return;
  surface->FillRect(TRect{0, 0, mRoot->Width(), mRoot->Height()}, ResolveBoxColor(Color));
}

void TVirtDrawBox::CaptureChanged(bool captured) {
  HWND window = Handle();
  if (captured && window) p::SetCapture(window);
  else p::ReleaseCapture();
}

void TVirtDrawBox::WheelInput(uint8_t modifiers, int32_t x, int32_t y, int32_t delta) {
  if (mRootFrame) mRootFrame->MouseInput(modifiers, x, y, delta, kMouseWheel);
}

void TVirtDrawBox::ResendMouseMove() {
  HWND window = Handle();
  // UpdateHover leads here, and a mouse handler may trigger it; the depth check keeps a second
  // mouse dispatch from starting inside the first.
  if (!mRootFrame || !window || !p::GetParent(window) || mMouseDepth > 0) return;
  TDepthScope mouse(mMouseDepth);
  TPoint origin;
  GetClientOrigin(origin);
  mRootFrame->HandleMouseMessage(p::WM_MOUSEMOVE, MouseKeysFromState(mLastMouse.WParam), mLastMouse.LParam, origin,
                                 window);
}

bool TVirtDrawBox::RepaintNow() {
  HWND window = Handle();
  return window && mRootFrame && mRootFrame->RepaintWindow(window);
}

void TVirtDrawBox::SetIMEPosition(int32_t x, int32_t y) { mIMEPosition = TPoint{x, y}; }

void TVirtDrawBox::FireEvent(int32_t code, void* param) {
  if (mEvents) mEvents->Fire(code, param);
}

LRESULT TVirtDrawBox::WindowProc(TWndProcArgs& args) {
  HWND window = args.Window;
  const p::UINT m = args.Msg;
  // A handler may free the box; during its own release (no reference left) there is none to hold.
  TRef<TVirtDrawBox> hold;
  if (RefCount() > 0) hold = TRef<TVirtDrawBox>::Share(this);
  // Also true after SetScrollBars has replaced the window, so listeners can drop what they tied to
  // the old handle.
  if (Handle() && Handle() != mLastHandle) {
    FireEvent(kBoxHandleChanged, nullptr);
    mLastHandle = Handle();
  }
  if (m == p::WM_PAINT && mRootFrame) {
    if (!mReady) return 0;
    // Returns without raising the message depth or building anything: only what the surface
    // already holds is copied.
    mRootFrame->PaintUpdateArea(window);
    ++Paints;
    return 0;
  }
  if (m == p::WM_CREATE) p::SendMessage(window, p::WM_CHANGEUISTATE, p::MakeWParam(p::UIS_INITIALIZE, 0), 0);
  if ((m == p::WM_CREATE || m == p::WM_UPDATEUISTATE) && mRoot && mRoot->OnUIStateChanged) mRoot->OnUIStateChanged();
  if (m == p::WM_WINDOWPOSCHANGED && mRootFrame) {
    TRect client;
    // An empty client area leaves the tree at its last size, and mReady, once set, is not taken
    // back.
    if (p::GetClientRect(window, client) && !IsEmptyRect(client)) {
      const int32_t w = client.Right - client.Left, h = client.Bottom - client.Top;
      mRootFrame->SetBounds(0, 0, w, h);
      mRoot->SetSize(w, h);
      mReady = true;
    }
    // What the tree holds in the form's coordinates (a renderer's region) moved with the window.
    FireEvent(kBoxPlaced, nullptr);
  }
  LRESULT result;
  {
    mPaintPending = true;
    // The destructor lowers the depth on exceptions too; otherwise the box would never again count
    // as outside a message and would stop repainting.
    struct TMessageScope {
      TVirtDrawBox* Box;
      ~TMessageScope() {
        // Paint requests of a nested message wait for the outer one.
        if (--Box->mMessageDepth == 0) Box->mPaintPending = false;
      }
    } scope{this};
    ++mMessageDepth;
    result = Route(args);
  }
  // With one message nested in another the depth runs 1, 2, 1, 0, and only the last step repaints.
  // A posted WM_USER repaints even when nested. The handle is asked again because the message may
  // have destroyed the window.
  if (mReady && Handle() && (mMessageDepth == 0 || m == p::WM_USER)) {
    try {
      RepaintNow();
    } catch (const std::exception&) {
      WndAPI()->MessageBox(nullptr, u"Frame Engine Exception", u"Error", p::MB_ICONERROR);
    }
  }
  // A message sent from inside another one ends while the outer handler may still use what it
  // freed: only the outermost message releases.
  if (p::WindowProcDepth() <= 1) FreeDeferredControls();
  return result;
}

LRESULT TVirtDrawBox::Route(TWndProcArgs& args) {
  HWND window = args.Window;
  const p::UINT m = args.Msg;
  if (mRootFrame && Handle()) {
    if (m == p::WM_SETFOCUS) mRoot->WindowFocusChanged(true);
    else if (m == p::WM_KILLFOCUS) mRoot->WindowFocusChanged(false);
    else if (m == p::WM_CANCELMODE && mMouseDepth > 0) mRootFrame->EndCaptureRequest = true;
    // The range ends at WM_MOUSEWHEEL, so messages numbered above it, such as those of the X
    // buttons, go to the base class.
    if ((m >= p::WM_MOUSEFIRST && m <= p::WM_MOUSEWHEEL) || m == WheelRollMessage()) {
      {
        TDepthScope mouse(mMouseDepth);
        TPoint origin;
        GetClientOrigin(origin);
        mRootFrame->HandleMouseMessage(m, args.WParam, args.LParam, origin, window);
      }
      mLastMouse = TMessage{m, args.WParam, args.LParam, 0};
      // The dispatch may have run a handler that disposed the box, hence the new test of mRoot.
      if (mRoot && !mRoot->mRefreshRunning) {
        StartRefreshTimer(mRoot);
        mRoot->mRefreshRunning = true;
      }
    } else if (m >= p::WM_KEYDOWN && m <= p::WM_SYSDEADCHAR) {
      TMessage message{m, args.WParam, args.LParam, 0};
      // The key goes by reference: KeyMessage answers 0 for a key that a control handled, and the
      // translation sees that value.
      TranslateKeyMessage(window, message, mKeyState, true, [this](TShiftState shift, uint16_t& key, int32_t kind) {
        if (mRoot) key = mRoot->KeyMessage(shift, key, static_cast<uint8_t>(kind));
      });
    }
    // The tree sets the cursor from its mouse moves; default handling would put the class cursor
    // back over the client area.
    if (m == p::WM_SETCURSOR && p::LoWord(static_cast<uintptr_t>(args.LParam)) == p::HTCLIENT) return 1;
    // The tree took the wheel: it never reaches the parents.
    if (m == p::WM_MOUSEWHEEL) return 0;
  }
  return TVirtScrollBox::WindowProc(args);
}

}  // namespace slm
