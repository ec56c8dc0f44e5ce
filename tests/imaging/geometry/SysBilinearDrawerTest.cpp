/*
 * Checks a drawer that paints a source bitmap through an affine mapping onto a 24-bit target.
 * DrawerFor sets opacity and source, then each test calls SetMapping, whose outcome can be read
 * from TargetBounds and Lines before Draw touches a target. Expected pixels come from hand-worked
 * weights, from an untouched fill, or from TReference, which inverts the drawer's own frame in
 * doubles. Bitmaps and drawers are reference counted and freed by hand.
 */
#include "imaging/geometry/SysBilinearDrawer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/geometry/ResizeTestSupport.h"

namespace slm {
namespace {

using test::Bytes;

TSysBitmap* Filled(int32_t w, int32_t h, uint8_t value) {
  return test::SysFromBytes(w, h, FormatR8G8B8, Bytes(static_cast<size_t>(w) * h * 3, value));
}

// The source is lent, so the caller frees it as well as the drawer. EXPECT_TRUE is used since
// gtest's ASSERT macros need a function returning void.
TBilinearDrawer* DrawerFor(TSysBitmap* source, int32_t opacity) {
  TBilinearDrawer* drawer = New<TBilinearDrawer>(8, 8);
  drawer->SetOpacity(opacity);
  EXPECT_TRUE(drawer->SetSource(source, false));
  return drawer;
}

TEST(BilinearDrawer, IdentityCopiesAndTwiceSamplesQuarterPositions) {
  TSysBitmap* source = test::SysPhoto(10, 10, FormatR8G8B8, 5);
  TSysBitmap* target = Filled(10, 10, 1);
  TBilinearDrawer* drawer = DrawerFor(source, 255);
  drawer->SetMapping(TRect{0, 0, 10, 10}, FloatPoint(0, 0), FloatPoint(1, 0), FloatPoint(0, 1));
  drawer->Draw(target);
  EXPECT_EQ(test::BytesOf(target), test::BytesOf(source));

  // Twice the size from (0, 0): pixel (1, 1) samples (0.25, 0.25); column 0 and row 0 stay.
  TSysBitmap* big = Filled(20, 20, 1);
  drawer->SetMapping(TRect{0, 0, 20, 20}, FloatPoint(0, 0), FloatPoint(2, 0), FloatPoint(0, 2));
  // Pixel 0 would sample 0.5 / 2 - 0.5 = -0.25, before the first pixel's centre, so the bounds
  // begin at 1 on both axes.
  EXPECT_EQ(drawer->TargetBounds(), (TRect{1, 1, 20, 20}));
  drawer->Draw(big);
  // At (0.25, 0.25) the weights in 1/65536 are 192 * 192, twice 64 * 192, and 64 * 64, which add
  // up to 65536. With 100 in the left column and 200 in the right: 8192000 >> 16 = 125.
  for (int k = 0; k < 3; ++k) {
    const uint32_t c00 = source->ScanLine(0)[k], c10 = source->ScanLine(0)[3 + k];
    const uint32_t c01 = source->ScanLine(1)[k], c11 = source->ScanLine(1)[3 + k];
    EXPECT_EQ(big->ScanLine(1)[3 + k], (c00 * 36864 + c10 * 12288 + c01 * 12288 + c11 * 4096) >> 16);
  }
  for (int32_t i = 0; i < 20; ++i) {
    EXPECT_EQ(big->ScanLine24(0)[i], MakeRGB24(1, 1, 1));
    EXPECT_EQ(big->ScanLine24(i)[0], MakeRGB24(1, 1, 1));
  }
  drawer->Free();
  for (TSysBitmap* b : {source, target, big}) b->Free();
}

// The target pixel (x, y) shows the source at ToLocal(x + 0.5, y + 0.5) - 0.5, sampled bilinearly
// with the neighbours clamped at the edges, and is left alone when that position lies beyond the
// outer half of the edge pixels. Computed here in double precision. The blocks cover the source
// rectangle mapped with its corners taken half a pixel right and down, so a pixel that samples
// left of or above the first pixel's centre (surely) may be left out.
struct TReference {
  TSysBitmap* Source;
  TAffineFrame2D Frame;
  // False outside; otherwise the sample's channels (Bpp of them).
  bool Sample(int32_t x, int32_t y, double* s, bool& nearEdge, bool& optional) const {
    // Inverts the frame by Cramer's rule, so the axes must not be parallel. In the last case below
    // (scale 0.5, origin 3.25, 7.5) det is 0.25, and pixel (4, 8) gives u = 1.25 * 0.5 / 0.25 -
    // 0.5 = 2 and v = 1.5: column 2, halfway between rows 1 and 2.
    const double det = double(Frame.AxisX.X) * Frame.AxisY.Y - double(Frame.AxisY.X) * Frame.AxisX.Y;
    const double dx = x + 0.5 - Frame.Origin.X, dy = y + 0.5 - Frame.Origin.Y;
    const double u = (dx * Frame.AxisY.Y - dy * Frame.AxisY.X) / det - 0.5;
    const double v = (dy * Frame.AxisX.X - dx * Frame.AxisX.Y) / det - 0.5;
    const int32_t w = Source->Width(), h = Source->Height();
    auto near = [](double p, double edge) { return std::fabs(p - edge) < 0.01; };
    // This close to a border, rounding may put a pixel inside for the drawer and outside here, so
    // the caller skips it. Set before the early return because outside pixels need it too.
    nearEdge = near(u, -0.5) || near(v, -0.5) || near(u, w - 0.5) || near(v, h - 0.5);
    if (u < -0.5 || v < -0.5 || u >= w - 0.5 || v >= h - 0.5) return false;
    optional = u < 0.01 || v < 0.01;
    // A plain cast would turn -0.3 into 0. floor gives -1 with fraction 0.7, and both columns then
    // clamp to 0, which repeats the edge pixel.
    const int32_t i = static_cast<int32_t>(std::floor(u)), j = static_cast<int32_t>(std::floor(v));
    const double fu = u - i, fv = v - j;
    auto at = [&](int32_t a, int32_t b, int k) {
      return double(Source->ScanLine(std::clamp(b, 0, h - 1))[std::clamp(a, 0, w - 1) * Source->BytesPerPixel() + k]);
    };
    for (int k = 0; k < Source->BytesPerPixel(); ++k)
      s[k] = at(i, j, k) * (1 - fu) * (1 - fv) + at(i + 1, j, k) * fu * (1 - fv) + at(i, j + 1, k) * (1 - fu) * fv +
             at(i + 1, j + 1, k) * fu * fv;
    return true;
  }
};

TEST(BilinearDrawer, RotatedMappingsAgreeWithAPlainReference) {
  struct Case {
    bool Alpha;
    int32_t Opacity;
    float Angle, Scale, OX, OY;
  };
  const Case cases[] = {{false, 255, 0.52f, 1.7f, 30, 2},  {false, 100, -0.3f, 2.3f, 10, 25},
                        {false, 0, 0.2f, 1.0f, 20, 10},    {true, 255, 1.1f, 1.4f, 40, 0},
                        {true, 140, 2.5f, 0.8f, 60, 50},   {false, 255, 0.0f, 0.5f, 3.25f, 7.5f}};
  for (const Case& c : cases) {
    TSysBitmap* source = test::SysPhoto(23, 17, c.Alpha ? FormatA8R8G8B8 : FormatR8G8B8, 5);
    TSysBitmap* target = Filled(80, 80, 77);
    TBilinearDrawer* drawer = DrawerFor(source, c.Opacity);
    const TFloatPoint ax = FloatPoint(c.Scale * std::cos(c.Angle), c.Scale * std::sin(c.Angle));
    const TFloatPoint ay = FloatPoint(-c.Scale * std::sin(c.Angle), c.Scale * std::cos(c.Angle));
    drawer->SetMapping(TRect{0, 0, 80, 80}, FloatPoint(c.OX, c.OY), ax, ay);
    drawer->Draw(target);
    bool interior = false;
    for (const TMarkerLine& line : drawer->Lines())
      for (const TMarkers& block : line.Blocks) interior = interior || block.Kind >= kBlockInterior;
    if (c.Scale > 1.3f) {
      EXPECT_TRUE(interior) << "no blocks without tests";
    }
    const TReference ref{source, drawer->Frame()};
    int drawn = 0;
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x) {
        double s[4];
        bool nearEdge = false, optional = false;
        const bool inside = ref.Sample(x, y, s, nearEdge, optional);
        if (nearEdge) continue;
        const uint8_t* t = target->ScanLine(y) + x * 3;
        double f = inside ? c.Opacity / 256.0 : 0;
        if (c.Opacity == 255) f = 1;
        // Alpha 255 at opacity 255 replaces the target and alpha 128 there weighs 0.5; at opacity
        // 140 it weighs 128 * 140 / 65536, about 0.27.
        if (inside && c.Alpha) f = c.Opacity == 255 ? s[3] / (s[3] > 254.5 ? 255 : 256.0) : s[3] * c.Opacity / 65536.0;
        drawn += inside && f > 0;
        // An optional pixel may stay at 77, but once drawn it must match the reference like the
        // others.
        if (optional && t[0] == 77 && t[1] == 77 && t[2] == 77) continue;
        for (int k = 0; k < 3; ++k) {
          const double expected = 77 + (s[k] - 77) * f;
          if (!inside || f == 0) {
            ASSERT_EQ(t[k], 77) << x << "," << y << " must stay untouched";
          } else {
            ASSERT_NEAR(t[k], expected, 2.0) << x << "," << y << " opacity " << c.Opacity << " alpha " << c.Alpha;
          }
        }
      }
    // Keeps the case from passing with hardly a pixel compared as drawn. At opacity 0 the factor f
    // is 0 throughout, so the count stays 0.
    if (c.Opacity > 0) {
      EXPECT_GT(drawn, 60);
    }
    drawer->Free();
    source->Free();
    target->Free();
  }
}

TEST(BilinearDrawer, TransparentSourceLeavesTheTarget) {
  // Black with alpha 0: colour blended in regardless of alpha would pull the 9s towards 0. Scale 4
  // spreads the source over the whole 16 x 16 target.
  TSysBitmap* source = test::SysFromBytes(4, 4, FormatA8R8G8B8, Bytes(64, 0));
  for (int32_t opacity : {255, 100}) {
    TSysBitmap* target = Filled(16, 16, 9);
    TBilinearDrawer* drawer = DrawerFor(source, opacity);
    drawer->SetMapping(TRect{0, 0, 16, 16}, FloatPoint(0, 0), FloatPoint(4, 0), FloatPoint(0, 4));
    drawer->Draw(target);
    EXPECT_EQ(test::BytesOf(target), Bytes(16 * 16 * 3, 9));
    drawer->Free();
    target->Free();
  }
  source->Free();
}

TEST(BilinearDrawer, AssertionsAndDegenerateMappings) {
  TSysBitmap* grey = CreateDirectSysBitmap(4, 4, FormatY8);
  TSysBitmap* source = test::SysPhoto(6, 6, FormatR8G8B8, 5);
  TBilinearDrawer* drawer = New<TBilinearDrawer>(8, 8);
  test::ExpectAssertion([&] { drawer->SetSource(grey, false); }, "Unsupported PixelFormat");
  ASSERT_TRUE(drawer->SetSource(source, false));
  test::ExpectAssertion(
      [&] { drawer->SetMapping(TRect{-1, 0, 10, 10}, FloatPoint(0, 0), FloatPoint(1, 0), FloatPoint(0, 1)); },
      "Assertion failure");
  // A target smaller than the bounds.
  drawer->SetMapping(TRect{0, 0, 30, 30}, FloatPoint(0, 0), FloatPoint(4, 0), FloatPoint(0, 4));
  TSysBitmap* small = Filled(10, 10, 0);
  test::ExpectAssertion([&] { drawer->Draw(small); }, "Assertion failure");
  // A degenerate mapping and a mapping beside the target draw nothing.
  for (const TFloatPoint& origin : {FloatPoint(0, 0), FloatPoint(50, 50)}) {
    const bool flat = origin.X == 0;
    // At origin (0, 0) the axes (1, 1) and (2, 2) are parallel, with determinant 1 * 2 - 1 * 2 =
    // 0. At (50, 50) the mapping can be inverted but lies outside the 10 x 10 clip.
    drawer->SetMapping(TRect{0, 0, 10, 10}, origin, FloatPoint(1, 1), flat ? FloatPoint(2, 2) : FloatPoint(0, 1));
    EXPECT_TRUE(drawer->Lines().empty());
    drawer->Draw(small);
    EXPECT_EQ(test::BytesOf(small), Bytes(300, 0));
  }
  // An owned source is released with the drawer.
  source->AddRef();
  // The true flag hands the extra reference to the drawer, whose Free must drop it. The one that
  // remains is the test's own, freed in the loop below.
  drawer->SetSource(source, true);
  drawer->Free();
  EXPECT_EQ(source->RefCount(), 1);
  for (TSysBitmap* b : {grey, source, small}) b->Free();
}

}  // namespace
}  // namespace slm
