// Planar angles of the objects editor, in degrees on the screen (y grows downwards, so angles run
// clockwise): the direction of a segment, differences and sums brought into range, and the
// sector of a handle of a four-corner outline that picks the resize cursor.
#pragma once
#include <cstdint>

#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

// The angle of to - from from +x towards +y, 0 <= a < 360; 90 for two equal points.
double AngleOfPoints(const TFloatPoint& from, const TFloatPoint& to);
// a - b brought into -180 .. 180.
double AngleDifference(double a, double b);
// b + a brought into 0 <= x < 360, a first brought into -180 .. 180. b outside 0 <= b < 360 is
// an assertion ("Incorrect Angle Value").
double NormalizeAngleSum(double a, double b);
// The bisector at point i of the closed list points[0..lastIndex]: u * |v| + v * |u| with u and v
// the vectors to the previous and the next point; v turned by +90 degrees when that is zero.
// Fewer than 3 points and an index outside the list are assertions.
TFloatPoint CornerBisector(const TFloatPoint* points, int32_t lastIndex, int32_t i);
// 0..7: the 45-degree sector the outward normal of handle k of a four-corner outline falls in
// (even k: corner k / 2, odd k: the side from corner k / 2 to the next), turned by 158 degrees so
// that up and down, left and right share their cursor axis. Fewer than 3 points and k outside
// 0..7 are assertions.
int32_t NormalSector(const TFloatPoint* points, int32_t lastIndex, int32_t k);

}  // namespace slm
