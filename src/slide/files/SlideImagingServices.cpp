#include "slide/files/SlideImagingServices.h"

#include "slide/files/JpegExif.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "imaging/cache/RotationsLib2.h"
#include "slide/objects/SlmVideoObject.h"
#include "slide/objects/SlmViewPort.h"

namespace slm {

uint8_t SlideExifOrientation(const std::u16string& fileName) {
  TExif exif;
  exif.LoadFromFile(fileName);
  return exif.Orientation;
}

void InstallSlideImagingServices() {
  LinkRotationsUnit();
  ExifOrientationReader = SlideExifOrientation;
  InitFileAccessorUnit();
  InitSlmViewPortUnit();
  InitSlmVideoObjectUnit();
}

}  // namespace slm
