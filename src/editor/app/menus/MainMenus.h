// The main window's menus: the main menu with its seven menus, the eight pop-up menus and the
// action list of keyboard commands, every item addressed by its component name (the item's key).
// Captions start empty where the language files caption them. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace slm {

class TMenuDesc;

// Where an item sits: its menu and its index there.
struct TMenuItemRef {
  TMenuDesc* Menu = nullptr;
  int32_t Index = -1;
  explicit operator bool() const { return Menu != nullptr; }
};

// A keyboard command of the action list.
struct TActionDesc {
  std::string Name;
  uint16_t Shortcut = 0;  // the menu shortcut word
  bool Enabled = true;
};

class TMainMenus {
 public:
  // Builds every menu and the action list.
  TMainMenus();
  ~TMainMenus();
  TMainMenus(const TMainMenus&) = delete;
  TMainMenus& operator=(const TMainMenus&) = delete;

  // The main menu: one item per top-level menu, each leading to its sub-menu.
  TMenuDesc* MainMenu() const { return mMain; }
  // A pop-up menu ("PopupMenu2"), the main menu ("MainMenu1") or the sub-menu of an item ("File1",
  // "Sortmodes1"); nil for none.
  TMenuDesc* Menu(std::string_view name) const;
  // The names of the pop-up menus in their order.
  static const std::vector<std::string>& PopupNames();
  // The item's menu and index; empty for an unknown name.
  TMenuItemRef Find(std::string_view name) const;
  // The menus holding the item, outermost first: {"File1"} for "New1", {"PopupMenu1",
  // "SortFiles1"} for "Name3", {"Edit1", "Operationswithfilepanel1"} for "EditFile2".
  std::vector<std::string> MenusOf(std::string_view name) const;
  // Every named item (separators with a name too) in menu order, main menu first.
  std::vector<std::string> ItemNames() const;

  // False for an unknown name. A separator's caption stays "-".
  bool SetCaption(std::string_view name, const std::u16string& caption);
  bool SetEnabled(std::string_view name, bool enabled);
  // A hidden item is left out of its menu; its shortcut still works.
  bool SetVisible(std::string_view name, bool visible);
  bool SetChecked(std::string_view name, bool checked);
  // The default (bold) item of its menu; the menu has at most one.
  bool SetDefault(std::string_view name, bool isDefault);
  // The shortcut word (0 for none).
  bool SetShortcut(std::string_view name, uint16_t word);

  // False, empty or 0 for an unknown name.
  std::u16string Caption(std::string_view name) const;
  bool IsEnabled(std::string_view name) const;
  bool IsVisible(std::string_view name) const;
  bool IsChecked(std::string_view name) const;
  bool IsDefault(std::string_view name) const;
  bool IsSeparator(std::string_view name) const;
  uint16_t Shortcut(std::string_view name) const;
  int32_t Tag(std::string_view name) const;

  // Runs after a caption, shown or enabled state of a main menu's own item changed (its bar shows
  // the titles again).
  std::function<void()> OnTitlesChanged;

  // The action list.
  std::vector<TActionDesc>& Actions() { return mActions; }
  TActionDesc* FindAction(std::string_view name);

 private:
  void Index(TMenuDesc* menu, const std::vector<std::string>& path);
  void TitleChanged(const TMenuItemRef& ref);
  TMenuDesc* mMain = nullptr;
  std::vector<TMenuDesc*> mPopups;
  std::map<std::string, TMenuItemRef, std::less<>> mItems;
  std::map<std::string, std::vector<std::string>, std::less<>> mPaths;
  std::map<std::string, TMenuDesc*, std::less<>> mMenus;
  std::map<std::string, int32_t, std::less<>> mTags;
  std::vector<std::string> mOrder;
  std::vector<TActionDesc> mActions;
};

// The language name a language item stands for; empty for other items and for the hidden ones
// that stand for none.
std::string LanguageOfItem(std::string_view item);

}  // namespace slm
