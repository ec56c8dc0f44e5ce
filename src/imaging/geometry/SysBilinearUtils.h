// Whole-bitmap bilinear stretching of 8-, 24- and 32-bit pixels with 8-bit fractions. The first and
// the last target pixel sit exactly on the first and the last source pixel; target column c takes
// the source position c * (source width - 1) / (target width - 1), and the same for rows.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm {

class TBitmap;
class TSysBitmap;
class TDirectBitmap;

// The view of a bitmap the stretch works on: one pointer per row, at the view's first column.
struct TBitmapParams {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitsPerPixel = 0;
  std::vector<uint8_t*> ScanLines;
  // (bits - 1) div 8 + 1.
  int32_t BytesPerPixel() const { return (BitsPerPixel - 1) / 8 + 1; }
};

// One entry per target column: the source column and the weight (0..256) of the next one.
struct TBilinearColumn {
  int32_t Index = 0;
  int32_t Weight = 0;
};

struct TBilinearParams;
// Makes one target row from a source row (both at their first pixel).
using TBilinearRowProc = void (*)(const TBilinearParams& params, uint8_t* target, const uint8_t* source);

// The state of one stretch. The column table is kept for the widths it was built for.
struct TBilinearParams {
  TBilinearRowProc RowProc = nullptr;
  std::vector<TBilinearColumn> Columns;
  int32_t TargetWidth = -1;
  int32_t SourceWidth = -1;
  int32_t BytesPerPixel = 0;
  std::vector<uint8_t> Row;  // the blended source row
};

// Both bitmaps TSysBitmap or TDirectBitmap of the same format object with 8, 24 or 32 bits per
// pixel: the whole source onto the whole target. False, changing nothing, otherwise.
bool StretchBilinear(TBitmap* target, TBitmap* source);

// The whole bitmap (TSysBitmap or TDirectBitmap); false for other classes.
bool GetBitmapParams(TBitmapParams& params, TBitmap* bitmap);
// A rectangle of the bitmap, clipped to it; an empty result has width and height 0.
void SysBitmapRectParams(TSysBitmap* bitmap, const TRect& rect, TBitmapParams& params);
void DirectBitmapRectParams(TDirectBitmap* bitmap, const TRect& rect, TBitmapParams& params);

// The stretch between two views; each asserts that both views have bits in its range (1 to 8,
// 17 to 24, 25 to 32). Nothing for a view without pixels.
void StretchViewsBilinear8(const TBitmapParams& target, const TBitmapParams& source);
void StretchViewsBilinear24(const TBitmapParams& target, const TBitmapParams& source);
void StretchViewsBilinear32(const TBitmapParams& target, const TBitmapParams& source);

// The core: rebuilds the column table only when the widths changed, then makes every target row
// (rows that fall exactly on a source row skip the vertical blend).
void StretchParamsBilinear(TBilinearParams& params, const TBitmapParams& target, const TBitmapParams& source);

}  // namespace slm
