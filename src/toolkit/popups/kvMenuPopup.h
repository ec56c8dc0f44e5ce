// Menu descriptions shown by the toolkit itself: TMenuPopup is a popup menu (a list of rows below
// the menu's popup point) made from a TMenuDesc, and PostMenuPopup shows one after the current
// message, as the hosts' PopupMenu does. A chosen row comes back as the menu's choice (ChooseItem)
// once the popup has closed and given the focus back. Main thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "toolkit/frames/kvRememberedControl.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {

class TMenuDesc;
class TMultiTimerEvent;

// How long a sub-menu's row stays current (the pointer resting on it) before the sub-menu opens.
constexpr int32_t kSubMenuHoverDelayMs = 225;

class TMenuPopup : public TPopupMenu {
 public:
  // One row per item: dividers for separators; disabled items greyed and never chosen; a check
  // mark or bullet before checked items; the menu's marked item in bold; the shortcut's text at
  // the row's right end, or an arrow on a row that leads to a sub-menu. Such a row opens its
  // sub-menu beside it (click, Enter or Right, or once the row stayed current under the pointer
  // or the keys for kSubMenuHoverDelayMs; Left or Esc closes it again), and a choice there closes
  // the whole menu and is reported by the sub-menu. Holds a reference to the menu.
  TMenuPopup(TFrameControl* owner, TMenuDesc* menu);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // Closes, and answers that the form goes: a menu popup is shown once.
  void CloseQuery(uint8_t& answer) override;
  // Closes an open sub-menu, then reports the chosen row's item unless the popup was cancelled.
  void Closed() override;

  TMenuDesc* Menu() const { return mMenu; }
  // The menu item of a list row, -1 for none.
  int32_t ItemOfRow(int32_t row) const;
  // The sub-menu a list row leads to, nil for none.
  TMenuDesc* SubMenuOfRow(int32_t row) const;
  // The open sub-menu, nil for none.
  TMenuPopup* SubMenuPopup() const { return mSubPopup; }

  // Shown from a row of another menu.
  bool IsSubMenu = false;

 protected:
  ~TMenuPopup() override = default;

 private:
  void OpenSubMenu(TFrameListItem* row);
  void CloseSubMenu();
  void SubMenuClosed(TMenuPopup* sub);
  // The pointer or the keys came to a row (nil: to none): a sub-menu's row waits to open it.
  void RowReached(TFrameListItem* row);
  void HoverDelayPassed();
  void StopHoverDelay();
  // Its row no longer holds on to the pointer's choice.
  static void SubMenuGone(TMenuPopup* sub);
  TMenuDesc* mMenu;
  std::vector<int32_t> mItemOfRow;
  TMenuPopup* mSubPopup = nullptr;
  TRememberedControl<TFrameListItem> mHoverRow;  // the sub-menu's row waiting out the delay
  TMultiTimerEvent* mHoverTimer = nullptr;
  bool mChoiceBelow = false;  // closing for a choice made in a sub-menu
};

// Shows the menu below its popup point (above it, its bottom edge there, with above) over the
// owner's form (its cover spans the owner) and answers the popup, or null (releasing nothing) when
// it cannot be shown. A menu open over the same form closes first, choosing nothing. The popup
// frees itself after it closed.
TMenuPopup* ShowMenuPopup(TFrameControl* owner, TMenuDesc* menu, bool above = false);

// The menu ShowMenuPopup opened over the control's form and still open; nil for none.
TMenuPopup* OpenMenuPopupOver(TFrameControl* control);

// ShowMenuPopup after the current message, posted through the application; takes over one
// reference to the menu in every case. A later request for the same form before this one came up
// replaces it (its menu is released then). False when there is no application or no owner; an owner
// that goes before the post arrives shows nothing.
bool PostMenuPopup(TFrameControl* owner, TMenuDesc* menu);

}  // namespace slm
