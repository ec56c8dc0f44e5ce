#include "publish/startup/PublishStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "publish/commands/PublishProgram.h"
#include "publish/preview/FullPreview.h"
#include "publish/preview/vclSlmPreview.h"
#include "publish/welcome/UnitWelcome.h"

namespace slm {

void StartPublishUnits() {
  // Each publishing unit that fills a hook of a lower library starts here, in link order.
  StartProgramUnit("PublishProgram", {"the program, screen saver, zip and Mac publishing commands"},
                   [] { InstallPublishProgramCommands(); });
  StartProgramUnit("FullPreview", {"the full preview's commands"}, [] { InstallFullPreview(); }, [] {});
  StartProgramUnit("vclSlmPreview", {"the slide preview and picture view"}, [] { InstallPreviewWindows(); }, [] {});
  StartProgramUnit("UnitWelcome", {"the welcome window and About dialog"}, [] { InstallHelpWindows(); }, [] {});
}

}  // namespace slm
