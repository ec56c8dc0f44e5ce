/*
 * Reads the sound settings of an AVI configuration from three streams of its storage and decides
 * whether they can be used. Load hands the work to TryLoad, which fills the fields stream by
 * stream and gives up at the first one that is missing, short or out of range. Fields read before
 * that point may have changed already, so Load then puts everything back through Reset.
 */
#include "publish/bridge/AudioOptions.h"

#include "publish/bridge/BridgeBytes.h"
#include "publish/bridge/DocStorage.h"

namespace slm {

using namespace bridgebytes;

namespace {

// The name says how long the text is; no codec has a name this long.
constexpr int32_t kMaxCodecNameBytes = 256;

}  // namespace

const char* const kPcmCodecName = "No compression (PCM)";

bool SoundCodecOffers(const std::string& codecName, const TAviWaveFormat& f) {
  if (codecName != kPcmCodecName || f.FormatTag != 1 || !f.Extra.empty()) return false;
  if ((f.Channels != 1 && f.Channels != 2) || (f.BitsPerSample != 8 && f.BitsPerSample != 16)) return false;
  bool rate = false;
  for (uint32_t r : {8000u, 11025u, 16000u, 22050u, 32000u, 44100u, 48000u}) rate = rate || f.SamplesPerSec == r;
  // Block size and byte rate must agree with the other fields: 16-bit stereo gives 2 x 16 / 8 = 4
  // bytes a block, so 44100 Hz needs 176400 bytes a second.
  const uint32_t align = f.Channels * f.BitsPerSample / 8u;
  return rate && f.BlockAlign == align && f.AvgBytesPerSec == f.SamplesPerSec * align;
}

void TAudioOptions::Reset() {
  SoundOff = false;
  Values[0] = Values[1] = 0;
  Format = TAviWaveFormat{};
  CodecName = kPcmCodecName;
}

bool TAudioOptions::Load(const std::u16string& fileName, int32_t& flags) {
  if (TryLoad(fileName)) return true;
  Reset();
  flags |= kAudioOptionsReset;
  return false;
}

bool TAudioOptions::TryLoad(const std::u16string& fileName) {
  TRef<TDocStorage> storage = MakeRef<TDocStorage>(fileName, false);
  if (!storage->HasStorage()) return false;
  uint8_t off = 0;
  if (storage->OpenStream(u"NotSound") != kStorageOk || storage->Read(&off, 1) != 1) return false;
  SoundOff = off != 0;
  uint8_t a[26];
  // The 26 bytes are two 4-byte integers, the 16 fixed bytes of the format and the 2-byte count of
  // the extra bytes that follow.
  if (storage->OpenStream(u"Audio") != kStorageOk || storage->Read(a, 26) != 26) return false;
  Values[0] = int32_t(Le32(a));
  Values[1] = int32_t(Le32(a + 4));
  TAviWaveFormat format;
  format.FormatTag = Le16(a + 8);
  format.Channels = Le16(a + 10);
  format.SamplesPerSec = Le32(a + 12);
  format.AvgBytesPerSec = Le32(a + 16);
  format.BlockAlign = Le16(a + 20);
  format.BitsPerSample = Le16(a + 22);
  const uint16_t extra = Le16(a + 24);
  if (extra > storage->Remaining()) return false;
  format.Extra.resize(extra);
  if (extra > 0 && storage->Read(format.Extra.data(), extra) != extra) return false;
  Format = std::move(format);
  uint8_t n[4];
  if (storage->OpenStream(u"AcmName") != kStorageOk || storage->Read(n, 4) != 4) return false;
  const int32_t length = int32_t(Le32(n));
  // The length is signed, so a negative one has to go before the conversion to size_t below.
  if (length < 0 || length > kMaxCodecNameBytes || length > storage->Remaining()) return false;
  std::string name(size_t(length), '\0');
  if (length > 0 && storage->Read(name.data(), length) != length) return false;
  // A stored terminator is no part of the name.
  if (const size_t zero = name.find('\0'); zero != std::string::npos) name.resize(zero);
  CodecName = name;
  // With sound off the codec and format go unchecked, yet all three streams must still have been
  // readable.
  return SoundOff || SoundCodecOffers(CodecName, Format);
}

}  // namespace slm
