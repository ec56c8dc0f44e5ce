// The desktop's file commands as a context menu: TShellMenu is the command set of some files or
// folders (open, show in folder, copy paths, move to the trash, properties), TKvPopupMenu the
// abstract popup, TCommonWinPopupMenu one shown as a toolkit menu at a screen point, and
// TExplorerMenu the file commands of one path on the right click of a control. Main thread only.
//
// Opening goes through the desktop opener's allow-list (ShellExec): each path is handed over as
// one argument, programs and scripts are refused. The trash moves items, it never deletes them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "toolkit/frames/kvRememberedControl.h"

namespace slm {

class TFrameControl;
class TMenuDesc;
class TMenuParams;
class TShellMenu;

// Query flags: the file manager's menu, and its extended verbs (Shift held; the same commands here).
constexpr uint32_t CMF_EXPLORE = 4;
constexpr uint32_t CMF_EXTENDEDVERBS = 0x100;
// The highest command identifier a popup hands out.
constexpr int32_t kLastMenuCommand = 0x7FFF;

// Command offsets of a TShellMenu, in the menu's order.
constexpr int32_t kShellOpen = 0;
constexpr int32_t kShellShowInFolder = 1;
constexpr int32_t kShellCopyPaths = 2;
constexpr int32_t kShellTrash = 3;
constexpr int32_t kShellProperties = 4;
constexpr int32_t kShellCommandCount = 5;

// Shows the properties of the items; the default shows a message box of names, kinds, sizes and
// times. Tests and the editor may replace it.
using TShellPropertiesHook = std::function<void(TFrameControl* owner, const std::vector<std::u16string>& items)>;
TShellPropertiesHook SetShellPropertiesHook(TShellPropertiesHook hook);

// The status line's hint: while a menu row with a file command is highlighted its verb and help
// text joined by "|", empty once the menu closed. The main window fills it; none at start.
using TMenuHintHook = std::function<void(const std::u16string& hint)>;
// Returns the previous hook.
TMenuHintHook SetMenuHintHook(TMenuHintHook hook);
// Passes the hint to the hook, if any.
void ShowMenuHint(const std::u16string& hint);
// The hint of a file command: "verb|help"; empty for an offset the menu does not have.
std::u16string ShellCommandHint(const TShellMenu* menu, int32_t offset);

// Shows the wait cursor while it lives; the previous cursor comes back, also on an exception.
class TWaitCursorScope {
 public:
  TWaitCursorScope();
  ~TWaitCursorScope();
  TWaitCursorScope(const TWaitCursorScope&) = delete;
  TWaitCursorScope& operator=(const TWaitCursorScope&) = delete;

 private:
  uintptr_t mPrevious;
};

class TShellMenu : public TRefObject {
 public:
  // The items are absolute paths of existing files or folders (the callers check).
  TShellMenu(TFrameControl* owner, std::vector<std::u16string> items);

  // Inserts the commands at index (clamped) of the menu with identifiers first + offset; answers
  // the number of identifiers used, 0 (nothing inserted) without items or when they do not fit up
  // to last.
  int32_t QueryContextMenu(TMenuDesc* menu, int32_t index, int32_t first, int32_t last, uint32_t flags);
  // Runs the command of the offset, the first (0) included; false for an unknown offset or when
  // the command failed for any item (the others still ran).
  bool InvokeCommand(int32_t offset);
  // The verb ("open", "showfolder", "copypath", "delete", "properties") or the help text of the
  // offset; false for an unknown one.
  bool GetCommandString(int32_t offset, bool helpText, std::u16string& text) const;

  const std::vector<std::u16string>& Items() const { return mItems; }
  TFrameControl* Owner() const { return mOwner; }

 protected:
  ~TShellMenu() override = default;

 private:
  // Nil once destroyed: the menu may outlive the control it was opened over.
  TRememberedControl<TFrameControl> mOwner;
  std::vector<std::u16string> mItems;
};

// A shell menu for the items (the caller's reference in menu); false, and no menu, without items.
bool CreateShellMenu(TFrameControl* owner, const std::vector<std::u16string>& items, TRef<TShellMenu>& menu);

// The path's attributes can be read and it is a folder.
bool IsDirectoryA(const std::u16string& path);

class TKvPopupMenu : public TRefObject {
 public:
  // Removes and frees item 0 while there are items.
  void Dispose() override;
  virtual TObject* GetItem(int32_t index) {
    (void)index;
    return nullptr;
  }
  virtual int32_t Count() { return 0; }
  virtual void RemoveItem(TObject* item) { (void)item; }
  // Shows the menu at the screen point; the result object (none here).
  virtual TObject* Popup(int32_t x, int32_t y) {
    (void)x;
    (void)y;
    return nullptr;
  }
  virtual void CancelMenu() {}

 protected:
  ~TKvPopupMenu() override = default;
};

// Shown over the owner's form as a toolkit menu. Popup builds it (BuildMenu with identifiers from
// 1 to kLastMenuCommand) and returns once it is open: the menu keeps this object alive until it
// closed, a chosen identifier runs InvokeCommand, then MenuClosed runs. Nothing is shown when the
// menu stays empty or another is being tracked.
class TCommonWinPopupMenu : public TKvPopupMenu {
 public:
  explicit TCommonWinPopupMenu(TFrameControl* owner);
  TObject* Popup(int32_t x, int32_t y) override;
  void CancelMenu() override;
  // Fills Menu() with identifiers from first; last comes in as the highest allowed and goes out as
  // the next free one.
  virtual void BuildMenu(int32_t first, int32_t& last) = 0;
  // Runs under the wait cursor.
  virtual bool InvokeCommand(int32_t command) = 0;
  // The row of the identifier is highlighted (0: a row without one, such as a sub-menu's).
  virtual void MenuSelect(int32_t command) { (void)command; }
  // After the menu closed and the hint was cleared.
  virtual void MenuClosed();

  // The menu while tracking, else nil.
  TMenuDesc* Menu() const;
  bool Tracking() const { return mParams.Get() != nullptr; }
  TFrameControl* Owner() const { return mOwner; }

 protected:
  ~TCommonWinPopupMenu() override;

 private:
  friend class TMenuParams;
  // Nil once destroyed: an open menu shows nothing more for it.
  TRememberedControl<TFrameControl> mOwner;
  TRef<TMenuParams> mParams;
};

class TExplorerMenu : public TCommonWinPopupMenu {
 public:
  // A path that does not exist gives no shell menu: the popup shows nothing.
  TExplorerMenu(TFrameControl* owner, const std::u16string& path);
  void BuildMenu(int32_t first, int32_t& last) override;
  // A command of the shell's range runs with its offset from the first identifier.
  bool InvokeCommand(int32_t command) override;
  // A command of the shell's range shows its hint.
  void MenuSelect(int32_t command) override;

  TShellMenu* ShellMenu() const { return mShellMenu.Get(); }
  int32_t FirstCommand() const { return mFirst; }
  int32_t NextCommand() const { return mNext; }

 protected:
  ~TExplorerMenu() override = default;

 private:
  TRef<TShellMenu> mShellMenu;
  int32_t mFirst = 1;
  int32_t mNext = 1;
};

}  // namespace slm
