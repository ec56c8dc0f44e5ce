/*
 * Holds a form's state and decides which requests reach the native controller and which are only
 * recorded. A setter asks the controller first; when it answers false, the request becomes a
 * TFormUpdate and goes through ApplyFormUpdates, the same entry that window reports use. ApplyOne
 * stores and compares, FireFormEvent announces, and input calls reach subscribers through reusable
 * records. A creator must be registered or passed in before the first form is made. The free
 * functions at the end measure the current cursor and have it chosen again.
 */
#include "toolkit/forms/kvForms.h"

#include <vector>

#include "foundation/app/kvEventList.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"

namespace slm {

TFormControllerCreator DefaultFormControllerCreator = nullptr;

namespace {
int32_t NoCursorFromName(const std::u16string&) { return 0; }
int32_t NoCursorFromImage(TImage*, const TPoint&) { return 0; }
}  // namespace

TFormControllerCreator SetFormControllerCreator(TFormControllerCreator creator) {
  if (DefaultFormControllerCreator) SLM_FAIL("Assertion failure");
  DefaultFormControllerCreator = creator;
  return creator;
}

// Both hooks start on stubs that answer 0, so calling through them needs no nil check before the
// native unit replaces them.
TCursorFromNameHook CursorFromNameHook = &NoCursorFromName;
TCursorFromImageHook CursorFromImageHook = &NoCursorFromImage;

// --- updates -------------------------------------------------------------------------------------

TFormUpdate TFormUpdate::Caption(const std::u16string& text) {
  TFormUpdate u;
  u.Kind = kFormCaption;
  u.Text = text;
  return u;
}
TFormUpdate TFormUpdate::Cursor(int32_t kind) {
  TFormUpdate u;
  u.Kind = kFormCursor;
  u.A = kind;
  return u;
}
TFormUpdate TFormUpdate::Position(int32_t left, int32_t top) {
  TFormUpdate u;
  u.Kind = kFormPosition;
  u.A = left;
  u.B = top;
  return u;
}
TFormUpdate TFormUpdate::Size(int32_t width, int32_t height) {
  TFormUpdate u;
  u.Kind = kFormSize;
  u.A = width;
  u.B = height;
  return u;
}
// The kind must be one whose ApplyOne case reads Flag. With kFormWindowState, say, the flag would
// be ignored and Byte, still 0, would be stored.
TFormUpdate TFormUpdate::Bool(uint8_t kind, bool value) {
  TFormUpdate u;
  u.Kind = kind;
  u.Flag = value;
  return u;
}
TFormUpdate TFormUpdate::Value(uint8_t kind, uint8_t value) {
  TFormUpdate u;
  u.Kind = kind;
  u.Byte = value;
  return u;
}
// For kinds that are their own value: ApplyOne stores true for kFormActive and false for
// kFormInactive without reading another field.
TFormUpdate TFormUpdate::Plain(uint8_t kind) {
  TFormUpdate u;
  u.Kind = kind;
  return u;
}

// --- controller ----------------------------------------------------------------------------------

TFormController::TFormController(TKvForm* form) : mForm(form) {
  SLM_ASSERT(form != nullptr, "TFormController.Create: no form");
}

// Answers from the form's recorded state, so it follows the kFormActive and kFormInactive updates
// rather than asking a window.
bool TFormController::IsActive() { return mForm->Active(); }

// --- form ----------------------------------------------------------------------------------------

TKvForm::TKvForm(TFormControllerCreator creator) {
  if (!creator) creator = DefaultFormControllerCreator;
  SLM_ASSERT(creator != nullptr, "TKvForm.Create: no form controller creator");
  // The event list and bounds record exist before the creator runs, because it receives this form
  // and may already call back; AdjustBounds uses its record without a nil check.
  mEvents = New<TEventList>();
  mAdjustRecord = New<TAdjustBoundsData>();
  // C++ runs no destructor for an object whose constructor throws, so Dispose cannot be relied on
  // and the members are freed here.
  try {
    mController = creator(this);
    SLM_ASSERT(mController != nullptr, "TKvForm.Create: no form controller");
    mController->GetDefaultBounds(mBounds);
  } catch (...) {
    // A form that cannot be made leaves nothing behind.
    FreeAndNil(mController);
    FreeAndNil(mEvents);
    FreeAndNil(mAdjustRecord);
    throw;
  }
}

void TKvForm::Dispose() {
  // Fired while everything is still in place, so subscribers can read the state and use the
  // controller one last time.
  Fire(kFormDestroying, nullptr);
  // The controller goes before the event list, so events fired while it is torn down still find
  // the list. Once the list is nil, Fire does nothing.
  FreeAndNil(mController);
  FreeAndNil(mEvents);
  FreeAndNil(mKeyRecord);
  FreeAndNil(mMouseRecord);
  FreeAndNil(mWheelRecord);
  FreeAndNil(mAdjustRecord);
  TRefObject::Dispose();
}

void TKvForm::Fire(int32_t code, void* param) {
  if (mEvents) mEvents->Dispatch(this, code, param);
}

void TKvForm::FireFormEvent(uint8_t kind) {
  // The shift by one leaves code 0 free for kFormDestroying. Kind 3 gives code 4,
  // kFormCaptureChanged: it can be fired here, but ApplyOne rejects it because it changes no
  // stored value.
  Fire(kind + 1, nullptr);
  if (kind == kFormSize) Resized();
}

void TKvForm::AdjustBounds(TRect& rect) {
  // One record serves each call, so a subscriber that needs the rectangle later must copy it.
  mAdjustRecord->Bounds = rect;
  Fire(kFormAdjustBounds, mAdjustRecord);
  rect = mAdjustRecord->Bounds;
}

uint16_t TKvForm::KeyInput(uint8_t modifiers, uint16_t& key, int32_t kind) {
  if (!mKeyRecord) mKeyRecord = New<TKeybordData>();
  mKeyRecord->Modifiers = modifiers;
  mKeyRecord->Key = key;
  mKeyRecord->Kind = kind;
  Fire(kFormKeyInput, mKeyRecord);
  // Copied back so the caller's variable and the result agree; a subscriber that clears the key
  // makes both 0. Mouse and wheel records are not read back.
  key = mKeyRecord->Key;
  return key;
}

void TKvForm::MouseInput(uint8_t shift, int32_t x, int32_t y, int32_t button, uint8_t kind) {
  if (!mMouseRecord) mMouseRecord = New<forms::TMouseData>();
  mMouseRecord->Shift = shift;
  mMouseRecord->X = x;
  mMouseRecord->Y = y;
  mMouseRecord->Button = button;
  mMouseRecord->Kind = kind;
  Fire(kFormMouseInput, mMouseRecord);
}

void TKvForm::WheelInput(uint8_t shift, int32_t x, int32_t y, int32_t steps) {
  if (!mWheelRecord) mWheelRecord = New<TMouseWheelData>();
  mWheelRecord->Shift = shift;
  mWheelRecord->X = x;
  mWheelRecord->Y = y;
  mWheelRecord->Steps = steps;
  Fire(kFormWheelInput, mWheelRecord);
}

bool TKvForm::ApplyOne(const TFormUpdate& u) {
  // Answers whether the value differed, which later decides if an event fires; nothing is fired
  // while storing.
  auto store = [](auto& field, auto value) {
    if (field == value) return false;
    field = value;
    return true;
  };
  switch (u.Kind) {
    case kFormActive: return store(mActive, true);
    case kFormInactive: return store(mActive, false);
    case kFormCaption: return store(mCaption, u.Text);
    case kFormCursor: return store(mCursor, u.A);
    case kFormVisible: return store(mVisible, u.Flag);
    // A move keeps the size: bounds 10,10,110,60 moved to 0,5 become 0,5,100,55.
    case kFormPosition: {
      if (mBounds.Left == u.A && mBounds.Top == u.B) return false;
      const int32_t w = mBounds.Right - mBounds.Left, h = mBounds.Bottom - mBounds.Top;
      mBounds = {u.A, u.B, u.A + w, u.B + h};
      return true;
    }
    case kFormSize: {
      TRect r{mBounds.Left, mBounds.Top, mBounds.Left + u.A, mBounds.Top + u.B};
      return store(mBounds, r);
    }
    case kFormUnowned: return store(mUnowned, u.Flag);
    case kFormStayOnTop: return store(mStayOnTop, u.Flag);
    case kFormWindowState: return store(mWindowState, u.Byte);
    case kFormBorderKind: return store(mBorderKind, u.Byte);
    case kFormBorderIcons: return store(mBorderIcons, u.Byte);
    default: SLM_FAIL("TKvForm.ApplyFormUpdates: not an update"); return false;
  }
}

void TKvForm::ApplyFormUpdates(const TFormUpdate* updates, int32_t count) {
  SLM_ASSERT(count >= 1 && updates != nullptr, "TKvForm.ApplyFormUpdates: no updates");
  std::vector<bool> changed(static_cast<size_t>(count));
  // All values are stored before the first event, so handlers see the final state. Going backwards
  // lets the first of two updates of one kind win: captions "A", "B" over "C" store "B", then "A";
  // both count as changed, and both events show "A".
  for (int32_t i = count - 1; i >= 0; --i) changed[static_cast<size_t>(i)] = ApplyOne(updates[i]);
  // A handler may drop the last outside reference; this one keeps the form alive until the loop
  // ends. The caller's array must stay valid as long, since kinds are read between events.
  TRef<TKvForm> hold = TRef<TKvForm>::Share(this);
  for (int32_t i = 0; i < count; ++i)
    if (changed[static_cast<size_t>(i)]) FireFormEvent(updates[i].Kind);
}

void TKvForm::SetBounds(const TRect& rect) {
  if (mController && mController->SetBounds(rect)) return;
  TRect r = rect;
  AdjustBounds(r);
  // Position is stored first and size second, but the size event, with Resized, fires before the
  // position event. Both events already see the complete new rectangle.
  const TFormUpdate updates[2] = {TFormUpdate::Size(r.Right - r.Left, r.Bottom - r.Top),
                                  TFormUpdate::Position(r.Left, r.Top)};
  ApplyFormUpdates(updates, 2);
}

void TKvForm::SetCaption(const std::u16string& text) {
  // When the controller answers true, nothing is stored here, so Caption() may still give the old
  // text. The setters below work the same way.
  if (!mController->SetCaption(text)) ApplyFormUpdate(TFormUpdate::Caption(text));
}

void TKvForm::SetCursor(int32_t kind) {
  if (!mController->SetCursor(kind)) ApplyFormUpdate(TFormUpdate::Cursor(kind));
}

void TKvForm::SetVisible(bool visible) {
  if (!mController->SetVisible(visible)) ApplyFormUpdate(TFormUpdate::Bool(kFormVisible, visible));
}

void TKvForm::SetUnowned(bool unowned) {
  if (!mController->SetUnowned(unowned)) ApplyFormUpdate(TFormUpdate::Bool(kFormUnowned, unowned));
}

void TKvForm::SetStayOnTop(bool stayOnTop) {
  if (!mController->SetStayOnTop(stayOnTop)) ApplyFormUpdate(TFormUpdate::Bool(kFormStayOnTop, stayOnTop));
}

void TKvForm::SetWindowState(uint8_t state) {
  if (!mController->SetWindowState(state)) ApplyFormUpdate(TFormUpdate::Value(kFormWindowState, state));
}

void TKvForm::SetBorderStyle(uint8_t kind) {
  if (!mController->SetBorderStyle(kind)) ApplyFormUpdate(TFormUpdate::Value(kFormBorderKind, kind));
}

void TKvForm::SetBorderIcons(uint8_t icons) {
  if (!mController->SetBorderIcons(icons)) ApplyFormUpdate(TFormUpdate::Value(kFormBorderIcons, icons));
}

void TKvForm::GetClientRect(TRect& rect) { mController->GetClientRect(rect); }

void TKvForm::GetClientSize(TPoint& size) {
  TRect r;
  GetClientRect(r);
  size = {r.Right - r.Left, r.Bottom - r.Top};
}

void TKvForm::SetClientSize(const TPoint& size) {
  TPoint client;
  GetClientSize(client);
  // The frame's share is the outer size minus the present client size. Outer 100x80 with client
  // 90x60 gives 10x20, so a wanted client of 200x100 asks for 210x120.
  const int32_t extraW = (mBounds.Right - mBounds.Left) - client.X;
  const int32_t extraH = (mBounds.Bottom - mBounds.Top) - client.Y;
  SetBounds(TRect{mBounds.Left, mBounds.Top, mBounds.Left + size.X + extraW, mBounds.Top + size.Y + extraH});
}

void TKvForm::ClientToScreen(const TPoint& point, TPoint& screen) { mController->ClientToScreen(point, screen); }
void TKvForm::Close() { mController->Close(); }

void TKvForm::Minimize() {
  // The state is set before showing, so a hidden form does not first appear in its former state.
  SetWindowState(kWindowMinimized);
  if (!mVisible) Show();
}

void TKvForm::ReleaseCapture() { mController->ReleaseCapture(); }

// --- cursor bounds -------------------------------------------------------------------------------

void GetCursorBounds(TRect& rect) {
  // Emptied first, so each early return below leaves an empty rectangle.
  rect = TRect{};
  int32_t w = 0, h = 0;
  TPoint hot;
  std::vector<uint32_t> pixels;
  if (!platform::GetCursorPixels(platform::GetCursor(), w, h, hot, pixels) || w <= 0 || h <= 0) return;
  // A pixel is visible when it would differ from both black and white backgrounds: alpha above 0.
  int32_t left = w, top = h, right = 0, bottom = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (pixels[static_cast<size_t>(y * w + x)] >> 24) {
        // Right and bottom are exclusive. Visible columns 4..11 and rows 2..9 with hot spot 5,3
        // give 4,2,12,10 and finally -1,-1,7,7.
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  // With no visible pixel the start values stay crossed (left = w, right = 0), and the result
  // remains empty.
  if (left >= right || top >= bottom) return;
  rect = {left - hot.X, top - hot.Y, right - hot.X, bottom - hot.Y};
}

bool GetCursorPosition(TPoint& point) { return platform::GetCursorPos(point); }

void RefreshCursor(HWND window) {
  namespace p = platform;
  TPoint pt;
  TRect r;
  if (!window || !p::GetCursorPos(pt) || !p::GetWindowRect(window, r)) return;
  if (pt.X < r.Left || pt.X >= r.Right || pt.Y < r.Top || pt.Y >= r.Bottom) return;
  // Tested before the hit test, which itself sends a message to the window.
  if (p::GetWindowThreadId(window) != p::GetCurrentThreadId()) return;
  // The child under the pointer chooses, as at a mouse move (a host box's tree sets its own).
  p::LRESULT hit = p::HTCLIENT;
  const HWND target = p::WindowFromPointIn(window, pt, &hit);
  // Another thread's window might be busy: it chooses at the next move.
  if (!target || p::GetWindowThreadId(target) != p::GetCurrentThreadId()) return;
  // WM_SETCURSOR expects the hit code in the low word and the triggering mouse message in the high
  // word; WM_MOUSEMOVE makes it look like an ordinary move.
  p::SendMessage(target, p::WM_SETCURSOR, reinterpret_cast<p::WPARAM>(target),
                 p::MakeLParam(static_cast<int32_t>(hit), static_cast<int32_t>(p::WM_MOUSEMOVE)));
}

}  // namespace slm
