// The slide list's drop helper over a plain virtual list view, with a recording drop action and a
// fake accept test: where gap and caret stand, what leaving and dropping do, drags of the list's own
// selection, the rows of a wrapped layout, and the caret's dashes.
#include "editor/timeline/slidelist/kvDragDropSlideView2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/kvSlideAnimation.h"
#include "editor/timeline/slidelist/ListViewTestSupport.h"
#include "editor/timeline/slidelist/kvListView2.h"

namespace slm {
namespace {

class SlideListDrop : public test::ListViewTest {
 protected:
  // A one-row (or wrapped) view of count items of 100 x 80 with the helper attached.
  void Open(int32_t width, int32_t height, bool wrapped, int32_t count) {
    MakeView(width, height, wrapped, count);
    helper = AttachSlideListDropHelper(
        view, GetDragDropManager(),
        [this](TDragDropData* data, TMouseData* mouse) {
          drops.push_back(data);
          dropPoints.push_back(mouse->ScreenPt);
        },
        [this](TDragDropData*, TMouseData*) { return accept; });
    data = MakeRef<TDragDropData>();
  }
  void TearDown() override {
    data = nullptr;
    test::ListViewTest::TearDown();
  }
  // The screen point at the given fraction of the item's width, halfway down.
  TPoint At(int32_t index, double fraction) const {
    TFrameControl* c = view->Items(index);
    TPoint p;
    c->ClientToScreen(static_cast<int32_t>(c->Width() * fraction), c->Height() / 2, p);
    return p;
  }
  int32_t Over(const TPoint& screen, int32_t state = kDragMoveOver) {
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    mouse->ScreenPt = screen;
    return helper->DragOver(data.Get(), mouse.Get(), state);
  }
  void Drop(const TPoint& screen, bool cancelled) {
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    mouse->ScreenPt = screen;
    helper->DragDrop(data.Get(), mouse.Get(), cancelled);
  }
  // Each item's selection frame offset from its home, as "0000444".
  std::string Offsets() const {
    std::string s;
    for (int32_t i = 0; i < view->Count(); ++i) {
      TPoint at;
      view->Selections(i)->GetPosition(at);
      TItemMoveHelper* h = FindItemMoveAnimationHelper(view->Selections(i));
      s += std::to_string(h ? at.X - h->Home.X : 0);
    }
    return s;
  }
  int32_t Helpers() const {
    int32_t n = 0;
    for (int32_t i = 0; i < view->Count(); ++i) n += FindItemMoveAnimationHelper(view->Selections(i)) ? 1 : 0;
    return n;
  }
  int32_t PlacementLeft(int32_t index) const { return view->GetItemRect(index).Left; }
  TPoint CaretAt() const {
    TPoint p;
    helper->Caret()->GetPosition(p);
    return p;
  }

  TDragDropHelper_SlideView* helper = nullptr;
  TRef<TDragDropData> data;
  int32_t accept = 1;
  std::vector<TDragDropData*> drops;
  std::vector<TPoint> dropPoints;
};

TEST_F(SlideListDrop, TheGapOpensAtTheInsertionPointWithTheCaretInItsMiddleAndLeavingClosesIt) {
  Open(700, 120, false, 5);
  EXPECT_EQ(Over(At(1, 0.75), kDragEnter), 1);
  EXPECT_EQ(helper->GapIndex(), 2);
  ASSERT_NE(helper->Caret(), nullptr);
  EXPECT_EQ(helper->Caret()->Parent(), view->ContentControl());
  EXPECT_EQ(helper->Caret()->Width(), 1);
  EXPECT_EQ(helper->Caret()->Height(), 80);
  EXPECT_EQ(helper->Caret()->Before(), view->Selections(1));
  EXPECT_EQ(helper->Caret()->After(), view->Selections(2));
  EXPECT_EQ(helper->Caret()->BasePoint().X, PlacementLeft(2) - 1);
  Run(250);
  EXPECT_EQ(Offsets(), "00444") << "the items from the insertion point slide right by the gap";
  EXPECT_EQ(CaretAt().X, PlacementLeft(2) - 1 + 2) << "the caret follows to the middle of the gap";
  EXPECT_EQ(CaretAt().Y, view->GetItemRect(2).Top);

  // Moving on moves the gap; the first and the last slot put the caret at the outer edges.
  Over(At(0, 0.25));
  EXPECT_EQ(helper->GapIndex(), 0);
  EXPECT_EQ(helper->Caret()->BasePoint().X, PlacementLeft(0));
  EXPECT_EQ(helper->Caret()->Before(), nullptr);
  Run(250);
  EXPECT_EQ(Offsets(), "44444");
  EXPECT_EQ(CaretAt().X, PlacementLeft(0) + 2);
  Over(At(4, 0.9));
  EXPECT_EQ(helper->GapIndex(), 5);
  EXPECT_EQ(helper->Caret()->BasePoint().X, view->GetItemRect(4).Right);
  EXPECT_EQ(helper->Caret()->After(), nullptr);
  Run(250);
  EXPECT_EQ(Offsets(), "00000");

  // Leaving: the caret goes at once, the items glide home and their helpers go with the run.
  Over(At(2, 0.2));
  Run(250);
  ASSERT_EQ(Offsets(), "00444");
  Over(At(2, 0.2), kDragLeave);
  EXPECT_EQ(helper->Caret(), nullptr);
  EXPECT_EQ(helper->GapIndex(), -1);
  Run(250);
  EXPECT_EQ(Offsets(), "00000");
  EXPECT_EQ(Helpers(), 0);
  EXPECT_TRUE(drops.empty());

  // A point outside the list is a leave too.
  Over(At(2, 0.2));
  TRect r = test::ScreenRectOf(view);
  EXPECT_EQ(Over(TPoint{r.Right + 5, r.Top + 5}), 0);
  EXPECT_EQ(helper->Caret(), nullptr);
}

TEST_F(SlideListDrop, OnlyADropThatIsNotCancelledReachesTheDropAction) {
  Open(700, 120, false, 5);
  EXPECT_TRUE(helper->CanAccept(data.Get(), nullptr));
  accept = 0;
  EXPECT_FALSE(helper->CanAccept(data.Get(), nullptr));
  helper->AcceptTest = nullptr;
  EXPECT_FALSE(helper->CanAccept(data.Get(), nullptr)) << "no accept test refuses";

  Over(At(3, 0.2), kDragEnter);
  ASSERT_NE(helper->Caret(), nullptr);
  Drop(At(3, 0.2), true);
  EXPECT_EQ(helper->Caret(), nullptr);
  EXPECT_TRUE(drops.empty()) << "a cancelled drop calls nothing";
  Run(250);
  EXPECT_EQ(Offsets(), "00000");

  Over(At(3, 0.2), kDragEnter);
  Drop(At(3, 0.2), false);
  EXPECT_EQ(helper->Caret(), nullptr);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0], data.Get());
  EXPECT_EQ(dropPoints[0], At(3, 0.2));

  // The same list gets the same helper with the new callbacks.
  int32_t calls = 0;
  EXPECT_EQ(AttachSlideListDropHelper(view, GetDragDropManager(), [&](TDragDropData*, TMouseData*) { ++calls; },
                                      nullptr),
            helper);
  Drop(At(3, 0.2), false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(drops.size(), 1u);
}

TEST_F(SlideListDrop, ASelectionDraggedToItsOwnPlaceShowsNoGap) {
  Open(700, 120, false, 6);
  data->SetSource(view);
  view->SetSelected(2, true);
  view->SetSelected(3, true);
  struct Case {
    double Item;  // item index plus the fraction across it
    int32_t Gap;
  };
  const Case cases[] = {
      {0.2, 0}, {1.2, 1}, {1.8, -1}, {2.2, -1}, {2.8, -1}, {3.2, -1}, {3.8, -1}, {4.2, -1}, {4.8, 5}, {5.8, 6},
  };
  for (const Case& c : cases) {
    const auto index = static_cast<int32_t>(c.Item);
    Over(At(index, c.Item - index));
    EXPECT_EQ(helper->GapIndex(), c.Gap) << c.Item;
    EXPECT_EQ(helper->Caret() != nullptr, c.Gap >= 0) << c.Item;
  }
  Run(250);
  EXPECT_EQ(Offsets(), "000000") << "the last point is the run's own place: every item is home";

  // A selection with a hole may land between its parts.
  view->SetSelected(5, true);
  Over(At(3, 0.8));
  EXPECT_EQ(helper->GapIndex(), 4);
  // Another source's drag shows the gap anywhere.
  view->SetSelected(5, false);
  data->SetSource(nullptr);
  Over(At(2, 0.8));
  EXPECT_EQ(helper->GapIndex(), 3);
}

TEST_F(SlideListDrop, WithoutAnimationTheCaretShowsAndNothingMoves) {
  Open(700, 120, false, 5);
  helper->SetAnimated(false);
  Over(At(1, 0.8), kDragEnter);
  ASSERT_NE(helper->Caret(), nullptr);
  EXPECT_EQ(CaretAt().X, PlacementLeft(2) - 1);
  Run(250);
  EXPECT_EQ(Offsets(), "00000");
  EXPECT_EQ(Helpers(), 0);
  helper->SetAnimated(true);
  Over(At(1, 0.8));
  Run(250);
  EXPECT_EQ(Offsets(), "00444");
}

TEST_F(SlideListDrop, InWrappedRowsOnlyTheRowOfTheInsertionPointOpens) {
  Open(330, 400, true, 8);  // three a row
  ASSERT_EQ(view->GetItemRect(3).Top, view->GetItemRect(4).Top);
  ASSERT_NE(view->GetItemRect(2).Top, view->GetItemRect(3).Top);
  Over(At(4, 0.2), kDragEnter);
  EXPECT_EQ(helper->GapIndex(), 4);
  Run(250);
  EXPECT_EQ(Offsets(), "00004400");
  EXPECT_EQ(CaretAt().Y, view->GetItemRect(4).Top);
  Over(At(0, 0.9));
  Run(250);
  EXPECT_EQ(Offsets(), "04400000");
}

TEST_F(SlideListDrop, AnEmptyListHasNoCaretButTakesTheDrop) {
  Open(700, 120, false, 0);
  const TRect r = test::ScreenRectOf(view);
  EXPECT_EQ(Over(TPoint{r.Left + 50, r.Top + 40}, kDragEnter), 1);
  EXPECT_EQ(helper->Caret(), nullptr);
  Drop(TPoint{r.Left + 50, r.Top + 40}, false);
  EXPECT_EQ(drops.size(), 1u);
}

TEST(SlideListDropCaret, DashesAreThreePixelsWithTwoPixelGapsFromTopToBottom) {
  using Dashes = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    int32_t Height;
    Dashes Expected;
  };
  const Case cases[] = {
      {20, {{0, 4}, {6, 9}, {11, 14}, {16, 20}}},
      {22, {{0, 5}, {7, 10}, {12, 15}, {17, 22}}},  // 22 mod 5 = 2: the first dash is 2 longer
      {7, {{0, 7}}},
      {0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(DragDropCaretDashes(c.Height), c.Expected) << "height " << c.Height;
  for (int32_t h = 1; h < 200; ++h) {
    const Dashes d = DragDropCaretDashes(h);
    ASSERT_FALSE(d.empty()) << h;
    EXPECT_EQ(d.front().first, 0) << h;
    EXPECT_EQ(d.back().second, h) << "the line reaches the bottom at height " << h;
    for (size_t k = 1; k < d.size(); ++k) {
      EXPECT_EQ(d[k].first - d[k - 1].second, 2) << h;
      if (k + 1 == d.size()) continue;
      EXPECT_EQ(d[k].second - d[k].first, 3) << h;
    }
  }
}

}  // namespace
}  // namespace slm
