// The 2D geometry of a slide object inside its parent, at its current animated values: its box,
// fitted and scaled sizes, its placement frame, and the conversions between sizes or corner
// positions and the Scale and Pos values of a keyframe. Coordinates are the parent's content
// coordinates in show pixels (its top-left corner at 0, 0). Percent values are percent of the
// half size: a Pos of 100 lies half the parent's width from its centre point.
//
// Unless said otherwise, a nil object or an object without a parent answers the zero point (or
// false).
#pragma once
#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

class TSlmObject;

// A slide with a host: the host's screen size; any other object: its size. Nil: the zero point.
TFloatPoint ObjectBoxSize(TSlmObject* object);
// The box size fitted into the parent's box: FitMode None (or no parent) keeps it; text and button
// objects take the parent's height; PlaceInto fits inside, Cover covers. A box side of 0 fits to
// the zero size.
TFloatPoint FittedSize(TSlmObject* object);
// The fitted size times the current Scale.X and Scale.Y percentages.
TFloatPoint ScaledSize(TSlmObject* object);
// The Scale values that give a width and height; false when a fitted side is within 0.000001 of 0.
bool SizeToScale(TSlmObject* object, double& scaleX, double& scaleY, double width, double height);
// The scaled size in percent of the box size (an axis with an empty box gives 0).
TFloatPoint ScalePercentOfBox(TSlmObject* object);
bool PercentOfBoxToScale(TSlmObject* object, double& scaleX, double& scaleY, double percentX, double percentY);
// The frame of a parent: its origin at the parent's centre point, unit axes. False for nil.
bool ParentFrame(TSlmObject* parent, TAffineFrame2D& frame);
// The object's placement frame in the parent's coordinates (rotation, fit and scale in its axes,
// its position as origin) and the offset of its content's top-left corner from the origin, in
// object units. A FitMode, PosMode or CenterMode outside the known ones is an assertion.
bool ObjectFrame(TSlmObject* object, const TAffineFrame2D& parentFrame, TAffineFrame2D& frame, TFloatPoint& offset);
// The content's top-left corner in parent coordinates.
TFloatPoint TopLeftInParent(TSlmObject* object);
// The placement origin measured from the parent's centre point.
TFloatPoint OriginFromParentCentre(TSlmObject* object);
// The Pos values that put the content's top-left corner at a parent point.
bool PositionFromTopLeft(TSlmObject* object, const TFloatPoint& topLeft, TFloatPoint& pos);
// The Pos values that put the placement origin at the parent's centre point plus an offset.
bool PositionFromCentreOffset(TSlmObject* object, const TFloatPoint& offset, TFloatPoint& pos);
// A parent point as the object's Pos values: in parent-frame coordinates, for PosMode Percent
// times 200 over the parent size (0 on an axis whose size is 0).
TFloatPoint PointToPosition(TSlmObject* object, const TAffineFrame2D& parentFrame, const TFloatPoint& parentSize,
                            const TFloatPoint& point);

}  // namespace slm
