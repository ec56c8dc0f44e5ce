/*
 * Keeps an archive's entries as a tree, with marks for pending work, and reports progress and item
 * data to a call-back. A parent owns its children through references, while its folder list holds
 * plain pointers to those children that became folders, so both lists must change together. Paths
 * split at backslashes are resolved from the archive, itself the root item. The marks set here
 * only record intent: deleted items stay in the tree until a purge removes them.
 */
#include "document/archives/kvArchive.h"

#include <algorithm>

#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {

TArchItem::TArchItem(const std::u16string& name, TArchItem* parent, const std::u16string& fullPath)
    : mName(name), mFullPath(fullPath), mParent(parent) {}

void TArchItem::ClearChildren() {
  mFolders.clear();
  // The children are released from a local list at the end of the scope, so this item already
  // looks empty while they go.
  auto children = std::move(mChildren);
  mChildren.clear();
}

void TArchItem::Dispose() {
  ClearChildren();
  mName.clear();
  mFullPath.clear();
  Comment.clear();
  TRefObject::Dispose();
}

void TArchItem::AddItem(TArchItem* item) { mChildren.push_back(TRef<TArchItem>::Share(item)); }

void TArchItem::AddFolder(TArchItem* item) { mFolders.push_back(item); }

void TArchItem::PurgeDeleted() {
  // Folder pointers go first: the mark is read through them, and erasing the owning references may
  // free the items.
  std::erase_if(mFolders, [](TArchItem* f) { return f->HasMark(kArchDeleted); });
  std::erase_if(mChildren, [](const TRef<TArchItem>& c) { return c->HasMark(kArchDeleted); });
}

void TArchItem::PurgeDeletedDeep() {
  std::erase_if(mFolders, [](TArchItem* f) { return f->HasMark(kArchDeleted); });
  // Only surviving folders are descended into; a deleted one goes with its whole subtree.
  for (TArchItem* f : mFolders) f->PurgeDeletedDeep();
  std::erase_if(mChildren, [](const TRef<TArchItem>& c) { return c->HasMark(kArchDeleted); });
}

TArchItem* TArchItem::FindChild(const std::u16string& name, bool ignoreCase) const {
  for (const auto& c : mChildren)
    if (CompareStrW(c->Name(), name, ignoreCase) == 0) return c.Get();
  return nullptr;
}

TArchItem* TArchItem::FindFolder(const std::u16string& name, bool ignoreCase) const {
  for (TArchItem* f : mFolders)
    if (CompareStrW(f->Name(), name, ignoreCase) == 0) return f;
  return nullptr;
}

void TArchItem::SetAttributes(uint16_t attributes) {
  // Registration must come before the assignment, while the old attributes still tell whether the
  // item was a folder; setting the bit again adds no second entry.
  if ((attributes & kArchFolder) && !IsFolder() && mParent) mParent->AddFolder(this);
  mAttributes = attributes;
}

void TArchItem::MarkReplace(int64_t value) {
  mMarks = static_cast<uint8_t>((mMarks & ~kArchDeleted) | kArchReplace);
  ReplaceValue = value;
}

void TArchItem::MarkSelected() {
  mMarks |= kArchSelected;
  for (auto& c : mChildren) c->MarkSelected();
}

void TArchItem::MarkDeleted() {
  mMarks = static_cast<uint8_t>((mMarks & ~(kArchDeleted | kArchReplace)) | kArchDeleted);
  for (auto& c : mChildren) c->MarkDeleted();
}

void TArchItem::ClearMark(uint8_t mark) {
  mMarks = static_cast<uint8_t>(mMarks & ~mark);
  // Only these two marks spread to children, and only when passed alone; a combined mask clears
  // this item only.
  if (mark == kArchSelected || mark == kArchDeleted)
    for (auto& c : mChildren) c->ClearMark(mark);
}

void TArchiveProgress::SetTotal(int64_t total) {
  mTotal = total;
  mDone = 0;
  if (OnChange) OnChange(this);
}

void TArchiveProgress::SetDone(int64_t done) {
  mDone = done;
  if (OnChange) OnChange(this);
}

void TArchiveProgress::Finish() {
  // Listeners get a last change only if the total was not yet reached.
  if (mDone < mTotal) SetDone(mTotal);
}

TDefaultCallBack::TDefaultCallBack() {
  mItemProgress = New<TArchiveProgress>();
  mOverallProgress = New<TArchiveProgress>();
}

void TDefaultCallBack::Dispose() {
  FreeAndNil(mItemProgress);
  FreeAndNil(mOverallProgress);
  TArchiveCallBack::Dispose();
}

void TDefaultCallBack::Error(TArchItem* item, const std::u16string& message) {
  Current = item;
  if (OnError)
    OnError(item, message);
  else
    Abort = true;
}

void TDefaultCallBack::Warning(TArchItem* item, const std::u16string& message) {
  Current = item;
  if (OnWarning)
    OnWarning(item, message);
  else
    Abort = true;
}

void TDefaultCallBack::WriteItemData(TArchItem* item, TStream* stream) {
  Current = item;
  if (OnWriteItemData) OnWriteItemData(item, stream);
}

void TDefaultCallBack::ExtractItemData(TArchItem* item, TStream* stream) {
  Current = item;
  if (OnExtractItemData) OnExtractItemData(item, stream);
}

TArchive::TArchive() : TArchItem(u"", nullptr, u"") { TArchive::Clear(); }

void TArchive::CheckCallBack() {
  if (!CallBack) throw EArchiveError("CallBack must be assigned to perform the operation");
}

void TArchive::Open() { CheckCallBack(); }
void TArchive::ExtractSelected() { CheckCallBack(); }
void TArchive::ApplyChanges(int) { CheckCallBack(); }

void TArchive::Clear() {
  SetAttributesRaw(kArchFolder);
  // Case matching returns to its default here, so a caller's choice must be set after clearing.
  IgnoreCase = true;
  ClearChildren();
}

TArchItem* TArchive::ReplaceItem(const std::u16string& path, int64_t value) {
  // This mode does not look for an existing last name: repeating a path adds another child.
  TArchItem* item = FindOrAddItem(path, AddNew);
  item->SetAttributes(static_cast<uint16_t>(item->Attributes() | kArchNew));
  item->MarkReplace(value);
  return item;
}

TArchItem* TArchive::FindOrAddItem(const std::u16string& path, int mode) {
  TArchItem* folder = this;
  size_t start = 0;
  auto make = [&](const std::u16string& name, size_t end) {
    auto item = MakeRef<TArchItem>(name, folder, path.substr(0, end));
    folder->AddItem(item.Get());
    // The plain pointer outlives the local reference because the folder's child list now holds
    // one.
    return item.Get();
  };
  // For "docs\a.txt", the first round ends at 4 and finds or makes folder "docs"; the second
  // starts at 5, ends at 10 and handles "a.txt" as the last name.
  for (;;) {
    size_t end = path.find(u'\\', start);
    std::u16string name = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    if (end == std::u16string::npos) end = path.size();
    bool last = end >= path.size();
    if (!last || mode == AddFolder) {
      TArchItem* next = folder->FindFolder(name, IgnoreCase);
      // Both exceptions leave the tree unchanged: a folder made on the way is empty, so nothing
      // below it can conflict.
      if (next && mode == AddUnique && next->HasMark(kArchDeleted))
        throw TCommonException("cannot add the item to \"" + WideToUTF8(next->FullPath()) + "\" folder  being deleted");
      if (!next) {
        if (mode == FindOnly) return nullptr;
        next = make(name, end);
        next->SetAttributes(kArchFolder);
      }
      if (last) return next;
      folder = next;
      start = end + 1;
      continue;
    }
    if (mode == FindOnly) return folder->FindChild(name, IgnoreCase);
    if (mode == AddUnique && folder->FindChild(name, IgnoreCase))
      throw TCommonException("\"" + WideToUTF8(path) + "\" is already exsits, delete it first");
    return make(name, end);
  }
}

}  // namespace slm
