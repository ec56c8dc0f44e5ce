/*
 * Draws pictures scaled into rectangles and builds scaled copies of them. Drawing clips the source
 * to the picture, picks a mip level, converts the rectangle to that level and passes two views to
 * the bilinear stretch. Scaled copies first compute a size that keeps the proportions, then draw
 * the whole picture into a new bitmap of that size. The ownership flag takeOver has to be honoured
 * on each way out, including exceptions.
 */
#include "imaging/geometry/SysImageUtils.h"

#include <algorithm>
#include <cmath>

#include "imaging/geometry/SysBilinearUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

// A 1000 x 800 source for a 200 x 200 target halves to 500 x 400 and then 250 x 200, which gives
// level 2. Both sides must allow the halving, so the tighter one decides.
int32_t MipLevelForRects(const TRect& targetRect, const TRect& sourceRect) {
  int64_t sw = int64_t{sourceRect.Right} - sourceRect.Left;
  int64_t sh = int64_t{sourceRect.Bottom} - sourceRect.Top;
  const int64_t tw = int64_t{targetRect.Right} - targetRect.Left;
  const int64_t th = int64_t{targetRect.Bottom} - targetRect.Top;
  // Without this test a zero target size would keep the loop condition true for good once the
  // source had shrunk to 0.
  if (tw <= 0 || th <= 0) return 0;
  int32_t level = 0;
  while (sw >= 2 * tw && sh >= 2 * th) {
    sw /= 2;
    sh /= 2;
    ++level;
  }
  return level;
}

namespace {

void DrawImageRect(TDirectBitmap* target, TImage* image, const TRect& targetRect, bool useMipLevels,
                   const TRect& sourceRect, int32_t bits) {
  SLM_ASSERT(target != nullptr && target->PixelFormat()->BitsPerPixel() == bits, "Assertion failure");
  if (image == nullptr) return;
  // The source rectangle within the picture.
  TRect source{std::max(sourceRect.Left, 0), std::max(sourceRect.Top, 0), std::min(sourceRect.Right, image->Width()),
               std::min(sourceRect.Bottom, image->Height())};
  if (source.Right <= source.Left || source.Bottom <= source.Top) return;
  // The level depends on the clipped source but on the full target rectangle, before the target is
  // cut to its bitmap.
  const int32_t level = useMipLevels ? MipLevelForRects(targetRect, source) : 0;
  // Asking for the target's own format and for TSysBitmap lets the stretch work without conversion
  // and justifies the cast below.
  TBitmap* bitmap = image->Store()->GetMipLevel(level, target->PixelFormat(), TSysBitmap::Class());
  if (bitmap == nullptr) return;
  if (level > 0) {
    // Rounds outward so that partly covered pixels are kept: at level 2, columns 5 to 18 become 5
    // >> 2 = 1 to (18 + 3) >> 2 = 5.
    const int32_t round = (1 << level) - 1;
    source = TRect{source.Left >> level, source.Top >> level, (source.Right + round) >> level,
                   (source.Bottom + round) >> level};
  }
  TBitmapParams s, t;
  SysBitmapRectParams(static_cast<TSysBitmap*>(bitmap), source, s);
  DirectBitmapRectParams(target, targetRect, t);
  if (bits == 32) {
    StretchViewsBilinear32(t, s);
  } else {
    StretchViewsBilinear24(t, s);
  }
}

}  // namespace

void DrawImageRect32(TDirectBitmap* target, TImage* image, const TRect& targetRect, bool useMipLevels,
                     const TRect& sourceRect) {
  DrawImageRect(target, image, targetRect, useMipLevels, sourceRect, 32);
}

void DrawImageRect24(TDirectBitmap* target, TImage* image, const TRect& targetRect, bool useMipLevels,
                     const TRect& sourceRect) {
  DrawImageRect(target, image, targetRect, useMipLevels, sourceRect, 24);
}

void FitSizeInBox(int32_t width, int32_t height, int32_t boxWidth, TPoint& size, int32_t boxHeight) {
  if (width <= 0 || height <= 0) {
    size = TPoint{0, 0};
    return;
  }
  const double rw = double(boxWidth) / double(width);
  const double rh = double(boxHeight) / double(height);
  // The smaller ratio limits the size. A 400 x 300 shape in a 200 x 100 box has ratios 0.5 and
  // 0.33, so the height fills the box and the width is 133.
  if (rw >= rh) {
    const double w = std::nearbyint(double(width) * rh);
    size = TPoint{static_cast<int32_t>(std::min<double>(w, boxWidth)), boxHeight};
  } else {
    const double h = std::nearbyint(rw * double(height));
    size = TPoint{boxWidth, static_cast<int32_t>(std::min<double>(h, boxHeight))};
  }
}

TImage* ScaleImageToBox(TImage* image, bool takeOver, int32_t boxWidth, const std::u16string& name, bool noEnlarging,
                        int32_t boxHeight) {
  if (image == nullptr) return nullptr;
  if (boxWidth <= 0 || boxHeight <= 0) {
    if (takeOver) image->Free();
    return nullptr;
  }
  const int32_t w = image->Width(), h = image->Height();
  // One side already fills the box and the other fits, so scaling would change nothing. The name
  // is not applied on this path.
  if ((boxWidth == w && boxHeight >= h) || (boxHeight == h && boxWidth >= w)) return takeOver ? image : image->Clone();
  TPoint size;
  FitSizeInBox(w, h, boxWidth, size, boxHeight);
  if (noEnlarging && w < size.X && h < size.Y) size = TPoint{w, h};
  // A very thin picture can round to nothing: 1000 x 1 in a 10 x 10 box gives a height of 0.01,
  // hence 0.
  if (size.X <= 0 || size.Y <= 0) {
    if (takeOver) image->Free();
    return nullptr;
  }
  const bool alpha = image->PixelFormat() != nullptr && image->PixelFormat()->HasAlpha();
  TDirectBitmap* bitmap = New<TDirectBitmap>(size.X, size.Y, alpha ? FormatA8R8G8B8 : FormatR8G8B8);
  try {
    const TRect all{0, 0, size.X, size.Y};
    const TRect whole{0, 0, w, h};
    if (alpha) {
      DrawImageRect32(bitmap, image, all, true, whole);
    } else {
      DrawImageRect24(bitmap, image, all, true, whole);
    }
  } catch (...) {
    // Releases the unfinished bitmap, and the image too if it was taken over, so the caller has
    // nothing to clean up after a throw.
    bitmap->Free();
    if (takeOver) image->Free();
    throw;
  }
  // Only now may the source go, as the drawing above reads from its store.
  if (takeOver) image->Free();
  return ImageFromBitmap(bitmap, true, name);
}

}  // namespace slm
