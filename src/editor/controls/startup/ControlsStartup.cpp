#include "editor/controls/startup/ControlsStartup.h"

#include <string>

#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/dialogs/kvDialogHooks.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/controls/forms/winFormShadow.h"
#include "editor/controls/light/winLightControls.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "editor/controls/services/kxMultiTimer.h"
#include "editor/controls/services/winIconUtils.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/controls/vcl/vclFrameDrawDevice.h"
#include "editor/controls/vcl/vclSpeedTableRes.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/kxUnitStartup.h"
#include "toolkit/dialogs/vclMessageBox.h"
#include "toolkit/forms/vclForms.h"

namespace slm {

void StartEditorControlsUnits() {
  // The order is the units' link order; a unit of this library that comes later fills its hooks
  // at the place its comment names.
  StartProgramUnit("winIconUtils",
                   {"ExtensionIconLocation", "PathIconLocation", "FolderIconLocation", "PathIconLocationAndTip",
                    "FolderInfoText", "LoadIconImage"},
                   [] { InstallShellIcons(); });
  // Here: the frame-form dialog wrappers (the screen's vertical resolution for their layout).
  StartProgramUnit("kvDialogHooks", {"MissingFilesQuestionHook", "ErrorReportHook", "the file check message hook"},
                   [] { InstallDialogHooks(); }, [] { FinalizeDialogHooks(); });
  StartProgramUnit("vclFormServices", {"the host form factory", "the services' window handle hook"},
                   [] { InstallVclHostForms(); }, [] { FinalizeVclHostForms(); });
  StartProgramUnit("kvOptionsColorProp", {"AllocColorProp"}, [] { InstallOptionsColorProp(); });
  StartProgramUnit("kvOptionsMemoProps", {"AllocMultilineProp", "AllocMemoProp"}, [] { InstallOptionsMemoProps(); });
  // The option dialogs' tab lists draw these pictures; the image loaders are in by now.
  StartProgramUnit("kvFrameTabList", {}, [] { InstallFrameTabPictures(); }, [] { FinalizeFrameTabPictures(); });
  StartProgramUnit("kxMultiTimer", {}, {}, [] { kxmultitimer::FreeMultiTimer(); });
  StartProgramUnit(
      "ThreadExecuter", {},
      [] {
        // Each editor has its own destroyer (and its own command line below): nothing of them is
        // shared between processes.
        if (StartThreadExecuter()) LogWrite("ThreadExecuter: the thread destroyer is made");
      },
      [] { FinalizeThreadExecuter(); });
  StartProgramUnit(
      "kxCommandLine", {},
      [] {
        std::u16string line;
        for (const std::u16string& token : CommandLineTokens()) line += (line.empty() ? u"" : u" ") + token;
        ProcessCommands();
        LogWrite(u"kxCommandLine: the switches of " + line + u" are filed");
      },
      [] { FinalizeCommandLine(); });
  // Here: the publish button's pictures (released at the end), then the input box's captions.
  StartProgramUnit(
      "winFormShadow", {},
      [] {
        if (!winformshadow::LayeredShadowsAvailable())
          LogWrite("winFormShadow: no per-pixel alpha windows, shadows are off");
      },
      [] { winformshadow::FinalizeFormShadow(); });
  // The converter picture is loaded on first use and released at the end; the under-tab pieces are
  // read when drawn.
  StartProgramUnit("vclSpeedTableRes", {}, {}, [] { ReleaseSpeedTablePicture(); });
  StartProgramUnit("vclFrameDrawDevice", {"CreateFrameDrawDeviceHook"}, [] { InstallVclFrameDrawDevice(); },
                   [] { UninstallVclFrameDrawDevice(); });
  // The static text class of the light controls (the file dialog's preview label).
  StartProgramUnit("winLightControls", {"the STATIC window class"}, [] { light::InstallStaticWindowClass(); },
                   [] { light::RemoveStaticWindowClass(); });
  // Here: the message box forms' button metrics, before the forms themselves.
  StartProgramUnit("MessageBoxExUnit", {"the message box handler"}, [] { InstallMessageBoxForms(); },
                   [] { FinalizeMessageBoxForms(); });
}

}  // namespace slm
