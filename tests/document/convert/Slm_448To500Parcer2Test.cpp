/*
 * Runs old-format project texts through the conversion steps and compares the resulting keys and
 * object nodes with literal values. Each text is loaded into an in-memory document, which the
 * converter changes in place, so the checks read the same document that was passed in. Two tests
 * call a single step, for the synchronisation points or for the main options. The others go
 * through the whole project conversion, which also needs the text services set up first and a
 * screen size for turning pixels into per cent.
 */
#include "document/convert/Slm_448To500Parcer2.h"

#include <gtest/gtest.h>

#include "document/convert/ConvertTestSupport.h"
#include "document/convert/SlmUpgradeSteps.h"
#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"

namespace slm {
namespace {

using convert::RdStr;

// The screen size matters to the results: pixel positions are turned into per cent of it, so the
// expected numbers in the tests below hold for 800 x 600 only.
TRef<TIniFile> Converted448(const std::string& text, TPoint screen = TPoint{800, 600}) {
  test::ConvertButtonsFolder();  // text services
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(text));
  ConvertProject448(document.Get(), u"/nowhere/Show.slm", screen);
  return document;
}

// Runs only the timing step and folds its outcome into one string, "points / opt_synch_count /
// opt_synch_pointscount", so a whole case compares as one literal. A key that was not written
// reads as empty and leaves a gap in the string.
std::string Synch(const std::string& main, const std::string& slides = "") {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText("[Main]\n" + main + "\n" + slides));
  ConvertTimingToSynchPoints(document.Get());
  std::string points;
  for (int k = 1;; ++k) {
    // The key suffix is a single character built from '0' + k, so this helper can list nine points
    // at most. Cases with ten or more slides would need another way to form the key.
    const std::u16string value = document->ReadString(u"Main", u"opt_synchpos" + std::u16string(1, static_cast<char16_t>(u'0' + k)), u"");
    if (value.empty() || k > 9) break;
    // Copying UTF-16 units into a narrow string keeps the text intact only because the points are
    // plain digits.
    points += (points.empty() ? "" : " ") + std::string(value.begin(), value.end());
  }
  const std::u16string count = document->ReadString(u"Main", u"opt_synch_count", u"");
  const std::u16string total = document->ReadString(u"Main", u"opt_synch_pointscount", u"");
  return points + " / " + std::string(count.begin(), count.end()) + " / " + std::string(total.begin(), total.end());
}

TEST(Convert448, SlideTimesBecomeSynchronisationPoints) {
  struct Case {
    const char* Label;
    std::string Main, Slides, Expected;
  };
  const std::string three = "opt_slidescount=3\nopt_timerint=5\nopt_fx_time=1000\nopt_fx_enable=1\nopt_fx_neweffectscount=2\n";
  // Points are running totals in milliseconds, one per slide end, and the count is one less than
  // the number of slides. With 5 s of display and a 1000 ms transition each slide adds 6000. The
  // personal Slide2 adds 2000 + 500 + 300 = 2800, giving 6000, 8800, 14800. A personal effect
  // class of -1 keeps the common 1000 ms and ignores the 300. Advanced points 3000 and 7000 are
  // kept, the third is dropped, and the last slide ends at 7000 + 5000 = 12000. An interval of 0
  // counts as 1000 ms.
  const Case cases[] = {
      {"display plus transition", three + "opt_fx_eff2=1", "", "6000 12000 18000 / 2 / 3"},
      {"transitions off", three + "opt_fx_eff2=1\nopt_fx_enable=0", "", "5000 10000 15000 / 2 / 3"},
      {"no transition chosen", three, "", "5000 10000 15000 / 2 / 3"},
      {"old effect count", "opt_slidescount=2\nopt_timerint=2\nopt_fx_time=500\nopt_fx_effectscount=3\nopt_fx_eff3=1", "",
       "2500 5000 / 1 / 2"},
      {"personal time and transition", three + "opt_fx_eff2=1",
       "[Slide2]\nUsePersonal=1\nPers_Timing=1\nTime=2\nTimeMs=500\nPers_Effect=1\nEffect_Class=3\nEffectTime=300\n",
       "6000 8800 14800 / 2 / 3"},
      {"personal slide without its own effect", three + "opt_fx_eff2=1",
       "[Slide2]\nUsePersonal=1\nPers_Effect=1\nEffect_Class=-1\nEffectTime=300\n", "6000 12000 18000 / 2 / 3"},
      {"advanced points cut to n - 1", three + "opt_synch=1\nopt_advsynch=1\nopt_synch_count=3\nopt_synchpos1=3000\nopt_synchpos2=7000\nopt_synchpos3=9000",
       "", "3000 7000 12000 / 2 / 3"},
      {"advanced with a zero point falls back", three + "opt_fx_eff2=1\nopt_synch=2\nopt_advsynch=1\nopt_synch_count=2\nopt_synchpos1=3000\nopt_synchpos2=0",
       "", "6000 12000 18000 / 2 / 3"},
      {"no interval", "opt_slidescount=2\nopt_timerint=0", "", "1000 2000 / 1 / 2"},
      {"no slides", "opt_slidescount=0", "", " / 0 / 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Synch(c.Main, c.Slides), c.Expected) << c.Label;
}

// Calls the main-options step alone, without the object conversion. The slides differ from the
// common settings in chosen places, because a personal flag is expected only where the slide's
// value really departs from the one in Main.
TEST(Convert448, ShowOptionsAndPersonalFlagsOfOlderMinorVersions) {
  TRef<TIniFile> document = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Main]\nMinorVersion=5\nopt_slidescount=4\nopt_timerint=5\nopt_runapponexitfn=C:\\a b.exe\nopt_cpbuttons_count=3\n"
      "opt_cpbutton1=Previous slide\nopt_cpbutton2=Exit\nopt_cpbutton3=Jump\nopt_MainShadowLength=20\nopt_bstyle=3\n"
      "opt_bcolor1=1\nopt_bcolor2=2\nopt_music=song.mp3\nopt_fx_effectscount=4\n"
      "[slide1]\nUsePersonal=1\nEffect=3\nTime=5\nRunAppFN=\"quoted.exe\"\n"
      "[Slide2]\nUsePersonal=1\nTime=7\nEffect=-1\nbstyle=3\nbcolor1=1\nbcolor2=2\n"
      "[Slide4]\nEffect=12\n"));
  ConvertMainOptions448(document.Get());
  struct Case {
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Expected;
  };
  // Slide1 repeats the common 5 seconds, so Pers_Timing is 0, while the 7 seconds of Slide2 give
  // 1. Slide2 also repeats the background style and colours of Main, hence Pers_Fon 0, and its
  // Effect=-1 gives Pers_Effect 0. Slide4 lacks UsePersonal, so its Effect is not converted. A
  // program path gains quotes unless it already has them. The step also writes the timing points:
  // 5 + 7 + 5 + 5 seconds make 22000 for the fourth. An expected empty string means the key is
  // absent or empty, since the default is empty too.
  const Case cases[] = {
      {u"slide1", u"Effect_Class", u"7"},       {u"slide1", u"Effect_Type", u"2"},
      {u"slide1", u"Pers_Timing", u"0"},        {u"slide1", u"Pers_Effect", u"1"},
      {u"slide1", u"RunAppFN", u"\"quoted.exe\""},
      {u"Slide2", u"Pers_Timing", u"1"},        {u"Slide2", u"Pers_Fon", u"0"},
      {u"Slide2", u"Pers_Effect", u"0"},        {u"Slide4", u"Effect_Class", u""},
      {u"Main", u"opt_runapponexitfn", u"\"C:\\a b.exe\""},
      {u"Main", u"opt_newnavbutton1", u"forward"}, {u"Main", u"opt_newnavbutton2", u"exit"},
      {u"Main", u"opt_newnavbutton3", u"forward"}, {u"Main", u"opt_newnavbuttons_count", u"3"},
      {u"Main", u"opt_MainShadowLength", u"31"}, {u"Main", u"opt_MainShadowOffSet", u"2"},
      {u"Main", u"Comment_ShadowOpacity", u"51"}, {u"Main", u"Comment_ShadowSize", u"8.857143"},
      {u"Main", u"Comment_ShadowDistance", u"0.363636"}, {u"Main", u"opt_usemusic", u"1"},
      {u"Main", u"opt_music_count", u""},       {u"Main", u"opt_defcomment_count", u"1"},
      {u"Main", u"opt_fx_mosaic_sc", u"10"},    {u"Main", u"opt_fx_neweffectscount", u"4"},
      {u"Main", u"opt_nav_schema", u"Sky style"}, {u"Main", u"opt_synchpos4", u"22000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(document->ReadString(c.Section, c.Key, u""), c.Expected) << std::string(c.Key, c.Key + std::char_traits<char16_t>::length(c.Key));
}

TEST(Convert448, ObjectsCommentsAndBackgroundsArePlacedInPerCent) {
  // The input mixes ordinary objects with edge cases: a group number beyond GroupsCount, a decimal
  // comma in Group1_Top, a text without lines, and a style name the checks below expect nothing
  // from but which must not stop the conversion.
  TRef<TIniFile> document = Converted448(
      "[Main]\nMinorVersion=3\nopt_slidescount=2\nopt_usetimer=1\nopt_compos=Center\nopt_bname=/nowhere/back.jpg\n"
      "[Slide1]\nUsePersonal=1\nCommentsCount=1\nComment1=Hi there\nGroupsCount=2\nGroup1_Left=50\nGroup1_Top=0,5\n"
      "Group1_Width=400\nGroup1_Height=100\nObjectsCount=5\n"
      "object1_Style=Picture\nobject1_Group=2\nobject1_Left=100\nobject1_Top=50\nobject1_Width=200\nobject1_Height=100\n"
      "object1_PictureFN=a.jpg\nobject1_action=6\nobject1_action_dop=3\n"
      "object2_Style=Picture\nobject2_Group=1\nobject2_Left=0\nobject2_Top=0\nobject2_Width=200\nobject2_Height=100\n"
      "object2_action=8\nobject2_action_dop=http://example.org\n"
      "object3_Style=Text\nobject3_TextCount=0\n"
      "object4_Style=Button\nobject4_Caption=Go\nobject4_Width=120\nobject4_Height=40\nobject4_action=2\n"
      "object5_Style=Sparkle\n"
      "[Slide2]\nShowPic=1\nPicture=b.jpg\n");
  TIniSection* slide = document->FindSection(u"Slide1");
  EXPECT_EQ(document->ReadString(u"Main", u"MinorVersion", u""), u"10");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_bsize", u""), u"10");
  EXPECT_EQ(RdStr(slide, u"bsize"), u"10");
  // Group 2 does not exist: no offset. Group 1 moves by (800 - 400) x 50% and (600 - 100) x 0.5%.
  TIniObject* first = test::NodeAt(slide, u"Image0");
  // The assertion ends the test if the node is missing, so the reads below it always get a real
  // node.
  ASSERT_NE(first, nullptr);
  // Positions are those of the object's centre, measured from the middle of the screen in per cent
  // of half its size. The centre is (100 + 100, 50 + 50) = (200, 100), so x is (200 - 400) / 400 =
  // -50 and y is (100 - 300) / 300 = -66.666667. The width of 200 out of 800 gives the scale of
  // 25.
  EXPECT_EQ(RdStr(test::NodeAt(first, u"KeyPoint1"), u"Position"), u"-50,-66.666667");
  EXPECT_EQ(RdStr(test::NodeAt(first, u"KeyPoint1"), u"ScaleX"), u"25");
  EXPECT_EQ(RdStr(first, u"Action"), u"GoToSlide(3)");
  EXPECT_EQ(RdStr(first, u"ImageName"), u"a.jpg");
  TIniObject* second = test::NodeAt(slide, u"Image1");
  ASSERT_NE(second, nullptr);
  // The group offset is 200 and 2.5 pixels, and the latter counts as 2 whole pixels. The centre is
  // therefore (300, 52), which gives (300 - 400) / 400 = -25 and (52 - 300) / 300 = -82.666667.
  // Keeping the fraction would give -82.5.
  EXPECT_EQ(RdStr(test::NodeAt(second, u"KeyPoint1"), u"Position"), u"-25,-82.666667");
  EXPECT_EQ(RdStr(second, u"Action"), u"OpenWebsite('http://example.org')");
  // Text values are stored with their quotes, so a text of no lines becomes a pair of quotes and
  // not an empty value.
  EXPECT_EQ(RdStr(test::NodeAt(slide, u"Text0"), u"Text"), u"\"\"");
  TIniObject* button = test::NodeAt(slide, u"Button0");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(RdStr(button, u"Action"), u"NextSlide");
  EXPECT_EQ(RdStr(button, u"BtnMinWidth"), u"300");
  // The caption of a button becomes a text node of its own below the button, so it is looked up
  // there and not as a key of the button.
  EXPECT_EQ(RdStr(test::NodeAt(button, u"Text1"), u"Text"), u"\"Go\"");
  EXPECT_EQ(RdStr(test::NodeAt(button, u"Text1"), u"TranspForClick"), u"1");
  TIniObject* comment = test::NodeAt(slide, u"TextComment");
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(RdStr(test::NodeAt(comment, u"KeyPoint1"), u"Position"), u"0,0");
  EXPECT_EQ(RdStr(test::NodeAt(comment, u"KeyPoint1"), u"CenterPos"), u"0,0");
  EXPECT_EQ(RdStr(test::NodeAt(document->FindSection(u"Slide2"), u"Image1"), u"FitMode"), u"None");
  EXPECT_EQ(document->ReadString(u"Main", u"opt_synchpermitcontrol", u""), u"1");
}

// Position is pulled inwards from the chosen edge by the offset, while CenterPos stays on the edge
// itself, so Left-Top gives -95 against -100. The vertical offset uses the same 5 per cent as the
// horizontal one, although 20 pixels are more than that of a 600-pixel height. An unknown position
// name behaves like Top.
TEST(Convert448, CommentPositionsFollowTheOffset) {
  struct Case {
    const char* Position;
    const char16_t* Expected;
    const char16_t* Center;
  };
  // The offset is 20 pixels of an 800-pixel screen: 5 per cent of a half screen.
  const Case cases[] = {{"Left-Top", u"-95,-95", u"-100,-100"}, {"Top", u"0,-95", u"0,-100"}, {"Other", u"0,-95", u"0,-100"},
                        {"Right", u"95,0", u"100,0"},         {"Right-Bottom", u"95,95", u"100,100"}, {"Left", u"-95,0", u"-100,0"},
                        {"Center", u"0,0", u"0,0"}};
  for (const Case& c : cases) {
    TRef<TIniFile> document = Converted448(std::string("[Main]\nMinorVersion=4\nopt_comm_offset=20\nopt_compos=") + c.Position +
                                           "\n[Slide1]\nCommentsCount=1\nComment1=x\n");
    // The colon separates levels: this finds KeyPoint1 inside the TextComment node.
    TIniObject* key = test::NodeAt(document->FindSection(u"Slide1"), u"TextComment:KeyPoint1");
    ASSERT_NE(key, nullptr) << c.Position;
    EXPECT_EQ(RdStr(key, u"Position"), c.Expected) << c.Position;
    EXPECT_EQ(RdStr(key, u"CenterPos"), c.Center) << c.Position;
  }
}

TEST(Convert448, NewerMinorVersionsAreLeftAlone) {
  const std::string text = "[Main]\nMinorVersion=10\nopt_usetimer=0\n[Slide1]\nCommentsCount=1\nComment1=x\n";
  TRef<TIniFile> document = Converted448(text);
  // Both sides go through the same loader and writer, so differences in text layout cancel out and
  // only a change made by the converter can fail the comparison.
  EXPECT_EQ(test::IniText(document.Get()), test::IniText(TRef<TIniFile>::Adopt(test::LoadIniText(text)).Get()));
}

}  // namespace
}  // namespace slm
