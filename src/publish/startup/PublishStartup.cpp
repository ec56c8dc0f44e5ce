#include "publish/startup/PublishStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "publish/preview/FullPreview.h"

namespace slm {

void StartPublishUnits() {
  // Each publishing unit that fills a hook of a lower library starts here, in link order.
  StartProgramUnit("FullPreview", {"the full preview's commands"}, [] { InstallFullPreview(); }, [] {});
}

}  // namespace slm
