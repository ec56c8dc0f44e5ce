#include "publish/startup/PublishStartup.h"

#include "foundation/app/kxUnitStartup.h"

namespace slm {

void StartPublishUnits() {
  // Each publishing unit that fills a hook of a lower library starts here, in link order.
}

}  // namespace slm
