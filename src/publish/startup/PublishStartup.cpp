#include "publish/startup/PublishStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "publish/commands/PublishProgram.h"

namespace slm {

void StartPublishUnits() {
  // Each publishing unit that fills a hook of a lower library starts here, in link order.
  StartProgramUnit("PublishProgram", {"the program, screen saver, zip and Mac publishing commands"},
                   [] { InstallPublishProgramCommands(); });
}

}  // namespace slm
