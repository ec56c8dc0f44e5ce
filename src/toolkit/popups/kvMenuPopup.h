// Menu descriptions shown by the toolkit itself: TMenuPopup is a popup menu (a list of rows below
// the menu's popup point) made from a TMenuDesc, and PostMenuPopup shows one after the current
// message, as the hosts' PopupMenu does. A chosen row comes back as the menu's choice (ChooseItem)
// once the popup has closed and given the focus back. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "toolkit/popups/kvFramePopup.h"

namespace slm {

class TMenuDesc;

class TMenuPopup : public TPopupMenu {
 public:
  // One row per item: dividers for separators; disabled items, and items that lead to a sub-menu
  // (which is not opened), greyed and never chosen; a check mark or bullet before checked items.
  // Holds a reference to the menu.
  TMenuPopup(TFrameControl* owner, TMenuDesc* menu);
  void Dispose() override;
  // Closes, and answers that the form goes: a menu popup is shown once.
  void CloseQuery(uint8_t& answer) override;
  // Reports the chosen row's item unless the popup was cancelled.
  void Closed() override;

  TMenuDesc* Menu() const { return mMenu; }
  // The menu item of a list row, -1 for none.
  int32_t ItemOfRow(int32_t row) const;

 protected:
  ~TMenuPopup() override = default;

 private:
  TMenuDesc* mMenu;
  std::vector<int32_t> mItemOfRow;
};

// Shows the menu below its popup point over the owner's form (its cover spans the owner) and
// answers the popup, or null (releasing nothing) when it cannot be shown. The popup frees itself
// after it closed.
TMenuPopup* ShowMenuPopup(TFrameControl* owner, TMenuDesc* menu);

// ShowMenuPopup after the current message, posted through the application; takes over one
// reference to the menu in every case. False when there is no application or no owner; an owner
// that goes before the post arrives shows nothing.
bool PostMenuPopup(TFrameControl* owner, TMenuDesc* menu);

}  // namespace slm
