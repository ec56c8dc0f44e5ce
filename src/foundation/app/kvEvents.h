// Multicast notification: an owner fires numbered events through its TEvents; every subscribed
// TEventHandler receives them, newest registration first. A handler may be subscribed to many
// TEvents and leaves all of them when it is disposed, so owners and subscribers die in any order.
// Main thread only: nothing is locked.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

class TEvents;

class TEventHandler : public TRefObject {
 public:
  TEventHandler() = default;
  // Removes the handler's registrations one by one, newest first, each with a Changed call of
  // the TEvents concerned.
  void Dispose() override;
  virtual void HandleEvent(TObject* sender, int32_t tag, void* param);

  // The TEvents holding the most recent registration (null when not registered).
  TEvents* HeadEvents() const { return mHeadEvents; }

 protected:
  ~TEventHandler() override = default;

 private:
  friend class TEvents;
  TEvents* mHeadEvents = nullptr;
  int32_t mHeadIndex = -1;
};

class TEvents : public TRefObject {
 public:
  // Identifier of a free registration record.
  static constexpr int32_t kFreeId = static_cast<int32_t>(0x80000001u);

  TEvents(TObject* sender, int32_t bucketCount);
  // Removes every registration, bucket by bucket, without calling Changed.
  void Dispose() override;
  // Called after registrations were added or removed.
  virtual void Changed() {}

  // Registers the handler with the identifier as its tag.
  void AddHandler(int32_t eventId, TEventHandler* handler);
  // Registers with an explicit tag; an absent handler is an assertion.
  void AddTaggedHandler(int32_t eventId, int32_t tag, TEventHandler* handler);
  void AddHandlers(const std::vector<int32_t>& eventIds, TEventHandler* handler);
  // Removes the newest registration of the handler for the identifier.
  bool RemoveHandler(int32_t eventId, TEventHandler* handler);
  // Removes every registration of the handler here; Changed once when any was removed.
  bool DetachHandler(TEventHandler* handler);
  // Calls HandleEvent(sender, tag, param) of every registration of the identifier, newest first;
  // true when it had registrations. Firing without a sender is an assertion.
  bool Fire(int32_t eventId, void* param);
  // Fire with another sender for the duration of the call.
  bool FireFrom(TObject* sender, int32_t eventId, void* param);

  TObject* Sender() const { return mSender; }
  void SetSender(TObject* sender) { mSender = sender; }
  int32_t BucketCount() const { return static_cast<int32_t>(mBucketHeads.size()); }
  // Length of the registration array (grows 4, 8, 16, ...).
  int32_t Capacity() const { return static_cast<int32_t>(mRegs.size()); }
  // Registrations in use.
  int32_t RegistrationCount() const;

 protected:
  ~TEvents() override = default;

 private:
  friend class TEventHandler;
  struct TRegistration {
    int32_t EventId = kFreeId;
    int32_t Tag = 0;
    TEventHandler* Handler = nullptr;
    int32_t Next = -1;  // bucket chain, also the free chain
    int32_t Prev = -1;
    TEvents* OlderEvents = nullptr;  // the handler's next older registration
    int32_t OlderIndex = -1;
    TEvents* NewerEvents = nullptr;  // the handler's next newer registration
    int32_t NewerIndex = -1;
  };

  int32_t BucketOf(int32_t eventId) const;
  int32_t Allocate();
  // Index of the first (newest) registration of the identifier, or -1.
  int32_t FindFirst(int32_t eventId);
  // The next registration of the same identifier along the bucket chain after index, or -1.
  int32_t NextOfSameId(int32_t index) const;
  void Unlink(int32_t index, bool notify);

  TObject* mSender;
  std::vector<TRegistration> mRegs;
  int32_t mFreeHead = -1;
  std::vector<int32_t> mBucketHeads;  // index + 1 of the newest registration, 0 = empty
  int32_t mWalkCursor = 0;            // index + 1 of the registration Fire visits next
  int32_t mCachedId = 0;
  int32_t mCachedIndex = 0;           // index + 1, 0 = not cached
};

// TEvents whose Changed calls OnChanged (with the sender) when it is set.
class TEventsEx : public TEvents {
 public:
  using TEvents::TEvents;
  void Changed() override;

  std::function<void(TObject* sender)> OnChanged;

 protected:
  ~TEventsEx() override = default;
};

}  // namespace slm
