/*
 * Finds a key by hashing it to a bucket and walking that bucket's doubly linked chain. Exists,
 * Find, GetOrAdd and Remove all go through Lookup, which leaves its answer, present or absent, in
 * the cache for the next call. A key item links itself into its chain on construction and leaves
 * it through Unlink; both steps reach back to the owning list, so that a cached answer made wrong
 * by the change is dropped.
 */
#include "foundation/core/kvHashLists.h"

#include <climits>

#include "foundation/core/kxExceptions.h"

namespace slm {

// --- THashItem ---------------------------------------------------------------------------------

THashItem::THashItem(THashList* owner) : mOwner(owner) {}

void THashItem::Dispose() {
  // Unlinking first means an item someone else still holds cannot reach this bucket later.
  while (mFirst != nullptr) {
    TKeyItem* item = mFirst;
    item->Unlink();
    item->Free();
  }
  TRefObject::Dispose();
}

// --- TKeyItem ---------------------------------------------------------------------------------

TKeyItem::TKeyItem(THashItem* bucket, std::u16string key) : mBucket(bucket), mKey(std::move(key)) {
  SLM_ASSERT(bucket != nullptr, "Assertion failure");
  mPrev = bucket->mLast;
  if (mPrev != nullptr) mPrev->mNext = this;
  else bucket->mFirst = this;
  bucket->mLast = this;
  // A cached "absent" answer for this key would now be wrong.
  THashList* owner = bucket->mOwner;
  if (owner != nullptr && owner->mCachedItem == nullptr) owner->mCachedBucket = nullptr;
}

void TKeyItem::Dispose() {
  Unlink();
  TList::Dispose();
}

void TKeyItem::Unlink() {
  THashItem* bucket = mBucket;
  // A null bucket marks an item already out of its chain. DropItem relies on this: it unlinks
  // first, and the Dispose that a last Free runs then calls Unlink again without effect.
  if (bucket == nullptr) return;
  SLM_ASSERT(mPrev != nullptr || bucket->mFirst == this, "Assertion failure");
  SLM_ASSERT(mNext != nullptr || bucket->mLast == this, "Assertion failure");
  if (mPrev != nullptr) mPrev->mNext = mNext;
  else bucket->mFirst = mNext;
  if (mNext != nullptr) mNext->mPrev = mPrev;
  else bucket->mLast = mPrev;
  mPrev = nullptr;
  mNext = nullptr;
  mBucket = nullptr;
  if (bucket->mOwner != nullptr) bucket->mOwner->ItemRemoved(this);
}

// --- THashList --------------------------------------------------------------------------------

THashList::THashList(int32_t bucketCount) : mBuckets(static_cast<size_t>(bucketCount < 1 ? 1 : bucketCount)) {}

void THashList::Dispose() {
  for (size_t i = mBuckets.size(); i-- > 0;) {
    THashItem* bucket = mBuckets[i];
    mBuckets[i] = nullptr;
    if (bucket == nullptr) continue;
    while (bucket->First() != nullptr) DropItem(bucket->First(), false);
    // A bucket or item that someone else still holds must not call back into this list once it is
    // gone.
    bucket->mOwner = nullptr;
    bucket->Free();
  }
  ClearCache();
  TRefObject::Dispose();
}

uint32_t THashList::HashOf(const std::u16string& key) {
  uint32_t h = 0;
  for (char16_t c : key) {
    h = (h << 4) + (static_cast<uint32_t>(c) & 0xFF);
    const uint32_t g = h & 0xF0000000u;
    // The top four bits are folded into bits 4 to 7 and then cleared, so the hash stays below 2^28
    // and the next shift loses nothing. "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
    if (g != 0) h = (h ^ (g >> 24)) & 0x0FFFFFFFu;
  }
  return h;
}

THashItem* THashList::GetBucket(uint32_t hash) {
  // The constructor makes at least one slot, so the divisor is never zero.
  const size_t index = hash % mBuckets.size();
  if (mBuckets[index] == nullptr) mBuckets[index] = New<THashItem>(this);
  return mBuckets[index];
}

TKeyItem* THashList::CreateItem(THashItem* bucket, const std::u16string& key) { return New<TKeyItem>(bucket, key); }

void THashList::ItemRemoved(TKeyItem* item) {
  if (item != nullptr && item == mCachedItem) ClearCache();
}

bool THashList::SameKey(const std::u16string& a, const std::u16string& b) { return a == b; }

void THashList::ClearCache() {
  mCachedItem = nullptr;
  mCachedBucket = nullptr;
  mCachedKey.clear();
}

TKeyItem* THashList::Lookup(const std::u16string& key) {
  // A set mCachedBucket is what makes the cache valid; a null mCachedItem beside it means the key
  // is known to be absent. The test is exact equality, not SameKey, so under a looser SameKey
  // another spelling merely walks the chain.
  if (mCachedBucket != nullptr && key == mCachedKey) return mCachedItem;
  // Even a search for an absent key makes the bucket, which GetOrAdd then takes from the cache.
  THashItem* bucket = GetBucket(HashOf(key));
  TKeyItem* found = nullptr;
  for (TKeyItem* item = bucket->First(); item != nullptr; item = item->Next()) {
    if (SameKey(item->Key(), key)) {
      found = item;
      break;
    }
  }
  mCachedKey = key;
  mCachedBucket = bucket;
  mCachedItem = found;
  return found;
}

bool THashList::Exists(const std::u16string& key) { return Lookup(key) != nullptr; }

TKeyItem* THashList::GetOrAdd(const std::u16string& key) {
  bool created;
  return GetOrAdd(key, created);
}

TKeyItem* THashList::GetOrAdd(const std::u16string& key, bool& created) {
  TKeyItem* item = Lookup(key);
  created = item == nullptr;
  if (created) {
    // Kept in a local because constructing the key item resets mCachedBucket while the cached
    // answer is "absent".
    THashItem* bucket = mCachedBucket;
    item = CreateItem(bucket, key);
    mCachedKey = key;
    mCachedBucket = bucket;
    mCachedItem = item;
  }
  return item;
}

bool THashList::Find(const std::u16string& key, TKeyItem*& item) {
  item = Lookup(key);
  return item != nullptr;
}

void THashList::DropItem(TKeyItem* item, bool clearItems) {
  if (clearItems) item->FreeItems();
  // Out of the chain first: a key item someone else still holds must not keep its key here.
  item->Unlink();
  item->Free();
}

bool THashList::Remove(const std::u16string& key, bool clearItems) {
  TKeyItem* item = Lookup(key);
  if (item == nullptr) return false;
  DropItem(item, clearItems);
  return true;
}

void THashList::Clear(bool clearItems) {
  for (size_t i = mBuckets.size(); i-- > 0;) {
    THashItem* bucket = mBuckets[i];
    if (bucket == nullptr) continue;
    while (bucket->First() != nullptr) DropItem(bucket->First(), clearItems);
  }
}

int32_t THashList::ForEach(const THashListCallback& callback, void* data) {
  if (!callback) return 0;
  int32_t calls = 0;
  bool stop = false;
  for (size_t i = mBuckets.size(); i-- > 0;) {
    THashItem* bucket = mBuckets[i];
    if (bucket == nullptr) continue;
    TKeyItem* item = bucket->First();
    while (item != nullptr) {
      // Read before the call, since the callback may free the item. An item added to this bucket
      // while its last item is being visited is therefore missed.
      TKeyItem* next = item->Next();
      callback(data, this, item, stop);
      ++calls;
      if (stop) return calls;
      item = next;
    }
  }
  return calls;
}

void THashList::CollectItems(TList* target) {
  SLM_ASSERT(target != nullptr, "Assertion failure");
  // The callback captures nothing and reaches the target through this field, which is cleared on
  // both ways out.
  mCollecting = target;
  try {
    ForEach([](void*, THashList* list, TKeyItem* item, bool&) { list->mCollecting->Add(item); }, nullptr);
  } catch (...) {
    mCollecting = nullptr;
    throw;
  }
  mCollecting = nullptr;
}

THashItem* THashList::BucketAt(int32_t index) const {
  if (index < 0 || index >= BucketCount()) return nullptr;
  return mBuckets[static_cast<size_t>(index)];
}

// --- growable array records -------------------------------------------------------------------

void CheckArrayGrowth(int32_t count, int32_t n) {
  // Testing n first keeps the subtraction in range, and subtracting avoids overflowing count + n.
  // A count of 2147483640 may grow by 7 but not by 8.
  SLM_ASSERT(n >= 1 && count <= INT32_MAX - n, "Assertion failure");
}

}  // namespace slm
