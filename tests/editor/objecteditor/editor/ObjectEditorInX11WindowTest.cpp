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

#include "document/DocumentTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/objecteditor/dialogs/kvEditorGridComponent.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/frame/kvSlmObjectEditorFrame.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmObjects4.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kEditorFormBounds{40, 40, 1140, 800};

void AddColouredBox(TIniObject* root, const char16_t* name, const char16_t* colour, const char16_t* position) {
  TIniObject* box = TIniObject::Create(root, name, u"Box");
  box->WriteString(u"Size", u"400,300");
  box->WriteString(u"Color1", colour);
  TIniObject* key = TIniObject::Create(box, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  key->WriteString(u"Position", position);
  key->WriteString(u"ScaleX", u"30");
  key->WriteString(u"ScaleY", u"30");
}

class ObjectEditorInX11Window : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xwd", "convert"}), "Xvfb, xdotool, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (editor) editor->SetSource(nullptr);
    if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    UninstallVclFrameDrawDevice();
    session.Stop();
    source.Reset();
    project.Reset();
    test::ControlsTest::TearDown();
  }
  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }
  TPoint ScreenOfObject(const char16_t* name) {
    TSlmObject* object = editor->View->FindObject(name);
    EXPECT_NE(object, nullptr);
    if (object == nullptr) return {};
    TVec3 corners[4];
    object->GetOutlineVertices(corners, 3, 0);
    TFloatPoint a, b;
    editor->View->SlideToView(corners[0], a);
    editor->View->SlideToView(corners[2], b);
    TPoint at;
    editor->View->ClientToScreen(int32_t((a.X + b.X) / 2), int32_t((a.Y + b.Y) / 2), at);
    return at;
  }
  float PosX(const char16_t* name) {
    float value = 0;
    TryKeyFrameFieldValue(editor->View->FindObjectProps(name)->KeyFrames[0], 1, value);
    return value;
  }

  test::TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
  TRef<TSlmProject> project;
  TRef<TSlmProjectEditorSrc> source;
  TSlmObjectEditor* editor = nullptr;
};

TEST_F(ObjectEditorInX11Window, ClickDragAndCtrlClickInTheViewSelectMoveAndDeselect) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start("1280x1024"));
  InstallRenderServices();
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  test::ResetProgram();
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
  TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
  AddColouredBox(root, u"Red", u"#E04030", u"-20,0");
  AddColouredBox(root, u"Blue", u"#3060E0", u"20,10");
  TSlmUndo* undo = InstallSlmUndo(project.Get());
  source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);

  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill objects editor");
  form->SetBorderStyle(0);
  form->SetBorderStyle(0);
  form->SetBounds(kEditorFormBounds);
  box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 1100, 760});
  editor = CreateObjectEditor(box->RootControl(), false, false);
  editor->SetProject(project.Get());
  editor->SetSource(source.Get());
  form->Show();
  host->OpenGLWindows = false;
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && box->Paints > 0 && editor->Loaded; }))
      << "the editor never showed";
  ASSERT_NE(editor->View->GetSlide(), nullptr);

  // A click on the blue box selects it.
  const TPoint blue = ScreenOfObject(u"Blue");
  ASSERT_TRUE(test::MovePointerTo(app, blue));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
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
  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));

  test::Picture shot;
  const TRect area{kEditorFormBounds.Left, kEditorFormBounds.Top, kEditorFormBounds.Right, kEditorFormBounds.Bottom};
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("objecteditor", "object_editor.png"), shot);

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
  ASSERT_TRUE(session.Start("1280x1024"));
  InstallRenderServices();
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  test::ResetProgram();
  const std::string data = std::string(SLM_SOURCE_DIR) + "/data";
  TObjectEditorProcessState& state = ObjectEditorProcessState();
  state.ToolbarConfPath = UTF8ToWide(data + "/toolbarconf.ini");
  state.DefaultToolbarPath = UTF8ToWide(data + "/toolbar-editor-default.ini");
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
  AddColouredBox(project->GetSlides()->GetItem(0)->GetRootObject(), u"Red", u"#E04030", u"0,0");
  InstallSlmUndo(project.Get());
  source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);

  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill objects editor");
  form->SetBorderStyle(0);
  form->SetBounds(kEditorFormBounds);
  box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 1100, 760});
  editor = CreateObjectEditor(box->RootControl(), true, false);
  std::vector<std::u16string> mainWindowItems;
  editor->OnToolbarItem = [&](TFrameControl*, TFormServices*, const std::u16string& item) {
    mainWindowItems.push_back(item);
  };
  editor->SetProject(project.Get());
  editor->SetSource(source.Get());
  form->Show();
  host->OpenGLWindows = false;
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && box->Paints > 0 && editor->Loaded; }))
      << "the editor never showed";
  ASSERT_EQ(SlideObjectCount(editor), 1u);

  const auto clickOn = [&](TFrameControl* item) {
    TPoint at;
    item->ClientToScreen(item->Width() / 2, item->Height() / 2, at);
    return test::MovePointerTo(app, at) && test::Xdo({"click", "1"});
  };
  // The add-text button of the top bar adds a text object and selects it; with nothing focused
  // (the tree focuses the top-most object of a slide opened the first time) it goes to the slide.
  editor->Panes->ClearSelection();
  ASSERT_TRUE(clickOn(editor->TopToolbar->FindItemControl(u"cmd:4")));
  ASSERT_TRUE(PumpUntil([&] { return SlideObjectCount(editor) == 2; })) << "the click never ran a command";
  ASSERT_NE(editor->GetSelectedObject(), nullptr);
  EXPECT_EQ(editor->GetSelectedObject()->Kind, kKindText);
  // A bottom-left item goes to the main window's handler.
  TToolBarHelper* bottomLeft = editor->ToolbarStore->FindToolBar(u"bottom-left");
  ASSERT_NE(bottomLeft, nullptr);
  ASSERT_TRUE(clickOn(bottomLeft->FindItemControl(u"slideoptions")));
  ASSERT_TRUE(PumpUntil([&] { return mainWindowItems.size() == 1; })) << "the main window never got the item";
  EXPECT_EQ(mainWindowItems[0], u"slideoptions");
  EXPECT_EQ(SlideObjectCount(editor), 2u);

  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));
  test::Picture shot;
  const TRect area{kEditorFormBounds.Left, kEditorFormBounds.Top, kEditorFormBounds.Right, kEditorFormBounds.Bottom};
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("objecteditor", "object_editor_toolbars.png"), shot);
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
  ASSERT_TRUE(session.Start("1280x1024"));
  InstallRenderServices();
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  // Dialogs get windows of their own, with colour cells; the texts are the shipped English ones.
  InstallVclHostForms();
  InstallOptionsColorProp();
  test::ResetProgram();
  LoadLanguageDocuments("English", {UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data")});
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000}));
  AddColouredBox(project->GetSlides()->GetItem(0)->GetRootObject(), u"Red", u"#E04030", u"0,0");
  InstallSlmUndo(project.Get());
  source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);
  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill objects editor");
  form->SetBorderStyle(0);
  form->SetBounds(kEditorFormBounds);
  box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 1100, 760});
  editor = CreateObjectEditor(box->RootControl(), true, false);
  editor->SetProject(project.Get());
  editor->SetSource(source.Get());
  form->Show();
  host->OpenGLWindows = false;
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && box->Paints > 0 && editor->Loaded; }))
      << "the editor never showed";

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
