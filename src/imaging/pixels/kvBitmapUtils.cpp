/*
 * Paints gradients, frames and tiled images into direct bitmaps, and cross-fades two pictures for
 * animation. The public gradient calls only pick a direction: GradientStops cuts a list of stops
 * into segments, Gradient works out one colour per line, and PaintColour writes it. Gradient
 * colours and frame tiles are placed relative to the full rectangle rather than the clip, so
 * repainting a small part matches its surroundings. TImageAnimator needs a picture in both slots
 * before SetPhase, which rebuilds the canvas that CreateResultImage then copies. Its images are
 * made through the ImageFromBitmap hook, which must be assigned beforehand.
 */
#include "imaging/pixels/kvBitmapUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/pixels/kvImage.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

namespace {

TRect BoundsOf(TBitmap* bitmap) { return TRect{0, 0, bitmap->Width(), bitmap->Height()}; }

// Channel value (16.16) of the line at distance k from the start of a gradient of length n.
inline int64_t GradientValue(int32_t from, int32_t to, int64_t k, int32_t n) {
  // k ends at n - 1, so the last line stays one step short of the end colour: 0 to 200 over 4
  // lines gives 0, 50, 100 and 150. n must be above 0, which Gradient checks before it calls.
  return std::llrint((from + static_cast<double>(k) * (to - from) / n) * 65536.0);
}

// Drops the fraction instead of rounding, so 127.5 becomes 127; the clamp guards the narrowing
// cast.
inline uint8_t ChannelOfValue(int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v / 65536, 0, 255)); }

// The colour of line k of a gradient of n lines.
TArgbColor GradientColour(TArgbColor first, TArgbColor last, int64_t k, int32_t n) {
  uint32_t c = 0;
  // Alpha is interpolated in the same way as the three colour bytes.
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t a = static_cast<int32_t>((first >> shift) & 255u), b = static_cast<int32_t>((last >> shift) & 255u);
    c |= uint32_t{ChannelOfValue(GradientValue(a, b, k, n))} << shift;
  }
  return c;
}

// Writes one colour over the rectangle (already inside the bitmap).
void PaintColour(TDirectBitmap* bitmap, const TRect& r, TArgbColor colour) {
  // Formats are compared by pointer. The two direct paths write rows without a bounds check and so
  // rely on Gradient having cut the rectangle; other formats go through FillRect.
  TPixelFormat* format = bitmap->PixelFormat();
  if (format == FormatA8R8G8B8) {
    for (int32_t y = r.Top; y < r.Bottom; ++y) std::fill(bitmap->Row32(y) + r.Left, bitmap->Row32(y) + r.Right, colour);
  } else if (format == FormatR8G8B8) {
    const TRgbColor c = Color32ToRGB24(colour);
    for (int32_t y = r.Top; y < r.Bottom; ++y) std::fill(bitmap->Row24(y) + r.Left, bitmap->Row24(y) + r.Right, c);
  } else {
    bitmap->FillRect(r, colour);
  }
}

void Gradient(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, TArgbColor first, TArgbColor last,
              bool vertical) {
  if (!bitmap) return;
  // Only the painted area is clipped, while k below is still measured from the edge of rect. With
  // rows 0 to 100 and a clip starting at 40, the first painted row takes colour 40 of 100.
  const TRect r = RectIntersection(RectIntersection(rect, clip), BoundsOf(bitmap));
  // Computed in 64 bits because the difference of two int32 edges can overflow.
  const int64_t length = vertical ? int64_t{rect.Bottom} - rect.Top : int64_t{rect.Right} - rect.Left;
  if (RectIsEmpty(r) || length <= 0 || length > INT32_MAX) return;
  const int32_t n = static_cast<int32_t>(length);
  if (vertical) {
    for (int32_t y = r.Top; y < r.Bottom; ++y)
      PaintColour(bitmap, TRect{r.Left, y, r.Right, y + 1}, GradientColour(first, last, int64_t{y} - rect.Top, n));
  } else {
    for (int32_t x = r.Left; x < r.Right; ++x)
      PaintColour(bitmap, TRect{x, r.Top, x + 1, r.Bottom}, GradientColour(first, last, int64_t{x} - rect.Left, n));
  }
}

void GradientStops(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, const std::vector<TGradientStop>& stops,
                   int32_t count, bool vertical) {
  // A count above the number of stops is cut down, so at() can't index past the vector.
  const int32_t n = count < 0 ? static_cast<int32_t>(stops.size()) : std::min(count, static_cast<int32_t>(stops.size()));
  if (n < 2) return;
  const int32_t start = vertical ? rect.Top : rect.Left;
  const double span = (vertical ? static_cast<double>(rect.Bottom) - rect.Top : static_cast<double>(rect.Right) - rect.Left) - 1;
  auto at = [&](int32_t i) {
    const double p = stops[static_cast<size_t>(i)].Position;
    // A NaN position counts as 0, and limiting the result to half the int32 range keeps b + 1
    // below from overflowing.
    return static_cast<int32_t>(std::clamp<double>(start + std::nearbyint(span * (std::isnan(p) ? 0 : p)), INT32_MIN / 2,
                                                   INT32_MAX / 2));
  };
  for (int32_t i = 1; i < n; ++i) {
    const int32_t a = at(i - 1), b = at(i);
    const TRect segment = vertical ? TRect{rect.Left, a, rect.Right, b + 1} : TRect{a, rect.Top, b + 1, rect.Bottom};
    Gradient(bitmap, segment, clip, stops[static_cast<size_t>(i - 1)].Color, stops[static_cast<size_t>(i)].Color,
             vertical);
  }
}

}  // namespace

TGradientStop MakeGradientStop(TArgbColor colour, float position) {
  TGradientStop s;
  s.Position = position;
  s.Color = colour;
  return s;
}

// --- TImageAnimator ----------------------------------------------------------------------------------

void TImageAnimator::ClearSlot(TSlot& slot) {
  // Both kinds of bitmap are dropped alike, since SetImage leaves the slot with one reference
  // either way. Position is not reset.
  FreeAndNil(slot.Image);
  FreeAndNil(slot.Bitmap);
  slot.OwnsBitmap = false;
}

void TImageAnimator::Dispose() {
  ClearSlot(mSlots[0]);
  ClearSlot(mSlots[1]);
  // The wrapper goes before the bitmap it points to, because it does not own it.
  FreeAndNil(mResultImage);
  FreeAndNil(mResult);
  TRefObject::Dispose();
}

void TImageAnimator::SetImage(int32_t index, TImage* image, const TPoint& position, bool keepImage) {
  if (index < 0 || index > 1) SLM_FAIL("TImageAnimator.SetImage: Index must be in [0,1]");
  TSlot& slot = mSlots[index];
  // Clearing comes before the null test, so a null image leaves the slot without a bitmap and the
  // next SetPhase fails its check.
  ClearSlot(slot);
  slot.Position = position;
  if (!image) return;
  if (keepImage) slot.Image = image;
  TPixelFormat* format = image->PixelFormat();
  if (format && format->HasAlpha()) {
    // The store's own conversion; our reference keeps it alive should the store go first.
    TBitmap* level = image->Store()->GetMipLevel(0, FormatA8R8G8B8, TDirectBitmap::Class());
    // Balanced by the release in ClearSlot.
    level->AddRef();
    slot.Bitmap = static_cast<TDirectBitmap*>(level);
  } else {
    TBitmap* level = image->GetBitmap();
    slot.Bitmap = static_cast<TDirectBitmap*>(CreateBitmapAs(level, FormatA8R8G8B8, TDirectBitmap::Class()));
    slot.OwnsBitmap = true;
  }
}

void TImageAnimator::SetPhase(double phase) {
  if (!mSlots[0].Bitmap || !mSlots[1].Bitmap) SLM_FAIL("TImageAnimator.SetPhase: Images not Set");
  // 1. The union of the two rectangles.
  TRect u{0, 0, 0, 0};
  bool any = false;
  for (const TSlot& s : mSlots) {
    const TRect r{s.Position.X, s.Position.Y, s.Position.X + s.Bitmap->Width(), s.Position.Y + s.Bitmap->Height()};
    // An empty picture must not stretch the union to its position. Two 10 by 10 pictures at (0, 0)
    // and (-2, 3) give {-2, 0, 10, 13}: a 12 by 13 canvas whose origin is (-2, 0).
    if (RectIsEmpty(r)) continue;
    u = any ? TRect{std::min(u.Left, r.Left), std::min(u.Top, r.Top), std::max(u.Right, r.Right),
                    std::max(u.Bottom, r.Bottom)}
            : r;
    any = true;
  }
  // The old wrapper refers to mResult, so it is released before that bitmap can be replaced.
  FreeAndNil(mResultImage);
  mResultOrigin = TPoint{u.Left, u.Top};
  const int32_t w = u.Right - u.Left, h = u.Bottom - u.Top;
  // The canvas is reused while its size stays the same; after a change of size, a pointer obtained
  // earlier from ResultBitmap must not be used.
  if (!mResult || mResult->Width() != w || mResult->Height() != h) {
    FreeAndNil(mResult);
    mResult = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  }
  // 2. The phase.
  double p = std::isnan(phase) || phase < 0 ? 0 : phase;
  if (mPingPong) {
    // Folds the phase into a rise and a fall: 0.25 and 0.75 both become 0.5, and 1 wraps to 0,
    // which shows slot 0 again.
    if (p >= 1) p -= std::floor(p);
    p = p < 0.5 ? 2 * p : 2 - 2 * p;
  } else if (p > 1) {
    p = 1;
  }
  // 3. Transparent black, then 4. each picture added at its weight.
  mResult->FillRect(TRect{0, 0, w, h}, 0);
  const int32_t w1 = static_cast<int32_t>(std::nearbyint(p * 256));
  // The weights total exactly 256: a phase of 0.25 gives 192 and 64. At weight 256 a picture is
  // copied unchanged.
  const int32_t weights[2] = {256 - w1, w1};
  for (int i = 0; i < 2; ++i) {
    const TSlot& s = mSlots[i];
    const uint32_t weight = static_cast<uint32_t>(weights[i]);
    const int32_t ox = s.Position.X - u.Left, oy = s.Position.Y - u.Top;
    for (int32_t y = 0; y < s.Bitmap->Height(); ++y) {
      const uint8_t* src = s.Bitmap->RowBytes(y);
      uint8_t* d = mResult->RowBytes(oy + y) + int64_t{ox} * 4;
      // Alpha is scaled too, so a part covered by one picture alone fades towards transparent.
      // With weights totalling 256 and each share truncated, the sum can't pass 255: bytes 200 and
      // 100 at 192 and 64 give 150 + 25 = 175.
      for (int32_t x = 0; x < s.Bitmap->Width() * 4; ++x) d[x] = static_cast<uint8_t>(d[x] + weight * src[x] / 256);
    }
  }
  // 5. The result as an image.
  SLM_ASSERT(ImageFromBitmap, "kvImage.ImageFromBitmap Not Assigned (link SysImage)");
  mResultImage = ImageFromBitmap(mResult, false, std::u16string());
}

TImage* TImageAnimator::CreateResultImage() {
  if (!mResult) return nullptr;
  SLM_ASSERT(ImageFromBitmap, "kvImage.ImageFromBitmap Not Assigned (link SysImage)");
  // The image gets its own copy because the next SetPhase redraws or replaces mResult.
  return ImageFromBitmap(CreateBitmapAs(mResult, FormatA8R8G8B8, TDirectBitmap::Class()), true, std::u16string());
}

// --- drawing -----------------------------------------------------------------------------------------------

void FillRectClipped(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, TArgbColor colour) {
  if (!bitmap) return;
  const TRect r = RectIntersection(rect, clip);
  if (!RectIsEmpty(r)) bitmap->FillRect(r, colour);
}

void DrawBevelFrame(TDirectBitmap* bitmap, const TRect& rect, TArgbColor topLeft, TArgbColor bottomRight,
                    const TRect& clip) {
  // The first two strips stop one pixel short, which leaves the top-right and bottom-left corners
  // to the second colour. For {0, 0, 10, 10} the left column covers rows 0 to 8 and the bottom row
  // covers columns 0 to 9.
  FillRectClipped(bitmap, TRect{rect.Left, rect.Top, rect.Left + 1, rect.Bottom - 1}, clip, topLeft);
  FillRectClipped(bitmap, TRect{rect.Left, rect.Top, rect.Right - 1, rect.Top + 1}, clip, topLeft);
  FillRectClipped(bitmap, TRect{rect.Right - 1, rect.Top, rect.Right, rect.Bottom}, clip, bottomRight);
  FillRectClipped(bitmap, TRect{rect.Left, rect.Bottom - 1, rect.Right, rect.Bottom}, clip, bottomRight);
}

void BlendDirect32Onto24(TDirectBitmap* target, TDirectBitmap* source, const TRect& rect, const TPoint& sourceOrigin) {
  SLM_ASSERT(target && target->PixelFormat()->BitsPerPixel() == 24, "Assertion failure");
  SLM_ASSERT(source && source->PixelFormat()->BitsPerPixel() == 32, "Assertion failure");
  TCopyArea c;
  if (!ClipCopyArea(rect, sourceOrigin, target->Size(), source->Size(), c)) return;
  for (int32_t j = 0; j < c.H; ++j) {
    // Source pixels take 4 bytes and target pixels 3, so the two pointers advance at different
    // rates; byte 3 of the source is its alpha.
    const uint8_t* s = source->RowBytes(c.SY + j) + int64_t{c.SX} * 4;
    uint8_t* d = target->RowBytes(c.Y + j) + int64_t{c.X} * 3;
    for (int32_t i = 0; i < c.W; ++i, s += 4, d += 3) BlendPixelOnto24(d, s, s[3]);
  }
}

void TileImageDirect(TDirectBitmap* target, const TRect& rect, TImage* image, const TPoint& origin) {
  if (!target || !image || image->Width() <= 0 || image->Height() <= 0) return;
  const TRect area = RectIntersection(rect, BoundsOf(target));
  if (RectIsEmpty(area)) return;
  const bool blend = image->PixelFormat() == FormatA8R8G8B8 && target->PixelFormat() == FormatR8G8B8;
  // Fetched once for all tiles. Blending reads raw rows, so it requests the direct class that the
  // cast below depends on; CopyRect is given the level as a plain TBitmap.
  TBitmap* level = image->Store()->GetMipLevel(0, blend ? FormatA8R8G8B8 : target->PixelFormat(),
                                               blend ? TDirectBitmap::Class() : nullptr);
  // With an 8 pixel wide image, origin 0 and an area from 5 to 20, the tiles are 5 to 8 (read from
  // column 5), 8 to 16 and 16 to 20.
  ForEachTile(area, origin, image->Width(), image->Height(), [&](const TRect& tile, const TPoint& from) {
    if (blend) BlendDirect32Onto24(target, static_cast<TDirectBitmap*>(level), tile, from);
    else target->CopyRect(tile, level, from);
  });
}

int32_t ClipFrameEdges(const TRect& rect, const TRect& clip, TRect (&edges)[4]) {
  const TRect frame[4] = {
      {rect.Left, rect.Top, rect.Right, rect.Top + 1},              // top row
      {rect.Left, rect.Top, rect.Left + 1, rect.Bottom},            // left column
      {rect.Right - 1, rect.Top + 1, rect.Right, rect.Bottom},      // right column
      {rect.Left + 1, rect.Bottom - 1, rect.Right - 1, rect.Bottom}  // bottom row
  };
  int32_t count = 0;
  for (const TRect& e : frame) {
    const TRect r = RectIntersection(e, clip);
    // Strips are packed from index 0, so an entry's index does not tell which side it is, and
    // entries from count onwards are not written.
    if (!RectIsEmpty(r)) edges[count++] = r;
  }
  return count;
}

void TileImageFrameDirect(TDirectBitmap* target, const TRect& rect, TImage* image, const TRect& clip) {
  TRect edges[4];
  const int32_t count = ClipFrameEdges(rect, clip, edges);
  // Each strip uses the corner of the unclipped rectangle as origin, so the pattern runs on around
  // the frame and doesn't shift with the clip.
  for (int32_t i = 0; i < count; ++i) TileImageDirect(target, edges[i], image, TPoint{rect.Left, rect.Top});
}

bool ImagePixelVisible(TImage* image, int32_t x, int32_t y) {
  if (!image || x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return false;
  TPixelFormat* format = image->PixelFormat();
  if (!format || !format->HasAlpha()) return true;
  TBitmap* level = image->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr);
  // The level is tested against its own size as well, since the first check used only the image's
  // dimensions.
  if (x >= level->Width() || y >= level->Height()) return false;
  uint8_t pixel[4] = {0, 0, 0, 0};
  level->GetPixels(pixel, 4, 0, x, y, 1);
  // Partly transparent pixels count as visible, down to an alpha of 1.
  return pixel[3] != 0;
}

void VerticalGradient(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, TArgbColor top, TArgbColor bottom) {
  // The flag makes the lines rows measured from rect.Top; false makes them columns measured from
  // rect.Left.
  Gradient(bitmap, rect, clip, top, bottom, true);
}

void HorizontalGradient(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip, TArgbColor left,
                        TArgbColor right) {
  Gradient(bitmap, rect, clip, left, right, false);
}

void VerticalGradientStops(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip,
                           const std::vector<TGradientStop>& stops, int32_t count) {
  GradientStops(bitmap, rect, clip, stops, count, true);
}

void HorizontalGradientStops(TDirectBitmap* bitmap, const TRect& rect, const TRect& clip,
                             const std::vector<TGradientStop>& stops, int32_t count) {
  GradientStops(bitmap, rect, clip, stops, count, false);
}

}  // namespace slm
