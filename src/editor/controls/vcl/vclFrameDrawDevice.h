// The draw device of a frame tree that a host box (TVirtDrawBox) carries inside a form: the device's
// window is the form's (the one with the OpenGL drawable), its region the control's rectangle in the
// form's client area. The region follows the control's own moves and resizes, the moves of its
// ancestors (a splitter carrying a preview pane), the box's moves and a new window of the box. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/native/winFrameDrawDevice.h"

namespace slm {

class TVirtDrawBox;

// The window device of a box's form: besides the form's window (the device's window) it knows the
// box's window and tells its owner what happens to it.
class TSysDeviceEx2 : public winFrameDrawDevice::TWinDevice {
 public:
  explicit TSysDeviceEx2(HWND formWindow) : TWinDevice(formWindow) {}
  // The form's window is the device's window; null while the box is in no form.
  HWND FormWindow() const { return Window(); }
  void SetFormWindow(HWND window) { SetWindow(window); }
  // Calls OnNotify with the owner, when both are set.
  void Notify();
  // The mouse over the output belongs to the box's controls.
  HWND InputWindow() const override { return BoxWindow ? BoxWindow : Window(); }

  HWND BoxWindow = nullptr;
  TDeviceEvent OnNotify;
  TObject* Owner = nullptr;

 protected:
  ~TSysDeviceEx2() override = default;
};

class TVclFrameDrawDevice : public TFrameDrawDevice {
 public:
  // The box must be given (assertion). Follows the box's new windows and places (a window
  // splitter moving the box) and the moves of the parent and of further ancestors up to (not
  // including) a root.
  TVclFrameDrawDevice(TDrawFrame* frame, TVirtDrawBox* box);
  // Frees the device and gives up the output area.
  void Dispose() override;
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  void AfterMove() override;
  void AfterResize() override;
  void VisibleChanged() override;
  // Made on first call for the box's form; null (and tried again next time) while the box is in
  // no form.
  TDrawDevice* GetDevice() override;
  void SetScreenMode(bool screenMode) override;
  // The region: the control's top-left corner in the form's client area and its size.
  void UpdateBounds();

  TSysDeviceEx2* Device() const { return mDevice; }
  TVirtDrawBox* Box() const { return mBox; }
  // What the device reports, with this control as sender.
  TDeviceEvent OnDeviceEvent;

 protected:
  ~TVclFrameDrawDevice() override = default;

 private:
  // The top-level window holding the box's window; null without one.
  HWND FormWindow() const;

  TVirtDrawBox* mBox;
  TSysDeviceEx2* mDevice = nullptr;
  TOutputArea mArea;
};

// Put in front of CreateFrameDrawDeviceHook: a TVclFrameDrawDevice when the tree's root is a host
// box's root control, else what the creator before it makes.
TFrameDrawDevice* CreateVclFrameDrawDevice(TDrawFrame* frame, const std::string& name);
// Installs the creator in front of the current one (once); the uninstaller puts that one back.
void InstallVclFrameDrawDevice();
void UninstallVclFrameDrawDevice();

}  // namespace slm
