/*
 * Turns points of an outline into directions and brings angles in degrees into fixed ranges.
 * NormalSector builds on the rest: it takes a direction from CornerBisector or from a turned side,
 * measures it with AngleOfPoints and offsets it with NormalizeAngleSum. The functions keep no
 * state.
 */
#include "editor/objecteditor/geometry/kvAngleUtils.h"

#include <cmath>
#include <numbers>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

// x brought into 0 <= x < 360.
double Wrap360(double x) {
  // fmod keeps the sign of x: -450 becomes -90, and the next line makes it 270.
  x = std::fmod(x, 360.0);
  if (x < 0) x += 360.0;
  // fmod of a tiny negative value can round up to exactly 360.
  return x >= 360.0 ? 0.0 : x;
}

}  // namespace

// For (0, 0) to (0, -5) the second form applies: 90 - 180 = -90, wrapped to 270.
double AngleOfPoints(const TFloatPoint& from, const TFloatPoint& to) {
  const double dx = static_cast<double>(to.X) - from.X;
  const double dy = static_cast<double>(to.Y) - from.Y;
  // Each form divides by the larger component, so steep and flat segments keep their precision.
  const double a = std::fabs(dx) > std::fabs(dy) ? std::atan2(dy, dx) * kDegreesPerRadian
                                                 : 90.0 - std::atan2(dx, dy) * kDegreesPerRadian;
  return Wrap360(a);
}

// At most one turn is corrected, so a - b must lie within -540 .. 540, as it does for two angles
// of 0 .. 360. 350 and 10 give 340, then -20; exactly 180 and -180 both stay.
double AngleDifference(double a, double b) {
  double d = a - b;
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

double NormalizeAngleSum(double a, double b) {
  SLM_ASSERT(b >= 0 && b < 360, "Incorrect Angle Value");
  a = std::fmod(a, 360.0);
  if (a > 180) a -= 360;
  if (a < -180) a += 360;
  return Wrap360(b + a);
}

TFloatPoint CornerBisector(const TFloatPoint* points, int32_t lastIndex, int32_t i) {
  SLM_ASSERT(lastIndex >= 2, "Not Enaugh Points");
  SLM_ASSERT(i >= 0 && i <= lastIndex, "Incorrect Angle Index");
  const int32_t count = lastIndex + 1;
  const TFloatPoint& p = points[i];
  // Adding count keeps the remainder from going negative: with 4 points, i = 0 gives 3.
  const TFloatPoint& prev = points[(i + count - 1) % count];
  const TFloatPoint& next = points[(i + 1) % count];
  const TFloatPoint u{prev.X - p.X, prev.Y - p.Y};
  const TFloatPoint v{next.X - p.X, next.Y - p.Y};
  const float lu = FloatPointLength(u);
  const float lv = FloatPointLength(v);
  // Each vector is scaled by the other's length, which makes both equally long without a division.
  // (3, 0) and (0, 4) become (12, 0) and (0, 12), so d is (12, 12) and not of unit length.
  const TFloatPoint d{u.X * lv + v.X * lu, u.Y * lv + v.Y * lu};
  if (d.X == 0 && d.Y == 0) return RotateFloatPointPlus90(v);
  return d;
}

int32_t NormalSector(const TFloatPoint* points, int32_t lastIndex, int32_t k) {
  SLM_ASSERT(lastIndex >= 2, "Not Enough Points");
  SLM_ASSERT(k >= 0 && k <= 7, "Incorrect Index");
  // The handles belong to the four corners even when the side midpoints follow them in the list.
  const int32_t cornerLast = lastIndex < 3 ? lastIndex : 3;
  const int32_t corner = k / 2;
  SLM_ASSERT(corner <= cornerLast, "Incorrect Index");
  TFloatPoint direction;
  if (k % 2 == 0) {
    direction = CornerBisector(points, cornerLast, corner);
  } else {
    const TFloatPoint& a = points[corner];
    const TFloatPoint& b = points[(corner + 1) % (cornerLast + 1)];
    direction = RotateFloatPointPlus90(TFloatPoint{b.X - a.X, b.Y - a.Y});
  }
  const double a = NormalizeAngleSum(158, AngleOfPoints(TFloatPoint{}, direction));
  // For the square (0, 0), (10, 0), (10, 10), (0, 10), handle 0 has direction (100, 100), so 45
  // degrees; 158 + 45 = 203 falls in sector 4. Handle 4 has 225, giving 383, wrapped to 23, sector
  // 0.
  return static_cast<int32_t>(std::trunc(a)) / 45;
}

}  // namespace slm
