/*
 * Tests turning interval text into one interval per frame, comparing whole parameter sets and
 * cutting a sheet into frame rectangles.
 */
#include "slide/animation/ImageAnimation.h"

#include <gtest/gtest.h>

namespace slm {
namespace {

TEST(ImageAnimation, FrameIntervalsFromText) {
  struct Case {
    const char16_t* Text;
    int32_t Frames;
    std::vector<int32_t> Intervals;
  };
  // Zero, negative and unreadable entries become 100, surplus ones are dropped, and the last one
  // fills the remaining frames: "x,-5,70" for five frames gives 100, 100, 70, 70, 70.
  const Case cases[] = {
      {u"", 4, {100, 100, 100, 100}},
      {u"250,0", 4, {250, 100, 100, 100}},
      {u"40,60,80", 2, {40, 60}},
      {u"x,-5,70", 5, {100, 100, 70, 70, 70}},
      {u"30", 0, {}},
      {u"30", -3, {}},
  };
  for (const Case& c : cases) {
    TImageAnimationParams p;
    p.FrameCount = c.Frames;
    ParseFrameIntervals(c.Text, p);
    EXPECT_EQ(p.Intervals, c.Intervals) << c.Frames;
  }
}

TEST(ImageAnimation, ParamsCompareWholeAndCellsTileTheSheet) {
  TImageAnimationParams a;
  a.FrameCount = 3;
  ParseFrameIntervals(u"10,20,30", a);
  TImageAnimationParams b = a;
  EXPECT_TRUE(SameAnimationParams(a, b));
  b.Intervals[1] = 21;
  EXPECT_FALSE(SameAnimationParams(a, b));
  b = a;
  b.Offset = 0.5;
  EXPECT_FALSE(SameAnimationParams(a, b));
  TFloatRect r;
  // With three columns, frame 4 lies in row 4 / 3 = 1 and column 4 % 3 = 1.
  FrameRect(300, 200, 3, 2, 4 / 3, 4 % 3, r);
  EXPECT_EQ(r, (TFloatRect{100, 100, 200, 200}));
  // Zero counts give the whole picture.
  FrameRect(100, 100, 0, 0, 0, 0, r);
  EXPECT_EQ(r, (TFloatRect{0, 0, 100, 100}));
}

}  // namespace
}  // namespace slm
