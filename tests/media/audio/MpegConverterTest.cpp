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
  // The search moves byte by byte past a tag or anything else in front, so that the copied header
  // and both counts below start at a real frame.
  while (first + 4 <= bytes.size() && !IsMpegFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data() + first)))
    ++first;
  bytes = bytes.substr(first);
  TMpegFrameHeader h = ParseMpegFrameHeader(reinterpret_cast<const uint8_t*>(bytes.data()));
  // The frame is as long as its copied header says, 522 bytes at 160 kbit/s and 44100 Hz without
  // padding, so a reader that steps over it by that length lands on the first original frame.
  std::string frame(static_cast<size_t>(MpegFrameLength(h)), '\0');
  frame.replace(0, 4, bytes.substr(0, 4));
  uint32_t frames = 0;
  // Steps from header to header by each frame's own length, since padded frames are a byte longer.
  // The walk ends at the first bytes that are no header or when fewer than four are left, so a
  // trailing tag does not count as a frame.
  for (size_t at = 0; at + 4 <= bytes.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    if (!IsMpegFrameHeader(p)) break;
    at += static_cast<size_t>(MpegFrameLength(ParseMpegFrameHeader(p)));
    ++frames;
  }
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  // After the magic come three 16-bit fields, the last of them the quality (0x4b, 75), then the
  // byte count and the frame count, all big-endian. The explicit length 6 keeps the embedded
  // zeros.
  const std::string vbri = std::string("VBRI") + std::string("\0\1\0\0\0\x4b", 6) + be32(uint32_t(bytes.size())) +
                           be32(frames);
  // Offset 36 is the 4 header bytes plus 32. The 18 bytes replace 18 zeros, so the frame keeps its
  // length.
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
  // WithVbriHeader needs a source without an Info frame of its own; otherwise the result would
  // carry two headers.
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
    // MaxDifference looks only at the common length, so a result that is cut short or keeps the
    // encoder's padding shows up here and not there.
    EXPECT_EQ(ours.Samples.size(), reference.size()) << c.Name;
    EXPECT_LE(MaxDifference(ours.Samples, reference), 2) << c.Name;
  }
}

TEST(MpegConverter, SeeksLandWhereFfmpegDecodesFromThePosition) {
  // After Reset(ms) the sound is what ffmpeg decodes from ms on (-ss after -i): the encoder's delay
  // and the Info or Xing frame accounted, a VBR file without a header found frame by frame, and
  // low rates decoded from far enough back to fill the bit reservoir.
  SLM_REQUIRE_TOOLS("ffmpeg", "lame");
  TempDir dir;
  const std::string wav = dir / "chirp.wav";
  // The pitch rises steadily from 300 Hz to 1500 Hz over the 4 seconds. A constant tone would
  // match itself again after each whole period, and the search for the best shift below could not
  // tell a wrong position from the right one.
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "aevalsrc=0.4*sin(2*PI*(300+150*t)*t):s=44100:d=4", "-ac", "2", wav}));
  const std::string low = dir / "chirp8k.wav";
  ASSERT_TRUE(Ffmpeg({"-i", wav, "-ar", "8000", "-ac", "1", low}));
  struct Case {
    const char* Name;
    std::vector<std::string> Lame;
    const std::string* Source;
  };
  const Case cases[] = {{"CBR with an Info frame", {"-b", "128"}, &wav},
                        {"VBR with a Xing frame", {"-V", "2"}, &wav},
                        {"VBR without a header", {"-V", "2", "-t"}, &wav},
                        {"8 kHz", {"-b", "16"}, &low}};
  for (const Case& c : cases) {
    const std::string mp3 = dir / "seek.mp3";
    std::vector<std::string> lame = {"lame", "--quiet"};
    lame.insert(lame.end(), c.Lame.begin(), c.Lame.end());
    lame.insert(lame.end(), {*c.Source, mp3});
    ASSERT_EQ(RunTool(lame), 0) << c.Name;
    TMediaInfo info;
    ASSERT_TRUE(InfoOf(mp3, info)) << c.Name;
    // These positions fall inside frames: 1000 ms is sample 44100, which is 38.28 frames of 1152,
    // so landing on a frame start is not enough. Each position gets a new converter, so no seek
    // depends on the one before.
    for (const int32_t ms : {1000, 2345, 600}) {
      const TSamples expected = FfmpegSamples(mp3, {"-ss", std::to_string(ms / 1000.0), "-t", "0.5"});
      ASSERT_GT(expected.size(), 1000u) << c.Name << " at " << ms;
      TStreamWrapperClass* registry = StreamWrapper();
      TStream* stream = registry->OpenStream(nullptr, UTF8ToWide(mp3), TStreamOpener());
      TRef<TWavConverter> converter = TRef<TWavConverter>::Adopt(CreateConverterByKind(stream, UTF8ToWide(mp3), info));
      ASSERT_TRUE(converter) << c.Name;
      converter->Stream = stream;
      ASSERT_TRUE(converter->Open(info)) << c.Name;
      converter->Reset(ms);
      const int32_t bytes = static_cast<int32_t>(expected.size() * 2);
      converter->Fill(bytes);
      // Fill may leave more or less than was asked for. The copy takes at most the expected bytes,
      // and a shortfall is reported by the size check below. It is made before the converter,
      // which owns the buffer, is released.
      const TSamples got = SamplesOf(std::string(reinterpret_cast<const char*>(converter->Output()->Data()),
                                                 size_t(std::min(bytes, converter->Output()->Fill()))));
      converter.Reset();
      registry->CloseStream(nullptr, stream, TStreamCloser());
      ASSERT_EQ(got.size(), expected.size()) << c.Name << " at " << ms << ": nothing decoded after the seek";
      // Where the two line up (0 when the seek is right), within two frames either way.
      const int channels = info.Format().Channels;
      int bestShift = 0, bestError = INT32_MAX;
      // Shifts count sample frames, and 2304 is two MPEG-1 Layer III frames. A best shift of 1152
      // would mean that the output begins one such frame too early, -1152 one too late.
      for (int shift = -2304; shift <= 2304; ++shift) {
        int error = 0;
        // A shift is dropped as soon as its error reaches the best so far, as it can no longer
        // win. The odd step of 5 saves time and still visits both channels of a stereo run in
        // turn.
        for (size_t i = 0; i < expected.size() && error < bestError; i += 5) {
          // Multiplying by the channel count keeps left compared with left; positions that fall
          // outside the decoded run are skipped.
          const long j = long(i) + long(shift) * channels;
          if (j >= 0 && size_t(j) < got.size()) error = std::max(error, std::abs(got[size_t(j)] - expected[i]));
        }
        if (error < bestError) {
          bestError = error;
          bestShift = shift;
        }
      }
      EXPECT_EQ(bestShift, 0) << c.Name << " at " << ms << ": the sound is off by " << bestShift << " frames";
      EXPECT_LE(bestError, 2) << c.Name << " at " << ms;
    }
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
  // A generator with a fixed seed gives the same junk on every run, so a failure can be repeated.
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
         // The first change is at byte 600, beyond the first frame of 417 or 418 bytes, so the
         // start of the file is still recognised. A step of 97 then damages every later full frame
         // several times.
         for (size_t i = 600; i < b.size(); i += 97) b[i] = static_cast<char>(b[i] ^ 0x5A);
         return b;
       }(), true},
  };
  for (const Case& c : cases) {
    const std::string file = dir / "case.mp3";
    WriteBytes(file, c.Bytes);
    // DecodeFile loops until the converter runs out of input, so returning at all is part of the
    // test. Opened also stays false when no media information can be read, as for junk alone.
    TDecoded ours = DecodeFile(file);
    EXPECT_EQ(ours.Opened, c.Recognised) << c.Name;
    if (c.Recognised) {
      EXPECT_GT(ours.Samples.size(), 0u) << c.Name;
    }
  }
}

}  // namespace slm::test
