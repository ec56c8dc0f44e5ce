// The audio compression manager's stream conversion, for ADPCM WAV data, over libavcodec: a stream
// opened for a compressed wave format (its 18-byte record followed by its extra bytes) and a
// 16-bit PCM target decodes whole blocks of the source at a time.
#pragma once
#include <cstdint>

namespace slm::platform {

struct TAcmStream;

// Format tags the manager decodes.
constexpr uint16_t kWaveFormatAdpcm = 2;      // MS ADPCM
constexpr uint16_t kWaveFormatImaAdpcm = 17;  // IMA ADPCM

// format: the wave-format record (tag, channels, rate, byte rate, block alignment, bits, extra
// size) followed by extra size bytes. Nil when the format is not one the manager decodes, its
// values do not fit together or the target is not 16-bit PCM of the same channels and rate.
TAcmStream* AcmStreamOpen(const uint8_t* format, uint32_t formatBytes, int32_t targetRate, int32_t targetChannels);
// The PCM bytes that sourceBytes of whole blocks give (an estimate for a partial block: none).
uint32_t AcmStreamSize(const TAcmStream* stream, uint32_t sourceBytes);
// Decodes the whole blocks of the source that fit the target; sourceUsed and targetUsed tell what
// was taken and written. 0 on success; a block the decoder refuses is an error (nonzero), with the
// blocks before it counted.
int32_t AcmStreamConvert(TAcmStream* stream, const uint8_t* source, uint32_t sourceBytes, uint8_t* target,
                         uint32_t targetBytes, uint32_t& sourceUsed, uint32_t& targetUsed);
void AcmStreamClose(TAcmStream* stream);

}  // namespace slm::platform
