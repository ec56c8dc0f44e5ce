// Scanline rasterizer: TOutline collects the edges of closed polygon contours in 28.4 fixed point,
// TRasterizer scan-converts them on 16 x 16 samples per pixel and hands each pixel row's covered
// columns to the outline's span callback as coverage runs (1..256, 256 = fully covered).
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

// One edge. X and Y are the 28.4 coordinates of its upper end (smaller y); Height is the end
// point's y minus the start point's y (negative for an edge drawn upwards).
struct TOutlineItem {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Height = 0;
  float InverseSlope = 0;  // change of x per unit of y, going down from the upper end
};
using TDynOutlineItemArray = std::vector<TOutlineItem>;

class TOutline;

// (outline, pixel row, first column, last column, coverage): columns first..last all have
// coverage above 0; coverage[c] is column c's. The array is cleared once the callback returns.
using TSpanCallback =
    std::function<void(TOutline* outline, int32_t row, int32_t first, int32_t last, const uint16_t* coverage)>;

// The 28.4 form of a pixel coordinate: x 16, rounded to nearest with halves to even. Out-of-range
// and NaN input is clamped (NaN gives 0), so differences of two results never overflow.
int32_t FloatToFixed28_4(float value);

class TOutline : public TRefObject {
 public:
  TOutline();

  // Forgets the edges; the arrays keep their capacity.
  void Reset();
  // Closes an open contour, then starts a new one at the point.
  void MoveTo(const TFloatPoint& point);
  // The edge from the current point to the point (horizontal edges are dropped).
  void AddPoint(const TFloatPoint& point);
  // Closes an open contour and sorts the edges by their upper y (equal y by index).
  void Finish();

  int32_t Count() const { return mCount; }
  bool Closed() const { return mClosed; }
  const TOutlineItem* Edges() const { return mEdges.data(); }
  // Edge indices in the order of Finish.
  const int32_t* Order() const { return mOrder.data(); }
  bool EvenOdd() const { return mEvenOdd; }
  void SetEvenOdd(bool value) { mEvenOdd = value; }
  const TSpanCallback& SpanCallback() const { return mSpanCallback; }
  void SetSpanCallback(TSpanCallback callback) { mSpanCallback = std::move(callback); }

 protected:
  ~TOutline() override = default;

 private:
  TDynOutlineItemArray mEdges;
  int32_t mCount = 0;
  bool mClosed = true;
  TFloatPoint mStart{};
  int32_t mCurrentX = 0;
  int32_t mCurrentY = 0;
  std::vector<int32_t> mOrder;
  bool mEvenOdd = false;
  TSpanCallback mSpanCallback;
};

class TRasterizer : public TRefObject {
 public:
  TRasterizer();

  // Calls the outline's span callback for every covered run inside columns 0..width-1 and rows
  // 0..height-1, rows top to bottom, runs left to right.
  void Render(TOutline* outline, int32_t width, int32_t height);

 protected:
  ~TRasterizer() override = default;

 private:
  struct TActiveEdge {
    int32_t Edge;
    int32_t X;
  };

  bool Crossing(int32_t x, int32_t direction);
  void AddCoverage(int32_t s, int32_t e);
  void FlushRow(int64_t y);
  void ResetState();

  TOutline* mOutline = nullptr;
  std::vector<TActiveEdge> mActive;
  int32_t mActiveCount = 0;
  int32_t mFillMask = -1;
  std::vector<uint16_t> mCoverage;
  int32_t mClipWidth = 0;
  int32_t mSpanStart = 0;
  int32_t mWinding = 0;
  int32_t mFirstDirection = 1;
  int32_t mTouchedLow = 2147483647;
  int32_t mTouchedHigh = 0;
};

}  // namespace slm
