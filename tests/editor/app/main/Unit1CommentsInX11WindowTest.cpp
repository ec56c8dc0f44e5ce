// The tool bar's text-comment box of the main window in a real X11 window under openbox, typed into
// by xdotool as a user types: the box keeps its editing keys, and the window's shortcuts still act
// while it has the keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/timeline/toolbars/PublishButton.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

const std::string kCommentShippedData = std::string(SLM_SOURCE_DIR) + "/data";

const char kCommentBoxProject[] = "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=640\r\n"
                                  "opt_scr_height=480\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n[Slide1]\r\n"
                                  "bstyle=1\r\nbcolor=4227327\r\n";

class CommentBoxInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    FreeWindow();
    MainWindowCreatedHook = nullptr;
    MainWindowDestroyingHook = nullptr;
    ClearMenuCommandHooks();
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
  // The window's own commands, installed as the program installs them before its window.
  static void InstallTheProgramsCommands() {
    MainCommandHook = nullptr;
    TForm1::InstallMainWindowCommands();
  }
};

// Typed into the box, then Ctrl+S: the project is saved as from anywhere else in the window, and
// the box keeps its text, without the key's "s".
TEST_F(CommentBoxInX11, CtrlSSavesTheProjectWhileTheTextCommentBoxHasTheKeys) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string project = dir / "Trip.slm";
  test::WriteBytes(project, kCommentBoxProject);
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  // The shipped tool-bar layout, which shows the box, and no user layout yet.
  for (const char* file : {"toolbar-default.ini", "toolbarconf.ini"})
    std::filesystem::copy_file(kCommentShippedData + "/" + file, programFolder + "/" + file,
                               std::filesystem::copy_options::overwrite_existing);
  test::ResetProgramIn(programFolder);
  std::filesystem::remove(UserFile("Toolbar.ini"));
  InstallTheProgramsCommands();
  MakeWindow("", TRect{20, 20, 1240, 860});
  window->LoadProject(UTF8ToWide(project));
  window->Show();
  p::SetActiveWindow(window->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  auto* box = window->ToolbarStore() ? dynamic_cast<TFrameToolComment*>(window->ToolbarStore()->FindItem(u"textcomment")) : nullptr;
  ASSERT_NE(box, nullptr) << "no text-comment box on the tool bars";
  TFrameEdit* edit = box->Edit();
  ASSERT_TRUE(PumpUntil([&] { return edit->Width() > 0 && edit->IsEnabled(); })) << "the box never came up usable";
  ASSERT_TRUE(ClickOn(edit));
  ASSERT_TRUE(PumpUntil([&] { return edit->Focused(); })) << "a click did not give the box the keys";
  ASSERT_TRUE(test::Xdo({"type", "Beach"}));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"Beach"; })) << WideToUTF8(edit->GetText());
  const std::string before = test::ReadBytes(project);
  ASSERT_TRUE(test::Xdo({"key", "ctrl+s"}));
  ASSERT_TRUE(PumpUntil([&] { return test::ReadBytes(project) != before; })) << "Ctrl+S in the box saved nothing";
  EXPECT_EQ(WideToUTF8(edit->GetText()), "Beach") << "the box took the shortcut's key";
  EXPECT_TRUE(edit->Focused()) << "the box lost the keys";
  // Its editing keys stay its own: Home and Delete take its first letter, not the project's slide.
  ASSERT_TRUE(test::Xdo({"key", "Home", "Delete"}));
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"each"; })) << WideToUTF8(edit->GetText());
  EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 1) << "the box's keys reached the slides";
}

}  // namespace
}  // namespace slm
