/*
 * Checks drop shadows from their text names down to their pixels and their drawing. A
 * TShadowParams holds the whole description: it is built into a name, parsed back, and normalised
 * so that similar rectangles share one picture. The generator renders it from a plain rectangle or
 * from the alpha of a named picture. A shadow object remembers its params for comparison and draws
 * the result.
 */
#include "slide/generated/ShadowGenerator2.h"

#include <gtest/gtest.h>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "slide/generated/kxShadowProducer2.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

TShadowParams RectangleParams(float w, float h) {
  TShadowParams p;
  p.Source = kNoShadowSource;
  p.Rect = TFloatRect{0, 0, w, h};
  p.Size = 16;
  return p;
}

TEST(Shadows, NamesRoundTripAndFillTheirDefaults) {
  TShadowParams p = RectangleParams(120.5f, 80);
  p.MarginX = 3;
  p.MarginY = 4.25f;
  p.FillAlpha = 200;
  p.Size = 12.5f;
  p.SpreadIndex = 3;
  p.GradientKind = 6;
  p.StartAlpha = 10;
  p.EndAlpha = 250;
  p.MipLevel = 2;
  // The source stands last in the name, after 13 numbers, and may hold colons itself, so the
  // parser has to take all that is left and not split it.
  p.Source = u"C:\\pics\\a:b.png";
  std::u16string name;
  BuildShadowName(p, name);
  EXPECT_EQ(name, u"Shadow: 0:0:120.5:80:3:4.25:200:12.5:3:6:10:250:2:C:\\pics\\a:b.png");
  TShadowParams back;
  ParseShadowName(name, back);
  EXPECT_EQ(back.Rect, p.Rect);
  EXPECT_EQ(back.MarginY, p.MarginY);
  EXPECT_EQ(back.FillAlpha, 200);
  EXPECT_EQ(back.Size, 12.5f);
  EXPECT_EQ(back.SpreadIndex, 3);
  EXPECT_EQ(back.GradientKind, 6);
  EXPECT_EQ(back.StartAlpha, 10);
  EXPECT_EQ(back.EndAlpha, 250);
  EXPECT_EQ(back.MipLevel, 2);
  EXPECT_EQ(back.Source, p.Source);

  // back still holds the values checked above, so the defaults below have to be written by this
  // parse.
  ParseShadowName(u"Shadow: x:::::::::::::", back);
  EXPECT_EQ(back.Rect, TFloatRect{});
  EXPECT_EQ(back.FillAlpha, 255);
  EXPECT_EQ(back.SpreadIndex, 0);  // an empty spread index: no tone curve
  EXPECT_EQ(back.GradientKind, 8);
  EXPECT_EQ(back.StartAlpha, 0);
  EXPECT_EQ(back.Source, u"");
  // Numbers out of every sensible range are not taken.
  ParseShadowName(u"Shadow: 0:0:1e300:1e30:0:0:255:1e30:99:8:255:255:400:N\\A", back);
  EXPECT_EQ(back.Rect.Right, 0);
  EXPECT_EQ(back.Size, 0);
  // Whole numbers beyond their range are clamped where the sizes above become 0: 99 turns into 9
  // and 400 into 30.
  EXPECT_EQ(back.SpreadIndex, 9);
  EXPECT_EQ(back.MipLevel, 30);
}

TEST(Shadows, ReduceSize) {
  struct Case {
    double W, H;
    int32_t Count;
    double Factor;
  };
  // 4000 x 3000 is halved three times: 1000 x 750 is still too large, 500 x 375 passes. 20000 x 10
  // has fewer pixels than 800 x 800, which stays as it is, yet it is halved, so area alone does
  // not decide.
  const Case cases[] = {{5000, 400, 1, 2}, {800, 800, 0, 1}, {1000, 1000, 1, 2}, {100, 100, 0, 1}, {20000, 10, 1, 2}, {4000, 3000, 3, 8}};
  for (const Case& c : cases) {
    double w = c.W, h = c.H;
    int32_t count = -1;
    EXPECT_EQ(ReduceShadowSize(w, h, count), c.Factor) << c.W << "x" << c.H;
    EXPECT_EQ(count, c.Count) << c.W << "x" << c.H;
    EXPECT_EQ(w, c.W / c.Factor);
  }
}

TEST(Shadows, RectanglesOfAnySizeShareOneNormalisedName) {
  TShadowParams a = RectangleParams(100, 100), b = RectangleParams(400, 400);
  NormalizeShadowParams(a);
  NormalizeShadowParams(b);
  std::u16string na, nb;
  BuildShadowName(a, na);
  BuildShadowName(b, nb);
  EXPECT_EQ(na, nb);
  // 100 x 100 grows and 400 x 400 shrinks to the same 200 x 200. Size was 16 in both and cannot
  // have been scaled along, or the names would differ.
  EXPECT_EQ(a.Rect.Right, 200);
  TShadowParams odd = RectangleParams(300, 100);
  odd.MarginX = 10;
  NormalizeShadowParams(odd);
  // The margins count towards the width: 320 x 100 has to grow to an area of 40000, give or take 2
  // percent.
  EXPECT_NEAR((odd.Rect.Right + 2 * odd.MarginX) * odd.Rect.Bottom, 40000, 800);
}

TEST(Shadows, GradientColumnsFollowTheKind) {
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(256, 4, FormatA8R8G8B8));
  FillShadowGradient(bitmap.Get(), 6, 0, 255, {});
  // Kind 6 rises from left to right in whole numbers: column 128 gets 127 and the last column 254,
  // so the end alpha of 255 is not quite reached.
  for (int32_t x = 0; x < 256; ++x) ASSERT_EQ(bitmap->ScanLine32(2)[x] >> 24, uint32_t(x * 255 / 256)) << x;
  FillShadowGradient(bitmap.Get(), 5, 0, 200, {});
  // Kind 5 begins at 150, three quarters of the way from 0 to 200. Kind 8 below shows the start
  // alpha over black and takes no notice of the end alpha.
  EXPECT_EQ(bitmap->ScanLine32(3)[0] >> 24, 150u);
  FillShadowGradient(bitmap.Get(), 8, 77, 0, {});
  EXPECT_EQ(bitmap->ScanLine32(1)[9], 77u << 24);
}

TEST(Shadows, SizesOfZeroAndBelowBlurAlike) {
  auto square = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(20, 20, FormatA8));
  square->FillRect(TRect{5, 5, 15, 15}, 0xFFFFFFFFu);
  std::vector<std::vector<uint8_t>> results;
  for (double size : {-3.0, -1.0, 0.0}) {
    auto shadow = MakeRef<TDropShadow>();
    shadow->SetSize(size);
    shadow->MakeShadow(square.Get());
    TSysBitmap* r = shadow->Result();
    std::vector<uint8_t> bytes;
    // Copies just Width() bytes of each row, so padding at the end of a scan line cannot make
    // equal pictures differ.
    for (int32_t y = 0; y < r->Height(); ++y) bytes.insert(bytes.end(), r->ScanLine(y), r->ScanLine(y) + r->Width());
    results.push_back(bytes);
    EXPECT_EQ(r->Width(), 20 + 2 * 3) << size;
  }
  EXPECT_EQ(results[0], results[2]);
  EXPECT_EQ(results[1], results[2]);
}

TEST(Shadows, GeneratedPicturesMatchTheReferences) {
  test::InstallTextServices();
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  auto generator = MakeRef<TShadowGenerator>();
  TShadowParams solid = RectangleParams(60, 40);
  solid.MarginX = solid.MarginY = 6;
  solid.Size = 6;
  auto a = TRef<TImage>::Adopt(generator->Make(solid, accessor.Get()));
  test::ExpectMatchesReference(a.Get(), "shadow_rectangle");

  TShadowParams gradient = RectangleParams(60, 40);
  gradient.GradientKind = 3;
  gradient.StartAlpha = 0;
  gradient.EndAlpha = 255;
  gradient.Size = 4;
  gradient.SpreadIndex = 4;
  auto b = TRef<TImage>::Adopt(generator->Make(gradient, accessor.Get()));
  test::ExpectMatchesReference(b.Get(), "shadow_gradient_curve");
}

// Provides a ring picture with alpha under "Ring".
TImage* RingProvider(void*, TFileSource*, const std::u16string& name) {
  if (name != u"Ring") return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(48, 48, FormatA8R8G8B8));
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 48; ++x) {
      const int32_t d2 = (x - 24) * (x - 24) + (y - 24) * (y - 24);
      if (d2 < 400 && d2 > 120) bitmap->Row32(y)[x] = 0xFF3366CCu;
    }
  return ImageFromBitmap(bitmap.Detach(), true, name);
}

TEST(Shadows, PictureShadowFollowsTheAlpha) {
  test::InstallTextServices();
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  // Declared after the accessor, so the handle is released while the accessor and its source still
  // exist.
  auto provider = TRef<TCallbackHandle>::Adopt(AddPictureProvider(accessor->Source(), RingProvider, nullptr));
  TShadowParams p;
  p.Source = u"Ring";
  p.Rect = TFloatRect{0, 0, 48, 48};
  p.Size = 3;
  auto generator = MakeRef<TShadowGenerator>();
  auto shadow = TRef<TImage>::Adopt(generator->Make(p, accessor.Get()));
  test::ExpectMatchesReference(shadow.Get(), "shadow_ring");
  // The hole of the ring stays lighter than the ring itself.
  const std::vector<uint32_t> pixels = test::PixelsOf(shadow.Get());
  // m is the border added on each side, which puts the ring's centre, in its hole, at m + 24.
  // Fifteen pixels to the right the squared distance is 225, between 120 and 400, so that point
  // lies on the ring.
  const int32_t w = shadow->Width(), m = (w - 48) / 2;
  EXPECT_LT(pixels[size_t(m + 24) * w + m + 24] >> 24, pixels[size_t(m + 24) * w + m + 24 + 15] >> 24);
}

TEST(Shadows, ObjectShadowsKeepTheirParamsAndDraw) {
  test::InstallTextServices();
  auto accessor = TRef<TFileAccessor>::Adopt(CreateFileAccessor());
  TShadowParams p = RectangleParams(100, 100);
  auto shadow = TRef<TShadow>::Adopt(ShadowForRectangle(p, accessor.Get()));
  EXPECT_TRUE(shadow->Normalized);
  EXPECT_TRUE(shadow->SameParams(RectangleParams(100, 100)));
  // Matches because both rectangles normalise to 200 x 200; a Size larger by 0.5 is enough to
  // differ.
  EXPECT_TRUE(shadow->SameParams(RectangleParams(400, 400)));
  TShadowParams bigger = p;
  bigger.Size = 16.5f;
  EXPECT_FALSE(shadow->SameParams(bigger));

  auto drawer = MakeRef<test::TRecordingDrawer>();
  TAffineFrame3D frame;
  shadow->ReferenceSize = 100;
  // This call passes 0 where the later one passes 59, and vectors a hundred times shorter; it must
  // draw nothing.
  shadow->Draw(drawer.Get(), frame, TRgbColor{}, 0, 45, 1.5f, TVec3{0, 1, 0}, TVec3{1, 0, 0}, TFloatPoint{});
  EXPECT_TRUE(drawer->Calls.empty());
  shadow->Draw(drawer.Get(), frame, TRgbColor{}, 59, 45, 1.5f, TVec3{0, 100, 0}, TVec3{100, 0, 0}, TFloatPoint{});
  EXPECT_EQ(drawer->Calls, (std::vector<std::string>{"DrawImage"}));
}

}  // namespace
}  // namespace slm
