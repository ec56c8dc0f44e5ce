#include "imaging/geometry/SysBitmapResize.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/geometry/ResizeTestSupport.h"

namespace slm {
namespace {

using test::Bytes;

// Each interpolation truncates toward zero once horizontally and once vertically, with 16-bit
// weights: a sample lies within 2 levels of ImageMagick's exact bilinear value.
TEST(BitmapResize, AgreesWithImageMagickWithinTwoLevels) {
  SLM_REQUIRE(!test::MagickConvert().empty(), "ImageMagick missing");
  test::TempDir dir;
  struct Case {
    bool Alpha;
    int32_t SW, SH, TW, TH;
  };
  for (const Case& c : {Case{false, 41, 29, 90, 70}, Case{false, 41, 29, 17, 11}, Case{true, 25, 33, 61, 40}}) {
    TPixelFormat* format = c.Alpha ? FormatA8R8G8B8 : FormatR8G8B8;
    TSysBitmap* source = test::SysPhoto(c.SW, c.SH, format, 3);
    TSysBitmap* target = CreateDirectSysBitmap(c.TW, c.TH, format);
    const TRect all{0, 0, c.TW, c.TH}, whole{0, 0, c.SW, c.SH};
    if (c.Alpha) {
      StretchBitmap32Bilinear(target, source, all, whole);
    } else {
      StretchBitmap24Bilinear(target, source, all, whole);
    }
    const std::string file = dir / ("s" + std::to_string(c.TW) + ".pnm");
    test::WriteBytes(file, test::PnmOf(source));
    test::TPnm ref;
    ASSERT_TRUE(test::MagickEndpointBilinear(file, c.TW, c.TH, ref));
    EXPECT_LE(test::MaxDifference(target, ref), 2.0) << c.TW << "x" << c.TH;
    if (c.Alpha) {
      test::WriteBytes(file, test::PnmOf(source, true));
      ASSERT_TRUE(test::MagickEndpointBilinear(file, c.TW, c.TH, ref));
      EXPECT_LE(test::MaxDifference(target, ref, true), 2.0);
    }
    target->Free();
    source->Free();
  }
}

TEST(BitmapResize, PartsOutsideTheTargetAreSkippedInPlace) {
  TSysBitmap* source = test::SysPhoto(9, 9, FormatR8G8B8, 3);
  // The whole target rectangle inside a big bitmap is the reference.
  TSysBitmap* big = CreateDirectSysBitmap(40, 40, FormatR8G8B8);
  StretchBitmap24Bilinear(big, source, TRect{10, 10, 30, 28}, TRect{0, 0, 9, 9});
  // The same rectangle moved so that it begins left of and above a small bitmap.
  TSysBitmap* small = CreateDirectSysBitmap(12, 12, FormatR8G8B8);
  small->FillRect(TRect{0, 0, 12, 12}, 0xFF010203);
  StretchBitmap24Bilinear(small, source, TRect{-5, -4, 15, 14}, TRect{0, 0, 9, 9});
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 12; ++x) {
      const bool inside = x < 15 && y < 14;
      const TRgbColor got = small->ScanLine24(y)[x];
      if (inside) {
        EXPECT_EQ(got, big->ScanLine24(y + 14)[x + 15]) << x << "," << y;
      } else {
        EXPECT_EQ(got, MakeRGB24(1, 2, 3)) << x << "," << y;
      }
    }
  // First and last target pixels sit on the first and last source pixels of the rectangle.
  StretchBitmap24Bilinear(big, source, TRect{0, 0, 20, 20}, TRect{2, 3, 7, 8});
  EXPECT_EQ(big->ScanLine24(0)[0], source->ScanLine24(3)[2]);
  EXPECT_EQ(big->ScanLine24(19)[19], source->ScanLine24(7)[6]);
  for (TSysBitmap* b : {source, big, small}) b->Free();
}

TEST(BitmapResize, TransparentResultsAndBlendingOver) {
  // Two columns: transparent black and opaque white.
  TSysBitmap* source = test::SysFromBytes(2, 1, FormatA8R8G8B8, {0, 0, 0, 0, 255, 255, 255, 255});
  TDibBitmap* dib = CreateDibBitmap(5, 1, 32);
  StretchToDibBilinear(dib, source, TRect{0, 0, 5, 1}, 0x00ABCDEF, TRect{0, 0, 2, 1});
  // Column 0 has alpha 0 and takes the transparent colour; the others are interpolated.
  EXPECT_EQ(dib->ScanLine32(0)[0], 0x00ABCDEFu);
  EXPECT_EQ(dib->ScanLine32(0)[2], 0x7F7F7F7Fu);
  EXPECT_EQ(dib->ScanLine32(0)[4], 0xFFFFFFFFu);

  TSysBitmap* target = test::SysFromBytes(5, 1, FormatR8G8B8, Bytes(15, 100));
  StretchBlendOver24Bilinear(target, source, TRect{0, 0, 5, 1}, TRect{0, 0, 2, 1});
  // Alpha 0 keeps 100; alpha 127 (colour 127): 100 + (127 - 100) * 127 / 256 = 113; alpha 255 copies.
  EXPECT_EQ(target->ScanLine24(0)[0], MakeRGB24(100, 100, 100));
  EXPECT_EQ(target->ScanLine24(0)[2], MakeRGB24(113, 113, 113));
  EXPECT_EQ(target->ScanLine24(0)[4], MakeRGB24(255, 255, 255));
  dib->Free();
  target->Free();
  source->Free();
}

TEST(BitmapResize, FormatsAreAssertedAndEmptyRectanglesDrawNothing) {
  TSysBitmap* rgb = test::SysPhoto(4, 4, FormatR8G8B8, 3);
  TSysBitmap* argb = test::SysPhoto(4, 4, FormatA8R8G8B8, 3);
  const TRect r{0, 0, 4, 4};
  test::ExpectAssertion([&] { StretchBitmap24Bilinear(rgb, argb, r, r); }, "Assertion failure");
  test::ExpectAssertion([&] { StretchBitmap32Bilinear(argb, rgb, r, r); }, "Assertion failure");
  test::ExpectAssertion([&] { StretchBlendOver24Bilinear(argb, argb, r, r); }, "Assertion failure");
  const Bytes before = test::BytesOf(rgb);
  TSysBitmap* other = test::SysPhoto(4, 4, FormatR8G8B8, 9);
  StretchBitmap24Bilinear(rgb, other, TRect{2, 2, 2, 4}, r);
  StretchBitmap24Bilinear(rgb, other, r, TRect{3, 0, 1, 4});
  StretchBitmap24Bilinear(rgb, other, r, TRect{10, 10, 12, 12});  // beyond the source
  StretchBitmap24Bilinear(rgb, other, TRect{6, 0, 9, 4}, r);       // beyond the target
  EXPECT_EQ(test::BytesOf(rgb), before);
  for (TSysBitmap* b : {rgb, argb, other}) b->Free();
}

}  // namespace
}  // namespace slm
