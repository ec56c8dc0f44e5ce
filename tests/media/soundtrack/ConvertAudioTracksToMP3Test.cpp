// The sound track written as WAV (checked with soxi and against the mixer's own output) and as MP3
// (checked with ffprobe: MPEG-1 Layer III, constant bit rate, no Xing or Info frame, the show's
// length within three frames); a cancel or an unwritable name leaves no file and answers 0.
#include "media/soundtrack/ConvertAudioTracksToMP3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "foundation/text/kvUTF8.h"
#include "media/audio/AudioTestSupport.h"
#include "media/soundtrack/ReelsmithSound.h"
#include "media/soundtrack/winLameDll.h"

namespace slm::test {

namespace {

// Two overlapping clips cut from one file. For a show of 10000 ms the first plays from 0 to 5000
// and the second from 3333 to 8333, starting 200 ms into the file with a fade-in of 100 and a
// fade-out of 300, so the end of the show is silent. The file must last at least 200 + showMs / 2
// ms, here 5200, or the second clip runs dry.
TRef<TWaveSlmSource> ShowOf(const std::string& clip, int32_t showMs) {
  auto mixer = std::make_unique<TReelsmithSound>(44100);
  mixer->AddClip(UTF8ToWide(clip), 0, 0, showMs / 2, 0, 0);
  mixer->AddClip(UTF8ToWide(clip), showMs / 3, 200, showMs / 2, 100, 300);
  TRef<TWaveSlmSource> source = MakeRef<TWaveSlmSource>(44100);
  // The source takes over the mixer here; after the move it is reached only through Mixer().
  source->SetMixer(std::move(mixer), showMs);
  return source;
}

// Runs soxi with one option and returns what it printed, caught in a file beside the input and
// trimmed at the end so that it compares with a plain number. A failed run gives an empty string,
// which matches none of the expected values.
std::string Soxi(const std::string& option, const std::string& file) {
  const std::string out = file + ".soxi";
  if (RunTool({"soxi", option, file}, out) != 0) return "";
  std::string s = ReadBytes(out);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

TEST(ConvertAudioTracksToMP3, WavHoldsTheMixExactly) {
  SLM_REQUIRE_TOOLS("sox", "soxi");
  TempDir dir;
  const std::string clip = dir.Path() + "/clip.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", clip, "synth", "8", "sine", "300", "vol", "0.3"}), 0);
  const std::string out = dir.Path() + "/track.wav";
  TRef<TWaveSlmSource> source = ShowOf(clip, 10000);
  std::vector<int64_t> progress;
  source->OnProgress = [&](TWaveSlmSource*, int64_t done, bool&, int64_t all) {
    // 10000 ms at 44100 Hz are 441000 frames, and a stereo 16-bit frame takes 4 bytes: 1764000
    // bytes in all. Progress counts bytes of sound, not milliseconds, and leaves out the header.
    EXPECT_EQ(all, 1764000);
    progress.push_back(done);
  };
  // The answer is the length written in milliseconds. The bit rate is 0 because a WAV has no use
  // for it.
  EXPECT_EQ(WriteSoundTrackFile(source.Get(), UTF8ToWide(out), true, 0), 10000);
  EXPECT_EQ(Soxi("-s", out), "441000") << "exactly ten seconds of frames";
  EXPECT_EQ(Soxi("-r", out), "44100");
  EXPECT_EQ(Soxi("-c", out), "2");
  EXPECT_EQ(Soxi("-b", out), "16");
  const std::string bytes = ReadBytes(out);
  ASSERT_EQ(bytes.size(), size_t(1764000 + 44));
  uint32_t riff = 0, data = 0;
  std::memcpy(&riff, bytes.data() + 4, 4);
  std::memcpy(&data, bytes.data() + 40, 4);
  EXPECT_EQ(data, 1764000u);
  // The RIFF size leaves out its own first 8 bytes, so with a 44-byte header it is the data plus
  // 36.
  EXPECT_EQ(riff, data + 36);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 1764000);
  // One report per block of 102400 bytes, rounded up: 17 full blocks make 1740800 bytes and an
  // eighteenth carries the last 23200.
  EXPECT_EQ(progress.size(), size_t((1764000 + 102399) / 102400));

  // The same mix rendered block by block as the writer asks for it.
  TRef<TWaveSlmSource> again = ShowOf(clip, 10000);
  // A second source built the same way starts from frame 0, whereas the first one's mixer has
  // already been played through by the writer. StartRender has to come before the first Render.
  again->Mixer()->StartRender();
  std::string mix(1764000, '\0');
  for (size_t at = 0; at < mix.size(); at += 102400)
    again->Mixer()->Render(reinterpret_cast<uint8_t*>(mix.data() + at), int32_t(std::min<size_t>(102400, mix.size() - at)));
  // Compares everything after the 44 header bytes. A plain true or false keeps a mismatch from
  // printing both 1.7 MB strings.
  EXPECT_TRUE(bytes.compare(44, std::string::npos, mix) == 0);
}

TEST(ConvertAudioTracksToMP3, Mp3IsConstantBitRateMpeg1LayerThree) {
  SLM_REQUIRE_TOOLS("sox", "ffprobe");
  TempDir dir;
  const std::string clip = dir.Path() + "/clip.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", clip, "synth", "8", "pinknoise", "vol", "0.3"}), 0);
  for (const int32_t rate : {64000, 128000, 256000, 320000}) {
    const std::string out = dir.Path() + "/track" + std::to_string(rate) + ".mp3";
    TRef<TWaveSlmSource> source = ShowOf(clip, 10000);
    // The checks below read this file, so a failed export ends the test here.
    ASSERT_EQ(WriteSoundTrackFile(source.Get(), UTF8ToWide(out), false, rate), 10000) << rate;
    auto probe = Probe(out);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], "mp3") << rate;
    EXPECT_EQ(probe["streams.stream.0.sample_rate"], "44100") << rate;
    EXPECT_EQ(probe["streams.stream.0.channels"], "2") << rate;
    EXPECT_EQ(probe["streams.stream.0.bit_rate"], std::to_string(rate)) << rate;
    const std::string bytes = ReadBytes(out);
    ASSERT_GT(bytes.size(), 4u);
    // Frame header: sync, MPEG-1 (bits 11), Layer III (01), then the bit-rate index of the rate.
    const uint8_t b1 = uint8_t(bytes[1]), b2 = uint8_t(bytes[2]);
    EXPECT_EQ(uint8_t(bytes[0]), 0xFF);
    // The mask drops the lowest bit, which only tells whether a checksum follows the header. What
    // remains of 0xFA is 111 for the rest of the sync, 11 for the version and 01 for the layer.
    EXPECT_EQ(b1 & 0xFE, 0xFA) << "MPEG-1 Layer III";
    // The high four bits of the third header byte index this table: 128000 must give index 9, and
    // kbps[9] is 128.
    const int kbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    EXPECT_EQ(kbps[b2 >> 4], rate / 1000);
    EXPECT_EQ(bytes.find("Xing"), std::string::npos);
    EXPECT_EQ(bytes.find("Info"), std::string::npos);
    // Constant bit rate: every frame has the one size; the duration is the show's within 3 frames.
    const double frameMs = 1152.0 / 44.1;
    const double duration = std::stod(probe["format.duration"]) * 1000.0;
    // A frame holds 1152 samples, about 26.1 ms, so three frames allow roughly 78 ms for encoder
    // delay and padding.
    EXPECT_NEAR(duration, 10000.0, 3 * frameMs) << rate;
    // The division drops the fraction: at 128000 a frame averages 417.96 bytes and this gives 417,
    // since some frames carry a padding byte. The count then comes out near 384 instead of 383. At
    // 64000 the error grows to nearly two frames, still inside the three allowed.
    const size_t frameBytes = size_t(144 * rate / 44100);
    EXPECT_NEAR(double(bytes.size()) / double(frameBytes), 10000.0 / frameMs, 3.0) << rate;
  }
}

TEST(ConvertAudioTracksToMP3, CancelOrAnUnwritableNameLeavesNoFile) {
  SLM_REQUIRE_TOOLS("sox");
  TempDir dir;
  const std::string clip = dir.Path() + "/clip.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", clip, "synth", "3", "sine", "300"}), 0);
  const std::string keep = "the earlier export";
  for (const bool asWav : {true, false}) {
    const std::string out = dir.Path() + (asWav ? "/old.wav" : "/old.mp3");
    // An earlier export already stands under the name, so the test can tell an untouched file from
    // one that was emptied or removed.
    std::ofstream(out) << keep;
    TRef<TWaveSlmSource> source = ShowOf(clip, 3000);
    int calls = 0;
    // Cancels on the first report only. The count of 1 checked below shows that the writer asks no
    // further once it has been cancelled.
    source->OnProgress = [&](TWaveSlmSource*, int64_t, bool& cancel, int64_t) { cancel = ++calls == 1; };
    EXPECT_EQ(WriteSoundTrackFile(source.Get(), UTF8ToWide(out), asWav, 128000), 0) << asWav;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ReadBytes(out), keep) << "a cancelled export leaves the old file";
    // The folder does not exist. The callback would no longer cancel at this point, as calls is
    // already 1, so the 0 comes from the name.
    EXPECT_EQ(WriteSoundTrackFile(source.Get(), UTF8ToWide(dir.Path() + "/no/folder/x.wav"), asWav, 128000), 0);
  }
  // A source that was never given a mixer has nothing to play: the answer is 0 and no file
  // appears.
  TRef<TWaveSlmSource> empty = MakeRef<TWaveSlmSource>(44100);
  EXPECT_EQ(WriteSoundTrackFile(empty.Get(), UTF8ToWide(dir.Path() + "/none.wav"), true, 0), 0);
  EXPECT_FALSE(Exists(dir.Path() + "/none.wav"));
}

TEST(LameDll, TheRecordCarriesTheBitRateInKilobits) {
  struct Case {
    int32_t Bits;
    uint32_t Kbps;
  };
  // The bit rate is divided by 1000 and cut, not rounded: 127999 gives 127.
  const Case cases[] = {{256000, 256}, {64000, 64}, {320000, 320}, {127999, 127}};
  for (const Case& c : cases) {
    const TBeConfig config = MakeBeConfig(44100, BE_MP3_MODE_STEREO, c.Bits);
    // Reads the field by its byte offset and not by its name, which pins the record's layout as
    // well as its value.
    uint32_t at24 = 0;
    std::memcpy(&at24, reinterpret_cast<const uint8_t*>(&config) + 24, 4);
    EXPECT_EQ(at24, c.Kbps) << c.Bits;
  }
  TBeConfig bad = MakeBeConfig(44100, BE_MP3_MODE_STEREO, 128000);
  // Changes one field of an otherwise valid record. beInitStream must answer with an error,
  // anything but 0, and leave the handle null.
  bad.ConfigKind = 1;
  TLameDll lame{std::u16string()};
  uint32_t samples = 0, size = 0;
  TBeStream handle = nullptr;
  EXPECT_NE(lame.beInitStream(&bad, &samples, &size, &handle), 0u);
  EXPECT_EQ(handle, nullptr);
}

}  // namespace slm::test
