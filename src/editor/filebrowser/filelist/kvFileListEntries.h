// TFileListEntries: what the file list knows about its folder apart from the views: the entries
// of the latest listing (merged so that unchanged entries keep their controls), which of them pass
// the mask, the order they are shown in, the selection and focus, the zoom, the type-ahead search
// and the in-place rename. The list's frame control drives it and mirrors it into its views.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/filebrowser/explorer/kvFileMask.h"
#include "editor/filebrowser/filelist/kvFileItemData.h"
#include "foundation/core/SysObj2.h"

namespace slm {

class TThreadFileList;

// Sort keys, by their stored names "Name", "Ext", "Size" and "ModifiedDate".
enum class TFileSortKey : uint8_t { Name = 0, Ext = 1, Size = 2, ModifiedDate = 3 };

constexpr double kFileListMinZoom = 30.0;
constexpr double kFileListMaxZoom = 450.0;
// Ctrl+wheel zooms in steps of this factor and never below kFileListMinWheelZoom.
constexpr double kFileListWheelFactor = 1.04;
constexpr double kFileListMinWheelZoom = 64.0;
// Typed characters closer together than this join one search text.
constexpr uint64_t kTypeAheadJoinMs = 500;

// Negative when a comes first: folders before files whatever the direction; then by the key,
// "Size" large to small and "ModifiedDate" new to old, ties by file name; a descending order
// negates the key's result.
int CompareFileEntries(const TFileItemData& a, const TFileItemData& b, TFileSortKey key, bool ascending);

class TFileListEntries {
 public:
  TFileListEntries();
  ~TFileListEntries();
  TFileListEntries(const TFileListEntries&) = delete;
  TFileListEntries& operator=(const TFileListEntries&) = delete;

  // --- folder and listings ---
  // False (nothing changes) when the folder names the current one. Otherwise the entries are
  // dropped, the current folder becomes the previous one and a new request id is made.
  bool SetFolder(const std::u16string& folder);
  const std::u16string& CurrentFolder() const { return mCurrentFolder; }
  const std::u16string& PreviousFolder() const { return mPreviousFolder; }
  // A new id for a listing of the current folder; only the answer carrying it is applied.
  const std::string& NewRequestId();
  const std::string& RequestId() const { return mRequestId; }
  // The pending listing follows a navigation (not a change on disk).
  bool SelectPrevious() const { return mSelectPrevious; }
  // Drops every listing in flight (the list took its entries from elsewhere).
  void ForgetRequest() { mRequestId.clear(); }
  // Merges a listing answering the current request, filters and sorts; false, with nothing
  // changed, for a listing of an older request. Entries whose name, size, date (to the day),
  // attributes or icon key did not change are kept, so their controls stay.
  bool ApplyListing(const TThreadFileList& listing);
  // The current folder has a parent to go up to (a root has none).
  bool HasParentEntry() const;
  // The icon key the ".." entry gets: the generic folder's.
  std::u16string UpIconKey;
  // Copies of the other list's entries with its selection and focus, shown in entry order, or
  // sorted by this list's key with sort; a listing in flight is dropped. The folders stay.
  void AssignFrom(const TFileListEntries& other, bool sort);

  // --- filter and order ---
  void SetMask(const std::u16string& mask);
  void SetShownAttributes(uint16_t bits);
  void SetSortKey(TFileSortKey key);
  void SetSortAscending(bool ascending);
  TFileSortKey SortKey() const { return mSortKey; }
  bool SortAscending() const { return mSortAscending; }
  // Read back by the full-screen view, which starts as a copy of the pane's list.
  const std::u16string& Mask() const { return mMask->Mask(); }

  // For the file pane, which sets and clears the system bit only.
  uint16_t ShownAttributes() const { return mShownAttributes; }

  // Every entry of the folder, in listing order (".." first when there is one).
  int32_t EntryCount() const { return static_cast<int32_t>(mEntries.size()); }
  TFileItemData* Entry(int32_t index) const { return mEntries[index]; }
  // The shown entries, in display order.
  int32_t ItemCount() const { return static_cast<int32_t>(mShown.size()); }
  TFileItemData* GetItem(int32_t index) const;
  int32_t IndexOf(const TFileItemData* entry) const;
  // The entry of a full path (not ".."), or nullptr.
  TFileItemData* FindItemByPath(const std::u16string& path) const;

  // --- selection and focus of shown entries ---
  bool IsSelected(int32_t index) const;
  void SetSelected(int32_t index, bool selected);
  int32_t SelectedCount() const;
  void SelectAll();
  void ClearSelection();
  // Ctrl+A: everything but a leading "..".
  void SelectAllButUp();
  // -1 without a focused entry.
  int32_t FocusedIndex() const;
  void SetFocusedIndex(int32_t index);
  TFileItemData* FocusedItem() const { return GetItem(FocusedIndex()); }

  // --- zoom, percent ---
  double Zoom() const { return mZoom; }
  // Clamps to 30..450; true when the zoom changed.
  bool SetZoom(double percent);
  // One Ctrl+wheel notch: up or down by kFileListWheelFactor whatever the delta's size, kept
  // within kFileListMinWheelZoom..450; true when the zoom changed.
  bool ZoomStep(int32_t wheelDelta);

  // --- type-ahead ---
  // Characters that search: code 65 and above, typed without modifiers.
  static bool IsTypeAheadChar(char16_t ch) { return ch >= 65; }
  // Adds a character (0 only searches again) typed at nowMs and focuses the next shown entry,
  // after the focused one and then from the top, whose display name starts with the search text.
  // Returns the focused index, or -1 when nothing matched.
  int32_t TypeAhead(char16_t ch, uint64_t nowMs);
  const std::u16string& TypeAheadText() const { return mTypeAheadText; }

  // --- rename ---
  // Renames the entry's file to newStem plus its extension. A name holding "/" or NUL, an empty
  // name, "." and ".." are refused; so is an existing name. On failure the entry keeps its path
  // and error says why.
  bool Rename(TFileItemData* entry, const std::u16string& newStem, std::u16string& error);

 private:
  void ClearEntries();
  TFileItemData* CreateItem(const class TFileInfoEx& info) const;
  TFileItemData* CreateUpEntry() const;
  void ApplyFilter();
  void RebuildShown();
  void DropEntry(TFileItemData* entry);

  std::u16string mPreviousFolder;
  std::u16string mCurrentFolder;
  std::string mRequestId;
  uint64_t mRequestCounter = 0;
  TRef<TCompoundFileMask> mMask;
  uint16_t mShownAttributes = 0;
  TFileSortKey mSortKey = TFileSortKey::Name;
  bool mSortAscending = true;
  double mZoom = 100.0;
  std::vector<TFileItemData*> mEntries;  // owned, one reference each
  std::vector<TFileItemData*> mShown;
  // Positions in mShown, made again on the first lookup after mShown changed.
  mutable std::unordered_map<const TFileItemData*, int32_t> mShownIndex;
  mutable bool mShownIndexValid = false;
  std::unordered_map<std::u16string, TFileItemData*> mPathIndex;
  std::unordered_set<const TFileItemData*> mSelected;
  const TFileItemData* mFocused = nullptr;
  std::u16string mTypeAheadText;
  uint64_t mTypeAheadTime = 0;
  bool mTypedBefore = false;
  // The pending listing follows a navigation: it focuses the folder just left.
  bool mSelectPrevious = false;
};

}  // namespace slm
