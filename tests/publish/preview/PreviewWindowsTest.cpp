// The slide preview window, its safe TV zone and the picture view's placement.
#include "publish/preview/SlidePreview.h"

#include <gtest/gtest.h>

#include "document/DialogTestSupport.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "publish/PublishTestSupport.h"
#include "publish/preview/PreviewDrawer.h"
#include "publish/preview/ViewPic.h"
#include "render/gl/RenderServices.h"

namespace slm {
namespace {

TEST(SafeTvZone, TheBandIsTheCutOfAWidthOf111286PercentOnEachSide) {
  // The expected values follow from the width alone. For 1920, 1920 / 1.11286 is 1725.28, which
  // leaves 194.72 to share between two sides, 97.36 each, so 97. For 1280 each side gets 64.9, so
  // 65: this row needs rounding to nearest and would fail with truncation. A width of 0 must give
  // 0.
  struct Case {
    int32_t Width;
    int32_t Margin;
  };
  // round((w - w / 1.11286) / 2), worked by hand.
  const Case cases[] = {{1920, 97}, {1280, 65}, {800, 41}, {100, 5}, {0, 0}};
  for (const Case& c : cases) EXPECT_EQ(TPreviewDrawer::SafeZoneMargin(c.Width), c.Margin) << c.Width;
}

TEST(SafeTvZone, TheBandIsShadedAndTheZoneLeftAlone) {
  TRef<TSysBitmap> bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(1920, 1080, FormatR8G8B8));
  bitmap->FillRect(TRect{0, 0, 1920, 1080}, 0xFFFFFFFFu);
  // One margin, taken from the width, serves all four sides. The height of 1080 would give 55 by
  // the same formula, but the points below expect the top band to reach row 96.
  TPreviewDrawer::DrawSafeZone(bitmap.Get(), TRect{0, 0, 1920, 1080});
  // White under red 100, green 100, blue 140 at alpha 228: (c * 228 + 255 * 27) / 255.
  const TRgbColor band{uint8_t((140 * 228 + 255 * 27 + 127) / 255), uint8_t((100 * 228 + 255 * 27 + 127) / 255),
                       uint8_t((100 * 228 + 255 * 27 + 127) / 255)};
  const TRgbColor white{255, 255, 255};
  struct Case {
    int32_t X, Y;
    TRgbColor Colour;
  };
  // With a margin of 97 the zone runs from 97 to 1822 across and from 97 to 982 down. The points
  // sit in pairs on both sides of each border, so a shift by a single pixel fails.
  const Case cases[] = {{0, 0, band},       {96, 540, band},     {97, 540, white}, {1822, 540, white},
                        {1823, 540, band},  {960, 96, band},     {960, 97, white}, {960, 982, white},
                        {960, 983, band},   {1919, 1079, band},  {960, 540, white}};
  for (const Case& c : cases) {
    const TRgbColor got = bitmap->ScanLine24(c.Y)[c.X];
    EXPECT_EQ(got, c.Colour) << c.X << "," << c.Y;
  }
}

TEST(PictureView, APictureIsFittedWithoutEnlargingAndCentred) {
  struct Case {
    const char* Name;
    int32_t W, H;
    TRect Rect;
  };
  const TRect screen{0, 0, 1920, 1080};
  // The second picture is twice as wide as the screen, so it is halved to 1920 x 540 and starts at
  // (1080 - 540) / 2 = 270. The third is halved to 500 x 1080 and starts at 710. A picture of no
  // size must give an all-zero rectangle, not a point in the screen's middle.
  const Case cases[] = {
      {"smaller: its own size, centred", 640, 480, {640, 300, 1280, 780}},
      {"wider: the screen's width", 3840, 1080, {0, 270, 1920, 810}},
      {"taller: the screen's height", 1000, 2160, {710, 0, 1210, 1080}},
      {"no picture", 0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(FitPictureRect(c.W, c.H, screen), c.Rect) << c.Name;
}

class SlidePreviewWindow : public test::DialogsTest {
 protected:
  void SetUp() override {
    test::DialogsTest::SetUp();
    InstallRenderServices();
  }
};

TEST_F(SlidePreviewWindow, TheSlideDrawsAtItsShowSizeOnTheMonitorWithTheSafeZone) {
  test::TDesktop desktop(&test::OneMonitor);
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewOneSlideProject(3000));
  project->SetInt(u"::opt_scr_width:1920", 1920);
  project->SetInt(u"::opt_scr_height:1080", 1080);
  project->SetInt(u"::opt_scr_full:1", 1);
  SlidePreviewIndex = 0;
  TRef<TFormServices> services;
  TFormSlidePreview* window = CreateSlidePreview(project.Get(), TRect{10, 10, 200, 200}, services);
  ASSERT_NE(window, nullptr);
  TRef<TFormSlidePreview> keep = TRef<TFormSlidePreview>::Share(window);
  // The zone is switched on before the first render step, so that the finished picture has the
  // band in it.
  window->Drawer()->SafeZone = 1;
  // The bound of 200 steps makes a slide that never completes fail at the assertion below instead
  // of hanging the run.
  for (int i = 0; i < 200 && !window->RenderStep(); ++i) {
  }
  ASSERT_TRUE(window->Complete());
  // 16:9 on 1280 x 1024: 1280 x 720; the band is 65 pixels wide.
  ASSERT_EQ(window->ShowSize(), (TPoint{1280, 720}));
  TSysBitmap* picture = window->Picture();
  ASSERT_EQ(picture->Width(), 1280);
  // The slide is taken to be one flat colour, so the centre pixel also tells what lies under the
  // band. With a margin of 65, column 10 is shaded and column 65 is the first one left alone.
  const TRgbColor centre = picture->ScanLine24(360)[640];
  const TRgbColor edge = picture->ScanLine24(360)[10];
  const TRgbColor inside = picture->ScanLine24(360)[65];
  EXPECT_EQ(edge.B, uint8_t((140 * 228 + centre.B * 27 + 127) / 255));
  EXPECT_EQ(edge.R, uint8_t((100 * 228 + centre.R * 27 + 127) / 255));
  EXPECT_EQ(inside, centre);
  services->CloseForm(false);
}

TEST_F(SlidePreviewWindow, NoSuchSlideOpensNothing) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewOneSlideProject(3000));
  // The project has a single slide, so index 4 is past its end.
  SlidePreviewIndex = 4;
  TRef<TFormServices> services;
  EXPECT_EQ(CreateSlidePreview(project.Get(), TRect{}, services), nullptr);
  // The index is shared state that outlives the test, so it is put back.
  SlidePreviewIndex = 0;
}

}  // namespace
}  // namespace slm
