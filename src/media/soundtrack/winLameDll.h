// The MP3 encoder's five-call stream interface (init, encode, flush, close, version) over the
// linked LAME library, configured by the interface's 331-byte record.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/core/SysObj2.h"

namespace slm {

#pragma pack(push, 1)
// The configuration record in its LAME form; every field not named is 0.
struct TBeConfig {
  uint32_t ConfigKind = 256;
  uint32_t StructVersion = 1;
  uint32_t StructSize = 331;
  uint32_t SampleRate = 0;
  uint32_t ReSampleRate = 0;
  int32_t Mode = 0;  // 0 stereo, 1 joint stereo, 3 mono
  uint32_t BitRate = 0;  // kbit/s
  uint32_t MaxBitRate = 0;
  int32_t Preset = 12;  // constant bit rate
  uint32_t MpegVersion = 1;
  uint32_t PsyModel = 0;
  uint32_t Emphasis = 0;
  int32_t Private = 0, Crc = 0, Copyright = 0, Original = 0;
  int32_t WriteVbrHeader = 0;
  uint8_t Rest[331 - 68] = {};
};
#pragma pack(pop)
static_assert(sizeof(TBeConfig) == 331);

constexpr int32_t BE_MP3_MODE_STEREO = 0;
constexpr int32_t BE_MP3_MODE_JSTEREO = 1;
constexpr int32_t BE_MP3_MODE_MONO = 3;

using TBeStream = void*;
using TBeInitStream = uint32_t (*)(const TBeConfig* config, uint32_t* samples, uint32_t* bufferSize, TBeStream* stream);
using TBeEncodeChunk = uint32_t (*)(TBeStream stream, uint32_t samples, const int16_t* pcm, uint8_t* output,
                                   uint32_t* written);
using TBeDeinitStream = uint32_t (*)(TBeStream stream, uint8_t* output, uint32_t* written);
using TBeCloseStream = uint32_t (*)(TBeStream stream);
using TBeVersion = void (*)(void* version);

// The encoder binding. The library is linked, so the path only names where a loaded one would lie.
class TLameDll : public TObject {
 public:
  explicit TLameDll(const std::u16string& libraryPath);

  TBeInitStream beInitStream;
  TBeEncodeChunk beEncodeChunk;
  TBeDeinitStream beDeinitStream;
  TBeCloseStream beCloseStream;
  TBeVersion beVersion;
};

// The record for an input rate, a mode and bits per second.
TBeConfig MakeBeConfig(uint32_t sampleRate, int32_t mode, int32_t bitsPerSecond);

}  // namespace slm
