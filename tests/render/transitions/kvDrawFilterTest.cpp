/*
 * Checks the transition filters by what they draw: a filter is initialised, set to a time and
 * drawn into a recording controller, and the recorded triangles are then measured or compared. The
 * wipes are judged by covered area, the moving slides by vertex offsets, the soft edge by a
 * subclass that catches its bands. The mosaic takes its numbers from a generator with global
 * state, so replaying them needs a reseed first.
 */
#include "render/transitions/kvDrawFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "render/transitions/RecordingController.h"

namespace slm {
namespace {

using test::TRecordingController;

TEST(FilterRandom, FollowsThePublishedLinearCongruentialSequence) {
  // x * 1664525 + 1013904223 modulo 2^32 from 0, as published with these constants.
  SetRandomSeed(0);
  EXPECT_EQ(NextRandom(), 1013904223u);
  EXPECT_EQ(NextRandom(), 1196435762u);
  EXPECT_EQ(NextRandom(), 3519870697u);
  // RandomInt takes the low 23 bits of the state as a fraction of x.
  const uint32_t states[] = {1013904223u, 1196435762u, 3519870697u};
  for (int32_t x : {1, 100, 1000, 100000}) {
    // RandomInt moves the generator one step per call, so each x has to start again from seed 0 to
    // meet the same three states.
    SetRandomSeed(0);
    for (uint32_t state : states) {
      // The low 23 bits fit a float exactly. For the first state they are 7271263, a fraction of
      // about 0.8668, so x = 100 gives 86 and x = 1 gives 0, as the cast truncates.
      const float fraction = float(state & 0x7FFFFF) / float(1 << 23);
      EXPECT_EQ(RandomInt(x), int32_t(fraction * float(x))) << x << " " << state;
    }
  }
  SetRandomSeed(0);
  for (int i = 0; i < 1000; ++i) {
    const float f = NextRandomFloat();
    ASSERT_TRUE(f >= 0 && f < 1) << f;
  }
}

// The area drawn fully opaque and the area drawn at all.
struct TCoverage {
  double Opaque = 0;
  double Any = 0;
};

// Adds up triangle areas without looking for overlaps, so a spot drawn twice counts twice. That is
// how the wipe test can notice overlapping pieces.
TCoverage Cover(const TRecordingController& controller) {
  TCoverage c;
  for (const auto& t : controller.Triangles) {
    const double area = test::TriangleArea(t.Vertices);
    c.Any += area;
    // All three corners have to be opaque; a triangle with one soft corner adds to Any alone. The
    // limit just under 255 leaves room for float rounding.
    if (t.Vertices[0].V > 254.9f && t.Vertices[1].V > 254.9f && t.Vertices[2].V > 254.9f) c.Opaque += area;
  }
  return c;
}

// Needs a filter that has been through Init, since progress is scaled by its Duration. A new
// controller per call keeps the moments apart.
TCoverage DrawAt(TDrawFilter* filter, double progress, const TRect& rect) {
  auto controller = MakeRef<TRecordingController>(rect);
  filter->SetTime(float(progress * filter->Duration));
  filter->Draw(controller.Get());
  return Cover(*controller);
}

TEST(TransitionFilters, WipesGrowFromNothingToTheWholeRectangle) {
  const TRect rect{0, 0, 200, 100};
  const double full = 200 * 100;
  // Make is a factory because each case runs once per edge width and must begin with an unused
  // filter. Reversed marks shapes that shrink, which start full and end empty.
  struct Case {
    const char* Name;
    std::function<TRef<TDrawFilter>()> Make;
    bool Reversed;
  };
  const Case cases[] = {
      {"cross-fade", [] { return TRef<TDrawFilter>(MakeRef<TAlphaFilter>()); }, false},
      {"circle", [] { return TRef<TDrawFilter>(MakeRef<TCircleFilter>(false, 0.5f, 0.5f)); }, false},
      {"circle reversed", [] { return TRef<TDrawFilter>(MakeRef<TCircleFilter>(true, 0.5f, 0.5f)); }, true},
      {"circle from outside", [] { return TRef<TDrawFilter>(MakeRef<TCircleFilter>(false, 1.5f, -0.5f)); }, false},
      {"rhomb", [] { return TRef<TDrawFilter>(MakeRef<TRhombFilter>(0.3f, 0.6f)); }, false},
      {"rhomb from outside", [] { return TRef<TDrawFilter>(MakeRef<TRhombFilter>(-1.0f, 0.5f)); }, false},
      {"square", [] { return TRef<TDrawFilter>(MakeRef<TSquareFilter>(0.5f, 0.5f)); }, false},
      {"square from a corner", [] { return TRef<TDrawFilter>(MakeRef<TSquareFilter>(0, 0)); }, false},
      {"square from beside", [] { return TRef<TDrawFilter>(MakeRef<TSquareFilter>(1.5f, 0.5f)); }, false},
      // The nearer gap would leave a strip of the outgoing slide uncovered at the end.
      {"square beyond a corner", [] { return TRef<TDrawFilter>(MakeRef<TSquareFilter>(1.2f, 1.5f)); }, false},
      {"square beyond a corner, nearer below", [] { return TRef<TDrawFilter>(MakeRef<TSquareFilter>(-0.5f, 1.1f)); }, false},
      {"horizontal lines", [] { return TRef<TDrawFilter>(MakeRef<THLines>(0.5f, 0.5f)); }, false},
      {"vertical lines", [] { return TRef<TDrawFilter>(MakeRef<TVLines>(0.5f, 0.2f)); }, false},
      {"gates 2", [] { return TRef<TDrawFilter>(MakeRef<TDiagLines>(8, 2)); }, false},
      {"gates 4", [] { return TRef<TDrawFilter>(MakeRef<TDiagLines>(8, 4)); }, false},
      {"gates 1", [] { return TRef<TDrawFilter>(MakeRef<TDiagLines>(8, 1)); }, true},
      {"page 1", [] { return TRef<TDrawFilter>(MakeRef<TDiagLines>(10, 1)); }, false},
      {"page 2", [] { return TRef<TDrawFilter>(MakeRef<TDiagLines>(10, 2)); }, false},
      {"page 3", [] { return TRef<TDrawFilter>(MakeRef<TDiagLines>(10, 3)); }, false},
      {"page 4", [] { return TRef<TDrawFilter>(MakeRef<TDiagLines>(10, 4)); }, false},
  };
  for (float edge : {0.0f, 20.0f})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + " edge " + std::to_string(edge));
      TRef<TDrawFilter> filter = c.Make();
      filter->Viewport = rect;
      filter->Init(rect, 1000, edge);
      const TCoverage start = DrawAt(filter.Get(), 0, rect);
      const TCoverage end = DrawAt(filter.Get(), 1, rect);
      // Drawn after the end, so the filter also has to cope with time running backwards.
      const TCoverage middle = DrawAt(filter.Get(), 0.5, rect);
      const TCoverage& first = c.Reversed ? end : start;
      const TCoverage& last = c.Reversed ? start : end;
      // The cross-fade draws the whole rectangle at every step, at opacity 0 to begin with.
      if (std::string(c.Name) != "cross-fade") { EXPECT_NEAR(first.Any, 0, 1e-6); }
      EXPECT_NEAR(first.Opaque, 0, 1e-6);
      // With an area of 20000 the final opaque part may be off by 40. Half way, the opaque part
      // must stay below 19980, so the wipe is not finished early, and the drawn total may reach at
      // most 20002, so pieces hardly overlap.
      EXPECT_NEAR(last.Opaque, full, full * 0.002);
      EXPECT_GT(middle.Any, 0);
      EXPECT_LT(middle.Opaque, full * 0.999);
      EXPECT_LE(middle.Any, full * 1.0001);
    }
}

TEST(TransitionFilters, CircleSegmentsAndOffsetFollowTheCentre) {
  struct Case {
    float X, Y;
    int32_t Segments;
    float Offset;
  };
  // The centre is a fraction of the rectangle. Inside or on its border the offset is 0 with 128
  // segments; outside there are 256, and the offset is the distance to the nearest point of the
  // rectangle: (1.5, 0.5) means (300, 50), which is 100 from the right side.
  const Case cases[] = {{0.5f, 0.5f, 128, 0}, {0, 0, 128, 0}, {1.5f, 0.5f, 256, 100}, {-0.3f, 2, 256, 100}};
  for (const Case& c : cases) {
    auto filter = MakeRef<TCircleFilter>(false, c.X, c.Y);
    filter->Init(TRect{0, 0, 200, 100}, 1000, 0);
    EXPECT_EQ(filter->Segments, c.Segments) << c.X << ", " << c.Y;
    // The last row takes its offset from here, not from the table: (-0.3, 2) means (-60, 200), and
    // the nearest corner (0, 100) is 60 across and 100 down from it.
    const float expected = c.X == -0.3f ? std::hypot(60.0f, 100.0f) : c.Offset;
    EXPECT_NEAR(filter->ShapeOffset, expected, 1e-3) << c.X << ", " << c.Y;
  }
}

// Records the bands instead of drawing them.
class TBandSpy : public TRhombFilter {
 public:
  TBandSpy() : TRhombFilter(0.5f, 0.5f) {}
  void DrawBand(int32_t index, float r0, float r1, float alpha0, float alpha1) override {
    Bands.push_back({index, r0, r1, alpha0, alpha1});
  }
  struct TBand {
    int32_t Index;
    float R0, R1, Alpha0, Alpha1;
  };
  std::vector<TBand> Bands;
};

TEST(TransitionFilters, TheSoftEdgeEasesFromOpaqueToClearInAtMostFourteenBands) {
  struct Case {
    float Edge;
    double Progress;
  };
  const Case cases[] = {{0, 0.5}, {0, 1}, {40, 0.5}, {40, 0.02}, {3, 0.5}, {200, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Edge) + " at " + std::to_string(c.Progress));
    auto spy = MakeRef<TBandSpy>();
    spy->Init(TRect{0, 0, 400, 400}, 1000, c.Edge);
    spy->SetTime(float(c.Progress * 1000));
    auto controller = MakeRef<TRecordingController>(TRect{0, 0, 400, 400});
    spy->Draw(controller.Get());
    // The shape has grown to outer, and the soft edge takes up the last Edge units inside it.
    // Early on inner can be negative: the edge is then wider than the shape and no solid core is
    // expected.
    const float outer = float(c.Progress * spy->Extent), inner = outer - c.Edge;
    ASSERT_FALSE(spy->Bands.empty());
    size_t next = 0;
    if (inner > 0) {
      EXPECT_EQ(spy->Bands[0].Index, -1);
      EXPECT_FLOAT_EQ(spy->Bands[0].R1, inner);
      EXPECT_EQ(spy->Bands[0].Alpha0, 255);
      next = 1;
    }
    const size_t soft = spy->Bands.size() - next;
    EXPECT_LE(soft, 14u);
    if (c.Edge == 0) { EXPECT_LE(soft, 1u); }
    for (size_t i = next; i < spy->Bands.size(); ++i) {
      const auto& b = spy->Bands[i];
      EXPECT_EQ(b.Index, int32_t(i - next));
      EXPECT_LE(b.R0, b.R1);
      EXPECT_GE(b.Alpha0, b.Alpha1);
      if (i > next) { EXPECT_FLOAT_EQ(b.R0, spy->Bands[i - 1].R1); }
      // Only the last band may be 2 or narrower, so an edge 3 wide has room for one such band and
      // a remainder.
      if (i + 1 < spy->Bands.size()) { EXPECT_GT(b.R1 - b.R0, 2); }
    }
    EXPECT_NEAR(spy->Bands.back().R1, outer, 1e-3);
    // At the very end the core already fills the shape and no soft band is left.
    if (soft > 0) { EXPECT_NEAR(spy->Bands.back().Alpha1, 0, 1e-3); }
  }
  // The curve's published shape: symmetric about the middle, ends fixed.
  EXPECT_EQ(EaseCurve(0), 0);
  EXPECT_EQ(EaseCurve(255), 255);
  EXPECT_NEAR(EaseCurve(64) + EaseCurve(191), 255, 1e-9);
}

TEST(TransitionFilters, DiagonalLinesFromFamilyAndKind) {
  struct Case {
    uint32_t Family;
    int32_t Kind;
    uint8_t Mode, Flip, Reverse;
  };
  // In family 8 the mode is 1 and odd kinds run in reverse; in family 10 nothing is reversed and
  // the mode is 0 for odd kinds, 2 for even ones. In both, kinds 3 and 4 are flipped.
  const Case cases[] = {{8, 1, 1, 0, 1}, {8, 2, 1, 0, 0}, {8, 3, 1, 1, 1}, {8, 4, 1, 1, 0},
                        {10, 1, 0, 0, 0}, {10, 2, 2, 0, 0}, {10, 3, 0, 1, 0}, {10, 4, 2, 1, 0}};
  for (const Case& c : cases) {
    auto filter = MakeRef<TDiagLines>(c.Family, c.Kind);
    EXPECT_EQ(filter->Mode, c.Mode) << c.Family << "/" << c.Kind;
    EXPECT_EQ(filter->Flip, c.Flip) << c.Family << "/" << c.Kind;
    EXPECT_EQ(filter->Reverse, c.Reverse) << c.Family << "/" << c.Kind;
  }
}

TEST(TransitionFilters, MosaicThresholdsComeFromTheSeededGenerator) {
  const TRect rect{0, 0, 40, 30};
  auto filter = MakeRef<TRandomFilter>(4, 3, 0);
  filter->Appearance = 1000;  // "appearence" 100 or more
  filter->Init(rect, 1000, 0);
  // Init has filled the thresholds by now; reseeding lets the loop below draw the same numbers
  // again, which works only in the order rows outside, columns inside.
  SetRandomSeed(0);
  // Row by row, each RandomInt(100000) of the sequence from seed 0.
  const uint32_t first[] = {1013904223u, 1196435762u, 3519870697u};
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(filter->Thresholds[i], int32_t(float(first[i] & 0x7FFFFF) / float(1 << 23) * 100000.0f)) << i;
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t column = 0; column < 4; ++column) {
      EXPECT_EQ(filter->Threshold(column, row), RandomInt(100000));
      EXPECT_LT(filter->Threshold(column, row), 100000);
    }
  // The generator has moved on by 12 numbers and is not reseeded, so equal thresholds show that
  // Init does not depend on the state it finds.
  auto again = MakeRef<TRandomFilter>(4, 3, 0);
  again->Appearance = 1000;
  again->Init(rect, 1000, 0);
  EXPECT_EQ(again->Thresholds, filter->Thresholds);

  // "appearence" 0: one cross-fade that starts at d = -254.
  auto flat = MakeRef<TRandomFilter>(4, 3, 7);
  flat->Viewport = rect;
  flat->Init(rect, 256, 0);
  struct Case {
    float Time;
    size_t Triangles;
    float Opacity;
  };
  // With a duration of 256 the opacity trails the time by one, so 2 gives 1 and 256 gives 255; at
  // opacity 0 nothing is drawn. The 24 triangles are two for each of 4 * 3 cells.
  const Case cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 24, 1}, {128, 24, 127}, {256, 24, 255}};
  for (const Case& c : cases) {
    auto controller = MakeRef<TRecordingController>(rect);
    flat->SetTime(c.Time);
    flat->Draw(controller.Get());
    ASSERT_EQ(controller->Triangles.size(), c.Triangles) << c.Time;
    if (c.Triangles) { EXPECT_EQ(controller->Triangles[0].Vertices[0].V, c.Opacity) << c.Time; }
  }
  // No columns or rows: no cells.
  auto empty = MakeRef<TRandomFilter>(0, 5, 0);
  empty->Viewport = rect;
  empty->Init(rect, 100, 0);
  empty->SetTime(100);
  auto controller = MakeRef<TRecordingController>(rect);
  empty->Draw(controller.Get());
  EXPECT_TRUE(controller->Triangles.empty());
}

TEST(TransitionFilters, SlideAndPushMoveTheSlideByTheProgress) {
  const TRect rect{0, 0, 200, 100};
  struct Case {
    int32_t Direction;
    float Dx, Dy;            // of the incoming slide at half time
    float ShiftX, ShiftY;    // of the outgoing one
  };
  // At time 500 half of the way is left: 100 of the width or 50 of the height. The outgoing shift
  // has the opposite sign, which keeps the slides edge to edge, one at -100 to 100 and the other
  // at 100 to 300. Direction 7 is none of the four and moves nothing.
  const Case cases[] = {{1, -100, 0, 100, 0}, {2, 100, 0, -100, 0}, {3, 0, -50, 0, 50}, {4, 0, 50, 0, -50},
                        {7, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    auto push = MakeRef<TPushFilter>(c.Direction);
    EXPECT_EQ(push->CopyBorders, 1);
    push->Init(rect, 1000, 0);
    push->SetTime(500);
    auto controller = MakeRef<TRecordingController>(rect, 2, 1);
    push->Draw(controller.Get());
    ASSERT_EQ(controller->TexturedTriangles.size(), 4u) << c.Direction;
    for (const auto& t : controller->TexturedTriangles)
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.Source[i].V, 255);
        EXPECT_EQ(t.Destination[i].X, t.Source[i].X + c.Dx) << c.Direction;
        EXPECT_EQ(t.Destination[i].Y, t.Source[i].Y + c.Dy) << c.Direction;
      }
    const TFloatPoint shift = push->GetOutgoingShift(rect);
    EXPECT_EQ(shift.X, c.ShiftX) << c.Direction;
    EXPECT_EQ(shift.Y, c.ShiftY) << c.Direction;
  }
  // At the end the slide stands in its place.
  auto slide = MakeRef<TSlideFilter>(2);
  slide->Init(rect, 1000, 0);
  slide->SetTime(1000);
  auto controller = MakeRef<TRecordingController>(rect);
  slide->Draw(controller.Get());
  for (const auto& t : controller->TexturedTriangles)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Destination[i].X, t.Source[i].X);
  // A filter given no controller draws nothing.
  slide->Draw(nullptr);
  // These two never went through Init, so Draw has to test the controller before it relies on
  // anything Init sets up.
  MakeRef<TAlphaFilter>()->Draw(nullptr);
  MakeRef<TCircleFilter>(false, 0.5f, 0.5f)->Draw(nullptr);
}

}  // namespace
}  // namespace slm
