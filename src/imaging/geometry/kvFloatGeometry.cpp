/*
 * Does the arithmetic on float points, 3D vectors, rectangles and affine frames as free functions
 * that keep no state beyond the constant marker for an empty rectangle. Lengths, determinants and
 * inverse mappings are worked out in doubles and rounded to floats at the end, while sums and
 * forward mappings stay in floats. IsInvertible guards the normalising and dividing routines and
 * the frame setup against tiny divisors. An InitAffineFrame function has to run before the
 * matching ToLocal calls, because they multiply by the inverse determinant it stores; ToWorld
 * needs just the origin and axes.
 */
#include "imaging/geometry/kvFloatGeometry.h"

#include <cmath>

namespace slm {

// Left and Top lie far above Right and Bottom, so IsFloatRectEmpty holds for the marker and
// PointInFloatRect finds no point in it.
const TFloatRect kEmptyFloatRect{3.4e38f, 3.4e38f, 1.4e-45f, 1.4e-45f};

// --- construction ------------------------------------------------------------------------------

TFloatRect FloatRectOfSize(const TPoint& size) {
  return TFloatRect{0, 0, static_cast<float>(size.X), static_cast<float>(size.Y)};
}

// Floats hold integers exactly up to 16777216; beyond that a coordinate may be rounded, e.g.
// 16777217 becomes 16777216.
TFloatRect IntRectToFloatRect(const TRect& rect) {
  return TFloatRect{static_cast<float>(rect.Left), static_cast<float>(rect.Top),
                    static_cast<float>(rect.Right), static_cast<float>(rect.Bottom)};
}

// --- arithmetic --------------------------------------------------------------------------------

TFloatPoint OffsetFloatPoint(const TFloatPoint& p, float dx, float dy) {
  return TFloatPoint{p.X + dx, p.Y + dy};
}

TVec3 OffsetVec3(const TVec3& v, float dx, float dy, float dz) {
  return TVec3{v.X + dx, v.Y + dy, v.Z + dz};
}

bool OffsetFloatRect(TFloatRect& r, float dx, float dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return true;
}

TFloatPoint AddFloatPoints(const TFloatPoint& a, const TFloatPoint& b) {
  return TFloatPoint{a.X + b.X, a.Y + b.Y};
}
TFloatPoint AddFloatPoints2(const TFloatPoint& a, const TFloatPoint& b) { return AddFloatPoints(a, b); }
TFloatPoint AddFloatPoints3(const TFloatPoint& a, const TFloatPoint& b) { return AddFloatPoints(a, b); }

TVec3 AddVec3(const TVec3& a, const TVec3& b) { return TVec3{a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
TVec3 AddVec3b(const TVec3& a, const TVec3& b) { return AddVec3(a, b); }

TFloatPoint FloatPointDelta(const TFloatPoint& from, const TFloatPoint& to) {
  return TFloatPoint{to.X - from.X, to.Y - from.Y};
}

TVec3 Vec3Delta(const TVec3& from, const TVec3& to) {
  return TVec3{to.X - from.X, to.Y - from.Y, to.Z - from.Z};
}

TFloatPoint MidFloatPoint(const TFloatPoint& a, const TFloatPoint& b) {
  return TFloatPoint{(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f};
}

TVec3 MidVec3(const TVec3& a, const TVec3& b) {
  return TVec3{(a.X + b.X) * 0.5f, (a.Y + b.Y) * 0.5f, (a.Z + b.Z) * 0.5f};
}

TFloatPoint ScaleFloatPoint(const TFloatPoint& p, float k) { return TFloatPoint{p.X * k, p.Y * k}; }

TVec3 ScaleVec3(const TVec3& v, float k) { return TVec3{v.X * k, v.Y * k, v.Z * k}; }

// The weights are used as given, not normalised. When they add up to 1 the result lies on the line
// through a and b: (0, 0) and (8, 4) with 0.25 and 0.75 give (6, 3).
TFloatPoint CombineFloatPoints(const TFloatPoint& a, const TFloatPoint& b, float wa, float wb) {
  return TFloatPoint{a.X * wa + b.X * wb, a.Y * wa + b.Y * wb};
}

TVec3 Vec3Combine(const TVec3& a, const TVec3& b, float wa, float wb) {
  return TVec3{a.X * wa + b.X * wb, a.Y * wa + b.Y * wb, a.Z * wa + b.Z * wb};
}

TVec3 Vec3Combine3(const TVec3& a, const TVec3& b, const TVec3& c, float wa, float wb, float wc) {
  return TVec3{a.X * wa + b.X * wb + c.X * wc, a.Y * wa + b.Y * wb + c.Y * wc,
               a.Z * wa + b.Z * wb + c.Z * wc};
}

float DotFloatPoint(const TFloatPoint& a, const TFloatPoint& b) { return a.X * b.X + a.Y * b.Y; }

// The order of operands matters, as swapping them negates the result: (1, 0, 0) x (0, 1, 0) is (0,
// 0, 1).
TVec3 CrossVec3(const TVec3& a, const TVec3& b) {
  return TVec3{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// Turns the x axis (1, 0) into (0, 1), which looks clockwise where y grows downwards. The Minus90
// variant undoes it.
TFloatPoint RotateFloatPointPlus90(const TFloatPoint& p) { return TFloatPoint{-p.Y, p.X}; }
TFloatPoint RotateFloatPointMinus90(const TFloatPoint& p) { return TFloatPoint{p.Y, -p.X}; }

namespace {

// Squaring in doubles keeps the whole float range usable: 1e30 squared would overflow a float, and
// 1e-30 squared would vanish to 0.
double Length2(double x, double y) { return std::sqrt(x * x + y * y); }

double Length3(double x, double y, double z) { return std::sqrt(x * x + y * y + z * z); }

}  // namespace

float FloatPointLength(const TFloatPoint& p) { return static_cast<float>(Length2(p.X, p.Y)); }

// The differences are taken in doubles too, so this can be more exact than measuring the result of
// Vec3Delta.
float Vec3Distance(const TVec3& a, const TVec3& b) {
  return static_cast<float>(Length3(double(b.X) - a.X, double(b.Y) - a.Y, double(b.Z) - a.Z));
}

// Compares squared lengths, which order the same way as lengths and need no root. On a tie b is
// returned.
TFloatPoint ShorterFloatPoint(const TFloatPoint& a, const TFloatPoint& b) {
  const double la = double(a.X) * a.X + double(a.Y) * a.Y;
  const double lb = double(b.X) * b.X + double(b.Y) * b.Y;
  return la < lb ? a : b;
}

// The limit keeps 1 / value within the float range. NaN fails the comparison and so counts as not
// invertible, while infinity passes.
bool IsInvertible(double value) { return std::fabs(value) > 2.9411764705882355e-39; }

// Scales by length / |p|: (3, 4) set to length 10 has |p| = 5 and k = 2, giving (6, 8). A negative
// length reverses the direction.
bool SetFloatPointLength(TFloatPoint& p, float length) {
  const double len = Length2(p.X, p.Y);
  if (!IsInvertible(len)) return false;
  const double k = length / len;
  p = TFloatPoint{static_cast<float>(p.X * k), static_cast<float>(p.Y * k)};
  return true;
}

bool NormalizeFloatPoint(TFloatPoint& p) { return SetFloatPointLength(p, 1.0f); }

TFloatPoint DivideFloatPoint(const TFloatPoint& p, float d) {
  if (!IsInvertible(d)) return p;
  const double k = 1.0 / d;
  return TFloatPoint{static_cast<float>(p.X * k), static_cast<float>(p.Y * k)};
}

// A zero vector comes back as zero, with no signal, so callers can't rely on the result having
// length 1.
TVec3 NormalizeVec3(const TVec3& v) {
  const double len = Length3(v.X, v.Y, v.Z);
  if (!IsInvertible(len)) return v;
  return TVec3{static_cast<float>(v.X / len), static_cast<float>(v.Y / len),
               static_cast<float>(v.Z / len)};
}

// Brings the larger component to 1 or -1 without a square root and keeps the signs: (3, -4) is
// divided by 4 and gives (0.75, -1).
TFloatPoint NormalizeByMaxComponent(const TFloatPoint& p) {
  const float m = MaxSingle(std::fabs(p.X), std::fabs(p.Y));
  if (!IsInvertible(m)) return p;
  return TFloatPoint{p.X / m, p.Y / m};
}

// With a NaN operand the comparison is false and b is returned, here and in MaxSingle, so the
// order of arguments matters then.
float MinSingle(float a, float b) { return a < b ? a : b; }
float MaxSingle(float a, float b) { return a > b ? a : b; }

bool SameFloatPoint(const TFloatPoint& a, const TFloatPoint& b) { return a.X == b.X && a.Y == b.Y; }

bool IsFiniteFloatPoint(const TFloatPoint& p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

bool IsFiniteVec3(const TVec3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

bool SameFloatRect(const TFloatRect& a, const TFloatRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

namespace {

bool SameVec3(const TVec3& a, const TVec3& b) { return a.X == b.X && a.Y == b.Y && a.Z == b.Z; }

}  // namespace

bool SameAffineFrame3D(const TAffineFrame3D& a, const TAffineFrame3D& b) {
  return SameVec3(a.Origin, b.Origin) && SameVec3(a.Axis1, b.Axis1) && SameVec3(a.Axis2, b.Axis2) &&
         SameVec3(a.Axis3, b.Axis3) && a.InvDeterminant == b.InvDeterminant;
}

// --- rectangles --------------------------------------------------------------------------------

bool PointInFloatRect(const TFloatRect& r, const TFloatPoint& p) {
  // Leaving out the right and bottom edges gives a shared border to one neighbour only: x = 10 is
  // outside 0..10 but inside 10..20.
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

// Written as a negation so that a rectangle with a NaN side counts as empty; testing Right <= Left
// instead would let it through.
bool IsFloatRectEmpty(const TFloatRect& r) { return !(r.Right > r.Left && r.Bottom > r.Top); }

float FloatRectWidth(const TFloatRect& r) { return r.Right - r.Left; }
float FloatRectHeight(const TFloatRect& r) { return r.Bottom - r.Top; }

bool IntersectFloatRect(TFloatRect& r, const TFloatRect& a, const TFloatRect& b) {
  // Built in a local first, so r may be the same object as a or b. Rectangles that merely touch
  // give Left == Right or Top == Bottom and count as empty.
  const TFloatRect i{MaxSingle(a.Left, b.Left), MaxSingle(a.Top, b.Top), MinSingle(a.Right, b.Right),
                     MinSingle(a.Bottom, b.Bottom)};
  if (IsFloatRectEmpty(i)) {
    r = kEmptyFloatRect;
    return false;
  }
  r = i;
  return true;
}

void OffsetRect(TRect& r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

// --- affine frames -----------------------------------------------------------------------------

bool InitAffineFrame2D(TAffineFrame2D& frame, const TFloatPoint& origin, const TFloatPoint& axisX,
                       const TFloatPoint& axisY) {
  frame.Origin = origin;
  frame.AxisX = axisX;
  frame.AxisY = axisY;
  // The product of two floats fits a double exactly, so only the subtraction can round. Axes (2,
  // 0) and (0, 4) give 8 and a stored inverse of 0.125.
  const double det = double(axisX.X) * double(axisY.Y) - double(axisY.X) * double(axisX.Y);
  if (!IsInvertible(det)) {
    // Origin and axes are already stored at this point, so mapping to world still works on a
    // collapsed frame. The 0 makes the way back yield zeros for finite input instead of dividing
    // by zero.
    frame.InvDeterminant = 0;
    return false;
  }
  frame.InvDeterminant = 1.0 / det;
  return true;
}

namespace {

// a . (b x c), the determinant of the matrix with columns a, b, c.
double Triple(const TVec3& a, const TVec3& b, const TVec3& c) {
  // Casting the first factor of each product promotes the whole product to double.
  return double(a.X) * (double(b.Y) * c.Z - double(b.Z) * c.Y) +
         double(a.Y) * (double(b.Z) * c.X - double(b.X) * c.Z) +
         double(a.Z) * (double(b.X) * c.Y - double(b.Y) * c.X);
}

}  // namespace

bool InitAffineFrame3D(TAffineFrame3D& frame, const TVec3& origin, const TVec3& axis1,
                       const TVec3& axis2, const TVec3& axis3) {
  frame.Origin = origin;
  frame.Axis1 = axis1;
  frame.Axis2 = axis2;
  frame.Axis3 = axis3;
  const double det = Triple(axis1, axis2, axis3);
  if (!IsInvertible(det)) {
    frame.InvDeterminant = 0;
    return false;
  }
  frame.InvDeterminant = 1.0 / det;
  return true;
}

// With origin (10, 20) and axes (2, 0) and (0, 4), local (3, 1) maps to (16, 24).
TFloatPoint AffineFrame2DToWorld(const TAffineFrame2D& frame, const TFloatPoint& local) {
  return TFloatPoint{frame.Origin.X + frame.AxisX.X * local.X + frame.AxisY.X * local.Y,
                     frame.Origin.Y + frame.AxisX.Y * local.X + frame.AxisY.Y * local.Y};
}

TVec3 AffineFrame3DToWorld(const TAffineFrame3D& frame, const TVec3& local) {
  return AddVec3(frame.Origin, AffineFrame3DVector(frame, local));
}

TFloatPoint AffineFrame2DVector(const TAffineFrame2D& frame, const TFloatPoint& local) {
  return TFloatPoint{frame.AxisX.X * local.X + frame.AxisY.X * local.Y,
                     frame.AxisX.Y * local.X + frame.AxisY.Y * local.Y};
}

TVec3 AffineFrame3DVector(const TAffineFrame3D& frame, const TVec3& local) {
  return Vec3Combine3(frame.Axis1, frame.Axis2, frame.Axis3, local.X, local.Y, local.Z);
}

// Solves AxisX * u + AxisY * v = vector. For axes (2, 0) and (0, 4), vector (6, 4) gives u = (6 *
// 4 - 4 * 0) * 0.125 = 3 and v = (4 * 2 - 6 * 0) * 0.125 = 1. The inverse must belong to the
// current axes: after changing an axis, run InitAffineFrame2D again.
TFloatPoint AffineFrame2DVectorToLocal(const TAffineFrame2D& frame, const TFloatPoint& vector) {
  const float dx = vector.X;
  const float dy = vector.Y;
  const double u = (double(dx) * frame.AxisY.Y - double(dy) * frame.AxisY.X) * frame.InvDeterminant;
  const double v = (double(dy) * frame.AxisX.X - double(dx) * frame.AxisX.Y) * frame.InvDeterminant;
  return TFloatPoint{static_cast<float>(u), static_cast<float>(v)};
}

TFloatPoint AffineFrame2DToLocal(const TAffineFrame2D& frame, const TFloatPoint& world) {
  // The differences are rounded to singles before the products.
  return AffineFrame2DVectorToLocal(frame, FloatPointDelta(frame.Origin, world));
}

TVec3 AffineFrame3DVectorToLocal(const TAffineFrame3D& frame, const TVec3& vector) {
  // Cramer's rule: each coordinate is the determinant with its axis replaced by the vector.
  const double inv = frame.InvDeterminant;
  // The vector has to take the exact place of the axis it replaces, since swapping two arguments
  // of Triple flips the sign.
  return TVec3{static_cast<float>(Triple(vector, frame.Axis2, frame.Axis3) * inv),
               static_cast<float>(Triple(frame.Axis1, vector, frame.Axis3) * inv),
               static_cast<float>(Triple(frame.Axis1, frame.Axis2, vector) * inv)};
}

TVec3 AffineFrame3DToLocal(const TAffineFrame3D& frame, const TVec3& world) {
  return AffineFrame3DVectorToLocal(frame, Vec3Delta(frame.Origin, world));
}

}  // namespace slm
