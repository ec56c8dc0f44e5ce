#include "foundation/app/kvEventList.h"

#include <algorithm>
#include <utility>

#include "foundation/app/kxThreads2.h"

namespace slm {

namespace {
constexpr int32_t kDefaultBuckets = 16;

// Leaves the lock at most once, whichever way the walk ends.
class TLockGuard {
 public:
  explicit TLockGuard(TCriticalSection* lock) : mLock(lock) { mLock->Enter(); }
  ~TLockGuard() { Leave(); }
  void Leave() {
    if (mLock) std::exchange(mLock, nullptr)->Leave();
  }

 private:
  TCriticalSection* mLock;
};
}  // namespace

TEventList::TEventList(int32_t bucketCount, int32_t firstId)
    : mBucketCount(std::clamp(bucketCount, 1, kMaxBuckets)) {
  mLock = New<TCriticalSection>();
  mCounter = New<TInterlockedCounter>(firstId);
}

TEventList::TEventList() : TEventList(kDefaultBuckets, 0) {}

TEventList::TEventList(TLargeEventList) : TEventList(kMaxBuckets, 0) {}

TEventList::~TEventList() {
  // A constructor that failed half-way never reaches Dispose.
  slm::Free(mLock);
  slm::Free(mCounter);
}

void TEventList::Dispose() {
  ClearHandlers();
  FreeAndNil(mLock);
  FreeAndNil(mCounter);
  TCustomEventList::Dispose();
}

int32_t TEventList::BucketOf(int32_t eventId) const {
  return static_cast<int32_t>(static_cast<uint32_t>(eventId) % static_cast<uint32_t>(mBucketCount));
}

TEventListItem* TEventList::GetChain(int32_t eventId) {
  size_t bucket = static_cast<size_t>(BucketOf(eventId));
  return bucket < mBuckets.size() ? mBuckets[bucket] : nullptr;
}

void TEventList::SetChain(int32_t eventId, TEventListItem* head) {
  size_t bucket = static_cast<size_t>(BucketOf(eventId));
  if (bucket >= mBuckets.size()) mBuckets.resize(bucket + 1, nullptr);
  mBuckets[bucket] = head;
}

int32_t TEventList::BucketArrayLength() {
  TLockGuard guard(mLock);
  return static_cast<int32_t>(mBuckets.size());
}

int32_t TEventList::NewEventID() { return mCounter->Increment(); }

int32_t TEventList::AddNewHandler(const TEventMethod& handler) {
  int32_t id = NewEventID();
  AddHandler(id, handler);
  return id;
}

void TEventList::AddHandlers(const std::vector<int32_t>& eventIds, const TEventMethod& handler) {
  for (int32_t id : eventIds) AddHandler(id, handler);
}

void TEventList::RemoveHandlers(const std::vector<int32_t>& eventIds, const TEventMethod& handler) {
  for (int32_t id : eventIds) RemoveHandler(id, handler);
}

void TEventList::AddHandler(int32_t eventId, const TEventMethod& handler) {
  TEventListItem* item = New<TEventListItem>(eventId, handler);
  TLockGuard guard(mLock);
  item->Next = GetChain(eventId);
  SetChain(eventId, item);
}

void TEventList::RemoveHandler(int32_t eventId, const TEventMethod& handler) {
  TEventListItem* found = nullptr;
  {
    TLockGuard guard(mLock);
    TEventListItem* prev = nullptr;
    TEventListItem* item = GetChain(eventId);
    while (item && !(item->EventID == eventId && item->Handler == handler)) {
      prev = item;
      item = item->Next;
    }
    if (!item) return;
    if (prev) {
      prev->Next = item->Next;
    } else if (item->Next) {
      SetChain(eventId, item->Next);
    } else {
      size_t bucket = static_cast<size_t>(BucketOf(eventId));
      if (bucket + 1 == mBuckets.size()) mBuckets.pop_back();
      else mBuckets[bucket] = nullptr;
    }
    found = item;
  }
  // A dispatch in progress may still hold the item; it sees the count drop and skips it.
  found->Free();
}

void TEventList::ClearHandlers() {
  std::vector<TEventListItem*> buckets;
  {
    TLockGuard guard(mLock);
    buckets.swap(mBuckets);
  }
  for (TEventListItem* item : buckets) {
    while (item) {
      TEventListItem* next = item->Next;
      item->Free();
      item = next;
    }
  }
}

void TEventList::Dispatch(TObject* sender, int32_t eventId, void* param) {
  mLock->Enter();
  DispatchChain(GetChain(eventId), sender, eventId, param);
}

void TEventList::DispatchChain(TEventListItem* chain, TObject* sender, int32_t eventId, void* param) {
  // The chain holds the newest handler first: collect the matches under the lock, each with a
  // reference of its own, then call them from the oldest on with the lock left.
  std::vector<TEventListItem*> taken;
  try {
    for (TEventListItem* item = chain; item; item = item->Next) {
      if (item->EventID != eventId) continue;
      taken.push_back(item);
      item->AddRef();
    }
  } catch (...) {
    mLock->Leave();
    for (TEventListItem* item : taken) item->Free();
    throw;
  }
  mLock->Leave();

  size_t next = taken.size();
  try {
    while (next > 0) {
      TEventListItem* item = taken[--next];
      // Only the list's reference and ours: above 1 means it is still registered.
      if (item->RefCount() > 1) item->Handler(sender, eventId, param);
      item->Free();
    }
  } catch (...) {
    // The item whose handler raised was not given back yet; neither were the newer ones.
    for (size_t i = 0; i <= next && i < taken.size(); ++i) taken[i]->Free();
    throw;
  }
}

}  // namespace slm
