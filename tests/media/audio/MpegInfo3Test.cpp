// MPEG frame headers, VBR headers and tags; durations against ffprobe; seeking onto frames.
#include "media/audio/MpegInfo3.h"

#include <gtest/gtest.h>

#include <cmath>

#include "media/audio/AudioTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

// The arguments are the three bytes after the sync byte 255: version and layer, then bit rate,
// sampling rate and padding, then the channel mode.
TMpegFrameHeader Header(uint8_t b1, uint8_t b2, uint8_t b3) {
  const uint8_t b[4] = {255, b1, b2, b3};
  EXPECT_TRUE(IsMpegFrameHeader(b));
  return ParseMpegFrameHeader(b);
}

// Big-endian, as the VBR headers store their numbers: 345 becomes 00 00 01 59.
std::string Be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

}  // namespace

TEST(MpegFrameHeader, LengthsFollowTheStandardTables) {
  struct Case {
    const char* Name;
    uint8_t B1, B2, B3;
    int32_t Length;
    int32_t Samples;
  };
  // For MPEG-1 Layer III the length is 144 * bit rate / sampling rate with the fraction dropped:
  // 144 * 128000 / 44100 is 417.96, so 417, and 418 with padding. MPEG-2 Layer III holds half the
  // samples and uses 72: 72 * 64000 / 22050 gives 208.
  const Case cases[] = {
      {"MPEG-1 L3 128k 44100", 0xFB, 0x90, 0x00, 417, 1152},
      {"MPEG-1 L3 128k 44100 padded", 0xFB, 0x92, 0x00, 418, 1152},
      {"MPEG-1 L3 128k 48000", 0xFB, 0x94, 0x00, 384, 1152},
      {"MPEG-2 L3 64k 22050", 0xF3, 0x80, 0xC0, 208, 576},
      {"MPEG-2 L2 64k 22050", 0xF5, 0x80, 0xC0, 417, 1152},
      {"MPEG-1 L1 32k 44100 padded", 0xFF, 0x12, 0x00, 34 + 4, 384},
  };
  for (const Case& c : cases) {
    const TMpegFrameHeader h = Header(c.B1, c.B2, c.B3);
    EXPECT_EQ(MpegFrameLength(h), c.Length) << c.Name;
    EXPECT_EQ(MpegSamplesPerFrame(h), c.Samples) << c.Name;
  }
  // Each of these differs from the valid FB 90 00 in one field: a bit rate index of 0, which gives
  // no length to step by, the reserved sampling rate, and the reserved version.
  const uint8_t freeFormat[4] = {255, 0xFB, 0x00, 0x00};
  const uint8_t badRate[4] = {255, 0xFB, 0x9C, 0x00};
  const uint8_t badVersion[4] = {255, 0xEB, 0x90, 0x00};
  EXPECT_FALSE(IsMpegFrameHeader(freeFormat));
  EXPECT_FALSE(IsMpegFrameHeader(badRate));
  EXPECT_FALSE(IsMpegFrameHeader(badVersion));
}

TEST(MpegVbrHeader, XingFieldsFollowItsFlagsAndVbriLiesAfterTheSideInformation) {
  const TMpegFrameHeader stereo = Header(0xFB, 0x90, 0x00);
  struct Case {
    const char* Name;
    uint32_t Flags;
    uint32_t Frames, Bytes;
    uint8_t Quality;
  };
  // The flags add up from 1 for frames, 2 for bytes, 4 for the table and 8 for quality, so 9 is
  // frames and quality. A field whose bit is clear takes no room in the frame and must be read as
  // 0.
  const Case cases[] = {{"all", 15, 345, 12345, 57}, {"frames and quality", 9, 345, 0, 57},
                        {"bytes only", 2, 0, 12345, 0}, {"frames and table", 5, 345, 0, 0}};
  for (const Case& c : cases) {
    std::string frame(417, '\0');
    std::string body = "Xing" + Be32(c.Flags);
    if (c.Flags & 1) body += Be32(c.Frames);
    if (c.Flags & 2) body += Be32(c.Bytes);
    if (c.Flags & 4) body += std::string(100, '\x11');
    if (c.Flags & 8) body += Be32(c.Quality);
    // The encoder name follows the last field present, so its place moves with the flags: offset
    // 156 with all of them, 48 with bytes only. Finding it shows that the 100-byte table was
    // stepped over correctly.
    body += "LAME3.10";
    frame.replace(36, body.size(), body);
    const TVbrHeader v = ReadVbrHeader(stereo, reinterpret_cast<const uint8_t*>(frame.data()), 417);
    ASSERT_TRUE(v.Present) << c.Name;
    EXPECT_EQ(v.Frames, c.Frames) << c.Name;
    EXPECT_EQ(v.Bytes, c.Bytes) << c.Name;
    EXPECT_EQ(v.Quality, c.Quality) << c.Name;
    EXPECT_EQ(std::string(v.Encoder, 8), "LAME3.10") << c.Name;
  }
  // VBRI in an MPEG-2 mono frame: 32 bytes after the header, not at the Xing offset (13).
  const TMpegFrameHeader mono = Header(0xF3, 0x80, 0xC0);
  std::string frame(208, '\0');
  // VBRI stores the byte count before the frame count, the reverse of Xing; different values for
  // the two reveal a swap.
  const std::string vbri = std::string("VBRI") + std::string("\0\1\0\0\0\x32", 6) + Be32(9999) + Be32(77);
  frame.replace(36, vbri.size(), vbri);
  const TVbrHeader v = ReadVbrHeader(mono, reinterpret_cast<const uint8_t*>(frame.data()), 208);
  ASSERT_TRUE(v.Present);
  EXPECT_EQ(std::string(v.Magic, 4), "VBRI");
  EXPECT_EQ(v.Frames, 77u);
  EXPECT_EQ(v.Bytes, 9999u);
  EXPECT_EQ(v.Quality, 0x32);
}

TEST(MpegInfo, TagsGarbageAndDurationsAgreeWithFfprobe) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe", "lame");
  TempDir dir;
  const std::string wav = dir / "tone.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", wav}));
  const std::string cbr = dir / "cbr.mp3";
  ASSERT_TRUE(Ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", "-write_xing", "0", cbr}));
  const std::string vbr = dir / "vbr.mp3";
  ASSERT_EQ(RunTool({"lame", "--quiet", "-V", "4", wav, vbr}), 0);
  const std::string mono = dir / "mono.mp3";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=22050:duration=2.5", "-c:a",
                      "libmp3lame", "-b:a", "64k", "-write_xing", "0", mono}));
  // ID3v2 in front, ID3v1 behind, garbage between the tag and the first frame.
  const std::string tagged = dir / "tagged.mp3";
  {
    const std::string frames = ReadBytes(cbr);
    // ffmpeg puts a tag of its own in front of cbr, so the frames start later than byte 0. That
    // tag must go, or it would follow the one built here.
    size_t first = 0;
    while (!IsMpegFrameHeader(reinterpret_cast<const uint8_t*>(frames.data() + first))) ++first;
    // Size bytes of an ID3v2 tag carry seven bits each, so 02 00 means 2 * 128 = 256 bytes after
    // the 10-byte header.
    std::string id3 = std::string("ID3\x03\0\0\0\0\x02\x00", 10) + std::string(256, 'i');  // 266 bytes in all
    // The lone 0xff looks like the start of a frame, but the byte after it lacks the remaining
    // sync bits, so the search has to go on.
    std::string garbage = "no frame here \xff\x01 at all";
    std::string v1 = "TAG" + std::string(125, 't');
    WriteBytes(tagged, id3 + garbage + frames.substr(first) + v1);
    TMediaInfo info;
    ASSERT_TRUE(InfoOf(tagged, info));
    // With 23 bytes of garbage the data starts at 289. The size must leave out the 128 bytes of
    // the tag at the end as well.
    EXPECT_EQ(info.DataOffset, int32_t(266 + garbage.size()));
    EXPECT_EQ(info.DataSize, int32_t(frames.size() - first));
  }
  struct Case {
    const char* Name;
    std::string File;
    bool Vbr;
    int Channels;
    int Rate;
  };
  const Case cases[] = {{"CBR", cbr, false, 2, 44100}, {"VBR", vbr, true, 2, 44100}, {"MPEG-2 mono", mono, false, 1, 22050}};
  for (const Case& c : cases) {
    TMediaInfo info;
    ASSERT_TRUE(InfoOf(c.File, info)) << c.Name;
    EXPECT_EQ(info.Kind, kMediaMpeg) << c.Name;
    EXPECT_EQ(info.VbrFlag(), c.Vbr) << c.Name;
    EXPECT_EQ(info.Format().Channels, c.Channels) << c.Name;
    EXPECT_EQ(int(info.Format().SamplesPerSec), c.Rate) << c.Name;
    const double probed = std::atof(Probe(c.File)["format.duration"].c_str()) * 1000.0;
    // One frame lasts about 26 ms in all three files (1152 samples at 44100 Hz, 576 at 22050 Hz),
    // so a count wrong by a single frame already fails.
    EXPECT_NEAR(info.Duration, probed, 1.0) << c.Name;
  }
}

}  // namespace slm::test
