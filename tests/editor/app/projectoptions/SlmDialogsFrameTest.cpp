// The custom dialogs dialog in real host forms (offscreen): loading the dialog sections up to the
// first gap, adding, renaming, deleting and flagging dialogs on the scratch copy, the objects
// editor around the chosen dialog, and what OK and Cancel leave in the project.
#include "editor/app/projectoptions/SlmDialogsFrame.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "document/DialogTestSupport.h"
#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/projectoptions/ProjectOptionsCells.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

// Dialogs 1 and 3 but no 2; dialog 1 is the help dialog.
constexpr char kProject[] =
    "[Main]\r\nglobalversion=1\r\nopt_customdialogscount=1\r\ncustom_dialog1=Help\r\nopt_lockf1=0\r\n\r\n"
    "[dialog_1_]\r\nSlideID=Help\r\nhelp=1\r\nDialogPause=0\r\n\r\n"
    "[dialog_3_]\r\nSlideID=Orphan\r\n\r\n"
    "[Times]\r\nopt_slidescount=0\r\n";

// Gives each test its own project loaded from kProject and runs the dialog on it through hooks, so
// a test drives the open dialog and then reads the project's ini text.
class CustomDialogs : public test::DialogsTest {
 protected:
  // The program is reset before the project is loaded. Undo is installed on the project because a
  // test counts the states that OK adds.
  void SetUp() override {
    DialogsTest::SetUp();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::LoadProjectText(kProject));
    ASSERT_TRUE(project);
    InstallSlmUndo(project.Get());
  }
  // The hooks are cleared first, since they refer to locals of the test that has just ended. The
  // project is released while the program object is still set.
  void TearDown() override {
    RunCustomDialogsHook = nullptr;
    DialogEditorOpeningHook = nullptr;
    DialogEditorClosedHook = nullptr;
    project = nullptr;
    SetSlmProgram(nullptr);
    DialogsTest::TearDown();
  }
  // Puts a hook in place of the plain modal run, so that the step is called with the dialog while
  // it is open. The step has to end with Ok or Cancel, because ShowModal returns only when the
  // form closes. The hook refers to the step, which is valid only during this call.
  void Run(const std::function<void(TSlmDialogsFrame* dialog)>& step) {
    RunCustomDialogsHook = [&](TFormServices* host, TFormServices* owner, TSlmDialogsFrame* dialog) {
      test::TWhileOpen open(app, [&] { step(dialog); });
      return host->ShowModal(owner);
    };
    ShowCustomDialogsDialog(project.Get(), nullptr);
  }
  // The cast is unchecked, so the cell passed in must really hold a button; Tick has the same
  // condition for check boxes.
  static void Click(TOptionsProp* cell) { static_cast<TFrameButton*>(cell->Control())->Click(); }
  static void Tick(TOptionsProp* cell, bool on) { static_cast<TFrameCheckBox*>(cell->Control())->SetChecked(on); }
  // Reads the caption on the chooser's button, which is what the user sees, rather than the chosen
  // index.
  static std::u16string Shown(TSlmDialogsFrame* dialog) {
    return static_cast<TComboProp*>(dialog->Chooser())->Button()->Caption()->Text;
  }
  static void Ok(TSlmDialogsFrame* dialog) { dialog->OkClick(); }
  static void Cancel(TSlmDialogsFrame* dialog) { dialog->Services()->CloseForm(false); }
  std::u16string Main(const char16_t* key) { return project->GetIniFile()->ReadString(u"Main", key, u"<none>"); }
  bool HasSection(const char16_t* name) { return project->GetIniFile()->FindSection(name) != nullptr; }

  TRef<TSlmProject> project;
};

// Loading finds dialog_1_, misses dialog_2_ and ends there, so Orphan is not offered. OK deletes
// the old sections by the same walk, which is why dialog_3_ survives it.
TEST_F(CustomDialogs, LoadingStopsAtTheFirstGapAndOkKeepsWhatLiesBeyondIt) {
  Run([&](TSlmDialogsFrame* dialog) {
    EXPECT_EQ(dialog->Names(), std::vector<std::u16string>{u"Help"});
    EXPECT_EQ(Shown(dialog), u"Help");
    // The box shows the opposite of the stored key: opt_lockf1=0 gives a tick, and clearing the
    // tick stores 1, as the next test checks.
    EXPECT_TRUE(CellChecked(dialog->HelpKeyBox())) << "the help key is free";
    EXPECT_TRUE(CellChecked(dialog->HelpBox()));
    EXPECT_FALSE(CellChecked(dialog->PauseBox()));
    EXPECT_EQ(dialog->NameEdit()->GetValueText(), u"Help");
    Ok(dialog);
  });
  EXPECT_EQ(Main(u"opt_customdialogscount"), u"1");
  EXPECT_TRUE(HasSection(u"dialog_1_"));
  EXPECT_TRUE(HasSection(u"dialog_3_")) << "deleting stops at the first missing section";
  EXPECT_EQ(project->GetIniFile()->ReadString(u"dialog_1_", u"SlideID", u""), u"Help");
  EXPECT_EQ(Main(u"opt_lockf1"), u"0");
}

// List positions count from 0 and section numbers from 1, so item 2 of the scratch copy ends up as
// dialog_3_. The default names follow the section number as well: with Help present, the two new
// dialogs become #2 and #3.
TEST_F(CustomDialogs, AddingNamingAndFlaggingWorkOnTheScratchCopyUntilOk) {
  // Taken before the dialog opens. However many edits are made inside it, OK must add exactly one
  // undo state.
  const int32_t states = project->GetUndo()->GetStateCount();
  Run([&](TSlmDialogsFrame* dialog) {
    Click(dialog->AddButton());
    Click(dialog->AddButton());
    EXPECT_EQ(dialog->Names(), (std::vector<std::u16string>{u"Help", u"Custom Dialog #2", u"Custom Dialog #3"}));
    EXPECT_EQ(Shown(dialog), u"Custom Dialog #3") << "the new dialog is chosen";
    EXPECT_TRUE(CellChecked(dialog->PauseBox())) << "a new dialog pauses the show";
    // The help flag moves: ticking it on one dialog clears it on all others.
    Tick(dialog->HelpBox(), true);
    TSlides* scratch = dialog->Scratch()->GetSlides();
    EXPECT_TRUE(scratch->GetItem(2)->GetBool(u"::help:0"));
    EXPECT_FALSE(scratch->GetItem(0)->GetBool(u"::help:0"));
    // Renaming changes the chooser at once and keeps the dialog chosen.
    static_cast<TFrameEdit*>(dialog->NameEdit()->Control())->SetText(u"Credits");
    EXPECT_EQ(Shown(dialog), u"Credits");
    EXPECT_EQ(dialog->ChosenIndex(), 2);
    Tick(dialog->PauseBox(), false);
    Tick(dialog->HelpKeyBox(), false);
    // The loaded project has no dialog_2_, so its absence here shows that the two additions exist
    // only in the scratch copy.
    EXPECT_EQ(project->GetIniFile()->FindSection(u"dialog_2_"), nullptr) << "nothing reaches the project before OK";
    Ok(dialog);
  });
  EXPECT_EQ(Main(u"opt_customdialogscount"), u"3");
  EXPECT_EQ(Main(u"custom_dialog3"), u"Credits");
  EXPECT_EQ(Main(u"opt_lockf1"), u"1");
  EXPECT_EQ(project->GetIniFile()->ReadString(u"dialog_3_", u"SlideID", u""), u"Credits") << "dialog 3 replaced the orphan";
  EXPECT_EQ(project->GetIniFile()->ReadString(u"dialog_3_", u"help", u""), u"1");
  EXPECT_EQ(project->GetIniFile()->ReadString(u"dialog_3_", u"DialogPause", u""), u"0");
  // Dialog 1 was loaded with help=1. The flag cleared by ticking another dialog must also reach
  // the project, or two dialogs would claim to be the help dialog.
  EXPECT_EQ(project->GetIniFile()->ReadString(u"dialog_1_", u"help", u""), u"0");
  EXPECT_EQ(project->GetUndo()->GetStateCount(), states + 1);
}

// With no dialog left there is nothing for the rows to edit, so they are disabled; only adding
// stays possible. On OK the count drops to 0 and the old name key is removed rather than left
// blank.
TEST_F(CustomDialogs, DeletingTheOnlyDialogDisablesTheRowsAndOkRemovesItsKeys) {
  Run([&](TSlmDialogsFrame* dialog) {
    Click(dialog->DeleteButton());
    EXPECT_TRUE(dialog->Names().empty());
    for (TOptionsProp* cell : {dialog->Chooser(), dialog->NameEdit(), dialog->PauseBox(), dialog->HelpBox(),
                               dialog->EditorButton(), dialog->DeleteButton()})
      EXPECT_FALSE(cell->Control()->IsEnabled());
    EXPECT_TRUE(dialog->AddButton()->Control()->IsEnabled());
    EXPECT_EQ(dialog->NameEdit()->GetValueText(), u"");
    Ok(dialog);
  });
  EXPECT_EQ(Main(u"opt_customdialogscount"), u"0");
  EXPECT_EQ(Main(u"custom_dialog1"), u"<none>");
  EXPECT_FALSE(HasSection(u"dialog_1_"));
  // The section beyond the gap is untouched even when the list is empty.
  EXPECT_TRUE(HasSection(u"dialog_3_"));
}

// Compares the whole saved text, so a stray section, count or name key would show up anywhere in
// it.
TEST_F(CustomDialogs, CancelAfterAddingLeavesTheProjectWithoutThem) {
  const std::string before = test::SavedProjectText(project.Get());
  Run([&](TSlmDialogsFrame* dialog) {
    Click(dialog->AddButton());
    Click(dialog->AddButton());
    Cancel(dialog);
  });
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
}

// Opens the editor twice, once normally and once with an exception. Both openings must be matched
// by a closing call, or the main window would go on believing that an editor is open.
TEST_F(CustomDialogs, TheEditorOpensOnTheChosenDialogAndTheMainWindowHearsItCloseAlsoAfterAnError) {
  int32_t opened = 0, closed = 0, edited = -1;
  DialogEditorOpeningHook = [&] { ++opened; };
  DialogEditorClosedHook = [&] { ++closed; };
  Run([&](TSlmDialogsFrame* dialog) {
    Click(dialog->AddButton());
    dialog->RunEditorHook = [&](TSlmDialogsFrame* d, int32_t index) {
      edited = index;
      // Writes to the scratch copy. The value gets to the project as a key of dialog_2_ only
      // through the OK further down.
      d->Scratch()->GetSlides()->GetItem(index)->SetString(u"::Edited:", u"yes");
    };
    Click(dialog->EditorButton());
    dialog->RunEditorHook = [](TSlmDialogsFrame*, int32_t) { throw std::runtime_error("editor failed"); };
    // Called directly instead of through the button, so the exception is expected right at the
    // handler. It must pass on to the caller after the closing hook has run.
    EXPECT_THROW(dialog->EditorClick(), std::runtime_error);
    // The dialog can still be used after the failed editor run, and OK stores what the first run
    // changed.
    Ok(dialog);
  });
  // Index 1 is the dialog just added, behind Help at 0. The throwing hook does not set this value.
  EXPECT_EQ(edited, 1);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(project->GetIniFile()->ReadString(u"dialog_2_", u"Edited", u""), u"yes");
}

}  // namespace
}  // namespace slm
