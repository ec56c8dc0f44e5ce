// The BMP and DIB readers on arbitrary bytes: the file reader, the icon-entry reader, the DIB
// loader and the registry's loader with a derived mip level. Only the stream's read error (a
// palette or mask cut short) is a declared failure; anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "imaging/pixels/FastDIB.h"
#include "FuzzSupport.h"
#include "imaging/codecs/SysBitmapLoader.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/codecs/kvBitmapLoader.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"

using namespace slm;
using fuzz::Touch;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;

  for (auto read : {&ReadBmpFile, &ReadIconDib}) {
    stream->SetPosition(0);
    try {
      if (TDirectBitmap* bitmap = read(stream)) {
        sink = sink + Touch(bitmap);
        bitmap->Free();
      }
    } catch (const EStreamReadError&) {
    }
  }

  stream->SetPosition(0);
  TFastDIB* dib = New<TFastDIB>();
  if (dib->LoadFromStream(stream, true) && dib->Width() > 0 && dib->Height() > 0 &&
      (dib->BitCount() == 8 || dib->BitCount() >= 16)) {
    TDibBitmap* view = dib->CreateBitmap(false);
    sink = sink + Touch(view);
    view->Free();
  }
  dib->Free();

  sink = sink + fuzz::TouchStore(stream, OpenBmpStore, u"fuzz.bmp");
  stream->Free();
  return 0;
}
