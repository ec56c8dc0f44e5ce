// The main window's publishing commands off screen, on the sample show opened as the editor opens a
// project: the names asked for and remembered, the builds they run, and the window afterwards.
#include "publish/commands/PublishProgram.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "publish/PublishTestSupport.h"
#include "publish/builder/BuildExecutable.h"
#include "slide/files/SlideImagingServices.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Runs the publishing commands with hooks in place of the save dialog, the message boxes and the
// Mac target dialog, then checks the project's options, the files on disk and the status bar.
// SetUp opens a project of three slides and points the player paths at a stub. The tests queue
// file names in answers, publish, and look at what the hooks recorded in asked and boxes. The
// hooks keep a pointer to the fixture, so TearDown resets them before the base class goes down.
class PublishCommands : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsTest>::SetUp();
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    InstallSlideImagingServices();
    InstallPublishProgramCommands();
    MakeWindow("sav_colormanagement_enabled=0");
    GetSlmProgram()->NavBarFolder = UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/NavBar");
    // The programs built here are never run: a small stub stands in for the player.
    test::WriteBytes(dir / "player", "#!/bin/sh\n");
    EditorProgramState().PlayerPath = EditorProgramState().StubPath = UTF8ToWide(dir / "player");
    project = test::WriteSampleWithText(dir / "sample");
    ASSERT_FALSE(project.empty());
    window->LoadProjectEx(UTF8ToWide(project), nullptr);
    ASSERT_EQ(window->GetProject()->GetSlides()->GetCount(), 3);
    // Cleared after loading, so that a modified project later on can only come from publishing.
    EditorProgramState().Modified = false;
    fs::create_directories(dir / "out");
    window->MessageDlg = [this](const std::u16string& text, const std::u16string&, const std::vector<std::u16string>&,
                                uint8_t, int32_t, int32_t) {
      boxes.push_back(WideToUTF8(text));
      return 0;
    };
    // The build's own message boxes land in the same list as the window's, so a test that counts
    // boxes catches an error shown by either.
    BuildMessageBoxHook = [this](const std::u16string& text, const std::u16string&, int32_t, int32_t) {
      boxes.push_back(WideToUTF8(text));
      return 0;
    };
    // The name goes in as the proposal and comes out as the answer, so it is recorded before it is
    // overwritten. Each call uses up one answer, which lets a test script a second question. An
    // empty list or an empty answer counts as a cancelled dialog.
    PublishSaveDialogHook = [this](TFormServices*, const std::u16string& filter, const std::u16string&,
                                   const std::u16string& folder, std::u16string& name) {
      asked.push_back({WideToUTF8(filter), WideToUTF8(folder), WideToUTF8(name)});
      if (answers.empty()) return false;
      name = UTF8ToWide(answers.front());
      answers.erase(answers.begin());
      return !name.empty();
    };
  }
  void TearDown() override {
    PublishSaveDialogHook = nullptr;
    MacTargetDialogHook = nullptr;
    BuildMessageBoxHook = nullptr;
    ClearMenuCommandHooks();
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  std::u16string Option(const char16_t* path) { return window->GetProject()->GetString(path); }
  std::string Status() { return WideToUTF8(EditorProgramState().StatusItems[u"mediafilename"]); }

  struct TAsked {
    std::string Filter, Folder, Name;
  };
  std::string project;
  std::vector<std::string> answers;
  std::vector<TAsked> asked;
  std::vector<std::string> boxes;
};

TEST_F(PublishCommands, EachKindStoresItsNameWithItsExtensionAndBuildsIt) {
  struct Case {
    int32_t Kind;
    const char* Answer;
    const char16_t* Option;
    const char* Output;
    const char* Filter;
  };
  // The program loses a typed .exe, so out/Show.exe is stored as out/Show, while the screen saver
  // gains .scr, so out/Show is stored as out/Show.scr.
  const Case cases[] = {
      {kPublishProgram, "out/Show.exe", u"::opt_exefn:", "out/Show", "Programs (*)|*"},
      {kPublishScreenSaver, "out/Show", u"::opt_scrfn:", "out/Show.scr", "ScreenSavers (*.scr)|*.scr"},
  };
  // An old program that is read-only is replaced all the same.
  test::WriteBytes(dir / "out/Show", "old program");
  ASSERT_EQ(::chmod((dir / "out/Show").c_str(), 0444), 0);
  for (const Case& c : cases) {
    answers = {dir / c.Answer};
    asked.clear();
    EditorProgramState().Modified = false;
    PublishProgram(window, c.Kind);
    ASSERT_EQ(asked.size(), 1u) << c.Answer;
    EXPECT_EQ(asked[0].Filter, c.Filter);
    // The screen saver still proposes the project's name although the program run has just stored
    // its own, because each kind remembers its name under a separate option.
    EXPECT_EQ(asked[0].Name, "Sample" + std::string(c.Kind == kPublishScreenSaver ? ".scr" : "")) << c.Answer;
    EXPECT_EQ(Option(c.Option), UTF8ToWide(dir / c.Output));
    EXPECT_TRUE(TForm1::IsModified());
    // The old program had mode 0444, so 0755 shows that the new file does not inherit the mode of
    // the one it replaces.
    EXPECT_EQ(test::ModeOf(dir / c.Output) & 0777, 0755u) << c.Output;
    // The stub has 10 bytes and the old program 11, so a size above 1000 means that the show went
    // in as well.
    EXPECT_GT(fs::file_size(dir / c.Output), 1000u) << c.Output;
    EXPECT_EQ(Status(), "Created " + (dir / c.Output));
    EXPECT_TRUE(window->PublishEnabled());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
  }
  // Asked again, the last output is proposed in its folder.
  answers.clear();
  asked.clear();
  EditorProgramState().Modified = false;
  // With no answers left the hook reports a cancel, but it still records what was proposed.
  PublishProgram(window, kPublishProgram);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Folder, dir / "out");
  EXPECT_EQ(asked[0].Name, dir / "out/Show");
  EXPECT_FALSE(TForm1::IsModified()) << "a cancelled dialog changes nothing";
}

TEST_F(PublishCommands, AMissingFolderIsAskedAgainAndAFolderInTheWayIsRefused) {
  // The first folder does not exist, so the command has to come back for the second answer, which
  // then gets its .zip.
  answers = {dir / "missing/Trip.zip", dir / "out/Trip"};
  PublishProgram(window, kPublishZip);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(Option(u"::opt_exezipfn:"), UTF8ToWide(dir / "out/Trip.zip"));
  EXPECT_TRUE(test::Exists(dir / "out/Trip.zip"));

  // The folder takes the very name that the answer out/Folder has once .scr is added.
  fs::create_directories(dir / "out/Folder.scr");
  answers = {dir / "out/Folder"};
  PublishProgram(window, kPublishScreenSaver);
  ASSERT_EQ(boxes.size(), 1u);
  // Searching backwards from position 0 tests for a prefix: the text must begin with this sentence
  // and path, and whatever follows is left open.
  EXPECT_EQ(boxes[0].rfind("The preview could not be created.\r" + (dir / "out/Folder.scr"), 0), 0u) << boxes[0];
}

// A build that fails shows its error once, leaves the old output as it was, claims nothing in the
// status bar and gives the window back.
TEST_F(PublishCommands, AFailedBuildShowsItsErrorAndGivesTheWindowBack) {
  test::WriteBytes(dir / "out/Show", "old program");
  // Only the stub path is broken and PlayerPath stays valid, so an error naming no-player shows
  // which of the two this kind of build reads.
  EditorProgramState().StubPath = UTF8ToWide(dir / "no-player");
  answers = {dir / "out/Show"};
  PublishProgram(window, kPublishProgram);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("no-player"), std::string::npos) << boxes[0];
  EXPECT_EQ(test::ReadBytes(dir / "out/Show"), "old program");
  EXPECT_EQ(Status(), "");
  EXPECT_TRUE(window->PublishEnabled());
  // The failing path must leave the cache unlocked too, not just the successful one.
  EXPECT_FALSE(window->ConvertCache()->Locked());
}

TEST_F(PublishCommands, TheMacCommandAsksItsDialogAndBuildsTheBundle) {
  std::vector<TMacTargetRequest> requests;
  MacTargetDialogHook = [&](TFormServices*, const TMacTargetRequest& request, std::u16string& target) {
    requests.push_back(request);
    target = UTF8ToWide(dir / "out/Trip");
    return true;
  };
  ASSERT_TRUE(window->RunCommandHandler("CreateExectubableMac"));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].InitialTarget, UTF8ToWide(dir / "sample/Sample")) << "the project file without extension";
  EXPECT_EQ(requests[0].Caption, u"Publish for Mac");
  EXPECT_EQ(Option(u"::opt_macfolder:"), UTF8ToWide(dir / "out/Trip"));
  EXPECT_TRUE(test::Exists(dir / "out/Trip/Trip.slmshow"));
  EXPECT_EQ(Status(), "Created " + (dir / "out/Trip"));
}

TEST_F(PublishCommands, AProjectWithoutSlidesPublishesNothing) {
  window->GetProject()->GetSlides()->Clear(true, true);
  // An answer is ready, so an empty asked list shows that the command stops before the dialog and
  // not because of a cancel.
  answers = {dir / "out/Show"};
  PublishProgram(window, kPublishProgram);
  EXPECT_TRUE(asked.empty());
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace slm
