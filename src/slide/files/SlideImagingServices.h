// The services the slide subsystem gives the imaging library, installed into imaging's hooks:
// programs (and tests) call InstallSlideImagingServices once at start-up.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// Fills RotationsLib2's EXIF orientation reader with TExif and makes sure the rotation unit (and
// with it the stores' rotation callback) is linked. The path-macro expansion of the converted-image
// cache (ExpandPathModifiers) comes with the file accessor; until then it stays the identity.
void InstallSlideImagingServices();

// The orientation (EXIF tag 274) of a JPEG file, 0 when it has none.
uint8_t SlideExifOrientation(const std::u16string& fileName);

}  // namespace slm
