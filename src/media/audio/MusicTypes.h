// The audio code's common types and its stream-wrapper registry.
//
// Every byte the audio code reads from a music file goes through the one registry: it opens and
// releases streams through the hooks a music player supplies and serialises every position, size
// and read operation under one lock. The same operations are exported as a table of eight plain
// callbacks for the decoder plug-ins and the video library, which read through the system's
// streams. No exception leaves a callback: a failure answers -1 (0 bytes for reads).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/core/SysObj2.h"
#include "platform/video/VideoLibrary.h"

namespace slm {

class TStream;
class TSafeCriticalSection;

#pragma pack(push, 1)
// WAVEFORMATEX.
struct TWaveFormatEx {
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SamplesPerSec = 0;
  uint32_t AvgBytesPerSec = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  uint16_t Size = 0;  // extra bytes that follow
};

// The wave format followed without a gap by its variant area: the extra bytes of ADPCM (32 used),
// or for MPEG the VBR flag (32-bit: -1 with a Xing or VBRI header, else 0). Aligned as its widest
// field, so that references to the fields are aligned wherever a record holds the block.
struct alignas(4) TWaveFormatBlock {
  TWaveFormatEx Format;
  uint8_t Extra[34] = {};
};
#pragma pack(pop)
static_assert(sizeof(TWaveFormatEx) == 18);
static_assert(sizeof(TWaveFormatBlock) == 52 && alignof(TWaveFormatBlock) == 4);

bool SameWaveFormat(const TWaveFormatEx& a, const TWaveFormatEx& b);
// PCM of that many channels, rate and bits: block alignment and byte rate follow.
constexpr TWaveFormatEx PcmWaveFormat(int32_t channels, int32_t rate, int32_t bits) {
  TWaveFormatEx f;
  f.FormatTag = 1;
  f.Channels = static_cast<uint16_t>(channels);
  f.SamplesPerSec = static_cast<uint32_t>(rate);
  f.BlockAlign = static_cast<uint16_t>(channels * bits / 8);
  f.AvgBytesPerSec = f.SamplesPerSec * f.BlockAlign;
  f.BitsPerSample = static_cast<uint16_t>(bits);
  return f;
}

// Format tags.
constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_ADPCM = 2;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_MPEGLAYER3 = 85;

// Media kinds.
constexpr uint8_t kMediaNone = 0;
constexpr uint8_t kMediaPcm = 1;
constexpr uint8_t kMediaAdpcm = 2;
constexpr uint8_t kMediaFloat = 3;
constexpr uint8_t kMediaMpeg = 4;
constexpr uint8_t kMediaWma = 5;
constexpr uint8_t kMediaOgg = 6;
constexpr uint8_t kMediaComposite = 9;
constexpr uint8_t kMediaVideoLibrary = 10;

// What the audio code knows of a file before it plays or measures it; all zero when cleared.
struct TMediaInfo {
  int32_t DataOffset = 0;      // the audio data (WAV), the first frame (MPEG), the plug-in's second value
  int32_t DataSize = 0;        // the data chunk's bytes, or the MPEG audio bytes
  int32_t Duration = 0;        // ms
  int32_t SecondDuration = 0;  // ms, MPEG only: from the whole stream size
  int32_t FrameLength = 0;     // bytes, MPEG only
  double MsPerFrame = 0.0;     // MPEG only
  int32_t RiffFlag = 0;        // 1: MPEG data inside a RIFF file
  uint8_t Kind = kMediaNone;
  TWaveFormatBlock Wave;

  TWaveFormatEx& Format() { return Wave.Format; }
  const TWaveFormatEx& Format() const { return Wave.Format; }
  bool VbrFlag() const;
  void SetVbrFlag(bool vbr);
  void Clear() { *this = TMediaInfo(); }
};

// Opens a file name as a stream for its owner (nil: none); releases such a stream.
using TStreamOpener = std::function<TStream*(TObject* owner, const std::u16string& name)>;
using TStreamCloser = std::function<void(TObject* owner, TStream* stream)>;

// When installed and answering true for a name, the default open gives no stream.
using TSourceOpenVetoHook = bool (*)(const std::u16string& name);
extern TSourceOpenVetoHook SourceOpenVetoHook;

// The registry. Each operation holds the lock for itself alone.
class TStreamWrapperClass : public TRefObject {
 public:
  TStreamWrapperClass();
  void Dispose() override;

  // The opener's stream when it is assigned; otherwise nil when the veto hook refuses the name,
  // else the file opened for reading, sharing reads (raises when it cannot be opened).
  TStream* OpenStream(TObject* owner, const std::u16string& name, const TStreamOpener& opener);
  // The same, an opened stream wrapped in a TMp3ShiftStream that starts at shift.
  TStream* OpenShiftedStream(TObject* owner, const std::u16string& name, const TStreamOpener& opener, int64_t shift);
  // A shift stream goes and its inner stream goes to the closer; any other stream to the closer.
  // Unassigned closer: the stream is freed.
  void CloseStream(TObject* owner, TStream* stream, const TStreamCloser& closer);
  int64_t Tell(TStream* stream);
  // whence 0 from the start, 1 from the position, 2 from the end (size minus offset); the position
  // reached. Another whence is an assertion.
  int64_t Seek(TStream* stream, int32_t whence, int64_t offset);
  int32_t Read(TStream* stream, void* buffer, int32_t count);
  int64_t Size(TStream* stream);

 protected:
  ~TStreamWrapperClass() override = default;

 private:
  TSafeCriticalSection* mLock = nullptr;
};

// The process's registry, made on first use; FinalizeMusicTypes drops the unit's hold of it.
TStreamWrapperClass* StreamWrapper();
// A further hold of the registry (the video-library binding keeps one while it exists).
TRef<TStreamWrapperClass> HoldStreamWrapper();
void FinalizeMusicTypes();

// The eight callbacks over the registry; the stream handle is a TStream.
const platform::TStreamCallbackTable& StreamCallbackTable();
// A read through the table above this many bytes is refused ("Too many").
constexpr int64_t kMaxCallbackRead = 104857600;

// The text before the last "?" (the whole name without one).
std::u16string StripStreamSuffix(const std::u16string& name);
// The number after the last "?" when it is not the final character; 0 otherwise.
int32_t GetStreamSuffixNumber(const std::u16string& name);

}  // namespace slm
