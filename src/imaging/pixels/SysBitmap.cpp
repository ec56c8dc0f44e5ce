/*
 * Implements bitmaps as arrays of row pointers, so copying, converting and filling work the same
 * whoever holds the pixel memory. The derived constructors first build the row array, from a
 * clipped rectangle of another bitmap or from a TDirectBitmap, and pass it to TSysBitmap, which
 * checks it against the height. Their Dispose releases the object behind the rows if told to, then
 * drops the row array. New bitmaps come from a routine that a static object links into
 * BitmapFactory at start-up and that hands classes it cannot serve to the routine found there
 * before.
 */
#include "imaging/pixels/SysBitmap.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/kxExceptions.h"

namespace slm {

TScanLines MakeScanLines(std::vector<uint8_t*> rows) { return std::make_shared<std::vector<uint8_t*>>(std::move(rows)); }

// --- TSysBitmap ----------------------------------------------------------------------------------------

TSysBitmap::TSysBitmap(const TPoint& size, TPixelFormat* format, TScanLines rows)
    : TBitmap(size.X, size.Y, format), mRows(std::move(rows)) {
  SLM_ASSERT(size.X >= 0 && format, "Assertion failure");
  // ScanLine indexes the array unchecked, so the row count must match the height exactly. A height
  // of 0 with an empty array passes.
  SLM_ASSERT(mRows && size.Y >= 0 && mRows->size() == static_cast<size_t>(size.Y), "Assertion failure");
}

void TSysBitmap::Dispose() {
  // Drops only this view's share of the row array; another view holding the same TScanLines keeps
  // it alive. ScanLine must not be called after this.
  mRows.reset();
  TBitmap::Dispose();
}

int32_t TSysBitmap::GetPixels(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                              int32_t count) {
  const int32_t bpp = mFormat->BytesPerPixel();
  if (x < 0 || y < 0 || y >= mSize.Y || offset < 0) return 0;
  // The smallest limit wins, in 64 bits so that a length of INT32_MAX cannot overflow. With 4-byte
  // pixels, count 10, length 30, offset 4, width 100 and x 95 the limits are 10, 6 and 5, so 5
  // pixels are copied and 20 is returned. An x beyond the width makes the last limit negative and
  // ends in the return of 0 below.
  const int64_t n = std::min<int64_t>({count, (int64_t{bufferLength} - offset) / bpp, int64_t{mSize.X} - x});
  if (n <= 0) return 0;
  std::memmove(buffer + offset, ScanLine(y) + int64_t{x} * bpp, static_cast<size_t>(n * bpp));
  return static_cast<int32_t>(n * bpp);
}

void TSysBitmap::GetPixels8(uint8_t* buffer, int32_t, int32_t offset, int32_t x, int32_t y, int32_t count) {
  SLM_ASSERT(BytesPerPixel() == 1, "Assertion failure");
  GetPixels(buffer, INT32_MAX, offset, x, y, count);
}

void TSysBitmap::GetPixels16(uint16_t* buffer, int32_t, int32_t offset, int32_t x, int32_t y, int32_t count) {
  SLM_ASSERT(BytesPerPixel() == 2, "Assertion failure");
  // The offset counts elements, not bytes, so it is added to the typed pointer before the cast and
  // GetPixels gets 0: offset 3 skips 6 bytes here. Passing INT32_MAX leaves count and the end of
  // the row as the working limits, so the buffer needs room for count pixels after the offset.
  GetPixels(reinterpret_cast<uint8_t*>(buffer + offset), INT32_MAX, 0, x, y, count);
}

void TSysBitmap::GetPixels24(TRgbColor* buffer, int32_t, int32_t offset, int32_t x, int32_t y, int32_t count) {
  SLM_ASSERT(BytesPerPixel() == 3, "Assertion failure");
  GetPixels(reinterpret_cast<uint8_t*>(buffer + offset), INT32_MAX, 0, x, y, count);
}

void TSysBitmap::GetPixels32(uint32_t* buffer, int32_t, int32_t offset, int32_t x, int32_t y, int32_t count) {
  SLM_ASSERT(BytesPerPixel() == 4, "Assertion failure");
  GetPixels(reinterpret_cast<uint8_t*>(buffer + offset), INT32_MAX, 0, x, y, count);
}

void TSysBitmap::CopyRect(const TRect& target, TBitmap* source, const TPoint& sourceOrigin, int32_t premultiply) {
  // Checked before the mode is reset for targets without alpha, so a wrong mode is reported
  // whatever the target's format.
  if (premultiply != 0 && premultiply != 255 && premultiply != 256) SLM_FAIL("Invalid APremultiply parameter Value");
  if (!mFormat->HasAlpha() || BytesPerPixel() != 4) premultiply = 0;  // 1-byte alpha rows are copied as they are
  TCopyArea a;
  // A missing source or an empty intersection returns before any DoProgress call, not even the
  // final one.
  if (!source || !ClipCopyArea(target, sourceOrigin, mSize, source->Size(), a)) return;
  const int32_t x = a.X, y = a.Y, w = a.W, h = a.H, sx = a.SX, sy = a.SY;
  const int32_t bpp = BytesPerPixel();
  TPixelFormat* sourceFormat = source->PixelFormat();
  const int32_t sourceBpp = sourceFormat->BytesPerPixel();
  // Formats are compared by pointer, so two distinct format objects go through a converter even if
  // they describe the same layout.
  const bool same = sourceFormat == mFormat;
  TPixelConverter* converter = same ? nullptr : ConverterFor(mFormat, sourceFormat);
  auto* sysSource = source->IsClass(TSysBitmap::Class()) ? static_cast<TSysBitmap*>(source) : nullptr;
  std::vector<uint8_t> temp;
  // Holds one source row, needed only when the pixels must be converted and the source has no row
  // pointers to read them from.
  if (!same && !sysSource) temp.resize(static_cast<size_t>(w) * static_cast<size_t>(sourceBpp));
  for (int32_t j = 0; j < h; ++j) {
    // Stopping leaves the rows copied so far in place, and because this is a break the closing
    // DoProgress(1) still runs.
    if (!DoProgress(static_cast<float>(j) / static_cast<float>(h))) break;
    uint8_t* d = ScanLine(y + j) + int64_t{x} * bpp;
    if (sysSource) {
      const uint8_t* s = sysSource->ScanLine(sy + j) + int64_t{sx} * sourceBpp;
      // Source and target may be the same bitmap, so the two spans of a row can overlap; memmove
      // allows that where memcpy would not.
      if (same) std::memmove(d, s, static_cast<size_t>(w) * static_cast<size_t>(bpp));
      else converter->ConvertPixels(d, s, w);
    } else if (same) {
      source->GetPixels(d, w * bpp, 0, sx, sy + j, w);
    } else {
      source->GetPixels(temp.data(), static_cast<int32_t>(temp.size()), 0, sx, sy + j, w);
      converter->ConvertPixels(d, temp.data(), w);
    }
    // Runs on the target row after the copy or conversion, when its pixels are in the 4-byte
    // layout these routines expect.
    if (premultiply == 255) PremultiplyRow255(d, w);
    else if (premultiply == 256) PremultiplyRow256(d, w);
  }
  DoProgress(1);
}

// Copies at the origin without scaling: CopyRect clips to the smaller of the two sizes, so a
// larger target keeps its remaining pixels. A null source does nothing.
void TSysBitmap::CopyFrom(TBitmap* source) {
  if (!source) return;
  CopyRect(TRect{0, 0, source->Width(), source->Height()}, source, TPoint{0, 0}, 0);
}

bool TSysBitmap::FillRect(const TRect& rect, TArgbColor colour) {
  const int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
  const int32_t right = std::min(rect.Right, mSize.X), bottom = std::min(rect.Bottom, mSize.Y);
  if (right <= left || bottom <= top) return false;
  const size_t bpp = static_cast<size_t>(BytesPerPixel());
  const size_t width = static_cast<size_t>(right - left);
  // One pixel in the bitmap's format, doubled into a pattern of at most 3072 bytes.
  const uint8_t argb[4] = {BlueOf(colour), GreenOf(colour), RedOf(colour), AlphaOf(colour)};
  std::vector<uint8_t> pattern(bpp);
  // The colour is converted once, here; the rows below only copy the resulting bytes.
  ConverterFor(mFormat, FormatA8R8G8B8)->ConvertPixels(pattern.data(), argb, 1);
  size_t pixels = 1;
  while (pixels * 2 <= width && pixels * 2 * bpp <= 3072) {
    pattern.insert(pattern.end(), pattern.begin(), pattern.end());
    pixels *= 2;
  }
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* d = ScanLine(y) + static_cast<size_t>(left) * bpp;
    for (size_t done = 0; done < width;) {
      // The last piece is cut to what is left of the row. At 4 bytes per pixel and a width of 1000
      // the pattern holds 512 pixels, so a row takes two copies, of 512 and 488 pixels.
      const size_t n = std::min(pixels, width - done);
      std::memcpy(d + done * bpp, pattern.data(), n * bpp);
      done += n;
    }
  }
  return DoProgress(1);
}

// --- TRefBitmap, TCropBitmap ---------------------------------------------------------------------------

TRefBitmap::TRefBitmap(const TPoint& size, TPixelFormat* format, TScanLines rows, TRefObject* owner,
                       bool releaseOwner)
    : TSysBitmap(size, format, std::move(rows)), mOwner(owner), mReleaseOwner(releaseOwner) {}

namespace {

// The clipped rectangle of the source; an empty one asserts with the class name given.
TRect CropArea(const TRect& rect, TSysBitmap* source, const char* className) {
  SLM_ASSERT(source, std::string(className) + ".Create - Bitmap not Assigned");
  // For a 40 x 100 source, the rectangle (-5, 10, 50, 200) becomes (0, 10, 40, 100), a crop of 40
  // x 90.
  const TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, source->Width()),
                std::min(rect.Bottom, source->Height())};
  if (r.Right <= r.Left || r.Bottom <= r.Top) SLM_FAIL(std::string(className) + ".Create - Bitmap is Empty");
  return r;
}

TPoint CropSize(const TRect& rect, TSysBitmap* source, const char* className) {
  const TRect r = CropArea(rect, source, className);
  return TPoint{r.Right - r.Left, r.Bottom - r.Top};
}

TScanLines CropRows(const TRect& rect, TSysBitmap* source, const char* className) {
  const TRect r = CropArea(rect, source, className);
  const int64_t bpp = source->BytesPerPixel();
  std::vector<uint8_t*> rows(static_cast<size_t>(r.Bottom - r.Top));
  // Each pointer is the source's row moved right by the left edge. No pixels are copied, so
  // writing to the crop changes the source, and the source's memory must outlive the crop.
  for (int32_t y = r.Top; y < r.Bottom; ++y) rows[static_cast<size_t>(y - r.Top)] = source->ScanLine(y) + r.Left * bpp;
  return MakeScanLines(std::move(rows));
}

}  // namespace

// The size and the rows are clipped separately by the same CropArea, so they agree as the base
// constructor demands. The test for a null source only keeps PixelFormat from being called on it;
// the helpers raise the assertion.
TRefBitmap::TRefBitmap(const TRect& rect, TSysBitmap* source, bool releaseSource, const char* className)
    : TRefBitmap(CropSize(rect, source, className), source ? source->PixelFormat() : nullptr,
                 CropRows(rect, source, className), source, releaseSource) {}

void TRefBitmap::Dispose() {
  // The field is cleared before the release, so Owner() no longer returns an object that is going
  // away. Without mReleaseOwner the pointer is just forgotten.
  TRefObject* owner = mOwner;
  mOwner = nullptr;
  if (mReleaseOwner) slm::Free(owner);
  TSysBitmap::Dispose();
}

TCropBitmap::TCropBitmap(const TRect& rect, TSysBitmap* source, bool releaseSource)
    : TRefBitmap(rect, source, releaseSource, "TCropBitmap") {}

// --- TSysDirectWrapper -----------------------------------------------------------------------------------

namespace {

TScanLines DirectRows(TDirectBitmap* bitmap) {
  SLM_ASSERT(bitmap, "TSysDirectWrapper.Create - Bitmap not Assigned");
  SLM_ASSERT(bitmap->Width() >= 1 && bitmap->Height() >= 1, "TSysDirectWrapper.Create - Bitmap is Empty");
  std::vector<uint8_t*> rows(static_cast<size_t>(bitmap->Height()));
  // The pointers are taken once, so the bitmap must keep its pixel memory in place for as long as
  // the wrapper is used.
  for (int32_t y = 0; y < bitmap->Height(); ++y) rows[static_cast<size_t>(y)] = bitmap->RowBytes(y);
  return MakeScanLines(std::move(rows));
}

}  // namespace

TSysDirectWrapper::TSysDirectWrapper(TDirectBitmap* bitmap, bool owns)
    : TSysBitmap(bitmap ? bitmap->Size() : TPoint{}, bitmap ? bitmap->PixelFormat() : nullptr, DirectRows(bitmap)),
      mBitmap(bitmap),
      mOwns(owns) {}

void TSysDirectWrapper::Dispose() {
  TDirectBitmap* bitmap = mBitmap;
  mBitmap = nullptr;
  if (mOwns) slm::Free(bitmap);
  TSysBitmap::Dispose();
}

// --- creation ------------------------------------------------------------------------------------------------

namespace {
TBitmapFactory gPreviousSysFactory = nullptr;
}  // namespace

TBitmap* SysBitmapFactory(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls, TBitmap* source,
                          const TProgressMethod& progress) {
  // Passes on a class that TSysDirectWrapper does not descend from, such as TCropBitmap; with no
  // earlier routine the answer is null.
  if (cls && !InheritsFrom(TSysDirectWrapper::Class(), cls))
    return gPreviousSysFactory ? gPreviousSysFactory(width, height, format, cls, source, progress) : nullptr;
  return FinishFactoryBitmap(New<TSysDirectWrapper>(New<TDirectBitmap>(width, height, format), true), source,
                             progress);
}

namespace {

// Chains this unit into the factory at start-up and puts the previous routine back at the end.
struct TSysBitmapUnit {
  TSysBitmapUnit() {
    // Linking twice would make this routine its own predecessor, and a class it cannot serve would
    // then recurse without end.
    if (BitmapFactory == SysBitmapFactory) return;
    gPreviousSysFactory = BitmapFactory;
    BitmapFactory = SysBitmapFactory;
  }
  ~TSysBitmapUnit() {
    // Restores only while this routine is still at the head; otherwise a routine installed later
    // would be thrown out.
    if (BitmapFactory == SysBitmapFactory) BitmapFactory = gPreviousSysFactory;
  }
} gSysBitmapUnit;

TSysBitmap* AsSysBitmap(TBitmap* bitmap) {
  if (!bitmap) return nullptr;
  if (!bitmap->IsClass(TSysBitmap::Class())) {
    // The caller never receives this bitmap once the exception is thrown, so it has to be released
    // here.
    bitmap->Free();
    throw EInvalidCast("Invalid class typecast");
  }
  return static_cast<TSysBitmap*>(bitmap);
}

}  // namespace

TSysBitmap* CreateSysBitmap(int32_t width, int32_t height, TPixelFormat* format) {
  return AsSysBitmap(BitmapFactory(width, height, format, TSysBitmap::Class(), nullptr, TProgressMethod{}));
}

TSysBitmap* CreateSysBitmapOfSize(const TPoint& size, TPixelFormat* format) {
  return CreateSysBitmap(size.X, size.Y, format);
}

TSysBitmap* CreateDirectSysBitmap(int32_t width, int32_t height, TPixelFormat* format) {
  return New<TSysDirectWrapper>(New<TDirectBitmap>(width, height, format), true);
}

TSysBitmap* CreateDirectSysBitmapOfSize(const TPoint& size, TPixelFormat* format) {
  return CreateDirectSysBitmap(size.X, size.Y, format);
}

void PremultiplyRow255(uint8_t* row, int32_t count) {
  for (int32_t i = 0; i < count; ++i, row += 4) {
    const uint32_t a = row[3];
    if (a == 255) continue;
    // Division rounds down: byte 255 with alpha 128 gives 128, and alpha 0 clears all three colour
    // bytes.
    row[0] = static_cast<uint8_t>(row[0] * a / 255);
    row[1] = static_cast<uint8_t>(row[1] * a / 255);
    row[2] = static_cast<uint8_t>(row[2] * a / 255);
  }
}

void PremultiplyRow256(uint8_t* row, int32_t count) {
  for (int32_t i = 0; i < count; ++i, row += 4) {
    const uint32_t a = row[3];
    // Needed for the result, not only for speed: 255 * 255 >> 8 is 254, so opaque pixels would
    // darken. Below 255 the shift can come out one lower than the division: byte 255 with alpha
    // 128 gives 127.
    if (a == 255) continue;
    row[0] = static_cast<uint8_t>(row[0] * a >> 8);
    row[1] = static_cast<uint8_t>(row[1] * a >> 8);
    row[2] = static_cast<uint8_t>(row[2] * a >> 8);
  }
}

}  // namespace slm
