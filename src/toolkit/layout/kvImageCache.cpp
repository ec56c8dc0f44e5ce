/*
 * Maps names to image stores through a hash table whose links also sit in the tag lists of those
 * stores. Put moves a link to the list of its new store, and a link that is disposed takes itself
 * out of the table through Unlink. Bucket counts are powers of two, so hash & (size - 1) picks the
 * chain.
 */
#include "toolkit/layout/kvImageCache.h"

#include <utility>

#include "foundation/core/kvHashUtils.h"
#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvImage.h"

namespace slm {

TImageLink::TImageLink(TImageCache* cache, uint32_t hash, std::string name)
    : Cache(cache), Hash(hash), Name(std::move(name)) {}

void TImageLink::Dispose() {
  if (Cache != nullptr) {
    Cache->Unlink(this);
    Cache = nullptr;
  }
  Store = nullptr;
  TRefObject::Dispose();
}

TImageCache::TImageCache() = default;

void TImageCache::Dispose() {
  // Detaches the links first, so that none is left pointing to a cache that is gone.
  Clear();
  TRefObject::Dispose();
}

void TImageCache::Unlink(TImageLink* link) {
  TImageLink** slot = mBuckets.empty() ? nullptr : &mBuckets[link->Hash & (mBuckets.size() - 1)];
  while (slot != nullptr && *slot != nullptr && *slot != link) slot = &(*slot)->Next;
  if (slot == nullptr || *slot == nullptr) AssertFailed("Assertion failure", "kvImageCache", __LINE__);
  *slot = link->Next;
  link->Next = nullptr;
  --mCount;
}

void TImageCache::Grow() {
  const size_t size = mBuckets.empty() ? 32 : mBuckets.size() * 2;
  if (size <= static_cast<size_t>(mCount)) AssertFailed("Assertion failure", "kvImageCache", __LINE__);
  std::vector<TImageLink*> buckets(size, nullptr);
  for (TImageLink* head : mBuckets)
    while (head != nullptr) {
      // Saved before Next is overwritten. With the wider mask a hash of 40 moves from bucket 8 of
      // 32 to bucket 40 of 64.
      TImageLink* next = head->Next;
      TImageLink*& bucket = buckets[head->Hash & (size - 1)];
      head->Next = bucket;
      bucket = head;
      head = next;
    }
  mBuckets.swap(buckets);
}

TImageLink* TImageCache::FindLink(const std::string& name, bool create) {
  const uint32_t hash = ElfHash(name);
  if (!mBuckets.empty())
    for (TImageLink* link = mBuckets[hash & (mBuckets.size() - 1)]; link; link = link->Next)
      if (link->Hash == hash && link->Name == name) return link;
  if (!create) return nullptr;
  // Allows one entry per bucket on average: the 33rd entry takes 32 buckets to 64, and an empty
  // table passes 0 >= 0 and gets its first 32. It has to precede the bucket choice, as Grow
  // replaces the array.
  if (static_cast<size_t>(mCount) >= mBuckets.size()) Grow();
  // The new link has no store yet. Clear fails on such an entry, so whoever asks for creation must
  // set the store and its tag, as Put does.
  auto* link = New<TImageLink>(this, hash, name);
  TImageLink*& bucket = mBuckets[hash & (mBuckets.size() - 1)];
  link->Next = bucket;
  bucket = link;
  ++mCount;
  return link;
}

TBitmapStore* TImageCache::Find(const std::string& name) {
  TImageLink* link = FindLink(name, false);
  return link ? link->Store : nullptr;
}

void TImageCache::Put(const std::string& name, TBitmapStore* store) {
  SLM_ASSERT(store != nullptr, "TImageCache.Put: no image store");
  TImageLink* link = FindLink(name, true);
  if (link->Store == store) return;
  store->GetTags()->Add(link);
  if (link->Store != nullptr) link->Store->GetTags()->Remove(link);
  link->Store = store;
}

bool TImageCache::Remove(const std::string& name) {
  TImageLink* link = FindLink(name, false);
  if (link == nullptr) return false;
  // The link leaves the tag list before it is freed, or the store would keep a pointer to a dead
  // link.
  if (link->Store != nullptr) link->Store->GetTags()->Remove(link);
  link->Free();  // unlinks it
  return true;
}

void TImageCache::Clear() {
  for (TImageLink*& head : mBuckets)
    while (head != nullptr) {
      TImageLink* link = head;
      head = link->Next;
      link->Next = nullptr;
      if (link->Store == nullptr) AssertFailed("Assertion failure", "kvImageCache", __LINE__);
      link->Store->GetTags()->Remove(link);
      // The link is already out of its chain, where Unlink would fail to find it. A null Cache
      // makes Dispose skip that call, so the count is lowered here.
      link->Cache = nullptr;
      --mCount;
      link->Free();
    }
  mBuckets.clear();
}

void TImageCache::PutImage(const std::string& name, TImage* image) {
  if (image == nullptr)
    Remove(name);
  else
    Put(name, image->Store());
}

TImage* TImageCache::GetImage(const std::string& name) {
  TBitmapStore* store = Find(name);
  return store ? New<TImage>(store) : nullptr;
}

}  // namespace slm
