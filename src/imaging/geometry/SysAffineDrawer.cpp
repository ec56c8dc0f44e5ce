/*
 * Cuts the target area covered by a mapped source into blocks and hands them to drawing routines
 * by kind. SetSource, SetMapping and Draw run in that order: a new source clears the blocks, and
 * SetMapping rebuilds them. For this it calls Prepare, which supplies the routines and the inner
 * and opaque rectangles, then finds the blocks that the mapped outline touches in each band of
 * rows and marks them as border. MarkInterior then raises the kind of blocks lying wholly inside
 * those rectangles. Draw walks the stored blocks and leaves the classification alone.
 */
#include "imaging/geometry/SysAffineDrawer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

// How an edge of the mapped rectangle meets a band of rows.
struct TEdgeHit {
  bool Meets = false;
  double Lo = 0;
  double Hi = 0;
  int Side = 0;  // 1 right side (runs down), -1 left side (runs up), 0 horizontal
};

// Gives the x range that the edge p-q covers between top and bottom. The edge from (0, 0) to (32,
// 16) has slope 2, so the band 4..8 yields 8..16. The range is cut to the edge's own extent,
// because the slope would otherwise extend it past the end points.
TEdgeHit TestEdge(const TFloatPoint& p, const TFloatPoint& q, double top, double bottom) {
  TEdgeHit hit;
  if ((p.Y > bottom && q.Y > bottom) || (p.Y < top && q.Y < top)) return hit;
  const double minX = std::min(p.X, q.X), maxX = std::max(p.X, q.X);
  if (p.X != q.X && p.Y != q.Y) {
    const double slope = (double(q.X) - p.X) / (double(q.Y) - p.Y);
    const double xt = p.X + (top - p.Y) * slope;
    const double xb = p.X + (bottom - p.Y) * slope;
    hit.Lo = std::max(std::min(xt, xb), minX);
    hit.Hi = std::min(std::max(xt, xb), maxX);
    if (hit.Lo > hit.Hi) return hit;
  } else {
    // Strict comparisons: a horizontal edge lying exactly on a band limit does not meet the band,
    // so it does not stop MarkInterior from using the blocks there.
    if (!(std::min(p.Y, q.Y) < bottom && std::max(p.Y, q.Y) > top)) return hit;
    hit.Lo = minX;
    hit.Hi = maxX;
  }
  hit.Meets = true;
  // The meaning of the sides depends on the corner order of MapCorners, clockwise from the top
  // left: with y growing downwards, the right side is then walked down and the left side up.
  hit.Side = q.Y > p.Y ? 1 : (q.Y < p.Y ? -1 : 0);
  return hit;
}

// The rectangle's corners (left, top), (right, top), (right, bottom), (left, bottom), each taken at
// (x + 0.5, y + 0.5), mapped to the target.
void MapCorners(const TAffineFrame2D& frame, const TRect& r, TFloatPoint (&corners)[4]) {
  const float l = static_cast<float>(r.Left) + 0.5f, t = static_cast<float>(r.Top) + 0.5f;
  const float rr = static_cast<float>(r.Right) + 0.5f, b = static_cast<float>(r.Bottom) + 0.5f;
  corners[0] = AffineFrame2DToWorld(frame, {l, t});
  corners[1] = AffineFrame2DToWorld(frame, {rr, t});
  corners[2] = AffineFrame2DToWorld(frame, {rr, b});
  corners[3] = AffineFrame2DToWorld(frame, {l, b});
}

// Converting a double outside the range of int32_t is undefined, so such values are limited first.
// The negated test also sends NaN to the minimum.
int32_t ClampToInt(double value) {
  if (!(value > -2147483648.0)) return std::numeric_limits<int32_t>::min();
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

bool IsEmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

}  // namespace

// Block sizes are raised to at least 1 because they serve as divisors for bands and columns.
TAffineDrawer::TAffineDrawer(int32_t blockWidth, int32_t blockHeight)
    : mBlockWidth(std::max(blockWidth, 1)),
      mBlockHeight(std::max(blockHeight, 1)),
      mInvBlockWidth(1.0f / static_cast<float>(std::max(blockWidth, 1))) {}

void TAffineDrawer::Dispose() {
  ClearBlocks();
  TRefObject::Dispose();
}

void TAffineDrawer::ClearBlocks() {
  mLines.clear();
  mFirstLine = 0;
  mTargetBounds = TRect{};
}

// Existing blocks keep their kinds; the routines are replaced, so the next Draw uses the new
// opacity without another SetMapping.
void TAffineDrawer::SetOpacity(int32_t value) {
  mOpacity = std::clamp(value, 0, 255);
  Prepare();
}

void TAffineDrawer::SetMapping(const TRect& targetRect, const TFloatPoint& origin, const TFloatPoint& axisX,
                               const TFloatPoint& axisY) {
  SLM_ASSERT(targetRect.Left >= 0 && targetRect.Top >= 0, "Assertion failure");
  // Clearing first means that each early return below leaves no blocks, and Draw then does
  // nothing.
  ClearBlocks();
  // The frame and the steps are kept while the mapping is the same, and so is the verdict that it
  // is degenerate.
  if (!mFrameSet || !(origin == mFrame.Origin) || !(axisX == mFrame.AxisX) || !(axisY == mFrame.AxisY)) {
    mFrameSet = true;
    mFrameValid = InitAffineFrame2D(mFrame, origin, axisX, axisY);
    if (mFrameValid) {
      // The origin maps to local (0, 0), so the local position of its right neighbour is the step
      // itself. Enlarging by two gives a step of 0.5, stored as 32768.
      mStepRight = PointToFixed(AffineFrame2DToLocal(mFrame, {origin.X + 1.0f, origin.Y}));
      mStepDown = PointToFixed(AffineFrame2DToLocal(mFrame, {origin.X, origin.Y + 1.0f}));
    }
  }
  // Prepare has to run before the marking at the end, which reads the rectangles it sets.
  if (!mFrameValid || !Prepare()) return;

  TFloatPoint corners[4];
  MapCorners(mFrame, mSourceRect, corners);
  double minX = corners[0].X, maxX = minX, minY = corners[0].Y, maxY = minY;
  for (const TFloatPoint& c : corners) {
    minX = std::min<double>(minX, c.X);
    maxX = std::max<double>(maxX, c.X);
    minY = std::min<double>(minY, c.Y);
    maxY = std::max<double>(maxY, c.Y);
  }
  mTargetBounds = TRect{std::max(ClampToInt(std::floor(minX)), targetRect.Left),
                        std::max(ClampToInt(std::floor(minY)), targetRect.Top),
                        std::min(ClampToInt(std::ceil(maxX)), targetRect.Right),
                        std::min(ClampToInt(std::ceil(maxY)), targetRect.Bottom)};
  if (IsEmptyRect(mTargetBounds)) {
    mTargetBounds = TRect{};
    return;
  }

  const int32_t bw = mBlockWidth, bh = mBlockHeight;
  // Integer division rounds down here because the bounds are never negative. With 16-row bands,
  // rows 10 to 49 give bands 0 to 3.
  const int32_t firstBand = mTargetBounds.Top / bh;
  const int32_t lastBand = (mTargetBounds.Bottom - 1) / bh;
  mFirstLine = firstBand;
  mLines.resize(static_cast<size_t>(lastBand - firstBand + 1));
  for (int32_t band = firstBand; band <= lastBand; ++band) {
    TMarkerLine& line = mLines[static_cast<size_t>(band - firstBand)];
    const double top = double(band) * bh;
    const double bottom = top + bh;
    bool any = false;
    double lo = 0, hi = 0;
    for (int i = 0; i < 4; ++i) {
      const TEdgeHit hit = TestEdge(corners[i], corners[(i + 1) % 4], top, bottom);
      if (!hit.Meets) continue;
      // The band's extent is the union of the ranges of the edges meeting it.
      lo = any ? std::min(lo, hit.Lo) : hit.Lo;
      hi = any ? std::max(hi, hit.Hi) : hit.Hi;
      any = true;
    }
    if (!any) continue;
    lo = std::max<double>(lo, targetRect.Left);
    hi = std::min<double>(hi, targetRect.Right);
    if (lo > hi) continue;
    // With blocks 16 wide, lo = 20 and hi = 50 give floor(1.25) = 1 and ceil(3.125) - 1 = 3, so
    // columns 1 to 3.
    const int32_t firstColumn = ClampToInt(std::floor(lo * mInvBlockWidth));
    const int32_t lastColumn = ClampToInt(std::ceil(hi * mInvBlockWidth)) - 1;
    if (lastColumn < firstColumn) continue;
    line.FirstBlock = firstColumn;
    line.Count = lastColumn - firstColumn + 1;
    line.Blocks.resize(static_cast<size_t>(line.Count));
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
      TMarkers& block = line.Blocks[static_cast<size_t>(c - firstColumn)];
      block.Target = TRect{std::max(c * bw, mTargetBounds.Left), std::max(band * bh, mTargetBounds.Top),
                           std::min(c * bw + bw, mTargetBounds.Right), std::min(band * bh + bh, mTargetBounds.Bottom)};
      // The column range was clipped to the target rectangle, not to the tighter bounds, so a
      // block can end up with no pixels.
      if (IsEmptyRect(block.Target)) {
        block.Kind = kBlockNone;
        continue;
      }
      // The mapping is applied to the pixel centre, and taking 0.5 off again makes whole source
      // numbers fall on pixel centres, as the sampling expects. Unscaled and unshifted, pixel 5
      // goes through 5.5 and back to 5.
      const TFloatPoint local = AffineFrame2DToLocal(
          mFrame, {static_cast<float>(block.Target.Left) + 0.5f, static_cast<float>(block.Target.Top) + 0.5f});
      block.Source = TFloatPoint{local.X - 0.5f, local.Y - 0.5f};
      block.SourceFixed = PointToFixed(block.Source);
      block.Kind = kBlockBorder;
    }
  }
  // Opaque marking comes second because it overwrites the interior kind; in the other order opaque
  // blocks would be turned back into interior ones.
  if (!IsEmptyRect(mInnerRect)) MarkInterior(mInnerRect, kBlockInterior);
  if (!IsEmptyRect(mOpaqueRect)) MarkInterior(mOpaqueRect, kBlockOpaque);
}

// Narrows each band to the x range that lies inside the mapped rectangle over the band's full
// height, then raises the kind of the blocks wholly within it.
void TAffineDrawer::MarkInterior(const TRect& rect, uint8_t kind) {
  TFloatPoint corners[4];
  MapCorners(mFrame, rect, corners);
  for (size_t n = 0; n < mLines.size(); ++n) {
    TMarkerLine& line = mLines[n];
    if (line.Count == 0) continue;
    const double top = double(mFirstLine + static_cast<int32_t>(n)) * mBlockHeight;
    const double bottom = top + mBlockHeight;
    double left = -2147483648.0, right = 2147483648.0;
    bool metLeft = false, metRight = false, horizontal = false;
    for (int i = 0; i < 4; ++i) {
      const TEdgeHit hit = TestEdge(corners[i], corners[(i + 1) % 4], top, bottom);
      if (!hit.Meets) continue;
      if (hit.Side == 0) {
        horizontal = true;
        break;
      }
      if (hit.Side < 0) {
        // The left limit is the rightmost point of the left side within the band, and the right
        // limit the leftmost point of the right side, so a slanted edge cannot cut through a
        // chosen block.
        left = std::max(left, hit.Hi);
        metLeft = true;
      } else {
        right = std::min(right, hit.Lo);
        metRight = true;
      }
    }
    // The mapped top or bottom edge runs through this band, so no block spans it wholly inside.
    if (horizontal) continue;
    // Exact arithmetic always meets both sides; float rounding at a vertex might not. The band then
    // keeps its border blocks, which test every pixel.
    if (metLeft != metRight) {
      SLM_REPORT_FAILURE("INTERNAL ERROR: invalid flags combination");
      continue;
    }
    // Neither side met means that the band lies beyond the rectangle. A mirroring mapping swaps
    // the sides, so left is not below right and its blocks stay border blocks.
    if (!metLeft || !(left < right)) continue;
    // Rounds inwards: with blocks 16 wide, left = 20 and right = 100 give columns 2 to 5, pixels
    // 32 to 95.
    const int64_t from = static_cast<int64_t>(std::ceil(left / mBlockWidth));
    const int64_t to = static_cast<int64_t>(std::floor(right / mBlockWidth));
    for (int32_t k = 0; k < line.Count; ++k) {
      TMarkers& block = line.Blocks[static_cast<size_t>(k)];
      const int64_t c = int64_t{line.FirstBlock} + k;
      if (block.Kind == kBlockNone || c < from || c >= to) continue;
      if (BlockStaysInside(block)) block.Kind = kind;
    }
  }
}

// The walk is linear, so its extremes lie at the block's four corner pixels, and testing those
// covers the rest. It uses the same fixed-point steps as the drawing, in 64 bits so that nothing
// wraps.
bool TAffineDrawer::BlockStaysInside(const TMarkers& block) const {
  const int64_t dx = block.Target.Right - block.Target.Left - 1;
  const int64_t dy = block.Target.Bottom - block.Target.Top - 1;
  // The last position whose right neighbour still exists: width 10 allows index 8 plus any
  // fraction. For width 1 the limit is -1, so no block passes.
  const int64_t maxU = int64_t{mSourceWidth - 2} << 16 | 0xFFFF;
  const int64_t maxV = int64_t{mSourceHeight - 2} << 16 | 0xFFFF;
  for (int corner = 0; corner < 4; ++corner) {
    const int64_t i = (corner & 1) ? dx : 0;
    const int64_t j = (corner & 2) ? dy : 0;
    const int64_t u = block.SourceFixed.X + i * mStepRight.X + j * mStepDown.X;
    const int64_t v = block.SourceFixed.Y + i * mStepRight.Y + j * mStepDown.Y;
    if (u < 0 || v < 0 || u > maxU || v > maxV || u > INT32_MAX || v > INT32_MAX) return false;
  }
  return true;
}

void TAffineDrawer::Draw(TSysBitmap* target) {
  // Comes before the assertions, so a drawer without blocks accepts any target, even null.
  if (mLines.empty()) return;
  SLM_ASSERT(target != nullptr && target->Width() >= mTargetBounds.Right && target->Height() >= mTargetBounds.Bottom,
             "Assertion failure");
  SLM_ASSERT(target->BytesPerPixel() == 3, "Unsupported PixelFormat");
  for (const TMarkerLine& line : mLines) {
    for (const TMarkers& block : line.Blocks) {
      if (block.Kind == kBlockNone) continue;
      SLM_ASSERT(block.Kind <= kBlockOpaque, "Assertion failure");
      TBlockRoutine routine = mRoutines[block.Kind - 1];
      if (routine != nullptr) routine(*this, target, block);
    }
  }
}

// --- TImageDrawer -------------------------------------------------------------------------------

void TImageDrawer::Dispose() {
  // An owned bitmap is freed, a borrowed one merely forgotten.
  if (mOwnsSource) FreeAndNil(mSource);
  mSource = nullptr;
  TAffineDrawer::Dispose();
}

bool TImageDrawer::SetSource(TSysBitmap* bitmap, bool owns) {
  if (bitmap != nullptr)
    SLM_ASSERT(bitmap->PixelFormat() == FormatR8G8B8 || bitmap->PixelFormat() == FormatA8R8G8B8,
               "Unsupported PixelFormat");
  // Passing the present bitmap again keeps it alive and changes just the ownership.
  if (mOwnsSource && mSource != bitmap) slm::Free(mSource);
  // The stored blocks depend on the source size, so SetMapping has to be called again before
  // drawing.
  ClearBlocks();
  mSource = bitmap;
  mOwnsSource = owns;
  mSourceWidth = bitmap != nullptr ? bitmap->Width() : 0;
  mSourceHeight = bitmap != nullptr ? bitmap->Height() : 0;
  mSourceRect = TRect{0, 0, mSourceWidth, mSourceHeight};
  return Prepare();
}

}  // namespace slm
