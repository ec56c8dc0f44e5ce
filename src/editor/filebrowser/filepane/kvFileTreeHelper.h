// TFrameFileTreeHelper: the file pane of the editor's main window. Inside a thin border it holds
// the folder tree on the left, a splitter and the file list on the right. Tree and list are kept on
// one folder once the user's clicks settle; the tree's roots are the shell's drives, links and
// libraries, read again two seconds after the last drive change. The host keeps the settings and
// answers the callbacks. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/filebrowser/foldertree/kvFrameFolderTree.h"
#include "foundation/core/SysObj2.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TFrameFileListHelper;
class TListBoxFrame;
class TShellFolderRootEnum2;
class TUserFolder;

// The pane's splitter: the style's background with a one-pixel light blue line at x = 1.
class TFrameSplitterControl : public TFrameControl {
 public:
  using TFrameControl::TFrameControl;
  void Paint(TDrawSurface* surface) override;

 protected:
  ~TFrameSplitterControl() override = default;
};

constexpr TArgbColor kFileSplitterLineColour = 0xFFD6E5F5u;

class TFrameFileTreeHelper : public TFrameControl {
 public:
  // Below this width the tree is hidden and the splitter goes to the left border.
  static constexpr int32_t kMinTreeWidth = 40;
  // A file list narrower than this is hidden.
  static constexpr int32_t kMinListWidth = 20;
  // Drive changes are answered once they have been quiet this long.
  static constexpr uint32_t kDriveSettleMs = 2000;

  explicit TFrameFileTreeHelper(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  // Hands on a settled tree or list change and a settled series of drive changes.
  void RefreshTick() override;

  // The list goes to the folder, then the tree shows it.
  void NavigateTo(const std::u16string& folder);
  void SetMask(const std::u16string& mask);
  const std::u16string& GetMask() const { return mMask; }
  // The tree's folder (UTF-8, trailing "/"); empty without a focused folder.
  std::string CurrentTreePath() const;
  void SetShowSystemFiles(bool show);
  bool ShowSystemFiles() const { return mShowSystemFiles; }
  void SetShowTree(bool show);
  bool ShowTree() const { return mShowTree; }
  void SetTreeWidth(double width);
  double TreeWidth() const { return mTreeWidth; }

  TFrameFolderTree* Tree() const { return mTree.get(); }
  TFrameFileListHelper* FileList() const { return mFileList; }
  TFrameSplitterControl* Splitter() const { return mSplitter; }
  TListBoxFrame* Border() const { return mBorder; }

  // Places border, tree, splitter and list for the pane's size, the tree width and show tree.
  void Layout();
  // Starts reading the roots again (a running reading is dropped); roots that are not announced
  // again by its end leave the tree.
  void RefreshRoots();
  // True while a reading of the roots runs.
  bool ReadingRoots() const { return mRootEnum.Get() != nullptr; }
  // A drive came or went: the roots are read again once the changes have been quiet for a while.
  void ScheduleRootsRefresh();
  bool RootsRefreshPending() const { return mDriveWait.Pending(); }
  // True while a tree or list change waits to be handed on.
  bool SyncPending() const { return mSync.Pending(); }

  // Settling is false for every change the pane reports.
  std::function<void(TFrameFileTreeHelper* pane, bool settling)> OnSelectionChanged;
  // A file was activated in the list.
  std::function<void(TFrameFileTreeHelper* pane)> OnActivate;
  // Tree and list were brought to one folder.
  std::function<void(TFrameFileTreeHelper* pane)> OnFolderChanged;
  // A drag out of the file list moved (every pointer move from its first) and ended (once,
  // dropped or cancelled).
  std::function<void(TFrameFileTreeHelper* pane)> OnDragMove;
  std::function<void(TFrameFileTreeHelper* pane)> OnDragEnded;
  // The splitter stands at the position; fromSplitter when the user moved it.
  std::function<void(TFrameFileTreeHelper* pane, int32_t position, bool fromSplitter)> OnSplitterMoved;

  // Sources of a pending change.
  static constexpr int32_t kFromTree = 1;
  static constexpr int32_t kFromList = 2;

 protected:
  ~TFrameFileTreeHelper() override = default;

 private:
  void Changed(int32_t source);
  void Sync(int32_t source);
  void SplitterMoved(bool fromSplitter);
  void MoveSplitterQuietly(int32_t x, int32_t y);
  void RootAnnounced(TUserFolder* folder);
  // Starts the reading of the next kind of root; after the last, ends the reading.
  void ReadNextKind();
  void UpdateTicks();

  TListBoxFrame* mBorder = nullptr;
  std::unique_ptr<TFrameFolderTree> mTree;
  TFrameFileListHelper* mFileList = nullptr;
  TFrameSplitterControl* mSplitter = nullptr;
  TRef<TShellFolderRootEnum2> mRootEnum;
  size_t mRootKind = 0;
  std::vector<std::string> mKnownRoots;
  std::u16string mMask;
  TTreeListSync mSync;
  TTreeListSync mDriveWait;
  double mTreeWidth = 256.0;
  bool mShowTree = true;
  bool mShowSystemFiles = false;
  int32_t mLock = 0;
  bool mTicking = false;
  bool mQuietMove = false;
  bool mLayingOut = false;
  bool mWatchingDrives = false;
};

// The folder as the file list takes it: without the trailing "/" except for the root.
std::u16string ListFolderOf(const std::string& treePath);

}  // namespace slm
