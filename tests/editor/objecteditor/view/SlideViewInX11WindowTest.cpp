// The 3D slide view in a real X11 window with an OpenGL drawable, as the objects editor shows it:
// the slide fitted into the view's output region with the grey bands, the outline and handles of
// the selected object and the grid; the X server shows it where the view's geometry says. The
// session runs in a fresh copy of the test program with an X server of its own; the screenshot goes
// to the build tree (objecteditor/).
#include <gtest/gtest.h>

#include <cmath>

#include "editor/objecteditor/ObjectEditorInX11Fixture.h"

namespace slm {
namespace {

using SlideViewInX11Window = test::SlideViewInX11Test;

TEST_F(SlideViewInX11Window, TheSlideAndItsAidsShowInTheViewsOutputRegion) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(StartSession("1280x800"));
  // A window of 640 x 420 whose box holds the view at (20, 10) of 600 x 400.
  ASSERT_TRUE(OpenSlideView(TRect{20, 10, 620, 410}));
  view->OpenSlide(0, 1, 1000, 0, TEditorSlideTimes{10000, 0, 0});
  TSlmObjectProps* badge = view->FindObjectProps(u"Badge");
  ASSERT_NE(badge, nullptr);
  badge->SetSelected(true);
  view->OutlineSingle(u"Badge", true);
  TEditorGridSettings grid;
  grid.SizeInPixels = 0;
  grid.HorCellNumber = 6;
  grid.VertCellNumber = 4;
  view->SetGrid(grid, true);
  ASSERT_TRUE(ShowForm()) << "the form never showed";
  ASSERT_TRUE(Host()->UsesOpenGL(form->Handle()));
  view->Redraw(true);

  // Where the geometry puts the slide's corners and the badge's middle, in window pixels.
  TVec3 corners[4];
  view->GetSlide()->GetOutlineVertices(corners, 3, 0);
  TFloatPoint topLeft, bottomRight, badgeMiddle;
  view->SlideToView(corners[0], topLeft);
  view->SlideToView(corners[2], bottomRight);
  TVec3 badgeCorners[4];
  view->FindObject(u"Badge")->GetOutlineVertices(badgeCorners, 3, 0);
  view->SlideToView(MidVec3(badgeCorners[0], badgeCorners[2]), badgeMiddle);
  auto windowPoint = [](const TFloatPoint& v, int32_t dx, int32_t dy) {
    return TPoint{20 + int32_t(std::lround(v.X)) + dx, 10 + int32_t(std::lround(v.Y)) + dy};
  };
  const TPoint leftBand = windowPoint(topLeft, -3, 40), insideSlide = windowPoint(topLeft, 3, 40);
  const TPoint badgePoint = windowPoint(badgeMiddle, 0, 0);
  auto isGrey = [](uint32_t c) { return (c & 0xFFFFFF) == 0x808080u; };

  test::Picture shot;
  const TRect area = kViewFormBounds;
  auto at = [&](const TPoint& pt) { return shot.Pixels[static_cast<size_t>(pt.Y * shot.Width + pt.X)]; };
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(area);
    return !shot.Pixels.empty() && isGrey(at(leftBand)) && !isGrey(at(insideSlide));
  })) << "xwd failed or the slide never showed where the view puts it";
  test::WritePng(test::ActualPicturePath("objecteditor", "slide_view_window.png"), shot);
  // The view's corner is its own band colour, the badge shows its picture (not the background).
  EXPECT_TRUE(isGrey(at(TPoint{22, 12})));
  EXPECT_FALSE(isGrey(at(badgePoint)));
  // The handles sit on the badge's outline: the focused object's corner handle is there.
  TFloatPoint handle;
  view->FindObject(u"Badge")->GetOutlineVertices(badgeCorners, 3, 0.5f);
  view->SlideToView(badgeCorners[0], handle);
  const uint32_t border = at(windowPoint(handle, -3, 0));
  EXPECT_EQ(border & 0xFFFFFF, TSlideView3D::kOutlineColor & 0xFFFFFF);
}

}  // namespace
}  // namespace slm
