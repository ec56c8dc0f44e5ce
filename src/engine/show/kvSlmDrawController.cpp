/*
 * Connects the engine to a draw device and a drawer, reaching the drawer's screen through a set of
 * replaceable hooks. Callbacks from the device and the screen just set the atomic marks Refreshed
 * and Lost; GetDeviceState later turns them into flags when the engine asks. A messenger attached
 * to the device covers the case that the device goes first: its disposal clears the controller's
 * pointers, so the controller's own Dispose then leaves the device alone.
 */
#include "engine/show/kvSlmDrawController.h"

#include "foundation/app/kxLog.h"
#include "render/device/Dev3DApp2.h"
#include "render/drawer/DrawManager3D2.h"
#include "slide/draw/kvDrawManager2.h"
#include "toolkit/native/kvDrawDevice.h"

namespace slm {

namespace {

T3DScreen* DrawerScreen(TDeviceDrawer* drawer) { return static_cast<T3DDrawer*>(drawer)->Screen(); }

// The show draws through the GL drawer and follows its screen.
TShowDrawerHooks GlDrawerHooks() {
  TShowDrawerHooks hooks;
  hooks.Create = []() -> TDeviceDrawer* { return New<T3DDrawer>(); };
  hooks.ScreenReady = [](TDeviceDrawer* drawer) {
    T3DScreen* screen = DrawerScreen(drawer);
    return screen != nullptr && screen->IsReady();
  };
  hooks.ScreenRect = [](TDeviceDrawer* drawer) {
    T3DScreen* screen = DrawerScreen(drawer);
    return screen != nullptr ? screen->ScreenRect() : TRect{};
  };
  hooks.SetScreenLost = [](TDeviceDrawer* drawer, std::function<void()> lost) {
    if (T3DScreen* screen = DrawerScreen(drawer)) screen->OnRendererLost = [lost](TObject*) { lost(); };
  };
  return hooks;
}

}  // namespace

TShowDrawerHooks ShowDrawerHooks = GlDrawerHooks();

void TDeviceKilledMessenger2::Dispose() {
  if (Controller != nullptr) {
    // Both pointers go together, because the controller must neither detach this messenger nor
    // touch the device after this point.
    Controller->Device = nullptr;
    Controller->Messenger = nullptr;
    Controller = nullptr;
  }
  TRefObject::Dispose();
}

TSlmDrawController::TSlmDrawController(TDrawDevice* device, bool ownsDevice, TShowDrawerHooks hooks)
    : Device(device), OwnsDevice(ownsDevice), mHooks(std::move(hooks)) {
  if (Device != nullptr) {
    Device->OnRepaint = [this](TObject*) { DeviceRefresh(); };
    Messenger = New<TDeviceKilledMessenger2>(this);
    Device->Attach(Messenger);
  }
}

void TSlmDrawController::Dispose() {
  if (Device != nullptr) {
    // The messenger leaves first: a device that others still hold must not reach this controller
    // later.
    Device->OnRepaint = nullptr;
    if (TDeviceKilledMessenger2* messenger = Messenger) {
      // With its link cut, the messenger's own Dispose no longer writes into this controller.
      messenger->Controller = nullptr;
      if (Device->Detach(messenger)) messenger->Free();
    }
    if (OwnsDevice) Device->Free();
    Device = nullptr;
    Messenger = nullptr;
  }
  if (Drawer != nullptr) {
    if (mHooks.SetScreenLost) mHooks.SetScreenLost(Drawer, nullptr);
    Drawer->Free();
    Drawer = nullptr;
  }
  TRefObject::Dispose();
}

void TSlmDrawController::OpenDrawer() {
  // The drawer is made once and kept; later calls open the same drawer on the device again.
  if (Drawer == nullptr && mHooks.Create) {
    Drawer = mHooks.Create();
    if (Drawer != nullptr && mHooks.SetScreenLost) mHooks.SetScreenLost(Drawer, [this] { RenderTargetLost(); });
  }
  if (Drawer != nullptr && Device != nullptr) Drawer->Open(Device);
}

void TSlmDrawController::GetDeviceSize(int32_t& width, int32_t& height) {
  width = height = 0;
  if (Device == nullptr) return;
  const TRect& r = Device->Bounds();
  width = r.Right - r.Left;
  height = r.Bottom - r.Top;
}

// Reading the state also consumes it. A refresh is reported by one call, but a loss stays marked
// until the screen is ready again. A lost screen on an inactive device gives 2 on each call until
// it is ready, then 2 | 1 = 3 once, then 1. The engine rebuilds its device data on that single 3,
// so a second caller would take the signal away from it.
uint32_t TSlmDrawController::GetDeviceState() {
  uint32_t state = 0;
  if (Device != nullptr && Device->IsActive()) state |= kDeviceActive;
  if (Refreshed.load()) {
    state |= kDeviceResized;
  } else if (Device != nullptr && Drawer != nullptr && mHooks.ScreenRect) {
    if (!SameDeviceRect(Device->Bounds(), mHooks.ScreenRect(Drawer))) state |= kDeviceResized;
  }
  Refreshed.store(false);
  const bool lost = Lost.load();
  if (lost) state |= kDeviceLost;
  if (Drawer != nullptr && mHooks.ScreenReady && mHooks.ScreenReady(Drawer)) {
    state |= kDeviceReady;
    if (lost) LogWrite(u"TSlmDrawController.GetState: Inited, not Reinited");
    Lost.store(false);
  }
  return state;
}

bool TSlmDrawController::Draw(TDrawItem* item) { return Drawer != nullptr && Drawer->DrawItem(item); }

void TSlmDrawController::DeviceRefresh() {
  Refreshed.store(true);
  LogWrite(u"TSlmDrawController.DeviceRefresh: DrawDevice Refresh!");
}

void TSlmDrawController::RenderTargetLost() {
  Lost.store(true);
  LogWrite(u"TSlmDrawController.RndLost");
}

}  // namespace slm
