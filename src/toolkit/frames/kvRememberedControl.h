// TRememberedControl<T>: a control kept from one window message to a later one (the pressed, hot,
// dragged, focused or current one). A rebuild between the two may free that control; the holder
// follows the control's destroy event (kCtlDestroying) and forgets it then, so Get answers nil
// instead of a freed control. It takes no reference: one would keep a destroyed row in its
// parent's tree. A control whose destruction has begun is never taken. Main thread only.
#pragma once

#include "toolkit/frames/kvFrameControls.h"

namespace slm {

class TControlWatch;

// The untyped core of TRememberedControl.
class TRememberedControlBase {
 public:
  TRememberedControlBase() = default;
  TRememberedControlBase(const TRememberedControlBase&) = delete;
  TRememberedControlBase& operator=(const TRememberedControlBase&) = delete;
  // Stops following the control.
  ~TRememberedControlBase();

 protected:
  // Remembers the control (nil forgets); a control being destroyed or released gives nil.
  void SetControl(TFrameControl* control);
  TFrameControl* Control() const;

 private:
  TControlWatch* mWatch = nullptr;
};

template <class T>
class TRememberedControl : public TRememberedControlBase {
 public:
  TRememberedControl() = default;
  TRememberedControl& operator=(T* control) {
    SetControl(control);
    return *this;
  }
  // The remembered control, or nil once it was destroyed.
  T* Get() const { return static_cast<T*>(Control()); }
  void Set(T* control) { SetControl(control); }
  void Reset() { SetControl(nullptr); }
  T* operator->() const { return Get(); }
  operator T*() const { return Get(); }
};

}  // namespace slm
