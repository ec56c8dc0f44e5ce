// Cutting polygons along a grid: a closed polygon is split at the column and row boundaries, the
// pieces land in the cells they fall into, and the third value of a vertex (opacity or brightness)
// is interpolated linearly wherever an edge is cut. What lies outside the grid is dropped.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

// x, y and the value carried along (opacity or brightness).
struct TTriVertex {
  float X = 0;
  float Y = 0;
  float V = 0;
  friend bool operator==(const TTriVertex&, const TTriVertex&) = default;
};

// The polygons one cell received: Vertices[0..Count), each polygon ending at Ends[i].
struct TSeparatorCell {
  std::vector<TTriVertex> Vertices = std::vector<TTriVertex>(32);
  int32_t Count = 0;
  std::vector<int32_t> Ends = std::vector<int32_t>(8);
  int32_t EndCount = 0;

  void Add(const TTriVertex& vertex);
  void AddEnd();
  void Reset() { Count = 0, EndCount = 0; }
};

// Cuts along x (or, for the rows of T2DSeparator, along y). Zones along the axis: 2k + 2 strictly
// inside cell k, 2k + 1 exactly on boundary k, 0 below the grid, 2 * Count + 2 above it.
class TXSeparator : public TRefObject {
 public:
  // count + 1 boundaries in rising order; at least one cell.
  TXSeparator(const float* bounds, int32_t count, bool alongY = false);
  // Cuts the closed polygon vertices[first..last] and appends the pieces to the cells.
  void AddPolygon(const TTriVertex* vertices, int32_t first, int32_t last);
  // Every cell whose vertex count grew since its last end records a new end.
  void CloseEnds();
  void Reset();

  int32_t Count = 0;
  std::vector<float> Bounds;  // -3.4e38, the boundaries, +3.4e38
  std::vector<TSeparatorCell> Cells;

 protected:
  ~TXSeparator() override = default;

 private:
  float Axis(const TTriVertex& v) const { return mAlongY ? v.Y : v.X; }
  int32_t ZoneOf(float coordinate);
  void Emit(const TTriVertex& vertex, int32_t zone, bool closing);
  void AddToZone(const TTriVertex& vertex, int32_t zone);

  bool mAlongY;
  int32_t mCurrent = 0;  // index into Bounds of the cell the last vertex fell into
  TTriVertex mPrevious;
  int32_t mPreviousZone = 0;
  int32_t mEmitted = 0;
};

// Cuts along y into row strips, then each strip's piece along x into the columns.
class T2DSeparator : public TXSeparator {
 public:
  T2DSeparator(const float* columnBounds, int32_t columns, const float* rowBounds, int32_t rows);
  void AddPolygon(const TTriVertex* vertices, int32_t first, int32_t last);
  // The cell of one column and row.
  TSeparatorCell& Cell(int32_t column, int32_t row) { return RowSeparators[row]->Cells[column]; }
  // Empties every cell.
  void ResetAll();

  std::vector<TRef<TXSeparator>> RowSeparators;
  int32_t Columns = 0;
  int32_t Rows = 0;

 protected:
  ~T2DSeparator() override = default;
};

// Keeps the part of a convex polygon where nx * x + ny * y >= offset, the value interpolated along
// cut edges; the result may be empty.
std::vector<TTriVertex> ClipToHalfPlane(const std::vector<TTriVertex>& polygon, double nx, double ny, double offset);

}  // namespace slm
