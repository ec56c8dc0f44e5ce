/*
 * Sweeps an eased edge round a pivot set off from a rectangle by the broom width, and hands the
 * resulting fan of triangles to a sink. MakeBroom picks one of eight subclasses, whose constructor
 * places the pivot and derives the angles between which the edge crosses the rectangle. Draw then
 * takes a current angle, gives the rim points their values and emits triangles round the whole
 * turn. The angle is not advanced here: the caller chooses it, with StartAngle and EndAngle as the
 * bounds.
 */
#include "render/transitions/BroomGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace slm {

namespace {

constexpr int32_t kRimSteps = 1000;
// Rounded up a little, so 1000 steps reach just past 2 pi and the fan closes without a gap.
constexpr double kRimStep = 0.0062831854;  // 2 pi / 1000
constexpr int32_t kCoarseStep = 10;

}  // namespace

TBroom::TBroom(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : Rect(rect), BroomWidth(broomWidth), mEdgeWidth(edgeWidth), mSink(std::move(sink)) {}

// The edge is e wide at distance d, half of it on either side: e = 200 and d = 100 give 2 *
// atan2(200, 200), a quarter turn. The subclasses subtract EdgeAngle from their start, so this has
// to run before StartAngle is computed.
void TBroom::Place(double pivotX, double pivotY, double distance) {
  PivotX = pivotX;
  PivotY = pivotY;
  // 2 arccot(2d / e), written so that d = 0 gives half a turn.
  EdgeAngle = 2 * std::atan2(double(mEdgeWidth), 2 * distance);
}

double TBroom::TH() const { return std::atan(BroomWidth / (BroomWidth + H())); }
double TBroom::TW() const { return std::atan(BroomWidth / (BroomWidth + W())); }

double TBroom::DistanceToCentre(double x, double y) const { return std::hypot(L() + W() / 2 - x, T() + H() / 2 - y); }

void TBroom::Draw(double angle) {
  Angle = angle;
  const double radius = W() + H() + BroomWidth;
  double angles[kRimSteps + 1];
  float values[kRimSteps + 1];
  for (int32_t i = 0; i <= kRimSteps; ++i) {
    double a = i * kRimStep;
    // Lifting the right half of the fan by a turn keeps the values rising through straight up. The
    // jump from 255 back to 0 then points straight down, away from a rectangle that lies above the
    // pivot.
    if (mWrap && a < std::numbers::pi) a += 2 * std::numbers::pi;
    angles[i] = a;
    // With an EdgeAngle of 0 the first two tests take every angle, so the division is not reached.
    if (a < angle)
      values[i] = 0;
    else if (a >= angle + EdgeAngle)
      values[i] = 255;
    else
      values[i] = IntEaseAt((a - angle) * 255 / EdgeAngle);
  }
  auto rim = [&](int32_t i) {
    return TTriVertex{float(PivotX + radius * std::sin(angles[i])), float(PivotY - radius * std::cos(angles[i])),
                      values[i]};
  };
  int32_t i = 0;
  while (i < kRimSteps) {
    // A step of 10 only where it stays clear of the edge: all its rim values agree.
    int32_t j = std::min(i + kCoarseStep, kRimSteps);
    // For angle = 1.0 and EdgeAngle = 0.1 the coarse steps stop at rim point 150, because point
    // 160 (1.0053) already lies in the edge; single steps follow until the edge is passed.
    for (int32_t k = i + 1; k <= j; ++k)
      if (values[k] != values[i] || (angles[k] >= angle && angles[k] <= angle + EdgeAngle)) {
        j = i + 1;
        break;
      }
    const TTriVertex a = rim(i), b = rim(j);
    // The rim values all meet at the pivot, so no one value fits it; each triangle takes the mean
    // of its own two.
    const TTriVertex triangle[3] = {{float(PivotX), float(PivotY), (a.V + b.V) / 2}, a, b};
    mSink(triangle);
    i = j;
  }
}

TBroomRight::TBroomRight(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  // g is the angle between the vertical and the line to either right corner, b across and H / 2 up
  // or down. At StartAngle the edge ends on the bottom right corner; at EndAngle it begins on the
  // top right one.
  const double b = BroomWidth, g = std::atan(2 * b / H());
  Place(L() + W() + b, T() + H() / 2, b + W() / 2);
  StartAngle = std::numbers::pi - EdgeAngle + g;
  EndAngle = 2 * std::numbers::pi - g;
}

TBroomLeft::TBroomLeft(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  const double b = BroomWidth, g = std::atan(2 * b / H());
  Place(L() - b, T() + H() / 2, b + W() / 2);
  // Negative when the edge is wider than g, which does no harm: Draw merely compares with it and
  // subtracts it.
  StartAngle = g - EdgeAngle;
  EndAngle = std::numbers::pi - g;
}

TBroomUp::TBroomUp(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  // The near side is horizontal here, so g opens from the horizontal: b down and W / 2 across to
  // either top corner.
  const double b = BroomWidth, g = std::atan(2 * b / W());
  Place(L() + W() / 2, T() - b, b + H() / 2);
  StartAngle = std::numbers::pi / 2 - EdgeAngle + g;
  EndAngle = 3 * std::numbers::pi / 2 - g;
}

TBroomDown::TBroomDown(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  const double b = BroomWidth, g = std::atan(2 * b / W());
  Place(L() + W() / 2, T() + H() + b, b + H() / 2);
  StartAngle = 3 * std::numbers::pi / 2 - EdgeAngle + g;
  EndAngle = 5 * std::numbers::pi / 2 - g;
  mWrap = true;
}

TBroomDownRight::TBroomDownRight(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  const double x = L() + W() + BroomWidth, y = T() + H() + BroomWidth;
  Place(x, y, DistanceToCentre(x, y));
  // The bottom left corner lies TW above the horizontal through this pivot, and the top right one
  // TH short of the vertical. The other corner brooms use the same two angles within their own
  // quarter turn.
  StartAngle = 3 * std::numbers::pi / 2 - EdgeAngle + TW();
  EndAngle = 2 * std::numbers::pi - TH();
}

TBroomDownLeft::TBroomDownLeft(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  const double x = L() - BroomWidth, y = T() + H() + BroomWidth;
  Place(x, y, DistanceToCentre(x, y));
  StartAngle = TH() - EdgeAngle;
  EndAngle = std::numbers::pi / 2 - TW();
}

TBroomUpRight::TBroomUpRight(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  const double x = L() + W() + BroomWidth, y = T() - BroomWidth;
  Place(x, y, DistanceToCentre(x, y));
  StartAngle = std::numbers::pi - EdgeAngle + TH();
  EndAngle = 3 * std::numbers::pi / 2 - TW();
}

TBroomUpLeft::TBroomUpLeft(const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink)
    : TBroom(rect, edgeWidth, broomWidth, std::move(sink)) {
  const double x = L() - BroomWidth, y = T() - BroomWidth;
  Place(x, y, DistanceToCentre(x, y));
  StartAngle = std::numbers::pi / 2 - EdgeAngle + TW();
  EndAngle = std::numbers::pi - TH();
}

TRef<TBroom> MakeBroom(int32_t index, const TRect& rect, float edgeWidth, float broomWidth, TTriangleSink sink) {
  switch (index) {
    case 1: return MakeRef<TBroomUp>(rect, edgeWidth, broomWidth, std::move(sink));
    case 2: return MakeRef<TBroomRight>(rect, edgeWidth, broomWidth, std::move(sink));
    case 3: return MakeRef<TBroomDown>(rect, edgeWidth, broomWidth, std::move(sink));
    case 4: return MakeRef<TBroomLeft>(rect, edgeWidth, broomWidth, std::move(sink));
    case 5: return MakeRef<TBroomUpRight>(rect, edgeWidth, broomWidth, std::move(sink));
    case 6: return MakeRef<TBroomDownRight>(rect, edgeWidth, broomWidth, std::move(sink));
    case 7: return MakeRef<TBroomDownLeft>(rect, edgeWidth, broomWidth, std::move(sink));
    case 8: return MakeRef<TBroomUpLeft>(rect, edgeWidth, broomWidth, std::move(sink));
    default: return nullptr;
  }
}

}  // namespace slm
