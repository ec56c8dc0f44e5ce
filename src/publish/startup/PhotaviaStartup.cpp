#include "publish/startup/PhotaviaStartup.h"

#include "document/files/DocumentStartup.h"
#include "editor/controls/startup/ControlsStartup.h"
#include "editor/filebrowser/lists/FileBrowserStartup.h"
#include "editor/styles/dialogs/StylesStartup.h"
#include "editor/timeline/panel/TimelineStartup.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/kxUnitStartup.h"
#include "foundation/locale/kvLocal.h"
#include "media/playback/MediaStartup.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "publish/startup/PublishStartup.h"
#include "render/gl/RenderStartup.h"
#include "slide/files/SlideStartup.h"
#include "toolkit/native/ToolkitStartup.h"

namespace slm {

namespace {

// SDL's windows (X11, or the off-screen driver without a display), each top-level one with a GL
// drawable for the previews' output.
void StartPhotaviaWindowUnits() {
  StartProgramUnit("SdlWindowHost", {"the event backend", "the native window host"}, [] {
    platform::InstallSdlEventBackend();
    if (auto host = platform::InstallSdlWindowHost()) host->OpenGLWindows = true;
  }, [] {
    platform::RemoveSdlWindowHost();
    platform::SetEventBackend(nullptr);
  });
}

}  // namespace

void StartPhotaviaProgram() {
  // The dates of the interface follow the user's locale.
  ApplySystemLocaleFormats();
  // Set before the units start, so that their starts are logged too ("-log" is still accepted).
  SetLog(New<TStdLog>());
  // The libraries in link order; each starts its units in its own order.
  StartFoundationUnits();
  StartPhotaviaWindowUnits();
  StartToolkitUnits();
  StartMediaUnits();
  StartSlideUnits();
  StartRenderUnits();
  StartDocumentUnits();
  StartEditorControlsUnits();
  StartFileBrowserUnits();
  StartTimelineUnits();
  StartStylesUnits();
  StartPublishUnits();
}

}  // namespace slm
