// TExplorerTree: the folder tree of the file pane: the drives, then the desktop, documents,
// pictures and videos folders, each expandable to its subfolders. Nodes (TNodeData, tree items of
// the toolkit) fill lazily: a placeholder child gives a collapsed node its expander; expanding is
// refused and answered by a task that lists the folder on a worker (TThreadExecuter) and fills and
// expands the node on the main thread. One task runs at a time, later ones queue. Expanded folders
// are watched and merged on change. TExplorerTreeMac hides application bundles (names ending in
// ".app"). Main thread only, except the listing.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/services/ThreadExecuter.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameTree2.h"

namespace slm {

class TEventHandler;
class TFolderChangeMonitor;
namespace kxmultitimer {
class TTimerEvent;
}

// 0 when a sorts before b, 1 when equal, 2 when after: first characters by class (end, other
// ASCII by code, "=", digits, letters, then everything from 128), then text runs and digit runs
// (by value, more leading zeros first) in turn.
int CompareNamesLogical(const std::u16string& a, const std::u16string& b, bool ignoreCase);

// A special-folder root.
class TExplorerExtension {
 public:
  explicit TExplorerExtension(int32_t csidl) : mCsidl(csidl) {}
  virtual ~TExplorerExtension() = default;
  // The cached name, else the folder's display name, else the path's last name.
  virtual void GetDisplayName(std::u16string& name);
  // The folder with a trailing "/"; empty when it has none.
  virtual void GetPath(std::u16string& path);
  // No system image list here: -1.
  virtual int32_t GetIconIndex() { return -1; }
  int32_t Csidl() const { return mCsidl; }

 private:
  int32_t mCsidl;
  std::u16string mName;
};

// Unscaled pixels a level is indented by; the row height (before the screen's scaling).
constexpr int32_t kExplorerIndent = 10;
constexpr int32_t kExplorerRowHeight = 20;

// A row of the tree's list: of the tree's height; the selected row keeps a grey background while
// the list has no focus.
class TExplorerRow : public TFrameListItem {
 public:
  TExplorerRow(TFrameList* list, int32_t index) : TFrameListItem(list, index) {}
  int32_t GetPreferredHeight(int32_t width) override;
  void Paint(TDrawSurface* surface) override;
  void GetFont(TFontParams& font) override;
  // The selected row is drawn grey: selected and the list not active.
  bool ShownInactive();

 protected:
  ~TExplorerRow() override = default;
};

// The grey of a selected row while the tree has no focus: the window colour blended towards its
// text colour.
TArgbColor InactiveSelectionColor();

class TNodeData : public TTreeItem {
 public:
  TNodeData(TTreeItem* parent, const std::u16string& caption, const std::u16string& path);
  // Stops watching; frees the extension and the node's list item.
  void Dispose() override;
  // The node is an expander's stand-in, not a folder.
  bool IsPlaceholder() const { return Placeholder; }
  int32_t LevelIndent() const override { return kExplorerIndent; }

  std::u16string Path;
  int32_t IconIndex = -1;
  bool Placeholder = false;
  std::unique_ptr<TExplorerExtension> Extension;  // extension roots only
  TFolderChangeMonitor* Watcher = nullptr;       // owned; while expanded, and for extension roots

 protected:
  ~TNodeData() override = default;
};

struct TFolderItem {
  std::u16string Name;
  std::u16string FullPath;  // the folder's path + name
  int32_t IconIndex = -1;
  bool HasSubfolders = false;
};

// One task of the tree.
class TExplorerParams : public TRefObject {
 public:
  // Releases the node.
  void Dispose() override;
  // Takes a reference on the node, so it outlives its removal from the tree.
  void SetNode(TNodeData* node);

  std::u16string Path;
  TNodeData* Node = nullptr;  // none: found again by path
  std::vector<TFolderItem> Found;
  bool SelectWhenDone = false;
  bool List = true;  // false: only check for a subfolder
  bool HasSubfolders = false;
  bool FlatSearch = false;
  bool Refresh = false;

 protected:
  ~TExplorerParams() override = default;
};

class TExplorerTree {
 public:
  TExplorerTree();
  virtual ~TExplorerTree();
  TExplorerTree(const TExplorerTree&) = delete;
  TExplorerTree& operator=(const TExplorerTree&) = delete;

  // Shows the nodes as items of the list (in a child window of the form); nil unbinds. The list
  // must outlive the tree or be unbound first. The list's focused item is the selection.
  void BindList(TFrameList* list);
  TFrameList* List() const { return mList; }

  // The invisible node above the roots.
  TTreeItem* Root() const { return mRoot; }
  int32_t RootCount() const { return mRoot->ChildCount(); }
  TNodeData* RootNode(int32_t index) const;
  static TNodeData* ChildNode(TTreeItem* node, int32_t index);

  // Drive roots (the drive manager's drives in order), then desktop, documents, pictures, videos.
  void FillRoots();
  // A drive root with its label and path, inserted before the given root (none: appended).
  TNodeData* AddDriveRoot(const std::u16string& drivePath, const std::u16string& label, TNodeData* before);
  // Adds an extension root for the special folder (none when it has no folder here).
  TNodeData* AddExtensionRoot(int32_t csidl);

  // Follows the drive change notifier: a change (re)starts a one-second timer of the shared
  // multi-timer, whose firing runs RefreshDrives.
  void WatchDrives();
  void DrivesChanged();
  // Drive roots whose drive is gone go; a present drive without a root gets one before the first
  // extension root.
  void RefreshDrives();
  // The device-change timer waits.
  bool DriveRefreshPending() const { return mDriveTimer != nullptr; }

  // What a click on the expander or the keyboard asks: a collapsed node is filled by a task (then
  // expanded), an expanded one collapses.
  void ToggleNode(TNodeData* node);
  void Collapse(TNodeData* node);
  // A task listing the node's folder again (its folder changed), merged into its children.
  void RefreshNode(TNodeData* node);

  // The node of a path (trailing "/" or not; case ignored): flat, the first in tree order;
  // otherwise down the chain of ancestors. Nil when missing or hidden under a collapsed node.
  TNodeData* FindNode(const std::u16string& path, bool flat) const;

  TNodeData* Selected() const { return mSelected; }
  // The selected node's path; path stays unchanged without a selection.
  void GetSelectedPath(std::u16string& path) const;
  void Select(TNodeData* node);
  // Selects the folder, or its nearest existing ancestor, filling and expanding the way down.
  void SelectPath(const std::u16string& path);
  std::function<void(TExplorerTree* sender, const std::u16string& path)> OnPathChange;
  // A right click on a folder: it is selected first; then OnContextMenu, when set, gets the path
  // (with its trailing "/"), otherwise the folder's file commands open at the pointer.
  std::function<void(TExplorerTree* sender, const std::u16string& path)> OnContextMenu;
  // The file commands of the folder as a menu at the screen point over the list; false when none
  // opened (no list, a missing folder).
  bool ShowFolderMenu(const std::u16string& path, const TPoint& at);
  // Called after the tree changed its nodes (a task was applied).
  std::function<void(TExplorerTree* sender)> OnChanged;

  // Whether a folder of this name is shown and counts for an expander.
  virtual bool AcceptFolder(const std::u16string& name) const;
  // The same test as a function that holds nothing of the tree: the worker lists with it, so a
  // tree freed while it lists is never reached.
  using TFolderFilter = std::function<bool(const std::u16string& name)>;
  virtual TFolderFilter FolderFilter() const;
  // On the worker: the accepted subfolders of path, sorted logically without case.
  std::vector<TFolderItem> ListSubfolders(const std::u16string& path) const;
  static std::vector<TFolderItem> ListSubfolders(const std::u16string& path, const TFolderFilter& accept);
  // On the worker: the folder has an accepted subfolder.
  bool HasSubfolders(const std::u16string& path) const;
  static bool HasSubfolders(const std::u16string& path, const TFolderFilter& accept);

  // A task runs or waits (tasks wait for good once the main window is closing).
  bool Busy() const { return mExecuter->IsBusy() || !mQueue.empty(); }
  // A listing runs on the worker, or its answer is not handled yet.
  bool Listing() const { return mExecuter->IsBusy(); }

 protected:
  // On the main thread, once a task has finished.
  void TaskDone(TExplorerParams* task);
  void MergeChildren(TNodeData* node, TExplorerParams* task);
  // Before item's subtree goes (below == true: only its children): a selected node in it gives
  // the selection to keeper, so that none is remembered after it was freed.
  void SelectBeforeRemoval(TTreeItem* item, bool below, TNodeData* keeper);

 private:
  void StartTask(TRef<TExplorerParams> task);
  void PerformNext();
  void FillNode(TNodeData* node, TExplorerParams* task);
  TNodeData* NewNode(TTreeItem* parent, const std::u16string& caption, const std::u16string& path);
  TNodeData* AddFolderNode(TTreeItem* parent, const TFolderItem& item);
  void OnNodeExpandChanged(TNodeData* node);
  void StopAllWatching(TTreeItem* parent);
  // Gives every shown node an item of the list, in tree order.
  void SyncList();
  // The list's focus moved: its node becomes the selection.
  void ListFocusChanged();
  void AddPlaceholder(TNodeData* node);
  void StartWatching(TNodeData* node);
  void StopWatching(TNodeData* node);
  bool UnderExtensionRoot(TNodeData* node) const;
  void SetExpanded(TNodeData* node, bool expanded);

  TTreeItem* mRoot;
  TFrameList* mList = nullptr;
  TEventHandler* mDriveHandler = nullptr;
  TEventHandler* mListHandler = nullptr;
  kxmultitimer::TTimerEvent* mDriveTimer = nullptr;
  std::unique_ptr<TThreadExecuter> mExecuter;
  std::deque<TRef<TExplorerParams>> mQueue;
  // Freed with its subtree: every removal goes through SelectBeforeRemoval first.
  TNodeData* mSelected = nullptr;
  bool mFirstSelect = true;
  bool mUserExpansion = true;
};

// The tree of the Mac player's publishing dialog: bundles ("*.app", any case) are no folders.
class TExplorerTreeMac : public TExplorerTree {
 public:
  bool AcceptFolder(const std::u16string& name) const override;
  TFolderFilter FolderFilter() const override;
};

}  // namespace slm
