#include "render/transitions/kvTriController.h"

#include <gtest/gtest.h>

#include "render/device/FakeDevice.h"
#include "render/transitions/RecordingController.h"

namespace slm {
namespace {

using test::TRecordingController;

TEST(TileController, TilesAreMadeOnceWithTruncatedRectangles) {
  auto controller = MakeRef<TRecordingController>(TRect{0, 0, 10, 10});
  const float xs[] = {-0.5f, 10.7f, 20.9f};
  const float ys[] = {3.9f, 7.2f};
  controller->SetGrid(xs, 2, 1, ys);
  EXPECT_EQ(controller->GetBounds(), (TRect{0, 3, 20, 7}));
  TEffTile* tile = controller->GetTile(1, 0);
  EXPECT_EQ(tile->Rect, (TRect{10, 3, 20, 7}));
  EXPECT_EQ(tile->Cell, (TPoint{1, 0}));
  EXPECT_EQ(controller->GetTile(0, 0)->Rect, (TRect{0, 3, 10, 7}));
  EXPECT_EQ(controller->GetTile(1, 0), tile);
  EXPECT_EQ(controller->TilesMade, 2);
  EXPECT_EQ(controller->GetMultiTile(), controller->GetMultiTile());
  EXPECT_EQ(controller->GetMultiTile()->Rect, (TRect{0, 3, 20, 7}));
  // A new grid starts with fresh tiles.
  controller->SetGrid(xs, 2, 1, ys);
  controller->GetTile(1, 0);
  EXPECT_EQ(controller->TilesMade, 3);
  controller->SetGrid(xs, 0, 0, ys);
  EXPECT_EQ(controller->GetBounds(), TRect{});
}

TEST(TileController, AssertsOnCellsOutOfRangeAndUnsupportedOperations) {
  test::AssertionsRaise raise;
  auto controller = MakeRef<TRecordingController>(TRect{0, 0, 100, 100}, 2, 3);
  EXPECT_THROW(controller->GetTile(2, 0), std::logic_error);
  EXPECT_THROW(controller->GetTile(0, 3), std::logic_error);
  EXPECT_THROW(controller->GetTile(-1, 0), std::logic_error);
  EXPECT_THROW(MakeRef<TMultiTile>(nullptr), std::logic_error);
  TEffTile* multi = controller->GetMultiTile();
  const TFloatPoint points[3] = {};
  const TVec3 points3D[3] = {};
  const TTriVertex source[3] = {};
  const uint32_t colours[3] = {};
  EXPECT_THROW(multi->AddColoredTriangle(points, colours), std::logic_error);
  EXPECT_THROW(multi->AddTexturedTriangle(source, points), std::logic_error);
  EXPECT_THROW(multi->AddColoredTriangle3D(points3D, colours), std::logic_error);
  EXPECT_THROW(multi->AddTexturedTriangle3D(source, points3D), std::logic_error);
}

TEST(TileController, MultiTileDrawsEachCellsPiecesAsFans) {
  auto controller = MakeRef<TRecordingController>(TRect{0, 0, 100, 100}, 2, 1);
  TEffTile* multi = controller->GetMultiTile();
  multi->Begin(true, false);
  // A triangle across both cells, sticking out at the bottom; and one inside the left cell.
  multi->AddTriangle({10, 10, 0}, {90, 10, 255}, {50, 150, 0});
  multi->AddTriangle({5, 60, 9}, {20, 60, 9}, {5, 80, 9});
  multi->End();
  double area[2] = {};
  int perCell[2] = {};
  for (const auto& t : controller->Triangles) {
    area[t.Cell.X] += test::TriangleArea(t.Vertices);
    ++perCell[t.Cell.X];
  }
  // The big triangle clipped at y = 100 is a trapezoid 90 high from 80 to 200/7 wide, split evenly;
  // the small one adds 150 on the left.
  const double half = 90 * (80 + 200.0 / 7) / 4;
  EXPECT_NEAR(area[0], half + 150, 1e-2);
  EXPECT_NEAR(area[1], half, 1e-2);
  // Left: the quad (10,10),(50,10),(50,100),(35.7,100) as 2 triangles plus the small one.
  EXPECT_EQ(perCell[0], 3);
  EXPECT_EQ(perCell[1], 2);
  for (int32_t column = 0; column < 2; ++column) {
    auto* tile = static_cast<test::TRecordingTile*>(controller->GetTile(column, 0));
    EXPECT_EQ(tile->Begins, 1);
    EXPECT_EQ(tile->Ends, 1);
  }
  // End leaves the cells empty: a second batch without triangles draws nothing.
  controller->Triangles.clear();
  multi->Begin(true, false);
  multi->End();
  EXPECT_TRUE(controller->Triangles.empty());
}

}  // namespace
}  // namespace slm
