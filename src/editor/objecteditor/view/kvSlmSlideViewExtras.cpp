/*
 * Links a tree of overlay controls to one 3D slide view through events and hooks. Mouse records
 * arrive from the view's device control, go through the root control first and reach the callback
 * only when no frame has the mouse; a dirty root then asks the view to redraw, and the paint
 * clears that flag. The view pointer and the root are both dropped once the view is destroyed, so
 * the code after that point tests them for null.
 */
#include "editor/objecteditor/view/kvSlmSlideViewExtras.h"

#include "editor/objecteditor/view/kv3DDrawSurface.h"
#include "editor/objecteditor/view/kv3DFrames.h"
#include "render/drawer/DrawManager3D2.h"
#include "toolkit/native/kvFrameDrawDevice.h"

namespace slm {

TSlmSlideViewExtras::TSlmSlideViewExtras(TSlideView3D* view) : View(view) {
  Root = New<T3DRootControl>(nullptr, false);
  Root->RefreshHook = [this] { RequestRedraw(); };
  if (View == nullptr) return;
  Root->CoordinateHook = [this](int32_t x, int32_t y, TPoint& point) {
    if (View) View->ClientToScreen(x, y, point);
    else point = TPoint{x, y};
  };
  View->SetOverlay(this);
  View->Events()->AddHandlers({kCtlDestroying, kCtlAfterResize}, this);
  if (TFrameControl* device = DeviceControl()) device->Events()->AddHandlers({kCtlMouse, kCtlMouseLeave}, this);
}

TFrameControl* TSlmSlideViewExtras::DeviceControl() const {
  return View != nullptr ? static_cast<TFrameControl*>(View->DeviceControl) : nullptr;
}

TSlmSlideViewExtras* GetSlideViewExtras(TSlideView3D* view) {
  return view != nullptr ? dynamic_cast<TSlmSlideViewExtras*>(view->Overlay) : nullptr;
}

void TSlmSlideViewExtras::Dispose() {
  if (View) {
    if (TFrameControl* device = DeviceControl()) device->Events()->DetachHandler(this);
    // Both registrations are undone while the view pointer is still set, because the device
    // control is reached through it.
    View->Events()->DetachHandler(this);
    // The view's reference is gone by now; it must not keep the pointer either.
    if (View->Overlay == this) View->Overlay = nullptr;
    View = nullptr;
  }
  if (Root) {
    Root->Free();
    Root = nullptr;
  }
  TSlideViewOverlay::Dispose();
}

void TSlmSlideViewExtras::RequestRedraw() {
  if (View) View->Redraw(false);
}

TDrawFrame* TSlmSlideViewExtras::NewOverlayFrame() { return Root != nullptr ? Root->CreateChildFrame() : nullptr; }

bool TSlmSlideViewExtras::IsBusy() { return Root != nullptr && Root->Dirty != 0; }

void TSlmSlideViewExtras::HandleEvent(TObject* sender, int32_t code, void* param) {
  // The sender's own destruction ends the link here: handlers come off first, then the root goes,
  // and a later Dispose finds both pointers null and skips them.
  if (View != nullptr && sender == View && code == kCtlDestroying) {
    if (TFrameControl* device = DeviceControl()) device->Events()->DetachHandler(this);
    View->Events()->DetachHandler(this);
    View = nullptr;
    if (Root) {
      Root->Free();
      Root = nullptr;
    }
    return;
  }
  TFrameControl* device = DeviceControl();
  if (device != nullptr && sender == device && Root != nullptr && View != nullptr) {
    if (code == kCtlMouse) {
      auto* mouse = static_cast<TMouseData*>(param);
      // A control or the callback may dispose of this object or make the view go. The shared
      // reference keeps the members readable until the end, and the local view pointer lets the
      // lock be undone even after View became null.
      TRef<TSlmSlideViewExtras> hold = TRef<TSlmSlideViewExtras>::Share(this);
      TSlideView3D* view = View;
      view->AdjustLock(1);
      try {
        Root->DispatchMouse(mouse);
        // Root is tested again after each call out, since handling the record may have freed it.
        if (Root != nullptr && Root->MouseFrame == nullptr && OnMouse) OnMouse(mouse);
        if (Root != nullptr && Root->Dirty && View != nullptr) View->Redraw(false);
      } catch (...) {
        view->Unlock();
        throw;
      }
      view->Unlock();
      return;
    }
    if (code == kCtlMouseLeave) {
      Root->MouseLeft();
      if (Root->Dirty) View->Redraw(false);
      return;
    }
  }
  TSlideViewOverlay::HandleEvent(sender, code, param);
}

void TSlmSlideViewExtras::Paint(TDeviceDrawer* drawer, bool full) {
  auto* drawer3D = dynamic_cast<T3DDrawer*>(drawer);
  T3DScreen* screen = drawer3D != nullptr ? drawer3D->Screen() : nullptr;
  TFrameControl* device = DeviceControl();
  if (screen == nullptr || device == nullptr || Root == nullptr) return;
  // The surface takes the drawer's screen at the first paint (and a new one should it change, so
  // that it never draws on a screen that went away).
  if (Root->Surface->Screen() != screen) Root->Surface->SetScreen(screen, false);
  // A partial paint with nothing changed draws nothing; otherwise the whole device area is
  // painted.
  if (full || Root->Dirty) Root->PaintTo(TRect{0, 0, device->Width(), device->Height()});
  Root->Dirty = 0;
}

}  // namespace slm
