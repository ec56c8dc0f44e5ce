// The property list's animated tab in a real X11 window, driven by xdotool: a click on its tab
// shows the selected keyframe's values and its modifier row; 60 typed into Scale X under the lock
// brings Scale Y along. The screenshot goes to the build tree (objecteditor/animated_tab.png) for
// a look.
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
#include "editor/objecteditor/proplist/kvSlmAnimatedProps.h"
#include "editor/objecteditor/proplist/kvSlmObjectEditorMods.h"
#include "editor/objecteditor/proplist/kvSlmObjectPropList.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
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

constexpr TRect kAnimatedFormBounds{40, 40, 1140, 800};

TIniObject* AddScaledObject(TIniObject* root, const char16_t* name, const char16_t* cls, const char16_t* position) {
  TIniObject* object = TIniObject::Create(root, name, cls);
  TIniObject* key = TIniObject::Create(object, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  key->WriteString(u"Position", position);
  key->WriteString(u"ScaleX", u"30");
  key->WriteString(u"ScaleY", u"30");
  return object;
}

class AnimatedTabInX11Window : public test::ControlsTest {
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

TEST_F(AnimatedTabInX11Window, TheClickedTabShowsTheKeyframeAndATypedScaleKeepsTheRatio) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start("1280x1024"));
  InstallRenderServices();
  InstallOptionsColorProp();
  InstallOptionsMemoProps();
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  test::ResetProgram();
  SetModsCatalogFile({});
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({12000, 3000}));
  TIniObject* root = project->GetSlides()->GetItem(0)->GetRootObject();
  TIniObject* panel = AddScaledObject(root, u"Panel", u"Box", u"10,20");
  panel->WriteString(u"Size", u"400,300");
  panel->WriteString(u"Color1", u"#3060E0");
  TIniObject* key = panel->FindObject(u"K");
  key->WriteString(u"ScaleY", u"15");
  InstallSlmUndo(project.Get());
  source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);

  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill objects editor");
  form->SetBorderStyle(0);
  form->SetBounds(kAnimatedFormBounds);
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
  list->SetTab(0);

  // The keyframe of the box, with a speed modifier, as the timeline selects it.
  TSlmKeyFrame* keyFrame = editor->View->FindObjectProps(u"Panel")->KeyFrames[0];
  std::u16string id;
  ASSERT_EQ(AddModFromKey(keyFrame, u"Speed.Speed.Objects#SpeedEaseInOut:Pos.t", id), u"Speed");
  list->SetKeyFrames({keyFrame});
  list->SetPropModes(u"1,0,0,0,0");

  // A click on the second tab shows the animated list.
  TPoint at;
  list->Tabs->ClientToScreen((list->Tabs->TabEdge(1) + list->Tabs->TabEdge(2)) / 2, list->Tabs->Height() / 2, at);
  ASSERT_TRUE(test::MovePointerTo(app, at));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return list->GetTab() == 1 && list->AnimatedList->IsVisible(); }))
      << "the click never showed the animated tab";
  TSlmAnimatedTab* tab = list->Animated;
  EXPECT_EQ(tab->FieldEdits[kFieldScaleX]->GetText(), u"30");
  EXPECT_EQ(tab->FieldEdits[kFieldScaleY]->GetText(), u"15");
  EXPECT_TRUE(tab->ModLines[kGroupPos]->IsVisible()) << "the speed modifier has its row";

  // 60 typed into Scale X: Scale Y follows at the keyframe's ratio.
  TFrameEdit* scaleX = tab->FieldEdits[kFieldScaleX];
  scaleX->ClientToScreen(scaleX->Width() / 2, scaleX->Height() / 2, at);
  ASSERT_TRUE(test::MovePointerTo(app, at));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return scaleX->TextControl()->Focused(); })) << "the edit never took the focus";
  p::SetFocus(box->Handle());
  ASSERT_TRUE(test::Xdo({"key", "ctrl+a", "BackSpace"}));
  ASSERT_TRUE(test::Xdo({"type", "60"}));
  ASSERT_TRUE(PumpUntil([&] { return tab->FieldEdits[kFieldScaleY]->GetText() == u"30"; }))
      << "Scale Y never followed: " << test::Narrow(tab->FieldEdits[kFieldScaleY]->GetText());
  float y = 0;
  ASSERT_TRUE(TryKeyFrameFieldValue(keyFrame, kFieldScaleY, y));
  EXPECT_FLOAT_EQ(y, 30);
  // A click on the lock lets Scale X and Y go their own ways; another locks them again.
  for (int32_t locked : {0, 1}) {
    tab->LockButton->ClientToScreen(tab->LockButton->Width() / 2, tab->LockButton->Height() / 2, at);
    ASSERT_TRUE(test::MovePointerTo(app, at));
    ASSERT_TRUE(test::Xdo({"click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return list->Locked == locked; })) << "the lock click never switched to " << locked;
  }
  ASSERT_TRUE(PumpUntil([&] { return !box->PaintPending(); }));

  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(kAnimatedFormBounds)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("objecteditor", "animated_tab.png"), shot);
}

}  // namespace
}  // namespace slm
