/*
 * Checks the angle and segment helpers against hand-worked tables, in a plane where y grows
 * downwards. Outlines are passed as an array plus the index of the last point, so 3 means four
 * corners and 7 means four corners followed by their four side midpoints. FillAllSides builds the
 * second layout, and NormalSector has to give the same sectors for both. Misuse is checked through
 * test::AssertsWith, which takes a call and the assertion text expected from it.
 */
#include "editor/objecteditor/geometry/kvAngleUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editor/objecteditor/geometry/kvFloatUtils.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"

namespace slm {
namespace {

TEST(Angles, PointsGiveScreenAnglesClockwiseFromTheRight) {
  struct Case {
    TFloatPoint To;
    double Angle;
  };
  // Each To is an offset from the start point: {0, 5} lies below it and gives 90, {0, -5} lies
  // above and gives 270. Two equal points have no direction, and the result for them is fixed at
  // 90.
  const Case cases[] = {
      {{5, 0}, 0},     {{0, 5}, 90},     {{0, -5}, 270},     {{-5, 0}, 180},       {{0, 0}, 90},
      {{3, 3}, 45},    {{-3, 3}, 135},   {{-3, -3}, 225},    {{3, -3}, 315},       {{1000, 1}, std::atan(0.001) * 180 / std::numbers::pi},
      {{1000, -1}, 360 - std::atan(0.001) * 180 / std::numbers::pi},
  };
  for (const Case& c : cases) {
    const TFloatPoint from{10, 20};
    const double a = AngleOfPoints(from, TFloatPoint{from.X + c.To.X, from.Y + c.To.Y});
    EXPECT_NEAR(a, c.Angle, 1e-9) << c.To.X << "," << c.To.Y;
    // The range excludes 360, so the point just above the rightward axis has to come out near
    // 359.94, not as a small negative angle.
    EXPECT_GE(a, 0);
    EXPECT_LT(a, 360);
  }
}

TEST(Angles, DifferencesAndSumsStayInRange) {
  struct Case {
    double A, B, Difference, Sum;
  };
  // Differences fall in (-180, 180] and sums in [0, 360). For 190 and 0 the difference is 190 -
  // 360 = -170, while 180 stays 180; for 540 and 10 the sum is 550 - 360 = 190.
  const Case cases[] = {
      {10, 350, 20, 0},   {350, 10, -20, 0},  {90, 0, 90, 90},     {0, 90, -90, 90},
      {180, 0, 180, 180}, {190, 0, -170, 190}, {-170, 300, -110, 130}, {540, 10, 170, 190},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(AngleDifference(c.A, c.B), c.Difference) << c.A << " " << c.B;
    // NormalizeAngleSum asserts on a second angle of 360 or below zero, while AngleDifference
    // takes B as it stands. Adding 360 before the outer fmod turns a negative remainder positive:
    // -30 would become 330.
    const double b = std::fmod(std::fmod(c.B, 360) + 360, 360);
    EXPECT_DOUBLE_EQ(NormalizeAngleSum(c.A, b), c.Sum) << c.A << " " << c.B;
  }
  EXPECT_TRUE(test::AssertsWith([] { NormalizeAngleSum(10, 360); }, "Incorrect Angle Value"));
  EXPECT_TRUE(test::AssertsWith([] { NormalizeAngleSum(10, -0.5); }, "Incorrect Angle Value"));
}

TEST(Angles, HandlesOfAnUprightOutlineFallInTheirCursorSectors) {
  // Corners top-left, top-right, bottom-right, bottom-left, y growing downwards; k even is a
  // corner, k odd the side after it.
  const TFloatPoint upright[4] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
  // Sectors run clockwise from 0 at the bottom-right corner, so handle k of this outline has
  // sector (k + 4) % 8; the right side, k = 3, gives 7.
  const int32_t expected[8] = {4, 5, 6, 7, 0, 1, 2, 3};
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(NormalSector(upright, 3, k), expected[k]) << "handle " << k;
  // Side midpoints behind the corners do not change the corners' neighbours.
  TFloatPoint eight[8] = {{0, 0}, {200, 0}, {200, 100}, {0, 100}};
  FillAllSides(eight, 7);
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(NormalSector(eight, 7, k), expected[k]) << "handle " << k;
  // A quarter turn clockwise moves every handle two sectors on.
  const TFloatPoint turned[4] = {{100, 0}, {100, 200}, {0, 200}, {0, 0}};
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(NormalSector(turned, 3, k), (expected[k] + 2) % 8) << "handle " << k;

  EXPECT_TRUE(test::AssertsWith([&] { NormalSector(upright, 1, 0); }, "Not Enough Points"));
  EXPECT_TRUE(test::AssertsWith([&] { NormalSector(upright, 3, 8); }, "Incorrect Index"));
  EXPECT_TRUE(test::AssertsWith([&] { NormalSector(upright, 3, -1); }, "Incorrect Index"));
  // The handle limit depends on the number of corners: 7 is valid for four corners but refused for
  // three.
  EXPECT_TRUE(test::AssertsWith([&] { NormalSector(upright, 2, 7); }, "Incorrect Index"));
}

TEST(Angles, BisectorsPointBetweenTheNeighboursOrAcrossAStraightLine) {
  const TFloatPoint square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  // Corner 0 wraps round to the last point for its previous neighbour. The result is not scaled to
  // unit length.
  const TFloatPoint d = CornerBisector(square, 3, 0);
  EXPECT_FLOAT_EQ(d.X, 100);  // u = (0, 10), v = (10, 0), both of length 10
  EXPECT_FLOAT_EQ(d.Y, 100);
  // Neighbours in opposite directions cancel: v turned by +90 degrees.
  const TFloatPoint line[3] = {{-4, 0}, {0, 0}, {4, 0}};
  EXPECT_EQ(CornerBisector(line, 2, 1), (TFloatPoint{0, 4}));
  EXPECT_TRUE(test::AssertsWith([&] { CornerBisector(line, 1, 0); }, "Not Enaugh Points"));
  EXPECT_TRUE(test::AssertsWith([&] { CornerBisector(line, 2, 3); }, "Incorrect Angle Index"));
}

TEST(Segments, CrossingsCountTheirEnds) {
  struct Case {
    const char* Name;
    TFloatPoint P1, P2, Q1, Q2;
    bool Cross;
  };
  const Case cases[] = {
      {"x", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
      {"touching end", {0, 0}, {10, 0}, {10, -5}, {10, 5}, true},
      {"short of it", {0, 0}, {9.9f, 0}, {10, -5}, {10, 5}, false},
      {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
      {"collinear", {0, 0}, {10, 0}, {5, 0}, {15, 0}, false},
      {"lines cross beyond", {0, 0}, {1, 1}, {0, 10}, {10, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SegmentsIntersect(c.P1, c.P2, c.Q1, c.Q2), c.Cross) << c.Name;
  double t = -1, u = -1;
  // Each line is a start point and a direction, not two end points: (0, 0) + 0.25 * (4, 0) and (1,
  // -2) + 0.5 * (0, 4) both give (1, 0).
  ASSERT_TRUE(LineIntersectParams({0, 0}, {4, 0}, {1, -2}, {0, 4}, t, u));
  EXPECT_DOUBLE_EQ(t, 0.25);
  EXPECT_DOUBLE_EQ(u, 0.5);
  t = u = -1;
  EXPECT_FALSE(LineIntersectParams({0, 0}, {4, 0}, {1, -2}, {8, 0}, t, u));
  // Parallel directions have no single crossing, and t keeps the value it had before the call.
  EXPECT_EQ(t, -1);
}

TEST(Segments, SideMidpointsFollowTheCorners) {
  TVec3 points[8] = {{0, 0, 0}, {10, 0, 2}, {10, 20, 4}, {0, 20, 6}};
  // Slot 4 + i receives the mean of corner i and the next one in all three coordinates. The last
  // side wraps to corner 0: (0, 20, 6) and (0, 0, 0) give (0, 10, 3).
  FillAllSides(points, 7);
  const TVec3 expected[4] = {{5, 0, 1}, {10, 10, 3}, {5, 20, 5}, {0, 10, 3}};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(points[4 + i], expected[i]) << "side " << i;
  EXPECT_TRUE(test::AssertsWith([&] { FillAllSides(points, 3); }, "In function FillAllSides"));
  TFloatPoint flat[8] = {};
  EXPECT_TRUE(test::AssertsWith([&] { FillAllSides(flat, 8); }, "In function FillAllSides"));
}

}  // namespace
}  // namespace slm
