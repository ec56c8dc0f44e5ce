// TWinSurface: the retained off-screen picture of one window, a 24-bit bitmap with a grid of
// 8 x 8-pixel dirty blocks. Every drawing primitive writes only into dirty blocks inside the dirty
// bounds, with coordinates relative to the frame being painted (the origin), and records the
// rectangle it drew into. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "imaging/geometry/kvRectUtils.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/frames/kvDrawFrames.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {

class TDirectBitmap;
class TSysBitmap;
class TWinContextWrapper;

constexpr int32_t kSurfaceBlock = 8;
// The bitmap is kept while it is larger than needed by at most this much in each direction.
constexpr int32_t kSurfaceSlack = 100;

class TWinSurface : public TDrawSurface {
 public:
  TWinSurface();
  void Dispose() override;

  // Sizes below 1 become 1. The bitmap is reallocated only when too small, or more than
  // kSurfaceSlack pixels too large, in either direction; the grid comes back clean.
  void SetSize(int32_t width, int32_t height, bool keepContent);
  // Clips to the surface; false when nothing is left, else unites it into the dirty bounds and
  // marks the blocks it touches.
  bool MarkDirty(const TRect& rect);
  bool MarkDirtyList(const TRectList& list);
  void SetDirty(bool dirty);
  // The runs of dirty blocks become DirtyRects; the grid is cleaned.
  void TakeDirtyRects();
  // Calls f for every maximal run of blocks of the value inside rect (rows top down, runs left to
  // right), clipped to rect.
  void ForEachRun(const TRect& rect, uint8_t value, const std::function<void(const TRect&)>& f) const;
  bool BlockDirty(int32_t column, int32_t row) const;

  void FillRect(const TRect& rect, TArgbColor colour) override;
  void DrawTextElement(TTextElement* element, const TPoint& point, const TRect& clip) override;
  void DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) override;
  void DrawTransformed(TImage* image, const TPoint corners[3], bool smooth, const TRect& clip) override;

  // Shows the rectangles of the list at (x + left, y + top) of the window.
  bool PaintRects(HWND window, int32_t x, const TRectList& list, int32_t y);
  // Copies the retained picture into a 24- or 32-bit bitmap (opaque), from the point (x, y).
  void CopyTo(TDirectBitmap* target, int32_t x, int32_t y);
  // The colour of a pixel (opaque ARGB); 0 outside.
  TArgbColor PixelAt(int32_t x, int32_t y) const;

  int32_t Width() const { return mWidth; }
  int32_t Height() const { return mHeight; }
  int32_t BlocksAcross() const { return mBlocksX; }
  int32_t BlocksDown() const { return mBlocksY; }
  TDirectBitmap* Bitmap() const { return mBitmap; }
  bool Dirty() const { return mDirty; }

  TRect DirtyBounds;
  TPoint Origin;
  std::function<void()> OnDirty;
  TRectList DirtyRects;
  // Where primitives record what they drew; painting frames lend their painted list.
  TRectList* Drawn = &mOwnDrawn;
  // Bitmaps reallocated so far (tests).
  int32_t Reallocations = 0;

 protected:
  ~TWinSurface() override = default;

 private:
  void Record(const TRect& rect);
  // The dirty runs inside rect and the dirty bounds.
  void ForEachPaintRun(const TRect& rect, const std::function<void(const TRect&)>& f) const;

  TDirectBitmap* mBitmap = nullptr;
  TSysBitmap* mView = nullptr;
  TWinContextWrapper* mWrapper = nullptr;
  TTextDC mDC;
  std::vector<const uint8_t*> mRows;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  int32_t mBlocksX = 0;
  int32_t mBlocksY = 0;
  std::vector<uint8_t> mGrid;
  bool mDirty = false;
  TRectList mOwnDrawn;
};

}  // namespace slm
