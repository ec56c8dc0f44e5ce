// The objects editor in a real X11 window with an OpenGL drawable, driven by xdotool: a click
// selects a box, a drag moves it as one undo state, Ctrl+click deselects it, "/" sets the zoom box
// to 100 %. The screenshot of the editor with the dragged box selected goes to the build tree
// (objecteditor/object_editor.png) for a look. Clicks on the tool bars run their commands; the
// shot of the bars goes to objecteditor/object_editor_toolbars.png. The grid dialog opens under
// the grid button in a window of its own, a number typed in it moves the grid at once, Esc ends
// it (objecteditor/grid_dialog.png).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/objecteditor/ObjectEditorInX11Fixture.h"
#include "editor/objecteditor/dialogs/kvEditorGridComponent.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {
namespace {

namespace p = platform;

class ObjectEditorInX11Window : public test::ObjectEditorInX11Test {
 protected:
  float PosX(const char16_t* name) {
    float value = 0;
    TryKeyFrameFieldValue(view->FindObjectProps(name)->KeyFrames[0], 1, value);
    return value;
  }
};

TEST_F(ObjectEditorInX11Window, ClickDragAndCtrlClickInTheViewSelectMoveAndDeselect) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(StartSession());
  TIniObject* root = NewProject({12000, 3000});
  test::AddColouredBox(root, u"Red", u"#E04030", u"-20,0");
  test::AddColouredBox(root, u"Blue", u"#3060E0", u"20,10");
  ASSERT_TRUE(OpenEditor(false));
  ASSERT_NE(editor->View->GetSlide(), nullptr);

  // A click on the blue box selects it.
  const TPoint blue = ScreenOfObject(u"Blue");
  ASSERT_TRUE(ClickAt(blue));
  ASSERT_TRUE(PumpUntil([&] { return editor->View->FindObjectProps(u"Blue")->IsSelected(); }))
      << "the click never selected the box";
  EXPECT_EQ(editor->View->OutlinedCount(), 1);

  // Dragged 80 pixels to the right: moved, one undo state.
  const int32_t state = undo->GetCurrentState();
  const float x = PosX(u"Blue");
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return editor->DragState == kEditorDragPressed; })) << "the press never reached the view";
  ASSERT_TRUE(test::MovePointerInSteps(app, blue, TPoint{blue.X + 80, blue.Y}, 8));
  ASSERT_TRUE(PumpUntil([&] { return editor->DragState == kEditorDragging; }));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return editor->DragState == kEditorDragIdle; }));
  EXPECT_GT(PosX(u"Blue"), x);
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  ASSERT_TRUE(SaveShot(kEditorFormBounds, "object_editor.png"));

  // Ctrl+click on the selected box deselects it and drags nothing.
  const TPoint moved = ScreenOfObject(u"Blue");
  ASSERT_TRUE(test::MovePointerTo(app, moved));
  ASSERT_TRUE(test::Xdo({"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
  ASSERT_TRUE(PumpUntil([&] { return !editor->View->FindObjectProps(u"Blue")->IsSelected(); }))
      << "Ctrl+click never deselected the box";
  EXPECT_EQ(editor->View->OutlinedCount(), 0);
  EXPECT_EQ(undo->GetCurrentState(), state + 1);

  // "/" typed in the editor's window asks for 100 %.
  editor->ZoomBox->SetText(u"50%");
  p::SetFocus(box->Handle());
  ASSERT_TRUE(test::Xdo({"type", "/"}));
  ASSERT_TRUE(PumpUntil([&] { return editor->ZoomBox->GetText() == u"100%"; })) << "the key never reached the editor";
  EXPECT_FLOAT_EQ(editor->View->GetScale(), 1.0f);
}

// The number of objects of the edited slide, at any depth.
size_t ObjectCount(TSlmObjectProps* state) {
  size_t count = 0;
  if (state)
    for (TSlmObjectProps* child : state->Children.Items()) count += 1 + ObjectCount(child);
  return count;
}
size_t SlideObjectCount(TSlmObjectEditor* editor) { return ObjectCount(editor->GetSlideRoot()); }

TEST_F(ObjectEditorInX11Window, ToolBarButtonsClickedInTheWindowRunTheirCommands) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(StartSession());
  test::AddColouredBox(NewProject({12000, 3000}), u"Red", u"#E04030", u"0,0");
  const std::string data = std::string(SLM_SOURCE_DIR) + "/data";
  TObjectEditorProcessState& state = ObjectEditorProcessState();
  state.ToolbarConfPath = UTF8ToWide(data + "/toolbarconf.ini");
  state.DefaultToolbarPath = UTF8ToWide(data + "/toolbar-editor-default.ini");
  std::vector<std::u16string> mainWindowItems;
  ASSERT_TRUE(OpenEditor(true, [&] {
    editor->OnToolbarItem = [&](TFrameControl*, TFormServices*, const std::u16string& item) {
      mainWindowItems.push_back(item);
    };
  }));
  ASSERT_EQ(SlideObjectCount(editor), 1u);

  // The add-text button of the top bar adds a text object and selects it; with nothing focused
  // (the tree focuses the top-most object of a slide opened the first time) it goes to the slide.
  editor->Panes->ClearSelection();
  ASSERT_TRUE(ClickOn(editor->TopToolbar->FindItemControl(u"cmd:4")));
  ASSERT_TRUE(PumpUntil([&] { return SlideObjectCount(editor) == 2; })) << "the click never ran a command";
  ASSERT_NE(editor->GetSelectedObject(), nullptr);
  EXPECT_EQ(editor->GetSelectedObject()->Kind, kKindText);
  // A bottom-left item goes to the main window's handler.
  TToolBarHelper* bottomLeft = editor->ToolbarStore->FindToolBar(u"bottom-left");
  ASSERT_NE(bottomLeft, nullptr);
  ASSERT_TRUE(ClickOn(bottomLeft->FindItemControl(u"slideoptions")));
  ASSERT_TRUE(PumpUntil([&] { return mainWindowItems.size() == 1; })) << "the main window never got the item";
  EXPECT_EQ(mainWindowItems[0], u"slideoptions");
  EXPECT_EQ(SlideObjectCount(editor), 2u);
  ASSERT_TRUE(SaveShot(kEditorFormBounds, "object_editor_toolbars.png"));
  state = TObjectEditorProcessState();
}

// What the grid dialog's run saw, for the test around it.
struct TGridDialogRun {
  TVCLApplication* App = nullptr;
  TSlideView3D* View = nullptr;
  bool Shown = false;
  bool Applied = false;
  bool Closed = false;
  TRect Bounds;
};
TGridDialogRun gGridRun;

// In place of the modal loop: the dialog's window shows, the cell size is typed into it, the
// shot is taken and Esc closes it.
bool RunGridDialogWindow(TEditorGridComponent* dialog, TFormServices* services, TFormServices*) {
  TGridDialogRun& run = gGridRun;
  services->HideOnClose = true;
  services->SetVisible(true);
  run.Shown = test::PumpXUntil(run.App, [&] { return services->GetState(kFormStateVisible); });
  if (!run.Shown || dialog->CellEdit == nullptr) return false;
  TPoint at;
  dialog->CellEdit->ClientToScreen(dialog->CellEdit->Width() / 2, dialog->CellEdit->Height() / 2, at);
  if (!test::MovePointerTo(run.App, at) || !test::Xdo({"click", "1", "key", "ctrl+a", "type", "80"})) return false;
  run.Applied = test::PumpXUntil(run.App, [&] { return run.View->Grid.CellSize == 80 && run.View->GridVisible; });
  services->GetBounds(run.Bounds);
  test::Picture shot;
  test::PumpXUntil(run.App, [&] { return !(shot = test::ScreenPicture(TRect{0, 0, 1280, 1024})).Pixels.empty(); });
  test::WritePng(test::ActualPicturePath("objecteditor", "grid_dialog.png"), shot);
  if (!test::Xdo({"key", "Escape"})) return false;
  run.Closed = test::PumpXUntil(run.App, [&] { return !services->GetState(kFormStateVisible); });
  return false;
}

TEST_F(ObjectEditorInX11Window, TheGridDialogAppliesEachChangeAtOnce) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(StartSession());
  // Dialogs get windows of their own, with colour cells; the texts are the shipped English ones.
  InstallVclHostForms();
  InstallOptionsColorProp();
  test::AddColouredBox(NewProject({12000}), u"Red", u"#E04030", u"0,0");
  LoadLanguageDocuments("English", {UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data")});
  ASSERT_TRUE(OpenEditor(true));

  EXPECT_TRUE(editor->ExecuteCommand(kCmdEditorGrid));
  ASSERT_TRUE(editor->View->GridVisible);
  gGridRun = TGridDialogRun();
  gGridRun.App = app;
  gGridRun.View = editor->View;
  GridDialogModalHook = &RunGridDialogWindow;
  EXPECT_TRUE(editor->ExecuteCommand(kCmdEditorGridOptions));
  GridDialogModalHook = nullptr;
  EXPECT_TRUE(gGridRun.Shown) << "the dialog's window never showed";
  EXPECT_TRUE(gGridRun.Applied) << "the typed cell size never reached the view";
  EXPECT_TRUE(gGridRun.Closed) << "Esc left the dialog open";
  // Under the grid button, wide enough for its three columns.
  TPoint below;
  editor->GridButton->ClientToScreen(0, editor->GridButton->Height(), below);
  EXPECT_EQ(gGridRun.Bounds.Left, below.X);
  EXPECT_EQ(gGridRun.Bounds.Top, below.Y);
  EXPECT_GT(gGridRun.Bounds.Right - gGridRun.Bounds.Left, 310);
  EXPECT_EQ(editor->View->Grid.CellSize, 80);
  FinalizeVclHostForms();
  FreeLanguageDocuments();
}

}  // namespace
}  // namespace slm
