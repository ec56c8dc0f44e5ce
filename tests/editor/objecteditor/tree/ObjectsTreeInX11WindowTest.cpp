// The objects tree of the editor in a real X11 window, driven by xdotool: a click on a row selects
// that object in the view, Ctrl+A selects every object, a click below the rows none. The shot of
// the editor with its tree goes to the build tree (objecteditor/object_tree.png) for a look.
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/tree/kvSlmObjectsTree.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/documents/kvIni.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kTreeFormBounds{40, 40, 1140, 800};

void AddTreeBox(TIniObject* parent, const char16_t* name, const char16_t* colour, const char16_t* position) {
  TIniObject* box = TIniObject::Create(parent, name, u"Box");
  box->WriteString(u"Size", u"400,300");
  box->WriteString(u"Color1", colour);
  TIniObject* key = TIniObject::Create(box, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  key->WriteString(u"Position", position);
  key->WriteString(u"ScaleX", u"30");
  key->WriteString(u"ScaleY", u"30");
}

class ObjectsTreeInX11Window : public test::ControlsTest {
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
    FinalizeMyListTheme();
    session.Stop();
    source.Reset();
    project.Reset();
    test::ControlsTest::TearDown();
  }
  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }
  bool ClickAt(TFrameControl* control, int32_t x, int32_t y) {
    TPoint at;
    control->ClientToScreen(x, y, at);
    return test::MovePointerTo(app, at) && test::Xdo({"click", "1"});
  }
  TSlmObjectTreeItem* Row(const char16_t* name) {
    TSlmObjectTree* tree = editor->Panes->ObjectTree;
    for (int32_t i = 0; i < tree->List->Count(); ++i) {
      auto* item = static_cast<TSlmObjectTreeItem*>(tree->List->GetItem(i));
      if (item->Object->Name.ToWide() == name) return item;
    }
    return nullptr;
  }
  bool Selected(const char16_t* name) { return editor->View->FindObjectProps(name)->IsSelected(); }

  test::TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
  TRef<TSlmProject> project;
  TRef<TSlmProjectEditorSrc> source;
  TSlmObjectEditor* editor = nullptr;
};

TEST_F(ObjectsTreeInX11Window, ClicksAndKeysInTheTreeSelectInTheView) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start("1280x1024"));
  InstallRenderServices();
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  // The editor's look of selected rows, as the program has it.
  InstallMyListTheme();
  test::ResetProgram();
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
  TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
  AddTreeBox(root, u"Red", u"#E04030", u"-20,0");
  TIniObject* group = TIniObject::Create(root, u"Group", u"Frame");
  AddTreeBox(group, u"Green", u"#30C040", u"0,-10");
  TIniObject::Create(root, u"Split", u"Splitter");
  AddTreeBox(root, u"Blue", u"#3060E0", u"20,10");
  // A text shows no children and so no expander.
  TIniObject* caption = TIniObject::Create(root, u"Caption", u"Text");
  caption->WriteString(u"Text", u"Hello");
  AddTreeBox(caption, u"Inside", u"#FFFFFF", u"0,0");
  InstallSlmUndo(project.Get());
  source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);

  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill objects editor");
  form->SetBorderStyle(0);
  form->SetBounds(kTreeFormBounds);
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
  TSlmObjectTree* tree = editor->Panes->ObjectTree;
  ASSERT_NE(tree, nullptr);
  // A slide opened for the first time: the top-most object is focused and selected.
  ASSERT_NE(Row(u"Caption"), nullptr);
  EXPECT_EQ(Row(u"Caption")->Index, 0);
  EXPECT_TRUE(Selected(u"Caption"));
  EXPECT_EQ(Row(u"Inside"), nullptr);

  // A click on the red row selects the red box alone, in the view too.
  TSlmObjectTreeItem* red = Row(u"Red");
  ASSERT_NE(red, nullptr);
  ASSERT_TRUE(ClickAt(red, red->Width() / 2, red->Height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return Selected(u"Red") && !Selected(u"Caption"); })) << "the click never selected the row";
  EXPECT_EQ(editor->View->OutlinedCount(), 1);
  EXPECT_EQ(editor->GetSelectedObject(), editor->View->FindObjectProps(u"Red"));

  // Ctrl+A in the tree: every object, the group's child too.
  p::SetFocus(box->Handle());
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a"}));
  ASSERT_TRUE(PumpUntil([&] { return Selected(u"Green") && Selected(u"Blue") && Selected(u"Group"); }))
      << "Ctrl+A never reached the tree";
  TSlmObjectProps* text = editor->View->FindObjectProps(u"Caption");
  ASSERT_EQ(text->Children.Count(), 1);
  EXPECT_FALSE(text->Children.Get(0)->IsSelected()) << "a text's children are not the tree's";
  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));
  test::Picture shot;
  const TRect area{kTreeFormBounds.Left, kTreeFormBounds.Top, kTreeFormBounds.Right, kTreeFormBounds.Bottom};
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("objecteditor", "object_tree.png"), shot);

  // A click below the rows selects nothing.
  ASSERT_TRUE(ClickAt(tree, tree->Width() / 2, tree->Height() - 5));
  ASSERT_TRUE(PumpUntil([&] { return !Selected(u"Red") && !Selected(u"Blue"); })) << "the click never deselected";
  EXPECT_EQ(editor->View->OutlinedCount(), 0);
}

}  // namespace
}  // namespace slm
