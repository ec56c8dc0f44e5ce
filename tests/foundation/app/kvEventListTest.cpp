/*
 * Pins down the event registry, in which identifiers hash into buckets and the handlers of one
 * identifier run in the order they were added. TRecorder writes each call into a shared journal,
 * so comparing whole journals shows both which handlers ran and in what order. Its action hook
 * changes the list, dispatches again or throws in the middle of a dispatch. BucketArrayLength
 * makes the growth and trimming of the bucket array visible, and the last test uses atomic
 * counters instead of journals, because several threads call the handlers at once.
 */
#include "foundation/app/kvEventList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace slm {
namespace {

TRef<TEventList> MakeList(int32_t buckets, int32_t firstId) { return MakeRef<TEventList>(buckets, firstId); }

// A handler object that records its calls into a shared journal and may run an action.
struct TRecorder {
  std::string name;
  std::vector<std::string>* journal;
  std::function<void()> action;

  void OnEvent(TObject* sender, int32_t id, void* param) {
    // param must be null or point to a std::string. Name A, identifier 7 and text p give "A:7:p".
    journal->push_back(name + ":" + std::to_string(id) + (param ? ":" + *static_cast<std::string*>(param) : ""));
    lastSender = sender;
    // Runs after the entry is written, so entries from a nested dispatch follow the one that
    // caused them.
    if (action) action();
  }
  void OnOther(TObject*, int32_t, void*) { journal->push_back(name + ":other"); }
  TObject* lastSender = nullptr;

  // Binds the address of this recorder, so it must stay alive and in place while a dispatch can
  // reach it.
  TEventMethod Method() { return EventMethod<&TRecorder::OnEvent>(this); }
};

TEST(EventList, BucketCountIsClamped) {
  struct Case {
    int32_t requested;
    int32_t expected;
  } cases[] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {16, 16}, {4096, 4096}, {4097, 4096}, {5000, 4096}};
  // Requests are brought into the range 1 to 4096: -5 and 0 become 1, 4097 becomes 4096.
  for (const Case& c : cases) EXPECT_EQ(MakeList(c.requested, 0)->BucketCount(), c.expected) << c.requested;
  EXPECT_EQ(MakeRef<TEventList>()->BucketCount(), 16);
  EXPECT_EQ(MakeRef<TEventList>(TLargeEventList{})->BucketCount(), 4096);
}

TEST(EventList, IdentifiersStartAfterFirstIdAndNeverRepeat) {
  auto list = MakeList(16, 41);
  EXPECT_EQ(list->NewEventID(), 42);
  EXPECT_EQ(list->NewEventID(), 43);
  EXPECT_EQ(MakeRef<TEventList>()->NewEventID(), 1);

  std::vector<std::string> journal;
  TRecorder r{"r", &journal, nullptr};
  int32_t id = list->AddNewHandler(r.Method());
  // AddNewHandler draws from the same counter as NewEventID, so 44 follows 42 and 43.
  EXPECT_EQ(id, 44);
  list->Dispatch(nullptr, id, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"r:44"}));
}

TEST(EventList, HandlersRunInRegistrationOrderWithSenderAndParam) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr}, b{"B", &journal, nullptr}, c{"C", &journal, nullptr};
  list->AddHandler(7, a.Method());
  list->AddHandler(7, b.Method());
  list->AddHandler(7, c.Method());
  std::string param = "p";
  list->Dispatch(list.Get(), 7, &param);
  EXPECT_EQ(journal, (std::vector<std::string>{"A:7:p", "B:7:p", "C:7:p"}));
  EXPECT_EQ(c.lastSender, list.Get());
}

TEST(EventList, IdentifiersSharingABucketKeepTheirOwnHandlers) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr}, b{"B", &journal, nullptr};
  list->AddHandler(3, a.Method());
  // 19 mod 16 is 3, so both identifiers share one chain and a dispatch has to compare the full
  // identifier, not just the bucket.
  list->AddHandler(3 + 16, b.Method());
  list->AddHandler(3, b.Method());
  list->Dispatch(nullptr, 3, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"A:3", "B:3"}));
  journal.clear();
  list->Dispatch(nullptr, 19, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"B:19"}));
  // Removing B from 19 leaves B of 3 in the same chain.
  list->RemoveHandler(19, b.Method());
  journal.clear();
  list->Dispatch(nullptr, 19, nullptr);
  list->Dispatch(nullptr, 3, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"A:3", "B:3"}));
}

TEST(EventList, HighBitIdentifierUsesUnsignedBucket) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr};
  // As a signed value this is -2147483647, whose remainder by 16 is -15 and no valid index. Taken
  // as unsigned it falls in bucket 1, so the array needs two entries.
  const int32_t id = static_cast<int32_t>(0x80000001u);  // 2147483649 mod 16 = 1
  list->AddHandler(id, a.Method());
  EXPECT_EQ(list->BucketArrayLength(), 2);
  list->Dispatch(nullptr, id, nullptr);
  EXPECT_EQ(journal.size(), 1u);
  list->RemoveHandler(id, a.Method());
  // Only the emptied last bucket is cut off; the empty bucket 0 remains.
  EXPECT_EQ(list->BucketArrayLength(), 1);
}

TEST(EventList, OneHandlerJoinsAndLeavesAListOfIdentifiers) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"a", &journal, nullptr};
  list->AddHandlers({3, 5, 7}, a.Method());
  // Identifier 4 was never registered and must stay silent between its neighbours.
  for (int32_t id : {3, 4, 5, 7}) list->Dispatch(nullptr, id, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:3", "a:5", "a:7"}));
  journal.clear();
  // 9 has no registration; it is passed over, and 3 and 7 are still removed.
  list->RemoveHandlers({3, 7, 9}, a.Method());
  for (int32_t id : {3, 5, 7}) list->Dispatch(nullptr, id, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"a:5"}));
}

TEST(EventList, RemovalComparesCodeAndObject) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr}, b{"B", &journal, nullptr};
  list->AddHandler(1, a.Method());
  list->RemoveHandler(1, b.Method());                               // same code, other object
  list->RemoveHandler(1, EventMethod<&TRecorder::OnOther>(&a));      // same object, other code
  list->RemoveHandler(2, a.Method());                               // other identifier
  list->Dispatch(nullptr, 1, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"A:1"}));

  // A handler registered twice loses one registration per removal.
  list->AddHandler(1, a.Method());
  // A newly made method equals the registered one, since code and object are compared by value.
  // One of the two registrations goes and the other still fires.
  list->RemoveHandler(1, EventMethod<&TRecorder::OnEvent>(&a));
  journal.clear();
  list->Dispatch(nullptr, 1, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"A:1"}));
  list->RemoveHandler(1, a.Method());
  list->RemoveHandler(1, a.Method());  // nothing left: no error
  journal.clear();
  list->Dispatch(nullptr, 1, nullptr);
  EXPECT_TRUE(journal.empty());
}

TEST(EventList, RemovalOfTheLastBucketShortensTheArrayByOne) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr}, b{"B", &journal, nullptr};
  list->AddHandler(2, a.Method());
  list->AddHandler(9, a.Method());
  list->AddHandler(9, b.Method());
  // The array reaches just far enough for the highest bucket in use: bucket 9 needs length 10.
  EXPECT_EQ(list->BucketArrayLength(), 10);
  list->RemoveHandler(9, a.Method());  // not the only item: the bucket stays
  EXPECT_EQ(list->BucketArrayLength(), 10);
  list->RemoveHandler(2, a.Method());  // not the last bucket: emptied, not trimmed
  EXPECT_EQ(list->BucketArrayLength(), 10);
  list->RemoveHandler(9, b.Method());
  // Buckets 2 to 8 are empty as well, yet one removal cuts off a single entry, from 10 to 9.
  EXPECT_EQ(list->BucketArrayLength(), 9);
  list->AddHandler(4, a.Method());
  list->Dispatch(nullptr, 4, nullptr);
  // Bucket 9 now lies just beyond the array of length 9, so the dispatch must find nothing rather
  // than read past its end.
  list->Dispatch(nullptr, 9, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"A:4"}));
}

TEST(EventList, ChangesDuringDispatch) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr}, b{"B", &journal, nullptr}, c{"C", &journal, nullptr},
      d{"D", &journal, nullptr};
  // A removes itself; B removes C (registered after it); D registers a new handler for the event.
  a.action = [&] { list->RemoveHandler(5, a.Method()); };
  b.action = [&] { list->RemoveHandler(5, c.Method()); };
  TRecorder e{"E", &journal, nullptr};
  d.action = [&] { list->AddHandler(5, e.Method()); };
  list->AddHandler(5, a.Method());
  list->AddHandler(5, b.Method());
  list->AddHandler(5, c.Method());
  list->AddHandler(5, d.Method());
  list->Dispatch(nullptr, 5, nullptr);
  // A removes itself and the walk still goes on to B. C was taken out before its turn and is
  // skipped, and E, added during the dispatch, has to wait for the next one.
  EXPECT_EQ(journal, (std::vector<std::string>{"A:5", "B:5", "D:5"}));
  journal.clear();
  // The actions are switched off so that the second dispatch does not register E again. A needs no
  // reset, because it is no longer in the list.
  b.action = nullptr;
  d.action = nullptr;
  list->Dispatch(nullptr, 5, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"B:5", "D:5", "E:5"}));
}

TEST(EventList, NestedDispatchFromAHandler) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder outer{"outer", &journal, nullptr}, inner{"inner", &journal, nullptr};
  // The inner dispatch runs to its end inside the outer one, on the same list and thread, so the
  // list must not hold a non-recursive lock while it calls a handler.
  outer.action = [&] { list->Dispatch(nullptr, 2, nullptr); };
  list->AddHandler(1, outer.Method());
  list->AddHandler(2, inner.Method());
  list->Dispatch(nullptr, 1, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"outer:1", "inner:2"}));
}

TEST(EventList, ExceptionEndsTheDispatchAndKeepsTheList) {
  auto list = MakeList(16, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr}, b{"B", &journal, nullptr}, c{"C", &journal, nullptr};
  b.action = [] { throw std::runtime_error("boom"); };
  list->AddHandler(1, a.Method());
  list->AddHandler(1, b.Method());
  list->AddHandler(1, c.Method());
  EXPECT_THROW(list->Dispatch(nullptr, 1, nullptr), std::runtime_error);
  // The exception passes through Dispatch to the caller, and C, which comes after the throwing
  // handler, is not called.
  EXPECT_EQ(journal, (std::vector<std::string>{"A:1", "B:1"}));
  // Every reference the dispatch took was given back: removal really frees the items (the
  // sanitizer build reports leaks), and later dispatches see the remaining handlers.
  b.action = nullptr;
  journal.clear();
  list->RemoveHandler(1, a.Method());
  list->Dispatch(nullptr, 1, nullptr);
  EXPECT_EQ(journal, (std::vector<std::string>{"B:1", "C:1"}));
}

TEST(EventList, ClearHandlersAndDispatchOfUnknownIdentifier) {
  auto list = MakeList(4, 0);
  std::vector<std::string> journal;
  TRecorder a{"A", &journal, nullptr};
  list->Dispatch(nullptr, 77, nullptr);  // no chain at all
  list->AddHandler(1, a.Method());
  list->AddHandler(2, a.Method());
  // 5 mod 4 is 1, so the chain is found, but no item in it carries identifier 5.
  list->Dispatch(nullptr, 5, nullptr);  // same bucket as 1, no handler of its own
  EXPECT_TRUE(journal.empty());
  list->ClearHandlers();
  EXPECT_EQ(list->BucketArrayLength(), 0);
  list->Dispatch(nullptr, 1, nullptr);
  list->Dispatch(nullptr, 2, nullptr);
  EXPECT_TRUE(journal.empty());
  // A cleared list remains usable: the bucket array grows again from length 0.
  list->AddHandler(1, a.Method());
  list->Dispatch(nullptr, 1, nullptr);
  EXPECT_EQ(journal.size(), 1u);
}

// Registration, removal and dispatch from several threads at once.
TEST(ApplicationEventListConcurrency, AddRemoveAndDispatchFromManyThreads) {
  auto list = MakeList(8, 0);
  struct TCounter {
    std::atomic<int> calls{0};
    void OnEvent(TObject*, int32_t, void*) { calls.fetch_add(1, std::memory_order_relaxed); }
  };
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  TCounter stable;
  list->AddHandler(1, EventMethod<&TCounter::OnEvent>(&stable));
  // Sized once and never resized: the atomics cannot be moved, and the list holds the addresses of
  // these counters.
  std::vector<TCounter> transient(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int32_t> ids{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      TEventMethod mine = EventMethod<&TCounter::OnEvent>(&transient[static_cast<size_t>(t)]);
      for (int i = 0; i < kRounds; ++i) {
        ids.store(list->NewEventID(), std::memory_order_relaxed);
        // With 8 buckets the identifiers 9, 17, 25 and 33 all fall in bucket 1, so the threads
        // keep changing the very chain that the others are walking.
        list->AddHandler(1 + 8 * (t + 1), mine);  // same chain as 1
        list->AddHandler(1, mine);
        list->Dispatch(nullptr, 1, nullptr);
        list->RemoveHandler(1, mine);
        list->RemoveHandler(1 + 8 * (t + 1), mine);
      }
    });
  }
  for (auto& th : threads) th.join();
  // The stable handler is never removed, so each of the 4 x 2000 dispatches must reach it exactly
  // once, whatever is added or removed around it.
  EXPECT_EQ(stable.calls.load(), kThreads * kRounds);
  // A thread's own dispatch lies between its own add and remove, which guarantees 2000 calls.
  // Dispatches of other threads may add more, so no exact number can be expected.
  for (auto& t : transient) EXPECT_GE(t.calls.load(), kRounds);  // at least its own dispatches
  // 8000 identifiers were handed out, so the next must be 8001; an increment lost between threads
  // would make it smaller.
  EXPECT_EQ(list->NewEventID(), kThreads * kRounds + 1);
  // Every identifier used falls in bucket 1, so the array never needs more than two entries.
  EXPECT_LE(list->BucketArrayLength(), 2);
}

}  // namespace
}  // namespace slm
