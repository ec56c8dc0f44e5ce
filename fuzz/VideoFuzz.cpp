// The video-file frame source on arbitrary bytes, read through the video library from a memory
// stream: opening, a few frames in and out of order into a YUV image and a 24-bit bitmap. A source
// that cannot be made is the expected answer to damage; a crash, a sanitizer report, a leak or an
// exception other than the stream's is a finding.
// Links: slm_media
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "platform/video/VideoLibrary.h"

using namespace slm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceDebugOutput();
  platform::SetVideoDecoderThreads(1);  // one input at a time, no decoder threads to wait for
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  TFrameSource* source = nullptr;
  try {
    source = CreateVideoFileSource(stream, true, u"fuzz.mp4");
  } catch (const EStreamError&) {
    return 0;
  }
  if (source == nullptr) return 0;
  const TVideoParams& p = source->Params();
  // Frames of many megapixels are not worth a run.
  if (p.Width > 0 && p.Height > 0 && int64_t(p.Width) * p.Height <= (1 << 20)) {
    TDirectYUVImage* image = New<TDirectYUVImage>(p);
    TSysBitmap* bitmap = CreateDirectSysBitmap(p.Width, p.Height, FormatR8G8B8);
    for (int32_t n : {0, 1, 5, 2, 40}) {
      source->GetFrame(n, image);
      source->GetFrame24(n, bitmap);
    }
    fuzz::Touch(image->Plane(0));
    bitmap->Free();
    image->Free();
  }
  source->Free();
  return 0;
}
