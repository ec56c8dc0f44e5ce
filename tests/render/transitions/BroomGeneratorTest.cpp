#include "render/transitions/BroomGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace slm {
namespace {

// The clock angle of a point seen from the pivot (clockwise from straight up).
double AngleFromPivot(const TBroom& broom, double x, double y, bool wrap) {
  double a = std::atan2(x - broom.PivotX, broom.PivotY - y);
  if (a < 0) a += 2 * std::numbers::pi;
  if (wrap && a < std::numbers::pi) a += 2 * std::numbers::pi;
  return a;
}

TEST(BroomGeometry, TheEdgeLeavesTheFirstCornerAtTheStartAndTheSweepEndsOnTheLast) {
  const TRect rect{10, 20, 250, 140};
  const float b = 60, e = 16;
  struct Case {
    int32_t Index;
    double PivotX, PivotY;
    double FirstX, FirstY, LastX, LastY;
  };
  const Case cases[] = {
      {1, 130, -40, 250, 20, 10, 20},   {2, 310, 80, 250, 140, 250, 20},  {3, 130, 200, 10, 140, 250, 140},
      {4, -50, 80, 10, 20, 10, 140},    {5, 310, -40, 250, 140, 10, 20},  {6, 310, 200, 10, 140, 250, 20},
      {7, -50, 200, 10, 20, 250, 140},  {8, -50, -40, 250, 20, 10, 140},
  };
  for (const Case& c : cases) {
    TRef<TBroom> broom = MakeBroom(c.Index, rect, e, b, [](const TTriVertex (&)[3]) {});
    ASSERT_TRUE(broom) << c.Index;
    EXPECT_DOUBLE_EQ(broom->PivotX, c.PivotX) << c.Index;
    EXPECT_DOUBLE_EQ(broom->PivotY, c.PivotY) << c.Index;
    const bool wrap = c.Index == 3;
    EXPECT_NEAR(broom->StartAngle + broom->EdgeAngle, AngleFromPivot(*broom, c.FirstX, c.FirstY, wrap), 1e-9)
        << c.Index;
    EXPECT_NEAR(broom->EndAngle, AngleFromPivot(*broom, c.LastX, c.LastY, wrap), 1e-9) << c.Index;
    // The edge spans the edge width seen at the rectangle's centre.
    const double d = std::hypot(130 - c.PivotX, 80 - c.PivotY);
    EXPECT_NEAR(broom->EdgeAngle, 2 * std::atan(e / (2 * d)), 1e-12) << c.Index;
  }
  EXPECT_FALSE(MakeBroom(0, rect, e, b, [](const TTriVertex (&)[3]) {}));
  EXPECT_FALSE(MakeBroom(9, rect, e, b, [](const TTriVertex (&)[3]) {}));
}

TEST(BroomGeometry, TheFanIsFineOnlyAtTheEdge) {
  const TRect rect{0, 0, 200, 100};
  int coarse = 0, fine = 0;
  double turn = 0;
  auto broom = MakeBroom(2, rect, 10, 50, [&](const TTriVertex (&t)[3]) {
    const double a1 = std::atan2(t[1].X - 250, 50 - t[1].Y), a2 = std::atan2(t[2].X - 250, 50 - t[2].Y);
    double step = a2 - a1;
    if (step < 0) step += 2 * std::numbers::pi;
    turn += step;
    (step > 0.03 ? coarse : fine)++;
    // The pivot takes the mean of the two rim values.
    EXPECT_FLOAT_EQ(t[0].V, (t[1].V + t[2].V) / 2);
  });
  broom->Draw(4);
  EXPECT_NEAR(turn, 2 * std::numbers::pi, 1e-4);
  // 2 pi / 1000 a fine step: the edge angle over the fine step, the rest in tens.
  const int edgeSteps = int(std::ceil(broom->EdgeAngle / 0.0062831854));
  EXPECT_GE(fine, edgeSteps);
  EXPECT_LE(fine, edgeSteps + 20);
  EXPECT_GE(coarse, (1000 - fine) / 10 - 1);
}

}  // namespace
}  // namespace slm
