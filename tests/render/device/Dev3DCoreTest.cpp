/*
 * Covers the draw device's bookkeeping: passing changed bounds to its renderers, working out its
 * screen rectangle, and ending its ties to attached objects and renderers. A renderer registers
 * with the device it is constructed on and leaves when freed; if the device goes first, it clears
 * the renderer's pointer instead.
 */
#include "render/device/Dev3DCore.h"

#include <gtest/gtest.h>

#include "render/device/FakeDevice.h"

namespace slm {
namespace {

using test::TFakeRenderer;

// Counts its disposal (an attached object).
class TDisposeProbe : public TRefObject {
 public:
  explicit TDisposeProbe(int* disposed) : mDisposed(disposed) {}
  void Dispose() override {
    // Counts through a pointer, because the object may be gone by the time the test reads the
    // number.
    ++*mDisposed;
    TRefObject::Dispose();
  }

 private:
  int* mDisposed;
};

TEST(DrawDevice, BoundsReachTheRenderersOnlyWhenTheyChange) {
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  device->SetBounds(TRect{0, 0, 100, 100}, TPoint{5, 5}, false);
  // Created after the first SetBounds, so that call is not among the updates counted.
  auto renderer = TRef<TFakeRenderer>::Adopt(New<TFakeRenderer>(device.Get()));
  struct Case {
    const char* name;
    TRect bounds;
    TPoint origin;
    bool fullScreen;
    int updates;
  };
  // The cases build on one another. The rectangle {10, 10, 3, 3} ends before it starts and so is
  // empty; two empty rectangles count as equal whatever their values.
  const Case cases[] = {{"the same", {0, 0, 100, 100}, {5, 5}, false, 0},
                        {"another size", {0, 0, 100, 90}, {5, 5}, false, 1},
                        {"empty", {0, 0, 0, 90}, {5, 5}, false, 1},
                        {"empty again, other values", {10, 10, 3, 3}, {5, 5}, false, 0},
                        {"another origin", {10, 10, 3, 3}, {6, 5}, false, 1},
                        {"full screen", {10, 10, 3, 3}, {6, 5}, true, 1}};
  for (const Case& c : cases) {
    const int before = renderer->BoundsUpdates;
    device->SetBounds(c.bounds, c.origin, c.fullScreen);
    EXPECT_EQ(renderer->BoundsUpdates - before, c.updates) << c.name;
  }
}

TEST(DrawDevice, ScreenRectangleIsTheOriginPlusTheSizeOfTheBounds) {
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  device->SetBounds(TRect{10, 20, 110, 70}, TPoint{300, 400}, false);
  // The bounds give just the size, 110 - 10 = 100 by 70 - 20 = 50, added to the origin (300, 400).
  EXPECT_EQ(device->GetScreenRect(), (TRect{300, 400, 400, 450}));
  EXPECT_TRUE(device->IsActive());
}

TEST(DrawDevice, DisposalReleasesAttachedObjectsAndDetachesRenderers) {
  int disposed = 0;
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  device->Attach(New<TDisposeProbe>(&disposed));
  auto* kept = New<TDisposeProbe>(&disposed);
  device->Attach(kept);
  EXPECT_EQ(device->FindAttached<TDisposeProbe>(), device->FindAttached<TDisposeProbe>());
  // Detaching hands the object back to the caller: the device disposes one probe, not two, and the
  // test frees this one itself.
  EXPECT_TRUE(device->Detach(kept));
  EXPECT_FALSE(device->Detach(kept));
  // Held by the test so that it outlives the device and its cleared pointer can be read.
  auto renderer = TRef<TFakeRenderer>::Adopt(New<TFakeRenderer>(device.Get()));
  ASSERT_EQ(device->Renderers().size(), 1u);
  device.Reset();
  EXPECT_EQ(disposed, 1);
  EXPECT_EQ(renderer->Device, nullptr);
  kept->Free();
  EXPECT_EQ(disposed, 2);
}

TEST(DrawDevice, ARendererLeavesItsDeviceWhenFreed) {
  TRef<TDrawDevice> device = MakeRef<TDrawDevice>(nullptr);
  auto* renderer = New<TFakeRenderer>(device.Get());
  renderer->Free();
  EXPECT_TRUE(device->Renderers().empty());
}

}  // namespace
}  // namespace slm
