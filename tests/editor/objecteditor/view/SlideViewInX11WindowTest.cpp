// The 3D slide view in a real X11 window with an OpenGL drawable, as the objects editor shows it:
// the slide fitted into the view's output region with the grey bands, the outline and handles of
// the selected object and the grid; the X server shows it where the view's geometry says. The
// session runs in a fresh copy of the test program with an X server of its own; the screenshot goes
// to the build tree (objecteditor/).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/objecteditor/view/kvSlmSlideView3D.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/drawer/DocumentSlide.h"
#include "render/gl/RenderServices.h"
#include "slide/objects/kvSlmObjectProps.h"
#include "slide/objects/kvSlmSlide.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TRect kFormBounds{100, 100, 740, 520};

class SlideViewInX11Window : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xwd", "convert"}), "Xvfb, xwd or ImageMagick missing");
  }
  void TearDown() override {
    if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    UninstallVclFrameDrawDevice();
    session.Stop();
    test::NativeToolkitTest::TearDown();
  }

  test::TXSession session;
  TVclForm* form = nullptr;
  TVirtDrawBox* box = nullptr;
};

TEST_F(SlideViewInX11Window, TheSlideAndItsAidsShowInTheViewsOutputRegion) {
  if (test::RunInXSessions({""})) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();
  InstallVclFrameDrawDevice();
  InstallRenderServices();
  test::TDocumentSlide slide(480, 270);
  TRef<TStringStream> text = MakeRef<TStringStream>("[Main]\nopt_scr_width=480\nopt_scr_height=270\n");
  TRef<TIniFile> main = MakeRef<TIniFile>();
  ASSERT_TRUE(main->LoadFromStream(text.Get()));

  // A window of 640 x 420 whose box holds the view at (20, 10) of 600 x 400.
  host->OpenGLWindows = true;
  form = New<TVclForm>();
  form->SetBorderStyle(0);
  form->SetBounds(kFormBounds);
  box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{0, 0, 640, 420});
  TFrameControl* root = box->RootControl();
  auto* view = CreateFormComponent<TSlideView3D>(root, false, false);
  view->SetBounds(TRect{20, 10, 620, 410});
  view->CreateContent();
  ASSERT_NE(view->Drawer, nullptr) << "no drawer on the window's device";
  view->SectionCallback = [&](const std::u16string& name, TSlideView3D*) -> TIniList* {
    if (name == u"Main") return main->FindSection(u"Main");
    if (name == u"Slide1") return slide.Ini->FindSection(u"Slide0");
    if (name == u"Times") return slide.Ini->FindSection(u"Times");
    return nullptr;
  };
  view->SetShowSize(480, 270);
  view->OpenSlide(0, 1, 1000, 0, TEditorSlideTimes{10000, 0, 0});
  TSlmObjectProps* badge = view->FindObjectProps(u"Badge");
  ASSERT_NE(badge, nullptr);
  badge->SetSelected(true);
  view->OutlineSingle(u"Badge", true);
  TEditorGridSettings grid;
  grid.SizeInPixels = 0;
  grid.HorCellNumber = 6;
  grid.VertCellNumber = 4;
  view->SetGrid(grid, true);
  form->Show();
  host->OpenGLWindows = false;
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return host->Presents() > 0; })) << "the form never showed";
  ASSERT_TRUE(host->UsesOpenGL(form->Handle()));
  view->Redraw(true);

  // Where the geometry puts the slide's corners and the badge's middle, in window pixels.
  TVec3 corners[4];
  view->GetSlide()->GetOutlineVertices(corners, 3, 0);
  TFloatPoint topLeft, bottomRight, badgeMiddle;
  view->SlideToView(corners[0], topLeft);
  view->SlideToView(corners[2], bottomRight);
  TVec3 badgeCorners[4];
  view->FindObject(u"Badge")->GetOutlineVertices(badgeCorners, 3, 0);
  view->SlideToView(MidVec3(badgeCorners[0], badgeCorners[2]), badgeMiddle);
  auto windowPoint = [](const TFloatPoint& v, int32_t dx, int32_t dy) {
    return TPoint{20 + int32_t(std::lround(v.X)) + dx, 10 + int32_t(std::lround(v.Y)) + dy};
  };
  const TPoint leftBand = windowPoint(topLeft, -3, 40), insideSlide = windowPoint(topLeft, 3, 40);
  const TPoint badgePoint = windowPoint(badgeMiddle, 0, 0);
  auto isGrey = [](uint32_t c) { return (c & 0xFFFFFF) == 0x808080u; };

  test::Picture shot;
  const TRect area{kFormBounds.Left, kFormBounds.Top, kFormBounds.Right, kFormBounds.Bottom};
  auto at = [&](const TPoint& pt) { return shot.Pixels[static_cast<size_t>(pt.Y * shot.Width + pt.X)]; };
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    shot = test::ScreenPicture(area);
    return !shot.Pixels.empty() && isGrey(at(leftBand)) && !isGrey(at(insideSlide));
  })) << "xwd failed or the slide never showed where the view puts it";
  test::WritePng(test::ActualPicturePath("objecteditor", "slide_view_window.png"), shot);
  // The view's corner is its own band colour, the badge shows its picture (not the background).
  EXPECT_TRUE(isGrey(at(TPoint{22, 12})));
  EXPECT_FALSE(isGrey(at(badgePoint)));
  // The handles sit on the badge's outline: the focused object's corner handle is there.
  TFloatPoint handle;
  view->FindObject(u"Badge")->GetOutlineVertices(badgeCorners, 3, 0.5f);
  view->SlideToView(badgeCorners[0], handle);
  const uint32_t border = at(windowPoint(handle, -3, 0));
  EXPECT_EQ(border & 0xFFFFFF, TSlideView3D::kOutlineColor & 0xFFFFFF);
}

}  // namespace
}  // namespace slm
