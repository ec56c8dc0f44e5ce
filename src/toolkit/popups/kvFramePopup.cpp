/*
 * Places, shows and closes drop-down windows, and keeps one process-wide mouse hook for as long as
 * a popup is listed. PopupAt computes the rectangle, remembers the focused control, puts the cover
 * over the owner, shows the form and then lists the popup. From then on HandleEvent turns events
 * of the owner, the cover and the popup's root into RequestClose, while PressElsewhere does the
 * same for presses in other windows. CloseQuery leads to Close, which undoes the opening in order:
 * form hidden, cover freed, focus returned, Closed called. A set mCover is what marks a popup as
 * open, so the order in which it is set and cleared matters.
 */
#include "toolkit/popups/kvFramePopup.h"

#include <algorithm>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/popups/kvFrameGradientPanels.h"

namespace slm {

namespace {
constexpr uint8_t kPopupShiftBit = 2;
constexpr uint8_t kPopupAltBit = 4;
constexpr uint8_t kPopupCtrlBit = 8;
constexpr uint16_t kPopupKeyEsc = 27;
constexpr uint16_t kPopupKeyAlt = 18;
constexpr uint16_t kPopupKeyF4 = 0x73;
constexpr uint16_t kPopupKeyF10 = 0x79;
constexpr uint16_t kPopupKeyEnter = 13;
constexpr int32_t kPopupFadeMs = 75;
// The shadow's own colour before the blur; the blur size is a part of the popup's blur setting.
constexpr TArgbColor kShadowInk = 0xA0000000;
constexpr double kShadowBlurDivisor = 2.5;
// The toolkit's global default colour: transparent, so the window under the popup is no shadow.
constexpr TArgbColor kPopupDefaultColour = 0;

// The form layer's monitor list, which start-up fills from the screen.
void FormWorkAreas(std::vector<TRect>& areas) { areas = MonitorWorkAreas(); }

// The popups whose cover is up, oldest first, and the mouse hook that watches presses for them.
std::vector<TPopupForm*>& ListedPopups() {
  static std::vector<TPopupForm*> popups;
  return popups;
}
// The hook that was in place before the popups' own. PressElsewhere passes on to it what it does
// not use, and it is put back when the popups' hook is removed.
platform::TMouseHook gOuterMouseHook;
bool gMouseHookSet = false;
// The release that belongs to a press that closed popups (0 for none): the hook stays until it came.
uint32_t gDroppedRelease = 0;

// Calls that change nothing return at once, so the saved outer hook is never overwritten by the
// popups' own when a second popup opens. When switching off, the hook argument is ignored.
void SetPopupMouseHook(bool on, platform::TMouseHook hook) {
  if (on == gMouseHookSet) return;
  gMouseHookSet = on;
  if (on) gOuterMouseHook = platform::SetMouseHook(std::move(hook));
  else platform::SetMouseHook(std::move(gOuterMouseHook));
}

// Null for a null control, and for a control whose top control is not a window root.
HWND WindowOf(TFrameControl* control) {
  auto* root = control ? dynamic_cast<TWinHandleRootControl*>(control->TopControl()) : nullptr;
  return root ? root->WindowHandle() : nullptr;
}

// The release message of a press or double click; 0 for any other message.
uint32_t ReleaseOf(uint32_t message) {
  // A quick second press can arrive as a double click in place of a plain press, so both map to
  // the same release.
  switch (message) {
    case platform::WM_LBUTTONDOWN:
    case platform::WM_LBUTTONDBLCLK: return platform::WM_LBUTTONUP;
    case platform::WM_RBUTTONDOWN:
    case platform::WM_RBUTTONDBLCLK: return platform::WM_RBUTTONUP;
    case platform::WM_MBUTTONDOWN:
    case platform::WM_MBUTTONDBLCLK: return platform::WM_MBUTTONUP;
    case platform::WM_XBUTTONDOWN:
    case platform::WM_XBUTTONDBLCLK: return platform::WM_XBUTTONUP;
    default: return 0;
  }
}
}  // namespace

TPopupShadowHook PopupShadowHook = nullptr;
TPopupWorkAreasHook PopupWorkAreasHook = &FormWorkAreas;
TPrimaryWorkAreaHook PrimaryWorkAreaHook = &PrimaryWorkArea;
bool (*IsAltF4Hook)(const TKeyboardData* key) = &IsAltF4;
bool (*IsPopupCloseKeyHook)(const TKeyboardData* key, bool popupOpen) = &IsPopupCloseKey;

TRect PlacePopup(const TRect& anchor, int32_t width, int32_t height, bool rightAlign, bool above,
                 const std::vector<TRect>& workAreas, const TRect& primary) {
  // The primary area serves when no monitor contains the anchor's bottom-left corner; otherwise
  // the first match wins.
  TRect work = primary;
  for (const TRect& area : workAreas)
    if (PointInRect(area, anchor.Left, anchor.Bottom)) {
      work = area;
      break;
    }
  int32_t x = rightAlign ? anchor.Right - width : anchor.Left;
  int32_t y = above ? anchor.Top - height : anchor.Bottom;
  // The right edge is tested before the left, so a popup wider than the area ends at its left
  // edge: width 3000 in an area 0 to 1920 gives x = -1080, then 0, and the width is cut to 1920
  // below.
  if (x + width > work.Right) x = work.Right - width;
  if (x < work.Left) x = work.Left;
  // With a work area ending at 1080, an anchor from 1000 to 1030 and a height of 200, y = 1030
  // would end at 1230, so the popup flips to y = 800. If there is no room above either, the next
  // test moves it down to the area's top, where it may cover the anchor.
  if (y + height > work.Bottom) y = anchor.Top - height;
  if (y < work.Top) y = work.Top;
  width = std::min(width, work.Right - work.Left);
  height = std::min(height, work.Bottom - work.Top);
  return TRect{x, y, x + width, y + height};
}

bool IsAltF4(const TKeyboardData* key) {
  // Windows reports AltGr as Ctrl plus Alt, so the Ctrl test keeps AltGr+F4 from counting as
  // Alt+F4.
  return key->Kind == kKeyRecordDown && key->Key == kPopupKeyF4 && (key->Modifiers & kPopupAltBit) &&
         !(key->Modifiers & kPopupCtrlBit);
}

bool IsPopupCloseKey(const TKeyboardData* key, bool popupOpen) {
  // Releasing Alt with no modifier left counts whether or not a popup is open. The other keys
  // depend on the state: Esc for an open popup, F10 without Shift or Alt for a closed one.
  if (key->Kind == kKeyRecordUp && key->Key == kPopupKeyAlt &&
      (key->Modifiers & (kPopupShiftBit | kPopupAltBit | kPopupCtrlBit)) == 0)
    return true;
  if (key->Kind != kKeyRecordDown) return false;
  if (popupOpen) return key->Key == kPopupKeyEsc;
  return key->Key == kPopupKeyF10 && (key->Modifiers & (kPopupShiftBit | kPopupAltBit)) == 0;
}

// --- popup form ----------------------------------------------------------------------------------

namespace {
// Runs while the base class is being initialised, so the owner is checked here before any form is
// made.
TFrameForm* NewPopupFrameForm(TFrameControl* owner, TFormStyle* style) {
  SLM_ASSERT(owner != nullptr, "TPopupForm.Create: no owner");
  TFrameForm* form = CreateFrameFormHook(style ? style : PopupFormStyle());
  SLM_ASSERT(form != nullptr, "TPopupForm.Create: no frame form");
  return form;
}
}  // namespace

TPopupForm::TPopupForm(TFrameControl* owner, bool withShadow, TFormStyle* style)
    : TFormHandler(NewPopupFrameForm(owner, style)),
      mOwner(owner) {
  if (withShadow) {
    ShadowBlur = 10.0;
    ShadowOffset = TPoint{2, 2};
    mShadowForm = CreateFrameFormHook(OverlayFormStyle());
  }
  owner->Events()->AddHandlers({kCtlAfterMove, kCtlAfterResize, kCtlFocusChanged, kCtlDestroying}, this);
  // Virtual calls in a constructor do not reach derived classes, so an override of CreateContent
  // is not run from here.
  TPopupForm::CreateContent();
  if (TRootControl* root = Root()) {
    root->Events()->AddHandlers({kCtlMouse, kCtlAfterResize}, this);
    // Gives the background its first size through FollowRootSize. No cover exists yet, so
    // HandleEvent stops right after that.
    root->Notify(kCtlAfterResize, nullptr);
  }
}

void TPopupForm::Dispose() {
  FreeCover();
  if (mShadowForm) {
    TFrameForm* shadow = mShadowForm;
    // Cleared before the release, so that nothing running during it can reach the shadow form
    // through this field.
    mShadowForm = nullptr;
    shadow->Free();
  }
  TFormHandler::Dispose();
}

void TPopupForm::CreateContent() {
  if (!Root()) return;
  mBackground = CreateGradientPanel(Root()->CreateChildFrame(), "BkGround");
  const TGradientStop stops[] = {{0.0f, 0xFFF1F1F1}, {0.5f, 0xFFEAEAEA}, {1.0f, 0xFFCECECE}};
  mBackground->SetGradient(stops, 2);
  mBackground->MouseTransparent = true;
}

void TPopupForm::FollowRootSize() {
  if (mBackground && Root()) mBackground->SetBounds(TRect{0, 0, Root()->Width(), Root()->Height()});
  // A hidden form is skipped, because PopupAt places the shadow itself before showing.
  if (mFrameForm && mShadowForm && mFrameForm->IsVisible()) {
    TRect bounds;
    mFrameForm->GetBounds(bounds);
    UpdateShadow(bounds);
  }
}

void TPopupForm::Listed(bool open) {
  std::vector<TPopupForm*>& popups = ListedPopups();
  const auto at = std::find(popups.begin(), popups.end(), this);
  // Already in the wanted state: listing twice or removing an unlisted popup does nothing, which
  // lets FreeCover call this unconditionally.
  if (open == (at != popups.end())) return;
  if (open) {
    SetPopupMouseHook(true, &TPopupForm::PressElsewhere);
    popups.push_back(this);
  } else {
    popups.erase(at);
    // While a swallowed press still awaits its release the hook must stay, or that release would
    // reach the window under the pointer. PressElsewhere removes the hook later.
    if (popups.empty() && gDroppedRelease == 0) SetPopupMouseHook(false, nullptr);
  }
}

bool TPopupForm::TakesPressesIn(HWND window) const {
  // WindowOf may give null, so without the first test a press with a null window would match such
  // a popup.
  return window != nullptr && (window == WindowOf(Root()) || window == WindowOf(mOwner));
}

// True means the message is swallowed. A left press beside an open menu stores WM_LBUTTONUP in
// gDroppedRelease and closes the menu; the following WM_LBUTTONUP is swallowed too, and with no
// popup listed the hook then goes.
bool TPopupForm::PressElsewhere(HWND window, uint32_t message) {
  // Copied first, because switching the hook off below moves the global away while this call may
  // still have to pass the message on.
  const platform::TMouseHook outer = gOuterMouseHook;
  if (gDroppedRelease != 0 && message == gDroppedRelease) {
    gDroppedRelease = 0;
    if (ListedPopups().empty()) SetPopupMouseHook(false, nullptr);
    return true;
  }
  const uint32_t release = ReleaseOf(message);
  // A new press: a release that never came is awaited no longer.
  if (release != 0 && gDroppedRelease != 0) {
    gDroppedRelease = 0;
    if (ListedPopups().empty()) SetPopupMouseHook(false, nullptr);
  }
  // A copy, since closing a popup erases it from the list being walked.
  std::vector<TPopupForm*> open = ListedPopups();
  const bool elsewhere = release != 0 && !open.empty() &&
                         std::none_of(open.begin(), open.end(), [window](TPopupForm* p) { return p->TakesPressesIn(window); });
  if (!elsewhere) return outer && outer(window, message);
  // Set before the closing starts: the last popup to leave the list looks at it to decide whether
  // the hook stays.
  gDroppedRelease = release;
  // Newest first: a sub-menu goes before the menu it came from.
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    const std::vector<TPopupForm*>& now = ListedPopups();
    // Closing one popup may have closed or destroyed another in the copy, so a pointer is used
    // only while it is still listed.
    if (std::find(now.begin(), now.end(), *it) == now.end()) continue;
    (*it)->Cancelled = true;
    (*it)->RequestClose();
  }
  return true;
}

void TPopupForm::FreeCover() {
  Listed(false);
  if (!mCover) return;
  TFrameImage* cover = mCover;
  // Cleared before the cover is freed, so IsOpen is already false and HandleEvent ignores whatever
  // the release sets off.
  mCover = nullptr;
  cover->Events()->DetachHandler(this);
  cover->Free();
}

void TPopupForm::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFormHandler::HandleEvent(sender, code, param);
  const bool fromOwner = mOwner && sender == mOwner;
  if (code == kCtlDestroying && fromOwner) {
    // No callback is made for a popup that closes because its owner is going.
    OnClose = nullptr;
    Cancelled = true;
    // The focus return lies in the owner's tree, which is going.
    if (mFocusReturn) mFocusReturn->Events()->RemoveHandler(kCtlDestroying, this);
    mFocusReturn = nullptr;
    RequestClose();
    // From here on PopupAt returns without showing anything.
    mOwner = nullptr;
    return;
  }
  if (code == kCtlDestroying && mFocusReturn && sender == mFocusReturn) {
    mFocusReturn = nullptr;
    return;
  }
  if (code == kCtlAfterResize) FollowRootSize();
  // Everything below concerns an open popup only. PopupAt and Close both rely on this test to
  // ignore the focus changes they cause themselves.
  if (!mCover) return;
  if (fromOwner && (code == kCtlFocusChanged || code == kCtlAfterResize || code == kCtlAfterMove)) {
    // The owner losing the focus to its own popup, or getting it back, is no reason to close.
    if (code == kCtlFocusChanged && (mOwner->Focused() || PopupHasWindowFocus())) return;
    RequestClose();
    return;
  }
  if (code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    if (sender == Root()) {
      // Only the left button's release closes from inside the popup, whereas on the cover a press
      // of any button is enough. Wheel and move events close nothing.
      if (mouse->Kind == kMouseUp && mouse->Button == kButtonLeft) RequestClose();
    } else if (sender == mCover) {
      if (mouse->Kind == kMouseDown || mouse->Kind == kMouseUp) RequestClose();
    }
    return;
  }
  if (sender != mCover) return;
  auto* key = static_cast<TKeyboardData*>(param);
  if (code == kCtlKey) {
    // The keyboard focus stays on the cover, so keys reach the popup's controls only through this
    // call.
    if (Root()) Root()->DispatchKey(key);
  } else if (code == kCtlUnhandledKey) {
    // Asked with popupOpen set, so Esc and a released Alt close here and F10 does not.
    if (IsPopupCloseKeyHook(key, true) || IsAltF4Hook(key)) {
      Cancelled = true;
      RequestClose();
    } else if (key->Kind == kKeyRecordDown && key->Key == kPopupKeyEnter && Root()) {
      // A press taken here drops the character it makes, and the popup's list chooses on Enter's
      // character: it gets that now.
      key->Kind = kKeyRecordChar;
      // The flag is reset so that the character starts out as unhandled; the kind is put back
      // afterwards because the record belongs to the sender.
      key->Handled = false;
      Root()->DispatchKey(key);
      key->Kind = kKeyRecordDown;
    }
    // Applies to every key that comes this way, whether it closed the popup or not.
    key->Handled = true;
  }
}

bool TPopupForm::PopupHasWindowFocus() const {
  auto* root = dynamic_cast<TWinHandleRootControl*>(Root());
  HWND window = root ? root->WindowHandle() : nullptr;
  // GetFocus gives null when no window of the thread has the focus, so a popup without a window
  // must not be compared with it.
  return window != nullptr && platform::GetFocus() == window;
}

void TPopupForm::CloseQuery(uint8_t& answer) {
  // The form is hidden and not destroyed, so the same popup can be opened again.
  answer = kCloseHide;
  Close();
}

void TPopupForm::RequestClose() {
  if (mFrameForm) mFrameForm->CloseRequest();
}

void TPopupForm::Close() {
  // A second call finds the form hidden and returns, so Closed runs once for each opening.
  if (!mFrameForm || !mFrameForm->IsVisible()) return;
  // A popup closed while it still fades in keeps no timer running.
  EndFormFade(mFrameForm);
  mFrameForm->SetVisible(false);
  if (mCover) {
    // Must come before the focus goes back: the owner's focus event then finds no cover and asks
    // for no second close.
    FreeCover();
    if (mShadowForm) mShadowForm->SetVisible(false);
    if (TFrameControl* back = mFocusReturn) {
      mFocusReturn = nullptr;
      back->Events()->RemoveHandler(kCtlDestroying, this);
      back->SetFocus();
    }
  }
  // Comes last, so OnClose sees a popup that is no longer open and a focus already returned.
  Closed();
}

void TPopupForm::Closed() {
  if (OnClose) OnClose(this);
}

void TPopupForm::UpdateShadow(const TRect& rect) {
  if (!mShadowForm) return;
  mShadowPlaced = PlaceShadow(rect);
  // A popup already open shows its shadow as soon as it has one, and loses a stale one.
  mShadowForm->SetVisible(mShadowPlaced && mCover != nullptr && mFrameForm && mFrameForm->IsVisible());
}

bool TPopupForm::PlaceShadow(const TRect& rect) {
  // A negative blur, the default without a shadow, means no shadow at all.
  if (ShadowBlur < 0 || !PopupShadowHook) return false;
  const int32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
  if (w <= 0 || h <= 0) return false;
  auto source = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(w, h, FormatA8R8G8B8));
  source->FillRect(TRect{0, 0, w, h}, kShadowInk);
  TDirectBitmap* shadow = PopupShadowHook(source.Get(), ShadowBlur / kShadowBlurDivisor);
  if (!shadow) return false;
  const int32_t width = shadow->Width(), height = shadow->Height();
  // Where the popup lies inside the shadow picture. For a popup 200 wide and a picture 224 wide
  // the margin is 12, and an offset of 2 gives gx = 10: the window starts 10 pixels left of the
  // popup and ends 14 right of it. The same rectangle is cleared in the picture.
  const int32_t gx = (width - w) / 2 - ShadowOffset.X, gy = (height - h) / 2 - ShadowOffset.Y;
  shadow->FillRect(TRect{gx, gy, gx + w, gy + h}, kPopupDefaultColour);
  TImage* image = ImageFromBitmap(shadow, true, u"PopupShadow");
  FrameFormImageHook(mShadowForm, image);
  image->Free();
  mShadowForm->SetBounds(TRect{rect.Left - gx, rect.Top - gy, rect.Left - gx + width, rect.Top - gy + height});
  return true;
}

void TPopupForm::PopupAt(const TRect& anchor) {
  Cancelled = false;
  if (!mFrameForm || !mOwner) return;
  // Opening an already open popup starts afresh: the old cover goes, and neither Closed nor
  // OnClose is called.
  mFrameForm->SetVisible(false);
  FreeCover();
  TRect outer;
  mFrameForm->GetBounds(outer);
  std::vector<TRect> areas;
  PopupWorkAreasHook(areas);
  const TRect placed = PlacePopup(anchor, outer.Right - outer.Left, outer.Bottom - outer.Top, RightAlign, Above,
                                  areas, PrimaryWorkAreaHook());
  mFrameForm->SetBounds(placed);
  UpdateShadow(placed);
  // Finds the innermost focused control, or the owner itself without one. It has to be read before
  // the cover takes the focus.
  TFrameControl* focused = mOwner;
  while (focused->FocusedChild()) focused = focused->FocusedChild();
  // Drops the watch on a control left from an earlier opening, which Close had no chance to
  // release.
  if (mFocusReturn) mFocusReturn->Events()->RemoveHandler(kCtlDestroying, this);
  mFocusReturn = focused;
  focused->Events()->AddHandler(kCtlDestroying, this);
  TFrameImage* cover = CreateFrameImage(mOwner->CreateChildFrame());
  cover->Name = "PopupCover";
  cover->HitAlpha = 0;  // the whole rectangle takes the mouse
  cover->SetBounds(TRect{0, 0, mOwner->Width(), mOwner->Height()});
  cover->Events()->AddHandlers({kCtlMouse, kCtlKey, kCtlUnhandledKey}, this);
  // Focusing the cover may focus the owner too: that is no reason to close.
  cover->SetFocus();
  // Assigned only after the focus call, since HandleEvent ignores owner events while there is no
  // cover.
  mCover = cover;
  ShowFormFaded(mFrameForm, kPopupFadeMs);
  if (mShadowForm && mShadowPlaced) mShadowForm->SetVisible(true);
  Show();
  // Showing can run handlers that close the popup again; one without a cover must not get into the
  // list.
  if (mCover) Listed(true);
}

// --- popup menu ----------------------------------------------------------------------------------

TPopupMenu::TPopupMenu(TFrameControl* owner, bool withShadow) : TPopupForm(owner, withShadow, nullptr) {
  const TRect work = PrimaryWorkAreaHook();
  // Leaves room for the one-pixel border that UpdateSize adds at the top and bottom: a work area
  // 1040 high allows a list of 1038.
  MaxHeight = work.Bottom - work.Top - 2;
  if (!Root()) return;
  mListBox = CreateFrameListBox(Root()->Frame(), "MenuListBox");
  mListBox->SetPosition(1, 1);
  mListBox->SetAutoScrollBars(false);
  mListBox->SetScrollBars(kScrollVert);
  mListBox->SetAutoScrollBars(true);
  mListBox->ListFillsContent = true;
  if (mListBox->Content) mListBox->Content->SetColor(kPopupDefaultColour);
  mList = mListBox->List;
  mList->Name = "MenuList";
  mList->SetColor(kPopupDefaultColour);
  // Makes the list the focused control inside the popup, where the keys forwarded by the cover are
  // dispatched.
  mList->SetFocus();
}

TFrameListItem* TPopupMenu::AddItem(const std::u16string& caption) {
  TFrameListItem* row = mList->AddItem(caption);
  if (row) row->Events()->AddHandler(kCtlClick, this);
  return row;
}

void TPopupMenu::AddSeparator() { mList->InsertDivider(mList->Count(), -1); }

int32_t TPopupMenu::ChosenIndex() const {
  // Reads the present focus, which can differ from the row kept in mChosen.
  TFrameListItem* item = mList ? mList->FocusedItem() : nullptr;
  if (!item || dynamic_cast<TDivItem*>(item)) return -1;
  return item->Index;
}

void TPopupMenu::UpdateSize(int32_t minWidth) {
  if (!mListBox || !Root() || !mFrameForm) return;
  TRect outer;
  mFrameForm->GetBounds(outer);
  const int32_t nonClient = (outer.Right - outer.Left) - Root()->Width();
  // minWidth is meant for the whole window. With an outer width of 206 and a root of 200 the frame
  // takes 6, so a minimum of 150 leaves at least 142 for the list, and 142 + 2 + 6 is 150 again.
  const int32_t width = std::max(mListBox->GetPreferredWidth(), minWidth - nonClient - 2);
  // The height is asked for the final width and capped at MaxHeight; longer lists scroll.
  const int32_t height = std::min(mList->GetPreferredHeight(width), MaxHeight);
  mListBox->SetSize(width, height);
  Root()->SetSize(width + 2, height + 2);
}

void TPopupMenu::SetChosen(TFrameListItem* row) {
  if (row == mChosen) return;
  // Exactly the chosen row is watched, so mChosen is cleared when that row is destroyed. Choosing
  // the same row again returns above and adds no second handler.
  if (mChosen) mChosen->Events()->RemoveHandler(kCtlDestroying, this);
  mChosen = row;
  if (mChosen) mChosen->Events()->AddHandler(kCtlDestroying, this);
}

void TPopupMenu::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The base runs first and may close the menu during this call, which is why mCover is tested
  // again below.
  TPopupForm::HandleEvent(sender, code, param);
  if (code == kCtlClick) {
    auto* row = dynamic_cast<TFrameListItem*>(sender);
    if (row && row->List == mList) {
      // Stored before the close request, because Closed needs it.
      SetChosen(mList->FocusedItem());
      RequestClose();
    }
  } else if (code == kCtlDestroying && mChosen && sender == mChosen) {
    mChosen = nullptr;
  } else if (code == kCtlMouse && mCover && sender == mCover) {
    auto* mouse = static_cast<TMouseData*>(param);
    // The wheel turned over the owner lands on the cover and is handed to the list. The rows then
    // move under a resting pointer, so the hover state is refreshed.
    if (mouse->Kind == kMouseWheel && mListBox) {
      mListBox->MouseEvent(mouse);
      if (Root()) Root()->UpdateHover();
    }
  }
}

void TPopupMenu::Closed() {
  // Puts the focus back on the chosen row before OnClose runs, so ChosenIndex reports that row
  // there even if the focus has moved since the click.
  if (mChosen && mList) mList->SetFocusedChild(mChosen);
  TPopupForm::Closed();
}

}  // namespace slm
