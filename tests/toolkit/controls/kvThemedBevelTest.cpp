/*
 * Checks what a bevel control reports and paints: its content insets, its pixels and the
 * parameters its painter prepares. Each control test builds bevels inside a standalone tree and
 * reads single pixels back through Painted, which also forces the paint that prepares the
 * parameters. Expected colours come from the shared control styles. Visual styles are off unless a
 * test switches them on, and the bevel picks its default style by that.
 */
#include "toolkit/controls/kvThemedBevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/painters/kvThemedButtonTheme.h"
#include "toolkit/painters/winThemedBevelTheme.h"

namespace slm {
namespace {

using test::Painted;
using test::TStandaloneTree;

class ThemedBevel : public test::ControlsTest {
 protected:
  // Sides are given at creation, style and bounds through the setters afterwards. The bevel stays
  // in the tree, so a test that goes on to another case has to free it.
  TThemedBevel* Bevel(TStandaloneTree& tree, uint8_t sides, uint8_t style, const TRect& bounds) {
    auto* bevel = dynamic_cast<TThemedBevel*>(CreateBevel(tree.Root->CreateChildFrame(), sides));
    EXPECT_NE(bevel, nullptr);
    bevel->SetStyle(style);
    bevel->SetBounds(bounds);
    return bevel;
  }
};

TEST_F(ThemedBevel, ContentAndOuterSizesFollowSidesAndStyle) {
  TStandaloneTree tree(200, 100);
  struct Case {
    uint8_t Sides, Style;
    TRect Content;  // of a 40 x 30 bevel
    TPoint Offset, Outer;  // around a 10 x 10 child
  };
  // Each side that is present takes the style's line width: one pixel for single, two for sunken
  // and etched. Left and top etched turn 40 x 30 into {2, 2, 40, 30} and make a 10 x 10 child 12 x
  // 12 outside. Right and bottom add to the outer size but leave the offset at 0, 0.
  const Case cases[] = {
      {0, kBevelEtched, {0, 0, 40, 30}, {0, 0}, {10, 10}},
      {kBevelAllSides, kBevelSingle, {1, 1, 39, 29}, {1, 1}, {12, 12}},
      {kBevelAllSides, kBevelSunken, {2, 2, 38, 28}, {2, 2}, {14, 14}},
      {kBevelAllSides, kBevelEtched, {2, 2, 38, 28}, {2, 2}, {14, 14}},
      {kBevelLeft | kBevelTop, kBevelEtched, {2, 2, 40, 30}, {2, 2}, {12, 12}},
      {kBevelRight | kBevelBottom, kBevelSingle, {0, 0, 39, 29}, {0, 0}, {11, 11}},
      {kBevelBottom, kBevelSunken, {0, 0, 40, 28}, {0, 0}, {10, 12}},
      // The painter's default while visual styles are off: sunken.
      {kBevelAllSides, kBevelDefault, {2, 2, 38, 28}, {2, 2}, {14, 14}},
  };
  for (const Case& c : cases) {
    TThemedBevel* bevel = Bevel(tree, c.Sides, c.Style, TRect{0, 0, 40, 30});
    // Sides and style are uint8_t, which a stream would print as characters; to_string gives their
    // digits.
    const std::string row = std::to_string(c.Sides) + "/" + std::to_string(c.Style);
    TRect r;
    bevel->GetClientContentRect(r);
    EXPECT_EQ(r, c.Content) << row;
    TPoint offset, size;
    bevel->GetOuterSize(TPoint{10, 10}, offset, size);
    EXPECT_EQ(offset, c.Offset) << row;
    EXPECT_EQ(size, c.Outer) << row;
    bevel->Free();
  }
}

TEST_F(ThemedBevel, PaintsTheClassicRings) {
  TStandaloneTree tree(200, 100);
  TControlStyles* s = Styles();
  const TArgbColor fill = s->WindowColor, sh = s->ShadowColor, hi = s->HighlightEdgeColor;
  const TArgbColor dark = s->DarkShadowColor, light = s->LightColor, frame = s->FrameColor;
  struct Probe {
    int32_t X, Y;
    TArgbColor Want;
  };
  // Right and bottom bounds are exclusive: {10, 10, 30, 30} covers pixels 10 to 29, so the outer
  // ring is probed at 29 and the inner one at 28.
  struct Case {
    const char* Name;
    uint8_t Sides, Style, NoFill;
    TRect Bounds;  // of the bevel, in a tree painted red beneath
    std::vector<Probe> Probes;
  };
  const TArgbColor red = 0xFFFF0000;
  // In the sunken ring the top-right and bottom-left corners belong to the highlight, so the right
  // and bottom lines win there. A single side on a bevel just two pixels thick ignores its style
  // and gives a shadow line beside a highlight line. That is why the lone left side in single
  // style expects no frame colour.
  const Case cases[] = {
      {"single", kBevelAllSides, kBevelSingle, 0, {10, 10, 30, 30},
       {{10, 10, frame}, {29, 20, frame}, {20, 29, frame}, {11, 11, fill}, {28, 28, fill}}},
      {"sunken", kBevelAllSides, kBevelSunken, 0, {10, 10, 30, 30},
       {{10, 20, sh}, {20, 10, sh}, {29, 20, hi}, {20, 29, hi}, {29, 10, hi}, {10, 29, hi},
        {11, 20, dark}, {20, 11, dark}, {28, 20, light}, {20, 28, light}, {12, 12, fill}}},
      {"etched", kBevelAllSides, kBevelEtched, 0, {10, 10, 30, 30},
       {{10, 20, sh}, {29, 20, sh}, {20, 29, sh}, {11, 20, hi}, {28, 20, hi}, {20, 28, hi}, {15, 15, fill}}},
      {"etched, no fill", kBevelAllSides, kBevelEtched, 1, {10, 10, 30, 30}, {{10, 20, sh}, {15, 15, red}}},
      {"etched top only", kBevelTop, kBevelEtched, 0, {10, 10, 30, 30},
       {{20, 10, sh}, {20, 11, hi}, {10, 20, fill}, {29, 29, fill}}},
      {"lone left side, two wide: separator", kBevelLeft, kBevelSingle, 0, {10, 10, 12, 40},
       {{10, 20, sh}, {11, 20, hi}, {12, 20, red}}},
      {"lone bottom side, two high: separator", kBevelBottom, kBevelSunken, 0, {10, 10, 60, 12},
       {{30, 10, sh}, {30, 11, hi}}},
      {"no sides", 0, kBevelEtched, 0, {10, 10, 30, 30}, {{10, 10, fill}, {29, 29, fill}, {30, 30, red}}},
  };
  for (const Case& c : cases) {
    // The red panel is added first and lies beneath the bevel, so a red probe proves that the
    // bevel left that pixel alone, either outside its bounds or because of NoFill.
    auto* back = test::AddPanel(tree.Root, TRect{0, 0, 200, 100}, red);
    TThemedBevel* bevel = Bevel(tree, c.Sides, c.Style, c.Bounds);
    bevel->SetNoFill(c.NoFill);
    for (const Probe& p : c.Probes)
      EXPECT_TRUE(test::NearColour(Painted(tree, p.X, p.Y), p.Want))
          << c.Name << " at " << p.X << "," << p.Y << ": " << std::hex << Painted(tree, p.X, p.Y) << " want " << p.Want;
    // Both are freed so that the next case does not paint over the remains of this one.
    bevel->Free();
    back->Free();
  }
}

TEST_F(ThemedBevel, ChangesDropThePreparedParams) {
  TStandaloneTree tree(200, 100);
  TThemedBevel* bevel = Bevel(tree, kBevelAllSides, kBevelEtched, TRect{10, 10, 40, 40});
  // The pixel's value does not matter; the call is here because painting prepares the parameters.
  Painted(tree, 0, 0);
  ASSERT_TRUE(bevel->Prepared);
  EXPECT_EQ(bevel->Params.Style, kBevelEtched);
  struct Step {
    const char* Name;
    std::function<void()> Act;
  };
  // Each step changes a value that really differs, such as the size from 30 x 30 to 50 x 50. No
  // step is undone, so the changes add up for the checks after the loop.
  const Step steps[] = {
      {"sides", [&] { bevel->SetSides(kBevelTop); }},
      {"style", [&] { bevel->SetStyle(kBevelSingle); }},
      {"no fill", [&] { bevel->SetNoFill(1); }},
      {"size", [&] { bevel->SetSize(50, 50); }},
  };
  for (const Step& s : steps) {
    s.Act();
    // The setter itself must drop the parameters, before any paint; otherwise the next paint would
    // use the old ones.
    EXPECT_FALSE(bevel->Prepared) << s.Name;
    Painted(tree, 0, 0);
    EXPECT_TRUE(bevel->Prepared) << s.Name;
  }
  EXPECT_EQ(bevel->Params.Sides, kBevelTop);
  EXPECT_EQ(bevel->Params.Style, kBevelSingle);
  EXPECT_EQ(bevel->Params.NoFill, 1);
  EXPECT_EQ(bevel->Params.Size, (TPoint{50, 50}));
}

TEST_F(ThemedBevel, VisualStylesPainterFallsBackWhereTheThemeCannotDraw) {
  TStandaloneTree tree(200, 100);
  TThemedBevel* off = Bevel(tree, kBevelAllSides, kBevelDefault, TRect{10, 10, 40, 40});
  ASSERT_NE(dynamic_cast<TWinBevelTheme*>(off->Theme), nullptr);
  EXPECT_EQ(off->ShownStyle(), kBevelSunken);
  test::ThemesOnScope themes;
  // The same bevel now answers differently with no setter called, so the default style is resolved
  // when asked and not fixed at creation.
  EXPECT_EQ(off->ShownStyle(), kBevelSingle);
  // No theme library: etched bevels keep the classic insets, single ones the classic lines.
  TThemedBevel* etched = Bevel(tree, kBevelAllSides, kBevelEtched, TRect{50, 10, 80, 40});
  TRect r;
  etched->GetClientContentRect(r);
  // The bevel is 30 x 30 and loses two pixels on each side, which gives 2 to 28.
  EXPECT_EQ(r, (TRect{2, 2, 28, 28}));
  TThemedBevel* single = Bevel(tree, kBevelAllSides, kBevelSingle, TRect{90, 10, 120, 40});
  EXPECT_TRUE(test::NearColour(Painted(tree, 90, 20), Styles()->FrameColor));
  // Read after the paint above, which prepares the parameters; with no strips from a theme, Parts
  // stays null and the lines are drawn the classic way.
  EXPECT_EQ(single->Params.Parts.Get(), nullptr);
}

// Five strips at positions 0 to 4 are offered. The fifth is dropped and does not replace the
// fourth, which still sits at 3, 3.
TEST(BevelParts, KeepAtMostFourStrips) {
  auto parts = TRef<TParts>::Adopt(New<TParts>());
  for (int i = 0; i < 5; ++i) {
    auto b = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 2, FormatR8G8B8));
    parts->Add(BitmapToImage(b.Detach()), TPoint{i, i});
  }
  EXPECT_EQ(parts->Count, 4);
  EXPECT_EQ(parts->Strips[3].Position, (TPoint{3, 3}));
}

}  // namespace
}  // namespace slm
