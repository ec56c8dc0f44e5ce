// The drawer used as a show uses it: one thread draws frames while another (the slide loader)
// prepares and releases pictures, whose tiles join and leave the screen's resources meanwhile. Meant
// to run under ThreadSanitizer as well (SLM_TSAN=1).
#include <gtest/gtest.h>

#include <thread>

#include "render/drawer/DrawerTestSupport.h"

namespace slm {
namespace {

TEST(DrawerThreads, PicturesArePreparedAndReleasedWhileAnotherThreadDraws) {
  test::OffscreenDrawer out(96, 64);
  ASSERT_TRUE(out.Drawer->IsReady());
  TRef<TSysBitmap> shown = test::PatternBitmap(96, 64, 5, true);
  TRef<TImage> picture = test::PictureOf(shown.Get());
  TImageDrawParams plain;
  plain.Smoothing = 0;
  TRef<test::TCallbackItem> frame = test::Item([&](TDeviceDrawer* d) {
    d->Clear(0xFF000000u, false);
    d->DrawImage(picture.Get(), TVec3{0, 0, 0}, TFloatPoint{0, 0}, TVec3{1, 0, 0}, TVec3{0, 1, 0}, plain);
  });
  constexpr int kFrames = 40, kPictures = 40;
  bool drawn = true;
  TRef<TSysBitmap> last;
  // Every draw on one thread: the software rasteriser's compiler registers its code under a lock
  // that ThreadSanitizer cannot follow from one thread to another.
  std::thread drawing([&] {
    for (int i = 0; i < kFrames; ++i) drawn = out.Drawer->DrawItem(frame.Get()) && drawn;
    last = out.Render(frame.Get());
  });
  std::thread loading([&] {
    for (int i = 0; i < kPictures; ++i) {
      // Sizes that take one to four tiles.
      TRef<TSysBitmap> bitmap = test::PatternBitmap(200 + 300 * (i % 3), 100 + 100 * (i % 2), uint32_t(i), true);
      TRef<TImage> image = test::PictureOf(bitmap.Get());
      out.Drawer->PrepareImage(image.Get(), TImageDrawParams{});
      out.Drawer->ReleaseImage(image.Get());
    }
  });
  loading.join();
  drawing.join();
  EXPECT_TRUE(drawn);
  EXPECT_TRUE(test::SamePixels(last.Get(), [&](int32_t x, int32_t y) { return test::PixelAt(shown.Get(), x, y); }, 0));
}

}  // namespace
}  // namespace slm
