/*
 * Draws bitmaps cut into nine cells. SetNinePatchRect copies the source pixels into a patch, and
 * NinePatchCell splits both that copy and the destination rectangle into three columns and three
 * rows. DrawNinePatchClipped pairs the cells and fills, copies or stretches each one, with
 * PutPatchPixel blending the pixels into the target. RenderNinePatches stacks several patches on a
 * transparent bitmap and wraps it as an image. A patch holds a reference to its copy, which
 * ClearNinePatch releases.
 */
#include "toolkit/layout/kvNinePatchUtils.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm {
namespace {

bool EmptyPatchRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

TRect OverlapOfRects(const TRect& a, const TRect& b) {
  // Rectangles that do not meet give an inverted result, which EmptyPatchRect reports as empty:
  // 0..10 and 20..30 give 20..10.
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

void CheckPatchFormat(TBitmap* bitmap) {
  // Drawing reads and writes pixels as 32-bit words through Row32, so another layout must not get
  // past this point.
  if (bitmap->PixelFormat() != FormatA8R8G8B8) AssertFailed("Assertion failure", "kvNinePatchUtils", __LINE__);
}

void PutPatchPixel(uint32_t* pixel, TArgbColor colour) {
  const uint8_t alpha = AlphaOf(colour);
  if (alpha == 255)
    *pixel = colour;
  else if (alpha != 0)
    BlendColor32Over(pixel, colour);
}

// Source index and 16-bit fraction of destination index i when n source pixels stretch to m.
struct TStretchStep {
  int32_t First, Second, Fraction;
};

std::vector<TStretchStep> StretchSteps(int32_t n, int32_t m) {
  std::vector<TStretchStep> steps(static_cast<size_t>(m));
  for (int32_t i = 0; i < m; ++i) {
    // Maps first pixel to first and last to last: n = 3 and m = 5 give u = 0, 0.5, 1, 1.5, 2. A
    // single destination pixel takes the first source pixel, which also avoids a division by zero.
    const double u = m == 1 ? 0.0 : static_cast<double>(i) * (n - 1) / (m - 1);
    const int32_t first = std::min(static_cast<int32_t>(u), n - 1);
    const double fraction = u - std::floor(u);
    // The second index is capped, so the last source pixel pairs with itself. A fraction of 0
    // gives -0.5, which rounds to 0; 0.5 gives 32767.5, which rounds to 32768.
    steps[static_cast<size_t>(i)] = {first, std::min(first + 1, n - 1),
                                     static_cast<int32_t>(std::nearbyint(fraction * 65536.0 - 0.5))};
  }
  return steps;
}

TArgbColor LerpPatchPixel(TArgbColor a, TArgbColor b, int32_t fraction) {
  TArgbColor result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t ca = static_cast<int32_t>((a >> shift) & 0xFF);
    const int32_t cb = static_cast<int32_t>((b >> shift) & 0xFF);
    // The difference may be negative, and the shift rounds down: from 200 to 100 at fraction 32768
    // the result is 200 - 50 = 150.
    result |= static_cast<TArgbColor>((ca + (((cb - ca) * fraction) >> 16)) & 0xFF) << shift;
  }
  return result;
}

void StretchCell(TDirectBitmap* target, const TRect& cell, const TRect& visible, TDirectBitmap* source,
                 const TRect& sourceCell) {
  const int32_t w = sourceCell.Right - sourceCell.Left, h = sourceCell.Bottom - sourceCell.Top;
  // The steps cover the whole cell and not just its visible part, so a clipped drawing yields the
  // same pixels as a full one.
  const std::vector<TStretchStep> columns = StretchSteps(w, cell.Right - cell.Left);
  const std::vector<TStretchStep> rows = StretchSteps(h, cell.Bottom - cell.Top);
  for (int32_t y = visible.Top; y < visible.Bottom; ++y) {
    const TStretchStep& row = rows[static_cast<size_t>(y - cell.Top)];
    const uint32_t* upper = source->Row32(sourceCell.Top + row.First) + sourceCell.Left;
    const uint32_t* lower = source->Row32(sourceCell.Top + row.Second) + sourceCell.Left;
    uint32_t* out = target->Row32(y);
    for (int32_t x = visible.Left; x < visible.Right; ++x) {
      const TStretchStep& column = columns[static_cast<size_t>(x - cell.Left)];
      const TArgbColor top = LerpPatchPixel(upper[column.First], upper[column.Second], column.Fraction);
      const TArgbColor bottom = LerpPatchPixel(lower[column.First], lower[column.Second], column.Fraction);
      PutPatchPixel(out + x, LerpPatchPixel(top, bottom, row.Fraction));
    }
  }
}

}  // namespace

void SetNinePatch(T9Patch& patch, TBitmap* bitmap, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const TRect whole = bitmap ? TRect{0, 0, bitmap->Width(), bitmap->Height()} : TRect{};
  SetNinePatchRect(patch, bitmap, whole, left, top, right, bottom);
}

void SetNinePatchRect(T9Patch& patch, TBitmap* bitmap, const TRect& source, int32_t left, int32_t top,
                      int32_t right, int32_t bottom) {
  // The old copy is released before the new pixels are read, so the bitmap passed in must not be
  // the patch's own unless the caller holds another reference to it.
  if (patch.Bitmap != nullptr) {
    patch.Bitmap->Free();
    patch.Bitmap = nullptr;
  }
  patch = T9Patch{};
  if (bitmap == nullptr || EmptyPatchRect(source)) return;
  const int32_t width = source.Right - source.Left, height = source.Bottom - source.Top;
  auto copy = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatA8R8G8B8));
  copy->CopyRect(TRect{0, 0, width, height}, bitmap, TPoint{source.Left, source.Top});
  // The copy starts at (0, 0) whatever part of the bitmap was taken, and the caller's bitmap is
  // not needed afterwards.
  patch.Source = TRect{0, 0, width, height};
  patch.Borders = TRect{left, top, right, bottom};
  TRect centre;
  NinePatchCell(1, 1, patch.Source, centre, patch.Borders);
  // A centre of one colour is flagged here once, so that drawing can fill it without
  // interpolating. An empty centre gets no flag.
  if (!EmptyPatchRect(centre)) {
    const uint32_t first = copy->Row32(centre.Top)[centre.Left];
    bool uniform = true;
    for (int32_t y = centre.Top; y < centre.Bottom && uniform; ++y)
      for (int32_t x = centre.Left; x < centre.Right && uniform; ++x) uniform = copy->Row32(y)[x] == first;
    if (uniform) patch.Flags |= k9PatchUniformCentre;
  }
  patch.Bitmap = copy.Detach();
}

void ClearNinePatch(T9Patch& patch) { SetNinePatch(patch, nullptr, 0, 0, 0, 0); }

void ClearNinePatchList(T9PatchList& list) {
  for (int32_t i = 0; i < list.Count; ++i) ClearNinePatch(list.Items[static_cast<size_t>(i)]);
  list.Count = 0;
}

int32_t AllocNinePatch(T9PatchList& list) {
  if (static_cast<size_t>(list.Count) >= list.Items.size())
    list.Items.resize(list.Items.empty() ? 4 : list.Items.size() * 2);
  // An index stays valid when a later call grows the vector from 4 to 8 items; a reference to an
  // item does not.
  return list.Count++;
}

int32_t NinePatchCoord(int32_t k, int32_t start, int32_t end, int32_t borderStart, int32_t borderEnd) {
  // Where the borders do not fit, both inner lines meet at mid and the centre vanishes. For 0..100
  // with borders 10 and 20, mid is 45 and the lines are 10 and 80; for 0..20 with borders 15 and
  // 15, mid is 10 and both lines are 10. The inner max keeps the bounds of clamp in order when end
  // lies before start.
  const int32_t mid = std::clamp((start + borderStart + end - borderEnd) / 2, start, std::max(start, end));
  switch (k) {
    case 0:
      return start;
    case 1:
      return std::min(start + borderStart, mid);
    case 2:
      return std::max(end - borderEnd, mid);
    default:
      return end;
  }
}

void NinePatchCell(int32_t column, int32_t row, const TRect& rect, TRect& cell, const TRect& borders) {
  // Neighbouring cells compute their common edge from the same line number, so they neither
  // overlap nor leave a gap.
  cell.Left = NinePatchCoord(column, rect.Left, rect.Right, borders.Left, borders.Right);
  cell.Right = NinePatchCoord(column + 1, rect.Left, rect.Right, borders.Left, borders.Right);
  cell.Top = NinePatchCoord(row, rect.Top, rect.Bottom, borders.Top, borders.Bottom);
  cell.Bottom = NinePatchCoord(row + 1, rect.Top, rect.Bottom, borders.Top, borders.Bottom);
}

void DrawNinePatchClipped(TDirectBitmap* target, const TRect& rect, const TRect& clip, const T9Patch& patch) {
  if (patch.Bitmap == nullptr) return;
  CheckPatchFormat(target);
  CheckPatchFormat(patch.Bitmap);
  const TRect limit = OverlapOfRects(clip, TRect{0, 0, target->Width(), target->Height()});
  if (EmptyPatchRect(OverlapOfRects(rect, limit))) return;
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t column = 0; column < 3; ++column) {
      TRect cell, sourceCell;
      NinePatchCell(column, row, rect, cell, patch.Borders);
      NinePatchCell(column, row, patch.Source, sourceCell, patch.Borders);
      if (EmptyPatchRect(cell) || EmptyPatchRect(sourceCell)) continue;
      const TRect visible = OverlapOfRects(cell, limit);
      if (EmptyPatchRect(visible)) continue;
      if (row == 1 && column == 1 && (patch.Flags & k9PatchUniformCentre) != 0) {
        const TArgbColor colour = patch.Bitmap->Row32(sourceCell.Top)[sourceCell.Left];
        if (AlphaOf(colour) == 0) continue;
        for (int32_t y = visible.Top; y < visible.Bottom; ++y)
          for (int32_t x = visible.Left; x < visible.Right; ++x) PutPatchPixel(target->Row32(y) + x, colour);
        continue;
      }
      // Corners usually keep their size and are copied one to one; they are stretched only when
      // the rectangle is too small for the borders.
      const bool sameSize = cell.Right - cell.Left == sourceCell.Right - sourceCell.Left &&
                            cell.Bottom - cell.Top == sourceCell.Bottom - sourceCell.Top;
      if (!sameSize) {
        StretchCell(target, cell, visible, patch.Bitmap, sourceCell);
        continue;
      }
      for (int32_t y = visible.Top; y < visible.Bottom; ++y) {
        // Shifted so that the target x can index the source row: with the cell at 50 and its
        // source cell at 0, x = 53 reads source column 3.
        const uint32_t* in = patch.Bitmap->Row32(sourceCell.Top + y - cell.Top) + sourceCell.Left - cell.Left;
        uint32_t* out = target->Row32(y);
        for (int32_t x = visible.Left; x < visible.Right; ++x) PutPatchPixel(out + x, in[x]);
      }
    }
}

void DrawNinePatch(TDirectBitmap* target, const TRect& rect, const T9Patch& patch) {
  DrawNinePatchClipped(target, rect, TRect{0, 0, target->Width(), target->Height()}, patch);
}

TImage* RenderNinePatches(int32_t width, int32_t height, std::span<const T9Patch> patches, int32_t count,
                          const std::u16string& name) {
  // A count of zero or less draws the whole span, and a larger one is cut to the span. Later
  // patches are blended over earlier ones.
  const size_t drawn = count <= 0 ? patches.size() : std::min(patches.size(), static_cast<size_t>(count));
  if (width < 1 || height < 1 || ImageFromBitmap == nullptr) return nullptr;
  auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(width, height, FormatA8R8G8B8));
  bitmap->FillRect(TRect{0, 0, width, height}, 0);
  for (size_t i = 0; i < drawn; ++i) DrawNinePatch(bitmap.Get(), TRect{0, 0, width, height}, patches[i]);
  return ImageFromBitmap(bitmap.Detach(), true, name);
}

TImage* RenderNinePatchList(int32_t width, int32_t height, const T9PatchList& list) {
  // The span ends at Count, because Items may hold spare slots beyond it.
  return RenderNinePatches(width, height, std::span<const T9Patch>(list.Items.data(), static_cast<size_t>(list.Count)),
                           0, u"");
}

void ReplacePatchColors(T9Patch& patch, const std::vector<TArgbColor>& oldColors,
                        const std::vector<TArgbColor>& newColors, int32_t count) {
  // Colours are paired by index, so the longer list is cut: three old and two new colours give two
  // pairs.
  const int32_t most = static_cast<int32_t>(std::min(oldColors.size(), newColors.size()));
  count = count <= 0 ? most : std::min(count, most);
  if (patch.Bitmap == nullptr || count == 0) return;
  // Equal pixels stay equal under the replacement, so a uniform centre flag set earlier remains
  // true.
  for (int32_t y = 0; y < patch.Bitmap->Height(); ++y) {
    uint32_t* row = patch.Bitmap->Row32(y);
    for (int32_t x = 0; x < patch.Bitmap->Width(); ++x)
      for (int32_t i = 0; i < count; ++i)
        if (SameRGB(row[x], oldColors[static_cast<size_t>(i)])) {
          row[x] = (row[x] & 0xFF000000u) | (newColors[static_cast<size_t>(i)] & 0x00FFFFFFu);
          // Stops at the first match, so a replaced colour is not replaced again: with red to blue
          // and blue to green, a red pixel ends up blue.
          break;
        }
  }
}

}  // namespace slm
