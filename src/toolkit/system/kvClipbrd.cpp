/*
 * Holds the process-wide clipboard pointer and puts a bitmap on the clipboard by turning it into
 * an image for SetImage.
 */
#include "toolkit/system/kvClipbrd.h"

#include "imaging/pixels/kvImage.h"

namespace slm {

namespace {
TClipbrd* gClipbrd = nullptr;
}  // namespace

TClipbrd* Clipbrd() { return gClipbrd; }

void SetClipbrd(TClipbrd* clipboard) { gClipbrd = clipboard; }

void TClipbrd::Dispose() {
  // Disposing of a clipboard that was already replaced leaves its successor installed.
  if (gClipbrd == this) gClipbrd = nullptr;
  TRefObject::Dispose();
}

bool TClipbrd::SetBitmap(TBitmap* bitmap, const std::u16string& name) {
  if (!bitmap || !ImageFromBitmap) return false;
  TImage* image = ImageFromBitmap(bitmap, false, name);
  if (!image) return false;
  bool result = false;
  try {
    result = SetImage(image);
  } catch (...) {
    image->Release();
    throw;
  }
  image->Release();
  return result;
}

}  // namespace slm
