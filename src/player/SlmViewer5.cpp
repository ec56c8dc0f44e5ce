// The player. It has no window yet: it reports its version and what it can do.
#include <cstdio>
#include <cstring>

#include "SlmVersion.h"
#include "document/sound/SlmAudioParser.h"
#include "foundation/core/kxExceptions.h"
#include "media/playback/CompositeAudio.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "slide/files/SlideImagingServices.h"
#include "toolkit/controls/ThemedControlServices.h"

int main(int argc, char** argv) {
  slm::InstallErrorHooks();
  slm::InstallThemedControls();
  slm::InstallCompositeAudio();
  slm::InstallShowAudioTracks();
  slm::InstallPreviewLoaders();
  slm::InstallSlideImagingServices();
  std::printf("SlmViewer5 %s\n", SLM_VERSION_TEXT);
  if (argc > 1 && (std::strcmp(argv[1], "-version") == 0 || std::strcmp(argv[1], "--version") == 0)) return 0;
  std::printf("This player has no window yet: it cannot open or play a show.\n");
  return 0;
}
