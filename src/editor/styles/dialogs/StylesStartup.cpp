/*
 * Registers the slide styles unit and then starts the user effects unit. The first unit's start
 * step sets the media hooks and the version limit, and its end step takes the hooks away again.
 */
#include "editor/styles/dialogs/StylesStartup.h"

#include "editor/styles/dialogs/vclSLMStyleDlg.h"
#include "editor/styles/effects/slmUserEffects.h"
#include "editor/styles/storage/kvSLMStyleStorage.h"
#include "editor/styles/templates/kvTemplates.h"
#include "foundation/app/kxUnitStartup.h"

namespace slm {

void StartStylesUnits() {
  StartProgramUnit(
      "vclSLMStyleDlg", {"StyleImageFileHook", "StyleVideoFileHook", "StylePictureSizeHook", "StyleVideoSizeHook"},
      [] {
        InstallStyleMediaHooks();
        // Styles of a later format are skipped by every storage.
        SupportedStyleVersion = kSupportedStyleVersion;
      },
      [] {
        // Comes first, so the hooks are still set while the dialog is disposed.
        FreeStyleDialog();
        StyleImageFileHook = nullptr;
        StyleVideoFileHook = nullptr;
        StylePictureSizeHook = nullptr;
        StyleVideoSizeHook = nullptr;
      });
  StartUserEffectsUnit();
}

}  // namespace slm
