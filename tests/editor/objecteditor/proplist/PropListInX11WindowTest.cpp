// The property list of the objects editor in a real X11 window, driven by xdotool: a click on a
// text in the view shows its rows; a name typed into the name cell is stored trimmed; a click on a
// box shows the box's rows. The screenshots go to the build tree (objecteditor/property_list.png
// and property_list_box.png) for a look.
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/documents/kvIni.h"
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
#include "toolkit/options/kvFrameOptionsList.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kPropListFormBounds{40, 40, 1140, 800};

TIniObject* AddKeyedObject(TIniObject* root, const char16_t* name, const char16_t* cls, const char16_t* position) {
  TIniObject* object = TIniObject::Create(root, name, cls);
  TIniObject* key = TIniObject::Create(object, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  key->WriteString(u"Position", position);
  key->WriteString(u"ScaleX", u"30");
  key->WriteString(u"ScaleY", u"30");
  return object;
}

class PropListInX11Window : public test::ControlsTest {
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

  test::TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
  TRef<TSlmProject> project;
  TRef<TSlmProjectEditorSrc> source;
  TSlmObjectEditor* editor = nullptr;
};

TEST_F(PropListInX11Window, AClickedTextShowsItsRowsAndATypedNameIsStoredTrimmed) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start("1280x1024"));
  InstallRenderServices();
  InstallOptionsColorProp();
  InstallOptionsMemoProps();
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  test::ResetProgram();
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
  TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
  TIniObject* text = AddKeyedObject(root, u"Title", u"Text", u"0,-20");
  text->WriteString(u"Text", u"\"Hello\"");
  text->WriteString(u"FontName", u"DejaVu Sans");
  text->WriteString(u"FontStyle", u"Bold");
  TIniObject* panel = AddKeyedObject(root, u"Panel", u"Box", u"0,20");
  panel->WriteString(u"Size", u"400,300");
  panel->WriteString(u"Color1", u"#3060E0");
  InstallSlmUndo(project.Get());
  source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);

  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill objects editor");
  form->SetBorderStyle(0);
  form->SetBounds(kPropListFormBounds);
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
  auto* list = dynamic_cast<TSlmObjectPropList*>(editor->Panes->PropList);
  ASSERT_NE(list, nullptr);

  // A click on the text selects it: its name row and its text rows show.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOfObject(u"Title")));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return list->Rows[0]->IsShown() && list->Rows[43]->IsShown(); }))
      << "the click never showed the text's rows";
  EXPECT_EQ(list->Rows[0]->Value, u"Title");
  EXPECT_EQ(list->Rows[43]->Value, u"Hello");
  EXPECT_FALSE(list->Rows[3]->IsShown());

  // The name typed into its cell, with blanks around it.
  auto* name = dynamic_cast<TFrameEdit*>(PropControl(list->Rows[0]->ValueCell));
  ASSERT_NE(name, nullptr);
  TPoint at;
  name->ClientToScreen(name->Width() / 2, name->Height() / 2, at);
  ASSERT_TRUE(test::MovePointerTo(app, at));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return name->TextControl()->Focused(); })) << "the name cell never took the focus";
  // As the other window tests do: the keyboard goes to the box's window, not the view's drawable.
  p::SetFocus(box->Handle());
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(test::Xdo({"type", "  Greeting "}));
  ASSERT_TRUE(PumpUntil([&] { return name->GetText() == u"  Greeting "; }))
      << "the keys never reached the cell: " << test::Narrow(name->GetText());
  TSlmObjectProps* title = list->Objects.empty() ? nullptr : list->Objects.front();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(test::Narrow(title->Node->GetName()), "Greeting");
  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));

  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(kPropListFormBounds)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("objecteditor", "property_list.png"), shot);

  // A click on the box shows its fill and size rows in their place.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOfObject(u"Panel")));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return list->Rows[3]->IsShown(); })) << "the click never showed the box's rows";
  EXPECT_FALSE(list->Rows[43]->IsShown());
  EXPECT_EQ(list->Rows[7]->Value, u"300");
  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(kPropListFormBounds)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("objecteditor", "property_list_box.png"), shot);
}

}  // namespace
}  // namespace slm
