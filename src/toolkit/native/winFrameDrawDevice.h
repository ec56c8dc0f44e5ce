// The draw device of a frame tree in a native window: TWinFrameDrawDevice keeps its device's
// rectangle in step with the control (moves of the control and of its ancestors, resizes) and
// reserves that rectangle as an output area of the window. TWinOffscreenDevice gives a renderer a
// hidden window. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/native/kvDrawDevice.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm {

class TDumbWindow;

namespace winFrameDrawDevice {
// The draw device of a native window.
class TWinDevice : public TDrawDevice {
 public:
  explicit TWinDevice(HWND window) : TDrawDevice(window) {}
  // The window is the foreground window.
  bool IsActive() override;

 protected:
  ~TWinDevice() override = default;
};
}  // namespace winFrameDrawDevice

// The rectangle of a window that a draw-device control reserves for its renderer's output, keyed
// by the control.
class TOutputArea {
 public:
  explicit TOutputArea(const void* owner) : mKey(reinterpret_cast<uintptr_t>(owner)) {}
  // The area at the rectangle of the window, or none there (rect null); a former window gives its
  // area up.
  void Show(HWND window, const TRect* rect, TArgbColor colour);
  void Release() { Show(nullptr, nullptr, 0); }
  HWND Window() const { return mWindow; }

 private:
  uintptr_t mKey;
  HWND mWindow = nullptr;
};

class TWinFrameDrawDevice : public TFrameDrawDevice {
 public:
  // Follows code 10 of its parent and of further ancestors up to (not including) a root.
  explicit TWinFrameDrawDevice(TDrawFrame* frame);
  // Frees the device and gives up the output area.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterMove() override;
  void AfterResize() override;
  void VisibleChanged() override;
  // Made on first call for the window of the tree's root.
  TDrawDevice* GetDevice() override;
  void SetScreenMode(bool screenMode) override;
  void UpdateBounds();

  TDrawDevice* Device() const { return mDevice; }

 protected:
  ~TWinFrameDrawDevice() override = default;

 private:
  HWND RootWindow();
  TDrawDevice* mDevice = nullptr;
  TOutputArea mArea{this};
};

// Installed in CreateFrameDrawDeviceHook: a TWinFrameDrawDevice when the tree's root is a native
// root control, else the hook it replaced.
TFrameDrawDevice* CreateWinFrameDrawDevice(TDrawFrame* frame, const std::string& name);

class TWinOffscreenDevice : public TOffscreenDevice {
 public:
  // A hidden window at (0, 0, 16, 16) is the device's window.
  TWinOffscreenDevice();
  void Dispose() override;
  // Nothing when unchanged or when a side is not above 0.
  void SetSize(int32_t width, int32_t height) override;

 protected:
  ~TWinOffscreenDevice() override = default;

 private:
  TDumbWindow* mDumb;
};

TOffscreenDevice* CreateWinOffscreenDevice();
// Fills the two hooks (idempotent).
void InstallWinFrameDrawDevices();

}  // namespace slm
