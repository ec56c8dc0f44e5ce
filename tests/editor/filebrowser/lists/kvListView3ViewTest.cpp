#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/lists/ListViewTestSupport3.h"
#include "editor/filebrowser/lists/kvListView3Rules.h"
#include "editor/filebrowser/lists/kvListView3View.h"
#include "platform/window/WindowMessages.h"

namespace slm::kvlistview3 {
namespace {

namespace p = platform;

class FileListView : public test::FileListViewTest {};

TEST_F(FileListView, ItemSizeIsTheBaseSizeTimesTheZoomWithAFloorOfOneFifth) {
  struct Case {
    double Zoom;
    TPoint Expected;
  };
  const Case cases[] = {{1.0, {120, 80}}, {0.5, {60, 40}}, {2.0, {240, 160}}, {0.2, {24, 16}}, {0.1, {24, 16}},
                        {0.0, {24, 16}}};
  Make(600, 400, true, 3);
  for (const Case& c : cases) {
    view->SetZoom(c.Zoom);
    EXPECT_EQ(view->GetItemSize(), c.Expected) << "zoom " << c.Zoom;
    EXPECT_EQ(view->Items(2)->Width(), c.Expected.X) << "items take it, zoom " << c.Zoom;
  }
  // A handler decides alone, and hears the floored zoom.
  double heard = 0;
  view->OnGetItemSize = [&](const TPoint& base, TPoint& size, double zoom) {
    heard = zoom;
    size = TPoint{base.X + 1, 50};
  };
  view->SetZoom(0.1);
  EXPECT_EQ(view->GetItemSize(), (TPoint{121, 50}));
  EXPECT_DOUBLE_EQ(heard, 0.2);
}

TEST_F(FileListView, WrappedRowsHoldColumnsOfTheItemWidthPlusOne) {
  struct Case {
    const char* Name;
    int32_t ClipWidth;
    int32_t Count;
    std::vector<int32_t> Lefts;
    std::vector<int32_t> Tops;
    int32_t ContentHeight;
  };
  // Items 120 x 80, spacing 4; the free width is shared as a gap of its own per column, half of
  // it before the first.
  const Case cases[] = {
      // Exactly three item widths: two columns, and the content height counts two columns too.
      {"three widths", 360, 4, {30, 210, 30, 210}, {0, 0, 84, 84}, 164},
      {"four columns", 488, 5, {1, 123, 245, 367, 1}, {0, 0, 0, 0, 84}, 164},
      // One column is centred.
      {"one column", 200, 2, {40, 40}, {0, 84}, 164},
      // Narrower than an item: one item per row at the left.
      {"narrow", 100, 3, {0, 0, 0}, {0, 84, 168}, 248},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(c.ClipWidth, 600, true, c.Count);
    ASSERT_EQ(view->ClipControl()->Width(), c.ClipWidth);
    EXPECT_EQ(view->ContentControl()->Width(), c.ClipWidth);
    EXPECT_EQ(view->ContentControl()->Height(), c.ContentHeight);
    for (int32_t i = 0; i < c.Count; ++i) {
      EXPECT_EQ(Placed(i), (TPoint{c.Lefts[static_cast<size_t>(i)], c.Tops[static_cast<size_t>(i)]})) << "item " << i;
      EXPECT_EQ(view->Items(i)->Width(), 120) << "item " << i;
    }
  }
}

TEST_F(FileListView, OneRowItemsTouchAndTheRowIsCentredInTheClipArea) {
  Make(300, 190, false, 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Placed(i), (TPoint{i * 120, 55})) << "item " << i;
  // The content width still counts a spacing between them.
  EXPECT_EQ(view->ContentControl()->Width(), 4 * 120 + 3 * 4);
  EXPECT_EQ(view->ContentControl()->Height(), 190);
  ASSERT_NE(view->HorzScrollBar(), nullptr);
  EXPECT_EQ(view->VertScrollBar(), nullptr);
  EXPECT_TRUE(view->HorzScrollBar()->IsEnabled());
  EXPECT_FLOAT_EQ(view->HorzScrollBar()->PageSize, 300.0f / 492);
  // Only the bar of the scrolling axis exists.
  view->SetVerticalLayout(true);
  EXPECT_EQ(view->HorzScrollBar(), nullptr);
  ASSERT_NE(view->VertScrollBar(), nullptr);
  EXPECT_FALSE(view->VertScrollBar()->IsEnabled()) << "everything fits";
  EXPECT_FLOAT_EQ(view->VertScrollBar()->PageSize, 1.0f);
}

TEST_F(FileListView, ClicksFollowTheShiftAndCtrlRules) {
  struct Step {
    int32_t Index;
    uint8_t Keys;
    const char* Expected;
  };
  const Step steps[] = {
      {1, 0, "1"},
      {3, ssShift, "1,2,3"},
      {5, ssCtrl, "1,2,3,5"},
      // The range from the anchor takes the focused item's state.
      {7, ssCtrl | ssShift, "1,2,3,5,6,7"},
      // A press with Shift held keeps the anchor: the range still starts at 5.
      {9, ssShift, "5,6,7,8,9"},
      {2, ssCtrl, "2,5,6,7,8,9"},
      {0, 0, "0"},
  };
  Make(600, 400, true, 12);
  for (const Step& s : steps) {
    Click(s.Index, s.Keys);
    EXPECT_EQ(Selection(), s.Expected) << "click on " << s.Index;
    EXPECT_EQ(view->FocusedIndex(), s.Index) << "click on " << s.Index;
  }
  // A single selection keeps the focused item only.
  view->SetMultiSelect(false);
  Click(4, ssShift);
  EXPECT_EQ(Selection(), "4");
  view->SetMultiSelect(true);
  view->SelectAll();
  EXPECT_EQ(Selection(), "0,1,2,3,4,5,6,7,8,9,10,11");
}

TEST_F(FileListView, PressOnTheEmptyMarginOfAnItemIsEmptySpaceUnlessTheItemIsSelected) {
  struct Case {
    bool Selected;
    TListViewAction Expected;
  };
  const Case cases[] = {{false, lvaSelection}, {true, lvaDragging}};
  for (const Case& c : cases) {
    Make(600, 400, true, 4);
    view->SetSelected(1, c.Selected);
    // The panel is 100 x 70, centred: the item's left 10 pixels are margin.
    const TRect r = view->GetItemRect(1);
    const TPoint margin{r.Left + 3, (r.Top + r.Bottom) / 2};
    Input(kMouseDown, margin, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{margin.X + 8, margin.Y + 8}, ssLeft);
    EXPECT_EQ(view->Action(), c.Expected) << "selected " << c.Selected;
    EXPECT_EQ(view->RubberBand() != nullptr, c.Expected == lvaSelection) << "selected " << c.Selected;
    Input(kMouseUp, TPoint{margin.X + 8, margin.Y + 8}, 0, kButtonLeft);
  }
}

TEST_F(FileListView, EscapeDuringARubberBandRestoresThePressTimeSelection) {
  Make(600, 400, true, 8);
  Click(6);
  const TRect last = view->GetItemRect(7);
  // Below the last row is empty space.
  const TPoint start{last.Right - 2, last.Bottom + 20};
  Input(kMouseDown, start, ssLeft, kButtonLeft);
  EXPECT_EQ(Selection(), "") << "a plain press on empty space clears";
  Input(kMouseMove, Centre(0), ssLeft);
  ASSERT_EQ(view->Action(), lvaSelection);
  EXPECT_EQ(Selection(), "0,1,2,3,4,5,6,7");
  Key(p::VK_ESCAPE);
  EXPECT_EQ(view->Action(), lvaNone);
  EXPECT_EQ(view->RubberBand(), nullptr);
  EXPECT_EQ(Selection(), "6");
}

TEST_F(FileListView, TheWheelScrollsOneItemPerRecordAlongTheRow) {
  Make(300, 190, false, 10);
  TFrameScrollBar* bar = view->HorzScrollBar();
  ASSERT_NE(bar, nullptr);
  const int32_t range = 10 * 120 + 9 * 4 - 300;
  struct Step {
    int32_t Steps;
    uint8_t Keys;
    int32_t Offset;
  };
  // Whatever number of notches a record carries, one item plus a spacing; modifier keys: nothing.
  const Step steps[] = {{-3, 0, -124}, {-1, 0, -248}, {-1, ssCtrl, -248}, {-1, ssShift, -248}, {1, 0, -124}};
  for (const Step& s : steps) {
    Input(kMouseWheel, test::CentreOf(test::ScreenRectOf(view)), s.Keys, s.Steps);
    EXPECT_NEAR(bar->Position * range, -s.Offset, 1) << s.Steps << " keys " << int(s.Keys);
    EXPECT_NEAR(Offset(), s.Offset, 1) << s.Steps << " keys " << int(s.Keys);
  }
}

TEST_F(FileListView, ScrollingIntoViewTakesTheTimeOfItsDistance) {
  // 400 items in 4 columns: 100 rows of 84 pixels.
  Make(488, 400, true, 400);
  struct Case {
    int32_t Distance;
    int32_t Duration;
  };
  // 200 ms for 3000 pixels, at most one and a half times that.
  const Case cases[] = {{3000, 200}, {1500, 100}, {6000, 300}, {300, 20}};
  const TRect clip = test::ScreenRectOf(view->ClipControl());
  for (const Case& c : cases) {
    view->StopAutoScroll();
    SetBarPosition(view->VertScrollBar(), 0);
    ASSERT_EQ(Offset(), 0);
    const int32_t bottom = clip.Bottom + c.Distance;
    view->ScrollRectIntoView(TRect{clip.Left, bottom - 80, clip.Left + 120, bottom});
    ASSERT_NE(view->AutoScroll(), nullptr) << c.Distance;
    EXPECT_EQ(view->AutoScroll()->Duration(), c.Duration) << c.Distance;
    Run(c.Duration + 20);
    EXPECT_NEAR(Offset(), -c.Distance, 1) << c.Distance;
  }
  // Without the animate flag it jumps.
  view->AnimateScrollIntoView = false;
  SetBarPosition(view->VertScrollBar(), 0);
  view->ScrollRectIntoView(TRect{clip.Left, clip.Bottom + 920, clip.Left + 120, clip.Bottom + 1000});
  EXPECT_EQ(view->AutoScroll(), nullptr);
  EXPECT_NEAR(Offset(), -1000, 1);
}

TEST_F(FileListView, KeyboardFocusingJumpsAndAClickScrollsWithinSeventyFiveMs) {
  Make(488, 400, true, 400);
  Key(p::VK_END);
  EXPECT_EQ(view->AutoScroll(), nullptr) << "no animation";
  EXPECT_EQ(view->FocusedIndex(), 399);
  EXPECT_FLOAT_EQ(view->VertScrollBar()->Position, 1.0f);
  Key(p::VK_HOME);
  EXPECT_EQ(view->AutoScroll(), nullptr);
  EXPECT_EQ(Offset(), 0);
  // Row 4 sticks out of the clip area's bottom; a click brings it in.
  const TRect clip = test::ScreenRectOf(view->ClipControl());
  const TPoint at{Centre(16).X, clip.Bottom - 5};
  Input(kMouseDown, at, ssLeft, kButtonLeft);
  Input(kMouseUp, at, 0, kButtonLeft);
  EXPECT_EQ(view->FocusedIndex(), 16);
  if (view->AutoScroll()) {
    EXPECT_LE(view->AutoScroll()->Duration(), 75);
  }
  Run(75);
  const TRect item = view->GetItemRect(16);
  EXPECT_LE(item.Bottom, clip.Bottom);
  EXPECT_GE(item.Top, clip.Top);
}

TEST_F(FileListView, KeysMoveTheFocusByTheTable) {
  struct Case {
    const char* Name;
    uint16_t Key;
    uint8_t Keys;
    int32_t From;
    int32_t Focus;
    const char* Selection;
    bool Vertical = true;
  };
  // 12 items in 4 columns, 3 rows, all in sight.
  const Case cases[] = {
      {"down a row", p::VK_DOWN, 0, 1, 5, "5"},
      {"up from the first row stays", p::VK_UP, 0, 1, 1, "1"},
      {"down from the last row stays", p::VK_DOWN, 0, 9, 9, "9"},
      {"up a row", p::VK_UP, 0, 9, 5, "5"},
      {"right", p::VK_RIGHT, 0, 5, 6, "6"},
      {"left at the start", p::VK_LEFT, 0, 0, 0, "0"},
      {"end", p::VK_END, 0, 2, 11, "11"},
      {"home", p::VK_HOME, 0, 6, 0, "0"},
      {"page down past the end", p::VK_NEXT, 0, 1, 11, "11"},
      {"page up before the start", p::VK_PRIOR, 0, 10, 0, "0"},
      {"ctrl moves the focus only", p::VK_RIGHT, ssCtrl, 5, 6, "5"},
      {"shift selects the range", p::VK_DOWN, ssShift, 1, 5, "1,2,3,4,5"},
      {"ctrl space toggles", p::VK_SPACE, ssCtrl, 5, 5, ""},
      // One row 300 wide: Up and Down page by the clip width from the focused item's centre.
      {"one row: down pages", p::VK_DOWN, 0, 0, 2, "2", false},
      {"one row: up pages", p::VK_UP, 0, 5, 2, "2", false},
      {"one row: page down", p::VK_NEXT, 0, 4, 6, "6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Vertical)
      Make(488, 400, true, 12);
    else
      Make(300, 190, false, 12);
    view->SetFocusedIndex(c.From);
    view->SelectByClick(c.From, 0);
    // As on a keyboard, Shift goes down first and sets the anchor.
    if (c.Keys & ssShift) Key(p::VK_SHIFT, ssShift);
    ASSERT_TRUE(Key(c.Key, c.Keys));
    EXPECT_EQ(view->FocusedIndex(), c.Focus);
    EXPECT_EQ(Selection(), c.Selection);
  }
}

TEST_F(FileListView, HitTestsFollowTheRows) {
  Make(488, 400, true, 6);
  TPoint origin;
  view->ContentControl()->ClientToScreen(0, 0, origin);
  struct Case {
    TPoint At;  // container coordinates
    int32_t Index;
  };
  const Case cases[] = {
      {{0, 0}, -1},      // on the top edge
      {{60, 40}, 0},     // left of every item's left edge but the first's
      {{130, 10}, 1},    // item 1 starts at 123
      {{480, 10}, 3},    // the row's last
      {{200, 100}, 5},   // second row
      {{480, 100}, 5},   // the row's last existing item
      {{60, 200}, 6},    // below the last row: the count
  };
  for (const Case& c : cases)
    EXPECT_EQ(view->IndexAtPoint(TPoint{origin.X + c.At.X, origin.Y + c.At.Y}), c.Index) << c.At.X << "," << c.At.Y;
  // Parts: near an edge, left half, right half; past the items the count.
  int32_t part = -1;
  EXPECT_EQ(view->ItemAtPoint(TPoint{origin.X + 125, origin.Y + 10}, part), 1);
  EXPECT_EQ(part, 0);
  EXPECT_EQ(view->ItemAtPoint(TPoint{origin.X + 150, origin.Y + 10}, part), 1);
  EXPECT_EQ(part, 1);
  EXPECT_EQ(view->ItemAtPoint(TPoint{origin.X + 200, origin.Y + 10}, part), 1);
  EXPECT_EQ(part, 2);
  // ItemAt with content only: the panel, not the margin, of an unselected item.
  const TRect r = view->GetItemRect(2);
  EXPECT_EQ(view->ItemAt(TPoint{r.Left + 60, r.Top + 40}, true), view->Items(2));
  EXPECT_EQ(view->ItemAt(TPoint{r.Left + 3, r.Top + 40}, true), nullptr);
  EXPECT_EQ(view->ItemAt(TPoint{r.Left + 3, r.Top + 40}, false), view->Items(2));
}

TEST_F(FileListView, ItemsFreedElsewhereLeaveTheListAndMovesKeepTheirFrames) {
  Make(488, 400, true, 5);
  TListViewItem* second = view->Items(1);
  TListViewItem* fourth = view->Items(3);
  fourth->MoveTo(0);
  EXPECT_EQ(view->IndexOf(fourth), 0);
  EXPECT_EQ(Placed(0), (TPoint{1, 0}));
  EXPECT_EQ(view->IndexOf(second), 2);
  second->Free();
  EXPECT_EQ(view->Count(), 4);
  EXPECT_EQ(view->IndexOf(second), -1);
  EXPECT_EQ(Placed(2), (TPoint{245, 0})) << "laid out again";
  // Content freed elsewhere is forgotten by its item.
  view->Items(0)->Content()->Free();
  EXPECT_EQ(view->Items(0)->Content(), nullptr);
  view->Clear();
  EXPECT_EQ(view->Count(), 0);
  EXPECT_EQ(view->ContentControl()->Height(), 0);
}

TEST_F(FileListView, TheTimeOfABatchGlidesItemsOnRefreshTicks) {
  Make(488, 400, true, 5);
  const TPoint start = Placed(4);
  view->BeginUpdate();
  view->SetItemSize(TPoint{60, 40});
  view->EndUpdate(200);
  EXPECT_EQ(Placed(4), start) << "nothing jumps";
  // Eight columns of 60 now: item 4 goes up into the first row.
  const int32_t columns = 488 / 61;
  const double extra = (488 - columns * 60) / static_cast<double>(columns);
  const TPoint target{RoundToInt(RoundToInt(extra / 2) + 4 * (60 + extra)), 0};
  Run(100);
  EXPECT_NEAR(Placed(4).X, (start.X + target.X) / 2, 12);
  EXPECT_NEAR(Placed(4).Y, (start.Y + target.Y) / 2, 12);
  Run(120);
  EXPECT_EQ(Placed(4), target);
}

TEST_F(FileListView, PointersNearTheClipEdgesScrollByBandsDuringARubberBandOrADrag) {
  struct Case {
    const char* Name;
    bool Drag;
    TPoint At;        // against the clip area's left and bottom edges
    int32_t Factor;   // times the 300 ms per page; 0: no scrolling
  };
  // Clip area 488 x 400: its inner part, 30 pixels from every edge, is quiet.
  const Case cases[] = {
      {"quiet inside", false, {200, -100}, 0},
      {"outer band", false, {200, -5}, 1},
      {"middle band", false, {200, -15}, 3},
      {"inner band", false, {200, -25}, 9},
      {"below the view", false, {200, 60}, 1},
      {"left band, no band along the axis", false, {10, -200}, 0},
      {"drag in the outer band", true, {200, -5}, 1},
      {"drag below the clip area", true, {200, 5}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Make(488, 400, true, 400);
    const TRect clip = test::ScreenRectOf(view->ClipControl());
    // A drag starts on a selected item's panel, a rubber band on an unselected item's margin.
    TPoint press{clip.Left + 4, clip.Top + 40};
    if (c.Drag) {
      view->SetSelected(1, true);
      press = Centre(1);
    }
    Input(kMouseDown, press, ssLeft, kButtonLeft);
    Input(kMouseMove, TPoint{press.X + 10, press.Y + 10}, ssLeft);
    ASSERT_EQ(view->Action(), c.Drag ? lvaDragging : lvaSelection);
    Input(kMouseMove, TPoint{clip.Left + c.At.X, clip.Bottom + c.At.Y}, ssLeft);
    TFrameScrollBar* bar = view->VertScrollBar();
    if (c.Factor == 0) {
      EXPECT_EQ(view->AutoScroll(), nullptr);
    } else {
      ASSERT_NE(view->AutoScroll(), nullptr);
      EXPECT_FLOAT_EQ(view->AutoScroll()->TargetOf(1), 1.0f);
      EXPECT_EQ(view->AutoScroll()->Duration(), RoundToInt(c.Factor * 300 / bar->PageSize));
      Run(100);
      EXPECT_LT(Offset(), 0) << "scrolls toward the end";
    }
    view->CancelMouseAction();
  }
}

TEST_F(FileListView, AFocusedItemInSightStaysInSightAfterALayout) {
  Make(488, 400, true, 40);
  // Row 5 of four columns, brought into sight by the keyboard.
  Key(platform::VK_HOME);
  for (int32_t k = 0; k < 5; ++k) Key(platform::VK_DOWN);
  ASSERT_EQ(view->FocusedIndex(), 20);
  const TRect clip = test::ScreenRectOf(view->ClipControl());
  auto inSight = [&] {
    const TRect item = view->GetItemRect(20);
    return item.Top >= clip.Top && item.Bottom <= clip.Bottom;
  };
  ASSERT_TRUE(inSight());
  // Twice the size: two columns, item 20 moves to row 10, far below where the bar stands.
  view->SetZoom(2.0);
  EXPECT_TRUE(inSight()) << "the layout jumps to it";
  EXPECT_EQ(view->AutoScroll(), nullptr);
  // Preferred sizes count the allowance, and columns of the width less it.
  EXPECT_EQ(view->GetPreferredWidth(), 240 + 10);
  EXPECT_EQ(view->GetPreferredHeight(250), 40 * 160 + 39 * 4 + 10) << "one column of 240 in 240";
  EXPECT_EQ(view->GetPreferredHeight(490), 20 * 160 + 19 * 4 + 10) << "two columns in 480";
}

// Hears the drag operations a file list fills in.
class TRecordingListView : public TFrameListView {
 public:
  using TFrameListView::TFrameListView;
  int32_t FillDragData(TDragDropData*) override {
    Log.push_back("fill");
    return 1;
  }
  void PrepareDragImage(TDragDropData*, TMouseDataListView*) override { Log.push_back("image"); }
  void DoDragDrop(TFrameControl*, TDragDropData*, TMouseData*, bool cancelled) override {
    Log.push_back(cancelled ? "cancel" : "drop");
  }
  std::vector<std::string> Log;

 protected:
  ~TRecordingListView() override = default;
};

TEST_F(FileListView, DragsStartPastTheThresholdFromAnItemAndARightPressEndsThem) {
  tree = std::make_unique<test::TStandaloneTree>(1200, 900);
  auto* recording = New<TRecordingListView>(tree->Root->CreateChildFrame());
  view = recording;
  view->SetVerticalLayout(true);
  view->SetMultiSelect(true);
  view->SetBounds(TRect{0, 0, 498, 400});
  for (int32_t i = 0; i < 6; ++i) AddPanel(i, {100, 70});
  Click(0);
  // A Ctrl press on an unselected item, dragged at once, drags it selected with the others.
  const TPoint at = Centre(2);
  Input(kMouseDown, at, ssLeft | ssCtrl, kButtonLeft);
  Input(kMouseMove, TPoint{at.X + 4, at.Y}, ssLeft | ssCtrl);
  EXPECT_EQ(view->Action(), lvaPressed) << "4 pixels do nothing";
  Input(kMouseMove, TPoint{at.X + 5, at.Y}, ssLeft | ssCtrl);
  EXPECT_EQ(view->Action(), lvaDragging);
  EXPECT_EQ(Selection(), "0,2");
  EXPECT_EQ(recording->Log, (std::vector<std::string>{"fill", "image"}));
  // A right press on an unselected item while dragging: the drag ends as a cancel, the selection stays.
  Input(kMouseDown, Centre(4), ssLeft | ssRight | ssCtrl, kButtonRight);
  EXPECT_EQ(view->Action(), lvaNone);
  EXPECT_EQ(recording->Log.back(), "cancel");
  Input(kMouseUp, Centre(4), 0, kButtonRight);
  Input(kMouseUp, Centre(4), 0, kButtonLeft);
  EXPECT_EQ(Selection(), "0,2");
  // With no action running, a right press on an unselected item selects it alone, on a selected one keeps all.
  Input(kMouseDown, Centre(2), ssRight, kButtonRight);
  Input(kMouseUp, Centre(2), 0, kButtonRight);
  EXPECT_EQ(Selection(), "0,2");
  Input(kMouseDown, Centre(5), ssRight, kButtonRight);
  Input(kMouseUp, Centre(5), 0, kButtonRight);
  EXPECT_EQ(Selection(), "5");
  EXPECT_EQ(view->FocusedIndex(), 5);
}

}  // namespace
}  // namespace slm::kvlistview3
