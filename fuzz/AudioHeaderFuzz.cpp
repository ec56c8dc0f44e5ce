// The WAV and MPEG header readers on arbitrary bytes from a memory stream: the media information
// (RIFF chunks, MPEG frames, VBR headers, tags), seeking onto frames and the resynchronisation of a
// block. Not recognising the data is the expected answer to damage; a crash, a hang, a sanitizer
// report, a leak or any exception is a finding.
// Links: slm_media
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "media/audio/MpegInfo3.h"
#include "media/audio/MusicTypes.h"
#include "media/audio/RiffInfo.h"

using namespace slm;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceDebugOutput();
  TMemoryStream* stream = fuzz::InputStream(data, size);
  if (stream == nullptr) return 0;
  TMediaInfo info;
  TRiffInfo riff;
  riff.ReadInfo(stream, info);
  TMpegInfo mpeg;
  if (mpeg.ReadInfo(stream, info, 0)) {
    for (int32_t ms : {0, 30, 1000, 100000}) mpeg.SeekTo(stream, ms, info);
    info.SetVbrFlag(!info.VbrFlag());
    mpeg.SeekTo(stream, 500, info);
  }
  // A block of the data as the MPEG converter reads it.
  std::vector<uint8_t> block(std::min<size_t>(size, 4096));
  TStreamWrapperClass* registry = StreamWrapper();
  registry->Seek(stream, 0, 0);
  const int32_t n = registry->Read(stream, block.data(), int32_t(block.size()));
  int32_t carried = size > 0 ? data[0] % 8 : 0;
  if (n > 0) mpeg.ResyncBlock(stream, block.data(), n, carried);
  stream->Free();
  return 0;
}
