// The player's JPEG loader on arbitrary bytes: the loader function with levels decoded at 1/8 and
// 1/1, and the picture object's header reading and grey-palette decode. Declining, EJPEG and the
// decode error of a missing level are the only failures expected; anything else is a finding.
// Links: slm_player
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "foundation/streams/kvStream.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysImage.h"
#include "player/jpeg/winJpeg.h"
#include "player/jpeg/winJpegLoader.h"

using namespace slm;
using fuzz::kFullDecodeLimit;
using fuzz::Touch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;

  if (TBitmapStore* store = winjpeg::OpenPlayerJpegStore(stream, u"fuzz.jpg", false, nullptr, nullptr)) {
    try {
      sink = sink + fuzz::TouchJpegLevelsAndFree(store, {3});
    } catch (const winjpeg::EJPEG&) {
      // a damaged picture
    }
  }

  stream->SetPosition(0);
  winjpeg::TJpegImage* image = New<winjpeg::TJpegImage>();
  try {
    image->LoadFromStream(stream);
    int32_t w = 0, h = 0;
    image->GetSize(w, h);
    if (int64_t(w) * h <= kFullDecodeLimit / 4) {
      if (TDibBitmap* bitmap = image->Decode(static_cast<int32_t>(size % 4))) {
        sink = sink + Touch(bitmap);
        bitmap->Free();
      }
    }
  } catch (const winjpeg::EJPEG&) {
    // not a JPEG, or damaged
  } catch (const EStreamError&) {
    // shorter than announced
  }
  image->Free();
  stream->Free();
  return 0;
}
