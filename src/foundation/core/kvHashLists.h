// THashList: the string-keyed dictionary of the library. Each distinct key owns one TKeyItem, a
// TList of whatever values its owner attaches; the hash list never looks at them. Buckets are made
// on first use; a one-entry cache serves the usual "test, then fetch or add" pattern.
// Subclasses change HashOf and SameKey together, or the kind of key item CreateItem makes.
// Also here: helpers for records made of a dynamic array and a used count.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "foundation/core/kvLists.h"

namespace slm {

class THashList;
class TKeyItem;

// One bucket: the key items whose hash selects it, chained in creation order.
class THashItem : public TRefObject {
 public:
  explicit THashItem(THashList* owner);
  // Frees the bucket's key items; their values are left alone.
  void Dispose() override;

  THashList* Owner() const { return mOwner; }
  TKeyItem* First() const { return mFirst; }
  TKeyItem* Last() const { return mLast; }

 protected:
  ~THashItem() override = default;

 private:
  friend class TKeyItem;
  friend class THashList;
  THashList* mOwner;
  TKeyItem* mFirst = nullptr;
  TKeyItem* mLast = nullptr;
};

// One key; the list holds the key's values. It joins the end of its bucket's chain when made and
// leaves it when disposed, so freeing a key item (by whoever does it) removes its key.
class TKeyItem : public TList {
 public:
  TKeyItem(THashItem* bucket, std::u16string key);
  void Dispose() override;

  // The bucket; null once the item has left its hash list.
  THashItem* Bucket() const { return mBucket; }
  TKeyItem* Prev() const { return mPrev; }
  TKeyItem* Next() const { return mNext; }
  const std::u16string& Key() const { return mKey; }

  // Free for the owner's use (an orientation, a slide number ...).
  int32_t Tag = 0;

 protected:
  ~TKeyItem() override = default;

 private:
  friend class THashList;
  friend class THashItem;
  THashItem* mBucket;
  TKeyItem* mPrev = nullptr;
  TKeyItem* mNext = nullptr;
  std::u16string mKey;

  void Unlink();
};

// (data, list, item, stop): setting stop ends the walk after this call. The callback may free
// the item it was given, and only that one.
using THashListCallback = std::function<void(void* data, THashList* list, TKeyItem* item, bool& stop)>;

class THashList : public TRefObject {
 public:
  // A count below 1 is taken as 1.
  explicit THashList(int32_t bucketCount);
  void Dispose() override;

  // 28-bit hash over the low byte of each UTF-16 unit (keys differing only in high bytes share
  // a bucket; SameKey tells them apart).
  virtual uint32_t HashOf(const std::u16string& key);
  // The bucket of a hash, made on first use.
  virtual THashItem* GetBucket(uint32_t hash);
  virtual TKeyItem* CreateItem(THashItem* bucket, const std::u16string& key);
  // Called when a key item leaves the list; clears the cache when it was the cached item.
  virtual void ItemRemoved(TKeyItem* item);
  // Exact UTF-16 comparison: the base class is case-sensitive.
  virtual bool SameKey(const std::u16string& a, const std::u16string& b);
  virtual bool Exists(const std::u16string& key);
  virtual TKeyItem* GetOrAdd(const std::u16string& key);
  virtual TKeyItem* GetOrAdd(const std::u16string& key, bool& created);
  virtual bool Find(const std::u16string& key, TKeyItem*& item);

  // Frees the key's item; with clearItems its values are released first (reference-counted
  // values give back one reference, other objects are deleted). False when the key was absent.
  bool Remove(const std::u16string& key, bool clearItems = false);
  // Frees every key item (buckets from the last, each from its first item); buckets stay.
  void Clear(bool clearItems);
  // Calls back for every key item, buckets from the highest index down; returns the calls made.
  int32_t ForEach(const THashListCallback& callback, void* data);
  // Appends every key item, in ForEach order, to target.
  void CollectItems(TList* target);

  int32_t BucketCount() const { return static_cast<int32_t>(mBuckets.size()); }
  // The bucket at an index, or null when it was never used.
  THashItem* BucketAt(int32_t index) const;

 protected:
  ~THashList() override = default;

 private:
  friend class TKeyItem;
  std::vector<THashItem*> mBuckets;
  std::u16string mCachedKey;
  THashItem* mCachedBucket = nullptr;
  TKeyItem* mCachedItem = nullptr;
  TList* mCollecting = nullptr;

  TKeyItem* Lookup(const std::u16string& key);
  void ClearCache();
  void DropItem(TKeyItem* item, bool clearItems);
};

// --- growable array records -------------------------------------------------------------------

// A dynamic array whose length is the capacity, and the number of entries in use.
template <class T>
struct TGrowArray {
  std::vector<T> Items;
  int32_t Count = 0;
};

// Reports a count below 1 or a growth past the 32-bit range.
void CheckArrayGrowth(int32_t count, int32_t n);

// Adds n entries (n >= 1) and returns the index of the first new one. The capacity rises to
// minCapacity while below it, then doubles, until it covers the count. Callers pass 8.
template <class T>
int32_t GrowArray(TGrowArray<T>& a, int32_t n, int32_t minCapacity) {
  CheckArrayGrowth(a.Count, n);
  const int32_t first = a.Count;
  a.Count += n;
  int64_t capacity = static_cast<int64_t>(a.Items.size());
  if (capacity < a.Count) {
    // A minimum below 1 would never grow an empty array.
    const int64_t minimum = std::max<int64_t>(minCapacity, 1);
    while (capacity < a.Count) capacity = capacity < minimum ? minimum : capacity * 2;
    a.Items.resize(static_cast<size_t>(capacity));
  }
  return first;
}

// Appends one integer; returns its index.
inline int32_t AppendInt(TGrowArray<int32_t>& a, int32_t value) {
  const int32_t index = GrowArray(a, 1, 8);
  a.Items[static_cast<size_t>(index)] = value;
  return index;
}

// Removes count entries from index: later entries move down and the vacated slots at the end
// take the fill value. False (nothing changed) for a count below 1 or a range outside the used part.
template <class T>
bool DeleteArrayRange(TGrowArray<T>& a, int32_t index, int32_t count, const T& fill) {
  if (count < 1 || index < 0 || int64_t{index} + count > a.Count) return false;
  for (int32_t i = index; i + count < a.Count; ++i)
    a.Items[static_cast<size_t>(i)] = a.Items[static_cast<size_t>(i + count)];
  a.Count -= count;
  for (int32_t i = a.Count; i < a.Count + count; ++i) a.Items[static_cast<size_t>(i)] = fill;
  return true;
}

}  // namespace slm
