/*
 * Checks the upgrade pass as a whole: which steps run for which file version, and how old music
 * paths, screen sizes and picture geometry are carried over. The central test feeds one project
 * text with different version numbers through the pass and looks for the mark each step leaves.
 * Later tests open small projects of their own, some with real files on disk, because several
 * conversions depend on picture sizes or on finding moved files. A current project is compared
 * with a plain load of the same text, to show that the pass leaves it alone.
 */
#include "document/convert/SlmProjectConverter1.h"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "document/convert/ConvertTestSupport.h"
#include "document/convert/SlmUpgradeSteps.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "engine/music/kvSlmMusicSource2.h"

namespace slm {
namespace {

using convert::FirstChildOfClass;
using convert::RdStr;

// Old content for every step of the pass; each step leaves a mark the table below looks for.
std::string EveryStepProject(int version) {
  // Only the version number varies, so any difference between two results comes from the choice of
  // steps. The referenced pictures, media and effect file are named but not created here. A new
  // step needs old content in this text and a row in the table of marks.
  return "[Main]\r\nMinorVersion=" + std::to_string(version) +
         "\r\nopt_scr_full=0\r\nopt_scr_width=800\r\nopt_scr_height=600\r\nopt_scr_ratio=1.5\r\ncomment_blur=1\r\n"
         "opt_scr_acceleration=0\r\nopt_fullyplaysound=1\r\nopt_timerint=5\r\nopt_fx_time=1500\r\nopt_slidescount=1\r\n"
         "opt_synchpos1=4000\r\n"
         "object TheEffect:AnEffect\r\n  dissolve=1\r\n  custom_count=1\r\n  custom0=1,missing-effect.slm\r\nend\r\n"
         "object Music:Music\r\n  object Track1:TMusicTrack\r\n  end\r\n  object Item1:TMusicItem\r\n    FileName=a.mp3\r\n  end\r\nend\r\n"
         "object Boss:VideoBoss\r\n  object Clip1:VideoClip\r\n    FileName=c.mp4\r\n  end\r\nend\r\n\r\n"
         "[Slide1]\r\nZSort=1\r\n"
         "object Pic:Image\r\n  ImageName=missing.jpg\r\n  PosMode=Absolute\r\n  CropRect=1,2,3,4\r\n  AnimColumns=3\r\n"
         "  object KeyPoint1:KeyPoint\r\n    Position=400,300\r\n  end\r\nend\r\n"
         "object Main1:mainimage\r\n  ImageName=missing2.jpg\r\nend\r\n"
         "object Btn:button\r\n  ShadowEnable=1\r\n  ShadowSize=16\r\n  Theme=Silver\r\n"
         "  object Text1:text\r\n    BitmapSize=100,20\r\n    object KeyPoint1:KeyPoint\r\n    end\r\n  end\r\n"
         "  object KeyPoint1:KeyPoint\r\n  end\r\nend\r\n"
         "object Music:Music\r\n  object SoundComment:TSoundComment\r\n    FileName=voice.wav\r\n    Duration=1234\r\n  end\r\nend\r\n"
         "object Container:Root\r\n"
         "  object Zoomer:Image\r\n    ZoomSpeed=0;1;0;1;0.25;0.75\r\n    AspectParams=0,50,0,0\r\n    EnableAspect=1\r\n"
         "    object K1:KeyPoint\r\n      Time=0\r\n    end\r\n    object K2:KeyPoint\r\n      Time=1000\r\n    end\r\n  end\r\n"
         "  object St:MaskStencil\r\n    object Inner:Image\r\n    end\r\n  end\r\n"
         "  object Label:Text\r\n    Text=\"a^&b\"\r\n  end\r\nend\r\n\r\n"
         "[dialog_startup]\r\nx=1\r\n\r\n";
}

// Step 16 works through a hook, so its mark is a call count and not a change in the document.
int gMusicListCalls = 0;
void CountMusicLists(TIniFile*, const std::u16string&, const std::u16string&) { ++gMusicListCalls; }

TIniSection* Sec(TIniFile* d, const char16_t* name) { return d->FindSection(name); }
// Walks the whole slide instead of using a fixed path, because a later step moves the top objects
// under a Root container. The first object of that name wins, and null means there is none.
TIniObject* Find(TIniFile* d, const char16_t* name) {
  TIniObject* found = nullptr;
  WalkObjects(Sec(d, u"Slide1"), true, [&](TIniObject* o) {
    if (found == nullptr && o->GetName() == name) found = o;
  });
  return found;
}

// A step numbered N must run for versions below N and for no others: a version 11 file skips steps
// 10 and 11 and starts with step 12.
TEST(ProjectUpgrade, EachStepRunsExactlyForTheVersionsBelowItsNumber) {
  struct Step {
    int Below;
    // Tells whether the step's mark is present. It must be false for the untouched text, and later
    // steps must not remove or imitate the mark, or the comparison below fails.
    std::function<bool(TIniFile*)> Ran;
  };
  const Step steps[] = {
      {10, [](TIniFile* d) { return FindKey(Sec(d, u"Main"), u"opt_synchpermitcontrol") != nullptr; }},
      {11, [](TIniFile* d) { return RdStr(Find(d, u"Pic"), u"PosMode") == u"Percent"; }},
      {12, [](TIniFile* d) { return RdStr(Find(d, u"Btn"), u"ShadowSize") != u"16"; }},
      {13, [](TIniFile* d) { return FindKey(Sec(d, u"Main"), u"opt_scr_ratio") == nullptr; }},
      {14, [](TIniFile* d) { return !RdStr(Find(d, u"Btn")->FindObject(u"KeyPoint1"), u"ScaleX").empty(); }},
      {15, [](TIniFile* d) { return RdStr(Find(d, u"Pic"), u"BorderWidth") == u"3.4"; }},
      {16, [](TIniFile*) { return std::exchange(gMusicListCalls, 0) == 1; }},
      {17, [](TIniFile* d) { return FindKey(Sec(d, u"Slide1"), u"ZSort") == nullptr; }},
      {18, [](TIniFile* d) { return FindKey(Sec(d, u"Main"), u"opt_scr_acceleration") == nullptr; }},
      {19, [](TIniFile* d) { return Find(d, u"Item1") == nullptr && FindMusicObject(Sec(d, u"Main"))->FindObject(u"Item1") == nullptr; }},
      {20, [](TIniFile* d) { return FindKey(Sec(d, u"Main"), u"opt_fullyplaysound") == nullptr; }},
      {21, [](TIniFile* d) { return Find(d, u"Main1")->GetValue() == u"image"; }},
      {22, [](TIniFile* d) { return FindOrAddEffectObject(Sec(d, u"Slide1"), false) != nullptr; }},
      {23, [](TIniFile* d) { return IsObjectOfClass(Find(d, u"Pic")->Parent(), u"Root"); }},
      {24, [](TIniFile* d) {
         TIniObject* library = FindOrAddEffectObject(Sec(d, u"Main"), false);
         return FindKey(library, u"custom0") == nullptr && library->FindObject(u"missing-effect.slm") == nullptr;
       }},
      {25, [](TIniFile* d) { return FindOrAddEffectObject(Sec(d, u"Main"), false)->FindObject(u"dissolve") != nullptr; }},
      {26, [](TIniFile* d) { return FindKey(Sec(d, u"times"), u"opt_slidescount") != nullptr; }},
      {27, [](TIniFile* d) { return RdStr(Find(d, u"Pic"), u"AnimEnable") == u"1"; }},
      {28, [](TIniFile* d) { return FindKey(Find(d, u"Zoomer"), u"ZoomSpeed") == nullptr; }},
      {29, [](TIniFile* d) { return FindKey(Find(d, u"Zoomer"), u"AspectParams") == nullptr; }},
      {30, [](TIniFile* d) { return Sec(d, u"Tracks") != nullptr && FindObject(Sec(d, u"Tracks"), u"Clip1") != nullptr; }},
      {31, [](TIniFile* d) { return RdStr(Find(d, u"Inner"), u"RestoreAlpha") == u"1"; }},
      {32, [](TIniFile* d) { return Sec(d, u"dialog_startup") == nullptr; }},
      {33, [](TIniFile* d) { return RdStr(Find(d, u"Label"), u"Rasterize") == u"0"; }},
  };
  // The hook is global, so its former value is kept here and put back after the loop for the tests
  // that follow.
  const TConvertOldMusicListsProc previousMusicLists = std::exchange(ConvertOldMusicListsHook, CountMusicLists);
  // Version 5 runs every step in the table, 32 only the last one, and 33 none at all.
  for (int version : {5, 10, 11, 15, 18, 20, 21, 23, 24, 27, 28, 30, 32, 33}) {
    gMusicListCalls = 0;
    test::TOpenResult opened = test::OpenProjectText(EveryStepProject(version));
    ASSERT_TRUE(opened.Document) << version;
    // The stored version ends at 33 whatever it was before, so an upgraded file is not upgraded
    // again.
    EXPECT_EQ(opened.Document->ReadString(u"Main", u"MinorVersion", u""), u"33") << version;
    EXPECT_EQ(opened.Converted, version < 33) << version;
    for (const Step& step : steps) EXPECT_EQ(step.Ran(opened.Document.Get()), version < step.Below) << "file " << version << ", step " << step.Below;
  }
  ConvertOldMusicListsHook = previousMusicLists;
}

// The song lay below the old project folder, so its remaining path, music\SONG.mp3, is looked up
// below the new one. The voice file came from an unrelated folder and is found by its bare name
// beside the project. Both lookups ignore upper and lower case, and the results carry the spelling
// used on disk.
TEST(ProjectUpgrade, OldFlatMusicKeysOfAMovedProjectFindTheirFiles) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.Path() + "/Music");
  test::WriteBytes(dir.Path() + "/Music/Song.mp3", "x");
  test::WriteBytes(dir.Path() + "/voice.WAV", "x");
  // The project lay in C:\Old; its files came along, one in a folder below it, one beside it.
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=15\r\nProjectFilePath=C:\\Old\\Show.slm\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
      "opt_music_count=1\r\nopt_music1=C:\\Old\\music\\SONG.mp3\r\nopt_lengthlist1=3000\r\nopt_repeatmusic=1\r\n\r\n"
      "[Slide1]\r\nSound=D:\\elsewhere\\voice.wav\r\nSoundLength=1200\r\n\r\n",
      false, dir.Path());
  ASSERT_TRUE(opened.Document);
  TIniObject* item = test::NodeAt(opened.Document->FindSection(u"Main"), u"Music:Track1:Item1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(RdStr(item, u"FileName"), UTF8ToWide(dir.Path() + "/Music/Song.mp3"));
  EXPECT_EQ(RdStr(item, u"Duration"), u"3000");
  // The slide's sound may sit in the slide or in a track of Main, so both are searched. Main also
  // holds the song, hence the filter on the name. Comparing the whole list demands exactly one
  // copy of the voice file.
  std::vector<std::u16string> sounds;
  WalkObjects(opened.Document->FindSection(u"Slide1"), false, [&](TIniObject* o) {
    if (!RdStr(o, u"FileName").empty()) sounds.push_back(RdStr(o, u"FileName"));
  });
  WalkObjects(opened.Document->FindSection(u"Main"), false, [&](TIniObject* o) {
    if (RdStr(o, u"FileName").find(u"voice") != std::u16string::npos) sounds.push_back(RdStr(o, u"FileName"));
  });
  const std::vector<std::u16string> expected{UTF8ToWide(dir.Path() + "/voice.WAV")};
  EXPECT_EQ(sounds, expected);
}

TEST(ProjectUpgrade, ACurrentFileIsReadUnchangedButForItsMusicGuids) {
  // The text is full of old content, so any step that ran by mistake would show up in the
  // comparison.
  const std::string text = EveryStepProject(33);
  test::TOpenResult opened = test::OpenProjectText(text);
  ASSERT_TRUE(opened.Document);
  EXPECT_FALSE(opened.Converted);
  EXPECT_FALSE(opened.Newer);
  TRef<TIniFile> expected = TRef<TIniFile>::Adopt(test::LoadIniText(text));
  // Filling the GUIDs is the one change allowed on opening, so it is applied to the expected
  // document too.
  FillMusicGuids(expected.Get());
  EXPECT_EQ(test::NormalizedText(opened.Document.Get()), test::NormalizedText(expected.Get()));
}

// One side of the screen is kept and the other follows from the ratio. At 1920 x 1080 and 4:3 the
// height stays and the width is 1080 * 1.333333 = 1439.99964, so the result must be rounded:
// cutting it off would give 1439. At 1280 x 1024 and 16:9 the width stays and the height is 1280 *
// 9 / 16 = 720.
TEST(ProjectUpgrade, FullScreenShowsAreFittedToThePrimaryScreen) {
  struct Case {
    TPoint Screen;
    double Ratio;
    TPoint Expected;
  };
  const Case cases[] = {{{1920, 1080}, 1.333333, {1440, 1080}}, {{1024, 768}, 1.333333, {1024, 768}},
                        {{1280, 1024}, 16.0 / 9, {1280, 720}}, {{1920, 1200}, 1.6, {1920, 1200}}};
  for (const Case& c : cases) {
    TPoint size;
    FitSizeToRatio(c.Screen, size, c.Ratio);
    EXPECT_EQ(size.X, c.Expected.X) << c.Screen.X << "x" << c.Screen.Y;
    EXPECT_EQ(size.Y, c.Expected.Y) << c.Screen.X << "x" << c.Screen.Y;
  }
  // 4:3 full screen on the 1920 x 1080 test screen; a picture without fitting at the top of a slide.
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=10\r\nopt_scr_full=1\r\n\r\n[Slide1]\r\nobject P:Image\r\n  FitMode=None\r\nend\r\n");
  ASSERT_TRUE(opened.Document);
  // The project names neither size nor ratio, so 4:3 is assumed and the fitted size is written out
  // as a fixed one.
  EXPECT_EQ(opened.Document->ReadString(u"Main", u"opt_scr_width", u""), u"1440");
  EXPECT_EQ(opened.Document->ReadString(u"Main", u"opt_scr_height", u""), u"1080");
  EXPECT_EQ(opened.Document->ReadString(u"Main", u"opt_scr_fullfixedsize", u""), u"1");
}

// Without a screen size there is nothing to relate pixels to, and dividing by a width of 0 must
// not happen. Scale and position therefore stay as they were, even though FitMode=None and
// PosMode=Absolute would otherwise have them recalculated.
TEST(ProjectUpgrade, AWindowedShowWithoutSizeChangesNoScaleOrPosition) {
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=10\r\n\r\n[Slide1]\r\nobject P:Box\r\n  Size=100,50\r\n  FitMode=None\r\n  PosMode=Absolute\r\n"
      "  object K:KeyPoint\r\n    ScaleX=50\r\n    Position=10,20\r\n  end\r\nend\r\n");
  ASSERT_TRUE(opened.Document);
  TIniList* key = test::NodeAt(opened.Document->FindSection(u"Slide1"), u"Container:P:K");
  EXPECT_EQ(RdStr(key, u"ScaleX"), u"50");
  EXPECT_EQ(RdStr(key, u"Position"), u"10,20");
  // The missing size is recorded as 0, and the mark for a fixed full-screen size is not set.
  EXPECT_EQ(opened.Document->ReadString(u"Main", u"opt_scr_width", u""), u"0");
  EXPECT_EQ(opened.Document->ReadString(u"Main", u"opt_scr_height", u""), u"0");
  EXPECT_EQ(opened.Document->ReadString(u"Main", u"opt_scr_fullfixedsize", u"none"), u"none");
}

TEST(ProjectUpgrade, GeometryFollowsThePictureSizes) {
  const std::string folder = test::ConvertProjectFolder();
  // The picture must exist before the project is opened, since its 200 x 100 pixels enter the
  // results below. Object A names it under C:\Old, and it is found by its file name.
  test::WriteBmp(folder + "/wide.bmp", 200, 100, TRgbColor{1, 2, 3});
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=10\r\nopt_scr_width=800\r\nopt_scr_height=600\r\n\r\n[Slide1]\r\n"
      "object A:Image\r\n  ImageName=C:\\Old\\wide.bmp\r\n  CropRect=10,20,30,40\r\n  FitMode=None\r\n"
      "  object K:KeyPoint\r\n  end\r\nend\r\n"
      "object B:Image\r\n  ImageName=wide.bmp\r\n  CropRect=0,0,0,0\r\n  BorderWidth=10\r\nend\r\n"
      "object C:mainimage\r\n  ImageName=wide.bmp\r\nend\r\nobject D:mainimage\r\n  ImageName=wide.bmp\r\nend\r\n\r\n"
      "[Slide2]\r\nobject E:Image\r\n  ImageIndex=1\r\nend\r\nobject F:mainvideo\r\nend\r\n",
      false, folder);
  ASSERT_TRUE(opened.Document);
  TIniList* slide = opened.Document->FindSection(u"Slide1");
  TIniList* a = test::NodeAt(slide, u"Container:A");
  // Crops in per cent of the picture height; the old pixel border too.
  EXPECT_EQ(RdStr(a, u"CropRect"), u"10,20,170,60");
  EXPECT_EQ(RdStr(a, u"BorderWidth"), u"20");
  // A picture without fitting keeps its pixel size: 200 / 800 of the screen width.
  EXPECT_EQ(RdStr(test::NodeAt(a, u"K"), u"ScaleX"), u"25");
  TIniList* b = test::NodeAt(slide, u"Container:B");
  // An empty crop stays empty, and a border width given in the file is kept.
  EXPECT_EQ(RdStr(b, u"CropRect"), u"0,0,0,0");
  EXPECT_EQ(RdStr(b, u"BorderWidth"), u"10");
  // Main pictures without an index are numbered in document order.
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:C"), u"ImageIndex"), u"1");
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:D"), u"ImageIndex"), u"2");
  TIniList* f = test::NodeAt(opened.Document->FindSection(u"Slide2"), u"Container:F");
  EXPECT_EQ(f->GetValue(), u"video");
  // Numbering starts again on each slide and passes over numbers in use: E already holds 1 on
  // Slide2, so F gets 2.
  EXPECT_EQ(RdStr(f, u"ImageIndex"), u"2");
}

// One button that cannot be converted must not stop the upgrade: it is left as it was, the warning
// names it, and the next button is still processed.
TEST(ProjectUpgrade, AButtonWithoutTextIsSkippedWithAWarning) {
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=11\r\nopt_scr_width=800\r\nopt_scr_height=600\r\n\r\n[Slide1]\r\n"
      "object Bare:button\r\n  ShadowEnable=1\r\n  ShadowSize=16\r\n  object K:KeyPoint\r\n  end\r\nend\r\n"
      "object Good:button\r\n  Theme=Silver\r\n  object T:text\r\n    BitmapSize=100,20\r\n    object K:KeyPoint\r\n    end\r\n  end\r\n"
      "  object K:KeyPoint\r\n  end\r\nend\r\n");
  ASSERT_TRUE(opened.Document);
  ASSERT_FALSE(opened.Warnings.empty());
  EXPECT_NE(opened.Warnings[0].find(u"Bare"), std::u16string::npos);
  TIniList* slide = opened.Document->FindSection(u"Slide1");
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:Bare"), u"ShadowSize"), u"16");
  // The good button is 140 by 40 pixels: wider than the screen's 4:3, so its scale shrinks.
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Container:Good:K"), u"ScaleX"), u"38.095238");
}

}  // namespace
}  // namespace slm
