/*
 * Keeps points in a vector whose size is the capacity, with mCount telling how many leading
 * entries are valid, and paints them as one closed path. Add notes a broken x order in Unsorted
 * for Sort to repair, while Insert and SetPoint leave the order to the caller. Draw maps points to
 * pixels through GetPixel, fills the area, strokes the line and adds the markers with a rasteriser
 * kept between draws.
 */
#include "editor/timeline/sound/kvGraphPointList.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvByteStringLists.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvRasterizerUtils.h"

namespace slm {

namespace {

// Far enough outside any tile that the level runs and the closing edges never show.
constexpr float kGraphFarOutside = 1000.0f;

int32_t RoundGraphPixel(double value) { return static_cast<int32_t>(std::lround(value)); }

}  // namespace

TGraphPointList::~TGraphPointList() = default;

void TGraphPointList::Dispose() {
  mRasterizer.Reset();
  TRefObject::Dispose();
}

void TGraphPointList::Grow() {
  const size_t capacity = Points.empty() ? 16 : Points.size() * 2;
  SLM_ASSERT(capacity > static_cast<size_t>(mCount), "TGraphPointList: capacity");
  Points.resize(capacity);
}

// The vector keeps its size, so refilling needs no new memory until the old capacity is exceeded.
void TGraphPointList::Clear() {
  mCount = 0;
  Unsorted = false;
}

void TGraphPointList::Add(int32_t x, int32_t value) {
  if (mCount == static_cast<int32_t>(Points.size())) Grow();
  if (mCount > 0 && x < Points[static_cast<size_t>(mCount - 1)].X) Unsorted = true;
  Points[static_cast<size_t>(mCount++)] = {x, value};
}

void TGraphPointList::Sort() {
  if (!Unsorted) return;
  TSortCallbacks callbacks;
  // The sorter sees only indexes: it asks for the order of two entries and has them swapped in
  // place.
  InitSortCallbacks(
      callbacks,
      [this](int32_t i, int32_t j) {
        const int32_t a = Points[static_cast<size_t>(i)].X, b = Points[static_cast<size_t>(j)].X;
        return a < b ? -1 : (a > b ? 1 : 0);
      },
      [this](int32_t i, int32_t j) { std::swap(Points[static_cast<size_t>(i)], Points[static_cast<size_t>(j)]); });
  SortWithCallbacks(callbacks, 0, mCount - 1);
  Unsorted = false;
}

bool TGraphPointList::Insert(int32_t index, int32_t x, int32_t value) {
  if (index < 0 || index > mCount) return false;
  // Growing comes before the iterator is taken, because resize may move the storage and leave the
  // iterator dangling.
  if (mCount == static_cast<int32_t>(Points.size())) Grow();
  const auto at = Points.begin() + index;
  std::move_backward(at, Points.begin() + mCount, Points.begin() + mCount + 1);
  *at = {x, value};
  ++mCount;
  return true;
}

bool TGraphPointList::Delete(int32_t index) {
  if (index < 0 || index >= mCount) return false;
  std::move(Points.begin() + index + 1, Points.begin() + mCount, Points.begin() + index);
  --mCount;
  return true;
}

bool TGraphPointList::SetPoint(int32_t index, int32_t x, int32_t value) {
  SLM_ASSERT(index >= 0 && index < mCount, "TGraphPointList.SetPoint: index");
  TGraphPoint& p = Points[static_cast<size_t>(index)];
  // False for an unchanged pair lets the caller skip its redraw.
  if (p.X == x && p.Value == value) return false;
  p = {x, value};
  return true;
}

TFloatPoint TGraphPointList::GetPixel(int32_t index, double xOffset, double baseY) const {
  if (index < 0 || index >= mCount) return {};
  const TGraphPoint& p = Points[static_cast<size_t>(index)];
  // With ScaleX 0.5 and xOffset 30, x 200 lands on pixel 70.
  return {static_cast<float>(p.X * ScaleX - xOffset), static_cast<float>(baseY - ClampValue(p.Value) * ScaleY)};
}

void TGraphPointList::Draw(TDirectBitmap* bitmap, int32_t first, int32_t last, double baseY, double xOffset) {
  if (bitmap == nullptr) return;
  first = std::max(first, 0);
  last = std::min(last, mCount - 1);
  if (last < first) return;
  if (!mRasterizer) mRasterizer = MakeRef<TRasterHelper>();

  const float bottom = static_cast<float>(bitmap->Height()) + kGraphFarOutside;
  TPath path;
  // Before the first point the path starts far left at that point's height, which gives the level
  // run; otherwise it starts at the preceding point so the slope into the range is right.
  const float x0 = first == 0 ? -kGraphFarOutside : GetPixel(first - 1, xOffset, baseY).X;
  AddPathPoint(path, kPathMoveTo, x0, bottom);
  AddPathPoint(path, kPathLineTo, x0, GetPixel(std::max(first - 1, 0), xOffset, baseY).Y);
  for (int32_t i = first; i <= last; ++i) {
    const TFloatPoint p = GetPixel(i, xOffset, baseY);
    AddPathPoint(path, kPathLineTo, p.X, p.Y);
  }
  // After the final point this index is out of range and yields (0, 0), which the next line
  // replaces with a level run to the far right.
  TFloatPoint after = GetPixel(last + 1, xOffset, baseY);
  if (last == mCount - 1) after = {static_cast<float>(bitmap->Width()) + kGraphFarOutside, GetPixel(last, xOffset, baseY).Y};
  AddPathPoint(path, kPathLineTo, after.X, after.Y);
  AddPathPoint(path, kPathLineTo, after.X, bottom);

  TRasterHelper* r = mRasterizer.Get();
  r->BeginPaint(bitmap);
  const int32_t shift = RoundGraphPixel(xOffset);
  // The clip bounds count from the graph's start, the bitmap from xOffset. The fill stays one
  // pixel inside the line's bounds: ClipLeft 100 and xOffset 60 start the fill at 41 and the line
  // at 40.
  const int32_t left = ClipLeft - shift + 1;
  const int32_t right = ClipRight > ClipLeft ? ClipRight - shift - 1 : 2147483647;
  r->ClipLeft = left;
  r->ClipRight = right;
  r->ClipTop = 0;
  r->ClipBottom = RoundGraphPixel(baseY) + 1;
  if ((FillColour >> 24) != 0) {
    r->Color = FillColour;
    r->DrawPath(path, false);
  }
  r->ClipLeft = left - 1;
  if (right != 2147483647) r->ClipRight = right + 1;
  r->Color = LineColour;
  r->StrokePath(path, true, LineWidth);

  // The clip is opened again so that markers at the edges are drawn whole.
  r->ClipLeft = 0;
  r->ClipTop = 0;
  r->ClipRight = 2147483647;
  r->ClipBottom = 2147483647;
  for (int32_t i = first; i <= last; ++i) {
    const TFloatPoint p = GetPixel(i, xOffset, baseY);
    TPath disc;
    AddEllipseToPath(disc, p.X, p.Y, PointRadius, PointRadius);
    // The marker sits at the clamped height, so only its colour shows that the value exceeds
    // MaxValue.
    r->Color = Points[static_cast<size_t>(i)].Value > MaxValue ? kOverColour : PointColour;
    r->DrawPath(disc, false);
  }
  (void)r->EndPaint();
}

}  // namespace slm
