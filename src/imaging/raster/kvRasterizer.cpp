/*
 * Turns closed polygons into per-pixel coverage by sampling 16 sub-scanlines per pixel row.
 * TOutline quantises the points, stores the non-horizontal edges and sorts them by upper end;
 * TRasterizer::Render then walks the sub-scanlines with a list of active edges ordered by x.
 * Crossing turns edge hits into winding changes, AddCoverage adds the inside spans to a column
 * accumulator shared by the 16 sub-scanlines, and FlushRow hands the finished runs to the
 * outline's callback. The accumulator must be all zero between renders, which FlushRow and the
 * error path in Render see to.
 */
#include "imaging/raster/kvRasterizer.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr int32_t kMaxInt = 2147483647;
// Fixed-point coordinates stay within +-2^30 (2^26 pixels, the raster helper's own clamp), so the
// difference of two of them fits a 32-bit integer.
constexpr double kFixedLimit = 1073741824.0;
// Columns beyond this would overflow the 28.4 clip width.
constexpr int64_t kMaxColumns = (int64_t{1} << 27) - 1;

int32_t ClampToInt32(int64_t v) {
  if (v > kMaxInt) return kMaxInt;
  if (v < -kMaxInt) return -kMaxInt;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t FloatToFixed28_4(float value) {
  if (std::isnan(value)) return 0;
  double d = value;
  if (d > kMaxInt) d = kMaxInt;
  if (d < -kMaxInt) d = -kMaxInt;
  d *= 16.0;
  // This second clamp is the tighter one: 1e9 pixels would be 1.6e10 sixteenths and becomes 2^30.
  if (d > kFixedLimit) d = kFixedLimit;
  if (d < -kFixedLimit) d = -kFixedLimit;
  // nearbyint follows the default rounding mode: to nearest, halves to even.
  return static_cast<int32_t>(std::nearbyint(d));
}

// --- TOutline ------------------------------------------------------------------------------------

TOutline::TOutline() = default;

void TOutline::Reset() {
  mCount = 0;
  // Marked closed so that the next MoveTo adds no closing edge for the forgotten contour.
  mClosed = true;
}

void TOutline::MoveTo(const TFloatPoint& point) {
  // mStart goes through the same rounding again, so the closing edge ends exactly on the first
  // vertex and the winding returns to 0 right of the shape.
  if (!mClosed) AddPoint(mStart);
  mStart = point;
  mCurrentX = FloatToFixed28_4(point.X);
  mCurrentY = FloatToFixed28_4(point.Y);
  mClosed = false;
}

void TOutline::AddPoint(const TFloatPoint& point) {
  SLM_ASSERT(!mClosed, "TOutline.AddPoint Error: No Start Point or Closed Outline");
  const int32_t qx = FloatToFixed28_4(point.X);
  const int32_t qy = FloatToFixed28_4(point.Y);
  const int64_t height = int64_t{qy} - mCurrentY;
  if (height != 0) {
    if (mCount >= static_cast<int32_t>(mEdges.size()))
      mEdges.resize(mEdges.empty() ? 16 : mEdges.size() * 2);
    TOutlineItem& item = mEdges[static_cast<size_t>(mCount++)];
    const double dx = static_cast<double>(int64_t{qx} - mCurrentX);
    if (height < 0) {
      item.X = qx;
      item.Y = qy;
    } else {
      item.X = mCurrentX;
      item.Y = mCurrentY;
    }
    item.Height = ClampToInt32(height);
    // Both differences change sign together, so the slope holds for either direction: from (0, 32)
    // up to (16, 0) gives 16 / -32 = -0.5, and going down 32 from x 16 ends at 0.
    item.InverseSlope = static_cast<float>(dx / static_cast<double>(height));
  }
  mCurrentX = qx;
  mCurrentY = qy;
}

void TOutline::Finish() {
  if (!mClosed) AddPoint(mStart);
  if (static_cast<int32_t>(mOrder.size()) < mCount) mOrder.resize(static_cast<size_t>(mCount));
  std::iota(mOrder.begin(), mOrder.begin() + mCount, 0);
  const TOutlineItem* edges = mEdges.data();
  // std::sort is not stable; the index as second key makes the order definite.
  std::sort(mOrder.begin(), mOrder.begin() + mCount, [edges](int32_t a, int32_t b) {
    return edges[a].Y != edges[b].Y ? edges[a].Y < edges[b].Y : a < b;
  });
  mClosed = true;
}

// --- TRasterizer ---------------------------------------------------------------------------------

TRasterizer::TRasterizer() = default;

void TRasterizer::ResetState() {
  mActiveCount = 0;
  mTouchedLow = kMaxInt;
  mTouchedHigh = 0;
  mOutline = nullptr;
}

inline bool TRasterizer::Crossing(int32_t x, int32_t direction) {
  const int32_t xc = std::min(x, mClipWidth);
  if (mWinding == 0) mFirstDirection = direction;
  // Crossings left of column 0 change the winding without producing a span, because mSpanStart
  // begins at 0.
  if (xc > mSpanStart) {
    // mFirstDirection makes the product a positive count while inside, whichever way the contour
    // runs. The mask -1 keeps any non-zero count, the mask 1 keeps odd ones.
    if (((mWinding * mFirstDirection) & mFillMask) > 0) AddCoverage(mSpanStart, xc - 1);
    mSpanStart = xc;
  }
  mWinding += direction;
  return x < mClipWidth;
}

inline void TRasterizer::AddCoverage(int32_t s, int32_t e) {
  // For s = 20 and e = 50 column 1 gets 12, column 2 gets 16 and column 3 gets 3, together the 31
  // samples. Spans of one sub-scanline never overlap, so 16 sub-scanlines give a column at most
  // 256.
  const int32_t c0 = s >> 4;
  const int32_t f0 = s & 15;
  const int32_t c1 = e >> 4;
  const int32_t f1 = e & 15;
  uint16_t* cov = mCoverage.data();
  if (c0 == c1) {
    cov[c0] = static_cast<uint16_t>(cov[c0] + (f1 - f0 + 1));
  } else {
    cov[c0] = static_cast<uint16_t>(cov[c0] + (16 - f0));
    for (int32_t c = c0 + 1; c < c1; ++c) cov[c] = static_cast<uint16_t>(cov[c] + 16);
    cov[c1] = static_cast<uint16_t>(cov[c1] + (f1 + 1));
  }
  if (c0 < mTouchedLow) mTouchedLow = c0;
  if (c1 > mTouchedHigh) mTouchedHigh = c1;
}

void TRasterizer::FlushRow(int64_t y) {
  const int32_t row = static_cast<int32_t>(y / 16);
  uint16_t* cov = mCoverage.data();
  const TSpanCallback& callback = mOutline->SpanCallback();
  int32_t c = mTouchedLow;
  const int32_t high = mTouchedHigh;
  mTouchedLow = kMaxInt;
  mTouchedHigh = 0;
  while (c <= high) {
    if (cov[c] == 0) {
      ++c;
      continue;
    }
    int32_t last = c;
    while (last < high && cov[last + 1] != 0) ++last;
    callback(mOutline, row, c, last, cov);
    std::fill(cov + c, cov + last + 1, uint16_t{0});
    c = last + 1;
  }
}

void TRasterizer::Render(TOutline* outline, int32_t width, int32_t height) {
  if (outline == nullptr) return;
  outline->Finish();
  const int32_t count = outline->Count();
  if (!outline->SpanCallback() || count == 0 || width <= 0 || height <= 0) return;
  const TOutlineItem* edges = outline->Edges();
  const int32_t* order = outline->Order();

  // Nothing right of the rightmost edge can be inside: the accumulator only needs the columns
  // up to there, which keeps a huge width from allocating memory it would never use.
  int32_t maxX = 0;
  for (int32_t i = 0; i < count; ++i) {
    const TOutlineItem& e = edges[i];
    const int64_t other = e.X + static_cast<int64_t>(std::llround(static_cast<double>(std::abs(int64_t{e.Height})) *
                                                                    static_cast<double>(e.InverseSlope)));
    maxX = std::max<int32_t>({maxX, e.X, ClampToInt32(other)});
  }
  // With maxX = 100 and a wider bitmap this is 100 / 16 + 2 = 8 columns.
  const int64_t columns = std::min<int64_t>({int64_t{width}, int64_t{maxX} / 16 + 2, kMaxColumns});

  mOutline = outline;
  mFillMask = outline->EvenOdd() ? 1 : -1;
  mActiveCount = 0;
  mClipWidth = static_cast<int32_t>(columns * 16);
  if (static_cast<int64_t>(mCoverage.size()) < columns) mCoverage.resize(static_cast<size_t>(columns), 0);
  mTouchedLow = kMaxInt;
  mTouchedHigh = 0;

  try {
    const int64_t yEnd = int64_t{height} * 16;
    int32_t next = 0;
    int64_t y = std::max<int64_t>(0, edges[order[0]].Y);
    for (; y < yEnd; ++y) {
      while (next < count && edges[order[next]].Y <= y) {
        if (mActiveCount >= static_cast<int32_t>(mActive.size()))
          mActive.resize(mActive.empty() ? 16 : mActive.size() * 2);
        mActive[static_cast<size_t>(mActiveCount++)] = {order[next++], 0};
      }

      int32_t kept = 0;
      int32_t breaks = 0;
      int32_t largest = -kMaxInt - 1;
      for (int32_t i = 0; i < mActiveCount; ++i) {
        const TActiveEdge a = mActive[static_cast<size_t>(i)];
        const TOutlineItem& e = edges[a.Edge];
        const int64_t dy = y - e.Y;
        // An edge covers the sub-scanlines from Y to Y + |Height| - 1, so where one edge continues
        // another the shared vertex is not counted twice. Edges that ended above row 0 are dropped
        // here too.
        if (static_cast<uint64_t>(dy) >= static_cast<uint64_t>(std::abs(int64_t{e.Height}))) continue;
        // Sampled at the middle of the sub-scanline, hence the 0.5.
        const double offset = std::nearbyint((static_cast<double>(dy) + 0.5) * static_cast<double>(e.InverseSlope));
        const int32_t x = ClampToInt32(e.X + static_cast<int64_t>(offset));
        // The list still has the previous sub-scanline's order, so few edges tend to be out of
        // place; the number of breaks picks the sort.
        if (x < largest) ++breaks;
        else largest = x;
        mActive[static_cast<size_t>(kept++)] = {a.Edge, x};
      }
      mActiveCount = kept;

      if (mActiveCount > 0) {
        TActiveEdge* first = mActive.data();
        TActiveEdge* last = first + mActiveCount;
        if (breaks >= 5) {
          std::sort(first, last, [](const TActiveEdge& a, const TActiveEdge& b) { return a.X < b.X; });
        } else if (breaks > 0) {
          // Nearly sorted: insertion sort.
          for (TActiveEdge* p = first + 1; p < last; ++p) {
            const TActiveEdge v = *p;
            TActiveEdge* q = p;
            while (q > first && (q - 1)->X > v.X) {
              *q = *(q - 1);
              --q;
            }
            *q = v;
          }
        }
        mSpanStart = 0;
        mWinding = 0;
        for (TActiveEdge* p = first; p < last; ++p)
          if (!Crossing(p->X, edges[p->Edge].Height < 0 ? -1 : 1)) break;
      } else if (next >= count) {
        if (mTouchedLow <= mTouchedHigh) FlushRow(y);
        break;
      }

      if ((y + 1) % 16 == 0 && mTouchedLow <= mTouchedHigh) FlushRow(y);

      // Between contours nothing is active: jump to the next edge's first sub-scanline, flushing
      // the current pixel row first when the jump leaves it.
      if (mActiveCount == 0 && next < count) {
        const int64_t nextY = edges[order[next]].Y;
        if (nextY > y + 1) {
          // With y = 20 and nextY = 70, row 1 is flushed and the loop goes on at 70. With nextY =
          // 30 the row is the same, and its coverage goes on growing.
          if (nextY / 16 != y / 16 && mTouchedLow <= mTouchedHigh) FlushRow(y);
          y = nextY - 1;
        }
      }
    }
  } catch (...) {
    // The callback failed: leave the accumulator clean for the next render.
    std::fill(mCoverage.begin(), mCoverage.end(), uint16_t{0});
    ResetState();
    throw;
  }
  ResetState();
}

}  // namespace slm
