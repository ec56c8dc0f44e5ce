// TList: the library's growable array of object references; it owns its items only where an
// operation says so.
#pragma once
#include <cstdint>
#include <typeinfo>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvSort.h"

namespace slm {

using TListCompare = int (*)(TObject* a, TObject* b);
using TListCompare2 = int (*)(void* data, TObject* a, TObject* b);

constexpr int32_t kMaxListSize = 134217727;  // 7FFFFFF hexadecimal

class TList : public TRefObject {
 public:
  TList();
  void Dispose() override;
  // Stores at an index, growing the list up to it; a negative index is an assertion.
  virtual void Put(int32_t index, TObject* item);

  int32_t Count() const { return mCount; }
  int32_t Capacity() const { return mCapacity; }
  void Clear();
  void SetCount(int32_t n);
  bool Grow(int32_t n);
  int32_t Add(TObject* item);
  bool Insert(int32_t index, TObject* item);
  void Delete(int32_t index);
  TObject* GetItem(int32_t index) const;
  void SetItem(int32_t index, TObject* item);
  int32_t IndexOf(const TObject* item) const;
  TObject* First() const;
  TObject* Last() const;
  void Exchange(int32_t i, int32_t j);
  TObject* Extract(int32_t index);
  int32_t Remove(const TObject* item);
  void Pack();
  // First item of class T or derived from it; index is its position, or Count when none.
  template <class T>
  bool FindClass(int32_t& index) const {
    for (index = 0; index < mCount; ++index)
      if (dynamic_cast<T*>(mItems[index]) != nullptr) return true;
    return false;
  }
  // Gives back one reference of each reference-counted item and deletes the others.
  void FreeItems();
  void FreeItemsDetached();
  void Sort(TListCompare compare);
  void SortWithData(TListCompare2 compare, void* data);
  void SortRange(int32_t l, int32_t r, TListCompare2 compare, void* data);

  // Direct access to the array (Count entries).
  TObject* const* Items() const { return mItems; }

 protected:
  ~TList() override;

 private:
  TObject** mItems = nullptr;
  int32_t mCount = 0;
  int32_t mCapacity = 0;
  void SetCapacity(int32_t capacity);
};

// Sets the variable to null, frees the items, and puts the list back (also on an exception).
void ReleaseListItemsDetached(TList*& list);

class TListSorter : public TSorter {
 public:
  TListSorter(TList* list, TListCompare compare) : mList(list), mCompare(compare) {}
  int32_t Count() override;
  int Compare(int32_t i, int32_t j) override;
  int CompareItem(const void* item, int32_t i) override;  // item is a TObject*
  void Exchange(int32_t i, int32_t j) override;

 private:
  TList* mList;
  TListCompare mCompare;
};

class TListSorter2 : public TSorter {
 public:
  TListSorter2(TList* list, TListCompare2 compare, void* data) : mList(list), mCompare(compare), mData(data) {}
  int32_t Count() override;
  int Compare(int32_t i, int32_t j) override;
  int CompareItem(const void* item, int32_t i) override;  // item is a TObject*
  void Exchange(int32_t i, int32_t j) override;

 private:
  TList* mList;
  TListCompare2 mCompare;
  void* mData;
};

}  // namespace slm
