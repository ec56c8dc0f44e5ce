// TDrawDevice: the drawing device of a window, a window plus the rectangle of it a renderer owns
// (Bounds in client coordinates, Origin of the client area on the screen). The rendering library
// creates its renderers for a device and hears of every bounds change through TDeviceRenderer;
// the toolkit makes the devices of frame trees and the off-screen device. Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDrawDevice;
class TList;

// What a device tells the renderers made for it.
class TDeviceRenderer : public TRefObject {
 public:
  TDeviceRenderer() = default;
  // Follow the device's bounds.
  virtual void UpdateBounds() = 0;
  // Nil once the device is gone.
  TDrawDevice* Device = nullptr;

 protected:
  ~TDeviceRenderer() override = default;
};

class TDrawDevice : public TRefObject {
 public:
  explicit TDrawDevice(HWND window);
  // Releases the attached objects; the remaining renderers lose their device.
  void Dispose() override;
  // Unchanged when the rectangles are equal or both empty and origin and flag are equal; otherwise
  // stores all three and tells every renderer.
  virtual void SetBounds(const TRect& bounds, const TPoint& origin, bool fullScreen);
  // True in the base; a window device answers whether its window is the foreground window.
  virtual bool IsActive() { return true; }
  // Origin plus the size of Bounds.
  TRect GetScreenRect() const;

  void AddRenderer(TDeviceRenderer* renderer);
  void RemoveRenderer(TDeviceRenderer* renderer);

  std::vector<TDeviceRenderer*> Renderers;  // not owned
  bool FullScreen = false;
  TRect Bounds;
  TPoint Origin;
  HWND Window;
  std::function<void(TObject* sender)> OnRepaint;
  TList* Attached;  // one reference held on each

 protected:
  ~TDrawDevice() override = default;
};

class TOffscreenDevice : public TDrawDevice {
 public:
  explicit TOffscreenDevice(HWND window) : TDrawDevice(window) {}
  virtual void SetSize(int32_t width, int32_t height) = 0;

 protected:
  ~TOffscreenDevice() override = default;
};

// The off-screen device factory; the toolkit fills it at start-up. Nil until then.
using TOffscreenDeviceCreator = TOffscreenDevice* (*)();
extern TOffscreenDeviceCreator OffscreenDeviceCreator;
TOffscreenDevice* CreateOffscreenDevice();

}  // namespace slm
