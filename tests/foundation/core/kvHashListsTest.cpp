/*
 * Checks a hash list keyed by UTF-16 text, and the growable array helpers. A key's hash modulo the
 * bucket count picks a bucket, and the bucket chains its key items in the order they were added;
 * ForEach walks these chains, and most tests read the order or the links to see where an item
 * went. Key items are reference counted and know their bucket, so several tests follow what
 * happens when the list, an item or a value is released first. The array tests compare the count
 * in use with the capacity, which is the size of Items.
 */
#include "foundation/core/kvHashLists.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// A value that counts its disposals.
class TCounted : public TRefObject {
 public:
  explicit TCounted(int* disposed) : mDisposed(disposed) {}
  // The inherited Dispose must be called, as releasing an object without it is reported as an
  // error.
  void Dispose() override {
    ++*mDisposed;
    TRefObject::Dispose();
  }

 protected:
  // Protected, so that a value can end only through its reference count and not by a plain delete.
  ~TCounted() override = default;

 private:
  int* mDisposed;
};

std::vector<std::u16string> KeysInForEachOrder(THashList* list) {
  std::vector<std::u16string> keys;
  // The callback captures nothing; the vector travels through the data pointer, the second
  // argument of ForEach.
  list->ForEach([](void* data, THashList*, TKeyItem* item, bool&) {
    static_cast<std::vector<std::u16string>*>(data)->push_back(item->Key());
  }, &keys);
  return keys;
}

TEST(HashList, HashOfMatchesTheElfHashOverLowBytes) {
  // Expected values computed independently (Python) from the definition.
  const struct {
    std::u16string Key;
    uint32_t Hash;
  } cases[] = {
      {u"", 0},
      {u"a", 97},
      {u"abc", 26499},
      {u"Key", 20937},
      {u"key", 29129},
      {u"Slide12", 170895378},
      {u"The quick brown fox jumps over the lazy dog", 69733463},
      {u"\u0141\u00E9x", 20488},     // only the low byte of each unit counts
      {u"\U0001F600", 976},          // the two surrogates, each by its low byte
  };
  auto list = MakeRef<THashList>(251);
  for (const auto& c : cases) {
    // Each step shifts the hash by four bits and adds a low byte. "abc" gives 97, then 97 * 16 +
    // 98 = 1650, then 1650 * 16 + 99 = 26499. The result is the full hash, not yet reduced to a
    // bucket number.
    EXPECT_EQ(list->HashOf(c.Key), c.Hash);
    // The hash keeps its top four bits clear, so it also stays positive as a signed 32-bit number.
    EXPECT_LE(list->HashOf(c.Key), 0x0FFFFFFFu);
  }
}

TEST(HashList, BucketCountBelowOneMeansOneBucket) {
  for (int32_t count : {0, -1, -1000}) {
    auto list = MakeRef<THashList>(count);
    ASSERT_EQ(list->BucketCount(), 1);
    for (const char16_t* key : {u"a", u"b", u"", u"long key"}) list->GetOrAdd(key);
    for (const char16_t* key : {u"a", u"b", u"", u"long key"}) EXPECT_TRUE(list->Exists(key)) << &key;
    // With a single bucket the order of the walk is simply the order of insertion.
    EXPECT_EQ(KeysInForEachOrder(list.Get()), (std::vector<std::u16string>{u"a", u"b", u"", u"long key"}));
  }
}

TEST(HashList, BucketsAreMadeOnFirstUseAndMultiplesOfTheCountLandInBucketZero) {
  // 97 buckets, so that "a", whose hash is 97, falls into bucket 0.
  auto list = MakeRef<THashList>(97);
  EXPECT_EQ(list->BucketAt(0), nullptr);
  list->GetOrAdd(u"a");  // hash 97
  ASSERT_NE(list->BucketAt(0), nullptr);
  EXPECT_EQ(list->BucketAt(0)->First()->Key(), u"a");
  // hash 0 (the empty key) shares bucket 0, appended after "a"
  list->GetOrAdd(u"");
  EXPECT_EQ(list->BucketAt(0)->Last()->Key(), u"");
  // a failed look-up still creates its bucket
  EXPECT_EQ(list->BucketAt(98 % 97), nullptr);
  // "b" hashes to 98 and so belongs to bucket 1.
  EXPECT_FALSE(list->Exists(u"b"));
  EXPECT_NE(list->BucketAt(98 % 97), nullptr);
}

TEST(HashList, KeysAreCaseSensitiveAndTheEmptyKeyIsValid) {
  auto list = MakeRef<THashList>(251);
  TKeyItem* upper = list->GetOrAdd(u"Key");
  TKeyItem* lower = list->GetOrAdd(u"key");
  TKeyItem* empty = list->GetOrAdd(u"");
  EXPECT_NE(upper, lower);
  EXPECT_EQ(empty->Key(), u"");
  TKeyItem* found = nullptr;
  EXPECT_TRUE(list->Find(u"", found));
  EXPECT_EQ(found, empty);
  // "KEY" was never added; matching either of the other two spellings would be an error.
  EXPECT_FALSE(list->Exists(u"KEY"));
}

TEST(HashList, CollidingKeysStaySeparateAndTheChainFollowsRemovals) {
  auto list = MakeRef<THashList>(251);
  // Same low bytes, so the same hash and bucket.
  ASSERT_EQ(list->HashOf(u"A"), list->HashOf(u"\u0141"));
  // The low bytes of U+0141 and U+0241 are both 0x41, the code of "A".
  ASSERT_EQ(list->HashOf(u"A"), list->HashOf(u"\u0241"));
  TKeyItem* a = list->GetOrAdd(u"A");
  TKeyItem* b = list->GetOrAdd(u"\u0141");
  TKeyItem* c = list->GetOrAdd(u"\u0241");
  THashItem* bucket = a->Bucket();
  ASSERT_EQ(b->Bucket(), bucket);
  EXPECT_EQ(bucket->First(), a);
  EXPECT_EQ(bucket->Last(), c);
  EXPECT_EQ(a->Next(), b);
  EXPECT_EQ(c->Prev(), b);

  // Takes out the head of the chain, so First must move on and the new head must lose its Prev
  // link. The removal of U+0241 below does the same at the tail.
  EXPECT_TRUE(list->Remove(u"A"));
  EXPECT_EQ(bucket->First(), b);
  EXPECT_EQ(b->Prev(), nullptr);
  EXPECT_TRUE(list->Exists(u"\u0141"));
  EXPECT_TRUE(list->Remove(u"\u0241"));
  EXPECT_EQ(bucket->Last(), b);
  EXPECT_EQ(b->Next(), nullptr);
  EXPECT_TRUE(list->Exists(u"\u0141"));
  EXPECT_FALSE(list->Exists(u"A"));
  EXPECT_FALSE(list->Remove(u"A"));
}

TEST(HashList, FindThenGetOrAddMakesExactlyOneItem) {
  auto list = MakeRef<THashList>(251);
  // A pointer that is plainly not null, to show that a failed Find resets it.
  TKeyItem* item = reinterpret_cast<TKeyItem*>(1);
  EXPECT_FALSE(list->Find(u"x", item));
  EXPECT_EQ(item, nullptr);
  bool created = false;
  // The failed look-up just before must not be remembered as an answer: the item is made here, and
  // the second call finds it.
  TKeyItem* first = list->GetOrAdd(u"x", created);
  EXPECT_TRUE(created);
  TKeyItem* second = list->GetOrAdd(u"x", created);
  EXPECT_FALSE(created);
  EXPECT_EQ(first, second);
  EXPECT_EQ(KeysInForEachOrder(list.Get()).size(), 1u);
}

TEST(HashList, FreeingAKeyItemDirectlyRemovesItsKey) {
  auto list = MakeRef<THashList>(251);
  TKeyItem* item = list->GetOrAdd(u"gone");
  ASSERT_TRUE(list->Exists(u"gone"));  // cached
  // This gives up the list's own reference. The item has to leave its bucket and also the
  // remembered look-up, or the next Exists would reach freed memory.
  item->Free();
  EXPECT_FALSE(list->Exists(u"gone"));
  EXPECT_EQ(list->ForEach([](void*, THashList*, TKeyItem*, bool&) {}, nullptr), 0);
}

TEST(HashList, AKeyItemHeldElsewhereLeavesTheListOnRemove) {
  auto list = MakeRef<THashList>(7);
  TKeyItem* item = list->GetOrAdd(u"held");
  // Two references now, the list's and the test's. Remove gives back the list's and leaves one.
  item->AddRef();
  EXPECT_TRUE(list->Remove(u"held"));
  EXPECT_FALSE(list->Exists(u"held"));
  // An item out of the list has no bucket, so its later release has no chain to repair.
  EXPECT_EQ(item->Bucket(), nullptr);
  // The list and its buckets may go first; the item's own release must not reach them.
  item->AddRef();
  list->GetOrAdd(u"other")->AddRef();
  TKeyItem* other = nullptr;
  ASSERT_TRUE(list->Find(u"other", other));
  // Releases the list and with it one of the two references to "other", which must then be cut off
  // from its bucket too.
  list.Reset();
  EXPECT_EQ(other->Bucket(), nullptr);
  other->Free();
  // Two releases, one for each AddRef made on this item by the test.
  item->Free();
  item->Free();
}

TEST(HashList, ForEachOrderStopAndFreeingTheCurrentItem) {
  auto list = MakeRef<THashList>(10);
  EXPECT_EQ(list->ForEach([](void*, THashList*, TKeyItem*, bool&) {}, nullptr), 0);
  // Without a callback nothing is visited and the count is 0.
  EXPECT_EQ(list->ForEach(nullptr, nullptr), 0);
  // "1" .. "9" hash to 49..57, buckets 9..7 and so on; "a" (97) and "k" (107) to 7.
  for (const char16_t* key : {u"a", u"1", u"k", u"2", u"9"}) list->GetOrAdd(key);
  // Buckets are walked from the last to the first: "1" is in 9, then "a", "k" and "9" share 7 in
  // the order they were added, and "2" is in 0.
  EXPECT_EQ(KeysInForEachOrder(list.Get()), (std::vector<std::u16string>{u"1", u"a", u"k", u"9", u"2"}));

  int calls = list->ForEach([](void*, THashList*, TKeyItem*, bool& stop) { stop = true; }, nullptr);
  // The item on which the callback asks to stop still counts as visited.
  EXPECT_EQ(calls, 1);

  std::vector<std::u16string> seen;
  calls = list->ForEach([](void* data, THashList*, TKeyItem* item, bool&) {
    static_cast<std::vector<std::u16string>*>(data)->push_back(item->Key());
    // The item is gone when the callback returns, so the walk cannot read its Next link
    // afterwards.
    item->Free();
  }, &seen);
  EXPECT_EQ(calls, 5);
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"1", u"a", u"k", u"9", u"2"}));
  EXPECT_TRUE(KeysInForEachOrder(list.Get()).empty());
}

TEST(HashList, RemoveAndClearReleaseValuesOnlyWhenAsked) {
  int disposed = 0;
  auto list = MakeRef<THashList>(251);
  TCounted* kept = New<TCounted>(&disposed);
  // Add takes over no reference of its own: the count of kept is still 1 after the removal below.
  // Whoever removes the key must either ask for the values to be released or keep a pointer to
  // them.
  list->GetOrAdd(u"keep")->Add(kept);
  list->GetOrAdd(u"drop")->Add(New<TCounted>(&disposed));
  list->GetOrAdd(u"drop")->Add(New<TCounted>(&disposed));

  EXPECT_TRUE(list->Remove(u"drop", true));
  EXPECT_EQ(disposed, 2);
  EXPECT_TRUE(list->Remove(u"keep"));
  EXPECT_EQ(disposed, 2);
  EXPECT_EQ(kept->RefCount(), 1);

  list->GetOrAdd(u"a")->Add(kept);
  list->GetOrAdd(u"b")->Add(New<TCounted>(&disposed));
  // A second reference, so that kept survives Clear(true), which gives back the one held through
  // the list.
  kept->AddRef();
  list->Clear(true);
  EXPECT_EQ(disposed, 3);  // kept gave back one of its two references
  EXPECT_EQ(kept->RefCount(), 1);
  EXPECT_FALSE(list->Exists(u"a"));
  EXPECT_NE(list->BucketAt(static_cast<int32_t>(list->HashOf(u"a") % 251)), nullptr);  // buckets stay

  list->GetOrAdd(u"c")->Add(kept);
  list->Clear(false);
  // Clear(false) drops the key but leaves the value alone, so the test has to free it.
  EXPECT_EQ(kept->RefCount(), 1);
  kept->Free();
  EXPECT_EQ(disposed, 4);
}

TEST(HashList, CollectItemsAppendsInForEachOrderAndNeedsATarget) {
  auto list = MakeRef<THashList>(10);
  for (const char16_t* key : {u"a", u"1", u"k"}) list->GetOrAdd(key);
  auto target = MakeRef<TList>();
  // An entry already in the target, to show that the items are added after it.
  target->Add(nullptr);
  list->CollectItems(target.Get());
  ASSERT_EQ(target->Count(), 4);
  EXPECT_EQ(static_cast<TKeyItem*>(target->GetItem(1))->Key(), u"1");
  EXPECT_EQ(static_cast<TKeyItem*>(target->GetItem(2))->Key(), u"a");
  EXPECT_EQ(static_cast<TKeyItem*>(target->GetItem(3))->Key(), u"k");

  test::CaptureReports capture;
  // A missing target is an assertion and not an empty result.
  EXPECT_THROW(list->CollectItems(nullptr), EAbort);
  ASSERT_FALSE(capture.DebugLines().empty());
  EXPECT_NE(capture.DebugLines()[0].find("Assertion failure"), std::string::npos);
}

TEST(HashList, AKeyItemNeedsABucket) {
  test::CaptureReports capture;
  // The constructor refuses a null bucket, since an item is built as a member of one.
  EXPECT_THROW(New<TKeyItem>(nullptr, u"x"), EAbort);
}

// A case-insensitive subclass with its own key items, as registries build them.
class TCommandItem : public TKeyItem {
 public:
  using TKeyItem::TKeyItem;
  int Uses = 0;

 protected:
  ~TCommandItem() override = default;
};

// Hashing and comparison have to change together: two keys that SameKey treats as equal must also
// have equal hashes, or the second would be looked up in another bucket and never found.
class TFoldedHashList : public THashList {
 public:
  using THashList::THashList;
  uint32_t HashOf(const std::u16string& key) override { return THashList::HashOf(FoldCaseW(key, 1, 0x7FFFFFFF)); }
  bool SameKey(const std::u16string& a, const std::u16string& b) override { return SameTextW(a, b); }
  // GetOrAdd builds its items through this method, which is how a subclass puts its own type in
  // the list.
  TKeyItem* CreateItem(THashItem* bucket, const std::u16string& key) override {
    return New<TCommandItem>(bucket, key);
  }

 protected:
  ~TFoldedHashList() override = default;
};

TEST(HashList, SubclassesChangeHashingComparisonAndItems) {
  auto list = MakeRef<TFoldedHashList>(251);
  TKeyItem* item = list->GetOrAdd(u"Stra\u00DFe");
  ASSERT_NE(dynamic_cast<TCommandItem*>(item), nullptr);
  // The other spelling finds the existing item and adds no second one.
  EXPECT_EQ(list->GetOrAdd(u"STRA\u00DFE"), item);
  EXPECT_TRUE(list->Exists(u"stra\u00DFe"));
  EXPECT_FALSE(list->Exists(u"strasse"));  // simple folding keeps the sharp s
}

// --- growable array records -------------------------------------------------------------------

TEST(GrowArray, CapacityRisesToTheMinimumThenDoubles) {
  TGrowArray<int32_t> a;
  std::vector<size_t> capacities;
  for (int i = 0; i < 40; ++i) {
    // AppendInt returns the index of the new entry.
    EXPECT_EQ(AppendInt(a, i * 3), i);
    if (capacities.empty() || capacities.back() != a.Items.size()) capacities.push_back(a.Items.size());
  }
  // Forty entries outgrow 8, 16 and 32, so the capacity ends at 64 with 24 slots unused.
  EXPECT_EQ(capacities, (std::vector<size_t>{8, 16, 32, 64}));
  EXPECT_EQ(a.Count, 40);
  EXPECT_EQ(a.Items[39], 117);

  TGrowArray<double> b;
  // Room for 20 entries at once: the minimum of 8 doubles to 16 and then 32. The result is the
  // index of the first new entry, which is the old count.
  EXPECT_EQ(GrowArray(b, 20, 8), 0);
  EXPECT_EQ(b.Items.size(), 32u);
  EXPECT_EQ(GrowArray(b, 1, 8), 20);

  test::CaptureReports capture;
  EXPECT_THROW(GrowArray(b, 0, 8), EAbort);
  EXPECT_THROW(GrowArray(b, -1, 8), EAbort);
  // The refused calls changed nothing: 20 + 1 entries are still counted.
  EXPECT_EQ(b.Count, 21);
}

TEST(GrowArray, AnyMinimumEndsWithRoomForTheCount) {
  struct Case {
    int32_t minimum;
    int32_t first;  // entries added at once, then one more
    size_t capacity;
  };
  // A minimum below 1 counts as 1 and then doubles; it must never leave an empty array empty.
  const Case cases[] = {{0, 1, 2}, {0, 5, 8}, {-3, 3, 4}, {INT32_MIN, 2, 4}, {1, 1, 2}, {8, 1, 8}, {8, 9, 16}};
  // For example, a minimum of -3 counts as 1 and doubles to 2 and 4 for three entries; the fourth
  // still fits. With a minimum of 8 and nine entries, 8 doubles to 16, which also holds the tenth.
  for (const Case& c : cases) {
    TGrowArray<int32_t> a;
    EXPECT_EQ(GrowArray(a, c.first, c.minimum), 0) << c.minimum;
    EXPECT_EQ(GrowArray(a, 1, c.minimum), c.first) << c.minimum;
    EXPECT_EQ(a.Count, c.first + 1) << c.minimum;
    EXPECT_EQ(a.Items.size(), c.capacity) << "minimum " << c.minimum << ", first " << c.first;
  }
}

TEST(GrowArray, DeleteRange) {
  const struct {
    int32_t Index, Count;
    bool Ok;
    std::vector<int32_t> After;  // the whole array, vacated slots included
  } cases[] = {
      {0, 1, true, {1, 2, 3, 4, -1}},
      {1, 3, true, {0, 4, -1, -1, -1}},
      {0, 5, true, {-1, -1, -1, -1, -1}},
      {4, 1, true, {0, 1, 2, 3, -1}},
      {3, 3, false, {0, 1, 2, 3, 4}},
      {-1, 1, false, {0, 1, 2, 3, 4}},
      {0, 0, false, {0, 1, 2, 3, 4}},
      {5, 1, false, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Index << "," << c.Count);
    TGrowArray<int32_t> a;
    for (int32_t i = 0; i < 5; ++i) AppendInt(a, i);
    // Deleting 3 entries from index 1 moves the 4 down to slot 1 and fills the three vacated slots
    // with -1. A range that runs past the end, such as 3 entries from index 3, is refused whole
    // and not shortened.
    EXPECT_EQ(DeleteArrayRange(a, c.Index, c.Count, -1), c.Ok);
    EXPECT_EQ(a.Count, c.Ok ? 5 - c.Count : 5);
    // The capacity is 8 here, so only the five slots that were in use are compared.
    EXPECT_EQ(std::vector<int32_t>(a.Items.begin(), a.Items.begin() + 5), c.After);
  }
}

}  // namespace
}  // namespace slm
