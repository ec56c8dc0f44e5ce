/*
 * Exercises a growable list of object pointers: how its capacity steps up, how edits treat bad
 * indexes and vacated slots, how items are released, and how it is sorted and searched. The list
 * does not own its items, so NumPool keeps the plain ones alive, while the release tests hand over
 * objects that write to a Journal when they are disposed or deleted. Most editing and sorting
 * tests build a list with ListOf, change it and compare the result through Values; those two agree
 * that -1 stands for a null entry. Tests that expect an assertion hold a CaptureReports object
 * while it is raised.
 */
#include "foundation/core/kvLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// A plain object with a value, for lists that do not own anything.
class TNum : public TObject {
 public:
  explicit TNum(int v, int tag = 0) : value(v), tag(tag) {}
  int value;
  int tag;
};

// Has its own dynamic type but is still a TNum, so a class lookup can be tested for both a base
// and an exact match.
class TDerivedNum : public TNum {
 public:
  using TNum::TNum;
};

// Records releases and destructions in order.
struct Journal {
  std::vector<std::string> events;
};

// Reference-counted item that logs its disposal. It keeps a reference to the Journal, so the tests
// declare the Journal before anything that may still release items.
class TRecordedRef : public TRefObject {
 public:
  TRecordedRef(Journal& j, std::string name) : mJournal(j), mName(std::move(name)) {}
  void Dispose() override {
    mJournal.events.push_back("dispose " + mName);
    // The hook runs before the base Dispose, while the object is still intact, so it can act on
    // the list that is releasing it, for instance by removing itself.
    if (OnDispose) OnDispose(this);
    TRefObject::Dispose();
  }
  std::function<void(TRecordedRef*)> OnDispose;

 private:
  Journal& mJournal;
  std::string mName;
};

// Not reference-counted, so the list has to delete it directly; the different word in the journal
// tells the two ways of release apart.
class TRecordedPlain : public TObject {
 public:
  TRecordedPlain(Journal& j, std::string name) : mJournal(j), mName(std::move(name)) {}
  ~TRecordedPlain() override { mJournal.events.push_back("delete " + mName); }

 private:
  Journal& mJournal;
  std::string mName;
};

// An item whose Dispose fails once; the test returns its memory itself.
class TFailingRef : public TRefObject {
 public:
  void Dispose() override {
    // The base part is finished before the throw, so the failure arrives from an object that is
    // already disposed but whose memory still exists.
    TRefObject::Dispose();
    throw std::runtime_error("dispose failed");
  }
  void Destroy() { delete this; }
};

// Subtraction gives the order only while the difference fits in an int, which holds for the small
// values used here. Both items must be non-null TNum objects.
int CompareValues(TObject* a, TObject* b) {
  return static_cast<TNum*>(a)->value - static_cast<TNum*>(b)->value;
}

// The data pointer refers to an int: 1 keeps ascending order and -1 reverses it.
int CompareWithDirection(void* data, TObject* a, TObject* b) {
  return *static_cast<int*>(data) * CompareValues(a, b);
}

// Owns the numbers that lists merely point to. Each sits in its own allocation, so its address
// stays the same when the vector grows.
struct NumPool {
  std::vector<std::unique_ptr<TNum>> items;
  TNum* Make(int v, int tag = 0) {
    items.push_back(std::make_unique<TNum>(v, tag));
    return items.back().get();
  }
};

// Reads every non-null entry as a TNum, so it must not be used on lists that hold other classes.
std::vector<int> Values(const TList* list) {
  std::vector<int> out;
  for (int32_t i = 0; i < list->Count(); ++i) {
    auto* n = static_cast<TNum*>(list->GetItem(i));
    out.push_back(n ? n->value : -1);
  }
  return out;
}

// Negative values become null entries. The new list is returned with a reference that the caller
// has to release, which is why the tests pass it to TRef::Adopt.
TList* ListOf(NumPool& pool, const std::vector<int>& values) {
  TList* list = New<TList>();
  for (int v : values) list->Add(v < 0 ? nullptr : pool.Make(v));
  return list;
}

// --- growth -----------------------------------------------------------------------------------

TEST(ListGrowth, CapacityStepsOfFourThenSixteenThenDoubling) {
  // Capacity after the n-th Add: +4 up to 8 and the step beyond, +16 up to 64 and the step
  // beyond, doubling above.
  struct Step {
    int32_t addsUpTo;
    int32_t capacity;
  };
  // In each row the number of adds equals the capacity, because the array grows only when it is
  // full. Going from 8 to 12 adds 4, from 12 to 28 adds 16, and from 76 to 152 doubles.
  const Step steps[] = {{4, 4}, {8, 8}, {12, 12}, {28, 28}, {44, 44}, {60, 60}, {76, 76}, {152, 152}, {304, 304}};
  auto list = MakeRef<TList>();
  // One object fills every position, since the list accepts duplicates. It can live on the stack
  // because the list does not free it.
  TNum item(0);
  int32_t added = 0;
  std::vector<int32_t> seen;
  for (const Step& s : steps) {
    while (added < s.addsUpTo) {
      ASSERT_EQ(list->Add(&item), added);
      ++added;
      ASSERT_EQ(list->Capacity(), s.capacity) << "after " << added << " adds";
    }
  }
  // The text's example: 13 adds to an empty list pass capacities 4, 8, 12 and 28.
  auto small = MakeRef<TList>();
  for (int i = 0; i < 13; ++i) {
    small->Add(&item);
    // Records a capacity only when it changes, which leaves the sequence of steps.
    if (seen.empty() || seen.back() != small->Capacity()) seen.push_back(small->Capacity());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 8, 12, 28}));
}

TEST(ListGrowth, GrowRefusesNonPositiveAndOverLimit) {
  auto list = MakeRef<TList>();
  EXPECT_FALSE(list->Grow(0));
  EXPECT_FALSE(list->Grow(-3));
  // Count + N has to stay below kMaxListSize; reaching it is already refused, even from an empty
  // list.
  EXPECT_FALSE(list->Grow(kMaxListSize));
  EXPECT_FALSE(list->Grow(INT32_MAX));
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Capacity(), 0);
  // Grow adds N null entries but sizes the array by the usual steps, so 3 entries get a capacity
  // of 4.
  ASSERT_TRUE(list->Grow(3));
  EXPECT_FALSE(list->Grow(INT32_MAX));          // Count + N would overflow
  EXPECT_FALSE(list->Grow(kMaxListSize - 3));   // reaches the limit exactly
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->Capacity(), 4);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(list->GetItem(i), nullptr);
}

TEST(ListGrowth, SetCountGrowsExactlyAndShrinkingClearsDroppedEntries) {
  NumPool pool;
  TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, {1, 2, 3, 4, 5}));
  list->SetCount(2);
  EXPECT_EQ(list->Count(), 2);
  EXPECT_EQ(list->Capacity(), 8);  // shrinking keeps the array
  // Five adds left a capacity of 8. The entries past the new count must be null, or growing again
  // would bring back the old pointers 3, 4 and 5.
  for (int32_t i = 2; i < list->Capacity(); ++i) EXPECT_EQ(list->Items()[i], nullptr) << i;
  list->SetCount(5);
  EXPECT_EQ(Values(list.Get()), (std::vector<int>{1, 2, -1, -1, -1}));
  list->SetCount(11);
  EXPECT_EQ(list->Capacity(), 11);  // exactly, not by steps
  // Bad counts are ignored silently, without an assertion, and the list stays as it was.
  for (int32_t bad : {-1, INT32_MIN, kMaxListSize, INT32_MAX}) {
    list->SetCount(bad);
    EXPECT_EQ(list->Count(), 11) << bad;
  }
  list->SetCount(0);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->First(), nullptr);
  EXPECT_EQ(list->Last(), nullptr);
}

TEST(ListGrowth, ClearDropsArrayButNotItems) {
  Journal j;
  auto* r = New<TRecordedRef>(j, "r");
  auto list = MakeRef<TList>();
  list->Add(r);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Capacity(), 0);
  // Still the one reference from creation: holding an item in a list adds none, and clearing the
  // list drops none.
  EXPECT_EQ(r->RefCount(), 1);
  list->Add(r);
  list.Reset();  // disposing the list does not touch its items either
  EXPECT_TRUE(j.events.empty());
  // This drops the last reference, so the only disposal in the journal comes from here and not
  // from the list.
  r->Free();
  EXPECT_EQ(j.events, (std::vector<std::string>{"dispose r"}));
}

// --- editing ----------------------------------------------------------------------------------

TEST(ListEditing, InsertPositions) {
  struct Case {
    int32_t index;
    bool ok;
    std::vector<int> after;
  };
  const Case cases[] = {
      {0, true, {9, 1, 2, 3}},  {1, true, {1, 9, 2, 3}},   {3, true, {1, 2, 3, 9}},  // at Count: appends
      {4, false, {1, 2, 3}},    {-1, false, {1, 2, 3}},     {INT32_MAX, false, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    NumPool pool;
    TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, {1, 2, 3}));
    EXPECT_EQ(list->Insert(c.index, pool.Make(9)), c.ok) << c.index;
    EXPECT_EQ(Values(list.Get()), c.after) << c.index;
  }
  // Inserting into an empty list at 0 works and crosses a capacity step cleanly.
  NumPool pool;
  auto list = MakeRef<TList>();
  // Inserting at the front shifts every entry each time, and the array grows at the fifth and
  // ninth insert, so moving and growing are tested together.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(list->Insert(0, pool.Make(i)));
  EXPECT_EQ(Values(list.Get()), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
}

TEST(ListEditing, DeleteShiftsAndClearsVacatedSlot) {
  struct Case {
    int32_t index;
    std::vector<int> after;
  };
  const Case cases[] = {
      {0, {2, 3, 4}}, {2, {1, 2, 4}}, {3, {1, 2, 3}}, {4, {1, 2, 3, 4}}, {-1, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    NumPool pool;
    TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, {1, 2, 3, 4}));
    list->Delete(c.index);
    EXPECT_EQ(Values(list.Get()), c.after) << c.index;
    // Checked only after a real deletion. With all four items still there, Items()[4] would lie
    // outside an array of capacity 4.
    if (list->Count() < 4) {
      EXPECT_EQ(list->Items()[list->Count()], nullptr) << c.index;
    }
  }
  NumPool pool;
  TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, {1}));
  list->Delete(0);
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Items()[0], nullptr);
}

TEST(ListEditing, PutGrowsUpToIndexAndAssertsOnNegative) {
  NumPool pool;
  auto list = MakeRef<TList>();
  TNum* x = pool.Make(7);
  // Index 5 on an empty list needs six entries; the five before it are filled with null.
  list->Put(5, x);
  EXPECT_EQ(list->Count(), 6);
  EXPECT_EQ(Values(list.Get()), (std::vector<int>{-1, -1, -1, -1, -1, 7}));
  list->Put(2, x);  // inside: plain store
  EXPECT_EQ(list->Count(), 6);
  EXPECT_EQ(list->GetItem(2), x);

  // Beyond the limit nothing is stored and nothing grows.
  list->Put(kMaxListSize - 1, x);
  list->Put(INT32_MAX, x);
  EXPECT_EQ(list->Count(), 6);

  // Has to exist before the failing call, since it collects the report that the assertion writes.
  // The report must name the source unit.
  test::CaptureReports reports;
  EXPECT_THROW(list->Put(-1, x), EAbort);
  EXPECT_EQ(list->Count(), 6);
  ASSERT_EQ(reports.DebugLines().size(), 1u);
  EXPECT_NE(reports.DebugLines()[0].find("kvLists"), std::string::npos);
}

TEST(ListEditing, PutBeyondTheLimitOnAnyListStoresNothing) {
  NumPool pool;
  TNum* x = pool.Make(1);
  // The growth is counted in 64 bits: near INT32_MAX it must not wrap into a small or negative one.
  const int32_t indexes[] = {kMaxListSize - 1, kMaxListSize, INT32_MAX - 1, INT32_MAX};
  for (int32_t filled : {0, 1, 6}) {
    for (int32_t index : indexes) {
      auto list = MakeRef<TList>();
      list->SetCount(filled);
      list->Put(index, x);
      EXPECT_EQ(list->Count(), filled) << "index " << index << " on a list of " << filled;
      // The item appears nowhere, so the index was not clamped to some valid position either.
      EXPECT_EQ(list->IndexOf(x), -1) << "index " << index << " on a list of " << filled;
    }
  }
}

TEST(ListEditing, SetItemAndExchangeAssertOutOfRange) {
  NumPool pool;
  TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, {1, 2, 3}));
  list->SetItem(1, pool.Make(5));
  list->Exchange(0, 2);
  EXPECT_EQ(Values(list.Get()), (std::vector<int>{3, 5, 1}));
  test::CaptureReports reports;
  // Index 3 equals Count. Put would grow the list there, while SetItem only replaces existing
  // entries and raises EAbort.
  for (int32_t bad : {-1, 3, INT32_MAX}) EXPECT_THROW(list->SetItem(bad, nullptr), EAbort) << bad;
  EXPECT_THROW(list->Exchange(0, 3), EAbort);
  EXPECT_EQ(list->Count(), 3);
}

TEST(ListEditing, LookupExtractRemoveAndPack) {
  NumPool pool;
  TNum* a = pool.Make(1);
  TNum* b = pool.Make(2);
  TNum* other = pool.Make(3);
  auto list = MakeRef<TList>();
  // The list goes from null, a, b, null, a, null to null, b, null, a, null after Remove(a), and to
  // null, null, a, null after Extract(1).
  for (TObject* o : std::vector<TObject*>{nullptr, a, b, nullptr, a, nullptr}) list->Add(o);

  EXPECT_EQ(list->IndexOf(a), 1);
  EXPECT_EQ(list->IndexOf(nullptr), 0);
  EXPECT_EQ(list->IndexOf(other), -1);
  EXPECT_EQ(list->GetItem(-1), nullptr);
  EXPECT_EQ(list->GetItem(6), nullptr);

  EXPECT_EQ(list->Remove(a), 1);  // the first occurrence only
  EXPECT_EQ(list->IndexOf(a), 3);
  EXPECT_EQ(list->Remove(other), -1);
  EXPECT_EQ(list->Extract(1), b);
  EXPECT_EQ(list->Extract(99), nullptr);
  EXPECT_EQ(list->Count(), 4);  // nil, nil, a, nil

  list->Pack();
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->First(), a);
  EXPECT_EQ(list->Last(), a);
  // Pack moves the kept pointers forward, so the places they came from must be cleared, or stale
  // copies would remain behind Count.
  for (int32_t i = 1; i < list->Capacity(); ++i) EXPECT_EQ(list->Items()[i], nullptr) << i;

  // Pack keeps the order of what it keeps.
  TRef<TList> mixed = TRef<TList>::Adopt(ListOf(pool, {-1, 4, -1, -1, 2, 9, -1, 1}));
  mixed->Pack();
  EXPECT_EQ(Values(mixed.Get()), (std::vector<int>{4, 2, 9, 1}));
  auto empty = MakeRef<TList>();
  empty->Pack();
  EXPECT_EQ(empty->Count(), 0);
}

TEST(ListEditing, FindClassFindsDerivedAndAnswersCountWhenMissing) {
  NumPool pool;
  TDerivedNum derived(4);
  Journal j;
  TRecordedPlain plain(j, "p");
  auto list = MakeRef<TList>();
  list->Add(nullptr);
  list->Add(&plain);
  list->Add(pool.Make(1));
  list->Add(&derived);
  // Starts at a value the search cannot return, so the checks show that the index is written, also
  // on a miss, where it becomes Count. The null entry at 0 is passed over.
  int32_t index = -7;
  EXPECT_TRUE(list->FindClass<TNum>(index));
  EXPECT_EQ(index, 2);
  EXPECT_TRUE(list->FindClass<TDerivedNum>(index));
  EXPECT_EQ(index, 3);
  EXPECT_FALSE(list->FindClass<TRefObject>(index));
  EXPECT_EQ(index, 4);
}

// --- freeing items ----------------------------------------------------------------------------

TEST(ListFreeItems, ReleasesRefObjectsDeletesOthersSkipsNullsInOrder) {
  Journal j;
  auto* shared = New<TRecordedRef>(j, "shared");
  // Freeing the items drops one of its two references, so no disposal of this object may appear in
  // the journal.
  shared->AddRef();  // someone else holds it too
  auto list = MakeRef<TList>();
  list->Add(New<TRecordedRef>(j, "r0"));
  list->Add(nullptr);
  list->Add(new TRecordedPlain(j, "p2"));
  list->Add(shared);
  list->Add(nullptr);
  list->Add(New<TRecordedRef>(j, "r5"));
  list->FreeItems();
  EXPECT_EQ(j.events, (std::vector<std::string>{"dispose r0", "delete p2", "dispose r5"}));
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(shared->RefCount(), 1);
  shared->Free();
  list->FreeItems();  // on an empty list: nothing
}

TEST(ListFreeItems, ItemRemovingItselfDuringReleaseSkipsNobody) {
  Journal j;
  auto list = MakeRef<TList>();
  for (const char* name : {"a", "b", "c"}) {
    auto* r = New<TRecordedRef>(j, name);
    // Removing "a" from the list moves "b" into slot 0. A release loop that simply stepped on to
    // index 1 would miss "b".
    r->OnDispose = [&list](TRecordedRef* self) { list->Remove(self); };
    list->Add(r);
  }
  list->FreeItems();
  EXPECT_EQ(j.events, (std::vector<std::string>{"dispose a", "dispose b", "dispose c"}));
  EXPECT_EQ(list->Count(), 0);
}

TEST(ListFreeItems, DetachedListReadsEmptyAndKeepsItemsAddedMeanwhile) {
  Journal j;
  auto list = MakeRef<TList>();
  std::vector<int32_t> countsSeen;
  auto* late = New<TRecordedRef>(j, "late");
  for (const char* name : {"a", "b"}) {
    auto* r = New<TRecordedRef>(j, name);
    // The name is captured by value because the loop variable changes before the hook runs; the
    // list and the counters are captured by reference.
    r->OnDispose = [&, name](TRecordedRef*) {
      countsSeen.push_back(list->Count());
      if (std::string(name) == "b") list->Add(late);
    };
    list->Add(r);
  }
  list->FreeItemsDetached();
  // Both hooks saw a count of 0, although "b" was still waiting to be released when the hook of
  // "a" ran. The list is emptied before the first release.
  EXPECT_EQ(countsSeen, (std::vector<int32_t>{0, 0}));
  ASSERT_EQ(list->Count(), 1);
  EXPECT_EQ(list->GetItem(0), late);
  // The item added during the first pass was not part of it, so a second call is needed to release
  // it.
  list->FreeItemsDetached();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(j.events, (std::vector<std::string>{"dispose a", "dispose b", "dispose late"}));
}

TEST(ListFreeItems, ReleaseListItemsDetachedHidesListAndRestoresIt) {
  Journal j;
  TList* list = New<TList>();
  // The function takes the variable itself, so it can set it to null during the releases. The
  // separate pointer remembers which list must be back afterwards.
  TList* variable = list;
  std::vector<TList*> seen;
  auto* r = New<TRecordedRef>(j, "r");
  r->OnDispose = [&](TRecordedRef*) { seen.push_back(variable); };
  list->Add(r);
  ReleaseListItemsDetached(variable);
  EXPECT_EQ(seen, (std::vector<TList*>{nullptr}));
  EXPECT_EQ(variable, list);
  EXPECT_EQ(list->Count(), 0);

  // Restored also when a release fails.
  auto* failing = new TFailingRef;
  list->Add(failing);
  {
    test::CaptureReports reports;
    // The std::runtime_error thrown by Dispose arrives here as EAbort. The variable has to be
    // restored on this path as well.
    EXPECT_THROW(ReleaseListItemsDetached(variable), EAbort);
  }
  EXPECT_EQ(variable, list);
  failing->Destroy();

  TList* none = nullptr;
  ReleaseListItemsDetached(none);
  EXPECT_EQ(none, nullptr);
  list->Free();
}

// --- sorting ----------------------------------------------------------------------------------

TEST(ListSort, SortAndSortWithData) {
  std::mt19937 rng(7);
  // Sizes 0 to 3 cover the empty list and the smallest ranges; 300 items with only 50 possible
  // values guarantee many equal keys.
  for (int n : {0, 1, 2, 3, 17, 300}) {
    NumPool pool;
    std::vector<int> values(static_cast<size_t>(n));
    for (int& v : values) v = static_cast<int>(rng() % 50);
    TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, values));
    list->Sort(CompareValues);
    std::vector<int> expected = values;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Values(list.Get()), expected) << n;

    int descending = -1;
    // The list is already ascending here, so this sort also covers input in exactly the reverse
    // order.
    list->SortWithData(CompareWithDirection, &descending);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Values(list.Get()), expected) << n;
  }
}

// Both bounds are inclusive and are clamped to 0..Count - 1. In the row {2, 5} the values 7, 6, 5,
// 4 become 4, 5, 6, 7 and the rest stays put. A range with l >= r changes nothing.
TEST(ListSort, SortRangeClampsAndLeavesOutsideAlone) {
  struct Case {
    int32_t l, r;
    std::vector<int> after;
  };
  const std::vector<int> start = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const Case cases[] = {
      {-5, 100, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {2, 5, {9, 8, 4, 5, 6, 7, 3, 2, 1, 0}},
      {7, 100, {9, 8, 7, 6, 5, 4, 3, 0, 1, 2}},
      {INT32_MIN, 1, {8, 9, 7, 6, 5, 4, 3, 2, 1, 0}},
      {4, 4, start},
      {6, 3, start},
      {9, INT32_MAX, start},  // clamped to 9..9
  };
  int ascending = 1;
  for (const Case& c : cases) {
    NumPool pool;
    TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, start));
    list->SortRange(c.l, c.r, CompareWithDirection, &ascending);
    EXPECT_EQ(Values(list.Get()), c.after) << c.l << ".." << c.r;
  }
  auto empty = MakeRef<TList>();
  empty->SortRange(-5, 100, CompareWithDirection, &ascending);
  EXPECT_EQ(empty->Count(), 0);
}

TEST(ListSort, ListSorterFindsOutsideItems) {
  NumPool pool;
  TRef<TList> list = TRef<TList>::Adopt(ListOf(pool, {1, 3, 5, 7}));
  auto sorter = MakeRef<TListSorter>(list.Get(), CompareValues);
  // The probe is not in the list, so a match depends on the comparison function and not on the
  // pointer. The list must already be sorted by that same comparison.
  TNum probe(5);
  int32_t index = -1;
  EXPECT_TRUE(sorter->Find(static_cast<TObject*>(&probe), index));
  EXPECT_EQ(index, 2);
  probe.value = 6;
  // When nothing matches, the index is the place where the item would have to be inserted: 6
  // belongs before the 7 at index 3.
  EXPECT_FALSE(sorter->Find(static_cast<TObject*>(&probe), index));
  EXPECT_EQ(index, 3);

  int descending = -1;
  list->SortWithData(CompareWithDirection, &descending);
  auto sorter2 = MakeRef<TListSorter2>(list.Get(), CompareWithDirection, &descending);
  // In the descending list 7, 5, 3, 1 the value 0 belongs behind everything, so the index equals
  // Count.
  probe.value = 0;
  EXPECT_FALSE(sorter2->Find(static_cast<TObject*>(&probe), index));
  EXPECT_EQ(index, 4);
  probe.value = 7;
  EXPECT_TRUE(sorter2->Find(static_cast<TObject*>(&probe), index));
  EXPECT_EQ(index, 0);
}

}  // namespace
}  // namespace slm
