// The transitions page of the slide options in a real X11 window with an OpenGL drawable: a user
// transition of the effects folder chosen for the second slide, its preview playing in the
// chooser's preview area from 800 ms before the transition and the bar under it filling in the
// button-shadow colour. A screenshot goes to the build tree (editor_styles/) for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/styles/effects/EffectsTestSupport.h"
#include "editor/styles/transitions/ProjEffectTestSupport.h"
#include "editor/styles/transitions/slmEffectHelper3.h"
#include "editor/styles/transitions/slmProjEffectHelper.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/documents/kvIni.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/gl/RenderServices.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kPageBounds{60, 60, 860, 620};

class ProjectTransitionsInX11Window : public test::TransitionProjectFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    helper.Reset();
    if (box) box->Free();
    box = nullptr;
    FreeDeferredControls();
    UninstallVclFrameDrawDevice();
    TransitionProjectFixture::TearDown();
  }

  TVirtDrawBox* box = nullptr;
  TRef<TSLMProjEffectHelper> helper;
};

TEST_F(ProjectTransitionsInX11Window, TheChosenTransitionPlaysAroundTheSlideWithItsBar) {
  // Under the leak checker: the display library keeps what it set up for the engine's presenting
  // thread, which it never learns has ended, and the bus library its buffer.
  const std::string suppressions = dir / "lsan.supp";
  test::WriteBytes(suppressions, "leak:libSDL2\nleak:libdbus-1\n");
  test::ScopedEnv leaks("LSAN_OPTIONS", "suppressions=" + suppressions);
  if (test::RunInXSessions({""})) return;
  test::PutFile(Effects() + "/effectuser.ini", test::EffectLibraryText(test::CustomDefinition("userfx")));
  MakeProject({1});
  // Slides of two colours, so that the picture shows which one the transition reveals.
  TIniFile* document = project->GetIniFile();
  document->WriteString(u"Slide1", u"bstyle", u"1");
  document->WriteString(u"Slide1", u"bcolor", u"3381759");
  document->WriteString(u"Slide2", u"bstyle", u"1");
  document->WriteString(u"Slide2", u"bcolor", u"10053171");

  ASSERT_TRUE(session.Start("1024x768"));
  InstallRenderServices();
  ASSERT_TRUE(session.StartWindows());
  InstallVclFrameDrawDevice();
  p::TSdlWindowHost* xhost = session.Host();
  xhost->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetCaption(u"Slide options");
  form->SetBounds(kPageBounds);
  box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 800, 560});
  TFramePanel* page = CreateFramePanel(box->RootControl()->CreateChildFrame(), nullptr);
  page->SetBounds(TRect{0, 0, 800, 560});

  // As the slide options call it.
  helper = MakeRef<TSLMProjEffectHelper>(page, project.Get(), true);
  helper->ReloadEffectList();
  helper->Chooser->Modified = false;
  ASSERT_TRUE(helper->Chooser->SelectEffect(u"userfx"));
  helper->Chooser->FocusedEffect()->WriteValue(u"time", u"1500");
  helper->SetPreviewVisible(true);
  form->Show();
  xhost->OpenGLWindows = false;
  p::SetActiveWindow(form->Handle());
  ASSERT_NE(helper->Viewer, nullptr);
  // The toolkit's clock is the test's: it moves as the pump goes round.
  ASSERT_TRUE(PumpUntil([&] {
    clock.Advance(20);
    return !helper->RefreshSubscribed;
  })) << "the preview never started";
  EXPECT_EQ(helper->PreviewStart, 4000 - 800);
  EXPECT_EQ(helper->PreviewEnd, 4000 + 1500 + 800);
  TViewerProgress* bar = helper->ProgressBar;
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return bar->Fraction() > 0.3 && bar->Fraction() < 0.9; })) << "the preview never played";

  // The bar under the picture: its played part in the button-shadow colour from the left edge.
  const TRect shownBar = test::ScreenRectOf(bar);
  EXPECT_EQ(shownBar.Top, test::ScreenRectOf(helper->Viewer).Bottom);
  test::Picture strip;
  ASSERT_TRUE(PumpUntil([&] {
    strip = test::ScreenPicture(TRect{shownBar.Left, shownBar.Top + 1, shownBar.Left + 20, shownBar.Top + 3});
    return !strip.Pixels.empty() && (strip.Pixels[0] & 0xFFFFFF) == (bar->Colour & 0xFFFFFF);
  })) << "the bar shows no progress";
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(kPageBounds)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("editor_styles", "project_transitions_preview.png"), shot);
  if (const char* out = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(out) + "/project_transitions_preview.png", shot);
}

}  // namespace
}  // namespace slm
