// TAudioOptions: the sound settings of an AVI configuration file (streams "NotSound", "Audio" and
// "AcmName"). The sound codecs installed here are the plain PCM one, "No compression (PCM)", which
// offers 8- and 16-bit PCM of one or two channels at the usual rates.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

// The flag LoadOptions adds when the sound settings were reset.
constexpr int32_t kAudioOptionsReset = 1;

// The 18-byte wave format record and its extra bytes.
struct TAviWaveFormat {
  uint16_t FormatTag = 1;
  uint16_t Channels = 2;
  uint32_t SamplesPerSec = 44100;
  uint32_t AvgBytesPerSec = 44100 * 4;
  uint16_t BlockAlign = 4;
  uint16_t BitsPerSample = 16;
  std::vector<uint8_t> Extra;
  bool operator==(const TAviWaveFormat&) const = default;
};

// The name of the PCM codec.
extern const char* const kPcmCodecName;

// Whether an installed sound codec of that name offers exactly that format.
bool SoundCodecOffers(const std::string& codecName, const TAviWaveFormat& format);

class TAudioOptions {
 public:
  TAudioOptions() { Reset(); }
  // "No compression (PCM)", 16-bit stereo PCM at 44100 Hz, sound on.
  void Reset();
  // Loads the file's sound settings: true when sound is off or an installed codec of the name
  // offers the format; otherwise the defaults stand and kAudioOptionsReset is added to the flags.
  bool Load(const std::u16string& fileName, int32_t& flags);

  bool SoundOff = false;
  int32_t Values[2] = {0, 0};  // the two integers before the format, kept as they are
  TAviWaveFormat Format;
  std::string CodecName;

 private:
  bool TryLoad(const std::u16string& fileName);
};

}  // namespace slm
