// The Customize Slide dialog over the main window in real X11 windows under openbox, driven by
// xdotool as a user: F12 steps through three slides (the caption follows), Esc leaves the project
// byte for byte as it was; F12 and Enter commit one undo state and give the first slide its place
// back. Pictures of the dialog go to the build tree (editor_app/) for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/slideoptions/UnitSlideOptions.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "slide/SlideTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/XWindowShotSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;
using TDialogUser = test::TUserBesideModalRun;

class SlideOptionsInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsInXWindowTest>::SetUp();
    InstallVclHostForms();
  }
  void TearDown() override {
    FreeWindow();
    FinalizeVclHostForms();
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
  // The dialog's caption shown, and it the active window.
  static TDialogUser::TStep Shown(int32_t slide) {
    const std::string name = "^Slide " + std::to_string(slide) + " of 3$";
    return TDialogUser::Activate(name);
  }
  static TDialogUser::TStep Shot(int32_t slide, const std::string& file) {
    const std::string name = "^Slide " + std::to_string(slide) + " of 3$";
    return {"a picture of " + name, [name, file] {
              const test::Picture shot = test::StillXWindowShot(name);
              if (shot.Pixels.empty()) return false;
              test::WritePng(test::ActualPicturePath("editor_app", file), shot);
              return true;
            }};
  }
  // The transition page plays its preview: one picture, not a still one.
  static TDialogUser::TStep Snapshot(int32_t slide, const std::string& file) {
    const std::string name = "^Slide " + std::to_string(slide) + " of 3$";
    return {"a snapshot of " + name, [name, file] {
              test::Picture shot;
              if (!test::WaitOnRealClock([&] { return !(shot = test::ScreenPicture(test::XWindowPlace(name))).Pixels.empty(); }, 30))
                return false;
              test::WritePng(test::ActualPicturePath("editor_app", file), shot);
              return true;
            }};
  }
  // Runs the command while the user takes the steps beside the dialog's modal run.
  std::string RunWithUser(std::vector<TDialogUser::TStep> steps, bool& ok) {
    std::string failed = "the dialog never ran";
    window->RunSlideOptionsHook = [&](TSlmSlideOptionsFrame* dialog) {
      TDialogUser user(steps, test::FormWindow(dialog->Services()));
      const bool result = dialog->Services()->ShowModal(window->Services());
      failed = user.Finish();
      return result;
    };
    ok = window->ShowSlideOptionsNew(window->Services(), window->GetProject(), true);
    window->RunSlideOptionsHook = nullptr;
    return failed;
  }
};

TEST_F(SlideOptionsInX11, F12StepsThroughTheSlidesEscKeepsTheProjectAndEnterCommitsOnce) {
  SLM_REQUIRE_TOOLS("Xvfb", "openbox", "xdotool", "xwininfo", "xwd", "convert");
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  MakeWindow("", TRect{20, 20, 1240, 860});
  window->Show();
  p::SetActiveWindow(window->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  TSlides* slides = window->GetProject()->GetSlides();
  const int32_t durations[] = {3000, 5000, 7000};
  for (int32_t ms : durations) {
    TSlide* slide = slides->AddSlide();
    slide->SetDuration(ms);
    slide->GetRootObject();
  }
  slides->InvalidateStartTimes(0);
  window->CreateNewUndoSystem();
  slides->SetCurrentIndex(0, true);
  TAbstractSlmUndo* undo = window->GetProject()->GetUndo();
  const std::string before = test::IniText(window->GetProject()->GetIniFile());
  const int32_t state = undo->GetCurrentState();

  bool ok = true;
  EXPECT_EQ(RunWithUser({Shown(1), Shot(1, "slide-options-first.png"), TDialogUser::Xdo("Ctrl+Tab", {"key", "ctrl+Tab"}),
                         Snapshot(1, "slide-options-transition.png"), TDialogUser::Xdo("Ctrl+Tab", {"key", "ctrl+Tab"}),
                         TDialogUser::Xdo("F12", {"key", "F12"}), Shown(2),
                         TDialogUser::Xdo("F12", {"key", "F12"}), Shown(3), Shot(3, "slide-options-third.png"),
                         TDialogUser::Xdo("Esc", {"key", "Escape"})},
                        ok),
            "");
  EXPECT_FALSE(ok);
  EXPECT_EQ(test::IniText(window->GetProject()->GetIniFile()), before);
  EXPECT_EQ(undo->GetCurrentState(), state);
  EXPECT_EQ(slides->GetCurrentIndex(), 0);

  EXPECT_EQ(RunWithUser({Shown(1), TDialogUser::Xdo("F12", {"key", "F12"}), Shown(2), TDialogUser::Xdo("Enter", {"key", "Return"})}, ok),
            "");
  EXPECT_TRUE(ok);
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  EXPECT_EQ(slides->GetCurrentIndex(), 0) << "the slide current before";
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(slides->GetItem(i)->GetDuration(), durations[i]) << i;
}

}  // namespace
}  // namespace slm
