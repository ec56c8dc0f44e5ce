/*
 * Drives a virtual list view through simulated mouse, wheel, key and drag input and checks where
 * its items stand and what is selected. Most tests build a view with the fixture, feed input at
 * item centres or fixed points, then compare the selection as a string of indices such as "1,2,4".
 * Time is advanced by hand with Run, so scrolls and glides can be caught midway and after their
 * end. Many tests loop over a table and rebuild the view for each row, because selection, focus
 * and scroll position carry over from one input to the next. The expected numbers mostly rest on
 * items 100 x 80 with a spacing of 4, which gives steps of 104 across and 84 down.
 */
#include <gtest/gtest.h>

#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/timeline/slidelist/ListViewTestSupport.h"
#include "editor/timeline/slidelist/kvListView2.h"
#include "foundation/text/kvStrings.h"
#include "platform/window/WindowMessages.h"

namespace slm {
namespace {

namespace p = platform;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class VirtualListView : public test::ListViewTest {};

// The spare width of a row is divided by its number of columns and added to the step. For 300
// pixels a third item would need 4 + 204 + 100 = 308, so two columns stay; the spare (300 - 204) /
// 2 = 48 makes the step 104 + 48 = 152. For 330 the step is 104 + 22 / 3 = 111.33, which rounds to
// lefts of 111 and 223.
TEST_F(VirtualListView, WrappedRowsShareTheWidthAndTheLastRowKeepsTheColumns) {
  struct Case {
    const char* Name;
    int32_t ClientWidth;
    int32_t Count;
    std::vector<int32_t> Lefts;
    std::vector<int32_t> Tops;
  };
  // Items 100 x 80, spacing 4: an item joins while 4 + row width + 100 fits.
  const Case cases[] = {
      // 3 fit in 330: extra (330 - 308) / 3; the last row lines up with the columns above.
      {"two rows", 330, 5, {0, 111, 223, 0, 111}, {0, 0, 0, 84, 84}},
      // Exactly three item widths hold two columns only.
      {"three widths", 300, 4, {0, 152, 0, 152}, {0, 0, 84, 84}},
      // A single row is packed to the left.
      {"one row", 600, 3, {0, 104, 208}, {0, 0, 0}},
      // Narrower than an item: one item per row.
      {"narrow", 60, 3, {0, 0, 0}, {0, 84, 168}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A vertical bar takes its width from the client area: the view is made that much wider.
    MakeView(c.ClientWidth, 400, true, c.Count);
    // The bar may be absent when the rows fit the height, so its width is taken as 0 then.
    const int32_t bar = view->VertScrollBar() ? view->VertScrollBar()->Width() : 0;
    view->SetSize(c.ClientWidth + bar, 400);
    // The expected lefts hold for exactly this client width, so a mismatch here stops the test
    // before it reports misleading positions.
    ASSERT_EQ(view->GetClientSize().X, c.ClientWidth);
    for (int32_t i = 0; i < c.Count; ++i) {
      EXPECT_EQ(PlacedAt(i).X, c.Lefts[static_cast<size_t>(i)]) << "item " << i;
      EXPECT_EQ(PlacedAt(i).Y, c.Tops[static_cast<size_t>(i)]) << "item " << i;
      EXPECT_TRUE(view->Placement(i)->IsVisible()) << "item " << i;
    }
  }
}

// Two items of unequal size show that rows take their height from their own item: the second row
// starts at 80 + 4 = 84 and ends at 84 + 70 = 154.
TEST_F(VirtualListView, NarrowClientGivesEveryItemARowOfItsOwnSize) {
  MakeView(60, 400, true, 0);
  AddItem(0, {100, 80});
  AddItem(1, {120, 70});
  EXPECT_EQ(view->GetItemRect(0), (TRect{0, 0, 100, 80}));
  // A row that holds no item takes the item with its own size.
  EXPECT_EQ(view->GetItemRect(1), (TRect{0, 84, 120, 154}));
  // The wrapped layout counts a spacing after the last row as well, 154 + 4 = 158, while the width
  // is that of the widest item.
  EXPECT_EQ(view->ContentControl()->Height(), 158);
  EXPECT_EQ(view->ContentControl()->Width(), 120);
}

// In one row an item's rectangle includes the gap after it and spans the whole client height, not
// the item's 80 pixels. The last item has no gap after it, so it is 100 wide instead of 104.
TEST_F(VirtualListView, OneRowRunsAlongTheClientHeightAndScrollsHorizontally) {
  MakeView(300, 200, false, 5);
  ASSERT_NE(view->HorzScrollBar(), nullptr);
  EXPECT_EQ(view->VertScrollBar(), nullptr);
  const int32_t client = view->GetClientSize().Y;
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(view->GetItemRect(i), (TRect{i * 104, 0, i * 104 + (i < 4 ? 104 : 100), client}));
  // No spacing follows the last item here, unlike the height of wrapped rows: 500 + 16 = 516.
  EXPECT_EQ(view->ContentControl()->Width(), 5 * 100 + 4 * 4);
  EXPECT_TRUE(view->HorzScrollBar()->IsEnabled());
  // The bar's change moves the content.
  view->HorzScrollBar()->SetParams(1, view->HorzScrollBar()->PageSize);
  TPoint at;
  view->ContentControl()->GetPosition(at);
  // A bar position of 1 means the content is moved by its full overflow, 516 - 300 = 216 pixels to
  // the left.
  EXPECT_EQ(at.X, -(516 - 300));
}

// A plain or Ctrl click sets the anchor from which later Shift clicks measure their range; a Shift
// click moves the focus but leaves the anchor.
TEST_F(VirtualListView, ClicksFollowTheShiftAndCtrlRules) {
  struct Step {
    int32_t Index;
    uint8_t Keys;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    const char* Selected;
    int32_t Focused;
  };
  // In the last case Shift selects 0 to 2, then Ctrl takes 1 out and leaves the focus on it,
  // unselected. Ctrl+Shift on 2 gives the range 1 to 2 the state of that focused item, so both are
  // cleared and 0 remains. In the case before it the focused item 5 is selected, so 5 to 7 are
  // added to 1.
  const Case cases[] = {
      {"plain", {{1, 0}, {3, 0}}, "3", 3},
      {"shift range from the anchor", {{1, 0}, {4, ssShift}}, "1,2,3,4", 4},
      {"shift range backwards, anchor kept", {{3, 0}, {5, ssShift}, {1, ssShift}}, "1,2,3", 1},
      {"ctrl toggles", {{1, 0}, {3, ssCtrl}, {5, ssCtrl}, {3, ssCtrl}}, "1,5", 3},
      {"ctrl+shift adds the range in the focused state", {{1, 0}, {5, ssCtrl}, {7, ssCtrl | ssShift}}, "1,5,6,7", 7},
      {"ctrl+shift with an unselected focus clears the range",
       {{0, 0}, {2, ssShift}, {1, ssCtrl}, {2, ssCtrl | ssShift}},
       "0",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeView(900, 300, true, 8);
    for (const Step& s : c.Steps) Click(s.Index, s.Keys);
    EXPECT_EQ(Selection(), c.Selected);
    EXPECT_EQ(view->FocusedIndex(), c.Focused);
    EXPECT_EQ(view->Action(), lvaNone);
  }
}

// A press on an item that is already selected may be the start of a drag of the whole selection,
// so reducing it to that one item has to wait until the button comes up without a drag.
TEST_F(VirtualListView, PressOnASelectedItemKeepsTheSelectionUntilRelease) {
  MakeView(900, 300, true, 6);
  Click(1);
  Click(3, ssShift);
  ASSERT_EQ(Selection(), "1,2,3");
  Input(kMouseDown, Centre(2), ssLeft, kButtonLeft);
  EXPECT_EQ(Selection(), "1,2,3") << "the click waits for the release";
  Input(kMouseUp, Centre(2), 0, kButtonLeft);
  EXPECT_EQ(Selection(), "2");
  // A right press on a selected item keeps the selection, on an unselected one selects it alone,
  // on empty space clears it.
  Click(4, ssShift);
  // The release made 2 the anchor, so the Shift click on 4 selects 2 to 4.
  ASSERT_EQ(Selection(), "2,3,4");
  Input(kMouseDown, Centre(3), ssRight, kButtonRight);
  Input(kMouseUp, Centre(3), 0, kButtonRight);
  EXPECT_EQ(Selection(), "2,3,4");
  Input(kMouseDown, Centre(0), ssRight, kButtonRight);
  Input(kMouseUp, Centre(0), 0, kButtonRight);
  EXPECT_EQ(Selection(), "0");
  // Six items fill one row that is 80 high, so a point at 250 down meets none of them.
  Input(kMouseDown, TPoint{800, 250}, ssRight, kButtonRight);
  Input(kMouseUp, TPoint{800, 250}, 0, kButtonRight);
  EXPECT_EQ(Selection(), "");
}

// The band works against a copy of the selection taken at the press. That copy is what Escape or a
// right press brings back, and what a Ctrl band toggles.
TEST_F(VirtualListView, RubberBandSelectsWhatItMeetsAndEscapeRestoresThePressTimeSelection) {
  MakeView(450, 300, true, 8);  // two rows of four
  Click(7);
  ASSERT_EQ(Selection(), "7");
  // From the gap below the first row's second item to the middle of the second row's third.
  const TPoint from{Centre(1).X, 82}, to = Centre(6);
  Input(kMouseDown, from, ssLeft, kButtonLeft);
  EXPECT_EQ(Selection(), "") << "a plain press on empty space clears";
  // Two pixels are still a click with an unsteady hand, so no band may appear yet.
  Input(kMouseMove, TPoint{from.X + 2, from.Y + 2}, ssLeft);
  EXPECT_EQ(view->Action(), lvaPressed) << "below the drag threshold";
  Input(kMouseMove, to, ssLeft);
  ASSERT_EQ(view->Action(), lvaSelection);
  ASSERT_NE(view->RubberBand(), nullptr);
  EXPECT_EQ(view->RubberBand()->Name, "MouseSelection");
  // The band starts at 82, between the first row's bottom at 80 and the second row's top at 84, so
  // it touches items 5 and 6 but none of the row above.
  EXPECT_EQ(Selection(), "5,6");
  Key(p::VK_ESCAPE);
  EXPECT_EQ(Selection(), "7") << "the selection of the press";
  EXPECT_EQ(view->RubberBand(), nullptr);
  EXPECT_EQ(view->Action(), lvaNone);
  // The release that follows Escape must not count as a click on item 6, which lies under the
  // pointer.
  Input(kMouseUp, to, 0, kButtonLeft);
  EXPECT_EQ(Selection(), "7");

  // Released, the band keeps its selection; with Ctrl it toggles against the saved one.
  Input(kMouseDown, from, ssLeft | ssCtrl, kButtonLeft);
  // The saved selection is 7 alone; the band toggles 5 and 6 against it and both are added.
  Input(kMouseMove, to, ssLeft | ssCtrl);
  EXPECT_EQ(Selection(), "5,6,7");
  Input(kMouseUp, to, ssCtrl, kButtonLeft);
  EXPECT_EQ(Selection(), "5,6,7");
  // The same band again, now against a saved 5, 6 and 7: toggling takes 5 and 6 out and leaves 7.
  Input(kMouseDown, from, ssLeft | ssCtrl, kButtonLeft);
  Input(kMouseMove, to, ssLeft | ssCtrl);
  EXPECT_EQ(Selection(), "7");
  // A right press ends the band restoring the selection, too.
  Input(kMouseDown, to, ssLeft | ssCtrl | ssRight, kButtonRight);
  EXPECT_EQ(Selection(), "5,6,7");
  EXPECT_EQ(view->RubberBand(), nullptr);
}

// The threshold is reached at exactly 5 pixels: a move of 4 leaves the press pending. A Ctrl press
// on the unselected item 4 must select it before the drag begins, or the dragged item would be
// missing from its own drag.
TEST_F(VirtualListView, PressedItemDraggedFiveOrMorePixelsStartsADragOfTheWholeSelection) {
  MakeView(900, 300, true, 6);
  Click(1);
  Click(2, ssCtrl);
  Input(kMouseDown, Centre(4), ssLeft | ssCtrl, kButtonLeft);
  Input(kMouseMove, TPoint{Centre(4).X + 4, Centre(4).Y}, ssLeft | ssCtrl);
  EXPECT_EQ(view->Action(), lvaPressed);
  Input(kMouseMove, TPoint{Centre(4).X + 5, Centre(4).Y}, ssLeft | ssCtrl);
  EXPECT_EQ(view->Action(), lvaDragging);
  EXPECT_EQ(Selection(), "1,2,4") << "a Ctrl press dragged at once joins the others";
  Input(kMouseUp, TPoint{Centre(4).X + 5, Centre(4).Y}, ssCtrl, kButtonLeft);
  EXPECT_EQ(view->Action(), lvaNone);
}

// The number of steps in a record gives the direction but not the distance: -1 and -3 both move
// from 208 to 312, one item of 104. With Ctrl or Shift held the view stays at 208.
TEST_F(VirtualListView, WheelScrollsOneItemPerRecordInOneRowAndIgnoresModifiers) {
  struct Case {
    int32_t Steps;
    uint8_t Keys;
    int32_t Offset;  // content offset after one record from 2 items in
  };
  const Case cases[] = {{-1, 0, -312}, {-3, 0, -312},      {1, 0, -104},
                        {5, 0, -104},  {-1, ssCtrl, -208}, {-1, ssShift, -208}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Steps << " steps, keys " << int(c.Keys));
    MakeView(300, 200, false, 20);
    TFrameScrollBar* bar = view->HorzScrollBar();
    // The bar's position is a fraction of the overflow, not pixels. Twenty items are 2076 wide, so
    // the overflow is 1776 and 208 / 1776 puts the view two items in.
    const double range = view->ContentControl()->Width() - view->GetClientSize().X;
    bar->SetParams(static_cast<float>(208 / range), bar->PageSize);
    ASSERT_EQ(view->ContentControl()->Frame()->Position().X, -208);
    Input(kMouseWheel, Centre(2), c.Keys, c.Steps);
    EXPECT_EQ(view->ContentControl()->Frame()->Position().X, c.Offset);
  }
}

TEST_F(VirtualListView, ScrollIntoViewTakesTimeByDistance) {
  struct Case {
    int32_t Distance;
    int32_t Duration;
  };
  // These durations fit a fifth of the distance in pixels, capped at 300: 500 gives 100 and 250
  // gives 50, while 2000 would give 400 and is cut to 300.
  const Case cases[] = {{5000, 300}, {500, 100}, {2000, 300}, {250, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Distance);
    // One row of 6236 pixels in a client 300 wide.
    MakeView(300, 200, false, 60);
    const int32_t client = view->GetClientSize().X;
    const double range = view->ContentControl()->Width() - client;
    // The rectangle's right edge lies at the distance plus the client width, so bringing it to the
    // right edge of the client moves the content by exactly that distance.
    view->ScrollRectIntoView(TRect{c.Distance + client - 100, 0, c.Distance + client, 10});
    ASSERT_NE(view->AutoScroll(), nullptr);
    EXPECT_EQ(view->AutoScroll()->Duration(), c.Duration);
    EXPECT_TRUE(view->IsAnimating());
    // Stopping 20 short of the duration catches the scroll under way; the later run of 60 leaves
    // room for the last frame to come late.
    Run(c.Duration - 20);
    EXPECT_TRUE(view->IsAnimating()) << "still on its way";
    const int32_t before = -view->ContentControl()->Frame()->Position().X;
    EXPECT_GT(before, 0);
    EXPECT_LT(before, c.Distance);
    Run(60);
    EXPECT_FALSE(view->IsAnimating());
    EXPECT_EQ(-view->ContentControl()->Frame()->Position().X, c.Distance);
    // The bar has to follow the animated content, or the next use of it would start from an old
    // position.
    EXPECT_NEAR(view->HorzScrollBar()->Position, c.Distance / range, 1e-4);
  }
}

// The view moves as little as it must: going forward the item's right edge meets the client's
// right edge, going back its left edge meets the client's left edge.
TEST_F(VirtualListView, FocusingAFarItemScrollsItIntoViewAndKeyboardFocusWithoutAnimationJumps) {
  MakeView(300, 200, false, 60);
  view->SetFocusedIndex(50);
  ASSERT_NE(view->AutoScroll(), nullptr);
  // The distance is 5304 - 300 = 5004, which takes the longest scroll time of 300, so 400 is
  // enough to finish.
  Run(400);
  const int32_t client = view->GetClientSize().X;
  EXPECT_EQ(-view->ContentControl()->Frame()->Position().X, view->GetItemRect(50).Right - client);
  view->SetFocusedIndexEx(2, true, false);
  EXPECT_FALSE(view->IsAnimating());
  // Item 2 starts at 2 x 104 = 208, and the view is there at once, with no time run.
  EXPECT_EQ(-view->ContentControl()->Frame()->Position().X, 208);
}

// The two ends are treated differently. Being near the top, at 15, does not scroll; the pointer
// has to pass the edge. At the bottom 385 is enough, being within 30 of 400.
TEST_F(VirtualListView, RubberBandScrollsOnlyPastTheStartEdgesOrNearTheEndEdges) {
  struct Case {
    const char* Name;
    TPoint At;          // pointer in the view
    int32_t Direction;  // 0 none, -1 toward the start, 1 toward the end
  };
  // A 600 x 400 view with rows that scroll vertically, scrolled halfway.
  const Case cases[] = {
      {"left band far from the other edges", {15, 150}, 0},
      {"top band far from the other edges", {200, 15}, 0},
      {"past the top edge", {200, -5}, -1},
      {"past the left edge, with no horizontal bar", {-5, 150}, 0},
      {"within 30 of the bottom", {200, 385}, 1},
      {"middle", {200, 200}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeView(600, 400, true, 60);
    TFrameScrollBar* bar = view->VertScrollBar();
    bar->SetParams(0.5f, bar->PageSize);
    const float start = bar->Position;
    // The strip beside the last column holds no item, so the press begins a band and not an item
    // drag.
    Input(kMouseDown, TPoint{view->GetClientSize().X - 2, 200}, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{300, 200}, ssLeft);
    ASSERT_EQ(view->Action(), lvaSelection);
    Input(kMouseMove, c.At, ssLeft);
    if (c.Direction == 0) {
      EXPECT_EQ(view->AutoScroll(), nullptr);
    } else {
      ASSERT_NE(view->AutoScroll(), nullptr);
      // The target is the end of the bar's range, 0 or 1, and not a point one page on: the scroll
      // runs until it arrives or is stopped.
      EXPECT_EQ(view->AutoScroll()->TargetOf(1), c.Direction < 0 ? 0.0f : 1.0f);
      Run(100);
      EXPECT_TRUE(c.Direction < 0 ? bar->Position < start : bar->Position > start);
    }
    // The release must stop the scroll too, or the view would go on moving with no button held.
    Input(kMouseUp, c.At, 0, kButtonLeft);
    EXPECT_EQ(view->AutoScroll(), nullptr);
  }
}

// Three bands of 10 pixels lie inside each edge, and each band further in takes three times as
// long per page: 300, 900, 2700. At 30 the pointer is out of the bands and nothing starts.
TEST_F(VirtualListView, AutoScrollBandsSetTheTimePerPage) {
  MakeView(600, 400, true, 60);
  TFrameScrollBar* bar = view->VertScrollBar();
  bar->SetParams(0.5f, bar->PageSize);
  struct Case {
    int32_t Y;
    int32_t PerPage;
  };
  const int32_t h = view->GetClientSize().Y;
  const Case cases[] = {{5, 300}, {10, 300},    {15, 900},     {25, 2700},
                        {30, 0},  {h - 5, 300}, {h - 15, 900}, {h - 25, 2700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Y);
    view->StartAutoScroll(TPoint{300, c.Y});
    if (c.PerPage == 0) {
      EXPECT_EQ(view->AutoScroll(), nullptr);
      continue;
    }
    ASSERT_NE(view->AutoScroll(), nullptr);
    // From the middle, half the range is left, and dividing by the page size turns it into pages.
    // With a page of 0.1, for example, that is 5 pages, so the band of 300 takes 1500.
    EXPECT_EQ(view->AutoScroll()->Duration(), static_cast<int32_t>(std::lround(0.5 * c.PerPage / bar->PageSize)));
    // Stopped here so that a scroll left from one row of the table can't be taken for the next
    // row's result, above all where none is expected.
    view->StopAutoScroll();
  }
}

// All cases start from a click on item 1, which sets focus, selection and anchor. Down adds a row
// of four, so 1 goes to 5 and then 9; a further Down stays on 9, the last of ten. With Shift,
// Right and Down lead to 6 and select everything from the anchor 1.
TEST_F(VirtualListView, KeysMoveTheFocusAndTheSelection) {
  struct Step {
    uint16_t Key;
    uint8_t Keys;
  };
  struct Case {
    const char* Name;
    std::vector<Step> Steps;
    int32_t Focused;
    const char* Selected;
  };
  // Rows of four (items 100 wide in 450 pixels less the bar).
  const Case cases[] = {
      {"right", {{p::VK_RIGHT, 0}, {p::VK_RIGHT, 0}}, 3, "3"},
      {"down a row", {{p::VK_DOWN, 0}}, 5, "5"},
      {"up from the first row goes to 0", {{p::VK_UP, 0}, {p::VK_UP, 0}}, 0, "0"},
      {"down past the last row goes to the last", {{p::VK_DOWN, 0}, {p::VK_DOWN, 0}, {p::VK_DOWN, 0}}, 9, "9"},
      {"shift extends from the anchor",
       {{p::VK_SHIFT, ssShift}, {p::VK_RIGHT, ssShift}, {p::VK_DOWN, ssShift}},
       6,
       "1,2,3,4,5,6"},
      {"ctrl moves only the focus", {{p::VK_RIGHT, ssCtrl}, {p::VK_RIGHT, ssCtrl}}, 3, "1"},
      {"ctrl+space toggles", {{p::VK_RIGHT, ssCtrl}, {p::VK_SPACE, ssCtrl}}, 2, "1,2"},
      {"home and end", {{p::VK_END, 0}, {p::VK_HOME, 0}}, 0, "0"},
      {"left at 0 stays", {{p::VK_HOME, 0}, {p::VK_LEFT, 0}}, 0, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeView(450, 600, true, 10);
    Click(1);
    // Key reports whether the view used the key. Shift pressed alone is exempt, since it need not
    // be handled by itself.
    for (const Step& s : c.Steps) EXPECT_TRUE(Key(s.Key, s.Keys) || s.Key == p::VK_SHIFT) << s.Key;
    EXPECT_EQ(view->FocusedIndex(), c.Focused);
    EXPECT_EQ(Selection(), c.Selected);
  }
  // Escape and other keys are left to others.
  EXPECT_FALSE(Key(p::VK_ESCAPE));
  EXPECT_FALSE(Key('A'));
}

// The expected item is looked up from the layout, one client height below the top of item 1, so
// the check doesn't depend on how many columns fit.
TEST_F(VirtualListView, PageDownMovesByTheClientHeightAndPastTheEndToTheLast) {
  MakeView(420, 200, true, 40);  // rows of four, 84 high; 200 - bar of client
  Click(1);
  Key(p::VK_NEXT);
  const TRect from = view->GetItemRect(1);
  const int32_t expected = view->ItemIndexAt(TPoint{(from.Left + from.Right) / 2, from.Top + view->GetClientSize().Y});
  EXPECT_EQ(view->FocusedIndex(), expected);
  EXPECT_GT(expected, 4);
  // Twenty presses are more than the rows there are, so the focus has to stop at the last item,
  // and going back at the first, instead of running out of range.
  for (int32_t i = 0; i < 20; ++i) Key(p::VK_NEXT);
  EXPECT_EQ(view->FocusedIndex(), 39);
  for (int32_t i = 0; i < 20; ++i) Key(p::VK_PRIOR);
  EXPECT_EQ(view->FocusedIndex(), 0);
}

// Paging forward measures from an item's left edge and paging back from its right edge. From 0, 0
// + 300 falls in item 2 (208 to 312); from 2, 208 + 300 = 508 falls in item 4. Back from 4, 520 -
// 300 = 220 is item 2 again, and 312 - 300 = 12 is item 0. Past the start the focus stays on 0.
TEST_F(VirtualListView, InOneRowUpAndDownPageByTheClientWidth) {
  MakeView(300, 200, false, 30);  // items of 104 in a client of 300
  Click(0);
  struct Case {
    uint16_t Key;
    int32_t Focused;
  };
  // From item a: its far or near edge moved by the client width, the item there.
  const Case cases[] = {{p::VK_DOWN, 2}, {p::VK_NEXT, 4}, {p::VK_UP, 2}, {p::VK_PRIOR, 0}, {p::VK_UP, 0}};
  for (const Case& c : cases) {
    EXPECT_TRUE(Key(c.Key));
    EXPECT_EQ(view->FocusedIndex(), c.Focused) << c.Key;
    EXPECT_EQ(Selection(), std::to_string(c.Focused));
  }
}

// Removing a control and inserting it again within one update counts as a move: it glides from its
// old place, whereas a control that is new to the list has no old place to start from.
TEST_F(VirtualListView, NewOrderGlidesOverTheUpdateTimeAndNewItemsAppearInPlace) {
  MakeView(900, 300, false, 4);
  TFrameControl* first = view->Items(0);
  view->BeginUpdate();
  // False keeps the control alive, because it goes back into the list on the next line.
  view->Delete(0, false);
  // Three items are left after the removal, so index 3 appends it; the item added at 0 afterwards
  // pushes it on to 4.
  TVirtualSelection* moved = view->InsertItem(3, first);
  EXPECT_EQ(moved, view->Selections(3));
  test::TTestPanel* added = AddItem(0, {100, 80});
  view->EndUpdate(300);
  ASSERT_EQ(view->Count(), 5);
  EXPECT_EQ(view->IndexOf(first), 4);
  EXPECT_EQ(PlacedAt(0), (TPoint{0, 0})) << "a new item is put in place at once";
  EXPECT_TRUE(view->Placement(0)->IsVisible());
  EXPECT_EQ(view->Items(0), added);
  EXPECT_TRUE(view->IsAnimating());
  // The old first item starts where it was and runs linearly to 4 x 104.
  EXPECT_EQ(PlacedAt(4), (TPoint{0, 0}));
  Run(150);
  // Half of the 300 has passed, so it stands near half of 416; the tolerance allows for the frame
  // steps.
  EXPECT_NEAR(PlacedAt(4).X, 208, 8);
  EXPECT_NEAR(PlacedAt(1).X, 104, 1) << "was item 1 at 104, stays";
  Run(200);
  EXPECT_EQ(PlacedAt(4), (TPoint{416, 0}));
  EXPECT_FALSE(view->IsAnimating());
}

TEST_F(VirtualListView, DeleteClearAndDestroyedItemsLeaveTheList) {
  MakeView(900, 300, false, 4);
  TFrameControl* third = view->Items(2);
  view->Delete(1, true);
  ASSERT_EQ(view->Count(), 3);
  EXPECT_EQ(view->Items(1), third);
  // Outside an update the remaining items close up at once, with no glide.
  EXPECT_EQ(PlacedAt(1), (TPoint{104, 0}));
  // Freeing a control directly, without asking the list, must take it out as well, or the list
  // would keep a pointer to a destroyed item.
  third->Free();
  ASSERT_EQ(view->Count(), 2);
  EXPECT_EQ(PlacedAt(1), (TPoint{104, 0}));
  // Indices out of range are ignored by the calls that change something and answered with null or
  // an empty rectangle by those that ask.
  view->Delete(7, true);
  view->SetSelected(9, true);
  EXPECT_EQ(view->Items(-1), nullptr);
  EXPECT_TRUE(IsEmptyRect(view->GetItemRect(5)));
  view->Clear();
  EXPECT_EQ(view->Count(), 0);
  EXPECT_EQ(view->ContentControl()->Width(), 0);
  EXPECT_EQ(view->FocusedIndex(), -1);
}

// The insert place switches at the middle of an item: 30 across item 0 gives 0, while 70 gives 1.
// Beyond the last item both the index and the insert place are the count, 3.
TEST_F(VirtualListView, HitTestsFindItemsPartsAndInsertPlaces) {
  MakeView(900, 300, false, 3);
  struct Case {
    TPoint At;
    int32_t Index;
    int32_t Part;
    int32_t Insert;
  };
  const Case cases[] = {
      {{2, 40}, 0, 0, 0},       {{30, 40}, 0, 1, 0},  {{70, 40}, 0, 2, 1},
      {{102, 40}, 3 - 2, 0, 1}, {{180, 40}, 1, 2, 2}, {{600, 40}, 3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.At.X);
    // Starts at a value that no case expects, so a call that fails to set the part is noticed.
    int32_t part = -1;
    const int32_t index = view->ItemAtPoint(c.At, part);
    if (c.Index == 1 && c.At.X == 102) {
      // In the gap: no item holds it, so the insert place answers.
      EXPECT_EQ(part, 0);
      EXPECT_EQ(index, 1);
    } else {
      EXPECT_EQ(index, c.Index);
      EXPECT_EQ(part, c.Part);
    }
    EXPECT_EQ(view->InsertIndexAt(c.At), c.Insert);
  }
  // At 102, between two items, the lookups differ on purpose: this one goes by the rectangle of 0
  // to 104 that includes the gap, ItemAtPoint answers with the next item, and ItemControlAt needs
  // a point on the control itself.
  EXPECT_EQ(view->ItemIndexAt(TPoint{102, 40}), 0) << "the gap after an item belongs to it";
  EXPECT_EQ(view->ItemControlAt(TPoint{102, 40}), nullptr);
  EXPECT_EQ(view->ItemControlAt(TPoint{50, 40}), view->Items(0));
}

// With multiple selection off a Shift click acts like a plain one, but Ctrl can still clear the
// one selected item.
TEST_F(VirtualListView, SingleSelectionKeepsOneItem) {
  MakeView(900, 300, true, 5);
  view->SetMultiSelect(false);
  Click(1);
  Click(3, ssShift);
  EXPECT_EQ(Selection(), "3");
  Click(3, ssCtrl);
  EXPECT_EQ(Selection(), "");
  view->SetMultiSelect(true);
  Click(0);
  Click(2, ssShift);
  view->SetMultiSelect(false);
  EXPECT_EQ(Selection(), "2") << "only the focused item stays";
}

TEST_F(VirtualListView, ItemsFarOutOfSightAreHiddenUntilScrolledNear) {
  MakeView(300, 200, false, 60);  // a client of 300: a page on either side stays shown
  struct Case {
    double Position;
    std::vector<int32_t> Shown;
    std::vector<int32_t> Hidden;
  };
  // At position 0 the shown stretch reaches to 300 + 300 = 600, so item 5, starting at 520, is in
  // and item 7, starting at 728, is out. At the far end the content is moved by 5936 and the
  // stretch begins at 5636: item 55 at 5720 is in, while item 53 ends before it.
  const Case cases[] = {{0, {0, 2, 5}, {7, 30, 59}}, {1, {59, 57, 55}, {0, 30, 50, 53}}, {0.5, {29, 30, 31}, {0, 59}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Position);
    view->ScrollTo(false, c.Position);
    for (int32_t i : c.Shown) EXPECT_TRUE(view->Placement(i)->IsVisible()) << i;
    for (int32_t i : c.Hidden) EXPECT_FALSE(view->Placement(i)->IsVisible()) << i;
  }
}

// Drags the names of its selected items as a file list and records how the drags end.
class TNamesListView : public TVirtualListView {
 public:
  using TVirtualListView::TVirtualListView;
  // Builds names from the index as a single digit, so it suits lists of up to ten items. The
  // selected items 1 and 3 become item1.jpg and item3.jpg, in list order.
  int32_t FillDragData(TDragDropData* data) override {
    TRef<TStringList> list = MakeRef<TStringList>();
    for (int32_t i = 0; i < Count(); ++i)
      if (IsSelected(i)) list->Add(u"item" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".jpg");
    WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), list.Get());
    return 1;
  }
  // Notes whether a target was under the pointer and how the drag ended, so a second call for the
  // same drag would show up as an extra entry.
  void DoDragDrop(TFrameControl* target, TDragDropData*, TMouseData*, bool cancelled) override {
    Ends.push_back(std::string(target ? "target" : "nil") + (cancelled ? ":cancel" : ":drop"));
  }
  std::vector<std::string> Ends;

 protected:
  // Protected, so code outside the class can't delete a view directly or make one on the stack.
  ~TNamesListView() override = default;
};

TEST_F(VirtualListView, DraggedItemsTravelAsAFileListToADropTarget) {
  struct Case {
    const char* Name;
    bool Escape;
    const char* End;
    std::vector<std::string> Log;
  };
  const Case cases[] = {
      {"dropped", false, "target:drop", {"t:enter", "t:over", "t:drop"}},
      {"escape", true, "target:cancel", {"t:enter", "t:over", "t:cancel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TNamesListView* names = MakeViewOf<TNamesListView>(600, 200, false, 5);
    test::TTestPanel* panel = test::AddPanel(tree->Root, TRect{700, 0, 900, 200}, 0xFF00FF00);
    std::vector<std::string> log;
    New<test::TRecordingTarget>(GetDragDropManager(), panel, "t", &log);
    Click(1);
    Click(3, ssCtrl);
    const TPoint from = Centre(3);
    // A plain press on item 3, already selected, leaves item 1 selected as well, so both names
    // travel.
    Input(kMouseDown, from, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{from.X, from.Y + 5}, ssLeft);
    ASSERT_EQ(view->Action(), lvaDragging);
    ASSERT_TRUE(GetDragDropManager()->Dragging());
    EXPECT_EQ(GetDragDropManager()->Data()->Source(), view);
    EXPECT_EQ(test::NamesIn(GetDragDropManager()->Data()->FindFormat(DragDropFileList, kDragDropKindFiles)),
              (std::vector<std::u16string>{u"item1.jpg", u"item3.jpg"}));
    Input(kMouseMove, TPoint{800, 100}, ssLeft);
    // A second move within the panel is needed: the first one enters the target, and this one
    // gives the over entry in the log.
    Input(kMouseMove, TPoint{810, 100}, ssLeft);
    if (c.Escape) Key(p::VK_ESCAPE);
    // After Escape the drag has already ended, so this release must add no drop to either record.
    Input(kMouseUp, TPoint{810, 100}, 0, kButtonLeft);
    EXPECT_FALSE(GetDragDropManager()->Dragging());
    EXPECT_EQ(names->Ends, (std::vector<std::string>{c.End}));
    EXPECT_EQ(log, c.Log);
    EXPECT_EQ(view->Action(), lvaNone);
    EXPECT_EQ(Selection(), "1,3") << "a drag keeps the selection";
  }
}

TEST_F(VirtualListView, LeavingTheViewEndsTheRubberBandRestoringTheSelection) {
  MakeView(450, 300, true, 8);
  test::TTestPanel* beside = test::AddPanel(tree->Root, TRect{500, 0, 700, 300}, 0xFF00FF00);
  Click(7);
  // Without a button held the pointer passes onto the panel beside the view.
  Input(kMouseMove, TPoint{430, 280});
  Input(kMouseMove, TPoint{600, 100});
  // The panel has seen one move, the one onto it; the move inside the view did not reach it.
  EXPECT_EQ(beside->Mouse.size(), 1u);
  // Onto an item of the view is no leave.
  Input(kMouseDown, TPoint{Centre(1).X, 82}, ssLeft, kButtonLeft);
  Input(kMouseMove, Centre(6), ssLeft);
  ASSERT_EQ(Selection(), "5,6");
  tree->Frame->MouseInput(ssLeft, 600, 100, 0, kMouseMove);
  // The band ends as it does with Escape: the selection returns to 7, as it was at the press, and
  // is not left at 5 and 6.
  view->MouseLeave();
  EXPECT_EQ(view->Action(), lvaNone);
  EXPECT_EQ(Selection(), "7");
  EXPECT_EQ(view->RubberBand(), nullptr);
}

// Begin and end calls are counted. The inner end passes 300 but is not the last, so it neither
// lays out nor animates; the outer end passes 0 and that value decides.
TEST_F(VirtualListView, UpdatesNestAndOneLayoutFollowsTheOutermostEnd) {
  MakeView(450, 300, true, 3);
  test::TEventRecorder* changes = New<test::TEventRecorder>();
  // Recording starts after the view is built, so changes from the set-up are not counted.
  changes->Follow(view, {kCtlChange});
  view->BeginUpdate();
  view->BeginUpdate();
  AddItem(0, {100, 80});
  view->Items(1)->SetSize(150, 80);  // a resized item waits too
  view->EndUpdate(300);
  EXPECT_TRUE(view->IsUpdating());
  EXPECT_TRUE(changes->Codes.empty());
  view->EndUpdate(0);
  EXPECT_FALSE(view->IsUpdating());
  EXPECT_EQ(changes->Codes, (std::vector<int32_t>{kCtlChange})) << "one layout";
  EXPECT_FALSE(view->IsAnimating()) << "the outermost time counts";
  EXPECT_EQ(view->Placement(1)->Width(), 150) << "the placement takes the resized item's size";
  // At least 154, not exactly: the fourth item would need 358 + 4 + 100 = 462 of 450 and wraps, so
  // the first row may share its spare width among its columns.
  EXPECT_GE(view->GetItemRect(2).Left - view->GetItemRect(1).Left, 150 + 4);
  // One end too many must leave the count at 0; below it, the next begin would not hold back the
  // layout.
  view->EndUpdate(0);
  EXPECT_FALSE(view->IsUpdating()) << "never below 0";
  changes->Free();
}

// Sizes under 64 are raised to 64 in both directions. At that size all five items fit one row of
// 450, since 5 x 64 + 4 x 4 = 336, so the preferred height is 64 + 10 = 74; at 100 x 80 the fifth
// wraps and it is 80 + 4 + 80 + 10 = 174.
TEST_F(VirtualListView, ItemSizeHasAMinimumAndGivesThePreferredSize) {
  struct Case {
    bool Vertical;
    TPoint Asked;
    TPoint Size;
    int32_t PreferredWidth;
    int32_t PreferredHeight;  // for a width of 450
  };
  // 5 items; allowance 10; vertical: 4 columns in 450 of 100, so 2 rows.
  const Case cases[] = {
      {true, {100, 80}, {100, 80}, 110, 2 * 80 + 4 + 10},
      {true, {20, 30}, {64, 64}, 74, 1 * 64 + 10},
      {false, {100, 80}, {100, 80}, 500, 80 + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Asked.X << "x" << c.Asked.Y << (c.Vertical ? " rows" : " one row"));
    MakeView(450, 300, c.Vertical, 5);
    view->SetItemSize(c.Asked);
    EXPECT_EQ(view->GetItemSize(), c.Size);
    EXPECT_EQ(view->Items(4)->Width(), c.Size.X) << "every item takes it";
    EXPECT_EQ(view->GetPreferredWidth(), c.PreferredWidth);
    EXPECT_EQ(view->GetPreferredHeight(450), c.PreferredHeight);
  }
}

// The corner point 5,5 is near the top edge but near the left one too, and no scroll starts there,
// while 300,5 does scroll up. At 40 from the top the pointer is already outside the scrolling
// band.
TEST_F(VirtualListView, DropTargetsScrollTheViewOnlyAlongItsAxisNearTheEdges) {
  struct Case {
    TPoint At;
    int32_t Direction;  // 0 none, -1 toward the start, 1 toward the end
  };
  // Rows scrolling vertically, halfway down; the client is 600 less the bar wide.
  const Case cases[] = {{{300, 200}, 0}, {{300, 5}, -1}, {{300, 395}, 1}, {{5, 5}, 0}, {{300, 40}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.At.X << "," << c.At.Y);
    MakeView(600, 400, true, 60);
    view->VertScrollBar()->SetParams(0.5f, view->VertScrollBar()->PageSize);
    TRef<TMouseDataListView> mouse = MakeRef<TMouseDataListView>();
    mouse->ScreenPt = c.At;
    AutoScrollForDrag(view, mouse.Get());
    if (c.Direction == 0) {
      EXPECT_EQ(view->AutoScroll(), nullptr);
    } else {
      ASSERT_NE(view->AutoScroll(), nullptr);
      EXPECT_EQ(view->AutoScroll()->TargetOf(1), c.Direction < 0 ? 0.0f : 1.0f);
    }
  }
}

}  // namespace
}  // namespace slm
