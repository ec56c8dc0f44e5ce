/*
 * Passes the installers of the toolkit's units to StartProgramUnit one after another, each with
 * the unit's name and a list of labels.
 */
#include "toolkit/native/ToolkitStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/layout/kvSlmSelectionTheme.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace slm {

void StartToolkitUnits() {
  StartProgramUnit("ToolkitTextServices", {"the text services"}, [] { InstallToolkitTextServices(); });
  StartProgramUnit("NativeToolkitServices",
                   {"the form and control hooks", "CreateFrameDrawDeviceHook", "OffscreenDeviceCreator"},
                   [] { InstallNativeToolkit(); }, [] { FinalizeNativeToolkit(); });
  StartProgramUnit("ThemedControlServices", {"AllocFrameButton", "the themed painters"},
                   [] { InstallThemedControls(); });
  // No finaliser is passed because FinalizeNativeToolkit already calls FinalizeSlmSelectionTheme.
  StartProgramUnit("kvSlmSelectionTheme", {"the selection theme"}, [] { InstallSlmSelectionTheme(); });
}

}  // namespace slm
