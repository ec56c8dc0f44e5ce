/*
 * Checks how the draw controller reports its device as state bits and how it shares the device's
 * lifetime. Hooks replace the real screen with a struct the test can change, while the last test
 * uses the GL drawer. GetDeviceState is not a plain getter: a call can use up a pending loss or
 * refresh, so the number and order of polls are part of what is tested.
 */
#include "engine/show/kvSlmDrawController.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/EngineTestSupport.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/gl/RenderServices.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {
namespace {

// Active stands in for the window's own state and decides whether kDeviceActive is reported.
class TTestDevice : public TDrawDevice {
 public:
  TTestDevice() : TDrawDevice(nullptr) {}
  bool IsActive() override { return Active; }
  bool Active = true;

 protected:
  ~TTestDevice() override = default;
};

// The screen of the recording drawer, as the hooks see it.
struct TScreenState {
  bool Ready = false;
  TRect Rect;
  std::function<void()> Lost;
};

// The hooks keep a reference to screen, so it has to outlive the controller. The tests declare it
// first, which makes it go last.
TShowDrawerHooks RecordingHooks(TScreenState& screen) {
  TShowDrawerHooks hooks;
  hooks.Create = [] { return New<test::TEngineRecordingDrawer>(); };
  hooks.ScreenReady = [&screen](TDeviceDrawer*) { return screen.Ready; };
  hooks.ScreenRect = [&screen](TDeviceDrawer*) { return screen.Rect; };
  // Keeps the controller's callback so that a test can report a lost screen by calling
  // screen.Lost().
  hooks.SetScreenLost = [&screen](TDeviceDrawer*, std::function<void()> lost) { screen.Lost = std::move(lost); };
  return hooks;
}

TEST(DrawController, ALostDeviceIsReportedUntilItComesBackThenOnceWithReady) {
  TScreenState screen{true, TRect{0, 0, 800, 600}, nullptr};
  TRef<TTestDevice> device = MakeRef<TTestDevice>();
  // The device has the same size as the screen, so the resize bit stays out of the expected
  // states.
  device->SetBounds(TRect{0, 0, 800, 600}, TPoint{}, false);
  TRef<TSlmDrawController> controller = MakeRef<TSlmDrawController>(device.Get(), false, RecordingHooks(screen));
  EXPECT_EQ(controller->GetDeviceState(), kDeviceActive);
  controller->OpenDrawer();
  EXPECT_EQ(static_cast<test::TEngineRecordingDrawer*>(controller->Drawer)->Opened, 1);
  EXPECT_EQ(controller->GetDeviceState(), kDeviceActive | kDeviceReady);

  // Stops the test here if the hook was not set, since calling an empty std::function throws.
  ASSERT_TRUE(screen.Lost);
  screen.Lost();
  screen.Ready = false;
  // Two equal steps: while the screen is not ready, polling does not use up the lost bit.
  const uint32_t steps[] = {kDeviceActive | kDeviceLost, kDeviceActive | kDeviceLost};
  for (uint32_t expected : steps) EXPECT_EQ(controller->GetDeviceState(), expected);
  screen.Ready = true;
  // The first poll with the screen ready carries both bits and clears the loss, so the next one
  // reports a normal state.
  EXPECT_EQ(controller->GetDeviceState(), kDeviceActive | kDeviceLost | kDeviceReady);
  EXPECT_EQ(controller->GetDeviceState(), kDeviceActive | kDeviceReady);
}

TEST(DrawController, RefreshesAndSizeChangesSetTheResizeBit) {
  struct Case {
    const char* name;
    TRect device, screen;
    bool refresh;
    uint32_t expected;
  };
  // The "both empty" rectangles differ in position and height (the device's is 0 x 30), yet count
  // as the same size because neither has an area.
  const Case cases[] = {
      {"same rectangles", {0, 0, 800, 600}, {0, 0, 800, 600}, false, kDeviceReady},
      {"device grew", {0, 0, 1024, 768}, {0, 0, 800, 600}, false, kDeviceResized | kDeviceReady},
      {"both empty", {10, 10, 10, 40}, {0, 0, 0, 0}, false, kDeviceReady},
      {"refreshed", {0, 0, 800, 600}, {0, 0, 800, 600}, true, kDeviceResized | kDeviceReady},
  };
  for (const Case& c : cases) {
    TScreenState screen{true, c.screen, nullptr};
    TRef<TTestDevice> device = MakeRef<TTestDevice>();
    // An inactive device keeps kDeviceActive out of the table's expected values.
    device->Active = false;
    device->SetBounds(c.device, TPoint{}, false);
    TRef<TSlmDrawController> controller = MakeRef<TSlmDrawController>(device.Get(), false, RecordingHooks(screen));
    controller->OpenDrawer();
    if (c.refresh) device->OnRepaint(device.Get());
    EXPECT_EQ(controller->GetDeviceState(), c.expected) << c.name;
    // The refresh is reported once.
    EXPECT_EQ(controller->GetDeviceState(), c.expected & ~(c.refresh ? kDeviceResized : 0)) << c.name;
  }
}

TEST(DrawController, ADeviceDestroyedFirstIsForgotten) {
  TScreenState screen{true, TRect{0, 0, 100, 100}, nullptr};
  // Held by a plain pointer because the test destroys the device itself, before the controller.
  // The false passed below leaves ownership with the test.
  TTestDevice* device = New<TTestDevice>();
  device->SetBounds(TRect{0, 0, 640, 480}, TPoint{}, false);
  TRef<TSlmDrawController> controller = MakeRef<TSlmDrawController>(device, false, RecordingHooks(screen));
  controller->OpenDrawer();
  EXPECT_EQ(controller->GetDeviceState(), kDeviceActive | kDeviceResized | kDeviceReady);
  device->Free();
  EXPECT_EQ(controller->Device, nullptr);
  EXPECT_EQ(controller->Messenger, nullptr);
  // With the device gone neither the active nor the resize bit is set, though the screen is still
  // 100 x 100; readiness comes from the screen.
  EXPECT_EQ(controller->GetDeviceState(), kDeviceReady);
  // Starting from -1 shows that GetDeviceSize writes zeros and does not merely leave the variables
  // alone.
  int32_t w = -1, h = -1;
  controller->GetDeviceSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(DrawController, AnOwnedDeviceGoesWithTheController) {
  TScreenState screen;
  TTestDevice* device = New<TTestDevice>();
  // The controller takes over the reference from New, so the test needs a second one to look at
  // the device afterwards.
  device->AddRef();
  {
    TRef<TSlmDrawController> controller = MakeRef<TSlmDrawController>(device, true, RecordingHooks(screen));
    // OpenDrawer was not called, so Draw has nothing to draw with and returns false.
    EXPECT_FALSE(controller->Draw(nullptr)) << "no drawer yet";
  }
  // Only the test's own reference is left; the messenger was released with the controller's.
  EXPECT_FALSE(device->OnRepaint);
  EXPECT_EQ(device->FindAttached<TDeviceKilledMessenger2>(), nullptr);
  device->Free();
}

// Without hooks of its own the controller draws through the GL drawer and reads its screen.
TEST(DrawController, ByDefaultTheShowDrawsThroughTheGlDrawer) {
  InstallRenderServices();
  TTestDevice* device = New<TTestDevice>();
  device->SetBounds(TRect{0, 0, 64, 48}, TPoint{0, 0}, false);
  {
    // No hooks are passed, so the defaults apply. The inner scope ends the controller before the
    // device is freed below.
    TRef<TSlmDrawController> controller = MakeRef<TSlmDrawController>(device, false);
    controller->OpenDrawer();
    ASSERT_NE(dynamic_cast<T3DDrawer*>(controller->Drawer), nullptr);
    controller->Drawer->BeginScene();
    // Opening reports itself once (the new screen asked for a repaint); then the screen is ready
    // and matches the device.
    controller->GetDeviceState();
    EXPECT_EQ(controller->GetDeviceState(), kDeviceActive | kDeviceReady);
    controller->Drawer->EndScene();
    // The screen's loss reaches the controller through the hook.
    static_cast<T3DDrawer*>(controller->Drawer)->Screen()->OnRendererLost(nullptr);
    // Reads the flag directly, without a poll of GetDeviceState in between.
    EXPECT_TRUE(controller->Lost.load());
  }
  device->Free();
}

}  // namespace
}  // namespace slm
