/*
 * Checks the bilinear stretch that lays the first and last target pixels on the first and last
 * source pixels. GetBitmapParams and DirectBitmapRectParams describe a bitmap or a part of it as a
 * view of row pointers, and StretchParamsBilinear turns two such views into column indices and
 * weights. Results are held against hand-worked rows, an unchanged copy, and ImageMagick.
 */
#include "imaging/geometry/SysBilinearUtils.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/geometry/ResizeTestSupport.h"

namespace slm {
namespace {

using test::Bytes;

// Target column x lies at x * (2 - 1) / (5 - 1), a weight step of 64 in 256. Blends are floored:
// 255 * 64 / 256 = 63.75 becomes 63, and 127.5 becomes 127.
TEST(BilinearUtils, TwoPixelsToFiveColumnsUseEighthBitWeights) {
  TSysBitmap* source = test::SysFromBytes(2, 1, FormatA8, {0, 255});
  TSysBitmap* target = CreateDirectSysBitmap(5, 3, FormatA8);
  ASSERT_TRUE(StretchBilinear(target, source));
  for (int32_t y = 0; y < 3; ++y)
    EXPECT_EQ(Bytes(target->ScanLine(y), target->ScanLine(y) + 5), (Bytes{0, 63, 127, 191, 255})) << y;
  TBilinearParams params;
  TBitmapParams t, s;
  ASSERT_TRUE(GetBitmapParams(t, target));
  ASSERT_TRUE(GetBitmapParams(s, source));
  StretchParamsBilinear(params, t, s);
  ASSERT_EQ(params.Columns.size(), 5u);
  const int32_t weights[] = {0, 64, 128, 192, 256};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(params.Columns[static_cast<size_t>(i)].Weight, weights[i]) << i;
  // The last column is pixel 0 with the full weight 256 on its right neighbour, not pixel 1 with
  // weight 0, so Index + 1 stays inside the two-pixel row.
  EXPECT_EQ(params.Columns.back().Index, 0);
  target->Free();
  source->Free();
}

TEST(BilinearUtils, SameSizeCopiesEveryDepth) {
  for (TPixelFormat* format : {FormatA8, FormatR8G8B8, FormatA8R8G8B8}) {
    TDirectBitmap* source = test::PhotoBitmap(13, 7, format);
    TDirectBitmap* target = New<TDirectBitmap>(13, 7, format);
    ASSERT_TRUE(StretchBilinear(target, source)) << format->Name();
    EXPECT_EQ(test::BytesOf(target), test::BytesOf(source)) << format->Name();
    target->Free();
    source->Free();
  }
}

TEST(BilinearUtils, RefusesMixedFormatsAndOtherDepths) {
  TDirectBitmap* a = New<TDirectBitmap>(4, 4, FormatR8G8B8);
  TDirectBitmap* b = New<TDirectBitmap>(8, 8, FormatA8R8G8B8);
  TDirectBitmap* c = New<TDirectBitmap>(4, 4, FormatB5G6R5);
  TDirectBitmap* d = New<TDirectBitmap>(8, 8, FormatB5G6R5);
  // A known fill makes a write by a refused call visible. The pair c and d shares one format, so
  // it is turned down for its 16-bit depth and not for a mismatch.
  b->FillRect(TRect{0, 0, 8, 8}, 0x12345678);
  const Bytes before = test::BytesOf(b);
  EXPECT_FALSE(StretchBilinear(b, a));
  EXPECT_FALSE(StretchBilinear(d, c));
  EXPECT_FALSE(StretchBilinear(b, nullptr));
  EXPECT_EQ(test::BytesOf(b), before);
  for (TDirectBitmap* x : {a, b, c, d}) x->Free();
}

TEST(BilinearUtils, OneRowAndOneColumnSources) {
  // One row high: every target row is the row stretched across.
  TSysBitmap* row = test::SysFromBytes(3, 1, FormatA8, {0, 100, 200});
  TSysBitmap* target = CreateDirectSysBitmap(5, 4, FormatA8);
  ASSERT_TRUE(StretchBilinear(target, row));
  for (int32_t y = 0; y < 4; ++y)
    EXPECT_EQ(Bytes(target->ScanLine(y), target->ScanLine(y) + 5), (Bytes{0, 50, 100, 150, 200})) << y;
  target->Free();
  row->Free();
  // One pixel wide: rows are filled with the column's pixel of that height.
  TSysBitmap* column = test::SysFromBytes(1, 2, FormatA8, {10, 90});
  target = CreateDirectSysBitmap(3, 3, FormatA8);
  ASSERT_TRUE(StretchBilinear(target, column));
  EXPECT_EQ(Bytes(target->ScanLine(0), target->ScanLine(0) + 3), (Bytes{10, 10, 10}));
  // Row 1 lies at 1 * (2 - 1) / (3 - 1) = 0.5, and (10 + 90) / 2 = 50.
  EXPECT_EQ(Bytes(target->ScanLine(1), target->ScanLine(1) + 3), (Bytes{50, 50, 50}));
  EXPECT_EQ(Bytes(target->ScanLine(2), target->ScanLine(2) + 3), (Bytes{90, 90, 90}));
  target->Free();
  column->Free();
}

TEST(BilinearUtils, RectViewsAreClippedAndAssertTheirDepth) {
  TDirectBitmap* b = New<TDirectBitmap>(10, 6, FormatR8G8B8);
  TBitmapParams p;
  // Columns -3 to 3 are cut to 0 to 3, and rows 2 to 19 to 2 to 5, which leaves 4 x 4. The row
  // pointers lead into the bitmap's own memory, so a view must not be used after the bitmap is
  // freed.
  DirectBitmapRectParams(b, TRect{-3, 2, 4, 20}, p);
  EXPECT_EQ(p.Width, 4);
  EXPECT_EQ(p.Height, 4);
  EXPECT_EQ(p.ScanLines[0], b->RowBytes(2));
  DirectBitmapRectParams(b, TRect{3, 2, 9, 5}, p);
  // Row 1 of the view is row 3 of the bitmap, and 3 columns of 3 bytes give the offset 9.
  EXPECT_EQ(p.ScanLines[1], b->RowBytes(3) + 9);
  DirectBitmapRectParams(b, TRect{12, 0, 20, 5}, p);
  // Rows 0 to 4 exist, yet the height becomes 0 too once no column is left.
  EXPECT_EQ(p.Width, 0);
  EXPECT_EQ(p.Height, 0);
  TBitmapParams full;
  ASSERT_TRUE(GetBitmapParams(full, b));
  test::ExpectAssertion([&] { StretchViewsBilinear32(full, full); }, "Assertion failure");
  test::ExpectAssertion([&] { StretchViewsBilinear8(full, full); }, "Assertion failure");
  b->Free();
}

// ImageMagick's bilinear interpolation at the same positions (first and last pixel on the first
// and last source pixel). Weights are 1/256 steps and both the vertical and the horizontal blend
// floor their result, so a sample lies below the exact value by less than 2 levels plus the
// weight's rounding: the tolerance is 2.25 levels.
TEST(BilinearUtils, AgreesWithImageMagickWithinTwoAndAQuarterLevels) {
  SLM_REQUIRE(!test::MagickConvert().empty(), "ImageMagick missing");
  test::TempDir dir;
  struct Case {
    TPixelFormat* Format;
    int32_t SW, SH, TW, TH;
  };
  const Case cases[] = {{FormatR8G8B8, 37, 23, 80, 50},
                        {FormatR8G8B8, 37, 23, 13, 9},
                        {FormatA8, 31, 17, 64, 5},
                        {FormatA8R8G8B8, 20, 30, 47, 61}};
  for (const Case& c : cases) {
    TSysBitmap* source = New<TSysDirectWrapper>(test::PhotoBitmap(c.SW, c.SH, c.Format, c.SW), true);
    TSysBitmap* target = CreateDirectSysBitmap(c.TW, c.TH, c.Format);
    ASSERT_TRUE(StretchBilinear(target, source));
    const std::string file = dir / ("src" + std::to_string(c.SW * 100 + c.TW) + ".pnm");
    test::WriteBytes(file, test::PnmOf(source));
    test::TPnm ref;
    ASSERT_TRUE(test::MagickEndpointBilinear(file, c.TW, c.TH, ref));
    EXPECT_LE(test::MaxDifference(target, ref), 2.25) << c.Format->Name() << " " << c.TW << "x" << c.TH;
    // The colour reference has three channels, so byte 3 has not been compared yet. Alpha goes
    // through the same file as a grey picture, overwriting the colour one.
    if (c.Format == FormatA8R8G8B8) {
      test::WriteBytes(file, test::PnmOf(source, true));
      ASSERT_TRUE(test::MagickEndpointBilinear(file, c.TW, c.TH, ref));
      EXPECT_LE(test::MaxDifference(target, ref, true), 2.25) << "alpha";
    }
    target->Free();
    source->Free();
  }
}

}  // namespace
}  // namespace slm
