// The main window's settings through the window and the program's own "nvo.ini" in the test's
// fresh XDG folders: what a start reads and what an exit leaves on disk.
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "editor/app/AppTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/settings/MainSettings.h"
#include "editor/app/settings/MainSettingsHooks.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/cache/RotationsLib2.h"
#include "platform/window/WindowLayer.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// A program whose settings file holds exactly the text (none for an empty text), on a 1920 x 1080
// screen at 96 dpi, and a main window over it.
class MainWindowSettings : public ::testing::Test {
 protected:
  // The screen is set before Start builds the form, since default sizes depend on its width and
  // dpi. Tests that need stored values call Start again with their own text.
  void SetUp() override {
    platform::SetWorkArea(TRect{0, 0, 1920, 1080});
    SetScreenPixelsPerInch(96);
    Start("");
  }
  void TearDown() override {
    CloseForm();
    // The hook may hold a lambda that refers to locals of a finished test. It and the switches
    // below are globals that outlive the form, so they are put back for the next test.
    BuildRecentProjectsMenuHook = nullptr;
    UseExif = true;
    UseManualRotations = true;
    test::ResetProgram();
  }
  // The order matters. SettingsFile() asks GetSlmProgram() for the path, so a program already
  // exists before the file has its new content. It is dropped after the file is written, and the
  // next GetSlmProgram() makes one that starts from that content.
  void Start(const std::string& settingsText) {
    CloseForm();
    test::ResetProgram();
    std::string file = SettingsFile();
    fs::remove(file);
    if (!settingsText.empty()) test::WriteBytes(file, settingsText);
    SetSlmProgram(nullptr);
    GetSlmProgram();
    form = New<TForm1>();
  }
  // The program and window of the next start, over the file the last one left.
  void Restart() {
    // Unlike Start, this leaves the file alone, so the new program sees what the last save wrote.
    CloseForm();
    SetSlmProgram(nullptr);
    GetSlmProgram();
    form = New<TForm1>();
  }
  // Clearing the pointer makes a second call harmless, as when a test calls Start, which closes
  // the form SetUp made.
  void CloseForm() {
    if (form != nullptr) form->Free();
    form = nullptr;
  }
  static std::string SettingsFile() { return WideToUTF8(GetSlmProgram()->SettingsFile); }
  // Reads the file itself, not the program's document in memory, so a value that was set but never
  // saved does not show up.
  static std::string Stored(const std::u16string& section, const std::u16string& key) {
    TRef<TIniFile> ini = MakeRef<TIniFile>();
    if (!ini->LoadFromFile(UTF8ToWide(SettingsFile()))) return "<no file>";
    return WideToUTF8(ini->ReadString(section, key, u"<missing>"));
  }

  TForm1* form = nullptr;
};

TEST_F(MainWindowSettings, AFreshSettingsFileRoundTripsToTheSameValuesAndBytes) {
  form->Load_ProgramSettings();
  const TMainSettings first = form->MainSettings();
  form->Save_ProgramSettings();
  // Kept before the restart, because the second save overwrites the same file.
  const std::string firstBytes = test::ReadBytes(SettingsFile());
  ASSERT_FALSE(firstBytes.empty());

  Restart();
  form->Load_ProgramSettings();
  EXPECT_TRUE(form->MainSettings() == first);
  form->Save_ProgramSettings();
  EXPECT_EQ(test::ReadBytes(SettingsFile()), firstBytes);

  EXPECT_EQ(Stored(u"Main", u"TreeView_Width"), "200");
  EXPECT_EQ(Stored(u"Main", u"sav_currentScrWidth"), "1920");
  // Where this folder lies depends on the machine's user folders, so the expected value is
  // computed from the current environment.
  EXPECT_EQ(Stored(u"Main", u"FileListFolder"), WideToUTF8(DefaultFileListFolder(CurrentMainSettingsEnv())));
  EXPECT_EQ(Stored(u"Options", u"CurrentLanguage"), "English");
  EXPECT_EQ(Stored(u"Options", u"Language_Detected"), "1");
  EXPECT_NE(Stored(u"MainForm", u"CustSynchWidth"), "<missing>");
}

TEST_F(MainWindowSettings, StartReadsTheTreeWidthAndViewForThisScreen) {
  struct Case {
    const char* Name;
    std::string Text;
    int32_t TreeWidth;
    int32_t ViewMode;
  };
  const Case cases[] = {
      {"nothing stored", "", 200, 0},
      {"tree width 0", "[Main]\r\nTreeView_Width=0\r\n", 372, 0},
      {"layout TimeLine", "[FileViewAndSlideView]\r\nLayout=TimeLine\r\n", 200, 1},
      {"layout horizontal", "[FileViewAndSlideView]\r\nLayout=horizontal\r\n", 200, 0},
  };
  for (const Case& c : cases) {
    Start(c.Text);
    // 5 is neither of the expected modes, so a load that leaves ViewMode untouched fails in every
    // row.
    GetSlmProgram()->ViewMode = 5;
    form->Load_ProgramSettings();
    EXPECT_EQ(form->MainSettings().TreeViewWidth, c.TreeWidth) << c.Name;
    EXPECT_EQ(GetSlmProgram()->ViewMode, c.ViewMode) << c.Name;
  }
}

TEST_F(MainWindowSettings, ADeletedRecentProjectDropsOutAndTheShorterListIsWritten) {
  test::TempDir dir;
  test::WriteBytes(dir / "kept.slm", "[Main]\r\n");
  Start("[RecentProjects]\r\nRecentLst_Count=2\r\nRecentLst1=" + (dir / "deleted.slm") + "\r\nRecentLst2=" +
        (dir / "kept.slm") + "\r\n");
  int32_t menuBuilds = 0;
  size_t listAtMenu = 0;
  // Notes the length of the list at the moment of the call. Finding 1 there shows that the deleted
  // project was dropped before the menus were built, not afterwards.
  BuildRecentProjectsMenuHook = [&](TForm1*) {
    ++menuBuilds;
    listAtMenu = GetSlmProgram()->RecentProjects.size();
  };
  form->Load_ProgramSettings();
  ASSERT_EQ(GetSlmProgram()->RecentProjects.size(), 1u);
  EXPECT_EQ(GetSlmProgram()->RecentProjects[0], dir.WPath("kept.slm"));
  EXPECT_EQ(menuBuilds, 1);
  EXPECT_EQ(listAtMenu, 1u) << "the menus are built from the list read";

  form->Save_ProgramSettings();
  EXPECT_EQ(Stored(u"RecentProjects", u"RecentLst_Count"), "1");
  EXPECT_EQ(Stored(u"RecentProjects", u"RecentLst1"), dir / "kept.slm");
}

TEST_F(MainWindowSettings, AnUnsavedProjectAtExitWritesAnEmptyLastProject) {
  Start("[Options]\r\nopt_lastop=/shows/Old.slm\r\n");
  form->Load_ProgramSettings();
  EXPECT_EQ(form->MainSettings().LastProject, u"/shows/Old.slm");
  // An exit writes the project open at that moment. With none open the stored value becomes empty;
  // the path read at the start must not come back.
  GetSlmProgram()->OpenProjectFile.clear();
  form->Save_ProgramSettings();
  EXPECT_EQ(Stored(u"Options", u"opt_lastop"), "");

  GetSlmProgram()->OpenProjectFile = u"/shows/New.slm";
  form->Save_ProgramSettings();
  EXPECT_EQ(Stored(u"Options", u"opt_lastop"), "/shows/New.slm");
}

TEST_F(MainWindowSettings, ProgramWideSwitchesFollowTheStoredValuesAndGoBackAtExit) {
  // The four switches are stored as off, so the checks after loading show that the file's values
  // reached the program's globals.
  Start("[Main]\r\nUseExif=0\r\nUseManualRotations=0\r\nsav_newpausemode=0\r\nShow_HintMenu=0\r\n"
        "FormSlide_OpenedPage=3\r\n[Options]\r\nFavFonts=Liberation Sans,DejaVu Serif\r\n");
  form->Load_ProgramSettings();
  EXPECT_FALSE(UseExif);
  EXPECT_FALSE(UseManualRotations);
  EXPECT_FALSE(GetSlmProgram()->PauseMode);
  EXPECT_FALSE(EditorProgramState().MenuHints);
  EXPECT_EQ(EditorProgramState().SlideOptionsPage, 3);

  // What the program changed while it ran is what the exit writes.
  UseExif = true;
  // UseExif, the page and the view mode change after loading, while UseManualRotations is left
  // alone. The save has to write the new values for the first three and the loaded 0 for the last.
  EditorProgramState().SlideOptionsPage = 1;
  GetSlmProgram()->ViewMode = 1;
  form->Save_ProgramSettings();
  EXPECT_EQ(Stored(u"Main", u"UseExif"), "1");
  EXPECT_EQ(Stored(u"Main", u"UseManualRotations"), "0");
  EXPECT_EQ(Stored(u"Main", u"FormSlide_OpenedPage"), "1");
  EXPECT_EQ(Stored(u"FileViewAndSlideView", u"Layout"), "timeline");
  // ViewMode 1 turns Layout into "timeline", but MainLayout is still written as "slides".
  EXPECT_EQ(Stored(u"FileViewAndSlideView", u"MainLayout"), "slides");
  EXPECT_EQ(Stored(u"Options", u"FavFonts"), "Liberation Sans,DejaVu Serif");
}

TEST_F(MainWindowSettings, ChangesMadeThroughOptionPathsAndThroughTheRecordBothReachTheFile) {
  Start("[Main]\r\nShowTree=1\r\nDefTemplate=Old\r\nImport1Dir=/pictures\r\n");
  form->Load_ProgramSettings();
  TSlmProgram* program = GetSlmProgram();
  // Settings can change in two places: the program's options, addressed as ":Section:Key", and the
  // form's record. ShowTree and TemplatesFolder change only through paths, DefTemplate only in the
  // record and Import1Dir in both, so the save has to merge them.
  program->SetBool(u":Main:ShowTree", false);
  program->SetString(u":Main:TemplatesFolder", u"/documents/Photavia/Templates");
  program->SetString(u":Main:Import1Dir", u"/from/the/document");
  form->MainSettings().DefTemplate = u"Wedding";
  form->MainSettings().Import1Dir = u"/from/the/record";
  form->Save_ProgramSettings();

  EXPECT_EQ(Stored(u"Main", u"ShowTree"), "0");
  EXPECT_EQ(Stored(u"Main", u"TemplatesFolder"), "/documents/Photavia/Templates");
  EXPECT_EQ(Stored(u"Main", u"DefTemplate"), "Wedding");
  EXPECT_EQ(Stored(u"Main", u"Import1Dir"), "/from/the/record") << "a value changed in both ways keeps the record's";
  EXPECT_FALSE(form->MainSettings().ShowTree) << "the record follows what it wrote";

  // A second exit in the same run starts from what the first one wrote.
  program->SetBool(u":Main:ShowTree", true);
  form->Save_ProgramSettings();
  EXPECT_EQ(Stored(u"Main", u"ShowTree"), "1");
  EXPECT_EQ(Stored(u"Main", u"DefTemplate"), "Wedding");
}

using BuiltMainWindow = test::MainWindowFixture<test::ControlsTest>;

TEST_F(BuiltMainWindow, StoredLayoutDecidesTheViewItStartsIn) {
  struct Case {
    const char16_t* Layout;
    int32_t ViewMode;
    // The two stored heights differ so that the panel shows which one was used: the timeline view
    // takes TimelineHeight, 260, and the slide view takes SlideViewHeight, 170.
    int32_t BottomHeight;
  };
  const Case cases[] = {
      {u"TimeLine", 1, 260},
      {u"timeline", 1, 260},
      {u"horizontal", 0, 170},
      {u"slides", 0, 170},
  };
  for (const Case& c : cases) {
    // The window of the previous row goes first, before the program it was built over is replaced.
    FreeWindow();
    TSlmProgram* program = test::ResetProgramIn(programFolder, "TimelineHeight=260\nSlideViewHeight=170");
    // Set in the program's document before FormCreate runs, since that is where the layout is read
    // and the view chosen.
    program->GetIniFile()->WriteString(u"FileViewAndSlideView", u"Layout", c.Layout);
    // 7 matches no expected mode, so the start itself has to set 0 or 1.
    program->ViewMode = 7;
    window = New<TForm1>();
    window->FormCreate();
    EXPECT_EQ(GetSlmProgram()->ViewMode, c.ViewMode) << WideToUTF8(c.Layout);
    ASSERT_NE(window->PanelBottom(), nullptr);
    EXPECT_EQ(window->PanelBottom()->Height(), c.BottomHeight) << WideToUTF8(c.Layout);
  }
}

TEST(MainSettingsFile, IsWrittenToDiskEvenWhenWritingTheValuesRaises) {
  test::ResetProgram();
  TSlmProgram* program = GetSlmProgram();
  const std::string file = WideToUTF8(program->SettingsFile);
  // Without an old file, the load at the end can only succeed if the failing call saved one.
  fs::remove(file);
  EXPECT_THROW(WriteAndSaveSettings(program,
                                    [&] {
                                      // Written before the exception, so it has to be in the saved
                                      // file. The exception must still reach the caller once the
                                      // file is on disk.
                                      program->GetIniFile()->WriteString(u"Options", u"opt_lastop", u"/shows/A.slm");
                                      throw std::runtime_error("a control went away");
                                    }),
               std::runtime_error);
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  // Stops here if there is no file, since the value check below would mean nothing without one.
  ASSERT_TRUE(ini->LoadFromFile(UTF8ToWide(file)));
  EXPECT_EQ(ini->ReadString(u"Options", u"opt_lastop", u""), u"/shows/A.slm");
}

}  // namespace
}  // namespace slm
