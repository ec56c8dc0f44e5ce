// TFrameFolderTree: the folder tree on the left of the file pane. Its roots are the places the pane
// announces (drives, links, libraries); below them subfolders are listed in the background, one
// lister per root. Rows of a frame list box are the visible nodes; an expanded folder is watched
// and listed again when it changes. TTreeListSync lets tree and file list follow each other once
// the user's clicks settle. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "editor/filebrowser/filelist/kvListBoxItemHelper.h"
#include "toolkit/lists/kvFrameTree2.h"

namespace slm {

class TFolderChangeMonitor;
class TFrameListBox;
class TImage;
class TImageTaskPoolEx;
class TFrameFolderItem;

// (node, relative folder UTF-8 with a trailing "/" per name, urgent): lists a folder of a root.
using TFolderRequest = std::function<void(TTreeItem* node, const std::string& folder, bool urgent)>;

class TFolderTreeItem : public TTreeItem {
 public:
  // Name: a root's full path with its trailing "/", or a subfolder's own name (UTF-8).
  TFolderTreeItem(TTreeItem* parent, const std::string& name) : TTreeItem(parent, name) {}
  // Frees the bound row.
  void Dispose() override;
  // Passes a new text to the row, which shows it once in view.
  void SetText(const std::u16string& text) override;
  // Keys the node leaves go to OnKey; the pointer over the row sets the hover state.
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // The row draws the expand arrow itself: the arrow picture for the expand and hover states.
  void UpdateIcon() override;
  TFolderTreeItem* FindChildNoCase(const std::string& name) const;
  TFrameFolderItem* Row() const;

  // Takes over the caller's reference (nil: none) and shows it on the row.
  void SetIcon(TImage* icon);
  // 0 pointer elsewhere, 1 over the row, 2 over the arrow (drawn hot); a change fetches the arrow.
  void SetHover(uint8_t hover);
  // The point (row coordinates) lies on the row's arrow.
  bool IsOverArrow(int32_t x, int32_t y) const;

  std::u16string Group;
  std::u16string IconKey;  // the folder's icon location
  TImage* Icon = nullptr;  // owned
  TImage* Arrow = nullptr;  // owned; none for a node without children
  uint8_t Hover = 0;
  bool IsRoot = false;
  std::function<bool(TKeyboardData* key)> OnKey;

 protected:
  ~TFolderTreeItem() override = default;
};

// The full folder of a node: its own and its ancestors' names, each with a trailing "/".
std::string NodePath(TTreeItem* node);

class TFrameFolderItem : public TFrameListBoxItem {
 public:
  TFrameFolderItem(TFrameListBox* box, TFolderTreeItem* node, int32_t index, int32_t arrowWidth = 0);
  void Dispose() override;
  // The caption shows the bytes once the row comes into view.
  void Realize() override;
  // One pixel above and one below the caption.
  int32_t GetPreferredHeight(int32_t width) override;
  void SetCaptionBytes(const std::string& bytes);
  // After the list's painting the node's arrow, centred in its rectangle; rows out of view paint
  // nothing more.
  void Paint(TDrawSurface* surface) override;
  // 2 on the arrow (the tree node toggles on a left press there), else the inherited answer.
  int32_t PtInControl(int32_t x, int32_t y) override;
  // The caption starts four pixels after the arrow.
  void GetMargins(TMargins& margins) override;
  // Left 4 + 8 per level, as wide as the arrow glyph, between the list's top and bottom margins.
  TRect ArrowRect();
  // Watches the node's folder while on (roots and expanded nodes); a folder that cannot be
  // watched is not.
  void SetWatch(bool on);
  bool Watching() const;
  bool IsInView();
  // The picture in the caption's image part (nil: an empty part of the icon's size).
  void ShowIcon(TImage* icon);

  TFrameListBox* Box;
  TFolderTreeItem* Node;
  std::string CaptionBytes;
  bool CaptionApplied = false;
  TFolderChangeMonitor* Watcher = nullptr;  // owned
  TFolderRequest Request;                   // root rows only
  int32_t ArrowWidth = 0;                   // pixels: the widest arrow glyph
  // The watched folder changed.
  std::function<void(TFrameFolderItem* row)> OnFolderChanged;

 protected:
  ~TFrameFolderItem() override = default;
};

class TFrameFolderTree {
 public:
  // The tree's list box goes into the parent frame.
  explicit TFrameFolderTree(TDrawFrame* parent);
  ~TFrameFolderTree();
  TFrameFolderTree(const TFrameFolderTree&) = delete;
  TFrameFolderTree& operator=(const TFrameFolderTree&) = delete;

  TFrameListBox* Box() const { return mBox; }
  // Adds a root, or updates the caption of the root with exactly this path; true when inserted.
  // Without a request the tree makes a lister for the root. The root folder is listed at once.
  bool AddRoot(const std::string& path, const std::u16string& caption, const std::u16string& group,
               TFolderRequest request = nullptr);
  // Removes the root of exactly this path with its subtree; false when there is none.
  bool RemoveRoot(const std::string& path);
  int32_t RootCount() const { return static_cast<int32_t>(mRoots.size()); }
  std::string RootName(int32_t index) const;
  TFolderTreeItem* RootNode(int32_t index) const;
  // Exact: the root of this path (case ignored); otherwise the longest root that begins the path.
  TFolderTreeItem* FindRoot(const std::string& path, bool exact) const;

  // Shows the folder: the way down is expanded and missing nodes are made at once.
  void SetSelectedPath(const std::string& path);
  // The focused node's folder; empty without one.
  std::string CurrentPath() const;
  TFolderTreeItem* FocusedNode() const;
  const std::string& PendingPath() const { return mPendingPath; }

  // Node icons: 16 x 16 scaled.
  int32_t IconSize();
  // The picture of a generic folder (nil when none); not referenced for the caller.
  TImage* DefaultFolderPicture() const { return mDefaultPicture; }

  // The box's scroll steps after a resize: a line is three rows, a page the height less a little.
  void Layout();
  // The scroll steps' row: the list theme's item height and two pixels.
  int32_t RowHeight();

  // Merges a listing of the tree's listers (or of a caller's) into the node it answers, then
  // brings the focused row back into view.
  void ListingArrived(TThreadFileList* listing);
  // Scrolls the focused row into view with two rows' height of context above and below.
  void EnsureFocusedVisible();
  // Lists the node's folder with the request of its root.
  void RequestChildren(TTreeItem* node);

  // F3 and typed characters without modifiers search the rows (Left and Right are the nodes'); true
  // when taken.
  bool HandleKey(TKeyboardData* key);
  // Appends the character (none for 0) to the search text, emptied first after a pause of more
  // than 500 ms, and focuses the next visible row whose folder name begins with the text.
  void TypeAhead(char16_t ch);
  bool TypeAheadEnabled = true;

  // Attribute bits that do not hide a subfolder: 2 hidden ("." names), 4 system.
  uint32_t ShownAttributes = 0;
  // The focused node changed.
  std::function<void(TFrameFolderTree* sender)> OnChange;
  // A right-button release over a row (focused first) or over the empty list.
  std::function<void(TFrameFolderTree* sender, TMouseData* mouse)> OnContextMenu;

 private:
  TFolderTreeItem* AddNode(TTreeItem* parent, const std::string& name, int32_t rootPosition);
  void SelectPath(bool createMissing);
  void ExpandChanged(TTreeItem* node);
  void FocusChanged();
  void FreeSubtree(TFolderTreeItem* node);
  void Reorder();
  int32_t InsertPosition(const std::u16string& sortText, const std::u16string& group) const;

  TFrameListBox* mBox = nullptr;
  TEventHandler* mListHandler = nullptr;
  std::vector<TFolderTreeItem*> mRoots;
  std::vector<TRef<TAsyncFileBrowser>> mListers;
  std::string mPendingPath;
  bool mSelectedOnce = false;
  void UseIconKey(TFolderTreeItem* node, const std::u16string& key);
  void IconArrived(TObject* task);
  TFolderTreeItem* FindById(const std::string& id) const;

  TImageTaskPoolEx* mIconPool = nullptr;
  std::u16string mGenericKey;
  TImage* mDefaultPicture = nullptr;
  int32_t mArrowWidth = 0;
  std::u16string mTypedText;
  uint32_t mTypedAt = 0;
};

// Keeps tree and file list on one folder without following every click: a change is noted with
// its time and handed on at the first tick more than 50 ms (or the given wait) after the last change.
class TTreeListSync {
 public:
  static constexpr uint32_t kSettleMs = 50;
  explicit TTreeListSync(std::function<void(int32_t source)> sync, uint32_t settleMs = kSettleMs)
      : mSync(std::move(sync)), mSettleMs(settleMs) {}
  void Changed(int32_t source);
  // On the window's refresh ticks: true while a change waits.
  bool Tick();
  bool Pending() const { return mPending; }

 private:
  std::function<void(int32_t source)> mSync;
  uint32_t mSettleMs;
  uint32_t mChangedAt = 0;
  int32_t mSource = 0;
  bool mPending = false;
};

}  // namespace slm
