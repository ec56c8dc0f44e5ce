// The services the slide subsystem gives the imaging library, installed into imaging's hooks:
// programs (and tests) call InstallSlideImagingServices once at start-up.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

class TBitmap;
class TDirectBitmap;

// Fills RotationsLib2's EXIF orientation reader with TExif, makes sure the rotation unit (and with
// it the stores' rotation callback) is linked, and starts the file accessor unit: the process-wide
// accessor with imaging's rotation callback, and the converted-image cache's path-macro hook; and
// installs the view port and mask kinds of the slide objects; and gives the toolkit's popups their
// soft shadow (SlidePopupShadow).
void InstallSlideImagingServices();

// The popups' shadow: the source's alpha blurred by the drop shadow of that size, in black, larger
// by the drop shadow's margin on every side (the caller's reference); nil for an empty source.
TDirectBitmap* SlidePopupShadow(TBitmap* source, double size);

// The orientation (EXIF tag 274) of a JPEG file, 0 when it has none.
uint8_t SlideExifOrientation(const std::u16string& fileName);

}  // namespace slm
