// The fixture of the objects editor's tests in a real X11 window with an OpenGL drawable, driven by
// xdotool: the X session, a borderless form with its drawing box, the editor on a project of the
// test's own or the bare slide view on a document slide, pumping, where objects and controls lie on
// the screen, and shots for a look. Each test runs in a fresh copy of the test program with an X
// server of its own:
//
//   TEST_F(ObjectEditorInX11Test, Behaviour) {
//     if (test::RunInXSessions({""})) return;
//     ASSERT_TRUE(StartSession());
//     AddColouredBox(NewProject({12000}), u"Red", u"#E04030", u"0,0");
//     ASSERT_TRUE(OpenEditor(false));
//     ...
//   }
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/objecteditor/editor/kvSlmObjectEditor.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/drawer/DocumentSlide.h"
#include "render/drawer/DrawerTestSupport.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmObjects4.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

// An object with one keyframe at time 0 at the position, scaled to 30 %.
inline TIniObject* AddKeyedObject(TIniObject* parent, const char16_t* name, const char16_t* cls,
                                  const char16_t* position) {
  TIniObject* object = TIniObject::Create(parent, name, cls);
  TIniObject* key = TIniObject::Create(object, u"K", u"KeyPoint");
  key->WriteString(u"Time", u"0");
  key->WriteString(u"Position", position);
  key->WriteString(u"ScaleX", u"30");
  key->WriteString(u"ScaleY", u"30");
  return object;
}

// A 400 x 300 box of the colour, keyed as above.
inline TIniObject* AddColouredBox(TIniObject* parent, const char16_t* name, const char16_t* colour,
                                  const char16_t* position) {
  TIniObject* box = AddKeyedObject(parent, name, u"Box", position);
  box->WriteString(u"Size", u"400,300");
  box->WriteString(u"Color1", colour);
  return box;
}

// Base: ControlsTest where the themed controls are wanted, NativeToolkitTest for the bare view.
template <class Base>
class ObjectEditorInX11Fixture : public Base {
 protected:
  // The editor's form on the 1280 x 1024 screen, its drawing box filling it.
  static constexpr TRect kEditorFormBounds{40, 40, 1140, 800};
  // The bare view's form on the 1280 x 800 screen, its box 640 x 420.
  static constexpr TRect kViewFormBounds{100, 100, 740, 520};

  void SetUp() override {
    Base::SetUp();
    SLM_REQUIRE(HaveTools({"Xvfb", "xdotool", "xwd", "convert"}), "Xvfb, xdotool, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (editor) editor->SetSource(nullptr);
    // The bare view's slide goes first, as a test's own would.
    if (slide) {
      view->SectionCallback = nullptr;
      slide.reset();
      main.Reset();
    }
    if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    ReleaseThemes();
    UninstallVclFrameDrawDevice();
    session.Stop();
    source.Reset();
    project.Reset();
    Base::TearDown();
  }
  // Themes and control services the test installed, released once its controls are gone.
  virtual void ReleaseThemes() {}

  // The X server of the size, the renderer's services, SDL's windows and the drawing device on them.
  ::testing::AssertionResult StartSession(const std::string& size = "1280x1024") {
    if (auto started = session.Start(size); !started) return started;
    InstallRenderServices();
    if (auto windows = session.StartWindows(); !windows) return windows;
    InstallVclFrameDrawDevice();
    return ::testing::AssertionSuccess();
  }
  platform::TSdlWindowHost* Host() const { return session.Host(); }

  // A borderless form at the bounds with a drawing box at the box's bounds in it; its windows get
  // OpenGL drawables until ShowForm.
  void OpenForm(const TRect& bounds, const TRect& boxBounds, const std::u16string& caption = u"") {
    Host()->OpenGLWindows = true;
    form = New<TVclForm>();
    if (!caption.empty()) form->SetCaption(caption);
    form->SetBorderStyle(0);
    form->SetBounds(bounds);
    box = New<TVirtDrawBox>();
    box->CreateHandle(form->Handle());
    box->SetBounds(boxBounds);
  }
  // Shows the form as the active window; true once its first picture reached the screen and
  // `shown` holds.
  template <class F>
  bool ShowForm(F shown) {
    form->Show();
    Host()->OpenGLWindows = false;
    platform::SetActiveWindow(form->Handle());
    return PumpUntil([&] { return Host()->Presents() > 0 && shown(); });
  }
  bool ShowForm() {
    return ShowForm([] { return true; });
  }

  // A fresh program and a project of slides of the durations; the test adds objects to the root
  // object of the first slide, which this answers.
  TIniObject* NewProject(const std::vector<int32_t>& durations) {
    ResetProgram();
    project = TRef<TSlmProject>::Adopt(ProjectWithSlides(durations));
    return project->GetSlides()->GetItem(0)->GetRootObject();
  }
  // The project under undo, and the editor (its tool bars in full mode) on its first slide in a
  // 1100 x 760 box of the editor's form, shown and loaded. `beforeProject` runs on the made editor
  // before it gets the project.
  ::testing::AssertionResult OpenEditor(bool fullMode, const std::function<void()>& beforeProject = {}) {
    undo = InstallSlmUndo(project.Get());
    source = MakeRef<TSlmProjectEditorSrc>(project.Get(), 0);
    OpenForm(kEditorFormBounds, TRect{0, 0, 1100, 760}, u"Slidemill objects editor");
    editor = CreateObjectEditor(box->RootControl(), fullMode, false);
    view = editor->View;
    if (beforeProject) beforeProject();
    editor->SetProject(project.Get());
    editor->SetSource(source.Get());
    if (!ShowForm([&] { return box->Paints > 0 && editor->Loaded; }))
      return ::testing::AssertionFailure() << "the editor never showed";
    return ::testing::AssertionSuccess();
  }

  // The bare slide view at the bounds in the view's form, on a document slide of 480 x 270 (a
  // landscape picture and a badge); not shown yet. The view is opened once the test set it up.
  ::testing::AssertionResult OpenSlideView(const TRect& viewBounds) {
    slide = std::make_unique<TDocumentSlide>(480, 270);
    TRef<TStringStream> text = MakeRef<TStringStream>("[Main]\nopt_scr_width=480\nopt_scr_height=270\n");
    main = MakeRef<TIniFile>();
    if (!main->LoadFromStream(text.Get())) return ::testing::AssertionFailure() << "the show's options did not load";
    OpenForm(kViewFormBounds, TRect{0, 0, 640, 420});
    view = CreateFormComponent<TSlideView3D>(box->RootControl(), false, false);
    view->SetBounds(viewBounds);
    view->CreateContent();
    if (view->Drawer == nullptr) return ::testing::AssertionFailure() << "no drawer on the window's device";
    view->SectionCallback = [this](const std::u16string& name, TSlideView3D*) -> TIniList* {
      if (name == u"Main") return main->FindSection(u"Main");
      if (name == u"Slide1") return slide->Ini->FindSection(u"Slide0");
      if (name == u"Times") return slide->Ini->FindSection(u"Times");
      return nullptr;
    };
    view->SetShowSize(480, 270);
    return ::testing::AssertionSuccess();
  }

  template <class F>
  bool PumpUntil(F done) {
    return PumpXUntil(this->app, done);
  }
  // Where the middle of the view's object lies on the screen.
  TPoint ScreenOfObject(const char16_t* name) {
    TSlmObject* object = view->FindObject(name);
    EXPECT_NE(object, nullptr) << "no object " << std::string(name, name + std::char_traits<char16_t>::length(name));
    if (object == nullptr) return {};
    TVec3 corners[4];
    object->GetOutlineVertices(corners, 3, 0);
    TFloatPoint a, b;
    view->SlideToView(corners[0], a);
    view->SlideToView(corners[2], b);
    TPoint at;
    view->ClientToScreen(int32_t((a.X + b.X) / 2), int32_t((a.Y + b.Y) / 2), at);
    return at;
  }
  // A click with the real pointer at the point of the screen, or of the control.
  bool ClickAt(const TPoint& at) { return MovePointerTo(this->app, at) && Xdo({"click", "1"}); }
  bool ClickAt(TFrameControl* control, int32_t x, int32_t y) {
    TPoint at;
    control->ClientToScreen(x, y, at);
    return ClickAt(at);
  }
  bool ClickOn(TFrameControl* control) { return ClickAt(control, control->Width() / 2, control->Height() / 2); }

  // Once the box painted what is pending: the area of the screen, written to the build tree's
  // objecteditor folder for a look.
  ::testing::AssertionResult SaveShot(const TRect& area, const std::string& fileName) {
    if (box && !PumpUntil([&] { return !box->PaintPending(); }))
      return ::testing::AssertionFailure() << "the box never painted";
    Picture shot;
    if (!PumpUntil([&] { return !(shot = ScreenPicture(area)).Pixels.empty(); }))
      return ::testing::AssertionFailure() << "no screenshot";
    WritePng(ActualPicturePath("objecteditor", fileName), shot);
    return ::testing::AssertionSuccess();
  }

  TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
  // The editor's project, its undo and data source.
  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  TRef<TSlmProjectEditorSrc> source;
  TSlmObjectEditor* editor = nullptr;
  // The editor's view, or the bare view with its slide and show options.
  TSlideView3D* view = nullptr;
  std::unique_ptr<TDocumentSlide> slide;
  TRef<TIniFile> main;
};

using ObjectEditorInX11Test = ObjectEditorInX11Fixture<ControlsTest>;
using SlideViewInX11Test = ObjectEditorInX11Fixture<NativeToolkitTest>;

}  // namespace slm::test
