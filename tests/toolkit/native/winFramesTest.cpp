/*
 * Drives a root frame without a form: panels are added to a standalone tree, BuildInvalidRegion
 * paints what is dirty, and the tests read back the region, the pixels and the paint counts. The
 * first build after set-up paints everything, so tests of later changes call it once to start from
 * a settled state. Regions come out in blocks of 8 pixels, which is why the rectangles here are
 * mostly multiples of 8. Mouse tests feed MouseInput in root coordinates and look at the records
 * each panel keeps. Hover, capture and cursor are state that carries over from one input to the
 * next.
 */
#include "toolkit/native/winFrames.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::AddPanel;
using test::TStandaloneTree;
using test::TTestPanel;

constexpr TArgbColor kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kGrey = 0xFF808080;

// A tree with a grey background filling the root.
struct TPaintedTree : TStandaloneTree {
  TTestPanel* Back;
  TPaintedTree(int32_t w, int32_t h) : TStandaloneTree(w, h) { Back = AddPanel(Root, TRect{0, 0, w, h}, kGrey); }
};

// Copies the first Count items only, because the list's storage can hold more entries than are in
// use.
std::vector<TRect> Region(TRootFrame* f) {
  const TRectList& r = f->InvalidRegion();
  return {r.Items.begin(), r.Items.begin() + r.Count};
}

TRect RegionBounds(TRootFrame* f) { return RectListBounds(f->InvalidRegion()); }

TEST(WinFrames, PaintsTheTreeInOrderAndThenOnlyWhatWasInvalidated) {
  TPaintedTree tree(64, 48);
  TTestPanel* red = AddPanel(tree.Back, TRect{8, 8, 32, 32}, kRed);
  TTestPanel* green = AddPanel(tree.Back, TRect{24, 24, 48, 40}, kGreen);  // above red
  TTestPanel* blue = AddPanel(tree.Back, TRect{48, 0, 64, 16}, kBlue);
  ASSERT_TRUE(tree.Frame->BuildInvalidRegion());
  EXPECT_EQ(RegionBounds(tree.Frame), (TRect{0, 0, 64, 48}));
  TWinSurface* s = tree.Surface();
  struct Case {
    TPoint At;
    TArgbColor Colour;
  };
  // Right and bottom edges are exclusive and later panels lie on top. (31, 23) is red's last
  // column just above green, while (24, 24) and (31, 31) lie in both panels and must show green.
  const Case cases[] = {{{0, 0}, kGrey}, {{8, 8}, kRed}, {{31, 23}, kRed}, {{24, 24}, kGreen},
                        {{31, 31}, kGreen}, {{47, 39}, kGreen}, {{48, 0}, kBlue}, {{63, 47}, kGrey}};
  for (const Case& c : cases) EXPECT_EQ(s->PixelAt(c.At.X, c.At.Y), c.Colour) << c.At.X << "," << c.At.Y;
  // Nothing dirty: no region.
  EXPECT_FALSE(tree.Frame->BuildInvalidRegion());
  // Invalidating the blue panel repaints its blocks only; the red panel far away is not asked.
  const int32_t redPaints = red->PaintCount, greenPaints = green->PaintCount;
  blue->Colour = kRed;
  blue->Invalidate();
  ASSERT_TRUE(tree.Frame->BuildInvalidRegion());
  // One run per row of blocks.
  EXPECT_EQ(Region(tree.Frame), (std::vector<TRect>{{48, 0, 64, 8}, {48, 8, 64, 16}}));
  EXPECT_EQ(s->PixelAt(50, 5), kRed);
  EXPECT_EQ(red->PaintCount, redPaints);
  EXPECT_EQ(green->PaintCount, greenPaints);
}

TEST(WinFrames, MovingAFrameRepaintsItsOldAndNewPlace) {
  TPaintedTree tree(64, 64);
  TTestPanel* red = AddPanel(tree.Back, TRect{0, 0, 8, 8}, kRed);
  tree.Frame->BuildInvalidRegion();
  red->SetPosition(40, 40);  // no invalidation by the control
  ASSERT_TRUE(tree.Frame->BuildInvalidRegion());
  // The old place comes first because runs are listed by rows of blocks from the top. Leaving it
  // out would keep a red ghost at (3, 3), where the background must show again.
  EXPECT_EQ(Region(tree.Frame), (std::vector<TRect>{{0, 0, 8, 8}, {40, 40, 48, 48}}));
  EXPECT_EQ(tree.Surface()->PixelAt(3, 3), kGrey);
  EXPECT_EQ(tree.Surface()->PixelAt(43, 43), kRed);
}

TEST(WinFrames, AHiddenFrameGetsNoMouseAndItsAreaIsRepainted) {
  TPaintedTree tree(64, 64);
  TTestPanel* red = AddPanel(tree.Back, TRect{16, 16, 32, 32}, kRed);
  tree.Frame->BuildInvalidRegion();
  red->SetVisible(false);
  // Hiding takes effect on the clip at once, before any region is built: the frame is given a clip
  // that lies away from the whole tree.
  EXPECT_EQ(static_cast<TWinFrame*>(red->Frame())->EffectiveClip(), kFarAwayClip);
  ASSERT_TRUE(tree.Frame->BuildInvalidRegion());
  EXPECT_EQ(Region(tree.Frame), (std::vector<TRect>{{16, 16, 32, 24}, {16, 24, 32, 32}}));
  EXPECT_EQ(tree.Surface()->PixelAt(20, 20), kGrey);
  // The point is inside the hidden panel, so the move has to fall through to the background behind
  // it.
  tree.Frame->MouseInput(0, 20, 20, 0, kMouseMove);
  EXPECT_TRUE(red->Mouse.empty());
  EXPECT_EQ(tree.Back->Mouse.size(), 1u);
}

TEST(WinFrames, ClippedFramesDrawOnlyInsideTheirClip) {
  TPaintedTree tree(64, 64);
  TTestPanel* red = AddPanel(tree.Back, TRect{0, 0, 64, 64}, kRed);
  red->Frame()->SetClipRect(TRect{8, 8, 16, 16});
  // The clip rectangle is set first and then switched on. The panel covers the whole root, so grey
  // at (7, 7) and (16, 8) can come from the clip alone; 16 is already outside because the right
  // edge is exclusive.
  red->Frame()->SetClipped(true);
  tree.Frame->BuildInvalidRegion();
  EXPECT_EQ(tree.Surface()->PixelAt(8, 8), kRed);
  EXPECT_EQ(tree.Surface()->PixelAt(16, 8), kGrey);
  EXPECT_EQ(tree.Surface()->PixelAt(7, 7), kGrey);
}

TEST(WinFrames, GrowingTheRootInvalidatesOnlyTheNewStrips) {
  TPaintedTree tree(100, 60);
  tree.Frame->BuildInvalidRegion();
  const int32_t reallocations = tree.Surface()->Reallocations;
  // Shrinking by 20 stays within the surface's slack, so the bitmap is kept and growing back needs
  // no new one. The 20 columns that return still have to be repainted, as the strip from 80 to
  // 100.
  tree.Frame->SetBounds(0, 0, 80, 60);  // shrink: kept
  tree.Frame->SetBounds(0, 0, 100, 60);
  EXPECT_EQ(tree.Surface()->Reallocations, reallocations);
  EXPECT_EQ(tree.Frame->InvalidList().Count, 1);
  EXPECT_EQ(tree.Frame->InvalidList().Items[0], (TRect{80, 0, 100, 60}));
  tree.Frame->SetBounds(0, 0, 100, 90);
  // No region is built in between, so the new strip is added behind the first one instead of
  // replacing it.
  EXPECT_EQ(tree.Frame->InvalidList().Items[1], (TRect{0, 60, 100, 90}));
  tree.Frame->SetBounds(0, 0, 0, 0);
  // An empty root still has a surface of 1 x 1, so drawing code does not meet a surface without
  // pixels.
  EXPECT_EQ(tree.Surface()->Width(), 1);
  EXPECT_EQ(tree.Surface()->Height(), 1);
}

TEST(WinFrames, ThePressedControlKeepsTheMouseUntilItsButtonIsReleased) {
  TPaintedTree tree(200, 100);
  TTestPanel* p = AddPanel(tree.Back, TRect{10, 10, 50, 50}, kRed);
  std::vector<bool> captures;
  tree.Frame->OnCaptureChanged = [&](TRootFrame*, bool captured) { captures.push_back(captured); };
  struct Step {
    uint8_t Kind;
    int32_t Button;
    TPoint At;
    bool Captured;  // afterwards
  };
  // The left press takes the capture and only the left release ends it. The right button goes down
  // and up in between without changing it, and the moves outside the panel still belong to the
  // panel.
  const Step steps[] = {
      {kMouseDown, kButtonLeft, {20, 20}, true},
      {kMouseMove, 0, {150, 80}, true},
      {kMouseDown, kButtonRight, {160, 80}, true},
      {kMouseUp, kButtonRight, {160, 80}, true},
      {kMouseUp, kButtonLeft, {170, 90}, false},
      {kMouseMove, 0, {171, 90}, false},
  };
  for (const Step& s : steps) {
    tree.Frame->MouseInput(0, s.At.X, s.At.Y, s.Button, s.Kind);
    EXPECT_EQ(tree.Frame->Mouse()->Captured, s.Captured) << int(s.Kind) << " " << s.Button;
  }
  ASSERT_EQ(p->Mouse.size(), 5u);
  // The panel's corner is subtracted even when the point is outside: 150 - 10 = 140 and 80 - 10 =
  // 70.
  EXPECT_EQ(p->Mouse[1].Local, (TPoint{140, 70}));  // outside, still delivered, in its coordinates
  EXPECT_EQ(p->Mouse[4].Kind, kMouseUp);
  // One call for each real change; the right button's press and release during the capture must
  // not report anything.
  EXPECT_EQ(captures, (std::vector<bool>{true, false}));
  EXPECT_EQ(tree.Back->Mouse.size(), 1u);  // the last move
}

TEST(WinFrames, LosingTheSystemCaptureEndsTheFrameCapture) {
  test::MessageRecorder windows(u"CaptureProbe");
  HWND mine = windows.Create(), other = windows.Create();
  TPaintedTree tree(100, 100);
  AddPanel(tree.Back, TRect{10, 10, 50, 50}, kRed);
  tree.Frame->HandleMouseMessage(platform::WM_LBUTTONDOWN, platform::MK_LBUTTON, platform::MakeLParam(20, 20), TPoint{},
                                 mine);
  EXPECT_TRUE(tree.Frame->Mouse()->Captured);
  // The next move still says that the left button is held, so the frame can tell that its capture
  // is over only by noticing that the system capture has gone to another window.
  platform::SetCapture(other);  // an alert box took it
  tree.Frame->HandleMouseMessage(platform::WM_MOUSEMOVE, platform::MK_LBUTTON, platform::MakeLParam(25, 25), TPoint{},
                                 mine);
  EXPECT_FALSE(tree.Frame->Mouse()->Captured);
  platform::ReleaseCapture();
  platform::DestroyWindow(mine);
  platform::DestroyWindow(other);
}

TEST(WinFrames, HoverMovesBetweenControlsWithALeaveForThePreviousOne) {
  TPaintedTree tree(200, 100);
  TTestPanel* a = AddPanel(tree.Back, TRect{0, 0, 50, 50}, kRed);
  TTestPanel* b = AddPanel(tree.Back, TRect{100, 0, 150, 50}, kBlue);
  // The first two moves stay within the same panel, so no leave may be sent. A leave goes to the
  // previous control when another one takes over, and the background counts as such a control for
  // the move to (180, 80).
  tree.Frame->MouseInput(0, 10, 10, 0, kMouseMove);
  tree.Frame->MouseInput(0, 12, 10, 0, kMouseMove);
  EXPECT_EQ(a->Leaves, 0);
  tree.Frame->MouseInput(0, 110, 10, 0, kMouseMove);
  EXPECT_EQ(a->Leaves, 1);
  EXPECT_EQ(b->Leaves, 0);
  tree.Frame->MouseInput(0, 180, 80, 0, kMouseMove);
  EXPECT_EQ(b->Leaves, 1);
  EXPECT_EQ(tree.Back->Leaves, 0);
}

TEST(WinFrames, AWheelPassesThroughControlsThatDoNotTakeIt) {
  TPaintedTree tree(100, 100);
  TTestPanel* outer = AddPanel(tree.Back, TRect{0, 0, 80, 80}, kRed);
  TTestPanel* inner = AddPanel(outer, TRect{10, 10, 40, 40}, kBlue);
  inner->TakesWheel = false;
  // For a wheel record the fourth argument carries the steps instead of a button.
  tree.Frame->MouseInput(0, 20, 20, -2, kMouseWheel);
  EXPECT_TRUE(inner->Mouse.empty());
  ASSERT_EQ(outer->Mouse.size(), 1u);
  EXPECT_EQ(outer->Mouse[0].WheelSteps, -2);
  // The coordinates are those of the panel that takes the record: outer starts at (0, 0) and sees
  // (20, 20), where inner would have seen (10, 10).
  EXPECT_EQ(outer->Mouse[0].Local, (TPoint{20, 20}));
  tree.Frame->MouseInput(0, 20, 20, 0, kMouseMove);  // other records still reach it
  EXPECT_EQ(inner->Mouse.size(), 1u);
}

TEST(WinFrames, AControlFreedInItsOwnMouseHandlerStaysReadable) {
  TPaintedTree tree(100, 100);
  TTestPanel* p = AddPanel(tree.Back, TRect{0, 0, 50, 50}, kRed);
  // Free inside the handler only marks the panel as released. The frame is still delivering the
  // record at that moment, so the object has to stay alive until the deferred controls are freed.
  p->OnMouse = [&](TMouseData*) { p->Free(); };
  tree.Frame->MouseInput(0, 10, 10, kButtonLeft, kMouseDown);
  EXPECT_TRUE(p->Released());
  EXPECT_EQ(p->Mouse.size(), 1u);
  // This destroys the panel, so p must not be used from here on; the check below goes through its
  // parent.
  FreeDeferredControls();
  EXPECT_EQ(tree.Back->FirstChild(), nullptr);
}

TEST(WinFrames, TheCursorAControlAsksForIsSet) {
  TPaintedTree tree(100, 100);
  TTestPanel* p = AddPanel(tree.Back, TRect{0, 0, 50, 50}, kRed);
  p->CursorKind = 3;  // text cursor
  tree.Frame->MouseInput(0, 10, 10, 0, kMouseMove);
  EXPECT_EQ(platform::GetCursor(), platform::IDC_IBEAM);
  // The background asks for no special cursor, so moving onto it has to bring back the arrow
  // rather than keep the text cursor.
  tree.Frame->MouseInput(0, 80, 80, 0, kMouseMove);
  EXPECT_EQ(platform::GetCursor(), platform::IDC_ARROW);
}

TEST(WinFrames, AbsolutePositionNeedsItsCallback) {
  TRootFrame* f = New<TRootFrame>();
  TPoint p;
  // The root cannot know its own place, so without the callback it throws instead of answering
  // with a wrong position.
  EXPECT_THROW(f->GetAbsolutePos(p), EAbort);
  f->OnGetAbsolutePos = [](TRootFrame*, TPoint& pt) { pt = {7, 9}; };
  TDrawFrame* child = f->InsertFrameAfter(nullptr);
  child->SetPositionXY(1, 1);
  child->GetAbsolutePos(p);
  // The callback's answer for the root plus the child's own position: 7 + 1 = 8 and 9 + 1 = 10.
  EXPECT_EQ(p, (TPoint{8, 10}));
  EXPECT_EQ(child->GetDevice(), f->GetDevice());
  f->Free();
}

}  // namespace
}  // namespace slm
