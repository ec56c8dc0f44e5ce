/*
 * Keeps the registrations of each TEvents as records in one array, linked by index rather than by
 * pointer so that the array can grow. A record in use sits in two chains: the bucket chain that
 * Fire walks, and the chain of its handler, which can run through several TEvents.
 * AddTaggedHandler enters it in both and Unlink takes it out of both, so either side can clear the
 * links when it is disposed. Handlers may register, unregister or fire while Fire runs;
 * mWalkCursor carries the walk across such changes.
 */
#include "foundation/app/kvEvents.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

// --- TEventHandler -----------------------------------------------------------------------------

void TEventHandler::Dispose() {
  while (mHeadEvents) mHeadEvents->Unlink(mHeadIndex, true);
  TRefObject::Dispose();
}

void TEventHandler::HandleEvent(TObject*, int32_t, void*) {}

// --- TEvents -----------------------------------------------------------------------------------

TEvents::TEvents(TObject* sender, int32_t bucketCount)
    : mSender(sender), mBucketHeads(static_cast<size_t>(bucketCount < 1 ? 1 : bucketCount), 0) {}

void TEvents::Dispose() {
  // Unlinking also repairs the chains of the handlers, which would otherwise refer to records of
  // the array cleared below. Each Unlink moves the bucket head on until it is 0.
  for (size_t b = 0; b < mBucketHeads.size(); ++b)
    while (mBucketHeads[b] != 0) Unlink(mBucketHeads[b] - 1, false);
  mRegs.clear();
  mFreeHead = -1;
  TRefObject::Dispose();
}

// The unsigned casts keep the bucket in range for negative identifiers: with 16 buckets, -1
// becomes 4294967295 and lands in bucket 15.
int32_t TEvents::BucketOf(int32_t eventId) const {
  return static_cast<int32_t>(static_cast<uint32_t>(eventId) % static_cast<uint32_t>(mBucketHeads.size()));
}

int32_t TEvents::RegistrationCount() const {
  int32_t n = 0;
  for (const TRegistration& r : mRegs)
    if (r.EventId != kFreeId) ++n;
  return n;
}

int32_t TEvents::Allocate() {
  // An index equal to the array size ends the free chain. Starting empty, records 0 to 3 link to
  // 1, 2, 3 and 4; once record 3 is taken mFreeHead is 4, so the next call doubles the array to 8
  // and hands out record 4.
  if (mFreeHead < 0 || mFreeHead >= static_cast<int32_t>(mRegs.size())) {
    const int32_t old = static_cast<int32_t>(mRegs.size());
    const int32_t grown = old == 0 ? 4 : old * 2;
    mRegs.resize(static_cast<size_t>(grown));
    for (int32_t i = old; i < grown; ++i) mRegs[i].Next = i + 1;
    mFreeHead = old;
  }
  const int32_t index = mFreeHead;
  mFreeHead = mRegs[index].Next;
  return index;
}

void TEvents::AddHandler(int32_t eventId, TEventHandler* handler) { AddTaggedHandler(eventId, eventId, handler); }

void TEvents::AddTaggedHandler(int32_t eventId, int32_t tag, TEventHandler* handler) {
  SLM_ASSERT(handler != nullptr, "Assertion failure");
  const int32_t i = Allocate();
  // The new record becomes the newest of its identifier, so a walk started from the cached index
  // would miss it.
  if (eventId == mCachedId) mCachedIndex = 0;
  TRegistration& r = mRegs[i];
  const int32_t b = BucketOf(eventId);
  r.EventId = eventId;
  r.Tag = tag;
  r.Handler = handler;
  r.Prev = -1;
  r.Next = mBucketHeads[b] - 1;
  if (r.Next >= 0) mRegs[r.Next].Prev = i;
  mBucketHeads[b] = i + 1;
  r.OlderEvents = handler->mHeadEvents;
  r.OlderIndex = handler->mHeadIndex;
  r.NewerEvents = nullptr;
  r.NewerIndex = -1;
  if (r.OlderEvents) {
    TRegistration& older = r.OlderEvents->mRegs[r.OlderIndex];
    older.NewerEvents = this;
    older.NewerIndex = i;
  }
  handler->mHeadEvents = this;
  handler->mHeadIndex = i;
  Changed();
}

void TEvents::AddHandlers(const std::vector<int32_t>& eventIds, TEventHandler* handler) {
  for (int32_t id : eventIds) AddHandler(id, handler);
}

int32_t TEvents::NextOfSameId(int32_t index) const {
  const int32_t id = mRegs[index].EventId;
  for (int32_t j = mRegs[index].Next; j >= 0; j = mRegs[j].Next)
    if (mRegs[j].EventId == id) return j;
  return -1;
}

int32_t TEvents::FindFirst(int32_t eventId) {
  if (eventId == mCachedId && mCachedIndex > 0 && mCachedIndex <= static_cast<int32_t>(mRegs.size()) &&
      mRegs[mCachedIndex - 1].EventId == eventId)
    return mCachedIndex - 1;
  mCachedId = eventId;
  mCachedIndex = 0;
  for (int32_t j = mBucketHeads[BucketOf(eventId)] - 1; j >= 0; j = mRegs[j].Next) {
    if (mRegs[j].EventId == eventId) {
      mCachedIndex = j + 1;
      return j;
    }
  }
  return -1;
}

void TEvents::Unlink(int32_t i, bool notify) {
  TRegistration& r = mRegs[i];
  if (mCachedIndex == i + 1) mCachedIndex = 0;
  // A walk about to visit this record is sent on to the next one of the same identifier. This must
  // happen while r.Next still leads along the bucket chain.
  if (mWalkCursor == i + 1) mWalkCursor = NextOfSameId(i) + 1;
  // Bucket chain.
  if (r.Prev < 0) {
    const int32_t b = BucketOf(r.EventId);
    SLM_ASSERT(mBucketHeads[b] == i + 1, "Assertion failure");
    mBucketHeads[b] = r.Next + 1;
  } else {
    mRegs[r.Prev].Next = r.Next;
  }
  if (r.Next >= 0) mRegs[r.Next].Prev = r.Prev;
  // The handler's chain.
  if (r.NewerEvents) {
    TRegistration& newer = r.NewerEvents->mRegs[r.NewerIndex];
    newer.OlderEvents = r.OlderEvents;
    newer.OlderIndex = r.OlderIndex;
  } else {
    SLM_ASSERT(r.Handler->mHeadEvents == this && r.Handler->mHeadIndex == i, "Assertion failure");
    r.Handler->mHeadEvents = r.OlderEvents;
    r.Handler->mHeadIndex = r.OlderIndex;
  }
  if (r.OlderEvents) {
    TRegistration& older = r.OlderEvents->mRegs[r.OlderIndex];
    older.NewerEvents = r.NewerEvents;
    older.NewerIndex = r.NewerIndex;
  }
  // The reset sets EventId to kFreeId, which is what marks a record as free; Next then joins it to
  // the free chain.
  r = TRegistration();
  r.Next = mFreeHead;
  mFreeHead = i;
  if (notify) Changed();
}

bool TEvents::RemoveHandler(int32_t eventId, TEventHandler* handler) {
  for (int32_t j = mBucketHeads[BucketOf(eventId)] - 1; j >= 0; j = mRegs[j].Next) {
    if (mRegs[j].EventId == eventId && mRegs[j].Handler == handler) {
      Unlink(j, true);
      return true;
    }
  }
  return false;
}

bool TEvents::DetachHandler(TEventHandler* handler) {
  bool any = false;
  for (int32_t j = 0; j < static_cast<int32_t>(mRegs.size()); ++j) {
    if (mRegs[j].EventId != kFreeId && mRegs[j].Handler == handler) {
      Unlink(j, false);
      any = true;
    }
  }
  if (any) Changed();
  return any;
}

bool TEvents::Fire(int32_t eventId, void* param) {
  SLM_ASSERT(mSender != nullptr, "Assertion failure");
  int32_t current = FindFirst(eventId);
  if (current < 0) return false;
  AddRef();  // handlers may release the owner meanwhile
  // Nested walks share mWalkCursor, so the outer position is kept here, where Unlink cannot move
  // it. The identifier saved with it shows afterwards whether that record was freed.
  const int32_t savedCursor = mWalkCursor;
  const int32_t savedId = savedCursor > 0 ? mRegs[savedCursor - 1].EventId : kFreeId;
  try {
    while (current >= 0) {
      // The successor is stored before the call so that Unlink can move it on if the handler
      // removes that registration. A handler added meanwhile goes to the bucket head, behind this
      // walk, and waits for the next Fire.
      mWalkCursor = NextOfSameId(current) + 1;
      const TRegistration& r = mRegs[current];
      // r is not used once the handler runs, because a handler that registers may make mRegs move.
      if (r.EventId == eventId) r.Handler->HandleEvent(mSender, r.Tag, param);
      current = mWalkCursor - 1;
    }
  } catch (...) {
    mWalkCursor = savedCursor > 0 && mRegs[savedCursor - 1].EventId == savedId ? savedCursor : 0;
    Free();
    throw;
  }
  // The enclosing walk goes on only when its next registration is still there.
  mWalkCursor = savedCursor > 0 && mRegs[savedCursor - 1].EventId == savedId ? savedCursor : 0;
  Free();
  return true;
}

bool TEvents::FireFrom(TObject* sender, int32_t eventId, void* param) {
  AddRef();  // the sender is put back after the handlers ran
  TObject* previous = mSender;
  mSender = sender;
  bool fired = false;
  try {
    fired = Fire(eventId, param);
  } catch (...) {
    mSender = previous;
    Free();
    throw;
  }
  mSender = previous;
  Free();
  return fired;
}

// --- TEventsEx ---------------------------------------------------------------------------------

void TEventsEx::Changed() {
  // Calling an empty std::function throws, so the test lets the object work without a listener.
  if (OnChanged) OnChanged(Sender());
}

}  // namespace slm
