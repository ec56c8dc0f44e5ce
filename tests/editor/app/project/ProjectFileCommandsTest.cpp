// The main window's project file commands on a window without panels: new, open, save, save as,
// the save question, the re-save question and the closing sequence. Boxes and dialogs are answered
// through their seams and recorded.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/project/SlmProjectExtraData.h"
#include "editor/controls/dialogs/MessageBoxUnit.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/dialogs/kvFileDialogs.h"
#include "toolkit/forms/NoWindowController.h"

namespace slm {

// Until the window's creation lands: weak stand-ins that its real methods replace.
__attribute__((weak)) TSlmProject* TForm1::NewProjectObject(TSlmProject* old) {
  if (old != nullptr) old->Free();
  return New<TSlmProject>();
}
__attribute__((weak)) void TForm1::CurList_AddAll() {}

namespace {

namespace fs = std::filesystem;

std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }
std::u16string Wide(const std::string& text) { return UTF8ToWide(text); }

// A window without a window: close requests are counted.
class TCountingController : public test::TNoWindowController {
 public:
  explicit TCountingController(TKvForm* form) : TNoWindowController(form, {0, 0, 800, 600}, {}) {}
  void Close() override { ++Closes; }
  int32_t Closes = 0;

 protected:
  ~TCountingController() override = default;
};
TFormController* MakeCountingController(TKvForm* form) { return New<TCountingController>(form); }

// What a file dialog was shown with.
struct TDialogSeen {
  std::string Kind;  // "open" or "save"
  std::u16string InitialDir, FileName, Filter, DefaultExt;
  uint32_t Flags = 0;
};

// The answers the test gives, in order; an empty name cancels.
struct TScript {
  std::deque<std::u16string> Files;
  std::vector<TDialogSeen> Dialogs;
  std::deque<int32_t> Answers;
  std::vector<TProjectBox> Boxes;
  // The new-project dialog: OK or Cancel, the name and the size it gives.
  bool NewOk = true;
  std::u16string NewName = u"Holiday";
  int32_t NewWidth = 0, NewHeight = 0;
  std::vector<bool> NewNameOnly;
};
TScript* gScript = nullptr;

class TScriptedOpen : public TFrameFormOpenDialog {
 public:
  using TFrameFormOpenDialog::TFrameFormOpenDialog;

 protected:
  ~TScriptedOpen() override = default;
  bool Run(TObject*) override {
    gScript->Dialogs.push_back({"open", InitialDir, FileName, Filter, u"", Flags});
    if (gScript->Files.empty()) return false;
    const std::u16string file = gScript->Files.front();
    gScript->Files.pop_front();
    if (file.empty()) return false;
    Files = {file};
    return true;
  }
};

class TScriptedSave : public TFrameFormSaveDialog {
 public:
  using TFrameFormSaveDialog::TFrameFormSaveDialog;

 protected:
  ~TScriptedSave() override = default;
  bool Run(TObject*) override {
    gScript->Dialogs.push_back({"save", InitialDir, FileName, Filter, DefaultExt, Flags});
    if (gScript->Files.empty()) return false;
    FileName = gScript->Files.front();
    gScript->Files.pop_front();
    return !FileName.empty();
  }
};

class ProjectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = &script;
    program = test::ResetProgram();
    program->SampleProject = Wide(dir / "Examples/Sample Project/Wedding-Demo.slm");
    program->DocumentsFolder = Wide(dir / "Documents/");
    fs::create_directories(dir / "Documents");
    // The converters want the button themes' folder; these projects use none.
    fs::create_directories(dir / "Buttons");
    program->ButtonsFolderSlash = Wide(dir / "Buttons/");
    // The navigation bar every new project names.
    program->NavBarFolder = Wide(dir / "NavBar");
    fs::create_directories(dir / "NavBar/Video style.zt");
    test::WriteBytes(dir / "NavBar/Video style.zt/NavBar.ini", "[Main]\r\n");
    ResetEditorProgramState();
    SetMainWindowClosing(false);
    mBoxes = ProjectBoxHook;
    ProjectBoxHook = [](TFormServices*, const TProjectBox& box) {
      gScript->Boxes.push_back(box);
      if (!gScript->Answers.empty()) {
        const int32_t answer = gScript->Answers.front();
        gScript->Answers.pop_front();
        return answer;
      }
      return box.Kind == TProjectBox::Frame ? box.CancelIndex : kIdOk;
    };
    mNewDialog = NewProjectDialogHook;
    NewProjectDialogHook = [](TFormServices*, bool nameOnly, int32_t& width, int32_t& height, std::u16string& name) {
      gScript->NewNameOnly.push_back(nameOnly);
      if (!gScript->NewOk) return false;
      name = gScript->NewName;
      width = gScript->NewWidth;
      height = gScript->NewHeight;
      return true;
    };
    mOpen = OpenFileDialogHook;
    mSave = SaveFileDialogHook;
    OpenFileDialogHook = [](TFormServices* s, TObject* o) -> TFrameFormOpenDialog* { return New<TScriptedOpen>(s, o); };
    SaveFileDialogHook = [](TFormServices* s, TObject* o) -> TFrameFormSaveDialog* { return New<TScriptedSave>(s, o); };
    mController = DefaultFormControllerCreator;
    DefaultFormControllerCreator = MakeCountingController;
    form = TRef<TForm1>::Adopt(New<TForm1>());
    form->SetExtraData(MakeRef<TSlmProjectExtraData>(Wide(dir / "Extra")).Get());
  }
  void TearDown() override {
    form.Reset();
    DefaultFormControllerCreator = mController;
    OpenFileDialogHook = mOpen;
    SaveFileDialogHook = mSave;
    NewProjectDialogHook = mNewDialog;
    ProjectBoxHook = mBoxes;
    SetMainWindowClosing(false);
    ResetEditorProgramState();
    gScript = nullptr;
  }

  // A new project named and sized as the new-project dialog answers.
  void NewProject(int32_t width = 0, int32_t height = 0) {
    script.NewWidth = width;
    script.NewHeight = height;
    form->New1Click(nullptr);
    ASSERT_NE(form->GetProject(), nullptr);
  }
  // Saves the current project under the path through Save As.
  void SaveAs(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    script.Files.push_back(Wide(path));
    ASSERT_TRUE(form->SaveProjectEx(true)) << path;
  }
  void Change() { EditorProgramState().Modified = true; }
  std::u16string Option(const std::u16string& path) { return form->GetProject()->GetString(path); }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const TProjectBox& box : script.Boxes) texts.push_back(box.Text);
    return texts;
  }

  test::TempDir dir;
  TScript script;
  TSlmProgram* program = nullptr;
  TRef<TForm1> form;

 private:
  TProjectBoxHandler mBoxes;
  TNewProjectDialogHandler mNewDialog;
  TOpenFileDialogCreator mOpen;
  TSaveFileDialogCreator mSave;
  TFormControllerCreator mController = nullptr;
};

TEST_F(ProjectFiles, ANewProjectWhoseDialogGivesNoSizeIs1920By1080) {
  struct Case {
    int32_t Width, Height, ExpectedWidth, ExpectedHeight;
  } const cases[] = {
      {0, 0, 1920, 1080},
      {1024, 768, 1024, 768},
      {1080, 1920, 1080, 1920},
  };
  for (const Case& c : cases) {
    NewProject(c.Width, c.Height);
    const std::string row = std::to_string(c.Width) + "x" + std::to_string(c.Height);
    EXPECT_EQ(form->GetProject()->GetInt(u"::opt_scr_width:1920"), c.ExpectedWidth) << row;
    EXPECT_EQ(form->GetProject()->GetInt(u"::opt_scr_height:1080"), c.ExpectedHeight) << row;
    EXPECT_EQ(Option(u"::projectname:Project1"), u"Holiday") << row;
    EXPECT_EQ(program->OpenProjectFile, u"") << row;
    EXPECT_EQ(GetActiveProject(), form->GetProject()) << row;
  }
  // Without a default template the dialog asks for the size too.
  EXPECT_EQ(script.NewNameOnly, std::vector<bool>(3, false));
}

TEST_F(ProjectFiles, NewAsksTheSaveQuestionAndCancelKeepsTheProject) {
  NewProject();
  TSlmProject* before = form->GetProject();
  Change();
  script.Answers = {2};
  form->New1Click(nullptr);
  EXPECT_EQ(form->GetProject(), before);
  ASSERT_EQ(script.Boxes.size(), 1u);
  const TProjectBox& box = script.Boxes[0];
  EXPECT_EQ(box.Kind, TProjectBox::Frame);
  EXPECT_EQ(box.Text.substr(0, 10), u"\"Holiday\"\r");
  EXPECT_EQ(box.Text.find(u'\n'), std::u16string::npos);
  EXPECT_EQ(box.Caption, program->ProductName);
  EXPECT_EQ(box.Buttons.size(), 3u);
  EXPECT_EQ(box.DefaultIndex, 0);
  EXPECT_EQ(box.CancelIndex, 2);
  // The dialog never showed.
  EXPECT_EQ(script.NewNameOnly.size(), 1u);
}

// Save / Don't Save / Cancel, and a save that fails, on Open.
TEST_F(ProjectFiles, TheSaveQuestionSavesGoesOnOrStopsTheOpen) {
  NewProject();
  SaveAs(dir / "Shows/Other.slm");
  struct Case {
    const char* Name;
    int32_t Answer;
    // The save dialog's answer when Save shows it (empty: cancelled).
    bool Unnamed;
    std::u16string SaveAs;
    bool Opened, Saved;
  } const cases[] = {
      {"save", 0, false, u"", true, true},
      {"don't save", 1, false, u"", true, false},
      {"cancel", 2, false, u"", false, false},
      {"save, dialog cancelled", 0, true, u"", false, false},
  };
  for (const Case& c : cases) {
    NewProject();
    if (!c.Unnamed) SaveAs(dir / "Shows/Current.slm");
    const std::string current = dir / "Shows/Current.slm";
    const std::string before = c.Unnamed ? "" : test::ReadBytes(current);
    form->GetProject()->SetString(u"::opt_loop:0", u"1");
    Change();
    script.Boxes.clear();
    script.Answers = {c.Answer};
    if (c.Unnamed) script.Files = {c.SaveAs};
    const bool opened = form->DoOpenProject(Wide(dir / "Shows/Other.slm"));
    EXPECT_EQ(opened, c.Opened) << c.Name;
    EXPECT_EQ(script.Boxes.size(), 1u) << c.Name << ": " << Utf8(script.Boxes.back().Text);
    EXPECT_EQ(Utf8(program->OpenProjectFile), c.Opened ? dir / "Shows/Other.slm" : (c.Unnamed ? "" : current))
        << c.Name;
    if (!c.Unnamed) EXPECT_EQ(test::ReadBytes(current) != before, c.Saved) << c.Name;
    EditorProgramState().Modified = false;
  }
}

TEST_F(ProjectFiles, OpenSaveAsAndReopenIsByteStable) {
  NewProject(1280, 720);
  form->GetProject()->SetString(u"::opt_loop:0", u"1");
  SaveAs(dir / "one/Show.slm");
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "one/Show.slm")));
  EXPECT_EQ(Option(u"::projectname:Project1"), u"Show");
  EXPECT_EQ(form->GetProject()->GetInt(u"::opt_scr_width:1920"), 1280);
  ASSERT_TRUE(form->SaveProject());
  const std::string first = test::ReadBytes(dir / "one/Show.slm");
  EXPECT_EQ(script.Dialogs.size(), 1u) << "a named project saves without a dialog";

  // Open it again and save it in place: nothing changes.
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "one/Show.slm")));
  ASSERT_TRUE(form->SaveProject());
  EXPECT_EQ(test::ReadBytes(dir / "one/Show.slm"), first);

  // Save As into another folder, reopen, save again: the same text but for the folder.
  SaveAs(dir / "two/Show.slm");
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "two/Show.slm")));
  ASSERT_TRUE(form->SaveProject());
  std::string second = test::ReadBytes(dir / "two/Show.slm");
  for (size_t at; (at = second.find(dir / "two")) != std::string::npos;) second.replace(at, (dir / "two").size(), dir / "one");
  EXPECT_EQ(second, first);
  EXPECT_EQ(Utf8(form->MainSettings().DialogPath), dir / "two");
  EXPECT_TRUE(BoxTexts().empty()) << Utf8(BoxTexts().front());
}

}  // namespace
}  // namespace slm
