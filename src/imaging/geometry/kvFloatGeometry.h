// Small value types of the drawing code: float points, float rectangles, 3D vectors and 2D/3D
// affine frames (an origin plus axes, with the inverse determinant kept for the way back).
//
// Rectangles are half-open: a point is inside when Left <= x < Right and Top <= y < Bottom, and a
// rectangle is empty unless Right > Left and Bottom > Top. A value counts as invertible when its
// magnitude exceeds 1 / 3.4e38; the normalising and dividing routines leave their input unchanged
// otherwise.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"

namespace slm {

struct TFloatPoint {
  float X = 0;
  float Y = 0;
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFloatRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

struct TVec3 {
  float X = 0;
  float Y = 0;
  float Z = 0;
  friend bool operator==(const TVec3&, const TVec3&) = default;
};

// Maps local (u, v) to Origin + AxisX * u + AxisY * v.
struct TAffineFrame2D {
  TFloatPoint Origin;
  TFloatPoint AxisX;
  TFloatPoint AxisY;
  double InvDeterminant = 0;
};

// Maps local (u, v, w) to Origin + Axis1 * u + Axis2 * v + Axis3 * w.
struct TAffineFrame3D {
  TVec3 Origin;
  TVec3 Axis1;
  TVec3 Axis2;
  TVec3 Axis3;
  double InvDeterminant = 0;
};

// --- construction ------------------------------------------------------------------------------

inline TFloatPoint FloatPoint(float x, float y) { return TFloatPoint{x, y}; }
inline TFloatPoint FloatPoint2(float x, float y) { return TFloatPoint{x, y}; }
inline TFloatPoint FloatPoint3(float x, float y) { return TFloatPoint{x, y}; }
inline TFloatRect FloatRect(float left, float top, float right, float bottom) {
  return TFloatRect{left, top, right, bottom};
}
// (0, 0, size.X, size.Y).
TFloatRect FloatRectOfSize(const TPoint& size);
TFloatRect IntRectToFloatRect(const TRect& rect);
inline TVec3 Vec3(float x, float y, float z) { return TVec3{x, y, z}; }
inline TVec3 Vec3b(float x, float y, float z) { return TVec3{x, y, z}; }
inline TVec3 Vec3FromPoint(const TFloatPoint& p, float z) { return TVec3{p.X, p.Y, z}; }
inline TVec3 Vec3FromPoint2(const TFloatPoint& p, float z) { return TVec3{p.X, p.Y, z}; }

// --- arithmetic --------------------------------------------------------------------------------

TFloatPoint OffsetFloatPoint(const TFloatPoint& p, float dx, float dy);
TVec3 OffsetVec3(const TVec3& v, float dx, float dy, float dz);
// Moves the rectangle in place; always True.
bool OffsetFloatRect(TFloatRect& r, float dx, float dy);

TFloatPoint AddFloatPoints(const TFloatPoint& a, const TFloatPoint& b);
TFloatPoint AddFloatPoints2(const TFloatPoint& a, const TFloatPoint& b);
TFloatPoint AddFloatPoints3(const TFloatPoint& a, const TFloatPoint& b);
TVec3 AddVec3(const TVec3& a, const TVec3& b);
TVec3 AddVec3b(const TVec3& a, const TVec3& b);
// to - from.
TFloatPoint FloatPointDelta(const TFloatPoint& from, const TFloatPoint& to);
TVec3 Vec3Delta(const TVec3& from, const TVec3& to);
TFloatPoint MidFloatPoint(const TFloatPoint& a, const TFloatPoint& b);
TVec3 MidVec3(const TVec3& a, const TVec3& b);
TFloatPoint ScaleFloatPoint(const TFloatPoint& p, float k);
TVec3 ScaleVec3(const TVec3& v, float k);
// a * wa + b * wb (+ c * wc).
TFloatPoint CombineFloatPoints(const TFloatPoint& a, const TFloatPoint& b, float wa, float wb);
TVec3 Vec3Combine(const TVec3& a, const TVec3& b, float wa, float wb);
TVec3 Vec3Combine3(const TVec3& a, const TVec3& b, const TVec3& c, float wa, float wb, float wc);
float DotFloatPoint(const TFloatPoint& a, const TFloatPoint& b);
TVec3 CrossVec3(const TVec3& a, const TVec3& b);
// (-p.y, p.x) and (p.y, -p.x).
TFloatPoint RotateFloatPointPlus90(const TFloatPoint& p);
TFloatPoint RotateFloatPointMinus90(const TFloatPoint& p);
float FloatPointLength(const TFloatPoint& p);
float Vec3Distance(const TVec3& a, const TVec3& b);
// a when its squared length is smaller than b's, else b.
TFloatPoint ShorterFloatPoint(const TFloatPoint& a, const TFloatPoint& b);

// |value| > 1 / 3.4e38.
bool IsInvertible(double value);
// p scaled to the length when |p| is invertible (True); p unchanged otherwise (False).
bool SetFloatPointLength(TFloatPoint& p, float length);
bool NormalizeFloatPoint(TFloatPoint& p);
// p * (1 / d) when d is invertible, else p.
TFloatPoint DivideFloatPoint(const TFloatPoint& p, float d);
// v / |v| when |v| is invertible, else v.
TVec3 NormalizeVec3(const TVec3& v);
// p / max(|x|, |y|) when that is invertible, else p.
TFloatPoint NormalizeByMaxComponent(const TFloatPoint& p);
float MinSingle(float a, float b);
float MaxSingle(float a, float b);

// Exact comparison of every field.
bool SameFloatPoint(const TFloatPoint& a, const TFloatPoint& b);
bool SameFloatRect(const TFloatRect& a, const TFloatRect& b);
bool SameAffineFrame3D(const TAffineFrame3D& a, const TAffineFrame3D& b);
// Whether every component is a number (not infinite, not NaN).
bool IsFiniteFloatPoint(const TFloatPoint& p);
bool IsFiniteVec3(const TVec3& v);

// --- rectangles --------------------------------------------------------------------------------

bool PointInFloatRect(const TFloatRect& r, const TFloatPoint& p);
bool IsFloatRectEmpty(const TFloatRect& r);
float FloatRectWidth(const TFloatRect& r);
float FloatRectHeight(const TFloatRect& r);
// The marker IntersectFloatRect leaves for an empty intersection: the largest single as left/top
// and the smallest positive single as right/bottom.
extern const TFloatRect kEmptyFloatRect;
// r = a ∩ b; when that is empty, r becomes kEmptyFloatRect and the result is False.
bool IntersectFloatRect(TFloatRect& r, const TFloatRect& a, const TFloatRect& b);
// Moves an integer rectangle in place.
void OffsetRect(TRect& r, int32_t dx, int32_t dy);

// --- affine frames -----------------------------------------------------------------------------

// Stores the frame and 1 / determinant; False, with the inverse 0, when the determinant is not
// invertible.
bool InitAffineFrame2D(TAffineFrame2D& frame, const TFloatPoint& origin, const TFloatPoint& axisX,
                       const TFloatPoint& axisY);
bool InitAffineFrame3D(TAffineFrame3D& frame, const TVec3& origin, const TVec3& axis1,
                       const TVec3& axis2, const TVec3& axis3);
TFloatPoint AffineFrame2DToWorld(const TAffineFrame2D& frame, const TFloatPoint& local);
TVec3 AffineFrame3DToWorld(const TAffineFrame3D& frame, const TVec3& local);
// The axes combined, without the origin.
TFloatPoint AffineFrame2DVector(const TAffineFrame2D& frame, const TFloatPoint& local);
TVec3 AffineFrame3DVector(const TAffineFrame3D& frame, const TVec3& local);
// The inverse mapping by Cramer's rule with the stored inverse determinant; the differences to the
// origin are rounded to 32-bit floats before the products.
TFloatPoint AffineFrame2DToLocal(const TAffineFrame2D& frame, const TFloatPoint& world);
TVec3 AffineFrame3DToLocal(const TAffineFrame3D& frame, const TVec3& world);
TFloatPoint AffineFrame2DVectorToLocal(const TAffineFrame2D& frame, const TFloatPoint& vector);
TVec3 AffineFrame3DVectorToLocal(const TAffineFrame3D& frame, const TVec3& vector);

}  // namespace slm
