// The MPEG converter against ffmpeg's decoding of the same files: CBR and VBR (Xing) files made by
// ffmpeg and lame, a VBRI file, MPEG-2 mono, Layer II, garbage between frames and seeking.
#include "media/audio/MpegConverter.h"

#include <gtest/gtest.h>

#include "media/audio/AudioTestSupport.h"
#include "media/audio/MpegInfo3.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

// A file of the first frame's format whose first frame is a silent frame carrying a VBRI header
// (frames and bytes of the rest), followed by the frames of a file that has no VBR header.
std::string WithVbriHeader(const std::string& plain, const std::string& out) {
  std::string bytes = ReadBytes(plain);
  size_t first = 0;
  while (first + 4 <= bytes.size() && !IsMpegFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data() + first)))
    ++first;
  bytes = bytes.substr(first);
  TMpegFrameHeader h = ParseMpegFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
  std::string frame(static_cast<size_t>(MpegFrameLength(h)), '\0');
  frame.replace(0, 4, bytes.substr(0, 4));
  uint32_t frames = 0;
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    if (!IsMpegFrameHeader(p)) break;
    at += static_cast<size_t>(MpegFrameLength(ParseMpegFrameHeader(p)));
    ++frames;
  }
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const std::string vbri = std::string("VBRI") + std::string("\0\1\0\0\0\x4b", 6) + be32(uint32_t(bytes.size())) +
                           be32(frames);
  frame.replace(36, vbri.size(), vbri);
  WriteBytes(out, frame + bytes);
  return out;
}

}  // namespace

TEST(MpegConverter, DecodesLikeFfmpeg) {
  SLM_REQUIRE_TOOLS("ffmpeg", "lame");
  TempDir dir;
  const std::string wav = dir / "tone.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", wav}));
  const std::string cbr = dir / "cbr.mp3";
  ASSERT_TRUE(Ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "128k", cbr}));
  const std::string vbr = dir / "vbr.mp3";
  ASSERT_EQ(RunTool({"lame", "--quiet", "-V", "2", wav, vbr}), 0);
  const std::string plain = dir / "plain.mp3";
  ASSERT_TRUE(Ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "160k", "-write_xing", "0", "-id3v2_version", "0", plain}));
  const std::string vbri = WithVbriHeader(plain, dir / "vbri.mp3");
  const std::string mono = dir / "mono22.mp3";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=300:sample_rate=22050:duration=1.5", "-c:a", "libmp3lame",
                      "-b:a", "64k", mono}));
  const std::string layer2 = dir / "layer2.mp2";
  ASSERT_TRUE(Ffmpeg({"-i", wav, "-c:a", "mp2", "-b:a", "192k", layer2}));

  struct Case {
    const char* Name;
    std::string File;
    bool Vbr;
    int Channels;
  };
  const Case cases[] = {
      {"CBR", cbr, false, 2}, {"VBR Xing", vbr, true, 2}, {"VBRI", vbri, true, 2},
      {"MPEG-2 mono", mono, false, 1}, {"Layer II", layer2, false, 2},
  };
  for (const Case& c : cases) {
    TDecoded ours = DecodeFile(c.File);
    ASSERT_TRUE(ours.Opened) << c.Name;
    EXPECT_EQ(ours.Info.Kind, kMediaMpeg) << c.Name;
    EXPECT_EQ(ours.Info.VbrFlag(), c.Vbr) << c.Name;
    EXPECT_EQ(ours.Format.Channels, c.Channels) << c.Name;
    const TSamples reference = FfmpegSamples(c.File);
    ASSERT_FALSE(reference.empty()) << c.Name;
    EXPECT_EQ(ours.Samples.size(), reference.size()) << c.Name;
    EXPECT_LE(MaxDifference(ours.Samples, reference), 2) << c.Name;
  }
}

TEST(MpegConverter, DamagedDataEndsTheSourceInsteadOfHanging) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string mp3 = dir / "good.mp3";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "libmp3lame",
                      "-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0", mp3}));
  const std::string good = ReadBytes(mp3);
  std::string junk(65536, '\0');
  uint32_t x = 12345;
  for (char& c : junk) c = static_cast<char>((x = x * 1103515245 + 12345) >> 24);
  struct Case {
    const char* Name;
    std::string Bytes;
    bool Recognised;
  };
  const Case cases[] = {
      {"junk between frames", good.substr(0, good.size() / 2) + junk + good.substr(good.size() / 2), true},
      {"cut in a frame", good.substr(0, good.size() / 2 + 77), true},
      {"junk only", junk, false},
      {"frames with flipped bits", [&] {
         std::string b = good;
         for (size_t i = 600; i < b.size(); i += 97) b[i] = static_cast<char>(b[i] ^ 0x5A);
         return b;
       }(), true},
  };
  for (const Case& c : cases) {
    const std::string file = dir / "case.mp3";
    WriteBytes(file, c.Bytes);
    TDecoded ours = DecodeFile(file);
    EXPECT_EQ(ours.Opened, c.Recognised) << c.Name;
    if (c.Recognised) EXPECT_GT(ours.Samples.size(), 0u) << c.Name;
  }
}

}  // namespace slm::test
