/*
 * Cuts triangles along the lines of a separator grid and checks the pieces that reach each cell:
 * their vertex counts, areas, limits and interpolated values. The tests build a grid from its
 * boundary lists, add triangles and read the cells back as polygons, which pile up in a cell from
 * one added triangle to the next.
 */
#include "render/transitions/kvTriangler2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "render/device/FakeDevice.h"

namespace slm {
namespace {

// The polygons of one cell as vertex lists.
std::vector<std::vector<TTriVertex>> PolygonsOf(const TSeparatorCell& cell) {
  // A cell keeps its polygons end to end in one vertex list, and Ends holds the index just past
  // each: ends of 3 and 7 mean vertices 0 to 2 and 3 to 6.
  std::vector<std::vector<TTriVertex>> polygons;
  int32_t start = 0;
  for (int32_t e = 0; e < cell.EndCount; ++e) {
    polygons.emplace_back(cell.Vertices.begin() + start, cell.Vertices.begin() + cell.Ends[e]);
    start = cell.Ends[e];
  }
  return polygons;
}

double PolygonArea(const std::vector<TTriVertex>& p) {
  // The shoelace sum gives twice the signed area; its absolute value makes the winding irrelevant.
  double twice = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const TTriVertex& a = p[i];
    const TTriVertex& b = p[(i + 1) % p.size()];
    twice += double(a.X) * b.Y - double(b.X) * a.Y;
  }
  return std::abs(twice) / 2;
}

// A list of n boundaries makes n - 1 cells. Both lists are gone when this returns, so the
// separator must not hold on to their pointers.
TRef<T2DSeparator> Grid(std::vector<float> xs, std::vector<float> ys) {
  return MakeRef<T2DSeparator>(xs.data(), int32_t(xs.size()) - 1, ys.data(), int32_t(ys.size()) - 1);
}

TEST(Triangler, ClipsToTheSingleCell) {
  // The grid is the rectangle 0..100 x 0..100.
  struct Case {
    const char* Name;
    TTriVertex Triangle[3];
    size_t Vertices;  // 0: nothing kept
    double Area;
  };
  // The apex at x = 150 is cut off at x = 100, leaving a trapezoid 50 wide with sides of 80 and
  // 40, so 3000. Over the corner, the long side crosses at (100, 90) and (90, 100), which takes 50
  // off 2500 and makes five vertices.
  const Case cases[] = {
      {"inside", {{10, 10, 0}, {90, 10, 0}, {10, 90, 0}}, 3, 3200},
      {"one corner out over the right", {{50, 10, 0}, {150, 50, 0}, {50, 90, 0}}, 4, 50 * (80 + 40) / 2.0},
      {"one corner out over a corner", {{50, 50, 0}, {140, 50, 0}, {50, 140, 0}}, 5, 2500 - 50},
      {"two corners out over the top", {{20, -50, 0}, {80, -50, 0}, {50, 50, 0}}, 3, 30 * 50 / 2.0},
      {"entirely outside", {{110, 10, 0}, {190, 10, 0}, {150, 90, 0}}, 0, 0},
      {"covering the cell", {{-100, -100, 0}, {400, -100, 0}, {-100, 400, 0}}, 4, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto grid = Grid({0, 100}, {0, 100});
    grid->AddPolygon(c.Triangle, 0, 2);
    const auto polygons = PolygonsOf(grid->Cell(0, 0));
    if (c.Vertices == 0) {
      EXPECT_TRUE(polygons.empty());
      continue;
    }
    ASSERT_EQ(polygons.size(), 1u);
    EXPECT_EQ(polygons[0].size(), c.Vertices);
    EXPECT_NEAR(PolygonArea(polygons[0]), c.Area, 1e-3);
    for (const TTriVertex& v : polygons[0])
      EXPECT_TRUE(v.X >= 0 && v.X <= 100 && v.Y >= 0 && v.Y <= 100) << v.X << ", " << v.Y;
  }
  // Inside, the triangle comes out unchanged.
  auto grid = Grid({0, 100}, {0, 100});
  grid->AddPolygon(cases[0].Triangle, 0, 2);
  const auto polygons = PolygonsOf(grid->Cell(0, 0));
  ASSERT_EQ(polygons.size(), 1u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(polygons[0][i], cases[0].Triangle[i]) << i;
}

TEST(Triangler, CutsAcrossAGridAndKeepsTheArea) {
  // A triangle over a 3 x 2 grid with a margin left outside: the pieces lie in their cells and add
  // up to the part of the triangle inside the grid.
  auto grid = Grid({0, 30, 60, 90}, {0, 40, 80});
  const TTriVertex triangle[3] = {{-30, -20, 0}, {150, 10, 255}, {20, 130, 100}};
  grid->AddPolygon(triangle, 0, 2);
  double total = 0;
  for (int32_t row = 0; row < 2; ++row)
    for (int32_t column = 0; column < 3; ++column)
      for (const auto& polygon : PolygonsOf(grid->Cell(column, row))) {
        for (const TTriVertex& v : polygon) {
          // Bounds has one entry ahead of the first boundary, so cell 0 lies between entries 1 and
          // 2.
          EXPECT_GE(v.X, grid->RowSeparators[row]->Bounds[column + 1] - 1e-3f);
          EXPECT_LE(v.X, grid->RowSeparators[row]->Bounds[column + 2] + 1e-3f);
          EXPECT_GE(v.Y, grid->Bounds[row + 1] - 1e-3f);
          EXPECT_LE(v.Y, grid->Bounds[row + 2] + 1e-3f);
        }
        total += PolygonArea(polygon);
      }
  // Same triangle clipped against the whole grid in one cell.
  auto whole = Grid({0, 90}, {0, 80});
  whole->AddPolygon(triangle, 0, 2);
  const auto polygons = PolygonsOf(whole->Cell(0, 0));
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_NEAR(total, PolygonArea(polygons[0]), 1e-2);
  // Guards against both areas agreeing only because nothing was kept.
  EXPECT_GT(total, 1000);
}

TEST(Triangler, InterpolatesTheValueAtACut) {
  auto grid = Grid({0, 50, 100}, {0, 100});
  // The edge from opacity 0 at x = 0 to 255 at x = 100 is cut halfway.
  const TTriVertex triangle[3] = {{0, 0, 0}, {100, 0, 255}, {0, 100, 0}};
  grid->AddPolygon(triangle, 0, 2);
  // The value check sits behind a position test, so without this flag a missing cut vertex would
  // pass unnoticed.
  bool found = false;
  for (const auto& polygon : PolygonsOf(grid->Cell(1, 0)))
    for (const TTriVertex& v : polygon)
      if (v.X == 50 && v.Y == 0) {
        EXPECT_FLOAT_EQ(v.V, 127.5f);
        found = true;
      }
  EXPECT_TRUE(found);
}

TEST(Triangler, AVertexOnABoundaryGoesToBothCellsOnce) {
  auto grid = Grid({0, 50, 100}, {0, 100});
  // The apex lies on the line x = 50. Each half is a triangle of the apex, the bottom cut (50, 90)
  // and one corner; an apex added twice would make four vertices.
  const TTriVertex triangle[3] = {{50, 10, 0}, {90, 90, 0}, {10, 90, 0}};
  grid->AddPolygon(triangle, 0, 2);
  for (int32_t column = 0; column < 2; ++column) {
    const auto polygons = PolygonsOf(grid->Cell(column, 0));
    ASSERT_EQ(polygons.size(), 1u) << column;
    int onBoundary = 0;
    for (const TTriVertex& v : polygons[0]) onBoundary += v.X == 50 && v.Y == 10;
    EXPECT_EQ(onBoundary, 1) << column;
    EXPECT_EQ(polygons[0].size(), 3u) << column;  // the apex, the cut at the bottom, one corner
  }
}

TEST(Triangler, ASharedEdgeIsCutAtTheSamePointBothWays) {
  auto grid = Grid({0, 33.3f, 100}, {0, 100});
  // Two triangles sharing the edge (3, 7)-(97, 91), each running it the other way.
  const TTriVertex first[3] = {{3, 7, 10}, {97, 91, 240}, {3, 91, 0}};
  const TTriVertex second[3] = {{97, 91, 240}, {3, 7, 10}, {97, 7, 0}};
  grid->AddPolygon(first, 0, 2);
  grid->AddPolygon(second, 0, 2);
  // The shared edge crosses x = 33.3 at about y = 34.08. The limits on Y leave out the cuts on the
  // level sides at 91 and 7, so each triangle contributes one.
  std::vector<TTriVertex> cuts;
  for (const auto& polygon : PolygonsOf(grid->Cell(0, 0)))
    for (const TTriVertex& v : polygon)
      if (v.X == 33.3f && v.Y > 7 && v.Y < 91) cuts.push_back(v);
  ASSERT_EQ(cuts.size(), 2u);
  // Exact equality matters: a difference in the last bit could open a hairline gap or overlap
  // between the two.
  EXPECT_EQ(cuts[0], cuts[1]);
}

TEST(Triangler, RejectsAnEmptyGridAndCoordinatesBeyondTheBounds) {
  test::AssertionsRaise raise;
  const float bounds[] = {0};
  EXPECT_THROW(MakeRef<TXSeparator>(bounds, 0), std::logic_error);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float bad : {nan, inf, -inf}) {
    auto grid = Grid({0, 100}, {0, 100});
    const TTriVertex across[3] = {{bad, 10, 0}, {90, 10, 0}, {10, 90, 0}};
    EXPECT_THROW(grid->AddPolygon(across, 0, 2), std::logic_error) << bad;
    const TTriVertex down[3] = {{10, 10, 0}, {90, bad, 0}, {10, 90, 0}};
    EXPECT_THROW(grid->AddPolygon(down, 0, 2), std::logic_error) << bad;
  }
}

}  // namespace
}  // namespace slm
