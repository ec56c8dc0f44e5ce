/*
 * Exercises the in-memory bitmap class, its clipping copies and fills, and the factory that picks
 * a bitmap class. Most tests build a bitmap from known bytes or zeroed memory, run one operation,
 * and compare the packed bytes with values worked out by hand or by a slower per-pixel rule. New
 * bitmaps start out zeroed, so a zero in a result marks a pixel the operation left alone. Objects
 * made with New or a factory carry one reference, which TRef::Adopt takes over without adding
 * another. Failed preconditions are checked through ExpectAssertion, which is also given part of
 * the message.
 */
#include "imaging/pixels/kvBitmap.h"

#include <gtest/gtest.h>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/SysBitmap.h"

namespace slm {
namespace {

using test::Bytes;
using test::BytesOf;
using test::DirectFromBytes;
using test::ExpectAssertion;
using test::Noise;

TEST(DirectBitmap, CreateAllocatesTheTableOfItsPixelSizeZeroed) {
  for (TPixelFormat* f : {FormatA8, FormatB5G6R5, FormatR8G8B8, FormatA8R8G8B8, PixelFormatByName("R16G16B16")}) {
    auto b = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(5, 3, f));
    EXPECT_EQ(b->Width(), 5);
    EXPECT_EQ(b->Height(), 3);
    EXPECT_EQ(b->PixelFormat(), f);
    EXPECT_EQ(b->RowSize(), 5 * f->BytesPerPixel());
    // The expected length has no row padding: for three bytes per pixel it is 15 * 3 = 45 bytes.
    EXPECT_EQ(BytesOf(b.Get()), Bytes(static_cast<size_t>(15 * f->BytesPerPixel()), 0)) << f->Name();
  }
}

TEST(DirectBitmap, CreateAssertsPositiveSizeAndFormat) {
  ExpectAssertion([] { New<TDirectBitmap>(0, 5, FormatR8G8B8); }, "Assertion failure");
  ExpectAssertion([] { New<TDirectBitmap>(5, -1, FormatR8G8B8); }, "Assertion failure");
  ExpectAssertion([] { New<TDirectBitmap>(5, 5, nullptr); }, "Assertion failure");
}

TEST(DirectBitmap, GetPixelsCutsTheCountAndAssertsBounds) {
  auto b = TRef<TDirectBitmap>::Adopt(DirectFromBytes(3, 2, FormatR8G8B8, Noise(18, 3)));
  const Bytes all = BytesOf(b.Get());
  Bytes buffer(16, 0xEE);
  // The arguments after the buffer size are byte offset, x, y and pixel count. From x = 1 in a row
  // of 3 only 2 pixels remain, so the count of 10 becomes 2 and the result is 2 * 3 = 6 bytes, not
  // pixels.
  EXPECT_EQ(b->GetPixels(buffer.data(), 16, 2, 1, 1, 10), 6);  // cut to width - x
  // Pixel (1,1) starts at byte 1 * 9 + 1 * 3 = 12, so the copied bytes are the last six of the
  // bitmap.
  EXPECT_EQ(Bytes(buffer.begin() + 2, buffer.begin() + 8), Bytes(all.begin() + 12, all.end()));
  // The 0xEE filler on both sides of the written range shows that nothing spills before offset 2
  // or past byte 7.
  EXPECT_EQ(buffer[1], 0xEE);
  EXPECT_EQ(buffer[8], 0xEE);
  EXPECT_EQ(b->GetPixels(buffer.data(), 16, 0, 0, 0, 0), 0);

  TDirectBitmap* p = b.Get();
  // x = 3 equals the width and is already outside: the count is cut to fit, but the starting point
  // has to lie in the bitmap.
  ExpectAssertion([&] { p->GetPixels(buffer.data(), 16, 0, 3, 0, 1); }, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size");
  ExpectAssertion([&] { p->GetPixels(buffer.data(), 16, 0, 0, -1, 1); }, "TDirectBitmap.GetPixels (X,Y) out of Bitmap.Size");
  ExpectAssertion([&] { p->GetPixels(buffer.data(), 16, -1, 0, 0, 1); }, "TDirectBitmap.GetPixels - Offset out of Bounds");
  // Three pixels need 9 bytes, and 8 + 9 = 17 exceeds the 16 bytes of the buffer. The cut applies
  // to the bitmap's width, not to the room in the buffer.
  ExpectAssertion([&] { p->GetPixels(buffer.data(), 16, 8, 0, 0, 3); },
                  "TDirectBitmap.GetPixels - Not Enought Pixel Buffer Space");

  TRgbColor row[3];
  b->GetPixels24(row, 3, 0, 0, 1, 3);
  // Memory order is blue, green, red, so the last pixel's red is byte 17 and its blue is byte 15.
  EXPECT_EQ(row[2], MakeRGB24(all[17], all[16], all[15]));
  // Unlike GetPixels, this call does not shorten the count: 1 + 3 pixels pass the width of 3 and
  // assert.
  ExpectAssertion([&] { p->GetPixels24(row, 3, 0, 1, 0, 3); }, "TDirectBitmap.GetPixels24 out of Bitmap.Size");
  ExpectAssertion([&] { p->GetPixels24(row, 3, 1, 0, 0, 3); }, "TDirectBitmap.GetPixels24 - Out of Pixel Buffer Bounds");
  uint32_t row32[3];
  // Reading 32-bit pixels needs a 32-bit bitmap; there is no conversion from the three-byte format
  // here.
  ExpectAssertion([&] { p->GetPixels32(row32, 3, 0, 0, 0, 1); }, "Assertion failure");
}

TEST(DirectBitmap, CopyRectClipsAgainstBothBitmaps) {
  const int w = 6, h = 5;
  auto src = TRef<TDirectBitmap>::Adopt(DirectFromBytes(w, h, FormatA8R8G8B8, Noise(w * h * 4, 9)));
  struct Case {
    TRect target;
    TPoint origin;
  };
  // Clipping one side has to shift the other. In the first case target (0,0) lies 3 columns and 2
  // rows into the rectangle, so it reads source (1 + 3, 1 + 2) = (4,3). In the third, source (0,0)
  // lands on target (2,1) and the pixels before it stay zero.
  const Case cases[] = {
      {{-3, -2, 2, 2}, {1, 1}},   // starts left of and above the target
      {{1, 1, 10, 10}, {0, 0}},   // runs past the target
      {{0, 0, 4, 4}, {-2, -1}},   // origin left of and above the source
      {{2, 0, 6, 5}, {4, 3}},     // runs past the source
      {{7, 0, 9, 2}, {0, 0}},     // wholly right of the target
      {{0, 0, 0, 3}, {0, 0}},     // empty
  };
  for (const Case& c : cases) {
    auto dst = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(5, 4, FormatA8R8G8B8));
    dst->CopyRect(c.target, src.Get(), c.origin);
    // Each target pixel comes from the source pixel at the same offset, where both exist.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const int sx = c.origin.X + x - c.target.Left, sy = c.origin.Y + y - c.target.Top;
        const bool inside = x >= c.target.Left && x < c.target.Right && y >= c.target.Top && y < c.target.Bottom &&
                            sx >= 0 && sx < w && sy >= 0 && sy < h;
        const uint32_t want = inside ? src->Row32(sy)[sx] : 0;
        EXPECT_EQ(dst->Row32(y)[x], want) << x << "," << y;
      }
  }
}

TEST(DirectBitmap, CopyRectWithinOneBitmap) {
  // Kept apart from the bitmap so that the expected result is built from the pixels as they were
  // before the move.
  const Bytes pixels = Noise(6 * 3, 12);
  auto b = TRef<TDirectBitmap>::Adopt(DirectFromBytes(6, 1, FormatR8G8B8, pixels));
  // Source pixels 0 to 3 go to 2 to 5. A plain front-to-back copy would overwrite pixels 2 and 3
  // before reading them, so the order of copying matters.
  b->CopyRect(TRect{2, 0, 6, 1}, b.Get(), TPoint{0, 0});  // overlapping move to the right
  Bytes want = pixels;
  std::copy(pixels.begin(), pixels.begin() + 12, want.begin() + 6);
  EXPECT_EQ(BytesOf(b.Get()), want);
}

TEST(DirectBitmap, CopyRectConvertsBetweenFormats) {
  auto src = TRef<TDirectBitmap>::Adopt(DirectFromBytes(2, 1, FormatR8G8B8, {1, 2, 3, 4, 5, 6}));
  auto dst = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(3, 1, FormatA8B8G8R8));
  // The first target pixel lies outside the rectangle and stays zero. The others have red and blue
  // exchanged and gain alpha 255, since the source has none.
  dst->CopyRect(TRect{1, 0, 3, 1}, src.Get(), TPoint{0, 0});
  EXPECT_EQ(BytesOf(dst.Get()), (Bytes{0, 0, 0, 0, 3, 2, 1, 255, 6, 5, 4, 255}));
  // A source of another class is read through its GetPixels.
  auto wrapped = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2, 1, FormatA8R8G8B8));
  // Red 0x10, green 0x20 and blue 0x30 average to 0x20, the grey expected below; the alpha of 0x80
  // does not enter into it.
  wrapped->FillRect(TRect{0, 0, 2, 1}, 0x80102030);
  auto grey = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 1, FormatY8));
  grey->CopyFrom(wrapped.Get());
  EXPECT_EQ(BytesOf(grey.Get()), (Bytes{0x20, 0x20}));
}

TEST(DirectBitmap, FillRectHonoursTheChannelOrder) {
  struct Case {
    TPixelFormat* format;
    TArgbColor colour;
    Bytes pixel;
  };
  // Bytes are listed in memory order, low byte first. Pure red in 5-6-5 is 0xF800, stored as 00
  // F8; in 5-5-5 it is 0x7C00, with the unused top bit left clear. The unused byte of the X8
  // format is written as 0. For grey, (0x30 + 0x60 + 0x90) / 3 = 0x60.
  const Case cases[] = {
      {FormatA8R8G8B8, 0x80FF8040, {0x40, 0x80, 0xFF, 0x80}},
      {FormatA8B8G8R8, 0x80FF8040, {0xFF, 0x80, 0x40, 0x80}},
      {FormatX8B8G8R8, 0x80FF8040, {0xFF, 0x80, 0x40, 0x00}},
      {FormatR8G8B8, 0x80FF8040, {0x40, 0x80, 0xFF}},
      {FormatB8G8R8, 0x80FF8040, {0xFF, 0x80, 0x40}},
      {FormatB5G6R5, 0xFFFF0000, {0x00, 0xF8}},
      {FormatB5G5R5X1, 0xFFFF0000, {0x00, 0x7C}},
      {FormatB5G6R5, 0xFF0000FF, {0x1F, 0x00}},
      {FormatY8, 0xFF306090, {0x60}},
      {FormatA8, 0x00306090, {0x60}},  // one byte: the average of the colours, whatever the name
  };
  for (const Case& c : cases) {
    auto b = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(4, 3, c.format));
    // The rectangle runs past the 4 x 3 bitmap and is clipped to it, leaving row 0 and column 0
    // zero.
    b->FillRect(TRect{1, 1, 9, 9}, c.colour);
    const size_t bpp = c.pixel.size();
    const Bytes bytes = BytesOf(b.Get());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const Bytes got(bytes.begin() + static_cast<std::ptrdiff_t>((y * 4 + x) * bpp),
                        bytes.begin() + static_cast<std::ptrdiff_t>((y * 4 + x + 1) * bpp));
        EXPECT_EQ(got, x >= 1 && y >= 1 ? c.pixel : Bytes(bpp, 0)) << c.format->Name() << " " << x << "," << y;
      }
  }
  auto b = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 2, FormatR8G8B8));
  // Right equals Left, so the rectangle is empty although its height is 4.
  b->FillRect(TRect{1, 1, 1, 5}, 0xFFFFFFFF);
  // Right and Bottom are exclusive: a rectangle ending at 0 does not touch pixel (0,0).
  b->FillRect(TRect{-5, -5, 0, 0}, 0xFFFFFFFF);
  EXPECT_EQ(BytesOf(b.Get()), Bytes(12, 0));
}

TEST(BitmapFactory, TheWantedClassDecidesTheImplementation) {
  auto direct = TRef<TBitmap>::Adopt(BitmapFactory(2, 2, FormatR8G8B8, TDirectBitmap::Class(), nullptr, {}));
  EXPECT_EQ(direct->ClassType(), TDirectBitmap::Class());
  // A base class, the wrapper itself and no class at all lead to the same wrapper; TDirectBitmap
  // has to be asked for by name.
  for (TBitmapClass cls : {TBitmap::Class(), TSysBitmap::Class(), TSysDirectWrapper::Class(), TBitmapClass{nullptr}}) {
    auto b = TRef<TBitmap>::Adopt(BitmapFactory(2, 2, FormatR8G8B8, cls, nullptr, {}));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->ClassType(), TSysDirectWrapper::Class());
  }
  // A class no unit makes gives nil.
  EXPECT_EQ(BitmapFactory(2, 2, FormatR8G8B8, TCropBitmap::Class(), nullptr, {}), nullptr);
  // The default factory alone answers nil when no class is wanted, whereas BitmapFactory treats
  // that as a request for the wrapper.
  EXPECT_EQ(DefaultBitmapFactory(2, 2, FormatR8G8B8, nullptr, nullptr, {}), nullptr);
}

bool CountCalls(void* data, float) {
  ++*static_cast<int*>(data);
  return true;
}

TEST(BitmapFactory, CreateBitmapAsCopiesAndConverts) {
  auto src = TRef<TDirectBitmap>::Adopt(DirectFromBytes(2, 1, FormatR8G8B8, {1, 2, 3, 4, 5, 6}));
  int calls = 0;
  src->SetProgress(TProgressMethod{CountCalls, &calls});
  auto sys = TRef<TBitmap>::Adopt(CreateBitmapAs(src.Get(), FormatA8R8G8B8, TSysBitmap::Class()));
  ASSERT_EQ(sys->ClassType(), TSysDirectWrapper::Class());
  EXPECT_EQ(sys->PixelFormat(), FormatA8R8G8B8);
  EXPECT_EQ(test::BytesOf(static_cast<TSysBitmap*>(sys.Get())), (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));
  EXPECT_EQ(sys->Progress().Data, &calls);  // the source's progress when none is given
  // The conversion reports through the callback that src carries, so the counter must outlive the
  // calls made here.
  EXPECT_GT(calls, 0);

  auto copy = TRef<TBitmap>::Adopt(src->CreateCopy());
  EXPECT_EQ(copy->ClassType(), TDirectBitmap::Class());
  EXPECT_EQ(copy->PixelFormat(), FormatR8G8B8);
  EXPECT_EQ(BytesOf(static_cast<TDirectBitmap*>(copy.Get())), (Bytes{1, 2, 3, 4, 5, 6}));
  ExpectAssertion([] { CreateBitmapAs(nullptr, nullptr, nullptr); }, "Assertion failure");
}

// The format is compared by pointer, the class by inheritance, and a null for either means no
// demand. A null bitmap matches nothing, even when nothing is demanded.
TEST(BitmapFactory, BitmapMatchesByFormatObjectAndClass) {
  auto b = TRef<TBitmap>::Adopt(CreateDirectSysBitmap(1, 1, FormatR8G8B8));
  EXPECT_TRUE(BitmapMatches(b.Get(), nullptr, nullptr));
  EXPECT_TRUE(BitmapMatches(b.Get(), FormatR8G8B8, TSysBitmap::Class()));
  EXPECT_TRUE(BitmapMatches(b.Get(), nullptr, TBitmap::Class()));
  EXPECT_FALSE(BitmapMatches(b.Get(), FormatB8G8R8, nullptr));
  EXPECT_FALSE(BitmapMatches(b.Get(), nullptr, TDirectBitmap::Class()));
  EXPECT_FALSE(BitmapMatches(b.Get(), nullptr, TRefBitmap::Class()));
  EXPECT_FALSE(BitmapMatches(nullptr, nullptr, nullptr));
  EXPECT_TRUE(InheritsFrom(TCropBitmap::Class(), TSysBitmap::Class()));
  EXPECT_FALSE(InheritsFrom(TSysBitmap::Class(), TCropBitmap::Class()));
}

TEST(BitmapFactory, ClipCopyRectFollowsTargetThenSource) {
  // Cutting 3 columns and 2 rows off the target shrinks 5 x 4 to 2 x 2 and moves the source start
  // from (1,1) to (4,3).
  int32_t x = -3, y = -2, w = 5, h = 4, sx = 1, sy = 1;
  ASSERT_TRUE(ClipCopyRect(x, y, w, h, sx, sy, TPoint{10, 10}, TPoint{10, 10}));
  EXPECT_EQ((std::vector<int32_t>{x, y, w, h, sx, sy}), (std::vector<int32_t>{0, 0, 2, 2, 4, 3}));
  // A source start of -2 pushes the target right by 2 and leaves 3 columns. From source row 8 only
  // 10 - 8 = 2 rows remain.
  x = 0, y = 0, w = 5, h = 5, sx = -2, sy = 8;
  ASSERT_TRUE(ClipCopyRect(x, y, w, h, sx, sy, TPoint{10, 10}, TPoint{10, 10}));
  EXPECT_EQ((std::vector<int32_t>{x, y, w, h, sx, sy}), (std::vector<int32_t>{2, 0, 3, 2, 0, 8}));
  // x + w does not fit in 32 bits here; a wrapped sum could pass for a right edge inside the
  // target.
  x = INT32_MAX - 1, y = 0, w = INT32_MAX, h = 1, sx = 0, sy = 0;
  EXPECT_FALSE(ClipCopyRect(x, y, w, h, sx, sy, TPoint{10, 10}, TPoint{10, 10}));
  // The right edge is exactly INT32_MIN + 1 + INT32_MAX = 0, which is exclusive, so no column is
  // left.
  x = INT32_MIN + 1, y = 0, w = INT32_MAX, h = 1, sx = 0, sy = 0;
  EXPECT_FALSE(ClipCopyRect(x, y, w, h, sx, sy, TPoint{10, 10}, TPoint{10, 10}));
}

}  // namespace
}  // namespace slm
