// The two decoder plug-ins, for Windows Media audio and for Ogg, over libavformat and libavcodec.
// They are linked into the program, never loaded from a file: DecoderPluginExports hands out the
// export table of a plug-in by its file name. Each reads its file only through the eight stream
// callbacks it is given and delivers interleaved 16-bit samples at the stream's own rate and
// channel count. Damaged input ends the decoding; it never hangs or crashes.
#pragma once
#include <cstdint>

#include "platform/video/VideoLibrary.h"

namespace slm::platform {

// The 18-byte wave-format record a plug-in fills (format tag 1, 16 bits).
#pragma pack(push, 1)
struct TPluginWaveFormat {
  uint16_t FormatTag;
  uint16_t Channels;
  uint32_t SamplesPerSec;
  uint32_t AvgBytesPerSec;
  uint16_t BlockAlign;
  uint16_t BitsPerSample;
  uint16_t Size;
};
#pragma pack(pop)
static_assert(sizeof(TPluginWaveFormat) == 18);

using TPluginWriteProc = void (*)(void* context, const void* data, int32_t bytes);

struct TDecoderPluginExports {
  // Non-zero when the plug-in decodes the stream; fills the length in ms, a second value (0) and
  // the format of its output.
  uint8_t (*GetMediaInfo)(void* stream, const TStreamCallbackTable* table, int32_t* durationMs, int32_t* second,
                          TPluginWaveFormat* format);
  // A decoder positioned at the start, nil when the stream is not the plug-in's.
  void* (*CreateDecoder)(void* stream, const TStreamCallbackTable* table, TPluginWriteProc write, void* context,
                         int32_t reserved);
  // Decodes the next portion and hands it to the write procedure; writes nothing at the end.
  int32_t (*Decode)(void* decoder);
  // Positions on the time; the next Decode starts there. ms: the position reached.
  int32_t (*SetPosition)(void* decoder, int32_t* ms);
  int32_t (*DestroyDecoder)(void* decoder);
};

// The plug-in of that file name ("wma.dll" or "ogg.dll", any case, any folder); nil for others.
const TDecoderPluginExports* DecoderPluginExports(const char* fileName);

// True when the decoders that the Windows Media plug-in needs are there.
bool WindowsMediaRuntimePresent();

}  // namespace slm::platform
