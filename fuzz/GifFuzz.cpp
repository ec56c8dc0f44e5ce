// The GIF reader on arbitrary bytes: the loader for the first image and for the frame atlas, and
// the frame-by-frame reading of the GIF frame source (ReadFirstImage, then SkipImage and
// ReadNextImage in turn). Only the reader's declared errors (the stream ending inside a header,
// EGifError for unusable data) may escape the frame-by-frame calls; anything else is a finding.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/base/PlatformDebug.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/codecs/kvFPReadGIF.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"

using namespace slm;
using fuzz::Touch;

namespace {

// A few bytes of GIF can hold millions of pixels: pictures larger than this are read in their
// first and last rows only, and in one pass.
constexpr int64_t kLargePicture = int64_t(1) << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    // The decoder's warnings would flood the output.
    platform::SetDebugSink([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  volatile uint32_t sink = 0;

  bool large = false;
  for (bool atlas : {false, true}) {
    stream->SetPosition(0);
    if (TBitmapStore* store = OpenGifStore(stream, u"fuzz.gif", false, atlas, nullptr, nullptr)) {
      TBitmap* level0 = store->GetMipLevel(0, nullptr, nullptr);
      sink = sink + Touch(level0, kLargePicture);
      large = int64_t(level0->Width()) * level0->Height() > kLargePicture;
      if (!large) sink = sink + Touch(store->GetMipLevel(1, nullptr, nullptr), kLargePicture);
      store->Free();
    }
    if (large) break;  // one pass over a picture of many millions of pixels is enough
  }
  if (large) {
    stream->Free();
    return 0;
  }

  stream->SetPosition(0);
  TFPReaderGif* reader = New<TFPReaderGif>();
  if (reader->IsGifStream(stream)) {
    TDirectBitmap* bitmap = nullptr;
    try {
      reader->ReadFirstImage(stream, bitmap);
      for (int frame = 0; frame < 64; ++frame) {
        if (bitmap) {
          sink = sink + Touch(bitmap, kLargePicture);
          FreeAndNil(bitmap);
        }
        if (frame % 2 == 1) {
          if (!reader->SkipImage(stream)) break;
          continue;
        }
        reader->ReadNextImage(stream, bitmap);
        if (!bitmap) break;
      }
    } catch (const EStreamReadError&) {
    } catch (const EGifError&) {
    }
    Free(bitmap);
  }
  reader->Free();
  stream->Free();
  return 0;
}
