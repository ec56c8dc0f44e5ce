// WAV converters against ffmpeg's decoding of the same sounds: 8 and 16-bit data pass through;
// 24 and 32-bit integer and float data are resampled to the standard format by the quadratic
// formula, one frame late; a sox sine keeps its frequency; the end pads with silence.
#include "media/audio/WavConverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "media/audio/AudioTestSupport.h"
#include "media/audio/PcmResampler.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

// Decodes generated sounds through the converters and compares the samples with ffmpeg's own
// decoding or with a reference computed from the raw input. Some tests go through whole files,
// others call the resampler directly, where Prepare has to come before Convert because its result
// sizes the output buffer. The last test drives a converter by hand: set its stream, open it with
// the media info, then fill or reset it. There the test owns the stream and closes it after the
// converters are gone.
constexpr const char* kTone = "sine=frequency=440:sample_rate=44100:duration=1.3";

// (A, B) frames of interleaved 16-bit stereo samples.
std::vector<std::pair<int32_t, int32_t>> StereoFrames(const TSamples& s) {
  std::vector<std::pair<int32_t, int32_t>> frames;
  for (size_t i = 0; i + 1 < s.size(); i += 2) frames.emplace_back(s[i], s[i + 1]);
  return frames;
}

}  // namespace

TEST(WavConverter, DecodesEverySampleSizeLikeFfmpeg) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  struct Case {
    const char* Name;
    const char* RawFormat;  // ffmpeg's raw sample format of the data
    uint16_t Tag, Bits;
    bool Resampled;
    int Tolerance;
  };
  // Just the 16-bit case keeps its own format; the others must come out in StdPcmFormat although
  // their rate already matches. Integer data has to agree exactly, while float data may differ by
  // one.
  const Case cases[] = {
      {"16-bit", "s16le", 1, 16, false, 0},   {"24-bit", "s24le", 1, 24, true, 0},
      {"32-bit integer", "s32le", 1, 32, true, 0}, {"32-bit float", "f32le", 3, 32, true, 1},
  };
  for (const Case& c : cases) {
    // A louder tone than lavfi's default, so that every byte of the samples matters.
    const std::string raw = FfmpegRaw(kTone, c.RawFormat, dir / "tone.raw", {"-af", "volume=6", "-ac", "2"});
    ASSERT_FALSE(raw.empty()) << c.Name;
    const std::string wav = dir / "tone.wav";
    WriteBytes(wav, PlainWav(raw, c.Tag, 2, 44100, c.Bits));
    // ffmpeg decodes the same WAV that the converter reads, not the raw samples, so both sides
    // start from identical bytes.
    const TSamples reference = FfmpegSamples(wav);
    ASSERT_FALSE(reference.empty()) << c.Name;
    TDecoded ours = DecodeFile(wav);
    ASSERT_TRUE(ours.Opened) << c.Name;
    EXPECT_EQ(ours.Info.Kind, c.Tag == 3 ? kMediaFloat : kMediaPcm) << c.Name;
    EXPECT_TRUE(SameWaveFormat(ours.Format, c.Resampled ? StdPcmFormat : ours.Info.Format())) << c.Name;
    // The delay is counted in samples: 2 of them make the one stereo frame by which the resampler
    // runs late.
    const TSamples expected = c.Resampled ? Delayed(reference, 2) : reference;
    EXPECT_EQ(ours.Samples.size(), expected.size()) << c.Name;
    EXPECT_LE(MaxDifference(ours.Samples, expected), c.Tolerance) << c.Name;
  }
  // 8-bit data passes through byte for byte.
  const std::string u8 = dir / "u8.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=11025:duration=0.7", "-c:a", "pcm_u8", u8}));
  TDecoded ours = DecodeFile(u8);
  ASSERT_TRUE(ours.Opened);
  ASSERT_TRUE(Ffmpeg({"-i", u8, "-f", "u8", dir / "u8.raw"}));
  EXPECT_EQ(ours.Bytes, ReadBytes(dir / "u8.raw"));
}

TEST(PcmResampler, FollowsTheQuadraticFormulaAtOtherRates) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  struct Case {
    const char* Name;
    int Rate;
    int Channels;
  };
  const Case cases[] = {{"48000 Hz mono float", 48000, 1}, {"22050 Hz stereo float", 22050, 2},
                        {"96000 Hz stereo float", 96000, 2}};
  for (const Case& c : cases) {
    const std::string source = "sine=frequency=1000:sample_rate=" + std::to_string(c.Rate) + ":duration=0.8";
    const std::string raw = FfmpegRaw(source, "f32le", dir / "f.raw", {"-af", "volume=6", "-ac", std::to_string(c.Channels)});
    const std::string wav = dir / "f.wav";
    WriteBytes(wav, PlainWav(raw, 3, uint16_t(c.Channels), uint32_t(c.Rate), 32));
    std::vector<std::pair<int32_t, int32_t>> frames;
    // Walks whole frames of 4 bytes per channel and leaves out an incomplete one at the end.
    for (size_t at = 0; at + 4 * c.Channels <= raw.size(); at += 4 * c.Channels) {
      int32_t v[2] = {0, 0};
      for (int ch = 0; ch < c.Channels; ++ch) {
        float f;
        std::memcpy(&f, raw.data() + at + 4 * ch, 4);
        // Rounds to the nearest integer before clamping: 0.5 gives 16383.5 and so 16384, and a
        // sample of -1.1 stops at -32768 instead of overflowing 16 bits.
        v[ch] = int32_t(std::clamp<double>(std::nearbyint(f * 32767.0), -32768, 32767));
      }
      // Mono goes to both sides, as the expected output is stereo.
      frames.emplace_back(v[0], c.Channels == 1 ? v[0] : v[1]);
    }
    // The last argument is the frames in one 4096-byte input block, 1024 for mono float and 512
    // for stereo, so the reference works through the input in the same blocks.
    const TSamples expected = QuadraticReference(frames, c.Rate, 44100, 4096 / (4 * c.Channels));
    TDecoded ours = DecodeFile(wav);
    ASSERT_TRUE(ours.Opened) << c.Name;
    EXPECT_EQ(ours.Samples.size(), expected.size()) << c.Name;
    EXPECT_EQ(MaxDifference(ours.Samples, expected), 0) << c.Name;
  }
}

TEST(PcmResampler, PreparePredictsWhatConvertWrites) {
  std::vector<uint8_t> block(4096);
  for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 13);
  TPcmResampler resampler;
  const TWaveFormatEx in = PcmWaveFormat(2, 48000, 16);
  for (int pass = 0; pass < 50; ++pass) {
    // One resampler serves the 50 passes, so the state left by one block enters the next
    // prediction. The lengths run from 4096 down to 4072 in steps of 4, which keeps them at whole
    // 16-bit stereo frames.
    const int32_t bytes = resampler.Prepare(in, StdPcmFormat, 4096 - 4 * (pass % 7));
    // The 64 bytes behind the promised length hold 0xEE; the check after Convert sees an overrun
    // by the first of them changing.
    std::vector<uint8_t> out(static_cast<size_t>(bytes) + 64, 0xEE);
    EXPECT_EQ(resampler.Convert(block.data(), out.data()), bytes) << pass;
    EXPECT_EQ(out[static_cast<size_t>(bytes)], 0xEE) << pass;
  }
  // The same rate: one output frame per input frame.
  TPcmResampler same;
  EXPECT_EQ(same.Prepare(StdPcmFormat, StdPcmFormat, 4096), 4096);
}

TEST(PcmResampler, FoldsSixChannelsToTheirSides) {
  // One channel at a time: fronts to their side, centre to both and backs to their side at -3 dB,
  // the low frequencies nowhere; scaled by 1 / (1 + 2 * 0.7071) so that all six at full cannot clip.
  struct Case {
    const char* Name;
    int Channel;
    int Left, Right;
  };
  // With an input of 1000, a front channel gives 1000 / 2.4142 = 414, and the centre or a back
  // channel 414.2 * 0.7071 = 293.
  const Case cases[] = {{"front left", 0, 414, 0}, {"front right", 1, 0, 414}, {"centre", 2, 293, 293},
                        {"low frequencies", 3, 0, 0}, {"back left", 4, 293, 0}, {"back right", 5, 0, 293}};
  for (const Case& c : cases) {
    std::vector<int16_t> frames(6 * 64, 0);
    for (int f = 0; f < 64; ++f) frames[size_t(6 * f + c.Channel)] = 1000;
    TPcmResampler r;
    const TWaveFormatEx in = PcmWaveFormat(6, 44100, 16);
    const int32_t bytes = r.Prepare(in, StdPcmFormat, int32_t(frames.size() * 2));
    std::vector<int16_t> out(size_t(bytes) / 2);
    r.Convert(reinterpret_cast<const uint8_t*>(frames.data()), reinterpret_cast<uint8_t*>(out.data()));
    // Samples 20 and 21 are the left and right of output frame 10, well past the late first frame;
    // the input is constant, so a later frame would do too.
    EXPECT_EQ(out[20], c.Left) << c.Name;
    EXPECT_EQ(out[21], c.Right) << c.Name;
  }
}

TEST(PcmResampler, ASoxSineKeepsItsFrequency) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string wav = dir / "sine48.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "48000", "-b", "32", "-e", "floating-point", "-c", "1", wav, "synth", "2",
                     "sine", "1000"}),
            0);
  TDecoded ours = DecodeFile(wav);
  ASSERT_TRUE(ours.Opened);
  ASSERT_TRUE(SameWaveFormat(ours.Format, StdPcmFormat));
  const std::string out = dir / "out.raw";
  WriteBytes(out, ours.Bytes);
  const std::string stat = dir / "stat.txt";
  // The paths follow the script as $0 and $1, so the shell does not split them at spaces. sox
  // prints its statistics to stderr, hence the redirection of stream 2.
  ASSERT_EQ(RunTool({"sh", "-c", "sox -t raw -r 44100 -e signed -b 16 -c 2 \"$0\" -n remix 1 stat 2>\"$1\"", out, stat}), 0);
  const std::string text = ReadBytes(stat);
  const size_t at = text.find("Rough   frequency:");
  ASSERT_NE(at, std::string::npos) << text;
  // The label is 18 characters long, and atof skips the blanks after it. Played without
  // resampling, the tone would drop to 1000 * 44100 / 48000 = 919 Hz, far outside the tolerance.
  EXPECT_NEAR(std::atof(text.c_str() + at + 18), 999.0, 2.0) << text;  // sox says 999 of its own
}

TEST(WavConverter, PadsTheEndAndSeeksToWholeBlocks) {
  TempDir dir;
  const std::string wav = dir / "short.wav";
  // The bytes after the data chunk are 7 and not 0, so a converter reading past DataSize would
  // show them where silence is expected.
  WriteBytes(wav, PlainWav(std::string(1000, '\x05'), 1, 2, 44100, 16) + std::string(200000, '\x07'));
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(wav, info));
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = registry->OpenStream(nullptr, UTF8ToWide(wav), TStreamOpener());
  TRef<TWavConverter> converter = MakeRef<TWavConverter>();
  converter->Stream = stream;
  ASSERT_TRUE(converter->Open(info));
  EXPECT_TRUE(converter->Fill(4096));  // 1000 real bytes, the rest silence
  EXPECT_EQ(converter->Output()->Data()[999], 5);
  EXPECT_EQ(converter->Output()->Data()[1000], 0);
  converter->Output()->Clear();
  // With the data used up, the next Fill reports the end instead of another block of silence.
  EXPECT_FALSE(converter->Fill(4096));
  // Seeking: 1000 ms of a 44100 Hz stereo 16-bit file is 176400 bytes into the data.
  info.DataSize = 400000;
  TRef<TWavConverter> big = MakeRef<TWavConverter>();
  big->Stream = stream;
  ASSERT_TRUE(big->Open(info));
  big->Reset(1000);
  EXPECT_EQ(registry->Tell(stream), info.DataOffset + 176400);
  EXPECT_EQ(big->GetCurrentMs(), 1000);
  // Both converters still point at the stream, so they are released before it is closed.
  converter.Reset();
  big.Reset();
  registry->CloseStream(nullptr, stream, TStreamCloser());

  TMediaInfo wide = info;
  wide.Format() = PcmWaveFormat(2, 44100, 24);
  TRef<TWavConverter> blocks = MakeRef<TWavConverter>();
  ASSERT_TRUE(blocks->Open(wide));
  // 24-bit stereo frames take 6 bytes, which do not divide 4096; 12288 is the smallest multiple of
  // 4096 that holds whole frames, 2048 of them.
  EXPECT_EQ(blocks->BlockSize(), 12288);
  EXPECT_TRUE(blocks->HasResampler());
}

}  // namespace slm::test
