/*
 * Checks the rectangle list, above all the way RectListAddDisjoint keeps its items from
 * overlapping by cutting a new rectangle around those present. Small tables fix the exact pieces
 * and their order, and a random test compares the covered area with a brute-force answer for each
 * pixel. The rest covers growth, bounds, offsets, containment and carrying a list as a tag.
 * Rectangles are half-open throughout, so ones that share an edge do not overlap.
 */
#include "imaging/geometry/kvRectUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "foundation/core/kvLists.h"

namespace slm {
namespace {

// Items is the allocated array and can be longer than Count, so comparing it directly would
// include unused slots.
std::vector<TRect> Items(const TRectList& list) {
  return std::vector<TRect>(list.Items.begin(), list.Items.begin() + list.Count);
}

bool Overlap(const TRect& a, const TRect& b) {
  return std::max(a.Left, b.Left) < std::min(a.Right, b.Right) &&
         std::max(a.Top, b.Top) < std::min(a.Bottom, b.Bottom);
}

TEST(RectList, AddSkipsEmptyRectanglesAndGrowsByDoubling) {
  TRectList list;
  // Empty and inverted rectangles are refused with -1 and do not even allocate the array.
  EXPECT_EQ(RectListAdd(list, TRect{5, 5, 5, 10}), -1);
  EXPECT_EQ(RectListAdd(list, TRect{5, 5, 10, 4}), -1);
  EXPECT_EQ(list.Count, 0);
  EXPECT_TRUE(list.Items.empty());
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_EQ(RectListAdd(list, TRect{i, 0, i + 1, 1}), i);
    // The array starts at 4 and doubles when full: the item with index 4 makes it 8, the one with
    // index 8 makes it 16.
    const size_t expected = i < 4 ? 4 : i < 8 ? 8 : 16;
    EXPECT_EQ(list.Items.size(), expected) << i;
  }
  EXPECT_EQ(list.Count, 9);
  EXPECT_EQ(RectListBounds(list), (TRect{0, 0, 9, 1}));
  ClearRectList(list);
  EXPECT_EQ(list.Count, 0);
  EXPECT_TRUE(list.Items.empty());
  EXPECT_EQ(RectListBounds(list), (TRect{0, 0, 0, 0}));
}

TEST(RectList, AddDisjointSplitsAroundExistingItems) {
  struct Case {
    const char* name;
    std::vector<TRect> added;
    std::vector<TRect> expected;
  };
  // In the corner case the new rectangle loses 5..10 by 5..10. The part below keeps the full
  // width, {5, 10, 15, 15}, and the part to the right takes just the rows beside the overlap, {10,
  // 5, 15, 10}. A lone item that lies inside the new rectangle is replaced by it.
  const Case cases[] = {
      {"corner overlap", {{0, 0, 10, 10}, {5, 5, 15, 15}}, {{0, 0, 10, 10}, {5, 10, 15, 15}, {10, 5, 15, 10}}},
      {"inside the item", {{0, 0, 10, 10}, {2, 2, 8, 8}}, {{0, 0, 10, 10}}},
      {"equal to the item", {{0, 0, 10, 10}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"single item grows", {{2, 2, 8, 8}, {0, 0, 10, 10}}, {{0, 0, 10, 10}}},
      {"apart", {{0, 0, 1, 1}, {1, 0, 2, 1}}, {{0, 0, 1, 1}, {1, 0, 2, 1}}},
      {"empty ignored", {{0, 0, 4, 4}, {9, 9, 9, 12}}, {{0, 0, 4, 4}}},
      // Beyond one item, a rectangle around an item is split: above, below, left, right.
      {"around", {{4, 4, 6, 6}, {20, 20, 21, 21}, {5, 5, 6, 6}, {0, 0, 10, 10}},
       {{4, 4, 6, 6}, {20, 20, 21, 21}, {0, 0, 10, 4}, {0, 6, 10, 10}, {0, 4, 4, 6}, {6, 4, 10, 6}}},
      // With two items an enclosing rectangle is split, not merged.
      {"two items", {{0, 0, 2, 2}, {4, 0, 6, 2}, {0, 0, 6, 2}}, {{0, 0, 2, 2}, {4, 0, 6, 2}, {2, 0, 4, 2}}},
  };
  for (const Case& c : cases) {
    TRectList list;
    for (const TRect& r : c.added) RectListAddDisjoint(list, r);
    EXPECT_EQ(Items(list), c.expected) << c.name;
  }
}

TEST(RectList, AddDisjointKeepsTheUnionAndNoOverlaps) {
  // The fixed seed makes a failure repeatable. Sizes start at 0, so empty rectangles are mixed in.
  std::mt19937 rng(8);
  std::uniform_int_distribution<int32_t> pos(0, 40), size(0, 15);
  for (int round = 0; round < 50; ++round) {
    TRectList list;
    std::vector<TRect> added;
    for (int k = 0; k < 25; ++k) {
      const int32_t x = pos(rng), y = pos(rng);
      const TRect r{x, y, x + size(rng), y + size(rng)};
      added.push_back(r);
      RectListAddDisjoint(list, r);
    }
    const std::vector<TRect> items = Items(list);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_LT(items[i].Left, items[i].Right);
      EXPECT_LT(items[i].Top, items[i].Bottom);
      for (size_t j = i + 1; j < items.size(); ++j) ASSERT_FALSE(Overlap(items[i], items[j])) << round;
    }
    // The largest edge is 40 + 15 = 55, so a 56 x 56 grid takes in the whole area and a margin.
    for (int32_t y = 0; y < 56; ++y) {
      for (int32_t x = 0; x < 56; ++x) {
        bool covered = false;
        for (const TRect& r : added) covered |= x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        ASSERT_EQ(RectListContains(list, x, y), covered) << round << ": " << x << "," << y;
      }
    }
  }
}

TEST(RectList, AddDisjointOfAnItemOfTheListItself) {
  TRectList list;
  RectListAdd(list, TRect{0, 0, 4, 4});
  RectListAdd(list, TRect{2, 2, 6, 6});
  RectListAdd(list, TRect{8, 8, 9, 9});
  RectListAdd(list, TRect{10, 0, 12, 2});  // the array is full: the next piece reallocates it
  // The argument lives in the array that the call may reallocate. Cutting away item 0 leaves
  // pieces that item 1 already covers, so the count stays at 4.
  RectListAddDisjoint(list, list.Items[1]);
  EXPECT_EQ(list.Count, 4);
  RectListAddDisjoint(list, list.Items[0]);
  EXPECT_EQ(list.Count, 4);
}

TEST(RectList, ContainsOffsetUnionAndInside) {
  TRectList list;
  RectListAdd(list, TRect{0, 0, 2, 2});
  RectListAdd(list, TRect{10, 10, 11, 12});
  EXPECT_TRUE(RectListContains(list, 0, 0));
  EXPECT_TRUE(RectListContains(list, 10, 11));
  EXPECT_FALSE(RectListContains(list, 2, 0));
  EXPECT_FALSE(RectListContains(list, 10, 12));
  RectListOffset(list, -5, 3);
  EXPECT_EQ(Items(list), (std::vector<TRect>{{-5, 3, -3, 5}, {5, 13, 6, 15}}));
  EXPECT_EQ(RectListBounds(list), (TRect{-5, 3, 6, 15}));

  TRect a{0, 0, 1, 1};
  UnionRect(a, TRect{5, -2, 5, 3});  // an empty rectangle still widens the union
  // The union takes minima and maxima without asking for emptiness: top becomes min(0, -2) = -2
  // and right becomes max(1, 5) = 5.
  EXPECT_EQ(a, (TRect{0, -2, 5, 3}));

  EXPECT_TRUE(RectInside(TRect{1, 1, 2, 2}, TRect{0, 0, 2, 2}));
  // Shared edges count as inside, so a rectangle is inside itself.
  EXPECT_TRUE(RectInside(TRect{0, 0, 2, 2}, TRect{0, 0, 2, 2}));
  EXPECT_FALSE(RectInside(TRect{1, 1, 3, 2}, TRect{0, 0, 2, 2}));
  EXPECT_FALSE(RectInside(TRect{-1, 0, 1, 1}, TRect{0, 0, 2, 2}));
}

TEST(RectList, WrapperCarriesTheListAsATag) {
  TRectList list;
  RectListAdd(list, TRect{1, 2, 3, 4});
  RectListAdd(list, TRect{5, 6, 7, 8});
  TList* tags = New<TList>();
  tags->Add(New<TRectListWrapper>(list));
  // Clearing the source after wrapping shows that the wrapper holds its own copy of the list.
  ClearRectList(list);

  int32_t index = -1;
  ASSERT_TRUE(tags->FindClass<TRectListWrapper>(index));
  auto* wrapper = static_cast<TRectListWrapper*>(tags->GetItem(index));
  EXPECT_EQ(Items(wrapper->List()), (std::vector<TRect>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
  // The wrapper is released through the list that holds it, before the list itself goes.
  tags->FreeItems();
  tags->Free();
}

}  // namespace
}  // namespace slm
