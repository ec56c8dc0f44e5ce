/*
 * Stretches one pixel view onto another by blending in two steps: for each target row two source
 * rows are mixed vertically into a scratch row, then a row procedure spreads that row across the
 * target width. Bitmaps are first turned into TBitmapParams views of row pointers, so the core
 * never needs to know the bitmap class or row layout. The column table, row procedure and scratch
 * row live in TBilinearParams, and the table must be built before a row procedure runs. Views and
 * parameters hold plain pointers into the bitmaps, so both bitmaps must outlive the stretch.
 */
#include "imaging/geometry/SysBilinearUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapAlphaUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// Serves equal widths, where each column maps onto itself. memcpy requires that the two rows do
// not overlap, so source and target must not share pixels.
void CopyRowProc(const TBilinearParams& params, uint8_t* target, const uint8_t* source) {
  std::memcpy(target, source, static_cast<size_t>(params.TargetWidth) * static_cast<size_t>(params.BytesPerPixel));
}

// A one-pixel-wide source: every target pixel is that pixel.
void FillRowProc(const TBilinearParams& params, uint8_t* target, const uint8_t* source) {
  const size_t bpp = static_cast<size_t>(params.BytesPerPixel);
  for (int32_t c = 0; c < params.TargetWidth; ++c) std::memcpy(target + static_cast<size_t>(c) * bpp, source, bpp);
}

// Blends each byte of a pixel with the byte Bpp further on, which is the same channel of the next
// pixel. This reads one pixel beyond Index, so the table must keep Index at or below source width
// - 2.
template <int Bpp>
void InterpolateRowProc(const TBilinearParams& params, uint8_t* target, const uint8_t* source) {
  const TBilinearColumn* column = params.Columns.data();
  for (int32_t c = 0; c < params.TargetWidth; ++c, ++column, target += Bpp) {
    const uint8_t* a = source + static_cast<size_t>(column->Index) * Bpp;
    const int32_t w = column->Weight;
    // With a = 100, a next value of 200 and w = 128 this gives 100 + (100 * 128 >> 8) = 150.
    // Weight 256 yields exactly the next pixel, which the last column depends on.
    for (int k = 0; k < Bpp; ++k) target[k] = static_cast<uint8_t>(a[k] + (((a[k + Bpp] - a[k]) * w) >> 8));
  }
}

// round(numerator * 256 / denominator), halves to even.
int32_t Weight256(int64_t numerator, int64_t denominator) {
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(numerator) * 256.0 / static_cast<double>(denominator)));
}

// Splits each position into a whole source column and a remainder in integers, so no error builds
// up along the row. For 3 source and 5 target columns, c = 1 has position 2, which over 4 gives
// index 0 and weight 2 * 256 / 4 = 128.
void BuildColumns(TBilinearParams& params, int32_t targetWidth, int32_t sourceWidth) {
  params.Columns.assign(static_cast<size_t>(targetWidth), TBilinearColumn{});
  for (int32_t c = 0; c < targetWidth; ++c) {
    TBilinearColumn& entry = params.Columns[static_cast<size_t>(c)];
    if (targetWidth < 2) continue;
    // The product is formed in 64 bits because two large widths would overflow 32.
    const int64_t position = int64_t{c} * (sourceWidth - 1);
    entry.Index = static_cast<int32_t>(position / (targetWidth - 1));
    entry.Weight = Weight256(position % (targetWidth - 1), targetWidth - 1);
  }
  // The division puts the last column at index source width - 1 with weight 0, whose neighbour
  // lies outside the row. The same pixel is expressed here as the one before it with full weight,
  // so the interpolation stays inside.
  if (sourceWidth > 1) params.Columns.back() = TBilinearColumn{sourceWidth - 2, 256};
  params.TargetWidth = targetWidth;
  params.SourceWidth = sourceWidth;
}

void CheckBits(const TBitmapParams& target, const TBitmapParams& source, int32_t low, int32_t high) {
  SLM_ASSERT(target.BitsPerPixel >= low && target.BitsPerPixel <= high, "Assertion failure");
  SLM_ASSERT(source.BitsPerPixel >= low && source.BitsPerPixel <= high, "Assertion failure");
}

// Clips the rectangle and collects one pointer per remaining row. The row callback casts its void
// pointer back to a concrete class, so it must be paired with a bitmap of that class.
void FillRectParams(TBitmapParams& params, int32_t width, int32_t height, int32_t bits, const TRect& rect,
                    uint8_t* (*row)(void*, int32_t), void* bitmap) {
  // Must be set before BytesPerPixel() is used for the offset below, as that is computed from this
  // field.
  params.BitsPerPixel = bits;
  params.ScanLines.clear();
  const int32_t left = std::max(rect.Left, 0);
  const int32_t top = std::max(rect.Top, 0);
  const int32_t right = std::min(rect.Right, width);
  const int32_t bottom = std::min(rect.Bottom, height);
  if (right <= left || bottom <= top) {
    params.Width = 0;
    params.Height = 0;
    return;
  }
  params.Width = right - left;
  params.Height = bottom - top;
  // Moves every row pointer to the first visible column: left = 10 at 24 bits is 30 bytes.
  const size_t offset = static_cast<size_t>(left) * static_cast<size_t>(params.BytesPerPixel());
  params.ScanLines.reserve(static_cast<size_t>(params.Height));
  for (int32_t y = top; y < bottom; ++y) params.ScanLines.push_back(row(bitmap, y) + offset);
}

}  // namespace

void StretchParamsBilinear(TBilinearParams& params, const TBitmapParams& target, const TBitmapParams& source) {
  if (target.Width <= 0 || target.Height <= 0 || source.Width <= 0 || source.Height <= 0) return;
  const int32_t bpp = source.BytesPerPixel();
  // A new TBilinearParams has widths of -1, so its first use always builds the table. Later calls
  // with the same params, widths and pixel size reuse it.
  if (params.TargetWidth != target.Width || params.SourceWidth != source.Width || params.BytesPerPixel != bpp) {
    params.BytesPerPixel = bpp;
    BuildColumns(params, target.Width, source.Width);
  }
  // The order of these tests matters: equal widths come first, so a one-pixel source onto a
  // one-pixel target is copied. Interpolation is left with sources at least two pixels wide, as it
  // needs a right-hand neighbour.
  if (target.Width == source.Width) {
    params.RowProc = CopyRowProc;
  } else if (source.Width == 1) {
    params.RowProc = FillRowProc;
  } else {
    switch (bpp) {
      case 1: params.RowProc = InterpolateRowProc<1>; break;
      case 2: params.RowProc = InterpolateRowProc<2>; break;
      case 3: params.RowProc = InterpolateRowProc<3>; break;
      default: params.RowProc = InterpolateRowProc<4>; break;
    }
  }
  const size_t rowBytes = static_cast<size_t>(bpp) * static_cast<size_t>(source.Width);
  params.Row.resize(source.Width == 1 ? 2 * rowBytes : rowBytes);

  const int32_t th = target.Height, sh = source.Height;
  // Rows follow the same mapping as columns, but need no table because each is used once. The last
  // row lands on index sh - 1 with weight 0.
  for (int32_t i = 0; i < th; ++i) {
    int32_t index = 0, weight = 0;
    if (th >= 2) {
      const int64_t position = int64_t{i} * (sh - 1);
      index = static_cast<int32_t>(position / (th - 1));
      weight = Weight256(position % (th - 1), th - 1);
    }
    const uint8_t* row = source.ScanLines[static_cast<size_t>(index)];
    if (weight > 0 || sh == 1 || source.Width == 1) {
      // Keeps the second row within the source on the last row and for a source of height 1.
      const int32_t next = std::min(index + 1, sh - 1);
      BlendRows(params.Row.data(), source.ScanLines[static_cast<size_t>(next)], row, weight,
                static_cast<int32_t>(rowBytes));
      row = params.Row.data();
    }
    params.RowProc(params, target.ScanLines[static_cast<size_t>(i)], row);
  }
}

void StretchViewsBilinear8(const TBitmapParams& target, const TBitmapParams& source) {
  CheckBits(target, source, 1, 8);
  TBilinearParams params;
  StretchParamsBilinear(params, target, source);
}

void StretchViewsBilinear24(const TBitmapParams& target, const TBitmapParams& source) {
  CheckBits(target, source, 17, 24);
  TBilinearParams params;
  StretchParamsBilinear(params, target, source);
}

// Starts with fresh parameters, so the column table is rebuilt on every call. To reuse it over
// several stretches, call StretchParamsBilinear with a params object that is kept.
void StretchViewsBilinear32(const TBitmapParams& target, const TBitmapParams& source) {
  CheckBits(target, source, 25, 32);
  TBilinearParams params;
  StretchParamsBilinear(params, target, source);
}

// On false the params are left as they were. The class test decides which row accessor is used,
// and the casts rely on it.
bool GetBitmapParams(TBitmapParams& params, TBitmap* bitmap) {
  if (bitmap == nullptr) return false;
  const TRect whole{0, 0, bitmap->Width(), bitmap->Height()};
  if (bitmap->IsClass(TSysBitmap::Class())) {
    SysBitmapRectParams(static_cast<TSysBitmap*>(bitmap), whole, params);
    return true;
  }
  if (bitmap->IsClass(TDirectBitmap::Class())) {
    DirectBitmapRectParams(static_cast<TDirectBitmap*>(bitmap), whole, params);
    return true;
  }
  return false;
}

void SysBitmapRectParams(TSysBitmap* bitmap, const TRect& rect, TBitmapParams& params) {
  FillRectParams(params, bitmap->Width(), bitmap->Height(), bitmap->PixelFormat()->BitsPerPixel(), rect,
                 [](void* b, int32_t y) { return static_cast<TSysBitmap*>(b)->ScanLine(y); }, bitmap);
}

void DirectBitmapRectParams(TDirectBitmap* bitmap, const TRect& rect, TBitmapParams& params) {
  FillRectParams(params, bitmap->Width(), bitmap->Height(), bitmap->PixelFormat()->BitsPerPixel(), rect,
                 [](void* b, int32_t y) { return static_cast<TDirectBitmap*>(b)->RowBytes(y); }, bitmap);
}

bool StretchBilinear(TBitmap* target, TBitmap* source) {
  if (target == nullptr || source == nullptr) return false;
  // Formats are compared as objects, not by bit count. Once they are equal, one null test covers
  // both.
  if (target->PixelFormat() != source->PixelFormat() || target->PixelFormat() == nullptr) return false;
  const int32_t bits = target->PixelFormat()->BitsPerPixel();
  if (bits != 8 && bits != 24 && bits != 32) return false;
  TBitmapParams t, s;
  if (!GetBitmapParams(t, target) || !GetBitmapParams(s, source)) return false;
  if (bits == 8) {
    StretchViewsBilinear8(t, s);
  } else if (bits == 24) {
    StretchViewsBilinear24(t, s);
  } else {
    StretchViewsBilinear32(t, s);
  }
  return true;
}

}  // namespace slm
