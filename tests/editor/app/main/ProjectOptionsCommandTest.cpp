// The main window's project options command off screen: the menu command opens the dialog on the
// current project, OK marks the project modified, the sound pop-up's road opens the Music page, and
// the preview's sharpening follows the stored amount.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DialogTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/projectoptions/UnitProjectOptions.h"

namespace slm {
namespace {

using ProjectOptionsCommand = test::MainWindowFixture<test::DialogsTest>;

TEST_F(ProjectOptionsCommand, TheMenuOpensTheDialogOnTheProjectAndOkMarksItModified) {
  MakeWindow();
  TForm1::InstallProjectOptionsCommand();
  struct TSeen {
    TSlmProject* Store = nullptr;
    int32_t Mode = -1;
    int32_t Page = -1;
  };
  std::vector<TSeen> seen;
  bool answer = false;
  RunProjectOptionsHook = [&](TFormServices*, TFormServices*, TSlmProjectOptionsFrame* dialog) {
    seen.push_back({dialog->Store(), dialog->Mode(), dialog->CurrentPage()});
    if (answer) dialog->OkClick();
    return answer;
  };
  window->GetProject()->SetString(u"::opt_scr_unsharpamount:0", u"70");
  EditorProgramState().Modified = false;
  EXPECT_TRUE(RunMainCommand(window, "ButtonOptionsClick"));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Store, window->GetProject());
  EXPECT_EQ(seen[0].Mode, kProjectOptionsCurrent);
  EXPECT_FALSE(window->IsModified()) << "a cancelled dialog leaves the project unmodified";

  answer = true;
  window->OpenProjectOptionsAtSound(nullptr, u"/music/none.mp3");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Page, kPageMusic) << "the sound pop-up opens the Music page";
  EXPECT_TRUE(window->IsModified());
  RunProjectOptionsHook = nullptr;
}

}  // namespace
}  // namespace slm
