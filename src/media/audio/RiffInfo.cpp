#include "media/audio/RiffInfo.h"

#include <cmath>
#include <cstring>

#include "media/audio/MpegInfo3.h"
#include "media/audio/MusicTypes.h"

namespace slm {

namespace {

uint32_t Long(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

int64_t Padded(uint32_t size) { return int64_t{size} + (size & 1); }

// The values of a PCM, ADPCM or float format fit together.
bool Plausible(const TWaveFormatEx& f) {
  if (f.Channels < 1 || f.Channels > 32 || f.SamplesPerSec < 1 || f.SamplesPerSec > 768000 || f.BlockAlign == 0 ||
      f.AvgBytesPerSec == 0)
    return false;
  switch (f.FormatTag) {
    case WAVE_FORMAT_PCM:
      return (f.BitsPerSample == 8 || f.BitsPerSample == 16 || f.BitsPerSample == 24 || f.BitsPerSample == 32) &&
             f.BlockAlign == f.Channels * f.BitsPerSample / 8;
    case WAVE_FORMAT_IEEE_FLOAT:
      return f.BitsPerSample == 32 && f.BlockAlign == f.Channels * 4;
    case WAVE_FORMAT_ADPCM:
      return f.Channels <= 2 && f.BlockAlign > 7 * f.Channels;
    default:
      return false;
  }
}

}  // namespace

bool TRiffInfo::ReadInfo(TStream* stream, TMediaInfo& info) {
  TStreamWrapperClass* registry = StreamWrapper();
  const int64_t size = registry->Size(stream);
  uint8_t head[28];
  int64_t at = 8;
  registry->Seek(stream, 0, at);
  if (registry->Read(stream, head, 28) != 28 || std::memcmp(head, "WAVE", 4) != 0) return false;
  // head: form type, chunk identifier, chunk size, the first 16 bytes of the chunk's body.
  for (;;) {
    const uint32_t chunkSize = Long(head + 8);
    const int64_t body = at + 12;
    if (std::memcmp(head + 4, "fmt ", 4) == 0) {
      TWaveFormatEx format;
      std::memcpy(static_cast<void*>(&format), head + 12, 16);
      format.Size = 0;
      const uint16_t tag = format.FormatTag;
      if (tag == WAVE_FORMAT_MPEGLAYER3) {
        TMpegInfo mpeg;
        const bool ok = mpeg.ReadInfo(stream, info, static_cast<int32_t>(std::min<uint64_t>(
                                                        uint64_t{format.AvgBytesPerSec} * 8, INT32_MAX)));
        info.RiffFlag = 1;
        return ok;
      }
      if (chunkSize < 16 || !Plausible(format)) return false;
      info.Format() = format;
      info.Kind = static_cast<uint8_t>(tag);
      // The header's byte rate is what a writer claimed; the frames give the true one, which the
      // duration, every seek and the size of the playback's ring need.
      if (tag != WAVE_FORMAT_ADPCM) info.Format().AvgBytesPerSec = format.SamplesPerSec * format.BlockAlign;
      if (tag == WAVE_FORMAT_ADPCM) {
        // Writers put a nominal byte rate into the header; the blocks tell the true one, which
        // the duration and every seek need.
        const uint32_t perBlock = (format.BlockAlign - 7u * format.Channels) * 2u / format.Channels + 2u;
        info.Format().AvgBytesPerSec = static_cast<uint32_t>(
            std::nearbyint(double(format.SamplesPerSec) * format.BlockAlign / perBlock));
        info.Format().Size = 32;
        std::memset(info.Wave.Extra, 0, sizeof(info.Wave.Extra));
        registry->Seek(stream, 0, body + 18);
        registry->Read(stream, info.Wave.Extra, 32);
      }
      int64_t chunk = body + Padded(chunkSize);
      for (;;) {
        uint8_t header[8];
        registry->Seek(stream, 0, chunk);
        if (chunk + 8 > size || registry->Read(stream, header, 8) != 8) return false;
        const uint32_t length = Long(header + 4);
        if (std::memcmp(header, "data", 4) == 0) {
          info.DataOffset = static_cast<int32_t>(std::min<int64_t>(chunk + 8, INT32_MAX));
          info.DataSize = static_cast<int32_t>(std::min<int64_t>({int64_t{length}, size - (chunk + 8), INT32_MAX}));
          info.Duration = static_cast<int32_t>(
              std::nearbyint(double(info.DataSize) / info.Format().AvgBytesPerSec * 1000.0));
          return true;
        }
        chunk += 8 + Padded(length);
      }
    }
    // Another chunk: the next 28 bytes from 4 bytes before its end (those 4 are not looked at).
    at = body + Padded(chunkSize) - 4;
    if (at + 12 >= size) return false;
    registry->Seek(stream, 0, at);
    if (registry->Read(stream, head, 28) < 12) return false;
  }
}

}  // namespace slm
