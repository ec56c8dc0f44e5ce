#include "imaging/geometry/SysImageUtils.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <cmath>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/geometry/ResizeTestSupport.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

TEST(FitSizeInBox, LargestShapeInsideTheBox) {
  struct Case {
    int32_t W, H, BW, BH, RW, RH;
  };
  const Case cases[] = {{800, 600, 400, 400, 400, 300}, {600, 800, 400, 400, 300, 400}, {100, 100, 50, 80, 50, 50},
                        {3, 1, 10, 10, 10, 3},           {1, 3, 10, 10, 3, 10},           {0, 5, 10, 10, 0, 0}};
  for (const Case& c : cases) {
    TPoint size;
    FitSizeInBox(c.W, c.H, c.BW, size, c.BH);
    EXPECT_EQ(size, (TPoint{c.RW, c.RH})) << c.W << "x" << c.H;
  }
}

// A store of any logical size whose levels are made directly, remembering what was asked.
class TLevelStore : public TBitmapStore {
 public:
  TLevelStore(int32_t w, int32_t h) {
    mParams.Size = TPoint{w, h};
    mParams.PixelFormat = FormatR8G8B8;
  }
  std::vector<int32_t> Asked;

 protected:
  void LoadMipLevel(int32_t level, TPixelFormat* format, TBitmapClass, TLoadRecord& record) override {
    Asked.push_back(level);
    int32_t w = Size().X, h = Size().Y;
    for (int32_t i = 0; i < level; ++i) {
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
    TDirectBitmap* b = New<TDirectBitmap>(w, h, format != nullptr ? format : FormatR8G8B8);
    b->FillRect(TRect{0, 0, w, h}, 0xFF000000u | static_cast<uint32_t>(level * 40));
    record.Bitmap = New<TSysDirectWrapper>(b, true);
    record.Owned = true;
    record.Level = level;
  }
};

TEST(DrawImageRect, TakesTheLevelThatLeavesAtMostTwoToOne) {
  EXPECT_EQ(MipLevelForRects(TRect{0, 0, 400, 300}, TRect{0, 0, 4000, 3000}), 3);
  EXPECT_EQ(MipLevelForRects(TRect{0, 0, 400, 300}, TRect{0, 0, 799, 3000}), 0);
  EXPECT_EQ(MipLevelForRects(TRect{0, 0, 400, 300}, TRect{0, 0, 800, 600}), 1);
  TLevelStore* store = New<TLevelStore>(4000, 3000);
  TImage* image = New<TImage>(store);
  store->Free();
  TDirectBitmap* target = New<TDirectBitmap>(400, 300, FormatR8G8B8);
  DrawImageRect24(target, image, TRect{0, 0, 400, 300}, true, TRect{0, 0, 4000, 3000});
  EXPECT_EQ(store->Asked, (std::vector<int32_t>{3}));
  EXPECT_EQ(store->LevelAt(3).Bitmaps[0]->Size(), (TPoint{500, 375}));
  EXPECT_EQ(target->Row24(150)[200], MakeRGB24(0, 0, 120));
  // Without mip levels: level 0.
  DrawImageRect24(target, image, TRect{0, 0, 400, 300}, false, TRect{0, 0, 4000, 3000});
  EXPECT_EQ(store->Asked.back(), 0);
  TDirectBitmap* wrong = New<TDirectBitmap>(4, 4, FormatA8R8G8B8);
  test::ExpectAssertion([&] { DrawImageRect24(wrong, image, TRect{0, 0, 4, 4}, true, TRect{0, 0, 40, 30}); },
                        "Assertion failure");
  wrong->Free();
  target->Free();
  image->Free();
}

TImage* PhotoImage(int32_t w, int32_t h, TPixelFormat* format) {
  return ImageFromBitmap(test::PhotoBitmap(w, h, format), true, u"photo");
}

TEST(ScaleImageToBox, BoxesAndEnlarging) {
  TImage* image = PhotoImage(800, 600, FormatR8G8B8);
  TImage* copy = ScaleImageToBox(image, false, 1600, u"copy", true, 1600);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Size(), (TPoint{800, 600}));
  EXPECT_EQ(copy->Name(), u"copy");
  EXPECT_EQ(test::BytesOf(GetImageDirectBitmap(copy)), test::BytesOf(GetImageDirectBitmap(image)));
  copy->Free();
  TImage* big = ScaleImageToBox(image, false, 1600, u"", false, 1600);
  EXPECT_EQ(big->Size(), (TPoint{1600, 1200}));
  EXPECT_EQ(big->PixelFormat(), FormatR8G8B8);
  big->Free();
  // A box that matches: a clone on the same store, or the image itself when taken over.
  TImage* clone = ScaleImageToBox(image, false, 800, u"", false, 900);
  ASSERT_NE(clone, nullptr);
  EXPECT_NE(clone, image);
  EXPECT_EQ(clone->Store(), image->Store());
  clone->Free();
  image->AddRef();
  EXPECT_EQ(ScaleImageToBox(image, true, 1000, u"", false, 600), image);
  image->Free();
  // No box: nil, the image released when taken over.
  image->AddRef();
  EXPECT_EQ(ScaleImageToBox(image, true, 0, u"", false, 10), nullptr);
  EXPECT_EQ(image->RefCount(), 1);
  EXPECT_EQ(ScaleImageToBox(nullptr, false, 10, u"", false, 10), nullptr);
  image->Free();

  TImage* alpha = PhotoImage(64, 32, FormatA8R8G8B8);
  TImage* small = ScaleImageToBox(alpha, true, 16, u"", false, 16);
  EXPECT_EQ(small->Size(), (TPoint{16, 8}));
  EXPECT_EQ(small->PixelFormat(), FormatA8R8G8B8);
  small->Free();
}

// A smooth picture: the features are wide, so that filters agree where they are sampled.
TDirectBitmap* SmoothPicture(int32_t w, int32_t h) {
  TDirectBitmap* b = New<TDirectBitmap>(w, h, FormatR8G8B8);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      b->Row24(y)[x] = MakeRGB24(static_cast<uint8_t>(128 + 100 * std::sin(9 * u + 2 * v)),
                                 static_cast<uint8_t>(128 + 90 * std::cos(7 * v - 3 * u)),
                                 static_cast<uint8_t>(128 + 80 * std::sin(5 * u * v + 11 * v)));
    }
  return b;
}

// A thumbnail through the mip levels agrees with ImageMagick's triangle filter of the same picture.
// Each 2:1 level centres its pixel x on x * 2 of the level above (not on x * 2 + 0.5) with a 1 2 1
// filter, so 1600 x 1200 into 200 x 150 is level 3 itself: pixel x centred on source 8x, blurred
// like a triangle of radius 8 (variance 10.5 against 10.7). The reference samples there too: a
// plain 1/8 resize would centre on 8x + 3.5 and differ by up to 6 levels on this picture's slopes.
// Each level truncates its sum / 16, about 0.47 of a level lost per level: the mean difference is
// between -1.5 and 0, no pixel further than 2.5 levels.
TEST(ScaleImageToBox, ThumbnailAgreesWithImageMagickTriangle) {
  const std::string convert = test::MagickConvert();
  SLM_REQUIRE(!convert.empty(), "ImageMagick missing");
  test::TempDir dir;
  TDirectBitmap* picture = SmoothPicture(1600, 1200);
  TSysBitmap* view = New<TSysDirectWrapper>(picture, false);
  test::WriteBytes(dir / "big.ppm", test::PnmOf(view));
  view->Free();
  TImage* image = ImageFromBitmap(picture, true, u"");
  TImage* thumb = ScaleImageToBox(image, true, 200, u"", false, 200);
  ASSERT_EQ(thumb->Size(), (TPoint{200, 150}));
  ASSERT_EQ(test::RunShell(convert + " " + dir / "big.ppm" +
                           " -virtual-pixel Edge -filter Triangle -define distort:viewport=200x150+0+0"
                           " -distort SRT '0.5,0.5 0.125 0 0.5,0.5' -depth 16 " + dir / "ref.ppm"),
            0);
  test::TPnm ref;
  ASSERT_TRUE(test::ReadPnm(dir / "ref.ppm", ref));
  TSysBitmap* ours = New<TSysDirectWrapper>(GetImageDirectBitmap(thumb), false);
  double sum = 0, worst = 0;
  for (int32_t y = 0; y < 150; ++y)
    for (int32_t x = 0; x < 200; ++x)
      for (int32_t c = 0; c < 3; ++c) {
        const double d = ours->ScanLine(y)[x * 3 + 2 - c] - ref.Raw(x, y, c) * 255.0 / ref.MaxVal;
        sum += d;
        worst = std::max(worst, std::fabs(d));
      }
  const double mean = sum / (200 * 150 * 3);
  EXPECT_GT(mean, -1.5);
  EXPECT_LT(mean, 0.0);
  EXPECT_LE(worst, 2.5);
  RecordProperty("mean", std::to_string(mean));
  RecordProperty("worst", std::to_string(worst));
  ours->Free();
  thumb->Free();
}

}  // namespace
}  // namespace slm
