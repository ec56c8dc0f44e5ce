/*
 * Connects the slide library to hooks of the imaging and toolkit libraries. The installer stores
 * two function pointers and runs the start routines of other units; the shadow and orientation
 * functions do their work later, when a hook or another caller asks for them.
 */
#include "slide/files/SlideImagingServices.h"

#include "slide/files/JpegExif.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "imaging/cache/RotationsLib2.h"
#include "slide/objects/SlmVideoObject.h"
#include "slide/objects/SlmViewPort.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "slide/generated/DropShadow2.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm {

uint8_t SlideExifOrientation(const std::u16string& fileName) {
  TExif exif;
  exif.LoadFromFile(fileName);
  return exif.Orientation;
}

TDirectBitmap* SlidePopupShadow(TBitmap* source, double size) {
  if (!source || source->Width() <= 0 || source->Height() <= 0) return nullptr;
  TRef<TDropShadow> shadow = MakeRef<TDropShadow>();
  shadow->SetSize(size);
  shadow->MakeShadow(source);
  TSysBitmap* blurred = shadow->Result();
  if (!blurred || blurred->BytesPerPixel() != 1) return nullptr;
  auto out = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(blurred->Width(), blurred->Height(), FormatA8R8G8B8));
  for (int32_t y = 0; y < blurred->Height(); ++y) {
    const uint8_t* alpha = blurred->ScanLine(y);
    uint32_t* row = out->Row32(y);
    // The blurred value goes into the top byte and the colour stays 0, so 128 becomes 0x80000000,
    // a half-transparent black.
    for (int32_t x = 0; x < blurred->Width(); ++x) row[x] = static_cast<uint32_t>(alpha[x]) << 24;
  }
  // Detach hands the reference to the caller; until then the holder frees the bitmap on an early
  // exit.
  return out.Detach();
}

void InstallSlideImagingServices() {
  PopupShadowHook = &SlidePopupShadow;
  LinkRotationsUnit();
  ExifOrientationReader = SlideExifOrientation;
  InitFileAccessorUnit();
  InitSlmViewPortUnit();
  InitSlmVideoObjectUnit();
}

}  // namespace slm
