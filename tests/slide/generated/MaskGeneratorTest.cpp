/*
 * Checks the generated masks, an ellipse or a rounded rectangle, both as pixels and through the
 * names that describe them. Make fills a picture from a parameter set, MaskEdgeValue gives the
 * grey near an edge, and names are parsed into that same parameter set and built from it.
 */
#include "slide/generated/MaskGenerator.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

uint8_t MaskGrey(const std::vector<uint32_t>& pixels, int32_t width, int32_t x, int32_t y) {
  return static_cast<uint8_t>(pixels[static_cast<size_t>(y) * width + x]);
}

TImage* MakeMask(uint8_t shape, float softness, float radius, int32_t w, int32_t h) {
  auto generator = MakeRef<TMaskGenerator>();
  return generator->Make(TPresetMaskParams{shape, softness, radius, w, h});
}

TEST(PresetMasks, HardEllipseIsWhiteInsideAndBlackOutside) {
  auto mask = TRef<TImage>::Adopt(MakeMask(1, 0, 0, 512, 256));
  ASSERT_EQ(mask->Size(), (TPoint{512, 256}));
  const std::vector<uint32_t> pixels = test::PixelsOf(mask.Get());
  const double cx = 511 / 2.0, cy = 255 / 2.0;
  for (int32_t y = 0; y < 256; ++y)
    for (int32_t x = 0; x < 512; ++x) {
      // Doubling the vertical distance turns the 512 x 256 ellipse into a circle of radius 255.5.
      // Pixels within 0.01 of its edge may round either way, so they need only be pure black or
      // white.
      const double dy = (y - cy) * 2, d = std::sqrt((x - cx) * (x - cx) + dy * dy);
      const uint8_t v = MaskGrey(pixels, 512, x, y);
      ASSERT_TRUE(v == 0 || v == 255) << x << "," << y;
      if (std::fabs(d - cx) > 0.01) {
        ASSERT_EQ(v, d < cx ? 255 : 0) << x << "," << y;
      }
    }
}

TEST(PresetMasks, RoundedRectangleWithoutRadiusIsWhiteEverywhere) {
  auto mask = TRef<TImage>::Adopt(MakeMask(0, 50, 0, 40, 30));
  for (uint32_t p : test::PixelsOf(mask.Get())) ASSERT_EQ(p, 0xFFFFFFFFu);
}

TEST(PresetMasks, EdgeValues) {
  struct Case {
    double S, R, D;
    int Expected;
  };
  // With softness 10 and radius 50 the grey drops to 0 over the last 10 units: 45 gives 127, but
  // 42 gives 235 and not the 204 of a straight ramp. With softness 0 the radius itself still
  // counts as inside.
  const Case cases[] = {
      {10, 50, 30, 255}, {10, 50, 51, 0}, {10, 50, 50, 0}, {10, 50, 45, 127}, {10, 50, 42, 235}, {0, 50, 50, 255},
      {0, 50, 50.5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskEdgeValue(c.S, c.R, c.D), c.Expected) << c.S << " " << c.R << " " << c.D;
}

TEST(PresetMasks, Names) {
  TPresetMaskParams p;
  // Empty sizes fall back to 512, while shape 2 and softness x both become 0.
  ParsePresetMaskName(u"PresetedMask:::2:x:", p);
  EXPECT_EQ(p.Width, 512);
  EXPECT_EQ(p.Height, 512);
  EXPECT_EQ(p.Shape, 0);
  EXPECT_EQ(p.Softness, 0);
  ParsePresetMaskName(u"PresetedMask: 64: 48:1:12.5:30", p);
  EXPECT_EQ(p.Width, 64);
  EXPECT_EQ(p.Height, 48);
  EXPECT_EQ(p.Shape, 1);
  EXPECT_FLOAT_EQ(p.Softness, 12.5f);
  std::u16string name;
  BuildPresetMaskName(p, name);
  EXPECT_EQ(name, u"PresetedMask:64:48:1:12.5:30");
  TPresetMaskParams q = p;
  q.CornerRadius = 3;
  EXPECT_TRUE(SamePresetMaskParams(p, q));  // the radius does not count for an ellipse
  q.Shape = p.Shape = 0;
  EXPECT_FALSE(SamePresetMaskParams(p, q));
  // Sizes from a name are capped.
  ParsePresetMaskName(u"PresetedMask:2000000000:2000000000:0:0:0", p);
  EXPECT_LE(int64_t(p.Width) * p.Height, 10000000);
}

TEST(PresetMasks, MatchTheReferences) {
  test::InstallTextServices();
  auto ellipse = TRef<TImage>::Adopt(MakeMask(1, 40, 0, 96, 64));
  test::ExpectMatchesReference(ellipse.Get(), "mask_soft_ellipse");
  auto rounded = TRef<TImage>::Adopt(MakeMask(0, 60, 35, 96, 64));
  test::ExpectMatchesReference(rounded.Get(), "mask_rounded_rectangle");
}

TEST(PresetMasks, StopKeepsTheRowsMade) {
  int rows = 0;
  // Asks to stop at the third call. Row 10 runs through the middle of the ellipse and would be
  // white there in a finished mask.
  auto generator = MakeRef<TMaskGenerator>([&] { return ++rows >= 3; });
  auto mask = TRef<TImage>::Adopt(generator->Make(TPresetMaskParams{1, 0, 0, 20, 20}));
  const std::vector<uint32_t> pixels = test::PixelsOf(mask.Get());
  EXPECT_EQ(MaskGrey(pixels, 20, 10, 10), 0);  // not reached: still black
  EXPECT_EQ(rows, 3);
}

}  // namespace
}  // namespace slm
