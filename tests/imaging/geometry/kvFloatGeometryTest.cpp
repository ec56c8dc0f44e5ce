/*
 * Checks the single-precision points, vectors, rectangles and affine frames against values worked
 * out by hand. Much of it pins down the degenerate cases: a length, divisor or determinant too
 * close to zero must give a defined result instead of an infinity. The frame tests initialise a
 * frame, send local coordinates to world and back, and compare with the starting values. Exact
 * comparison is used where the arithmetic has no rounding, tolerances elsewhere.
 */
#include "imaging/geometry/kvFloatGeometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace slm {
namespace {

TEST(FloatGeometry, InvertibleThresholdGuardsNormalisingAndDividing) {
  // The threshold is 1 / 3.4e38 ~ 2.94e-39, a denormal single.
  EXPECT_FALSE(IsInvertible(0));
  // The test goes by magnitude, so both signs are tried just below and just above the threshold.
  EXPECT_FALSE(IsInvertible(2.9e-39));
  EXPECT_FALSE(IsInvertible(-2.9e-39));
  EXPECT_TRUE(IsInvertible(3.0e-39));
  EXPECT_TRUE(IsInvertible(-3.0e-39));

  TFloatPoint p{0, 0};
  // On failure the point keeps its old value, so a caller that ignores the result still holds
  // finite numbers.
  EXPECT_FALSE(NormalizeFloatPoint(p));
  EXPECT_EQ(p, (TFloatPoint{0, 0}));
  // The length 2e-39 is not zero but lies below the threshold, so rescaling to 5 is refused.
  p = TFloatPoint{2e-39f, 0};
  EXPECT_FALSE(SetFloatPointLength(p, 5));
  EXPECT_EQ(p, (TFloatPoint{2e-39f, 0}));
  p = TFloatPoint{3, -4};
  // (3, -4) has length 5, so the factor is 10 / 5 = 2 and the direction is kept.
  EXPECT_TRUE(SetFloatPointLength(p, 10));
  EXPECT_EQ(p, (TFloatPoint{6, -8}));
  EXPECT_TRUE(NormalizeFloatPoint(p));
  EXPECT_NEAR(p.X, 0.6f, 1e-7f);
  EXPECT_NEAR(p.Y, -0.8f, 1e-7f);
  // A tiny but invertible vector still normalises (no underflow in the squares).
  p = TFloatPoint{1e-30f, 0};
  EXPECT_TRUE(NormalizeFloatPoint(p));
  EXPECT_FLOAT_EQ(p.X, 1.0f);

  // A divisor that is not invertible leaves the point as it was. The function has no failure flag,
  // so an unchanged point is the sign of it.
  EXPECT_EQ(DivideFloatPoint(TFloatPoint{3, 6}, 0), (TFloatPoint{3, 6}));
  EXPECT_EQ(DivideFloatPoint(TFloatPoint{3, 6}, 2.9e-39f), (TFloatPoint{3, 6}));
  EXPECT_EQ(DivideFloatPoint(TFloatPoint{3, 6}, -3), (TFloatPoint{-1, -2}));

  EXPECT_EQ(NormalizeVec3(TVec3{0, 0, 0}), (TVec3{0, 0, 0}));
  // The length is sqrt(4 + 9 + 36) = 7.
  const TVec3 n = NormalizeVec3(TVec3{2, 3, 6});
  EXPECT_FLOAT_EQ(n.X, 2.0f / 7);
  EXPECT_FLOAT_EQ(n.Y, 3.0f / 7);
  EXPECT_FLOAT_EQ(n.Z, 6.0f / 7);

  EXPECT_EQ(NormalizeByMaxComponent(TFloatPoint{0, 0}), (TFloatPoint{0, 0}));
  // The divisor is the larger magnitude, 8, not the signed maximum 2. Signs therefore survive: 2 /
  // 8 = 0.25 and -8 / 8 = -1.
  EXPECT_EQ(NormalizeByMaxComponent(TFloatPoint{2, -8}), (TFloatPoint{0.25f, -1}));
}

TEST(FloatGeometry, PointAndVectorArithmetic) {
  const TFloatPoint a{1, 2}, b{4, -6};
  EXPECT_EQ(AddFloatPoints(a, b), (TFloatPoint{5, -4}));
  EXPECT_EQ(AddFloatPoints2(a, b), AddFloatPoints(a, b));
  EXPECT_EQ(AddFloatPoints3(a, b), AddFloatPoints(a, b));
  // The delta runs from the first argument to the second: 4 - 1 = 3 and -6 - 2 = -8. Swapping the
  // arguments flips both signs.
  EXPECT_EQ(FloatPointDelta(a, b), (TFloatPoint{3, -8}));
  EXPECT_EQ(MidFloatPoint(a, b), (TFloatPoint{2.5f, -2}));
  EXPECT_EQ(ScaleFloatPoint(a, -2), (TFloatPoint{-2, -4}));
  // Weights follow the points in order: 1 * 2 + 4 * 0.5 = 4 and 2 * 2 - 6 * 0.5 = 1.
  EXPECT_EQ(CombineFloatPoints(a, b, 2, 0.5f), (TFloatPoint{4, 1}));
  EXPECT_EQ(OffsetFloatPoint(a, 0.5f, -1), (TFloatPoint{1.5f, 1}));
  EXPECT_EQ(DotFloatPoint(a, b), -8);
  // Plus 90 maps (x, y) to (-y, x), minus 90 to (y, -x).
  EXPECT_EQ(RotateFloatPointPlus90(a), (TFloatPoint{-2, 1}));
  EXPECT_EQ(RotateFloatPointMinus90(a), (TFloatPoint{2, -1}));
  EXPECT_EQ(FloatPointLength(TFloatPoint{-3, 4}), 5);
  EXPECT_EQ(ShorterFloatPoint(a, b), a);
  EXPECT_EQ(ShorterFloatPoint(b, a), a);
  // Equal lengths give b.
  EXPECT_EQ(ShorterFloatPoint(TFloatPoint{1, 0}, TFloatPoint{0, -1}), (TFloatPoint{0, -1}));
  EXPECT_EQ(MinSingle(-1, 2), -1);
  EXPECT_EQ(MaxSingle(-1, 2), 2);

  const TVec3 u{1, 2, 3}, v{-2, 0, 5};
  EXPECT_EQ(AddVec3(u, v), (TVec3{-1, 2, 8}));
  EXPECT_EQ(AddVec3b(u, v), AddVec3(u, v));
  EXPECT_EQ(Vec3Delta(u, v), (TVec3{-3, -2, 2}));
  EXPECT_EQ(MidVec3(u, v), (TVec3{-0.5f, 1, 4}));
  EXPECT_EQ(ScaleVec3(u, 2), (TVec3{2, 4, 6}));
  EXPECT_EQ(OffsetVec3(u, 1, 1, -1), (TVec3{2, 3, 2}));
  EXPECT_EQ(Vec3Combine(u, v, 1, 2), (TVec3{-3, 2, 13}));
  // u + v is (-1, 2, 8), and the third vector weighted by -8 cancels z.
  EXPECT_EQ(Vec3Combine3(u, v, TVec3{0, 0, 1}, 1, 1, -8), (TVec3{-1, 2, 0}));
  // The difference is (2, 3, 6), whose length is exactly 7.
  EXPECT_EQ(Vec3Distance(u, TVec3{3, 5, 9}), 7);
  // Right-handed: x cross y is z; the cross product is orthogonal to both factors.
  EXPECT_EQ(CrossVec3(TVec3{1, 0, 0}, TVec3{0, 1, 0}), (TVec3{0, 0, 1}));
  const TVec3 c = CrossVec3(u, v);
  // Worked out: 2 * 5 - 3 * 0 = 10, 3 * -2 - 1 * 5 = -11, 1 * 0 - 2 * -2 = 4.
  EXPECT_EQ(c, (TVec3{10, -11, 4}));
  EXPECT_EQ(Vec3FromPoint(a, 7), (TVec3{1, 2, 7}));
  EXPECT_EQ(Vec3FromPoint2(a, 7), (TVec3{1, 2, 7}));
}

TEST(FloatGeometry, RectanglesAreHalfOpen) {
  const TFloatRect r = FloatRect(0, 0, 2, 1);
  struct Case {
    TFloatPoint p;
    bool inside;
  };
  // Left and top belong to the rectangle, right and bottom do not, so adjoining rectangles never
  // both claim a point on their shared edge.
  const Case cases[] = {{{0, 0}, true},  {{1.999f, 0.999f}, true}, {{2, 0.5f}, false},
                        {{1, 1}, false}, {{-0.001f, 0.5f}, false}, {{1, -0.001f}, false}};
  for (const Case& c : cases) EXPECT_EQ(PointInFloatRect(r, c.p), c.inside) << c.p.X << "," << c.p.Y;

  EXPECT_FALSE(IsFloatRectEmpty(r));
  EXPECT_TRUE(IsFloatRectEmpty(FloatRect(1, 0, 1, 5)));
  EXPECT_TRUE(IsFloatRectEmpty(FloatRect(0, 3, 5, 2)));
  // Comparisons with NaN are false, so a test written as Left >= Right would call this rectangle
  // non-empty. Emptiness has to be the negation of Left < Right.
  EXPECT_TRUE(IsFloatRectEmpty(FloatRect(0, 0, std::nanf(""), 5)));
  EXPECT_EQ(FloatRectWidth(FloatRect(-1, 2, 3, 7)), 4);
  EXPECT_EQ(FloatRectHeight(FloatRect(-1, 2, 3, 7)), 5);

  EXPECT_EQ(FloatRectOfSize(TPoint{640, 480}), FloatRect(0, 0, 640, 480));
  // 16777217 is 2^24 + 1, which a float cannot hold; the conversion rounds it to 16777216.
  EXPECT_EQ(IntRectToFloatRect(TRect{-3, 4, 5, 16777217}), FloatRect(-3, 4, 5, 16777216));
  TFloatRect m = r;
  EXPECT_TRUE(OffsetFloatRect(m, 1.5f, -2));
  EXPECT_EQ(m, FloatRect(1.5f, -2, 3.5f, -1));
  TRect ir{1, 2, 3, 4};
  OffsetRect(ir, -1, 10);
  EXPECT_EQ(ir, (TRect{0, 12, 2, 14}));
}

TEST(FloatGeometry, IntersectFloatRectLeavesTheEmptyMarker) {
  // Left and top are huge while right and bottom are the smallest positive float, so the marker is
  // inverted and counts as empty.
  const TFloatRect marker{3.4e38f, 3.4e38f, std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::denorm_min()};
  EXPECT_TRUE(SameFloatRect(kEmptyFloatRect, marker));
  struct Case {
    TFloatRect a, b;
    bool overlap;
    TFloatRect expected;
  };
  const Case cases[] = {
      {{0, 0, 1, 1}, {2, 2, 3, 3}, false, marker},
      {{0, 0, 1, 1}, {1, 0, 2, 1}, false, marker},  // touching edges share no point
      {{0, 0, 4, 4}, {1, -1, 2, 9}, true, {1, 0, 2, 4}},
      {{0, 0, 4, 4}, {1, 1, 2, 2}, true, {1, 1, 2, 2}},
      {{0, 0, 4, 4}, {3, 3, 3, 9}, false, marker},  // an empty operand
  };
  for (const Case& c : cases) {
    // Starting from a value that no case expects proves that the function writes its output even
    // when there is no overlap.
    TFloatRect r{9, 9, 9, 9};
    EXPECT_EQ(IntersectFloatRect(r, c.a, c.b), c.overlap);
    EXPECT_TRUE(SameFloatRect(r, c.expected)) << r.Left << " " << r.Top << " " << r.Right << " " << r.Bottom;
  }
  // The marker is itself empty and intersects nothing.
  EXPECT_TRUE(IsFloatRectEmpty(marker));
}

TEST(FloatGeometry, Frame2DMapsBothWays) {
  TAffineFrame2D frame;
  // The axes are parallel: 1 * -4 - (-2 * 2) = 0. The axes are stored all the same, and the
  // inverse determinant is set to 0.
  EXPECT_FALSE(InitAffineFrame2D(frame, FloatPoint(1, 1), FloatPoint(1, 2), FloatPoint(-2, -4)));
  EXPECT_EQ(frame.InvDeterminant, 0);
  EXPECT_EQ(frame.AxisY, FloatPoint(-2, -4));

  struct Case {
    TFloatPoint origin, axisX, axisY;
  };
  const Case cases[] = {
      {{0, 0}, {1, 0}, {0, 1}},
      {{10, -20}, {0, 2}, {-3, 0}},                      // rotated and scaled, negative determinant
      {{3.5f, 7.25f}, {0.8660254f, 0.5f}, {-0.5f, 0.8660254f}},
      {{-100, 50}, {0.25f, 0}, {0, 8}},
  };
  const TFloatPoint locals[] = {{0, 0}, {1, 0}, {0, 1}, {2.5f, -7}, {-0.125f, 33}};
  for (const Case& c : cases) {
    ASSERT_TRUE(InitAffineFrame2D(frame, c.origin, c.axisX, c.axisY));
    // The products are formed in double, as InvDeterminant is compared at double precision; float
    // products would lose digits for the 30 degree frame.
    const double det = double(c.axisX.X) * c.axisY.Y - double(c.axisY.X) * c.axisX.Y;
    EXPECT_DOUBLE_EQ(frame.InvDeterminant, 1 / det);
    for (const TFloatPoint& l : locals) {
      const TFloatPoint w = AffineFrame2DToWorld(frame, l);
      EXPECT_FLOAT_EQ(w.X, c.origin.X + c.axisX.X * l.X + c.axisY.X * l.Y);
      EXPECT_FLOAT_EQ(w.Y, c.origin.Y + c.axisX.Y * l.X + c.axisY.Y * l.Y);
      const TFloatPoint back = AffineFrame2DToLocal(frame, w);
      // The tolerance grows with the coordinates because adding and removing the origin costs
      // float digits. For (-0.125, 33) it is about 0.0034.
      const float tol = 1e-4f * (1 + std::fabs(l.X) + std::fabs(l.Y));
      EXPECT_NEAR(back.X, l.X, tol);
      EXPECT_NEAR(back.Y, l.Y, tol);
      // Vectors are directions, so the origin takes no part in either direction of the mapping.
      const TFloatPoint v = AffineFrame2DVector(frame, l);
      EXPECT_FLOAT_EQ(v.X, c.axisX.X * l.X + c.axisY.X * l.Y);
      EXPECT_FLOAT_EQ(v.Y, c.axisX.Y * l.X + c.axisY.Y * l.Y);
      const TFloatPoint vb = AffineFrame2DVectorToLocal(frame, v);
      EXPECT_NEAR(vb.X, l.X, tol);
      EXPECT_NEAR(vb.Y, l.Y, tol);
    }
  }
}

TEST(FloatGeometry, Frame3DMapsBothWays) {
  TAffineFrame3D frame;
  // Coplanar axes: the third is the sum of the first two.
  EXPECT_FALSE(InitAffineFrame3D(frame, Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)));
  EXPECT_EQ(frame.InvDeterminant, 0);

  const TVec3 origin{1, -2, 3}, a1{2, 0, 0}, a2{0, 0, 3}, a3{0.5f, -1, 0};
  ASSERT_TRUE(InitAffineFrame3D(frame, origin, a1, a2, a3));
  // a1 . (a2 x a3) = 2 * (0 * 0 - 3 * -1) = 6
  EXPECT_DOUBLE_EQ(frame.InvDeterminant, 1.0 / 6);
  const TVec3 locals[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.25f, -3, 7.5f}};
  for (const TVec3& l : locals) {
    const TVec3 w = AffineFrame3DToWorld(frame, l);
    // These inputs are short binary fractions, so products and sums are exact in float and can be
    // compared for equality. The way back multiplies by 1 / 6, which is not exact, and needs a
    // tolerance.
    EXPECT_EQ(w, AddVec3(origin, Vec3Combine3(a1, a2, a3, l.X, l.Y, l.Z)));
    EXPECT_EQ(AffineFrame3DVector(frame, l), Vec3Combine3(a1, a2, a3, l.X, l.Y, l.Z));
    const TVec3 back = AffineFrame3DToLocal(frame, w);
    EXPECT_NEAR(back.X, l.X, 1e-5f);
    EXPECT_NEAR(back.Y, l.Y, 1e-5f);
    EXPECT_NEAR(back.Z, l.Z, 1e-5f);
    const TVec3 vb = AffineFrame3DVectorToLocal(frame, AffineFrame3DVector(frame, l));
    EXPECT_NEAR(vb.X, l.X, 1e-5f);
    EXPECT_NEAR(vb.Y, l.Y, 1e-5f);
    EXPECT_NEAR(vb.Z, l.Z, 1e-5f);
  }

  TAffineFrame3D same;
  ASSERT_TRUE(InitAffineFrame3D(same, origin, a1, a2, a3));
  EXPECT_TRUE(SameAffineFrame3D(frame, same));
  // Sameness has no tolerance: 1e-30 in place of 0 is a difference, and so is a single step of the
  // inverse determinant below.
  same.Axis3.Z = 1e-30f;
  EXPECT_FALSE(SameAffineFrame3D(frame, same));
  same = frame;
  same.InvDeterminant = std::nextafter(same.InvDeterminant, 1.0);
  EXPECT_FALSE(SameAffineFrame3D(frame, same));
}

}  // namespace
}  // namespace slm
