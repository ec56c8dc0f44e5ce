// Converters: every audio source is read through one. A converter turns the bytes of one audio
// stream into PCM in its output buffer, a block at a time, and can be reset to a position in ms.
// TWavConverter is the base and handles uncompressed WAV data itself (8, 16, 24 and 32-bit integer
// PCM and 32-bit float; float, 24 and 32-bit sources are resampled to the standard format).
#pragma once
#include <cstdint>
#include <memory>

#include "foundation/core/kvLists.h"
#include "media/audio/LocalBuffer.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TPcmResampler;
class TStream;

// 44100 Hz, stereo, 16-bit PCM.
inline constexpr TWaveFormatEx StdPcmFormat = PcmWaveFormat(2, 44100, 16);

class TWavConverter : public TRefObject {
 public:
  TWavConverter();
  void Dispose() override;

  // Empties the buffers; with a block alignment and a byte rate, seeks to the block at ms and
  // makes ms the current time.
  virtual void Reset(int32_t ms);
  // Turns a buffer of source PCM into output (resampled when a resampler is set and the formats
  // differ). True on success.
  virtual bool ConvertBlock(TLocalBuffer* buffer);
  // Reads into the input buffer, never past the data; false at the end or when nothing came.
  virtual bool ReadInput();
  virtual bool Open(const TMediaInfo& info);
  // Reads and converts until the output holds at least n bytes, padding with silence at the end
  // or after a failure. False: the source has ended (no real data came this time).
  virtual bool Fill(int32_t n);

  void SetOutputFormat(const TWaveFormatEx& format);
  // The format of what the output buffer holds.
  const TWaveFormatEx& OutputFormat() const;
  int32_t GetCurrentMs() const;
  uint8_t GetMixVolume() const { return mVolume; }
  void SetMixVolume(uint8_t volume) { mVolume = volume; }
  const TMediaInfo& Info() const { return mInfo; }
  TLocalBuffer* Output() const { return mOutput; }
  TLocalBuffer* Input() const { return mInput; }
  int32_t BlockSize() const { return mBlockSize; }
  bool HasResampler() const { return mResampler != nullptr; }

  // The source; set by the converter's creator before Open, not owned.
  TStream* Stream = nullptr;

 protected:
  ~TWavConverter() override;
  void PadOutput(int32_t n);

  TMediaInfo mInfo;
  TLocalBuffer* mInput = nullptr;
  TLocalBuffer* mOutput = nullptr;
  std::unique_ptr<TPcmResampler> mResampler;
  TWaveFormatEx mOutputFormat;
  double mCurrentMs = 0.0;
  int32_t mBlockSize = 4096;
  uint8_t mVolume = 255;
};

// A list that knows whether it was sorted since the last Add.
class TChannelList : public TList {
 public:
  int32_t Add(TObject* item);
  void Sort(TListCompare compare);
  bool Sorted() const { return mSorted; }

 protected:
  ~TChannelList() override = default;

 private:
  bool mSorted = false;
};

}  // namespace slm
