/*
 * Checks how the choices of an encoding dialog become numbers, an output name and one string of
 * fields divided by bars, and how that string is read back. BuildEncoderParams combines a preset
 * file's lists, a TEncoderChoice and the folders in TOutputPlaces into a TEncoderParams.
 * JoinEncoderString writes that with bars and percent signs escaped, and ParseEncoderString
 * restores it, with defaults for number fields that are empty or unreadable. The small conversions
 * are tested first, so an error in one of them is likely to show again in the built fields further
 * down.
 */
#include "publish/video/SlmEncoderString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "document/DocumentTestSupport.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "publish/video/SlmEncoderPresets.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

std::u16string W(const std::string& s) { return UTF8ToWide(s); }

TEST(EncoderNumbers, FollowTheRulesOfTheDialogs) {
  struct Case {
    const char* What;
    int32_t Got;
    int32_t Want;
  };
  // The quality values agree with 10 * 34 less q * (34 - 20) / 10 with its fraction cut: 43 gives
  // 60.2, cut to 60, so 340 - 60 = 280; 71 gives 99.4, cut to 99, so 241. A higher quality thus
  // means a lower value, while the AVI bit rate rises with quality. FpsFromText reads just two
  // characters and falls back to 30 when they form no number.
  const Case cases[] = {
      {"AVI quality 100 at 1920x1080, 30 fps", AviBitrate(100, 1920, 1080, 30), 31641},
      {"AVI quality 0 at 1024x768, 30 fps", AviBitrate(0, 1024, 768, 30), 2000},
      {"AVI quality 50 at 1024x768, 30 fps", AviBitrate(50, 1024, 768, 30), 6000},
      {"quality value of the high level", QualityRateValue(100, 34, 20), 200},
      {"quality value of the low level truncates toward zero", QualityRateValue(43, 34, 20), 280},
      {"quality value of the medium level", QualityRateValue(71, 34, 20), 241},
      {"25p", FpsFromText(u"25p"), 25},
      {"5p is no number in its first two characters", FpsFromText(u"5p"), 30},
      {"120p reads its first two characters", FpsFromText(u"120p"), 12},
      {"empty frame rate", FpsFromText(u""), 30},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want) << c.What;
}

TEST(EncoderNumbers, SizesComeFromTheirTexts) {
  struct Case {
    const char16_t* Text;
    int32_t Width, Height;
  };
  // Width and height fall back apart from each other: (x480) keeps its 480 and takes 1920 for the
  // width. The closing bracket is not needed, and a text without a size gives 1920x1080.
  const Case cases[] = {
      {u"1280x720", 1280, 720},          {u"Full HD (1920x1080)", 1920, 1080},
      {u"Small (640x360", 640, 360},     {u"wide", 1920, 1080},
      {u"(x480)", 1920, 480},            {u"", 1920, 1080},
  };
  for (const Case& c : cases) {
    int32_t w = 0, h = 0;
    SizeOfText(c.Text, w, h);
    EXPECT_EQ(w, c.Width) << WideToUTF8(c.Text);
    EXPECT_EQ(h, c.Height) << WideToUTF8(c.Text);
  }
}

TEST(EncoderString, NamesWithBarsAndPercentsStayOneFieldEach) {
  TEncoderParams p;
  p.ProjectFile = u"/tmp/a|b 100%.slm";
  p.Kind = kVideoHtml5;
  // The name holds a literal %7C. Its percent sign has to be written as %25, or the parser would
  // turn those three characters into a bar.
  p.OutputFile = u"/home/u/Videos/Me | you %7C.mp4";
  p.PlayerWidth = 640;
  p.PlayerHeight = 360;
  p.Width = 1280;
  p.Height = 720;
  p.AudioCodec = u"aac";
  p.VideoCodec = u"libx264";
  // These numbers differ from what an empty field reads as (rate 1300, 30 fps, audio 256, 44100
  // Hz, 10 s of preview), so a lost field cannot pass by luck. The 0 for PreviewSeconds also shows
  // that a written zero is not taken for an empty field.
  p.VideoRate = 230;
  p.Fps = 25;
  p.AudioBitRate = 192;
  p.SampleRate = 48000;
  p.PreviewSeconds = 0;
  p.Flags = 963;
  p.CmdLine = u"-preset|fast";
  p.Summary = u"[1280x720, Quality: 50]";
  const std::u16string text = JoinEncoderString(p);
  // One unescaped bar in a name would raise this count and shift the fields behind it.
  EXPECT_EQ(std::count(text.begin(), text.end(), u'|'), kEncoderFieldCount - 1) << WideToUTF8(text);
  EXPECT_NE(text.find(u"a%7Cb 100%25.slm"), std::u16string::npos);
  const TEncoderParams q = ParseEncoderString(text);
  EXPECT_EQ(q.ProjectFile, p.ProjectFile);
  EXPECT_EQ(q.OutputFile, p.OutputFile);
  EXPECT_EQ(q.CmdLine, p.CmdLine);
  EXPECT_EQ(q.Summary, p.Summary);
  EXPECT_EQ(q.Kind, kVideoHtml5);
  EXPECT_EQ(q.PlayerWidth, 640);
  EXPECT_EQ(q.PlayerHeight, 360);
  EXPECT_EQ(q.Width, 1280);
  EXPECT_EQ(q.Height, 720);
  EXPECT_EQ(q.VideoRate, 230);
  EXPECT_EQ(q.Fps, 25);
  EXPECT_EQ(q.AudioBitRate, 192);
  EXPECT_EQ(q.SampleRate, 48000);
  EXPECT_EQ(q.PreviewSeconds, 0);
  EXPECT_EQ(q.Flags, 963);
  // A "%" that starts no escape is kept.
  EXPECT_EQ(UnescapeEncoderField(u"50% off %7c %2"), u"50% off | %2");
}

// The encoder mode's start refuses what no dialog writes: no string, or fewer than 21 fields; a
// written string (the joiner's own) and one with fields beyond them run.
TEST(EncoderString, TheModeRefusesAMissingStringOrTooFewFields) {
  TEncoderParams params;
  params.ProjectFile = u"/tmp/a|b.slm";
  // Bars inside a field are written as %7C, so the last bar of this string is a divider, and
  // cutting there in the table below leaves exactly 20 fields.
  const std::u16string written = JoinEncoderString(params);
  struct Case {
    const char* What;
    bool Given;
    std::u16string Text;
    bool Refused;
  };
  const Case cases[] = {
      {"no string at all", false, u"", true},
      {"an empty string", true, u"", true},
      {"three fields", true, u"a.slm|0|out.mp4", true},
      {"twenty fields", true, written.substr(0, written.rfind(u'|')), true},
      {"the joiner's 21 fields", true, written, false},
      {"a final bar", true, written + u"|", false},
      {"fields beyond the 21", true, written + u"|x|y", false},
  };
  for (const Case& c : cases) {
    const std::string problem = EncoderStringProblem(c.Given, c.Text);
    EXPECT_EQ(!problem.empty(), c.Refused) << c.What << ": " << problem;
    if (c.Refused) EXPECT_NE(problem.find("21 fields"), std::string::npos) << c.What << ": " << problem;
  }
}

TEST(EncoderString, ShortStringsReadTheDefaultsAndThePasswordIsNeverWritten) {
  // Counted from 0, the x is field 14, the frame rate, and fields 3 to 13 are empty. The string
  // ends there, and the number fields it never reaches read as defaults too.
  const TEncoderParams shortOne = ParseEncoderString(u"/p/Show.slm|2|/v/Show.mp4||||||||||||x");
  EXPECT_EQ(shortOne.Kind, kVideoMobile);
  EXPECT_EQ(shortOne.PlayerWidth, 854);
  EXPECT_EQ(shortOne.PlayerHeight, 480);
  EXPECT_EQ(shortOne.Width, 1920);
  EXPECT_EQ(shortOne.Height, 1080);
  EXPECT_EQ(shortOne.VideoRate, 1300) << "an empty field 13";
  EXPECT_EQ(shortOne.Fps, 30) << "a field that is no number";
  EXPECT_EQ(shortOne.AudioBitRate, 256);
  EXPECT_EQ(shortOne.SampleRate, 44100);
  EXPECT_EQ(shortOne.PreviewSeconds, 10);
  EXPECT_EQ(shortOne.Flags, 0);
  // An empty string still parses, as HD; refusing it is left to EncoderStringProblem.
  EXPECT_EQ(ParseEncoderString(u"").Kind, kVideoHD);
  EXPECT_EQ(ParseEncoderString(std::u16string(40, u'|') + u"9").Summary, u"") << "fields beyond 20 are ignored";

  TEncoderParams service;
  service.Kind = kVideoService;
  service.Login = u"me@example.org";
  service.Password = u"secret";
  const std::u16string text = JoinEncoderString(service);
  EXPECT_EQ(text.find(u"secret"), std::u16string::npos);
  EXPECT_EQ(ParseEncoderString(text).Login, u"me@example.org");
  TEncoderParams local;
  // The seven characters are an empty project, kind 0 and the bars around fields 2 to 5, which are
  // all empty.
  EXPECT_EQ(JoinEncoderString(local).substr(0, 7), u"|0|||||") << "kinds 0 to 2 leave the player fields empty";
}

// Lays out a temporary, a sample project and a videos folder inside a TempDir and points places at
// them, so the user's real folders stay out of it. Shows plays the folder the user picked; it is
// not part of places and is passed in by the tests.
class VideoOutputName : public ::testing::Test {
 protected:
  void SetUp() override {
    places.TempFolder = W(dir / "tmp");
    places.SampleFolder = W(dir / "data/Examples/Sample Project");
    places.VideosFolder = W(dir / "Videos");
    for (const char* f : {"tmp", "data/Examples/Sample Project", "Videos", "Shows"})
      std::filesystem::create_directories(dir / f);
  }
  test::TempDir dir;
  TOutputPlaces places;
};

TEST_F(VideoOutputName, TakesTheFirstFreeNumberInTheRightFolder) {
  // With the bare name and (2) taken, (3) is the first free one: the bare name counts as number 1.
  test::WriteBytes(dir / "Shows/Wedding.mp4", "v");
  test::WriteBytes(dir / "Shows/Wedding (2).mp4", "v");
  const std::u16string temp = W(dir / "tmp/Wedding.slm");
  // The link gives the sample folder a second path, so comparing path texts alone would not
  // recognize it and a video would land among the examples.
  std::filesystem::create_directory_symlink(dir / "data", dir / "link");
  struct Case {
    const char* What;
    std::u16string Folder, Project, Ext, Want;
  };
  // The order these cases fix: an existing output folder wins, unless it is the sample project's.
  // After that, a project saved elsewhere gets the video beside it, and one in the temporary
  // folder sends it to the videos folder. Numbers count per extension, so the .mp4 files do not
  // block Wedding.avi.
  const Case cases[] = {
      {"the output folder, numbered past the videos there", W(dir / "Shows"), temp, u"mp4",
       W(dir / "Shows/Wedding (3).mp4")},
      {"another extension is free", W(dir / "Shows"), temp, u"avi", W(dir / "Shows/Wedding.avi")},
      {"a missing folder: a copy in the temporary folder goes to the videos", W(dir / "gone"), temp, u"mp4",
       W(dir / "Videos/Wedding.mp4")},
      {"a project never saved", u"", temp, u"mp4", W(dir / "Videos/Wedding.mp4")},
      {"the sample project's folder is never written", W(dir / "data/Examples/Sample Project/"), temp, u"mp4",
       W(dir / "Videos/Wedding.mp4")},
      {"a project elsewhere: beside it", u"", W(dir / "Shows/Wedding.slm"), u"mp4", W(dir / "Shows/Wedding (3).mp4")},
      {"the sample project's folder reached through a link", W(dir / "link/Examples/Sample Project"), temp, u"mp4",
       W(dir / "Videos/Wedding.mp4")},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUTF8(DefaultVideoOutputName(c.Folder, c.Project, c.Ext, places)), WideToUTF8(c.Want)) << c.What;

  // A typed name keeps its folder and takes the kind's extension; one in a missing folder is replaced.
  EXPECT_EQ(CheckedVideoOutputName(W(dir / "Shows/Party.avi"), W(dir / "Shows"), temp, u"mp4", places),
            W(dir / "Shows/Party.mp4"));
  // The typed name is dropped together with its folder: Party gives way to the default name,
  // numbered in the output folder.
  EXPECT_EQ(CheckedVideoOutputName(W(dir / "nowhere/Party.mp4"), W(dir / "Shows"), temp, u"mp4", places),
            W(dir / "Shows/Wedding (3).mp4"));
}

// The HD presets as the dialog reads them, and what its choices make.
const char kHdPresets[] =
    "[main]\r\nFPS=24,25,30,60\r\nAudRate=128,192,256\r\nSampleRate=44100,48000\r\nExt=mp4\r\n"
    "CodecA=aac\r\nCodecV=libx264\r\nCmdLine=-preset medium\r\nCorrRGB=1\r\nQualityRange=34,20\r\n"
    "QualityVidHigh=100\r\nQualityVidMedium=71\r\nQualityVidLow=43\r\n"
    "object 720p:Preset\r\n  Sz=1280x720\r\nend\r\nobject 1080p:Preset\r\n  Sz=1920x1080\r\nend\r\n"
    "[Defaults]\r\nSzPres=1\r\nFPS=30\r\nSampleRate=48000\r\nPanScan=1\r\n";

TEST_F(VideoOutputName, ChoicesMakeTheEncoderFields) {
  test::ResetProgram();
  const std::string file = dir / "encoder-hd.ini";
  test::WriteBytes(file, kHdPresets);
  const TEncoderPresets presets = LoadEncoderPresets(W(file));
  ASSERT_TRUE(presets.Loaded);
  // The two object blocks become presets in file order, so index 1 is 1080p, and the choice below
  // counts on that for its 1920x1080.
  ASSERT_EQ(presets.Presets.size(), 2u);
  EXPECT_EQ(presets.Presets[1].Id, u"1080p");
  EXPECT_EQ(presets.Fps.size(), 4u);

  TEncoderChoice choice;
  choice.ProjectFile = W(dir / "tmp/Wedding.slm");
  choice.OutputFolder = W(dir / "Shows");
  choice.PresetIndex = 1;
  choice.FpsText = u"25p";
  struct Case {
    const char* What;
    int32_t Kind, Level;
    bool Custom;
    int32_t Mode;
    bool TwoPass, Preview;
    int32_t Rate, Flags, Fps, Width, Height, AudioRate, SampleRate, PreviewSeconds;
  };
  // Traced for HD low: QualityVidLow=43 with the range 34,20 gives 280, the audio rate is the
  // smallest of the list, 128, and 48000 comes from [Defaults]. The AVI rate is the 31641 of 30
  // fps scaled by 25/30. In the flags, 64 is present where the rate is a quality value and absent
  // where it is a bit rate; 32 joins for two passes with HD, so the mobile row stays at 3.
  const Case cases[] = {
      {"HD, high", kVideoHD, 0, false, 0, false, false, 200, 67, 25, 1920, 1080, 256, 48000, 0},
      {"HD, low", kVideoHD, 2, false, 0, false, false, 280, 67, 25, 1920, 1080, 128, 48000, 0},
      {"AVI, high: a bit rate", kVideoAvi, 0, false, 0, false, false, 26367, 3, 25, 1920, 1080, 256, 48000, 0},
      {"custom bit rate with two passes", kVideoHD, 0, true, 1, true, false, 4000, 35, 60, 640, 480, 192, 44100, 0},
      {"two passes only for HD", kVideoMobile, 0, true, 1, true, false, 4000, 3, 60, 640, 480, 192, 44100, 0},
      {"custom quality", kVideoMobile, 0, true, 0, false, false, 270, 67, 60, 640, 480, 192, 44100, 0},
      {"a preview", kVideoHD, 1, false, 0, false, true, 241, 67, 25, 1920, 1080, 192, 48000, 7},
  };
  for (const Case& c : cases) {
    TEncoderChoice ch = choice;
    ch.Kind = c.Kind;
    ch.QualityLevel = c.Level;
    ch.Custom = c.Custom;
    ch.Mode = c.Mode;
    ch.TwoPass = c.TwoPass;
    ch.Preview = c.Preview;
    // Set in each case, so the rows expecting 0 seconds show that the text counts just when
    // Preview is on.
    ch.PreviewText = u"7";
    if (c.Custom) {
      ch.WidthText = u"640";
      ch.HeightText = u"480";
      ch.FpsText = u"60p";
      ch.QualityText = u"50";
      ch.BitRateText = u"4000";
      ch.AudioRateText = u"192";
      ch.SampleRateText = u"44100";
    }
    const TEncoderParams p = BuildEncoderParams(presets, ch, places);
    EXPECT_EQ(p.VideoRate, c.Rate) << c.What;
    EXPECT_EQ(p.Flags, c.Flags) << c.What;
    EXPECT_EQ(p.Fps, c.Fps) << c.What;
    EXPECT_EQ(p.Width, c.Width) << c.What;
    EXPECT_EQ(p.Height, c.Height) << c.What;
    EXPECT_EQ(p.AudioBitRate, c.AudioRate) << c.What;
    EXPECT_EQ(p.SampleRate, c.SampleRate) << c.What;
    EXPECT_EQ(p.PreviewSeconds, c.PreviewSeconds) << c.What;
    EXPECT_EQ(p.VideoCodec, u"libx264") << c.What;
    EXPECT_EQ(p.CmdLine, u"-preset medium") << c.What;
    if (c.Preview) {
      // rfind with position 0 tests the start of the path. A preview goes to the temporary folder,
      // not to Shows, and its exact name is left open.
      EXPECT_EQ(WideToUTF8(p.OutputFile).rfind(dir / "tmp/", 0), 0u) << WideToUTF8(p.OutputFile);
      EXPECT_EQ(WideToUTF8(p.OutputFile).substr(WideToUTF8(p.OutputFile).size() - 4), ".mp4");
    } else {
      // Ext=mp4 in the preset file decides the extension, so the AVI row ends in .mp4 here as
      // well.
      EXPECT_EQ(WideToUTF8(p.OutputFile), dir / "Shows/Wedding.mp4") << c.What;
    }
  }
  TEncoderChoice custom = choice;
  custom.Custom = true;
  custom.WidthText = u"800";
  custom.HeightText = u"600";
  custom.Mode = 1;
  // Text that is no number falls back to 1300, as an empty rate field of the encoder string does.
  // Mode 1 makes the summary name the bit rate, mode 0 the quality.
  custom.BitRateText = u"many";
  EXPECT_EQ(BuildEncoderParams(presets, custom, places).Summary, u"[800x600, Bitrate: 1300]");
  custom.Mode = 0;
  custom.QualityText = u"";
  EXPECT_EQ(BuildEncoderParams(presets, custom, places).Summary, u"[800x600, Quality: 50]") << "an empty quality is 50";
}

TEST_F(VideoOutputName, PageChoicesAddThePlayerAndItsFlags) {
  test::ResetProgram();
  TEncoderPresets presets;  // a missing file: the built-in defaults
  TEncoderChoice choice;
  choice.Kind = kVideoHtml5;
  choice.ProjectFile = W(dir / "tmp/Wedding.slm");
  choice.OutputFolder = W(dir / "Shows");
  choice.PlayerWidthText = u"800";
  choice.PlayerHeightText = u"450";
  choice.QualityLevel = 2;
  choice.Preview = true;  // a page is never a preview
  TEncoderParams p = BuildEncoderParams(presets, choice, places);
  // The sum is 963. 2, 128, 256 and 512 belong to the four switches turned off further down, which
  // leaves 1 + 64.
  EXPECT_EQ(p.Flags, 1 + 2 + 64 + 128 + 256 + 512);
  EXPECT_EQ(p.VideoRate, 280);
  EXPECT_EQ(p.PreviewSeconds, 0);
  EXPECT_EQ(WideToUTF8(p.OutputFile), dir / "Shows/Wedding.mp4");
  const TEncoderParams read = ParseEncoderString(JoinEncoderString(p));
  EXPECT_EQ(read.PlayerWidth, 800);
  EXPECT_EQ(read.PlayerHeight, 450);
  choice.Controls = choice.AutoPlay = choice.Loop = choice.PanScan = false;
  choice.QualityLevel = 7;  // outside the list: the low level
  p = BuildEncoderParams(presets, choice, places);
  EXPECT_EQ(p.Flags, 1 + 64);
  EXPECT_EQ(p.VideoRate, 280);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

TEST(EncoderPresets, TheShippedFilesOfferSizesAndTheirLanguageTexts) {
  test::ResetProgram();
  for (int32_t kind : {kVideoHD, kVideoAvi, kVideoMobile, kVideoHtml5}) {
    const TEncoderPresets presets = LoadEncoderPresets(EncoderPresetsFile(kind));
    ASSERT_TRUE(presets.Loaded) << WideToUTF8(EncoderPresetsFile(kind));
    EXPECT_TRUE(presets.HasMain) << kind;
    ASSERT_FALSE(presets.Presets.empty()) << kind;
    EXPECT_FALSE(presets.Fps.empty()) << kind;
    EXPECT_FALSE(presets.Ext.empty()) << kind;
    // SzPres is an index into the preset list, so a file that loses a preset without lowering it
    // would point past the end.
    const int32_t preset = EncoderNumber(presets.Default(u"SzPres"), 0);
    EXPECT_GE(preset, 0) << kind;
    EXPECT_LT(preset, static_cast<int32_t>(presets.Presets.size())) << kind;
    for (const TEncoderPreset& p : presets.Presets) {
      int32_t w = 0, h = 0;
      SizeOfText(PresetItemText(p), w, h);
      // The dialog's text is parsed back by SizeOfText, so it must keep its size; without one it
      // would read as 1920x1080 and fail for a preset of another size.
      EXPECT_EQ(IntToStrW(w) + u"x" + IntToStrW(h), p.Size) << WideToUTF8(PresetItemText(p));
    }
  }
  // A missing file: empty lists and the built-in defaults.
  const TEncoderPresets none = LoadEncoderPresets(u"/nonexistent/encoder-hd.ini");
  EXPECT_FALSE(none.Loaded);
  EXPECT_TRUE(none.Presets.empty());
  EXPECT_EQ(none.QualityVid[2], 43);
  EXPECT_EQ(none.ExtOrMp4(), u"mp4");
}

}  // namespace
}  // namespace slm
