/*
 * Computes a curling transition's geometry by winding a flat rectangle round a cylinder whose
 * contact line travels along one of eight directions. Places on the sheet are measured as one
 * number, the projection on (DX, DY), so straight and diagonal rolls share the same code.
 * MakeStrips stores the roll position, cuts the sheet where its curvature or facing changes and
 * passes flat, shaded triangles to the sink. Map bends single points using that stored position,
 * so a frame's MakeStrips has to come before its Map calls.
 */
#include "render/transitions/RollTriangles3.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr float kMaxRollAngle = 4.712389f;  // 3 pi / 2: a pipe stops winding here
constexpr double kFlatStrip = 50;
constexpr float kDiagonal = 0.70710677f;

// Negative arguments give negative angles, which BackFaceAngle relies on: pi - 2 * Arccot(x) then
// stays between 0 and 2 pi, for example 3 pi / 2 at x = -1, and its min picks the first crossing.
double Arccot(double x) { return x == 0 ? std::numbers::pi / 2 : std::atan(1 / x); }

}  // namespace

TRoller3::TRoller3(int32_t type, const TRect& rect, float radius, float maxAngle, bool useVolume, float volume3D,
                   float viewerDistance, TStripSink sink)
    : UseVolume(useVolume),
      Volume3D(volume3D),
      RollRadius(std::max(radius, 2.0f)),
      MaxAngle(std::min(maxAngle, kMaxRollAngle)),
      mRect(rect),
      mViewerDistance(viewerDistance),
      mSink(std::move(sink)) {
  static const float directions[8][2] = {{1, 0},          {-1, 0},          {0, -1},          {0, 1},
                                         {kDiagonal, kDiagonal}, {kDiagonal, -kDiagonal}, {-kDiagonal, kDiagonal},
                                         {-kDiagonal, -kDiagonal}};
  SLM_ASSERT(type >= 1 && type <= 8, "kvDrawFilter2: roller type out of range");
  DX = directions[type - 1][0];
  DY = directions[type - 1][1];
  Width = float(rect.Right - rect.Left);
  Height = float(rect.Bottom - rect.Top);
  StripWidth = RollRadius >= 100 ? 8 : std::max(3, int32_t(RollRadius) / 10);
  // The near edge (or corner) is the one the direction leaves from.
  const float xs[2] = {float(rect.Left), float(rect.Right)}, ys[2] = {float(rect.Top), float(rect.Bottom)};
  // Positions grow along the direction whatever its sign: a leftward roll over 0..640 gets mNear =
  // -640 and mFar = 0. Where DX is 0 the side chosen has no effect on Along.
  StartX = DX > 0 ? xs[0] : DX < 0 ? xs[1] : xs[0];
  EndX = DX > 0 ? xs[1] : DX < 0 ? xs[0] : xs[1];
  StartY = DY > 0 ? ys[0] : DY < 0 ? ys[1] : ys[0];
  EndY = DY > 0 ? ys[1] : DY < 0 ? ys[0] : ys[1];
  mNear = Along(StartX, StartY);
  mFar = Along(EndX, EndY);
  Position = StartPosition();
}

double TRoller3::StartPosition() const {
  // The wound sheet's front just touches the near edge.
  const double k = UseVolume ? std::numbers::pi / 2 : 1;
  return mNear - k * RollRadius;
}

double TRoller3::BackFaceAngle(double a, double b, double c) {
  // Solves c + (b - c) cos t + a sin t = 0 through tan(t / 2); g is the discriminant. With a = 0,
  // b = 5, c = 1, g is 15 and the roots are 4.46 and 1.82, so 1.82 is returned. A negative g has
  // no real root and falls back to a quarter turn.
  const double g = a * a - 2 * b * (c - b / 2);
  if (g < 0) return std::numbers::pi / 2;
  const double root = std::sqrt(g);
  return std::min(std::numbers::pi - 2 * Arccot((root - a) / (2 * c - b)), std::numbers::pi - 2 * Arccot((-a - root) / (2 * c - b)));
}

double TRoller3::FrontBackLine() const {
  const double r = RollRadius;
  double c = std::numbers::pi / 2;
  if (UseVolume && Volume3D != 0) {
    // The cylinder's axis: over the roll line, or, while the roll line is still before the sheet,
    // turned about the sheet's first edge.
    const double e = mNear - Position;
    double u = Position, v = r;
    if (e > 0) {
      u = mNear - std::sin(e / r) * r;
      v = std::cos(e / r) * r;
    }
    u -= (mNear + mFar) / 2;
    c = BackFaceAngle(u, mViewerDistance / Volume3D + r - v, r);
  }
  // An angle times the radius is a length of flat sheet, so the result can be compared directly
  // with uncut strip positions.
  return Position + r * c;
}

float TRoller3::BrightnessAt(double along) const {
  const double theta = std::clamp((along - Position) / RollRadius, 0.0, double(MaxAngle));
  return float(MinBrightness + (MaxBrightness - MinBrightness) * std::abs(std::cos(theta)));
}

TVec3 TRoller3::Map(float x, float y) const {
  const double r = RollRadius;
  const double along = Along(x, y);
  const double s = along - Position;
  const double theta = std::min(s / r, double(MaxAngle));
  if (theta <= 0) return TVec3{x, y, 0};
  // On the cylinder s equals theta * r and the last term vanishes; past MaxAngle it carries the
  // rest of the sheet straight on. With r = 100 and Position = 0, a point at 157 has turned a
  // quarter and lands at 100.
  double moved = Position + r * std::sin(theta) + std::cos(theta) * (s - theta * r);
  double z = 0;
  if (UseVolume) {
    z = -(1 - std::cos(theta)) * r * Volume3D;
    const double e = mNear - Position;
    if (e > 0 && Volume3D != 0) {
      // Turned about the sheet's first edge: w behind the edge, z' the height as if unscaled.
      const double w = mNear - moved, lifted = z / Volume3D;
      // The depth scale is divided out before turning and multiplied back afterwards, since a
      // rotation of scaled heights would distort the sheet.
      const double distance = std::hypot(w, lifted);
      const double angle = e / r + std::atan2(-lifted, -w);
      moved = mNear + distance * std::cos(angle);
      z = -distance * std::sin(angle) * Volume3D;
    }
  }
  const double shift = moved - along;
  return TVec3{float(x + shift * DX), float(y + shift * DY), float(z)};
}

void TRoller3::MakeStrips(double position) {
  Position = position;
  const double r = RollRadius;
  const double frontBack = FrontBackLine();
  const double woundEnd = position + r * MaxAngle;
  // Mandatory strip edges: the roll line, the front/back line and the end of the winding.
  std::vector<double> marks = {mNear};
  for (double mark : {position, frontBack, woundEnd})
    if (mark > mNear && mark < mFar) marks.push_back(mark);
  marks.push_back(mFar);
  std::sort(marks.begin(), marks.end());

  const std::vector<TTriVertex> sheet = {{float(mRect.Left), float(mRect.Top), 0},
                                         {float(mRect.Right), float(mRect.Top), 0},
                                         {float(mRect.Right), float(mRect.Bottom), 0},
                                         {float(mRect.Left), float(mRect.Bottom), 0}};
  for (size_t m = 0; m + 1 < marks.size(); ++m) {
    const double from = marks[m], to = marks[m + 1];
    if (to <= from) continue;
    const double middle = (from + to) / 2;
    const bool wound = middle > position && middle < woundEnd;
    const double width = wound ? StripWidth : kFlatStrip;
    // The small subtraction keeps a length that is an exact multiple of the width from gaining an
    // extra strip through rounding.
    const int32_t count = std::max(1, int32_t(std::ceil((to - from) / width - 1e-9)));
    for (int32_t i = 0; i < count; ++i) {
      const double a0 = from + (to - from) * i / count, a1 = from + (to - from) * (i + 1) / count;
      const bool back = (a0 + a1) / 2 > frontBack;
      std::vector<TTriVertex> strip = ClipToHalfPlane(sheet, DX, DY, a0);
      if (!strip.empty()) strip = ClipToHalfPlane(strip, -DX, -DY, -a1);
      if (strip.empty()) continue;
      const float b0 = BrightnessAt(a0), b1 = BrightnessAt(a1);
      for (TTriVertex& v : strip) {
        // Clipped corners can fall slightly outside a0..a1 by rounding, so the clamp holds the
        // shade between the two edge values.
        const double t = std::clamp((Along(v.X, v.Y) - a0) / (a1 - a0), 0.0, 1.0);
        v.V = float(b0 + (b1 - b0) * t);
      }
      // A rectangle cut by half-planes stays convex, which is what makes a fan from its first
      // vertex valid.
      for (size_t k = 1; k + 1 < strip.size(); ++k) {
        const TTriVertex triangle[3] = {strip[0], strip[k], strip[k + 1]};
        mSink(triangle, back);
      }
    }
  }
}

}  // namespace slm
