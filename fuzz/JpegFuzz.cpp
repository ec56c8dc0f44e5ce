// The JPEG loader on arbitrary bytes: the registry's loader callback with levels decoded at 1/1
// and 1/8 (and the store's downsampling below), the header reader with quantised and buffered
// decoding, and the ICC profile scan. Declining is the only failure expected; anything else is a
// finding.
#include <cstddef>
#include <cstdint>

#include "imaging/pixels/FastDIB.h"
#include "FuzzSupport.h"
#include "imaging/codecs/JpegPas.h"
#include "imaging/codecs/SysJPEGLoader.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"

using namespace slm;
using fuzz::kFullDecodeLimit;
using fuzz::Touch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;

  sink = sink + fuzz::ScanProfile(stream, FindJpegIccData);

  stream->SetPosition(0);
  if (TBitmapStore* store = OpenJpegStore(stream, u"fuzz.jpg", false, nullptr, nullptr)) {
    sink = sink + fuzz::TouchJpegLevelsAndFree(store, {3, 4});
  }

  // The settings the loader callback does not use: quantised 8-bit and buffered progressive output.
  stream->SetPosition(0);
  TJpegLoader* loader = New<TJpegLoader>();
  try {
    loader->LoadFromStream(stream, INT64_MAX);
    int32_t w = 0, h = 0;
    loader->GetSize(w, h);
    if (int64_t(w) * h <= kFullDecodeLimit / 4) {
      loader->Output8Bit = true;
      loader->ProgressiveDisplay = true;
      loader->FastMode = (size & 1) != 0;
      if (TDibBitmap* bitmap = loader->Decode(static_cast<int32_t>(size % 4))) {
        sink = sink + Touch(bitmap);
        bitmap->Free();
      }
    }
  } catch (const EJpegError&) {
    // not a JPEG header
  }
  loader->Free();
  stream->Free();
  return 0;
}
