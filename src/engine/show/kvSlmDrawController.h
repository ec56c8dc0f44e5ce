// Stands between the show engine and the graphics layer: owns the show's drawer, watches the draw
// device for refreshes, size changes and loss of the rendering device, and reports all of that as
// one set of flags per engine step.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDeviceDrawer;
class TDrawDevice;
class TDrawItem;
class TSlmDrawController;

// Device-state flags of GetDeviceState.
constexpr uint32_t kDeviceActive = 8;
constexpr uint32_t kDeviceResized = 4;
constexpr uint32_t kDeviceLost = 2;
constexpr uint32_t kDeviceReady = 1;

// What the controller needs of the show's drawer beyond the abstract drawer: its screen.
// ShowDrawerHooks makes the GL drawer; tests give their own.
struct TShowDrawerHooks {
  std::function<TDeviceDrawer*()> Create;                // a new drawer (one reference), or nil
  std::function<bool(TDeviceDrawer*)> ScreenReady;       // the drawer's screen can draw
  std::function<TRect(TDeviceDrawer*)> ScreenRect;       // the rectangle of the drawer's screen
  // Installs the screen's rendering-device-lost callback (it may run on another thread).
  std::function<void(TDeviceDrawer*, std::function<void()>)> SetScreenLost;
};
extern TShowDrawerHooks ShowDrawerHooks;

// Attached to the device: when the device is destroyed first, its release tells the controller.
class TDeviceKilledMessenger2 : public TRefObject {
 public:
  explicit TDeviceKilledMessenger2(TSlmDrawController* controller) : Controller(controller) {}
  void Dispose() override;
  TSlmDrawController* Controller;

 protected:
  ~TDeviceKilledMessenger2() override = default;
};

class TSlmDrawController : public TRefObject {
 public:
  // Hooks the device's refresh callback and attaches the messenger.
  TSlmDrawController(TDrawDevice* device, bool ownsDevice, TShowDrawerHooks hooks = ShowDrawerHooks);
  void Dispose() override;

  // Makes the drawer on first use, then opens it on the device.
  void OpenDrawer();
  void GetDeviceSize(int32_t& width, int32_t& height);
  uint32_t GetDeviceState();
  // The drawer's DrawItem; false without a drawer.
  bool Draw(TDrawItem* item);
  void DeviceRefresh();
  void RenderTargetLost();

  TDeviceDrawer* Drawer = nullptr;
  TDrawDevice* Device = nullptr;
  bool OwnsDevice = false;
  TDeviceKilledMessenger2* Messenger = nullptr;  // the device holds it
  std::atomic<bool> Refreshed{false};
  std::atomic<bool> Lost{false};

 protected:
  ~TSlmDrawController() override = default;

 private:
  TShowDrawerHooks mHooks;
};

}  // namespace slm
