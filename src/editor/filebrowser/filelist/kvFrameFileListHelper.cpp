/*
 * Shows the entries held by mEntries either as list box rows, with a header in details mode, or as
 * thumbnail tiles, and turns mouse and keys into navigation, selection, zoom, rename and drags.
 * SetFolder clears the entries and asks the lister for a listing; ListingArrived merges the answer
 * and RebuildRows brings the view in line. Icons and thumbnails come later from the image pool
 * through ImageArrived, which looks up the entry again by its path. With rows, the list box holds
 * the live selection and focus; with tiles, callbacks copy them into mEntries. Counters mark
 * rebuilds, so that events raised by the rebuild are not taken for the user's.
 */
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"

#include <algorithm>

#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/dragdrop/kvDragDropFrameList.h"
#include "editor/filebrowser/filelist/kvFileListDrag.h"
#include "editor/filebrowser/filelist/kvFrameFileListView.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/filelist/kvListBoxItemHelper.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/app/kvApplication.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/desktop/kvFolderMonitor.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/geometry/SysImageUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/base/PlatformSystem.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"
#include "toolkit/lists/kvIconUtils.h"

namespace slm {

using kvlistview3::TFrameSlideItem;
using kvlistview3::TListViewItem;

namespace {

// One details column: the key of its localized caption, the text used when there is no
// translation, and the width it is added with.
struct TColumnText {
  const char16_t* Key;
  const char16_t* Default;
  int32_t Width;
};
const TColumnText kColumns[] = {
    {u"FileList_ColName", u"File Name?", 180}, {u"FileList_ColSize", u"Size?", 60}, {u"FileList_ColDate", u"Date/Time", 120}};

}  // namespace

TFrameFileListHelper::TFrameFileListHelper(TDrawFrame* frame) : TFrameControl(frame) {
  // The pool is made before the views, because rows and tiles ask it for pictures as they are
  // created.
  mImages = CreateImageTaskPool([this](int32_t code, TObject*& task) { ImageArrived(code, task); });
  // One generic folder icon serves every folder row and the ".." entry.
  mSysFolderIconKey = FolderIconLocation(u"");
  mEntries.UpIconKey = mSysFolderIconKey;
  if (!mSysFolderIconKey.empty()) {
    const int32_t side = Scale(kSysFolderIconSize);
    mImages->AddTask(kSysFolderIconTask, mSysFolderIconKey, TPoint{side, side}, false, false);
  }
  EnsureViews();
}

// The sources of callbacks go first: watcher, image pool and lister, whose thread is waited for
// before it is freed. The views follow. Freeing the tiles still calls CancelImage, which does
// nothing once mImages is null.
void TFrameFileListHelper::Dispose() {
  if (mWatcher) {
    mWatcher->OnChange = nullptr;
    mWatcher->Stop();
    FreeAndNil(mWatcher);
  }
  if (mImages) {
    mImages->Clear();
    FreeAndNil(mImages);
  }
  if (mLister) {
    mLister->Terminate();
    mLister->WaitFor();
    FreeAndNil(mLister);
  }
  EndRename();
  FreeViews();
  ReleaseImageRef(mSysFolderPicture);
  mFolderPlaceholder.Reset();
  mSysFolderRowIcon.Reset();
  TFrameControl::Dispose();
}

void TFrameFileListHelper::FreeViews() {
  // The edit is a child of a row or tile, so it has to be ended while its parent still exists.
  EndRename();
  FreeThumbView();
  // The drag helper lives in the box's tags and goes with it.
  mRowDrag = nullptr;
  // The rows point at entries: they go before the entries may.
  if (mListBox) {
    mListBox->Events()->DetachHandler(this);
    if (mListBox->ClipPanel) mListBox->ClipPanel->Events()->DetachHandler(this);
    if (mListBox->List) mListBox->List->Events()->DetachHandler(this);
    if (mListBox->Content) mListBox->Content->Events()->DetachHandler(this);
    TFrameListBox* box = mListBox;
    // The member is cleared before Free, so events raised during destruction no longer match a
    // view in HandleEvent. mRowRealizer points at a helper made for this box and is forgotten with
    // it.
    mListBox = nullptr;
    mRowRealizer = nullptr;
    box->Free();
  }
  if (mHeader) {
    mHeader->Events()->DetachHandler(this);
    TFrameHeader* header = mHeader;
    mHeader = nullptr;
    header->Free();
  }
}

// Builds the view for mViewMode if it is missing. Only details mode gets a header; RebuildRows
// binds rows to it when it exists.
void TFrameFileListHelper::EnsureViews() {
  if (mViewMode == kFileViewThumbnails) {
    EnsureThumbView();
    return;
  }
  if (mListBox) return;
  if (mViewMode == kFileViewDetails) {
    mHeader = AllocFrameHeader(CreateChildFrame(), nullptr);
    for (const TColumnText& c : kColumns) mHeader->AddColumn(c.Width);
    // The widths kept in mColumnWidths replace the initial ones, so a header made again after a
    // mode change looks as it was left.
    for (int32_t i = 0; i < kFileListColumns; ++i) mHeader->SetColumnWidth(i, mColumnWidths[i]);
    mHeader->Events()->AddHandler(kCtlChange, this);
  }
  mListBox = CreateFrameListBox(Frame(), "listbox");
  mListBox->ListFillsContent = true;
  mListBox->List->MultiSelect = true;
  // The wheel and the bar's arrows move by whole rows: the row height is asked of a probe row.
  mListBox->Options |= kListBoxWheelByLineStep;
  auto* probe = New<TFrameFileListItem>(mListBox, nullptr, 0);
  // At least 1, because ApplyRowSteps divides by it.
  mRowStep = std::max(1, probe->GetPreferredHeight(100));
  probe->Free();
  mRowRealizer = New<TListBoxItemHelper>(mListBox);
  mRowDrag = New<TMouseListBoxHelper>(mListBox);  // the box's tags hold it
  mRowDrag->OnFillDragData = [this](TDragDropData* data, TMouseData* mouse) { BeginRowDrag(data, mouse); };
  mRowDrag->OnDragMove = [this](TFrameListBox*, bool&) {
    if (OnDragMove) OnDragMove(this);
  };
  mRowDrag->OnDragEnd = [this](TFrameListBox*, bool) {
    if (OnDragEnded) OnDragEnded(this);
  };
  // Registered after the box's own, so this runs first and may take Ctrl+wheel from it. The
  // rows pass the wheel to the list; the viewport has it below the last row.
  mListBox->List->Events()->AddHandlers({kCtlKey, kCtlMouse, kCtlFocusedChildChanged}, this);
  mListBox->ClipPanel->Events()->AddHandlers({kCtlMouse, kCtlAfterResize}, this);
  mListBox->Content->Events()->AddHandler(kCtlAfterMove, this);
  if (mHeader) LocalizeColumns();
  LayoutViews();
  // Comes after LayoutViews, since the page step is worked out from the viewport's height.
  ApplyRowSteps();
}

// Sets the line and page steps of the vertical bar. With a viewport of 200 and rows of 18, 200 /
// 18 - 1 gives 10 rows, a page of 180; a viewport too small for two rows still pages by one.
void TFrameFileListHelper::ApplyRowSteps() {
  if (!mListBox || !mListBox->ClipPanel) return;
  // A page keeps one row of the last screenful in view.
  const int32_t rows = std::max(1, mListBox->ClipPanel->Height() / mRowStep - 1);
  mListBox->SetVertSteps(TPoint{mRowStep, mRowStep * rows});
}

void TFrameFileListHelper::LayoutViews() {
  int32_t top = 0;
  if (mHeader) {
    mHeader->SetBounds(TRect{0, 0, Width(), mHeader->GetPreferredHeight(Width())});
    // The header sets its own height (its theme's): the rows start below what it took.
    top = mHeader->Height();
  }
  // The bottom is at least top, so a control shorter than its header gives an empty rectangle and
  // not an inverted one.
  if (mListBox) mListBox->SetBounds(TRect{0, top, Width(), std::max(top, Height())});
  if (mThumbView) mThumbView->SetBounds(TRect{0, 0, Width(), Height()});
}

void TFrameFileListHelper::AfterResize() {
  TFrameControl::AfterResize();
  LayoutViews();
}

// Sorts events by sender and code. Tile events go first and stop here when HandleThumbEvent takes
// them; what matches no case is passed to the base class.
void TFrameFileListHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
  if (mThumbView && HandleThumbEvent(sender, code, param)) return;
  if (mListBox && sender == mListBox->List && code == kCtlKey) {
    HandleKey(static_cast<TKeyboardData*>(param));
    return;
  }
  if (mHeader && sender == mHeader && code == kCtlChange) {
    ReadColumnWidths();
    return;
  }
  if (mListBox && sender == mListBox->List && code == kCtlFocusedChildChanged) {
    Notify(kFileListSelectionChanged, nullptr);
    return;
  }
  if (mRenameEdit && sender == mRenameEdit) {
    if (code == kCtlUnhandledKey) RenameKey(static_cast<TKeyboardData*>(param));
    else if (code == kCtlFocusChanged && !mRenameEdit->Focused()) FinishRename(true);
    return;
  }
  if (mListBox && (sender == mListBox->ClipPanel || sender == mListBox->List) && code == kCtlMouse) {
    auto* mouse = static_cast<TMouseData*>(param);
    // These events come from the list or the viewport and not from a row, hence the null row: a
    // right press changes no selection, but the release still opens the menu.
    if (!HandleRowMouse(nullptr, mouse)) HandleWheel(mouse);
    return;
  }
  if (mListBox && sender == mListBox->ClipPanel && code == kCtlAfterResize) {
    ApplyRowSteps();
    return;
  }
  if (mListBox && sender == mListBox->Content && code == kCtlAfterMove) {
    // Moves made by a rebuild are ignored; otherwise clearing the rows would overwrite the
    // position that RestoreScroll is about to use.
    if (!mRebuilding) mScroll = ContentOffset();
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameFileListHelper::UnhandledKey(TKeyboardData* key) {
  TFrameControl::UnhandledKey(key);
  // The base class has the first say, so a key it handled does not also navigate or search.
  if (!key->Handled) HandleKey(key);
}

void TFrameFileListHelper::SetFolder(const std::u16string& folder) {
  // The old folder and scroll position are read before mEntries.SetFolder, which replaces the
  // previous folder when it succeeds.
  const bool back = CompareNamesNatural(folder, mEntries.PreviousFolder()) == 0;
  const TPoint leaving = ContentOffset();
  if (!mEntries.SetFolder(folder)) return;
  // Going back to the folder just left finds it scrolled as it was.
  mScroll = back ? mLeftScroll : TPoint{};
  mLeftScroll = leaving;
  // The entries are already gone, so this empties the view until the listing arrives.
  RebuildRows(false);
  RequestListing();
  Watch();
}

// Follows the current folder for changes on disk. The monitor is made on first use and started
// again for each new folder; without one the list works but does not refresh by itself.
void TFrameFileListHelper::Watch() {
  if (!mWatcher) {
    TApplication* app = GetApplication();
    if (!app) return;
    try {
      mWatcher = CreateFolderMonitor(app);
    } catch (const EAbort&) {
      // No folder monitor in this program: the list does not follow changes.
      return;
    }
    if (!mWatcher) return;
    mWatcher->OnChange = [this](TObject*) { RequestListing(); };
  }
  // A folder that cannot be watched is still listed; it only does not follow changes.
  mWatcher->Start(CurrentFolder(), kWatchAttributes);
}

// Asks for the current folder's listing, for a navigation as well as a change on disk. Each call
// takes a new id, so of several requests in quick succession only the answer to the last is
// applied.
void TFrameFileListHelper::RequestListing() {
  if (!mLister) {
    mLister = New<TAsyncFileBrowser>(u"", [this](int32_t code, TObject*& object) { ListingArrived(code, object); });
    mLister->SetCheckSubfolders(false);
    mLister->SetFoldersOnly(false);
  }
  const std::string id = mEntries.NewRequestId();
  mLister->Request(this, id, WideToUTF8(mEntries.CurrentFolder()), true);
}

void TFrameFileListHelper::ListingArrived(int32_t code, TObject*& listing) {
  auto* list = code == kFolderListedCode ? dynamic_cast<TThreadFileList*>(listing) : nullptr;
  // Read before ApplyListing, which clears the flag.
  const bool refresh = !mEntries.SelectPrevious();
  if (!list || !mEntries.ApplyListing(*list)) return;
  // A change on disk leaves the view where the user scrolled it; a new folder shows its focus.
  RebuildRows(refresh);
  Notify(kCtlChange, nullptr);
}

// Copies the rows' selection and focus into mEntries. Row i shows entry i, so the indexes agree.
// Tiles need no copy, because their callbacks keep mEntries current.
void TFrameFileListHelper::StoreViewSelection() {
  if (!mListBox) return;
  for (int32_t i = 0; i < ItemCount(); ++i) mEntries.SetSelected(i, IsSelected(i));
  mEntries.SetFocusedIndex(FocusedIndex());
}

void TFrameFileListHelper::AssignFrom(TFrameFileListHelper* other, bool keepCells, bool sort) {
  if (!other || other == this) return;
  EndRename();
  // The other list's rows may hold a newer selection than its entries, and only the entries are
  // copied.
  other->StoreViewSelection();
  mEntries.AssignFrom(other->mEntries, sort);
  // Cloned tiles show the other's pictures at once, until pictures of their own size arrive;
  // rows are cheap and made afresh.
  mCellSource = keepCells && mThumbView && other->mThumbView ? other : nullptr;
  RebuildRows(false);
  // Set for the one rebuild only: CreateThumb reads it, and the other list may be gone later.
  mCellSource = nullptr;
}

// Makes the view match mEntries. Rows are all thrown away and made again, while RebuildThumbs
// keeps the tiles whose entries remain. mRebuilding is a counter, so a nested rebuild does not
// lift the guard early.
void TFrameFileListHelper::RebuildRows(bool restoreScroll) {
  if (mThumbView) {
    ++mRebuilding;
    RebuildThumbs();
    if (restoreScroll) RestoreScroll();
    --mRebuilding;
    return;
  }
  if (!mListBox) return;
  ++mRebuilding;
  // The rows go, and the rename edit in one of them: the name on disk stays as it was.
  EndRename();
  TFrameList* list = mListBox->List;
  list->BeginUpdate();
  list->Clear();
  for (int32_t i = 0; i < mEntries.ItemCount(); ++i) {
    auto* row = New<TFrameFileListItem>(mListBox, mEntries.GetItem(i), i);
    if (mHeader) row->BindHeader(mHeader);
    // The path serves as the row's name.
    row->Name = WideToUTF8(mEntries.GetItem(i)->Path);
    row->OnMouse = [this](TFrameFileListItem* r, TMouseData* mouse) {
      // A press on a row may become a drag of the selected files.
      if (!HandleRowMouse(r, mouse) && mRowDrag) mRowDrag->DoMouse(r, mouse);
    };
    if (row->Entry->HasFont) row->SetFont(row->Entry->Font);
    RequestIcon(row);
  }
  list->EndUpdate();
  const int32_t focused = mEntries.FocusedIndex();
  // Focus comes before the selection: the list can select by focus, and the loop below then sets
  // each row to what mEntries says.
  if (focused >= 0) list->SetFocusedChild(list->GetItem(focused));
  for (int32_t i = 0; i < list->Count(); ++i) list->GetItem(i)->SetSelected(mEntries.IsSelected(i));
  if (restoreScroll) RestoreScroll();
  --mRebuilding;
}

// Gives the scroll offset as positive numbers: content placed at y = -120 is scrolled by 120.
// Without a view the last stored offset is returned.
TPoint TFrameFileListHelper::ContentOffset() const {
  if (mThumbView && mThumbView->ContentControl()) {
    TPoint at;
    mThumbView->ContentControl()->GetPosition(at);
    return TPoint{-at.X, -at.Y};
  }
  return mListBox ? TPoint{mListBox->HorzOffset(), mListBox->VertOffset()} : mScroll;
}

void TFrameFileListHelper::RestoreScroll() {
  if (mThumbView) {
    // The view scrolls through its bar, which holds a fraction of the range.
    TFrameScrollBar* bar = mThumbView->VertScrollBar();
    const int32_t content = mThumbView->ContentControl()->Height();
    const int32_t viewport = mThumbView->ClipControl()->Height();
    // When the content fits there is nothing to scroll, and the division below would have a zero
    // or negative divisor.
    if (!bar || content <= viewport) return;
    // An offset of 300 with content 1000 and viewport 400 gives 300 / 600 = 0.5; an offset beyond
    // the new end stops at 1.
    const float position = std::min(1.0f, static_cast<float>(mScroll.Y) / static_cast<float>(content - viewport));
    bar->SetParams(position, bar->PageSize);
    return;
  }
  if (!mListBox) return;
  const int32_t content = mListBox->Content->Height();
  const int32_t viewport = mListBox->ClipPanel->Height();
  // The list may have become shorter: offset 500 with content 700 and viewport 300 is cut to 400.
  const int32_t y = content <= viewport ? 0 : std::min(mScroll.Y, content - viewport);
  mListBox->Content->SetPosition(-mScroll.X, -y);
  // The content was moved directly, so the bars have to be brought in line.
  mListBox->UpdateScrollBars();
}

std::u16string TFrameFileListHelper::ItemPath(int32_t index) {
  TFileItemData* entry = GetItem(index);
  return entry ? entry->Path : std::u16string();
}

bool TFrameFileListHelper::ItemIsFolder(int32_t index) {
  TFileItemData* entry = GetItem(index);
  return entry && entry->IsFolder;
}

void TFrameFileListHelper::SetItemFont(int32_t index, const TFontParams& font) {
  TFileItemData* entry = GetItem(index);
  if (!entry) return;
  // Kept in the entry, so rows and tiles made later take the font too; the ones on screen are
  // updated below.
  entry->Font = font;
  entry->HasFont = true;
  auto cell = mThumbCells.find(entry);
  if (cell != mThumbCells.end())
    if (auto* tile = dynamic_cast<TFrameSlideItem*>(cell->second.Item->Content()))
      if (!SameFontParams(tile->Theme()->Font, font)) tile->SetFont(font);
  if (!mListBox || index >= mListBox->List->Count()) return;
  auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(index));
  // Every listing marks every entry again: rows whose font stays are left alone.
  if (row->Entry == entry && !SameFontParams(row->Font, font)) row->SetFont(font);
}

// Finds the row's icon in the cheapest place first: the shared folder picture, then the pool's
// cache, then a new task. The task is keyed by the entry's path, which ImageArrived uses to find
// the row again. Each picture set here has had a reference added for the row.
void TFrameFileListHelper::RequestIcon(TFrameFileListItem* row) {
  TFileItemData* entry = row->Entry;
  if (!mImages || !entry || entry->IconKey.empty()) return;
  const TPoint size{row->IconSize(), row->IconSize()};
  if (entry->IconKey == mSysFolderIconKey && mSysFolderPicture) {
    // One resized copy serves every folder row.
    if (!mSysFolderRowIcon || mSysFolderRowIcon->Size() != size)
      mSysFolderRowIcon = TRef<TImage>::Adopt(mSysFolderPicture->Size() == size
                                                  ? (mSysFolderPicture->AddRef(), mSysFolderPicture)
                                                  : ScaleImageToFit(mSysFolderPicture, size));
    if (mSysFolderRowIcon) {
      mSysFolderRowIcon->AddRef();
      row->SetIcon(mSysFolderRowIcon.Get());
      return;
    }
  }
  if (TImage* cached = mImages->GetCachedImage(entry->IconKey, size)) {
    cached->AddRef();
    row->SetIcon(cached);
    return;
  }
  mImages->AddTask(entry->Path, entry->IconKey, size, false, UrgentImages);
}

// Routes a finished picture by kind. The generic folder icon is tested first, because its handler
// also accepts a missing picture; other tasks without one are ignored. Thumbnails go to
// ThumbArrived and the rest are row icons, of no use when there is no list box.
void TFrameFileListHelper::ImageArrived(int32_t code, TObject*& object) {
  (void)code;
  auto* task = dynamic_cast<TThreadImageData*>(object);
  if (!task) return;
  if (task->Key == kSysFolderIconTask) {
    SysFolderIconArrived(task->Picture);
    return;
  }
  if (!task->Picture) return;
  if (task->Thumbnail) {
    ThumbArrived(task);
    return;
  }
  if (!mListBox) return;
  TFileItemData* entry = EntryOfTask(task->Key);
  const int32_t index = entry ? mEntries.IndexOf(entry) : -1;
  // The entry may have been filtered out or dropped while its icon was loading.
  if (index < 0 || index >= mListBox->List->Count()) return;
  auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(index));
  if (row->Entry != entry) return;  // a row made since; it asked for its own icon
  task->Picture->AddRef();
  row->SetIcon(task->Picture);
}

// The order matters: FreeViews takes down the old view, then the mode changes, and EnsureViews
// reads it to build the next one. A mode above kFileViewDetails is refused.
void TFrameFileListHelper::SetViewMode(uint8_t mode) {
  if (mode == mViewMode || mode > kFileViewDetails) return;
  FreeViews();
  mViewMode = mode;
  EnsureViews();
  RebuildRows(false);
  Notify(kCtlChange, nullptr);
}

// The rows are made again even when mEntries found the value unchanged. The scroll offset is
// restored, here as in the sort and attribute setters below.
void TFrameFileListHelper::SetMask(const std::u16string& mask) {
  mEntries.SetMask(mask);
  RebuildRows(true);
}

void TFrameFileListHelper::SetSortKey(TFileSortKey key) {
  mEntries.SetSortKey(key);
  RebuildRows(true);
}

void TFrameFileListHelper::SetSortAscending(bool ascending) {
  mEntries.SetSortAscending(ascending);
  RebuildRows(true);
}

void TFrameFileListHelper::SetShownAttributes(uint16_t bits) {
  mEntries.SetShownAttributes(bits);
  RebuildRows(true);
}

// The zoom is stored in any mode, but only tiles are resized by it; a thumbnail view made later
// starts from the stored value. Listeners hear of real changes only.
void TFrameFileListHelper::SetZoom(double percent) {
  if (!mEntries.SetZoom(percent)) return;
  ResizeThumbs();
  Notify(kFileListZoomChanged, nullptr);
}

void TFrameFileListHelper::ZoomStep(int32_t wheelDelta) {
  if (!mEntries.ZoomStep(wheelDelta)) return;
  ResizeThumbs();
  Notify(kFileListZoomChanged, nullptr);
}

// Returns true when the event is used up. On false the caller goes on with it, to start a drag
// from a row or to treat it as a wheel turn. The menu opens on the right button's release, after
// the press has settled the selection.
bool TFrameFileListHelper::HandleRowMouse(TFrameFileListItem* row, TMouseData* mouse) {
  if (!mouse) return false;
  if (mouse->Button == kButtonRight && mouse->Kind == kMouseDown) {
    if (row) RightClickSelect(row);
    return true;
  }
  if (mouse->Button == kButtonRight && mouse->Kind == kMouseUp) {
    if (OnContextMenu) OnContextMenu(this, mouse);
    return true;
  }
  if (mouse->Kind != kMouseDouble || mouse->Button != kButtonLeft) return false;
  Activate(mouse);
  return true;
}

void TFrameFileListHelper::RightClickSelect(TFrameFileListItem* row) {
  if (!mListBox || row->List != mListBox->List) return;
  TFrameList* list = mListBox->List;
  // The menu acts on a selection the user can see: focusing must not reselect on its own.
  const bool follows = list->SelectionFollowsFocus;
  list->SelectionFollowsFocus = false;
  list->SetFocusedChild(row);
  // A press on a row that is already selected keeps the whole selection, so the menu can act on
  // several files.
  if (!row->Selected) {
    list->DeselectAll();
    row->SetSelected(true);
  }
  list->SetFocus();
  list->SelectionFollowsFocus = follows;
}

void TFrameFileListHelper::LocalizeColumns() {
  if (!mHeader) return;
  for (int32_t i = 0; i < kFileListColumns && i < mHeader->Count(); ++i) {
    std::u16string text;
    GetLocalText(u"FilePanel", kColumns[i].Key, kColumns[i].Default, text);
    mHeader->GetColumn(i)->SetCaption(text.empty() ? kColumns[i].Default : text);
  }
  if (!mListBox) return;
  // The rows' "Folder" and "Up" texts are the language's too: they are made again when in view.
  for (int32_t i = 0; i < mListBox->List->Count(); ++i)
    static_cast<TFrameFileListItem*>(mListBox->List->GetItem(i))->ReleaseCaptions();
  if (mRowRealizer) mRowRealizer->RealizeVisible();
}

bool TFrameFileListHelper::HandleWheel(TMouseData* mouse) {
  // Ctrl has to be the only one of the three modifiers held; Ctrl+Shift, for example, is left to
  // others.
  if (!mouse || mouse->Kind != kMouseWheel || (mouse->Shift & (ssShift | ssCtrl | ssAlt)) != ssCtrl) return false;
  ZoomStep(mouse->WheelSteps);
  // Zooming is all a Ctrl+wheel does: the list box, next to see it, must not scroll as well.
  mouse->WheelSteps = 0;
  return true;
}

// With rows the list box is the authority on focus and mEntries may lag behind; with tiles
// mEntries is kept current.
int32_t TFrameFileListHelper::FocusedIndex() const {
  return mListBox ? mListBox->List->FocusedIndex() : mEntries.FocusedIndex();
}

// Sets the focus in mEntries and in whichever view exists, so that the two agree. An index outside
// the list clears the focus in mEntries and leaves the rows' focus alone.
void TFrameFileListHelper::SetFocusedIndex(int32_t index) {
  mEntries.SetFocusedIndex(index);
  if (mThumbView) mThumbView->SetFocusedIndex(index);
  if (mListBox && index >= 0 && index < mListBox->List->Count())
    mListBox->List->SetFocusedChild(mListBox->List->GetItem(index));
}

bool TFrameFileListHelper::IsSelected(int32_t index) const {
  if (!mListBox) return mEntries.IsSelected(index);
  return index >= 0 && index < mListBox->List->Count() && mListBox->List->GetItem(index)->Selected;
}

// Counts through IsSelected and not mEntries.SelectedCount, because with rows the selection lives
// in the list box.
int32_t TFrameFileListHelper::SelectedCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < ItemCount(); ++i) n += IsSelected(i);
  return n;
}

void TFrameFileListHelper::SelectAll() {
  mEntries.SelectAll();
  if (mThumbView) mThumbView->SelectAll();
  if (mListBox)
    for (int32_t i = 0; i < mListBox->List->Count(); ++i) mListBox->List->GetItem(i)->SetSelected(true);
}

// Handles the list's own keys and returns whether the key was used. Ctrl+A and Ctrl+N act on the
// key-down record; Backspace, Enter and type-ahead act on the character record.
bool TFrameFileListHelper::HandleKey(TKeyboardData* key) {
  const uint8_t mods = key->Modifiers & 0x0F;
  if (key->Kind == kKeyRecordDown && mods == kModifierCtrl && key->Key == 'A') {
    SelectAll();
    // ".." can only be the first entry. It is deselected in mEntries and in the view, so that both
    // hold the same selection.
    if (ItemCount() > 0 && GetItem(0)->IsUpEntry()) {
      mEntries.SetSelected(0, false);
      if (mListBox) mListBox->List->GetItem(0)->SetSelected(false);
      if (mThumbView) mThumbView->SetSelected(0, false);
    }
    key->Handled = true;
    return true;
  }
  if (key->Kind == kKeyRecordDown && mods == kModifierCtrl && key->Key == 'N') {
    // TypeAhead starts after the focus stored in mEntries, which may be out of date with rows, so
    // the view's focus is copied first. Passing 0 repeats the last search text.
    mEntries.SetFocusedIndex(FocusedIndex());
    SetFocusedIndex(mEntries.TypeAhead(0, platform::MonotonicMs()) >= 0 ? mEntries.FocusedIndex() : FocusedIndex());
    key->Handled = true;
    return true;
  }
  if (key->Kind != kKeyRecordChar) return false;
  if (key->Key == platform::VK_BACK) {
    const std::u16string parent = ExtractFilePathW(CurrentFolder(), true);
    // At a root there is no different parent and the folder stays, but the key still counts as
    // handled.
    if (!parent.empty() && parent != CurrentFolder()) SetFolder(ExcludeTrailingBackslashW(parent));
    key->Handled = true;
    return true;
  }
  if (key->Key == platform::VK_RETURN) {
    Activate();
    key->Handled = true;
    return true;
  }
  if (mods == 0 && TFileListEntries::IsTypeAheadChar(key->Key)) {
    mEntries.SetFocusedIndex(FocusedIndex());
    const int32_t found = mEntries.TypeAhead(key->Key, platform::MonotonicMs());
    if (found >= 0) SetFocusedIndex(found);
    // Handled even when nothing matched, so a failed search does not pass the letter on to another
    // control.
    key->Handled = true;
    return true;
  }
  return false;
}

// Opens the focused entry. Enter passes no mouse; a double click does, and must have landed on
// that entry's own tile or row.
void TFrameFileListHelper::Activate(TMouseData* mouse) {
  const int32_t index = FocusedIndex();
  TFileItemData* entry = GetItem(index);
  if (!entry) return;
  // The focused entry's tile or row; a double click elsewhere opens nothing.
  TFrameControl* control = nullptr;
  if (mThumbView) control = mThumbView->Items(index);
  else if (mListBox && index < mListBox->List->Count()) control = mListBox->List->GetItem(index);
  if (!control) return;
  if (mouse) {
    if (mThumbView) {
      if (mThumbView->ItemAt(mouse->ScreenPt, false) != control) return;
    } else {
      TPoint local;
      if (!ScreenToControl(control, mouse->ScreenPt, local) ||
          !PointInRect(TRect{0, 0, control->Width(), control->Height()}, local.X, local.Y))
        return;
    }
  }
  // SetFolder releases the current entries, so entry must not be used after this call. The path
  // goes in without its trailing separator, and files are left to whoever hears the notification.
  if (entry->IsFolder) SetFolder(ExcludeTrailingBackslashW(entry->Path));
  else Notify(kFileListActivated, entry);
}

// Copies the header's widths into mColumnWidths, where they outlive the header, and lays out the
// rows again. Unrealized rows are skipped.
void TFrameFileListHelper::ReadColumnWidths() {
  for (int32_t i = 0; i < kFileListColumns; ++i) mColumnWidths[i] = mHeader->GetColumnWidth(i);
  if (!mListBox) return;
  for (int32_t i = 0; i < mListBox->List->Count(); ++i) {
    auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(i));
    if (row->Realized) row->Layout();
  }
}

int32_t TFrameFileListHelper::GetColumnWidth(int32_t index) const {
  return index >= 0 && index < kFileListColumns ? mColumnWidths[index] : 0;
}

// The width is kept even without a header; EnsureViews applies it when details mode makes one.
void TFrameFileListHelper::SetColumnWidth(int32_t index, int32_t width) {
  if (index < 0 || index >= kFileListColumns) return;
  mColumnWidths[index] = width;
  if (mHeader) mHeader->SetColumnWidth(index, width);
}

bool TFrameFileListHelper::Rename(int32_t index, const std::u16string& newStem, std::u16string& error) {
  return mEntries.Rename(GetItem(index), newStem, error);
}

namespace {

std::u16string StemOf(const TFileItemData& entry) {
  // Relies on Ext being the tail of FileName: "photo.jpg" with ".jpg" keeps 9 - 4 = 5 characters,
  // "photo". A folder's Ext is empty, so its whole name is edited.
  return entry.FileName.substr(0, entry.FileName.size() - entry.Ext.size());
}

}  // namespace

// Places an edit holding the name without its extension over the tile's caption or the row's name
// column. Any earlier edit is ended without renaming. Returns false for "..", or when the index
// has no tile or row.
bool TFrameFileListHelper::BeginRename(int32_t index) {
  TFileItemData* entry = GetItem(index);
  if (!entry || entry->IsUpEntry()) return false;
  TFrameEdit* edit = nullptr;
  if (TFrameSlideItem* tile = ThumbTile(index)) {
    // Over the tile's caption; without captions over the bottom of its picture box.
    EndRename();
    edit = CreateFrameEdit(tile->CreateChildFrame(), nullptr);
    const TRect caption = tile->CaptionRect();
    const int32_t height = std::max(edit->GetPreferredHeight(caption.Right - caption.Left), caption.Bottom - caption.Top);
    const int32_t bottom = tile->Theme()->CaptionShown ? caption.Bottom : tile->PictureBox().Bottom;
    // The edit grows upwards from the bottom edge: with the bottom at 120, a caption 18 high and
    // an edit wanting 24, it spans 96 to 120.
    edit->SetBounds(TRect{caption.Left, bottom - height, caption.Right, bottom});
  } else {
    if (!mListBox || index >= mListBox->List->Count()) return false;
    EndRename();
    auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(index));
    // The name caption may not exist until the row is realized, and its bounds place the edit.
    row->Realize();
    edit = CreateFrameEdit(row->CreateChildFrame(), nullptr);
    const TRect name = row->NameCaption ? row->NameCaption->BoundsRect() : TRect{0, 0, row->Width(), row->Height()};
    edit->SetBounds(TRect{name.Left, 0, name.Right, row->Height()});
  }
  edit->Name = "renameedit";
  edit->SetText(StemOf(*entry));
  mRenameEdit = edit;
  // A shared reference keeps the entry alive if a listing drops it while the user is typing.
  mRenameEntry = TRef<TFileItemData>::Share(entry);
  edit->Events()->AddHandlers({kCtlUnhandledKey, kCtlFocusChanged}, this);
  edit->SetFocus();
  return true;
}

void TFrameFileListHelper::RenameKey(TKeyboardData* key) {
  const bool enter = key->Key == platform::VK_RETURN && key->Kind != kKeyRecordUp;
  const bool escape = key->Key == platform::VK_ESCAPE && key->Kind != kKeyRecordUp;
  // Other keys, and the release of Enter or Escape, are left unhandled.
  if (!enter && !escape) return;
  key->Handled = true;
  FinishRename(enter);
}

void TFrameFileListHelper::FinishRename(bool commit) {
  if (!mRenameEdit) return;
  // The text and the entry are taken out before EndRename frees the edit and drops the entry
  // reference.
  const std::u16string stem = mRenameEdit->GetText();
  TRef<TFileItemData> entry = mRenameEntry;
  EndRename();
  // An unchanged name is no rename, so leaving the edit untouched does not reach the disk.
  if (!commit || !entry || stem == StemOf(*entry)) return;
  std::u16string error;
  if (!mEntries.Rename(entry.Get(), stem, error) && OnRenameFailed) OnRenameFailed(this, error);
}

// Removes the edit without renaming. The member is cleared and the handler detached before Free,
// because the loss of focus would otherwise commit the name.
void TFrameFileListHelper::EndRename() {
  if (!mRenameEdit) return;
  TFrameEdit* edit = mRenameEdit;
  mRenameEdit = nullptr;
  mRenameEntry.Reset();
  edit->Events()->DetachHandler(this);
  // Asked while the edit still exists. The view gets the focus back only if the edit had it, so
  // focus the user moved elsewhere is not pulled back.
  const bool hadFocus = edit->Focused();
  edit->Free();
  if (hadFocus && mListBox) mListBox->List->SetFocus();
  if (hadFocus && mThumbView) mThumbView->SetFocus();
}

// --- drags out of the rows ------------------------------------------------------------------------

namespace {

// The host's text over the middle of the picture, cut to its width; the text is opaque.
void CopyTextOnto(TDirectBitmap* picture, TDirectBitmap* text) {
  const int32_t w = std::min(text->Width(), picture->Width());
  const int32_t h = text->Height();
  if (w <= 0 || h <= 0) return;
  TRef<TImage> source = TRef<TImage>::Adopt(ImageFromBitmap(text, false, u""));
  if (!source) return;
  TRef<TDirectBitmap> flat = MakeRef<TDirectBitmap>(w, h, FormatA8R8G8B8);
  DrawImageRect32(flat.Get(), source.Get(), TRect{0, 0, w, h}, false, TRect{0, 0, w, h});
  const int32_t left = (picture->Width() - w) / 2;
  const int32_t top = (picture->Height() - h) / 2;
  // Text taller than the picture is cut at both ends: height 40 over 32 gives top = -4, so y runs
  // from 4 to 35 and fills rows 0 to 31. The width needs no such care, as w is at most the
  // picture's.
  for (int32_t y = std::max(0, -top); y < h && top + y < picture->Height(); ++y) {
    const uint32_t* from = flat->Row32(y);
    uint32_t* to = picture->Row32(top + y);
    for (int32_t x = 0; x < w; ++x) to[left + x] = from[x] | 0xFF000000u;
  }
}

}  // namespace

// Fills the drag data with the selected files and, if the host can render text, adds a picture:
// the entry's icon with a name or count over it. Returning early after the files leaves a drag
// that works without a picture.
void TFrameFileListHelper::BeginRowDrag(TDragDropData* data, TMouseData* mouse) {
  if (!mListBox || !data || !mouse) return;
  TFrameList* list = mListBox->List;
  TFrameListItem* under = FrameListItemAt(list, mouse->ScreenPt, false);
  // The picture's entry: the last row, in list order, that is selected or under the pointer.
  TFileItemData* imageEntry = nullptr;
  int32_t selected = 0;
  std::vector<std::u16string> files;
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* row = static_cast<TFrameFileListItem*>(list->GetItem(i));
    if (row == under) imageEntry = row->Entry;
    if (!row->Selected || !row->Entry) continue;
    // Folders are counted too, so the number in the picture can be higher than the number of paths
    // carried.
    ++selected;
    imageEntry = row->Entry;
    if (!row->Entry->IsFolder) files.push_back(row->Entry->Path);
  }
  // Folders alone: the drag runs, carrying nothing.
  if (files.empty() || FillFileListDragData(data, files) == 0) return;
  if (!under || !imageEntry || !TextRenderer) return;
  const int32_t side = Scale(32);
  TRef<TDirectBitmap> picture = MakeRef<TDirectBitmap>(side, side, FormatA8R8G8B8);
  // Cleared to transparent, since the icon may not fill the square.
  picture->FillRect(TRect{0, 0, side, side}, 0);
  TRef<TImage> icon;
  if (!imageEntry->IconKey.empty()) icon = TRef<TImage>::Adopt(LoadIconImage(imageEntry->IconKey, 0, side, side));
  if (icon && icon->Width() > 0 && icon->Height() > 0) {
    TPoint fit;
    FitSizeInBox(icon->Width(), icon->Height(), side, fit, side);
    const TRect at{(side - fit.X) / 2, (side - fit.Y) / 2, (side - fit.X) / 2 + fit.X, (side - fit.Y) / 2 + fit.Y};
    DrawImageRect32(picture.Get(), icon.Get(), at, true, TRect{0, 0, icon->Width(), icon->Height()});
  }
  TFontParams font;
  list->GetFont(font);
  const std::u16string text =
      selected < 2 ? imageEntry->FileName : u" " + UTF8ToWide(std::to_string(selected)) + u" ";
  TRef<TDirectBitmap> drawn = TRef<TDirectBitmap>::Adopt(TextRenderer(font, text));
  if (drawn) CopyTextOnto(picture.Get(), drawn.Get());
  TRef<TImage> image = TRef<TImage>::Adopt(ImageFromBitmap(picture.Detach(), true, u""));
  if (!image) return;
  // Centres the picture on the pointer: with a side of 32, a pointer at 100 puts its edge at 84.
  data->SetDragImage(image.Get(), TPoint{mouse->ScreenPt.X - side / 2, mouse->ScreenPt.Y - side / 2});
}

// --- thumbnails (mode 0) -------------------------------------------------------------------------

void TFrameFileListHelper::EnsureThumbView() {
  if (mThumbView) return;
  // The theme is made once and outlives the view, which a change of mode frees. A creator that has
  // been set takes the place of the default one.
  if (!mCellTheme) {
    kvlistview3::TSlideThemeCreator make = kvlistview3::SlideThemeCreator;
    if (!make) make = &kvlistview3::CreateDefaultSlideTheme;
    mCellTheme = make(CreateChildFrame(), GetStyles());
  }
  mThumbView = New<TFrameFileListView>(CreateChildFrame());
  // Set before the item size and zoom below, so the callback is in place when the view needs a
  // cell size.
  mThumbView->OnGetItemSize = [this](const TPoint& base, TPoint& size, double scale) {
    ThumbCellSize(base, size, scale);
  };
  mThumbView->BeginUpdate();
  mThumbView->SetVerticalLayout(true);
  mThumbView->SetMultiSelect(true);
  mThumbView->SetItemSize(kFileListThumbBase);
  mThumbView->SetZoom(Zoom() * 0.01);
  TControlStyles* styles = GetStyles();
  mThumbView->SetBackgroundColor(styles && styles->WindowColor ? styles->WindowColor : 0xFFFFFFFFu);
  const int32_t margin = Scale(4);
  mThumbView->SetMargins(TRect{margin, margin, margin, margin});
  mThumbView->EndUpdate(0);
  mThumbView->OnSelectedChanged = [this](int32_t index, bool selected) {
    // While mThumbSync is above zero the selection is being written from mEntries to the view, and
    // copying it back could spoil what is still to be written.
    if (mThumbSync == 0) mEntries.SetSelected(index, selected);
  };
  mThumbView->OnDragMove = [this] {
    if (OnDragMove) OnDragMove(this);
  };
  mThumbView->OnDragEnded = [this] {
    if (OnDragEnded) OnDragEnded(this);
  };
  mThumbView->Events()->AddHandlers({kCtlMouse, kCtlKey}, this);
  mThumbView->ContentControl()->Events()->AddHandlers({kCtlAfterMove, kCtlFocusedChildChanged}, this);
  LayoutViews();
}

void TFrameFileListHelper::FreeThumbView() {
  if (!mThumbView) return;
  // Pending pictures are cancelled while the cells still hold the paths that name them.
  for (auto& [entry, cell] : mThumbCells) CancelImage(cell.Entry->Path);
  mThumbCells.clear();
  TFrameFileListView* view = mThumbView;
  mThumbView = nullptr;
  view->Events()->DetachHandler(this);
  if (view->ContentControl()) view->ContentControl()->Events()->DetachHandler(this);
  view->Free();
}

TFrameSlideItem* TFrameFileListHelper::ThumbTile(int32_t index) const {
  return mThumbView ? mThumbView->Tile(index) : nullptr;
}

void TFrameFileListHelper::ThumbCellSize(const TPoint& base, TPoint& size, double scale) {
  TControlStyles* styles = GetStyles();
  const double dpi = styles ? styles->ScaleX : 1.0;
  const TPoint box{static_cast<int32_t>(dpi * base.X * scale), static_cast<int32_t>(dpi * base.Y * scale)};
  if (!mCellTheme) {
    size = box;
    return;
  }
  mCellTheme->CaptionShown = mShowCaptions;
  size = mCellTheme->TileSizeFor(box);
}

// Brings the tiles in line with the shown entries while keeping those whose entry object survived
// the merge. Each cell shares its entry, so a dropped entry's address cannot be taken by a new one
// while it is still a key in mThumbCells.
void TFrameFileListHelper::RebuildThumbs() {
  if (!mThumbView) return;
  EndRename();
  ++mThumbSync;
  mThumbView->BeginUpdate();
  std::unordered_map<const TFileItemData*, int32_t> shown;
  for (int32_t i = 0; i < ItemCount(); ++i) shown.emplace(GetItem(i), i);
  for (auto it = mThumbCells.begin(); it != mThumbCells.end();) {
    if (shown.count(it->first)) {
      ++it;
      continue;
    }
    CancelImage(it->second.Entry->Path);
    TListViewItem* item = it->second.Item;
    // Erased before the item is freed, so the map does not hold a dangling item while the view
    // reacts.
    it = mThumbCells.erase(it);
    item->Free();  // the view drops it on its destroy event
  }
  // In display order: a kept cell moves up to its place, the others are made there.
  for (int32_t i = 0; i < ItemCount(); ++i) {
    TFileItemData* entry = GetItem(i);
    auto it = mThumbCells.find(entry);
    if (it == mThumbCells.end()) CreateThumb(entry, i);
    else if (mThumbView->Items(i) != it->second.Item) it->second.Item->MoveTo(i);
  }
  for (int32_t i = 0; i < ItemCount(); ++i) mThumbView->SetSelected(i, mEntries.IsSelected(i));
  mThumbView->EndUpdate(0);
  mThumbView->SetFocusedIndex(mEntries.FocusedIndex());
  --mThumbSync;
  // Run after EndUpdate, because it does nothing while the view is updating.
  RaiseVisibleThumbs();
}

TFrameSlideItem* TFrameFileListHelper::TileOfPath(const std::u16string& path) const {
  TFileItemData* entry = EntryOfTask(path);
  auto it = entry ? mThumbCells.find(entry) : mThumbCells.end();
  return it == mThumbCells.end() ? nullptr : dynamic_cast<TFrameSlideItem*>(it->second.Item->Content());
}

// Makes the tile for one entry, cloned from mCellSource when that list has a tile for the same
// path. The entry's path becomes the tile's key, under which its picture is requested, cancelled
// and matched on arrival.
void TFrameFileListHelper::CreateThumb(TFileItemData* entry, int32_t index) {
  TDrawFrame* frame = mThumbView->AddItem(index);
  TListViewItem* item = mThumbView->Items(std::min(index, mThumbView->Count() - 1));
  TFrameSlideItem* source = mCellSource ? mCellSource->TileOfPath(entry->Path) : nullptr;
  TFrameSlideItem* tile = source ? source->Clone(frame) : New<TFrameSlideItem>(mThumbView, nullptr, frame);
  if (source) {
    tile->SetView(mThumbView);
    // The other list's callbacks came along: they are this list's, and ".." has none.
    tile->OnCancelPicture = nullptr;
    tile->OnRequestPicture = nullptr;
  }
  tile->Theme()->CaptionShown = mShowCaptions;
  tile->Name = WideToUTF8(entry->Path);
  tile->SetKey(entry->Path);
  tile->SetCaption(entry->DisplayName);
  if (entry->HasFont) tile->SetFont(entry->Font);
  tile->SetSizePt(mThumbView->GetItemSize());
  item->SetContent(tile);
  mThumbCells[entry] = TThumbCell{TRef<TFileItemData>::Share(entry), item};
  // Shown until a thumbnail arrives. A cloned tile that already has a picture keeps it.
  if (entry->IsFolder && !tile->Picture()) {
    const TRect box = tile->PictureBox();
    tile->SetImage(FolderPlaceholder(TPoint{box.Right - box.Left, box.Bottom - box.Top}));
  }
  if (entry->IsUpEntry()) return;
  tile->OnCancelPicture = [this](TFrameSlideItem*, const std::u16string& key, const TPoint&) { CancelImage(key); };
  tile->OnRequestPicture = [this](TFrameSlideItem* t, const std::u16string&, const TPoint& box) {
    RequestThumb(t, box);
  };
  // Called once the callbacks are in place, so that the tile asks this list for its picture.
  tile->NotifyPictureBox();
}

// Returns a folder picture fitted to the box, with a reference added for the caller, or null if
// there is no source yet. A box of 120 x 90 gives a side of 90; the cached copy is made again when
// its longer edge differs from that.
TImage* TFrameFileListHelper::FolderPlaceholder(const TPoint& box) {
  const int32_t side = std::min(box.X, box.Y);
  if (side <= 0) return nullptr;
  TImage* source = GetFolderPicture();
  if (!source) source = mSysFolderPicture;
  if (!source) return nullptr;
  // One resized copy serves every folder tile of the size.
  if (!mFolderPlaceholder || std::max(mFolderPlaceholder->Width(), mFolderPlaceholder->Height()) != side)
    mFolderPlaceholder = TRef<TImage>::Adopt(ScaleImageToFit(source, TPoint{side, side}));
  if (!mFolderPlaceholder) return nullptr;
  mFolderPlaceholder->AddRef();
  return mFolderPlaceholder.Get();
}

void TFrameFileListHelper::RequestThumb(TFrameSlideItem* tile, const TPoint& box) {
  if (!mImages || !tile || box.X <= 0 || box.Y <= 0 || tile->Key().empty()) return;
  // The whole box, not a square in it: a wide picture then fills the box's height without being
  // enlarged on the screen.
  mImages->AddTask(tile->Key(), tile->Key(), box, true, UrgentImages);
}

void TFrameFileListHelper::CancelImage(const std::u16string& name) {
  if (mImages) mImages->Cancel(name);
}

// Gives the tiles the size for the current zoom inside one update, so the view settles once. The
// tiles then in view go to the front of the image queue.
void TFrameFileListHelper::ResizeThumbs() {
  if (!mThumbView) return;
  mThumbView->BeginUpdate();
  mThumbView->SetZoom(Zoom() * 0.01);
  const TPoint size = mThumbView->GetItemSize();
  for (auto& [entry, cell] : mThumbCells) {
    auto* tile = dynamic_cast<TFrameSlideItem*>(cell.Item->Content());
    if (!tile) continue;
    tile->Theme()->CaptionShown = mShowCaptions;
    tile->SetSizePt(size);  // a new size asks for a picture of it
  }
  mThumbView->EndUpdate(0);
  RaiseVisibleThumbs();
}

void TFrameFileListHelper::SetShowCaptions(bool show) {
  if (show == mShowCaptions) return;
  // Stored before the sizes are asked for, since ThumbCellSize reads it.
  mShowCaptions = show;
  if (!mThumbView) return;
  mThumbView->BeginUpdate();
  mThumbView->SetItemSize(kFileListThumbBase);
  for (auto& [entry, cell] : mThumbCells)
    if (auto* tile = dynamic_cast<TFrameSlideItem*>(cell.Item->Content())) {
      tile->Theme()->CaptionShown = show;
      tile->SetFont(tile->Theme()->Font);  // drops the caption control; a shown one is made again
    }
  ResizeThumbs();
  mThumbView->EndUpdate(0);
}

// Asks again for one tile's picture. False means there is no such tile; ".." gives true without a
// request, as it has no thumbnail.
bool TFrameFileListHelper::ReloadThumb(int32_t index) {
  TFrameSlideItem* tile = ThumbTile(index);
  if (!tile) return false;
  if (!GetItem(index)->IsUpEntry()) tile->NotifyPictureBox();
  return true;
}

void TFrameFileListHelper::RaiseVisibleThumbs() {
  // During an update the placements are not final, so the order would be taken from the wrong
  // tiles.
  if (!mThumbView || !mImages || mThumbView->IsUpdating()) return;
  // Backwards, so that the topmost tile in view ends at the front. Placement, not the visible
  // flag: the view hides and shows its far items only after the content moved.
  for (int32_t i = mThumbView->Count() - 1; i >= 0; --i) {
    TListViewItem* item = mThumbView->Items(i);
    if (!item->IsShown()) continue;
    if (TFrameSlideItem* tile = mThumbView->Tile(i)) mImages->Prioritize(tile->Key());
  }
}

// Returns true for events that are finished here, which stops HandleEvent from looking further.
// Mouse events of the view all end here, even when neither a click nor the wheel was of use.
bool TFrameFileListHelper::HandleThumbEvent(TObject* sender, int32_t code, void* param) {
  if (sender == mThumbView) {
    if (code == kCtlKey && param) {
      HandleKey(static_cast<TKeyboardData*>(param));
      return true;
    }
    if (code == kCtlMouse && param) {
      auto* mouse = static_cast<TMouseData*>(param);
      if (mouse->Kind == kMouseDouble && mouse->Button == kButtonLeft) {
        Activate(mouse);
        return true;
      }
      // The view selected the tile under a right press; the release asks for the menu.
      if (mouse->Kind == kMouseUp && mouse->Button == kButtonRight) {
        if (OnContextMenu) OnContextMenu(this, mouse);
        return true;
      }
      HandleWheel(mouse);
      return true;
    }
    return false;
  }
  if (sender != mThumbView->ContentControl()) return false;
  if (code == kCtlAfterMove) {
    RaiseVisibleThumbs();
    // Only scrolling outside rebuilds and updates is remembered as the user's position.
    if (!mRebuilding && !mThumbView->IsUpdating()) mScroll = ContentOffset();
    return true;
  }
  if (code == kCtlFocusedChildChanged) {
    // Focus set by RebuildThumbs came from mEntries and is not written back, but listeners are
    // still told that it changed.
    if (mThumbSync == 0) mEntries.SetFocusedIndex(mThumbView->FocusedIndex());
    Notify(kFileListSelectionChanged, nullptr);
    return true;
  }
  return false;
}

void TFrameFileListHelper::ThumbArrived(TThreadImageData* task) {
  // Pictures that arrive in the list modes are dropped.
  if (!mThumbView) return;
  TFileItemData* entry = FindItemByPath(task->File);
  auto it = entry ? mThumbCells.find(entry) : mThumbCells.end();
  if (it == mThumbCells.end()) return;
  auto* tile = dynamic_cast<TFrameSlideItem*>(it->second.Item->Content());
  // The key is compared as well, so a picture asked for under another key does not land on this
  // tile.
  if (!tile || tile->Key() != task->Key) return;
  // The reference added here is the tile's; the task keeps its own.
  task->Picture->AddRef();
  tile->SetImage(task->Picture);
}

// Replaces the shared folder picture and drops the row-sized copy made from the old one. A null
// picture leaves the list without a shared one, and RequestIcon then goes through the cache and
// the pool.
void TFrameFileListHelper::SysFolderIconArrived(TImage* picture) {
  ReleaseImageRef(mSysFolderPicture);
  mSysFolderRowIcon.Reset();
  if (!picture) return;
  picture->AddRef();
  mSysFolderPicture = picture;
  // Rows already made for the generic folder waited for it.
  if (!mListBox) return;
  for (int32_t i = 0; i < mListBox->List->Count(); ++i) {
    auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(i));
    if (!row->Icon && row->Entry && row->Entry->IconKey == mSysFolderIconKey) RequestIcon(row);
  }
}

// Finds the entry behind a task name or tile key, ".." included; returns null when the list is
// empty or the entry is gone.
TFileItemData* TFrameFileListHelper::EntryOfTask(const std::u16string& name) const {
  if (TFileItemData* entry = FindItemByPath(name)) return entry;
  // ".." is not in the path index: its path is the parent's.
  TFileItemData* first = GetItem(0);
  return first && first->IsUpEntry() && first->Path == name ? first : nullptr;
}

}  // namespace slm
