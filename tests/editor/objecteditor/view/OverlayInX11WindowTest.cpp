// The controls drawn over the 3D slide view in a real X11 window: a divider panel with its grip, a
// time line with its label and a value with its unit label sit in the view's bottom margin over
// the slide's drawing; a drag with the real pointer moves the divider even where the pointer leaves
// it, and the slide under it never hears of the gesture. The session runs in a fresh copy of the
// test program with an X server of its own; the screenshot goes to the build tree (objecteditor/).
#include <gtest/gtest.h>

#include <vector>

#include "editor/objecteditor/ObjectEditorInX11Fixture.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorControls.h"
#include "editor/objecteditor/controls/kvSlmObjectEditorRes.h"
#include "editor/objecteditor/view/kvSlmSlideViewExtras.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/streams/kvPasRes.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/kvCommFrameControls.h"

namespace slm {
namespace {

constexpr TArgbColor kDivider = 0xFF303848u;
constexpr TArgbColor kStrip = 0xFFE4E6EAu;

class OverlayInX11Window : public test::SlideViewInX11Test {
 protected:
  void ReleaseThemes() override { FinalizeObjectEditorControls(); }
};

TEST_F(OverlayInX11Window, ControlsShowOverTheViewAndKeepTheirDrag) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(StartSession("1280x800"));
  // The view fills a 640 x 420 window; its bottom 60 pixels are a margin for the controls.
  ASSERT_TRUE(OpenSlideView(TRect{0, 0, 640, 420}));
  view->SetMargins(TRect{0, 0, 0, 60});
  view->OpenSlide(0, 1, 1000, 0, TEditorSlideTimes{10000, 0, 0});

  // The view holds the overlay too.
  TRef<TSlmSlideViewExtras> overlay = TRef<TSlmSlideViewExtras>::Adopt(New<TSlmSlideViewExtras>(view));
  // What reaches the slide: every record, and those of a gesture (a button pressed, held or let go).
  int32_t slideMoves = 0;
  std::vector<uint8_t> slideGesture;
  overlay->OnMouse = [&](TMouseData* mouse) {
    ++slideMoves;
    if (mouse->Kind == kMouseDown || mouse->Kind == kMouseUp || mouse->Buttons() != 0) slideGesture.push_back(mouse->Kind);
  };
  // A strip covering the margin, as the editor's timeline does: the overlay is painted whole, so
  // what moves over the margin leaves nothing behind.
  TFramePanel* strip = CreateFramePanel(overlay->NewOverlayFrame(), nullptr);
  strip->SetColor(kStrip);
  strip->SetBounds(TRect{0, 360, 640, 420});
  // The divider across the margin's top with its grip, movable up and down.
  TResizePanel* divider = CreateResizePanel(overlay->NewOverlayFrame());
  divider->SetBounds(TRect{0, 360, 640, 372});
  divider->MovableAxes = kMoveVertical;
  divider->SetFillColour(kDivider);
  divider->SetSideLine(true, kSideBottom, 0xFF8090A0u);
  divider->SetPicture(LoadImageFromStream(ResTouchResize(), u".png", true), true);
  // A value with its unit label, and the time line with its label, below it.
  TFramePanel* value = CreateFramePanel(overlay->NewOverlayFrame(), nullptr);
  value->SetColor(0xFFFFFFFFu);
  value->SetCaption(u"100");
  value->SetBounds(TRect{20, 385, 70, 405});
  TMeasureLabel* unit = CreateMeasureLabel(value, u"px");
  unit->SetUnits({u"px", u"%"}, 2);
  TSmartTracker* tracker = CreateSmartTracker(overlay->NewOverlayFrame());
  tracker->SetBounds(TRect{0, 375, 2, 415});
  tracker->SetColor(0xFFFF2020u);
  tracker->SetPosition(300.25);
  tracker->ShowTimeLabel(1250, 640, 40);
  if (tracker->Label) tracker->Label->SetPosition(tracker->Label->BoundsRect().Left, 375);

  ASSERT_TRUE(ShowForm()) << "the form never showed";
  view->Redraw(true);

  test::Picture shot;
  auto at = [&](int32_t x, int32_t y) { return shot.Pixels[static_cast<size_t>(y * shot.Width + x)] & 0xFFFFFFu; };
  auto take = [&] { shot = test::ScreenPicture(kViewFormBounds); };
  ASSERT_TRUE(PumpUntil([&] {
    take();
    return !shot.Pixels.empty() && at(5, 362) == (kDivider & 0xFFFFFF);
  })) << "the divider never showed over the view";
  // The slide is drawn above the margin; the value panel is white with its text; the grip's dots
  // sit in the divider's middle.
  EXPECT_EQ(at(5, 20), TSlideView3D::kBackgroundColor & 0xFFFFFF);
  EXPECT_EQ(at(22, 387), 0xFFFFFFu);
  EXPECT_EQ(at(5, 371), 0x8090A0u) << "the divider's bottom line";
  // The time line at 300.25: more of its red in the left column than in the right.
  auto red = [&](int32_t x, int32_t y) { return (at(x, y) >> 16) & 0xFF; };
  EXPECT_GT(red(300, 395), red(301, 395));
  EXPECT_GT(red(300, 395), red(299, 395));

  // A drag with the real pointer: pressed on the divider, moved up past it and beyond the window.
  const TPoint grab{kViewFormBounds.Left + 500, kViewFormBounds.Top + 365};
  ASSERT_TRUE(test::MovePointerTo(app, grab));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::MovePointerInSteps(app, grab, TPoint{grab.X + 40, grab.Y - 100}, 4));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !divider->Dragging; }));
  EXPECT_EQ(divider->BoundsRect(), (TRect{0, 260, 640, 272})) << "moved up by 100, not sideways";
  EXPECT_TRUE(slideGesture.empty()) << "the slide heard of the divider's gesture";
  view->Redraw(true);
  ASSERT_TRUE(PumpUntil([&] {
    take();
    return at(5, 262) == (kDivider & 0xFFFFFF);
  })) << "the divider never showed at its new place";
  test::WritePng(test::ActualPicturePath("objecteditor", "overlay_window.png"), shot);
  EXPECT_EQ(at(5, 362), kStrip & 0xFFFFFF) << "the divider's old place";
  // A move over the slide reaches the slide's callback.
  const int32_t moves = slideMoves;
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{kViewFormBounds.Left + 300, kViewFormBounds.Top + 100}));
  EXPECT_GT(slideMoves, moves);
}

}  // namespace
}  // namespace slm
