// The main window's first show on the real window: the message its creation posts opens the first
// project once; a crash's recovery copy (written by the edited project itself) comes back marked
// modified under its own project's caption and the suffix, and is gone afterwards; the default
// template opens as "Project1"; the save item, the auto-save timer and the notification timer are
// set as the settings say.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/project/SlmSlides.h"
#include "document/undo/SlmRecoveryProject.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/streams/winFileAPI.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

class FirstShow : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void TearDown() override {
    OpenTemplateProjectHook = nullptr;
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  // Creation posted the message; the window listens as the program block makes it, and the
  // message loop delivers it.
  void DeliverFirstShow() {
    window->ListenForFirstShow();
    Pump();
  }
  // Records the save item's states.
  void RecordSaveItem() {
    window->SaveProjectItemHook = [this](bool enabled) { saveItem.push_back(enabled); };
  }
  std::vector<bool> saveItem;
};

// An editor's window edits its project (a slide added to the saved project, or to the empty one it
// started with) and then crashes: its recovery copy, written by the project's own change, stays
// behind under the name nobody holds. The window goes as at a normal exit, which deletes its copy.
std::u16string CrashAfterAnEdit(TForm1* window, const std::string& project) {
  if (!project.empty()) {
    test::WriteBytes(project, "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=640\r\n"
                              "opt_scr_height=480\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=3000\r\n"
                              "[Slide1]\r\nbstyle=1\r\n");
    window->LoadProject(UTF8ToWide(project));
  }
  TSlmProject* edited = window->GetProject();
  TSlides* slides = edited->GetSlides();
  const int32_t before = slides->GetCount();
  for (int32_t i = before; i < 2; ++i) {
    slides->AddSlide()->SetDuration(4000);
    edited->GetUndo()->SlideChanged(i);
  }
  edited->GetUndo()->Commit();
  TSlmRecoveryProject* recovery = window->Recovery();
  EXPECT_TRUE(recovery != nullptr && recovery->HasCopy()) << "the change wrote no recovery copy";
  if (recovery == nullptr || !recovery->HasCopy()) return {};
  const std::u16string orphan = recovery->GetFolder() + u"/7A1B2C3D-0000-4000-8000-00000000F00D.slm";
  std::filesystem::copy_file(WideToUTF8(recovery->GetFileName()), WideToUTF8(orphan));
  return orphan;
}

// The next start reopens the crash's copy: its slides, marked modified, under the caption of its
// own project and the suffix; the copy is gone, and the window's own copy loses its mark of a
// reopened copy once the start has settled.
TEST_F(FirstShow, ARecoveryCopyComesBackModifiedUnderItsProjectsCaptionAndIsGone) {
  struct Case {
    const char* Name;
    const char* File;     // the project saved before the edit; none: the window's empty project
    const char* Caption;  // the caption's project name
  };
  const Case cases[] = {
      {"a saved project", "Trip.slm", "Trip"},
      {"a project never saved", "", "Project1"},
  };
  for (const Case& c : cases) {
    MakeWindow();
    // An earlier window's exit may have recorded one in the test program's settings.
    GetSlmProgram()->SetString(u":Options:opt_lastop:", u"");
    DeliverFirstShow();
    const std::string project = *c.File ? dir / c.File : std::string();
    const std::u16string orphan = CrashAfterAnEdit(window, project);
    ASSERT_FALSE(orphan.empty()) << c.Name;
    FreeWindow();
    EXPECT_TRUE(FileExistsW(orphan)) << c.Name;

    MakeWindow();
    RecordSaveItem();
    const std::u16string caption = UTF8ToWide(c.Caption) + u" - " + GetSlmProgram()->ProductName + u" (recovered)";
    DeliverFirstShow();
    ASSERT_NE(window->GetProject(), nullptr) << c.Name;
    EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 2) << c.Name;
    EXPECT_EQ(GetSlmProgram()->OpenProjectFile, UTF8ToWide(project)) << c.Name;
    EXPECT_TRUE(EditorProgramState().Modified) << c.Name << ": a recovered project is not saved anywhere yet";
    EXPECT_EQ(window->Caption(), caption) << c.Name;
    EXPECT_FALSE(FileExistsW(orphan)) << c.Name;
    ASSERT_FALSE(saveItem.empty()) << c.Name;
    EXPECT_TRUE(saveItem.back()) << c.Name << ": the save item stays on for the recovered project";
    ASSERT_NE(window->Recovery(), nullptr) << c.Name;
    EXPECT_TRUE(window->Recovery()->HasCopy()) << c.Name << ": the recovered project is this editor's copy at once";
    EXPECT_TRUE(test::WaitOnRealClock([&] {
      Pump();
      return !window->Recovery()->Unsettled();
    }, 10)) << c.Name << ": the start never settled";
    // The message comes once; a second show changes nothing.
    window->OnForm1Show();
    EXPECT_EQ(window->Caption(), caption) << c.Name;
    FreeWindow();
  }
}

// The project a start opens on the real window: one given in capitals becomes the last project; a
// recovery copy that cannot be recovered stays for the user and does not keep the last project from
// opening.
TEST_F(FirstShow, TheArgumentOrTheLastProjectOpensInTheWindow) {
  struct Case {
    const char* Name;
    bool Argument;      // the project is the command line's first argument (its extension in capitals)
    bool DamagedCopy;   // a cut-short recovery copy lies in the recovery folder
  };
  const Case cases[] = {
      {"argument in capitals", true, false},
      {"last project beside a damaged copy", false, true},
  };
  for (const Case& c : cases) {
    MakeWindow();
    TSlmProgram* program = GetSlmProgram();
    const std::string project = dir / (std::string(c.Name) + ".SLM");
    test::WriteBytes(project, "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=640\r\n"
                              "opt_scr_height=480\r\n[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=1000\r\n"
                              "opt_synchpos2=2000\r\nopt_synchpos3=3000\r\n[Slide1]\r\nbstyle=1\r\n[Slide2]\r\n"
                              "bstyle=1\r\n[Slide3]\r\nbstyle=1\r\n");
    program->SetBool(u":Options:opt_flastop:1", true);
    program->SetString(u":Options:opt_lastop:", c.Argument ? u"" : UTF8ToWide(project));
    if (c.Argument) LoadCommandLine(u"Photavia \"" + UTF8ToWide(project) + u"\"");
    std::string damaged;
    if (c.DamagedCopy) {
      std::filesystem::create_directories(WideToUTF8(program->RecoveryFolder));
      damaged = WideToUTF8(program->RecoveryFolder) + "/0D0D0D0D-0000-4000-8000-000000000000.slm";
      test::WriteBytes(damaged, "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\n[RecoveryData]\r\nIsRecoveredProject=1\r\nTextSize=999\r\n");
    }
    const std::u16string caption = window->Caption();
    DeliverFirstShow();
    FinalizeCommandLine();
    EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 3) << c.Name;
    EXPECT_EQ(program->OpenProjectFile, UTF8ToWide(project)) << c.Name;
    EXPECT_EQ(program->GetString(u":Options:opt_lastop:"), UTF8ToWide(project)) << c.Name;
    EXPECT_EQ(window->Caption().find(u"(recovered)"), std::u16string::npos) << c.Name;
    if (c.DamagedCopy) EXPECT_TRUE(test::Exists(damaged)) << c.Name << ": the copy stays for the user";
    FreeWindow();
  }
}

// A first start opens the shipped sample project; changed, it is still never auto-saved.
TEST_F(FirstShow, AFirstStartOpensTheSampleProjectWhichAutoSaveLeavesAsItShips) {
  MakeWindow("sav_autosave=1\nsav_autosaveminutes=1");
  TSlmProgram* program = GetSlmProgram();
  program->FirstStart = true;
  program->SetString(u":Options:opt_lastop:", u"");
  const std::string sample = WideToUTF8(program->SampleProject);
  const std::string shipped = test::ReadBytes(sample);
  ASSERT_FALSE(shipped.empty());
  DeliverFirstShow();
  EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 5);
  EXPECT_EQ(program->OpenProjectFile, program->SampleProject);
  int saves = 0;
  window->SaveCommand = [&] { return ++saves, true; };
  window->IsActiveWindow = [] { return true; };
  window->MarkModified();
  ASSERT_TRUE(EditorProgramState().Modified);
  ASSERT_NE(window->TimerAutoSave(), nullptr);
  EXPECT_TRUE(window->TimerAutoSave()->GetEnabled());
  window->TimerAutoSaveTimer(window->TimerAutoSave());
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(test::ReadBytes(sample), shipped);
  EXPECT_TRUE(EditorProgramState().Modified);
}

TEST_F(FirstShow, WithoutALastProjectTheDefaultTemplateOpensAsProject1) {
  MakeWindow();
  RecordSaveItem();
  GetSlmProgram()->SetString(u":Main:DefTemplate:", u"Garden");
  GetSlmProgram()->SetBool(u":Options:opt_flastop:1", true);
  // An earlier window's exit may have recorded one in the test program's settings.
  GetSlmProgram()->SetString(u":Options:opt_lastop:", u"");
  const std::string folder = WideToUTF8(GetTemplatesFolder()) + "/Garden.zt";
  std::filesystem::create_directories(folder);
  test::WriteBytes(folder + "/Garden.slm", "[Main]\n");
  std::vector<std::u16string> opened;
  OpenTemplateProjectHook = [&](TForm1* form, const std::u16string& file, bool ask) {
    EXPECT_EQ(form, window);
    EXPECT_FALSE(ask);
    opened.push_back(file);
  };
  DeliverFirstShow();
  EXPECT_EQ(opened, std::vector<std::u16string>{UTF8ToWide(folder + "/Garden.slm")});
  EXPECT_EQ(window->GetProject()->GetString(u"::projectname:"), u"Project1");
  EXPECT_TRUE(log.Has("UpdateWindowCaption"));
  EXPECT_FALSE(EditorProgramState().Modified);
  // No last project: the save item goes on, then the cleared modified state turns it off.
  EXPECT_EQ(saveItem, (std::vector<bool>{true, false}));
}

// A window that stops listening before the message arrives (its teardown) is left alone by it.
TEST_F(FirstShow, AWindowThatStoppedListeningIgnoresTheMessage) {
  MakeWindow();
  window->ListenForFirstShow();
  window->StopListeningForFirstShow();
  Pump();
  ASSERT_NE(window->TimerNotify(), nullptr);
  EXPECT_FALSE(window->TimerNotify()->GetEnabled());
  EXPECT_FALSE(log.Has("UpdateSelectionInfo"));
}

TEST_F(FirstShow, TheTimersFollowTheSettings) {
  struct Case {
    const char* Settings;
    int32_t Interval;
    bool Enabled;
  };
  const Case cases[] = {
      {"sav_autosave=1\nsav_autosaveminutes=0", 60000, true},
      {"sav_autosave=0\nsav_autosaveminutes=12", 720000, false},
  };
  for (const Case& c : cases) {
    MakeWindow(c.Settings);
    DeliverFirstShow();
    TCustomTimer* autoSave = window->TimerAutoSave();
    ASSERT_NE(autoSave, nullptr) << c.Settings;
    EXPECT_EQ(autoSave->GetInterval(), c.Interval) << c.Settings;
    EXPECT_EQ(autoSave->GetEnabled(), c.Enabled) << c.Settings;
    EXPECT_TRUE(static_cast<bool>(autoSave->GetOnTimer())) << c.Settings;
    ASSERT_NE(window->TimerNotify(), nullptr) << c.Settings;
    EXPECT_TRUE(window->TimerNotify()->GetEnabled()) << c.Settings << ": the file panel exists";
    EXPECT_EQ(window->TimerNotify()->GetInterval(), 100) << c.Settings;
    EXPECT_TRUE(log.Has("UpdateSelectionInfo")) << c.Settings;
    FreeWindow();
  }
}

}  // namespace
}  // namespace slm
