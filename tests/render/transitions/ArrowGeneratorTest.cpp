/*
 * Checks the easing table of a transition and the triangles a clock-hand wipe emits. The hand
 * passes its triangles to a callback, a helper gathers them for one angle in radians, and the test
 * measures their area and samples their value, where 0 is swept and 255 is not.
 */
#include "render/transitions/ArrowGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "render/transitions/RecordingController.h"

namespace slm {
namespace {

TEST(TransitionEase, TheIntegerTableRisesAsSquaresAndMirrorsAboutTheMiddle) {
  struct Case {
    int32_t Index;
    float Value;
  };
  // (i * i) div 128 below 128; above, 255 minus the mirrored entry.
  const Case cases[] = {{0, 0},    {11, 0},   {12, 1},   {64, 32},  {127, 126}, {128, 129},
                        {191, 223}, {200, 232}, {243, 254}, {244, 255}, {255, 255}};
  // Entry 200 mirrors entry 55: 3025 div 128 = 23, and 255 - 23 = 232. The halves meet with a
  // small jump, as 127 holds 126 and 128 holds 255 - 126 = 129.
  for (const Case& c : cases) EXPECT_EQ(IntEase(c.Index), c.Value) << c.Index;
  for (int32_t i = 1; i < 256; ++i) EXPECT_GE(IntEase(i), IntEase(i - 1)) << i;
  // Positions are rounded to the nearest entry, ties to even, and kept inside the table.
  EXPECT_EQ(IntEaseAt(63.5), IntEase(64));
  EXPECT_EQ(IntEaseAt(64.5), IntEase(64));
  EXPECT_EQ(IntEaseAt(-20), 0);
  EXPECT_EQ(IntEaseAt(900), 255);
  // NaN has no nearest entry and must not reach an integer conversion, so it yields 0.
  EXPECT_EQ(IntEaseAt(std::nan("")), 0);
}

std::vector<test::TRecordedTriangle> ArrowAt(double phi, const TRect& rect, float edge) {
  std::vector<test::TRecordedTriangle> out;
  auto arrow = MakeRef<TArrow>(rect, edge, TPoint{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2},
                               [&](const TTriVertex (&t)[3]) { out.push_back({TPoint{}, {t[0], t[1], t[2]}}); });
  arrow->Draw(phi);
  return out;
}

TEST(ClockHand, StartsEmptyEndsWholeAndHalvesTheRectangleAtHalfATurn) {
  const TRect rect{10, 20, 210, 120};
  EXPECT_TRUE(ArrowAt(0, rect, 10).empty());
  EXPECT_TRUE(ArrowAt(5e-7, rect, 10).empty());
  const auto whole = ArrowAt(2 * std::numbers::pi, rect, 10);
  ASSERT_EQ(whole.size(), 2u);
  double area = 0;
  for (const auto& t : whole) {
    area += test::TriangleArea(t.Vertices);
    for (const TTriVertex& v : t.Vertices) EXPECT_EQ(v.V, 0);
  }
  EXPECT_NEAR(area, 200 * 100, 1e-3);

  // Half a turn: the right half swept (value 0), the left not (255), the band across the middle.
  const auto half = ArrowAt(std::numbers::pi, rect, 10);
  struct Case {
    double X, Y, Value, Tolerance;
  };
  // The centre is (110, 70), so columns 150.3 and 60.3 lie well outside the 10-wide edge, while
  // column 110 lies on the hand, near half of 255.
  const Case cases[] = {{150.3, 40.7, 0, 0.5}, {150.3, 100.7, 0, 0.5}, {60.3, 40.7, 255, 0.5},
                        {60.3, 100.7, 255, 0.5}, {110, 30.7, 126, 2}, {110, 110.7, 126, 2}};
  for (const Case& c : cases) {
    const test::TSample s = test::SampleAt(half, c.X, c.Y);
    EXPECT_EQ(s.Covers, 1) << c.X << ", " << c.Y;
    EXPECT_NEAR(s.Opacity, c.Value, c.Tolerance) << c.X << ", " << c.Y;
  }
}

}  // namespace
}  // namespace slm
