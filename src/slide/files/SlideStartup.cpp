/*
 * Registers the installation of the imaging services as a named unit of program start.
 */
#include "slide/files/SlideStartup.h"

#include "foundation/app/kxUnitStartup.h"
#include "slide/files/SlideImagingServices.h"

namespace slm {

void StartSlideUnits() {
  StartProgramUnit("SlideImagingServices", {"the slide imaging services"}, [] { InstallSlideImagingServices(); });
}

}  // namespace slm
