#include "engine/overlay/SlmAnchorPlacement.h"

#include <gtest/gtest.h>

namespace slm {
namespace {

TEST(AnchorPlacement, BoxesArePlacedByDirection) {
  struct Case {
    int32_t Direction;
    float Distance;
    TRect Box;
  };
  // A box of 100 x 50 in a frame of 1000 x 500.
  const Case cases[] = {
      {4, 10, {850, 425, 950, 475}}, {132, 10, {850, 425, 950, 475}},  // modulo 128
      {0, 0, {0, 0, 100, 50}},       {1, 10, {450, 25, 550, 75}},
      {7, 10, {50, 225, 150, 275}},  {9, 10, {450, 225, 550, 275}},
  };
  for (const Case& c : cases) {
    TFloatPoint position, anchor;
    DirectionAnchor(c.Direction, c.Distance, position, anchor);
    TRect box;
    PlaceBox(position, anchor, TRect{0, 0, 1000, 500}, 50, 100, box);
    EXPECT_EQ(box.Left, c.Box.Left) << c.Direction;
    EXPECT_EQ(box.Top, c.Box.Top) << c.Direction;
    EXPECT_EQ(box.Right, c.Box.Right) << c.Direction;
    EXPECT_EQ(box.Bottom, c.Box.Bottom) << c.Direction;
  }
  // Halves round to even: a 5-pixel box centred on a 10-pixel frame.
  TRect box;
  PlaceBox(TFloatPoint{0, 0}, TFloatPoint{0, 0}, TRect{0, 0, 10, 10}, 5, 5, box);
  EXPECT_EQ(box.Left, 3);  // 5 - round(2.5)
}

}  // namespace
}  // namespace slm
