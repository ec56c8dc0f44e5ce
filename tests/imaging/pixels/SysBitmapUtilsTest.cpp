/*
 * Compares the fast bitmap routines for scaling, blending, alpha, turning and tiling with slow
 * models that work out one pixel at a time. Sources are mostly noise made by Make, targets start
 * blank from BlankSys, and SysPixelAt reads single pixels from either. Where a routine has 24-bit
 * and 32-bit variants, the same checks usually run on both. Expected values must match to the
 * byte, rounding included, apart from the floating-point comparison, which allows a few levels.
 * Hand-worked cases cover edges, clipping and refused formats.
 */
#include "imaging/pixels/SysBitmapUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

using test::Bytes;
using test::BytesOf;
using test::ExpectAssertion;
using test::Noise;
using test::ProgressRecorder;
using test::RecordProgress;
using test::SysFromBytes;

using SysRef = TRef<TSysBitmap>;

// The noise must supply exactly w * h pixels with no row padding, since SysFromBytes fills the
// whole bitmap from it.
SysRef Make(int w, int h, TPixelFormat* f, uint32_t seed) {
  return SysRef::Adopt(SysFromBytes(w, h, f, Noise(static_cast<size_t>(w * h * f->BytesPerPixel()), seed)));
}

// Tests count on the new bitmap being all zero bytes when they check that pixels outside an
// operation were not touched.
SysRef BlankSys(int w, int h, TPixelFormat* f) { return SysRef::Adopt(CreateDirectSysBitmap(w, h, f)); }

// There is no range check, so x and y must lie inside the bitmap, and the pointer is good only
// while the bitmap lives.
const uint8_t* SysPixelAt(TSysBitmap* b, int x, int y) { return b->ScanLine(y) + x * b->BytesPerPixel(); }

// --- stretching and the 2:1 filter -----------------------------------------------------------------

// The 3 x 3 filter around (2x, 2y) with the edges clamped, computed the plain way.
Bytes ReferenceDownsample(TSysBitmap* s, int tw, int th) {
  const int n = s->BytesPerPixel();
  Bytes out;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x)
      for (int k = 0; k < n; ++k) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            // Clamping repeats the border pixels, so at an edge they gather the weight of the
            // neighbours that do not exist.
            const int sx = std::clamp(2 * x + dx, 0, s->Width() - 1), sy = std::clamp(2 * y + dy, 0, s->Height() - 1);
            // The weights are 1 2 1 in each direction, 4 at the centre and 16 in total.
            sum += SysPixelAt(s, sx, sy)[k] * (dx == 0 ? 2 : 1) * (dy == 0 ? 2 : 1);
          }
        // The sum is at most 16 * 255, so the division always fits a byte. It truncates.
        out.push_back(static_cast<uint8_t>(sum / 16));
      }
  return out;
}

TEST(Downsample, MatchesTheClampedFilterForAllShapes) {
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 2}, {3, 3}, {5, 3}, {7, 8}, {16, 9}, {33, 2}};
  for (auto [w, h] : sizes)
    for (TPixelFormat* f : {FormatR8G8B8, FormatA8R8G8B8}) {
      SysRef src = Make(w, h, f, static_cast<uint32_t>(w * 31 + h));
      // Besides the usual half size, rounded up, the target may be as large as the source. Its far
      // pixels then sample beyond the picture: for width 5, target column 4 asks for source column
      // 8 and gets column 4.
      for (auto [tw, th] : {std::pair{(w + 1) / 2, (h + 1) / 2}, std::pair{w, h}}) {
        SysRef dst = BlankSys(tw, th, f);
        if (f == FormatR8G8B8) Downsample24(src.Get(), dst.Get());
        else Downsample32(src.Get(), dst.Get());
        EXPECT_EQ(BytesOf(dst.Get()), ReferenceDownsample(src.Get(), tw, th)) << w << "x" << h << " " << f->Name();
      }
    }
}

TEST(Downsample, EdgeCasesAndAssertions) {
  // 3 x 3 into 2 x 2: pixel (1, 1) uses source (2, 2) with row and column 3 clamped to 2.
  Bytes pixels(27, 0);
  pixels[(2 * 3 + 2) * 3] = 160;  // blue of source (2, 2)
  SysRef src = SysRef::Adopt(SysFromBytes(3, 3, FormatR8G8B8, pixels));
  SysRef dst = BlankSys(2, 2, FormatR8G8B8);
  Downsample24(src.Get(), dst.Get());
  // This gives 90.
  EXPECT_EQ(SysPixelAt(dst.Get(), 1, 1)[0], 160 * 9 / 16);  // weights 4 + 2 + 2 + 1 of the clamped corner
  // Target (0, 0) reads no further than source (1, 1), so the blue pixel cannot reach it.
  EXPECT_EQ(SysPixelAt(dst.Get(), 0, 0)[0], 0);
  // A uniform picture stays uniform, alpha included.
  SysRef uniform = BlankSys(9, 7, FormatA8R8G8B8);
  uniform->FillRect(TRect{0, 0, 9, 7}, 0x7F3A90C1);
  SysRef half = BlankSys(5, 4, FormatA8R8G8B8);
  Downsample32(uniform.Get(), half.Get());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(half->ScanLine32(y)[x], 0x7F3A90C1u);
  TSysBitmap* s = src.Get();
  TSysBitmap* h = half.Get();
  // The source has 24 bits, so the 32-bit routine must refuse it.
  ExpectAssertion([&] { Downsample32(s, h); }, "Assertion failure");
}

// Progress belongs to the source bitmap here, not the target, and is asked after a row is
// finished. A refusal at the first call therefore still leaves row 0 written, unlike CopyRect,
// which asks beforehand.
TEST(Downsample, ProgressOnTheSourceStopsTheRest) {
  SysRef src = Make(8, 8, FormatR8G8B8, 3);
  SysRef full = BlankSys(4, 4, FormatR8G8B8);
  ProgressRecorder all;
  src->SetProgress(TProgressMethod{RecordProgress, &all});
  Downsample24(src.Get(), full.Get());
  // Four target rows and the closing 1 make at least five calls.
  ASSERT_GE(all.Fractions.size(), 5u);
  EXPECT_EQ(all.Fractions.back(), 1.0f);
  EXPECT_TRUE(std::is_sorted(all.Fractions.begin(), all.Fractions.end()));

  SysRef partial = BlankSys(4, 4, FormatR8G8B8);
  ProgressRecorder stop;
  stop.StopAt = 0;  // the call after row 0
  src->SetProgress(TProgressMethod{RecordProgress, &stop});
  Downsample24(src.Get(), partial.Get());
  EXPECT_EQ(stop.Fractions.back(), 1.0f);
  const Bytes got = BytesOf(partial.Get()), want = BytesOf(full.Get());
  // Row 0 is 4 pixels of 3 bytes, the first 12 bytes.
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 12, want.begin()));  // row 0 made
  EXPECT_EQ(Bytes(got.begin() + 12, got.end()), Bytes(36, 0));            // the rest untouched
}

// Bilinear stretch computed per pixel from the 16.16 formula.
Bytes ReferenceBilinear(TSysBitmap* s, int tw, int th) {
  const int n = s->BytesPerPixel(), sw = s->Width(), sh = s->Height();
  // The step spans the source width less one over the target width. From 4 to 9 pixels it is 3 *
  // 65536 / 9 = 21845.
  const int64_t stepX = (int64_t{sw - 1} << 16) / tw, stepY = (int64_t{sh - 1} << 16) / th;
  Bytes out;
  for (int j = 0; j < th; ++j)
    for (int i = 0; i < tw; ++i) {
      // Sampling starts half a source pixel in. In the 4 to 9 case the last column reaches 32768 +
      // 8 * 21845 = 207528, source pixel 3 plus a fraction.
      const int64_t X = 32768 + i * stepX, Y = 32768 + j * stepY;
      const int x = static_cast<int>(X >> 16), y = static_cast<int>(Y >> 16);
      const int64_t fx = X & 65535, fy = Y & 65535;
      // That last pixel has no right neighbour, so it is paired with itself.
      const int x1 = std::min(x + 1, sw - 1), y1 = std::min(y + 1, sh - 1);
      // The two row weights add up to 65537, not 65536. A uniform 255 still gives 255, because 255
      // * 65537 >> 16 is 255.
      const int64_t o = 65536 - fy, u = fy + 1;
      // Each pair takes its second weight by subtraction, so what truncation removes from one is
      // kept by the other and no brightness is lost.
      const int64_t w01 = fx * o >> 16, w00 = o - w01, w11 = fx * u >> 16, w10 = u - w11;
      for (int k = 0; k < n; ++k)
        out.push_back(static_cast<uint8_t>(
            (w00 * SysPixelAt(s, x, y)[k] + w01 * SysPixelAt(s, x1, y)[k] + w10 * SysPixelAt(s, x, y1)[k] + w11 * SysPixelAt(s, x1, y1)[k]) >> 16));
    }
  return out;
}

TEST(Stretch, BilinearFollowsTheFixedPointFormula) {
  // The last case shows that equal sizes are not a plain copy: the first sample lies halfway
  // between pixels 0 and 1 and mixes them.
  const std::tuple<int, int, int, int> cases[] = {{4, 4, 9, 7}, {9, 7, 4, 4}, {1, 3, 10, 3}, {5, 1, 2, 6}, {3, 3, 3, 3}};
  for (auto [w, h, tw, th] : cases) {
    for (TPixelFormat* f : {FormatR8G8B8, FormatA8R8G8B8}) {
      SysRef src = Make(w, h, f, static_cast<uint32_t>(w + 7 * h));
      SysRef dst = BlankSys(tw, th, f);
      if (f == FormatR8G8B8) StretchBilinear24(src.Get(), dst.Get());
      else StretchBilinear32(src.Get(), dst.Get());
      EXPECT_EQ(BytesOf(dst.Get()), ReferenceBilinear(src.Get(), tw, th)) << w << "x" << h << "->" << tw << "x" << th;
    }
  }
  // A one-pixel-wide column repeats across the width; a uniform picture stays uniform.
  SysRef column = Make(1, 4, FormatR8G8B8, 11);
  SysRef wide = BlankSys(10, 4, FormatR8G8B8);
  StretchBilinear24(column.Get(), wide.Get());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_TRUE(std::equal(SysPixelAt(wide.Get(), x, y), SysPixelAt(wide.Get(), x, y) + 3, SysPixelAt(wide.Get(), 0, y)));
  SysRef flat = BlankSys(5, 5, FormatA8R8G8B8);
  flat->FillRect(TRect{0, 0, 5, 5}, 0xFFFFFFFF);
  SysRef big = BlankSys(13, 11, FormatA8R8G8B8);
  StretchBilinear32(flat.Get(), big.Get());
  EXPECT_EQ(BytesOf(big.Get()), Bytes(13 * 11 * 4, 255));
}

// The source index is the target index scaled and truncated. Rows 0, 1, 2 of the target take
// source rows 0, 0, 1; sampling at pixel centres would take 0, 1, 1.
TEST(Stretch, NearestPicksWithoutHalfPixelOffset) {
  SysRef src = Make(4, 2, FormatA8R8G8B8, 2);
  SysRef dst = BlankSys(8, 3, FormatA8R8G8B8);
  StretchNearest32(src.Get(), dst.Get());
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 8; ++i)
      EXPECT_EQ(dst->ScanLine32(j)[i], src->ScanLine32(j * 2 / 3)[i / 2]) << i << "," << j;
}

// --- blending ---------------------------------------------------------------------------------------

TEST(Blend, Onto24FollowsTheTruncatingFormulaAndCopiesOpaquePixels) {
  SysRef target = Make(4, 3, FormatR8G8B8, 5);
  SysRef source = Make(3, 3, FormatA8R8G8B8, 6);
  const Bytes before = BytesOf(target.Get());
  // 256 and above mean full opacity, and 0 must leave the target as it was.
  for (int opacity : {256, 300, 100, 0}) {
    SysRef t = SysRef::Adopt(SysFromBytes(4, 3, FormatR8G8B8, before));
    // The rectangle begins one row above the target, so target row y takes source row y + 1. Row 2
    // would need source row 3, which a source of height 3 lacks, and stays unchanged. Columns are
    // shifted the other way, by one.
    BlendBitmap32Onto24Opacity(t.Get(), source.Get(), TRect{1, -1, 5, 3}, opacity, TPoint{0, 0});
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t* d0 = before.data() + (y * 4 + x) * 3;
        const uint8_t* d = SysPixelAt(t.Get(), x, y);
        const int sx = x - 1, sy = y + 1;
        for (int k = 0; k < 3; ++k) {
          int want = d0[k];
          if (x >= 1 && sy < 3) {
            const uint8_t* s = SysPixelAt(source.Get(), sx, sy);
            const int a = opacity >= 256 ? s[3] : opacity * s[3] / 256;
            // Dividing by 256 never quite reaches the source: 255 over 0 at alpha 255 would give
            // 254. Opaque pixels are therefore copied.
            want = a == 255 ? s[k] : d0[k] + (s[k] - d0[k]) * a / 256;
          }
          ASSERT_EQ(d[k], want) << opacity << " " << x << "," << y;
        }
      }
  }
  TSysBitmap* t = target.Get();
  TSysBitmap* s = source.Get();
  // The arguments are swapped, so the 32-bit bitmap stands where a 24-bit target is required.
  ExpectAssertion([&] { BlendBitmap32Onto24(s, t, TRect{0, 0, 1, 1}, TPoint{0, 0}); }, "Assertion failure");
}

// The source colours already include their alpha, so they are added to the dimmed target.
TEST(Blend, PremultipliedOnto24) {
  SysRef target = SysRef::Adopt(SysFromBytes(4, 1, FormatR8G8B8, Bytes(12, 200)));
  SysRef source = SysRef::Adopt(SysFromBytes(4, 1, FormatA8R8G8B8Premul, {9, 9, 9, 0, 10, 20, 30, 255, 50, 40, 30, 128, 255, 255, 255, 250}));
  BlendPremultipliedOnto24(target.Get(), source.Get(), TRect{0, 0, 4, 1}, TPoint{0, 0});
  // At alpha 128 the target keeps 200 * 127 >> 8 = 99, so blue becomes 99 + 50 = 149. In the last
  // pixel 200 * 5 >> 8 = 3 plus 255 would pass the byte range and is held at 255.
  const uint8_t k = static_cast<uint8_t>(200 * 127 >> 8);
  EXPECT_EQ(BytesOf(target.Get()), (Bytes{200, 200, 200, 10, 20, 30, static_cast<uint8_t>(k + 50), static_cast<uint8_t>(k + 40),
                                          static_cast<uint8_t>(k + 30), 255, 255, 255}));
}

// Straight-alpha over, in floating point.
std::array<double, 4> FloatOver(const uint8_t* d, const uint8_t* s) {
  const double a = s[3] / 255.0, b = d[3] / 255.0, r = a + b * (1 - a);
  std::array<double, 4> out{};
  // The mix is divided by the resulting alpha because the colours are stored unmultiplied. Two
  // transparent pixels give alpha 0, and the test on r prevents a division by zero.
  for (int k = 0; k < 3; ++k) out[k] = r > 0 ? (s[k] * a + d[k] * b * (1 - a)) / r : 0;
  out[3] = r * 255;
  return out;
}

TEST(Blend, OverOperatorAgreesWithTheColourBlendAndWithFloatingPoint) {
  SysRef target = Make(64, 64, FormatA8R8G8B8, 21);
  SysRef source = Make(64, 64, FormatA8R8G8B8, 22);
  const Bytes before = BytesOf(target.Get());
  BlendBitmap32Over(target.Get(), source.Get(), TRect{0, 0, 64, 64}, TPoint{0, 0});
  // The table version starts from the same saved bytes, since the first blend has already
  // overwritten its target.
  SysRef tabled = SysRef::Adopt(SysFromBytes(64, 64, FormatA8R8G8B8, before));
  ASSERT_TRUE(BlendBitmapOverTable(tabled.Get(), 0, 0, 64, 64, source.Get(), 0, 0));
  double worst = 0, worstTable = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      TArgbColor p;
      std::memcpy(&p, before.data() + (y * 64 + x) * 4, 4);
      BlendColor32Over(&p, source->ScanLine32(y)[x]);
      // The bitmap blend and the single-colour blend must agree exactly; only the comparison with
      // floating point has a tolerance.
      ASSERT_EQ(target->ScanLine32(y)[x], p) << x << "," << y;  // the same formula
      const auto want = FloatOver(before.data() + (y * 64 + x) * 4, SysPixelAt(source.Get(), x, y));
      // The table's truncated target weight loses precision for faint targets.
      const bool strongTarget = before[static_cast<size_t>((y * 64 + x) * 4 + 3)] >= 64;
      for (int k = 0; k < 4; ++k) {
        worst = std::max(worst, std::abs(SysPixelAt(target.Get(), x, y)[k] - want[static_cast<size_t>(k)]));
        if (strongTarget)
          worstTable = std::max(worstTable, std::abs(SysPixelAt(tabled.Get(), x, y)[k] - want[static_cast<size_t>(k)]));
      }
    }
  // Integer approximations of the same operator: a few levels at most.
  EXPECT_LE(worst, 8.5);
  EXPECT_LE(worstTable, 5.0);
}

TEST(Blend, OverEdgeCasesAndTable) {
  // Onto a transparent pixel the source is copied unchanged; alpha 0 leaves the target.
  SysRef target = SysRef::Adopt(SysFromBytes(2, 1, FormatA8R8G8B8, {1, 2, 3, 0, 1, 2, 3, 77}));
  SysRef source = SysRef::Adopt(SysFromBytes(2, 1, FormatA8R8G8B8, {90, 80, 70, 128, 90, 80, 70, 0}));
  // The first pixel keeps its exact bytes, with no rounding, although its alpha is just 128.
  BlendBitmap32Over(target.Get(), source.Get(), TRect{0, 0, 2, 1}, TPoint{0, 0});
  EXPECT_EQ(BytesOf(target.Get()), (Bytes{90, 80, 70, 128, 1, 2, 3, 77}));
  const TBlendTableEntry& e = BlendTable()[128 + 256 * 255];
  EXPECT_EQ(e.R, 255);
  EXPECT_EQ(e.K, 4113);
  EXPECT_EQ(BlendTable()[0].R, 0);
  EXPECT_EQ(BlendTable()[0].K, 0);
  // Column 5 lies outside the 2-pixel target, and an empty area is reported as false.
  EXPECT_FALSE(BlendBitmapOverTable(target.Get(), 5, 0, 2, 1, source.Get(), 0, 0));
  // Opaque white over opaque white stays white through the table.
  SysRef white = BlankSys(1, 1, FormatA8R8G8B8);
  white->FillRect(TRect{0, 0, 1, 1}, 0xFFFFFFFF);
  SysRef half = BlankSys(1, 1, FormatA8R8G8B8);
  half->FillRect(TRect{0, 0, 1, 1}, 0x80FFFFFF);
  BlendBitmapOverTable(white.Get(), 0, 0, 1, 1, half.Get(), 0, 0);
  // Rounding must not let a white, opaque picture drop to 254 when blended upon again.
  EXPECT_EQ(white->ScanLine32(0)[0], 0xFFFFFFFFu);
}

TEST(Alpha, SetAlphaRectOpaqueTestAndBrightnessMask) {
  SysRef b = Make(4, 3, FormatA8R8G8B8, 30);
  // The rectangle passes the bitmap on every side and is clipped.
  SetAlphaRect(b.Get(), TRect{-1, -1, 9, 9}, 255);
  EXPECT_TRUE(IsBitmapOpaque(b.Get()));
  // One pixel at 254 is enough to make the whole bitmap count as not opaque.
  SetAlphaRect(b.Get(), TRect{3, 2, 4, 3}, 254);
  EXPECT_FALSE(IsBitmapOpaque(b.Get()));
  EXPECT_EQ(SysPixelAt(b.Get(), 3, 2)[3], 254);
  EXPECT_FALSE(IsBitmapOpaque(nullptr));
  EXPECT_TRUE(IsBitmapOpaque(Make(2, 2, FormatR8G8B8, 1).Get()));
  EXPECT_TRUE(IsBitmapOpaque(Make(2, 2, FormatY8, 1).Get()));  // grey has no transparency
  SysRef a8 = SysRef::Adopt(SysFromBytes(2, 1, FormatA8, {255, 3}));
  EXPECT_FALSE(IsBitmapOpaque(a8.Get()));

  SysRef mask = SysRef::Adopt(SysFromBytes(3, 1, FormatA8R8G8B8, {90, 90, 90, 0, 0, 0, 255, 0, 200, 100, 50, 9}));
  // Alpha becomes the brightest channel, and the colour is lifted towards white by an amount that
  // shrinks as the channels differ. Grey 90 has no differences and turns full white; pure red has
  // a difference of 255, which makes the lift 0.
  MakeBrightnessMask(mask.Get());
  auto up = [](int c) {
    // 150, 100 and 50 are the differences between the channels 200, 100 and 50, and 16581375 is
    // 255 cubed. The product 3336375 lifts 200 to 211, 100 to 131 and 50 to 91.
    const int64_t m = int64_t{255 - 150} * (255 - 100) * (255 - 50);
    return static_cast<uint8_t>(c + m * (255 - c) / 16581375);
  };
  EXPECT_EQ(BytesOf(mask.Get()), (Bytes{255, 255, 255, 90, 0, 0, 255, 255, up(200), up(100), up(50), 200}));
  // Four bytes per pixel are not enough: the channel order must match too. The bitmap is detached
  // from its reference, so it is freed by hand below.
  TSysBitmap* wrong = Make(1, 1, FormatA8B8G8R8, 1).Detach();
  ExpectAssertion([&] { MakeBrightnessMask(wrong); }, "Assertion failure");
  wrong->Free();
}

TEST(Alpha, GreyAndDisabledLooks) {
  SysRef b = SysRef::Adopt(SysFromBytes(2, 1, FormatA8R8G8B8, {10, 20, 60, 200, 255, 255, 254, 3}));
  GreyscaleBitmap32(b.Get());
  // Grey is the plain mean, truncated: (10 + 20 + 60) / 3 = 30 and 764 / 3 = 254. Alpha is kept.
  EXPECT_EQ(BytesOf(b.Get()), (Bytes{30, 30, 30, 200, 254, 254, 254, 3}));
  DisabledBitmap32(b.Get());
  // Alpha is divided by four, so 200 becomes 50 and 3 drops to 0. The colours are already grey and
  // do not move.
  EXPECT_EQ(BytesOf(b.Get()), (Bytes{30, 30, 30, 50, 254, 254, 254, 0}));
  SysRef rgb = SysRef::Adopt(SysFromBytes(1, 1, FormatR8G8B8, {1, 2, 3}));
  GreyscaleBitmap32(rgb.Get());
  // A 24-bit bitmap is left alone here, without an assertion.
  EXPECT_EQ(BytesOf(rgb.Get()), (Bytes{1, 2, 3}));
}

// --- turns -------------------------------------------------------------------------------------------

TEST(Rotate, QuarterAndHalfTurns) {
  for (TPixelFormat* f : {FormatR8G8B8, FormatA8R8G8B8}) {
    const bool wide = f == FormatA8R8G8B8;
    const int n = f->BytesPerPixel();
    SysRef src = Make(3, 2, f, 40);
    // A quarter turn swaps the sides, so a 3 x 2 source needs 2 x 3 targets.
    SysRef right = BlankSys(2, 3, f);
    SysRef left = BlankSys(2, 3, f);
    wide ? RotateRight32(src.Get(), right.Get()) : RotateRight24(src.Get(), right.Get());
    wide ? RotateLeft32(src.Get(), left.Get()) : RotateLeft24(src.Get(), left.Get());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x) {
        // Turning right brings the bottom-left pixel to the top left: target (0, 0) is source (0,
        // 1).
        EXPECT_TRUE(std::equal(SysPixelAt(right.Get(), x, y), SysPixelAt(right.Get(), x, y) + n, SysPixelAt(src.Get(), y, 2 - 1 - x)));
        // Turning left brings the top-right pixel there instead: target (0, 0) is source (2, 0).
        EXPECT_TRUE(std::equal(SysPixelAt(left.Get(), x, y), SysPixelAt(left.Get(), x, y) + n, SysPixelAt(src.Get(), 3 - 1 - y, x)));
      }
    // Half turn of odd and even heights: a pixel lands at the opposite corner.
    for (int h : {3, 4}) {
      SysRef turned = Make(5, h, f, static_cast<uint32_t>(h));
      const Bytes before = BytesOf(turned.Get());
      ProgressRecorder r;
      turned->SetProgress(TProgressMethod{RecordProgress, &r});
      // The half turn works in place, so the original bytes are saved first for the comparison.
      EXPECT_TRUE(wide ? Rotate180Bitmap32(turned.Get()) : Rotate180Bitmap24(turned.Get()));
      // Rows are handled in pairs from the outside in, with one call per pair and a closing one.
      // Heights 3 and 4 both give 3 calls; for height 3 the middle row is its own partner.
      EXPECT_EQ(r.Fractions.size(), static_cast<size_t>((h + 1) / 2 + 1));
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < 5; ++x)
          EXPECT_TRUE(std::equal(SysPixelAt(turned.Get(), x, y), SysPixelAt(turned.Get(), x, y) + n,
                                 before.data() + ((h - 1 - y) * 5 + (4 - x)) * n));
    }
    SysRef bad = BlankSys(3, 2, f);
    TSysBitmap* s = src.Get();
    TSysBitmap* t = bad.Get();
    // The target has the source's own shape rather than the swapped one.
    ExpectAssertion([&] { wide ? RotateRight32(s, t) : RotateRight24(s, t); }, "Assertion failure");
  }
}

// --- tiling ----------------------------------------------------------------------------------------------

int Mod(int a, int b) { return ((a % b) + b) % b; }

TEST(Tile, BitmapsOnAGridThroughTheOrigin) {
  SysRef source = Make(5, 4, FormatA8R8G8B8, 50);
  const TRect sourceRect{1, 1, 4, 3};  // a 3 x 2 tile
  for (TPoint origin : {TPoint{0, 0}, TPoint{2, 1}, TPoint{-7, 5}, TPoint{100, -100}}) {
    SysRef target = BlankSys(11, 9, FormatA8R8G8B8);
    // The area reaches column 12 of a bitmap 11 wide, so its right side is clipped.
    const TRect area{1, 2, 12, 8};
    TileBitmapAt(target.Get(), source.Get(), area, sourceRect, origin);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x) {
        const bool inside = x >= 1 && y >= 2 && y < 8;
        // The origin sets the phase of the grid, wherever the area begins. With origin x = -7,
        // column 1 is 8 steps away, Mod(8, 3) = 2, and takes source column 3.
        const uint32_t want =
            inside ? source->ScanLine32(1 + Mod(y - origin.Y, 2))[1 + Mod(x - origin.X, 3)] : 0;
        ASSERT_EQ(target->ScanLine32(y)[x], want) << origin.X << "," << origin.Y << " at " << x << "," << y;
      }
  }
  // TileBitmapRect: the grid through the rectangle's corner, only within the clip.
  SysRef target = BlankSys(8, 8, FormatA8R8G8B8);
  // The clip cuts the output but does not move the grid. Column 3 is two steps from the
  // rectangle's left side and takes source column 3, not the tile's first column.
  TileBitmapRect(target.Get(), source.Get(), TRect{1, 1, 8, 8}, sourceRect, TRect{3, 0, 5, 4});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 3 && x < 5 && y >= 1 && y < 4;
      ASSERT_EQ(target->ScanLine32(y)[x], inside ? source->ScanLine32(1 + Mod(y - 1, 2))[1 + Mod(x - 1, 3)] : 0u);
    }
  // An empty tile draws nothing and does not loop.
  TileBitmapAt(target.Get(), source.Get(), TRect{0, 0, 8, 8}, TRect{2, 2, 2, 4}, TPoint{0, 0});
}

TEST(Tile, ImagesCopyOrBlend) {
  // An opaque image is copied; an image with alpha is blended.
  TImage* opaque = ImageFromBitmap(Make(2, 2, FormatR8G8B8, 60).Detach(), true, u"");
  ASSERT_NE(opaque, nullptr);
  SysRef target = BlankSys(5, 3, FormatA8R8G8B8);
  TileImage(target.Get(), TRect{0, 0, 5, 3}, opaque, TPoint{1, 0}, false);
  // The bitmap is read through the image and not released separately, so it is used only before
  // the image is freed.
  auto* level = static_cast<TSysBitmap*>(opaque->GetBitmap());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const uint8_t* s = SysPixelAt(level, Mod(x - 1, 2), Mod(y, 2));
      // Copying from 24 to 32 bits sets alpha to 255.
      EXPECT_EQ(target->ScanLine32(y)[x], 0xFF000000u | s[2] << 16 | s[1] << 8 | s[0]);
    }

  SysRef halfRed = BlankSys(1, 1, FormatA8R8G8B8);
  halfRed->FillRect(TRect{0, 0, 1, 1}, 0x80FF0000);
  TImage* glass = ImageFromBitmap(halfRed.Detach(), true, u"");
  SysRef rgb = BlankSys(2, 1, FormatR8G8B8);
  TileImage(rgb.Get(), TRect{0, 0, 2, 1}, glass, TPoint{0, 0}, false);
  // Half-covering red over black gives 255 * 128 / 256 = 127, and the tile of one pixel repeats
  // across both columns.
  EXPECT_EQ(BytesOf(rgb.Get()), (Bytes{0, 0, 127, 0, 0, 127}));
  TileImage(rgb.Get(), TRect{0, 0, 1, 1}, glass, TPoint{0, 0}, true);  // alpha ignored: copied
  // Only the first pixel lies in the rectangle, so the second keeps the 127 of the blend before.
  EXPECT_EQ(BytesOf(rgb.Get()), (Bytes{0, 0, 255, 0, 0, 127}));
  // A target of another format is blended through a copy in the matching format.
  SysRef bgr = BlankSys(1, 1, FormatB8G8R8);
  TileImage(bgr.Get(), TRect{0, 0, 1, 1}, glass, TPoint{0, 0}, false);
  // Red is the first byte in this format, and the blended result must come back in that order.
  EXPECT_EQ(BytesOf(bgr.Get()), (Bytes{127, 0, 0}));

  // A frame of the rectangle, clipped.
  SysRef framed = BlankSys(5, 4, FormatR8G8B8);
  TileImageFrame(framed.Get(), TRect{0, 0, 5, 4}, glass, TRect{0, 0, 5, 3});
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      // The frame's bottom side lies in row 3, which the clip cuts away, so only the top, left and
      // right sides show.
      const bool edge = (y == 0 || x == 0 || x == 4) && y < 3;
      // The top row and the left column share the corner, which is drawn twice.
      const int want = x == 0 && y == 0 ? 127 + (255 - 127) * 128 / 256 : edge ? 127 : 0;
      EXPECT_EQ(SysPixelAt(framed.Get(), x, y)[2], want) << x << "," << y;
    }
  // The images are held by plain pointers, so they are released here by hand.
  opaque->Free();
  glass->Free();
}

}  // namespace
}  // namespace slm
