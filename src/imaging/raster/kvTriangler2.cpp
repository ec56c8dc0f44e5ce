/*
 * Collects polygon pieces per grid cell and computes the slopes along which their edges are cut.
 * Vertices are appended one by one and CloseCellPolygon then records where the polygon ends; the
 * counters, not the vector sizes, tell how much is in use.
 */
#include "imaging/raster/kvTriangler2.h"

#include <cstddef>

namespace slm {

namespace {

// 1 / d; 0 for a zero step.
double InverseStep(double d) { return d != 0 ? 1.0 / d : 0.0; }

}  // namespace

int32_t AddCellVertex(TCell& cell, const TVec3& vertex) {
  if (cell.VertexCount >= static_cast<int32_t>(cell.Vertices.size())) {
    std::size_t capacity = cell.Vertices.size();
    while (capacity <= static_cast<std::size_t>(cell.VertexCount)) capacity = capacity == 0 ? 32 : capacity * 2;
    // Doubling from 32 keeps appends cheap: the 33rd vertex grows the array to 64.
    cell.Vertices.resize(capacity);
  }
  const int32_t index = cell.VertexCount++;
  cell.Vertices[static_cast<std::size_t>(index)] = vertex;
  return index * 3;
}

void CloseCellPolygon(TCell& cell) {
  // The previous end is where the open polygon starts; without the test below, a second close
  // would record an empty polygon.
  const int32_t last = cell.EndCount > 0 ? cell.PolygonEnds[static_cast<std::size_t>(cell.EndCount - 1)] : 0;
  if (last >= cell.VertexCount) return;
  if (cell.EndCount >= static_cast<int32_t>(cell.PolygonEnds.size())) {
    std::size_t capacity = cell.PolygonEnds.size();
    while (capacity <= static_cast<std::size_t>(cell.EndCount)) capacity = capacity == 0 ? 8 : capacity * 2;
    cell.PolygonEnds.resize(capacity);
  }
  cell.PolygonEnds[static_cast<std::size_t>(cell.EndCount++)] = cell.VertexCount;
}

void EdgeSlopesAlongX(const TVec3& a, const TVec3& b, TVec3& start, double& slopeY, double& slopeZ) {
  start = a;
  // Equal x gives k = 0, so both slopes become 0 instead of infinite.
  const double k = InverseStep(static_cast<double>(b.X) - static_cast<double>(a.X));
  slopeY = (static_cast<double>(b.Y) - static_cast<double>(a.Y)) * k;
  slopeZ = (static_cast<double>(b.Z) - static_cast<double>(a.Z)) * k;
}

void EdgeSlopesAlongY(const TVec3& a, const TVec3& b, TVec3& start, double& slopeX, double& slopeZ) {
  start = a;
  const double k = InverseStep(static_cast<double>(b.Y) - static_cast<double>(a.Y));
  slopeX = (static_cast<double>(b.X) - static_cast<double>(a.X)) * k;
  slopeZ = (static_cast<double>(b.Z) - static_cast<double>(a.Z)) * k;
}

}  // namespace slm
