// The cell record of the polygon separator of the transitions (which cuts polygons along a grid
// and collects the pieces per grid cell) and the small operations it uses on cells and edges.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

// The polygons of one grid cell, one after the other. Vertices.size() and PolygonEnds.size() are
// the capacities; polygon k runs from the end of polygon k - 1 (or 0) up to PolygonEnds[k].
struct TCell {
  std::vector<TVec3> Vertices;
  int32_t VertexCount = 0;
  std::vector<int32_t> PolygonEnds;
  int32_t EndCount = 0;
};

// Appends the vertex and returns three times its index: the position of its x when the vertices
// are read as one array of floats.
int32_t AddCellVertex(TCell& cell, const TVec3& vertex);
// Ends the current polygon; nothing when no vertex was added since the last end.
void CloseCellPolygon(TCell& cell);
// Slopes of the edge a -> b per unit of x (a is the point of smaller x). Zero when both points
// have the same x.
void EdgeSlopesAlongX(const TVec3& a, const TVec3& b, TVec3& start, double& slopeY, double& slopeZ);
// The same per unit of y.
void EdgeSlopesAlongY(const TVec3& a, const TVec3& b, TVec3& start, double& slopeX, double& slopeZ);

}  // namespace slm
