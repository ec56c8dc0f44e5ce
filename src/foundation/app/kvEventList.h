// Event-handler registry: handlers are registered per event identifier and run, in the order of
// registration, when the identifier is dispatched. Any thread may register, remove and dispatch.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TCriticalSection;
class TInterlockedCounter;

// Plain form of an event handler: the object the handler was bound to comes first.
using TEventProc = void (*)(void* object, TObject* sender, int32_t eventId, void* param);

// A handler method: code and object. Two methods are the same handler when both are equal, so
// a handler is removed with the same (code, object) pair it was added with.
struct TEventMethod {
  TEventProc Code = nullptr;
  void* Object = nullptr;

  void operator()(TObject* sender, int32_t eventId, void* param) const { Code(Object, sender, eventId, param); }
  explicit operator bool() const { return Code != nullptr; }
  friend bool operator==(const TEventMethod&, const TEventMethod&) = default;
};

namespace detail {
template <auto Method, class C>
void EventMethodThunk(void* object, TObject* sender, int32_t eventId, void* param) {
  (static_cast<C*>(object)->*Method)(sender, eventId, param);
}
}  // namespace detail

// Binds a member function void C::M(TObject* sender, int32_t eventId, void* param) to an object:
// EventMethod<&TFoo::OnEvent>(foo). Each member has one code address, so the pair compares
// equal to every other binding of the same member to the same object.
template <auto Method, class C>
TEventMethod EventMethod(C* object) {
  return TEventMethod{&detail::EventMethodThunk<Method, C>, object};
}

class TEventListItem : public TRefObject {
 public:
  TEventListItem(int32_t eventId, const TEventMethod& handler) : EventID(eventId), Handler(handler) {}

  TEventListItem* Next = nullptr;
  int32_t EventID;
  TEventMethod Handler;

 protected:
  ~TEventListItem() override = default;
};

// The contract of an event registry.
class TCustomEventList : public TRefObject {
 public:
  virtual int32_t NewEventID() = 0;
  virtual void AddHandler(int32_t eventId, const TEventMethod& handler) = 0;
  virtual void RemoveHandler(int32_t eventId, const TEventMethod& handler) = 0;
  // Runs the handlers of the identifier on the calling thread with (sender, eventId, param).
  virtual void Dispatch(TObject* sender, int32_t eventId, void* param) = 0;

 protected:
  ~TCustomEventList() override = default;
};

// Selects the constructor with the largest bucket table.
struct TLargeEventList {};

class TEventList : public TCustomEventList {
 public:
  static constexpr int32_t kMaxBuckets = 4096;

  // The bucket count is clamped to 1..4096; identifiers are handed out from firstId + 1 on.
  TEventList(int32_t bucketCount, int32_t firstId);
  TEventList();                           // 16 buckets, first identifier 1
  explicit TEventList(TLargeEventList);   // 4096 buckets, first identifier 1
  void Dispose() override;

  int32_t NewEventID() override;
  // The newest handler goes to the head of the identifier's chain.
  void AddHandler(int32_t eventId, const TEventMethod& handler) override;
  // Removes the first registration of that handler for the identifier; none is no error.
  void RemoveHandler(int32_t eventId, const TEventMethod& handler) override;
  // Handlers run unlocked, oldest first. A handler removed meanwhile is skipped; one added
  // meanwhile waits for the next dispatch. An exception ends the dispatch and reaches the caller.
  void Dispatch(TObject* sender, int32_t eventId, void* param) override;
  virtual void ClearHandlers();

  // NewEventID, then AddHandler for it.
  int32_t AddNewHandler(const TEventMethod& handler);
  // AddHandler (RemoveHandler) for each identifier, in the list's order.
  void AddHandlers(const std::vector<int32_t>& eventIds, const TEventMethod& handler);
  void RemoveHandlers(const std::vector<int32_t>& eventIds, const TEventMethod& handler);

  int32_t BucketCount() const { return mBucketCount; }
  // Length of the chain-head array: buckets past it have never been used (or were trimmed).
  int32_t BucketArrayLength();

 protected:
  ~TEventList() override;

  // Runs the matching items of a chain; called with the lock held, returns with it left.
  virtual void DispatchChain(TEventListItem* chain, TObject* sender, int32_t eventId, void* param);
  virtual TEventListItem* GetChain(int32_t eventId);
  virtual void SetChain(int32_t eventId, TEventListItem* head);

 private:
  int32_t BucketOf(int32_t eventId) const;

  std::vector<TEventListItem*> mBuckets;
  TCriticalSection* mLock = nullptr;
  int32_t mBucketCount = 1;
  TInterlockedCounter* mCounter = nullptr;
};

// Adds the hand-over of an event with a data object to the application's own thread.
class TPostEventList : public TEventList {
 public:
  using TEventList::TEventList;

  // Queues the pair for the application's thread; the data object goes with it.
  virtual void Post(int32_t eventId, TObject* data) = 0;
  // Dispatches on the application's thread and returns when that is done; data stays the caller's.
  virtual void Send(int32_t eventId, TObject* data) = 0;

 protected:
  ~TPostEventList() override = default;
};

}  // namespace slm
