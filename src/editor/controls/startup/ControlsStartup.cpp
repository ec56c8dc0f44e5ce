#include "editor/controls/startup/ControlsStartup.h"

#include <string>

#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/dialogs/kvDialogHooks.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/controls/forms/winFormShadow.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "editor/controls/services/kxMultiTimer.h"
#include "editor/controls/services/winIconUtils.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/kxUnitStartup.h"
#include "toolkit/dialogs/vclMessageBox.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

void StartEditorControlsUnits() {
  StartProgramUnit("winIconUtils",
            {"ExtensionIconLocation", "PathIconLocation", "FolderIconLocation", "PathIconLocationAndTip",
             "FolderInfoText", "LoadIconImage"},
            [] { InstallShellIcons(); });
  StartProgramUnit("kvDialogHooks", {"MissingFilesQuestionHook", "ErrorReportHook", "the file check message hook"},
            [] { InstallDialogHooks(); }, [] { FinalizeDialogHooks(); });
  StartProgramUnit("vclFormServices", {"the host form factory", "the services' window handle hook"},
            [] { InstallVclHostForms(); }, [] { FinalizeVclHostForms(); });
  StartProgramUnit("kvOptionsColorProp", {"AllocColorProp"}, [] { InstallOptionsColorProp(); });
  StartProgramUnit("kvOptionsMemoProps", {"AllocMultilineProp", "AllocMemoProp"}, [] { InstallOptionsMemoProps(); });
  StartProgramUnit("kxMultiTimer", {}, {}, [] { kxmultitimer::FreeMultiTimer(); });
  StartProgramUnit("ThreadExecuter", {}, [] {
    // Each editor has its own destroyer (and its own command line below): nothing of them is
    // shared between processes.
    if (StartThreadExecuter()) LogWrite("ThreadExecuter: the thread destroyer is made");
  }, [] { FinalizeThreadExecuter(); });
  StartProgramUnit("kxCommandLine", {}, [] {
    std::u16string line;
    for (const std::u16string& token : CommandLineTokens()) line += (line.empty() ? u"" : u" ") + token;
    ProcessCommands();
    LogWrite(u"kxCommandLine: the switches of " + line + u" are filed");
  }, [] { FinalizeCommandLine(); });
  StartProgramUnit("winFormShadow", {}, [] {
    if (!winformshadow::LayeredShadowsAvailable()) LogWrite("winFormShadow: no per-pixel alpha windows, shadows are off");
  }, [] { winformshadow::FinalizeFormShadow(); });
  StartProgramUnit("vclFrameDrawDevice", {"CreateFrameDrawDeviceHook"}, [] { InstallVclFrameDrawDevice(); },
            [] { UninstallVclFrameDrawDevice(); });
  // Editor-control units of their own that fill hooks start here, in link order.
  StartProgramUnit("MessageBoxExUnit", {"the message box handler"}, [] { InstallMessageBoxForms(); },
            [] { FinalizeMessageBoxForms(); });
}

}  // namespace slm
