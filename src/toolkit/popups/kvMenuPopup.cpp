#include "toolkit/popups/kvMenuPopup.h"

#include "foundation/app/kvApplication.h"
#include "foundation/app/kvEvents.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {

namespace {

std::u16string RowCaption(const TMenuItemDesc& item) {
  switch (item.CheckKind) {
    case kMenuCheckMark: return u"\u2713 " + item.Caption;
    case kMenuCheckedRadio: return u"\u2022 " + item.Caption;
    default: return item.Caption;
  }
}

// A menu on its way to the screen. The owner is watched: one that went meanwhile shows nothing.
class TPendingMenu : public TEventHandler {
 public:
  // Takes over the reference to the menu.
  TPendingMenu(TFrameControl* owner, TMenuDesc* menu) : mOwner(owner), mMenu(menu) {
    owner->Events()->AddHandler(kCtlDestroying, this);
  }
  void Dispose() override {
    TMenuDesc* menu = mMenu;
    mMenu = nullptr;
    slm::Free(menu);
    TEventHandler::Dispose();
  }
  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    TEventHandler::HandleEvent(sender, code, param);
    if (code == kCtlDestroying && sender == mOwner) mOwner = nullptr;
  }
  void Show() {
    if (mOwner && mMenu) ShowMenuPopup(mOwner, mMenu);
  }

 protected:
  ~TPendingMenu() override = default;

 private:
  TFrameControl* mOwner;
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
  list->BeginUpdate();
  for (int32_t i = 0; i < mMenu->Count(); ++i) {
    const TMenuItemDesc& item = mMenu->Item(i);
    if (item.Caption == u"-") {
      AddSeparator();
      mItemOfRow.push_back(-1);
      continue;
    }
    TFrameListItem* row = AddItem(RowCaption(item));
    if (!row) continue;
    row->SetEnabled(!item.Disabled && item.SubMenu == nullptr);
    mItemOfRow.push_back(i);
  }
  list->EndUpdate();
}

void TMenuPopup::Dispose() {
  TMenuDesc* menu = mMenu;
  mMenu = nullptr;
  slm::Free(menu);
  TPopupMenu::Dispose();
}

int32_t TMenuPopup::ItemOfRow(int32_t row) const {
  return row >= 0 && row < static_cast<int32_t>(mItemOfRow.size()) ? mItemOfRow[static_cast<size_t>(row)] : -1;
}

void TMenuPopup::CloseQuery(uint8_t& answer) {
  TPopupMenu::CloseQuery(answer);
  answer = kCloseFree;
}

void TMenuPopup::Closed() {
  TPopupMenu::Closed();
  if (Cancelled || !ChosenRow() || !mMenu) return;
  const int32_t item = ItemOfRow(ChosenIndex());
  if (item >= 0) mMenu->ChooseItem(item);
}

TMenuPopup* ShowMenuPopup(TFrameControl* owner, TMenuDesc* menu) {
  if (!owner || !menu || menu->Count() == 0) return nullptr;
  auto* popup = New<TMenuPopup>(owner, menu);
  popup->UpdateSize(0);
  const TPoint at = menu->PopupPoint;
  popup->PopupAt(TRect{at.X, at.Y, at.X, at.Y});
  if (!popup->IsOpen()) {
    popup->Free();
    return nullptr;
  }
  // The frame form holds the popup from here on and frees it when it goes.
  return popup;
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
