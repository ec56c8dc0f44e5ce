/*
 * Runs the slide transition filters at chosen moments of their run and checks the triangles they
 * hand to a recording controller instead of a real drawer. A filter is built, usually given a
 * viewport, initialised with its output rectangle, duration and edge width, and then drawn. The
 * clock and broom are judged by sampling opacity at points. The roll, flip and swap are judged by
 * comparing where each source vertex ends up and how bright it is. The roll checks also read the
 * roller as the last draw left it, so a recording has to be examined before the same filter draws
 * again.
 */
#include "render/transitions/kvDrawFilter2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "foundation/core/kxExceptions.h"
#include "render/transitions/RecordingController.h"

namespace slm {
namespace {

using test::TRecordingController;
constexpr double kHalfTurn = std::numbers::pi;

// Draws one moment of the filter, with progress 0 to 1 as a share of its duration, so Init has to
// come first. Each call records into a fresh controller, so the result holds this draw alone even
// when the same filter is reused. The swap test does not use it, because there two draws have to
// land in one recording.
TRef<TRecordingController> DrawFilterAt(TDrawFilter* filter, double progress, const TRect& rect, int32_t columns = 1,
                                        int32_t rows = 1) {
  auto controller = MakeRef<TRecordingController>(rect, columns, rows);
  filter->SetTime(float(progress * filter->Duration));
  filter->Draw(controller.Get());
  return controller;
}

// The points fit 2x² up to the middle and 1 - 2(1 - x)² after it: 2 * 0.25² = 0.125 and 1 - 2 *
// 0.25² = 0.875. The curve is symmetric about (0.5, 0.5), which the flip test relies on when it
// expects an eased card to be edge-on at half time.
TEST(TransitionEase, Ease2AcceleratesThenDecelerates) {
  struct Case {
    double X, Y;
  };
  const Case cases[] = {{0, 0}, {0.25, 0.125}, {0.5, 0.5}, {0.75, 0.875}, {1, 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(Ease2(c.X), c.Y) << c.X;
}

// The angle of a point seen from the centre, clockwise from straight up, 0..2 pi.
double ClockAngle(double dx, double dy) {
  // Screen y grows downwards, so up is -dy, and swapping the usual atan2 arguments measures from
  // up instead of from the right. A point to the right (1, 0) gives pi/2. One to the left (-1, 0)
  // gives -pi/2, which the next line lifts to 3 pi/2.
  const double a = std::atan2(dx, -dy);
  return a < 0 ? a + 2 * kHalfTurn : a;
}

// Distance from a point to the ray from the origin at a clock angle.
double RayDistance(double dx, double dy, double angle) {
  const double ux = std::sin(angle), uy = -std::cos(angle);
  const double along = dx * ux + dy * uy;
  // A point behind the origin is nearest to the origin itself, not to the line carried on
  // backwards. Without this case, points opposite the ray would count as close to it and be left
  // out of the sector check.
  if (along <= 0) return std::hypot(dx, dy);
  // The direction has length 1, so the cross product is the perpendicular distance. For angle 0
  // the direction is (0, -1), and the point (3, -10) gives |3 * -1 - (-10) * 0| = 3.
  return std::abs(dx * uy - dy * ux);
}

// Compares the opacity on a grid of points with a sector worked out independently from the clock
// angle. At progress 0 the effect is expected to record no triangles at all rather than
// transparent ones, so that case ends before the tiling check, which would find nothing covering
// the points.
TEST(ClockEffect, ShowsTheSweptSectorAndNothingElse) {
  const TRect rect{0, 0, 240, 160};
  const float edge = 12;
  for (bool mirror : {false, true})
    for (double progress : {0.0, 0.1, 0.3, 0.5, 0.62, 0.9, 1.0}) {
      SCOPED_TRACE(std::string(mirror ? "mirrored " : "") + std::to_string(progress));
      auto clock = MakeRef<TClockEffect>(mirror, 0.5f, 0.5f);
      clock->Viewport = rect;
      clock->Init(rect, 1000, edge);
      auto controller = DrawFilterAt(clock.Get(), progress, rect);
      if (progress == 0) {
        EXPECT_TRUE(controller->Triangles.empty());
        continue;
      }
      const double phi = progress * 2 * kHalfTurn;
      int shown = 0, hidden = 0;
      for (double y = 3.3; y < 160; y += 7.1)
        for (double x = 2.7; x < 240; x += 6.9) {
          const test::TSample s = test::SampleAt(controller->Triangles, x, y);
          // The pieces tile the rectangle: no gap, no overlap.
          ASSERT_EQ(s.Covers, 1) << x << ", " << y;
          // The mirrored clock sweeps anticlockwise. Flipping dx about the centre at x = 120 turns
          // its picture into the clockwise one, so the same angle comparison serves both.
          const double dx = mirror ? 120 - x : x - 120, dy = y - 80;
          const double angle = ClockAngle(dx, dy);
          const double margin = edge;
          // The opacity ramps across the edge at both sides of the sector, the fixed one at twelve
          // o'clock and the moving one at phi. Points within a full edge width of either ray are
          // skipped, so what remains has to be fully shown or fully hidden.
          if (RayDistance(dx, dy, 0) < margin || RayDistance(dx, dy, phi) < margin) continue;
          if (angle < phi) {
            EXPECT_NEAR(s.Opacity, 255, 0.5) << x << ", " << y;
            ++shown;
          } else {
            EXPECT_NEAR(s.Opacity, 0, 0.5) << x << ", " << y;
            ++hidden;
          }
        }
      // At progress 1 phi is a full turn, every angle is below it, and no hidden point is left to
      // count.
      if (progress < 1) { EXPECT_GT(hidden, 0); }
      EXPECT_GT(shown, 0);
    }
}

// Progress 0.25 puts the moving ray at three o'clock, far from the samples near the top, so they
// see only the ramp around the fixed twelve o'clock ray.
TEST(ClockEffect, TheEdgeIsEasedAcrossTheTwelveOClockBand) {
  const TRect rect{0, 0, 240, 160};
  for (bool mirror : {false, true}) {
    auto clock = MakeRef<TClockEffect>(mirror, 0.5f, 0.5f);
    clock->Viewport = rect;
    clock->Init(rect, 1000, 20);
    auto controller = DrawFilterAt(clock.Get(), 0.25, rect);
    // Across the band above the centre, from the side still to come to the swept one.
    double previous = -1;
    for (double offset : {-9.3, -6.1, -2.7, 0.3, 2.9, 6.1, 9.3}) {
      // Negating the offset for the mirrored clock keeps the list running from the unswept side to
      // the swept one, so the opacity has to rise strictly in both cases. Starting from -1 lets
      // the first sample be 0.
      const double x = mirror ? 120 - offset : 120 + offset;
      const test::TSample s = test::SampleAt(controller->Triangles, x, 13.3);
      EXPECT_EQ(s.Covers, 1) << offset;
      EXPECT_GT(s.Opacity, previous) << offset;
      previous = s.Opacity;
    }
    // On the ray itself (a slice edge) the ease is halfway.
    EXPECT_NEAR(test::SampleAt(controller->Triangles, 120, 13.3).Opacity, 126, 2);
  }
  // Just after the start the hub shows next to nothing; just before the end next to everything.
  for (double progress : {0.001, 0.999}) {
    auto clock = MakeRef<TClockEffect>(false, 0.5f, 0.5f);
    clock->Viewport = rect;
    clock->Init(rect, 1000, 20);
    auto controller = DrawFilterAt(clock.Get(), progress, rect);
    for (double y = 3.3; y < 160; y += 7.1)
      for (double x = 2.7; x < 240; x += 6.9) {
        const double opacity = test::SampleAt(controller->Triangles, x, y).Opacity;
        // With a 20 pixel edge and almost no sweep, a full-strength ramp would show a visible
        // wedge at the start. The limits are symmetric: less than 16 out of 255 at the start, and
        // less than 16 short of 255 at the end.
        if (progress < 0.5) {
          EXPECT_LT(opacity, 16) << x << ", " << y;
        } else {
          EXPECT_GT(opacity, 239) << x << ", " << y;
        }
      }
  }
}

// The 400 x 200 output is halved and moved by (100, 50), so its centre (200, 100) also lands on
// (200, 100) in the viewport. Both samples lie about 50 pixels to either side of that centre line,
// well clear of the edge ramp.
TEST(ClockEffect, MapsTheOutputRectangleOntoTheViewport) {
  auto clock = MakeRef<TClockEffect>(false, 0.5f, 0.5f);
  clock->Viewport = TRect{100, 50, 300, 150};  // half the size, moved
  clock->Init(TRect{0, 0, 400, 200}, 1000, 8);
  auto controller = DrawFilterAt(clock.Get(), 0.5, TRect{100, 50, 300, 150});
  // The right half of the viewport is swept, the left not.
  EXPECT_NEAR(test::SampleAt(controller->Triangles, 250.3, 70.2).Opacity, 255, 0.5);
  EXPECT_NEAR(test::SampleAt(controller->Triangles, 150.3, 130.2).Opacity, 0, 0.5);
  for (const auto& t : controller->Triangles)
    for (const TTriVertex& v : t.Vertices) {
      EXPECT_GE(v.X, 100 - 1e-3);
      EXPECT_LE(v.X, 300 + 1e-3);
    }
}

TEST(BroomEffect, EveryBroomSweepsFromItsFirstCornerToTheWholeRectangle) {
  const TRect rect{0, 0, 200, 100};
  // The corner each broom reaches first and the one it reaches last.
  struct Case {
    int32_t Index;
    double FirstX, FirstY, LastX, LastY;
  };
  // Corners are taken 2 pixels inside the 200 x 100 rectangle. Brooms 1 to 4 run along one side
  // and 5 to 8 along a diagonal: broom 1 goes from top right to top left, broom 5 from bottom
  // right to top left.
  const Case cases[] = {{1, 198, 2, 2, 2},   {2, 198, 98, 198, 2}, {3, 2, 98, 198, 98}, {4, 2, 2, 2, 98},
                        {5, 198, 98, 2, 2},  {6, 2, 98, 198, 2},   {7, 2, 2, 198, 98},  {8, 198, 2, 2, 98}};
  for (const Case& c : cases)
    for (bool backwards : {false, true}) {
      // Indices 9 to 16 are brooms 1 to 8 played backwards. The effect is expected to split such
      // an index into the base broom and the reverse flag, so 11 becomes broom 3 with Reverse 1.
      const int32_t index = backwards ? c.Index + 8 : c.Index;
      SCOPED_TRACE("broom " + std::to_string(index));
      auto broom = MakeRef<TBroomEffect>(index, 0.5f * (200 + 100) * 0.4f);
      EXPECT_EQ(broom->BroomIndex, c.Index);
      EXPECT_EQ(broom->Reverse, backwards ? 1 : 0);
      broom->Viewport = rect;
      broom->Init(rect, 1000, 10);
      // Run backwards, the broom at progress p stands where the forward one stands at 1 - p.
      auto at = [&](double p) { return DrawFilterAt(broom.Get(), backwards ? 1 - p : p, rect); };
      for (double p : {0.0, 0.2, 1.0}) {
        auto controller = at(p);
        for (double y = 1.3; y < 100; y += 4.9)
          for (double x = 1.7; x < 200; x += 5.3) {
            const test::TSample s = test::SampleAt(controller->Triangles, x, y);
            // The tiling has to hold at each progress, including both ends, where the broom still
            // covers the rectangle, unlike the clock at 0. An assertion that stops the test keeps
            // one bad layout from printing a failure for hundreds of points.
            ASSERT_EQ(s.Covers, 1) << p << ": " << x << ", " << y;
            if (p == 0) { ASSERT_NEAR(s.Opacity, 0, 0.5) << x << ", " << y; }
            if (p == 1) { ASSERT_NEAR(s.Opacity, 255, 0.5) << x << ", " << y; }
          }
        if (p == 0.2) {
          EXPECT_NEAR(test::SampleAt(controller->Triangles, c.FirstX, c.FirstY).Opacity, 255, 0.5);
          EXPECT_NEAR(test::SampleAt(controller->Triangles, c.LastX, c.LastY).Opacity, 0, 0.5);
        }
      }
    }
}

// Back faces are coloured, or textured from past the roller's front/back line.
bool IsBackFace(const test::TRecordedTriangle3D& t, const TRoller3& roller) {
  if (t.Colored) return true;
  const double line = roller.FrontBackLine();
  for (const TTriVertex& v : t.Source)
    if (v.X * roller.DX + v.Y * roller.DY < line - 1e-3) return false;
  return true;
}

// The area of the triangles' source points, how much of it stays where it was, and the back faces'.
struct TRollArea {
  double Source = 0;
  double Flat = 0;
  double Back = 0;
};

// Sums source areas, so Source equals the slide's area when the strips cover it without gaps or
// overlaps. Flat and Back are parts of that sum.
TRollArea RollAreas(const TRecordingController& controller, const TRoller3& roller) {
  TRollArea area;
  for (const auto& t : controller.Triangles3D) {
    const double a = test::TriangleArea(t.Source);
    area.Source += a;
    if (IsBackFace(t, roller)) area.Back += a;
    // The comparison is exact on purpose: a triangle is flat only if none of its vertices moved at
    // all, so one vertex on the wound part takes the whole triangle out of the flat area.
    bool inPlace = true;
    for (int i = 0; i < 3; ++i)
      inPlace = inPlace && t.Destination[i].X == t.Source[i].X && t.Destination[i].Y == t.Source[i].Y &&
                t.Destination[i].Z == 0;
    if (inPlace) area.Flat += a;
  }
  return area;
}

// Directions 5 to 8 run backwards, so they are complete at progress 0 and wound up at 1. Halfway
// through, between 4000 and 16000 of the 20000 square pixels have to lie flat, while the total
// source area stays complete because the wound part is still drawn.
TEST(RollEffect, UnrollsFromNothingToTheWholeSlideInEveryDirection) {
  const TRect rect{0, 0, 200, 100};
  const double full = 200 * 100;
  for (int32_t kind : {14, 15})
    for (int32_t direction = 1; direction <= 8; ++direction) {
      SCOPED_TRACE("kind " + std::to_string(kind) + " direction " + std::to_string(direction));
      auto roll = MakeRef<TRollEffect2>(kind, direction);
      EXPECT_EQ(roll->Reverse, direction > 4 ? 1 : 0);
      EXPECT_EQ(roll->CopyBorders, 1);
      roll->RollRadius = 20;
      roll->Viewport = rect;
      roll->Init(rect, 1000, 0);
      const bool backwards = direction > 4;
      auto covered = DrawFilterAt(roll.Get(), backwards ? 0 : 1, rect, 2, 2);
      const TRollArea whole = RollAreas(*covered, *roll->Roller);
      EXPECT_NEAR(whole.Source, full, 1);
      EXPECT_NEAR(whole.Flat, full, 1);
      auto empty = DrawFilterAt(roll.Get(), backwards ? 1 : 0, rect, 2, 2);
      // Everything is wound up before the near edge: no point lands inside the rectangle.
      const TRoller3& roller = *roll->Roller;
      // The start point projected on the roll direction gives the edge the roll meets first. No
      // destination may pass it, which expresses an empty rectangle with one test for all eight
      // directions.
      const double nearEdge = roller.StartX * roller.DX + roller.StartY * roller.DY;
      for (const auto& t : empty->Triangles3D)
        for (const TVec3& p : t.Destination) ASSERT_LE(p.X * roller.DX + p.Y * roller.DY, nearEdge + 1e-2);
      auto middle = DrawFilterAt(roll.Get(), 0.5, rect, 2, 2);
      const TRollArea half = RollAreas(*middle, *roll->Roller);
      EXPECT_NEAR(half.Source, full, 1);
      EXPECT_GT(half.Flat, full * 0.2);
      EXPECT_LT(half.Flat, full * 0.8);
      EXPECT_GT(half.Back, 0);
    }
}

TEST(RollEffect, RollerTypesFollowKindAndDirection) {
  struct Case {
    int32_t Kind, Direction, Type;
    float DX, DY;
  };
  const float d = 0.70710677f;
  // Directions pair up as 1 and 7, 2 and 8, 3 and 5, 4 and 6. Each pair shares a roller type and a
  // direction vector, and the second of the pair runs in reverse time. Kind 14 rolls along the
  // axes, kind 15 along the diagonals with both components at 1/sqrt(2).
  const Case cases[] = {{14, 1, 1, 1, 0},  {14, 7, 1, 1, 0},  {14, 2, 4, 0, 1},  {14, 8, 4, 0, 1},
                        {14, 3, 2, -1, 0}, {14, 5, 2, -1, 0}, {14, 4, 3, 0, -1}, {14, 6, 3, 0, -1},
                        {15, 1, 5, d, d},  {15, 7, 5, d, d},  {15, 2, 7, -d, d}, {15, 8, 7, -d, d},
                        {15, 3, 8, -d, -d}, {15, 5, 8, -d, -d}, {15, 4, 6, d, -d}, {15, 6, 6, d, -d}};
  for (const Case& c : cases) {
    EXPECT_EQ(TRollEffect2::RollerType(c.Kind, c.Direction), c.Type) << c.Kind << "/" << c.Direction;
    auto roll = MakeRef<TRollEffect2>(c.Kind, c.Direction);
    roll->Init(TRect{0, 0, 80, 60}, 100, 0);
    DrawFilterAt(roll.Get(), 0.5, TRect{0, 0, 80, 60});
    ASSERT_TRUE(roll->Roller);
    EXPECT_EQ(roll->Roller->DX, c.DX) << c.Kind << "/" << c.Direction;
    EXPECT_EQ(roll->Roller->DY, c.DY) << c.Kind << "/" << c.Direction;
  }
  struct Bad {
    int32_t Kind, Direction;
  };
  // Kinds other than 14 and 15 and directions outside 1 to 8 have no roller. Construction and Init
  // accept them, and the exception comes out of Draw, where the type is needed.
  const Bad bad[] = {{13, 1}, {16, 2}, {14, 0}, {14, 9}, {15, 0}, {15, 9}};
  for (const Bad& b : bad) {
    EXPECT_THROW(TRollEffect2::RollerType(b.Kind, b.Direction), Exception) << b.Kind << "/" << b.Direction;
    auto roll = MakeRef<TRollEffect2>(b.Kind, b.Direction);
    roll->Init(TRect{0, 0, 80, 60}, 100, 0);
    auto controller = MakeRef<TRecordingController>(TRect{0, 0, 80, 60});
    EXPECT_THROW(roll->Draw(controller.Get()), Exception) << b.Kind << "/" << b.Direction;
  }
}

TEST(RollEffect, TheBackFaceIsTheSlideOrTheRollColour) {
  const TRect rect{0, 0, 120, 90};
  for (bool useColor : {false, true}) {
    auto roll = MakeRef<TRollEffect2>(14, 1);
    roll->RollRadius = 15;
    roll->UseColor = useColor;
    // The channels are given in the order blue, green, red, as the checks below show: red is the
    // 0xFF one and blue the 0x40 one.
    roll->RollColor = TRollColor{0x40, 0x80, 0xFF};
    roll->Viewport = rect;
    roll->Init(rect, 1000, 0);
    auto controller = DrawFilterAt(roll.Get(), 0.5, rect, 3, 1);
    bool sawBack = false;
    for (const auto& t : controller->Triangles3D) {
      if (!IsBackFace(t, *roll->Roller)) {
        EXPECT_TRUE(t.AlternativeBlend);
        // Front faces: the slide itself, with the brightness of the winding.
        EXPECT_TRUE(t.Textured);
        EXPECT_FALSE(t.Colored);
        for (const TTriVertex& v : t.Source) {
          EXPECT_GE(v.V, 50 - 1e-3);
          EXPECT_LE(v.V, 255 + 1e-3);
        }
        continue;
      }
      sawBack = true;
      EXPECT_EQ(t.Colored, useColor);
      EXPECT_EQ(t.Textured, !useColor);
      EXPECT_EQ(t.AlternativeBlend, !useColor);
      if (!useColor) continue;
      for (uint32_t colour : t.Colours) {
        EXPECT_EQ(colour >> 24, 0xFFu);
        // Each channel is the colour's times the brightness div 256, at least the darkest (50).
        const uint32_t red = (colour >> 16) & 0xFF, green = (colour >> 8) & 0xFF, blue = colour & 0xFF;
        EXPECT_GE(red, 0xFFu * 50 / 256);
        EXPECT_LE(red, 0xFFu * 255 / 256);
        // The ratio shows that all channels are dimmed by the same brightness, and the tolerance
        // absorbs the integer division. At brightness 50 red is 255 * 50 / 256 = 49 and green 128
        // * 50 / 256 = 25, so the ratio is 0.510 against an exact 0.502.
        EXPECT_NEAR(double(green) / red, 128.0 / 255, 0.02);
        EXPECT_NEAR(double(blue) / red, 64.0 / 255, 0.02);
      }
    }
    EXPECT_TRUE(sawBack) << useColor;
    // Without the colour the back faces stay a plain batch of the slide, as the front.
    if (!useColor) {
      for (const auto& b : controller->Batches) EXPECT_TRUE(b.Textured);
    }
  }
}

TEST(RollEffect, CellsAreDrawnInTheDirectionOfTheRoll) {
  const TRect rect{0, 0, 300, 60};
  struct Case {
    int32_t Direction;
    int32_t First, Last;  // columns of the first and last front batch
  };
  // Direction 1 rolls to the right and so visits columns 0 to 2, direction 3 rolls to the left and
  // visits them the other way round. Progress 0.9 is late enough for the front to have reached the
  // last column.
  const Case cases[] = {{1, 0, 2}, {3, 2, 0}};
  for (const Case& c : cases) {
    auto roll = MakeRef<TRollEffect2>(14, c.Direction);
    roll->RollRadius = 10;
    roll->Init(rect, 1000, 0);
    auto controller = DrawFilterAt(roll.Get(), 0.9, rect, 3, 1);
    std::vector<int32_t> front;
    for (const auto& b : controller->Batches)
      if (b.AlternativeBlend) front.push_back(b.Cell.X);
    ASSERT_FALSE(front.empty()) << c.Direction;
    EXPECT_EQ(front.front(), c.First) << c.Direction;
    EXPECT_EQ(front.back(), c.Last) << c.Direction;
  }
  // Only the cells that meet the clip rectangle take part.
  auto roll = MakeRef<TRollEffect2>(14, 2);
  roll->Init(rect, 1000, 0);
  auto controller = MakeRef<TRecordingController>(rect, 3, 1);
  // The columns are 100 wide, so a clip starting at 120 leaves out column 0 and cuts column 1. The
  // bounds therefore begin at the clip's 120, not at the cell's own 100.
  controller->Clip = TRect{120, 0, 300, 60};
  roll->SetTime(1000);
  roll->Draw(controller.Get());
  EXPECT_EQ(roll->FirstColumn, 1);
  EXPECT_EQ(roll->ColumnBounds, (std::vector<float>{120, 200, 300}));
  for (const auto& t : controller->Triangles3D) EXPECT_NE(t.Cell.X, 0);
}

TEST(FlipEffect, TheCardTurnsAboutItsAxisWithoutMirroring) {
  const TRect rect{0, 0, 200, 100};
  struct Case {
    int32_t Direction;
    bool Spin, NonLinear;
  };
  const Case cases[] = {{1, false, false}, {2, false, false}, {3, false, true}, {4, false, false},
                        {1, true, false},  {2, true, true},   {3, true, false}, {4, true, false}};
  // Directions 1 and 2 turn about the vertical axis, 3 and 4 about the horizontal one, and spin is
  // stored by adding 4 to the direction. The grid has two cells of two triangles, hence the four
  // background and four card triangles expected in each draw.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Direction) + (c.Spin ? " spin" : "") + (c.NonLinear ? " eased" : ""));
    auto flip = MakeRef<TOverturnEffect>(c.Direction, 0.5f, c.Spin, c.NonLinear);
    EXPECT_EQ(flip->FlipDirection, c.Spin ? c.Direction + 4 : c.Direction);
    flip->Viewport = rect;
    flip->Init(rect, 1000, 0);
    const bool aboutVertical = c.Direction <= 2;
    for (double progress = 0; progress <= 1.0001; progress += 0.125) {
      auto controller = DrawFilterAt(flip.Get(), progress, rect, 2, 1);
      // The black background first in every cell, then the card.
      ASSERT_EQ(controller->ColoredTriangles.size(), 4u);
      for (const auto& t : controller->ColoredTriangles)
        for (uint32_t colour : t.Colours) EXPECT_EQ(colour, 0xFF000000u);
      ASSERT_EQ(controller->Triangles3D.size(), 4u);
      double minAlong = 1e9, maxAlong = -1e9, minZ = 1e9, maxZ = -1e9;
      for (const auto& t : controller->Triangles3D)
        for (int i = 0; i < 3; ++i) {
          const TTriVertex& s = t.Source[i];
          const TVec3& d = t.Destination[i];
          // Nothing moves along the axis; across it the card keeps its left-to-right order.
          EXPECT_FLOAT_EQ(aboutVertical ? d.Y : d.X, aboutVertical ? s.Y : s.X);
          const double along = aboutVertical ? d.X : d.Y, from = aboutVertical ? s.X : s.Y;
          const double middle = aboutVertical ? 100 : 50;
          // Each point has to stay on its own side of the axis for the whole turn, even after the
          // card has passed edge-on. Otherwise the second half would show the slide mirrored.
          EXPECT_TRUE((along - middle) * (from - middle) >= -1e-3) << progress;
          minAlong = std::min(minAlong, along);
          maxAlong = std::max(maxAlong, along);
          minZ = std::min(minZ, double(d.Z));
          maxZ = std::max(maxZ, double(d.Z));
        }
      const double theta = (c.NonLinear ? Ease2(progress) : progress) * kHalfTurn;
      const double half = aboutVertical ? 100 : 50;
      EXPECT_NEAR(maxAlong - minAlong, 2 * half * std::abs(std::cos(theta)), 1e-2) << progress;
      // The factor 0.5 is the depth given to the constructor. For a 200 wide card at a linear
      // progress of 0.25, theta is 45 degrees and k = 0.707 * 100 * 0.5 = 35.4. A spin swings
      // evenly from -35.4 to 35.4, while a plain flip keeps one edge at depth 0 and takes the
      // other back to 70.7.
      const double k = std::sin(theta) * half * 0.5;
      if (c.Spin) {
        EXPECT_NEAR(minZ, -k, 1e-2) << progress;
        EXPECT_NEAR(maxZ, k, 1e-2) << progress;
      } else {
        EXPECT_NEAR(minZ, 0, 1e-2) << progress;
        EXPECT_NEAR(maxZ, 2 * k, 1e-2) << progress;
      }
      // Brightness goes from 255 for a card facing the viewer to 100 edge-on, rounded to a whole
      // number. At 45 degrees it is 0.707 * 155 + 100 = 209.6, so 210.
      const float brightness = float(std::nearbyint(std::abs(std::cos(theta)) * 155 + 100));
      EXPECT_EQ(controller->Triangles3D[0].Source[0].V, brightness) << progress;
    }
  }
  // Edge-on at half time, at its darkest.
  auto flip = MakeRef<TOverturnEffect>(1, 1, false, true);
  flip->Viewport = rect;
  flip->Init(rect, 1000, 0);
  EXPECT_EQ(DrawFilterAt(flip.Get(), 0.5, rect)->Triangles3D[0].Source[0].V, 100);
  // The direction is checked as passed in, before the spin offset: 5 with spin is refused and not
  // taken for a spinning direction 1.
  EXPECT_THROW(MakeRef<TOverturnEffect>(5, 1, true, false), Exception);
  EXPECT_THROW(MakeRef<TOverturnEffect>(0, 1, false, false), Exception);
}

TEST(FlipEffect, OddAndEvenDirectionsTurnOppositeEdgesAway) {
  const TRect rect{0, 0, 200, 100};
  struct Case {
    int32_t Direction;
    bool LeadingEdgeBack;  // the left (or top) edge goes into the screen
  };
  const Case cases[] = {{1, true}, {2, false}, {3, true}, {4, false}};
  for (const Case& c : cases) {
    auto flip = MakeRef<TOverturnEffect>(c.Direction, 1, false, false);
    flip->Viewport = rect;
    flip->Init(rect, 1000, 0);
    auto controller = DrawFilterAt(flip.Get(), 0.25, rect);
    for (const auto& t : controller->Triangles3D)
      for (int i = 0; i < 3; ++i) {
        const bool leading = c.Direction <= 2 ? t.Source[i].X == 0 : t.Source[i].Y == 0;
        // Exactly one edge recedes in a plain flip. The leading edge has to be deep when the case
        // says so and the opposite edge otherwise, so a single comparison covers both edges in all
        // four directions.
        if (leading == c.LeadingEdgeBack) {
          EXPECT_GT(t.Destination[i].Z, 1) << c.Direction;
        } else {
          EXPECT_FLOAT_EQ(t.Destination[i].Z, 0) << c.Direction;
        }
      }
  }
}

TEST(SwapEffect, TheSlidesPassEachOtherWithTheOutgoingOneInFrontFirst) {
  const TRect rect{0, 0, 200, 100};
  struct Case {
    int32_t Direction;
    bool Horizontal;
    bool Reflected;
  };
  const Case cases[] = {{1, true, true}, {2, true, true}, {3, false, false}, {4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Direction);
    auto swap = MakeRef<TTwoSlidesEffect>(c.Direction, 0.5f, 0.6f, 30);
    // The constructor takes the angle in degrees and the effect keeps it in radians: 30 degrees is
    // pi/6.
    EXPECT_NEAR(swap->SwapAngle, kHalfTurn / 6, 1e-6);
    swap->Viewport = rect;
    swap->Init(rect, 1000, 0);
    double widest = 0, widestAt = -1;
    for (double progress : {0.0, 0.25, 0.5, 0.75, 1.0}) {
      // One controller serves both draws of a frame, so the second draw's triangles follow the
      // first's. The count of coloured triangles staying at 2 then proves that the second draw
      // does not clear away the slide already drawn.
      auto controller = MakeRef<TRecordingController>(rect);
      swap->SetTime(float(progress * 1000));
      // Two draws a frame; the first clears to black.
      swap->Draw(controller.Get());
      EXPECT_EQ(controller->ColoredTriangles.size(), 2u);
      const size_t firstDraw = controller->Triangles3D.size();
      // A slide takes two triangles in a single cell, and directions 1 and 2 add two more for its
      // reflection.
      EXPECT_EQ(firstDraw, c.Reflected ? 4u : 2u);
      swap->Draw(controller.Get());
      EXPECT_EQ(controller->ColoredTriangles.size(), 2u);
      ASSERT_EQ(controller->Triangles3D.size(), 2 * firstDraw);
      // The slide drawn second is on top: the outgoing one while progress < 0.5. At the start it
      // stands in place, at the end the incoming one does.
      const bool outgoingSecond = progress < 0.5;
      const auto& top = controller->Triangles3D[firstDraw];
      if (progress == 0 || progress == 1) {
        EXPECT_EQ(outgoingSecond, progress == 0);
        for (int i = 0; i < 3; ++i) {
          EXPECT_FLOAT_EQ(top.Destination[i].X, top.Source[i].X);
          EXPECT_FLOAT_EQ(top.Destination[i].Y, top.Source[i].Y);
          EXPECT_FLOAT_EQ(top.Destination[i].Z, 0);
        }
      }
      const double shift = c.Horizontal ? top.Destination[0].X - top.Source[0].X : top.Destination[0].Y - top.Source[0].Y;
      // The strict comparison keeps the earliest moment of the largest shift, so the check after
      // the loop requires the middle to lie further out than progress 0.25 and no later moment to
      // exceed it. The expected size is 0.6 of the side along the movement: 120 of 200, or 60 of
      // 100.
      if (std::abs(shift) > widest) widest = std::abs(shift), widestAt = progress;
      // The two slides move to opposite sides.
      const auto& behind = controller->Triangles3D[0];
      const double otherShift =
          c.Horizontal ? behind.Destination[0].X - behind.Source[0].X : behind.Destination[0].Y - behind.Source[0].Y;
      if (progress == 0.5) { EXPECT_LT(shift * otherShift, 0); }
      // After each slide's two triangles its reflection: below the viewport, fading away from it.
      for (size_t i = 0; i < controller->Triangles3D.size(); ++i) {
        // In each group of four, triangles 0 and 1 are the slide and 2 and 3 its reflection. The
        // group size is the same for both draws, so the remainder works across the whole
        // recording.
        if (!c.Reflected || i % 4 < 2) continue;
        const auto& t = controller->Triangles3D[i];
        for (int k = 0; k < 3; ++k) {
          EXPECT_GE(t.Destination[k].Y, 100 - 1e-3);
          EXPECT_GE(t.Source[k].V, 0);
          EXPECT_LE(t.Source[k].V, 128 + 1e-3);
        }
      }
    }
    EXPECT_EQ(widestAt, 0.5);
    EXPECT_NEAR(widest, (c.Horizontal ? 200 : 100) * 0.6, 1e-2);
  }
  EXPECT_THROW(MakeRef<TTwoSlidesEffect>(5, 0, 0, 0), Exception);
  EXPECT_THROW(MakeRef<TTwoSlidesEffect>(0, 0, 0, 0), Exception);
}

TEST(TransitionEffects, BrokenGeometryLosesTheFrameNotTheShow) {
  // Geometry that is not a number trips the grid cutting; the filter swallows that and still
  // closes its batch, so the drawer's frame goes on.
  const TRect rect{0, 0, 100, 80};
  const TRef<TDrawFilter> filters[] = {MakeRef<TClockEffect>(false, 0.5f, 0.5f),
                                       MakeRef<TBroomEffect>(2, std::nanf(""))};
  for (const auto& filter : filters) {
    filter->Viewport = rect;
    filter->Init(rect, 100, std::nanf(""));
    auto controller = MakeRef<TRecordingController>(rect);
    // Half of the duration of 100. At time 0 the clock records nothing, so the broken geometry
    // would not be put to the test there.
    filter->SetTime(50);
    EXPECT_NO_THROW(filter->Draw(controller.Get()));
  }
}

TEST(TransitionEffects, DrawNothingWithoutAController) {
  const TRef<TDrawFilter> filters[] = {MakeRef<TClockEffect>(false, 0.5f, 0.5f), MakeRef<TBroomEffect>(3, 10),
                                       MakeRef<TRollEffect2>(14, 1), MakeRef<TOverturnEffect>(1, 1, false, false),
                                       MakeRef<TTwoSlidesEffect>(1, 1, 1, 10)};
  for (const auto& filter : filters) {
    filter->Init(TRect{0, 0, 10, 10}, 100, 2);
    filter->Draw(nullptr);
  }
  auto swap = MakeRef<TTwoSlidesEffect>(1, 1, 1, 10);
  swap->Draw(nullptr);
  // A frame is a pair of draws of which the first clears the background, so a draw without a
  // controller must not be counted, or the pairing could slip by one.
  EXPECT_EQ(swap->DrawCount, 0);
}

}  // namespace
}  // namespace slm
