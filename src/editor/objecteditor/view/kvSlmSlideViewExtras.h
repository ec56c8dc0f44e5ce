// The controls drawn over the 3D slide view, tied to the view: the overlay takes the view's mouse
// first (whatever no overlay control takes goes on to the editor's callback), asks the view for a
// redraw when a control changed, and paints its controls into the view's screen at the end of each
// view frame. Main thread only.
#pragma once
#include <cstdint>
#include <functional>

#include "editor/objecteditor/view/kvSlmSlideView3D.h"

namespace slm {

class T3DRootControl;
class TDrawFrame;
class TFormServices;
class TMouseData;

class TSlmSlideViewExtras : public TSlideViewOverlay {
 public:
  // Registers as the view's overlay (the view holds a reference), follows the view and its
  // draw-device control, and makes the root control of the overlay's controls.
  explicit TSlmSlideViewExtras(TSlideView3D* view);
  // Leaves the view, frees the controls.
  void Dispose() override;
  // The view going (code 0); the device control's mouse (11) and mouse leaving (12).
  void HandleEvent(TObject* sender, int32_t code, void* param) override;
  // A control changed since the last paint.
  bool IsBusy() override;
  // Paints the controls over the whole device when full or changed.
  void Paint(TDeviceDrawer* drawer, bool full) override;

  void RequestRedraw();
  // A new frame on top of the overlay's others; build a control on it.
  TDrawFrame* NewOverlayFrame();

  TSlideView3D* View = nullptr;   // not held; nil once the view went
  T3DRootControl* Root = nullptr;  // owned
  // Mouse records no overlay control took, in the device control's (the view's) coordinates.
  std::function<void(TMouseData* mouse)> OnMouse;
  TFormServices* Services = nullptr;  // not held

 protected:
  ~TSlmSlideViewExtras() override = default;

 private:
  TFrameControl* DeviceControl() const;
};

// The view's overlay when it is one of these; nil otherwise.
TSlmSlideViewExtras* GetSlideViewExtras(TSlideView3D* view);

}  // namespace slm
