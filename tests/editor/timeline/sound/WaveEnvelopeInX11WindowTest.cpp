// The volume envelope editor over a clip in a real X11 window, driven by xdotool as a user drives
// it: a press on the line adds a point, dragging it moves it, the release commits once. The
// screenshot goes to the build tree (editor_timeline/).
#include <gtest/gtest.h>

#include <string>

#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "foundation/text/kvUTF8.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kEnvelopeSessionChild[] = "SLM_WAVE_ENVELOPE_X_CHILD";
constexpr TArgbColor kEnvPointColour = 0xFF0000FFu;
constexpr TArgbColor kEnvLineColour = 0xFFE06000u;

class WaveEnvelopeInX11Window : public test::FormInXWindowTest {
 protected:
  void TearDown() override {
    env = nullptr;
    test::FormInXWindowTest::TearDown();
  }
  bool MoveTo(const TPoint& at) { return test::MovePointerTo(app, at); }

  TWaveEnvelope* env = nullptr;
};

TEST_F(WaveEnvelopeInX11Window, APressOnTheLineAddsAPointThatFollowsTheMouseAndCommitsOnce) {
  if (test::RunTestInXSession(kEnvelopeSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill envelope");
  form->SetBounds(TRect{100, 100, 560, 260});
  auto* back = test::AddPanel(form->RootControl(), TRect{0, 0, 460, 160}, 0xFFFFFFFF);
  // The clip under the editor: 400 pixels are 4 s at 0.1 px/ms.
  test::AddPanel(back, TRect{20, 40, 420, 102}, 0xFFB8D8F0);
  env = New<TWaveEnvelope>(back->CreateChildFrame());
  env->SetBounds(TRect{20, 40, 420, 102});
  env->SetColors(kEnvPointColour, kEnvLineColour, 0x3000A000u);
  env->Params = MakeRef<TEnvelopeParams>();
  env->Params->DbMode = true;
  env->FadeIn = 400;
  env->FadeOut = 600;
  env->OnTiming = [](TWaveEnvelope*, int32_t& start, int32_t& offset) {
    start = 0;
    offset = 0;
    return 0.1;
  };
  int32_t changes = 0;
  env->OnChange = [&](TWaveEnvelope*) { ++changes; };
  env->SetScale(0.1);
  env->LoadText("0:65536,88200:32768", 1.0);  // unity at y 31 falling to half gain (y 46) at 2 s
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";

  // Press on the line half way and drag the new point up to unity and on to 1.5 s.
  ASSERT_TRUE(MoveTo(ScreenOf(env, 100, 38)));
  ASSERT_TRUE(PumpUntil([&] { return env->HoverShown(); })) << "the disc shows where a press adds a point";
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return env->DragState() == 1; }));
  ASSERT_EQ(env->Points()->Count(), 3);
  for (const TPoint& at : {TPoint{110, 36}, TPoint{130, 33}, TPoint{150, 32}})
    ASSERT_TRUE(MoveTo(ScreenOf(env, at.X, at.Y)));
  ASSERT_TRUE(PumpUntil([&] { return env->Points()->Point(1).X > 130 * 441; })) << "at " << env->Points()->Point(1).X;
  EXPECT_NEAR(env->Points()->Point(1).X, 150 * 441, 441) << "a pixel is 441 time units";
  EXPECT_EQ(env->Points()->Point(1).Value, 65536) << "snapped to unity";
  ASSERT_NE(env->Hint(), nullptr);
  EXPECT_TRUE(env->Hint()->IsVisible());
  EXPECT_EQ(WideToUTF8(env->Hint()->FirstText).substr(0, 5), "0:01.");
  EXPECT_EQ(WideToUTF8(env->Hint()->SecondText), " 0.0 dB");
  EXPECT_EQ(changes, 0) << "nothing is committed while dragging";

  // The moved point drawn in its colour where it now lies, the line leading to it.
  const TRect shotRect = test::ScreenRectOf(back);
  const TPoint point = ScreenOf(env, 150, 31);
  auto px = [&](const test::Picture& pic, const TPoint& at) {
    return pic.Pixels[static_cast<size_t>((at.Y - shotRect.Top) * pic.Width + (at.X - shotRect.Left))];
  };
  test::Picture shot;
  const bool drawn = PumpUntil([&] {
    shot = test::ScreenPicture(shotRect);
    return !shot.Pixels.empty() && px(shot, point) == kEnvPointColour;
  });
  test::WritePng(test::ActualPicturePath("editor_timeline", "wave_envelope_drag.png"), shot);
  ASSERT_TRUE(drawn) << "the dragged point never showed at its place";
  EXPECT_NE(px(shot, ScreenOf(env, 60, 31)), px(shot, ScreenOf(env, 60, 20))) << "the level line leads to it";

  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return env->DragState() == 0; }));
  EXPECT_EQ(changes, 1) << "the edit is one change";
  double factor = 0;
  std::string text;
  env->SaveText(factor, text);
  EXPECT_EQ(text, "0:65536," + std::to_string(env->Points()->Point(1).X) + ":65536,88200:32768");
}

}  // namespace
}  // namespace slm
