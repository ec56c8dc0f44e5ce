// The objects editor's small dialogs in real X11 windows, driven by xdotool while their modal run
// goes on: a width of 100000 typed into the add-mask dialog comes back as a 1024-wide mask. The
// screenshots, taken while each dialog stands with what was typed, go to the build tree
// (objecteditor/add_mask_dialog.png and the like) for a look.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "editor/objecteditor/ObjectEditorInX11Fixture.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/objecteditor/dialogs/SlmShadowFrame.h"
#include "editor/objecteditor/dialogs/kvAddMaskComponent.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "render/device/kxScreen.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {
namespace {

namespace p = platform;

// Runs xdotool commands beside a modal run, takes the screenshot of the area, then runs the
// commands that end the run; closes the window when anything fails so that the run ends.
class TUserAtDialog {
 public:
  // The commands, area and window are copied into the thread, because the thread outlives the
  // constructor's arguments. It is started in the body rather than in the initialiser list, so mOk
  // and mEnded, declared after mThread, are initialised before the thread touches them.
  TUserAtDialog(std::vector<std::vector<std::string>> before, TRect area, std::vector<std::vector<std::string>> after,
                HWND window) {
    mThread = std::thread([=, this] {
      // Taken before the first command as the picture to compare with. An empty one means the
      // screen could not be read, and then no command is run.
      const test::Picture untouched = test::ScreenPicture(area);
      bool ok = !untouched.Pixels.empty();
      for (size_t i = 0; i < before.size() && ok; ++i) ok = test::TXdoBesideModalRun::Run(before[i]);
      // The shot once what was typed reached the screen.
      if (ok) ok = test::WaitOnRealClock([&] {
        // The shot is retaken until it differs from the untouched picture, because xdotool can
        // return before the dialog has drawn the text.
        Shot = test::ScreenPicture(area);
        return !Shot.Pixels.empty() && Shot.Pixels != untouched.Pixels;
      });
      for (size_t i = 0; i < after.size() && ok; ++i) ok = test::TXdoBesideModalRun::Run(after[i]);
      mOk = ok;
      // After a failure the close message goes out at once, without the wait. After success the
      // thread waits for Finish; if a Return that did not end the run leaves ShowModal standing,
      // the wait runs out and the close message keeps the test from hanging.
      if (!ok || !test::WaitOnRealClock([this] { return mEnded.load(); })) p::PostMessage(window, p::WM_CLOSE, 0, 0);
    });
  }
  ~TUserAtDialog() { Finish(); }
  // To be called once ShowModal has returned. mEnded is set before the join, otherwise the join
  // would last until the thread's wait timed out. The joinable check lets the destructor call it
  // again after an explicit call.
  bool Finish() {
    mEnded = true;
    if (mThread.joinable()) mThread.join();
    return mOk;
  }
  // Written by the thread, so it may be read after Finish has joined it.
  test::Picture Shot;

 private:
  std::thread mThread;
  std::atomic<bool> mOk{false};
  std::atomic<bool> mEnded{false};
};

class EditorDialogsInX11Window : public test::ObjectEditorInX11Test {
 protected:
  void SetUp() override {
    test::ObjectEditorInX11Test::SetUp();
    SLM_REQUIRE(test::HaveTools({"openbox"}), "openbox missing");
  }
  // Undoes what StartDialogs and the tests set up. The hooks are cleared too, so that a later
  // dialog does not run a function of these tests.
  void ReleaseThemes() override {
    AddMaskModalHook = nullptr;
    ShadowModalHook = nullptr;
    FinalizeVclHostForms();
    FreeLanguageDocuments();
  }
  // The session under openbox with dialogs in windows of their own and the shipped English texts.
  ::testing::AssertionResult StartDialogs() {
    // The centring check below counts on this width of 1280. A failed start is handed back for the
    // caller's ASSERT_TRUE to report.
    if (auto started = StartSession("1280x1024"); !started) return started;
    InstallVclHostForms();
    kxscreen::GetScreen()->UpdateMonitors();
    test::ResetProgram();
    // The caption check looks its text up in these documents, so they must be loaded before a
    // dialog is built.
    LoadLanguageDocuments("English", {UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data")});
    return ::testing::AssertionSuccess();
  }
};

// What the add-mask dialog's window showed and what its run answered.
struct TMaskRun {
  // The test sets App and Host before it opens the dialog; the hook fills in the rest.
  TVCLApplication* App = nullptr;
  p::TSdlWindowHost* Host = nullptr;
  TRect Bounds{};
  std::u16string Caption;
  bool XdoOk = false;
  test::Picture Shot;
};
// Global because the hook is a plain function and cannot capture the test's variables. The test
// resets it first.
TMaskRun gMaskRun;

// Runs the modal loop itself and returns its result as the dialog's answer. The window has to be
// visible and laid out before the click point can be worked out, and the typing thread has to
// exist before ShowModal blocks.
bool TypeIntoMaskDialog(TAddMaskComponent* dialog, TFormServices* services, TFormServices* owner) {
  TMaskRun& run = gMaskRun;
  services->GetCaption(run.Caption);
  services->SetVisible(true);
  // Before the layout the edit can have a width of 0, and the click point computed from it would
  // be useless.
  test::PumpXUntil(run.App, [&] { return run.Host->Presents() > 0 && dialog->WidthEdit->Width() > 0; });
  services->GetBounds(run.Bounds);
  TPoint at;
  // A point well inside the edit: one of 90 x 20 would be clicked at 30, 10 of its own area.
  dialog->WidthEdit->ClientToScreen(dialog->WidthEdit->Width() / 3, dialog->WidthEdit->Height() / 2, at);
  // Ctrl+A selects the old text, so that 100000 replaces the 512 instead of being inserted into
  // it.
  TUserAtDialog user({{"mousemove", std::to_string(at.X), std::to_string(at.Y)},
                      {"click", "1"},
                      {"key", "ctrl+a"},
                      {"type", "100000"}},
                     run.Bounds, {{"key", "Return"}}, ServicesWindowHandle(services));
  const bool ok = services->ShowModal(owner);
  // Finish joins the thread, and the shot is copied after that.
  run.XdoOk = user.Finish();
  run.Shot = user.Shot;
  return ok;
}

TEST_F(EditorDialogsInX11Window, AWidthOf100000TypedIntoTheAddMaskDialogGivesA1024WideMask) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(StartDialogs());
  gMaskRun = TMaskRun();
  gMaskRun.App = app;
  gMaskRun.Host = Host();
  AddMaskModalHook = &TypeIntoMaskDialog;
  // The first number is the width. The typed 100000 is cut to 1024, and the other four numbers
  // must come back unchanged.
  std::u16string text = u"PresetedMask:512:256:0:20:30";
  EXPECT_TRUE(ShowAddMaskDialog(nullptr, text, true)) << "Return did not close the dialog with OK";
  EXPECT_TRUE(gMaskRun.XdoOk) << "xdotool could not type into the dialog";
  EXPECT_EQ(test::Narrow(text), "PresetedMask:1024:256:0:20:30");
  EXPECT_EQ(test::Narrow(gMaskRun.Caption), test::Narrow(GetLangText(u"AddMask", u"Caption", u"")));
  // A window 300 wide and exactly centred has its left edge at 490, and 490 + 150 gives 640. The
  // tolerance is 40 pixels either way.
  const int32_t width = gMaskRun.Bounds.Right - gMaskRun.Bounds.Left;
  EXPECT_NEAR(gMaskRun.Bounds.Left + width / 2, 1280 / 2, 40) << "centred on the screen";
  ASSERT_FALSE(gMaskRun.Shot.Pixels.empty()) << "xwd failed";
  test::WritePng(test::ActualPicturePath("objecteditor", "add_mask_dialog.png"), gMaskRun.Shot);
}

// What the shadow dialog's window showed.
struct TShadowRun {
  TVCLApplication* App = nullptr;
  p::TSdlWindowHost* Host = nullptr;
  std::u16string ShownDistance;
  bool XdoOk = false;
  test::Picture Shot;
};
TShadowRun gShadowRun;

// The same course as TypeIntoMaskDialog, except that the shown distance is read first, before the
// typing replaces it.
bool TypeIntoShadowDialog(TSlmShadowFrame* dialog, TFormServices* services, TFormServices* owner) {
  TShadowRun& run = gShadowRun;
  run.ShownDistance = dialog->DistanceEdit->GetValueText();
  services->SetVisible(true);
  // The value is read from the option, but the place on the screen has to come from the control
  // that edits it.
  TFrameControl* edit = PropControl(dialog->DistanceEdit);
  test::PumpXUntil(run.App, [&] { return run.Host->Presents() > 0 && edit->Width() > 0; });
  TRect bounds;
  services->GetBounds(bounds);
  TPoint at;
  edit->ClientToScreen(edit->Width() / 3, edit->Height() / 2, at);
  TUserAtDialog user({{"mousemove", std::to_string(at.X), std::to_string(at.Y)},
                      {"click", "1"},
                      {"key", "ctrl+a"},
                      {"type", "20"}},
                     bounds, {{"key", "Return"}}, ServicesWindowHandle(services));
  const bool ok = services->ShowModal(owner);
  run.XdoOk = user.Finish();
  run.Shot = user.Shot;
  return ok;
}

TEST_F(EditorDialogsInX11Window, TheShadowDialogShowsADistanceOf15AndStoresATyped20As2) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(StartDialogs());
  InstallOptionsColorProp();
  auto ini = MakeRef<TIniFile>();
  TIniList* section = ini->FindOrAddSection(u"Main");
  // The key carries the prefix of kind 1, the kind passed to ShowShadowDialog below.
  section->WriteString(u"opt_global_ShadowDistance", u"1.5");
  section->WriteString(u"opt_global_ShadowColor", u"0,0,0");
  gShadowRun = TShadowRun();
  gShadowRun.App = app;
  gShadowRun.Host = Host();
  ShadowModalHook = &TypeIntoShadowDialog;
  EXPECT_TRUE(ShowShadowDialog(nullptr, 1, section, nullptr, nullptr)) << "Return did not close the dialog with OK";
  EXPECT_TRUE(gShadowRun.XdoOk) << "xdotool could not type into the dialog";
  EXPECT_EQ(test::Narrow(gShadowRun.ShownDistance), "15");
  // The typed 20 is in shown units, ten times the stored ones: 20 / 10 = 2.
  EXPECT_EQ(ini->ReadFloat(u"Main", u"opt_global_ShadowDistance", 0), 2);
  ASSERT_FALSE(gShadowRun.Shot.Pixels.empty()) << "xwd failed";
  test::WritePng(test::ActualPicturePath("objecteditor", "shadow_dialog.png"), gShadowRun.Shot);
}

}  // namespace
}  // namespace slm
