/*
 * Renders polygons through TOutline and TRasterizer and compares the coverage spans handed to the
 * callback with fixed tables and with an independent sampler. Recorder is the usual path: it feeds
 * contours to an outline, renders, and checks each callback while storing it as runs and as a
 * pixel map. Coverage counts the covered sub-samples of a 16 x 16 grid per pixel, so 256 is a full
 * pixel. Later tests drive the two objects directly to cover reuse, a throwing callback, the
 * stored edges and the fixed-point conversion.
 */
#include "imaging/raster/kvRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "imaging/pixels/BitmapTestSupport.h"

namespace slm {
namespace {

using Contour = std::vector<TFloatPoint>;
// Coverage per (row, column).
using CoverageMap = std::map<std::pair<int32_t, int32_t>, int32_t>;

// One callback's worth of pixels. First and Last are both inclusive, and Coverage[0] belongs to
// column First, unlike the callback's array, which is indexed by absolute column.
struct SpanRun {
  int32_t Row;
  int32_t First;
  int32_t Last;
  std::vector<int32_t> Coverage;
  friend bool operator==(const SpanRun&, const SpanRun&) = default;
};

// Renders contours and records every callback, checking the callback contract on the way.
struct Recorder {
  std::vector<SpanRun> Runs;
  CoverageMap Map;

  // Runs and Map are not cleared here, and the order checks look at the last stored run, so each
  // rendering needs a new Recorder. Every contour must have at least one point because c[0] is
  // read unconditionally.
  void Render(const std::vector<Contour>& contours, bool evenOdd, int32_t width, int32_t height) {
    TRef<TOutline> outline = MakeRef<TOutline>();
    TRef<TRasterizer> rasterizer = MakeRef<TRasterizer>();
    outline->SetEvenOdd(evenOdd);
    // The outline handle is captured by reference, so the callback stored in the outline does not
    // hold a counted reference to its own owner.
    outline->SetSpanCallback([&, width, height](TOutline* o, int32_t row, int32_t first, int32_t last,
                                                const uint16_t* coverage) {
      EXPECT_EQ(o, outline.Get());
      EXPECT_GE(row, 0);
      EXPECT_LT(row, height);
      EXPECT_GE(first, 0);
      EXPECT_LE(first, last);
      EXPECT_LT(last, width);
      if (!Runs.empty()) {
        EXPECT_GE(row, Runs.back().Row) << "rows go top to bottom";
      }
      if (!Runs.empty() && Runs.back().Row == row) {
        // Touching runs should have been merged: after a run ending in column 2, the next one in
        // that row may start at column 4 but not at 3.
        EXPECT_GT(first, Runs.back().Last + 1) << "runs are maximal";
      }
      SpanRun run{row, first, last, {}};
      for (int32_t c = first; c <= last; ++c) {
        EXPECT_GE(coverage[c], 1);
        EXPECT_LE(coverage[c], 256);
        run.Coverage.push_back(coverage[c]);
        EXPECT_EQ(Map.count({row, c}), 0u) << "pixel delivered twice";
        Map[{row, c}] = coverage[c];
      }
      Runs.push_back(run);
    });
    // The closing edge is never added here. Rendering has to supply it, also for the last contour,
    // or a rectangle from Rect would lack its left side.
    for (const Contour& c : contours) {
      outline->MoveTo(c[0]);
      for (size_t i = 1; i < c.size(); ++i) outline->AddPoint(c[i]);
    }
    rasterizer->Render(outline.Get(), width, height);
  }
};

// With y growing downwards the right side runs down and the left side runs up. Reversed swaps the
// two directions and so the sign of the winding number, which the hole cases depend on.
Contour Rect(float l, float t, float r, float b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }
Contour Reversed(Contour c) { return Contour(c.rbegin(), c.rend()); }

TEST(Rasterizer, CoverageTable) {
  struct Case {
    const char* name;
    std::vector<Contour> contours;
    // Selects the fill rule. Two equal squares give winding number 2: even-odd sees an even number
    // and leaves the area empty, while non-zero fills it.
    bool evenOdd;
    std::vector<SpanRun> expected;
  };
  const std::vector<int32_t> full4(4, 256);
  // Expected values are sub-sample counts. A square shifted by half a pixel covers 8 x 8 = 64
  // samples in each of four pixels, and the quarter pixel steps cover 12 x 16 = 192. The
  // triangle's slanted edge crosses the 16 sub-scanlines at 16, 14, 14, 12, 12 and so on down to
  // 2, 2, 0, because halves round to even; these widths add up to exactly 128.
  const Case cases[] = {
      {"no edges", {}, false, {}},
      {"only horizontal edges", {{{1, 1}, {5, 1}, {2, 1}}}, false, {}},
      {"unit square on one pixel", {Rect(1, 1, 2, 2)}, false, {{1, 1, 1, {256}}}},
      {"unit square shifted by half a pixel", {Rect(1.5f, 1.5f, 2.5f, 2.5f)}, false,
       {{1, 1, 2, {64, 64}}, {2, 1, 2, {64, 64}}}},
      {"same square twice, even-odd", {Rect(1, 1, 3, 3), Rect(1, 1, 3, 3)}, true, {}},
      {"same square twice, non-zero", {Rect(1, 1, 3, 3), Rect(1, 1, 3, 3)}, false,
       {{1, 1, 2, {256, 256}}, {2, 1, 2, {256, 256}}}},
      {"hole wound the other way, non-zero", {Rect(0, 0, 3, 3), Reversed(Rect(1, 1, 2, 2))}, false,
       {{0, 0, 2, {256, 256, 256}}, {1, 0, 0, {256}}, {1, 2, 2, {256}}, {2, 0, 2, {256, 256, 256}}}},
      {"hole wound the other way, even-odd", {Rect(0, 0, 3, 3), Reversed(Rect(1, 1, 2, 2))}, true,
       {{0, 0, 2, {256, 256, 256}}, {1, 0, 0, {256}}, {1, 2, 2, {256}}, {2, 0, 2, {256, 256, 256}}}},
      {"hole wound the same way, non-zero", {Rect(0, 0, 3, 3), Rect(1, 1, 2, 2)}, false,
       {{0, 0, 2, {256, 256, 256}}, {1, 0, 2, {256, 256, 256}}, {2, 0, 2, {256, 256, 256}}}},
      {"hole wound the same way, even-odd", {Rect(0, 0, 3, 3), Rect(1, 1, 2, 2)}, true,
       {{0, 0, 2, {256, 256, 256}}, {1, 0, 0, {256}}, {1, 2, 2, {256}}, {2, 0, 2, {256, 256, 256}}}},
      {"clipped on all sides", {Rect(-5, -5, 40, 40)}, false,
       {{0, 0, 3, full4}, {1, 0, 3, full4}, {2, 0, 3, full4}, {3, 0, 3, full4}}},
      {"ends in the middle of a pixel row", {Rect(0, 0, 2, 0.5f)}, false, {{0, 0, 1, {128, 128}}}},
      {"quarter pixel steps", {Rect(0.25f, 0, 1.75f, 1)}, false, {{0, 0, 1, {192, 192}}}},
      {"one sub-sample", {Rect(0, 0, 0.0625f, 0.0625f)}, false, {{0, 0, 0, {1}}}},
      {"right triangle over one pixel", {{{0, 0}, {1, 0}, {0, 1}}}, false, {{0, 0, 0, {128}}}},
      {"two contours rows apart", {Rect(0, 0, 1, 1), Rect(2, 3, 3, 4)}, false, {{0, 0, 0, {256}}, {3, 2, 2, {256}}}},
      {"two contours in one pixel row", {Rect(0, 0, 1, 0.25f), Rect(0, 0.75f, 1, 1)}, false, {{0, 0, 0, {128}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    r.Render(c.contours, c.evenOdd, 4, 4);
    EXPECT_EQ(r.Runs, c.expected);
  }
}

TEST(Rasterizer, ClippingNeverDeliversOutsideTheArea) {
  // Large shapes in every direction; the recorder checks rows and columns.
  for (const Contour& c : {Rect(-100, -100, 100, 100), Rect(-3.3f, 2.1f, 4.7f, 9.9f), Rect(5.5f, -7, 30, 6.25f),
                           Contour{{-50, 3}, {60, -40}, {70, 80}}}) {
    Recorder r;
    r.Render({c}, false, 7, 6);
    EXPECT_FALSE(r.Runs.empty());
  }
  // Entirely outside.
  for (const Contour& c : {Rect(-9, 0, -1, 5), Rect(0, -9, 5, -1), Rect(8, 0, 20, 5), Rect(0, 7, 5, 20)}) {
    Recorder r;
    r.Render({c}, false, 7, 6);
    // An invisible shape must cause no callback at all, not even one with zero coverage.
    EXPECT_TRUE(r.Runs.empty());
  }
}

TEST(Rasterizer, HugeAndInvalidCoordinatesAreClamped) {
  Recorder r;
  // The clamped corners still lie far outside the 3 x 2 area, so both rows must come out fully
  // covered.
  r.Render({{{-1e30f, -1e30f}, {1e30f, -1e30f}, {1e30f, 1e30f}, {-1e30f, 1e30f}}}, false, 3, 2);
  ASSERT_EQ(r.Runs.size(), 2u);
  EXPECT_EQ(r.Runs[0], (SpanRun{0, 0, 2, {256, 256, 256}}));
  Recorder n;
  // The resulting shape is left open; only the checks inside the recorder apply to whatever is
  // delivered.
  n.Render({{{NAN, 0}, {INFINITY, 2}, {-INFINITY, 3}}}, false, 3, 3);  // must neither crash nor hang
  Recorder w;  // a huge area allocates only what the edges reach
  // In sub-samples this area is 16 times the largest int32_t wide and high, which no longer fits
  // in 32 bits.
  w.Render({Rect(0, 0, 1, 1)}, false, 2147483647, 2147483647);
  EXPECT_EQ(w.Runs, (std::vector<SpanRun>{{0, 0, 0, {256}}}));
}

// Brute force: the winding number of every sub-sample of the 16 x 16 grid, from the contours
// snapped to the grid. An edge counts on the sub-scanlines whose centres lie in [top, bottom); it
// crosses a sub-scanline at its upper end's x plus the offset at the centre (with the slope as a
// 32-bit float) rounded half to even, and sub-samples from that column on lie right of it.
CoverageMap BruteForce(const std::vector<Contour>& contours, bool evenOdd, int32_t width, int32_t height) {
  // x and y are the upper end in sub-sample units and bottom is the lower end's y. The direction
  // is 1 for an edge drawn downwards and -1 for one drawn upwards.
  struct E {
    double x, y, bottom, slope;
    int direction;
  };
  std::vector<E> edges;
  for (const Contour& c : contours)
    for (size_t i = 0; i < c.size(); ++i) {
      const TFloatPoint& a = c[i];
      const TFloatPoint& b = c[(i + 1) % c.size()];
      const double x0 = std::nearbyint(a.X * 16.0), y0 = std::nearbyint(a.Y * 16.0);
      const double x1 = std::nearbyint(b.X * 16.0), y1 = std::nearbyint(b.Y * 16.0);
      if (y0 == y1) continue;
      // Rounding to float comes before the multiplication on purpose: a slope with more digits
      // could put a crossing on the other side of a half and move it by one sub-sample.
      const double slope = static_cast<float>((x1 - x0) / (y1 - y0));  // kept as a 32-bit float
      // The same slope serves both branches, since swapping the ends negates the numerator and the
      // denominator alike.
      if (y0 < y1) edges.push_back({x0, y0, y1, slope, 1});
      else edges.push_back({x1, y1, y0, slope, -1});
    }
  CoverageMap map;
  for (int32_t sy = 0; sy < height * 16; ++sy) {
    // Snapped ends are whole numbers and centres end in .5, so a centre never falls on a vertex
    // and edges meeting there are neither counted twice nor missed.
    const double yc = sy + 0.5;
    std::vector<std::pair<double, int>> crossings;
    // Crossings left of the area are kept even when x is negative, because they still add to the
    // winding number of every visible sample to their right.
    for (const E& e : edges)
      if (e.y <= yc && yc < e.bottom) crossings.push_back({e.x + std::nearbyint((yc - e.y) * e.slope), e.direction});
    for (int32_t sx = 0; sx < width * 16; ++sx) {
      int winding = 0;
      for (const auto& [x, direction] : crossings)
        if (x <= sx) winding += direction;
      // Each inside sample adds one, so a full pixel reaches 16 x 16 = 256. Pixels without
      // coverage get no entry.
      if (evenOdd ? (winding & 1) : winding != 0) map[{sy / 16, sx / 16}] += 1;
    }
  }
  return map;
}

TEST(Rasterizer, RandomPolygonsMatchBruteForceSampling) {
  std::mt19937 rng(12345);
  // The range reaches two pixels beyond the 12 x 12 area on every side, so clipping is compared
  // with the sampler as well.
  std::uniform_real_distribution<float> coord(-2.0f, 14.0f);
  int64_t totalCoverage = 0;
  for (int iteration = 0; iteration < 40; ++iteration) {
    std::vector<Contour> contours;
    // One to three contours alternate with the two fill rules, so every six iterations go through
    // all combinations.
    const int n = 1 + iteration % 3;
    for (int k = 0; k < n; ++k) {
      Contour c;
      const int points = 3 + static_cast<int>(rng() % 6);
      for (int i = 0; i < points; ++i) c.push_back({coord(rng), coord(rng)});
      contours.push_back(c);
    }
    const bool evenOdd = iteration % 2 == 1;
    Recorder r;
    r.Render(contours, evenOdd, 12, 12);
    const CoverageMap expected = BruteForce(contours, evenOdd, 12, 12);
    CoverageMap keys = expected;
    // Adding 0 creates the missing keys without changing existing values. Pixels that were
    // delivered but not expected are then compared against 0 instead of being skipped.
    for (const auto& [k, v] : r.Map) keys[k] += 0;
    for (const auto& [k, v] : keys) {
      const int32_t got = r.Map.count(k) ? r.Map.at(k) : 0;
      const int32_t want = expected.count(k) ? expected.at(k) : 0;
      EXPECT_EQ(got, want) << "iteration " << iteration << " row " << k.first << " column " << k.second;
      totalCoverage += want;
    }
  }
  // Guards against a run that agrees only because nothing was drawn: the average must exceed ten
  // full pixels per iteration, 102400 in total.
  EXPECT_GT(totalCoverage, 40 * 256 * 10);
}

TEST(Rasterizer, ReusedObjectsGiveTheSameResult) {
  TRef<TOutline> outline = MakeRef<TOutline>();
  TRef<TRasterizer> rasterizer = MakeRef<TRasterizer>();
  std::vector<SpanRun> runs;
  outline->SetSpanCallback([&](TOutline*, int32_t row, int32_t first, int32_t last, const uint16_t* coverage) {
    runs.push_back({row, first, last, std::vector<int32_t>(coverage + first, coverage + last + 1)});
  });
  auto draw = [&](float dx) {
    runs.clear();
    outline->Reset();
    outline->MoveTo({0.3f + dx, 0.2f});
    outline->AddPoint({5.1f + dx, 1.7f});
    outline->AddPoint({2.2f + dx, 4.9f});
    rasterizer->Render(outline.Get(), 8, 8);
    // This returns a copy, so the first result survives the clear at the start of the next draw.
    return runs;
  };
  const std::vector<SpanRun> first = draw(0);
  draw(2.5f);  // a different shape in between must leave nothing behind
  EXPECT_EQ(draw(0), first);
  // An outline without a callback renders nothing and is harmless.
  outline->SetSpanCallback(nullptr);
  // The outline still holds the last triangle here, so the missing callback is tested with real
  // edges. The next call passes no outline at all.
  rasterizer->Render(outline.Get(), 8, 8);
  rasterizer->Render(nullptr, 8, 8);
}

TEST(Rasterizer, FailingCallbackLeavesNoCoverageBehind) {
  TRef<TOutline> outline = MakeRef<TOutline>();
  TRef<TRasterizer> rasterizer = MakeRef<TRasterizer>();
  bool fail = true;
  std::vector<SpanRun> runs;
  outline->SetSpanCallback([&](TOutline*, int32_t row, int32_t first, int32_t last, const uint16_t* coverage) {
    // The exception leaves from the first span, while coverage for the 3 x 2 rectangle is still
    // being delivered.
    if (fail) throw std::runtime_error("stop");
    runs.push_back({row, first, last, std::vector<int32_t>(coverage + first, coverage + last + 1)});
  });
  outline->MoveTo({0, 0});
  outline->AddPoint({3, 0});
  outline->AddPoint({3, 2});
  outline->AddPoint({0, 2});
  EXPECT_THROW(rasterizer->Render(outline.Get(), 4, 4), std::runtime_error);
  fail = false;
  // Reset drops the points but must keep the callback, which is set only once in this test.
  outline->Reset();
  outline->MoveTo({0, 3});
  outline->AddPoint({1, 3});
  outline->AddPoint({1, 4});
  outline->AddPoint({0, 4});
  rasterizer->Render(outline.Get(), 4, 4);
  // The second shape covers row 3, column 0, which the first never touched, so leftovers from the
  // aborted rendering would show up as extra runs or altered coverage.
  EXPECT_EQ(runs, (std::vector<SpanRun>{{3, 0, 0, {256}}}));
}

TEST(Rasterizer, OutlineEdgesAndOrder) {
  TRef<TOutline> outline = MakeRef<TOutline>();
  outline->MoveTo({1, 3});
  outline->AddPoint({4, 1});  // upwards: upper end is the new point
  outline->AddPoint({6, 1});  // horizontal: dropped
  outline->AddPoint({6, 5});  // downwards
  EXPECT_FALSE(outline->Closed());
  outline->Finish();  // closes with (6,5) -> (1,3)
  EXPECT_TRUE(outline->Closed());
  ASSERT_EQ(outline->Count(), 3);
  const TOutlineItem* e = outline->Edges();
  // Positions are in sixteenths of a pixel. The edge (1,3) to (4,1) is stored from its upper end,
  // (64, 16); Height is -32 because it was drawn two pixels upwards, and InverseSlope is the
  // change of x per y, 3 / -2 = -1.5.
  EXPECT_EQ(e[0].X, 64);
  EXPECT_EQ(e[0].Y, 16);
  EXPECT_EQ(e[0].Height, -32);
  EXPECT_FLOAT_EQ(e[0].InverseSlope, -1.5f);
  EXPECT_EQ(e[1].X, 96);
  EXPECT_EQ(e[1].Y, 16);
  EXPECT_EQ(e[1].Height, 64);
  EXPECT_FLOAT_EQ(e[1].InverseSlope, 0.0f);
  // The closing edge also runs upwards, so it starts at the contour's first point, with slope -5 /
  // -2 = 2.5.
  EXPECT_EQ(e[2].X, 16);
  EXPECT_EQ(e[2].Y, 48);
  EXPECT_EQ(e[2].Height, -32);
  EXPECT_FLOAT_EQ(e[2].InverseSlope, 2.5f);
  // The upper ends lie at 16, 16 and 48, so the edge indexes are already in order from top to
  // bottom.
  EXPECT_EQ(std::vector<int32_t>(outline->Order(), outline->Order() + 3), (std::vector<int32_t>{0, 1, 2}));
}

TEST(Rasterizer, FixedPointRoundsHalvesToEven) {
  // 0.03125 is half a sub-sample and goes to 0, while 0.09375 is one and a half and goes to 2. The
  // limit is 2^30 in either direction, which 67108864 = 2^26 reaches exactly after multiplying by
  // 16. NaN becomes 0.
  const struct {
    float in;
    int32_t out;
  } cases[] = {{0.03125f, 0},  {0.09375f, 2},    {-0.03125f, 0}, {1.0f, 16},       {-2.5f, -40},
               {1e30f, 1 << 30}, {-1e30f, -(1 << 30)}, {NAN, 0},     {67108864.0f, 1 << 30}};
  for (const auto& c : cases) EXPECT_EQ(FloatToFixed28_4(c.in), c.out) << c.in;
}

// Covers the three states without an open contour: a new outline, one that was reset, and one
// whose contour was closed by Finish.
TEST(Rasterizer, AddPointWithoutStartPointFails) {
  TRef<TOutline> outline = MakeRef<TOutline>();
  test::ExpectAssertion([&] { outline->AddPoint({1, 1}); }, "TOutline.AddPoint Error: No Start Point or Closed Outline");
  outline->MoveTo({0, 0});
  outline->AddPoint({1, 1});
  outline->Reset();
  test::ExpectAssertion([&] { outline->AddPoint({1, 1}); }, "TOutline.AddPoint Error: No Start Point or Closed Outline");
  outline->MoveTo({0, 0});
  outline->Finish();
  test::ExpectAssertion([&] { outline->AddPoint({1, 1}); }, "TOutline.AddPoint Error: No Start Point or Closed Outline");
}

}  // namespace
}  // namespace slm
