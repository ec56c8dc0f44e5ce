// The editor: starts its libraries' units, then the program block chooses the process's mode from
// the command line (the main window unless a switch asks for another) and runs it; the units end
// when the mode is done, under the exit watchdog. The log goes to the error output.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "SlmVersion.h"
#include "document/files/DocumentStartup.h"
#include "editor/app/program/SlmProgramBlock.h"
#include "editor/app/program/SlmProgramModes.h"
#include "editor/controls/startup/ControlsStartup.h"
#include "editor/filebrowser/lists/FileBrowserStartup.h"
#include "editor/styles/dialogs/StylesStartup.h"
#include "editor/timeline/panel/TimelineStartup.h"
#include "foundation/app/kxCommandLine.h"
#include "foundation/app/kxLog.h"
#include "foundation/app/kxUnitStartup.h"
#include "foundation/locale/kvLocal.h"
#include "media/playback/MediaStartup.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "publish/startup/PublishStartup.h"
#include "publish/video/SlmEncoderString.h"
#include "render/gl/RenderStartup.h"
#include "slide/files/SlideStartup.h"
#include "toolkit/native/ToolkitStartup.h"

namespace {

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
  // The dates of the interface follow the user's locale.
  slm::ApplySystemLocaleFormats();
  // Set before the units start, so that their starts are logged too ("-log" is still accepted).
  slm::SetLog(slm::New<slm::TStdLog>());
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
  slm::StartStylesUnits();
  slm::StartPublishUnits();
  const std::vector<std::u16string>& tokens = slm::CommandLineTokens();
  // A caller that got the encoder string wrong learns it here, not from a box nobody sees.
  if (const slm::TProgramModeChoice choice = slm::ChooseProgramMode(tokens); choice.Mode == slm::TProgramMode::Encoder) {
    if (const std::string problem = slm::EncoderStringProblem(tokens.size() > 2, choice.Argument); !problem.empty()) {
      std::fprintf(stderr, "Photavia: %s\n", problem.c_str());
      std::fflush(stderr);
      slm::EndProgramBlock(slm::TProgramBlockEnd::Plain);
      return 2;
    }
  }
  const slm::TProgramBlockEnd end = slm::RunProgramBlock(tokens);
  return slm::EndProgramBlock(end);
}
