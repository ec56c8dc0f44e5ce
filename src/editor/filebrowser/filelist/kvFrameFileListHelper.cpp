#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"

#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "editor/filebrowser/background/kvThreadImageLoader2.h"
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
#include "platform/base/PlatformSystem.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

namespace {

struct TColumnText {
  const char16_t* Key;
  const char16_t* Default;
  int32_t Width;
};
const TColumnText kColumns[] = {
    {u"FileList_ColName", u"File Name?", 180}, {u"FileList_ColSize", u"Size?", 60}, {u"FileList_ColDate", u"Date/Time", 120}};

}  // namespace

TFrameFileListHelper::TFrameFileListHelper(TDrawFrame* frame) : TFrameControl(frame) {
  mImages = CreateImageTaskPool([this](int32_t code, TObject*& task) { ImageArrived(code, task); });
  EnsureViews();
}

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
  TFrameControl::Dispose();
}

void TFrameFileListHelper::FreeViews() {
  EndRename();
  // The rows point at entries: they go before the entries may.
  if (mListBox) {
    mListBox->Events()->DetachHandler(this);
    if (mListBox->ClipPanel) mListBox->ClipPanel->Events()->DetachHandler(this);
    if (mListBox->List) mListBox->List->Events()->DetachHandler(this);
    TFrameListBox* box = mListBox;
    mListBox = nullptr;
    box->Free();
  }
  if (mHeader) {
    mHeader->Events()->DetachHandler(this);
    TFrameHeader* header = mHeader;
    mHeader = nullptr;
    header->Free();
  }
}

void TFrameFileListHelper::EnsureViews() {
  if (mViewMode == kFileViewThumbnails || mListBox) return;
  if (mViewMode == kFileViewDetails) {
    mHeader = AllocFrameHeader(CreateChildFrame(), nullptr);
    for (const TColumnText& c : kColumns) {
      std::u16string text;
      GetLocalText(u"FilePanel", c.Key, c.Default, text);
      mHeader->AddColumn(c.Width)->SetCaption(text.empty() ? c.Default : text);
    }
    for (int32_t i = 0; i < kFileListColumns; ++i) mHeader->SetColumnWidth(i, mColumnWidths[i]);
    mHeader->Events()->AddHandler(kCtlChange, this);
  }
  mListBox = CreateFrameListBox(Frame(), "listbox");
  mListBox->ListFillsContent = true;
  mListBox->List->MultiSelect = true;
  New<TListBoxItemHelper>(mListBox);
  // Registered after the box's own, so this runs first and may take Ctrl+wheel from it. The
  // rows pass the wheel to the list; the viewport has it below the last row.
  mListBox->List->Events()->AddHandlers({kCtlKey, kCtlMouse, kCtlFocusedChildChanged}, this);
  mListBox->ClipPanel->Events()->AddHandler(kCtlMouse, this);
  LayoutViews();
}

void TFrameFileListHelper::LayoutViews() {
  int32_t top = 0;
  if (mHeader) {
    const int32_t h = mHeader->GetPreferredHeight(Width());
    mHeader->SetBounds(TRect{0, 0, Width(), h});
    top = h;
  }
  if (mListBox) mListBox->SetBounds(TRect{0, top, Width(), std::max(top, Height())});
}

void TFrameFileListHelper::AfterResize() {
  TFrameControl::AfterResize();
  LayoutViews();
}

void TFrameFileListHelper::HandleEvent(TObject* sender, int32_t code, void* param) {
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
    if (!HandleRowMouse(mouse)) HandleWheel(mouse);
    return;
  }
  TFrameControl::HandleEvent(sender, code, param);
}

void TFrameFileListHelper::UnhandledKey(TKeyboardData* key) {
  TFrameControl::UnhandledKey(key);
  if (!key->Handled) HandleKey(key);
}

void TFrameFileListHelper::SetFolder(const std::u16string& folder) {
  if (!mEntries.SetFolder(folder)) return;
  RebuildRows();
  RequestListing();
  Watch();
}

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
  if (!list || !mEntries.ApplyListing(*list)) return;
  RebuildRows();
  Notify(kCtlChange, nullptr);
}

void TFrameFileListHelper::StoreViewSelection() {
  if (!mListBox) return;
  for (int32_t i = 0; i < ItemCount(); ++i) mEntries.SetSelected(i, IsSelected(i));
  mEntries.SetFocusedIndex(FocusedIndex());
}

void TFrameFileListHelper::AssignFrom(TFrameFileListHelper* other, bool keepCells, bool sort) {
  if (!other || other == this) return;
  // Thumbnail cells are cloned by the thumbnail view; rows are cheap and made afresh.
  (void)keepCells;
  EndRename();
  other->StoreViewSelection();
  mEntries.AssignFrom(other->mEntries, sort);
  RebuildRows();
}

void TFrameFileListHelper::RebuildRows() {
  if (!mListBox) return;
  // The rows go, and the rename edit in one of them: the name on disk stays as it was.
  EndRename();
  TFrameList* list = mListBox->List;
  list->BeginUpdate();
  list->Clear();
  for (int32_t i = 0; i < mEntries.ItemCount(); ++i) {
    auto* row = New<TFrameFileListItem>(mListBox, mEntries.GetItem(i), i);
    if (mHeader) row->BindHeader(mHeader);
    row->Name = WideToUTF8(mEntries.GetItem(i)->Path);
    row->OnMouse = [this](TFrameFileListItem*, TMouseData* mouse) { HandleRowMouse(mouse); };
    if (row->Entry->HasFont) row->SetFont(row->Entry->Font);
    RequestIcon(row);
  }
  list->EndUpdate();
  const int32_t focused = mEntries.FocusedIndex();
  if (focused >= 0) list->SetFocusedChild(list->GetItem(focused));
  for (int32_t i = 0; i < list->Count(); ++i) list->GetItem(i)->SetSelected(mEntries.IsSelected(i));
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
  entry->Font = font;
  entry->HasFont = true;
  if (!mListBox || index >= mListBox->List->Count()) return;
  auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(index));
  // Every listing marks every entry again: rows whose font stays are left alone.
  if (row->Entry == entry && !SameFontParams(row->Font, font)) row->SetFont(font);
}

void TFrameFileListHelper::RequestIcon(TFrameFileListItem* row) {
  TFileItemData* entry = row->Entry;
  if (!mImages || !entry || entry->IconKey.empty()) return;
  const TPoint size{row->IconSize(), row->IconSize()};
  if (TImage* cached = mImages->GetCachedImage(entry->IconKey, size)) {
    cached->AddRef();
    row->SetIcon(cached);
    return;
  }
  mImages->AddTask(entry->Path, entry->IconKey, size, false, false);
}

void TFrameFileListHelper::ImageArrived(int32_t code, TObject*& object) {
  (void)code;
  auto* task = dynamic_cast<TThreadImageData*>(object);
  if (!task || !task->Picture || task->Thumbnail || !mListBox) return;
  TFileItemData* entry = FindItemByPath(task->Key);
  const int32_t index = entry ? mEntries.IndexOf(entry) : -1;
  if (index < 0 || index >= mListBox->List->Count()) return;
  auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(index));
  if (row->Entry != entry) return;  // a row made since; it asked for its own icon
  task->Picture->AddRef();
  row->SetIcon(task->Picture);
}

void TFrameFileListHelper::SetViewMode(uint8_t mode) {
  if (mode == mViewMode || mode > kFileViewDetails) return;
  FreeViews();
  mViewMode = mode;
  EnsureViews();
  RebuildRows();
  Notify(kCtlChange, nullptr);
}

void TFrameFileListHelper::SetMask(const std::u16string& mask) {
  mEntries.SetMask(mask);
  RebuildRows();
}

void TFrameFileListHelper::SetSortKey(TFileSortKey key) {
  mEntries.SetSortKey(key);
  RebuildRows();
}

void TFrameFileListHelper::SetSortAscending(bool ascending) {
  mEntries.SetSortAscending(ascending);
  RebuildRows();
}

void TFrameFileListHelper::SetShownAttributes(uint16_t bits) {
  mEntries.SetShownAttributes(bits);
  RebuildRows();
}

void TFrameFileListHelper::SetZoom(double percent) {
  if (mEntries.SetZoom(percent)) Notify(kFileListZoomChanged, nullptr);
}

void TFrameFileListHelper::ZoomStep(int32_t wheelDelta) {
  if (mEntries.ZoomStep(wheelDelta)) Notify(kFileListZoomChanged, nullptr);
}

bool TFrameFileListHelper::HandleRowMouse(TMouseData* mouse) {
  if (!mouse || mouse->Kind != kMouseDouble || mouse->Button != kButtonLeft) return false;
  Activate();
  return true;
}

bool TFrameFileListHelper::HandleWheel(TMouseData* mouse) {
  if (!mouse || mouse->Kind != kMouseWheel || (mouse->Shift & (ssShift | ssCtrl | ssAlt)) != ssCtrl) return false;
  ZoomStep(mouse->WheelSteps);
  // Zooming is all a Ctrl+wheel does: the list box, next to see it, must not scroll as well.
  mouse->WheelSteps = 0;
  return true;
}

int32_t TFrameFileListHelper::FocusedIndex() const {
  return mListBox ? mListBox->List->FocusedIndex() : mEntries.FocusedIndex();
}

void TFrameFileListHelper::SetFocusedIndex(int32_t index) {
  mEntries.SetFocusedIndex(index);
  if (mListBox && index >= 0 && index < mListBox->List->Count())
    mListBox->List->SetFocusedChild(mListBox->List->GetItem(index));
}

bool TFrameFileListHelper::IsSelected(int32_t index) const {
  if (!mListBox) return mEntries.IsSelected(index);
  return index >= 0 && index < mListBox->List->Count() && mListBox->List->GetItem(index)->Selected;
}

int32_t TFrameFileListHelper::SelectedCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < ItemCount(); ++i) n += IsSelected(i);
  return n;
}

void TFrameFileListHelper::SelectAll() {
  mEntries.SelectAll();
  if (mListBox)
    for (int32_t i = 0; i < mListBox->List->Count(); ++i) mListBox->List->GetItem(i)->SetSelected(true);
}

bool TFrameFileListHelper::HandleKey(TKeyboardData* key) {
  const uint8_t mods = key->Modifiers & 0x0F;
  if (key->Kind == kKeyRecordDown && mods == kModifierCtrl && key->Key == 'A') {
    SelectAll();
    if (ItemCount() > 0 && GetItem(0)->IsUpEntry()) {
      mEntries.SetSelected(0, false);
      if (mListBox) mListBox->List->GetItem(0)->SetSelected(false);
    }
    key->Handled = true;
    return true;
  }
  if (key->Kind == kKeyRecordDown && mods == kModifierCtrl && key->Key == 'N') {
    mEntries.SetFocusedIndex(FocusedIndex());
    SetFocusedIndex(mEntries.TypeAhead(0, platform::MonotonicMs()) >= 0 ? mEntries.FocusedIndex() : FocusedIndex());
    key->Handled = true;
    return true;
  }
  if (key->Kind != kKeyRecordChar) return false;
  if (key->Key == platform::VK_BACK) {
    const std::u16string parent = ExtractFilePathW(CurrentFolder(), true);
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
    key->Handled = true;
    return true;
  }
  return false;
}

void TFrameFileListHelper::Activate() {
  TFileItemData* entry = GetItem(FocusedIndex());
  if (!entry) return;
  if (entry->IsFolder) SetFolder(ExcludeTrailingBackslashW(entry->Path));
  else Notify(kFileListActivated, entry);
}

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
  return entry.FileName.substr(0, entry.FileName.size() - entry.Ext.size());
}

}  // namespace

bool TFrameFileListHelper::BeginRename(int32_t index) {
  TFileItemData* entry = GetItem(index);
  if (!entry || entry->IsUpEntry() || !mListBox || index >= mListBox->List->Count()) return false;
  EndRename();
  auto* row = static_cast<TFrameFileListItem*>(mListBox->List->GetItem(index));
  row->Realize();
  TFrameEdit* edit = CreateFrameEdit(row->CreateChildFrame(), nullptr);
  edit->Name = "renameedit";
  const TRect name = row->NameCaption ? row->NameCaption->BoundsRect() : TRect{0, 0, row->Width(), row->Height()};
  edit->SetBounds(TRect{name.Left, 0, name.Right, row->Height()});
  edit->SetText(StemOf(*entry));
  mRenameEdit = edit;
  mRenameEntry = TRef<TFileItemData>::Share(entry);
  edit->Events()->AddHandlers({kCtlUnhandledKey, kCtlFocusChanged}, this);
  edit->SetFocus();
  return true;
}

void TFrameFileListHelper::RenameKey(TKeyboardData* key) {
  const bool enter = key->Key == platform::VK_RETURN && key->Kind != kKeyRecordUp;
  const bool escape = key->Key == platform::VK_ESCAPE && key->Kind != kKeyRecordUp;
  if (!enter && !escape) return;
  key->Handled = true;
  FinishRename(enter);
}

void TFrameFileListHelper::FinishRename(bool commit) {
  if (!mRenameEdit) return;
  const std::u16string stem = mRenameEdit->GetText();
  TRef<TFileItemData> entry = mRenameEntry;
  EndRename();
  if (!commit || !entry || stem == StemOf(*entry)) return;
  std::u16string error;
  if (!mEntries.Rename(entry.Get(), stem, error) && OnRenameFailed) OnRenameFailed(this, error);
}

void TFrameFileListHelper::EndRename() {
  if (!mRenameEdit) return;
  TFrameEdit* edit = mRenameEdit;
  mRenameEdit = nullptr;
  mRenameEntry.Reset();
  edit->Events()->DetachHandler(this);
  const bool hadFocus = edit->Focused();
  edit->Free();
  if (hadFocus && mListBox) mListBox->List->SetFocus();
}

}  // namespace slm
