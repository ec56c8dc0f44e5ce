/*
 * Registers the style media hooks as a program unit: its start function installs the frame sources
 * and then the hooks that tell picture and video files and their sizes, and its end function sets
 * the same four hooks back to null.
 */
#include "editor/styles/startup/StylesStartup.h"

#include "editor/styles/templates/kvTemplates.h"
#include "foundation/app/kxUnitStartup.h"
#include "media/video/FFMpegVideoSource.h"

namespace slm {

void StartStylesUnits() {
  // The frame sources give the videos' sizes; installing them again does nothing.
  StartProgramUnit("kvTemplates",
                   {"StyleImageFileHook", "StyleVideoFileHook", "StylePictureSizeHook", "StyleVideoSizeHook"},
                   [] {
                     InstallFrameSources();
                     InstallStyleMediaHooks();
                   },
                   [] {
                     StyleImageFileHook = nullptr;
                     StyleVideoFileHook = nullptr;
                     StylePictureSizeHook = nullptr;
                     StyleVideoSizeHook = nullptr;
                   });
}

}  // namespace slm
