/*
 * Keeps a folder's entries in linked collections: mEntries owns them in listing order, mShown
 * holds those that pass the filter in display order, and mPathIndex finds them by path. A listing
 * enters through ApplyListing, which checks the request id, merges by name, filters, sorts and
 * then settles the focus. ApplyFilter has to run before RebuildShown, because it refills mShown in
 * listing order and RebuildShown sorts it. Selection and focus are bare pointers to entries, so an
 * entry must leave them before its reference is released.
 */
#include "editor/filebrowser/filelist/kvFileListEntries.h"

#include <algorithm>

#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "foundation/locale/kvTime.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvCaseFolding.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {

namespace {

// Brings a comparison result down to -1, 0 or 1, so that negating it for a descending order cannot
// overflow.
int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareFileEntries(const TFileItemData& a, const TFileItemData& b, TFileSortKey key, bool ascending) {
  // Decided before the direction is applied, which keeps folders on top in a descending order too.
  if (a.IsFolder != b.IsFolder) return a.IsFolder ? -1 : 1;
  int r = 0;
  switch (key) {
    case TFileSortKey::Name:
      r = CompareNamesNatural(a.FileName, b.FileName);
      break;
    case TFileSortKey::Ext:
      r = CompareNamesNatural(a.Ext, b.Ext);
      break;
    case TFileSortKey::Size:
      // The larger size yields -1, so "ascending" shows 20 before 10. The tie by name is negated
      // along with the rest when the order is descending.
      r = a.Size == b.Size ? CompareNamesNatural(a.FileName, b.FileName) : (a.Size > b.Size ? -1 : 1);
      break;
    case TFileSortKey::ModifiedDate: {
      const int32_t t = CompareSystemTime(a.Modified, b.Modified);
      r = t == 0 ? CompareNamesNatural(a.FileName, b.FileName) : -t;
      break;
    }
  }
  r = Sign(r);
  return ascending ? r : -r;
}

TFileListEntries::TFileListEntries() : mMask(MakeRef<TCompoundFileMask>()) {}

TFileListEntries::~TFileListEntries() { ClearEntries(); }

// Takes the entry out of the selection and focus before releasing it. mShown and mPathIndex are
// not touched: the caller has to clear or refill them before anything reads them again.
void TFileListEntries::DropEntry(TFileItemData* entry) {
  mSelected.erase(entry);
  if (mFocused == entry) mFocused = nullptr;
  entry->Free();
}

void TFileListEntries::ClearEntries() {
  mShown.clear();
  mShownIndexValid = false;
  mPathIndex.clear();
  mSelected.clear();
  mFocused = nullptr;
  std::vector<TFileItemData*> old;
  // The list is swapped out first, so this object already holds no entries while the old ones are
  // being released.
  old.swap(mEntries);
  for (TFileItemData* entry : old) entry->Free();
}

bool TFileListEntries::SetFolder(const std::u16string& folder) {
  if (CompareNamesNatural(folder, mCurrentFolder) == 0) return false;
  ClearEntries();
  // Has to be copied before mCurrentFolder is overwritten; ApplyListing uses it to focus the
  // folder just left.
  mPreviousFolder = mCurrentFolder;
  mCurrentFolder = folder;
  NewRequestId();
  mSelectPrevious = true;
  return true;
}

const std::string& TFileListEntries::NewRequestId() {
  // The counter only goes up, so ids run "listing-1", "listing-2" and so on, and an answer to an
  // earlier request cannot match the current one.
  mRequestId = "listing-" + std::to_string(++mRequestCounter);
  return mRequestId;
}

bool TFileListEntries::HasParentEntry() const {
  if (ExtractFileNameW(mCurrentFolder).empty()) return false;
  const std::u16string parent = ExtractFilePathW(mCurrentFolder, true);
  // Both sides get a trailing separator before the comparison, so a folder whose parent is itself
  // counts as having none.
  return !parent.empty() && IncludeTrailingBackslashW(parent) != IncludeTrailingBackslashW(mCurrentFolder);
}

// Returns a new entry whose single reference goes to the caller. It stays invisible until
// ApplyFilter has judged it.
TFileItemData* TFileListEntries::CreateItem(const TFileInfoEx& info) const {
  auto* entry = New<TFileItemData>();
  entry->Visible = false;
  entry->IsFolder = info.Params.Folder;
  // Folder paths carry a trailing separator, and that form is the key in mPathIndex. A lookup of a
  // folder path without it finds nothing.
  entry->Path = entry->IsFolder ? IncludeTrailingBackslashW(info.Path) : info.Path;
  entry->FileName = info.Params.Name;
  entry->DisplayName = info.GetDisplayName();
  // A folder has no extension, so renaming "a.b" edits the whole name instead of keeping ".b".
  entry->Ext = entry->IsFolder ? std::u16string() : ExtractFileExtW(info.Params.Name);
  entry->IconKey = info.IconLocation;
  entry->Attributes = info.Params.Attributes;
  entry->Size = info.Params.Size;
  entry->Modified = info.Params.Written;
  return entry;
}

// The ".." entry's path is the parent folder's. It is left out of mPathIndex, so FindItemByPath
// does not return it.
TFileItemData* TFileListEntries::CreateUpEntry() const {
  auto* entry = New<TFileItemData>();
  entry->FileName = u"..";
  entry->DisplayName = u"..";
  entry->Path = IncludeTrailingBackslashW(ExtractFilePathW(mCurrentFolder, true));
  entry->IsFolder = true;
  entry->Attributes = kFileItemFolder;
  entry->IconKey = UpIconKey;
  return entry;
}

bool TFileListEntries::ApplyListing(const TThreadFileList& listing) {
  // An empty mRequestId, as ForgetRequest leaves it, refuses any listing.
  if (mRequestId.empty() || listing.RequestId != std::u16string(mRequestId.begin(), mRequestId.end())) return false;
  // The path is copied and the index taken now, because the merge may release the focused entry
  // and leaves mShown out of date until ApplyFilter.
  const std::u16string focusedPath = mFocused ? mFocused->Path : std::u16string();
  const int32_t focusedIndex = FocusedIndex();

  // Merge in name order: an unchanged entry is reused, so its control survives the refresh.
  std::vector<TFileItemData*> old;
  old.swap(mEntries);
  mPathIndex.clear();
  // The old entries and the listing are walked together, which relies on both being in
  // CompareNamesNatural order. With old a, c, d and listing a, b, c: a matches, b stops at c and
  // becomes new, c matches, and d is left over to be dropped.
  size_t cursor = 0;
  for (int32_t i = 0; i < listing.Count(); ++i) {
    const TFileInfoEx& info = *listing.Entry(i);
    TFileItemData* match = nullptr;
    size_t probe = cursor;
    for (; probe < old.size(); ++probe) {
      // Null marks an entry already matched. The old ".." is skipped, so it is dropped with the
      // leftovers and made again below.
      if (!old[probe] || old[probe]->IsUpEntry()) continue;
      const int c = CompareNamesNatural(old[probe]->FileName, info.Params.Name);
      if (c == 0) {
        match = old[probe];
        break;
      }
      if (c > 0) break;
    }
    TFileItemData* entry;
    if (match) {
      cursor = probe;
      old[probe] = nullptr;
      // Built for the comparison alone; it is released at the end of the block unless Detach puts
      // it into the list.
      TRef<TFileItemData> fresh = TRef<TFileItemData>::Adopt(CreateItem(info));
      bool changed = !SameFileNameW(match->FileName, fresh->FileName) ||
                     !SameFileNameW(match->DisplayName, fresh->DisplayName) || match->IconKey != fresh->IconKey ||
                     match->Size != fresh->Size || CompareSystemDate(match->Modified, fresh->Modified) != 0 ||
                     match->Attributes != fresh->Attributes;
      if (changed) {
        // A changed entry is a new one for the views: its control is made again.
        const bool selected = mSelected.count(match) != 0;
        const bool focused = mFocused == match;
        DropEntry(match);
        entry = fresh.Detach();
        if (selected) mSelected.insert(entry);
        if (focused) mFocused = entry;
      } else {
        entry = match;
      }
    } else {
      entry = CreateItem(info);
    }
    mEntries.push_back(entry);
    mPathIndex[entry->Path] = entry;
  }
  for (TFileItemData* left : old)
    if (left) DropEntry(left);
  if (HasParentEntry() && (mEntries.empty() || !mEntries.front()->IsUpEntry()))
    mEntries.insert(mEntries.begin(), CreateUpEntry());

  ApplyFilter();
  RebuildShown();

  // Focus: the entry focused before, else the folder just left (on the way up), else the same place.
  TFileItemData* focus = focusedPath.empty() ? nullptr : FindItemByPath(focusedPath);
  // The entry may still exist but be filtered out; focus is for shown entries only.
  if (focus && IndexOf(focus) < 0) focus = nullptr;
  if (!focus && mSelectPrevious && !mPreviousFolder.empty()) {
    // Found when the folder just left is a child of the new one; for other moves the lookup gives
    // null and the next rule applies.
    focus = FindItemByPath(IncludeTrailingBackslashW(mPreviousFolder));
    if (focus && IndexOf(focus) >= 0) mSelected.insert(focus);
    else focus = nullptr;
  }
  if (!focus && !mShown.empty()) {
    // If index 7 was focused and 5 entries remain, the last one, index 4, is taken. After a
    // navigation the old index is -1, which becomes 0.
    focus = mShown[std::min<size_t>(std::max(focusedIndex, 0), mShown.size() - 1)];
    mSelected.insert(focus);
  }
  mFocused = focus;
  mSelectPrevious = false;
  return true;
}

void TFileListEntries::AssignFrom(const TFileListEntries& other, bool sort) {
  if (&other == this) return;
  // Without this, a listing still under way could replace the copied entries.
  ForgetRequest();
  mSelectPrevious = false;
  ClearEntries();
  mEntries.reserve(other.mEntries.size());
  // Maps each source entry to its copy, so that the other list's selection and focus pointers can
  // be translated into pointers to entries owned here.
  std::unordered_map<const TFileItemData*, TFileItemData*> copies;
  for (const TFileItemData* source : other.mEntries) {
    auto* entry = New<TFileItemData>();
    entry->Assign(*source);
    mEntries.push_back(entry);
    copies[source] = entry;
    if (!entry->IsUpEntry()) mPathIndex[entry->Path] = entry;
    if (entry->Visible) mShown.push_back(entry);
  }
  mShownIndexValid = false;
  if (sort) RebuildShown();
  for (const TFileItemData* selected : other.mSelected) {
    auto it = copies.find(selected);
    if (it != copies.end() && it->second->Visible) mSelected.insert(it->second);
  }
  auto focused = copies.find(other.mFocused);
  mFocused = focused != copies.end() && focused->second->Visible ? focused->second : nullptr;
}

void TFileListEntries::ApplyFilter() {
  mShown.clear();
  mShownIndexValid = false;
  for (size_t i = 0; i < mEntries.size(); ++i) {
    TFileItemData* entry = mEntries[i];
    if (i == 0 && entry->IsUpEntry()) {
      entry->Visible = true;
    } else {
      bool visible = true;
      // Hidden and system bits hold back folders as well as files; the mask is asked about files
      // only.
      if (!(mShownAttributes & kFileItemHidden) && (entry->Attributes & kFileItemHidden)) visible = false;
      if (!(mShownAttributes & kFileItemSystem) && (entry->Attributes & kFileItemSystem)) visible = false;
      if (visible) visible = entry->IsFolder || mMask->Matches(entry->FileName);
      entry->Visible = visible;
    }
    if (entry->Visible) mShown.push_back(entry);
    else mSelected.erase(entry);
  }
  // An entry that is filtered out loses its selection and focus, so neither refers to something
  // the user cannot see.
  if (mFocused && !mFocused->Visible) mFocused = nullptr;
}

void TFileListEntries::RebuildShown() {
  auto first = mShown.begin();
  // ".." stays out of the sort and keeps the first place whatever the key.
  if (first != mShown.end() && (*first)->IsUpEntry()) ++first;
  const TFileSortKey key = mSortKey;
  const bool ascending = mSortAscending;
  std::sort(first, mShown.end(), [key, ascending](const TFileItemData* a, const TFileItemData* b) {
    return CompareFileEntries(*a, *b, key, ascending) < 0;
  });
  mShownIndexValid = false;
}

void TFileListEntries::SetMask(const std::u16string& mask) {
  if (mask == mMask->Mask()) return;
  mMask->SetMask(mask);
  ApplyFilter();
  // ApplyFilter left mShown in listing order, so it has to be sorted again.
  RebuildShown();
}

void TFileListEntries::SetShownAttributes(uint16_t bits) {
  if (bits == mShownAttributes) return;
  mShownAttributes = bits;
  ApplyFilter();
  RebuildShown();
}

void TFileListEntries::SetSortKey(TFileSortKey key) {
  if (key == mSortKey) return;
  mSortKey = key;
  RebuildShown();
}

void TFileListEntries::SetSortAscending(bool ascending) {
  if (ascending == mSortAscending) return;
  mSortAscending = ascending;
  RebuildShown();
}

// Returns null outside the range, which lets SetFocusedIndex(-1) clear the focus.
TFileItemData* TFileListEntries::GetItem(int32_t index) const {
  return index >= 0 && index < ItemCount() ? mShown[index] : nullptr;
}

int32_t TFileListEntries::IndexOf(const TFileItemData* entry) const {
  // Asked once per arriving icon: a search of the shown list each time costs n^2 on big folders.
  if (!mShownIndexValid) {
    mShownIndex.clear();
    mShownIndex.reserve(mShown.size());
    for (size_t i = 0; i < mShown.size(); ++i) mShownIndex.emplace(mShown[i], static_cast<int32_t>(i));
    mShownIndexValid = true;
  }
  auto it = mShownIndex.find(entry);
  return it == mShownIndex.end() ? -1 : it->second;
}

TFileItemData* TFileListEntries::FindItemByPath(const std::u16string& path) const {
  auto it = mPathIndex.find(path);
  return it == mPathIndex.end() ? nullptr : it->second;
}

bool TFileListEntries::IsSelected(int32_t index) const {
  const TFileItemData* entry = GetItem(index);
  return entry && mSelected.count(entry) != 0;
}

void TFileListEntries::SetSelected(int32_t index, bool selected) {
  TFileItemData* entry = GetItem(index);
  if (!entry) return;
  if (selected) mSelected.insert(entry);
  else mSelected.erase(entry);
}

int32_t TFileListEntries::SelectedCount() const { return static_cast<int32_t>(mSelected.size()); }

void TFileListEntries::SelectAll() { mSelected.insert(mShown.begin(), mShown.end()); }

void TFileListEntries::ClearSelection() { mSelected.clear(); }

void TFileListEntries::SelectAllButUp() {
  SelectAll();
  if (!mShown.empty() && mShown.front()->IsUpEntry()) mSelected.erase(mShown.front());
}

int32_t TFileListEntries::FocusedIndex() const { return mFocused ? IndexOf(mFocused) : -1; }

void TFileListEntries::SetFocusedIndex(int32_t index) { mFocused = GetItem(index); }

bool TFileListEntries::SetZoom(double percent) {
  percent = std::clamp(percent, kFileListMinZoom, kFileListMaxZoom);
  // Compared after clamping: asking for 500 when the zoom is already 450 reports no change.
  if (percent == mZoom) return false;
  mZoom = percent;
  return true;
}

bool TFileListEntries::ZoomStep(int32_t wheelDelta) {
  if (wheelDelta == 0) return false;
  // From 100 a notch gives 104 or about 96.2. The clamp works on the result, so a zoom of 40 set
  // through SetZoom goes to 64 on the first notch.
  double zoom = wheelDelta > 0 ? mZoom * kFileListWheelFactor : mZoom / kFileListWheelFactor;
  zoom = std::clamp(zoom, kFileListMinWheelZoom, kFileListMaxZoom);
  if (zoom == mZoom) return false;
  mZoom = zoom;
  return true;
}

int32_t TFileListEntries::TypeAhead(char16_t ch, uint64_t nowMs) {
  if (ch != 0) {
    // A gap of exactly 500 ms still joins. mTypedBefore covers the first character, when there is
    // no earlier time to compare with.
    if (!mTypedBefore || nowMs - mTypeAheadTime > kTypeAheadJoinMs) mTypeAheadText.clear();
    if (ch >= 32) mTypeAheadText += static_cast<char16_t>(FoldCodePoint(ch));
    mTypeAheadTime = nowMs;
    mTypedBefore = true;
  }
  if (mTypeAheadText.empty()) return -1;
  const size_t n = mTypeAheadText.size();
  auto matches = [&](int32_t i) { return SameTextW(mShown[i]->DisplayName.substr(0, n), mTypeAheadText); };
  // Starting after the focus makes a repeated search step from match to match; the second loop
  // wraps round and can return to the focused entry itself.
  const int32_t start = FocusedIndex() + 1;
  for (int32_t i = start; i < ItemCount(); ++i)
    if (matches(i)) {
      SetFocusedIndex(i);
      return i;
    }
  for (int32_t i = 0; i < ItemCount(); ++i)
    if (matches(i)) {
      SetFocusedIndex(i);
      return i;
    }
  return -1;
}

bool TFileListEntries::Rename(TFileItemData* entry, const std::u16string& newStem, std::u16string& error) {
  if (!entry || entry->IsUpEntry()) {
    error = u"Nothing to rename.";
    return false;
  }
  const std::u16string name = newStem + entry->Ext;
  // A "/" would move the file into another folder, and a NUL would cut the path short.
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string::npos ||
      name.find(u'\0') != std::u16string::npos) {
    error = u"\"" + name + u"\" is not a valid file name.";
    return false;
  }
  const std::u16string folder = ExtractFilePathW(entry->Path, true);
  const std::u16string newPath = folder + name + (entry->IsFolder ? u"/" : u"");
  if (newPath == entry->Path) return true;
  // The move works on the folder's path without its trailing separator.
  const std::u16string from = entry->IsFolder ? ExcludeTrailingBackslashW(entry->Path) : entry->Path;
  if (!FileMove(from, folder + name)) {
    error = u"Could not rename \"" + entry->FileName + u"\" to \"" + name + u"\".";
    return false;
  }
  mPathIndex.erase(entry->Path);
  // Path and index change together, while FileName keeps the old name. The next listing therefore
  // brings the file in as a new entry and drops this one, and the focus finds the new one by this
  // path.
  entry->Path = newPath;
  mPathIndex[newPath] = entry;
  return true;
}

}  // namespace slm
