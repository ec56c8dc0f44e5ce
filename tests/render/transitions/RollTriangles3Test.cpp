#include "render/transitions/RollTriangles3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace slm {
namespace {

constexpr double kRollPi = std::numbers::pi;

TRef<TRoller3> Roller(int32_t type, float radius, float maxAngle, bool volume = false, float volume3D = 0) {
  return MakeRef<TRoller3>(type, TRect{0, 0, 400, 300}, radius, maxAngle, volume, volume3D, 300,
                           [](const TTriVertex (&)[3], bool) {});
}

TEST(RollGeometry, RadiusStripWidthAndMaximumAngle) {
  struct Case {
    float Radius;
    float Used;
    int32_t Strip;
  };
  const Case cases[] = {{0, 2, 3}, {1, 2, 3}, {45, 45, 4}, {99, 99, 9}, {100, 100, 8}, {150, 150, 8}};
  for (const Case& c : cases) {
    auto roller = Roller(1, c.Radius, float(kRollPi));
    EXPECT_EQ(roller->RollRadius, c.Used) << c.Radius;
    EXPECT_EQ(roller->StripWidth, c.Strip) << c.Radius;
  }
  // A pipe winds a full turn at most, but the strips stop at three quarters.
  EXPECT_FLOAT_EQ(Roller(1, 20, float(2 * kRollPi))->MaxAngle, 4.712389f);
  EXPECT_FLOAT_EQ(Roller(1, 20, float(kRollPi))->MaxAngle, float(kRollPi));
}

TEST(RollGeometry, TheSheetWindsRoundTheCylinderAndGoesOnStraight) {
  const double r = 20;
  // Points on the middle line along each direction, s past the roll line: where they land along the
  // direction from the roll line, and their height above the sheet in radii.
  struct Case {
    double S;
    double Along;
    double Height;
  };
  const Case cases[] = {{-30, -30, 0},       {0, 0, 0},
                        {r * kRollPi / 2, r, 1},   {r * kRollPi, 0, 2},
                        {r * kRollPi + 15, -15, 2}};
  for (int32_t type = 1; type <= 8; ++type) {
    auto roller = Roller(type, float(r), float(kRollPi), true, 1);
    const double position = 0.4 * roller->StartPosition() + 0.6 * roller->EndPosition();
    roller->MakeStrips(position);
    for (const Case& c : cases) {
      // The point on the line through the rectangle's centre.
      const double centreAlong = 200 * roller->DX + 150 * roller->DY;
      const double shift = position + c.S - centreAlong;
      const float x = float(200 + shift * roller->DX), y = float(150 + shift * roller->DY);
      const TVec3 p = roller->Map(x, y);
      const double along = p.X * roller->DX + p.Y * roller->DY - position;
      EXPECT_NEAR(along, c.Along, 1e-2) << type << " at " << c.S;
      EXPECT_NEAR(-p.Z / r, c.Height, 1e-3) << type << " at " << c.S;
      // Across the direction nothing moves.
      EXPECT_NEAR(p.X * -roller->DY + p.Y * roller->DX, x * -roller->DY + y * roller->DX, 1e-2) << type;
    }
  }
}

TEST(RollGeometry, StripsCoverTheSheetAndTurnToBackFacesPastTheLine) {
  for (int32_t type : {1, 4, 5, 8}) {
    double area = 0, backArea = 0;
    float brightest = 0, darkest = 255;
    TRef<TRoller3> roller;
    roller = MakeRef<TRoller3>(type, TRect{0, 0, 400, 300}, 30.0f, float(kRollPi), false, 0.0f, 300.0f,
                               [&](const TTriVertex (&t)[3], bool back) {
                                 const double a = std::abs((t[1].X - t[0].X) * (t[2].Y - t[0].Y) -
                                                           (t[2].X - t[0].X) * (t[1].Y - t[0].Y)) / 2;
                                 area += a;
                                 if (back) backArea += a;
                                 for (const TTriVertex& v : t) {
                                   brightest = std::max(brightest, v.V);
                                   darkest = std::min(darkest, v.V);
                                   // Back faces lie past the front/back line, quarter of a turn in.
                                   const double along = v.X * roller->DX + v.Y * roller->DY;
                                   if (back) { EXPECT_GE(along, roller->Position + 30 * kRollPi / 2 - 1e-2); }
                                 }
                               });
    const double position = (roller->StartPosition() + roller->EndPosition()) / 2;
    roller->MakeStrips(position);
    EXPECT_NEAR(area, 400 * 300, 1) << type;
    EXPECT_GT(backArea, 0) << type;
    EXPECT_FLOAT_EQ(brightest, 255) << type;
    EXPECT_NEAR(darkest, 50, 1) << type;
  }
}

TEST(RollGeometry, NothingJumpsWhenTheRollLineReachesTheSheet) {
  // Before the sheet the wound part is also turned about its first edge; the turn fades to nothing
  // as the roll line arrives there, so points and the front/back line move on smoothly.
  for (int32_t type : {1, 2, 5}) {
    auto roller = Roller(type, 25, float(kRollPi), true, 0.7f);
    const double nearEdge = roller->StartX * roller->DX + roller->StartY * roller->DY;
    const float points[][2] = {{60, 40}, {200, 150}, {390, 290}};
    for (const auto& point : points) {
      roller->MakeStrips(nearEdge - 1e-3);
      const TVec3 before = roller->Map(point[0], point[1]);
      const double lineBefore = roller->FrontBackLine();
      roller->MakeStrips(nearEdge + 1e-3);
      const TVec3 after = roller->Map(point[0], point[1]);
      EXPECT_NEAR(before.X, after.X, 0.05) << type;
      EXPECT_NEAR(before.Y, after.Y, 0.05) << type;
      EXPECT_NEAR(before.Z, after.Z, 0.05) << type;
      EXPECT_NEAR(lineBefore, roller->FrontBackLine(), 0.05) << type;
    }
  }
}

TEST(RollGeometry, BackFaceAngleIsWhereTheViewerSeesTheSheetEdgeOn) {
  // A viewer straight above the axis, b above the sheet, sees the cylinder's edge at the tangent:
  // pi - arccos(r / (b - r)) from the sheet's contact line.
  const double r = 10;
  for (double b : {25.0, 40.0, 100.0, 1000.0})
    EXPECT_NEAR(TRoller3::BackFaceAngle(0, b, r), kRollPi - std::acos(r / (b - r)), 1e-9) << b;
  // A far viewer: a quarter turn; one too close to see past the top: a quarter turn as well.
  EXPECT_NEAR(TRoller3::BackFaceAngle(0, 1e9, r), kRollPi / 2, 1e-4);
  EXPECT_DOUBLE_EQ(TRoller3::BackFaceAngle(0, 15, r), kRollPi / 2);
}

}  // namespace
}  // namespace slm
