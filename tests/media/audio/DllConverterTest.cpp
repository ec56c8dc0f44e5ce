// The Ogg and Windows Media plug-ins decode like ffmpeg; a plug-in that is not loaded leaves its
// files to nobody; a reset lands where the plug-in says.
#include "media/audio/DllConverter.h"

#include <gtest/gtest.h>

#include "media/audio/AudioTestSupport.h"
#include "media/audio/DllDec.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "media/audio/MusicExtensions.h"
#include "support/FileTestSupport.h"

namespace slm::test {

TEST(DllConverter, PluginsDecodeOggAndWmaLikeFfmpeg) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  TempDir dir;
  const std::string ogg = dir / "tone.ogg";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a",
                      "libvorbis", ogg}));
  const std::string wma = dir / "tone.wma";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-ac", "2", "-c:a",
                      "wmav2", "-b:a", "128k", wma}));
  LocateMusicExtensions();
  ASSERT_TRUE(OggPlugin());
  ASSERT_TRUE(WmaPlugin());
  struct Case {
    const char* Name;
    std::string File;
    uint8_t Kind;
  };
  const Case cases[] = {{"Ogg Vorbis", ogg, kMediaOgg}, {"WMA 2", wma, kMediaWma}};
  for (const Case& c : cases) {
    TDecoded ours = DecodeFile(c.File);
    ASSERT_TRUE(ours.Opened) << c.Name;
    EXPECT_EQ(ours.Info.Kind, c.Kind) << c.Name;
    const TSamples reference = FfmpegSamples(c.File);
    EXPECT_EQ(ours.Samples.size(), reference.size()) << c.Name;
    EXPECT_LE(MaxDifference(ours.Samples, reference), 1) << c.Name;
    const double probed = std::atof(Probe(c.File)["format.duration"].c_str()) * 1000.0;
    EXPECT_NEAR(ours.Info.Duration, probed, 1.0) << c.Name;
  }
  // Without its plug-in an Ogg file goes to the video library, or to nobody.
  UnloadOggPlugin();
  TMediaInfo info;
  EXPECT_TRUE(InfoOf(ogg, info));
  EXPECT_EQ(info.Kind, kMediaVideoLibrary);
  ASSERT_TRUE(LoadOggPlugin(MusicExtensionPath("ogg.dll")));
  // A plug-in is never loaded from a path: only the linked ones exist.
  TDllDec elsewhere(dir / "evil.dll");
  EXPECT_FALSE(elsewhere.Valid());
}

TEST(DllConverter, ResetsToThePositionThePluginReached) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string ogg = dir / "tone.ogg";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=3", "-ac", "2", "-c:a",
                      "libvorbis", ogg}));
  LocateMusicExtensions();
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(ogg, info));
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = registry->OpenStream(nullptr, UTF8ToWide(ogg), TStreamOpener());
  TRef<TWavConverter> converter = TRef<TWavConverter>::Adopt(CreateConverterByKind(stream, UTF8ToWide(ogg), info));
  converter->Stream = stream;
  ASSERT_TRUE(converter->Open(info));
  converter->Reset(2000);
  EXPECT_EQ(converter->GetCurrentMs(), 2000);
  ASSERT_TRUE(converter->Fill(100000));  // most of the last second
  const TSamples all = FfmpegSamples(ogg);
  const TSamples tail(all.begin() + 2 * 88200, all.begin() + 2 * 88200 + 50000);
  const TSamples ours = SamplesOf(std::string(reinterpret_cast<const char*>(converter->Output()->Data()), tail.size() * 2));
  EXPECT_LE(MaxDifference(ours, tail), 1);
  converter->Output()->Clear();
  EXPECT_FALSE(converter->Fill(8 * 44100));  // past the end
  converter.Reset();
  registry->CloseStream(nullptr, stream, TStreamCloser());
}

}  // namespace slm::test
