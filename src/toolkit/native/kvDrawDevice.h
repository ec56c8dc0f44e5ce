// TDrawDevice: the output of one window or off-screen target, a window plus the rectangle of it a
// renderer owns (Bounds in client coordinates, Origin of the client area on the screen). The class
// belongs to the 3D device layer; it sits here because the toolkit's window and off-screen devices
// derive from it, and the rendering library builds on both. Renderers hear of every bounds change
// through TDeviceRenderer. Main thread only, except that the show's threads read the three values
// (a copy under a small lock, since the main thread may be moving the window meanwhile).
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "platform/base/WinTypes.h"

namespace slm {

class TDrawDevice;

// A method-pointer event: OnRepaint of draw devices, OnFree of device objects.
using TDeviceEvent = std::function<void(TObject* sender)>;

// Rectangles are empty when right <= left or bottom <= top.
inline bool IsEmptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }
// Equal values, or both empty.
inline bool SameDeviceRect(const TRect& a, const TRect& b) { return a == b || (IsEmptyRect(a) && IsEmptyRect(b)); }

// What a device tells the renderers made for it.
class TDeviceRenderer : public TRefObject {
 public:
  // Leaves the draw device's renderer list.
  void Dispose() override;
  // Follow the device's bounds.
  virtual void UpdateBounds() = 0;
  // Nil once the device is gone.
  TDrawDevice* Device = nullptr;

 protected:
  ~TDeviceRenderer() override = default;
};

// Subclasses (window, system-bitmap and off-screen devices) present their output in their own way;
// the 3D layer needs only the fields, SetBounds and IsActive.
class TDrawDevice : public TRefObject {
 public:
  explicit TDrawDevice(HWND window);
  // Releases every attached object (the screens forget the device, the device store gives up its
  // device and resources), then detaches the remaining renderers (their Device becomes nil).
  void Dispose() override;

  // Stores the three values and tells every renderer (UpdateBounds) when anything changed; an
  // equal or again empty rectangle with the same origin and full-screen flag is no change.
  virtual void SetBounds(const TRect& bounds, const TPoint& origin, bool fullScreen);
  // True here; a window device answers whether its window is the foreground window.
  virtual bool IsActive();

  HWND Window() const { return mWindow; }
  // Where the mouse over the output goes: the device's window here; a device whose controls live
  // in another window of the same form names that one.
  virtual HWND InputWindow() const { return mWindow; }
  TRect Bounds() const;
  TPoint Origin() const;
  bool FullScreen() const;
  // Origin plus the size of Bounds.
  TRect GetScreenRect() const;

  // The renderers made for this device (not owned).
  const std::vector<TDeviceRenderer*>& Renderers() const { return mRenderers; }
  void AddRenderer(TDeviceRenderer* renderer);
  void RemoveRenderer(TDeviceRenderer* renderer);

  // Objects the 3D layers attach. Attach takes over the caller's reference; Detach hands the
  // device's reference back to the caller (false when the object is not attached).
  void Attach(TRefObject* object);
  bool Detach(TRefObject* object);
  template <class T>
  T* FindAttached() const {
    for (TRefObject* o : mAttached)
      if (T* t = dynamic_cast<T*>(o)) return t;
    return nullptr;
  }

  // Called with the engine after a renderer's device was made, and with the device when its
  // output panel is asked to paint: the owner draws the output again.
  TDeviceEvent OnRepaint;

 protected:
  ~TDrawDevice() override = default;
  // For devices whose window is made after the base (a hidden window of their own).
  void SetWindow(HWND window) { mWindow = window; }

 private:
  HWND mWindow;
  mutable std::mutex mBoundsLock;  // guards the three values below
  TRect mBounds;
  TPoint mOrigin;
  bool mFullScreen = false;
  std::vector<TDeviceRenderer*> mRenderers;
  std::vector<TRefObject*> mAttached;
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
