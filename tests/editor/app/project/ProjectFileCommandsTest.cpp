// The main window's project file commands on a window without panels: new, open, save, save as,
// the save question, the re-save question and the closing sequence. Boxes and dialogs are answered
// through their seams and recorded.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/files/GetProjFiles.h"
#include "document/files/slmEffResourceUtils.h"
#include "document/project/SlmLoadSave.h"
#include "document/project/SlmSlides.h"
#include "editor/app/main/EditorProgramState.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/project/SlmProjectExtraData.h"
#include "editor/controls/dialogs/MessageBoxUnit.h"
#include "editor/controls/dialogs/kvFrameMessageBox.h"
#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/timeline/templates/SlmMainProjectTemplates.h"
#include "document/options/SlmLanguage.h"
#include "foundation/text/kvUTF8.h"
#include "editor/app/project/ProjectFilesTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm {

namespace {

namespace fs = std::filesystem;

// Test paths are UTF-8 while the program's strings are UTF-16, so a comparison between them first
// converts one side through this pair.
std::string Utf8(const std::u16string& text) { return WideToUTF8(text); }
std::u16string Wide(const std::string& text) { return UTF8ToWide(text); }

// A box shown: the save question ("question", answered by index) or a system or checked box
// (answered by identifier).
struct TBoxSeen {
  // The two box seams in SetUp fill this struct by position, so a field added in the middle shifts
  // the values they store.
  std::string Kind;
  std::u16string Text, Caption;
  std::vector<std::u16string> Buttons;
  // Only the save question fills the buttons, the two indexes and the icon. System and checked
  // boxes leave them empty or zero and carry flags and a name instead.
  int32_t DefaultIndex = 0, CancelIndex = 0;
  uint8_t Icon = 0;
  uint32_t Flags = 0;
  std::string Name;
};

// The answers the test gives to boxes and the new-project dialog, in order.
struct TScript {
  // Taken from the front, one for each box. The meaning depends on the box: a button index for the
  // question, an identifier such as kIdOk for the others.
  std::deque<int32_t> Answers;
  std::vector<TBoxSeen> Boxes;
  // The next answer, or the given one when none is left.
  int32_t Answer(int32_t otherwise) {
    // Running out of answers is no error. The project boxes then get kIdOk and the question gets
    // its cancel index, so an unplanned box still returns and can be found in Boxes.
    if (Answers.empty()) return otherwise;
    const int32_t answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  // The new-project dialog: OK or Cancel, the name and the size it gives.
  bool NewOk = true;
  std::u16string NewName = u"Holiday";
  // Zero for both stands for a dialog that gives no size.
  int32_t NewWidth = 0, NewHeight = 0;
  // Gains one entry each time the dialog is shown, even when it is then cancelled, so its size
  // counts the showings and its values tell whether only the name was asked for.
  std::vector<bool> NewNameOnly;
};
// The hooks are lambdas without captures, so they reach the running test's script through this
// pointer. It is valid from SetUp until the end of TearDown.
TScript* gScript = nullptr;

// Gives each test a window without panels, a temporary folder tree and replaced hooks. A test
// queues answers in script and file names in files, runs a command of the form, then checks the
// recorded boxes, the program's state and the bytes on disk.
class ProjectFiles : public ::testing::Test {
 protected:
  // The program settings are reset first because the lines after it write folders into that
  // object, and the form is made last, when the folders and hooks are in place.
  void SetUp() override {
    gScript = &script;
    program = test::ResetProgram();
    // Only the path is set here; no file is made, so a test that opens the sample has to put one
    // there.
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
    // The hooks are global. The previous ones are kept so that TearDown can put them back for the
    // tests that follow.
    mBoxes = ProjectBoxHook;
    ProjectBoxHook = [](TFormServices*, const TProjectBox& box) {
      gScript->Boxes.push_back({box.Kind == TProjectBox::Checked ? "checked" : "system", box.Text, box.Caption, {}, 0,
                                0, 0, box.Flags, box.Name});
      return gScript->Answer(kIdOk);
    };
    mNewDialog = NewProjectDialogHook;
    NewProjectDialogHook = [](TFormServices*, bool nameOnly, int32_t& width, int32_t& height, std::u16string& name) {
      // Recorded before the OK check, so a cancelled dialog counts as shown too.
      gScript->NewNameOnly.push_back(nameOnly);
      if (!gScript->NewOk) return false;
      name = gScript->NewName;
      width = gScript->NewWidth;
      height = gScript->NewHeight;
      return true;
    };
    form = TRef<TForm1>::Adopt(New<TForm1>());
    form->MessageDlg = [](const std::u16string& text, const std::u16string& caption,
                          const std::vector<std::u16string>& buttons, uint8_t icon, int32_t defaultIndex,
                          int32_t cancelIndex) {
      gScript->Boxes.push_back({"question", text, caption, buttons, defaultIndex, cancelIndex, icon, 0, ""});
      // An unscripted save question counts as Cancel, so a command run on a modified project stops
      // unless the test queued another answer.
      return gScript->Answer(cancelIndex);
    };
    form->SetExtraData(MakeRef<TSlmProjectExtraData>(Wide(dir / "Extra")).Get());
  }
  void TearDown() override {
    // The program's teardown frees the window's project (a window never created leaves it).
    form->FormDestroy();
    form.Reset();
    // The hooks go back only after the form is gone, so a box shown during its destruction is
    // still recorded instead of reaching the real handler.
    NewProjectDialogHook = mNewDialog;
    ProjectBoxHook = mBoxes;
    SetMainWindowClosing(false);
    ResetEditorProgramState();
    // Cleared last, because the test hooks read it without a null check.
    gScript = nullptr;
  }

  // A new project named and sized as the new-project dialog answers.
  void NewProject(int32_t width = 0, int32_t height = 0) {
    // Zeros are passed on as a dialog without a size, which leaves the choice to the program.
    script.NewWidth = width;
    script.NewHeight = height;
    // The current project must be unmodified or an answer queued. Otherwise the save question is
    // taken as cancelled and the old project stays in the form.
    form->New1Click(nullptr);
    ASSERT_NE(form->GetProject(), nullptr);
  }
  // Saves the current project under the path through Save As.
  void SaveAs(const std::string& path) {
    // The target folder is made first so that tests can name folders that do not exist yet.
    fs::create_directories(fs::path(path).parent_path());
    // Added behind names already queued, so an unused earlier name would be handed out before it.
    files.Files.push_back(Wide(path));
    // The true argument brings up the file dialog even for a project that already has a name;
    // SaveProject skips it for such a project.
    ASSERT_TRUE(form->SaveProjectEx(true)) << path;
  }
  // Sets just the global flag that leads to the save question. The project's data stays as it is,
  // so a test that compares saved bytes also sets an option.
  void Change() { EditorProgramState().Modified = true; }
  std::u16string Option(const std::u16string& path) { return form->GetProject()->GetString(path); }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const TBoxSeen& box : script.Boxes) texts.push_back(box.Text);
    return texts;
  }

  // Members are destroyed in reverse order, so the folder declared first outlives the script, the
  // dialogs and the form.
  test::TempDir dir;
  TScript script;
  test::TScriptedFileDialogs files;
  TSlmProgram* program = nullptr;
  TRef<TForm1> form;

 private:
  TProjectBoxHandler mBoxes;
  TNewProjectDialogHandler mNewDialog;

};

// Each row replaces the project of the row before. Nothing marks it modified, so no save question
// comes between. The portrait row shows that width and height are kept as given and not swapped.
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
    // A new project has no file until its first save, and an empty name here is how that state
    // shows.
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
  // Index 2 is the question's third button, Cancel, as the CancelIndex check below confirms.
  script.Answers = {2};
  form->New1Click(nullptr);
  // Compares the objects themselves: after Cancel the form still holds the same project, not an
  // equal one made anew.
  EXPECT_EQ(form->GetProject(), before);
  ASSERT_EQ(script.Boxes.size(), 1u);
  const TBoxSeen& box = script.Boxes[0];
  EXPECT_EQ(box.Kind, "question");
  EXPECT_EQ(box.Icon, kDlgIconQuestion);
  // The text opens with the quoted project name and a carriage return: two quotes, seven letters
  // and the return make the ten characters compared.
  EXPECT_EQ(box.Text.substr(0, 10), u"\"Holiday\"\r");
  // Lines in the box text are parted by a carriage return alone, with no line feed.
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
  // Written once as the file each row tries to open.
  SaveAs(dir / "Shows/Other.slm");
  struct Case {
    const char* Name;
    int32_t Answer;
    // The save dialog's answer when Save shows it (empty: cancelled).
    bool Unnamed;
    std::u16string SaveAs;
    // Opened is both the expected result and whether the other file became current; Saved is
    // whether the left project's file changed on disk.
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
    // Taken after Save As and before the option changes, so a later difference can only come from
    // the question's Save.
    const std::string before = c.Unnamed ? "" : test::ReadBytes(current);
    // Without a real change a save could write identical bytes, and the comparison below could not
    // tell it from no save.
    form->GetProject()->SetString(u"::opt_loop:0", u"1");
    Change();
    script.Boxes.clear();
    script.Answers = {c.Answer};
    // Assigned rather than appended, so the empty name, which stands for a cancelled dialog, is
    // the first one handed out.
    if (c.Unnamed) files.Files = {c.SaveAs};
    const bool opened = form->DoOpenProject(Wide(dir / "Shows/Other.slm"));
    EXPECT_EQ(opened, c.Opened) << c.Name;
    EXPECT_EQ(script.Boxes.size(), 1u) << c.Name << ": " << Utf8(script.Boxes.back().Text);
    // An open that went through names Other.slm; a stopped one keeps the former name, which is
    // empty for the project never saved.
    EXPECT_EQ(Utf8(program->OpenProjectFile), c.Opened ? dir / "Shows/Other.slm" : (c.Unnamed ? "" : current))
        << c.Name;
    if (!c.Unnamed) {
      EXPECT_EQ(test::ReadBytes(current) != before, c.Saved) << c.Name;
    }
    // Rows that stop the open leave a modified project. After "cancel", for example, the next
    // NewProject would ask again, find no answer left, count as cancelled and keep the old
    // project.
    EditorProgramState().Modified = false;
  }
}

TEST_F(ProjectFiles, OpenSaveAsAndReopenIsByteStable) {
  NewProject(1280, 720);
  form->GetProject()->SetString(u"::opt_loop:0", u"1");
  SaveAs(dir / "one/Show.slm");
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "one/Show.slm")));
  // The name follows the file: the dialog called the project Holiday, and saving it as Show.slm
  // made it Show.
  EXPECT_EQ(Option(u"::projectname:Project1"), u"Show");
  EXPECT_EQ(form->GetProject()->GetInt(u"::opt_scr_width:1920"), 1280);
  ASSERT_TRUE(form->SaveProject());
  // The reference is the text written after a reopen, so the comparisons below cover full open and
  // save rounds.
  const std::string first = test::ReadBytes(dir / "one/Show.slm");
  EXPECT_EQ(files.Dialogs.size(), 1u) << "a named project saves without a dialog";

  // Open it again and save it in place: nothing changes.
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "one/Show.slm")));
  ASSERT_TRUE(form->SaveProject());
  EXPECT_EQ(test::ReadBytes(dir / "one/Show.slm"), first);

  // Save As into another folder, reopen, save again: the same text but for the folder.
  SaveAs(dir / "two/Show.slm");
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "two/Show.slm")));
  ASSERT_TRUE(form->SaveProject());
  std::string second = test::ReadBytes(dir / "two/Show.slm");
  // The saved text contains its folder, so each mention of "two" is turned back into "one" before
  // comparing. The loop ends because the replacement does not contain the text searched for.
  for (size_t at; (at = second.find(dir / "two")) != std::string::npos;) second.replace(at, (dir / "two").size(), dir / "one");
  EXPECT_EQ(second, first);
  // The dialog folder follows the project last saved or opened.
  EXPECT_EQ(Utf8(form->MainSettings().DialogPath), dir / "two");
  EXPECT_TRUE(BoxTexts().empty()) << Utf8(BoxTexts().front());
  EXPECT_FALSE(TForm1::IsModified());
  // A project that refers to no style or transition file gets no resource folder.
  EXPECT_FALSE(fs::exists(dir / "one/Show.resources"));
  EXPECT_FALSE(fs::exists(dir / "two/Show.resources"));
}


TEST_F(ProjectFiles, LeavingAProjectPrunesCopiesItNoLongerRefersTo) {
  NewProject();
  SaveAs(dir / "Show.slm");
  // Made by hand after the save, so the project itself refers to nothing in the folder.
  fs::create_directories(dir / "Show.resources/Styles");
  test::WriteBytes(dir / "Show.resources/Styles/unused.png", "png");
  NewProject();
  // With its only file unused, the whole resource folder goes, not just the picture.
  EXPECT_FALSE(fs::exists(dir / "Show.resources"));
  EXPECT_TRUE(fs::exists(dir / "Show.slm"));
}

TEST_F(ProjectFiles, AProjectSavedElsewhereOpensWithItsResourceFolderBesideIt) {
  NewProject();
  SaveAs(dir / "a/Show.slm");
  // Left for another project (leaving prunes what the left project no longer refers to).
  NewProject();
  fs::create_directories(dir / "a/Show.resources/Styles");
  test::WriteBytes(dir / "a/Show.resources/Styles/frame.png", "png");
  // The file alone moves; it still names where it was saved.
  fs::create_directories(dir / "b");
  fs::copy_file(dir / "a/Show.slm", dir / "b/Show.slm");
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "b/Show.slm")));
  // The picture was written only under "a", so finding it under "b" shows that opening the moved
  // file copied the folder.
  EXPECT_EQ(test::ReadBytes(dir / "b/Show.resources/Styles/frame.png"), "png");
  // The old folder stays: a stored path never decides a deletion.
  EXPECT_TRUE(fs::exists(dir / "a/Show.resources/Styles/frame.png"));
}

TEST_F(ProjectFiles, SaveAsCarriesTheResourceFolderOfAProjectThatHasCopies) {
  NewProject();
  SaveAs(dir / "a/Show.slm");
  bool isNew = false;
  // Asks where a copy of the library file belongs. The library file is never created, so the test
  // writes the picture at the returned place itself.
  const std::u16string copy =
      form->GetProject()->GetResourceManager()->MapToCache(Wide(dir / "library/wipe.png"), isNew, u"Transitions");
  // The place is built from the project's folder, its file name with ".resources", the given
  // subfolder and the source's file name.
  ASSERT_EQ(Utf8(copy), dir / "a/Show.resources/Transitions/wipe.png");
  fs::create_directories(dir / "a/Show.resources/Transitions");
  test::WriteBytes(dir / "a/Show.resources/Transitions/wipe.png", "png");
  SaveAs(dir / "b/Show.slm");
  EXPECT_EQ(test::ReadBytes(dir / "b/Show.resources/Transitions/wipe.png"), "png");
  // Save As copies the folder and does not move it, so the first project keeps its pictures.
  EXPECT_TRUE(fs::exists(dir / "a/Show.resources/Transitions/wipe.png"));
}

TEST_F(ProjectFiles, ASaveWithMissingFilesReportsThemAndStillCountsAsDone) {
  NewProject();
  SaveAs(dir / "Show.slm");
  // Each new project names this navigation bar file, so removing it after the first save makes the
  // next save find one file missing.
  fs::remove(dir / "NavBar/Video style.zt/NavBar.ini");
  form->GetProject()->SetString(u"::opt_loop:0", u"1");
  Change();
  script.Boxes.clear();
  // Missing files are only reported; the save returns true, clears the modified flag and writes
  // the changed option.
  EXPECT_TRUE(form->SaveProject());
  ASSERT_EQ(script.Boxes.size(), 1u);
  EXPECT_EQ(script.Boxes[0].Kind, "system");
  EXPECT_EQ(script.Boxes[0].Flags, 0x40u);
  EXPECT_FALSE(TForm1::IsModified());
  EXPECT_NE(test::ReadBytes(dir / "Show.slm").find("opt_loop=1\r\n"), std::string::npos);
  EXPECT_TRUE(EditorProgramState().StatusItems[u"mediafilename"].ends_with(u" " + Wide(dir / "Show.slm")));
}

// The data folder beside the program (as installed, and in the build through its link to the
// repository's data) holds everything a new project names: its navigation bar and the bar's pictures.
TEST_F(ProjectFiles, ANewProjectSavedWithTheShippedDataListsNoMissingFile) {
  program->SharedDataFolder = DefaultProgramFolders().DataFolder;
  // Replaces the small navigation bar folder of SetUp with the shipped one before the project is
  // made.
  program->NavBarFolder = program->SharedDataFolder + u"/NavBar";
  NewProject();
  ASSERT_EQ(Option(u"::opt_nav_schema:"), u"Video style");
  ASSERT_TRUE(form->GetProject()->GetBool(u"::opt_fcp:0"));
  script.Boxes.clear();
  SaveAs(dir / "Show.slm");
  EXPECT_TRUE(script.Boxes.empty()) << (script.Boxes.empty() ? "" : Utf8(script.Boxes[0].Text));
  // With the pictures the bar names, as a published show carries them.
  auto files = TRef<TGetProjFiles>::Adopt(CollectProjectFiles(form->GetProject(), nullptr, true, false));
  ASSERT_NE(files.Get(), nullptr);
  std::string missing;
  for (const std::u16string& name : files->MissingFiles) missing += Utf8(name) + "\n";
  EXPECT_TRUE(missing.empty()) << missing;
  // Used as a prefix to pick the bar's files out of the collected ones and to cut them down to
  // bare names.
  const std::u16string bar = program->NavBarFolder + u"/Video style.zt/";
  std::vector<std::u16string> barFiles;
  for (const std::u16string& name : files->UniqueFiles)
    if (name.starts_with(bar)) barFiles.push_back(name.substr(bar.size()));
  // Sorted so that the order of collection does not matter. Capitals sort before small letters,
  // which puts NavBar.ini first.
  std::sort(barFiles.begin(), barFiles.end());
  EXPECT_EQ(barFiles, (std::vector<std::u16string>{u"NavBar.ini", u"back.png", u"click.png", u"hover.png", u"knob.png",
                                                   u"line.png", u"normal.png"}));
}

TEST_F(ProjectFiles, SaveOnTheSampleProjectBehavesAsSaveAs) {
  NewProject();
  SaveAs(dir / "made.slm");
  const std::string sample = Utf8(program->SampleProject);
  fs::create_directories(fs::path(sample).parent_path());
  // The sample is an ordinary project saved elsewhere and copied to the path SetUp gave, so that
  // path never was a Save As target.
  fs::copy_file(dir / "made.slm", sample);
  const std::string shipped = test::ReadBytes(sample);
  form->SampleProject1Click(nullptr);
  ASSERT_EQ(program->OpenProjectFile, program->SampleProject);
  Change();
  // Drops the dialog recorded by the Save As above, so the counts and indexes below concern only
  // the save of the sample.
  files.Dialogs.clear();
  // The user first picks the sample itself: the dialog comes back.
  files.Files = {Wide(sample), Wide(dir / "Documents/Mine.slm")};
  ASSERT_TRUE(form->SaveProject());
  ASSERT_EQ(files.Dialogs.size(), 2u);
  // The dialog starts in the documents folder, not in the sample's own.
  EXPECT_EQ(Utf8(files.Dialogs[0].InitialDir), dir / "Documents");
  EXPECT_EQ(files.Dialogs[0].FileName, u"Project1");
  EXPECT_EQ(files.Dialogs[0].DefaultExt, u"slm");
  EXPECT_EQ(files.Dialogs[0].Flags, kSaveOverwritePrompt);
  EXPECT_NE(files.Dialogs[0].Filter.find(u"|*.slm"), std::u16string::npos);
  // Neither picking the sample in the dialog nor the save that followed wrote to it.
  EXPECT_EQ(test::ReadBytes(sample), shipped);
  EXPECT_TRUE(fs::exists(dir / "Documents/Mine.slm"));
  EXPECT_EQ(Utf8(program->OpenProjectFile), dir / "Documents/Mine.slm");
  EXPECT_EQ(Option(u"::projectname:Project1"), u"Mine");
}

TEST_F(ProjectFiles, SaveAsOfAPublishedProjectClearsItsProgramAndMacOutput) {
  NewProject();
  SaveAs(dir / "Show.slm");
  // Set directly, to give the project the output paths of a published one without publishing.
  form->GetProject()->SetString(u"::opt_exefn:", u"/out/Show.exe");
  form->GetProject()->SetString(u"::opt_macfolder:", u"/out/mac");
  // A plain save keeps them.
  ASSERT_TRUE(form->SaveProject());
  EXPECT_NE(test::ReadBytes(dir / "Show.slm").find("opt_exefn=/out/Show.exe\r\n"), std::string::npos);
  SaveAs(dir / "Copy.slm");
  // Save As clears both in the open project as well as in the new file, where the keys stay with
  // empty values.
  EXPECT_EQ(Option(u"::opt_exefn:"), u"");
  EXPECT_EQ(Option(u"::opt_macfolder:"), u"");
  const std::string copy = test::ReadBytes(dir / "Copy.slm");
  EXPECT_NE(copy.find("opt_exefn=\r\n"), std::string::npos);
  EXPECT_NE(copy.find("opt_macfolder=\r\n"), std::string::npos);
  // The first file keeps the paths written by the plain save, since Save As writes only the new
  // file.
  EXPECT_NE(test::ReadBytes(dir / "Show.slm").find("opt_macfolder=/out/mac\r\n"), std::string::npos);
}

// Opening what cannot be opened: a box, and the project, its file name and folders stay.
TEST_F(ProjectFiles, AFileThatCannotBeOpenedShowsItsBoxAndChangesNothing) {
  NewProject();
  SaveAs(dir / "Current.slm");
  TSlmProject* before = form->GetProject();
  fs::create_directories(dir / "bad");
  test::WriteBytes(dir / "bad/garbage.slm", "not a project");
  test::WriteBytes(dir / "bad/empty.slm", "");
  // Version 34 is one above the 33 that the next test uses as the current format, so opening it
  // leads to a question rather than a refusal.
  test::WriteBytes(dir / "bad/newer.slm", "[Main]\r\nMinorVersion=34\r\nglobalversion=1\r\n\r\n[Slide1]\r\nx=1\r\n");
  struct Case {
    std::string File;
    const char16_t* CaptionKey;
    uint32_t Flags;
    bool WithName;
  } const cases[] = {
      {dir / "bad/none.slm", u"Caption_Info", 0x40, true},
      {dir / "bad/garbage.slm", u"Caption_Info", 0x40, false},
      {dir / "bad/empty.slm", u"Caption_Info", 0x40, false},
      // A newer format asks; Cancel leaves everything.
      {dir / "bad/newer.slm", u"Caption_Confirm", 0x21, false},
  };
  for (const Case& c : cases) {
    script.Boxes.clear();
    script.Answers = {kIdCancel};
    // The result is true though no file was opened. In these tests false comes back when the save
    // question stops the open, so the result alone does not tell whether the project changed.
    EXPECT_TRUE(form->DoOpenProject(Wide(c.File))) << c.File;
    ASSERT_EQ(script.Boxes.size(), 1u) << c.File;
    const TBoxSeen& box = script.Boxes[0];
    EXPECT_EQ(box.Kind, "system") << c.File;
    EXPECT_EQ(box.Caption, GetLangText(u"Messages", c.CaptionKey, box.Caption)) << c.File;
    EXPECT_EQ(box.Flags, c.Flags) << c.File;
    const std::u16string named = u"\r" + Wide(c.File);
    // Only the file that does not exist is named, on a line of its own at the end. The size check
    // asks for some message text before the name.
    EXPECT_EQ(box.Text.size() > named.size() && box.Text.ends_with(named), c.WithName) << c.File;
    EXPECT_EQ(form->GetProject(), before) << c.File;
    EXPECT_EQ(Utf8(program->OpenProjectFile), dir / "Current.slm") << c.File;
    // Still the folder of Current.slm: trying a file in "bad" does not move the dialog folder.
    EXPECT_EQ(Utf8(form->MainSettings().DialogPath), dir.Path()) << c.File;
    EXPECT_EQ(Option(u"::projectname:Project1"), u"Current") << c.File;
  }
  // OK opens the newer file as it is.
  script.Answers = {kIdOk};
  EXPECT_TRUE(form->DoOpenProject(Wide(dir / "bad/newer.slm")));
  EXPECT_EQ(Option(u"::projectname:Project1"), u"newer");
  EXPECT_EQ(Utf8(program->OpenProjectFile), dir / "bad/newer.slm");
}

TEST_F(ProjectFiles, ADocumentTheProjectCannotTakeLeavesAnUnnamedProjectThatNeverOverwritesIt) {
  NewProject();
  SaveAs(dir / "Current.slm");
  // Of the current format but of no known generation.
  const std::string file = dir / "Foreign.slm";
  test::WriteBytes(file, "\xEF\xBB\xBF[Main]\r\nMinorVersion=33\r\n[Times]\r\nopt_slidescount=1\r\n[Slide1]\r\nx=1\r\n");
  const std::string before = test::ReadBytes(file);
  std::vector<std::u16string> reported;
  auto previous = ErrorReportHook;
  // The hook captures a local vector by reference, so it has to be put back before the test ends.
  ErrorReportHook = [&](const std::u16string& message, const std::u16string&) { reported.push_back(message); };
  EXPECT_TRUE(form->DoOpenProject(Wide(file)));
  ErrorReportHook = previous;
  EXPECT_EQ(reported.size(), 1u);
  // The project was replaced but took no file name. With the name empty, the save below has to ask
  // instead of writing over the foreign file.
  EXPECT_EQ(program->OpenProjectFile, u"");
  EXPECT_EQ(Option(u"::projectname:Project1"), u"Project1");
  // The document announces one slide, yet none of it is kept.
  EXPECT_EQ(form->GetProject()->GetSlides()->GetCount(), 0);
  // Its save asks for a name; cancelled, the file stays as it was.
  Change();
  files.Dialogs.clear();
  EXPECT_FALSE(form->SaveProject());
  EXPECT_EQ(files.Dialogs.size(), 1u);
  EXPECT_EQ(test::ReadBytes(file), before);
}

TEST_F(ProjectFiles, AReadOnlyProjectOpensStaysReadOnlyAndItsSaveFailsLosingNothing) {
  NewProject();
  form->GetProject()->SetString(u"::opt_loop:0", u"1");
  SaveAs(dir / "Locked.slm");
  const std::string file = dir / "Locked.slm";
  // Done after the save, since the file must first be written.
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  const std::string before = test::ReadBytes(file);
  ASSERT_TRUE(form->DoOpenProject(Wide(file)));
  EXPECT_EQ(Utf8(program->OpenProjectFile), file);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u) << "opening changed the file's mode";

  form->GetProject()->SetString(u"::opt_loop:0", u"0");
  Change();
  script.Boxes.clear();
  EXPECT_FALSE(form->SaveProject());
  ASSERT_EQ(script.Boxes.size(), 1u);
  EXPECT_EQ(script.Boxes[0].Flags, 0x10u);
  EXPECT_EQ(script.Boxes[0].Caption, program->ProductName);
  // The message ends with the file's path. The byte count of the UTF-8 path serves as its UTF-16
  // length, which holds while the temporary path is plain ASCII.
  EXPECT_EQ(script.Boxes[0].Text.substr(script.Boxes[0].Text.size() - file.size()), Wide(file));
  EXPECT_EQ(test::ReadBytes(file), before);
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // The failed save must leave no temporary file beside the project.
  EXPECT_EQ(dir.Names().count(".Locked.slm"), 0u);
  for (const std::string& name : dir.Names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  // The project keeps its change and its name; a save elsewhere still works.
  EXPECT_EQ(Utf8(program->OpenProjectFile), file);
  EXPECT_EQ(Option(u"::opt_loop:0"), u"0");
  SaveAs(dir / "Unlocked.slm");
  EXPECT_NE(test::ReadBytes(dir / "Unlocked.slm").find("opt_loop=0\r\n"), std::string::npos);
}

TEST_F(ProjectFiles, AnOldFormatProjectAsksOnceBeforeItsFileIsWritten) {
  test::WriteBytes(dir / "Old.slm", "[Main]\r\nMinorVersion=32\r\n\r\n[Slide1]\r\nx=1\r\n");
  const std::string old = test::ReadBytes(dir / "Old.slm");
  struct Case {
    const char* Name;
    int32_t Answer;
    bool Saved;
  } const cases[] = {
      {"cancel", kIdCancel, false},
      {"ok", kIdOk, true},
  };
  for (const Case& c : cases) {
    // Restored for each row, because the OK row rewrites the file in the current format.
    test::WriteBytes(dir / "Old.slm", old);
    ASSERT_TRUE(form->DoOpenProject(Wide(dir / "Old.slm"))) << c.Name;
    ASSERT_TRUE(form->GetProject()->Converted) << c.Name;
    script.Boxes.clear();
    script.Answers = {c.Answer};
    // Preset to true so that the cancelled row shows the save turning it off.
    EditorProgramState().SaveNotCancelled = true;
    EXPECT_EQ(form->SaveProject(), c.Saved) << c.Name;
    ASSERT_EQ(script.Boxes.size(), 1u) << c.Name;
    EXPECT_EQ(script.Boxes[0].Kind, "checked") << c.Name;
    EXPECT_EQ(script.Boxes[0].Name, "ReSaveOldProjectFile") << c.Name;
    EXPECT_EQ(script.Boxes[0].Flags, 0x21u) << c.Name;
    EXPECT_EQ(test::ReadBytes(dir / "Old.slm") != old, c.Saved) << c.Name;
    EXPECT_EQ(EditorProgramState().SaveNotCancelled, c.Saved) << c.Name;
    // Cancel leaves the project marked as converted, so its next save asks again; a completed save
    // clears the mark.
    EXPECT_EQ(form->GetProject()->Converted, !c.Saved) << c.Name;
  }
  // Asked on its own, the question leaves the next save's question alone.
  test::WriteBytes(dir / "Old.slm", old);
  ASSERT_TRUE(form->DoOpenProject(Wide(dir / "Old.slm")));
  script.Boxes.clear();
  // The first answer goes to the question asked directly, the second to the one asked by the save.
  script.Answers = {kIdCancel, kIdOk};
  // Returns true although the box was answered with Cancel, so the result does not mean that the
  // user agreed.
  EXPECT_TRUE(form->AskResaveOldProject(Wide(dir / "Old.slm")));
  EXPECT_TRUE(form->SaveProject());
  EXPECT_EQ(script.Boxes.size(), 2u);
  // Saved once, the project is no longer old: no question.
  script.Boxes.clear();
  EXPECT_TRUE(form->SaveProject());
  EXPECT_TRUE(script.Boxes.empty());
}

TEST_F(ProjectFiles, ARecoveryCopyOpensUnderTheFileItRecords) {
  NewProject();
  SaveAs(dir / "made.slm");
  std::string text = test::ReadBytes(dir / "made.slm");
  struct Case {
    std::string Original;
    std::u16string Name;
  } const cases[] = {
      {dir / "Docs/Trip.slm", u"Trip"},
      {"", u"Project1"},
  };
  fs::create_directories(dir / "Recovered");
  for (const Case& c : cases) {
    // The copy is a normal project text with a section added that records the original file.
    test::WriteBytes(dir / "Recovered/copy.slm",
                     text + "[RecoveryData]\r\nIsRecoveredProject=1\r\nOriginalFN=" + c.Original + "\r\n");
    ASSERT_TRUE(form->DoOpenProject(Wide(dir / "Recovered/copy.slm"))) << c.Original;
    // The recorded path becomes the project's file, not the path of the copy. The Docs folder does
    // not exist yet at this point, so the original need not be there.
    EXPECT_EQ(Utf8(program->OpenProjectFile), c.Original);
    EXPECT_EQ(Utf8(form->GetProject()->FileName), c.Original);
    EXPECT_EQ(Option(u"::projectname:Project1"), c.Name) << c.Original;
  }
  // Unnamed, its first save asks for a name.
  files.Dialogs.clear();
  // Relies on the row with the empty original being last, which leaves the open project without a
  // name.
  files.Files = {Wide(dir / "Docs/Again.slm")};
  fs::create_directories(dir / "Docs");
  EXPECT_TRUE(form->SaveProject());
  EXPECT_EQ(files.Dialogs.size(), 1u);
  EXPECT_TRUE(fs::exists(dir / "Docs/Again.slm"));
}

TEST_F(ProjectFiles, ADefaultTemplateMakesTheDialogAskOnlyForTheName) {
  form->MainSettings().DefTemplate = u"Wedding";
  const std::string folder = Utf8(GetTemplatesFolder()) + "/Wedding.zt";
  fs::create_directories(folder);
  NewProject();
  // The template is an ordinary project saved under the folder's own name; its path is the one the
  // hook is later given.
  SaveAs(folder + "/Wedding.slm");
  std::vector<std::u16string> opened;
  // Stands in for opening the template: it records the file and reports success without loading
  // anything.
  OpenTemplateAsNewProjectHook = [&](const std::u16string& file) {
    opened.push_back(file);
    return true;
  };
  // The first NewProject only made the template file, so its dialog is dropped from the record.
  script.NewNameOnly.clear();
  script.NewName = u"Party";
  NewProject(1920, 1200);
  // Cleared before the test ends because it captures the local vector, and TearDown does not reset
  // it.
  OpenTemplateAsNewProjectHook = nullptr;
  EXPECT_EQ(script.NewNameOnly, std::vector<bool>{true});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(Utf8(opened[0]), folder + "/Wedding.slm");
  // Stored as chosen; the project reads it against its own size.
  EXPECT_EQ(form->GetProject()->GetIniFile()->ReadString(u"Main", u"AspectRatio", u""), u"16-10");
  EXPECT_EQ(Option(u"::projectname:Project1"), u"Party");
  // Removed by the test because the folder comes from the program's templates location, not from
  // dir.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace slm
