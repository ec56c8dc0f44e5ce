/*
 * Keeps a list of texts, each with an optional object, as items in a pointer list whose slots may
 * be null. A null slot reads as empty text, and GetItem creates its item on first need. Sorting
 * and searching go through the TSorter base, which works on the list through Compare, CompareItem
 * and Exchange. While the list is sorted, adding a text looks up its place first, and the other
 * methods that write texts sort once at their end. TStrings forwards its calls to a TStringList of
 * its own.
 */
#include "foundation/text/kvStrings.h"

#include "foundation/text/kvCaseFolding.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// --- TStringItem ------------------------------------------------------------------------------

void TStringItem::SetText(const std::u16string& text) { mText = text; }

void TStringItem::SetObject(TObject* object) { mObject = object; }

// A null item clears both text and object. The object itself is not copied: afterwards both items
// refer to the same one.
void TStringItem::Assign(const TStringItem* item) {
  if (item == this) return;
  SetText(item ? item->Text() : std::u16string());
  SetObject(item ? item->Object() : nullptr);
}

// --- TStringList ------------------------------------------------------------------------------

TStringList::TStringList() : mItems(New<TList>()) {}

// The items are freed while the list that holds them still exists, and the base is disposed last.
// The null check lets a call without a list pass.
void TStringList::Dispose() {
  if (mItems) {
    Clear();
    FreeAndNil(mItems);
  }
  TSorter::Dispose();
}

// Does no range check of its own and may return null. The static cast holds only as long as
// nothing but TStringItem pointers is stored in mItems.
TStringItem* TStringList::Slot(int32_t index) const {
  return static_cast<TStringItem*>(mItems->GetItem(index));
}

int32_t TStringList::Count() { return mItems->Count(); }

int32_t TStringList::GetCount() const { return mItems->Count(); }

// Null slots sort before all items, even those with empty text. The order is thus null slots,
// empty texts, then the rest, which fits CompareItem, where an empty key equals both of the first
// two groups.
int TStringList::Compare(int32_t i, int32_t j) {
  const TStringItem* a = Slot(i);
  const TStringItem* b = Slot(j);
  if (a == nullptr) return b == nullptr ? 0 : -1;
  if (b == nullptr) return 1;
  return CompareStrings(a->Text(), b->Text());
}

// The key is a pointer to a std::u16string, not to a TStringItem; a null pointer stands for an
// empty key. The sign is that of key against slot j.
int TStringList::CompareItem(const void* item, int32_t j) {
  static const std::u16string kEmpty;
  const std::u16string& key = item ? *static_cast<const std::u16string*>(item) : kEmpty;
  const TStringItem* b = Slot(j);
  // A null slot reads as empty text, so an empty key finds it as it finds an empty item.
  if (b == nullptr) return key.empty() ? 0 : 1;
  return CompareStrings(key, b->Text());
}

void TStringList::Exchange(int32_t i, int32_t j) { mItems->Exchange(i, j); }

void TStringList::Sort() { TSorter::Sort(); }

void TStringList::SortRange(int32_t lo, int32_t hi) {
  if (lo < 0) lo = 0;
  if (hi > Count() - 1) hi = Count() - 1;
  TSorter::SortRange(lo, hi);
}

bool TStringList::Find(const void* item, int32_t& index) { return TSorter::Find(item, index); }

bool TStringList::FindRange(const void* item, int32_t lo, int32_t hi, int32_t& index) {
  return TSorter::FindRange(item, lo, hi, index);
}

TStringItem* TStringList::NewItem(int32_t) { return New<TStringItem>(); }

bool TStringList::SameStrings(const std::u16string& a, const std::u16string& b) const {
  return mIgnoreCase ? SameTextW(a, b) : a == b;
}

// Must agree with SameStrings on when two texts are equal, since IndexOf uses one or the other
// depending on mSorted. The exact mode orders by UTF-16 units, so "B" (0x42) comes before "a"
// (0x61); ignoring case, "a" comes first.
int TStringList::CompareStrings(const std::u16string& a, const std::u16string& b) const {
  if (mIgnoreCase)
    return CompareTextRangeW(a, 1, static_cast<int>(a.size()), b, 1, static_cast<int>(b.size()));
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TStringList::SetCount(int32_t n) {
  // A count out of range is ignored without a report, so callers that need the new size must read
  // Count again.
  if (n < 0 || n >= kMaxListSize) return;
  for (int32_t i = mItems->Count() - 1; i >= n; --i) {
    TStringItem* item = Slot(i);
    if (item == nullptr) continue;
    // The slot is emptied before the item is freed, so the list does not hold a pointer to a dead
    // item in between.
    mItems->SetItem(i, nullptr);
    item->Free();
  }
  mItems->SetCount(n);
}

// Fills a null slot on demand, so even a read through here can create an item; GetString and
// GetObject leave the slot null.
TStringItem* TStringList::GetItem(int32_t index) {
  if (index < 0 || index >= mItems->Count()) return nullptr;
  TStringItem* item = Slot(index);
  if (item == nullptr) {
    item = NewItem(index);
    mItems->SetItem(index, item);
  }
  return item;
}

std::u16string TStringList::GetString(int32_t index) const {
  const TStringItem* item = Slot(index);
  return item ? item->Text() : std::u16string();
}

void TStringList::SetString(int32_t index, const std::u16string& text) {
  SLM_ASSERT(index >= 0 && index < mItems->Count(), "TStringList.SetString: Index out of range");
  GetItem(index)->SetText(text);
  // The text may move: in a, c, e, setting index 0 to "d" gives c, d, e, and index 0 now holds
  // "c".
  if (mSorted) Sort();
}

void TStringList::Clear() { mItems->FreeItems(); }

void TStringList::ClearObjects(bool freeObjects) {
  if (freeObjects) {
    for (int32_t i = 0; i < mItems->Count(); ++i) {
      TStringItem* item = Slot(i);
      if (item == nullptr || item->Object() == nullptr) continue;
      TObject* object = item->Object();
      // The link is cut before the object goes, so the item does not refer to it during its
      // destruction. An object that is deleted rather than released must hang on one item only.
      item->SetObject(nullptr);
      if (auto* ref = dynamic_cast<TRefObject*>(object)) ref->Release();
      else delete object;
    }
  }
  Clear();
}

void TStringList::Assign(TStringList* list) {
  if (list == this || list == nullptr) return;
  const int32_t n = list->Count();
  SetCount(n);
  // Existing items are reused, and a null slot in the source still gives an item here, with empty
  // text and no object.
  for (int32_t i = 0; i < n; ++i) GetItem(i)->Assign(list->Slot(i));
  if (mSorted) Sort();
}

void TStringList::AssignStrings(IStrings* strings) {
  if (strings == nullptr || strings == static_cast<IStrings*>(this)) return;
  const int32_t n = strings->GetCount();
  SetCount(n);
  for (int32_t i = 0; i < n; ++i) GetItem(i)->SetText(strings->GetString(i));
  if (mSorted) Sort();
}

void TStringList::AddList(TStringList* list) {
  if (list == nullptr) return;
  // The count is read before anything is added, so a list added to itself is doubled once instead
  // of growing without end. Sorting waits until after the loop, which keeps the source positions
  // valid in that case.
  const int32_t n = list->Count();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t index = mItems->Add(nullptr);
    if (index < 0) break;
    GetItem(index)->Assign(list->Slot(i));
  }
  if (mSorted) Sort();
}

void TStringList::AddStrings(IStrings* strings) {
  if (strings == nullptr) return;
  const int32_t n = strings->GetCount();
  const int32_t base = mItems->Count();
  SetCount(base + n);
  // When SetCount refuses the new size, Count stays at base and the second condition ends the loop
  // at once, adding nothing.
  for (int32_t i = 0; i < n && base + i < mItems->Count(); ++i) GetItem(base + i)->SetText(strings->GetString(i));
  if (mSorted) Sort();
}

int32_t TStringList::Add(const std::u16string& text) { return AddObject(text, nullptr); }

int32_t TStringList::AddObject(const std::u16string& text, TObject* object) {
  int32_t index;
  if (mSorted) {
    // Only the position matters here, so duplicates are accepted. The search must come before the
    // insertion, as an empty slot in the middle would break the order it relies on: "b" added to
    // a, c gets index 1.
    Find(&text, index);
    if (!mItems->Insert(index, nullptr)) return -1;
  } else {
    index = mItems->Add(nullptr);
    if (index < 0) return -1;
  }
  TStringItem* item = GetItem(index);
  item->SetText(text);
  item->SetObject(object);
  return index;
}

// An index equal to the count appends. In a sorted list the final Sort decides the place, so index
// need not be where the text ends up.
bool TStringList::Insert(int32_t index, const std::u16string& text) {
  if (index < 0 || index > mItems->Count() || !mItems->Insert(index, nullptr)) return false;
  GetItem(index)->SetText(text);
  if (mSorted) Sort();
  return true;
}

TObject* TStringList::Delete(int32_t index) { return ExtractObject(index); }

// The object is read before its item is freed and passes to the caller. Null can mean a bad index,
// a null slot or an item without an object.
TObject* TStringList::ExtractObject(int32_t index) {
  if (index < 0 || index >= mItems->Count()) return nullptr;
  TStringItem* item = Slot(index);
  mItems->Delete(index);
  if (item == nullptr) return nullptr;
  TObject* object = item->Object();
  item->Free();
  return object;
}

int32_t TStringList::IndexOf(const std::u16string& text) {
  if (mSorted) {
    int32_t index;
    return Find(&text, index) ? index : -1;
  }
  const int32_t n = mItems->Count();
  for (int32_t i = 0; i < n; ++i) {
    const TStringItem* item = Slot(i);
    // Without sorting, the first match wins, and a null slot matches an empty text.
    if (item == nullptr ? text.empty() : SameStrings(item->Text(), text)) return i;
  }
  return -1;
}

bool TStringList::FindText(const std::u16string& text, int32_t& index) { return Find(&text, index); }

bool TStringList::FindTextRange(const std::u16string& text, int32_t lo, int32_t hi, int32_t& index) {
  if (lo < 0) lo = 0;
  if (hi > Count() - 1) hi = Count() - 1;
  // An empty range is passed on as hi = lo - 1: with 3 items, lo 5 and hi 9 become 5 and 4.
  if (hi < lo - 1) hi = lo - 1;
  return FindRange(&text, lo, hi, index);
}

TObject* TStringList::GetObject(int32_t index) const {
  const TStringItem* item = Slot(index);
  return item ? item->Object() : nullptr;
}

// No sorting is needed, as the order depends on the texts alone.
void TStringList::SetObject(int32_t index, TObject* object) {
  SLM_ASSERT(index >= 0 && index < mItems->Count(), "TStringList.SetObject: Index out of range");
  GetItem(index)->SetObject(object);
}

void TStringList::SetSorted(bool value) {
  if (value == mSorted) return;
  mSorted = value;
  if (value) Sort();
}

void TStringList::SetIgnoreCase(bool value) {
  if (value == mIgnoreCase) return;
  mIgnoreCase = value;
  // Compare reads mIgnoreCase, so the old order may not suit the new mode and Find could miss
  // texts until the list is sorted again.
  if (mSorted) Sort();
}

// --- TStrings ---------------------------------------------------------------------------------

TStrings::TStrings() : mList(New<TStringList>()) {}

void TStrings::Dispose() {
  FreeAndNil(mList);
  TRefObject::Dispose();
}

int32_t TStrings::GetCount() const { return mList->GetCount(); }
void TStrings::SetCount(int32_t n) { mList->SetCount(n); }
void TStrings::Clear() { mList->Clear(); }
int32_t TStrings::Add(const std::u16string& text) { return mList->Add(text); }
bool TStrings::Insert(int32_t index, const std::u16string& text) { return mList->Insert(index, text); }
TObject* TStrings::Delete(int32_t index) { return mList->Delete(index); }
// Appends to the present strings and does not replace them; call Clear first for a fresh load.
void TStrings::LoadStrings(IStrings* strings) { mList->AddStrings(strings); }
std::u16string TStrings::GetString(int32_t index) const { return mList->GetString(index); }
void TStrings::SetString(int32_t index, const std::u16string& text) { mList->SetString(index, text); }

std::vector<std::u16string> StringsOf(IStrings* strings) {
  std::vector<std::u16string> result;
  if (strings == nullptr) return result;
  for (int32_t i = 0, n = strings->GetCount(); i < n; ++i) result.push_back(strings->GetString(i));
  return result;
}

}  // namespace slm
