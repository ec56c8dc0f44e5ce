// The display chooser and the slide preview window in real X11 windows under openbox: a click on
// the second display's button, a key that closes the preview, and a screenshot of each for a look
// (publish_windows/ in the build tree).
#include <gtest/gtest.h>

#include "document/preview/SlmProjectUtils.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "editor/controls/dialogs/XDialogTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "publish/PublishTestSupport.h"
#include "publish/dialogs/SlmChooseDisplayFrame.h"
#include "publish/preview/PreviewDrawer.h"
#include "publish/preview/SlidePreview.h"
#include "render/gl/RenderServices.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

class PreviewWindowsInX11 : public test::XDialogsTest {
 protected:
  void SetUp() override {
    test::XDialogsTest::SetUp();
    PictureFolder = "publish_windows";
  }
};

TEST_F(PreviewWindowsInX11, TheChooserOffersEachDisplayAndAClickChoosesOne) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  test::TDesktop desktop(&test::TwoMonitors);
  test::Picture shot;
  test::TWhileOpen step(app, Guarded([&] {
    auto* dialog = dynamic_cast<TSlmChooseDisplay*>(test::gHostForms.Made);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitShown("Choose display")) << "the chooser was not shown";
    shot = Screenshot("display_chooser");
    EXPECT_TRUE(EndsTheBox([&] { return ClickOn("Choose display", dialog->ButtonsPanel()->GetButton(1)); }));
  }));
  EXPECT_EQ(ChooseDisplayDialog(nullptr, 60, 50, 2, 300), 2);
  EXPECT_EQ(shot.Width, 300);
}

TEST_F(PreviewWindowsInX11, TheSlidePreviewFillsTheMonitorAndAKeyClosesIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  InstallRenderServices();
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewOneSlideProject(3000));
  project->SetInt(u"::opt_scr_width:1920", 1920);
  project->SetInt(u"::opt_scr_height:1080", 1080);
  // A grey slide under the band.
  project->SetInt(u"::opt_bcolor:0", 0x808080);
  GetSlmProgram()->SetBool(u":ObjectEditor:SafeTVZone:0", true);
  SlidePreviewIndex = 0;
  TRef<TFormServices> services;
  TFormSlidePreview* window = CreateSlidePreview(project.Get(), TRect{100, 100, 300, 300}, services);
  ASSERT_NE(window, nullptr);
  TRef<TFormSlidePreview> keep = TRef<TFormSlidePreview>::Share(window);
  services->SetCaption(u"Slide preview");
  test::Picture shot;
  test::TWhileOpen step(app, Guarded([&] {
    ASSERT_TRUE(WaitShown("Slide preview")) << "the preview was not shown";
    ASSERT_TRUE(PumpUntil([&] { return window->Complete(); })) << "the slide was not drawn";
    window->Invalidate();
    services->PaintPending();
    shot = Screenshot("slide_preview");
    EXPECT_TRUE(EndsTheBox([] { return Xdo({"key", "Escape"}); })) << "a key did not close the preview";
  }));
  services->ShowModal(nullptr);
  // The session's 1280 x 800 screen: the 16:9 show is 1280 x 720, centred with black above and
  // below; the safe zone's band shades its edge.
  ASSERT_EQ(shot.Width, 1280);
  ASSERT_EQ(shot.Height, 800);
  EXPECT_EQ(shot.Pixels[5 * 1280 + 640] & 0xFFFFFF, 0u) << "black above the show";
  // The band over the slide's edge, bluer than the zone inside it.
  const uint32_t edge = shot.Pixels[400 * 1280 + 10] & 0xFFFFFF, inside = shot.Pixels[400 * 1280 + 640] & 0xFFFFFF;
  EXPECT_NE(edge, inside);
  EXPECT_GT(edge & 0xFF, (edge >> 16) & 0xFF) << "the band is bluer than red";
}

}  // namespace
}  // namespace slm
