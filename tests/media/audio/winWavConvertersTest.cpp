// Converters by media kind, and what the video library reads: a FLAC file, a 5.1 file folded to
// its sides by the quadratic formula, audio already in the standard format passing unchanged, and
// MPEG audio in the encoder process.
#include "media/audio/winWavConverters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "media/audio/AdpcmConverter.h"
#include "media/audio/AudioTestSupport.h"
#include "media/audio/MpegConverter.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"

namespace slm::test {

TEST(ConverterByKind, EachKindGetsItsConverter) {
  ASSERT_TRUE(LoadVideoLibrary());
  struct Case {
    uint8_t Kind;
    bool Made;
  };
  const Case cases[] = {{kMediaPcm, true}, {kMediaFloat, true}, {kMediaAdpcm, true}, {kMediaMpeg, true},
                        {kMediaVideoLibrary, true}, {kMediaComposite, false}, {kMediaNone, false}};
  for (const Case& c : cases) {
    TMediaInfo info;
    info.Kind = c.Kind;
    CaptureReports reports;
    TRef<TWavConverter> converter = TRef<TWavConverter>::Adopt(CreateConverterByKind(nullptr, u"x", info));
    EXPECT_EQ(bool(converter), c.Made) << int(c.Kind);
  }
  TMediaInfo mpeg;
  mpeg.Kind = kMediaMpeg;
  SetEncoderProcess(true);
  TRef<TWavConverter> encoder = TRef<TWavConverter>::Adopt(CreateConverterByKind(nullptr, u"x.mp3", mpeg));
  SetEncoderProcess(false);
  EXPECT_NE(dynamic_cast<TFFMpegConverter*>(encoder.Get()), nullptr);
  TRef<TWavConverter> player = TRef<TWavConverter>::Adopt(CreateConverterByKind(nullptr, u"x.mp3", mpeg));
  EXPECT_NE(dynamic_cast<TMpegConverter*>(player.Get()), nullptr);
}

TEST(FFMpegConverter, ReadsWhatTheVideoLibraryDecodes) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  ASSERT_TRUE(LoadVideoLibrary());
  TempDir dir;
  // Already the standard format: unchanged.
  const std::string flac = dir / "tone.flac";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1.5", "-ac", "2", flac}));
  TDecoded ours = DecodeFile(flac);
  ASSERT_TRUE(ours.Opened);
  EXPECT_EQ(ours.Info.Kind, kMediaVideoLibrary);
  const TSamples reference = FfmpegSamples(flac);
  EXPECT_EQ(ours.Samples.size(), reference.size());
  EXPECT_EQ(MaxDifference(ours.Samples, reference), 0);

  // 5.1 at 48000 Hz: folded to stereo as ffmpeg folds it, resampled by the quadratic formula.
  const std::string surround = dir / "surround.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i",
                      "aevalsrc=0.1*sin(2*PI*300*t)|0.1*sin(2*PI*500*t)|0.05*sin(2*PI*700*t)|0.02*sin(2*PI*50*t)|"
                      "0.1*sin(2*PI*900*t)|0.1*sin(2*PI*1100*t):s=48000:d=1.2:c=5.1",
                      surround}));
  TDecoded folded = DecodeFile(surround);
  ASSERT_TRUE(folded.Opened);
  const TSamples two = FfmpegSamples(surround, {"-ac", "2"});
  ASSERT_EQ(two.size(), 2u * 57600);
  std::vector<std::pair<int32_t, int32_t>> frames;
  for (size_t i = 0; i < two.size(); i += 2) frames.emplace_back(two[i], two[i + 1]);
  // The library hands over whole decoded frames; compare where both have output.
  const TSamples expected = QuadraticReference(frames, 48000, 44100, int64_t(frames.size()));
  EXPECT_NEAR(double(folded.Samples.size()), double(expected.size()), 4.0);
  EXPECT_LE(MaxDifference(folded.Samples, expected), 1);
}

}  // namespace slm::test
