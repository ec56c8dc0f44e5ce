/*
 * Builds paths point by point, measures them and provides the small matrix algebra that places
 * them. Paths grow through AddPathElement, which hands out the next slot; AddPathPoint and
 * AddEllipseToPath fill such slots. The matrix functions return new values and leave their
 * arguments alone, so placements are composed by chaining MultiplyMatrix.
 */
#include "imaging/raster/kvRasterizerTypes.h"

#include <cstddef>

namespace slm {

// The index stays valid when the array grows, where a reference to an element would not.
int32_t AddPathElement(TPath& path) {
  if (path.Count >= static_cast<int32_t>(path.Elements.size())) {
    path.Elements.resize(path.Elements.empty() ? 16 : path.Elements.size() * 2);
  }
  return path.Count++;
}

void AddPathPoint(TPath& path, int32_t command, float x, float y) {
  const int32_t i = AddPathElement(path);
  path.Elements[static_cast<size_t>(i)] = TPathElement{x, y, command};
}

void AddEllipseToPath(TPath& path, float cx, float cy, float rx, float ry) {
  // Not the usual 0.5523: shapes drawn before must keep their exact points.
  const float k = 0.552f;
  const float kx = k * rx;
  const float ky = k * ry;
  AddPathPoint(path, kPathMoveTo, cx + rx, cy);
  const TFloatPoint arcs[4][3] = {
      {{cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry}},
      {{cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy}},
      {{cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry}},
      {{cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy}},
  };
  // The index i counts the command down 3, 2, 1 within an arc. With centre (0, 0) and both radii
  // 100 the first arc has the points (100, 55.2), (55.2, 100) and (0, 100).
  for (const auto& arc : arcs) {
    for (int32_t i = 0; i < 3; ++i) AddPathPoint(path, kPathCubic - i, arc[i].X, arc[i].Y);
  }
}

TFloatRect GetPathBounds(const TPath& path) {
  int32_t i = 0;
  while (i < path.Count && path.Elements[static_cast<size_t>(i)].Command == kPathClose) ++i;
  if (i >= path.Count) return TFloatRect{};
  const TPathElement& first = path.Elements[static_cast<size_t>(i)];
  TFloatRect r{first.X, first.Y, first.X, first.Y};
  for (; i < path.Count; ++i) {
    // Control points count too, so the box can be larger than the curve: (0, 0), (5, 10), (10, 0)
    // as a quadratic gives a bottom of 10 although the curve reaches 5.
    const TPathElement& e = path.Elements[static_cast<size_t>(i)];
    if (e.Command == kPathClose) break;
    r.Left = MinSingle(r.Left, e.X);
    r.Top = MinSingle(r.Top, e.Y);
    r.Right = MaxSingle(r.Right, e.X);
    r.Bottom = MaxSingle(r.Bottom, e.Y);
  }
  return r;
}

TAffineMatrix IdentityMatrix() {
  TAffineMatrix m;
  m.M[0][0] = m.M[1][1] = m.M[2][2] = 1;
  return m;
}

TFloatPoint TransformPointByMatrix(const TAffineMatrix& matrix, const TFloatPoint& point) {
  const auto& m = matrix.M;
  return TFloatPoint{point.X * m[0][0] + point.Y * m[1][0] + m[2][0],
                     point.X * m[0][1] + point.Y * m[1][1] + m[2][1]};
}

TAffineMatrix TranslationMatrix(float tx, float ty) {
  TAffineMatrix m = IdentityMatrix();
  m.M[2][0] = tx;
  m.M[2][1] = ty;
  return m;
}

TAffineMatrix ScaleMatrix(float sx, float sy) {
  TAffineMatrix m;
  m.M[0][0] = sx;
  m.M[1][1] = sy;
  m.M[2][2] = 1;
  return m;
}

TAffineMatrix MultiplyMatrix(const TAffineMatrix& a, const TAffineMatrix& b) {
  TAffineMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Summed in long double and rounded to float once per element.
      long double sum = 0;
      for (int k = 0; k < 3; ++k) sum += static_cast<long double>(a.M[i][k]) * b.M[k][j];
      r.M[i][j] = static_cast<float>(sum);
    }
  }
  return r;
}

}  // namespace slm
