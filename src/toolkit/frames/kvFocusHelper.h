// TFocusHelper: the per-root object that tells controls whether keyboard cues (focus rectangles)
// are shown; kept in the root's tag list. Controls that draw focus marks subscribe to code 1 and
// repaint. The native layer installs its own kind through FocusHelperHook.
#pragma once
#include "foundation/app/kvEvents.h"

namespace slm {

class TFrameControl;
class TRootControl;

// Fired when the cues' visibility may have changed.
constexpr int32_t kFocusCuesChanged = 1;

class TFocusHelper : public TEvents {
 public:
  // The sender is the root (16 buckets).
  explicit TFocusHelper(TRootControl* root);
  virtual bool CuesVisible() { return true; }

 protected:
  ~TFocusHelper() override = default;
};

// The focus helper of the control's root: found in its tag list, else created and added; nil
// without a root.
TFocusHelper* FindFocusHelper(TFrameControl* control);
using TFocusHelperHook = TFocusHelper* (*)(TFrameControl* control);
extern TFocusHelperHook FocusHelperHook;

}  // namespace slm
