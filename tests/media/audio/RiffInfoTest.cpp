// WAV files: chunks before the format, the pad byte of odd chunks, ADPCM's extra format bytes, MPEG
// data inside RIFF, oversized and damaged chunks; durations against ffprobe.
#include "media/audio/RiffInfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/audio/AudioTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

// Builds WAV files byte by byte, and others with ffmpeg, and compares what the RIFF reader finds
// in them with known offsets, sizes and durations. The helpers nest: little-endian numbers go into
// chunks, chunks into a RIFF body, so a case can reorder, damage or cut them freely. The later
// tests take durations from ffprobe, and the last one overwrites a header field and expects the
// decoded sound to stay the same.
std::string Le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string Le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }

// The size field counts the body without its pad byte: "xyz" gives a size of 3 but takes 4 + 4 + 3
// + 1 = 12 bytes, and a reader that trusts the size alone lands one byte short of the next chunk.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id + Le32(uint32_t(body.size())) + body;
  if (body.size() % 2 == 1) c += '\0';  // the pad byte
  return c;
}

// The body is the plain 16 bytes without an extra-size field, so the chunk takes 24 with its
// header. For 2 channels of 16 bits at 44100 Hz the block is 4 bytes and the byte rate 176400.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) + Le16(align) + Le16(bits));
}

// The RIFF size leaves out its own 8-byte header but includes the 4 bytes of "WAVE", hence the +
// 4.
std::string Riff(const std::string& chunks) { return "RIFF" + Le32(uint32_t(chunks.size() + 4)) + "WAVE" + chunks; }

}  // namespace

// A WAV of hand-made chunks around PCM samples; the table says where the data lies.
TEST(RiffInfo, FindsTheDataChunkPastOtherChunks) {
  TempDir dir;
  const std::string samples(176400, '\x01');  // one second of 44100 Hz stereo 16-bit
  struct Case {
    const char* Name;
    std::string File;
    bool Ok;
    int32_t Offset;
    int32_t Size;
    int32_t Duration;
  };
  const std::string list = Chunk("LIST", "INFOISFT" + Le32(5) + "abcde");  // odd: padded
  const std::string odd = Chunk("junk", "xyz");                            // 3 bytes + pad
  // The plain offset is 12 bytes of RIFF header, 24 of format chunk and 8 of data header: 44. The
  // LIST chunk has 17 body bytes and a pad, 26 with its header, which moves the data to 70; the
  // junk chunk takes 12 and moves it to 56. A data size beyond the file is cut to the bytes that
  // are there. The cut file ends after 10 of the 16 format bytes.
  const Case cases[] = {
      {"plain", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", samples)), true, 44, 176400, 1000},
      {"LIST before fmt", Riff(list + Fmt(1, 2, 44100, 16) + Chunk("data", samples)), true,
       int32_t(12 + list.size() + 24 + 8), 176400, 1000},
      {"odd chunk between fmt and data", Riff(Fmt(1, 2, 44100, 16) + odd + Chunk("data", samples)), true,
       int32_t(12 + 24 + odd.size() + 8), 176400, 1000},
      {"data larger than the file", Riff(Fmt(1, 2, 44100, 16) + "data" + Le32(0xFFFFFFF0) + samples), true, 44,
       176400, 1000},
      {"no channels", Riff(Fmt(1, 0, 44100, 16) + Chunk("data", samples)), false, 0, 0, 0},
      {"12-bit samples", Riff(Fmt(1, 2, 44100, 12) + Chunk("data", samples)), false, 0, 0, 0},
      {"no data chunk", Riff(Fmt(1, 2, 44100, 16) + odd), false, 0, 0, 0},
      {"cut in the format", Riff(Fmt(1, 2, 44100, 16)).substr(0, 30), false, 0, 0, 0},
      {"not WAVE", "RIFF" + Le32(100) + "AVI " + Fmt(1, 2, 44100, 16), false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string file = dir / "case.wav";
    WriteBytes(file, c.File);
    TMediaInfo info;
    TStream* stream = StreamWrapper()->OpenStream(nullptr, UTF8ToWide(file), TStreamOpener());
    TRiffInfo riff;
    // A file counts as read when the call succeeds and a kind was set; a true result with
    // kMediaNone is a refusal as well.
    EXPECT_EQ(riff.ReadInfo(stream, info) && info.Kind != kMediaNone, c.Ok) << c.Name;
    StreamWrapper()->CloseStream(nullptr, stream, TStreamCloser());
    // Lets refused files compare against the zeros of the table, whatever the reader had filled in
    // before giving up.
    if (!c.Ok) info.Clear();
    EXPECT_EQ(info.DataOffset, c.Offset) << c.Name;
    EXPECT_EQ(info.DataSize, c.Size) << c.Name;
    EXPECT_EQ(info.Duration, c.Duration) << c.Name;
    EXPECT_EQ(info.Kind, c.Ok ? kMediaPcm : kMediaNone) << c.Name;
  }
}

TEST(RiffInfo, AdpcmAndMpegDataAndDurationsLikeFfprobe) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  TempDir dir;
  const std::string adpcm = dir / "ms.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=2.3", "-ac", "2", "-c:a",
                      "adpcm_ms", adpcm}));
  const std::string mp3 = dir / "mp3.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a",
                      "libmp3lame", "-b:a", "128k", mp3}));
  const std::string pcm8 = dir / "u8.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=11025:duration=1.7", "-c:a", "pcm_u8", pcm8}));

  TMediaInfo info;
  ASSERT_TRUE(InfoOf(adpcm, info));
  EXPECT_EQ(info.Kind, kMediaAdpcm);
  EXPECT_EQ(info.Format().Size, 32);
  const std::string bytes = ReadBytes(adpcm);
  const size_t fmt = bytes.find("fmt ");
  ASSERT_NE(fmt, std::string::npos);
  // The extra bytes start after the 8-byte chunk header, the 16 fixed format bytes and the 2-byte
  // count of extra bytes, so 26 bytes past "fmt ".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.Wave.Extra), 32), bytes.substr(fmt + 8 + 18, 32));
  EXPECT_EQ(info.DataOffset, int32_t(bytes.find("data") + 8));

  ASSERT_TRUE(InfoOf(mp3, info));
  EXPECT_EQ(info.Kind, kMediaMpeg);
  EXPECT_EQ(info.RiffFlag, 1);
  const std::string mp3Bytes = ReadBytes(mp3);
  // Offsets point at the first byte after the data chunk's id and size, hence + 8.
  EXPECT_EQ(info.DataOffset, int32_t(mp3Bytes.find("data") + 8));

  for (const std::string& file : {adpcm, pcm8}) {
    ASSERT_TRUE(InfoOf(file, info)) << file;
    // ffprobe answers in seconds and Duration is whole milliseconds, so the two may differ by up
    // to one from rounding.
    const double probed = std::atof(Probe(file)["format.duration"].c_str()) * 1000.0;
    EXPECT_NEAR(info.Duration, probed, 1.0) << file;
  }
}

TEST(RiffInfo, DurationsComeFromTheDataNotTheHeadersByteRate) {
  // Writers put all kinds of byte rates into the header (a byte rate of 1 made a one-second file
  // last 49 hours and its ring buffer two bytes long): the duration and the playback go by the
  // block layout and the data size, as ffprobe's do, and the file decodes as with a sound header.
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  ASSERT_TRUE(LoadVideoLibrary());
  TempDir dir;
  struct Case {
    const char* Name;
    const char* Codec;
    const char* Layout;
    uint32_t ByteRate;  // put into the header
  };
  // The rate of 882000 is ten times the true 44100 * 2 = 88200 of 16-bit mono, so that a value too
  // large is tried as well as values too small.
  const Case cases[] = {{"PCM stereo, rate 1", "pcm_s16le", "2", 1},
                        {"PCM mono, rate 10x", "pcm_s16le", "1", 882000},
                        {"8-bit PCM, rate 1", "pcm_u8", "1", 1},
                        {"MS ADPCM stereo, rate 1", "adpcm_ms", "2", 1},
                        {"IMA ADPCM stereo, rate 1", "adpcm_ima_wav", "2", 1},
                        {"IMA ADPCM mono, rate 1", "adpcm_ima_wav", "1", 1}};
  for (const Case& c : cases) {
    const std::string good = dir / "good.wav", bad = dir / "bad.wav";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-ac", c.Layout, "-c:a",
                        c.Codec, good}))
        << c.Name;
    std::string bytes = ReadBytes(good);
    const size_t fmt = bytes.find("fmt ");
    ASSERT_NE(fmt, std::string::npos) << c.Name;
    // The byte rate lies 16 bytes past "fmt ": 8 of chunk header, 2 of tag, 2 of channels and 4 of
    // sample rate. Four bytes replace four, so the offsets behind it stay valid.
    bytes.replace(fmt + 16, 4, Le32(c.ByteRate));
    WriteBytes(bad, bytes);
    // The untouched file is probed, so the altered header cannot influence the expected duration.
    const double probed = std::atof(Probe(good)["format.duration"].c_str()) * 1000.0;
    TMediaInfo info;
    ASSERT_TRUE(InfoOf(bad, info)) << c.Name;
    EXPECT_NEAR(info.Duration, probed, 1.0) << c.Name;
    const TDecoded expected = DecodeFile(good), ours = DecodeFile(bad);
    ASSERT_TRUE(ours.Opened) << c.Name;
    // The output format must not carry the false rate on, since buffer lengths and positions are
    // worked out from it.
    EXPECT_EQ(ours.Format.AvgBytesPerSec, expected.Format.AvgBytesPerSec) << c.Name;
    EXPECT_EQ(ours.Samples.size(), expected.Samples.size()) << c.Name;
    EXPECT_EQ(MaxDifference(ours.Samples, expected.Samples), 0) << c.Name;
  }
}

}  // namespace slm::test
