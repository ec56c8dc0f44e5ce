/*
 * Shows a menu's top-level items as a row of titles and opens their sub-menus as popups. The
 * mouse, F10, Alt with a letter and the arrow keys all lead to OpenMenu, which records the popup
 * and its item in mPopup and mOpenItem. While a popup is open its cover receives the input, and
 * HandleEvent passes on what concerns the bar. The focus holder is remembered when a menu opens
 * and gets the focus back when it closes.
 */
#include "editor/app/menus/MainMenuBar.h"

#include <algorithm>

#include "foundation/core/SysObj2.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {

namespace {

constexpr TArgbColor kBarColour = 0xFFF0F0F0;
constexpr TArgbColor kOpenColour = 0xFFC8D8F0;
constexpr TArgbColor kHotColour = 0xFFDDE6F4;
// Room left of the first title and on either side of each title's text.
constexpr double kBarIndent = 4;
constexpr double kTitlePadding = 8;
constexpr double kBarPadding = 6;

}  // namespace

TMainMenuBar::TMainMenuBar(TDrawFrame* frame, TMenuDesc* mainMenu) : TFrameControl(frame), mMenu(mainMenu) {
  Name = "MainMenuBar";
  // This reference is held until Dispose releases it; a null menu gives a bar without titles.
  if (mMenu) mMenu->AddRef();
  UpdateTitles();
}

// The menu closes first, since an open popup's close callback points at this bar. Leaving the
// parent's handler list then keeps resize events from reaching a disposed object.
void TMainMenuBar::Dispose() {
  CloseMenu();
  if (TFrameControl* parent = Parent()) parent->Events()->RemoveHandler(kCtlAfterResize, this);
  mTitles.clear();
  TMenuDesc* menu = mMenu;
  mMenu = nullptr;
  slm::Free(menu);
  TFrameControl::Dispose();
}

// Drops the mnemonic marks: "Save && E&xit" becomes "Save & Exit". A single & at the very end has
// no letter to mark and is dropped too.
std::u16string TMainMenuBar::TitleText(const std::u16string& caption) {
  std::u16string text;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
    else if (caption[i] == u'&') continue;
    text += caption[i];
  }
  return text;
}

// Gives the letter after the first single &, so "Save && E&xit" yields X, or 0 if there is none.
// Only a to z are raised to capitals, which matches the key codes HandleKey compares with.
char16_t TMainMenuBar::Mnemonic(const std::u16string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != u'&') continue;
    if (caption[i + 1] == u'&') {
      ++i;
      continue;
    }
    const char16_t c = caption[i + 1];
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  }
  return 0;
}

// Titles copy the caption and the disabled state, so this must run again after the menu's items
// change.
void TMainMenuBar::UpdateTitles() {
  for (TTitle& title : mTitles)
    if (title.Caption) title.Caption->Free();
  mTitles.clear();
  for (int32_t i = 0; mMenu && i < mMenu->Count(); ++i) {
    const TMenuItemDesc& item = mMenu->Item(i);
    if (item.Hidden || item.Caption == u"-") continue;
    TTitle title;
    // The index in the menu, not the place in mTitles: if the second of three items is hidden, the
    // titles carry 0 and 2.
    title.Item = i;
    if (TDrawFrame* frame = CreateChildFrame()) {
      title.Caption = AllocFrameCaption(frame);
      title.Caption->Name = "MenuTitle";
      title.Caption->SetAlignment(kCaptionAlignCentre);
      title.Caption->SetCaption(TitleText(item.Caption));
      title.Caption->SetEnabled(!item.Disabled);
    }
    mTitles.push_back(title);
  }
  LayoutTitles();
  Invalidate();
}

// Titles touch without gaps. Unscaled, a first text 30 wide spans 4 to 50, with 8 of padding on
// each side, and the next title starts at 50.
void TMainMenuBar::LayoutTitles() {
  int32_t x = Scale(kBarIndent);
  const int32_t padding = Scale(kTitlePadding);
  for (TTitle& title : mTitles) {
    const int32_t text = title.Caption ? title.Caption->GetPreferredWidth() : 0;
    title.Bounds = TRect{x, 0, x + text + 2 * padding, mHeight};
    if (title.Caption) title.Caption->SetBounds(title.Bounds);
    x = title.Bounds.Right;
  }
}

void TMainMenuBar::AfterResize() {
  TFrameControl::AfterResize();
  LayoutTitles();
}

int32_t TMainMenuBar::GetPreferredHeight(int32_t /*width*/) {
  int32_t text = 0;
  for (const TTitle& title : mTitles)
    if (title.Caption) text = std::max(text, title.Caption->GetPreferredHeight(0));
  // A bar without measurable titles still gets a usable height.
  if (text == 0) text = Scale(16);
  return text + Scale(kBarPadding);
}

void TMainMenuBar::FitToParent() {
  TFrameControl* parent = Parent();
  if (!parent) return;
  SetBounds(TRect{0, 0, parent->Width(), GetPreferredHeight(parent->Width())});
}

void TMainMenuBar::Paint(TDrawSurface* surface) {
  surface->FillRect(TRect{0, 0, mWidth, mHeight}, kBarColour);
  // An open menu's title takes precedence over the one under the pointer; -1 matches no title and
  // lights nothing.
  const int32_t lit = mOpenItem >= 0 ? mOpenItem : mHotItem;
  if (const TTitle* title = TitleOf(lit)) surface->FillRect(title->Bounds, mOpenItem >= 0 ? kOpenColour : kHotColour);
}

const TMainMenuBar::TTitle* TMainMenuBar::TitleOf(int32_t item) const {
  for (const TTitle& title : mTitles)
    if (title.Item == item) return &title;
  return nullptr;
}

TRect TMainMenuBar::TitleRect(int32_t item) const {
  const TTitle* title = TitleOf(item);
  return title ? title->Bounds : TRect{};
}

int32_t TMainMenuBar::ItemAt(int32_t x, int32_t y) const {
  if (y < 0 || y >= mHeight) return -1;
  // The right edge is excluded, so a shared edge belongs to the title on its right. The indent and
  // the space after the last title give -1.
  for (const TTitle& title : mTitles)
    if (x >= title.Bounds.Left && x < title.Bounds.Right) return title.Item;
  return -1;
}

int32_t TMainMenuBar::OpenItem() const { return mPopup ? mOpenItem : -1; }

void TMainMenuBar::MouseEvent(TMouseData* mouse) {
  const int32_t item = ItemAt(mouse->LocalPt.X, mouse->LocalPt.Y);
  if (mouse->Kind == kMouseMove && item != mHotItem) {
    mHotItem = item;
    Invalidate();
  } else if (mouse->Kind == kMouseDown && mouse->Button == kButtonLeft && item >= 0) {
    // Pressing the title of the open menu closes it, so the same title works as a toggle.
    if (item == OpenItem()) CloseMenu();
    else OpenMenu(item);
  }
  TFrameControl::MouseEvent(mouse);
}

void TMainMenuBar::MouseLeave() {
  if (mHotItem >= 0) {
    mHotItem = -1;
    Invalidate();
  }
  TFrameControl::MouseLeave();
}

bool TMainMenuBar::OpenMenu(int32_t item) {
  const TTitle* title = TitleOf(item);
  if (!title || !mMenu) return false;
  TMenuDesc* menu = mMenu->Item(item).SubMenu;
  if (!menu || mMenu->Item(item).Disabled) return false;
  // Called before the check for visible items, so the callback can still show or hide them. It
  // must not rebuild the titles or replace the sub-menu, as both pointers are used afterwards.
  if (OnBeforeOpen) OnBeforeOpen(mMenu->Item(item).Key);
  if (std::none_of(menu->Items.begin(), menu->Items.end(), [](const TMenuItemDesc& i) { return !i.Hidden; }))
    return false;
  // The one open now makes way without reporting here.
  if (TMenuPopup* old = mPopup) {
    mPopup = nullptr;
    old->OnClose = nullptr;
  }
  ClientToScreen(title->Bounds.Left, mHeight, menu->PopupPoint);
  // The keys go to the menu while it is open: the bar's window takes the focus from the panel that
  // had it, which gets it back when the menu closes.
  auto* root = dynamic_cast<TWinHandleRootControl*>(TopControl());
  HWND window = root ? root->WindowHandle() : nullptr;
  // A holder already remembered means the bar is moving from one menu to the next; the first
  // holder is kept, so the focus finally returns to the panel and not to the bar.
  if (window && !mFocusBefore) {
    HWND focused = platform::GetFocus();
    if (focused != window) {
      mFocusBefore = focused;
      platform::SetFocus(window);
    }
  }
  TMenuPopup* popup = ShowMenuPopup(this, menu);
  if (!popup) GiveFocusBack();
  mOpenItem = popup ? item : -1;
  if (popup) WatchPopup(popup);
  Invalidate();
  return popup != nullptr;
}

void TMainMenuBar::WatchPopup(TMenuPopup* popup) {
  mPopup = popup;
  TMainMenuBar* self = this;
  popup->OnClose = [self](TObject* sender) {
    // A close report from a popup that has since been replaced must not clear the state of its
    // successor.
    if (sender != self->mPopup) return;
    self->mPopup = nullptr;
    self->mOpenItem = -1;
    self->GiveFocusBack();
    self->Invalidate();
  };
  // The popup's cover lies over the bar while it is open: the pointer moving along the bar and
  // Left and Right reach the bar through it.
  if (TFrameControl* cover = popup->Cover()) cover->Events()->AddHandlers({kCtlMouse, kCtlKey}, this);
}

void TMainMenuBar::CloseMenu() {
  TMenuPopup* popup = mPopup;
  if (!popup) return;
  // The state is cleared and the callback removed before the close request, so the closing popup
  // cannot report here and repeat the work.
  mPopup = nullptr;
  mOpenItem = -1;
  popup->OnClose = nullptr;
  popup->Cancelled = true;
  popup->RequestClose();
  GiveFocusBack();
  Invalidate();
}

void TMainMenuBar::GiveFocusBack() {
  HWND before = mFocusBefore;
  mFocusBefore = nullptr;
  // The remembered window may have been destroyed while the menu was open.
  if (before && platform::IsWindow(before)) platform::SetFocus(before);
}

void TMainMenuBar::Step(int32_t direction) {
  if (mTitles.empty()) return;
  const int32_t count = static_cast<int32_t>(mTitles.size());
  int32_t at = 0;
  for (int32_t i = 0; i < count; ++i)
    if (mTitles[static_cast<size_t>(i)].Item == mOpenItem) at = i;
  for (int32_t n = 1; n <= count; ++n) {
    // The double remainder keeps the index in range for negative steps: with 3 titles, from 0 with
    // direction -1, it gives 2. Titles that OpenMenu refuses are passed over, and a full round
    // ends at the open one.
    const int32_t next = mTitles[static_cast<size_t>(((at + direction * n) % count + count) % count)].Item;
    if (next == mOpenItem || OpenMenu(next)) return;
  }
}

void TMainMenuBar::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlAfterResize && sender == Parent()) {
    FitToParent();
  } else if (mPopup && sender == mPopup->Cover() && code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    const int32_t item = ItemAt(mouse->LocalPt.X, mouse->LocalPt.Y);
    // Moving within the open title does nothing; without that test each movement would reopen the
    // same menu.
    if (item >= 0 && item != mOpenItem && (mouse->Kind == kMouseMove || mouse->Kind == kMouseDown)) OpenMenu(item);
  } else if (mPopup && sender == mPopup->Cover() && code == kCtlKey) {
    auto* key = static_cast<TKeyboardData*>(param);
    // With a sub-menu open, Left and Right belong to it and not to the bar.
    if (key->Kind == kKeyRecordDown && !key->Handled && !mPopup->SubMenuPopup()) {
      TFrameListItem* row = mPopup->List() ? mPopup->List()->FocusedItem() : nullptr;
      if (key->Key == platform::VK_LEFT) {
        key->Handled = true;
        Step(-1);
      } else if (key->Key == platform::VK_RIGHT && !(row && mPopup->SubMenuOfRow(row->Index))) {
        key->Handled = true;
        Step(1);
      }
    }
  }
  TFrameControl::HandleEvent(sender, code, param);
}

// Returns true only when a menu really opened, so a caller can pass on an unused key. Alt must be
// the sole modifier, and the first title with the letter decides even if its menu cannot open.
bool TMainMenuBar::HandleKey(uint16_t key, TShiftState shift) {
  const TShiftState mods = ShiftStateKeys(shift);
  if (key == platform::VK_F10 && mods == 0) return !mTitles.empty() && OpenMenu(mTitles.front().Item);
  if (mods != ssAlt || !mMenu) return false;
  for (const TTitle& title : mTitles)
    if (Mnemonic(mMenu->Item(title.Item).Caption) == static_cast<char16_t>(key)) return OpenMenu(title.Item);
  return false;
}

// Returns null without a parent or a frame. The parent's resize events keep the bar as wide as the
// parent from then on, until Dispose removes the handler.
TMainMenuBar* CreateMainMenuBar(TFrameControl* parent, TMenuDesc* mainMenu) {
  TDrawFrame* frame = parent ? parent->CreateChildFrame() : nullptr;
  if (!frame) return nullptr;
  auto* bar = New<TMainMenuBar>(frame, mainMenu);
  bar->FitToParent();
  parent->Events()->AddHandlers({kCtlAfterResize}, bar);
  return bar;
}

}  // namespace slm
