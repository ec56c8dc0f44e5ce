// The image container on arbitrary bytes: the header alone, the header with its payload (inflate
// and BMP decode, or the green stand-in), and the registry's loader callback with level 0 and a
// derived level. Declared failures: a stream read error for a stream ending inside the entry
// count, and the store's decode error when level 0 cannot be made at all.
//
// The stand-in picture is never larger than the payload could have held, whatever size the header
// states, so every input is decoded in full (a stand-in sized by the header would run out of memory
// or time: a finding).
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "imaging/codecs/SysGFXLoader.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"

using namespace slm;
using fuzz::Touch;

namespace {

uint32_t Sum(const std::u16string& text) {
  uint32_t sum = static_cast<uint32_t>(text.size());
  for (char16_t c : text) sum = sum * 31 + c;
  return sum;
}

// The header only.
void ReadHeader(TStream* stream, volatile uint32_t& sink) {
  stream->SetPosition(0);
  TGfxImage* image = New<TGfxImage>();
  try {
    if (image->LoadFromStream(stream, u"fuzz.kvgfx", true)) {
      std::u16string text;
      int32_t value = 0;
      for (const char16_t* key : {u"File", u"Width", u"Height", u"OriginalSize", u"Date"}) {
        if (image->GetText(key, text)) sink = sink + Sum(text);
        if (image->GetInteger(key, value)) sink = sink + static_cast<uint32_t>(value);
      }
      if (image->GetBitmap() != nullptr) __builtin_trap();  // header-only images have none
    }
  } catch (const EStreamReadError&) {
  }
  image->Free();
}

uint32_t ReadImage(TStream* stream) {
  uint32_t sum = 0;
  stream->SetPosition(0);
  TGfxImage* image = New<TGfxImage>();
  try {
    if (image->LoadFromStream(stream, u"fuzz.kvgfx", false)) {
      sum += Touch(image->GetBitmap(), 1 << 20);
      sum += Touch(image->GetBitmap(), 1 << 20);  // kept, not decoded again
    }
  } catch (const EStreamReadError&) {
  }
  image->Free();
  return sum;
}

uint32_t ReadStore(TStream* stream) {
  uint32_t sum = 0;
  stream->SetPosition(0);
  try {
    if (TBitmapStore* store = OpenGfxStore(stream, u"fuzz.kvgfx", false, nullptr, nullptr)) {
      try {
        sum += Touch(store->GetMipLevel(0, nullptr, nullptr), 1 << 20);
        sum += Touch(store->GetMipLevel(1, nullptr, nullptr), 1 << 20);
      } catch (const EImageDecodeError&) {
      }
      store->Free();
    }
  } catch (const EStreamReadError&) {
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;
  ReadHeader(stream, sink);
  sink = sink + ReadImage(stream);
  sink = sink + ReadStore(stream);
  stream->Free();
  return 0;
}
