/*
 * Tests the helper that turns a control into a splitter bar, the panel that comes with a helper
 * and a line, and a small centring function. A scene struct lays out a leading pane, a bar and a
 * trailing pane in a parent and registers both panes with the bar's helper. Drags go in as mouse
 * input on the root frame, so they take the way through the frame's mouse handling to the helper.
 * Other tests move the bar or resize the parent directly, and the neighbours must follow in the
 * same way.
 */
#include "editor/controls/layout/kvFrameSplitUtils.h"

#include <gtest/gtest.h>

#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using SplitterTest = test::NativeToolkitTest;

// A parent panel at (0, 0) with a left pane, a bar and a right pane side by side (or stacked).
struct TSplitScene {
  test::TStandaloneTree Tree{400, 300};
  test::TTestPanel* Parent;
  test::TTestPanel* Left;
  test::TTestPanel* Right;
  TFrameControl* Bar;
  TSplitHelper* Helper;

  // The panes and the bar fill the parent along the split axis: up to barAt, then barSize, then
  // the rest. Bar is made before its helper, which is fetched from it and needs both neighbours
  // registered before a move can resize them.
  TSplitScene(uint8_t kind, int32_t width, int32_t height, int32_t barAt, int32_t barSize = 4) {
    Parent = test::AddPanel(Tree.Root, TRect{0, 0, width, height}, 0xFFFFFFFF);
    if (kind == kSplitHorz) {
      Left = test::AddPanel(Parent, TRect{0, 0, barAt, height}, 0xFF0000FF);
      Bar = test::AddPanel(Parent, TRect{barAt, 0, barAt + barSize, height}, 0xFF808080);
      Right = test::AddPanel(Parent, TRect{barAt + barSize, 0, width, height}, 0xFFFF0000);
      Helper = GetHorzSplitHelper(Bar);
    } else {
      Left = test::AddPanel(Parent, TRect{0, 0, width, barAt}, 0xFF0000FF);
      Bar = test::AddPanel(Parent, TRect{0, barAt, width, barAt + barSize}, 0xFF808080);
      Right = test::AddPanel(Parent, TRect{0, barAt + barSize, width, height}, 0xFFFF0000);
      Helper = GetVertSplitHelper(Bar);
    }
    Helper->AddBefore(Left);
    Helper->AddAfter(Right);
  }
  // The user's left button: pressed at a point, moved, released elsewhere (root coordinates).
  void Press(int32_t x, int32_t y) { Tree.Frame->MouseInput(0x10, x, y, kButtonLeft, kMouseDown); }
  // A move within a drag passes the same first argument as Press; Release and the idle moves after
  // it pass 0.
  void MoveTo(int32_t x, int32_t y) { Tree.Frame->MouseInput(0x10, x, y, 0, kMouseMove); }
  void Release(int32_t x, int32_t y) { Tree.Frame->MouseInput(0, x, y, kButtonLeft, kMouseUp); }
};

TEST_F(SplitterTest, DragStaysWithinTheMarginsAndTheLeadingOneWins) {
  struct Case {
    const char* Name;
    // DragBy is the pointer's way and Rest the expected left edge of the bar.
    int32_t Min, Max, DragBy, Rest;
  };
  // Parent 100 wide, bar 4 wide at x = 30.
  const Case cases[] = {
      {"free move", 0, 0, 10, 40},
      {"to the leading edge", 0, 0, -100, 0},
      {"to the trailing edge", 0, 0, 100, 96},
      {"min margin", 20, 0, -100, 20},
      {"max margin", 0, 20, 100, 76},
      {"both margins meet: the leading wins", 50, 50, 5, 50},
      {"both margins meet, dragged left", 50, 50, -20, 50},
  };
  // A new scene for each case, so every drag starts with the bar at 30. The press is 1 pixel
  // inside the bar, and that offset is kept: +10 ends at 40. The trailing limit is 100 - 4 -
  // margin, which gives 96 without a margin and 76 with 20. With 50 on both sides the trailing
  // limit is 46, below the leading 50, and the bar rests at 50.
  for (const Case& c : cases) {
    TSplitScene s(kSplitHorz, 100, 60, 30);
    s.Helper->SetMargins(c.Min, c.Max);
    s.Press(31, 30);
    s.MoveTo(31 + c.DragBy, 30);
    s.Release(31 + c.DragBy, 30);
    const TRect bar = test::BoundsOf(s.Bar);
    EXPECT_EQ(bar.Left, c.Rest) << c.Name;
    EXPECT_EQ(bar.Top, 0) << c.Name;
    EXPECT_EQ(s.Left->Width(), c.Rest) << c.Name;
    EXPECT_EQ(test::BoundsOf(s.Right).Left, c.Rest + 4) << c.Name;
    // The trailing pane's far edge stays at the parent's edge, so it is resized and not just
    // shifted.
    EXPECT_EQ(test::BoundsOf(s.Right).Right, 100) << c.Name;
  }
}

TEST_F(SplitterTest, MovingTheBarResizesThoseBeforeAndMovesThoseAfter) {
  struct Case {
    const char* Name;
    uint8_t Kind;
    int32_t Drag;
  };
  const Case cases[] = {{"horizontal", kSplitHorz, 10}, {"vertical", kSplitVert, 10}, {"horizontal back", kSplitHorz, -25}};
  for (const Case& c : cases) {
    TSplitScene s(c.Kind, 200, 150, 50);
    const bool h = c.Kind == kSplitHorz;
    // Presses 1 pixel inside the bar along its axis, and at the middle of the parent across it.
    s.Press(h ? 51 : 100, h ? 75 : 51);
    // The pointer also strays across the axis: the bar keeps its other coordinate.
    s.MoveTo(h ? 51 + c.Drag : 100 + 17, h ? 75 + 17 : 51 + c.Drag);
    const TRect bar = test::BoundsOf(s.Bar);
    EXPECT_EQ(h ? bar.Left : bar.Top, 50 + c.Drag) << c.Name;
    EXPECT_EQ(h ? bar.Top : bar.Left, 0) << c.Name;
    const TRect before = test::BoundsOf(s.Left);
    const TRect after = test::BoundsOf(s.Right);
    EXPECT_EQ(h ? before.Right : before.Bottom, 50 + c.Drag) << c.Name;
    // The trailing pane starts where the 4 wide bar ends: 50 + 4 + drag, so 64 for a drag of 10
    // and 29 for -25.
    EXPECT_EQ(h ? after.Left : after.Top, 54 + c.Drag) << c.Name;
    EXPECT_EQ(after.Right, 200) << c.Name;
    EXPECT_EQ(after.Bottom, 150) << c.Name;
    s.Release(0, 0);
  }
}

TEST_F(SplitterTest, ReleasingOutsideTheBarEndsTheDrag) {
  TSplitScene s(kSplitHorz, 200, 100, 50);
  s.Press(51, 50);
  EXPECT_TRUE(s.Helper->Dragging());
  s.MoveTo(80, 50);
  s.Release(300, 250);
  EXPECT_FALSE(s.Helper->Dragging());
  // The resting place is read and not assumed; the test asks only that later moves leave it alone.
  const int32_t rest = test::BoundsOf(s.Bar).Left;
  s.Tree.Frame->MouseInput(0, 10, 50, 0, kMouseMove);
  s.Tree.Frame->MouseInput(0, 120, 50, 0, kMouseMove);
  EXPECT_EQ(test::BoundsOf(s.Bar).Left, rest);
  // A right press starts no drag.
  s.Tree.Frame->MouseInput(0x20, 81, 50, kButtonRight, kMouseDown);
  EXPECT_FALSE(s.Helper->Dragging());
}

TEST_F(SplitterTest, ParentOfWidthZeroLeavesBarAndNeighbours) {
  TSplitScene s(kSplitHorz, 100, 60, 30);
  s.Helper->SetMargins(10, 10);
  s.Parent->SetSize(0, 60);
  // With a parent of width 0 no position can satisfy the margins. The bar is then neither clamped,
  // which would put it at 10, nor are its neighbours resized, so they keep the edges 30 and 34.
  s.Bar->SetPosition(90, 0);
  EXPECT_EQ(test::BoundsOf(s.Bar).Left, 90);
  EXPECT_EQ(s.Left->Width(), 30);
  EXPECT_EQ(test::BoundsOf(s.Right).Left, 34);
}

TEST_F(SplitterTest, ParentResizeKeepsTheMarginAndRefillsTheTrailingPane) {
  TSplitScene s(kSplitHorz, 200, 100, 150);
  s.Helper->SetMargins(0, 40);
  s.Parent->SetSize(160, 100);
  // The bar at 150 would break the margin in the narrower parent, so it moves to 160 - 40 - 4 =
  // 116.
  EXPECT_EQ(test::BoundsOf(s.Bar).Left, 116);
  EXPECT_EQ(s.Left->Width(), 116);
  EXPECT_EQ(test::BoundsOf(s.Right).Left, 120);
  EXPECT_EQ(test::BoundsOf(s.Right).Right, 160);
  s.Parent->SetSize(300, 100);
  // Widening does not bring the bar back to 150; only the trailing pane stretches to the new edge.
  EXPECT_EQ(test::BoundsOf(s.Bar).Left, 116);
  EXPECT_EQ(test::BoundsOf(s.Right).Right, 300);
}

TEST_F(SplitterTest, DestroyedOrRemovedNeighboursLeaveTheLists) {
  TSplitScene s(kSplitHorz, 200, 100, 50);
  s.Left->Free();
  // The neighbour leaves the list when it is really destroyed, which the flush brings about.
  FreeDeferredControls();
  EXPECT_TRUE(s.Helper->Before().empty());
  EXPECT_EQ(s.Helper->After().size(), 1u);
  s.Helper->RemoveControls({s.Right});
  EXPECT_TRUE(s.Helper->After().empty());
  s.Bar->SetPosition(70, 0);
  // The bar moved to 70, but the removed pane stays at its old 54.
  EXPECT_EQ(test::BoundsOf(s.Right).Left, 54);
  // One helper per kind in the tag list.
  EXPECT_EQ(GetHorzSplitHelper(s.Bar), s.Helper);
  EXPECT_NE(GetVertSplitHelper(s.Bar), s.Helper);
}

TEST_F(SplitterTest, SplitterPanelKeepsItsOnePixelLineAtTheLeadingOrTrailingEdge) {
  struct Case {
    uint8_t Kind;
    bool Leading;
    TRect Line;
  };
  const Case cases[] = {
      {kSplitHorz, true, TRect{0, 0, 1, 80}},
      {kSplitHorz, false, TRect{5, 0, 6, 80}},
      {kSplitVert, true, TRect{0, 0, 6, 1}},
      {kSplitVert, false, TRect{0, 79, 6, 80}},
  };
  for (const Case& c : cases) {
    test::TStandaloneTree tree(100, 100);
    auto* panel = New<TSplitterPanel>(tree.Root->CreateChildFrame(), c.Kind, c.Leading);
    // The panel is 6 x 80 and the line is measured inside it, so the trailing line is column 5 for
    // a horizontal split and row 79 for a vertical one.
    panel->SetBounds(TRect{10, 10, 16, 90});
    const TRect r = test::BoundsOf(panel->Line());
    EXPECT_TRUE(r.Left == c.Line.Left && r.Top == c.Line.Top && r.Right == c.Line.Right && r.Bottom == c.Line.Bottom)
        << int(c.Kind) << " " << c.Leading << ": " << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom;
    EXPECT_EQ(panel->Helper()->Kind(), c.Kind);
    EXPECT_EQ(panel->Line()->MouseMode, 0);
  }
}

TEST(SplitUtils, VertCenterOffsetIsNeverNegative) {
  struct Case {
    int32_t Container, Control, Offset;
  };
  // Half of the free height, rounded down: 21 - 20 gives 0 and 23 - 20 gives 1. A control taller
  // than its container, 20 in 10, would give -5 and is held at 0.
  const Case cases[] = {{100, 20, 40}, {21, 20, 0}, {23, 20, 1}, {10, 20, 0}};
  for (const Case& c : cases) {
    TRootFrame* frame = New<TRootFrame>();
    auto* root = New<TRootControl>(frame);
    root->SetSize(50, c.Container);
    auto* child = New<TFrameControl>(root->CreateChildFrame());
    child->SetSize(10, c.Control);
    EXPECT_EQ(VertCenterOffset(root, child), c.Offset) << c.Container << " " << c.Control;
    // Each round frees its own tree and flushes it, so no control is left pending for the next
    // round.
    root->Free();
    FreeDeferredControls();
  }
}

}  // namespace
}  // namespace slm
