// Placement of a box at one of eight compass directions of a frame, or at its centre: the show's
// logo and navigation bar, text comments and the converters of older projects place by it.
//
// Positions and anchors are points in percent of a half frame (or box): -100 is the left or top
// edge, 100 the right or bottom edge.
#pragma once
#include <cstdint>

#include "imaging/geometry/kvFloatGeometry.h"
#include "foundation/core/kxRounding.h"
#include "platform/base/WinTypes.h"

namespace slm {

// The point of the frame (position) and of the box (anchor) for a direction (taken modulo 128):
// 0 top left, 1 top, 2 top right, 3 right, 4 bottom right, 5 bottom, 6 bottom left, 7 left; any
// other the centre. Moved inwards by distance.
void DirectionAnchor(int32_t direction, float distance, TFloatPoint& position, TFloatPoint& anchor);
// The box of width x height whose anchor lies on the frame's position (halves round to even).
void PlaceBox(const TFloatPoint& position, const TFloatPoint& anchor, const TRect& frame, int32_t height, int32_t width,
              TRect& box);

}  // namespace slm
