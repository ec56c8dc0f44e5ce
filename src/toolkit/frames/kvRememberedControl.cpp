/*
 * Holds a control pointer through a small watch object that subscribes to the control's destroy
 * event; the holder creates it at the first non-null assignment and reuses it.
 */
#include "toolkit/frames/kvRememberedControl.h"

#include "foundation/core/SysObj2.h"

namespace slm {

// Follows one control's destroy event for its holder.
class TControlWatch : public TEventHandler {
 public:
  TFrameControl* Control = nullptr;

  void Follow(TFrameControl* control) {
    if (control == Control) return;
    // Comes before the refusal below, so assigning a dying control still drops the previous one.
    Forget();
    if (!control || control->Released() || control->Destroying()) return;
    control->Events()->AddHandler(kCtlDestroying, this);
    Control = control;
  }

  void Forget() {
    TFrameControl* control = Control;
    // Cleared before detaching, so a re-entrant call finds nothing left to detach.
    Control = nullptr;
    if (control) control->Events()->DetachHandler(this);
  }

  void HandleEvent(TObject* sender, int32_t code, void* param) override {
    if (code == kCtlDestroying && Control && sender == Control) Forget();
    TEventHandler::HandleEvent(sender, code, param);
  }

 protected:
  ~TControlWatch() override = default;
};

TRememberedControlBase::~TRememberedControlBase() {
  if (!mWatch) return;
  mWatch->Forget();
  mWatch->FreeInDestructor();
}

void TRememberedControlBase::SetControl(TFrameControl* control) {
  if (!mWatch) {
    if (!control) return;
    mWatch = New<TControlWatch>();
  }
  mWatch->Follow(control);
}

TFrameControl* TRememberedControlBase::Control() const { return mWatch ? mWatch->Control : nullptr; }

}  // namespace slm
