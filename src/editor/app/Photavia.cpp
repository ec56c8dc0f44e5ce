// The editor. It has no window yet: it starts its libraries' units, reports its version and what it
// can do, and ends them again. "-log" writes the start-up and end on the error output.
#include <cstdio>
#include <cstring>

#include "SlmVersion.h"
#include "document/files/DocumentStartup.h"
#include "editor/controls/startup/ControlsStartup.h"
#include "editor/filebrowser/lists/FileBrowserStartup.h"
#include "editor/timeline/panel/TimelineStartup.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/kxUnitStartup.h"
#include "media/playback/MediaStartup.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "render/gl/RenderStartup.h"
#include "slide/files/SlideStartup.h"
#include "toolkit/native/ToolkitStartup.h"

namespace {

bool HasArgument(int argc, char** argv, const char* text) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], text) == 0) return true;
  return false;
}

// SDL's windows (X11, or the off-screen driver without a display), each top-level one with a GL
// drawable for the previews' output.
void StartWindowUnits() {
  slm::StartProgramUnit("SdlWindowHost", {"the event backend", "the native window host"}, [] {
    slm::platform::InstallSdlEventBackend();
    if (auto host = slm::platform::InstallSdlWindowHost()) host->OpenGLWindows = true;
  }, [] {
    slm::platform::RemoveSdlWindowHost();
    slm::platform::SetEventBackend(nullptr);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], "-version") == 0 || std::strcmp(argv[1], "--version") == 0)) {
    std::printf("Photavia %s\n", SLM_VERSION_TEXT);
    return 0;
  }
  // Read before the command-line unit starts, so that its start is logged too.
  if (HasArgument(argc, argv, "-log")) slm::SetLog(slm::New<slm::TStdLog>());
  // The libraries in link order; each starts its units in its own order.
  slm::StartFoundationUnits();
  StartWindowUnits();
  slm::StartToolkitUnits();
  slm::StartMediaUnits();
  slm::StartSlideUnits();
  slm::StartRenderUnits();
  slm::StartDocumentUnits();
  slm::StartEditorControlsUnits();
  slm::StartFileBrowserUnits();
  slm::StartTimelineUnits();
  std::printf("Photavia %s\n", SLM_VERSION_TEXT);
  std::printf("This editor has no window yet: it cannot open, edit or publish a project.\n");
  std::fflush(stdout);
  slm::EndProgramUnits();
  return 0;
}
