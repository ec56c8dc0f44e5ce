// The fixture slide rendered off screen through the drawer at several show times, against
// reference frames kept as small PNG files (SLM_UPDATE_RENDER_REFERENCES=1 writes them anew; look at
// them before committing).
#include <gtest/gtest.h>

#include "render/drawer/DocumentSlide.h"
#include "render/drawer/DrawerTestSupport.h"
#include "render/drawer/FixtureSlide.h"

namespace slm {
namespace {

constexpr int32_t kFixtureWidth = 480, kFixtureHeight = 270;

TEST(FixtureSlide, RendersLikeItsReferenceFramesAtSeveralTimes) {
  test::OffscreenDrawer out(kFixtureWidth, kFixtureHeight);
  ASSERT_TRUE(out.Drawer->IsReady());
  TRef<test::TFixtureSlide> slide = MakeRef<test::TFixtureSlide>();
  for (double time : {0.0, 1000.0, 2000.0}) {
    slide->Time = time;
    TRef<TSysBitmap> frame = out.Render(slide.Get());
    test::ExpectFrameMatches(frame.Get(), "FixtureSlide_" + std::to_string(int(time)));
  }
}

// The same kinds of drawing made by the real slide objects of a slide document: pictures, a border,
// boxes, a blurred frame, a masked view port and keyframe colour grades, all through the 3D drawer.
TEST(FixtureSlide, ADocumentsObjectsRenderLikeTheirReferenceFramesAtSeveralTimes) {
  test::OffscreenDrawer out(kFixtureWidth, kFixtureHeight);
  ASSERT_TRUE(out.Drawer->IsReady());
  test::TDocumentSlide document(kFixtureWidth, kFixtureHeight);
  uint32_t sky[3] = {};
  int index = 0;
  for (double time : {0.0, 1000.0, 2000.0}) {
    document.SetTime(time);
    TRef<TSysBitmap> frame = out.Render(document.Slide.Get());
    test::ExpectFrameMatches(frame.Get(), "DocumentSlide_" + std::to_string(int(time)));
    sky[index++] = test::PixelAt(frame.Get(), 60, 50);  // the landscape's blue corner
  }
  // The keyframes' colorization runs on the grade tables: the sky turns warmer step by step.
  auto warmth = [](uint32_t p) { return int((p >> 16) & 0xFF) - int(p & 0xFF); };
  EXPECT_LT(warmth(sky[0]) + 20, warmth(sky[1]));
  EXPECT_LT(warmth(sky[1]) + 20, warmth(sky[2]));
}

}  // namespace
}  // namespace slm
