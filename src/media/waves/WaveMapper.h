// Wave maps: an audio file decoded once into a ".WMC" file holding one signed byte per 16-bit
// sample (level 0) and per 512 stereo frames the four channel extremes (level 1); then minimum
// and maximum per channel for runs of 2^L frames, read from the file as needed.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/SysObj2.h"
#include "media/audio/MusicTypes.h"

namespace slm {

class TFileStream;
class TStream;
class TWavConverter;

// (data, 0, value 0 .. 1000, out cancel)
using TwmProgress = void (*)(void* data, int32_t kind, int32_t value, bool& cancel);

constexpr int32_t kWaveMapHeaderSize = 48;
constexpr int32_t kWaveMapChunk = 8820;    // level-0 bytes per chunk: 100 ms of the standard format
constexpr int32_t kWaveMapRun = 1024;      // level-0 bytes per level-1 run
constexpr int32_t kWaveMapMaxLevel = 18;

// Owns the converter of the source being scanned.
class TwmChannel : public TObject {
 public:
  ~TwmChannel() override;
  TWavConverter* Converter = nullptr;
};

// A reusable block of bytes and the level-0 offset it holds (-1: none).
class TwmBuffer : public TObject {
 public:
  TwmBuffer();
  void Grow(int32_t capacity);
  int8_t* Data() { return mData.data(); }
  int32_t Capacity() const { return static_cast<int32_t>(mData.size()); }
  int64_t Offset = -1;
  int32_t Filled = 0;

 private:
  std::vector<int8_t> mData;
};

// Writes one map.
class TwmScan : public TObject {
 public:
  TwmScan(TwmProgress progress, void* data);
  ~TwmScan() override;
  // True only when the map was completed; otherwise the file (if made) keeps a zero header.
  bool Build(const std::u16string& source, const std::u16string& mapFile);

 private:
  bool OpenSource(const std::u16string& source, TMediaInfo& info);
  void CloseSource();
  // False when the callback cancels; reports at most every 300 ms unless forced.
  bool Report(int32_t value, bool force);

  TwmProgress mProgress;
  void* mData;
  uint32_t mLastReport = 0;
  bool mReported = false;
  uint32_t mInterval = 300;
  TStream* mStream = nullptr;
  TwmChannel* mChannel = nullptr;
  std::u16string mSource;
};

class TWaveMapper : public TObject {
 public:
  TWaveMapper();
  ~TWaveMapper() override;

  static bool BuildMap(const std::u16string& source, const std::u16string& mapFile, TwmProgress progress, void* data);

  // False for a file that cannot be opened or is not a complete map of version 1.
  bool Open(const std::u16string& mapFile, int32_t& s0);
  void Close();
  // Per peak of 2^level frames from the level-0 byte start: minima and maxima, 2 x count bytes
  // each, the left and right value of a peak side by side (owned by the mapper until the next
  // query). False for a level outside 0 .. 18, a negative start or count, or no open map.
  bool GetPeaks(const int8_t*& minima, const int8_t*& maxima, int64_t start, int32_t count, int32_t level);

  int32_t S0() const { return mS0; }
  int32_t S1() const { return mS1; }

 private:
  void Refill(TwmBuffer& cache, int64_t fileOffset, int64_t offset, int64_t available, int32_t need);

  TFileStream* mStream = nullptr;
  uint8_t mHeader[kWaveMapHeaderSize] = {};
  int32_t mS0 = 0;
  int32_t mS1 = 0;
  int32_t mLevel = 0;
  int64_t mAlignedStart = 0;
  TwmBuffer mLevel0;
  TwmBuffer mLevel1;
  TwmBuffer mMinima;
  TwmBuffer mMaxima;
};

}  // namespace slm
