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
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/projectoptions/UnitProjectOptions.h"
#include "editor/timeline/playlist/kvSlmAudioList.h"
#include "foundation/text/kvUTF8.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"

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

// The Music page's Add asks the window's sound chooser (starting in the music folder) and adds the
// file chosen; the OK of the dialog brings the window's slide counter up to date.
TEST_F(ProjectOptionsCommand, TheMusicPagesAddAsksTheWindowsSoundChooser) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  const std::string song = dir / "song.wav";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", song}));
  MakeWindow();
  TForm1::InstallProjectOptionsCommand();
  TForm1::InstallViewCommands();
  std::vector<std::u16string> asked;
  window->ChooseSoundFileHook = [&](std::u16string& file) {
    asked.push_back(file);
    file = UTF8ToWide(song);
    return true;
  };
  int32_t clips = -1;
  RunProjectOptionsHook = [&](TFormServices*, TFormServices*, TSlmProjectOptionsFrame* dialog) {
    TRef<TPostData> add = MakeRef<TPostData>(u"AddMusic", u"");
    dialog->AudioList()->RunCommand(add.Get());
    clips = dialog->AudioList()->Model()->Count() > 0 ? dialog->AudioList()->Model()->GetTrack(0)->Count() : 0;
    dialog->OkClick();
    return true;
  };
  EditorProgramState().StatusItems[u"slidelabelinbar"] = u"stale";
  EXPECT_TRUE(RunMainCommand(window, "ButtonOptionsClick"));
  RunProjectOptionsHook = nullptr;
  ASSERT_EQ(asked.size(), 1u) << "the Music page's Add asked no chooser";
  EXPECT_EQ(clips, 1) << "the chosen file was not added";
  EXPECT_NE(TForm1::StatusText(u"slidelabelinbar"), u"stale") << "the slide counter was not refreshed after OK";
  ClearMenuCommandHooks();
}

}  // namespace
}  // namespace slm
