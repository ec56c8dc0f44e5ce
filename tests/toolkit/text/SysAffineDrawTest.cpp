/*
 * Checks three affine bitmap drivers, one nearest and two bilinear, by drawing small random
 * bitmaps through a quad and examining the target bytes. The broadest test draws each combination
 * of driver, source kind, opacity, mapping and clip, then compares the result with a slow
 * per-pixel model that must read the target before the driver changes it. The others pin down what
 * a tolerance would hide: exact copies at identity, repeated edge pixels, targets that must stay
 * untouched, and arguments that must raise. Bitmaps come from fixed seeds and are released by hand
 * with Free, so a failing case can be repeated.
 */
#include "toolkit/text/SysAffineDraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/pixels/SysBitmap.h"
#include "support/TestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// The number in each name is the depth of the target, not of the source: the 24-bit drivers reject
// a 32-bit target and the 32-bit one rejects a 24-bit target, while all three accept every source
// kind below.
enum TDriverKind { kNearest24, kBilinear24, kBilinear32 };
enum TSourceKind { kSrc24, kSrcStraight, kSrcPremul };

const char* DriverName(int d) { return d == kNearest24 ? "nearest24" : d == kBilinear24 ? "bilinear24" : "bilinear32"; }
const char* SourceName(int s) { return s == kSrc24 ? "24-bit" : s == kSrcStraight ? "straight" : "premultiplied"; }

// Lets the tests loop over drivers as plain numbers. Any value other than the first two
// enumerators reaches the 32-bit driver, so a new kind needs its own branch here as well as in
// DriverName.
void Draw(int driver, const TAffineQuad& quad, TSysBitmap* target, TSysBitmap* source, int32_t opacity,
          const TRect& clip) {
  if (driver == kNearest24) DrawAffineNearest24(quad, target, source, opacity, clip);
  else if (driver == kBilinear24) DrawAffineBilinear24(quad, target, source, opacity, clip);
  else DrawAffineBilinear32(quad, target, source, opacity, clip);
}

TSysBitmap* NewBitmap(int32_t w, int32_t h, TPixelFormat* format) { return CreateDirectSysBitmap(w, h, format); }

// Random pixels; alpha sources get fully transparent and fully opaque pixels among the others, and
// premultiplied ones keep every channel within their alpha.
TSysBitmap* RandomBitmap(int32_t w, int32_t h, int source, uint32_t seed) {
  TPixelFormat* format = source == kSrc24 ? FormatR8G8B8 : source == kSrcStraight ? FormatA8R8G8B8 : FormatA8R8G8B8Premul;
  TSysBitmap* b = NewBitmap(w, h, format);
  // The standard fixes the mt19937 sequence for a given seed, so equal arguments give equal pixels
  // on every run. Adding or removing a draw in the loop changes all pixels after it.
  std::mt19937 rng(seed);
  const int bpp = format->BytesPerPixel();
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = row + x * bpp;
      for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(rng());
      if (bpp == 4) {
        // One pixel in eight gets alpha 0 and one in eight gets 255; the rest take a random byte.
        // Purely random alpha would hit either end about once in 256 pixels, too rarely to
        // exercise those cases.
        const uint32_t r = rng() % 8;
        p[3] = r == 0 ? 0 : r == 1 ? 255 : static_cast<uint8_t>(rng());
        // Must follow the choice of alpha, since it scales by it: a channel of 200 with alpha 128
        // becomes 200 * 128 / 255 = 100. Rounding down keeps the channel from exceeding its alpha.
        if (source == kSrcPremul)
          for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>(p[i] * p[3] / 255);
      }
    }
  }
  return b;
}

std::vector<uint8_t> BytesOf(TSysBitmap* b) {
  std::vector<uint8_t> out;
  // Counts pixel bytes only, 57 for a 24-bit row of 19 pixels, so whatever the bitmap may keep
  // between the end of one row and the next cannot spoil a comparison.
  const size_t rowBytes = static_cast<size_t>(b->Width()) * b->BytesPerPixel();
  for (int32_t y = 0; y < b->Height(); ++y) out.insert(out.end(), b->ScanLine(y), b->ScanLine(y) + rowBytes);
  return out;
}

// Source position (u, v) lands on target position O + u * A + v * B, so A and B are the steps in
// target pixels for one source pixel to the right and one down. InitAffineQuad receives the same
// three pairs.
struct TMapping {
  const char* Name;
  float Ox, Oy, Ax, Ay, Bx, By;
};

// The reference: each pixel computed on its own in double precision from the mapping, with
// ideal blending. Pixels whose source position lies within eps of a decision boundary (the source's
// border, or a pixel edge for nearest sampling) are marked as undecided and not compared.
struct TReferenceResult {
  std::vector<double> Values;  // per target byte
  std::vector<bool> Decided;   // per target pixel
};

TReferenceResult Reference(int driver, const TMapping& m, int32_t sw, int32_t sh, TSysBitmap* source, int sourceKind,
                           TSysBitmap* target, int32_t opacity, const TRect& clip) {
  const int tb = driver == kBilinear32 ? 4 : 3;
  const int sb = sourceKind == kSrc24 ? 3 : 4;
  const int32_t tw = target->Width(), th = target->Height();
  TReferenceResult r;
  r.Decided.assign(static_cast<size_t>(tw) * th, true);
  // Start from the target as it is: pixels outside the clip or the quad keep these values and stay
  // decided, so the comparison also catches a driver that writes where it should not. This is why
  // the reference has to be computed before drawing.
  for (int32_t y = 0; y < th; ++y)
    for (int32_t x = 0; x < tw; ++x)
      for (int i = 0; i < tb; ++i) r.Values.push_back(target->ScanLine(y)[x * tb + i]);
  if (opacity <= 0) return r;
  const double op = std::min(opacity, 255) / 255.0;
  // Determinant of the mapping, used to invert it. It is negative for the mirrored case, -1.3 *
  // 1.6 - 0.2 * 0.45 = -2.17, which is fine because the numerators of u and v change sign with it.
  // Zero would mean parallel axes, which InitAffineQuad refuses.
  const double det = double(m.Ax) * m.By - double(m.Ay) * m.Bx;
  const double eps = 2e-3;
  // Brings all source kinds to premultiplied colour plus alpha, so the interpolation and blending
  // below need one formula. Interpolating straight colours instead would let the colour of fully
  // transparent pixels bleed into their neighbours.
  auto pixel = [&](int32_t ix, int32_t iy, double c[4]) {
    const uint8_t* p = source->ScanLine(iy) + ix * sb;
    const double a = sb == 4 ? p[3] : 255.0;
    for (int i = 0; i < 3; ++i) c[i] = sourceKind == kSrcStraight ? p[i] * a / 255.0 : p[i];  // premultiplied
    c[3] = a;
  };
  for (int32_t y = std::max(clip.Top, 0); y < std::min(clip.Bottom, th); ++y)
    for (int32_t x = std::max(clip.Left, 0); x < std::min(clip.Right, tw); ++x) {
      // Samples at the target pixel's centre and solves the mapping for u and v. With the shifted
      // identity, target pixel (3, 2) gives dx = dy = 0.5 and thus u = v = 0.5, the centre of
      // source pixel (0, 0).
      const double dx = x + 0.5 - m.Ox, dy = y + 0.5 - m.Oy;
      const double u = (dx * m.By - dy * m.Bx) / det;
      const double v = (dy * m.Ax - dx * m.Ay) / det;
      const size_t pi = static_cast<size_t>(y) * tw + x;
      auto nearBorder = [&](double t, double limit) { return std::abs(t) < eps || std::abs(t - limit) < eps; };
      if (nearBorder(u, sw) || nearBorder(v, sh)) {
        r.Decided[pi] = false;
        continue;
      }
      // The quad is half open: 0 belongs to it, sw and sh do not. Past this test u and v are not
      // negative, so the casts in the nearest branch round down as floor would.
      if (u < 0 || v < 0 || u >= sw || v >= sh) continue;
      double s[4];
      if (driver == kNearest24) {
        const double fu = u - std::floor(u), fv = v - std::floor(v);
        if (fu < eps || fu > 1 - eps || fv < eps || fv > 1 - eps) {
          r.Decided[pi] = false;
          continue;
        }
        pixel(static_cast<int32_t>(u), static_cast<int32_t>(v), s);
      } else {
        // Pixel centres lie at half positions, so shifting by 0.5 makes the whole part the left or
        // upper neighbour and the fraction the weight of the other one. At u = 0.5 the weight fu
        // is 0 and pixel 0 counts alone.
        const double su = u - 0.5, sv = v - 0.5;
        const int32_t iu = static_cast<int32_t>(std::floor(su)), iv = static_cast<int32_t>(std::floor(sv));
        const double fu = su - iu, fv = sv - iv;
        // Both neighbours collapse onto the border pixel in the outer half pixel. With sw = 37, u
        // = 0.3 gives iu = -1 and x0 = x1 = 0, while u = 36.8 gives iu = 36 and x0 = x1 = 36. The
        // limit is the quad's size, not the bitmap's.
        const int32_t x0 = std::clamp(iu, 0, sw - 1), x1 = iu < 0 ? 0 : std::min(iu + 1, sw - 1);
        const int32_t y0 = std::clamp(iv, 0, sh - 1), y1 = iv < 0 ? 0 : std::min(iv + 1, sh - 1);
        double p00[4], p10[4], p01[4], p11[4];
        pixel(x0, y0, p00), pixel(x1, y0, p10), pixel(x0, y1, p01), pixel(x1, y1, p11);
        for (int i = 0; i < 4; ++i)
          s[i] = p00[i] * (1 - fu) * (1 - fv) + p10[i] * fu * (1 - fv) + p01[i] * (1 - fu) * fv + p11[i] * fu * fv;
      }
      // Over the target with the opacity: premultiplied colour s, coverage a.
      const double a = s[3] / 255.0 * op;
      double* t = &r.Values[pi * tb];
      // The colour is already multiplied by its coverage, so it takes just the opacity, while the
      // target fades by coverage and opacity together. Colour 100 with alpha 128 at full opacity
      // over 200 gives 100 + 200 * (1 - 128 / 255), about 199.6.
      for (int i = 0; i < 3; ++i) t[i] = s[i] * op + t[i] * (1 - a);
      if (tb == 4) t[3] = a * 255 + t[3] * (1 - a);
    }
  return r;
}

TEST(SysAffineDraw, DriversAgreeWithADoublePrecisionReference) {
  // Tolerance: 3 levels per channel. The drivers step in 16.16, weight in 16 bits and blend with
  // shifts (x / 256 where the reference divides by 255), which together stay below it.
  const double tolerance = 3.0;
  const TMapping mappings[] = {
      {"identity shifted", 3, 2, 1, 0, 0, 1},
      {"scaled up, rotated 30 degrees", 30, 2, 2.0f * 0.8660254f, 2.0f * 0.5f, -2.0f * 0.5f, 2.0f * 0.8660254f},
      {"scaled down, rotated -75 degrees", 4, 40, 0.7f * 0.258819f, -0.7f * 0.9659258f, 0.7f * 0.9659258f, 0.7f * 0.258819f},
      {"sheared and mirrored", 70, 5, -1.3f, 0.2f, 0.45f, 1.6f},
  };
  const int32_t sw = 37, sh = 23;
  // The whole target, a window inside it, and a rectangle reaching beyond it on all sides, which
  // the driver has to cut down to the target itself. Their Left values differ, which is how the
  // trace tells them apart.
  const TRect clips[] = {{0, 0, 80, 70}, {9, 7, 61, 50}, {-20, -20, 500, 500}};
  int compared = 0;
  for (int driver : {kNearest24, kBilinear24, kBilinear32})
    for (int sourceKind : {kSrc24, kSrcStraight, kSrcPremul})
      for (int32_t opacity : {255, 140})
        for (const TMapping& m : mappings)
          for (const TRect& clip : clips) {
            SCOPED_TRACE(std::string(DriverName(driver)) + ", " + SourceName(sourceKind) + " source, opacity " +
                         std::to_string(opacity) + ", " + m.Name + ", clip " + std::to_string(clip.Left));
            // The three extra columns and two extra rows hold random pixels as well, so a driver
            // that interpolates past the quad's edge instead of clamping there picks up foreign
            // colours.
            TSysBitmap* source = RandomBitmap(sw + 3, sh + 2, sourceKind, 11);  // larger than the quad
            // A 32-bit target from a 24-bit source below full opacity is written, not blended: start it
            // transparent so that both readings agree.
            const bool clearTarget = driver == kBilinear32 && sourceKind == kSrc24 && opacity < 255;
            TSysBitmap* target = RandomBitmap(80, 70, driver == kBilinear32 ? kSrcPremul : kSrc24, 5);
            if (clearTarget)
              for (int32_t y = 0; y < 70; ++y) std::memset(target->ScanLine(y), 0, 80 * 4);
            TAffineQuad quad;
            ASSERT_TRUE(InitAffineQuad(quad, sw, sh, FloatPoint(m.Ox, m.Oy), FloatPoint(m.Ax, m.Ay),
                                       FloatPoint(m.Bx, m.By)));
            const TReferenceResult ref = Reference(driver, m, sw, sh, source, sourceKind, target, opacity, clip);
            Draw(driver, quad, target, source, opacity, clip);
            const int tb = driver == kBilinear32 ? 4 : 3;
            double worst = 0;
            int wx = -1, wy = -1;
            for (int32_t y = 0; y < 70; ++y)
              for (int32_t x = 0; x < 80; ++x) {
                const size_t pi = static_cast<size_t>(y) * 80 + x;
                if (!ref.Decided[pi]) continue;
                ++compared;
                for (int i = 0; i < tb; ++i) {
                  const double d = std::abs(target->ScanLine(y)[x * tb + i] - ref.Values[pi * tb + i]);
                  if (d > worst) worst = d, wx = x, wy = y;
                }
              }
            EXPECT_LE(worst, tolerance) << "at " << wx << "," << wy;
            source->Free();
            target->Free();
          }
  // The loops visit 216 combinations of 5600 pixels, 1209600 in all. This bound keeps the test
  // from passing merely because the reference marked most pixels as undecided.
  EXPECT_GT(compared, 500000);
}

TEST(SysAffineDraw, IdentityNearestCopiesExactly) {
  TSysBitmap* source = RandomBitmap(19, 13, kSrc24, 3);
  TSysBitmap* target = NewBitmap(19, 13, FormatR8G8B8);
  TAffineQuad quad;
  ASSERT_TRUE(InitAffineQuad(quad, 19, 13, FloatPoint(0, 0), FloatPoint(1, 0), FloatPoint(0, 1)));
  DrawAffineNearest24(quad, target, source, 255, TRect{0, 0, 19, 13});
  EXPECT_EQ(BytesOf(target), BytesOf(source));
  // The bilinear driver samples pixel centres exactly at identity, the last row and column included.
  TSysBitmap* second = NewBitmap(19, 13, FormatR8G8B8);
  DrawAffineBilinear24(quad, second, source, 255, TRect{0, 0, 19, 13});
  EXPECT_EQ(BytesOf(second), BytesOf(source));
  source->Free();
  target->Free();
  second->Free();
}

TEST(SysAffineDraw, BilinearBordersRepeatTheEdgePixels) {
  // Magnified four times: the outer half source pixel on every side lies beyond the pixel centres
  // of the border pixels, where only the clamped edge sampler can answer: it repeats them.
  const int32_t sw = 5, sh = 4, k = 4;
  for (int driver : {kBilinear24, kBilinear32}) {
    SCOPED_TRACE(DriverName(driver));
    TSysBitmap* source = RandomBitmap(sw, sh, kSrc24, 9);
    const int tb = driver == kBilinear32 ? 4 : 3;
    TSysBitmap* target = NewBitmap(sw * k, sh * k, driver == kBilinear32 ? FormatA8R8G8B8Premul : FormatR8G8B8);
    TAffineQuad quad;
    // Each source pixel covers 4 by 4 target pixels. Target pixel 0 samples u = 0.125 and pixel 19
    // samples u = 4.875, both in the outer half pixel, so the corners must match exactly.
    ASSERT_TRUE(InitAffineQuad(quad, sw, sh, FloatPoint(0, 0), FloatPoint(k, 0), FloatPoint(0, k)));
    Draw(driver, quad, target, source, 255, TRect{0, 0, sw * k, sh * k});
    auto at = [&](int32_t x, int32_t y, int i) { return target->ScanLine(y)[x * tb + i]; };
    auto src = [&](int32_t x, int32_t y, int i) { return source->ScanLine(y)[x * 3 + i]; };
    const int32_t tw = sw * k, th = sh * k;
    for (int i = 0; i < 3; ++i) {
      // Corners: the corner pixel itself.
      EXPECT_EQ(at(0, 0, i), src(0, 0, i));
      EXPECT_EQ(at(tw - 1, 0, i), src(sw - 1, 0, i));
      EXPECT_EQ(at(0, th - 1, i), src(0, sh - 1, i));
      EXPECT_EQ(at(tw - 1, th - 1, i), src(sw - 1, sh - 1, i));
      // Along the last column and row the samples only blend along the edge.
      for (int32_t y = 0; y < th; ++y) {
        // Upper of the two source rows that row y blends, the integer form of (y + 0.5) / k - 0.5.
        // Row 5 gives 7 / 8 = 0, so rows 0 and 1; row 15 gives 27 / 8 = 3, the last row, where lo
        // equals hi. One level of slack allows for rounding.
        const int32_t sy = std::clamp((2 * y + 1 - k) / (2 * k), 0, sh - 1);
        const int lo = std::min(src(sw - 1, sy, i), src(sw - 1, std::min(sy + 1, sh - 1), i));
        const int hi = std::max(src(sw - 1, sy, i), src(sw - 1, std::min(sy + 1, sh - 1), i));
        EXPECT_GE(at(tw - 1, y, i), lo - 1) << "row " << y;
        EXPECT_LE(at(tw - 1, y, i), hi + 1) << "row " << y;
      }
    }
    if (tb == 4) {
      EXPECT_EQ(at(tw - 1, th - 1, 3), 255);
    }
    source->Free();
    target->Free();
  }
}

TEST(SysAffineDraw, TransparentSourcesAndZeroOpacityLeaveTheTarget) {
  struct TCase {
    int Driver;
    int Source;
    int32_t Opacity;
  } cases[] = {
      {kNearest24, kSrcStraight, 255}, {kNearest24, kSrcPremul, 255}, {kBilinear24, kSrcStraight, 255},
      {kBilinear24, kSrcPremul, 200},  {kBilinear32, kSrcStraight, 255}, {kBilinear32, kSrcPremul, 255},
      {kNearest24, kSrc24, 0},         {kBilinear24, kSrc24, -5},      {kBilinear32, kSrc24, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(DriverName(c.Driver)) + " " + SourceName(c.Source) + " " + std::to_string(c.Opacity));
    TSysBitmap* source = RandomBitmap(16, 16, c.Source, 4);
    if (c.Source != kSrc24)
      for (int32_t y = 0; y < 16; ++y) std::memset(source->ScanLine(y), 0, 16 * 4);
    TSysBitmap* target = RandomBitmap(40, 40, c.Driver == kBilinear32 ? kSrcPremul : kSrc24, 8);
    const std::vector<uint8_t> before = BytesOf(target);
    TAffineQuad quad;
    // A square turned by 45 degrees with corners near (20, 1), (37.6, 18.6), (20, 36.2) and (2.4,
    // 18.6). It lies inside the target, so unchanged bytes come from the transparency or the
    // opacity and not from a miss.
    ASSERT_TRUE(InitAffineQuad(quad, 16, 16, FloatPoint(20, 1), FloatPoint(1.1f, 1.1f), FloatPoint(-1.1f, 1.1f)));
    Draw(c.Driver, quad, target, source, c.Opacity, TRect{0, 0, 40, 40});
    EXPECT_EQ(BytesOf(target), before);
    source->Free();
    target->Free();
  }
}

TEST(SysAffineDraw, QuadsOutsideOrDegenerateDrawNothing) {
  TSysBitmap* source = RandomBitmap(10, 10, kSrc24, 1);
  TSysBitmap* target = RandomBitmap(20, 20, kSrc24, 2);
  const std::vector<uint8_t> before = BytesOf(target);
  struct TCase {
    const char* What;
    TFloatPoint Origin, AxisX, AxisY;
    TRect Clip;
  } cases[] = {
      {"far right", {1000, 5}, {1, 0}, {0, 1}, {0, 0, 20, 20}},
      {"far above", {2, -500}, {3, 0}, {0, 3}, {0, 0, 20, 20}},
      {"empty clip", {0, 0}, {1, 0}, {0, 1}, {5, 5, 5, 9}},
      {"clip beside the target", {0, 0}, {2, 0}, {0, 2}, {25, 0, 60, 20}},
  };
  for (const TCase& c : cases)
    for (int driver : {kNearest24, kBilinear24}) {
      TAffineQuad quad;
      // These mappings are valid in themselves, so the initialisation succeeds and the driver has
      // to find out that nothing falls within both clip and target.
      ASSERT_TRUE(InitAffineQuad(quad, 10, 10, c.Origin, c.AxisX, c.AxisY));
      Draw(driver, quad, target, source, 255, c.Clip);
      EXPECT_EQ(BytesOf(target), before) << c.What;
    }
  TAffineQuad flat;
  // The axes (1, 1) and (2, 2) are parallel: 1 * 2 - 1 * 2 = 0, so the quad has no area and cannot
  // be inverted. Drawing with the refused quad must still leave the target alone.
  EXPECT_FALSE(InitAffineQuad(flat, 10, 10, FloatPoint(0, 0), FloatPoint(1, 1), FloatPoint(2, 2)));
  DrawAffineBilinear24(flat, target, source, 255, TRect{0, 0, 20, 20});
  EXPECT_EQ(BytesOf(target), before);
  source->Free();
  target->Free();
}

TEST(SysAffineDraw, WrongFormatsAndSmallSourcesAreAssertions) {
  test::CaptureReports capture;
  TSysBitmap* rgb = RandomBitmap(10, 10, kSrc24, 1);
  TSysBitmap* argb = RandomBitmap(10, 10, kSrcStraight, 1);
  TSysBitmap* grey = NewBitmap(10, 10, FormatY8);
  TSysBitmap* small = RandomBitmap(6, 10, kSrc24, 1);
  TAffineQuad quad;
  // Quad and clip are valid and fit the 10 by 10 bitmaps, so each call below has a single reason
  // to raise: a format or the narrow source.
  ASSERT_TRUE(InitAffineQuad(quad, 10, 10, FloatPoint(0, 0), FloatPoint(1, 0), FloatPoint(0, 1)));
  const TRect clip{0, 0, 10, 10};
  EXPECT_THROW(DrawAffineNearest24(quad, argb, rgb, 255, clip), EAbort);   // 32-bit target
  EXPECT_THROW(DrawAffineBilinear24(quad, argb, rgb, 255, clip), EAbort);
  EXPECT_THROW(DrawAffineBilinear32(quad, rgb, rgb, 255, clip), EAbort);   // 24-bit target
  EXPECT_THROW(DrawAffineBilinear24(quad, rgb, grey, 255, clip), EAbort);  // 8-bit source
  EXPECT_THROW(DrawAffineNearest24(quad, rgb, small, 255, clip), EAbort);  // narrower than the quad
  EXPECT_THROW(DrawAffineBilinear32(quad, argb, small, 255, clip), EAbort);
  for (TSysBitmap* b : {rgb, argb, grey, small}) b->Free();
}

}  // namespace
}  // namespace slm
