/*
 * Decodes MPEG frame headers with table lookups and builds on them to measure a stream, seek in it
 * and clean blocks read from it. ReadInfo skips a leading ID3v2 tag, finds the first frame, and
 * fills the media information that SeekTo later relies on for the data offset, frame length and
 * time per frame. Both scan through a buffered window that moves the stream's own position, so
 * SeekTo sets the position again once its scan is over. ResyncBlock works on a caller's buffer
 * instead and hands its state from block to block through carried.
 */
#include "media/audio/MpegInfo3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/audio/MusicTypes.h"

namespace slm {

namespace {

// kbit/s by version group, layer and index.
constexpr int16_t kBitRates[2][3][16] = {
    {// MPEG 1: Layer I, II, III
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {// MPEG 2 and 2.5
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

// Hz by version (0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1) and index.
constexpr int32_t kSampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// Bytes per frame are this factor times bit rate over sample rate. It is the samples per frame
// divided by 8: 48 stands for 384 samples, 144 for 1152 and 72 for 576.
int32_t Coefficient(const TMpegFrameHeader& h) {
  if (h.Layer == 3) return 48;
  if (h.Layer == 2) return 144;
  return h.Version == 3 ? 144 : 72;
}

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// Reads a stream through the registry a window at a time, for scans byte by byte.
class TWindowReader {
 public:
  explicit TWindowReader(TStream* stream) : mStream(stream), mRegistry(StreamWrapper()) {}
  // Up to n bytes at pos; the count that arrived.
  int32_t Get(int64_t pos, uint8_t* out, int32_t n) {
    if (pos < 0) return 0;
    if (pos < mBase || pos + n > mBase + mLength) {
      // A full window is loaded anew when the request runs over its end: 4 bytes at 16382 in a
      // window based at 0 reload from 16382. A short window is taken as the stream's end, so a
      // request that starts inside it gets just the bytes left.
      if (mLength == int32_t(sizeof(mWindow)) || pos < mBase || pos >= mBase + mLength) Load(pos);
    }
    const auto got = static_cast<int32_t>(std::clamp<int64_t>(mBase + mLength - pos, 0, n));
    if (got > 0) std::memcpy(out, mWindow + (pos - mBase), static_cast<size_t>(got));
    return got;
  }
  bool HeaderAt(int64_t pos, TMpegFrameHeader& h) {
    uint8_t b[4];
    if (Get(pos, b, 4) < 4 || !IsMpegFrameHeader(b)) return false;
    h = ParseMpegFrameHeader(b);
    return true;
  }

 private:
  void Load(int64_t pos) {
    mBase = pos;
    mLength = 0;
    // A failed seek leaves the window empty, and Get then answers 0.
    if (mRegistry->Seek(mStream, 0, pos) != pos) return;
    mLength = std::max(0, mRegistry->Read(mStream, mWindow, sizeof(mWindow)));
  }
  TStream* mStream;
  TStreamWrapperClass* mRegistry;
  int64_t mBase = -1;
  int32_t mLength = 0;
  uint8_t mWindow[16384];
};

}  // namespace

// Needs 11 set sync bits and refuses the reserved version, layer, sample rate and emphasis values,
// as well as bit rate indexes 0 (free) and 15. A header that passes therefore has a nonzero bit
// rate and sample rate, which the divisions in ReadInfo depend on.
bool IsMpegFrameHeader(const uint8_t* b) {
  return b[0] == 255 && b[1] >= 224 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0 && b[2] >= 16 &&
         b[2] < 240 && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

// Splits the bits without checking them, so callers test IsMpegFrameHeader first. FF FB 90 00
// gives version 3, layer 1, bit rate index 9 and sample rate index 0: MPEG 1 Layer III at 128
// kbit/s and 44100 Hz.
TMpegFrameHeader ParseMpegFrameHeader(const uint8_t* b) {
  TMpegFrameHeader h;
  std::memcpy(h.Bytes, b, 4);
  h.Version = (b[1] >> 3) & 3;
  h.Layer = (b[1] >> 1) & 3;
  // The bit is inverted: 0 means that a checksum follows the header.
  h.Crc = (b[1] & 1) == 0;
  h.BitRateIndex = b[2] >> 4;
  h.SampleRateIndex = (b[2] >> 2) & 3;
  h.Padding = (b[2] >> 1) & 1;
  h.Private = b[2] & 1;
  h.ChannelMode = b[3] >> 6;
  h.ModeExtension = (b[3] >> 4) & 3;
  h.Copyright = (b[3] >> 3) & 1;
  h.Original = (b[3] >> 2) & 1;
  h.Emphasis = b[3] & 3;
  return h;
}

int32_t MpegBitRate(const TMpegFrameHeader& h) {
  if (h.Version == 1 || h.Layer < 1 || h.Layer > 3 || h.BitRateIndex < 0 || h.BitRateIndex > 15) return 0;
  // The layer field counts down (3 is Layer I) while the table counts up, hence 3 - Layer. MPEG 2
  // and 2.5 share the second group.
  return kBitRates[h.Version == 3 ? 0 : 1][3 - h.Layer][h.BitRateIndex];
}

int32_t MpegSampleRate(const TMpegFrameHeader& h) {
  if (h.Version < 0 || h.Version > 3 || h.SampleRateIndex < 0 || h.SampleRateIndex > 2) return 0;
  return kSampleRates[h.Version][h.SampleRateIndex];
}

int32_t MpegFrameLength(const TMpegFrameHeader& h) {
  const int32_t rate = MpegSampleRate(h);
  if (rate == 0) return 0;
  const int32_t padding = h.Padding != 0 ? (h.Layer == 3 ? 4 : 1) : 0;
  // The division rounds down before the padding is added: 144 * 128 * 1000 / 44100 gives 417, or
  // 418 with padding. The 64-bit product avoids overflow.
  return static_cast<int32_t>(int64_t{Coefficient(h)} * MpegBitRate(h) * 1000 / rate) + padding;
}

int32_t MpegSamplesPerFrame(const TMpegFrameHeader& h) { return Coefficient(h) * 8; }

int32_t Id3v2Size(const uint8_t* b) {
  if (b[0] != 'I' || b[1] != 'D' || b[2] != '3' || b[3] == 255 || b[4] == 255) return 0;
  if (((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0) return 0;
  // The size is stored with 7 bits per byte, so a set top bit was refused above. Bytes 0, 0, 2, 1
  // mean 257, and 267 with the tag's header.
  return (b[6] << 21 | b[7] << 14 | b[8] << 7 | b[9]) + 10;
}

// The Xing header follows the 4 header bytes and the Layer III side information, which takes 32
// bytes (17 for mono) in MPEG 1 and 17 (9 for mono) in the lower versions.
int32_t VbrHeaderOffset(const TMpegFrameHeader& h) {
  const bool mono = h.ChannelMode == 3;
  if (h.Version == 3) return mono ? 21 : 36;
  return mono ? 13 : 21;
}

// Xing: the fields its flags word announces, in order (frames, bytes, a table of 100 bytes, the
// quality as a 32-bit number), then the encoder's text. VBRI lies 32 bytes after the frame header
// in every mode.
TVbrHeader ReadVbrHeader(const TMpegFrameHeader& h, const uint8_t* frame, int32_t bytes) {
  TVbrHeader v;
  const int32_t xing = VbrHeaderOffset(h);
  if (xing + 8 <= bytes && std::memcmp(frame + xing, "Xing", 4) == 0) {
    const uint32_t flags = BigEndian32(frame + xing + 4);
    int32_t at = xing + 8;
    // Takes the next field if its flag is set. An absent field takes no room, so the calls must
    // keep the file's order; with flags 3 the encoder text starts 16 bytes after the magic. A
    // field that is announced but cut off makes the whole header count as not present.
    auto field = [&](uint32_t flag, int32_t size, const uint8_t*& where) {
      where = nullptr;
      if ((flags & flag) == 0) return true;
      if (at + size > bytes) return false;
      where = frame + at;
      at += size;
      return true;
    };
    const uint8_t* frames = nullptr;
    const uint8_t* count = nullptr;
    const uint8_t* table = nullptr;
    const uint8_t* quality = nullptr;
    if (!field(1, 4, frames) || !field(2, 4, count) || !field(4, 100, table) || !field(8, 4, quality)) return v;
    v.Present = true;
    std::memcpy(v.Magic, "Xing", 4);
    if (frames != nullptr) v.Frames = BigEndian32(frames);
    if (count != nullptr) v.Bytes = BigEndian32(count);
    // The number is big-endian, so its last byte holds the low 8 bits.
    if (quality != nullptr) v.Quality = quality[3];
    if (at + 8 <= bytes) std::memcpy(v.Encoder, frame + at, 8);
    return v;
  }
  constexpr int32_t kVbri = 4 + 32;
  if (kVbri + 18 <= bytes && std::memcmp(frame + kVbri, "VBRI", 4) == 0) {
    v.Present = true;
    std::memcpy(v.Magic, "VBRI", 4);
    v.Quality = frame[kVbri + 9];
    v.Bytes = BigEndian32(frame + kVbri + 10);
    v.Frames = BigEndian32(frame + kVbri + 14);
  }
  return v;
}

bool TMpegInfo::ReadInfo(TStream* stream, TMediaInfo& info, int32_t bitRateHint) {
  TWindowReader reader(stream);
  const int64_t size = StreamWrapper()->Size(stream);
  uint8_t head[10];
  // Starting after the tag keeps the scan from taking bytes of its content, such as a picture, for
  // a frame.
  int64_t pos = reader.Get(0, head, 10) == 10 ? Id3v2Size(head) : 0;
  // The first frame: a header with another one frame length further on.
  for (;; ++pos) {
    TMpegFrameHeader h;
    if (pos + 4 > size) return false;
    if (!reader.HeaderAt(pos, h)) continue;
    const int32_t length = MpegFrameLength(h);
    TMpegFrameHeader next;
    if (length > 0 && reader.HeaderAt(pos + length, next)) break;
  }
  mFirstFrame = pos;
  mAudioBytes = size - pos;

  uint8_t frame[1729];
  // The header at pos has passed the check, so at least 4 bytes arrive here; ReadVbrHeader checks
  // its own fields against got.
  const int32_t got = reader.Get(pos, frame, sizeof(frame));
  mHeader = ParseMpegFrameHeader(frame);
  mVbr = ReadVbrHeader(mHeader, frame, got);
  mIsVbr = mVbr.Present;

  uint8_t tag[4];
  // An ID3v1 tag fills the last 128 bytes of a file and is not audio, so it must not lengthen the
  // duration.
  if (size - 128 >= mFirstFrame + 4 && reader.Get(size - 128, tag, 4) == 4 && std::memcmp(tag, "TAG", 3) == 0)
    mAudioBytes -= 128;

  const int32_t rate = MpegSampleRate(mHeader);
  const int32_t perFrame = MpegSamplesPerFrame(mHeader);
  int32_t second = 0;
  const auto clampMs = [](double ms) { return static_cast<int32_t>(std::clamp(std::nearbyint(ms), 0.0, 2147483647.0)); };
  if (mIsVbr && mVbr.Frames > 0) {
    // 1000 frames of 1152 samples at 44100 Hz last 26122 ms.
    mDuration = clampMs(double(perFrame) * mVbr.Frames / rate * 1000.0);
    second = mDuration;
  } else {
    int32_t kbps = bitRateHint / 1000;
    if (kbps <= 0) kbps = MpegBitRate(mHeader);
    // One kbit/s is one bit per millisecond, so bytes * 8 / kbps gives ms directly: 1000000 bytes
    // at 128 last 62500 ms. The second duration counts the whole file, tags included.
    mDuration = clampMs(double(mAudioBytes) * 8 / kbps);
    second = clampMs(double(size) * 8 / kbps);
  }

  info.Kind = kMediaMpeg;
  const int32_t channels = mHeader.ChannelMode == 3 ? 1 : 2;
  info.Format() = PcmWaveFormat(channels, rate, 16);
  info.DataOffset = static_cast<int32_t>(std::min<int64_t>(mFirstFrame, INT32_MAX));
  info.DataSize = static_cast<int32_t>(std::min<int64_t>(mAudioBytes, INT32_MAX));
  info.Duration = mDuration;
  info.SecondDuration = second;
  info.SetVbrFlag(mIsVbr);
  info.FrameLength = MpegFrameLength(mHeader);

  if (mIsVbr) {
    info.MsPerFrame = mVbr.Frames > 0 ? double(mDuration) / mVbr.Frames : 26.0;
  } else if (mAudioBytes > 0) {
    // Padding makes frame lengths alternate, for instance between 417 and 418. The largest of the
    // first three is kept, because SeekTo accepts that length or one byte less.
    int32_t largest = info.FrameLength;
    int seen = 0;
    for (int64_t at = mFirstFrame; seen < 3 && at + 4 <= size;) {
      TMpegFrameHeader h;
      const int32_t length = reader.HeaderAt(at, h) ? MpegFrameLength(h) : 0;
      if (length <= 0) {
        ++at;
        continue;
      }
      largest = std::max(largest, length);
      ++seen;
      at += length;
    }
    info.FrameLength = largest;
    info.MsPerFrame = double(mDuration) / double(mAudioBytes) * largest;
  } else {
    info.MsPerFrame = 26.0;
  }
  return true;
}

int32_t TMpegInfo::SeekTo(TStream* stream, int32_t ms, const TMediaInfo& info) {
  TStreamWrapperClass* registry = StreamWrapper();
  TWindowReader reader(stream);
  const int64_t size = registry->Size(stream);
  const int64_t first = info.DataOffset;
  if (info.VbrFlag()) {
    registry->Seek(stream, 0, first);
    if (ms < info.MsPerFrame || info.MsPerFrame <= 0) return 0;
    // Walks the frames from the first one, each counting as the average duration. For 100 ms at 26
    // ms a frame it passes four frames and returns -4: the position lies 4 ms after the one asked
    // for.
    double remainder = ms;
    int64_t at = first;
    while (remainder > 0 && at + 4 <= size) {
      TMpegFrameHeader h;
      const int32_t length = reader.HeaderAt(at, h) ? MpegFrameLength(h) : 0;
      if (length <= 0) {
        ++at;
        continue;
      }
      at += length;
      remainder -= info.MsPerFrame;
    }
    registry->Seek(stream, 0, std::min(at, size));
    return static_cast<int32_t>(std::nearbyint(remainder));
  }
  // At a constant bit rate the byte position is proportional to time: 1000000 bytes over 62500 ms
  // are 16 bytes per ms, so 1000 ms lie 16000 bytes after the first frame.
  const int64_t start =
      first + (info.Duration > 0 ? static_cast<int64_t>(std::nearbyint(double(info.DataSize) / info.Duration * ms)) : 0);
  int64_t at = start;
  for (; at + 4 <= size; ++at) {
    TMpegFrameHeader h;
    if (!reader.HeaderAt(at, h)) continue;
    const int32_t length = MpegFrameLength(h);
    // Audio data can look like a header by chance, so a candidate must have the known frame length
    // and another header right behind it.
    if (length != info.FrameLength && length != info.FrameLength - 1) continue;
    TMpegFrameHeader next;
    if (length > 0 && reader.HeaderAt(at + length, next)) break;
  }
  at = std::min(at, size);
  registry->Seek(stream, 0, at);
  if (info.FrameLength <= 0) return 0;
  // The bytes skipped to reach a frame become time: 209 bytes of a 418-byte frame lasting 26.125
  // ms give -13.
  return -static_cast<int32_t>(std::nearbyint(double(at - start) / info.FrameLength * info.MsPerFrame));
}

void TMpegInfo::ResyncBlock(TStream* stream, uint8_t* data, int32_t n, int32_t& carried) {
  TStreamWrapperClass* registry = StreamWrapper();
  // The value may exceed n when a frame spans more than this block. The loop is then skipped and
  // the rest is carried on.
  int32_t a = std::max(carried, 0);
  while (a < n - 4) {
    if (IsMpegFrameHeader(data + a)) {
      const int32_t length = MpegFrameLength(ParseMpegFrameHeader(data + a));
      if (length >= 4 && length <= n) {
        a += length;
        continue;
      }
    }
    // Starting at a + 1 guarantees progress. If no header turns up, i stops at n - 4, and those
    // last four bytes move to a, where they are tested together with what follows them.
    int32_t i = a + 1;
    while (i < n - 4 && !IsMpegFrameHeader(data + i)) ++i;
    // The bytes between a and i go: the block from a on is read again from i's place.
    const int64_t end = registry->Tell(stream);
    // The stream stands at the block's end, so byte i lies at end - n + i. With n 4096, a 417 and
    // i 545, it goes back 3551 bytes and reads 3679, ending 128 bytes further on, which is the
    // size of the gap dropped.
    registry->Seek(stream, 0, end - n + i);
    const int32_t got = std::max(0, registry->Read(stream, data + a, n - a));
    if (got < n - a) {
      // The stream has ended: zeros replace the stale bytes, since the caller still treats all n
      // bytes as filled.
      std::memset(data + a + got, 0, static_cast<size_t>(n - a - got));
      carried = 0;
      return;
    }
  }
  // Positive when the last frame runs into the next block. From -4 to -1 the next header begins in
  // this block's last bytes, so it is read from the stream and the position is put back. At -2, a
  // 417-byte frame leaves 415 bytes to carry.
  carried = a - n;
  if (carried >= -4 && carried <= -1) {
    const int64_t end = registry->Tell(stream);
    uint8_t peek[4];
    registry->Seek(stream, 0, end + carried);
    const int32_t got = registry->Read(stream, peek, 4);
    registry->Seek(stream, 0, end);
    if (got == 4 && IsMpegFrameHeader(peek)) carried += MpegFrameLength(ParseMpegFrameHeader(peek));
  }
  carried = std::max(carried, 0);
}

}  // namespace slm
