// The grid dialog's component on a control tree of its own beside an editor drawn off screen:
// the controls start from the view's grid, every change goes to the view at once with the grid
// shown, texts that are no whole numbers take their defaults, the cell mode swaps the edits in one
// place, and Esc cancels the form with the changes kept.
#include "editor/objecteditor/dialogs/kvEditorGridComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/editor/EditorOnTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

using test::Narrow;

// Checks the grid dialog's component against a live editor view: what its controls show after
// loading, and what each edit does to the view's grid. SetUp opens an editor on a one-slide
// project, then builds the dialog on a second control tree with fake form services that record how
// the form was closed. The dialog gets its view and options before LoadControls, which fills the
// controls from them. The tests type into the dialog and read the outcome back from the view
// through Grid. TearDown takes down the dialog's tree before the editor's, as the dialog points at
// the editor's view.
class GridDialog : public test::EditorOnTree {
 protected:
  void SetUp() override {
    // Names ControlsTest and not the direct base EditorOnTree, so the project, the tree and the
    // editor are set up by hand below. TearDown skips the direct base in the same way.
    test::ControlsTest::SetUp();
    InstallRenderServices();
    InstallOptionsColorProp();
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({5000}));
    InstallSlmUndo(project.Get());
    PrepareTree();
    OpenEditor(false, false);
    dialogTree = std::make_unique<test::TStandaloneTree>(360, 180);
    dialogServices = MakeRef<test::TFakeFormServices>();
    dialogServices->SetRootControl(dialogTree->Root);
    dialog = CreateFormComponent<TEditorGridComponent>(dialogTree->Root, true, true);
    dialog->View = editor->View;
    dialog->Options = editor->View->Grid;
    dialog->LoadControls();
  }
  void TearDown() override {
    // The dialog is a plain pointer into this tree and must not be used from here on.
    dialogTree->Root->DestroyChildren();
    FreeDeferredControls();
    dialogServices->SetRootControl(nullptr);
    dialogTree.reset();
    CloseTree();
    test::ControlsTest::TearDown();
  }
  // A reference to the view's own settings, so a read after an edit shows the new values.
  const TEditorGridSettings& Grid() { return editor->View->Grid; }

  std::unique_ptr<test::TStandaloneTree> dialogTree;
  TRef<test::TFakeFormServices> dialogServices;
  TEditorGridComponent* dialog = nullptr;
};

TEST_F(GridDialog, TheControlsStartFromTheViewsGrid) {
  ASSERT_TRUE(dialog->ColorCell && dialog->Color2Cell && dialog->CellEdit && dialog->HorCountEdit);
  // Yellow and orange as Windows colour values (red in the low byte).
  EXPECT_EQ(Narrow(dialog->ColorCell->GetValueText()), std::to_string(0x00FFFF));
  // In 0x4080FF the low byte FF is red, 80 is green and 40 is blue. The cell gives the value as
  // decimal text, here "4227327".
  EXPECT_EQ(Narrow(dialog->Color2Cell->GetValueText()), std::to_string(0x4080FF));
  EXPECT_EQ(Narrow(dialog->CellEdit->GetText()), "50");
  EXPECT_EQ(Narrow(dialog->HorCountEdit->GetText()), "10");
  EXPECT_EQ(Narrow(dialog->OffsetXEdit->GetText()), "0");
  EXPECT_EQ(Narrow(dialog->InPixelsBox->GetValueText()), "1");
  EXPECT_FALSE(editor->View->GridVisible) << "loading applied the controls";
}

TEST_F(GridDialog, EachChangeGoesToTheViewAtOnceWithDefaultsForNonNumbers) {
  struct Case {
    // Pointers to members let one loop type into different edits and read different fields. Each
    // row sets either Count or Value and leaves the other null.
    TFrameEdit* TEditorGridComponent::*Edit;
    const char16_t* Text;
    int32_t TEditorGridSettings::*Count;  // or nil for the float fields
    float TEditorGridSettings::*Value;
    float Expected;
  };
  // The rows build on each other: "0" is raised to 1, so the 10 after "x" is the default and not
  // the former value kept. In the same way "8.5" gives 100 after the 8 before it.
  const Case cases[] = {
      {&TEditorGridComponent::HorCountEdit, u"0", &TEditorGridSettings::HorCellNumber, nullptr, 1},
      {&TEditorGridComponent::HorCountEdit, u"x", &TEditorGridSettings::HorCellNumber, nullptr, 10},
      {&TEditorGridComponent::HorCountEdit, u"7", &TEditorGridSettings::HorCellNumber, nullptr, 7},
      {&TEditorGridComponent::VertCountEdit, u"-3", &TEditorGridSettings::VertCellNumber, nullptr, 1},
      {&TEditorGridComponent::VertCountEdit, u" 12 ", &TEditorGridSettings::VertCellNumber, nullptr, 12},
      {&TEditorGridComponent::CellEdit, u"8", nullptr, &TEditorGridSettings::CellSize, 8},
      {&TEditorGridComponent::CellEdit, u"8.5", nullptr, &TEditorGridSettings::CellSize, 100},
      {&TEditorGridComponent::CellEdit, u"", nullptr, &TEditorGridSettings::CellSize, 100},
      {&TEditorGridComponent::OffsetXEdit, u"-30", nullptr, &TEditorGridSettings::OffsetX, -30},
      {&TEditorGridComponent::OffsetYEdit, u"x", nullptr, &TEditorGridSettings::OffsetY, 0},
  };
  for (const Case& c : cases) {
    // Hides the grid again with its settings unchanged, so that the visibility check below answers
    // for this case's edit alone.
    editor->View->SetGrid(editor->View->Grid, false);
    (dialog->*c.Edit)->SetText(c.Text);
    EXPECT_TRUE(editor->View->GridVisible) << Narrow(c.Text);
    const float value = c.Count ? static_cast<float>(Grid().*c.Count) : Grid().*c.Value;
    EXPECT_EQ(value, c.Expected) << "typed '" << Narrow(c.Text) << "'";
  }
  // A colour from its cell, opaque.
  dialog->ColorCell->SetValueText(u"255");
  dialog->ApplyControls();
  // 255 has only the low byte set, which is red in a Windows colour value. The grid keeps alpha on
  // top and red below it, hence 0xFFFF0000.
  EXPECT_EQ(Grid().Color, 0xFFFF0000u);
}

// Loading left the box at "1", so the dialog starts with the cell size shown and both counts
// hidden.
TEST_F(GridDialog, TheCellModeSwapsTheEditsInOnePlace) {
  EXPECT_TRUE(dialog->CellEdit->IsVisible());
  EXPECT_FALSE(dialog->HorCountEdit->IsVisible());
  EXPECT_FALSE(dialog->VertCountEdit->IsVisible());
  dialog->InPixelsBox->SetValueText(u"0");
  EXPECT_FALSE(dialog->CellEdit->IsVisible());
  EXPECT_TRUE(dialog->HorCountEdit->IsVisible());
  EXPECT_TRUE(dialog->VertCountEdit->IsVisible());
  EXPECT_EQ(Grid().SizeInPixels, 0);
  EXPECT_TRUE(editor->View->GridVisible);
  // The count lies exactly where the cell size was.
  TPoint cell, count;
  // The cell size edit is hidden by now but still keeps its position and width, so the two corners
  // can be compared.
  dialog->CellEdit->ClientToScreen(0, 0, cell);
  dialog->HorCountEdit->ClientToScreen(0, 0, count);
  EXPECT_EQ(cell.X, count.X);
  EXPECT_EQ(cell.Y, count.Y);
  EXPECT_EQ(dialog->CellEdit->Width(), dialog->HorCountEdit->Width());
  // Two collapsed edits would also have equal widths; this rules that out.
  EXPECT_GT(dialog->HorCountEdit->Width(), 0);
}

TEST_F(GridDialog, EscapeCancelsTheFormAndKeepsTheChanges) {
  dialog->HorCountEdit->SetText(u"4");
  TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(kKeyRecordDown, platform::VK_ESCAPE, 0);
  // The focus goes to another edit than the one changed, so Esc has to work from inside a text
  // edit and reach the form from there.
  dialog->OffsetXEdit->TextControl()->SetFocus();
  dialogTree->Root->DispatchKey(key.Get());
  EXPECT_TRUE(key->Handled);
  // The list holds exactly one entry, so the form was closed once, with false for cancel.
  EXPECT_EQ(dialogServices->Closed, std::vector<bool>{false});
  // Cancelling does not roll back: the 4 went to the view when it was typed.
  EXPECT_EQ(Grid().HorCellNumber, 4);
}

}  // namespace
}  // namespace slm
