// The animated-GIF frame source on arbitrary bytes: loading the frame list, then frames in order,
// backwards and far ahead into a 24-bit bitmap. No source is the expected answer to a picture that
// is damaged or does not loop; a crash, a sanitizer report (a sub-image drawn outside the canvas
// above all) or an escaping exception is a finding.
// Links: slm_media
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/GifVideoSource.h"

using namespace slm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceDebugOutput();
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  TFrameSource* source = CreateGifSource(stream, true, u"fuzz.gif");
  if (source == nullptr) return 0;
  const TVideoParams& p = source->Params();
  if (int64_t(p.Width) * p.Height <= (1 << 22)) {
    TSysBitmap* bitmap = CreateDirectSysBitmap(p.Width, p.Height, FormatR8G8B8);
    for (int32_t n : {0, 1, 2, 25, 3, 11, 0, 1000})
      if (source->GetFrame24(n, bitmap)) fuzz::Touch(bitmap);
    bitmap->Free();
  }
  source->Free();
  return 0;
}
