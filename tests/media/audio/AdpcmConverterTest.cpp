// ADPCM WAV data decodes like ffmpeg decodes it; the output holds exactly what was decoded and a
// partial block waits in the input for the rest of it.
#include "media/audio/AdpcmConverter.h"

#include <gtest/gtest.h>

#include "media/audio/AudioTestSupport.h"
#include "media/audio/MediaInfoExtractor3.h"
#include "support/FileTestSupport.h"

namespace slm::test {

TEST(AdpcmConverter, DecodesMsAndImaAdpcmLikeFfmpeg) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  ASSERT_TRUE(LoadVideoLibrary());
  TempDir dir;
  struct Case {
    const char* Name;
    const char* Codec;
    const char* Layout;
    uint8_t Kind;
  };
  // IMA ADPCM is not the RIFF reader's: the video library reads it.
  const Case cases[] = {{"MS stereo", "adpcm_ms", "2", kMediaAdpcm},
                        {"MS mono", "adpcm_ms", "1", kMediaAdpcm},
                        {"IMA stereo", "adpcm_ima_wav", "2", kMediaVideoLibrary}};
  for (const Case& c : cases) {
    const std::string wav = dir / "adpcm.wav";
    ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1.9", "-ac", c.Layout,
                        "-c:a", c.Codec, wav}))
        << c.Name;
    TDecoded ours = DecodeFile(wav);
    ASSERT_TRUE(ours.Opened) << c.Name;
    EXPECT_EQ(ours.Info.Kind, c.Kind) << c.Name;
    const TSamples reference =
        FfmpegSamples(wav, c.Kind == kMediaVideoLibrary ? std::vector<std::string>{"-ac", "2"} : std::vector<std::string>{});
    ASSERT_FALSE(reference.empty()) << c.Name;
    const TSamples expected = c.Kind == kMediaVideoLibrary && std::string(c.Layout) == "1" ? Delayed(reference, 2) : reference;
    EXPECT_EQ(ours.Samples.size(), expected.size()) << c.Name;
    EXPECT_EQ(MaxDifference(ours.Samples, expected), 0) << c.Name;
  }
}

TEST(AdpcmConverter, KeepsAPartialBlockForTheNextRead) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  TempDir dir;
  const std::string wav = dir / "ms.wav";
  ASSERT_TRUE(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1", "-c:a", "adpcm_ms", wav}));
  TMediaInfo info;
  ASSERT_TRUE(InfoOf(wav, info));
  const int32_t align = info.Format().BlockAlign;
  TStreamWrapperClass* registry = StreamWrapper();
  TStream* stream = registry->OpenStream(nullptr, UTF8ToWide(wav), TStreamOpener());
  TRef<TAdpcmConverter> converter = MakeRef<TAdpcmConverter>();
  converter->Stream = stream;
  ASSERT_TRUE(converter->Open(info));
  // One and a half blocks: one decodes, the half stays.
  registry->Seek(stream, 0, info.DataOffset);
  TLocalBuffer* input = converter->Input();
  ASSERT_EQ(registry->Read(stream, input->WritePtr(), align + align / 2), align + align / 2);
  input->AddFill(align + align / 2);
  ASSERT_TRUE(converter->ConvertBlock(input));
  const int32_t perBlock = (align - 7) * 2 + 2;  // mono
  EXPECT_EQ(converter->Output()->Fill(), perBlock * 2);
  EXPECT_EQ(input->Fill(), align / 2);
  converter.Reset();
  registry->CloseStream(nullptr, stream, TStreamCloser());
}

}  // namespace slm::test
