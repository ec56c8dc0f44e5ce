// The project options dialog in a real X11 window under openbox: the Main, Control, Effects and
// Advanced pages photographed for review (projectoptions/), the manage button shown only with the
// Effects page, and the password edit masking what xdotool types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmShowPassword.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/projectoptions/UnitProjectOptions.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

// Runs the opener's modal dialog on a real X screen and steers it from inside: a hook takes the
// place of the modal run, and a step handed to it walks the pages, takes pictures and sends real
// mouse and key events before it ends the loop with OK. What the step sees goes into locals of the
// test, which are checked once the dialog has closed. The hook and the program are global, so the
// fixture clears them after the test.
class ProjectOptionsInX11 : public test::ControlsInXWindowTest {
 protected:
  // The hook goes first because its lambda refers to locals of the finished test body. The window
  // session, the host forms and the program follow, before the base class takes down the rest.
  void TearDown() override {
    RunProjectOptionsHook = nullptr;
    project = nullptr;
    session.StopWindows();
    FinalizeVclHostForms();
    SetSlmProgram(nullptr);
    test::ControlsInXWindowTest::TearDown();
  }
  std::string Shot(TFormServices* host, const std::string& name) {
    const HWND window = static_cast<TVclForm*>(host->GetForm())->Handle();
    TRect bounds;
    if (!platform::GetWindowRect(window, bounds)) return "no window";
    // Takes in the window manager's frame and clamps to the 1024x768 screen: a window from 100,100
    // to 700,500 gives 96,72 to 704,504.
    bounds = TRect{std::max(0, bounds.Left - 4), std::max(0, bounds.Top - 28), std::min(1024, bounds.Right + 4),
                   std::min(768, bounds.Bottom + 4)};
    test::Picture shot;
    // A picture without pixels counts as not ready and is taken again until the pump gives up.
    if (!PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) return "xwd failed";
    test::WritePng(test::ActualPicturePath("projectoptions", name), shot);
    return "";
  }
  bool Click(TFrameControl* control) {
    const TPoint at = ScreenOf(control, control->Width() / 2, control->Height() / 2);
    // With --sync xdotool waits for the pointer to arrive, so the click cannot land at the old
    // position.
    return test::TXdoBesideModalRun::Run({"mousemove", "--sync", std::to_string(at.X), std::to_string(at.Y), "click", "1"});
  }
  TRef<TSlmProject> project;
};

TEST_F(ProjectOptionsInX11, ThePagesShowTheirRowsAndThePasswordIsMasked) {
  if (test::RunInXSessions({"openbox"})) return;
  test::ResetProgram();
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  InstallVclHostForms();
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000}));
  InstallSlmUndo(project.Get());
  std::string failure;
  // Both start as the opposite of what is expected, so a step that never ran fails the test.
  bool manageOnMain = true, manageOnEffects = false;
  std::u16string typed;
  RunProjectOptionsHook = [&](TFormServices* host, TFormServices* owner, TSlmProjectOptionsFrame* dialog) {
    test::TWhileOpen open(app, [&] {
      if (!PumpUntil([&] { return session.Host()->Presents() > 0; })) failure = "the dialog never showed";
      const std::pair<int32_t, const char*> pages[] = {
          {kPageMain, "options-main.png"}, {kPageControl, "options-control.png"}, {kPageEffects, "options-effects.png"}};
      for (const auto& [page, name] : pages) {
        dialog->ShowPage(page);
        if (page == kPageMain) manageOnMain = dialog->ManageEffectsButton()->IsVisible();
        if (page == kPageEffects) manageOnEffects = dialog->ManageEffectsButton()->IsVisible();
        host->PaintPending();
        app->ProcessMessages();
        if (std::string e = Shot(host, name); !e.empty()) failure = e;
      }
      dialog->ShowPage(kPageAdvanced);
      // The tick comes before the click because the password edit is disabled while its box is
      // clear.
      static_cast<TFrameCheckBox*>(dialog->FindCell(u"chk_protection_password")->Control())->SetChecked(true);
      auto* edit = static_cast<TFrameEdit*>(dialog->FindCell(u"edit_protection_password")->Control());
      host->PaintPending();
      app->ProcessMessages();
      if (!Click(edit) || !test::TXdoBesideModalRun::Run({"type", "--delay", "30", "s3cret"})) failure = "xdotool failed";
      // The keys arrive through the X server after xdotool has returned, so the messages are
      // pumped until the text is complete.
      PumpUntil([&] { return edit->GetText() == u"s3cret"; });
      typed = edit->GetText();
      if (std::string e = Shot(host, "options-advanced.png"); !e.empty()) failure = e;
      dialog->OkClick();
    });
    return host->ShowModal(owner);
  };
  EXPECT_EQ(ShowOptionsNew(nullptr, project.Get(), nullptr, nullptr, kProjectOptionsCurrent), 1);
  EXPECT_EQ(failure, "");
  EXPECT_FALSE(manageOnMain);
  EXPECT_TRUE(manageOnEffects);
  EXPECT_EQ(typed, u"s3cret");
  EXPECT_TRUE(CheckShowPassword(project->GetString(u"::opt_Pass:"), u"s3cret"));
}

}  // namespace
}  // namespace slm
