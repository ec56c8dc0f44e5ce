// TFrameDrawDevice: a frame control that reserves its rectangle of the window for a renderer's
// output. Until a renderer draws there, the area shows the control's colour.
#pragma once
#include <cstdint>
#include <string>

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TDrawDevice;

class TFrameDrawDevice : public TFrameControl {
 public:
  explicit TFrameDrawDevice(TDrawFrame* frame) : TFrameControl(frame) {}
  // Code 11; then a left press while nothing is captured is a click (code 13).
  void MouseEvent(TMouseData* mouse) override;
  virtual TDrawDevice* GetDevice() = 0;
  virtual void SetScreenMode(bool screenMode) { ScreenMode = screenMode; }

  bool ScreenMode = false;
  // What the output area shows until a renderer draws into it (opaque black at first).
  TArgbColor Color = 0xFF000000u;

 protected:
  ~TFrameDrawDevice() override = default;
};

// The factory of draw-device controls (nil until the native unit fills it).
using TCreateFrameDrawDeviceHook = TFrameDrawDevice* (*)(TDrawFrame* frame, const std::string& name);
extern TCreateFrameDrawDeviceHook CreateFrameDrawDeviceHook;

}  // namespace slm
