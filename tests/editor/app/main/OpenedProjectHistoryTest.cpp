// The history and auto-save on the real open and save commands of the window made as the program
// makes it: a project opened from its file has nothing to undo, and auto-save writes a modified
// project's file but never the sample project's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/DocumentTestSupport.h"
#include "editor/app/AppTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/main/EditorProgramState.h"
#include "support/FakeTimerSupport.h"
#include "editor/app/main/Unit1.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

class OpenedProjectHistory : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    MakeWindow("sav_autosave=1");
    program = GetSlmProgram();
    // What the projects' loading reads beside them.
    fs::create_directories(dir / "Buttons");
    program->ButtonsFolderSlash = UTF8ToWide(dir / "Buttons/");
    program->NavBarFolder = UTF8ToWide(dir / "NavBar");
    fs::create_directories(dir / "NavBar/Video style.zt");
    test::WriteBytes(dir / "NavBar/Video style.zt/NavBar.ini", "[Main]\r\n");
    form = window;
    form->IsActiveWindow = [] { return true; };
    form->MessageDlg = [this](const std::u16string&, const std::u16string&, const std::vector<std::u16string>&,
                              uint8_t, int32_t, int32_t cancelIndex) {
      ++boxes;
      return cancelIndex;
    };
  }
  void TearDown() override {
    const std::u16string settings = program->SettingsFile;
    MainWindowFixture::TearDown();
    fs::remove(WideToUTF8(settings));
  }
  // A project of three slides saved under the path.
  std::string WriteProject(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({2000, 3000, 4000}));
    test::WriteBytes(path, test::SavedProjectText(project.Get(), UTF8ToWide(path)));
    return path;
  }
  // An edit as the commands make one: the change, one committed state, the modified notification.
  void Edit(const std::u16string& name) {
    TSlmProject* project = form->GetProject();
    project->SetString(u"::projectname:", name);
    project->GetUndo()->MarkMainChanged();
    project->GetUndo()->Commit();
    form->MarkModified();
  }

  test::FakeTimers timers;  // made before the window's timers
  TSlmProgram* program = nullptr;
  TForm1* form = nullptr;
  int boxes = 0;
};

TEST_F(OpenedProjectHistory, AProjectOpenedFromItsFileHasNothingToUndo) {
  form->LoadProject(UTF8ToWide(WriteProject(dir / "shows/Trip.slm")));
  TSlmProject* project = form->GetProject();
  ASSERT_NE(project, nullptr);
  ASSERT_EQ(project->GetSlides()->GetCount(), 3);
  ASSERT_NE(dynamic_cast<TSlmUndo*>(project->GetUndo()), nullptr);
  EXPECT_FALSE(project->GetUndo()->CanUndo());
  const std::u16string opened = project->GetString(u"::projectname:Project1");
  form->Undo1Click(nullptr);
  EXPECT_EQ(project->GetString(u"::projectname:Project1"), opened);
  EXPECT_FALSE(form->IsModified());
  EXPECT_EQ(project->GetSlides()->GetCount(), 3);

  Edit(u"Edited");
  form->Undo1Click(nullptr);
  EXPECT_EQ(project->GetString(u"::projectname:Project1"), opened) << "the edit comes back out";
  EXPECT_FALSE(project->GetUndo()->CanUndo());
}

TEST_F(OpenedProjectHistory, AutoSaveWritesAModifiedProjectButNeverTheSample) {
  struct Case {
    const char* Name;
    bool Sample;
    bool Written;
  };
  const Case cases[] = {
      {"an ordinary project", false, true},
      {"the sample project", true, false},
  };
  for (const Case& c : cases) {
    const std::string path = WriteProject(dir / (c.Sample ? "All/Examples/Sample Project/Wedding-Demo.slm" : "shows/Mine.slm"));
    program->SampleProject = UTF8ToWide(dir / "All/Examples/Sample Project/Wedding-Demo.slm");
    const std::string before = test::ReadBytes(path);
    form->LoadProject(UTF8ToWide(path));
    Edit(u"Changed by hand");
    form->TimerAutoSaveTimer(nullptr);
    const std::string after = test::ReadBytes(path);
    EXPECT_EQ(after != before, c.Written) << c.Name;
    if (c.Written) EXPECT_NE(after.find("Changed by hand"), std::string::npos) << c.Name;
    EXPECT_EQ(form->IsModified(), !c.Written) << c.Name;
    EXPECT_EQ(boxes, 0) << c.Name << ": nothing is asked";
  }
}

}  // namespace
}  // namespace slm
