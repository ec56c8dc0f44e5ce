/*
 * Turns a path, a wildcard or a folder with names into a list of existing items, and pops up the
 * shell's menu for them, joined to the host's own menu if there is one. Both menus share one range
 * of identifiers: host commands carry kHostCommandBit and shell commands do not, and the popup's
 * handlers use that bit to send a choice to the right side.
 */
#include "editor/filebrowser/shellmenu/ItemProp.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "editor/controls/menus/winExplorerMenu.h"
#include "foundation/streams/winFileAPI.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
bool Exists(const std::u16string& path) {
  struct stat st {};
  return lstat(SysPath(path).c_str(), &st) == 0;
}

// The host item with the identifier, depth first; false when none has it.
bool FindCommand(TMenuDesc* menu, int32_t command, TMenuDesc*& owner, int32_t& index) {
  // An entry with a submenu is searched but never matched itself, and separators are passed over
  // whatever number they hold. The index found belongs to the owner returned with it, which may be
  // a nested menu.
  for (int32_t i = 0; i < menu->Count(); ++i) {
    TMenuItemDesc& item = menu->Item(i);
    if (item.SubMenu) {
      if (FindCommand(item.SubMenu, command, owner, index)) return true;
    } else if (item.Command == command && item.Caption != u"-") {
      owner = menu;
      index = i;
      return true;
    }
  }
  return false;
}

class TShellItemMenu : public TCommonWinPopupMenu {
 public:
  TShellItemMenu(TFrameControl* owner, TMenuDesc* host, TShellMenu* shell)
      : TCommonWinPopupMenu(owner), mHost(TRef<TMenuDesc>::Share(host)), mShell(TRef<TShellMenu>::Share(shell)) {}

  void BuildMenu(int32_t first, int32_t& last) override {
    TMenuDesc* menu = Menu();
    TRef<TMenuDesc> shell = MakeRef<TMenuDesc>(u"Explorer");
    last = first + mShell->QueryContextMenu(shell.Get(), 0, first, last, CMF_EXPLORE);
    if (!mHost) {
      menu->Assign(shell.Get());
      return;
    }
    menu->Assign(mHost.Get());
    // Marks the host's commands before the shell's submenu is inserted, so the shell's identifiers
    // stay unmarked. InvokeCommand strips the mark and looks the number up in mHost, which has to
    // keep its plain numbers.
    ToggleMenuItemIds(menu);
    menu->Items.insert(menu->Items.begin(), {TMenuItemDesc{u"Explorer"}, TMenuItemDesc{u"-"}});
    menu->SetSubMenu(shell.Detach(), 0);
    // Two entries now stand in front of the host's, so a marked index of 1 becomes 3; a negative
    // index means no mark to move.
    if (mHost->MarkedIndex >= 0) menu->MarkedIndex = mHost->MarkedIndex + 2;
  }

  bool InvokeCommand(int32_t command) override {
    if (mHost && (command & kHostCommandBit) != 0) {
      TMenuDesc* owner = nullptr;
      int32_t index = -1;
      if (!FindCommand(mHost.Get(), command & kLastMenuCommand, owner, index)) return false;
      // The choice is made on the host's own menu, not on the copy that was shown.
      owner->ChooseItem(index);
      return true;
    }
    // Menu identifiers start at 1 and the shell's commands at 0, so identifier 5 runs shell
    // command 4.
    return command >= 1 && command <= kLastMenuCommand && mShell->InvokeCommand(command - 1);
  }

  // A file command shows its hint; a host command has none of its own, so the last one goes.
  void MenuSelect(int32_t command) override {
    // Zero stands for no command, so the hint showing stays as it is.
    if (command == 0) return;
    ShowMenuHint(mHost && (command & kHostCommandBit) != 0 ? std::u16string() : ShellCommandHint(mShell.Get(), command - 1));
  }

 protected:
  ~TShellItemMenu() override = default;

 private:
  TRef<TMenuDesc> mHost;
  TRef<TShellMenu> mShell;
};

bool ShowFor(TMenuDesc* host, const std::vector<std::u16string>& items, TFrameControl* owner, const TPoint& at) {
  TRef<TShellMenu> shell;
  if (!owner || !CreateShellMenu(owner, items, shell)) return false;
  TRef<TShellItemMenu> menu = MakeRef<TShellItemMenu>(owner, host, shell.Get());
  menu->Popup(at.X, at.Y);
  return menu->Tracking();
}

}  // namespace

// The bit is flipped, not set, so a second call restores the original numbers. An entry with a
// submenu keeps its own number and only its children change.
void ToggleMenuItemIds(TMenuDesc* menu) {
  if (!menu) return;
  for (TMenuItemDesc& item : menu->Items) {
    if (item.SubMenu) ToggleMenuItemIds(item.SubMenu);
    else item.Command ^= kHostCommandBit;
  }
}

std::vector<std::u16string> ShellItemsForPath(const std::u16string& path) {
  // Trailing slashes would leave the last name empty, so they are cut, but a lone "/" stays.
  std::u16string full = path;
  while (full.size() > 1 && full.back() == u'/') full.pop_back();
  if (full.empty()) return {};
  const size_t slash = full.find_last_of(u'/');
  const std::u16string name = slash == std::u16string::npos ? full : full.substr(slash + 1);
  if (!HasWildcards(name)) return Exists(full) ? std::vector<std::u16string>{full} : std::vector<std::u16string>{};
  const std::u16string folder = slash == std::u16string::npos ? u"." : full.substr(0, slash == 0 ? 1 : slash);
  std::vector<std::u16string> items;
  TFindData data;
  const TSearchHandle search = FileAPI->FindFirst(full, data);
  if (search == kNoSearchHandle) return items;
  do {
    if (!IsDotName(data.Name)) items.push_back((folder == u"/" ? folder : folder + u"/") + data.Name);
  } while (FileAPI->FindNext(search, data));
  FileAPI->FindClose(search);
  // Sorted, so the items do not depend on the order in which the folder lists them.
  std::sort(items.begin(), items.end());
  return items;
}

std::vector<std::u16string> ShellItemsForNames(const std::u16string& folder, const std::vector<std::u16string>& names) {
  std::u16string base = folder;
  while (base.size() > 1 && base.back() == u'/') base.pop_back();
  std::vector<std::u16string> items;
  for (const std::u16string& name : names) {
    // A name with a slash could point outside the folder, so it is skipped along with empty and
    // dot names. The rest keep the caller's order, and names that no longer exist drop out
    // silently.
    if (name.empty() || name.find(u'/') != std::u16string::npos || IsDotName(name)) continue;
    const std::u16string item = (base == u"/" ? base : base + u"/") + name;
    if (Exists(item)) items.push_back(item);
  }
  return items;
}

bool ShowShellItemMenu(TMenuDesc* hostMenu, const std::u16string& path, TFrameControl* owner, bool& flag,
                       int32_t mode, const TPoint& at) {
  (void)mode;
  flag = false;
  // Declared outside the block so that the wait cursor ends before the menu opens.
  std::vector<std::u16string> items;
  {
    TWaitCursorScope wait;  // a wildcard may list a large folder
    items = ShellItemsForPath(path);
  }
  return ShowFor(hostMenu, items, owner, at);
}

bool ShowShellItemsMenu(TMenuDesc* hostMenu, const std::u16string& folder, const std::vector<std::u16string>& names,
                        bool& flag, int32_t mode, const TPoint& at, TFrameControl* owner) {
  (void)mode;
  flag = false;
  return ShowFor(hostMenu, ShellItemsForNames(folder, names), owner, at);
}

}  // namespace slm
