// Segment tests of the slide view's rubber band and the side midpoints of object outlines.
#pragma once
#include <cstdint>

#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

// The crossing of the lines p + t * r and q + u * s; false (t and u untouched) when the lines are
// parallel (their cross product is exactly 0).
bool LineIntersectParams(const TFloatPoint& p, const TFloatPoint& r, const TFloatPoint& q, const TFloatPoint& s,
                         double& t, double& u);
// Whether the segments p1-p2 and q1-q2 cross, ends included.
bool SegmentsIntersect(const TFloatPoint& p1, const TFloatPoint& p2, const TFloatPoint& q1, const TFloatPoint& q2);
// For a four-corner outline held in eight places (lastIndex 7): places 4..7 become the midpoints
// of the sides 0-1, 1-2, 2-3 and 3-0. Another lastIndex is an assertion ("In function FillAllSides").
void FillAllSides(TFloatPoint* points, int32_t lastIndex);
void FillAllSides(TVec3* points, int32_t lastIndex);

}  // namespace slm
