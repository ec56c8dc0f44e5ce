/*
 * Stretches a rectangle between bitmaps with a single template, StretchRect, which clips,
 * interpolates each channel and passes the result to a small writer. The public functions assert
 * the formats and differ only in that writer: plain copy, replacement of fully transparent
 * results, or blending over the target. Positions are precomputed once per column and once per row
 * as TResizeEntry tables, so the pixel loop uses integers only. The tables cover just the visible
 * target pixels but are scaled by the full rectangle sizes, which keeps the picture in place when
 * part of it is cut off.
 */
#include "imaging/geometry/SysBitmapResize.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// The two source positions of one target column (or row) and the weight of the second.
struct TResizeEntry {
  // Both positions are absolute in the source bitmap, not relative to the source rectangle, and
  // are equal at the last usable pixel.
  int32_t First = 0;
  int32_t Second = 0;
  int32_t Weight = 0;  // 0..65535
};

// Entries for the target positions j of [begin, end): j sits at j * (sourceSize - 1) /
// (targetSize - 1) within the source range that starts at sourceStart and ends before sourceEnd.
std::vector<TResizeEntry> BuildEntries(int32_t begin, int32_t end, int32_t targetSize, int32_t sourceStart,
                                       int32_t sourceSize, int32_t last) {
  // With 3 source and 5 target positions the factor is 2 / 4 = 0.5, so j = 1 lies at 0.5 and gets
  // First 0, Second 1 and weight 32768, relative to sourceStart. A target size of 1 uses factor 0
  // and so takes the first source position.
  std::vector<TResizeEntry> entries;
  if (end <= begin) return entries;
  entries.reserve(static_cast<size_t>(end - begin));
  const double factor = targetSize > 1 ? double(sourceSize - 1) / double(targetSize - 1) : 0.0;
  for (int32_t j = begin; j < end; ++j) {
    const double position = j * factor;
    const double whole = std::trunc(position);
    TResizeEntry e;
    // The clamp makes positions outside the bitmap repeat its edge pixel, so a source rectangle
    // that sticks out is still read within bounds.
    e.First = std::clamp(static_cast<int32_t>(whole) + sourceStart, 0, last);
    e.Second = std::min(e.First + 1, last);
    // Taking off 0.5 before rounding keeps the weight from reaching 65536 for a fraction just
    // under 1; the clamp guards both ends.
    e.Weight = std::clamp(static_cast<int32_t>(std::nearbyint((position - whole) * 65536.0 - 0.5)), 0, 65535);
    entries.push_back(e);
  }
  return entries;
}

// The product is at most 255 * 65535 in size and fits 32 bits. Division cuts toward zero where a
// shift would round down: from 10 to 9 at weight 32768 it stays 10, while a shift would give 9.
inline int32_t Lerp16(int32_t a, int32_t b, int32_t weight) { return a + (b - a) * weight / 65536; }

// Walks the target pixels of the rectangle that lie inside the target bitmap and hands each the
// interpolated source channels (Channels of them) with its address.
template <int Channels, class Write>
void StretchRect(TSysBitmap* target, TSysBitmap* source, const TRect& targetRect, const TRect& sourceRect,
                 int32_t targetBpp, Write write) {
  const int32_t trw = targetRect.Right - targetRect.Left;
  const int32_t trh = targetRect.Bottom - targetRect.Top;
  const int32_t srw = sourceRect.Right - sourceRect.Left;
  const int32_t srh = sourceRect.Bottom - sourceRect.Top;
  if (trw <= 0 || trh <= 0 || srw <= 0 || srh <= 0) return;
  // The last readable column, limited by both the rectangle and the bitmap. The scale still uses
  // the unclipped srw and srh.
  const int32_t lastX = std::min(sourceRect.Right, source->Width()) - 1;
  const int32_t lastY = std::min(sourceRect.Bottom, source->Height()) - 1;
  // A source rectangle that does not overlap the source has no pixels to spread.
  if (lastX < 0 || lastY < 0 || sourceRect.Left > lastX || sourceRect.Top > lastY) return;
  // j counts from the left edge of the target rectangle. With Left = -3, width 20 and a target 10
  // wide, j runs from 3 to 12 and reaches target columns 0 to 9.
  const int32_t j0 = std::max(0, -targetRect.Left);
  const int32_t j1 = std::min<int64_t>(trw - 1, int64_t{target->Width()} - targetRect.Left - 1) + 1;
  const int32_t i0 = std::max(0, -targetRect.Top);
  const int32_t i1 = std::min<int64_t>(trh - 1, int64_t{target->Height()} - targetRect.Top - 1) + 1;
  if (j1 <= j0 || i1 <= i0) return;
  const std::vector<TResizeEntry> columns = BuildEntries(j0, j1, trw, sourceRect.Left, srw, lastX);
  const std::vector<TResizeEntry> rows = BuildEntries(i0, i1, trh, sourceRect.Top, srh, lastY);
  const int32_t sbpp = source->BytesPerPixel();
  for (int32_t i = i0; i < i1; ++i) {
    // The tables start at i0 and j0, hence the subtraction here and for the columns.
    const TResizeEntry& r = rows[static_cast<size_t>(i - i0)];
    const uint8_t* row0 = source->ScanLine(r.First);
    const uint8_t* row1 = source->ScanLine(r.Second);
    uint8_t* out = target->ScanLine(targetRect.Top + i) + static_cast<size_t>(targetRect.Left + j0) * targetBpp;
    for (int32_t j = j0; j < j1; ++j, out += targetBpp) {
      const TResizeEntry& c = columns[static_cast<size_t>(j - j0)];
      // Source and target steps are separate because a 4-byte source may be written to a 3-byte
      // target.
      const uint8_t* p00 = row0 + static_cast<size_t>(c.First) * sbpp;
      const uint8_t* p01 = row0 + static_cast<size_t>(c.Second) * sbpp;
      const uint8_t* p10 = row1 + static_cast<size_t>(c.First) * sbpp;
      const uint8_t* p11 = row1 + static_cast<size_t>(c.Second) * sbpp;
      int32_t s[Channels];
      // Two horizontal blends, one per source row, are followed by one vertical blend. Each cuts
      // its fraction, so changing the order could alter results by a unit.
      for (int k = 0; k < Channels; ++k)
        s[k] = Lerp16(Lerp16(p00[k], p01[k], c.Weight), Lerp16(p10[k], p11[k], c.Weight), r.Weight);
      write(out, s);
    }
  }
}

// Compares the format object itself. StretchRect reads and writes a fixed number of bytes per
// pixel, so a wrong format would run through the rows at the wrong step.
void AssertFormat(TSysBitmap* bitmap, TPixelFormat* format) {
  SLM_ASSERT(bitmap != nullptr && bitmap->IsClass(TSysBitmap::Class()) && bitmap->PixelFormat() == format,
             "Assertion failure");
}

}  // namespace

void StretchBitmap24Bilinear(TSysBitmap* target, TSysBitmap* source, const TRect& targetRect, const TRect& sourceRect) {
  AssertFormat(target, FormatR8G8B8);
  AssertFormat(source, FormatR8G8B8);
  StretchRect<3>(target, source, targetRect, sourceRect, 3, [](uint8_t* out, const int32_t* s) {
    for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(s[k]);
  });
}

void StretchBitmap32Bilinear(TSysBitmap* target, TSysBitmap* source, const TRect& targetRect, const TRect& sourceRect) {
  AssertFormat(target, FormatA8R8G8B8);
  AssertFormat(source, FormatA8R8G8B8);
  StretchRect<4>(target, source, targetRect, sourceRect, 4, [](uint8_t* out, const int32_t* s) {
    for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(s[k]);
  });
}

void StretchToDibBilinear(TDibBitmap* target, TSysBitmap* source, const TRect& targetRect, TArgbColor transparent,
                          const TRect& sourceRect) {
  SLM_ASSERT(target != nullptr && target->IsClass(TDibBitmap::Class()) && target->PixelFormat() == FormatA8R8G8B8,
             "Assertion failure");
  AssertFormat(source, FormatA8R8G8B8);
  // Bytes are in memory order blue, green, red, alpha, which is why s[3] is the alpha in the
  // writers below.
  const uint8_t clear[4] = {BlueOf(transparent), GreenOf(transparent), RedOf(transparent), AlphaOf(transparent)};
  StretchRect<4>(target, source, targetRect, sourceRect, 4, [&clear](uint8_t* out, const int32_t* s) {
    // The test uses the interpolated alpha, so a pixel becomes the transparent colour only when
    // the blend itself comes out at 0.
    if (s[3] == 0) {
      for (int k = 0; k < 4; ++k) out[k] = clear[k];
    } else {
      for (int k = 0; k < 4; ++k) out[k] = static_cast<uint8_t>(s[k]);
    }
  });
}

void StretchBlendOver24Bilinear(TSysBitmap* target, TSysBitmap* source, const TRect& targetRect,
                                const TRect& sourceRect) {
  AssertFormat(target, FormatR8G8B8);
  AssertFormat(source, FormatA8R8G8B8);
  StretchRect<4>(target, source, targetRect, sourceRect, 3, [](uint8_t* out, const int32_t* s) {
    const int32_t a = s[3];
    // Full opacity needs its own case because the division is by 256: going from 0 to 255 with
    // alpha 255 would give 65025 / 256 = 254. At alpha 128, a target of 100 and a result of 200
    // give 150.
    if (a == 255) {
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(s[k]);
    } else {
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(out[k] + (s[k] - out[k]) * a / 256);
    }
  });
}

}  // namespace slm
