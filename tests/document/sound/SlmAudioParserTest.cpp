// The audio tracks of a show: music laid along the show (repeated or not), slides' video sounds,
// missing and MIDI music; and a show's sound track rendered through them against a mix computed
// here from ffmpeg's decoding of sox-made music.
#include "document/sound/SlmAudioParser.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "media/playback/CompositeTestSupport.h"
#include "media/soundtrack/ConvertAudioTracksToMP3.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"

namespace slm::test {

namespace {

// A show of one slide per start, the last ending at showLength, with music children.
TIniFile* Show(const std::vector<int32_t>& starts, int32_t showLength, const std::string& music,
               const std::string& slide1 = "") {
  std::string text = "[Main]\r\nobject Music:Music\r\n" + music + "end\r\n[Times]\r\nopt_slidescount=" +
                     std::to_string(starts.size()) + "\r\n";
  for (size_t i = 1; i <= starts.size(); ++i)
    text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i < starts.size() ? starts[i] : showLength) + "\r\n";
  for (size_t i = 1; i <= starts.size(); ++i) text += "[Slide" + std::to_string(i) + "]\r\n" + (i == 1 ? slide1 : "");
  return LoadIniText(text);
}

std::string Song(const std::string& file, int32_t duration, const std::string& keys = "") {
  return "object T:TMusicTrack\r\nobject I:TMusicItem\r\nFileName=" + file + "\r\nDuration=" + std::to_string(duration) +
         "\r\n" + keys + "end\r\nend\r\n";
}

std::string Repeat(bool on) { return "object O:TMusicOptions\r\nIsRepeat=" + std::string(on ? "1" : "0") + "\r\nend\r\n"; }

}  // namespace

TEST(SlmAudioParser, LaysTheMusicAlongTheShow) {
  TempDir dir;
  const std::string song = dir.Path() + "/song.mp3";
  WriteBytes(song, "x");
  struct Case {
    const char* Name;
    int32_t Music, Show;
    bool Repeat;
    std::vector<std::pair<int32_t, int32_t>> Want;  // start, duration
  };
  const Case cases[] = {
      {"repeating, the last copy cut", 60000, 150000, true, {{0, 60000}, {60000, 60000}, {120000, 30000}}},
      {"not repeating", 60000, 150000, false, {{0, 60000}}},
      {"no piece of 2 ms", 74999, 150000, true, {{0, 74999}, {74999, 74999}}},
      {"longer than the show", 200000, 150000, false, {{0, 150000}}},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> document =
        TRef<TIniFile>::Adopt(Show({0, 50000}, c.Show, Song(song, c.Music) + Repeat(c.Repeat)));
    TSlmAudioParser parser;
    parser.SetProject(document.Get());
    parser.Parse(document.Get());
    EXPECT_EQ(parser.ShowLength, c.Show) << c.Name;
    EXPECT_FALSE(parser.Unsupported) << c.Name;
    ASSERT_EQ(parser.GetCount(), int32_t(c.Want.size())) << c.Name;
    for (int32_t i = 0; i < parser.GetCount(); ++i) {
      EXPECT_EQ(parser.GetTrack(i).Start, c.Want[size_t(i)].first) << c.Name << " track " << i;
      EXPECT_EQ(parser.GetTrack(i).Duration, c.Want[size_t(i)].second) << c.Name << " track " << i;
      EXPECT_TRUE(IsCompositeText(parser.GetTrack(i).FileName)) << c.Name;
      EXPECT_FALSE(parser.GetTrack(i).IsSlideSound) << c.Name;
    }
    // Without a new SetProject a second parse changes nothing.
    parser.Clear();
    parser.Parse(document.Get());
    EXPECT_EQ(parser.GetCount(), 0) << c.Name;
  }
}

TEST(SlmAudioParser, MissingOrMidiMusicGivesNoTracks) {
  TempDir dir;
  WriteBytes(dir.Path() + "/song.KAR", "x");
  WriteBytes(dir.Path() + "/song.mp3", "x");
  struct Case {
    const char* Name;
    std::string Music;
    std::vector<int32_t> Slides;
    bool Unsupported;
  };
  const Case cases[] = {
      {"MIDI in capitals", Song(dir.Path() + "/song.KAR", 1000), {0}, true},
      {"missing file", Song(dir.Path() + "/gone.mp3", 1000), {0}, true},
      {"no slides", Song(dir.Path() + "/song.mp3", 1000), {}, false},
  };
  for (const Case& c : cases) {
    TRef<TIniFile> document = TRef<TIniFile>::Adopt(Show(c.Slides, 10000, c.Music));
    TSlmAudioParser parser;
    parser.SetProject(document.Get());
    parser.Parse(document.Get());
    EXPECT_EQ(parser.GetCount(), 0) << c.Name;
    EXPECT_EQ(parser.Unsupported, c.Unsupported) << c.Name;
  }
  // Such a show has no sound to export: no file and 0.
  InstallShowAudioTracks();
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(Show({0}, 10000, Song(dir.Path() + "/gone.mp3", 1000)));
  const std::string out = dir.Path() + "/out.wav";
  EXPECT_EQ(ConvertProjectSound(document.Get(), UTF8ToWide(out), true, 0, nullptr), 0);
  EXPECT_FALSE(Exists(out));
}

TEST(SlmAudioParser, VideoSoundsOfASlideBecomeOneTrack) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(
      Show({0, 4000}, 9000, "",
           "object Root:Root\r\nobject V:Video\r\nFileName=/v/a.mp4\r\nStartSLMTime=500\r\nDuration=2000\r\nend\r\n"
           "object W:Video\r\nFileName=/v/b.mp4\r\nStartSLMTime=1000\r\nDuration=9000\r\nend\r\nend\r\n"));
  TSlmAudioParser parser;
  parser.SetProject(document.Get());
  parser.Parse(document.Get());
  ASSERT_EQ(parser.GetCount(), 1);
  const TSlmAudioTrack& track = parser.GetTrack(0);
  EXPECT_TRUE(track.IsSlideSound);
  EXPECT_EQ(track.Start, 0);
  EXPECT_EQ(track.Duration, 4000);  // the second clip cut at the slide's end
  auto params = MakeRef<TCompositeParams>();
  ASSERT_TRUE(params->Parse(track.FileName));
  ASSERT_EQ(params->Count(), 2);
  EXPECT_EQ(params->Item(1)->TimeLine, 1000);
  EXPECT_EQ(params->Item(1)->Duration, 3000);
}

TEST(SlmAudioParser, ASoundTrackWithEnvelopesRendersLikeTheReference) {
  SLM_REQUIRE_TOOLS("sox", "ffmpeg", "soxi");
  InstallCompositeAudio();
  InstallShowAudioTracks();
  TempDir dir;
  const std::string a = dir.Path() + "/a.wav";
  const std::string b = dir.Path() + "/b.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", a, "synth", "3", "sine", "440", "vol", "0.4"}), 0);
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", b, "synth", "3", "sine", "170", "vol", "0.5"}), 0);
  const std::vector<TSamples> sources = {FfmpegSamples(a), FfmpegSamples(b)};
  ASSERT_FALSE(sources[1].empty());
  // a (2000 ms, fading in over 300 ms at 80 %) cross-fades over 500 ms into b (1500 ms from 200 ms
  // into its file, a volume curve halving it over its first second); the music repeats.
  const std::string music = "object T:TMusicTrack\r\n"
                            "object A:TMusicItem\r\nFileName=" + a + "\r\nDuration=2000\r\nFadeIn=300\r\nVolume=80\r\nend\r\n"
                            "object B:TMusicItem\r\nFileName=" + b + "\r\nDuration=1500\r\nStartTime=200\r\nCross=500\r\n"
                            "VolumeParams=8820:65536,52920:32768\r\nend\r\nend\r\n" + Repeat(true);
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(Show({0, 2000}, 5000, music));
  const std::string out = dir.Path() + "/show.wav";
  ASSERT_EQ(ConvertProjectSound(document.Get(), UTF8ToWide(out), true, 0, nullptr), 5000);
  EXPECT_EQ(CommandOutput("soxi -s '" + out + "'"), "220500");

  // One copy of the music: 3000 ms, laid at 0 and again at 3000 (cut to 2000).
  const std::vector<TRefItem> items = {
      {0, 0, 0, 2000, {{{0, 0}, {300, 800}}, {{1500, 1000}, {2000, 0}}}},
      {1, 1500, 200, 1500, {{{0, 0}, {500, 1000}}, {{0, 1000}, {1000, 500}}}},
  };
  const TSamples once = CompositeReferenceMix(items, sources, {}, 3000);
  const TSamples got = FfmpegSamples(out);
  ASSERT_EQ(got.size(), 220500u * 2);
  // The off-line mixer fades each track in and out over 10 ms: 20 ms at either end are left out.
  struct Span {
    size_t From, To, Source;  // frames of the show, first frame of the copy
  };
  // The mixer places a clip from the start of its block of 25600 frames, that start rounded to
  // whole ms: the second copy begins at frame 128000 + round((3000 - 2902) x 44.1).
  const size_t second = 128000 + size_t(std::nearbyint((3000 - std::nearbyint(128000 / 44.1)) * 44.1));
  const Span spans[] = {{882, 132300 - 882, 0}, {second + 882, 220500 - 882, second}};
  size_t off = 0;
  int worst = 0;
  for (const Span& s : spans) {
    for (size_t f = s.From; f < s.To; ++f) {
      for (size_t ch = 0; ch < 2; ++ch) {
        const int d = std::abs(got[f * 2 + ch] - once[(f - s.Source) * 2 + ch]);
        worst = std::max(worst, d);
        off += d != 0;
      }
    }
  }
  // A gain stepped along a ramp ends a hair off 0.5; until the next mix block sets it afresh, a
  // product at a rounding tie may go the other way: by one, in well under 1 % of the samples.
  EXPECT_LE(worst, 1);
  EXPECT_LT(off, got.size() / 100);
}

}  // namespace slm::test
