/*
 * Checks the helpers that collect a TCell's vertices and closed polygons, and the pair that work
 * out an edge's slopes along x or y. AddCellVertex appends to one growing array and returns a
 * position counted in floats, while CloseCellPolygon records the vertex total at each close. Each
 * edge is tried along x and then, with x and y exchanged, along y, so both functions answer to the
 * same expected numbers.
 */
#include "imaging/raster/kvTriangler2.h"

#include <gtest/gtest.h>

#include <vector>

namespace slm {
namespace {

TEST(SeparatorCell, VerticesGrowFrom32ByDoubling) {
  TCell cell;
  EXPECT_EQ(AddCellVertex(cell, {1, 2, 3}), 0);
  EXPECT_EQ(cell.Vertices.size(), 32u);
  for (int32_t i = 1; i < 32; ++i) EXPECT_EQ(AddCellVertex(cell, {float(i), 0, 0}), 3 * i);
  EXPECT_EQ(cell.Vertices.size(), 32u);
  // A vertex is three floats, so index 32 is returned as 3 * 32 = 96. The array was full and
  // doubles to 64.
  EXPECT_EQ(AddCellVertex(cell, {7, 8, 9}), 96);  // the 33rd vertex
  EXPECT_EQ(cell.Vertices.size(), 64u);
  EXPECT_EQ(cell.VertexCount, 33);
  EXPECT_EQ(cell.Vertices[0], (TVec3{1, 2, 3}));
  EXPECT_EQ(cell.Vertices[32], (TVec3{7, 8, 9}));
  // Read as one array of floats, the returned position is the vertex's x.
  const float* floats = &cell.Vertices[0].X;
  EXPECT_EQ(floats[96], 7);
  EXPECT_EQ(floats[97], 8);
}

TEST(SeparatorCell, PolygonEnds) {
  const struct {
    const char* name;
    std::vector<int> steps;  // n > 0 adds n vertices, 0 closes
    std::vector<int32_t> ends;
  } cases[] = {
      {"nothing", {0}, {}},
      {"three vertices closed twice", {3, 0, 0}, {3}},
      {"two, close, one, close", {2, 0, 1, 0}, {2, 3}},
      {"open polygon at the end", {2, 0, 4}, {2}},
      {"nine polygons grow the ends past 8", {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
  };
  for (const auto& c : cases) {
    TCell cell;
    for (int s : c.steps) {
      if (s == 0) CloseCellPolygon(cell);
      for (int i = 0; i < s; ++i) AddCellVertex(cell, {0, 0, 0});
    }
    // PolygonEnds has spare room, so just its first EndCount entries count. {2, 0, 1, 0} gives the
    // running totals 2 and 3, not the lengths 2 and 1.
    EXPECT_EQ(std::vector<int32_t>(cell.PolygonEnds.begin(), cell.PolygonEnds.begin() + cell.EndCount), c.ends) << c.name;
    if (c.ends.empty()) EXPECT_TRUE(cell.PolygonEnds.empty()) << c.name;
    else EXPECT_EQ(cell.PolygonEnds.size(), c.ends.size() > 8 ? 16u : 8u) << c.name;
  }
}

TEST(SeparatorCell, EdgeSlopes) {
  const struct {
    TVec3 a, b;
    double slope1, slope2;
  } alongX[] = {
      {{0, 0, 0}, {4, 2, 8}, 0.5, 2},
      {{1, 5, 5}, {1, 9, 9}, 0, 0},
      {{-2, 1, 1}, {2, -1, 3}, -0.5, 0.5},
      {{0.1f, 0, 0}, {0.2f, 1, 0}, 1 / (double(0.2f) - double(0.1f)), 0},  // double precision of the step
      {{4, 2, 8}, {0, 0, 0}, 0.5, 2},  // points the wrong way round still give the slope
  };
  for (const auto& c : alongX) {
    TVec3 start{-1, -1, -1};
    double sy = -1, sz = -1;
    // An edge with no step along the axis, such as {1, 5, 5} to {1, 9, 9}, must give slopes of 0
    // instead of dividing 4 by 0.
    EdgeSlopesAlongX(c.a, c.b, start, sy, sz);
    EXPECT_EQ(start, c.a);
    EXPECT_DOUBLE_EQ(sy, c.slope1);
    EXPECT_DOUBLE_EQ(sz, c.slope2);
    // The same edge with x and y exchanged, stepped along y.
    const TVec3 a{c.a.Y, c.a.X, c.a.Z}, b{c.b.Y, c.b.X, c.b.Z};
    double sx = -1;
    EdgeSlopesAlongY(a, b, start, sx, sz);
    EXPECT_EQ(start, a);
    EXPECT_DOUBLE_EQ(sx, c.slope1);
    EXPECT_DOUBLE_EQ(sz, c.slope2);
  }
}

}  // namespace
}  // namespace slm
