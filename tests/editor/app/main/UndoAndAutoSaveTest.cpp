// The main window's history and outside programs: undo right after opening, the modified flag and
// the save item, auto-save's conditions, the settings dialog's opener, colour management, and the
// hand-over of the project to the video-making program with its argument vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/app/AppTestSupport.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/EditorProgramState.h"
#include "support/FakeTimerSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "engine/show/kvSlmLoader2.h"
#include "foundation/app/kvEvents.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/desktop/winExec.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/colour/kvColorProfile.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// The window over a project of the test's own (the creation steps that make one are elsewhere).
class TTestForm : public TForm1 {
 public:
  // TForm1's code asks for its project through this override, so the handlers under test work on
  // the project the fixture assigns, or on none when it is null.
  TSlmProject* GetProject() override { return Project; }
  TSlmProject* Project = nullptr;

 protected:
  // With a protected destructor the form can be neither a local variable nor deleted directly by a
  // test; New makes it and Free ends it.
  ~TTestForm() override = default;
};

// One message box the form asked for, recorded instead of shown.
struct TShownBox {
  std::u16string Text, Caption;
  std::vector<std::u16string> Buttons;
  uint8_t Icon = 0;
};

// Replaces the form's ways out, such as boxes, saving, commands and program starts, with
// recorders. Most of them write to the one list Calls, so a test can check the order across
// different hooks as well as the calls themselves.
class MainWindowHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ResetProgram();
    Form = New<TTestForm>();
    Form->Project = test::ProjectWithSlides({3000, 4000, 5000});
    ResetEditorProgramState();
    // Without tracking MarkModified has no effect, so the tests start with it on.
    Form->SetTracking(true);
    Form->StopPreviewPlayback = [this] { Calls.push_back("stop preview"); };
    Form->SaveProjectItemHook = [this](bool on) { Calls.push_back(on ? "save item on" : "save item off"); };
    // This hook is global and captures the fixture, so TearDown must clear it before the fixture
    // goes away.
    MainCommandHook = [this](TForm1*, const std::string& command) {
      Calls.push_back(command);
      return true;
    };
    Form->MessageDlg = [this](const std::u16string& text, const std::u16string& caption,
                              const std::vector<std::u16string>& buttons, uint8_t icon, int32_t, int32_t) {
      Boxes.push_back({text, caption, buttons, icon});
      // The answer is the index of the button pressed, so its meaning depends on the buttons of
      // the box: 1 is Don't Save among three but Cancel among two.
      return Answer;
    };
    Form->SaveCommand = [this] {
      Calls.push_back("save");
      return SaveSucceeds;
    };
    Form->RunOutsideProgram = [this](const std::vector<std::u16string>& args) {
      Started.push_back(args);
      return true;
    };
  }
  void TearDown() override {
    // The path is copied while the program's state is still as the test left it; the file itself
    // is removed last, after the form is gone.
    const std::u16string settings = GetSlmProgram()->SettingsFile;
    // The project goes first, as its pointer is a member of the form and cannot be read once the
    // form is freed.
    Free(Form->Project);
    Free(Form);
    MainCommandHook = nullptr;
    ResetEditorProgramState();
    // What these tests switched on must not reach the next test's settings.
    std::filesystem::remove(WideToUTF8(settings));
  }

  TTestForm* Form = nullptr;
  std::vector<std::string> Calls;
  std::vector<TShownBox> Boxes;
  std::vector<std::vector<std::u16string>> Started;
  int32_t Answer = 0;
  bool SaveSucceeds = true;

 private:
  // Being a member, it is built before SetUp makes the form and destroyed after TearDown has freed
  // it, so it outlives the form's timers.
  test::FakeTimers mTimers;  // made before the window's timers
};

// --- undo ----------------------------------------------------------------------------------------

TEST_F(MainWindowHistory, NothingIsUndoneRightAfterOpeningAndAnEditComesBackByUndoAndRedo) {
  TSlmProject* project = Form->Project;
  Form->CreateNewUndoSystem();
  TAbstractSlmUndo* store = project->GetUndo();
  // The store must be the recording kind; before CreateNewUndoSystem the project has one that
  // records nothing.
  ASSERT_NE(dynamic_cast<TSlmUndo*>(store), nullptr);
  EXPECT_FALSE(store->CanUndo()) << "the opened project is the first state";
  const std::u16string opened = project->GetString(u"::projectname:Project1");

  Form->Undo1Click(nullptr);
  EXPECT_EQ(Calls, (std::vector<std::string>{"stop preview"})) << "nothing restored, nothing marked";
  EXPECT_FALSE(Form->IsModified());

  project->SetString(u"::projectname:", u"Edited");
  // The edit becomes an undo step through both calls: the mark says what changed and Commit closes
  // the step. The store then holds two states, the opened one and "Edited".
  store->MarkMainChanged();
  store->Commit();
  // Drops the first click's entry so that the list below belongs to the second undo alone.
  Calls.clear();
  Form->Undo1Click(nullptr);
  EXPECT_EQ(project->GetString(u"::projectname:Project1"), opened);
  // An undo counts as a change too: the save item goes on although the project is back at its
  // opened state.
  EXPECT_EQ(Calls, (std::vector<std::string>{"stop preview", "save item on", "UpdateSelectionInfo", "Show_IndOfSlide",
                                      "UpdateSlideMenuStates"}))
      << "the pane stops before the store restores";
  EXPECT_TRUE(Form->IsModified());
  EXPECT_FALSE(store->CanUndo());

  Form->Redo1Click(nullptr);
  EXPECT_EQ(project->GetString(u"::projectname:Project1"), u"Edited");
}

TEST_F(MainWindowHistory, UndoWithoutAnyStoreOrProjectDoesNothing) {
  Form->Undo1Click(nullptr);  // the new project's store records nothing
  Form->Redo1Click(nullptr);
  EXPECT_FALSE(Form->IsModified());
  Free(Form->Project);
  // Nulled at once, because GetProject would otherwise hand out the freed project and TearDown
  // would free it a second time.
  Form->Project = nullptr;
  Form->Undo1Click(nullptr);
  Form->CreateNewUndoSystem();
  EXPECT_FALSE(Form->IsModified());
}

TEST_F(MainWindowHistory, TheModifiedFlagFollowsTrackingAndDrivesTheSaveItem) {
  Form->SetTracking(false);
  Form->MarkModified();
  EXPECT_FALSE(Form->IsModified()) << "tracking off";
  EXPECT_TRUE(Calls.empty());
  Form->SetTracking(true);
  Form->MarkModified();
  EXPECT_TRUE(Form->IsModified());
  Form->ClearModified();
  EXPECT_FALSE(Form->IsModified());
  // Two entries, not three: the mark made while tracking was off reached no hook, and switching
  // tracking on reported nothing by itself.
  EXPECT_EQ(Calls, (std::vector<std::string>{"save item on", "save item off"}));
}

// --- auto-save -----------------------------------------------------------------------------------

TEST_F(MainWindowHistory, AutoSaveSavesOnlyAModifiedOrdinaryProjectOfTheActiveIdleWindow) {
  // Each row differs from the first in one condition only, so a failing row names the condition
  // that was mishandled. An empty file name is the one difference that still saves.
  struct Case {
    const char* Name;
    bool Modified, Template, Busy, AutoSave, Active;
    std::u16string File;  // "SAMPLE": the sample project's name in other case
    bool Saves;
  };
  const Case cases[] = {
      {"all conditions hold", true, false, false, true, true, u"/shows/Mine.slm", true},
      {"untitled: the Save command (its save dialog)", true, false, false, true, true, u"", true},
      {"not modified", false, false, false, true, true, u"/shows/Mine.slm", false},
      {"a template", true, true, false, true, true, u"/shows/Mine.slm", false},
      {"the program is busy", true, false, true, true, true, u"/shows/Mine.slm", false},
      {"auto-save off", true, false, false, false, true, u"/shows/Mine.slm", false},
      {"another window is active", true, false, false, true, false, u"/shows/Mine.slm", false},
      {"the sample project, any case", true, false, false, true, true, u"SAMPLE", false},
  };
  for (const Case& c : cases) {
    // A fresh program per row takes the auto-save switch from its settings, so the sample
    // project's path has to be set again after it.
    TSlmProgram* program = test::ResetProgram(c.AutoSave ? "sav_autosave=1" : "sav_autosave=0");
    program->SampleProject = u"/opt/photavia/All/Examples/Sample Project/Wedding-Demo.slm";
    // The case differs in the folders as well as in the file name, so the whole path must be
    // compared without regard to case.
    Form->Project->FileName = c.File == u"SAMPLE" ? u"/OPT/photavia/all/Examples/Sample Project/WEDDING-Demo.slm" : c.File;
    Form->Project->SetBool(u"::IsTemplate:0", c.Template);
    Form->Busy = c.Busy;
    Form->IsActiveWindow = [&c] { return c.Active; };
    Form->SetTracking(true);
    // The form is shared by all rows, so the flag must be cleared explicitly or the previous row's
    // mark would remain.
    if (c.Modified) Form->MarkModified(); else Form->ClearModified();
    Form->RestartAutoSaveTimer();
    Calls.clear();
    // The handler is called directly, so no row waits for the interval to pass.
    Form->TimerAutoSaveTimer(nullptr);
    // Whole strings are compared, so "save item on" does not count as a save.
    const bool saved = std::find(Calls.begin(), Calls.end(), "save") != Calls.end();
    EXPECT_EQ(saved, c.Saves) << c.Name;
    // The timer follows the setting and not the outcome: in the busy row nothing is saved, yet the
    // timer stays on for the next try.
    if (TCustomTimer* timer = Form->TimerAutoSave())
      EXPECT_EQ(timer->GetEnabled(), c.AutoSave) << c.Name << ": the timer runs on";
  }
}

TEST_F(MainWindowHistory, TheAutoSaveTimerTakesTheMinutesAndNeverRunsFasterThanAMinute) {
  struct Case {
    const char* Settings;
    int32_t Interval;
    bool Enabled;
  };
  // Minutes become milliseconds: 3 gives 180000, while 0 is raised to one minute, 60000. The last
  // row names no minutes, so the default of 7 gives 420000 even with the timer off.
  const Case cases[] = {
      {"sav_autosave=1\nsav_autosaveminutes=3", 180000, true},
      {"sav_autosave=1\nsav_autosaveminutes=0", 60000, true},
      {"sav_autosave=0", 7 * 60000, false},
  };
  TCustomTimer* timer = Form->TimerAutoSave();
  if (timer == nullptr) GTEST_SKIP() << "the form makes its timers when it is constructed";
  for (const Case& c : cases) {
    test::ResetProgram(c.Settings);
    // Unbound first, so that a handler found below must come from RestartAutoSaveTimer.
    timer->SetOnTimer(nullptr);
    Form->RestartAutoSaveTimer();
    EXPECT_EQ(timer->GetInterval(), c.Interval) << c.Settings;
    EXPECT_EQ(timer->GetEnabled(), c.Enabled) << c.Settings;
    EXPECT_TRUE(timer->GetOnTimer() != nullptr) << c.Settings << ": bound to the auto-save";
  }
}

// --- the settings dialog's opener ----------------------------------------------------------------

TEST_F(MainWindowHistory, TheSettingsDialogsOkAppliesTheTimerAndCancelOnlyReloadsChangedToolbars) {
  struct Case {
    const char* Name;
    bool Ok, ToolbarsChanged;
    std::vector<std::string> Calls;
    bool TimerOn;
  };
  const Case cases[] = {
      {"OK", true, false, {"store timeline", "dialog page 6", "apply", "UpdateWindowCaption"}, true},
      {"Cancel", false, false, {"store timeline", "dialog page 6", "UpdateWindowCaption"}, false},
      {"Cancel after a tool-bar change",
       false,
       true,
       {"store timeline", "dialog page 6", "reload toolbars", "UpdateWindowCaption"},
       false},
  };
  for (const Case& c : cases) {
    test::ResetProgram("sav_autosave=1\nsav_autosaveminutes=2");
    // Switched off beforehand, as the settings ask for auto-save in all rows: a timer that runs
    // afterwards was started by OK, and Cancel must leave it off.
    if (TCustomTimer* timer = Form->TimerAutoSave()) timer->SetEnabled(false);
    Calls.clear();
    Form->SettingsStartPage = 6;
    Form->StoreTimelineSettingsHook = [this] { Calls.push_back("store timeline"); };
    Form->ProgramSettingsDialogHook = [this, &c](int32_t page, bool& toolbars) {
      Calls.push_back("dialog page " + std::to_string(page));
      // The dialog reports through this reference whether tool bars were changed, apart from its
      // OK or Cancel result. That is how Cancel can still lead to a reload.
      toolbars = c.ToolbarsChanged;
      return c.Ok;
    };
    Form->ApplyProgramSettingsHook = [this] { Calls.push_back("apply"); };
    Form->ReloadToolbarsHook = [this] { Calls.push_back("reload toolbars"); };
    Form->ShowProgramSettings();
    // The whole list is compared, which fixes the order: the timeline's settings are stored before
    // the dialog opens, and the caption is refreshed last, after Cancel as well.
    EXPECT_EQ(Calls, c.Calls) << c.Name;
    if (TCustomTimer* timer = Form->TimerAutoSave()) {
      EXPECT_EQ(timer->GetEnabled(), c.TimerOn) << c.Name;
      if (c.Ok) EXPECT_EQ(timer->GetInterval(), 120000) << c.Name;
    }
  }
}

TEST_F(MainWindowHistory, ColourManagementRedrawsOnlyWhenTheOutputProfileOrSwitchChanged) {
  TSlmProgram* program = test::ResetProgram("sav_colormanagement_enabled=1\nsav_colormanagement_mode=0");
  // Each redraw announces a modification of the project to its listeners first.
  struct TCounter : TEventHandler {
    void HandleEvent(TObject*, int32_t, void*) override { ++N; }
    int N = 0;
  };
  TRef<TCounter> counter = TRef<TCounter>::Adopt(New<TCounter>());
  ProjectEvents()->AddHandler(kProjectModified, counter.Get());
  // A reference to the live counter, so each check below reads the current count.
  const int& redraws = counter->N;
  // The result tells whether the colour settings changed; the argument only says whether a change
  // may redraw.
  EXPECT_TRUE(Form->PerformColorManagementUpdate(true)) << "the first setting is a change";
  // Names are compared here, so a separate profile object that is also sRGB passes.
  EXPECT_EQ(DisplayColorProfile()->Name(), SRGBProfile->Name());
  EXPECT_EQ(redraws, 1);
  EXPECT_FALSE(Form->PerformColorManagementUpdate(true)) << "the same settings again";
  EXPECT_EQ(redraws, 1);

  program->SetInt(u":Main:sav_colormanagement_mode:0", 1);
  EXPECT_TRUE(Form->PerformColorManagementUpdate(false));
  EXPECT_EQ(DisplayColorProfile(), AdobeRGBProfile);
  EXPECT_EQ(redraws, 1) << "no refresh asked";

  program->SetInt(u":Main:sav_colormanagement_mode:0", 3);
  program->SetString(u":Main:sav_colormanagement_profile", u"/no/such/profile.icc");
  // Going from Adobe RGB to the sRGB fallback is a change, so this call brings the second redraw.
  EXPECT_TRUE(Form->PerformColorManagementUpdate(true)) << "a profile that does not load falls back to sRGB";
  EXPECT_EQ(DisplayColorProfile()->Name(), SRGBProfile->Name());

  program->SetBool(u":Main:sav_colormanagement_enabled:1", false);
  // Switching management off counts as a change although the display profile was sRGB by name
  // already.
  EXPECT_TRUE(Form->PerformColorManagementUpdate(true));
  EXPECT_TRUE(ShowColorState().ColorManagementSwitchedOff);
  EXPECT_EQ(DisplayColorProfile(), SRGBProfile) << "no output profile left";
  // One redraw each for the first setting, the fallback and the switch-off; the repeated call and
  // the one without refresh added none.
  EXPECT_EQ(redraws, 3);

  // The colour state is shared by the whole program, so later tests would inherit it if it were
  // not put back.
  ShowColorState().ColorManagementSwitchedOff = false;
  SetDisplayColorProfile(nullptr, false);
}

// --- outside programs ----------------------------------------------------------------------------

// A stand-in for the video-making program that writes each argument it receives on a line.
class HandOver : public MainWindowHistory {
 protected:
  void SetUp() override {
    // Must run first: it resets the editor's program state, which would wipe the folder and
    // program paths set below.
    MainWindowHistory::SetUp();
    const std::string program = mDir / "Reelsmith";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable and run. The quoted "$@" keeps an argument with blanks in one piece.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << (mDir / "args")
                           << "\"\n";
    ::chmod(program.c_str(), 0755);
    EditorProgramState().ReelsmithFolder = mDir.WPath();
    EditorProgramState().ReelsmithProgram = mDir.WPath("Reelsmith");
    std::filesystem::create_directories(mDir / "my shows");
    // Blanks, quotes, a semicolon, a variable and backticks would each be split or expanded if a
    // shell read the name. It holds no line break, as the script writes one argument per line.
    mProjectFile = mDir / "my shows/Our \"best\" trip; 2026 $HOME `x`.slm";
    // The file has to exist, because a project without one is not passed on to the program.
    std::ofstream(mProjectFile) << "[Main]\n";
    Form->Project->FileName = UTF8ToWide(mProjectFile);
  }
  // Gives an empty list when the script never ran, since the file cannot be opened then. Only a
  // start that is waited for makes the result dependable.
  std::vector<std::string> ArgumentsReceived() {
    std::ifstream in(mDir / "args");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  test::TempDir mDir;
  std::string mProjectFile;
};

TEST_F(HandOver, TheProjectFileArrivesAsOneArgumentWhateverItsNameHolds) {
  // The real start, waited for so that the arguments can be read back.
  Form->RunOutsideProgram = [](const std::vector<std::u16string>& args) { return RunProgramArgs(args, true); };
  Form->OpenInReelsmith();
  // The script's own path is not part of "$@", so two arguments arrive although three strings were
  // handed to the start.
  EXPECT_EQ(ArgumentsReceived(), (std::vector<std::string>{"-add", mProjectFile}));
  EXPECT_TRUE(Boxes.empty()) << "an unmodified project is handed over without a question";
}

TEST_F(HandOver, TheSaveQuestionDecidesOverAModifiedProject) {
  struct Case {
    const char* Name;
    int32_t Answer;  // 0 Save, 1 Don't Save, 2 Cancel
    bool SaveSucceeds;
    bool Starts;
  };
  const Case cases[] = {
      {"Save", 0, true, true},
      {"Save that fails", 0, false, false},
      {"Don't Save cancels the hand-over", 1, true, false},
      {"Cancel", 2, true, false},
  };
  for (const Case& c : cases) {
    Form->MarkModified();
    Answer = c.Answer;
    SaveSucceeds = c.SaveSucceeds;
    // Cleared after MarkModified, whose "save item on" could otherwise stand in front of "stop
    // preview" in the check of the first call.
    Calls.clear();
    Boxes.clear();
    Started.clear();
    Form->OpenInReelsmith();
    ASSERT_EQ(Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(Boxes[0].Buttons.size(), 3u) << c.Name;
    EXPECT_EQ(Boxes[0].Icon, 3) << c.Name;
    // Only a save that was chosen and succeeded leads to a start.
    EXPECT_EQ(Started.size(), c.Starts ? 1u : 0u) << c.Name;
    EXPECT_EQ(Calls.front(), "stop preview") << c.Name;
    const bool saved = std::find(Calls.begin(), Calls.end(), "save") != Calls.end();
    EXPECT_EQ(saved, c.Answer == 0) << c.Name;
  }
}

TEST_F(HandOver, TheMenuItemHandsOverAndTheTemplatesItemOpensTheSettingsOnTheirPage) {
  Form->CreateDVDdisc1Click(nullptr);
  ASSERT_EQ(Started.size(), 1u);
  // The program's path, "-add" and the project file.
  EXPECT_EQ(Started[0].size(), 3u);
  std::vector<int32_t> pages;
  Form->ProgramSettingsDialogHook = [&pages](int32_t page, bool&) {
    pages.push_back(page);
    // False stands for Cancel, so the remembered page does not depend on OK.
    return false;
  };
  Form->SettingsStartPage = 2;
  Form->ProgramSettings1Click(nullptr);
  // Sets the start page to 6 before opening, and the next plain opening uses 6 again instead of
  // the 2 set above.
  Form->Managetemplates1Click(nullptr);
  Form->ProgramSettings1Click(nullptr);
  EXPECT_EQ(pages, (std::vector<int32_t>{2, 6, 6})) << "the page chosen last stays";
}

TEST_F(HandOver, WithoutAProjectFileTheProgramStartsBare) {
  // The name is not empty, but no such file exists; that alone leaves out "-add" and the path.
  Form->Project->FileName = mDir.WPath("gone/Missing.slm");
  Form->OpenInReelsmith();
  ASSERT_EQ(Started.size(), 1u);
  EXPECT_EQ(Started[0], (std::vector<std::u16string>{mDir.WPath("Reelsmith")}));
}

TEST_F(HandOver, AMissingProgramIsReportedAndNothingStarts) {
  // Only the program's path is emptied. The script still lies in the folder, so the empty path
  // decides, and the message names the place where the program was expected.
  EditorProgramState().ReelsmithProgram.clear();
  EditorProgramState().PlayerPath = u"/nowhere/SlmViewer5";
  Form->OpenInReelsmith();
  EXPECT_TRUE(Started.empty());
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Icon, 4);
  const std::u16string& text = Boxes[0].Text;
  // The box's lines are separated by carriage returns. Searching for parts leaves the rest of the
  // wording free.
  EXPECT_NE(text.find(u"\r\rFile not found:\r" + mDir.WPath("Reelsmith") + u"\r\r"), std::u16string::npos);
  EXPECT_NE(text.find(u"File of PreviewFN does not exist:\r/nowhere/SlmViewer5"), std::u16string::npos);
}

TEST_F(HandOver, TheBackupOfAnUntitledProjectAsksToSaveFirst) {
  struct Case {
    const char* Name;
    std::u16string File;
    int32_t Answer;
    bool SaveSucceeds;
    size_t Questions;
    bool BacksUp;
  };
  // Untitled means an empty name: the first row's file is never created here and still raises no
  // question. In the second row the name stays empty after the recorded save, so the save's
  // success is what lets the backup run.
  const Case cases[] = {
      {"saved project", u"/shows/a.slm", 0, true, 0, true},
      {"untitled, Save", u"", 0, true, 1, true},
      {"untitled, the save fails", u"", 0, false, 1, false},
      {"untitled, Cancel", u"", 1, true, 1, false},
  };
  for (const Case& c : cases) {
    Form->Project->FileName = c.File;
    Answer = c.Answer;
    SaveSucceeds = c.SaveSucceeds;
    Boxes.clear();
    bool backedUp = false;
    Form->BackupProjectHook = [&backedUp] { backedUp = true; };
    Form->CreateBackupBtn1Click(nullptr);
    // Stops on a wrong count, as the next check reads the first box.
    ASSERT_EQ(Boxes.size(), c.Questions) << c.Name;
    if (c.Questions > 0) EXPECT_EQ(Boxes[0].Buttons.size(), 2u) << c.Name << ": Save and Cancel only";
    EXPECT_EQ(backedUp, c.BacksUp) << c.Name;
  }
}

TEST_F(MainWindowHistory, TheHelpItemsOpenTheirAddressOrTheOneTheSettingsName) {
  std::vector<std::u16string> opened;
  Form->OpenThroughShell = [&opened](const std::u16string& target) { opened.push_back(target); };
  Form->Whatsnew1Click(nullptr);
  Form->Index1Click(nullptr);
  // The address is looked up at each click: the same form opened the built-in one just before. The
  // item for what is new is not affected by this setting.
  GetSlmProgram()->SetString(u":Main:sav_help_url", u"https://help.example.net/x?a=1");
  Form->Index1Click(nullptr);
  EXPECT_EQ(opened, (std::vector<std::u16string>{TForm1::kWhatsNewAddress, TForm1::kHelpAddress,
                                                  u"https://help.example.net/x?a=1"}));
}

TEST_F(MainWindowHistory, NoMissingFilesMeansNoDialogAndNoDocument) {
  EXPECT_EQ(Form->ShowMissingFiles({}, true), nullptr);
}


// The opener in the window made as the program makes it: OK re-applies what the dialog changed to
// the window's own panels.
class SettingsInWindow : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  // The window's teardown writes the settings the test changed: they go with the test.
  void TearDown() override {
    // Read before the teardown, while the program still names the file; removing it has to wait
    // until after, because the teardown writes it.
    const std::u16string settings = GetSlmProgram()->SettingsFile;
    MainWindowFixture::TearDown();
    std::filesystem::remove(WideToUTF8(settings));
  }
};

TEST_F(SettingsInWindow, OkAppliesColourTimelineHeightsDurationHintAndTimer) {
  // Auto-save off and colour mode 0 are the opposite of what the dialog sets below, so the checks
  // can pass only if OK applied the changes.
  MakeWindow("sav_autosave=0\nsav_colormanagement_mode=0");
  TSlmTimeline* timeline = window->SlidePanel()->Timeline();
  ASSERT_NE(timeline, nullptr);
  timeline->SetSlideHeightFactor(1.5f);
  // Stands in for the dialog: it writes the settings as a user's choices would and returns true
  // for OK.
  window->ProgramSettingsDialogHook = [](int32_t, bool&) {
    TSlmProgram* program = GetSlmProgram();
    program->SetInt(u":Main:sav_colormanagement_mode:0", 1);
    program->SetBool(u":Main:sav_showfullslideduration:0", true);
    program->SetBool(u":Main:sav_autosave:0", true);
    program->SetInt(u":Main:sav_autosaveminutes:7", 4);
    return true;
  };
  window->ShowProgramSettings();
  // The factor is stored in percent before the dialog opens: 1.5 becomes 150. Had nothing been
  // stored, the read would give its default of 100.
  EXPECT_EQ(GetSlmProgram()->GetInt(u":Main:sav_timeline_trackslideheight2:100"), 150);
  EXPECT_FLOAT_EQ(timeline->SlideHeightFactor, 1.5f) << "read back from the settings";
  EXPECT_EQ(DisplayColorProfile(), AdobeRGBProfile);
  ASSERT_NE(window->TimerAutoSave(), nullptr);
  EXPECT_TRUE(window->TimerAutoSave()->GetEnabled());
  // Four minutes from the dialog, 4 * 60000, and not the default of 7.
  EXPECT_EQ(window->TimerAutoSave()->GetInterval(), 240000);
  EXPECT_TRUE(log.Has("UpdateWindowCaption"));
  // Puts back the shared colour state, as the dialog's choice has changed the display profile for
  // the whole program.
  ShowColorState().ColorManagementSwitchedOff = false;
  SetDisplayColorProfile(nullptr, false);
}

}  // namespace
}  // namespace slm
