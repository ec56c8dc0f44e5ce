// The draw manager on the real OpenGL device, off screen: slides in order and the overlay last, read
// back into the manager's bitmap; its target, size and eye; the hook at closing.
#include "editor/timeline/thumbnails/kvEditorDraw.h"

#include <gtest/gtest.h>

#include "foundation/core/kxExceptions.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/drawer/DrawerTestSupport.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {
namespace {

class TCountingManager : public TDrawManager {
 public:
  int Closed = 0;

 protected:
  ~TCountingManager() override = default;
  void ClosingHook(TDeviceDrawer* drawer) override {
    EXPECT_NE(drawer, nullptr);
    ++Closed;
  }
};

uint32_t Rgb(TSysBitmap* bitmap, int32_t x, int32_t y) {
  const uint8_t* p = bitmap->ScanLine(y) + x * 3;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

TEST(DrawManager, DrawsTheSlidesInOrderThenTheOverlayAndReadsTheFrameBack) {
  InstallRenderServices();
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  device->SetBounds(TRect{0, 0, 40, 20}, TPoint{0, 0}, false);
  TRef<TCountingManager> manager = MakeRef<TCountingManager>();
  manager->SetDevice(device.Get());
  ASSERT_TRUE(manager->IsOpen());
  EXPECT_EQ(manager->GetSize(), (TPoint{40, 20}));
  const TVec3 eye = manager->GetCentre();
  EXPECT_EQ(eye.X, 20);
  EXPECT_EQ(eye.Y, 10);
  EXPECT_EQ(eye.Z, -20);

  // Each later item covers part of the one before; the overlay comes after every slide.
  TRef<TDrawItem> red = test::Item([](TDeviceDrawer* d) { d->ClearRect(0xFFFF0000u, TRect{0, 0, 40, 20}); });
  TRef<TDrawItem> green = test::Item([](TDeviceDrawer* d) { d->ClearRect(0xFF00FF00u, TRect{0, 0, 20, 20}); });
  TRef<TDrawItem> blue = test::Item([](TDeviceDrawer* d) { d->ClearRect(0xFF0000FFu, TRect{10, 0, 30, 10}); });
  TRef<TSysBitmap> bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(40, 20, FormatR8G8B8));
  manager->Mode = TDrawManager::kModeReadBack;
  manager->Bitmap = bitmap.Get();
  TDrawItem* const slides[2] = {red.Get(), green.Get()};
  ASSERT_TRUE(manager->Draw(slides, 1, blue.Get()));
  struct Case {
    int32_t X, Y;
    uint32_t Colour;
  };
  const Case cases[] = {{5, 15, 0x00FF00}, {35, 15, 0xFF0000}, {15, 5, 0x0000FF}, {25, 5, 0x0000FF}, {35, 5, 0xFF0000}};
  for (const Case& c : cases) EXPECT_EQ(Rgb(bitmap.Get(), c.X, c.Y), c.Colour) << c.X << "," << c.Y;

  // Only the last slide asked for, without an overlay; not read back outside read-back mode.
  ASSERT_TRUE(manager->Draw(slides, 0, nullptr));
  EXPECT_EQ(Rgb(bitmap.Get(), 5, 15), 0xFF0000u);
  manager->Mode = 0;
  ASSERT_TRUE(manager->Draw(slides + 1, 0, nullptr));
  EXPECT_EQ(Rgb(bitmap.Get(), 5, 15), 0xFF0000u);

  manager->Close();
  manager->Close();
  EXPECT_FALSE(manager->IsOpen());
  EXPECT_EQ(manager->Closed, 1);
}

TEST(DrawManager, AFixedTargetOutlivesTheDevicesRectangle) {
  InstallRenderServices();
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  device->SetBounds(TRect{0, 0, 64, 48}, TPoint{0, 0}, false);
  TRef<TDrawManager> manager = MakeRef<TDrawManager>();
  // No device: no target, and a size is a programming error.
  EXPECT_THROW(manager->GetSize(), Exception);
  manager->SetTargetRect(TRect{8, 8, 40, 24});
  manager->SetDevice(device.Get());
  EXPECT_EQ(manager->GetSize(), (TPoint{32, 16}));
  // The eye stays at the device's centre.
  EXPECT_EQ(manager->GetCentre().X, 32);
  EXPECT_EQ(manager->GetCentre().Z, -48);
}

}  // namespace
}  // namespace slm
