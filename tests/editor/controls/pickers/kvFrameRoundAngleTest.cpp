/*
 * Tests an angle dial from its arithmetic up to its painting. One function turns a point around a
 * centre into a clockwise angle, and another turns an angle into three corners of the needle. The
 * control joins them: mouse events go through the first and paint calls through the second. At
 * normal scale the dial is 40 pixels square, which is why (20, 20) is the centre throughout.
 */
#include "editor/controls/pickers/kvFrameRoundAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/layout/kvCommFrameIcons.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(DialAngle, PointsRoundTheCentreGiveTheirClockwiseDirection) {
  struct Case {
    const char* name;
    int32_t x, y;
    double angle;
  };
  // Y grows downwards, so clockwise on screen runs from right to below. The range is above 0 up to
  // and including a full turn: level right, and the centre itself, give 2 pi and not 0. For (10,
  // 10) both differences are -10, which is 5/4 pi.
  const Case cases[] = {
      {"below", 20, 35, kPi / 2},          {"left", 5, 20, kPi},
      {"above", 20, 5, 3 * kPi / 2},       {"right, level", 35, 20, 2 * kPi},
      {"below right", 30, 30, kPi / 4},    {"above left", 10, 10, 5 * kPi / 4},
      {"the centre itself", 20, 20, 2 * kPi},
  };
  for (const Case& c : cases) EXPECT_NEAR(DialAngleAt(20, 20, c.x, c.y), c.angle, 1e-12) << c.name;
  // Just below the centre on the right: just above 0.
  const double justBelow = DialAngleAt(20, 20, 35, 21);
  EXPECT_GT(justBelow, 0);
  // One pixel down over fifteen across is atan(1/15), about 0.067, so the angle jumps from 2 pi to
  // nearly 0 when a drag crosses the level line clockwise.
  EXPECT_LT(justBelow, 0.1);
}

TEST(DialAngle, TheNeedleStartsOnItsCentreLineAtTheDialCentre) {
  struct Case {
    const char* name;
    double angle;
    // Where the picture's top left, top right and bottom left go; the fourth corner follows from
    // these.
    TPoint corners[3];
  };
  // Length 20, thickness 4, centre (20, 20).
  const Case cases[] = {
      {"right", 0, {{20, 18}, {40, 18}, {20, 22}}},
      {"down", kPi / 2, {{22, 20}, {22, 40}, {18, 20}}},
      {"left", kPi, {{20, 22}, {0, 22}, {20, 18}}},
  };
  for (const Case& c : cases) {
    TPoint corners[3];
    // Length runs along (cos, sin) and thickness along (-sin, cos). Pointing down, the first
    // corner is the centre less half the thickness along (-1, 0), which is (22, 20); adding the
    // length gives (22, 40).
    NeedleCorners(20, 20, c.angle, 20, 4, corners);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(corners[i].X, c.corners[i].X) << c.name << " corner " << i;
      EXPECT_EQ(corners[i].Y, c.corners[i].Y) << c.name << " corner " << i;
    }
  }
}

using AngleDials = test::ControlsTest;

// Calls the control's handler directly, so x and y are already in the dial's own coordinates.
void SendMouse(TFrameControl* control, uint8_t kind, int32_t x, int32_t y) {
  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  mouse->Kind = kind;
  mouse->Button = kButtonLeft;
  mouse->LocalPt = TPoint{x, y};
  control->MouseEvent(mouse.Get());
}

TEST_F(AngleDials, DraggingReportsEveryMoveAndSetAngleReportsNothing) {
  test::TStandaloneTree tree(200, 200);
  auto* dial = New<TFrameRoundAngle>(tree.Root->CreateChildFrame());
  EXPECT_EQ(dial->Width(), 40);
  EXPECT_EQ(dial->Height(), 40);
  ASSERT_NE(dial->NeedleImage(), nullptr);
  EXPECT_EQ(dial->NeedleImage()->Width(), 20);
  EXPECT_EQ(dial->NeedleImage()->Height(), 4);
  std::vector<double> reported;
  dial->OnChange = [&](double angle) { reported.push_back(angle); };
  dial->SetAngle(1.0);
  EXPECT_EQ(dial->Angle(), 1.0);
  EXPECT_TRUE(reported.empty());
  SendMouse(dial, kMouseMove, 20, 35);  // not dragging: nothing
  EXPECT_TRUE(reported.empty());
  struct Step {
    uint8_t kind;
    int32_t x, y;
    double angle;
  };
  const Step steps[] = {{kMouseDown, 20, 35, kPi / 2}, {kMouseMove, 5, 20, kPi}, {kMouseMove, 20, 5, 3 * kPi / 2},
                        {kMouseMove, 35, 20, 2 * kPi}};
  for (const Step& s : steps) SendMouse(dial, s.kind, s.x, s.y);
  // Must stop the test on a mismatch, because the loop below indexes the reports by step. The
  // press counts as a report too.
  ASSERT_EQ(reported.size(), std::size(steps));
  for (size_t i = 0; i < std::size(steps); ++i) EXPECT_NEAR(reported[i], steps[i].angle, 1e-12) << "step " << i;
  EXPECT_TRUE(dial->Dragging());
  // The release point would mean pi / 2, yet the angle checked below is still the 2 pi of the last
  // drag step: letting go neither moves the needle nor reports.
  SendMouse(dial, kMouseUp, 20, 35);
  EXPECT_FALSE(dial->Dragging());
  SendMouse(dial, kMouseMove, 5, 20);
  EXPECT_EQ(reported.size(), std::size(steps));
  EXPECT_NEAR(dial->Angle(), 2 * kPi, 1e-12);
  dial->Free();
}

// Records what the dial draws.
class TDialSurface : public TDrawSurface {
 public:
  void FillRect(const TRect&, TArgbColor) override {}
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  void DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) override {
    Bitmaps.push_back({image, TPoint{x, y}});
    Clip = clip;
  }
  void DrawTransformed(TImage* image, const TPoint corners[3], bool, const TRect& clip) override {
    Needle = image;
    // The parameter is really a pointer, so the count of 3 is spelled out, and the points are
    // copied to be read after the paint.
    Corners.assign(corners, corners + 3);
    NeedleClip = clip;
  }
  std::vector<std::pair<TImage*, TPoint>> Bitmaps;
  TImage* Needle = nullptr;
  std::vector<TPoint> Corners;
  TRect Clip, NeedleClip;

 protected:
  // Protected, so a surface cannot be a local variable; the test holds it through TRef.
  ~TDialSurface() override = default;
};

TEST_F(AngleDials, PaintingDrawsTheFaceThenTheNeedleTurnedToTheAngle) {
  test::TStandaloneTree tree(200, 200);
  auto* dial = New<TFrameRoundAngle>(tree.Root->CreateChildFrame());
  for (double angle : {0.0, kPi / 2, 3 * kPi / 4, 3 * kPi / 2}) {
    dial->SetAngle(angle);
    // A new surface for each angle, as the recorded bitmaps add up and exactly one is expected per
    // paint.
    TRef<TDialSurface> surface = MakeRef<TDialSurface>();
    dial->Paint(surface.Get());
    ASSERT_EQ(surface->Bitmaps.size(), 1u) << angle;
    EXPECT_EQ(surface->Bitmaps[0].first, dial->DialImage()) << angle;
    EXPECT_EQ(surface->Bitmaps[0].second.X, 0) << angle;
    EXPECT_EQ(surface->Bitmaps[0].second.Y, 0) << angle;
    EXPECT_EQ(surface->Needle, dial->NeedleImage()) << angle;
    TPoint expected[3];
    NeedleCorners(20, 20, angle, 20, 4, expected);
    ASSERT_EQ(surface->Corners.size(), 3u) << angle;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(surface->Corners[i].X, expected[i].X) << angle << " corner " << i;
      EXPECT_EQ(surface->Corners[i].Y, expected[i].Y) << angle << " corner " << i;
    }
    EXPECT_EQ(surface->NeedleClip.Right, 40) << angle;
    EXPECT_EQ(surface->NeedleClip.Bottom, 40) << angle;
  }
  dial->Free();
}

TEST_F(AngleDials, AtOneAndAHalfTheDialIsSixtyPixelsAndTheNeedleThirty) {
  // The face is made once per run: start this run's afresh at the new scale.
  FinalizeCommFrameIcons();
  TControlStyles* styles = GlobalDefaultStyles();
  const double scale = styles->ScaleX;
  // The styles object is global and the dial takes its size from the scale when made, so this
  // comes before the creation and is undone at the end.
  styles->ScaleX = 1.5;
  test::TStandaloneTree tree(200, 200);
  auto* dial = New<TFrameRoundAngle>(tree.Root->CreateChildFrame());
  EXPECT_EQ(dial->Width(), 60);
  EXPECT_EQ(dial->Height(), 60);
  EXPECT_EQ(dial->NeedleImage()->Width(), 30);
  EXPECT_EQ(dial->NeedleImage()->Height(), 4);  // round(2.25) + 2
  dial->Free();
  // Restore the scale before dropping the face again, so that the next dial makes its face at the
  // normal size.
  styles->ScaleX = scale;
  FinalizeCommFrameIcons();
}

TEST_F(AngleDials, TheCellHoldsADialAsItsValueControl) {
  test::TStandaloneTree tree(200, 200);
  TOptionsProp* cell = CreateAngleDialCell(tree.Root->CreateChildFrame());
  EXPECT_NE(dynamic_cast<TFrameRoundAngle*>(cell->Control()), nullptr);
  EXPECT_FALSE(cell->HasValue());
  cell->Free();
}

}  // namespace
}  // namespace slm
