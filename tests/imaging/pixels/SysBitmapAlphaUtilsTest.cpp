/*
 * Checks row blending, alpha recovery and un-premultiplying on tiny bitmaps whose expected bytes
 * are worked out by hand. Pixel bytes are listed as stored, blue first and alpha last. The
 * recovery helpers take one picture drawn on black and again on white, and rewrite the black
 * rendering in place. The un-premultiply tests also change their bitmap in place, so each case
 * builds a fresh one.
 */
#include "imaging/pixels/SysBitmapAlphaUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/pixels/BitmapTestSupport.h"

namespace slm {
namespace {

using test::Bytes;
using test::BytesOf;
using test::ExpectAssertion;
using test::Noise;
using test::SysFromBytes;

using Sys = TRef<TSysBitmap>;

// The weight belongs to the first row: 256 yields the first row, 0 the second. Rounding goes down,
// not towards zero: 100 over 200 at weight 1 gives 200 + floor(-100 / 256) = 199. Bytes past count
// must keep their 0xEE filler.
TEST(BlendRows, WeightsBetweenTheTwoRows) {
  const Bytes first = {200, 100, 0, 255, 7, 9, 13, 250, 1};
  const Bytes second = {100, 200, 255, 0, 9, 7, 250, 13, 0};
  for (int weight : {0, 1, 64, 128, 255, 256}) {
    for (int count : {0, 1, 3, 8, 9}) {  // remainders after whole groups
      Bytes target(9, 0xEE);
      BlendRows(target.data(), first.data(), second.data(), weight, count);
      for (int i = 0; i < 9; ++i) {
        const int f = first[static_cast<size_t>(i)], s = second[static_cast<size_t>(i)];
        // floor division: the difference may be negative
        const int want = i < count ? s + static_cast<int>(std::floor((f - s) * weight / 256.0)) : 0xEE;
        ASSERT_EQ(target[static_cast<size_t>(i)], want) << weight << " " << count << " " << i;
      }
    }
  }
  uint8_t out[2];
  const uint8_t a[2] = {200, 100}, b[2] = {100, 200};
  BlendRows(out, a, b, 128, 2);
  EXPECT_EQ(out[0], 150);
  EXPECT_EQ(out[1], 150);
}

TEST(RecoverAlpha, FromRenderingsOnBlackAndWhite) {
  // Fully transparent, unchanged (opaque), half covered grey, a coloured half cover.
  Sys black = Sys::Adopt(SysFromBytes(4, 1, FormatA8R8G8B8, {0, 0, 0, 0, 10, 20, 30, 0, 64, 64, 64, 0, 100, 0, 0, 0}));
  // Alpha is 255 less the growth from black to white: the third pixel goes from 64 to 191, so 255
  // - 127 = 128.
  Sys white = Sys::Adopt(SysFromBytes(4, 1, FormatR8G8B8, {255, 255, 255, 10, 20, 30, 191, 191, 191, 227, 127, 127}));
  RecoverAlphaFromWhite(black.Get(), white.Get(), 0x00ABCDEF);
  // A fully transparent pixel has no colour to recover and takes the passed value whole. Others
  // are divided by their alpha: 64 * 255 / 128 is 127 after truncation.
  EXPECT_EQ(BytesOf(black.Get()), (Bytes{0xEF, 0xCD, 0xAB, 0x00, 10, 20, 30, 255, 127, 127, 127, 128,
                                         UnpremultiplyChannel(100, 128), 0, 0, 128}));
  EXPECT_EQ(UnpremultiplyChannel(64, 128), 127);
  EXPECT_EQ(UnpremultiplyChannel(200, 100), 255);  // brighter than its alpha allows: held at 255

  Sys premul = Sys::Adopt(SysFromBytes(3, 1, FormatA8R8G8B8Premul, {0, 0, 0, 9, 10, 20, 30, 9, 64, 64, 64, 9}));
  Sys white2 = Sys::Adopt(SysFromBytes(3, 1, FormatR8G8B8, {255, 255, 255, 10, 20, 30, 191, 191, 191}));
  RecoverPremultipliedAlpha(premul.Get(), white2.Get());
  // The premultiplied form leaves the colours as they are and replaces the old alpha of 9.
  EXPECT_EQ(BytesOf(premul.Get()), (Bytes{0, 0, 0, 0, 10, 20, 30, 255, 64, 64, 64, 128}));

  // The area form stays within both bitmaps.
  Sys small = Sys::Adopt(SysFromBytes(1, 1, FormatR8G8B8, {0, 0, 0}));
  Sys big = Sys::Adopt(SysFromBytes(2, 2, FormatA8R8G8B8, Bytes(16, 50)));
  // The two bitmaps share just pixel (0, 0), so the alpha of its right neighbour, byte 7, stays
  // 50.
  RecoverAlphaFromWhiteArea(big.Get(), small.Get(), 5, 0, 5);
  EXPECT_EQ(BytesOf(big.Get())[3], 255);
  EXPECT_EQ(BytesOf(big.Get())[7], 50);
  TSysBitmap* b = big.Get();
  ExpectAssertion([&] { RecoverAlphaFromWhite(b, b, 0); }, "Assertion failure");
}

TEST(Unpremultiply, BitmapAndThemePreparation) {
  Sys b = Sys::Adopt(SysFromBytes(3, 1, FormatA8R8G8B8, {1, 2, 3, 0, 9, 8, 7, 255, 64, 32, 0, 128}));
  // Alpha 0 takes the given value including its top byte, alpha 255 is unchanged, and 32 at alpha
  // 128 becomes 63.
  UnpremultiplyBitmap(b.Get(), 0x11223344);
  EXPECT_EQ(BytesOf(b.Get()), (Bytes{0x44, 0x33, 0x22, 0x11, 9, 8, 7, 255, 127, 63, 0, 128}));

  // All zero: filled with the transparent value.
  Sys zero = Sys::Adopt(SysFromBytes(2, 2, FormatA8R8G8B8, Bytes(16, 0)));
  bool allZero = false;
  EXPECT_FALSE(ScanAlpha(zero.Get(), allZero));
  EXPECT_TRUE(allZero);
  EXPECT_TRUE(PrepareAlphaBitmap(zero.Get(), 0x00FFFFFF));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zero->ScanLine32(i / 2)[i % 2], 0x00FFFFFFu);

  // Colour without alpha: left alone.
  const Bytes opaqueLess = {10, 20, 30, 0, 0, 0, 0, 0};
  Sys colour = Sys::Adopt(SysFromBytes(2, 1, FormatA8R8G8B8, opaqueLess));
  // The result tells whether the bitmap was changed. Colour with zero alpha throughout is
  // ambiguous, so it is kept byte for byte.
  EXPECT_FALSE(PrepareAlphaBitmap(colour.Get(), 0x00FFFFFF));
  EXPECT_EQ(BytesOf(colour.Get()), opaqueLess);
  EXPECT_FALSE(ScanAlpha(colour.Get(), allZero));
  EXPECT_FALSE(allZero);

  // Some alpha: un-premultiplied.
  Sys alpha = Sys::Adopt(SysFromBytes(2, 1, FormatA8R8G8B8, {0, 0, 0, 0, 64, 64, 64, 128}));
  EXPECT_TRUE(PrepareAlphaBitmap(alpha.Get(), 0x01020304));
  EXPECT_EQ(BytesOf(alpha.Get()), (Bytes{4, 3, 2, 1, 127, 127, 127, 128}));
}

}  // namespace
}  // namespace slm
