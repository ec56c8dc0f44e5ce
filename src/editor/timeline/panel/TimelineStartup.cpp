#include "editor/timeline/panel/TimelineStartup.h"

#include "editor/timeline/forms/SlmChooseEditorFrame.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/TimelineToolbar.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kxUnitStartup.h"

namespace slm {

void StartTimelineUnits() {
  // The slide list's renderer hook holds the thumbnail renderer from the start; timeline units
  // that fill hooks of lower libraries start here, in link order.
  StartProgramUnit("kvSlmSlideView", {"CreateSlideRendererHook"}, {});
  // Every timeline's clips draw their wave forms from one store over the per-user wave cache.
  StartProgramUnit("kvSlmTimeline", {"the shared wave store"}, [] { InstallTimelineWaveStore(); },
                   [] { FinalizeTimelineWaveStore(); });
  // The mode cycling of the slide panel is read from the command line once.
  StartProgramUnit("NewSlidePanel", {"the -tableview switch"}, [] { ReadTableViewSwitch(); });
  static TCreateTimelineToolbarHook previousToolbar = nullptr;
  StartProgramUnit("TimelineToolbar", {"CreateTimelineToolbarHook"}, [] { previousToolbar = InstallTimelineToolbar(); },
                   [] { CreateTimelineToolbarHook = previousToolbar; });
  // The editor choice browses for a program with the open-file dialog of the file browser.
  static TChooseProgramFileHook previousChooser = nullptr;
  StartProgramUnit("SlmChooseEditorFrame", {"ChooseProgramFileHook"},
                   [] { previousChooser = InstallProgramFileChooser(); },
                   [] { ChooseProgramFileHook = previousChooser; });
}

}  // namespace slm
