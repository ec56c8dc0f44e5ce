/*
 * Finds where lines and segments cross and fills in the side midpoints of a four-corner outline.
 * Both crossing tests rest on the cross product, computed in double from float coordinates.
 */
#include "editor/objecteditor/geometry/kvFloatUtils.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

TFloatPoint Middle(const TFloatPoint& a, const TFloatPoint& b) { return TFloatPoint{(a.X + b.X) / 2, (a.Y + b.Y) / 2}; }
TVec3 Middle(const TVec3& a, const TVec3& b) { return MidVec3(a, b); }

template <class TPointType>
void FillSides(TPointType* points, int32_t lastIndex) {
  SLM_ASSERT(lastIndex == 7, "In function FillAllSides");
  // Midpoint 4 + i lies between corners i and i + 1; for i = 3 the remainder closes the outline,
  // so point 7 lies between corners 3 and 0.
  for (int32_t i = 0; i < 4; ++i) points[4 + i] = Middle(points[i], points[(i + 1) % 4]);
}

}  // namespace

// Solves p + t * r = q + u * s; crossing with s removes u, crossing with r removes t. For p (0,
// 0), r (10, 0), q (5, -5), s (0, 10) the denominator is 100 and t = u = 0.5.
bool LineIntersectParams(const TFloatPoint& p, const TFloatPoint& r, const TFloatPoint& q, const TFloatPoint& s,
                         double& t, double& u) {
  const double denominator = Cross(r.X, r.Y, s.X, s.Y);
  // Parallel lines or a zero direction; t and u are left unwritten.
  if (denominator == 0) return false;
  const double qx = static_cast<double>(q.X) - p.X;
  const double qy = static_cast<double>(q.Y) - p.Y;
  t = Cross(qx, qy, s.X, s.Y) / denominator;
  u = Cross(qx, qy, r.X, r.Y) / denominator;
  return true;
}

bool SegmentsIntersect(const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& q1, const TFloatPoint& q2) {
  double t = 0, u = 0;
  if (!LineIntersectParams(p1, TFloatPoint{p2.X - p1.X, p2.Y - p1.Y}, q1, TFloatPoint{q2.X - q1.X, q2.Y - q1.Y}, t, u))
    return false;
  // Touching at an end point counts as crossing, since 0 and 1 are included.
  return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

void FillAllSides(TFloatPoint* points, int32_t lastIndex) { FillSides(points, lastIndex); }
void FillAllSides(TVec3* points, int32_t lastIndex) { FillSides(points, lastIndex); }

}  // namespace slm
