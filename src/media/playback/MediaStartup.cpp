#include "media/playback/MediaStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "media/playback/CompositeAudio.h"
#include "media/video/SysVideoPreviewLoader.h"

namespace slm {

void StartMediaUnits() {
  StartProgramUnit("CompositeAudio", {"the composite sound hooks"}, [] { InstallCompositeAudio(); });
  StartProgramUnit("SysVideoPreviewLoader", {"the video preview loaders"}, [] { InstallPreviewLoaders(); });
}

}  // namespace slm
