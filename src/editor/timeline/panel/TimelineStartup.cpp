#include "editor/timeline/panel/TimelineStartup.h"

#include "foundation/app/kxUnitStartup.h"

namespace slm {

void StartTimelineUnits() {
  // The slide list's renderer hook holds the thumbnail renderer from the start; timeline units
  // that fill hooks of lower libraries start here, in link order.
  StartProgramUnit("kvSlmSlideView", {"CreateSlideRendererHook"}, {});
}

}  // namespace slm
