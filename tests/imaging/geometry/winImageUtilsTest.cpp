/*
 * Checks thumbnail making, from the fitted size to the pixel format and the background behind
 * transparent pictures. FitSize is tested alone, then MakeThumbnail on generated pictures, then
 * the variant that loads a file, which needs ImageMagick to create its input. Thumbnails, bitmap
 * views and pictures are freed by hand.
 */
#include "imaging/geometry/winImageUtils.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/geometry/ResizeTestSupport.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

TEST(FitSize, RoundsIntoTheBox) {
  struct Case {
    int32_t W, H, BW, BH, RW, RH;
  };
  // The side that limits the fit takes the box size and the other is rounded: 3 x 2 in 5 x 5 gives
  // 5 * 2 / 3 = 3.33, so 3. Smaller pictures are enlarged, as 50 x 40 becomes 100 x 80.
  const Case cases[] = {{400, 300, 100, 100, 100, 75}, {300, 400, 100, 100, 75, 100}, {50, 40, 100, 100, 100, 80},
                        {3, 2, 5, 5, 5, 3},             {2, 3, 5, 5, 3, 5},             {5, 2, 5, 5, 5, 2}};
  for (const Case& c : cases) EXPECT_EQ(FitSize(c.W, c.H, c.BW, c.BH), (TPoint{c.RW, c.RH})) << c.W << "x" << c.H;
}

TImage* Picture(int32_t w, int32_t h, TPixelFormat* format) {
  return ImageFromBitmap(test::PhotoBitmap(w, h, format), true, u"");
}

TEST(MakeThumbnail, SizesFormatsAndBackground) {
  TImage* small = Picture(50, 40, FormatR8G8B8);
  struct Case {
    bool NoEnlarging;
    int32_t W, H;
  };
  for (const Case& c : {Case{true, 50, 40}, Case{false, 100, 80}}) {
    TFastDIB* dib = MakeThumbnail(small, 100, 100, false, c.NoEnlarging, 0xFF000000);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(dib->Width(), c.W);
    EXPECT_EQ(dib->Height(), c.H);
    EXPECT_EQ(dib->BitCount(), 24);
    dib->Free();
  }
  // The same size through the drawer is a copy of the picture.
  TFastDIB* same = MakeThumbnail(small, 50, 50, false, false, 0);
  TDibBitmap* view = same->CreateBitmap(false);
  TSysBitmap* source = GetImageSysBitmap(small, false, false);
  EXPECT_EQ(test::BytesOf(view), test::BytesOf(source));
  view->Free();
  same->Free();
  // An empty box is a programming error and asserts, while a null picture just yields null.
  test::ExpectAssertion([&] { MakeThumbnail(small, 0, 10, false, false, 0); }, "Assertion failure");
  EXPECT_EQ(MakeThumbnail(nullptr, 10, 10, false, false, 0), nullptr);
  small->Free();

  // A picture with alpha: 32 bits with the background (alpha 0) where it is transparent, or 24
  // bits over the opaque background when forced.
  TImage* alpha = Picture(40, 20, FormatA8R8G8B8);  // alpha 0 in column 0, 255 in column 39
  TFastDIB* transparent = MakeThumbnail(alpha, 20, 20, false, false, 0xFF123456);
  ASSERT_NE(transparent, nullptr);
  EXPECT_EQ(transparent->BitCount(), 32);
  TDibBitmap* t = transparent->CreateBitmap(false);
  // The background was passed with alpha 0xFF, yet the transparent pixel carries its colour with
  // alpha 0.
  EXPECT_EQ(t->ScanLine32(3)[0], 0x00123456u);
  EXPECT_EQ(t->ScanLine32(3)[19] >> 24, 255u);
  t->Free();
  transparent->Free();
  TFastDIB* opaque = MakeThumbnail(alpha, 20, 20, true, false, 0x00123456);
  EXPECT_EQ(opaque->BitCount(), 24);
  TDibBitmap* o = opaque->CreateBitmap(false);
  // Column 0 samples between the source's columns 0 and 1 (alpha 0 and 6): the background shows.
  const uint8_t* first = reinterpret_cast<const uint8_t*>(&o->ScanLine24(3)[0]);
  // The bytes of a 24-bit pixel lie in the order blue, green, red, so 0x123456 reads back as 56,
  // 34, 12.
  EXPECT_NEAR(first[0], 0x56, 2);
  EXPECT_NEAR(first[1], 0x34, 2);
  EXPECT_NEAR(first[2], 0x12, 2);
  o->Free();
  opaque->Free();
  alpha->Free();
}

TEST(MakeThumbnail, FromFiles) {
  const std::string convert = test::MagickConvert();
  SLM_REQUIRE(!convert.empty(), "ImageMagick missing");
  test::TempDir dir;
  const std::string file = dir / "photo.jpg";
  ASSERT_EQ(test::RunShell(convert + " -size 300x200 gradient:red-blue " + file), 0);
  TFastDIB* dib = MakeThumbnailFromFile(UTF8ToWide(file), 64, 64, false, false, 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib->Width(), 64);
  // 64 * 200 / 300 = 42.67, which rounds to 43.
  EXPECT_EQ(dib->Height(), 43);
  dib->Free();
  // A file that cannot be opened gives null and no assertion.
  EXPECT_EQ(MakeThumbnailFromFile(UTF8ToWide(dir / "missing.jpg"), 64, 64, false, false, 0), nullptr);
}

}  // namespace
}  // namespace slm
