/*
 * Exercises an events object that files handlers under integer identifiers and, when an identifier
 * is fired, calls its handlers newest first. The fixture builds one such object with a sender and
 * 16 buckets. Test handlers write their name and tag into a shared journal, so the order of calls
 * can be compared as a list of strings, while a counter follows the change notifications. The
 * harder cases let a handler remove, dispose, add or fire from inside its own call, to check that
 * a walk in progress copes with changes to the registrations it is walking.
 */
#include "foundation/app/kvEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// Each call is written to the journal as name + ":" + tag; an optional action runs afterwards.
class TNamedHandler : public TEventHandler {
 public:
  TNamedHandler(std::string name, std::vector<std::string>& journal) : Name(std::move(name)), mJournal(journal) {}
  void HandleEvent(TObject* sender, int32_t tag, void* param) override {
    LastSender = sender;
    LastParam = param;
    mJournal.push_back(Name + ":" + std::to_string(tag));
    // Runs after the journal entry is written, so anything the action fires is journalled behind
    // the call that caused it.
    if (Action) Action();
  }
  std::string Name;
  std::function<void()> Action;
  TObject* LastSender = nullptr;
  void* LastParam = nullptr;

 protected:
  // Protected, so a handler cannot live on the stack or be deleted directly; it has to end through
  // Free().
  ~TNamedHandler() override = default;

 private:
  // Held by reference, so the vector must outlive the handler; in the fixture, TearDown frees the
  // handlers before the Journal member goes away.
  std::vector<std::string>& mJournal;
};

class EventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Owner = New<TRefObject>();
    Events = New<TEventsEx>(Owner, 16);
    Events->OnChanged = [this](TObject*) { ++Changes; };
  }
  void TearDown() override {
    // The events object goes first, while its handlers and its sender still exist. Some tests have
    // already passed Events to FreeAndNil by the time this runs.
    FreeAndNil(Events);
    for (TNamedHandler* h : Handlers) h->Free();
    Owner->Free();
  }
  TNamedHandler* Make(const std::string& name) {
    auto* h = New<TNamedHandler>(name, Journal);
    Handlers.push_back(h);
    return h;
  }
  // Frees a handler the test made (disposes it unless someone holds another reference).
  void Drop(TNamedHandler* h) {
    // Taken off the list before the release; otherwise TearDown would call Free() a second time on
    // a handler that may be gone.
    std::erase(Handlers, h);
    h->Free();
  }

  TRefObject* Owner = nullptr;
  TEventsEx* Events = nullptr;
  std::vector<TNamedHandler*> Handlers;
  std::vector<std::string> Journal;
  int Changes = 0;
};

TEST_F(EventsTest, FiringWithoutRegistrationsCallsNothing) {
  Make("A");
  EXPECT_FALSE(Events->Fire(5, nullptr));
  EXPECT_TRUE(Journal.empty());
}

TEST_F(EventsTest, NewestRegistrationRunsFirstWithItsTag) {
  auto* a = Make("A");
  auto* b = Make("B");
  auto* c = Make("C");
  Events->AddHandler(5, a);
  // A tagged registration hands its handler the tag 77 in place of the identifier, while
  // AddHandler passes the identifier itself, as "C:5" and "A:5" show.
  Events->AddTaggedHandler(5, 77, b);
  Events->AddHandler(5, c);
  Events->AddHandler(21, a);  // same bucket (21 mod 16 = 5), other identifier
  EXPECT_EQ(Changes, 4);
  int param = 0;
  EXPECT_TRUE(Events->Fire(5, &param));
  EXPECT_EQ(Journal, (std::vector<std::string>{"C:5", "B:77", "A:5"}));
  EXPECT_EQ(a->LastSender, Owner);
  EXPECT_EQ(a->LastParam, &param);
  Journal.clear();
  // Identifiers 5 and 21 share a bucket, so this shows that a walk compares the full identifier
  // and does not call everything in the bucket.
  EXPECT_TRUE(Events->Fire(21, nullptr));
  EXPECT_EQ(Journal, (std::vector<std::string>{"A:21"}));
}

TEST_F(EventsTest, HandlerRemovingTheNextRegistrationStopsItsCall) {
  auto* a = Make("A");
  auto* b = Make("B");
  auto* c = Make("C");
  Events->AddHandler(5, a);
  Events->AddHandler(5, b);
  Events->AddHandler(5, c);
  // C is the newest and runs first, when B is already next in line. The walk must step over B and
  // still reach A.
  c->Action = [&] { EXPECT_TRUE(Events->RemoveHandler(5, b)); };
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"C:5", "A:5"}));
}

// Gives back its own last reference from inside its call.
class TSelfFreeingHandler : public TEventHandler {
 public:
  explicit TSelfFreeingHandler(std::vector<std::string>& journal) : mJournal(journal) {}
  void HandleEvent(TObject*, int32_t tag, void*) override {
    // The entry has to be written before Free(), because mJournal belongs to the object that
    // Free() may destroy.
    mJournal.push_back("S:" + std::to_string(tag));
    Free();
  }

 protected:
  ~TSelfFreeingHandler() override = default;

 private:
  std::vector<std::string>& mJournal;
};

TEST_F(EventsTest, HandlerDisposingItselfLetsTheWalkGoOn) {
  auto* a = Make("A");
  // Not made through Make(), so TearDown does not free it again. Being registered does not keep a
  // handler alive: the Free() in its own call is the last one.
  auto* s = New<TSelfFreeingHandler>(Journal);
  auto* c = Make("C");
  Events->AddHandler(5, a);
  Events->AddHandler(5, s);
  Events->AddHandler(5, c);
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"C:5", "S:5", "A:5"}));
  Journal.clear();
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"C:5", "A:5"}));
}

TEST_F(EventsTest, HandlerDisposedDuringFireIsUnregistered) {
  auto* a = Make("A");
  auto* b = Make("B");
  Events->AddHandler(5, a);
  Events->AddHandler(5, b);
  // Drop also removes A from Handlers in the middle of the walk, which leaves only B for TearDown
  // to free.
  b->Action = [&] { Drop(a); };  // disposes A before its turn
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"B:5"}));
}

TEST_F(EventsTest, NestedFireLeavesTheOuterWalkAlone) {
  auto* a = Make("A");
  auto* b = Make("B");
  auto* c = Make("C");
  Events->AddHandler(5, a);
  Events->AddHandler(5, b);
  Events->AddHandler(9, c);
  bool nested = false;
  b->Action = [&] {
    // The flag is set before the inner fires; without it Fire(5) would call B again and recurse
    // without end. The inner Fire(5) yields the second "B:5" and the first "A:5", and the outer
    // walk then resumes and adds the last "A:5".
    if (!nested) {
      nested = true;
      Events->Fire(9, nullptr);
      Events->Fire(5, nullptr);
    }
  };
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"B:5", "C:9", "B:5", "A:5", "A:5"}));
}

TEST_F(EventsTest, NestedFireRemovingTheOuterNextEndsTheOuterWalk) {
  auto* a = Make("A");
  auto* b = Make("B");
  auto* c = Make("C");
  Events->AddHandler(5, a);
  Events->AddHandler(5, b);
  Events->AddHandler(9, c);
  // A is what the outer walk on 5 would call next, yet it is removed from within a different walk,
  // on 9. Every active walk has to learn of the removal, not only the innermost.
  c->Action = [&] { Events->RemoveHandler(5, a); };
  b->Action = [&] { Events->Fire(9, nullptr); };
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"B:5", "C:9"}));
}

TEST_F(EventsTest, RegistrationsAddedDuringFireWaitForTheNextOne) {
  auto* a = Make("A");
  auto* b = Make("B");
  Events->AddHandler(5, a);
  a->Action = [&] {
    // The size is 1 only in A's first call, so B is registered once. In the second fire A runs
    // with three entries in the journal and adds nothing.
    if (Journal.size() == 1) Events->AddHandler(5, b);
  };
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"A:5"}));
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"A:5", "B:5", "A:5"}));
}

TEST_F(EventsTest, DisposedHandlerLeavesEveryEventsObject) {
  auto* second = New<TEventsEx>(Owner, 1);
  auto* third = New<TEventsEx>(Owner, 16);
  int changes2 = 0, changes3 = 0;
  second->OnChanged = [&](TObject*) { ++changes2; };
  third->OnChanged = [&](TObject*) { ++changes3; };
  auto* h = Make("H");
  Events->AddHandler(1, h);
  second->AddHandler(2, h);
  third->AddHandler(3, h);
  Events->AddHandler(4, h);
  // Clears the notifications caused by the four registrations, so the counts below come from the
  // disposal alone.
  Changes = changes2 = changes3 = 0;
  Drop(h);
  // Events held the handler under 1 and 4 and reports each lost registration separately, unlike
  // DetachHandler, which reports once for several.
  EXPECT_EQ(Changes, 2);
  EXPECT_EQ(changes2, 1);
  EXPECT_EQ(changes3, 1);
  EXPECT_EQ(Events->RegistrationCount(), 0);
  EXPECT_EQ(second->RegistrationCount(), 0);
  EXPECT_EQ(third->RegistrationCount(), 0);
  EXPECT_FALSE(second->Fire(2, nullptr));
  second->Free();
  third->Free();
}

TEST_F(EventsTest, DisposedEventsObjectLeavesItsHandlers) {
  auto* other = New<TEventsEx>(Owner, 16);
  auto* a = Make("A");
  Events->AddHandler(1, a);
  other->AddHandler(1, a);
  Events->AddHandler(2, a);
  int otherChanges = 0;
  other->OnChanged = [&](TObject*) { ++otherChanges; };
  other->Free();
  EXPECT_EQ(otherChanges, 0) << "no Changed while disposing";
  // The handler keeps track of the events objects it is registered with; after the other one is
  // gone, this one must be at the head.
  EXPECT_EQ(a->HeadEvents(), Events);
  EXPECT_TRUE(Events->Fire(1, nullptr));
  EXPECT_TRUE(Events->Fire(2, nullptr));
  FreeAndNil(Events);
  EXPECT_EQ(a->HeadEvents(), nullptr);
}

TEST_F(EventsTest, RemoveAndDetach) {
  auto* a = Make("A");
  auto* b = Make("B");
  Events->AddTaggedHandler(5, 1, a);
  Events->AddTaggedHandler(5, 2, a);
  Events->AddHandler(5, b);
  Events->AddHandler(6, a);
  EXPECT_FALSE(Events->RemoveHandler(7, a));
  EXPECT_TRUE(Events->RemoveHandler(5, a));  // the newest: tag 2
  Events->Fire(5, nullptr);
  EXPECT_EQ(Journal, (std::vector<std::string>{"B:5", "A:1"}));
  Changes = 0;
  EXPECT_TRUE(Events->DetachHandler(a));
  // Two registrations of A were left, tag 1 under 5 and the one under 6, but detaching them
  // together counts as one change.
  EXPECT_EQ(Changes, 1);
  EXPECT_FALSE(Events->DetachHandler(a));
  EXPECT_EQ(a->HeadEvents(), nullptr);
  EXPECT_FALSE(Events->Fire(6, nullptr));
  EXPECT_EQ(Events->RegistrationCount(), 1);
}

TEST_F(EventsTest, ManyRegistrationsStayReachableAsTheArrayGrows) {
  std::vector<TNamedHandler*> hs;
  for (int i = 0; i < 40; ++i) {
    hs.push_back(Make("H" + std::to_string(i)));
    Events->AddHandler(i % 3, hs.back());
    if (i == 3) {
      EXPECT_EQ(Events->Capacity(), 4);
    }
    if (i == 4) {
      EXPECT_EQ(Events->Capacity(), 8);
    }
  }
  // The capacity was 4 with four registrations and 8 with five; 40 registrations no longer fit in
  // 32, which gives 64.
  EXPECT_EQ(Events->Capacity(), 64);
  std::vector<std::string> expected;
  // Identifier 1 received H1, H4 and so on up to H37, and the loop counts down because the newest
  // is called first.
  for (int i = 39; i >= 0; --i)
    if (i % 3 == 1) expected.push_back("H" + std::to_string(i) + ":1");
  Events->Fire(1, nullptr);
  EXPECT_EQ(Journal, expected);
  // Freed records are reused before the array grows again.
  for (int i = 0; i < 10; ++i) Events->RemoveHandler(i % 3, hs[static_cast<size_t>(i)]);
  for (int i = 0; i < 10; ++i) Events->AddHandler(7, hs[static_cast<size_t>(i)]);
  EXPECT_EQ(Events->Capacity(), 64);
  EXPECT_EQ(Events->RegistrationCount(), 40);
}

TEST_F(EventsTest, FireFromUsesAnotherSenderForOneCall) {
  auto* a = Make("A");
  auto* other = New<TRefObject>();
  Events->AddHandler(1, a);
  Events->FireFrom(other, 1, nullptr);
  EXPECT_EQ(a->LastSender, other);
  a->Action = [] { throw EAbort("stop"); };
  EXPECT_THROW(Events->FireFrom(other, 1, nullptr), EAbort);
  EXPECT_EQ(Events->Sender(), Owner) << "restored after the exception";
  // The throwing action has to go, or the plain Fire below would raise EAbort as well.
  a->Action = nullptr;
  Events->Fire(1, nullptr);
  EXPECT_EQ(a->LastSender, Owner);
  other->Free();
}

TEST_F(EventsTest, OwnerReleasedDuringFireStaysUntilTheWalkEnds) {
  auto* a = Make("A");
  auto* b = Make("B");
  Events->AddHandler(1, a);
  Events->AddHandler(1, b);
  // A local copy, because B's action clears the Events member while this Fire is still running.
  TEventsEx* events = Events;
  b->Action = [&] { FreeAndNil(Events); };
  EXPECT_TRUE(events->Fire(1, nullptr));
  EXPECT_EQ(Journal, (std::vector<std::string>{"B:1", "A:1"}));
  EXPECT_EQ(a->HeadEvents(), nullptr) << "disposed after the walk";
}

TEST_F(EventsTest, AssertionsOnMisuse) {
  test::CaptureReports reports;
  EXPECT_THROW(Events->AddTaggedHandler(1, 1, nullptr), EAbort);
  EXPECT_THROW(Events->AddHandler(1, nullptr), EAbort);
  auto* a = Make("A");
  Events->AddHandler(1, a);
  Events->SetSender(nullptr);
  EXPECT_THROW(Events->Fire(1, nullptr), EAbort);
  Events->SetSender(Owner);
  // Only A is registered: the two refused null handlers left nothing behind.
  EXPECT_EQ(Events->RegistrationCount(), 1);
}

TEST(Events, BucketCountIsAtLeastOne) {
  auto* owner = New<TRefObject>();
  for (int32_t n : {-3, 0, 1}) {
    auto* e = New<TEvents>(owner, n);
    EXPECT_EQ(e->BucketCount(), 1);
    e->Free();
  }
  auto* e = New<TEvents>(owner, 16);
  EXPECT_EQ(e->BucketCount(), 16);
  std::vector<std::string> journal;
  auto* h = New<TNamedHandler>("H", journal);
  // Unsigned, the value is 2147483653 and falls into bucket 5 of 16. A signed remainder would be
  // -11, which is no valid index.
  e->AddHandler(static_cast<int32_t>(0x80000005u), h);  // high bit: bucket by its unsigned value
  EXPECT_TRUE(e->Fire(static_cast<int32_t>(0x80000005u), nullptr));
  EXPECT_EQ(journal.size(), 1u);
  e->Free();
  h->Free();
  owner->Free();
}

}  // namespace
}  // namespace slm
