/*
 * Paints selection frames into small standalone trees over white paper and checks them by reading
 * back pixels, bounds, change events and mouse records. The fixture gives the global default
 * styles a fixed highlight and shadow colour, and the selections are created with null as last
 * argument, so the expected colours follow from the constants here. A fill is expected as the
 * state colour blended over the paper by OverPaper, a border as the state colour itself. The
 * setters change state only; the colours are checked by the next Painted call.
 */
#include "toolkit/layout/kvFrameSelection.h"

#include <gtest/gtest.h>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::AddPanel;
using test::Painted;
using test::TStandaloneTree;

constexpr TArgbColor kSelectionPaper = 0xFFFFFFFFu;
constexpr TArgbColor kHighlight = 0xFF2060C0u;
constexpr TArgbColor kButtonShadow = 0xFF808000u;

// Straight colour at alpha 64 over white paper.
TArgbColor OverPaper(TArgbColor colour) {
  // The colour's own alpha byte is masked off and replaced by 0x40, so kHighlight 0xFF2060C0 is
  // blended as 0x402060C0. A quarter of the colour lands on three quarters white.
  TArgbColor pixel = kSelectionPaper;
  BlendColor32Over(&pixel, (colour & 0x00FFFFFFu) | 0x40000000u);
  return pixel;
}

class SelectionTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    TControlStyles* styles = GlobalDefaultStyles();
    // The styles object is global, so the old colours are saved before they are overwritten;
    // TearDown puts them back, or later tests would paint with these.
    mHighlight = styles->HighlightColor;
    mShadow = styles->ShadowColor;
    styles->HighlightColor = kHighlight;
    styles->ShadowColor = kButtonShadow;
  }
  void TearDown() override {
    GlobalDefaultStyles()->HighlightColor = mHighlight;
    GlobalDefaultStyles()->ShadowColor = mShadow;
    NativeToolkitTest::TearDown();
  }

 private:
  TArgbColor mHighlight = 0;
  TArgbColor mShadow = 0;
};

TEST_F(SelectionTest, PaintsFillAndBorderInTheStateColours) {
  struct Case {
    const char* Name;
    // RubberBand picks the creator function, Border and Shown decide which handlers are installed,
    // and the other three go to the setters. Inside is expected at the centre, Edge along the
    // outline; without a border the two are equal, because the fill reaches the outermost pixels.
    bool RubberBand, Highlighted, Active, Border, Painted, Shown;
    TArgbColor Inside, Edge;
  };
  const TArgbColor shadowFill = OverPaper(kButtonShadow), highlightFill = OverPaper(kHighlight);
  const Case cases[] = {
      {"selected, not focused", false, true, false, false, true, true, shadowFill, shadowFill},
      {"selected and focused", false, true, true, false, true, true, highlightFill, highlightFill},
      {"focused border only", false, false, true, true, true, true, kSelectionPaper, kHighlight},
      {"selected with border", false, true, true, true, true, true, highlightFill, kHighlight},
      {"idle", false, false, false, false, true, true, kSelectionPaper, kSelectionPaper},
      {"rubber band borders itself", true, false, false, false, true, true, kSelectionPaper, kButtonShadow},
      {"paint flag off", false, true, true, true, false, true, kSelectionPaper, kSelectionPaper},
      {"show handler refuses", true, true, true, true, true, false, kSelectionPaper, kSelectionPaper},
  };
  for (const Case& c : cases) {
    TStandaloneTree tree(60, 40);
    AddPanel(tree.Root, TRect{0, 0, 60, 40}, kSelectionPaper);
    // Both creators take the same arguments: an origin and a size, not a second corner. 10,5 with
    // size 30 x 20 covers columns 10 to 39 and rows 5 to 24, which is where the edge points below
    // come from.
    auto* selection = (c.RubberBand ? CreateMouseDrawSelection : CreateDrawSelection)(
        tree.Root->CreateChildFrame(), TPoint{10, 5}, TPoint{30, 20}, nullptr);
    if (c.Border) selection->OnShowBorder = [](TVirtualSelection*) { return true; };
    if (!c.Shown) selection->OnShow = [](TVirtualSelection*, void*) { return false; };
    selection->SetHighlighted(c.Highlighted);
    selection->SetActive(c.Active);
    selection->SetPainted(c.Painted);
    EXPECT_TRUE(test::NearColour(Painted(tree, 25, 15), c.Inside)) << c.Name << std::hex << " " << Painted(tree, 25, 15);
    // The four sides, corners included, and the pixels just outside.
    const TPoint edges[] = {{10, 5}, {39, 5}, {25, 5}, {25, 24}, {10, 15}, {39, 15}, {10, 24}, {39, 24}};
    for (const TPoint& p : edges)
      EXPECT_TRUE(test::NearColour(Painted(tree, p.X, p.Y), c.Edge)) << c.Name << " at " << p.X << "," << p.Y;
    EXPECT_EQ(Painted(tree, 9, 15), kSelectionPaper) << c.Name;
    EXPECT_EQ(Painted(tree, 25, 25), kSelectionPaper) << c.Name;
    // Pixel 11,6 lies one step diagonally inside the corner 10,5, so a border two pixels wide
    // would show its colour here instead of the inside colour.
    if (c.Border || c.RubberBand) {
      EXPECT_TRUE(test::NearColour(Painted(tree, 11, 6), c.Inside)) << c.Name << ": the border is one pixel";
    }
  }
}

TEST_F(SelectionTest, ActivatingRepaintsAndHighlightingSignalsOnlyChanges) {
  TStandaloneTree tree(60, 40);
  AddPanel(tree.Root, TRect{0, 0, 60, 40}, kSelectionPaper);
  auto* selection = CreateDrawSelection(tree.Root->CreateChildFrame(), TPoint{0, 0}, TPoint{20, 20}, nullptr);
  auto recorder = MakeRef<test::TEventRecorder>();
  recorder->Follow(selection, {kCtlChange});
  selection->SetHighlighted(true);
  EXPECT_TRUE(test::NearColour(Painted(tree, 5, 5), OverPaper(kButtonShadow)));
  selection->SetHighlighted(true);
  selection->SetActive(true);
  EXPECT_TRUE(test::NearColour(Painted(tree, 5, 5), OverPaper(kHighlight)));
  selection->SetHighlighted(false);
  // The two signals are the first switch to highlighted and the switch back. Repeating the same
  // value adds none, and neither does SetActive, although it changes the painted colour.
  EXPECT_EQ(recorder->Codes.size(), 2u);
  EXPECT_EQ(Painted(tree, 5, 5), kSelectionPaper);
  EXPECT_TRUE(selection->Active());
}

TEST_F(SelectionTest, FollowsItsTargetAndStartsWithTheSmallClip) {
  TStandaloneTree tree(200, 100);
  TFrameControl* target = AddPanel(tree.Root, TRect{10, 10, 50, 30}, kSelectionPaper);
  auto* selection = SelectionCreator(tree.Root->CreateChildFrame(), TPoint{10, 10}, TPoint{40, 20}, nullptr);
  EXPECT_NE(dynamic_cast<TDrawSelection*>(selection), nullptr);
  // The new selection is 40 x 20, yet its clip starts as 10 x 10, so the clip does not come from
  // the size passed in.
  EXPECT_EQ(selection->Frame()->ClipRect(), (TRect{0, 0, 10, 10}));
  // The selection itself is the handler: it takes over the target's bounds whenever the target
  // reports a resize or a move.
  target->Events()->AddHandlers({kCtlAfterResize, kCtlAfterMove}, selection);

  target->SetBounds(TRect{30, 40, 100, 95});
  TRect bounds;
  selection->GetBoundsRect(bounds);
  EXPECT_EQ(bounds, (TRect{30, 40, 100, 95}));
  target->SetPosition(5, 6);
  selection->GetBoundsRect(bounds);
  // A move keeps the target's size of 70 x 55, so the right edge is 5 + 70 = 75 and the bottom 6 +
  // 55 = 61.
  EXPECT_EQ(bounds, (TRect{5, 6, 75, 61}));
  // Its own events change nothing.
  selection->HandleEvent(selection, kCtlAfterResize, nullptr);
  EXPECT_EQ(selection->Width(), 70);
}

TEST_F(SelectionTest, IsNeverHitByTheMouse) {
  TStandaloneTree tree(100, 100);
  test::TTestPanel* below = AddPanel(tree.Root, TRect{0, 0, 100, 100}, kSelectionPaper);
  CreateMouseDrawSelection(tree.Root->CreateChildFrame(), TPoint{10, 10}, TPoint{50, 50}, nullptr);
  test::Mouse(tree, kMouseMove, 20, 20);
  test::Mouse(tree, kMouseDown, 20, 20, kButtonLeft);
  test::Mouse(tree, kMouseUp, 20, 20, kButtonLeft);
  ASSERT_EQ(below->Mouse.size(), 3u) << "the press reaches the control under the band";
  EXPECT_EQ(below->Mouse[1].Local, (TPoint{20, 20}));

  // The call returns a reference to a switch shared by all selections. It is set back right after
  // the one mouse move, before the check, so that later tests find the usual setting.
  SelectionsIgnoreMouse() = false;
  test::Mouse(tree, kMouseMove, 21, 20);
  SelectionsIgnoreMouse() = true;
  EXPECT_EQ(below->Mouse.size(), 3u) << "without the switch the band takes the mouse";
}

}  // namespace
}  // namespace slm
