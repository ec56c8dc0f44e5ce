#include "media/playback/MediaStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "media/playback/CompositeAudio.h"
#include "media/tasks/kvConvertMonitor.h"
#include "media/video/SysVideoPreviewLoader.h"

namespace slm {

void StartMediaUnits() {
  StartProgramUnit("CompositeAudio", {"the composite sound hooks"}, [] { InstallCompositeAudio(); });
  StartProgramUnit("SysVideoPreviewLoader", {"the video preview loaders"}, [] { InstallPreviewLoaders(); });
  // The conversion monitor is made on first use; its thread is stopped before the program ends.
  StartProgramUnit("kvConvertMonitor", {}, [] {}, [] { FinalizeConvertMonitor(); });
}

}  // namespace slm
