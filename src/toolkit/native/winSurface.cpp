/*
 * Keeps a window's picture in a 24-bit bitmap and limits drawing to the parts marked dirty.
 * MarkDirty sets cells of a block grid and widens the dirty bounds; the primitives shift their
 * coordinates by Origin, record the area they cover and write pixels only in the runs that
 * ForEachPaintRun yields. TakeDirtyRects turns the grid into rectangles and cleans it, so painting
 * has to come after marking and before taking. PaintRects presents parts of the bitmap in the
 * window.
 */
#include "toolkit/native/winSurface.h"

#include <algorithm>
#include <cstring>

#include "imaging/geometry/kvAffineUtils.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/text/SysAffineDraw.h"
#include "toolkit/text/winContextWrapper.h"
#include "toolkit/text/winTextElement.h"

namespace slm {

// There is no bitmap until the first SetSize; up to then the primitives return without drawing.
TWinSurface::TWinSurface() { mWrapper = New<TWinContextWrapper>(); }

// The view is freed before the bitmap it was made over.
void TWinSurface::Dispose() {
  FreeAndNil(mWrapper);
  FreeAndNil(mView);
  FreeAndNil(mBitmap);
  ClearRectList(DirtyRects);
  ClearRectList(mOwnDrawn);
  TDrawSurface::Dispose();
}

// The bitmap may stay larger than the surface, so mWidth and mHeight, not the bitmap's own size,
// are the limits for drawing. A call with the current size returns at once and leaves the grid and
// the dirty bounds as they were.
void TWinSurface::SetSize(int32_t width, int32_t height, bool keepContent) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == mWidth && height == mHeight && mBitmap) return;
  // At width 300 a bitmap 400 pixels wide is kept, since 400 > 300 + 100 is false; one of 401 is
  // replaced.
  bool realloc = !mBitmap || mBitmap->Width() < width || mBitmap->Height() < height ||
                 mBitmap->Width() > width + kSurfaceSlack || mBitmap->Height() > height + kSurfaceSlack;
  if (realloc) {
    EnsurePixelFormats();
    TDirectBitmap* fresh = New<TDirectBitmap>(width, height, FormatR8G8B8);
    if (keepContent && mBitmap) {
      const int32_t w = std::min(width, mBitmap->Width()), h = std::min(height, mBitmap->Height());
      for (int32_t y = 0; y < h; ++y) std::memcpy(fresh->RowBytes(y), mBitmap->RowBytes(y), static_cast<size_t>(w) * 3);
    }
    FreeAndNil(mView);
    FreeAndNil(mBitmap);
    mBitmap = fresh;
    mView = New<TSysDirectWrapper>(mBitmap, false);
    // mDC and mRows point at the bitmap and its rows, so both must be renewed whenever it is
    // replaced.
    mDC.Target = mBitmap;
    mRows.resize(static_cast<size_t>(mBitmap->Height()));
    for (int32_t y = 0; y < mBitmap->Height(); ++y) mRows[static_cast<size_t>(y)] = mBitmap->RowBytes(y);
    ++Reallocations;
  }
  mWidth = width;
  mHeight = height;
  // Rounds up so that a partial block at the edge has its own cell: width 16 gives 2 blocks, 17
  // gives 3.
  mBlocksX = (width - 1) / kSurfaceBlock + 1;
  mBlocksY = (height - 1) / kSurfaceBlock + 1;
  // The marks are dropped while DirtyBounds is only clipped, so nothing can be drawn until areas
  // are marked again.
  mGrid.assign(static_cast<size_t>(mBlocksX) * static_cast<size_t>(mBlocksY), 0);
  DirtyBounds = IntersectRects(DirtyBounds, TRect{0, 0, width, height});
  if (IsEmptyRect(DirtyBounds)) DirtyBounds = TRect{};
}

bool TWinSurface::MarkDirty(const TRect& rect) {
  TRect r = IntersectRects(rect, TRect{0, 0, mWidth, mHeight});
  if (IsEmptyRect(r)) return false;
  DirtyBounds = UniteRects(DirtyBounds, r);
  // Right and Bottom are exclusive, hence the - 1: a span from 0 to 8 marks block 0 only, one from
  // 7 to 9 marks blocks 0 and 1.
  for (int32_t by = r.Top / kSurfaceBlock; by <= (r.Bottom - 1) / kSurfaceBlock; ++by)
    for (int32_t bx = r.Left / kSurfaceBlock; bx <= (r.Right - 1) / kSurfaceBlock; ++bx)
      mGrid[static_cast<size_t>(by * mBlocksX + bx)] = 1;
  return true;
}

bool TWinSurface::MarkDirtyList(const TRectList& list) {
  bool any = false;
  // The |= calls MarkDirty for each item, so marking goes on after the first success.
  for (int32_t i = 0; i < list.Count; ++i) any |= MarkDirty(list.Items[static_cast<size_t>(i)]);
  return any;
}

// OnDirty runs on a change in either direction, after mDirty has its new value. The flag is
// separate from the grid: marking blocks does not set it.
void TWinSurface::SetDirty(bool dirty) {
  if (dirty == mDirty) return;
  mDirty = dirty;
  if (OnDirty) OnDirty();
}

bool TWinSurface::BlockDirty(int32_t column, int32_t row) const {
  if (column < 0 || row < 0 || column >= mBlocksX || row >= mBlocksY) return false;
  return mGrid[static_cast<size_t>(row * mBlocksX + column)] != 0;
}

void TWinSurface::ForEachRun(const TRect& rect, uint8_t value, const std::function<void(const TRect&)>& f) const {
  TRect r = IntersectRects(rect, TRect{0, 0, mWidth, mHeight});
  if (IsEmptyRect(r)) return;
  const int32_t bx0 = r.Left / kSurfaceBlock, bx1 = (r.Right - 1) / kSurfaceBlock;
  for (int32_t by = r.Top / kSurfaceBlock; by <= (r.Bottom - 1) / kSurfaceBlock; ++by) {
    const uint8_t* row = &mGrid[static_cast<size_t>(by * mBlocksX)];
    int32_t bx = bx0;
    while (bx <= bx1) {
      if (row[bx] != value) {
        ++bx;
        continue;
      }
      int32_t end = bx;
      while (end + 1 <= bx1 && row[end + 1] == value) ++end;
      // With blocks 1 and 2 dirty and a rect from x 10 to 30, the run spans 8 to 24 and f receives
      // 10 to 24.
      TRect run{bx * kSurfaceBlock, by * kSurfaceBlock, (end + 1) * kSurfaceBlock, (by + 1) * kSurfaceBlock};
      f(IntersectRects(run, r));
      bx = end + 1;
    }
  }
}

// Primitives called after this find no dirty block and write nothing until MarkDirty is called
// again. DirtyBounds is left as it is.
void TWinSurface::TakeDirtyRects() {
  ClearRectList(DirtyRects);
  ForEachRun(TRect{0, 0, mWidth, mHeight}, 1, [&](const TRect& r) { RectListAdd(DirtyRects, r); });
  std::fill(mGrid.begin(), mGrid.end(), 0);
}

// A null Drawn turns recording off.
void TWinSurface::Record(const TRect& rect) {
  if (Drawn) RectListAdd(*Drawn, rect);
}

// The grid alone is too coarse: marking x 3 to 5 sets the whole block 0 to 8. Cutting with
// DirtyBounds first keeps the writes to 3 to 5 when that is the only mark.
void TWinSurface::ForEachPaintRun(const TRect& rect, const std::function<void(const TRect&)>& f) const {
  TRect r = IntersectRects(rect, DirtyBounds);
  if (IsEmptyRect(r)) return;
  ForEachRun(r, 1, f);
}

void TWinSurface::FillRect(const TRect& rect, TArgbColor colour) {
  const uint32_t alpha = AlphaOf(colour);
  if (alpha == 0 || !mBitmap) return;
  TRect r = OffsetRectBy(rect, Origin.X, Origin.Y);
  // Recorded before the cut to dirty runs, so the list tells where the whole rectangle lies, not
  // just the pixels rewritten this time.
  Record(r);
  const TRgbColor c = Color32ToRGB24(colour);
  ForEachPaintRun(r, [&](const TRect& run) {
    for (int32_t y = run.Top; y < run.Bottom; ++y) {
      TRgbColor* p = mBitmap->Row24(y) + run.Left;
      for (int32_t x = run.Left; x < run.Right; ++x, ++p) {
        if (alpha == 255) {
          *p = c;
        } else {
          // Moves the channel alpha/256 of the way to the colour: from 0 towards 255 at alpha 128
          // it becomes 255 * 128 >> 8 = 127.
          p->B = static_cast<uint8_t>(p->B + (((static_cast<int32_t>(c.B) - p->B) * static_cast<int32_t>(alpha)) >> 8));
          p->G = static_cast<uint8_t>(p->G + (((static_cast<int32_t>(c.G) - p->G) * static_cast<int32_t>(alpha)) >> 8));
          p->R = static_cast<uint8_t>(p->R + (((static_cast<int32_t>(c.R) - p->R) * static_cast<int32_t>(alpha)) >> 8));
        }
      }
    }
  });
}

void TWinSurface::DrawTextElement(TTextElement* element, const TPoint& point, const TRect& clip) {
  auto* e = dynamic_cast<TWinTextElement*>(element);
  if (!e || !mBitmap) return;
  const TPoint at{point.X + Origin.X, point.Y + Origin.Y};
  TRect box;
  e->GetDrawRect(at, box);
  TRect area = IntersectRects(box, OffsetRectBy(clip, Origin.X, Origin.Y));
  if (IsEmptyRect(area)) return;
  Record(area);
  // Each BeginUse needs its EndUse, also when drawing throws; the exception is then passed on.
  mWrapper->BeginUse(&mDC);
  try {
    // The slm:: is needed because the member of the same name hides the free function. The text
    // position stays the same for each run and only the clip changes, so the pieces join up.
    ForEachPaintRun(area, [&](const TRect& run) { slm::DrawTextElement(e, at.X, at.Y, run, mDC); });
  } catch (...) {
    mWrapper->EndUse();
    throw;
  }
  mWrapper->EndUse();
}

void TWinSurface::DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) {
  if (!image || !mBitmap) return;
  const TPoint at{x + Origin.X, y + Origin.Y};
  TRect area = IntersectRects(TRect{at.X, at.Y, at.X + image->Width(), at.Y + image->Height()},
                              OffsetRectBy(clip, Origin.X, Origin.Y));
  if (IsEmptyRect(area)) return;
  Record(area);
  TPixelFormat* format = image->PixelFormat();
  const bool alpha = format && format->HasAlpha();
  TSysBitmap* source = GetImageSysBitmap(image, true, true);
  if (!source) return;
  // Asked of the converted bitmap and not of the image, because the converted one supplies the
  // pixels to blend.
  const bool premultiplied = alpha && source->PixelFormat()->Premultiplied();
  ForEachPaintRun(area, [&](const TRect& run) {
    // Where the run starts inside the picture: with the image at x 10, a run from 16 reads from
    // column 6.
    const TPoint from{run.Left - at.X, run.Top - at.Y};
    if (!alpha) mView->CopyRect(run, source, from);
    else if (premultiplied) BlendPremultipliedOnto24(mView, source, run, from);
    else BlendBitmap32Onto24(mView, source, run, from);
  });
}

// corners holds the places of the picture's top-left, top-right and bottom-left corners; the
// fourth follows from them.
void TWinSurface::DrawTransformed(TImage* image, const TPoint corners[3], bool smooth, const TRect& clip) {
  if (!image || !mBitmap || image->Width() <= 0 || image->Height() <= 0) return;
  const float w = static_cast<float>(image->Width()), h = static_cast<float>(image->Height());
  const TFloatPoint origin{static_cast<float>(corners[0].X + Origin.X), static_cast<float>(corners[0].Y + Origin.Y)};
  // The axes are the target step for one source pixel: a picture 100 wide stretched from x 0 to
  // 200 gives axisX.X = 2.
  const TFloatPoint axisX{(corners[1].X - corners[0].X) / w, (corners[1].Y - corners[0].Y) / w};
  const TFloatPoint axisY{(corners[2].X - corners[0].X) / h, (corners[2].Y - corners[0].Y) / h};
  TAffineQuad quad;
  if (!InitAffineQuad(quad, image->Width(), image->Height(), origin, axisX, axisY)) return;
  TRect area = IntersectRects(quad.Bounds, OffsetRectBy(clip, Origin.X, Origin.Y));
  if (IsEmptyRect(area)) return;
  Record(area);
  // The kernels blend by the picture's own alpha; an opaque copy would turn clear parts black.
  TSysBitmap* source = GetImageSysBitmap(image, true, true);
  if (!source) return;
  ForEachPaintRun(area, [&](const TRect& run) {
    if (smooth) DrawAffineBilinear24(quad, mView, source, 255, run);
    else DrawAffineNearest24(quad, mView, source, 255, run);
  });
}

bool TWinSurface::PaintRects(HWND window, int32_t x, const TRectList& list, int32_t y) {
  if (!mBitmap || list.Count == 0) return false;
  std::vector<TRect> rects;
  for (int32_t i = 0; i < list.Count; ++i) rects.push_back(OffsetRectBy(list.Items[static_cast<size_t>(i)], x, y));
  platform::TPixelRows pixels;
  pixels.Rows = mRows.data();
  // The surface's size, not the bitmap's, so the spare pixels of a larger bitmap are not shown.
  pixels.Width = mWidth;
  pixels.Height = mHeight;
  return platform::PresentWindowPixels(window, pixels, rects);
}

void TWinSurface::CopyTo(TDirectBitmap* target, int32_t x, int32_t y) {
  if (!target || !mBitmap) return;
  for (int32_t ty = 0; ty < target->Height(); ++ty) {
    const int32_t sy = y + ty;
    for (int32_t tx = 0; tx < target->Width(); ++tx) {
      const int32_t sx = x + tx;
      // Points outside the surface become opaque black; PixelAt alone would give 0 there, which is
      // fully transparent.
      TArgbColor c = (sx >= 0 && sy >= 0 && sx < mWidth && sy < mHeight) ? PixelAt(sx, sy) : 0xFF000000u;
      if (target->PixelFormat()->BytesPerPixel() == 4) target->Row32(ty)[tx] = c;
      else target->Row24(ty)[tx] = Color32ToRGB24(c);
    }
  }
}

TArgbColor TWinSurface::PixelAt(int32_t x, int32_t y) const {
  if (!mBitmap || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
  return RGB24ToColor32(255, mBitmap->Row24(y)[x]);
}

}  // namespace slm
