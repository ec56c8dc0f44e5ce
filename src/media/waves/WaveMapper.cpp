/*
 * Decodes an audio source into a wave map and answers peak queries from finished maps.
 * TwmScan::Build writes level 0 while it decodes, derives level 1 by reading level 0 back, and
 * fills in the header as its last write, which tells a finished map from an abandoned one.
 * TWaveMapper opens such a map; GetPeaks takes peaks up to level 8 from level 0 and higher ones
 * from level 1, each level through a cached block that Refill loads. Open must succeed before a
 * query can.
 */
#include "media/waves/WaveMapper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "foundation/app/SysLock.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/WavConverter.h"
#include "media/audio/winWavConverters.h"
#include "media/playback/MusicChannel.h"
#include "media/playback/MusicClasses.h"

namespace slm {

namespace {

constexpr char kMagic[] = "WaveMapperContainer";
constexpr int32_t kFillBytes = kWaveMapChunk * 2;  // 17640: 8820 samples of 16 bits
constexpr int32_t kLevel1Batch = 4096;
constexpr int32_t kFirstCapacity = 100000;

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetLe32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The four extremes of a run of interleaved bytes; each starts at 0.
void RunExtremes(const int8_t* run, int32_t n, int8_t out[4]) {
  // Starting at 0 makes a run span silence: left samples 5, 9 and 7 give 0 and 9, not 5 and 9. Up
  // to level 8, GetPeaks starts from a peak's first sample instead.
  int8_t lmin = 0, lmax = 0, rmin = 0, rmax = 0;
  for (int32_t i = 0; i + 1 < n; i += 2) {
    lmin = std::min(lmin, run[i]);
    lmax = std::max(lmax, run[i]);
    rmin = std::min(rmin, run[i + 1]);
    rmax = std::max(rmax, run[i + 1]);
  }
  out[0] = lmin;
  out[1] = lmax;
  out[2] = rmin;
  out[3] = rmax;
}

}  // namespace

TwmChannel::~TwmChannel() { FreeAndNil(Converter); }

TwmBuffer::TwmBuffer() : mData(size_t(kFirstCapacity), 0) {}

void TwmBuffer::Grow(int32_t capacity) {
  if (capacity > Capacity()) mData.resize(size_t(capacity));
}

// --- building ----------------------------------------------------------------------------------

TwmScan::TwmScan(TwmProgress progress, void* data) : mProgress(progress), mData(data) {}

TwmScan::~TwmScan() { CloseSource(); }

// The channel goes first, because its converter still points at the stream closed after it. Both
// pointers are cleared, so the destructor's call after Build does nothing.
void TwmScan::CloseSource() {
  delete mChannel;
  mChannel = nullptr;
  if (mStream != nullptr) {
    StreamWrapper()->CloseStream(nullptr, mStream, TStreamCloser());
    mStream = nullptr;
  }
}

// A false return can leave the channel and the stream behind; Build then calls CloseSource. For a
// composite source mStream stays null.
bool TwmScan::OpenSource(const std::u16string& source, TMediaInfo& info) {
  mSource = source;
  mChannel = new TwmChannel();
  info.Clear();
  // A composite description is no file: its hooks name it, describe it and make its converter.
  const bool composite = SourceOpenVetoHook != nullptr && SourceOpenVetoHook(source);
  if (composite) {
    if (MusicInfoHook == nullptr || !MusicInfoHook(WideToUTF8(source), info) || VirtualConverterFactory == nullptr)
      return false;
    mChannel->Converter = VirtualConverterFactory(nullptr, source, info);
  } else {
    try {
      mStream = StreamWrapper()->OpenStream(nullptr, source, TStreamOpener());
    } catch (const std::exception&) {
      return false;
    }
    if (mStream == nullptr || !ExtractMediaInfo(mStream, source, info)) return false;
    StreamWrapper()->Seek(mStream, 0, 0);
    if (ConverterFactory != nullptr) mChannel->Converter = ConverterFactory(mStream, source, info);
  }
  if (mChannel->Converter == nullptr) return false;
  mChannel->Converter->Stream = mStream;
  try {
    if (!mChannel->Converter->Open(info)) return false;
  } catch (const std::exception&) {
    return false;
  }
  // The map's frames are those of the standard format, whatever the source.
  mChannel->Converter->SetOutputFormat(StdPcmFormat);
  return true;
}

// A missing callback never cancels. The first call gets through whatever the tick count is, and
// the unsigned difference survives a wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool TwmScan::Report(int32_t value, bool force) {
  if (mProgress == nullptr) return true;
  const uint32_t now = SysTickCount();
  if (!force && mReported && now - mLastReport < mInterval) return true;
  mReported = true;
  mLastReport = now;
  bool cancel = false;
  mProgress(mData, 0, value, cancel);
  return !cancel;
}

bool TwmScan::Build(const std::u16string& source, const std::u16string& mapFile) {
  TMediaInfo info;
  const bool opened = OpenSource(source, info);
  if (!opened) {
    CloseSource();
    return false;
  }
  TWavConverter* converter = mChannel->Converter;
  bool done = false;
  TFileStream* map = nullptr;
  try {
    map = TFileStream::CreateOpen(mapFile, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
    // Zeros hold the header's place. Open refuses them, so a scan that stops early leaves nothing
    // that passes for a map.
    uint8_t header[kWaveMapHeaderSize] = {};
    map->WriteBuf(header, kWaveMapHeaderSize);

    // Level 0.
    int64_t s0 = 0;
    std::vector<int8_t> chunk(static_cast<size_t>(kWaveMapChunk));
    bool cancelled = false;
    for (bool last = false; !last && !cancelled;) {
      // The last chunk is still written at full length, so s0 is always a multiple of 8820.
      last = !converter->Fill(kFillBytes);
      const auto* samples = reinterpret_cast<const int16_t*>(converter->Output()->Data());
      // Dividing rounds toward zero: -32768 gives -128, 32767 gives 127 and -200 gives 0.
      for (int32_t i = 0; i < kWaveMapChunk; ++i) chunk[size_t(i)] = static_cast<int8_t>(samples[i] / 256);
      map->WriteBuf(chunk.data(), kWaveMapChunk);
      s0 += kWaveMapChunk;
      converter->Output()->Consume(kFillBytes);
      // The duration is a divisor, so 0 must not get here. Decoding takes the values up to 950: 30
      // s of a 60 s source report 475.
      if (info.Duration > 0)
        cancelled = !Report(int32_t(std::nearbyint(converter->GetCurrentMs() / double(info.Duration) * 950.0)), false);
    }
    // The map's sizes are 32-bit.
    if (!cancelled && s0 <= INT32_MAX) {
      // Level 1, from level 0 read back.
      std::vector<int8_t> run(static_cast<size_t>(kWaveMapRun));
      std::vector<int8_t> batch;
      batch.reserve(size_t(kLevel1Batch));
      int64_t s1 = 0;
      int64_t writeAt = kWaveMapHeaderSize + s0;
      // Reads and writes share one file position, so it is set again before each. With s0 = 8820
      // there are 9 runs, the last of 8820 - 8192 = 628 bytes.
      for (int64_t at = 0; at < s0 && !cancelled; at += kWaveMapRun) {
        const int32_t n = int32_t(std::min<int64_t>(kWaveMapRun, s0 - at));
        map->SetPosition(kWaveMapHeaderSize + at);
        map->ReadBuf(run.data(), n);
        // Without this, a short last run would keep bytes of the run before it and take them for
        // its own extremes.
        std::fill(run.begin() + n, run.end(), int8_t(0));
        int8_t extremes[4];
        RunExtremes(run.data(), kWaveMapRun, extremes);
        batch.insert(batch.end(), extremes, extremes + 4);
        s1 += 4;
        if (int32_t(batch.size()) == kLevel1Batch || at + kWaveMapRun >= s0) {
          map->SetPosition(writeAt);
          map->WriteBuf(batch.data(), int32_t(batch.size()));
          writeAt += int64_t(batch.size());
          batch.clear();
        }
        // s1 ends near s0 / 256, so the added term ends near 50 and the value near 1000.
        cancelled = !Report(950 + int32_t(std::nearbyint(double(s1) * 512.0 / double(s0) * 25.0)), false);
      }
      if (!cancelled) {
        // Both levels are in the file by now: name at 0, version at 32, s0 at 36, s1 at 40.
        std::memcpy(header, kMagic, sizeof(kMagic) - 1);
        PutLe32(header + 32, 1);
        PutLe32(header + 36, uint32_t(s0));
        PutLe32(header + 40, uint32_t(s1));
        map->SetPosition(0);
        map->WriteBuf(header, kWaveMapHeaderSize);
        done = true;
        Report(1000, true);
      }
    }
  } catch (const std::exception&) {
    done = false;
  }
  Free(map);
  CloseSource();
  return done;
}

// --- reading -----------------------------------------------------------------------------------

TWaveMapper::TWaveMapper() = default;

TWaveMapper::~TWaveMapper() { Close(); }

bool TWaveMapper::BuildMap(const std::u16string& source, const std::u16string& mapFile, TwmProgress progress,
                           void* data) {
  TwmScan scan(progress, data);
  return scan.Build(source, mapFile);
}

// Without the -1, blocks cached from the previous map would answer queries on the next one.
void TWaveMapper::Close() {
  FreeAndNil(mStream);
  mS0 = mS1 = 0;
  mLevel0.Offset = mLevel1.Offset = -1;
}

bool TWaveMapper::Open(const std::u16string& mapFile, int32_t& s0) {
  Close();
  try {
    mStream = TFileStream::CreateOpen(mapFile, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    mStream->ReadBuf(mHeader, kWaveMapHeaderSize);
  } catch (const std::exception&) {
    Close();
    return false;
  }
  const size_t magicLength = strnlen(reinterpret_cast<const char*>(mHeader), 32);
  const bool magic = magicLength == sizeof(kMagic) - 1 && std::memcmp(mHeader, kMagic, magicLength) == 0;
  // A size with its top bit set turns negative and is refused; in 64 bits the sum below cannot
  // overflow.
  const int64_t s0Value = int32_t(GetLe32(mHeader + 36));
  const int64_t s1Value = int32_t(GetLe32(mHeader + 40));
  // Sizes that the file cannot hold would make every query read past its end.
  if (!magic || GetLe32(mHeader + 32) != 1 || s0Value < 0 || s1Value < 0 ||
      kWaveMapHeaderSize + s0Value + s1Value > mStream->GetSize()) {
    Close();
    return false;
  }
  mS0 = int32_t(s0Value);
  mS1 = int32_t(s1Value);
  s0 = mS0;
  return true;
}

// Loads as much as the block holds, not just the need, and zeroes it first, so whatever lies past
// the level's end reads as silence. offset counts within the level and available is the level's
// length, which keeps a level-0 block from taking in level-1 bytes.
void TWaveMapper::Refill(TwmBuffer& cache, int64_t fileOffset, int64_t offset, int64_t available, int32_t need) {
  cache.Grow(need);
  std::fill_n(cache.Data(), cache.Capacity(), int8_t(0));
  cache.Offset = offset;
  cache.Filled = cache.Capacity();
  const int32_t n = int32_t(std::clamp<int64_t>(available - offset, 0, cache.Capacity()));
  if (n > 0) {
    mStream->SetPosition(fileOffset);
    mStream->Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(cache.Data()), size_t(n)), 0, n);
  }
}

bool TWaveMapper::GetPeaks(const int8_t*& minima, const int8_t*& maxima, int64_t start, int32_t count, int32_t level) {
  minima = maxima = nullptr;
  if (mStream == nullptr || level < 0 || level > kWaveMapMaxLevel || start < 0 || count < 0) return false;
  mLevel = level;
  mMinima.Grow(2 * count);
  mMaxima.Grow(2 * count);
  int8_t* mins = mMinima.Data();
  int8_t* maxs = mMaxima.Data();
  try {
    // Here a peak is 2d bytes of level 0. At level 3 that is 16 bytes: start 100 is rounded down
    // to 96, and 10 peaks need 160 bytes. The rounding also keeps the start even, so left and
    // right cannot change places.
    if (level <= 8) {
      const int32_t d = 1 << level;
      const int64_t aligned = start - start % (2 * d);
      const int64_t need = int64_t(2) * d * count;
      if (need > INT32_MAX) return false;
      mAlignedStart = aligned;
      if (mLevel0.Offset < 0 || aligned < mLevel0.Offset || aligned + need > mLevel0.Offset + mLevel0.Filled)
        Refill(mLevel0, kWaveMapHeaderSize + aligned, aligned, mS0, int32_t(need));
      const int8_t* bytes = mLevel0.Data() + (aligned - mLevel0.Offset);
      for (int32_t m = 0; m < count; ++m) {
        const int8_t* peak = bytes + int64_t(2) * d * m;
        int8_t lmin = peak[0], lmax = peak[0], rmin = peak[1], rmax = peak[1];
        for (int32_t i = 2; i < 2 * d; i += 2) {
          lmin = std::min(lmin, peak[i]);
          lmax = std::max(lmax, peak[i]);
          rmin = std::min(rmin, peak[i + 1]);
          rmax = std::max(rmax, peak[i + 1]);
        }
        mins[2 * m] = lmin;
        maxs[2 * m] = lmax;
        mins[2 * m + 1] = rmin;
        maxs[2 * m + 1] = rmax;
      }
    } else {
      // A level-1 run covers 512 frames, so level 9 takes one run per peak and level 10 two. The
      // start is rounded down to a pair of peaks: at level 10 the unit is 4096, start 5000 becomes
      // 4096, and 4096 / 256 = 16 is the first byte of run 4.
      const int32_t g = 1 << (level - 9);
      const int64_t unit = int64_t(4) << level;
      const int64_t aligned = start - start % unit;
      const int64_t first = aligned / 256;  // level-1 byte of the first run
      const int64_t need = int64_t(4) * g * count;
      if (need > INT32_MAX) return false;
      mAlignedStart = aligned;
      if (mLevel1.Offset < 0 || first < mLevel1.Offset || first + need > mLevel1.Offset + mLevel1.Filled)
        Refill(mLevel1, kWaveMapHeaderSize + int64_t(mS0) + first, first, mS1, int32_t(need));
      const int8_t* runs = mLevel1.Data() + (first - mLevel1.Offset);
      for (int32_t o = 0; o < count; ++o) {
        const int8_t* r = runs + int64_t(4) * g * o;
        int8_t lmin = r[0], lmax = r[1], rmin = r[2], rmax = r[3];
        for (int32_t k = 1; k < g; ++k) {
          lmin = std::min(lmin, r[4 * k]);
          lmax = std::max(lmax, r[4 * k + 1]);
          rmin = std::min(rmin, r[4 * k + 2]);
          rmax = std::max(rmax, r[4 * k + 3]);
        }
        mins[2 * o] = lmin;
        maxs[2 * o] = lmax;
        mins[2 * o + 1] = rmin;
        maxs[2 * o + 1] = rmax;
      }
    }
  } catch (const std::exception&) {
    // Refill marks a block as loaded before it reads, so after a failed read both blocks are
    // dropped and the next query loads again.
    mLevel0.Offset = mLevel1.Offset = -1;
    return false;
  }
  minima = mins;
  maxima = maxs;
  return true;
}

}  // namespace slm
