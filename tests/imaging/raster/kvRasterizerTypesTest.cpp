/*
 * Checks the path record and the affine matrices that go with it. Paths are built through
 * AddPathElement, AddPathPoint and AddEllipseToPath, then read back element by element or through
 * GetPathBounds. Only the first Count entries of Elements belong to a path; the array itself may
 * be longer. The matrix tests pin down the order of multiplication and the rounding of products.
 */
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/PathTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace slm {
namespace {

using test::PathElements;

TEST(PathRecord, ElementsGrowTo16ThenDouble) {
  TPath path;
  EXPECT_EQ(AddPathElement(path), 0);
  EXPECT_EQ(path.Elements.size(), 16u);
  // Index 0 is already taken, so these 15 points fill the array to exactly 16. The next element is
  // the one that forces it to double, and the check of element 15 shows that the contents survive
  // the growth.
  for (int32_t i = 1; i < 16; ++i) AddPathPoint(path, kPathLineTo, float(i), float(-i));
  EXPECT_EQ(path.Elements.size(), 16u);
  EXPECT_EQ(AddPathElement(path), 16);
  EXPECT_EQ(path.Elements.size(), 32u);
  EXPECT_EQ(path.Count, 17);
  EXPECT_EQ(path.Elements[15], (TPathElement{15, -15, kPathLineTo}));

  // A path whose count was reset keeps its array.
  path.Count = 0;
  AddPathPoint(path, kPathMoveTo, 1, 2);
  EXPECT_EQ(path.Elements.size(), 32u);
  EXPECT_EQ(PathElements(path), (std::vector<TPathElement>{{1, 2, kPathMoveTo}}));
}

TEST(PathRecord, EllipseIsFourCubicArcsWithKappa0552) {
  TPath path;
  AddPathPoint(path, kPathMoveTo, 99, 99);
  AddEllipseToPath(path, 0, 0, 10, 5);
  // The existing point stays in front: 1 + 1 start point + 4 arcs of 3 points = 14.
  ASSERT_EQ(path.Count, 14);
  const float k = 0.552f;
  // The third value is the command. 0 starts a sub-path, and each arc counts down 3, 2, 1 over its
  // two control points and its end point. The control points lie 0.552 of a radius from the axes,
  // here 5.52 and 2.76.
  const std::vector<TPathElement> expected = {
      {99, 99, 0},
      {10, 0, 0},
      {10, 5 * k, 3}, {10 * k, 5, 2}, {0, 5, 1},
      {-10 * k, 5, 3}, {-10, 5 * k, 2}, {-10, 0, 1},
      {-10, -5 * k, 3}, {-10 * k, -5, 2}, {0, -5, 1},
      {10 * k, -5, 3}, {10, -5 * k, 2}, {10, 0, 1},
  };
  EXPECT_EQ(PathElements(path), expected);

  TPath moved;
  AddEllipseToPath(moved, 100, -50, 2, 3);
  ASSERT_EQ(moved.Count, 13);
  EXPECT_EQ(moved.Elements[0], (TPathElement{102, -50, 0}));
  EXPECT_EQ(moved.Elements[3], (TPathElement{100, -47, 1}));
  EXPECT_EQ(moved.Elements[12], (TPathElement{102, -50, 1}));
  // Control points count towards the bounds but lie on the sides of the ellipse's box, so the
  // result is exactly centre plus or minus radius.
  EXPECT_EQ(GetPathBounds(moved), FloatRect(98, -53, 102, -47));
}

TEST(PathRecord, BoundsCoverTheFirstSubPathOnly) {
  struct Case {
    const char* name;
    std::vector<TPathElement> elements;
    TFloatRect expected;
  };
  // The bounds are those of the points, not of the curve: the control points (-2, 8) and (5, -1)
  // alone set all four sides in their case. A path with no usable point gives all zeros.
  const Case cases[] = {
      {"empty", {}, {0, 0, 0, 0}},
      {"only closes", {{5, 5, 9}, {7, 7, 9}}, {0, 0, 0, 0}},
      {"single point", {{3, -4, 0}}, {3, -4, 3, -4}},
      {"control points count", {{0, 0, 0}, {-2, 8, 3}, {5, -1, 2}, {4, 4, 1}}, {-2, -1, 5, 8}},
      {"second sub-path ignored", {{0, 0, 0}, {1, 1, 1}, {0, 0, 9}, {50, 50, 0}, {60, 60, 1}}, {0, 0, 1, 1}},
      // The close marker's own point is not used.
      {"leading close skipped", {{-100, -100, 9}, {2, 3, 0}, {4, 1, 1}, {-100, 100, 9}}, {2, 1, 4, 3}},
  };
  for (const Case& c : cases) {
    TPath path;
    for (const TPathElement& e : c.elements) AddPathPoint(path, e.Command, e.X, e.Y);
    EXPECT_EQ(GetPathBounds(path), c.expected) << c.name;
  }
}

TEST(AffineMatrix, RowVectorsAndProductOrder) {
  const TAffineMatrix id = IdentityMatrix();
  EXPECT_EQ(TransformPointByMatrix(id, FloatPoint(3, -7)), FloatPoint(3, -7));

  const TAffineMatrix t = TranslationMatrix(10, 20);
  // Points are row vectors multiplied from the left, so the offset sits in the third row, not in
  // the third column.
  EXPECT_EQ(t.M[2][0], 10);
  EXPECT_EQ(t.M[2][1], 20);
  EXPECT_EQ(t.M[2][2], 1);
  EXPECT_EQ(TransformPointByMatrix(t, FloatPoint(1, 2)), FloatPoint(11, 22));
  const TAffineMatrix s = ScaleMatrix(2, -3);
  EXPECT_EQ(TransformPointByMatrix(s, FloatPoint(1, 2)), FloatPoint(2, -6));

  // a x b applies a first: translate then scale scales the translation too.
  EXPECT_EQ(TransformPointByMatrix(MultiplyMatrix(t, s), FloatPoint(1, 2)), FloatPoint(22, -66));
  // Scaling first gives (2, -6), and the unscaled offset then leads to (12, 14).
  EXPECT_EQ(TransformPointByMatrix(MultiplyMatrix(s, t), FloatPoint(1, 2)), FloatPoint(12, 14));
  EXPECT_EQ(MultiplyMatrix(id, t), t);
  EXPECT_EQ(MultiplyMatrix(t, id), t);

  // A rotation by 90 degrees (x to y) as rows: (x, y) -> (-y, x).
  TAffineMatrix r;
  // The entries not set here must start at zero, or the rotated point would pick up extra terms.
  r.M[0][1] = 1;
  r.M[1][0] = -1;
  r.M[2][2] = 1;
  EXPECT_EQ(TransformPointByMatrix(r, FloatPoint(1, 0)), FloatPoint(0, 1));
  EXPECT_EQ(TransformPointByMatrix(MultiplyMatrix(r, t), FloatPoint(1, 0)), FloatPoint(10, 21));

  // The full 3 x 3 product, third column included.
  TAffineMatrix a, b;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Both matrices hold small whole numbers, so every sum is exact in float and can be compared
      // for equality.
      a.M[i][j] = float(i * 3 + j + 1);
      b.M[i][j] = float((i + 1) * (j + 2) % 5 - 2);
    }
  const TAffineMatrix p = MultiplyMatrix(a, b);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float sum = 0;
      for (int k = 0; k < 3; ++k) sum += a.M[i][k] * b.M[k][j];
      EXPECT_EQ(p.M[i][j], sum) << i << j;
    }
}

TEST(AffineMatrix, ProductRoundsOnceFromExtendedPrecision) {
  // 1 + 2^-24 is not a single; summing in single precision would lose the small terms one by one.
  TAffineMatrix a, b;
  a.M[0][0] = 1;
  a.M[0][1] = 1.0f / (1 << 24);
  a.M[0][2] = 1.0f / (1 << 24);
  b.M[0][0] = 1;
  b.M[1][0] = 1;
  b.M[2][0] = 1;
  const TAffineMatrix p = MultiplyMatrix(a, b);
  // In single precision 1 + 2^-24 is a tie that rounds back to 1, twice over. Added exactly, the
  // two terms make 2^-23, the step to the next float above 1.
  EXPECT_EQ(p.M[0][0], 1.0f + 2.0f / (1 << 24));
}

}  // namespace
}  // namespace slm
