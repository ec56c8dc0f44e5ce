// TFrameFileListHelper: the file list of the editor's file pane as a frame control. It lists a
// folder on the lister's thread, keeps its entries in a TFileListEntries and shows them as
// thumbnails (a TFrameFileListView), as rows of a list box named "listbox" (list mode) or with a
// size and date header above them (details mode), and lists it again when it changes on disk.
// Selected files drag out under the file-list format. Events raised on itself: 1 after a listing
// or a mode change, 116 when the focused row changed, 131 when a file is activated, 132 when the
// zoom changed. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include "editor/filebrowser/filelist/kvFileListEntries.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/frames/kvRememberedControl.h"

namespace slm {

class TAsyncFileBrowser;
class TDirectBitmap;
class TDragDropData;
class TFrameFileListView;
class TImage;
class TMouseListBoxHelper;
class TThreadImageData;
class TFolderChangeMonitor;
class TFrameFileListItem;
class TImageTaskPoolEx;
class TListBoxItemHelper;
class TFrameHeader;
class TFrameListBox;
class TKeyboardData;
class TMouseData;

namespace kvlistview3 {
class TFrameSlideItem;
class TListViewItem;
class TSlideTheme;
}  // namespace kvlistview3

constexpr int32_t kFileListSelectionChanged = 116;
constexpr int32_t kFileListActivated = 131;
constexpr int32_t kFileListZoomChanged = 132;

// Name, size and date.
constexpr int32_t kFileListColumns = 3;

constexpr uint8_t kFileViewThumbnails = 0;
constexpr uint8_t kFileViewList = 1;
constexpr uint8_t kFileViewDetails = 2;

// The thumbnail's picture area at zoom 100 and 96 DPI.
constexpr TPoint kFileListThumbBase{168, 112};
// The image task that loads the generic folder's icon, at this size (scaled).
constexpr char16_t kSysFolderIconTask[] = u"self.sysfoldericon";
constexpr int32_t kSysFolderIconSize = 128;

class TFrameFileListHelper : public TFrameControl, public IMarkableFileList {
 public:
  explicit TFrameFileListHelper(TDrawFrame* frame);
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterResize() override;
  void UnhandledKey(TKeyboardData* key) override;

  void SetFolder(const std::u16string& folder);
  // Lists the current folder again (a change on disk).
  void RequestListing();
  // Applies the lister's answer; an answer to an older request changes nothing.
  void ListingArrived(int32_t code, TObject*& listing);
  void SetViewMode(uint8_t mode);
  uint8_t ViewMode() const { return mViewMode; }
  void SetMask(const std::u16string& mask);
  void SetSortKey(TFileSortKey key);
  void SetSortAscending(bool ascending);
  void SetShownAttributes(uint16_t bits);
  // Clamps to 30..450 and raises 132 when the zoom changed.
  void SetZoom(double percent);
  // Ctrl+wheel: one step up or down, raising 132 when the zoom changed.
  void ZoomStep(int32_t wheelDelta);
  // The wheel over the rows: with Ctrl alone it zooms and the rows stay; true when taken.
  bool HandleWheel(TMouseData* mouse);
  double Zoom() const { return mEntries.Zoom(); }

  // Kept across mode changes; indexes outside the columns read 0 and set nothing.
  int32_t ColumnCount() const { return kFileListColumns; }
  int32_t GetColumnWidth(int32_t index) const;
  void SetColumnWidth(int32_t index, int32_t width);

  int32_t ItemCount() const { return mEntries.ItemCount(); }
  TFileItemData* GetItem(int32_t index) const { return mEntries.GetItem(index); }
  TFileItemData* FindItemByPath(const std::u16string& path) const { return mEntries.FindItemByPath(path); }
  int32_t FocusedIndex() const;
  void SetFocusedIndex(int32_t index);
  bool IsSelected(int32_t index) const;
  int32_t SelectedCount() const;
  void SelectAll();
  // Ctrl+A, Ctrl+N, Backspace, Enter and type-ahead; true when the key was taken.
  bool HandleKey(TKeyboardData* key);
  // Enter or a double click on the focused entry: a folder opens, a file raises 131. With a
  // mouse record only when the pointer is on the entry's row or tile.
  void Activate(TMouseData* mouse = nullptr);
  // Renames the entry's file; false with the reason when refused or failed (the path stays).
  bool Rename(int32_t index, const std::u16string& newStem, std::u16string& error);

  // Opens an edit over the row's name holding the name without its extension: Enter or leaving
  // it renames, Escape keeps the name. Not for "..".
  bool BeginRename(int32_t index);
  TFrameEdit* RenameEdit() const { return mRenameEdit; }
  // The right button released over the list (the row under it was selected when pressed).
  std::function<void(TFrameFileListHelper* list, TMouseData* mouse)> OnContextMenu;
  // The header captions in the current language; rows in view show their texts again.
  void LocalizeColumns();
  // The view's offset as the user left it, put back after a change on disk.
  TPoint ScrollOffset() const { return mScroll; }

  // A refused or failed rename; the entry keeps its name.
  std::function<void(TFrameFileListHelper* list, const std::u16string& error)> OnRenameFailed;

  // Takes copies of the other list's entries, its selection and focused entry (the full-screen
  // view opening and closing); a listing in flight is dropped and the folders stay. With sort
  // the entries are shown in this list's order, else in the other's listing order. keepCells
  // clones the other's thumbnail cells when both lists show thumbnails.
  void AssignFrom(TFrameFileListHelper* other, bool keepCells, bool sort);

  // The used-file marks (IMarkableFileList) over the shown entries. An entry keeps its font for
  // the rows made for it later (a new sort, mask or mode).
  int32_t ItemCount() override { return mEntries.ItemCount(); }
  std::u16string ItemPath(int32_t index) override;
  bool ItemIsFolder(int32_t index) override;
  void GetListFont(TFontParams& font) override { GetFont(font); }
  void SetItemFont(int32_t index, const TFontParams& font) override;
  TEvents* ChangeEvents() override { return Events(); }

  const std::u16string& CurrentFolder() const { return mEntries.CurrentFolder(); }
  TFileListEntries& Entries() { return mEntries; }
  TFrameListBox* ListBox() const { return mListBox; }
  TFrameHeader* Header() const { return mHeader; }

  // --- thumbnails (mode 0) ---
  // Names under the thumbnails; true at first.
  void SetShowCaptions(bool show);
  bool ShowCaptions() const { return mShowCaptions; }
  // Asks for the entry's thumbnail again (its file changed); false outside mode 0.
  bool ReloadThumb(int32_t index);
  TFrameFileListView* ThumbView() const { return mThumbView; }
  // The tile of a shown entry in mode 0, else nil.
  kvlistview3::TFrameSlideItem* ThumbTile(int32_t index) const;
  TImageTaskPoolEx* ImagePool() const { return mImages; }
  // The generic folder's icon; nil until it loaded, or when there is none.
  TImage* SystemFolderPicture() const { return mSysFolderPicture; }
  // Picture and icon requests go to the front of the loader's queue.
  bool UrgentImages = false;

  // --- drags out ---
  // Modes 1 and 2: the selected files go into the drag under "DragDrop_FileList" (folders alone:
  // nothing). With the pointer over a row and a TextRenderer, the picture is the icon of the last
  // row selected or pointed at with its name (one row selected) or the count drawn over it.
  void BeginRowDrag(TDragDropData* data, TMouseData* mouse);
  // The host's text drawing: the text opaque on the font's background colour; a new bitmap.
  std::function<TDirectBitmap*(const TFontParams& font, const std::u16string& text)> TextRenderer;
  // Every pointer move of a drag out of the list, and once when it ends (dropped or cancelled).
  std::function<void(TFrameFileListHelper* list)> OnDragMove;
  std::function<void(TFrameFileListHelper* list)> OnDragEnded;

 protected:
  ~TFrameFileListHelper() override = default;

 private:
  void EnsureViews();
  void FreeViews();
  // restoreScroll puts the offset the user left back (a refresh, a new order or mask).
  void RebuildRows(bool restoreScroll);
  // Where the rows' content is scrolled to now.
  TPoint ContentOffset() const;
  void RestoreScroll();
  // The right button pressed on a row: it is focused and, unless selected, selected alone.
  void RightClickSelect(TFrameFileListItem* row);
  void LayoutViews();
  // The row's icon from the cache, else an icon task named by the entry's path.
  void RequestIcon(TFrameFileListItem* row);
  void ImageArrived(int32_t code, TObject*& task);
  // The user dragged a column edge: the widths are taken over and the rows in view laid out.
  void ReadColumnWidths();
  void RenameKey(TKeyboardData* key);
  void FinishRename(bool commit);
  // Frees the edit without renaming.
  void EndRename();
  // Right clicks (selection, then the context menu) and left double clicks (activation) on the
  // row, or below the rows without one; true when taken.
  bool HandleRowMouse(TFrameFileListItem* row, TMouseData* mouse);
  // Follows the current folder: a change on disk lists it again.
  void Watch();
  // Line steps of one row, page steps of a viewport's whole rows less one.
  void ApplyRowSteps();
  // The rows' selection and focus into the entries, which views come and go around.
  void StoreViewSelection();

  // --- thumbnails ---
  void EnsureThumbView();
  void FreeThumbView();
  // Keeps the tiles of entries still shown (their pictures stay), makes the missing ones and
  // puts them in display order.
  void RebuildThumbs();
  // A new tile for the entry at index; while mCellSource is set, a clone of its tile of the path.
  void CreateThumb(TFileItemData* entry, int32_t index);
  kvlistview3::TFrameSlideItem* TileOfPath(const std::u16string& path) const;
  // A picture task for the tile at the size of its picture box: decoded at the size shown.
  void RequestThumb(kvlistview3::TFrameSlideItem* tile, const TPoint& box);
  void CancelImage(const std::u16string& name);
  // The list view's cell size: the picture area at the zoom and DPI with the tile's margins.
  void ThumbCellSize(const TPoint& base, TPoint& size, double scale);
  // The zoom or the captions changed: every tile takes the new cell size.
  void ResizeThumbs();
  // The pictures of the tiles in view go first, the topmost at the front.
  void RaiseVisibleThumbs();
  bool HandleThumbEvent(TObject* sender, int32_t code, void* param);
  void ThumbArrived(TThreadImageData* task);
  void SysFolderIconArrived(TImage* picture);
  // The folder picture shown until a folder's thumbnail arrives; the caller's reference or nil.
  TImage* FolderPlaceholder(const TPoint& box);
  // The entry an image task was named after: by path, or the ".." entry.
  TFileItemData* EntryOfTask(const std::u16string& name) const;

  struct TThumbCell {
    TRef<TFileItemData> Entry;  // held, so that a freed entry's address never names another
    kvlistview3::TListViewItem* Item = nullptr;
  };
  std::unordered_map<const TFileItemData*, TThumbCell> mThumbCells;
  TFrameFileListView* mThumbView = nullptr;
  kvlistview3::TSlideTheme* mCellTheme = nullptr;
  // Raised while the list itself sets the view's selection and focus.
  int32_t mThumbSync = 0;
  bool mShowCaptions = true;
  TImage* mSysFolderPicture = nullptr;
  std::u16string mSysFolderIconKey;
  TRef<TImage> mFolderPlaceholder;
  TRef<TImage> mSysFolderRowIcon;
  TMouseListBoxHelper* mRowDrag = nullptr;
  // The list whose tiles AssignFrom clones, while it rebuilds.
  TFrameFileListHelper* mCellSource = nullptr;

  TFileListEntries mEntries;
  TAsyncFileBrowser* mLister = nullptr;
  TFolderChangeMonitor* mWatcher = nullptr;
  TImageTaskPoolEx* mImages = nullptr;
  // In a row or a tile, which a rebuild may free under it.
  TRememberedControl<TFrameEdit> mRenameEdit;
  TRef<TFileItemData> mRenameEntry;
  int32_t mColumnWidths[kFileListColumns] = {180, 60, 120};
  uint8_t mViewMode = kFileViewThumbnails;
  TFrameListBox* mListBox = nullptr;
  TFrameHeader* mHeader = nullptr;
  TListBoxItemHelper* mRowRealizer = nullptr;  // the list box's
  // The offset the user scrolled to, and the one of the folder left last.
  TPoint mScroll;
  TPoint mLeftScroll;
  // Rows being made: the content's moves are not the user's.
  int32_t mRebuilding = 0;
  int32_t mRowStep = 1;  // the height of a row
};

}  // namespace slm
