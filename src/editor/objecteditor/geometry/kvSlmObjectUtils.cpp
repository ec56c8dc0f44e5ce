/*
 * Computes where a slide object lies inside its parent and turns wanted sizes or points back into
 * Scale and Pos values. The box size feeds the fitted size, the fitted size feeds the scaled size,
 * and SizeToScale runs that chain backwards. Placement uses two frames: the parent's, with unit
 * axes, and the object's, built on it from angle, fit, scale and position. The inverse functions
 * rebuild these frames from the object's current values, so an answer holds only while those
 * values stay the same.
 */
#include "editor/objecteditor/geometry/kvSlmObjectUtils.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/core/kxExceptions.h"
#include "slide/generated/kvSlmSlideHost.h"
#include "slide/objects/kvSlmObjects4.h"

namespace slm {

namespace {

// SizeToScale divides by the fitted sides, and a side this small would turn any wanted size into a
// huge or infinite percentage.
constexpr double kMinFittedSide = 0.000001;

bool HasParent(TSlmObject* object) { return object != nullptr && object->Parent != nullptr; }

// min(p / s) per axis, 0 when a side of s is 0.
double PlaceIntoFactor(const TFloatPoint& s, const TFloatPoint& p) {
  if (s.X == 0 || s.Y == 0) return 0;
  // A 100 x 50 box in a 400 x 300 parent gives min(4, 6) = 4, so it is fitted to 400 x 200.
  return std::min(static_cast<double>(p.X) / s.X, static_cast<double>(p.Y) / s.Y);
}

// 1 / min(s / p) per axis, that is max(p / s); 0 when a side of either is 0 (the division would
// give no finite size).
double CoverFactor(const TFloatPoint& s, const TFloatPoint& p) {
  // An empty parent side must be caught here, since the maximum would otherwise still take the
  // factor of the other axis.
  if (s.X == 0 || s.Y == 0 || p.X == 0 || p.Y == 0) return 0;
  // The 100 x 50 box in a 400 x 300 parent gives max(4, 6) = 6, so it becomes 600 x 300 and
  // overlaps the parent's width.
  return std::max(static_cast<double>(p.X) / s.X, static_cast<double>(p.Y) / s.Y);
}

// The parent's centre point in its own content coordinates.
TFloatPoint CentrePoint(TSlmObject* parent) {
  const TFloatPoint size = ObjectBoxSize(parent);
  const TFloatPoint center = parent->GetCenter();
  // The factor 0.005 is half of one percent. In a parent 800 wide a Center.X of 0 gives 100 * 800
  // * 0.005 = 400, the middle, while -100 gives 0 and 100 gives 800.
  return TFloatPoint{static_cast<float>((center.X + 100.0) * size.X * 0.005),
                     static_cast<float>((center.Y + 100.0) * size.Y * 0.005)};
}

// The object frame in its parent's frame; false without a parent.
bool FrameInParent(TSlmObject* object, TAffineFrame2D& frame, TFloatPoint& offset, TAffineFrame2D& parentFrame) {
  // The order matters: ObjectFrame maps axes and position through parentFrame, so that frame has
  // to be filled first.
  if (!HasParent(object) || !ParentFrame(object->Parent, parentFrame)) return false;
  return ObjectFrame(object, parentFrame, frame, offset);
}

}  // namespace

TFloatPoint ObjectBoxSize(TSlmObject* object) {
  if (object == nullptr) return TFloatPoint{};
  // A slide is recognised by being its own slide. Without a host it falls through to its Size like
  // other objects.
  if (object->GetSlide() == object) {
    if (TSlmSlideHost* host = object->GetHost())
      return TFloatPoint{static_cast<float>(host->ScreenWidth), static_cast<float>(host->ScreenHeight)};
  }
  return object->Size;
}

TFloatPoint FittedSize(TSlmObject* object) {
  if (object == nullptr) return TFloatPoint{};
  const TFloatPoint s = ObjectBoxSize(object);
  if (object->Parent == nullptr || object->FitMode == kFitNone) return s;
  const TFloatPoint p = ObjectBoxSize(object->Parent);
  const uint8_t kind = object->Props ? object->Props->Kind : kKindNone;
  double factor = 0;
  if (kind == kKindText || kind == kKindButton) {
    // Only the heights are compared, and the width follows by the same factor. A 200 x 50 text in
    // a 400 x 300 parent gets factor 6 and becomes 1200 x 300, wider than the parent.
    factor = s.Y == 0 ? 0 : static_cast<double>(p.Y) / s.Y;
  } else if (object->FitMode == kFitCover) {
    factor = CoverFactor(s, p);
  } else {
    factor = PlaceIntoFactor(s, p);
  }
  return TFloatPoint{static_cast<float>(s.X * factor), static_cast<float>(s.Y * factor)};
}

TFloatPoint ScaledSize(TSlmObject* object) {
  if (object == nullptr) return TFloatPoint{};
  const TFloatPoint fitted = FittedSize(object);
  return TFloatPoint{static_cast<float>(fitted.X * (object->GetScaleX() / 100.0)),
                     static_cast<float>(fitted.Y * (object->GetScaleY() / 100.0))};
}

// Inverse of ScaledSize: with a fitted width of 400, a wanted width of 200 gives a scaleX of 50.
// Both results stay untouched when it returns false.
bool SizeToScale(TSlmObject* object, double& scaleX, double& scaleY, double width, double height) {
  if (object == nullptr) return false;
  const TFloatPoint fitted = FittedSize(object);
  if (std::fabs(fitted.X) <= kMinFittedSide || std::fabs(fitted.Y) <= kMinFittedSide) return false;
  scaleX = width / fitted.X * 100;
  scaleY = height / fitted.Y * 100;
  return true;
}

// With a box 100 wide that is fitted to 400, a Scale.X of 50 gives a scaled width of 200 and so
// 200 percent of the box.
TFloatPoint ScalePercentOfBox(TSlmObject* object) {
  if (object == nullptr) return TFloatPoint{};
  const TFloatPoint box = ObjectBoxSize(object);
  if (box.X == 0 || box.Y == 0) return TFloatPoint{};
  const TFloatPoint scaled = ScaledSize(object);
  return TFloatPoint{static_cast<float>(static_cast<double>(scaled.X) / box.X * 100),
                     static_cast<float>(static_cast<double>(scaled.Y) / box.Y * 100)};
}

bool PercentOfBoxToScale(TSlmObject* object, double& scaleX, double& scaleY, double percentX, double percentY) {
  if (object == nullptr) return false;
  const TFloatPoint box = ObjectBoxSize(object);
  // Turns the percentages into pixels and lets SizeToScale do the rest, so 200 percent of a box
  // 100 wide, fitted to 400, gives back a scale of 50. An empty box side is refused there.
  return SizeToScale(object, scaleX, scaleY, percentX * box.X / 100, percentY * box.Y / 100);
}

bool ParentFrame(TSlmObject* parent, TAffineFrame2D& frame) {
  if (parent == nullptr) return false;
  // Unit axes keep the parent's own angle and scale out of the result, which is why coordinates
  // stay in the parent's content pixels.
  return InitAffineFrame2D(frame, CentrePoint(parent), TFloatPoint{1, 0}, TFloatPoint{0, 1});
}

bool ObjectFrame(TSlmObject* object, const TAffineFrame2D& parentFrame, TAffineFrame2D& frame, TFloatPoint& offset) {
  if (!HasParent(object)) return false;
  const TFloatPoint s = ObjectBoxSize(object);
  const TFloatPoint p = ObjectBoxSize(object->Parent);
  // 1. Axes: turned by Angle, as long as the fit scale.
  double length = 1;
  switch (object->FitMode) {
    case kFitNone: break;
    case kFitPlaceInto: length = PlaceIntoFactor(s, p); break;
    case kFitCover: length = CoverFactor(s, p); break;
    default: SLM_FAIL("Unknown fit mode");
  }
  const double angle = object->GetAngle();
  TFloatPoint a{static_cast<float>(length), 0};
  if (angle != 0) {
    const double radians = angle * std::numbers::pi / 180;
    a = TFloatPoint{static_cast<float>(length * std::cos(radians)), static_cast<float>(length * std::sin(radians))};
  }
  // The second axis is taken before scaling, while both have the fit length and stand at right
  // angles. Scale.X and Scale.Y then stretch along the object's own turned axes.
  TFloatPoint b = RotateFloatPointPlus90(a);
  // 2. Scale.
  const double scaleX = object->GetScaleX(), scaleY = object->GetScaleY();
  if (scaleX != 100) a = TFloatPoint{static_cast<float>(a.X * scaleX / 100), static_cast<float>(a.Y * scaleX / 100)};
  if (scaleY != 100) b = TFloatPoint{static_cast<float>(b.X * scaleY / 100), static_cast<float>(b.Y * scaleY / 100)};
  // 3. Into parent coordinates.
  a = AffineFrame2DVector(parentFrame, a);
  // Axes are mapped as vectors, without the parent's origin; only the position below is mapped as
  // a point.
  b = AffineFrame2DVector(parentFrame, b);
  // 4. Position.
  TFloatPoint pos = object->GetPosition();
  switch (object->PosMode) {
    case kModeAbsolute: break;
    case kModePercent:
      // Percent of the half size: in a parent 800 wide a Pos.X of 100 gives 800 * 100 * 0.005 =
      // 400 pixels from the centre point.
      pos = TFloatPoint{static_cast<float>(p.X * pos.X * 0.005), static_cast<float>(p.Y * pos.Y * 0.005)};
      break;
    default: SLM_FAIL("Unknown position mode");
  }
  InitAffineFrame2D(frame, AffineFrame2DToWorld(parentFrame, pos), a, b);
  // 5. The content's top-left corner from the origin.
  const TFloatPoint center = object->GetCenter();
  switch (object->CenterMode) {
    case kModeAbsolute:
      // Center is the pivot measured from the content's middle. For an object 100 wide a Center.X
      // of 0 gives an offset of -50, and 20 gives -70.
      offset = TFloatPoint{static_cast<float>(-center.X - s.X * 0.5), static_cast<float>(-center.Y - s.Y * 0.5)};
      break;
    case kModePercent:
      // Here Center is percent of the half size: at 100 an object 100 wide gets -50 - 50 = -100,
      // so the origin lies on its right edge.
      offset = TFloatPoint{static_cast<float>(-s.X * center.X * 0.005 - s.X * 0.5),
                           static_cast<float>(-s.Y * center.Y * 0.005 - s.Y * 0.5)};
      break;
    default: SLM_FAIL("Unknown centre mode");
  }
  return true;
}

TFloatPoint TopLeftInParent(TSlmObject* object) {
  TAffineFrame2D parentFrame, frame;
  TFloatPoint offset;
  if (!FrameInParent(object, frame, offset, parentFrame)) return TFloatPoint{};
  return AffineFrame2DToWorld(frame, offset);
}

TFloatPoint OriginFromParentCentre(TSlmObject* object) {
  TAffineFrame2D parentFrame, frame;
  TFloatPoint offset;
  if (!FrameInParent(object, frame, offset, parentFrame)) return TFloatPoint{};
  const TFloatPoint centre = CentrePoint(object->Parent);
  return TFloatPoint{frame.Origin.X - centre.X, frame.Origin.Y - centre.Y};
}

bool PositionFromTopLeft(TSlmObject* object, const TFloatPoint& topLeft, TFloatPoint& pos) {
  TAffineFrame2D parentFrame, frame;
  TFloatPoint offset;
  if (!FrameInParent(object, frame, offset, parentFrame)) return false;
  // Mapped as a vector, this is the way from the origin to the corner and does not depend on the
  // current position. With (-50, -50) and a wanted corner at (10, 10) the origin has to go to (60,
  // 60).
  const TFloatPoint corner = AffineFrame2DVector(frame, offset);
  pos = PointToPosition(object, parentFrame, ObjectBoxSize(object->Parent),
                        TFloatPoint{topLeft.X - corner.X, topLeft.Y - corner.Y});
  return true;
}

bool PositionFromCentreOffset(TSlmObject* object, const TFloatPoint& offset, TFloatPoint& pos) {
  TAffineFrame2D parentFrame;
  // The parent's frame is enough here, because the origin's place does not depend on the object's
  // angle, fit or scale.
  if (!HasParent(object) || !ParentFrame(object->Parent, parentFrame)) return false;
  const TFloatPoint centre = CentrePoint(object->Parent);
  pos = PointToPosition(object, parentFrame, ObjectBoxSize(object->Parent),
                        TFloatPoint{centre.X + offset.X, centre.Y + offset.Y});
  return true;
}

TFloatPoint PointToPosition(TSlmObject* object, const TAffineFrame2D& parentFrame, const TFloatPoint& parentSize,
                            const TFloatPoint& point) {
  if (object == nullptr) return TFloatPoint{};
  const TFloatPoint local = AffineFrame2DToLocal(parentFrame, point);
  if (object->PosMode != kModePercent) return local;
  // Reverses the percent step of ObjectFrame: 400 pixels in a parent 800 wide give 400 * 200 / 800
  // = 100.
  return TFloatPoint{parentSize.X == 0 ? 0.0f : static_cast<float>(local.X * 200.0 / parentSize.X),
                     parentSize.Y == 0 ? 0.0f : static_cast<float>(local.Y * 200.0 / parentSize.Y)};
}

}  // namespace slm
