// The main menu shown as a bar of titles across the top of the window, each opening its menu as a
// toolkit popup below it. A click on a title opens its menu (a click on the open one closes it);
// while one is open, moving the pointer along the bar or Left and Right switch menus; Esc closes;
// F10 opens the first menu and Alt with the underlined letter of a title opens that one. A chosen
// item is reported by its menu (code 13). Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameCaption;
class TMenuDesc;
class TMenuPopup;

class TMainMenuBar : public TFrameControl {
 public:
  // Holds a reference to the main menu (its items lead to the menus).
  TMainMenuBar(TDrawFrame* frame, TMenuDesc* mainMenu);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void Paint(TDrawSurface* surface) override;
  void MouseEvent(TMouseData* mouse) override;
  void MouseLeave() override;
  void AfterResize() override;
  int32_t GetPreferredHeight(int32_t width) override;

  // Titles again from the main menu's visible items (captions changed, items shown or hidden).
  void UpdateTitles();
  // Spans the parent's width at its top, the bar's preferred height high.
  void FitToParent();
  // Opens the menu of the main menu's item below its title; false for a hidden or unknown item
  // or an empty menu.
  bool OpenMenu(int32_t item);
  void CloseMenu();
  TMenuDesc* MainMenu() const { return mMenu; }
  // The main menu's item whose menu is open, -1 for none.
  int32_t OpenItem() const;
  // F10 and Alt+mnemonic; true when the key opened a menu.
  bool HandleKey(uint16_t key, TShiftState shift);
  // The title of the main menu's item in bar coordinates; empty for a hidden item.
  TRect TitleRect(int32_t item) const;
  // The main menu's item under the bar point, -1 for none.
  int32_t ItemAt(int32_t x, int32_t y) const;
  // The title's text: the caption without its "&" marks ("&&" shows one).
  static std::u16string TitleText(const std::u16string& caption);
  // The letter after the caption's single "&" (upper case); 0 for none.
  static char16_t Mnemonic(const std::u16string& caption);

  // Runs before a menu opens, with the item's key (the opening rules).
  std::function<void(const std::string& menu)> OnBeforeOpen;

 protected:
  ~TMainMenuBar() override = default;

 private:
  struct TTitle {
    int32_t Item = -1;
    TRect Bounds;
    TFrameCaption* Caption = nullptr;
  };
  void LayoutTitles();
  void Step(int32_t direction);
  void WatchPopup(TMenuPopup* popup);
  const TTitle* TitleOf(int32_t item) const;
  void GiveFocusBack();
  TMenuDesc* mMenu;
  std::vector<TTitle> mTitles;
  TMenuPopup* mPopup = nullptr;
  int32_t mOpenItem = -1;
  int32_t mHotItem = -1;
  HWND mFocusBefore = nullptr;  // the window that had the keys before a menu opened
};

TMainMenuBar* CreateMainMenuBar(TFrameControl* parent, TMenuDesc* mainMenu);

}  // namespace slm
