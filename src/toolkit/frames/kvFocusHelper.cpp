/*
 * Looks up the focus helper in a root's tag list and creates it on the first request, so later
 * calls for the same root share it.
 */
#include "toolkit/frames/kvFocusHelper.h"

#include "foundation/core/kvLists.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {

TFocusHelper::TFocusHelper(TRootControl* root) : TEvents(root, 16) {}

TFocusHelper* FindFocusHelper(TFrameControl* control) {
  TRootControl* root = GetRootControl(control);
  if (!root) return nullptr;
  if (auto* found = root->FindTag<TFocusHelper>()) return found;
  auto* helper = New<TFocusHelper>(root);
  root->TagList()->Add(helper);
  return helper;
}

TFocusHelperHook FocusHelperHook = &FindFocusHelper;

}  // namespace slm
