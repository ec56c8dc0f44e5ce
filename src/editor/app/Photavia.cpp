// The editor. It has no window yet: it reports its version and what it can do.
#include <cstdio>
#include <cstring>

#include "SlmVersion.h"
#include "document/files/ObjectUtils.h"
#include "document/options/SlmImportSettings.h"
#include "document/preview/SlmProjectUtils.h"
#include "document/sound/SlmAudioParser.h"
#include "editor/controls/colours/kvOptionsColorProp.h"
#include "editor/controls/dialogs/kvDialogHooks.h"
#include "editor/controls/edits/kvOptionsMemoProps.h"
#include "editor/controls/services/winIconUtils.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/streams/kvTempManager.h"
#include "media/playback/CompositeAudio.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"
#include "toolkit/controls/ThemedControlServices.h"

int main(int argc, char** argv) {
  slm::InstallErrorHooks();
  // Temporary folders and files of earlier runs that were killed go first.
  slm::SweepTemporaryFiles();
  slm::InstallThemedControls();
  slm::InstallCompositeAudio();
  slm::InstallShowAudioTracks();
  slm::InstallShowTextKeys();
  slm::InstallSettingsImporter();
  slm::InstallPreviewLoaders();
  slm::InstallSlideImagingServices();
  // The slide list's thumbnails are drawn off screen by the show's renderer.
  slm::InstallRenderServices();
  slm::InstallDialogHooks();
  slm::InstallDialogFilters();
  slm::InstallShellIcons();
  slm::InstallOptionsColorProp();
  slm::InstallOptionsMemoProps();
  // Before any list exists: every styles object then makes the editor's list look.
  slm::InstallMyListTheme();
  std::printf("Photavia %s\n", SLM_VERSION_TEXT);
  if (argc > 1 && (std::strcmp(argv[1], "-version") == 0 || std::strcmp(argv[1], "--version") == 0)) return 0;
  std::printf("This editor has no window yet: it cannot open, edit or publish a project.\n");
  return 0;
}
