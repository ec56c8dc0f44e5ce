/*
 * Checks the scan conversion of affine quads, the 16.16 fixed-point conversions, the affine frame
 * round trip, and image scaling with its reference counts. The quad tests first build a quad with
 * InitAffineQuad and then ask QuadRowSpan for one row at a time inside quad.Bounds, comparing the
 * span with geometry worked out by hand. The scaling tests build a small bitmap, wrap it in an
 * image, and compare pixels, sizes and RefCount before and after. Images are released by hand with
 * Free, so the order of calls at the end of a test matters.
 */
#include "imaging/geometry/kvAffineUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysImage.h"
#include "support/TestSupport.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

TEST(AffineQuad, AxisAlignedQuadHasItsBoxAndRowSpans) {
  TAffineQuad quad;
  // Four steps of (2, 0) and five of (0, 3) from (10, 20) reach x = 10 + 8 = 18 and y = 20 + 15 =
  // 35, which are the exclusive right and bottom of Bounds.
  ASSERT_TRUE(InitAffineQuad(quad, 4, 5, FloatPoint(10, 20), FloatPoint(2, 0), FloatPoint(0, 3)));
  EXPECT_EQ(quad.Bounds, (TRect{10, 20, 18, 35}));
  int32_t l = 0, r = 0;
  for (int32_t y = 20; y < 35; ++y) {
    ASSERT_TRUE(QuadRowSpan(quad, y, l, r)) << y;
    EXPECT_EQ(l, 10) << y;
    // The right end of a span is inclusive, unlike Bounds.Right: the last pixel is 17 where the
    // box ends at 18.
    EXPECT_EQ(r, 17) << y;
  }
  // A row outside the quad is an ordinary false answer; the captured debug output must stay empty,
  // so a caller may probe such rows without triggering a report.
  test::CaptureReports reports;
  EXPECT_FALSE(QuadRowSpan(quad, 35, l, r));
  EXPECT_FALSE(QuadRowSpan(quad, 19, l, r));
  EXPECT_TRUE(reports.DebugLines().empty());
}

TEST(AffineQuad, RotatedQuadWidensThenNarrows) {
  // A 20 x 20 square turned by 45 degrees around its top corner at (50, 10).
  const float c = std::sqrt(0.5f);
  TAffineQuad quad;
  ASSERT_TRUE(InitAffineQuad(quad, 20, 20, FloatPoint(50, 10), FloatPoint(c, c), FloatPoint(-c, c)));
  test::CaptureReports reports;
  int32_t l = 0, r = 0;
  int32_t widest = 0, widestRow = 0;
  for (int32_t y = quad.Bounds.Top; y < quad.Bounds.Bottom; ++y) {
    ASSERT_TRUE(QuadRowSpan(quad, y, l, r)) << y;
    // The half width of the square within rows [y, y + 1).
    const double half = std::clamp(std::min(y + 1 - 10.0, 10.0 + 40 * c - y), 0.0, 20.0 * c);
    // Snapping edges to pixels can move either end by one, hence the tolerance. The right end is
    // ceil - 1 because it is inclusive.
    EXPECT_NEAR(l, std::floor(50 - half), 1) << y;
    EXPECT_NEAR(r, std::ceil(50 + half) - 1, 1) << y;
    if (r - l > widest) {
      widest = r - l;
      widestRow = y;
    }
  }
  // The side corners lie at y = 10 + 20 * 0.7071, about 24.14, halfway down a diagonal of about
  // 28.28.
  EXPECT_NEAR(widestRow, 10 + 20 * c, 1);
  EXPECT_FALSE(QuadRowSpan(quad, quad.Bounds.Top - 1, l, r));
  EXPECT_FALSE(QuadRowSpan(quad, quad.Bounds.Bottom, l, r));
  EXPECT_TRUE(reports.DebugLines().empty());
}

TEST(AffineQuad, DegenerateFrameAndEdges) {
  TAffineQuad quad;
  // The axes are parallel: 1 * 4 - 2 * 2 = 0, so the frame has no inverse and initialisation must
  // report failure.
  EXPECT_FALSE(InitAffineQuad(quad, 4, 4, FloatPoint(0, 0), FloatPoint(1, 2), FloatPoint(2, 4)));
  TEdge e;
  MakeEdge(e, FloatPoint(3.5f, 2.0f), FloatPoint(1.25f, 2.0f));  // horizontal: the second is the upper end
  EXPECT_EQ(e.X0, 1.25f);
  EXPECT_EQ(e.InvSlope, 0.0f);
  // The extents of an edge are widened to whole numbers: x from 1.25 to 3.5 gives 1 and 4. A
  // horizontal edge has no finite inverse slope and stores 0.
  EXPECT_EQ(e.MinX, 1);
  EXPECT_EQ(e.MaxX, 4);
  EXPECT_EQ(e.MinY, 2);
  EXPECT_EQ(e.MaxY, 2);
  // The points are given lower end first, and X0, Y0 must still be the upper end. InvSlope is the
  // change of x per row: (0 - 4) / (7.5 + 0.5) = -0.5.
  MakeEdge(e, FloatPoint(0, 7.5f), FloatPoint(4, -0.5f));
  EXPECT_EQ(e.X0, 4.0f);
  EXPECT_EQ(e.Y0, -0.5f);
  EXPECT_EQ(e.InvSlope, -0.5f);
  EXPECT_EQ(e.MinY, -1);
  EXPECT_EQ(e.MaxY, 8);
}

TEST(FixedPoint, ConversionsRoundHalvesToEven) {
  struct Case {
    float Value;
    int32_t Fixed;
  };
  // One unit is 65536, so 2.75 gives 180224. Values beyond the range of int32_t, such as 1e12,
  // saturate at its limits instead of wrapping.
  const Case cases[] = {{1.0f, 65536},   {0.5f, 32768},      {-0.25f, -16384}, {0.0f, 0},
                        {-1.0f, -65536}, {2.75f, 180224},    {1e12f, INT32_MAX}, {-1e12f, INT32_MIN}};
  for (const Case& c : cases) EXPECT_EQ(FloatToFixed(c.Value), c.Fixed) << c.Value;
  // A value one half step above a whole number rounds to the even neighbour.
  EXPECT_EQ(FloatToFixed(1.5f / 65536.0f), 1);
  EXPECT_EQ(FloatToFixed(2.5f / 65536.0f), 2);
  EXPECT_EQ(FixedToFloat(98304), 1.5f);
  EXPECT_EQ(FixedToFloat(-16384), -0.25f);
  EXPECT_EQ(PointToFixed(FloatPoint(0.5f, -0.25f)), (TFixedPoint{32768, -16384}));
}

TEST(FrameGeometry, ToLocalInvertsToWorld) {
  TAffineFrame2D frame;
  ASSERT_TRUE(InitAffineFrame2D(frame, FloatPoint(3, -2), FloatPoint(1.5f, 0.25f), FloatPoint(-0.5f, 2)));
  // The determinant is 1.5 * 2 + 0.5 * 0.25 = 3.125, so the skewed frame is well conditioned and a
  // tight tolerance holds.
  for (float u = -3; u <= 3; u += 0.75f) {
    for (float v = -2; v <= 4; v += 1.25f) {
      const TFloatPoint local = AffineFrame2DToLocal(frame, AffineFrame2DToWorld(frame, FloatPoint(u, v)));
      EXPECT_NEAR(local.X, u, 1e-5);
      EXPECT_NEAR(local.Y, v, 1e-5);
    }
  }
}

// The colour differs from pixel to pixel, so a misplaced corner shows up. At 12 x 8 the channels
// peak at 110, 140 and 18 and do not wrap in uint8_t.
TImage* GradientImage(int32_t w, int32_t h) {
  TDirectBitmap* b = New<TDirectBitmap>(w, h, FormatR8G8B8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b->Row24(y)[x] = MakeRGB24(uint8_t(x * 10), uint8_t(y * 20), uint8_t(x + y));
  return ImageFromBitmap(b, true, u"gradient");
}

TEST(ScaleImage, SameSizeKeepsTheImageAndScalingMakesANewOne) {
  TImage* image = GradientImage(12, 8);
  // With nothing to do, the release flag must not consume the reference: the same pointer comes
  // back and the count stays 1.
  EXPECT_EQ(ScaleImage(image, true, 1.0), image);
  EXPECT_EQ(image->RefCount(), 1);
  // A factor at or below 0.0001 with release: the image itself.
  EXPECT_EQ(ScaleImage(image, true, 0.00005), image);

  TImage* twice = ScaleImage(image, false, 2.0);
  ASSERT_NE(twice, nullptr);
  EXPECT_NE(twice, image);
  EXPECT_EQ(twice->Size(), (TPoint{24, 16}));
  EXPECT_EQ(image->RefCount(), 1);
  EXPECT_EQ(image->Size(), (TPoint{12, 8}));
  // The corners sit on the source corners.
  auto* src = static_cast<TDirectBitmap*>(GetImageDirectBitmap(image));
  auto* big = static_cast<TDirectBitmap*>(GetImageDirectBitmap(twice));
  EXPECT_EQ(big->Row24(0)[0], src->Row24(0)[0]);
  EXPECT_EQ(big->Row24(15)[23], src->Row24(7)[11]);
  twice->Free();

  // Too small a factor without release gives nil and keeps the image.
  EXPECT_EQ(ScaleImage(image, false, 0.01), nullptr);
  EXPECT_EQ(image->RefCount(), 1);
  image->Free();
}

TEST(ScaleImage, ResizeTakesAFittingMipLevelAndOddFormats) {
  // A 16-bit picture is resized through a 24-bit format rather than left black.
  TDirectBitmap* b = New<TDirectBitmap>(64, 32, FormatB5G6R5);
  // 0xF800 sets the five red bits. The result must be a full 255, so the widening to eight bits
  // has to reach the top of the range.
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 64; ++x) b->Row16(y)[x] = 0xF800;  // red
  TImage* image = ImageFromBitmap(b, true, u"");
  TImage* small = ResizeImage(image, 8, 4, false);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->PixelFormat(), FormatR8G8B8);
  auto* d = static_cast<TDirectBitmap*>(GetImageDirectBitmap(small));
  EXPECT_EQ(d->Row24(2)[5], MakeRGB24(255, 0, 0));
  // 64 x 32 to 8 x 4: level 2 (16 x 8) is the deepest with both sides still larger.
  EXPECT_GT(image->Store()->LevelCount(), 2);
  // Level 3 would be 8 x 4, equal to the target and not larger. Bitmaps at level 2 show that the
  // resize went through the mip chain.
  EXPECT_FALSE(image->Store()->LevelAt(2).Bitmaps.empty());
  small->Free();
  image->Free();
}

}  // namespace
}  // namespace slm
