/*
 * Keeps a renderer's device and its reserved window area aligned with a control. Moves, resizes,
 * visibility changes and screen-mode changes all lead to UpdateBounds, which does nothing for the
 * device until GetDevice has made it. TOutputArea remembers which window holds the reservation, so
 * a change of window first clears the old one. The install function chains the control factory in
 * front of the earlier hook and also sets the creator of offscreen devices, which render against a
 * hidden window.
 */
#include "toolkit/native/winFrameDrawDevice.h"

#include "foundation/app/kxLog.h"
#include "foundation/core/kxSysUtils.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/native/winFrameControls.h"

namespace slm {

namespace p = platform;

namespace {
TCreateFrameDrawDeviceHook gPreviousDrawDeviceHook = nullptr;
bool gDrawDevicesInstalled = false;
}  // namespace

// Release comes through here with a null window: the former window loses its area and mWindow
// becomes null, so a second Release does nothing.
void TOutputArea::Show(HWND window, const TRect* rect, TArgbColor colour) {
  if (mWindow && mWindow != window) p::SetWindowOutputArea(mWindow, mKey, nullptr, 0);
  mWindow = window;
  if (window) p::SetWindowOutputArea(window, mKey, rect, colour);
}

// The null test matters because the foreground window can itself be null, which would otherwise
// match a device without a window.
bool winFrameDrawDevice::TWinDevice::IsActive() { return Window() != nullptr && p::GetForegroundWindow() == Window(); }

TWinFrameDrawDevice::TWinFrameDrawDevice(TDrawFrame* frame) : TFrameDrawDevice(frame) {
  // A moving ancestor shifts this control on screen without changing its own position, so the
  // ancestors have to be watched too. The direct parent is subscribed even if it is a root; the
  // loop stops before one.
  TFrameControl* ancestor = Parent();
  if (ancestor) {
    ancestor->Events()->AddHandler(kCtlAfterMove, this);
    for (ancestor = ancestor->Parent(); ancestor && !dynamic_cast<TRootControl*>(ancestor); ancestor = ancestor->Parent())
      ancestor->Events()->AddHandler(kCtlAfterMove, this);
  }
}

void TWinFrameDrawDevice::Dispose() {
  if (!mReleased) {
    // The area is keyed by this object's address, so it has to be gone before the memory can be
    // reused by another control.
    mArea.Release();
    FreeAndNil(mDevice);
  }
  TFrameDrawDevice::Dispose();
}

void TWinFrameDrawDevice::HandleEvent(TObject* sender, int32_t code, void* param) {
  TFrameDrawDevice::HandleEvent(sender, code, param);
  if (code == kCtlAfterMove) UpdateBounds();
}

void TWinFrameDrawDevice::AfterMove() {
  UpdateBounds();
  TFrameDrawDevice::AfterMove();
}

void TWinFrameDrawDevice::AfterResize() {
  UpdateBounds();
  TFrameDrawDevice::AfterResize();
}

void TWinFrameDrawDevice::VisibleChanged() {
  UpdateBounds();
  TFrameDrawDevice::VisibleChanged();
}

// Tries a root that belongs to a form first, then a root with its own window handle. The result is
// null when neither fits.
HWND TWinFrameDrawDevice::RootWindow() {
  auto* root = dynamic_cast<TWinRootControl*>(GetRootControl(this));
  if (root && root->Form()) return root->Form()->Handle();
  auto* other = dynamic_cast<TWinHandleRootControl*>(GetRootControl(this));
  return other ? other->WindowHandle() : nullptr;
}

TDrawDevice* TWinFrameDrawDevice::GetDevice() {
  if (!mDevice) {
    // Must be assigned before UpdateBounds, which returns early while there is no device.
    mDevice = New<winFrameDrawDevice::TWinDevice>(RootWindow());
    UpdateBounds();
  }
  return mDevice;
}

void TWinFrameDrawDevice::SetScreenMode(bool screenMode) {
  TFrameDrawDevice::SetScreenMode(screenMode);
  UpdateBounds();
}

// Works in screen coordinates and subtracts the origin of the device window's client area. Without
// a window, or when its origin can't be read, the top control's origin is used instead.
void TWinFrameDrawDevice::UpdateBounds() {
  TPoint own, top;
  ClientToScreen(0, 0, own);
  TFrameControl* topControl = TopControl();
  if (topControl) topControl->ClientToScreen(0, 0, top);
  if (!mDevice) return;
  // The device's window may be the top-level window above a child that hosts the controls: the
  // bounds are in that window's client area, not the host's.
  if (HWND window = mDevice->Window()) {
    TPoint origin{0, 0};
    if (p::ClientToScreen(window, origin)) top = origin;
  }
  // With the control at screen (150, 130), the client origin at (100, 100) and a size of 200 x 50,
  // this is (50, 30, 250, 80).
  const TRect rect{own.X - top.X, own.Y - top.Y, own.X - top.X + mWidth, own.Y - top.Y + mHeight};
  mDevice->SetBounds(rect, top, ScreenMode);
  GetLog()->Write(u"TWinFrameDrawDevice.UpdateBounds:= " + IntToStrW(top.X) + u", " + IntToStrW(top.Y) + u", " +
                  IntToStrW(mWidth) + u", " + IntToStrW(mHeight));
  // The area shows the control's colour until a renderer draws there.
  mArea.Show(mDevice->Window(), IsVisible() && mWidth > 0 && mHeight > 0 ? &rect : nullptr, Color);
}

TFrameDrawDevice* CreateWinFrameDrawDevice(TDrawFrame* frame, const std::string& name) {
  // The handler of the topmost frame decides; a null frame or another kind of root goes to the
  // earlier hook.
  TDrawFrame* top = frame;
  while (top && top->Parent()) top = top->Parent();
  if (top && dynamic_cast<TWinHandleRootControl*>(top->Handler())) {
    auto* device = New<TWinFrameDrawDevice>(frame);
    device->Name = name;
    return device;
  }
  return gPreviousDrawDeviceHook ? gPreviousDrawDeviceHook(frame, name) : nullptr;
}

TWinOffscreenDevice::TWinOffscreenDevice() : TOffscreenDevice(nullptr), mDumb(New<TDumbWindow>()) {
  // The base is constructed before mDumb exists, so it starts with a null window and gets the real
  // handle here.
  mDumb->SetBounds(TRect{0, 0, 16, 16});
  SetWindow(mDumb->Handle());
}

void TWinOffscreenDevice::Dispose() {
  FreeAndNil(mDumb);
  TOffscreenDevice::Dispose();
}

void TWinOffscreenDevice::SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  if (Bounds().Right - Bounds().Left == width && Bounds().Bottom - Bounds().Top == height) return;
  // The hidden window and the device bounds change together, so the size test above can rely on
  // the bounds alone.
  mDumb->SetBounds(TRect{0, 0, width, height});
  SetBounds(TRect{0, 0, width, height}, TPoint{}, false);
}

TOffscreenDevice* CreateWinOffscreenDevice() { return New<TWinOffscreenDevice>(); }

void InstallWinFrameDrawDevices() {
  // Installing twice would save CreateWinFrameDrawDevice as its own fallback, which would recurse
  // for a root that is not native.
  if (gDrawDevicesInstalled) return;
  gDrawDevicesInstalled = true;
  gPreviousDrawDeviceHook = CreateFrameDrawDeviceHook;
  CreateFrameDrawDeviceHook = &CreateWinFrameDrawDevice;
  OffscreenDeviceCreator = &CreateWinOffscreenDevice;
}

}  // namespace slm
