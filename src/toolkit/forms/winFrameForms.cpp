/*
 * Ties a native window to the frame engine. The controller's hooks call WindowHook before a
 * message's default handling, where size, focus, mouse and key messages become input for the root
 * frame, and AfterMessage behind it, where whatever that input made dirty is repainted. The two
 * share mInMessage, which silences further paint requests, and mNesting, which puts off painting
 * while a handler is still on the stack. TWinForm and TWinFrameForm point at each other, and the
 * one disposed first clears both pointers before it frees the other. InstallWinFrameForms must run
 * before the style getters or the frame-form hooks are of use.
 */
#include "toolkit/forms/winFrameForms.h"

#include "foundation/app/kvTimer2.h"
#include "foundation/app/winWndAPI.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"

namespace slm {

namespace p = platform;

namespace {

// Owned by this unit: made in InstallWinFrameForms, freed and set back to null in
// FinalizeWinFrameForms.
TWinFormStyle* gPlainStyle = nullptr;
TWinFormStyle* gPopupStyle = nullptr;
TWinFormStyle* gOverlayStyle = nullptr;
// The hooks found at installation, put back at the end. The create hook is kept just for that; the
// other three are also called as a fallback when this unit cannot serve a form.
TCreateFrameFormHook gPreviousCreate = nullptr;
TFrameFormAlphaHook gPreviousAlpha = nullptr;
TFrameFormImageHook gPreviousImage = nullptr;
TFrameFormProgressHook gPreviousProgress = nullptr;
bool gFrameFormsInstalled = false;

// Raises a counter for the life of the scope, also on exceptions.
struct TCounterScope {
  int32_t& Counter;
  explicit TCounterScope(int32_t& c) : Counter(c) { ++Counter; }
  ~TCounterScope() { --Counter; }
};

// Virtual keys 16 to 18 are Shift, Ctrl and Alt, 91 and 92 the left and right Windows keys.
bool IsModifierKey(p::WPARAM vk) { return (vk >= 16 && vk <= 18) || vk == 91 || vk == 92; }

}  // namespace

// GetKeyState is negative while a key is down. With base 0x0005 (left button and Shift) and just
// Ctrl held now, the answer is 0x0009: the button stays, Shift goes, Ctrl comes.
p::WPARAM MouseKeysFromState(p::WPARAM base) {
  base &= ~static_cast<p::WPARAM>(p::MK_SHIFT | p::MK_CONTROL);
  if (p::GetKeyState(p::VK_SHIFT) < 0) base |= p::MK_SHIFT;
  if (p::GetKeyState(p::VK_CONTROL) < 0) base |= p::MK_CONTROL;
  return base;
}

// --- keyboard record -----------------------------------------------------------------------------

void TWinKeyboardData::GetKeyStates(uint16_t first, int32_t count, bool* flags) {
  if (!mValid) {
    p::GetKeyboardState(mState);
    mValid = true;
  }
  // Bit 0x80 marks a key that is down. With first 250 and count 10 the loop ends after key 255, so
  // flags[0] to flags[5] are written and the other four keep what the caller put there.
  for (int32_t i = 0; i < count && first + i <= 255; ++i) flags[i] = (mState[first + i] & 0x80) != 0;
}

// --- refresh -------------------------------------------------------------------------------------

void TWinRefreshNotifier::Tick() {
  if (!mForm) {
    TTimeRefreshNotifier::Tick();
    return;
  }
  // A listener may free the form. The share is declared before the counter scope and so outlives
  // it; otherwise the scope would lower a counter in freed memory.
  TRef<TWinForm> hold = TRef<TWinForm>::Share(mForm);
  TCounterScope nesting(mForm->mNesting);
  TTimeRefreshNotifier::Tick();
}

// --- root control --------------------------------------------------------------------------------

TWinRootControl::TWinRootControl(TDrawFrame* frame, TWinForm* form)
    : TWinHandleRootControl(frame), mForm(form), mKeyRecord(New<TWinKeyboardData>()) {}

void TWinRootControl::Dispose() {
  if (!mReleased) FreeAndNil(mKeyRecord);
  TWinHandleRootControl::Dispose();
}

void TWinRootControl::SettingsChanged() {
  TWinHandleRootControl::SettingsChanged();
  // The system settings are read again before the repaint, so that the new colours and fonts are
  // in place when the controls draw. Default styles of another type are left alone.
  if (auto* styles = dynamic_cast<TWinControlStyles*>(GlobalDefaultStyles())) styles->LoadSystemSettings();
  Invalidate();
}

void TWinRootControl::GetFont(TFontParams& font) {
  if (mForm && mForm->HasFont()) font = mForm->Font();
  else TWinHandleRootControl::GetFont(font);
}

void TWinRootControl::Paint(TDrawSurface* surface) {
  surface->FillRect(TRect{0, 0, mWidth, mHeight}, SysColor32(p::COLOR_BTNFACE));
}

void TWinRootControl::AfterResize() {
  if (mForm) {
    TPoint client;
    mForm->GetClientSize(client);
    // Sizing runs both ways: WindowHook also sets the root's size from the client area and so
    // lands here. In that case the sizes are already equal, and the comparison stops the window
    // and the root from resizing each other in turn.
    if (client.X != mWidth || client.Y != mHeight) mForm->SetClientSize(TPoint{mWidth, mHeight});
  }
  TWinHandleRootControl::AfterResize();
}

// Turns on the focus cues at the first sign of keyboard use: Alt down, a Tab character without
// modifiers or with modifier bit 2 alone, or an arrow key (37 to 40). The key is judged before the
// inherited handling, which may change the record, and a key already handled does not count.
void TWinRootControl::UnhandledKey(TKeyboardData* key) {
  bool cue = false;
  if (!mCuesShown && !key->Handled) {
    const uint8_t mods = key->Modifiers & 0x0F;
    cue = (key->Kind == kKeyRecordDown && key->Key == 18) ||
          (key->Kind == kKeyRecordChar && key->Key == 9 && (mods == 0 || mods == 2)) ||
          (key->Kind == kKeyRecordDown && key->Key >= 37 && key->Key <= 40);
  }
  TWinHandleRootControl::UnhandledKey(key);
  if (cue && !mCuesShown) {
    // Set before the message is sent, so that a key arriving while it is processed does not send
    // it again. Nothing here clears the flag, so the cues stay on for the life of the root.
    mCuesShown = true;
    if (mForm && mForm->WinController()->HandleAllocated())
      p::SendMessage(mForm->Handle(), p::WM_CHANGEUISTATE, p::MakeWParam(p::UIS_CLEAR, p::UISF_HIDEFOCUS), 0);
  }
}

void TWinRootControl::UpdateHover() {
  if (mForm) mForm->ResendMouseMove();
}

void TWinRootControl::ClientToScreen(int32_t x, int32_t y, TPoint& point) {
  point = {0, 0};
  if (!mForm || !mForm->WinController()->HandleAllocated()) return;
  TPoint pt{x, y};
  if (p::ClientToScreen(mForm->Handle(), pt)) point = pt;
}

TRefreshNotifier* TWinRootControl::CreateRefreshNotifier() { return New<TWinRefreshNotifier>(this, mForm); }

// Without a window there is none to ask (a tree whose window was not made yet shows its cues).
HWND TWinRootControl::WindowHandle() {
  return mForm && mForm->WinController()->HandleAllocated() ? mForm->Handle() : nullptr;
}

uint16_t DispatchKeyRecord(TFrameControl* root, TWinKeyboardData* record, uint8_t modifiers, uint16_t key, uint8_t kind,
                           bool extended) {
  // One record serves all keys of a root, so each field is written anew. Dropping the snapshot
  // makes GetKeyStates read the keyboard as it is for this key.
  record->Handled = false;
  record->Kind = kind;
  record->Modifiers = modifiers;
  record->Key = key;
  record->Extended = extended;
  record->Invalidate();
  // A key handler may free the root together with its record, yet Handled is read after the
  // dispatch; the share keeps the record alive until then.
  TRef<TWinKeyboardData> hold = TRef<TWinKeyboardData>::Share(record);
  root->DispatchKey(record);
  return record->Handled ? 0 : key;
}

uint16_t TWinRootControl::KeyMessage(uint8_t modifiers, uint16_t key, uint8_t kind, bool extended) {
  return DispatchKeyRecord(this, mKeyRecord, modifiers, key, kind, extended);
}

void TWinRootControl::SetWindowFocused(bool focused) {
  if (focused) {
    // Keys may have gone up or down while another window had the focus, so the old snapshot must
    // not be used.
    mKeyRecord->Invalidate();
    SetFocused(true);
  } else {
    SetFocused(false);
  }
}

// --- form ----------------------------------------------------------------------------------------

TWinForm::TWinForm() : TKvForm(&CreateWinFormController) {
  mWinController = static_cast<TWinFormController*>(Controller());
  // Capture follows the root frame instead: OnCaptureChanged below takes and releases it as the
  // controls ask.
  mWinController->AutoCapture = false;
  // Dispose must remove both hooks with the same controller and methods, or messages would still
  // reach a form that is gone.
  HookManager()->AddAnyMessageHook(mWinController, MsgHookMethod<&TWinForm::WindowHook>(this));
  HookManager()->AddAfterMessageHook(mWinController, AfterMsgHookMethod<&TWinForm::AfterMessage>(this));
  mRootFrame = New<TRootFrame>();
  TWinForm* self = this;
  mRootFrame->OnGetAbsolutePos = [self](TRootFrame*, TPoint& point) { self->ClientOrigin(point); };
  mRootFrame->Surface()->OnDirty = [self] { self->RequestPaint(); };
  mRootFrame->OnCaptureChanged = [self](TRootFrame*, bool captured) {
    if (!self->mWinController->HandleAllocated()) return;
    if (captured) p::SetCapture(self->Handle());
    else self->ReleaseCapture();
  };
  mRoot = New<TWinRootControl>(mRootFrame, this);
}

// The timer and the hooks go first, so that neither a tick nor a message enters a form that is
// half taken down.
void TWinForm::Dispose() {
  StopHoverTimer();
  HookManager()->RemoveAnyMessageHook(mWinController, MsgHookMethod<&TWinForm::WindowHook>(this));
  HookManager()->RemoveAfterMessageHook(mWinController, AfterMsgHookMethod<&TWinForm::AfterMessage>(this));
  // Both links are cut before the free: TWinFrameForm::Dispose then finds no form and does not
  // come back here. Destroying covers the other direction, where the frame form is already on its
  // way out.
  if (TWinFrameForm* ff = mFrameForm) {
    mFrameForm = nullptr;
    ff->mForm = nullptr;
    if (!ff->Destroying()) ff->Free();
  }
  // Controls that go away can dirty the surface, which would call RequestPaint on the dying form.
  if (mRootFrame) mRootFrame->Surface()->OnDirty = nullptr;
  // The members are null before the tree is freed, because RequestPaint, HoverTimer and WindowHook
  // test them to learn whether there is still anything to work on.
  if (TWinRootControl* root = mRoot) {
    mRoot = nullptr;
    mRootFrame = nullptr;
    root->mForm = nullptr;
    root->Free();
  }
  TKvForm::Dispose();
}

void TWinForm::CloseQuery(uint8_t& answer) {
  // CloseNow means that CloseRequest already has its answer, so the handler is not asked a second
  // time.
  answer = (!mFrameForm || CloseNow) ? kCloseFree : mFrameForm->CloseAnswer();
}

HWND TWinForm::Handle() { return mWinController->Handle(); }

void TWinForm::SetFont(const TFontParams& font) {
  // Stored before the notification, since the root's GetFont reads both fields when the controls
  // ask for their font.
  mFont = font;
  mHasFont = true;
  if (mRoot) {
    mRoot->NotifyFontChanged();
    mRoot->Invalidate();
  }
}

void TWinForm::ClientOrigin(TPoint& point) { ClientToScreen(TPoint{}, point); }

// mInMessage also stands for a posted request. Three invalidations outside a message post one
// WM_USER: the first sets the flag, the next two return at once, and AfterMessage clears it once
// the posted message has been through. During a message nothing needs posting, as AfterMessage
// paints anyway.
void TWinForm::RequestPaint() {
  if (mInMessage || !mRootFrame || !mRootFrame->Surface()->Dirty() || !mWinController->HandleAllocated()) return;
  mInMessage = true;
  ++PaintRequests;
  p::PostMessage(Handle(), p::WM_USER, 0, 0);
}

void TWinForm::MouseMessage(p::UINT message, p::WPARAM wParam, p::LPARAM lParam) {
  TPoint origin;
  ClientOrigin(origin);
  mLastHandled = mRootFrame->HandleMouseMessage(message, wParam, lParam, origin, Handle());
  mLastMessage = message;
  mLastWParam = wParam;
  mLastLParam = lParam;
  // A position that could not be read becomes a point no pointer can have, so the next hover check
  // does not take the pointer for resting.
  if (!p::GetCursorPos(mHoverPoint)) mHoverPoint = TPoint{INT32_MIN, INT32_MIN};
  if (!mHoverTimer) {
    TWinForm* self = this;
    mHoverTimer = AddTimerEvent(kHoverPeriodMs, 0, [self](TObject*) { self->HoverTimer(); });
  }
}

void TWinForm::StopHoverTimer() { RemoveTimerEvent(mHoverTimer); }

// Finds out that the pointer has left the client area when no mouse message says so. With the
// client origin at (100, 100), a client area of 200 by 150 and the pointer at (320, 180), x is 220
// and lies outside: the frame gets a move to (220, 80), which lets the controls drop their hover,
// and the timer stops.
void TWinForm::HoverTimer() {
  if (!mRootFrame || !mWinController->HandleAllocated()) {
    StopHoverTimer();
    return;
  }
  HWND window = Handle();
  // A window with the capture gets mouse messages from outside its area too, so it needs no check
  // now; the timer runs on for the time after the release.
  if (p::GetCapture() == window) return;
  TPoint cursor;
  TPoint origin;
  ClientOrigin(origin);
  TRect client;
  p::GetClientRect(window, client);
  if (p::GetCursorPos(cursor)) {
    const int32_t x = cursor.X - origin.X, y = cursor.Y - origin.Y;
    if (x >= 0 && y >= 0 && x < client.Right && y < client.Bottom) {
      // A resting pointer stops the checks (an idle program sleeps); the next mouse message
      // starts them again, and leaving the window sends one.
      if (cursor == mHoverPoint) StopHoverTimer();
      mHoverPoint = cursor;
      return;
    }
    mRootFrame->HandleMouseMessage(p::WM_MOUSEMOVE, MouseKeysFromState(mLastWParam), p::MakeLParam(x, y), origin, window);
  } else {
    // The pointer's position is unknown, so a point outside the client area ends the hover.
    mRootFrame->HandleMouseMessage(p::WM_MOUSEMOVE, MouseKeysFromState(mLastWParam), p::MakeLParam(-1, -1), origin, window);
  }
  StopHoverTimer();
}

// Replays the last position so that hover follows controls that moved under a resting pointer.
// Unlike MouseMessage it neither records the message nor starts the timer.
void TWinForm::ResendMouseMove() {
  if (!mRootFrame || !mWinController->HandleAllocated()) return;
  TPoint origin;
  ClientOrigin(origin);
  mRootFrame->HandleMouseMessage(p::WM_MOUSEMOVE, MouseKeysFromState(mLastWParam), mLastLParam, origin, Handle());
}

// True keeps the message from the default processing. mInputCount tells Alt alone from a chord:
// Alt down sets it to 0, F down and F up raise it to 2, so Alt up is a chord's end. With the count
// still 0, Alt up passes on and may open the system menu. Mouse buttons and the wheel count as
// well, through WindowHook.
bool TWinForm::KeyHook(HWND window, TMessage& msg) {
  const p::UINT m = msg.Msg;
  const bool keyMessage = m == p::WM_KEYDOWN || m == p::WM_KEYUP || m == p::WM_SYSKEYDOWN || m == p::WM_SYSKEYUP;
  const uint32_t l = static_cast<uint32_t>(msg.LParam);
  if (keyMessage) {
    const p::WPARAM vk = msg.WParam;
    if (vk != p::VK_MENU) {
      ++mInputCount;
      // Auto-repeat of a held modifier tells the controls nothing new.
      if (m == p::WM_KEYDOWN && (l & p::KF_REPEAT_BIT) && IsModifierKey(vk)) return true;
    } else {
      switch (m) {
        case p::WM_KEYUP: return true;
        case p::WM_SYSKEYDOWN:
          // A repeat returns before the reset below; otherwise it would wipe out the keys counted
          // since Alt went down.
          if (l & p::KF_REPEAT_BIT) return true;
          mInputCount = 0;
          break;
        case p::WM_SYSKEYUP:
          if (mInputCount > 0) {
            // Alt ended a chord (Alt+key, an Alt+keypad code): the controls still see the release,
            // which an edit needs to finish its code, but marked with Alt, so that nothing takes it
            // for Alt pressed alone; the window's default processing (the system menu) never does.
            TMessage chord = msg;
            // The flag goes into a copy, so the caller's message stays as it came. The cast
            // through int32_t widens the value with its sign, as bit 31 is set on a key release.
            chord.LParam = static_cast<p::LPARAM>(static_cast<int32_t>(l | p::KF_ALTDOWN_BIT));
            DispatchKeyMessage(window, chord);
            return true;
          }
          break;
        default: break;
      }
    }
  }
  DispatchKeyMessage(window, msg);
  return false;
}

void TWinForm::DispatchKeyMessage(HWND window, TMessage& msg) {
  const p::UINT m = msg.Msg;
  const bool keyMessage = m == p::WM_KEYDOWN || m == p::WM_KEYUP || m == p::WM_SYSKEYDOWN || m == p::WM_SYSKEYUP;
  const bool extended = keyMessage && (static_cast<uint32_t>(msg.LParam) & p::KF_EXTENDED_BIT) != 0;
  // The key is passed by reference: KeyMessage answers 0 for a handled key, and that 0 is what
  // TranslateKeyMessage finds on return. Without a root the key stays as it is and counts as
  // unhandled.
  TranslateKeyMessage(window, msg, mKeyState, true, [&](TShiftState shift, uint16_t& key, int32_t kind) {
    if (mRoot) key = mRoot->KeyMessage(shift, key, static_cast<uint8_t>(kind), extended);
  });
}

void TWinForm::WindowHook(HWND window, TMessage& msg, bool& handled) {
  const p::UINT m = msg.Msg;
  // Erasing is reported as done, because the root paints its whole area itself and a separate
  // background fill would flicker.
  if (m == p::WM_ERASEBKGND) {
    msg.Result = 1;
    handled = true;
    return;
  }
  if (m == p::WM_MOUSEACTIVATE && NoActivate) {
    msg.Result = p::MA_NOACTIVATE;
    handled = true;
    return;
  }
  if (m == p::WM_NCHITTEST && ClickThrough) {
    msg.Result = p::HTTRANSPARENT;
    handled = true;
    return;
  }
  if (m == p::WM_PAINT) {
    // Until the first usable size has arrived there is nothing laid out to draw, and the message
    // is left to the default.
    if (!mSized || !mRootFrame) return;
    mRootFrame->PaintUpdateArea(window);
    ++Paints;
    msg.Result = 0;
    handled = true;
    return;
  }
  TRef<TWinForm> hold = TRef<TWinForm>::Share(this);
  if (m == p::WM_UPDATEUISTATE && mRoot && mRoot->OnUIStateChanged) mRoot->OnUIStateChanged();
  if (m == p::WM_WINDOWPOSCHANGED && mRootFrame) {
    TRect client;
    // A minimized or empty client area is ignored, so the controls keep their last real layout.
    // The first usable size sets mSized, which both paint paths wait for.
    if (p::GetClientRect(window, client) && !IsEmptyRect(client) && !p::IsIconic(window)) {
      const int32_t w = client.Right - client.Left, h = client.Bottom - client.Top;
      mRootFrame->SetBounds(0, 0, w, h);
      mRoot->SetSize(w, h);
      mRoot->Notify(kCtlAfterMove, nullptr);
      mSized = true;
    }
  }
  // From here until AfterMessage, RequestPaint posts nothing. The counter falls when this method
  // returns, so the message's own AfterMessage finds it at 0, while a message sent from inside a
  // handler finds it raised and leaves the painting to the outer one.
  mInMessage = true;
  TCounterScope nesting(mNesting);
  if (!mRootFrame) return;
  if (m == p::WM_SETFOCUS) mRoot->SetWindowFocused(true);
  else if (m == p::WM_KILLFOCUS) mRoot->SetWindowFocused(false);
  if ((m >= p::WM_MOUSEFIRST && m <= p::WM_MOUSELAST) || m == WheelRollMessage()) {
    // A mere move is not counted: moving the mouse while Alt is held must not turn the release of
    // Alt into a chord.
    if (m != p::WM_MOUSEMOVE) ++mInputCount;
    MouseMessage(m, msg.WParam, msg.LParam);
  } else if (m >= p::WM_KEYFIRST && m <= p::WM_KEYLAST) {
    if (KeyHook(window, msg)) handled = true;
  } else if (m == p::WM_SETCURSOR && p::LoWord(static_cast<uintptr_t>(msg.LParam)) == p::HTCLIENT &&
             p::GetForegroundWindow() == window) {
    // Claims the cursor over the client area, so that the default processing does not replace the
    // one the controls chose.
    msg.Result = 1;
    handled = true;
  }
}

void TWinForm::AfterMessage(HWND window, TMessage& msg) {
  // Matches the early return in WindowHook: a hit test that is passed through has changed nothing.
  if (msg.Msg == p::WM_NCHITTEST && ClickThrough) return;
  TRef<TWinForm> hold = TRef<TWinForm>::Share(this);
  if (mSized && mNesting == 0 && mRootFrame && mRootFrame->Surface()->Dirty()) {
    // A C++ exception must not leave through the window procedure, so a failed repaint ends in a
    // message box.
    try {
      mRootFrame->RepaintWindow(window);
    } catch (const std::exception&) {
      WndAPI()->MessageBox(nullptr, u"Frame Engine Exception", u"Error", p::MB_ICONERROR);
    }
  }
  // Cleared after the repaint, so that a surface dirtied while painting does not post a request of
  // its own.
  if (mNesting == 0) {
    mInMessage = false;
    // A message sent from inside another one (of any window) ends while the outer handler still
    // runs and may use what it freed: only the outermost message releases.
    if (p::WindowProcDepth() <= 1) FreeDeferredControls();
  }
}

// --- frame form ----------------------------------------------------------------------------------

TWinFrameForm::TWinFrameForm(TWinForm* form) : TFrameForm(form->RootControl()), mForm(form) { form->mFrameForm = this; }

void TWinFrameForm::Dispose() {
  // The links are cut first, so that TWinForm::Dispose finds no frame form to free in its turn.
  if (TWinForm* form = mForm) {
    mForm = nullptr;
    form->mFrameForm = nullptr;
    form->Free();
  }
  TFrameForm::Dispose();
}

void TWinFrameForm::SetHandler(TFormHandler* handler) {
  // The call is made for its effect and its handle dropped; it comes before the handler is stored.
  // Passing null leaves the window alone.
  if (handler && mForm) mForm->Handle();
  TFrameForm::SetHandler(handler);
}

bool TWinFrameForm::IsVisible() {
  // The window itself is asked, not the form: SetVisible shows a NoActivate window directly,
  // without telling the form.
  return mForm && mForm->WinController()->HandleAllocated() && p::IsWindowVisible(mForm->Handle());
}

void TWinFrameForm::SetVisible(bool visible) {
  if (!mForm) return;
  if (!mForm->NoActivate) {
    mForm->SetVisible(visible);
    return;
  }
  if (visible) {
    HWND h = mForm->Handle();
    p::WINDOWPLACEMENT wp;
    p::GetWindowPlacement(h, wp);
    const TRect& r = wp.NormalPosition;
    // Shows the window without giving it the focus. SWP_NOMOVE makes the left and top values count
    // for nothing, so just the size is applied, and the null window to insert after puts it on top
    // of its group.
    p::SetWindowPos(h, nullptr, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top,
                    p::SWP_SHOWWINDOW | p::SWP_NOACTIVATE | p::SWP_NOMOVE);
  } else {
    mForm->SetVisible(false);
    // The form was not told when the window was shown, so its own SetVisible may see no change;
    // the window is hidden directly as well.
    if (mForm->WinController()->HandleAllocated()) p::ShowWindow(mForm->Handle(), p::SW_HIDE);
  }
}

void TWinFrameForm::GetCaption(std::u16string& text) { text = mForm ? mForm->Caption() : std::u16string(); }

void TWinFrameForm::SetCaption(const std::u16string& text) {
  if (mForm) mForm->SetCaption(text);
}

uint8_t TWinFrameForm::GetWindowState() { return mForm ? mForm->WindowState() : 0; }

void TWinFrameForm::SetWindowState(uint8_t state) {
  if (mForm) mForm->SetWindowState(state);
}

void TWinFrameForm::GetBounds(TRect& rect) { rect = mForm ? mForm->Bounds() : TRect{}; }

void TWinFrameForm::SetBounds(const TRect& rect) {
  if (!mForm) return;
  const TRect& current = mForm->Bounds();
  // Two empty rectangles count as equal wherever they lie, so no move is made between them.
  if (rect == current || (IsEmptyRect(rect) && IsEmptyRect(current))) return;
  mForm->SetBounds(rect);
}

void TWinFrameForm::CloseRequest() {
  const uint8_t answer = CloseAnswer();
  switch (answer) {
    case kCloseKeep: break;
    case kCloseHide: SetVisible(false); break;
    case kCloseFree:
      if (mForm) {
        // Must be set before Close, because the query that closing raises reads it.
        mForm->CloseNow = true;
        mForm->Close();
      }
      break;
    case kCloseMinimize: SetWindowState(kWindowMinimized); break;
    default: SLM_FAIL("TWinFrameForm.CloseRequest: close answer out of range");
  }
}

bool TWinFrameForm::PaintTo(TDirectBitmap* target, int32_t x, int32_t y) {
  if (!mForm || !mForm->RootFrame() || !target) return false;
  // Copies what the surface holds from its last painting; nothing is repainted first.
  mForm->RootFrame()->Surface()->CopyTo(target, x, y);
  return true;
}

// --- styles and hooks ----------------------------------------------------------------------------

TWinFormStyle* PlainFormStyle() { return gPlainStyle; }
TWinFormStyle* PopupFormStyle() { return gPopupStyle; }
TWinFormStyle* OverlayFormStyle() { return gOverlayStyle; }

TFrameForm* AllocFrameForm(TFormStyle* style) {
  TWinForm* form = New<TWinForm>();
  // A null style or one of another type gives an unowned form with the default border. The
  // settings are made while the form has no window yet, as ExtraExStyle requires.
  if (auto* s = dynamic_cast<TWinFormStyle*>(style)) {
    form->SetBorderStyle(s->BorderKind);
    form->SetUnowned(s->Unowned);
    form->SetStayOnTop(s->StayOnTop);
    form->NoActivate = s->NoActivate;
    form->ClickThrough = s->ClickThrough;
    // The window system learns it too, so that the window never takes the focus.
    if (s->NoActivate)
      form->WinController()->ExtraExStyle = p::WS_EX_NOACTIVATE | (s->ClickThrough ? p::WS_EX_TRANSPARENT : 0u);
  } else {
    form->SetUnowned(true);
  }
  return New<TWinFrameForm>(form);
}

bool FrameFormSetAlpha(TFrameForm* form, uint8_t alpha) {
  auto* ff = dynamic_cast<TWinFrameForm*>(form);
  if (!ff || !ff->Form()) return gPreviousAlpha ? gPreviousAlpha(form, alpha) : false;
  // Full opacity takes the layered style off instead of setting an alpha of 255, and a form
  // without a window needs nothing. A value of 254 still goes the layered way below.
  if (alpha > 254) {
    if (ff->Form()->WinController()->HandleAllocated()) {
      HWND h = ff->Form()->Handle();
      intptr_t ex = p::GetWindowLongPtr(h, p::GWL_EXSTYLE);
      if (ex & p::WS_EX_LAYERED) p::SetWindowLongPtr(h, p::GWL_EXSTYLE, ex & ~static_cast<intptr_t>(p::WS_EX_LAYERED));
    }
    return true;
  }
  HWND h = ff->Form()->Handle();
  const intptr_t ex = p::GetWindowLongPtr(h, p::GWL_EXSTYLE);
  if (!(ex & p::WS_EX_LAYERED)) p::SetWindowLongPtr(h, p::GWL_EXSTYLE, ex | p::WS_EX_LAYERED);
  if (p::SetLayeredWindowAttributes(h, 0, alpha, p::LWA_ALPHA)) return true;
  // A window that cannot be translucent stays as it was.
  if (!(ex & p::WS_EX_LAYERED)) p::SetWindowLongPtr(h, p::GWL_EXSTYLE, ex);
  return false;
}

// Per-pixel alpha of a whole window has no counterpart in the native windows here.
bool LayeredWindowFromImage(HWND, TImage*, int32_t, bool) { return false; }

bool FrameFormLayeredImage(TFrameForm* form, TImage* image) {
  auto* ff = dynamic_cast<TWinFrameForm*>(form);
  // The native attempt answers false, so the result is that of the previous hook, or false where
  // there is none.
  if (ff && ff->Form() && LayeredWindowFromImage(ff->Form()->Handle(), image, 256, false)) return true;
  return gPreviousImage ? gPreviousImage(form, image) : false;
}

bool FrameFormTaskbarProgress(TFrameForm* form, int32_t& kind, double fraction) {
  auto* ff = dynamic_cast<TWinFrameForm*>(form);
  if (!ff || !ff->Form()) return gPreviousProgress ? gPreviousProgress(form, kind, fraction) : false;
  TWinFormController* c = ff->Form()->WinController();
  // Indexed by kind. Kind 3 stores state 4, and a later query turns 4 back into 3; kind 5 stores
  // state 1, which the query's default case covers. Entry 0 is never read, since kind 0 asks
  // instead of setting: it returns the current kind through the reference and ignores fraction.
  static const uint8_t kStates[6] = {0, 0, 2, 4, 8, 1};
  if (kind == 0) {
    switch (c->TaskbarState()) {
      case 0: kind = 1; break;
      case 2: kind = 2; break;
      case 4: kind = 3; break;
      case 8: kind = 4; break;
      default: kind = 5; break;
    }
    return true;
  }
  SLM_ASSERT(kind >= 1 && kind <= 5, "FrameFormTaskbarProgress: kind out of range");
  c->SetTaskbarProgress(kStates[kind], fraction);
  return true;
}

void InstallWinFrameForms() {
  // A second run would save this unit's own functions as the previous hooks, and a foreign form
  // would then send FrameFormSetAlpha calling itself without end.
  if (gFrameFormsInstalled) return;
  gFrameFormsInstalled = true;
  InstallWinFormControllers();
  gPlainStyle = New<TWinFormStyle>(0, true, false, false, false);
  gPopupStyle = New<TWinFormStyle>(4, false, true, true, false);
  gOverlayStyle = New<TWinFormStyle>(0, false, true, true, true);
  gPreviousCreate = CreateFrameFormHook;
  CreateFrameFormHook = &AllocFrameForm;
  gPreviousAlpha = FrameFormAlphaHook;
  FrameFormAlphaHook = &FrameFormSetAlpha;
  gPreviousImage = FrameFormImageHook;
  FrameFormImageHook = &FrameFormLayeredImage;
  gPreviousProgress = FrameFormProgressHook;
  FrameFormProgressHook = &FrameFormTaskbarProgress;
}

// Puts back the hooks saved at installation, whatever has been set since, so units that hooked in
// later must finish first. The hooks go before the styles, so that no form is made through them
// from a freed style.
void FinalizeWinFrameForms() {
  if (!gFrameFormsInstalled) return;
  gFrameFormsInstalled = false;
  CreateFrameFormHook = gPreviousCreate;
  FrameFormAlphaHook = gPreviousAlpha;
  FrameFormImageHook = gPreviousImage;
  FrameFormProgressHook = gPreviousProgress;
  FreeAndNil(gPlainStyle);
  FreeAndNil(gPopupStyle);
  FreeAndNil(gOverlayStyle);
}

}  // namespace slm
