// The media panel in a real X11 window under openbox, used as a user uses the playlist's preview
// bar: xdotool clicks into the slider, drags its thumb and clicks the position to rewind. The
// screenshot goes to the build tree (timeline_forms/).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/timeline/forms/kvFrameMediaPanel.h"
#include "foundation/text/kvUTF8.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

class MediaPanelInX11Window : public test::FormInXWindowTest {
 protected:
  void TearDown() override {
    recorder.Reset();
    test::FormInXWindowTest::TearDown();
  }
  TRef<test::TEventRecorder> recorder;
};

TEST_F(MediaPanelInX11Window, ClicksAndDragsOnTheSliderMoveTheShownPositionAndAreReported) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  constexpr int64_t kClip = 3725040;
  form = New<TVclForm>();
  form->SetCaption(u"Sound track playlist");
  form->SetBounds(TRect{100, 100, 600, 200});
  TFrameControl* root = form->RootControl();
  test::AddPanel(root, TRect{0, 0, 500, 100}, 0xFFFFFFFF);
  TFrameMediaPanel* panel = CreateFrameMediaPanel(root, "preview", kMediaStripSmall);
  panel->SetBounds(TRect{10, 30, 490, 60});
  panel->SetTimes(kClip, kClip);
  panel->SetPositionClickable(true);
  recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  int32_t reports = 0;
  int64_t lastReported = -1;
  recorder->OnEvent = [&](TObject*, int32_t code, void*) {
    if (code != kCtlChange) return;
    ++reports;
    lastReported = panel->Position();
  };
  recorder->Follow(panel, {kCtlChange});
  form->Show();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";
  EXPECT_EQ(WideToUTF8(panel->PositionLabel()->Caption), "62:05.040");

  // A click at a quarter of the slider: the thumb jumps there and the position follows.
  TFrameMediaTracker* slider = panel->Slider();
  const TRect track = test::ScreenRectOf(slider);
  const int32_t middleY = (track.Top + track.Bottom) / 2;
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{track.Left + (track.Right - track.Left) / 4, middleY}));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return reports > 0 && !slider->Dragging; })) << "the click was not reported";
  const int64_t clicked = panel->Position();
  EXPECT_GT(clicked, kClip / 8);
  EXPECT_LT(clicked, kClip / 2);
  EXPECT_EQ(lastReported, clicked);
  EXPECT_EQ(clicked, std::llround(static_cast<double>(kClip) * slider->Position));
  EXPECT_EQ(panel->PositionLabel()->Caption, FormatMediaTime(clicked, true));

  // A drag of the thumb to the right end: the end of the clip.
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{track.Right + 20, middleY}));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return panel->Position() == kClip && !slider->Dragging; }))
      << "the drag ended at " << panel->Position();
  EXPECT_EQ(lastReported, kClip);
  EXPECT_EQ(WideToUTF8(panel->PositionLabel()->Caption), "62:05.040");

  // Over the position the label underlines; a click rewinds.
  const TRect label = test::ScreenRectOf(panel->PositionLabel());
  ASSERT_TRUE(test::MovePointerTo(app, test::CentreOf(label)));
  ASSERT_TRUE(PumpUntil([&] { return panel->PositionHot(); })) << "the label did not light up";
  test::WritePng(test::ActualPicturePath("timeline_forms", "media_panel_hot.png"),
                 test::ScreenPicture(test::ScreenRectOf(root)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return panel->Position() == 0; })) << "the click did not rewind";
  EXPECT_EQ(lastReported, 0);
  EXPECT_EQ(WideToUTF8(panel->PositionLabel()->Caption), "00:00.000");
  EXPECT_FLOAT_EQ(slider->Position, 0);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(test::ScreenRectOf(root))).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("timeline_forms", "media_panel.png"), shot);
}

}  // namespace
}  // namespace slm
