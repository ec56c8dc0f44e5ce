/*
 * Holds the hook variables through which formats, converters and bitmaps are obtained, and
 * implements the bitmap that owns its rows. A format name or format pair goes through a function
 * pointer to the pixel-format unit; a bitmap request goes through BitmapFactory, which other units
 * may replace with their own routine. TDirectBitmap picks one row table by bytes per pixel in its
 * constructor, and RowBytes must pick the same one later. CopyRect ties the parts together: it
 * clips, then either reads the source straight into its own rows or reads into a temporary row and
 * runs a converter over it.
 */
#include "imaging/pixels/kvBitmap.h"

#include <algorithm>
#include <cstring>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysPixelFormat.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// --- pixel formats ---------------------------------------------------------------------------------

TPixelFormat::TPixelFormat(std::string name) : mName(std::move(name)) {}

void TConvertOperator::ConvertRow8(uint8_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                                   int32_t sourceOffset, int32_t count) {
  // The target index moves the typed pointer by whole elements, while the source offset is in
  // bytes. In ConvertRow24, for instance, index 5 starts 15 bytes into the target row.
  ConvertPixels(targetRow + targetIndex, sourceRow + sourceOffset, count);
}

void TConvertOperator::ConvertRow16(uint16_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                                    int32_t sourceOffset, int32_t count) {
  ConvertPixels(targetRow + targetIndex, sourceRow + sourceOffset, count);
}

void TConvertOperator::ConvertRow24(TRgbColor* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                                    int32_t sourceOffset, int32_t count) {
  ConvertPixels(targetRow + targetIndex, sourceRow + sourceOffset, count);
}

void TConvertOperator::ConvertRow32(uint32_t* targetRow, const uint8_t* sourceRow, int32_t targetIndex,
                                    int32_t sourceOffset, int32_t count) {
  ConvertPixels(targetRow + targetIndex, sourceRow + sourceOffset, count);
}

// Filled with the pixel-format unit's routines from the start, so that they are linked and
// usable during static initialisation.
TPixelFormatCreator PixelFormatCreator = SysPixelFormatCreator;
TConverterLookup ConverterLookup = SysConverterLookup;

// Null pointers are constant initialisers, so they are in place before any dynamic initialiser
// runs. Formats registered during another unit's static initialisation are therefore not reset
// here.
TPixelFormat* FormatY8 = nullptr;
TPixelFormat* FormatA8 = nullptr;
TPixelFormat* FormatR8G8B8 = nullptr;
TPixelFormat* FormatA8R8G8B8 = nullptr;
TPixelFormat* FormatB8G8R8 = nullptr;
TPixelFormat* FormatA8B8G8R8 = nullptr;
TPixelFormat* FormatB5G6R5 = nullptr;
TPixelFormat* FormatB5G5R5X1 = nullptr;
TPixelFormat* FormatX8B8G8R8 = nullptr;
TPixelFormat* FormatA8R8G8B8Premul = nullptr;
TPixelFormat* FormatA8B8G8R8Premul = nullptr;

TPixelFormat* PixelFormatByName(const std::string& name) {
  SLM_ASSERT(PixelFormatCreator, "kvBitmap.PixelFormatCreator Not Assigned (link SysPixelFormat)");
  return PixelFormatCreator(name);
}

TPixelConverter* ConverterFor(TPixelFormat* target, TPixelFormat* source) {
  SLM_ASSERT(ConverterLookup, "kvBitmap.ConverterLookup Not Assigned (link SysPixelFormat)");
  // Both formats are needed because the registry key is built from their two names.
  SLM_ASSERT(target && source, "Assertion failure");
  return ConverterLookup(target, source);
}

void RegisterStandardFormats() {
  FormatY8 = PixelFormatCreator("Y8");
  FormatA8 = PixelFormatCreator("A8");
  FormatR8G8B8 = PixelFormatCreator("R8G8B8");
  FormatA8R8G8B8 = PixelFormatCreator("A8R8G8B8");
  FormatB8G8R8 = PixelFormatCreator("B8G8R8");
  FormatA8B8G8R8 = PixelFormatCreator("A8B8G8R8");
  FormatB5G6R5 = PixelFormatCreator("B5G6R5");
  FormatB5G5R5X1 = PixelFormatCreator("B5G5R5X1");
  FormatX8B8G8R8 = PixelFormatCreator("X8B8G8R8");
  FormatA8R8G8B8Premul = PixelFormatCreator("A8r8g8b8");
  FormatA8B8G8R8Premul = PixelFormatCreator("A8b8g8r8");
  // The flag is set on the shared format object itself, so it holds for everyone who obtained that
  // object. Both pointers must have been filled by the calls above first.
  FormatA8R8G8B8Premul->SetPremultiplied(true);
  FormatA8B8G8R8Premul->SetPremultiplied(true);
}

void EnsurePixelFormats() { InitSysPixelFormat(); }

// --- bitmap classes --------------------------------------------------------------------------------

bool InheritsFrom(TBitmapClass cls, TBitmapClass ancestor) {
  if (!ancestor) return false;
  // Climbs the Parent links and compares addresses, not names, which works because each class has
  // a single kClassInfo. TDirectBitmap reaches TBitmap on the second step; the null Parent of
  // TBitmap ends the walk, and a null cls never enters it.
  for (; cls; cls = cls->Parent)
    if (cls == ancestor) return true;
  return false;
}

// --- TBitmap ---------------------------------------------------------------------------------------

TBitmap::TBitmap(int32_t width, int32_t height, TPixelFormat* format) : mSize{width, height}, mFormat(format) {}

bool TBitmap::DoProgress(float fraction) {
  // Without a routine the answer is true, so work that asks whether to go on continues.
  return mProgress.Routine ? mProgress.Routine(mProgress.Data, fraction) : true;
}

// ClassType is virtual, so the factory is asked for the class of the actual object, not for
// TBitmap.
TBitmap* TBitmap::CreateCopy() { return CreateBitmapAs(this, mFormat, ClassType()); }

TBitmap* DefaultBitmapFactory(int32_t width, int32_t height, TPixelFormat* format, TBitmapClass cls,
                              TBitmap* source, const TProgressMethod& progress) {
  // The question is whether a TDirectBitmap would satisfy the request, so the wanted class stands
  // as the ancestor. TBitmap and TDirectBitmap pass; a null class or one derived from
  // TDirectBitmap gets nullptr.
  if (!InheritsFrom(TDirectBitmap::Class(), cls)) return nullptr;
  return FinishFactoryBitmap(New<TDirectBitmap>(width, height, format), source, progress);
}

// Initialised with a constant address, so a unit that saves and replaces this routine during its
// own static initialisation finds it set, and its replacement is not overwritten later.
TBitmapFactory BitmapFactory = DefaultBitmapFactory;

namespace {
// Pulls the row-pointer bitmap unit into every program that uses bitmaps: its initialisation
// chains its class into the factory.
[[maybe_unused]] __attribute__((used)) TBitmapFactory const kLinkSysBitmap = SysBitmapFactory;
}  // namespace

TBitmap* CreateBitmapAs(TBitmap* source, TPixelFormat* format, TBitmapClass cls, const TProgressMethod& progress) {
  SLM_ASSERT(source, "Assertion failure");
  // The result can be null when no factory routine accepts the class, so callers have to check it.
  return BitmapFactory(source->Width(), source->Height(), format ? format : source->PixelFormat(), cls, source,
                       progress.Assigned() ? progress : source->Progress());
}

bool BitmapMatches(TBitmap* bitmap, TPixelFormat* format, TBitmapClass cls) {
  if (!bitmap) return false;
  // Formats are compared by object, which suffices because a name stands for one shared object. A
  // null format or class acts as a wildcard, but a null bitmap never matches.
  if (format && bitmap->PixelFormat() != format) return false;
  if (cls && !bitmap->IsClass(cls)) return false;
  return true;
}

bool ClipCopyRect(int32_t& x, int32_t& y, int32_t& w, int32_t& h, int32_t& sx, int32_t& sy, const TPoint& targetSize,
                  const TPoint& sourceSize) {
  // 64-bit sums: rectangles near the integer limits must not wrap.
  auto clip = [](int32_t& pos, int32_t& len, int32_t& other, int32_t limit) {
    const int64_t end = int64_t{pos} + len;
    // Cutting the part before 0 moves the start on the other side by the same amount, so each
    // remaining pixel keeps its partner. The end was computed beforehand, so the length shrinks to
    // match.
    if (pos < 0) {
      other = static_cast<int32_t>(std::clamp<int64_t>(int64_t{other} - pos, INT32_MIN, INT32_MAX));
      pos = 0;
    }
    len = static_cast<int32_t>(std::clamp<int64_t>(std::min<int64_t>(limit, end) - pos, INT32_MIN, INT32_MAX));
  };
  // Blocks wholly outside the target are refused before clipping starts.
  if (x >= targetSize.X || y >= targetSize.Y || int64_t{x} + w <= 0 || int64_t{y} + h <= 0) return false;
  // The target is clipped first, then the source, each adjusting the other's start. With x = -10,
  // w = 80, sx = 0, a target 100 wide and a source 50 wide, this call gives x = 0, sx = 10, w =
  // 70; the source pass then cuts w to 50 - 10 = 40.
  clip(x, w, sx, targetSize.X);
  clip(y, h, sy, targetSize.Y);
  // From here on a false result leaves the arguments partly clipped, so callers must not use them
  // after a refusal.
  if (sx >= sourceSize.X || sy >= sourceSize.Y || int64_t{sx} + w <= 0 || int64_t{sy} + h <= 0) return false;
  clip(sx, w, x, sourceSize.X);
  clip(sy, h, y, sourceSize.Y);
  // Catches an empty or negative block that starts inside the bitmaps: x = 5 with w = -2 ends at 3
  // and passes the checks above.
  return w > 0 && h > 0;
}

bool ClipCopyArea(const TRect& target, const TPoint& sourceOrigin, const TPoint& targetSize, const TPoint& sourceSize,
                  TCopyArea& area) {
  area.X = target.Left;
  area.Y = target.Top;
  // Right and Bottom are exclusive. The difference is taken in 64 bits because sides near opposite
  // integer limits would overflow 32.
  area.W = static_cast<int32_t>(std::clamp<int64_t>(int64_t{target.Right} - target.Left, INT32_MIN, INT32_MAX));
  area.H = static_cast<int32_t>(std::clamp<int64_t>(int64_t{target.Bottom} - target.Top, INT32_MIN, INT32_MAX));
  area.SX = sourceOrigin.X;
  area.SY = sourceOrigin.Y;
  return ClipCopyRect(area.X, area.Y, area.W, area.H, area.SX, area.SY, targetSize, sourceSize);
}

// --- TDirectBitmap -------------------------------------------------------------------------------------

TDirectBitmap::TDirectBitmap(int32_t width, int32_t height, TPixelFormat* format) : TBitmap(width, height, format) {
  SLM_ASSERT(width > 0 && height > 0 && format, "Assertion failure");
  const int32_t bpp = format->BytesPerPixel();
  // A row's byte length has to fit 32 bits, since RowSize and the count returned by GetPixels are
  // int32_t.
  SLM_ASSERT(int64_t{width} * bpp <= INT32_MAX, "Assertion failure");
  const size_t h = static_cast<size_t>(height);
  const size_t w = static_cast<size_t>(width);
  switch (bpp) {
    case 2:
      mRows16.assign(h, std::vector<uint16_t>(w));
      break;
    case 3:
      mRows24.assign(h, std::vector<TRgbColor>(w));
      break;
    case 4:
      mRows32.assign(h, std::vector<uint32_t>(w));
      break;
    default:
      // Serves 1-byte formats and those above 4 bytes, so a row holds width times bpp bytes: 80
      // for 10 pixels of 8 bytes.
      mRows8.assign(h, std::vector<uint8_t>(w * static_cast<size_t>(bpp)));
  }
}

// Destroying the rows leaves pointers from RowBytes, the typed row methods or PixelAddress
// dangling. The size is not reset here, so no row may be requested afterwards.
void TDirectBitmap::Dispose() {
  mRows8 = {};
  mRows16 = {};
  mRows24 = {};
  mRows32 = {};
  TBitmap::Dispose();
}

uint8_t* TDirectBitmap::RowBytes(int32_t y) {
  const size_t i = static_cast<size_t>(y);
  // These cases must mirror the constructor's; a mismatch would index a table that has no rows.
  switch (mFormat->BytesPerPixel()) {
    case 2:
      return reinterpret_cast<uint8_t*>(mRows16[i].data());
    case 3:
      return reinterpret_cast<uint8_t*>(mRows24[i].data());
    case 4:
      return reinterpret_cast<uint8_t*>(mRows32[i].data());
    default:
      return mRows8[i].data();
  }
}

const uint8_t* TDirectBitmap::RowBytes(int32_t y) const { return const_cast<TDirectBitmap*>(this)->RowBytes(y); }

int32_t TDirectBitmap::GetPixels(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                                 int32_t count) {
  SLM_ASSERT(x >= 0 && x < mSize.X && y >= 0 && y < mSize.Y, ClassName() + ".GetPixels (X,Y) out of Bitmap.Size");
  SLM_ASSERT(offset >= 0, ClassName() + ".GetPixels - Offset out of Bounds");
  // A count running past the row's end is trimmed, not refused: at x = 90 in a bitmap 100 wide, 20
  // pixels become 10. The buffer check below thus concerns only the trimmed amount.
  count = std::min(count, mSize.X - x);
  if (count <= 0) return 0;
  const int32_t bpp = mFormat->BytesPerPixel();
  const int64_t bytes = int64_t{count} * bpp;
  SLM_ASSERT(int64_t{offset} + bytes <= bufferLength, ClassName() + ".GetPixels - Not Enought Pixel Buffer Space");
  std::memmove(buffer + offset, RowBytes(y) + int64_t{x} * bpp, static_cast<size_t>(bytes));
  return static_cast<int32_t>(bytes);
}

namespace {

// Shared body of the typed getters. Unlike GetPixels it never trims: a run past the row or the
// buffer fails an assertion. Lengths and offsets count elements of T, so elementSize must equal
// sizeof(T).
template <class T>
void DirectTypedGet(TDirectBitmap* self, int32_t elementSize, const char* slot, T* buffer, int32_t bufferLength,
                    int32_t offset, int32_t x, int32_t y, int32_t count) {
  SLM_ASSERT(self->PixelFormat()->BytesPerPixel() == elementSize, "Assertion failure");
  SLM_ASSERT(x >= 0 && y >= 0 && int64_t{x} + count <= self->Width() && y < self->Height(),
             self->ClassName() + "." + slot + " out of Bitmap.Size");
  SLM_ASSERT(offset >= 0 && int64_t{offset} + count <= bufferLength,
             self->ClassName() + "." + slot + " - Out of Pixel Buffer Bounds");
  // A zero or negative count can pass the assertions above, and a negative one would turn into a
  // huge size_t below.
  if (count <= 0) return;
  std::memmove(buffer + offset, self->RowBytes(y) + int64_t{x} * elementSize, static_cast<size_t>(count) * sizeof(T));
}

}  // namespace

void TDirectBitmap::GetPixels8(uint8_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                               int32_t count) {
  DirectTypedGet(this, 1, "GetPixels8", buffer, bufferLength, offset, x, y, count);
}

void TDirectBitmap::GetPixels16(uint16_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                                int32_t count) {
  DirectTypedGet(this, 2, "GetPixels16", buffer, bufferLength, offset, x, y, count);
}

void TDirectBitmap::GetPixels24(TRgbColor* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                                int32_t count) {
  DirectTypedGet(this, 3, "GetPixels24", buffer, bufferLength, offset, x, y, count);
}

void TDirectBitmap::GetPixels32(uint32_t* buffer, int32_t bufferLength, int32_t offset, int32_t x, int32_t y,
                                int32_t count) {
  DirectTypedGet(this, 4, "GetPixels32", buffer, bufferLength, offset, x, y, count);
}

void TDirectBitmap::CopyRect(const TRect& target, TBitmap* source, const TPoint& sourceOrigin) {
  TCopyArea a;
  // Everything after this relies on the clipped area lying inside both bitmaps, because the row
  // accessors check nothing.
  if (!source || !ClipCopyArea(target, sourceOrigin, mSize, source->Size(), a)) return;
  const int32_t x = a.X, y = a.Y, w = a.W, h = a.H, sx = a.SX, sy = a.SY;
  const int32_t bpp = mFormat->BytesPerPixel();
  TPixelFormat* sourceFormat = source->PixelFormat();
  // With equal formats the source writes directly into this bitmap's rows, without a temporary
  // row. The buffer length and offset passed are in pixels, as the typed getters expect.
  if (sourceFormat == mFormat && bpp >= 1 && bpp <= 4) {
    for (int32_t j = 0; j < h; ++j) {
      switch (bpp) {
        case 1:
          source->GetPixels8(Row8(y + j), mSize.X, x, sx, sy + j, w);
          break;
        case 2:
          source->GetPixels16(Row16(y + j), mSize.X, x, sx, sy + j, w);
          break;
        case 3:
          source->GetPixels24(Row24(y + j), mSize.X, x, sx, sy + j, w);
          break;
        default:
          source->GetPixels32(Row32(y + j), mSize.X, x, sx, sy + j, w);
      }
    }
    return;
  }
  const int32_t sourceBpp = sourceFormat->BytesPerPixel();
  // One packed source row, reused for each line; the converter is likewise looked up once, before
  // the loop.
  std::vector<uint8_t> temp(static_cast<size_t>(w) * static_cast<size_t>(sourceBpp));
  const int32_t tempLength = static_cast<int32_t>(temp.size());
  TPixelConverter* converter = sourceFormat == mFormat ? nullptr : ConverterFor(mFormat, sourceFormat);
  for (int32_t j = 0; j < h; ++j) {
    if (!converter) {  // same format of more than 4 bytes per pixel
      // GetPixels takes its offset in bytes, hence x * bpp. The product fits 32 bits because the
      // constructor bounded the row's byte length.
      source->GetPixels(RowBytes(y + j), RowSize(), x * bpp, sx, sy + j, w);
      continue;
    }
    source->GetPixels(temp.data(), tempLength, 0, sx, sy + j, w);
    // The typed slots take x as an element index; the default case has no such slot and computes
    // the byte address itself.
    switch (bpp) {
      case 1:
        converter->ConvertRow8(Row8(y + j), temp.data(), x, 0, w);
        break;
      case 2:
        converter->ConvertRow16(Row16(y + j), temp.data(), x, 0, w);
        break;
      case 3:
        converter->ConvertRow24(Row24(y + j), temp.data(), x, 0, w);
        break;
      case 4:
        converter->ConvertRow32(Row32(y + j), temp.data(), x, 0, w);
        break;
      default:
        converter->ConvertPixels(RowBytes(y + j) + int64_t{x} * bpp, temp.data(), w);
    }
  }
}

void TDirectBitmap::CopyFrom(TBitmap* source) {
  if (!source) return;
  CopyRect(TRect{0, 0, source->Width(), source->Height()}, source, TPoint{0, 0});
}

void TDirectBitmap::FillRect(const TRect& rect, TArgbColor colour) {
  const int32_t left = std::max(rect.Left, 0), top = std::max(rect.Top, 0);
  const int32_t right = std::min(rect.Right, mSize.X), bottom = std::min(rect.Bottom, mSize.Y);
  // Right and bottom are exclusive, so equal sides mean an empty rectangle, as does one wholly
  // outside the bitmap.
  if (right <= left || bottom <= top) return;
  const int32_t bpp = mFormat->BytesPerPixel();
  uint8_t pixel[4] = {0, 0, 0, 0};
  if (bpp == 1) {
    // One-byte formats take the plain average and ignore alpha: blue 30, green 60 and red 90 give
    // 60.
    pixel[0] = static_cast<uint8_t>((BlueOf(colour) + GreenOf(colour) + RedOf(colour)) / 3);
  } else if (bpp <= 4) {
    // Through the converter, so that the channel order of the format is honoured.
    const uint8_t argb[4] = {BlueOf(colour), GreenOf(colour), RedOf(colour), AlphaOf(colour)};
    // The bytes above follow the A8R8G8B8 memory order, blue first. Converting a single pixel once
    // is enough, as the loop below only repeats its bytes.
    ConverterFor(mFormat, FormatA8R8G8B8)->ConvertPixels(pixel, argb, 1);
  } else {
    // Formats above 4 bytes per pixel are left unfilled, without an error.
    return;
  }
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = RowBytes(y) + int64_t{left} * bpp;
    if (bpp == 1) {
      std::memset(p, pixel[0], static_cast<size_t>(right - left));
      continue;
    }
    for (int32_t x = left; x < right; ++x, p += bpp) std::memcpy(p, pixel, static_cast<size_t>(bpp));
  }
}

uint8_t* PixelAddress(TDirectBitmap* bitmap, int32_t x, int32_t y) {
  // The offset is computed in 64 bits, and the pointer stays valid only as long as the bitmap
  // keeps its rows.
  return bitmap->RowBytes(y) + int64_t{x} * bitmap->PixelFormat()->BytesPerPixel();
}

}  // namespace slm
