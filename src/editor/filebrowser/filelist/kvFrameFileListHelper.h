// TFrameFileListHelper: the file list of the editor's file pane as a frame control. It lists a
// folder on the lister's thread, keeps its entries in a TFileListEntries and shows them as rows
// of a list box named "listbox" (list mode) or with a size and date header above them (details
// mode), and lists it again when it changes on disk. Events raised on itself: 1 after a listing
// or a mode change, 116 when the focused row changed, 131 when a file is activated, 132 when the
// zoom changed. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "editor/filebrowser/filelist/kvFileListEntries.h"
#include "editor/filebrowser/usedfiles/SLMFileViewManager.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TAsyncFileBrowser;
class TFolderChangeMonitor;
class TFrameEdit;
class TFrameFileListItem;
class TImageTaskPoolEx;
class TFrameHeader;
class TFrameListBox;
class TKeyboardData;
class TMouseData;

constexpr int32_t kFileListSelectionChanged = 116;
constexpr int32_t kFileListActivated = 131;
constexpr int32_t kFileListZoomChanged = 132;

// Name, size and date.
constexpr int32_t kFileListColumns = 3;

constexpr uint8_t kFileViewThumbnails = 0;
constexpr uint8_t kFileViewList = 1;
constexpr uint8_t kFileViewDetails = 2;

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
  // Enter or a double click: a folder opens, a file raises 131.
  void Activate();
  // Renames the entry's file; false with the reason when refused or failed (the path stays).
  bool Rename(int32_t index, const std::u16string& newStem, std::u16string& error);

  // Opens an edit over the row's name holding the name without its extension: Enter or leaving
  // it renames, Escape keeps the name. Not for "..".
  bool BeginRename(int32_t index);
  TFrameEdit* RenameEdit() const { return mRenameEdit; }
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

 protected:
  ~TFrameFileListHelper() override = default;

 private:
  void EnsureViews();
  void FreeViews();
  void RebuildRows();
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
  // A left double click activates the focused entry; true when taken.
  bool HandleRowMouse(TMouseData* mouse);
  // Follows the current folder: a change on disk lists it again.
  void Watch();
  // The rows' selection and focus into the entries, which views come and go around.
  void StoreViewSelection();

  TFileListEntries mEntries;
  TAsyncFileBrowser* mLister = nullptr;
  TFolderChangeMonitor* mWatcher = nullptr;
  TImageTaskPoolEx* mImages = nullptr;
  TFrameEdit* mRenameEdit = nullptr;
  TRef<TFileItemData> mRenameEntry;
  int32_t mColumnWidths[kFileListColumns] = {180, 60, 120};
  uint8_t mViewMode = kFileViewDetails;
  TFrameListBox* mListBox = nullptr;
  TFrameHeader* mHeader = nullptr;
};

}  // namespace slm
