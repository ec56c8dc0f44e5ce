/*
 * Paints a border control onto a recording surface and checks its colours, sides, width, fitting
 * and hit testing. The surface keeps the fills in paint order, and PixelAt replays them to find
 * which colour ends on top, so corners can be checked without a real picture. The border lies in a
 * 100 x 50 panel. Its colours come from a style object that may be shared by the whole process, so
 * the fixture saves the three it uses and restores them.
 */
#include "editor/controls/edits/kvFrameBorder.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Keeps every rectangle filled, in order.
class TFillSurface : public TDrawSurface {
 public:
  struct TFill {
    TRect Rect;
    TArgbColor Colour;
  };
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  // Text and bitmaps are ignored here, so only fills can show up in a check.
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  void DrawBitmap(TImage*, const TRect&, int32_t, int32_t) override {}
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  // The colour a pixel ends up with: the last fill covering it, 0 for none.
  TArgbColor PixelAt(int32_t x, int32_t y) const {
    // 0 can stand for "not painted" because the colours used in these tests have full alpha.
    TArgbColor c = 0;
    // Runs through to the end without stopping at a hit, since a later fill covers an earlier one.
    for (const TFill& f : Fills)
      if (PointInRect(f.Rect, x, y)) c = f.Colour;
    return c;
  }
  std::vector<TFill> Fills;

 protected:
  ~TFillSurface() override = default;
};

class FrameBorderTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(200, 100);
    panel = test::AddPanel(tree->Root, TRect{10, 10, 110, 60}, 0xFF00FF00);
    // No bounds are given: the border starts at the panel's size of 100 x 50.
    border = New<TFrameBorder>(panel->CreateChildFrame());
    styles = border->GetStyles();
    // TearDown restores by index, so this order must stay shadow, light, window frame.
    saved = {styles->ShadowColor, styles->LightColor, styles->WindowFrameColor};
  }
  void TearDown() override {
    // The styles may be the process-wide defaults.
    styles->ShadowColor = saved[0];
    styles->LightColor = saved[1];
    styles->WindowFrameColor = saved[2];
    // The tree is dropped while the toolkit is still up; the base class ends that.
    tree.reset();
    test::NativeToolkitTest::TearDown();
  }
  // Calls Paint directly on a new surface, so each call holds the fills of one painting only.
  TRef<TFillSurface> Painted() {
    TRef<TFillSurface> s = MakeRef<TFillSurface>();
    border->Paint(s.Get());
    return s;
  }
  std::unique_ptr<test::TStandaloneTree> tree;
  test::TTestPanel* panel = nullptr;
  TFrameBorder* border = nullptr;
  TControlStyles* styles = nullptr;
  std::vector<TArgbColor> saved;
};

TEST_F(FrameBorderTest, StylesColourTheNearAndFarEdges) {
  struct Case {
    uint8_t Style;
    TArgbColor TControlStyles::*Near;
    TArgbColor TControlStyles::*Far;
  };
  // Member pointers let the colours be read after the styles are set below. Near means left and
  // top, far means right and bottom; sunken and raised differ only by swapping the two.
  const Case cases[] = {{kBorderSunken, &TControlStyles::ShadowColor, &TControlStyles::LightColor},
                        {kBorderRaised, &TControlStyles::LightColor, &TControlStyles::ShadowColor},
                        {kBorderFlat, &TControlStyles::WindowFrameColor, &TControlStyles::WindowFrameColor}};
  styles->ShadowColor = 0xFF404040;
  styles->LightColor = 0xFFE0E0E0;
  styles->WindowFrameColor = 0xFF000080;
  border->SetSides(kBorderAllSides);
  border->SetWidth(2);
  for (const Case& c : cases) {
    border->SetStyle(c.Style);
    TRef<TFillSurface> s = Painted();
    const TArgbColor nearC = styles->*c.Near, farC = styles->*c.Far;
    EXPECT_EQ(s->PixelAt(0, 20), nearC) << "left, style " << int(c.Style);
    // Row 1 is the second row of a top edge 2 pixels wide; at the bottom, row 48 is the first of
    // rows 48 and 49.
    EXPECT_EQ(s->PixelAt(50, 1), nearC) << "top, style " << int(c.Style);
    EXPECT_EQ(s->PixelAt(99, 20), farC) << "right, style " << int(c.Style);
    EXPECT_EQ(s->PixelAt(50, 48), farC) << "bottom, style " << int(c.Style);
    // The far sides cover the corners they share with the near ones.
    EXPECT_EQ(s->PixelAt(99, 0), farC) << "top-right corner, style " << int(c.Style);
    EXPECT_EQ(s->PixelAt(0, 49), farC) << "bottom-left corner, style " << int(c.Style);
    EXPECT_EQ(s->PixelAt(50, 20), 0u) << "inside, style " << int(c.Style);
  }
}

TEST_F(FrameBorderTest, DrawsOnlyChosenSidesAndNothingWithoutStyleOrWidth) {
  // A new border draws nothing for two reasons: it has no style and no sides. Its width is already
  // 1.
  EXPECT_EQ(border->Style(), kBorderNone);
  EXPECT_EQ(border->Sides(), 0);
  EXPECT_EQ(border->BorderWidth(), 1);
  border->SetSides(kBorderAllSides);
  EXPECT_TRUE(Painted()->Fills.empty()) << "style none";
  border->SetStyle(kBorderFlat);
  border->SetSides(kBorderTop | kBorderBottom);
  TRef<TFillSurface> s = Painted();
  // Two sides give exactly two fills, top before bottom. Right and bottom are exclusive, so 49..50
  // is the last row of the panel.
  ASSERT_EQ(s->Fills.size(), 2u);
  EXPECT_TRUE(SameRect(s->Fills[0].Rect, TRect{0, 0, 100, 1}));
  EXPECT_TRUE(SameRect(s->Fills[1].Rect, TRect{0, 49, 100, 50}));
  // A negative width is stored as 0, and 0 paints nothing.
  border->SetWidth(-4);
  EXPECT_EQ(border->BorderWidth(), 0);
  EXPECT_TRUE(Painted()->Fills.empty()) << "width 0";
}

TEST_F(FrameBorderTest, FollowsTheParentSizeOnlyWhileAsked) {
  EXPECT_EQ(border->Width(), 100);
  EXPECT_EQ(border->Height(), 50);
  panel->SetSize(120, 70);
  EXPECT_EQ(border->Width(), 100) << "not following yet";
  // Turning it on fits the border at once, without waiting for the panel's next size change.
  border->SetFitParent(true);
  EXPECT_EQ(border->Width(), 120);
  EXPECT_EQ(border->Height(), 70);
  panel->SetSize(80, 30);
  EXPECT_EQ(border->Width(), 80);
  EXPECT_EQ(border->Height(), 30);
}

TEST_F(FrameBorderTest, ClicksOnTheBorderReachTheControlBeneath) {
  border->SetStyle(kBorderSunken);
  border->SetSides(kBorderAllSides);
  // A second see-through control covers the panel as well, so the search has to pass both before
  // it reaches the panel.
  auto* box = New<TTrasparent>(panel->CreateChildFrame());
  box->SetBounds(TRect{0, 0, 100, 50});
  int32_t hit = 0;
  TPoint local;
  // 10, 10 on the root is the panel's top-left corner, where the border paints.
  EXPECT_EQ(tree->Root->ControlAt(10, 10, hit, local), panel) << "on the border's corner";
  EXPECT_EQ(tree->Root->ControlAt(60, 30, hit, local), panel) << "inside";
}

}  // namespace
}  // namespace slm
