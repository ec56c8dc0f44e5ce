/*
 * Walks a closed polygon vertex by vertex, sorts each vertex into a zone of the axis and inserts a
 * cut vertex wherever an edge crosses a boundary, so the cells collect their pieces in outline
 * order. The two-dimensional separator runs this walk twice: first along y into its own cells,
 * used as temporary row strips, then along x through the separator of each row. Finished pieces
 * stay in the row separators until ResetAll. Ends are recorded separately from vertices, so
 * CloseEnds has to follow each polygon before the next one is added.
 */
#include "render/transitions/kvTriangler2.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr float kFarBound = 3.4e38f;

}  // namespace

// The vector's size is capacity and Count is the fill, so Reset keeps the memory for the next
// polygon. Doubling relies on the vector never being empty.
void TSeparatorCell::Add(const TTriVertex& vertex) {
  if (Count == static_cast<int32_t>(Vertices.size())) Vertices.resize(Vertices.size() * 2);
  Vertices[Count++] = vertex;
}

void TSeparatorCell::AddEnd() {
  if (EndCount == static_cast<int32_t>(Ends.size())) Ends.resize(Ends.size() * 2);
  Ends[EndCount++] = Count;
}

TXSeparator::TXSeparator(const float* bounds, int32_t count, bool alongY) : mAlongY(alongY) {
  SLM_ASSERT(count >= 1, "kvTriangler2: a separator needs at least one cell");
  Count = count;
  // The count + 1 boundaries plus two sentinels. The sentinels turn the space outside the grid
  // into ordinary intervals, index 0 below and Count + 1 above.
  Bounds.reserve(count + 3);
  Bounds.push_back(-kFarBound);
  Bounds.insert(Bounds.end(), bounds, bounds + count + 1);
  Bounds.push_back(kFarBound);
  Cells.resize(count);
}

void TXSeparator::Reset() {
  for (TSeparatorCell& cell : Cells) cell.Reset();
}

int32_t TXSeparator::ZoneOf(float coordinate) {
  // Bounds index j is the cell between Bounds[j] and Bounds[j + 1]; it starts where the last
  // vertex was, so the search costs a step per boundary crossed.
  int32_t j = mCurrent;
  const int32_t last = Count + 1;
  while (j > 0 && coordinate < Bounds[j]) --j;
  while (j < last && coordinate > Bounds[j + 1]) ++j;
  mCurrent = j;
  int32_t zone = -1;
  if (coordinate > Bounds[j] && coordinate < Bounds[j + 1])
    zone = 2 * j;
  else if (coordinate == Bounds[j + 1])
    zone = 2 * j + 1;
  else if (coordinate == Bounds[j])
    zone = 2 * j - 1;
  // Not a number, or on or beyond a sentinel.
  SLM_ASSERT(zone >= 0 && zone <= 2 * Count + 2, mAlongY ? "kvTriangler2: row zone search ran past the bounds"
                                                         : "kvTriangler2: column zone search ran past the bounds");
  return zone;
}

// An odd zone is a boundary, and its vertex belongs to the cells on both sides: zone 3 is boundary
// 1 and feeds cells 0 and 1. At the outer boundaries one side is missing, and zones 0 and 2 *
// Count + 2 match no cell, which drops outside vertices.
void TXSeparator::AddToZone(const TTriVertex& vertex, int32_t zone) {
  if (zone % 2 != 0) {
    const int32_t boundary = (zone - 1) / 2;
    if (boundary - 1 >= 0 && boundary - 1 < Count) Cells[boundary - 1].Add(vertex);
    if (boundary < Count) Cells[boundary].Add(vertex);
  } else {
    const int32_t cell = (zone - 2) / 2;
    if (cell >= 0 && cell < Count) Cells[cell].Add(vertex);
  }
}

void TXSeparator::Emit(const TTriVertex& vertex, int32_t zone, bool closing) {
  if (mEmitted > 0 && mPreviousZone != zone) {
    int32_t c = mPreviousZone;
    const int32_t d = c < zone ? 1 : -1;
    int32_t z = zone;
    // A vertex on a boundary was already given to both neighbours, so the walk starts or stops at
    // the adjacent interval instead of cutting there again. From zone 2 to zone 6 the cuts fall on
    // zones 3 and 5; from 3 to 5 there are none.
    if (c % 2 != 0) c += d;
    if (z % 2 != 0) z -= d;
    // Interpolate from the end with the smaller coordinate, so an edge shared by two polygons is
    // cut at the same points whichever way it runs.
    const bool forward = Axis(mPrevious) <= Axis(vertex);
    const TTriVertex& a = forward ? mPrevious : vertex;
    const TTriVertex& b = forward ? vertex : mPrevious;
    const float span = Axis(b) - Axis(a);
    while (c != z) {
      const int32_t boundaryZone = c + d;
      const float at = Bounds[(boundaryZone - 1) / 2 + 1];
      const float t = (at - Axis(a)) / span;
      TTriVertex cut;
      if (mAlongY) {
        cut.X = a.X + (b.X - a.X) * t;
        // The cut takes the boundary value itself rather than an interpolated one, so neighbouring
        // cells meet without rounding gaps.
        cut.Y = at;
      } else {
        cut.X = at;
        cut.Y = a.Y + (b.Y - a.Y) * t;
      }
      cut.V = a.V + (b.V - a.V) * t;
      AddToZone(cut, boundaryZone);
      c += 2 * d;
    }
  }
  if (closing) return;
  AddToZone(vertex, zone);
  mPrevious = vertex;
  mPreviousZone = zone;
  ++mEmitted;
}

void TXSeparator::AddPolygon(const TTriVertex* vertices, int32_t first, int32_t last) {
  if (last < first) return;
  mEmitted = 0;
  mCurrent = Count / 2 + 1;
  int32_t firstZone = 0;
  for (int32_t i = first; i <= last; ++i) {
    const int32_t zone = ZoneOf(Axis(vertices[i]));
    if (i == first) firstZone = zone;
    Emit(vertices[i], zone, false);
  }
  // The closing edge runs back to the first vertex and adds just its cuts, because that vertex is
  // already stored.
  Emit(vertices[first], firstZone, true);
}

void TXSeparator::CloseEnds() {
  for (TSeparatorCell& cell : Cells) {
    // Cells without new vertices get no end, so no empty polygon is recorded.
    const int32_t lastEnd = cell.EndCount > 0 ? cell.Ends[cell.EndCount - 1] : 0;
    if (cell.Count > lastEnd) cell.AddEnd();
  }
}

T2DSeparator::T2DSeparator(const float* columnBounds, int32_t columns, const float* rowBounds, int32_t rows)
    : TXSeparator(rowBounds, rows, true), Columns(columns), Rows(rows) {
  RowSeparators.reserve(rows);
  for (int32_t r = 0; r < rows; ++r) RowSeparators.push_back(MakeRef<TXSeparator>(columnBounds, columns));
}

void T2DSeparator::AddPolygon(const TTriVertex* vertices, int32_t first, int32_t last) {
  TXSeparator::AddPolygon(vertices, first, last);
  for (int32_t r = 0; r < Rows; ++r) {
    TSeparatorCell& strip = Cells[r];
    if (strip.Count == 0) continue;
    RowSeparators[r]->AddPolygon(strip.Vertices.data(), 0, strip.Count - 1);
    RowSeparators[r]->CloseEnds();
    // The strip is scratch space; left filled, its vertices would be cut again with the next
    // polygon.
    strip.Reset();
  }
}

void T2DSeparator::ResetAll() {
  Reset();
  for (auto& row : RowSeparators) row->Reset();
}

std::vector<TTriVertex> ClipToHalfPlane(const std::vector<TTriVertex>& polygon, double nx, double ny, double offset) {
  std::vector<TTriVertex> out;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const TTriVertex& a = polygon[i];
    const TTriVertex& b = polygon[(i + 1) % n];
    const double da = nx * a.X + ny * a.Y - offset, db = nx * b.X + ny * b.Y - offset;
    if (da >= 0) out.push_back(a);
    if ((da >= 0) != (db >= 0)) {
      // The distances have opposite signs here, so the divisor is not zero: da = 3 and db = -1
      // give t = 0.75.
      const double t = da / (da - db);
      out.push_back({float(a.X + (b.X - a.X) * t), float(a.Y + (b.Y - a.Y) * t), float(a.V + (b.V - a.V) * t)});
    }
  }
  if (out.size() < 3) out.clear();
  return out;
}

}  // namespace slm
