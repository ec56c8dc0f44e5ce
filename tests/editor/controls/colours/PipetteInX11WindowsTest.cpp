// The pipette in a real X11 window, dragged with xdotool as a user drags it: what it reads at a
// screen point is what ImageMagick's import reads from the root window there. The session runs in
// a fresh copy of the test program with an X server of its own (SDL's video starts once per process).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "editor/controls/colours/kvFramePipette.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kPipetteFormBounds{100, 100, 460, 300};

// The colour import reads at a screen point, 0xRRGGBB; -1 when it gave none. Its hexadecimal
// form has 2 or 4 digits a channel (its quantum's depth): the top two of each are the level.
int64_t ImportPixel(const TPoint& at) {
  bool ok = false;
  const std::string text = test::RunOutput(
      {"import", "-window", "root", "-crop", "1x1+" + std::to_string(at.X) + "+" + std::to_string(at.Y), "txt:-"}, &ok);
  const size_t hash = text.find('#', text.find('\n'));
  if (!ok || hash == std::string::npos) return -1;
  size_t digits = 0;
  while (hash + 1 + digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[hash + 1 + digits])))
    ++digits;
  if (digits != 6 && digits != 12) return -1;
  const size_t step = digits / 3;
  int64_t colour = 0;
  for (size_t c = 0; c < 3; ++c)
    colour = colour << 8 | std::strtol(text.substr(hash + 1 + c * step, 2).c_str(), nullptr, 16);
  return colour;
}

class PipetteInX11Windows : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "import", "xwd", "convert"}), "Xvfb, xdotool, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    session.Stop();
    test::NativeToolkitTest::TearDown();
  }

  // Handles messages until the condition holds, within the real-clock limit.
  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }
  bool MoveTo(const TPoint& at) { return test::MovePointerTo(app, at); }

  test::TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
};

TEST_F(PipetteInX11Windows, ADraggedPipetteReadsWhatImportReadsThere) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill pipette");
  form->SetBounds(kPipetteFormBounds);
  box = New<TVirtDrawBox>();
  TFramePipette* pipette = New<TFramePipette>(box->RootControl()->CreateChildFrame());
  pipette->SetBounds(TRect{10, 10, 34, 34});
  test::TTestPanel* red = test::AddPanel(box->RootControl(), TRect{60, 10, 110, 60}, 0xFFC00000);
  test::TTestPanel* green = test::AddPanel(box->RootControl(), TRect{120, 10, 170, 60}, 0xFF20A040);
  test::TTestPanel* caret = test::AddPanel(box->RootControl(), TRect{180, 10, 190, 20}, 0xFF000000);
  pipette->AddHideControl(caret);
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 300, 150});
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0 && green->PaintCount > 0; }))
      << "the form never showed";

  // The window is where the tree thinks it is once the screen shows the red panel there.
  auto redCentre = [&] { return test::CentreOf(test::ScreenRectOf(red)); };
  ASSERT_TRUE(PumpUntil([&] { return box->Ready() && ImportPixel(redCentre()) == 0xC00000; }))
      << "the panels never showed where the tree places them";

  // The screen as the user sees it, kept in the build tree (colours/) for review.
  const TRect area{kPipetteFormBounds.Left, kPipetteFormBounds.Top, kPipetteFormBounds.Left + 220, kPipetteFormBounds.Top + 80};
  const test::Picture shot = test::ScreenPicture(area);
  ASSERT_FALSE(shot.Pixels.empty()) << "xwd failed";
  test::WritePng(test::ActualPicturePath("colours", "pipette.png"), shot);

  int32_t changes = 0;
  test::TEventRecorder* recorder = New<test::TEventRecorder>();
  recorder->OnEvent = [&](TObject*, int32_t, void*) { ++changes; };
  recorder->Follow(pipette, {kCtlChange});

  // Press on the pipette, drag over each panel and over the form's face, read, release.
  ASSERT_TRUE(MoveTo(test::CentreOf(test::ScreenRectOf(pipette))));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return changes > 0 && pipette->Hiding(); })) << "the press never sampled";
  EXPECT_FALSE(caret->IsVisible());
  const TRect redRect = test::ScreenRectOf(red);
  const TPoint points[] = {test::CentreOf(redRect), test::CentreOf(test::ScreenRectOf(green)),
                           TPoint{redRect.Left + 3, redRect.Bottom + 20}};
  for (const TPoint& at : points) {
    const int32_t before = changes;
    ASSERT_TRUE(MoveTo(at));
    ASSERT_TRUE(PumpUntil([&] { return changes > before; })) << "no sample at " << at.X << "," << at.Y;
    const int64_t expected = ImportPixel(at);
    ASSERT_GE(expected, 0) << "import read nothing at " << at.X << "," << at.Y;
    EXPECT_EQ(static_cast<int64_t>(pipette->Picked), expected) << "at " << at.X << "," << at.Y;
  }
  EXPECT_EQ(pipette->Picked & 0xFFFFFF, SysColor32(p::COLOR_BTNFACE) & 0xFFFFFF);
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !pipette->Hiding(); })) << "the release never came";
  EXPECT_TRUE(caret->IsVisible());
  recorder->Release();
}

}  // namespace
}  // namespace slm
