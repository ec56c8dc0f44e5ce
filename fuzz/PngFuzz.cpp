// The PNG loader on arbitrary bytes: the codec, the registry's loader callback with level 0 and a
// derived level, conversion without 24-bit output, and the iCCP profile scan. The codec's PNG
// errors are the declared failures; anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "imaging/pixels/FastDIB.h"
#include "FuzzSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "imaging/codecs/winPNGLoader.h"
#include "imaging/codecs/winPNGUtils.h"

using namespace slm;
using fuzz::Touch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;

  sink = sink + fuzz::ScanProfile(stream, FindPngIccData);
  sink = sink + fuzz::TouchStore(stream, OpenPngStore, u"fuzz.png");

  stream->SetPosition(0);
  TPNGObject png;
  try {
    png.LoadFromStream(stream);
    TFastDIB* dib = New<TFastDIB>();
    if (PngToDib(&png, dib, false) && dib->Width() > 0) {
      TDibBitmap* view = dib->CreateBitmap(false);
      sink = sink + Touch(view);
      view->Free();
    }
    dib->Free();
  } catch (const EPngError&) {
  }
  stream->Free();
  return 0;
}
