// A draw-device control for show viewers in trees without a window: its device has no window and
// follows the control's size. Install it as the draw-device creator for the life of the object.
#pragma once
#include <string>

#include "toolkit/native/kvDrawDevice.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm::test {

class TViewerDeviceControl : public TFrameDrawDevice {
 public:
  using TFrameDrawDevice::TFrameDrawDevice;
  TDrawDevice* GetDevice() override {
    if (!mDevice) {
      mDevice = MakeRef<TDrawDevice>(nullptr);
      mDevice->SetBounds(TRect{0, 0, Width(), Height()}, TPoint{0, 0}, false);
    }
    return mDevice.Get();
  }
  void AfterResize() override {
    TFrameDrawDevice::AfterResize();
    if (mDevice) mDevice->SetBounds(TRect{0, 0, Width(), Height()}, TPoint{0, 0}, false);
  }

 protected:
  ~TViewerDeviceControl() override = default;

 private:
  TRef<TDrawDevice> mDevice;
};

inline TFrameDrawDevice* ViewerDeviceControl(TDrawFrame* frame, const std::string& name) {
  TViewerDeviceControl* control = New<TViewerDeviceControl>(frame);
  control->Name = name;
  return control;
}

class TViewerDeviceInstall {
 public:
  TViewerDeviceInstall() : mPrevious(CreateFrameDrawDeviceHook) { CreateFrameDrawDeviceHook = ViewerDeviceControl; }
  ~TViewerDeviceInstall() { CreateFrameDrawDeviceHook = mPrevious; }
  TViewerDeviceInstall(const TViewerDeviceInstall&) = delete;
  TViewerDeviceInstall& operator=(const TViewerDeviceInstall&) = delete;

 private:
  TCreateFrameDrawDeviceHook mPrevious;
};

}  // namespace slm::test
