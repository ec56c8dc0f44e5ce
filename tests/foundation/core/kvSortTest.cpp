/*
 * Tests a sorter that knows its collection only through callbacks for counting, comparing and
 * exchanging. TVectorSorter supplies these over a vector and counts every access outside it, so
 * the tests check the result and also which indexes were asked for. Sorting is compared with
 * std::sort for the keys and with a plain reference quicksort for the order of equal keys.
 * Bisection is checked with tables and against the standard bounds, and the last part covers a
 * separate range sort whose comparison answers 0, 1 or 2.
 */
#include "foundation/core/kvSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "foundation/core/kvLists.h"

namespace slm {
namespace {

// Elements carry a key (what is compared) and a tag (to tell equal keys apart).
struct Elem {
  int key;
  int tag;
};

// A sorter over a vector that records any access outside the collection.
class TVectorSorter : public TSorter {
 public:
  explicit TVectorSorter(std::vector<Elem> v) : items(std::move(v)) {}
  std::vector<Elem> items;
  // Counted instead of asserted, so the sort can run to its end and the test then checks for 0.
  int outOfRange = 0;
  int compares = 0;
  // Not owned; the generator must outlive the sort.
  std::mt19937* chaos = nullptr;  // when set, comparisons answer at random

  int32_t Count() override { return static_cast<int32_t>(items.size()); }
  int Compare(int32_t i, int32_t j) override {
    ++compares;
    // A bad index is counted and answered with 0, "equal", which ends a scan instead of reading
    // outside the vector.
    if (!Valid(i) || !Valid(j)) return 0;
    // Gives -1, 0 or 1 without looking at the keys, so two answers about the same pair may
    // contradict each other.
    if (chaos) return static_cast<int>((*chaos)() % 3) - 1;
    return Cmp(items[i].key, items[j].key);
  }
  int CompareItem(const void* item, int32_t i) override {
    ++compares;
    if (!Valid(i)) return 0;
    // The searched item is a bare int key, not an Elem, so callers of Find must pass the address
    // of an int.
    return Cmp(*static_cast<const int*>(item), items[i].key);
  }
  void Exchange(int32_t i, int32_t j) override {
    if (!Valid(i) || !Valid(j)) return;
    std::swap(items[i], items[j]);
  }
  std::vector<int> Keys() const {
    std::vector<int> k;
    for (const Elem& e : items) k.push_back(e.key);
    return k;
  }
  std::vector<int> Tags() const {
    std::vector<int> t;
    for (const Elem& e : items) t.push_back(e.tag);
    return t;
  }

 private:
  // Compares instead of subtracting, so no pair of keys can overflow.
  static int Cmp(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
  bool Valid(int32_t i) {
    if (i >= 0 && i < Count()) return true;
    ++outOfRange;
    return false;
  }
};

// The tag is the starting position, so after a sort Tags() shows where each element came from.
TRef<TVectorSorter> SorterOf(const std::vector<int>& keys) {
  std::vector<Elem> v;
  for (size_t i = 0; i < keys.size(); ++i) v.push_back({keys[i], static_cast<int>(i)});
  return MakeRef<TVectorSorter>(std::move(v));
}

// The quicksort exactly as documented (recursion on the left part, loop on the right, unguarded
// scans), as the reference for the arrangement of equal keys.
void DocumentedQuickSort(std::vector<Elem>& a, int l, int r) {
  int i, j, p;
  do {
    i = l;
    j = r;
    // Adding as unsigned keeps the sum of two large indexes from overflowing a signed int.
    p = static_cast<int>((static_cast<unsigned>(l) + static_cast<unsigned>(r)) >> 1);
    do {
      while (a[i].key < a[p].key) ++i;
      while (a[j].key > a[p].key) --j;
      if (i <= j) {
        // The pivot is tracked by index, so when it takes part in the swap, p has to follow it;
        // otherwise the next scans would compare with another element.
        if (p == i) p = j;
        else if (p == j) p = i;
        std::swap(a[i], a[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) DocumentedQuickSort(a, l, j);
    l = i;
  } while (i < r);
}

// --- sorting ----------------------------------------------------------------------------------

TEST(Sorter, RandomisedAgainstStdSortAndTheDocumentedArrangement) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 400; ++round) {
    int n = static_cast<int>(rng() % 200);
    int spread = 1 + static_cast<int>(rng() % (round % 4 == 0 ? 3 : 1000));  // many duplicates at times
    std::vector<int> keys(static_cast<size_t>(n));
    // The shift by spread / 2 brings in negative keys; a spread of 3 gives -1, 0 and 1.
    for (int& k : keys) k = static_cast<int>(rng() % static_cast<unsigned>(spread)) - spread / 2;
    if (round % 10 == 1) std::sort(keys.begin(), keys.end());
    // Sorting through reverse iterators leaves the keys in descending order.
    if (round % 10 == 2) std::sort(keys.rbegin(), keys.rend());

    auto sorter = SorterOf(keys);
    sorter->Sort();
    std::vector<int> expected = keys;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(sorter->Keys(), expected) << "round " << round;
    ASSERT_EQ(sorter->outOfRange, 0);

    std::vector<Elem> model;
    for (int i = 0; i < n; ++i) model.push_back({keys[static_cast<size_t>(i)], i});
    // The reference must not be called on an empty range, and a single element needs no sorting.
    if (n >= 2) DocumentedQuickSort(model, 0, n - 1);
    std::vector<int> modelTags;
    for (const Elem& e : model) modelTags.push_back(e.tag);
    // Equal keys must end up in the same order as in the reference. A change to the pivot choice
    // or to the scans can fail here even though the keys are sorted correctly.
    ASSERT_EQ(sorter->Tags(), modelTags) << "round " << round;
  }
}

TEST(Sorter, SortRangeTouchesOnlyTheRangeAndClamps) {
  struct Case {
    int32_t l, r;
    std::vector<int> after;
  };
  // Bounds are inclusive and clamped: {-3, 2} sorts indexes 0..2, turning 5, 4, 3 into 3, 4, 5,
  // and {3, 99} sorts 3..5.
  const std::vector<int> start = {5, 4, 3, 2, 1, 0};
  const Case cases[] = {
      {1, 4, {5, 1, 2, 3, 4, 0}}, {0, 5, {0, 1, 2, 3, 4, 5}}, {-3, 2, {3, 4, 5, 2, 1, 0}},
      {3, 99, {5, 4, 3, 0, 1, 2}}, {2, 2, start}, {4, 1, start}, {INT32_MIN, INT32_MAX, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    auto sorter = SorterOf(start);
    sorter->SortRange(c.l, c.r);
    EXPECT_EQ(sorter->Keys(), c.after) << c.l << ".." << c.r;
    EXPECT_EQ(sorter->outOfRange, 0);
  }
  auto empty = SorterOf({});
  empty->Sort();
  empty->SortRange(-1, 10);
  // An empty collection must not cause even one comparison, whatever range is given.
  EXPECT_EQ(empty->compares, 0);
}

// With random answers the pivot no longer stops the scans, so the sorter has to keep them inside
// the range itself. The order of the result means nothing here; only the bounds, the end of the
// sort and the complete set of elements count.
TEST(Sorter, InconsistentComparisonStaysInRangeAndEnds) {
  std::mt19937 chaos(99);
  for (int n : {2, 3, 10, 200, 2000}) {
    std::vector<int> keys(static_cast<size_t>(n), 0);
    auto sorter = SorterOf(keys);
    sorter->chaos = &chaos;
    sorter->Sort();
    EXPECT_EQ(sorter->outOfRange, 0) << n;
    std::vector<int> tags = sorter->Tags();
    std::sort(tags.begin(), tags.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(tags[static_cast<size_t>(i)], i);  // still a permutation
  }
}

// --- bisection --------------------------------------------------------------------------------

TEST(Sorter, FindTable) {
  const std::vector<int> keys = {1, 3, 3, 3, 5, 7, 9};
  struct Case {
    int item;
    bool found;
    int32_t index;
  };
  // For a missing item the index is the insertion point: 4 goes between the last 3 and the 5, at
  // index 4, and 10 goes to the end, at 7. The key 3 is left out of the table because its index is
  // not fixed.
  const Case cases[] = {
      {0, false, 0}, {1, true, 0}, {2, false, 1}, {4, false, 4}, {5, true, 4},
      {6, false, 5}, {8, false, 6}, {9, true, 6}, {10, false, 7},
  };
  auto sorter = SorterOf(keys);
  for (const Case& c : cases) {
    // Starts at a value that no search can give, so an index left unwritten is noticed.
    int32_t index = -99;
    EXPECT_EQ(sorter->Find(&c.item, index), c.found) << c.item;
    EXPECT_EQ(index, c.index) << c.item;
  }
  // Among equal elements any one may be found.
  int three = 3;
  int32_t index = -1;
  EXPECT_TRUE(sorter->Find(&three, index));
  EXPECT_GE(index, 1);
  EXPECT_LE(index, 3);
}

TEST(Sorter, FindOnSmallRanges) {
  struct Case {
    std::vector<int> keys;
    int item;
    bool found;
    int32_t index;
  };
  // Collections of zero, one and two keys, where the bisection has the least room. The row {2, 2}
  // is stricter than the check for equal elements above: it expects index 0.
  const Case cases[] = {
      {{}, 5, false, 0},
      {{4}, 3, false, 0}, {{4}, 4, true, 0}, {{4}, 5, false, 1},
      {{2, 4}, 1, false, 0}, {{2, 4}, 2, true, 0}, {{2, 4}, 3, false, 1}, {{2, 4}, 4, true, 1},
      {{2, 4}, 5, false, 2}, {{2, 2}, 2, true, 0},
  };
  for (const Case& c : cases) {
    auto sorter = SorterOf(c.keys);
    int32_t index = -99;
    EXPECT_EQ(sorter->Find(&c.item, index), c.found) << c.keys.size() << " " << c.item;
    EXPECT_EQ(index, c.index) << c.keys.size() << " " << c.item;
  }
}

TEST(Sorter, FindRandomisedAgreesWithLowerBound) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    int n = static_cast<int>(rng() % 70);
    std::vector<int> keys(static_cast<size_t>(n));
    for (int& k : keys) k = static_cast<int>(rng() % 40) * 2;  // even keys: odd probes are missing
    std::sort(keys.begin(), keys.end());
    auto sorter = SorterOf(keys);
    // Keys lie in 0..78, so the probes run past both ends and hit the odd gaps in between.
    for (int item = -2; item <= 82; ++item) {
      int32_t index = -99;
      bool found = sorter->Find(&item, index);
      auto lower = std::lower_bound(keys.begin(), keys.end(), item);
      auto upper = std::upper_bound(keys.begin(), keys.end(), item);
      ASSERT_EQ(found, lower != upper) << "round " << round << " item " << item;
      // Among duplicates any matching position is accepted, but a missing item must get exactly
      // the lower bound.
      if (found) {
        ASSERT_EQ(keys[static_cast<size_t>(index)], item);
      } else {
        ASSERT_EQ(index, lower - keys.begin()) << "round " << round << " item " << item;
      }
    }
    ASSERT_EQ(sorter->outOfRange, 0);
  }
}

TEST(Sorter, FindRangeSearchesInsideAndClamps) {
  // The 9s and the 0 lie outside the sorted part, so a search that leaves 2..5 would be misled by
  // them.
  const std::vector<int> keys = {9, 9, 2, 4, 6, 8, 0};  // sorted only in 2..5
  auto sorter = SorterOf(keys);
  struct Case {
    int item;
    int32_t l, r;
    bool found;
    int32_t index;
  };
  // A miss above the range gives r + 1, so 9 in 2..5 yields 6. A range that starts behind the end,
  // 50..100, is empty and yields the count, 7.
  const Case cases[] = {
      {6, 2, 5, true, 4}, {5, 2, 5, false, 4}, {1, 2, 5, false, 2}, {9, 2, 5, false, 6},
      {4, 3, 3, true, 3}, {4, 4, 3, false, 4},  // empty range: index is L
      {0, 6, 100, true, 6}, {1, 6, 100, false, 7}, {5, 50, 100, false, 7}, {9, -10, 1, true, 0},
  };
  for (const Case& c : cases) {
    int32_t index = -99;
    EXPECT_EQ(sorter->FindRange(&c.item, c.l, c.r, index), c.found) << c.item << " " << c.l << ".." << c.r;
    EXPECT_EQ(index, c.index) << c.item << " " << c.l << ".." << c.r;
  }
  EXPECT_EQ(sorter->outOfRange, 0);
}

// --- SortPointerRange -------------------------------------------------------------------------

class TThreeWay : public TPointerRangeSorter {
 public:
  explicit TThreeWay(std::vector<int> v) : values(std::move(v)) {}
  std::vector<int> values;
  int calls = 0;
  // Answers 0 for less, 1 for equal and 2 for greater, not a sign. at() throws on a bad index, and
  // a negative one turns into a huge size_t, so it throws too.
  int Compare3(int32_t i, int32_t j) override {
    ++calls;
    int a = values.at(static_cast<size_t>(i));
    int b = values.at(static_cast<size_t>(j));
    return a < b ? 0 : (a == b ? 1 : 2);
  }
  void Exchange(int32_t i, int32_t j) override {
    ++calls;
    std::swap(values.at(static_cast<size_t>(i)), values.at(static_cast<size_t>(j)));
  }
};

TEST(SortPointerRange, SortsByThreeValuedAnswer) {
  std::mt19937 rng(11);
  for (int round = 0; round < 100; ++round) {
    std::vector<int> v(static_cast<size_t>(rng() % 120));
    for (int& x : v) x = static_cast<int>(rng() % 30);
    // The sorter works on its own copy, so v can be sorted separately as the expected result.
    TThreeWay s(v);
    // For an empty vector the upper bound is -1, a range the function has to accept without doing
    // anything.
    SortPointerRange(s, 0, static_cast<int32_t>(v.size()) - 1);
    std::sort(v.begin(), v.end());
    ASSERT_EQ(s.values, v);
  }
  TThreeWay part({5, 4, 3, 2, 1});
  SortPointerRange(part, 1, 3);
  EXPECT_EQ(part.values, (std::vector<int>{5, 2, 3, 4, 1}));
  // A single element, a reversed range and an empty one: the counter covers comparisons and
  // exchanges, so 0 means that no callback was made.
  for (auto range : {std::pair{2, 2}, std::pair{3, 1}, std::pair{0, -1}}) {
    TThreeWay untouched({3, 1, 2});
    SortPointerRange(untouched, range.first, range.second);
    EXPECT_EQ(untouched.calls, 0);
  }
}

}  // namespace
}  // namespace slm
