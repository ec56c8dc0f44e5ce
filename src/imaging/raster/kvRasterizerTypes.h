// The path record every vector shape is kept in (glyph outlines included), the 3 x 3 matrix that
// places paths, and a few path builders.
//
// A path is a flat list of points, each tagged with a command. The points that complete a curve
// (the end of a quadratic; the second control point and the end of a cubic) belong to it whatever
// their own command. Our producers write 3, 2, 1 for the three points of a cubic and 2, 1 for the
// two of a quadratic (the command counts the points left in the segment); glyph outlines carry the
// segment's command on every point. A sub-path is always painted as a closed polygon. Coordinates
// are in the path's own units, y growing downwards.
#pragma once
#include <cstdint>
#include <vector>

#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

constexpr int32_t kPathMoveTo = 0;     // starts a sub-path at the point
constexpr int32_t kPathLineTo = 1;     // straight line from the previous point
constexpr int32_t kPathQuadratic = 2;  // control point of a quadratic; the end point follows
constexpr int32_t kPathCubic = 3;      // first control point of a cubic; two more points follow
constexpr int32_t kPathClose = 9;      // ends the sub-path; its point is unused, a move-to follows

struct TPathElement {
  float X = 0;
  float Y = 0;
  int32_t Command = 0;
  friend bool operator==(const TPathElement&, const TPathElement&) = default;
};

// Elements.size() is the capacity; Count elements are in use.
struct TPath {
  std::vector<TPathElement> Elements;
  int32_t Count = 0;
};

// Rows m0x, m1x, m2x; points are row vectors: (x, y) maps to
// (x * M[0][0] + y * M[1][0] + M[2][0], x * M[0][1] + y * M[1][1] + M[2][1]).
// The third column is carried along but not used for points.
struct TAffineMatrix {
  float M[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  friend bool operator==(const TAffineMatrix&, const TAffineMatrix&) = default;
};

// Reserves one element at the end and returns its index; a full array grows to 16, then doubles.
int32_t AddPathElement(TPath& path);
void AddPathPoint(TPath& path, int32_t command, float x, float y);
// Appends the ellipse as a move-to and four cubic arcs (13 elements).
void AddEllipseToPath(TPath& path, float cx, float cy, float rx, float ry);
// The bounding box of the first sub-path: from the first element that is not a close marker up
// to the next close marker or the end; (0, 0, 0, 0) when there is none.
TFloatRect GetPathBounds(const TPath& path);

TAffineMatrix IdentityMatrix();
TFloatPoint TransformPointByMatrix(const TAffineMatrix& matrix, const TFloatPoint& point);
TAffineMatrix TranslationMatrix(float tx, float ty);
TAffineMatrix ScaleMatrix(float sx, float sy);
// a x b: transforming by the product applies a first, then b.
TAffineMatrix MultiplyMatrix(const TAffineMatrix& a, const TAffineMatrix& b);

}  // namespace slm
