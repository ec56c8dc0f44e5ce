/*
 * Exercises the system bitmap: bounded reads, copying with optional premultiplication, filling,
 * and the views that share another bitmap's rows. Small pictures are built from literal or noise
 * bytes, run through one operation and compared byte by byte. TRef::Adopt takes over the reference
 * that a new object starts with, so the reference counts checked here show exactly what the crop,
 * wrapper and view classes take or release. Progress callbacks are recorded to pin down both when
 * they are made and what a refusal leaves undone.
 */
#include "imaging/pixels/SysBitmap.h"

#include <gtest/gtest.h>

#include "imaging/pixels/BitmapTestSupport.h"

namespace slm {
namespace {

using test::Bytes;
using test::BytesOf;
using test::ExpectAssertion;
using test::Noise;
using test::ProgressRecorder;
using test::RecordProgress;
using test::SysFromBytes;

// The constructor needs one row pointer per line: two rows for height 3 are rejected, as is a
// negative width. A 0 x 0 bitmap with no rows is valid.
TEST(SysBitmap, CreateChecksTheRows) {
  ExpectAssertion([] { New<TSysBitmap>(TPoint{2, 3}, FormatR8G8B8, MakeScanLines({nullptr, nullptr})); },
                  "Assertion failure");
  ExpectAssertion([] { New<TSysBitmap>(TPoint{-1, 0}, FormatR8G8B8, MakeScanLines({})); }, "Assertion failure");
  auto empty = TRef<TSysBitmap>::Adopt(New<TSysBitmap>(TPoint{0, 0}, FormatR8G8B8, MakeScanLines({})));
  EXPECT_EQ(empty->Height(), 0);
}

TEST(SysBitmap, GetPixelsLimitsByBufferAndWidth) {
  auto b = TRef<TSysBitmap>::Adopt(SysFromBytes(4, 1, FormatR8G8B8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  Bytes buffer(8, 0);
  // The arguments after the buffer are its size, the offset to write at, x, y and the pixel count.
  // The result is in bytes, and bytes outside the written span stay untouched.
  EXPECT_EQ(b->GetPixels(buffer.data(), 8, 1, 1, 0, 9), 6);  // (8 - 1) div 3 = 2 pixels
  EXPECT_EQ(buffer, (Bytes{0, 4, 5, 6, 7, 8, 9, 0}));
  EXPECT_EQ(b->GetPixels(buffer.data(), 8, 0, 3, 0, 9), 3);  // width - x = 1
  // Row 5 does not exist in a bitmap of height 1, so the result is 0 instead of an assertion.
  EXPECT_EQ(b->GetPixels(buffer.data(), 8, 0, 0, 5, 1), 0);  // outside: nothing read
  TRgbColor row[3];
  b->GetPixels24(row, 0, 1, 2, 0, 2);  // offset in elements, no buffer limit
  EXPECT_EQ(row[1], MakeRGB24(9, 8, 7));
  EXPECT_EQ(row[2], MakeRGB24(12, 11, 10));
  uint32_t row32[1];
  TSysBitmap* p = b.Get();
  // The typed readers do not convert: asking a 24-bit bitmap for 32-bit pixels asserts.
  ExpectAssertion([&] { p->GetPixels32(row32, 1, 0, 0, 0, 1); }, "Assertion failure");
}

// Mode 0 copies the bytes; 255 and 256 multiply colour by alpha while copying. Alpha 128 turns 200
// into 100 in both modes, and alpha 1 truncates 10, 20 and 30 to 0. An opaque pixel must come
// through unchanged even in mode 256, where plain scaling would give 200 * 255 / 256 = 199.
TEST(SysBitmap, CopyRectModes) {
  const Bytes pixels = {200, 100, 50, 255, 200, 100, 50, 0, 200, 100, 50, 128, 10, 20, 30, 1};
  auto src = TRef<TSysBitmap>::Adopt(SysFromBytes(4, 1, FormatA8R8G8B8, pixels));
  struct Case {
    int32_t mode;
    Bytes want;
  };
  const Case cases[] = {
      {0, pixels},
      {255, {200, 100, 50, 255, 0, 0, 0, 0, 100, 50, 25, 128, 0, 0, 0, 1}},
      {256, {200, 100, 50, 255, 0, 0, 0, 0, 100, 50, 25, 128, 0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    auto dst = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(4, 1, FormatA8R8G8B8));
    dst->CopyRect(TRect{0, 0, 4, 1}, src.Get(), TPoint{0, 0}, c.mode);
    EXPECT_EQ(BytesOf(dst.Get()), c.want) << c.mode;
  }
  // 255 divides by 255, 256 shifts by 8.
  auto one = TRef<TSysBitmap>::Adopt(SysFromBytes(1, 1, FormatA8R8G8B8, {255, 128, 2, 128}));
  auto dst = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(1, 1, FormatA8R8G8B8));
  dst->CopyRect(TRect{0, 0, 1, 1}, one.Get(), TPoint{0, 0}, 255);
  // The two modes part at full channels: 255 * 128 / 255 is 128, while 255 * 128 / 256 truncates
  // to 127.
  EXPECT_EQ(BytesOf(dst.Get()), (Bytes{128, 64, 1, 128}));
  dst->CopyRect(TRect{0, 0, 1, 1}, one.Get(), TPoint{0, 0}, 256);
  EXPECT_EQ(BytesOf(dst.Get()), (Bytes{127, 64, 1, 128}));
  // A target without alpha copies whatever the mode.
  auto rgb = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(4, 1, FormatR8G8B8));
  rgb->CopyRect(TRect{0, 0, 4, 1}, src.Get(), TPoint{0, 0}, 255);
  // The second pixel keeps its colour here although its alpha is 0, because nothing is multiplied.
  EXPECT_EQ(BytesOf(rgb.Get()), (Bytes{200, 100, 50, 200, 100, 50, 200, 100, 50, 10, 20, 30}));
  // A one-byte alpha target stays within its row.
  auto a8 = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(4, 1, FormatA8));
  a8->CopyRect(TRect{0, 0, 4, 1}, src.Get(), TPoint{0, 0}, 256);
  EXPECT_EQ(BytesOf(a8.Get()), (Bytes{255, 0, 128, 1}));
  TSysBitmap* d = dst.Get();
  ExpectAssertion([&] { d->CopyRect(TRect{0, 0, 1, 1}, one.Get(), TPoint{0, 0}, 128); },
                  "Invalid APremultiply parameter Value");
}

// The callback is asked before a row is copied, so the refused row is not written. With StopAt 2
// the calls are 0, 0.25, 0.5 and then a closing 1, and two rows are copied. The closing 1 comes
// even after a stop.
TEST(SysBitmap, CopyRectAsksProgressPerRowAndStops) {
  auto src = TRef<TSysBitmap>::Adopt(SysFromBytes(2, 4, FormatR8G8B8, Noise(24, 1)));
  for (int stopAt : {-1, 0, 2}) {
    auto dst = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2, 4, FormatR8G8B8));
    ProgressRecorder r;
    r.StopAt = stopAt;
    dst->SetProgress(TProgressMethod{RecordProgress, &r});
    dst->CopyFrom(src.Get());
    const int rows = stopAt < 0 ? 4 : stopAt;
    std::vector<float> want;
    // One call more than the copied rows, for the refused one, but not when all four rows went
    // through.
    for (int i = 0; i < std::min(rows + 1, 4); ++i) want.push_back(i / 4.0f);
    want.push_back(1);
    EXPECT_EQ(r.Fractions, want) << stopAt;
    const Bytes all = BytesOf(src.Get());
    Bytes expected(24, 0);
    std::copy(all.begin(), all.begin() + rows * 6, expected.begin());
    EXPECT_EQ(BytesOf(dst.Get()), expected) << stopAt;
  }
}

TEST(SysBitmap, CopyRectWithinOneBitmapAndFromOtherClasses) {
  const Bytes pixels = Noise(5 * 3, 8);
  auto b = TRef<TSysBitmap>::Adopt(SysFromBytes(5, 1, FormatR8G8B8, pixels));
  // Pixels 0 to 3 move one place right onto themselves. A plain forward copy would read pixels it
  // had just overwritten and spread pixel 0 along the row.
  b->CopyRect(TRect{1, 0, 5, 1}, b.Get(), TPoint{0, 0});  // overlapping move
  Bytes want = pixels;
  std::copy(pixels.begin(), pixels.begin() + 12, want.begin() + 3);
  EXPECT_EQ(BytesOf(b.Get()), want);
  // A TDirectBitmap source: read through GetPixels, converted on the way.
  auto direct = TRef<TDirectBitmap>::Adopt(test::DirectFromBytes(2, 1, FormatB8G8R8, {1, 2, 3, 4, 5, 6}));
  auto dst = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2, 1, FormatA8R8G8B8));
  dst->CopyFrom(direct.Get());
  // Red and blue trade places, and a source without alpha comes out as opaque, 255.
  EXPECT_EQ(BytesOf(dst.Get()), (Bytes{3, 2, 1, 255, 6, 5, 4, 255}));
  auto same = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2, 1, FormatB8G8R8));
  same->CopyFrom(direct.Get());
  EXPECT_EQ(BytesOf(same.Get()), (Bytes{1, 2, 3, 4, 5, 6}));
}

TEST(SysBitmap, FillRectConvertsOnceAndFillsWideRows) {
  for (TPixelFormat* f : {FormatA8R8G8B8, FormatA8B8G8R8, FormatR8G8B8, FormatB5G6R5, FormatY8}) {
    auto b = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2000, 3, f));
    ProgressRecorder r;
    b->SetProgress(TProgressMethod{RecordProgress, &r});
    // The rectangle is cut to columns 0 to 1998 of row 1. Leaving column 1999 and the rows above
    // and below blank exposes a fill that runs too far.
    EXPECT_TRUE(b->FillRect(TRect{-5, 1, 1999, 2}, 0x80FF8040));
    EXPECT_EQ(r.Fractions, (std::vector<float>{1}));
    const uint8_t argb[4] = {0x40, 0x80, 0xFF, 0x80};
    Bytes pixel(static_cast<size_t>(f->BytesPerPixel()));
    // The expected pixel comes from converting the colour once through the same converter family,
    // so the test holds for formats of any pixel size.
    ConverterFor(f, FormatA8R8G8B8)->ConvertPixels(pixel.data(), argb, 1);
    const Bytes bytes = BytesOf(b.Get());
    const size_t bpp = pixel.size();
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2000; ++x) {
        const size_t at = (static_cast<size_t>(y) * 2000 + static_cast<size_t>(x)) * bpp;
        const Bytes got(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at + bpp));
        const bool inside = y == 1 && x < 1999;
        // The first wrong pixel ends the test, which avoids thousands of messages when a whole row
        // is off.
        if (got != (inside ? pixel : Bytes(bpp, 0))) {
          ADD_FAILURE() << f->Name() << " " << x << "," << y;
          return;
        }
      }
  }
  auto b = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(2, 2, FormatA8B8G8R8));
  // The rectangle starts at the right edge, x = 2 of width 2. Nothing is left after clipping, and
  // the result is false.
  EXPECT_FALSE(b->FillRect(TRect{2, 0, 4, 2}, 0xFFFFFFFF));
  b->FillRect(TRect{0, 0, 1, 1}, 0x11223344);
  EXPECT_EQ(BytesOf(b.Get())[0], 0x22);  // red first
  ProgressRecorder no;
  no.StopAt = 0;
  b->SetProgress(TProgressMethod{RecordProgress, &no});
  // A refused callback also makes the fill return false.
  EXPECT_FALSE(b->FillRect(TRect{0, 0, 2, 2}, 0));
}

TEST(SysBitmap, CropViewsTheSourceRows) {
  auto src = TRef<TSysBitmap>::Adopt(SysFromBytes(4, 3, FormatA8R8G8B8, Noise(48, 4)));
  // The extra reference is needed because both the crop and src will release one.
  src->AddRef();  // the crop takes this reference over
  // The rectangle is clipped to columns 2 and 3 and rows 0 and 1, which gives the size 2 x 2.
  auto crop = TRef<TCropBitmap>::Adopt(New<TCropBitmap>(TRect{2, -1, 9, 2}, src.Get(), true));
  EXPECT_EQ(crop->Size(), (TPoint{2, 2}));
  EXPECT_EQ(crop->ClassType(), TCropBitmap::Class());
  EXPECT_EQ(crop->Owner(), src.Get());
  // Crop rows point into the source, two pixels in. Writing to the crop therefore changes the
  // source.
  EXPECT_EQ(crop->ScanLine32(1), src->ScanLine32(1) + 2);
  crop->FillRect(TRect{0, 0, 1, 1}, 0x01020304);
  EXPECT_EQ(src->ScanLine32(0)[2], 0x01020304u);
  EXPECT_EQ(src->RefCount(), 2);
  crop.Reset();
  EXPECT_EQ(src->RefCount(), 1);

  TSysBitmap* s = src.Get();
  // A crop with no pixels left raises, and a failed constructor must leave the source's reference
  // count alone.
  ExpectAssertion([&] { New<TCropBitmap>(TRect{4, 0, 6, 2}, s, false); }, "TCropBitmap.Create - Bitmap is Empty");
  ExpectAssertion([&] { New<TCropBitmap>(TRect{0, 3, 2, 6}, s, false); }, "TCropBitmap.Create - Bitmap is Empty");
  EXPECT_EQ(src->RefCount(), 1);
}

TEST(SysBitmap, DirectWrapperOwnsOrBorrows) {
  ExpectAssertion([] { New<TSysDirectWrapper>(nullptr, true); }, "TSysDirectWrapper.Create - Bitmap not Assigned");
  auto direct = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(1, 1, FormatR8G8B8));
  // With false the wrapper only borrows: releasing it leaves the direct bitmap's count at 1.
  auto borrow = TRef<TSysDirectWrapper>::Adopt(New<TSysDirectWrapper>(direct.Get(), false));
  EXPECT_EQ(borrow->ScanLine(0), direct->RowBytes(0));
  EXPECT_EQ(borrow->Bitmap(), direct.Get());
  borrow.Reset();
  EXPECT_EQ(direct->RefCount(), 1);

  auto made = TRef<TSysBitmap>::Adopt(CreateSysBitmap(3, 2, FormatB5G6R5));
  EXPECT_EQ(made->ClassType(), TSysDirectWrapper::Class());
  EXPECT_EQ(made->Size(), (TPoint{3, 2}));
  auto made2 = TRef<TSysBitmap>::Adopt(CreateSysBitmapOfSize(TPoint{1, 4}, FormatA8));
  EXPECT_EQ(made2->Height(), 4);
}

TEST(SysBitmap, RefBitmapReleasesItsOwnerWhenTold) {
  auto direct = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(2, 1, FormatA8R8G8B8));
  direct->AddRef();
  // The view adds no reference of its own. It takes over the one added above and drops it when
  // freed, taking the count from 2 to 1.
  auto* view = New<TRefBitmap>(direct->Size(), FormatA8R8G8B8, MakeScanLines({direct->RowBytes(0)}), direct.Get(), true);
  EXPECT_EQ(direct->RefCount(), 2);
  view->Free();
  EXPECT_EQ(direct->RefCount(), 1);
}

// The divisor shows at alpha 51: 200 * 51 / 255 is 40, but 200 * 51 / 256 is 39. Both versions
// leave alpha 255 alone and clear the colour at alpha 0.
TEST(SysBitmap, PremultiplyRows) {
  Bytes row = {100, 200, 255, 255, 100, 200, 255, 0, 100, 200, 255, 51};
  Bytes row2 = row;
  PremultiplyRow255(row.data(), 3);
  EXPECT_EQ(row, (Bytes{100, 200, 255, 255, 0, 0, 0, 0, 20, 40, 51, 51}));
  PremultiplyRow256(row2.data(), 3);
  EXPECT_EQ(row2, (Bytes{100, 200, 255, 255, 0, 0, 0, 0, 19, 39, 50, 51}));
}

}  // namespace
}  // namespace slm
