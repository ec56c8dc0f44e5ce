#include "toolkit/popups/kvMenuPopup.h"

#include <algorithm>

#include "foundation/app/kvApplication.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/kvTimer2.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {

namespace {

constexpr char16_t kSubMenuArrow[] = u"\u25B8";
// Room between a row's caption and its shortcut text.
constexpr int32_t kShortcutGap = 24;

// A menu row: the caption (bold for the menu's default item) and, at the row's right end, the
// shortcut text or the arrow of a sub-menu.
class TMenuRow : public TFrameListItem {
 public:
  TMenuRow(TFrameList* list, int32_t index, const std::u16string& caption, const std::u16string& right, bool bold)
      : TFrameListItem(list, index) {
    Caption()->SetCaption(caption);
    if (bold) {
      TFontParams font;
      font.Style = kFontBold;
      Caption()->SetFontOverride(font, kFontPartStyle);
    }
    if (right.empty()) return;
    if (TDrawFrame* frame = CreateChildFrame()) {
      mRight = AllocFrameCaption(frame);
      mRight->Name = "MenuRowRight";
      mRight->SetAlignment(kCaptionAlignRight);
      mRight->SetCaption(right);
      PlaceRight();
    }
  }
  void ChildRemoved(TFrameControl* child) override {
    if (child == mRight) mRight = nullptr;
    TFrameListItem::ChildRemoved(child);
  }
  void AfterResize() override {
    TFrameListItem::AfterResize();
    PlaceRight();
  }
  int32_t GetPreferredWidth() override {
    return TFrameListItem::GetPreferredWidth() + (mRight ? kShortcutGap + mRight->GetPreferredWidth() : 0);
  }
  // The row of an open sub-menu stays chosen when the pointer leaves it (for the sub-menu).
  void MouseLeave() override {
    if (SubMenuOpen) TFrameControl::MouseLeave();
    else TFrameListItem::MouseLeave();
  }

  bool SubMenuOpen = false;

 protected:
  ~TMenuRow() override = default;

 private:
  void PlaceRight() {
    if (!mRight) return;
    TMargins m;
    GetMargins(m);
    const int32_t right = std::max(mWidth - m.Right, m.Left);
    mRight->SetBounds(TRect{std::max(right - mRight->GetPreferredWidth(), m.Left), m.Top, right,
                            std::max(mHeight - m.Bottom, m.Top)});
  }
  TFrameCaption* mRight = nullptr;
};

// The caption without its access-key marks.
std::u16string RowCaption(const TMenuItemDesc& item) {
  std::u16string text;
  StripAmpersands(item.Caption, text);
  switch (item.CheckKind) {
    case kMenuCheckMark: return u"\u2713 " + text;
    case kMenuCheckedRadio: return u"\u2022 " + text;
    default: return text;
  }
}

// The outermost control of the control's tree: the form it is on.
TFrameControl* FormOf(TFrameControl* control) {
  while (control->Parent()) control = control->Parent();
  return control;
}

// Menus shown by ShowMenuPopup and still open (sub-menus are not).
std::vector<TMenuPopup*>& OpenMenus() {
  static std::vector<TMenuPopup*> open;
  return open;
}

// A menu on its way to the screen. The owner is watched: one that went meanwhile shows nothing.
// Only the last menu requested for a form is shown: a later request releases an earlier one still
// waiting (the user asked again before the first came up).
class TPendingMenu : public TEventHandler {
 public:
  // Takes over the reference to the menu.
  TPendingMenu(TFrameControl* owner, TMenuDesc* menu) : mOwner(owner), mForm(FormOf(owner)), mMenu(menu) {
    owner->Events()->AddHandler(kCtlDestroying, this);
    for (TPendingMenu* other : Waiting())
      if (other->mForm == mForm) other->Release();
    Waiting().push_back(this);
  }
  void Dispose() override {
    std::erase(Waiting(), this);
    Release();
    TEventHandler::Dispose();
  }
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    TEventHandler::HandleEvent(sender, code, param);
    if (code != kCtlDestroying || sender != mOwner) return;
    mOwner = nullptr;
    mForm = nullptr;
    Release();
  }
  void Show() {
    std::erase(Waiting(), this);
    if (mOwner && mMenu) ShowMenuPopup(mOwner, mMenu);
    Release();
  }

 protected:
  ~TPendingMenu() override = default;

 private:
  static std::vector<TPendingMenu*>& Waiting() {
    static std::vector<TPendingMenu*> waiting;
    return waiting;
  }
  void Release() {
    TMenuDesc* menu = mMenu;
    mMenu = nullptr;
    slm::Free(menu);
  }
  TFrameControl* mOwner;
  TFrameControl* mForm;  // compared only
  TMenuDesc* mMenu;
};

// The application's event that shows posted menus, registered once per application.
int32_t gMenuEvent = 0;
uint64_t gMenuEventApp = 0;

void ShowPostedMenu(void*, TObject*, int32_t, void* param) {
  if (auto* pending = dynamic_cast<TPendingMenu*>(static_cast<TObject*>(param))) pending->Show();
}

}  // namespace

TMenuPopup::TMenuPopup(TFrameControl* owner, TMenuDesc* menu) : TPopupMenu(owner, false), mMenu(menu) {
  if (mMenu) mMenu->AddRef();
  TFrameList* list = List();
  if (!list || !mMenu) return;
  list->HotTrack = true;
  list->Events()->AddHandlers({kCtlKey, kCtlFocusedChildChanged}, this);
  list->BeginUpdate();
  for (int32_t i = 0; i < mMenu->Count(); ++i) {
    const TMenuItemDesc& item = mMenu->Item(i);
    if (item.Hidden) continue;
    if (item.Caption == u"-") {
      AddSeparator();
      mItemOfRow.push_back(-1);
      continue;
    }
    const std::u16string right = item.SubMenu ? std::u16string(kSubMenuArrow) : MenuShortcutText(item.Shortcut);
    auto* row = New<TMenuRow>(list, list->Count(), RowCaption(item), right, i == mMenu->MarkedIndex);
    row->Events()->AddHandler(kCtlClick, this);
    row->SetEnabled(!item.Disabled);
    mItemOfRow.push_back(i);
  }
  list->EndUpdate();
}

void TMenuPopup::Dispose() {
  std::erase(OpenMenus(), this);
  StopHoverDelay();
  // An open sub-menu closes when its row goes; it no longer reports here.
  if (TMenuPopup* sub = mSubPopup) {
    mSubPopup = nullptr;
    sub->OnClose = nullptr;
  }
  TMenuDesc* menu = mMenu;
  mMenu = nullptr;
  slm::Free(menu);
  TPopupMenu::Dispose();
}

int32_t TMenuPopup::ItemOfRow(int32_t row) const {
  return row >= 0 && row < static_cast<int32_t>(mItemOfRow.size()) ? mItemOfRow[static_cast<size_t>(row)] : -1;
}

TMenuDesc* TMenuPopup::SubMenuOfRow(int32_t row) const {
  const int32_t item = ItemOfRow(row);
  return item >= 0 && mMenu ? mMenu->Item(item).SubMenu : nullptr;
}

void TMenuPopup::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (code == kCtlClick) {
    // A row that leads to a sub-menu opens it; it is no choice.
    auto* row = dynamic_cast<TFrameListItem*>(sender);
    if (row && row->List == List() && SubMenuOfRow(row->Index)) {
      OpenSubMenu(row);
      return;
    }
  } else if (code == kCtlFocusedChildChanged && sender == List()) {
    // The pointer or the keys moved to another row: the menu's owner may describe it.
    TFrameListItem* row = List()->FocusedItem();
    if (mMenu && IsOpen()) mMenu->HighlightItem(row ? ItemOfRow(row->Index) : -1);
    RowReached(row);
  } else if (code == kCtlKey && sender == List()) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (key->Kind == kKeyRecordDown && key->Key == platform::VK_RIGHT) {
      TFrameListItem* row = List()->FocusedItem();
      if (row && SubMenuOfRow(row->Index)) {
        OpenSubMenu(row);
        key->Handled = true;
      }
    } else if (key->Kind == kKeyRecordDown && key->Key == platform::VK_LEFT && IsSubMenu) {
      Cancelled = true;
      RequestClose();
      key->Handled = true;
    }
  }
  TPopupMenu::HandleEvent(sender, code, param);
}

void TMenuPopup::RowReached(TFrameListItem* row) {
  if (row && row == mHoverRow.Get()) return;  // still resting there
  StopHoverDelay();
  if (!row || !row->IsEnabled() || !SubMenuOfRow(row->Index) || !IsOpen()) return;
  if (mSubPopup && mSubPopup->Owner() == row) return;
  mHoverRow = row;
  mHoverTimer = AddTimerEvent(kSubMenuHoverDelayMs, 0, [this](TObject*) { HoverDelayPassed(); });
}

void TMenuPopup::HoverDelayPassed() {
  TFrameListItem* row = mHoverRow.Get();
  StopHoverDelay();
  // The row may have gone with a rebuild (the holder then answers nil), or the pointer moved on.
  if (!row || row->List != List() || List()->FocusedItem() != row || !IsOpen()) return;
  OpenSubMenu(row);
}

void TMenuPopup::StopHoverDelay() {
  RemoveTimerEvent(mHoverTimer);
  mHoverRow.Reset();
}

void TMenuPopup::OpenSubMenu(TFrameListItem* row) {
  TMenuDesc* sub = SubMenuOfRow(row->Index);
  if (!sub || sub->Count() == 0 || !row->IsEnabled()) return;
  if (mSubPopup && mSubPopup->Owner() == row) return;
  CloseSubMenu();
  // The sub-menu's owner is its row: keys reach it through this menu, and the row going (this
  // menu closing) or losing the focus to another row closes it.
  auto* popup = New<TMenuPopup>(row, sub);
  popup->IsSubMenu = true;
  popup->UpdateSize(0);
  TMenuPopup* self = this;
  popup->OnClose = [self](TObject* sender) { self->SubMenuClosed(static_cast<TMenuPopup*>(sender)); };
  mSubPopup = popup;
  if (auto* menuRow = dynamic_cast<TMenuRow*>(row)) menuRow->SubMenuOpen = true;
  TPoint at;
  row->ClientToScreen(row->Width(), 0, at);
  popup->PopupAt(TRect{at.X, at.Y, at.X, at.Y});
  if (!popup->IsOpen()) {
    mSubPopup = nullptr;
    SubMenuGone(popup);
    popup->OnClose = nullptr;
    popup->Free();
  }
}

void TMenuPopup::SubMenuGone(TMenuPopup* sub) {
  if (auto* row = dynamic_cast<TMenuRow*>(sub->Owner())) row->SubMenuOpen = false;
}

void TMenuPopup::CloseSubMenu() {
  TMenuPopup* sub = mSubPopup;
  if (!sub) return;
  mSubPopup = nullptr;
  SubMenuGone(sub);
  sub->OnClose = nullptr;
  sub->Cancelled = true;
  sub->Close();
}

void TMenuPopup::SubMenuClosed(TMenuPopup* sub) {
  if (sub != mSubPopup) return;
  mSubPopup = nullptr;
  SubMenuGone(sub);
  // A choice there (or further down) ends the whole menu; Esc or Left only the sub-menu.
  if (!sub->Cancelled && (sub->ChosenRow() || sub->mChoiceBelow)) {
    mChoiceBelow = true;
    RequestClose();
  }
}

void TMenuPopup::CloseQuery(uint8_t& answer) {
  TPopupMenu::CloseQuery(answer);
  answer = kCloseFree;
}

void TMenuPopup::Closed() {
  TRef<TMenuPopup> hold = TRef<TMenuPopup>::Share(this);
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Share(mMenu);
  TFrameListItem* chosen = ChosenRow();
  const int32_t item = !Cancelled && chosen ? ItemOfRow(chosen->Index) : -1;
  CloseSubMenu();
  // The parent menu (of a sub-menu) closes first, and the focus is back where it was.
  TPopupMenu::Closed();
  if (item >= 0 && menu && !menu->Item(item).SubMenu) menu->ChooseItem(item);
}

TMenuPopup* ShowMenuPopup(TFrameControl* owner, TMenuDesc* menu, bool above) {
  if (!owner || !menu || menu->Count() == 0) return nullptr;
  // A form shows one menu at a time: the one open there makes way, choosing nothing.
  const std::vector<TMenuPopup*> open = OpenMenus();
  for (TMenuPopup* other : open) {
    if (!other->IsOpen() || !other->Owner() || FormOf(other->Owner()) != FormOf(owner)) continue;
    other->Cancelled = true;
    other->RequestClose();
  }
  auto* popup = New<TMenuPopup>(owner, menu);
  popup->Above = above;
  popup->UpdateSize(0);
  const TPoint at = menu->PopupPoint;
  popup->PopupAt(TRect{at.X, at.Y, at.X, at.Y});
  if (!popup->IsOpen()) {
    popup->Free();
    return nullptr;
  }
  // The frame form holds the popup from here on and frees it when it goes.
  OpenMenus().push_back(popup);
  return popup;
}

TMenuPopup* OpenMenuPopupOver(TFrameControl* control) {
  if (!control) return nullptr;
  for (TMenuPopup* popup : OpenMenus())
    if (popup->IsOpen() && popup->Owner() && FormOf(popup->Owner()) == FormOf(control)) return popup;
  return nullptr;
}

bool PostMenuPopup(TFrameControl* owner, TMenuDesc* menu) {
  TRef<TMenuDesc> held = TRef<TMenuDesc>::Adopt(menu);
  TApplication* app = GetApplication();
  if (!owner || !menu || !app) return false;
  if (gMenuEvent == 0 || gMenuEventApp != app->Serial()) {
    gMenuEvent = app->NewEventID();
    gMenuEventApp = app->Serial();
    app->AddHandler(gMenuEvent, TEventMethod{&ShowPostedMenu, nullptr});
  }
  app->Post(gMenuEvent, New<TPendingMenu>(owner, held.Detach()));
  return true;
}

}  // namespace slm
