/*
 * Supplies the creator that asserts until another is installed, and the call that passes a change
 * to OnChange.
 */
#include "toolkit/system/kvTabletUtils.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {
TTabletModeMonitor* NoTabletModeMonitor() { SLM_FAIL("No tablet-mode monitor installed"); }
}  // namespace

TTabletModeMonitorCreator TabletModeMonitorCreator = NoTabletModeMonitor;

void TTabletModeMonitor::DoChange() {
  if (OnChange) OnChange(this);
}

}  // namespace slm
