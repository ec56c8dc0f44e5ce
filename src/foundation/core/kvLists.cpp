/*
 * Stores object pointers in one array that grows in steps, and removes, sorts or releases them.
 * Slots from mCount up to mCapacity stay null, because new arrays are zeroed and removals clear
 * what they vacate, so raising the count exposes null entries. Removing, clearing or destroying
 * leaves the items themselves alone; the FreeItems methods release them through ReleaseItem.
 * Sorting wraps the list in a short-lived sorter that calls back into GetItem and Exchange.
 */
#include "foundation/core/kvLists.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// Reference-counted items give back one reference; other objects belong to the list's user
// and are deleted.
void ReleaseItem(TObject* item) {
  if (auto* ref = dynamic_cast<TRefObject*>(item)) ref->Release();
  else delete item;
}

}  // namespace

TList::TList() = default;

TList::~TList() { delete[] mItems; }

void TList::Dispose() {
  TRefObject::Dispose();
  Clear();
}

// Leaves mCount alone, so a caller that shrinks below it must set the count too, as Clear does.
void TList::SetCapacity(int32_t capacity) {
  if (capacity == mCapacity) return;
  TObject** items = nullptr;
  if (capacity > 0) {
    items = new TObject*[static_cast<size_t>(capacity)]();
    int32_t keep = std::min(capacity, mCapacity);
    if (keep > 0) std::memcpy(items, mItems, static_cast<size_t>(keep) * sizeof(TObject*));
  }
  delete[] mItems;
  mItems = items;
  mCapacity = capacity;
}

void TList::Clear() {
  SetCapacity(0);
  mCount = 0;
}

// Sizes outside 0 to kMaxListSize - 1 are ignored. Growth here allocates exactly n slots, without
// the spare room that Grow adds.
void TList::SetCount(int32_t n) {
  if (n == mCount || n < 0 || n >= kMaxListSize) return;
  if (n > mCapacity) SetCapacity(n);
  for (int32_t i = mCount - 1; i >= n; --i) mItems[i] = nullptr;
  mCount = n;
}

bool TList::Grow(int32_t n) {
  if (n <= 0 || int64_t{mCount} + n >= kMaxListSize) return false;
  int32_t count = mCount + n;
  if (mCapacity < count) {
    // Small steps keep short lists short; doubling keeps appends amortised constant.
    int64_t capacity = mCapacity;
    // From 0 the capacity runs 4, 8, 12, 28, 44, 60, 76, 152, so asking an empty list for 30
    // entries gives 44.
    while (capacity < count) {
      if (capacity <= 8) capacity += 4;
      else if (capacity <= 64) capacity += 16;
      else capacity *= 2;
    }
    SetCapacity(static_cast<int32_t>(capacity));
  }
  mCount = count;
  return true;
}

int32_t TList::Add(TObject* item) {
  if (!Grow(1)) return -1;
  mItems[mCount - 1] = item;
  return mCount - 1;
}

bool TList::Insert(int32_t index, TObject* item) {
  // The index is checked before Grow raises mCount, so an index equal to the old count appends.
  // With 5 items and index 2, mCount becomes 6 and 3 pointers move up.
  if (index < 0 || index > mCount || !Grow(1)) return false;
  int32_t moved = mCount - 1 - index;
  if (moved > 0) std::memmove(mItems + index + 1, mItems + index, static_cast<size_t>(moved) * sizeof(TObject*));
  mItems[index] = item;
  return true;
}

void TList::Delete(int32_t index) {
  if (index < 0 || index >= mCount) return;
  int32_t moved = mCount - 1 - index;
  if (moved > 0) std::memmove(mItems + index, mItems + index + 1, static_cast<size_t>(moved) * sizeof(TObject*));
  --mCount;
  mItems[mCount] = nullptr;
}

TObject* TList::GetItem(int32_t index) const {
  if (index < 0 || index >= mCount) return nullptr;
  return mItems[index];
}

void TList::SetItem(int32_t index, TObject* item) {
  SLM_ASSERT(index >= 0 && index < mCount, "TList.SetItem: Index out of range");
  mItems[index] = item;
}

void TList::Put(int32_t index, TObject* item) {
  SLM_ASSERT(index >= 0, "TList.Put: Negative index");
  // In 64 bits: an index near the 32-bit limit must be refused, not wrap around.
  if (index >= mCount && (int64_t{index} >= kMaxListSize || !Grow(index - mCount + 1))) return;
  // Skipped slots read as null: Put(5) on 3 items grows the list by 3 and leaves 3 and 4 empty.
  mItems[index] = item;
}

int32_t TList::IndexOf(const TObject* item) const {
  for (int32_t i = 0; i < mCount; ++i)
    if (mItems[i] == item) return i;
  return -1;
}

TObject* TList::First() const { return GetItem(0); }

TObject* TList::Last() const { return GetItem(mCount - 1); }

void TList::Exchange(int32_t i, int32_t j) {
  TObject* a = GetItem(i);
  TObject* b = GetItem(j);
  SetItem(i, b);
  SetItem(j, a);
}

TObject* TList::Extract(int32_t index) {
  TObject* item = GetItem(index);
  Delete(index);
  return item;
}

// Takes out just the first match and returns its former index, or -1.
int32_t TList::Remove(const TObject* item) {
  int32_t index = IndexOf(item);
  if (index >= 0) Delete(index);
  return index;
}

// kept never passes i, so the survivors move down in place and keep their order: a, null, b
// becomes a, b with a count of 2. The capacity stays.
void TList::Pack() {
  int32_t kept = 0;
  for (int32_t i = 0; i < mCount; ++i)
    if (mItems[i] != nullptr) mItems[kept++] = mItems[i];
  for (int32_t i = kept; i < mCount; ++i) mItems[i] = nullptr;
  mCount = kept;
}

void TList::FreeItems() {
  // Each entry is cleared before its item goes, so code running during a release never meets a
  // released item, and an item removing itself from the list does not shift the others past us.
  for (int32_t i = 0; i < mCount; ++i) {
    TObject* item = mItems[i];
    if (item == nullptr) continue;
    mItems[i] = nullptr;
    ReleaseItem(item);
  }
  Clear();
}

// Empties the list before the first release, so code run by a release sees an empty list and may
// add to it without losing the new items. The unique_ptr frees the old array even if a release
// throws.
void TList::FreeItemsDetached() {
  std::unique_ptr<TObject*[]> items(mItems);
  int32_t count = mCount;
  mItems = nullptr;
  mCount = 0;
  mCapacity = 0;
  for (int32_t i = 0; i < count; ++i) {
    TObject* item = items[i];
    if (item == nullptr) continue;
    items[i] = nullptr;
    ReleaseItem(item);
  }
}

// Null entries reach the compare function as null pointers, so it must accept them if the list has
// holes.
void TList::Sort(TListCompare compare) {
  SLM_ASSERT(compare != nullptr, "TList.Sort: No compare function");
  if (mCount < 2) return;
  MakeRef<TListSorter>(this, compare)->Sort();
}

void TList::SortWithData(TListCompare2 compare, void* data) {
  SLM_ASSERT(compare != nullptr, "TList.Sort: No compare function");
  if (mCount < 2) return;
  MakeRef<TListSorter2>(this, compare, data)->Sort();
}

void TList::SortRange(int32_t l, int32_t r, TListCompare2 compare, void* data) {
  SLM_ASSERT(compare != nullptr, "TList.Sort: No compare function");
  if (l < 0) l = 0;
  if (r > mCount - 1) r = mCount - 1;
  if (l >= r) return;
  MakeRef<TListSorter2>(this, compare, data)->SortRange(l, r);
}

void ReleaseListItemsDetached(TList*& list) {
  TList* held = list;
  if (held == nullptr) return;
  list = nullptr;
  try {
    // The caller's variable is null during this call, so code that looks at it while an item is
    // released finds no list.
    held->FreeItems();
  } catch (...) {
    list = held;
    throw;
  }
  list = held;
}

// --- sorters over a list ----------------------------------------------------------------------

int32_t TListSorter::Count() { return mList->Count(); }

int TListSorter::Compare(int32_t i, int32_t j) { return mCompare(mList->GetItem(i), mList->GetItem(j)); }

int TListSorter::CompareItem(const void* item, int32_t i) {
  // item is the object pointer itself, not the address of one; the const is cast away because
  // TListCompare takes plain pointers.
  return mCompare(const_cast<TObject*>(static_cast<const TObject*>(item)), mList->GetItem(i));
}

void TListSorter::Exchange(int32_t i, int32_t j) { mList->Exchange(i, j); }

int32_t TListSorter2::Count() { return mList->Count(); }

int TListSorter2::Compare(int32_t i, int32_t j) {
  return mCompare(mData, mList->GetItem(i), mList->GetItem(j));
}

int TListSorter2::CompareItem(const void* item, int32_t i) {
  return mCompare(mData, const_cast<TObject*>(static_cast<const TObject*>(item)), mList->GetItem(i));
}

void TListSorter2::Exchange(int32_t i, int32_t j) { mList->Exchange(i, j); }

}  // namespace slm
