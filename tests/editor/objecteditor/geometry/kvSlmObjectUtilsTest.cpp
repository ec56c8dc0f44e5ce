/*
 * Checks the conversions between a keyframe's Pos and scale and the pixel sizes and places seen on
 * the slide. Each test loads a small slide text into a 1920 x 1080 fixture, finds the box by name
 * and compares the helpers with worked numbers or with the outline the slide itself computes.
 * Sizes go from the object's own box through the fit mode to the fitted size, and the keyframe's
 * scale percentages apply to that fitted size. Positions are measured from the parent's centre, in
 * pixels or in percent of half its size.
 */
#include "editor/objecteditor/geometry/kvSlmObjectUtils.h"

#include <gtest/gtest.h>

#include "slide/SlideTestSupport.h"
#include "slide/objects/kvSlmSlide.h"

namespace slm {
namespace {

// Both key strings are pasted in whole, so they bring their own indentation, four blanks for the
// box and six for the keyframe, and end every line with a newline. The size is the bare value
// without one.
std::string BoxNode(const std::string& keys, const std::string& keyFrame, const std::string& size = "400,300") {
  return "  object B:Box\n    Size=" + size + "\n" + keys + "    object K:KeyPoint\n      Time=0\n" + keyFrame +
         "    end\n  end\n";
}

TEST(ObjectGeometry, FittedSizesFollowTheFitMode) {
  struct Case {
    const char* Name;
    const char* Keys;
    const char* Size;
    TFloatPoint Fitted;
  };
  // The width ratio is 1920 / 400 = 4.8 and the height ratio 1080 / 300 = 3.6. PlaceInto takes the
  // smaller, giving 1440 x 1080, and Cover the larger, giving 1920 x 1440. A box with a zero side
  // fits to (0, 0) in either mode.
  const Case cases[] = {
      {"place into", "    FitMode=PlaceInto\n", "400,300", {1440, 1080}},
      {"cover", "    FitMode=Cover\n", "400,300", {1920, 1440}},
      {"none", "    FitMode=None\n", "400,300", {400, 300}},
      {"wide into", "    FitMode=PlaceInto\n", "3840,1080", {1920, 540}},
      {"flat box", "    FitMode=PlaceInto\n", "400,0", {0, 0}},
      {"flat cover", "    FitMode=Cover\n", "0,300", {0, 0}},
  };
  for (const Case& c : cases) {
    test::TSlideFixture f(1920, 1080);
    f.Load(BoxNode(c.Keys, "", c.Size));
    TSlmObject* box = f.Find("B");
    ASSERT_NE(box, nullptr) << c.Name;
    const TFloatPoint fitted = FittedSize(box);
    EXPECT_FLOAT_EQ(fitted.X, c.Fitted.X) << c.Name;
    EXPECT_FLOAT_EQ(fitted.Y, c.Fitted.Y) << c.Name;
    // The slide's own box is the host's screen, whatever its keyframes say.
    EXPECT_EQ(ObjectBoxSize(f.Slide.Get()), (TFloatPoint{1920, 1080})) << c.Name;
    EXPECT_EQ(FittedSize(f.Slide.Get()), (TFloatPoint{1920, 1080})) << c.Name;
  }
}

TEST(ObjectGeometry, TextsAndButtonsFitTheParentsHeight) {
  for (const char* kind : {"Text", "Button"}) {
    test::TSlideFixture f(1920, 1080);
    f.Load("  object T:" + std::string(kind) + "\n    FitMode=PlaceInto\n  end\n");
    TSlmObject* text = f.Find("T");
    ASSERT_NE(text, nullptr) << kind;
    text->Size = TFloatPoint{400, 100};  // whatever the layout made, a wide line
    // Only the height decides here: 1080 / 100 = 10.8 gives a width of 4320, beyond the slide. The
    // smaller ratio, 4.8, would have given 1920 x 480.
    EXPECT_EQ(FittedSize(text), (TFloatPoint{4320, 1080})) << kind;
    text->FitMode = kFitNone;
    EXPECT_EQ(FittedSize(text), (TFloatPoint{400, 100})) << kind;
  }
}

TEST(ObjectGeometry, SizesConvertToScaleAndBack) {
  test::TSlideFixture f(1920, 1080);
  f.Load(BoxNode("", "      ScaleX=50\n      ScaleY=25\n"));
  TSlmObject* box = f.Find("B");
  ASSERT_NE(box, nullptr);
  // The box has no FitMode key and is fitted to 1440 x 1080, so 50 and 25 percent give 720 x 270.
  // Against the unfitted 400 x 300 box that is 180 and 90 percent.
  EXPECT_EQ(ScaledSize(box), (TFloatPoint{720, 270}));
  EXPECT_FLOAT_EQ(ScalePercentOfBox(box).X, 180);
  EXPECT_FLOAT_EQ(ScalePercentOfBox(box).Y, 90);
  double sx = 0, sy = 0;
  ASSERT_TRUE(SizeToScale(box, sx, sy, 720, 270));
  EXPECT_DOUBLE_EQ(sx, 50);
  EXPECT_DOUBLE_EQ(sy, 25);
  ASSERT_TRUE(PercentOfBoxToScale(box, sx, sy, 100, 100));  // the picture's own size
  EXPECT_NEAR(sx, 400.0 / 1440 * 100, 1e-4);
  EXPECT_NEAR(sy, 300.0 / 1080 * 100, 1e-4);

  f.Load(BoxNode("", "", "0,300"));
  // The -1 shows whether a refused conversion writes its outputs: with a zero width there is no
  // fitted size to divide by, and sx stays as it was.
  sx = sy = -1;
  EXPECT_FALSE(SizeToScale(f.Find("B"), sx, sy, 100, 100));
  EXPECT_EQ(sx, -1);
  EXPECT_FALSE(SizeToScale(nullptr, sx, sy, 100, 100));
}

TEST(ObjectGeometry, AnObjectWithoutParentHasNoPlacement) {
  test::TSlideFixture f(1920, 1080);
  f.Load(BoxNode("", ""));
  // The 7s are markers: both refused conversions have to leave pos alone, so a caller must look at
  // the returned bool before using it.
  TFloatPoint pos{7, 7};
  EXPECT_FALSE(PositionFromTopLeft(f.Slide.Get(), TFloatPoint{1, 1}, pos));
  EXPECT_FALSE(PositionFromCentreOffset(nullptr, TFloatPoint{1, 1}, pos));
  EXPECT_EQ(pos, (TFloatPoint{7, 7}));
  EXPECT_EQ(TopLeftInParent(f.Slide.Get()), TFloatPoint{});
  EXPECT_EQ(OriginFromParentCentre(nullptr), TFloatPoint{});
  TAffineFrame2D frame;
  EXPECT_FALSE(ParentFrame(nullptr, frame));
}

// The corner and origin agree with where the slide itself places the object, and converting them
// back gives the keyframe's own Pos.
TEST(ObjectGeometry, CornersAndOriginsMatchTheSlideAndConvertBackToPos) {
  struct Case {
    const char* Name;
    const char* Keys;
    const char* KeyFrame;
  };
  const Case cases[] = {
      {"centred", "", ""},
      {"percent position", "", "      Position=30,-20\n"},
      {"absolute position", "    PosMode=Absolute\n", "      Position=-250,120\n"},
      {"turned and scaled", "", "      Position=10,40\n      Angle=30\n      ScaleX=60\n      ScaleY=140\n"},
      {"off-centre", "    CenterMode=Absolute\n", "      Position=-5,5\n      Angle=-75\n      CenterPos=40,-30\n"},
      {"percent centre, cover", "    FitMode=Cover\n", "      Angle=200\n      CenterPos=-100,50\n      ScaleX=20\n"},
      {"no fit", "    FitMode=None\n    PosMode=Absolute\n", "      Position=100,-80\n      Angle=90\n"},
  };
  for (const Case& c : cases) {
    test::TSlideFixture f(1920, 1080);
    f.Load(BoxNode(c.Keys, c.KeyFrame));
    TSlmObject* box = f.Find("B");
    ASSERT_NE(box, nullptr) << c.Name;
    // The 3 is the index of the last vertex. Vertex 0 is the top-left corner before turning and
    // vertex 2 the one opposite, so the mean of the slide's 0 and 2 is its centre.
    TVec3 slide[4], object[4];
    f.Slide->GetOutlineVertices(slide, 3, 0);
    box->GetOutlineVertices(object, 3, 0);
    const TFloatPoint corner = TopLeftInParent(box);
    EXPECT_NEAR(corner.X, object[0].X - slide[0].X, 0.01) << c.Name;
    EXPECT_NEAR(corner.Y, object[0].Y - slide[0].Y, 0.01) << c.Name;
    // The slide's placement origin is its centre point.
    const TFloatPoint origin = OriginFromParentCentre(box);
    EXPECT_NEAR(origin.X, box->Frame.Origin.X - (slide[0].X + slide[2].X) / 2, 0.01) << c.Name;
    EXPECT_NEAR(origin.Y, box->Frame.Origin.Y - (slide[0].Y + slide[2].Y) / 2, 0.01) << c.Name;

    // GetPosition is in the box's own PosMode, percent or pixels, and both inverse conversions
    // have to return that same unit.
    const TFloatPoint expected = box->GetPosition();
    TFloatPoint pos;
    ASSERT_TRUE(PositionFromTopLeft(box, corner, pos)) << c.Name;
    EXPECT_NEAR(pos.X, expected.X, 0.001) << c.Name;
    EXPECT_NEAR(pos.Y, expected.Y, 0.001) << c.Name;
    ASSERT_TRUE(PositionFromCentreOffset(box, origin, pos)) << c.Name;
    EXPECT_NEAR(pos.X, expected.X, 0.001) << c.Name;
    EXPECT_NEAR(pos.Y, expected.Y, 0.001) << c.Name;
    // Moving the corner by 96 pixels moves Pos by 96 pixels (10 percent of the half width).
    ASSERT_TRUE(PositionFromTopLeft(box, TFloatPoint{corner.X + 96, corner.Y}, pos)) << c.Name;
    EXPECT_NEAR(pos.X - expected.X, box->PosMode == kModePercent ? 10 : 96, 0.001) << c.Name;
  }
}

TEST(ObjectGeometry, PointsBecomePercentOnlyOverAParentWithSize) {
  test::TSlideFixture f(1920, 1080);
  f.Load(BoxNode("", ""));
  TSlmObject* box = f.Find("B");
  TAffineFrame2D frame;
  ASSERT_TRUE(ParentFrame(f.Slide.Get(), frame));
  EXPECT_EQ(frame.Origin, (TFloatPoint{960, 540}));
  // X is (1440 - 960) / 960 = 50 percent and Y is (270 - 540) / 540 = -50 percent, each axis
  // measured against half the parent's size.
  EXPECT_EQ(PointToPosition(box, frame, TFloatPoint{1920, 1080}, TFloatPoint{1440, 270}), (TFloatPoint{50, -50}));
  // A parent without width gives 0 for X, while Y is still converted, so the axes are handled
  // separately.
  EXPECT_EQ(PointToPosition(box, frame, TFloatPoint{0, 1080}, TFloatPoint{1440, 270}), (TFloatPoint{0, -50}));
  box->PosMode = kModeAbsolute;
  // In absolute mode the offset from the origin stays in pixels, 1440 - 960 = 480 and 270 - 540 =
  // -270, and a parent size of zero makes no difference.
  EXPECT_EQ(PointToPosition(box, frame, TFloatPoint{0, 0}, TFloatPoint{1440, 270}), (TFloatPoint{480, -270}));
}

}  // namespace
}  // namespace slm
