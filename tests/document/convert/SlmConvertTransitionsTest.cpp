/*
 * Checks how old transition numbers become named effects, on single slides, in the show-wide
 * library and for custom effects loaded from their own files. Projects are opened as text with
 * MinorVersion 21, and the tests read the effect object of a slide or of Main. A slide's effect
 * names its kind in ref; for a custom effect ref is a GUID, which also names the library node and,
 * after the prefix effect_, the section that holds its content. Backgrounds, which also change
 * keys according to a number, are checked at the end.
 */
#include <gtest/gtest.h>

#include "document/convert/ConvertTestSupport.h"
#include "document/convert/SlmUpgradeSteps.h"
#include "document/tree/kvSlmUtils.h"
#include "foundation/documents/kvIni.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

using convert::RdStr;

// The slide number becomes one character, so it must lie between 0 and 9. With false nothing is
// added, so a null result means that the upgrade left the slide without an effect.
TIniObject* SlideEffect(TIniFile* document, int slide) {
  return FindOrAddEffectObject(document->FindSection(u"Slide" + std::u16string(1, static_cast<char16_t>(u'0' + slide))), false);
}

// The class picks the effect name, and several classes can share one: 3 and 11 are both hourhand,
// 9 and 10 both page. The type then sets exactly one flag in each string. It is a single character
// that may be a letter, and it is not the flag's position: push type 4 sets the first of four
// flags.
TEST(TransitionUpgrade, PerSlideVariantsBecomeFlagStrings) {
  struct Case {
    const char* Keys;
    const char16_t* Ref;
    const char16_t* Key;
    const char16_t* Expected;
  };
  // Numeric settings change their scale by key: an offset of 35 becomes 0.35, a roll diameter of
  // 500 becomes 0.5, while centre, time and mosaic values are copied as they are.
  const Case cases[] = {
      {"Effect_Class=11\r\nEffect_Type=c", u"hourhand", u"direction", u"000000010"},
      {"Effect_Class=11\r\nEffect_Type=c", u"hourhand", u"action", u"01"},
      {"Effect_Class=11\r\nEffect_Type=8", u"hourhand", u"action", u"10"},
      {"Effect_Class=11\r\nEffect_Type=8", u"hourhand", u"direction", u"100000000"},
      {"Effect_Class=3\r\nEffect_Type=2", u"hourhand", u"action", u"01"},
      {"Effect_Class=3\r\nEffect_Type=2", u"hourhand", u"direction", u"000010000"},
      {"Effect_Class=3\r\nEffect_Type=2\r\nEffectBroomOffset=35", u"hourhand", u"offset", u"0.35"},
      {"Effect_Class=9\r\nEffect_Type=4", u"page", u"direction", u"01000000"},
      {"Effect_Class=10\r\nEffect_Type=1", u"page", u"direction", u"00000001"},
      {"Effect_Class=8\r\nEffect_Type=3", u"gates", u"direction", u"00010000"},
      {"Effect_Class=12\r\nEffect_Type=4", u"push", u"direction", u"1000"},
      {"Effect_Class=13\r\nEffect_Type=3", u"slide", u"direction", u"0001"},
      {"Effect_Class=5\r\nEffect_Type=2\r\nEffectCenterX=10\r\nEffectCenterY=20", u"shapes", u"action", u"01"},
      {"Effect_Class=5\r\nEffect_Type=2\r\nEffectCenterX=10\r\nEffectCenterY=20", u"shapes", u"direction", u"010"},
      {"Effect_Class=5\r\nEffect_Type=2\r\nEffectCenterX=10\r\nEffectCenterY=20", u"shapes", u"centery", u"20"},
      {"Effect_Class=15\r\nEffect_Type=5\r\nEffectRollDiameter=500", u"curling", u"direction", u"10000000"},
      {"Effect_Class=15\r\nEffect_Type=5\r\nEffectRollDiameter=500", u"curling", u"action", u"01"},
      {"Effect_Class=15\r\nEffect_Type=5\r\nEffectRollDiameter=500", u"curling", u"radius", u"0.5"},
      {"Effect_Class=16\r\nEffect_Type=2\r\nEffectFlipCurving=7", u"flip", u"3dvolume", u"7"},
      {"Effect_Class=17\r\nEffect_Type=1\r\nEffectSwapDepth=3", u"swap", u"direction", u"0010"},
      {"Effect_Class=1\r\nEffectMosaicDX=4\r\nEffectMosaicDY=5\r\nEffectMosaicSC=6", u"mosaic", u"appearence", u"6"},
      {"Effect_Class=2\r\nEffectTime=1200", u"dissolve", u"time", u"1200"},
      {"Effect_Class=0", u"quick", u"ref", u"quick"},
      {"Effect_Class=-1", u"defowntime", u"ref", u"defowntime"},
  };
  for (const Case& c : cases) {
    // Pers_Effect=1 makes the slide's own transition count, so each case needs it.
    test::TOpenResult opened =
        test::OpenProjectText(std::string("[Main]\r\nMinorVersion=21\r\n\r\n[Slide1]\r\nPers_Effect=1\r\n") + c.Keys + "\r\n");
    ASSERT_TRUE(opened.Document) << c.Keys;
    TIniObject* effect = SlideEffect(opened.Document.Get(), 1);
    ASSERT_NE(effect, nullptr) << c.Keys;
    EXPECT_EQ(RdStr(effect, u"ref"), c.Ref) << c.Keys;
    EXPECT_EQ(RdStr(effect, c.Key), c.Expected) << c.Keys;
    EXPECT_EQ(FindKey(opened.Document->FindSection(u"Slide1"), u"Effect_Class"), nullptr) << c.Keys;
  }
}

// Here one string can hold several flags, because the show may allow many variants at once. Each
// character of an option is one variant: opt_fx_eff8=1234 sets four gates flags. The option number
// is the per-slide class plus one, so opt_fx_eff12 and class 11 both lead to hourhand, and options
// of the same family are merged into one node.
TEST(TransitionUpgrade, ShowWideVariantsBecomeLibraryNodes) {
  struct Case {
    const char* Options;
    const char16_t* Family;
    const char16_t* Key;
    const char16_t* Expected;
  };
  // In 3c the c sets the eighth direction flag, just as Effect_Type=c does on a slide. With
  // opt_fx_enable=0 the family nodes are still created, but their flags and check marks are all
  // zero.
  const Case cases[] = {
      {"opt_fx_eff12=3c\r\nopt_fx_eff4=1", u"hourhand", u"direction", u"000010010"},
      {"opt_fx_eff12=3c\r\nopt_fx_eff4=1", u"hourhand", u"action", u"11"},
      {"opt_fx_eff5=2\r\nopt_fx_eff7=1", u"shapes", u"direction", u"101"},
      {"opt_fx_eff5=2\r\nopt_fx_eff7=1", u"shapes", u"action", u"11"},
      {"opt_fx_eff10=14\r\nopt_fx_eff11=2", u"page", u"direction", u"11001000"},
      {"opt_fx_eff8=1234", u"gates", u"direction", u"11001100"},
      {"opt_fx_eff15=15\r\nopt_fx_eff16=8", u"curling", u"direction", u"00010100"},
      {"opt_fx_eff3=1", u"dissolve", u"checked", u"1"},
      {"opt_fx_eff2=1\r\nopt_fx_mosaic_dx=8\r\nopt_fx_mosaic_dy=9\r\nopt_fx_mosaic_sc=10", u"mosaic", u"rows", u"9"},
      {"opt_fx_enable=0\r\nopt_fx_eff3=1\r\nopt_fx_eff12=12345678abcdefgh", u"dissolve", u"checked", u"0"},
      {"opt_fx_enable=0\r\nopt_fx_eff3=1\r\nopt_fx_eff12=12345678abcdefgh", u"hourhand", u"direction", u"000000000"},
      {"opt_fx_enable=0\r\nopt_fx_eff3=1\r\nopt_fx_eff12=12345678abcdefgh", u"hourhand", u"action", u"00"},
      {"opt_fx_enable=0\r\nopt_fx_eff13=1234", u"push", u"direction", u"0000"},
      {"opt_fx_smoothline=500\r\nopt_fx_eff12=1", u"hourhand", u"smoothline", u"0.5"},
  };
  for (const Case& c : cases) {
    test::TOpenResult opened = test::OpenProjectText(std::string("[Main]\r\nMinorVersion=21\r\n") + c.Options + "\r\n");
    ASSERT_TRUE(opened.Document) << c.Options;
    TIniSection* main = opened.Document->FindSection(u"Main");
    // Library nodes are found by family name, whereas a slide's effect carries that name in ref.
    TIniObject* family = FindObject(FindOrAddEffectObject(main, false), c.Family);
    ASSERT_NE(family, nullptr) << c.Options;
    EXPECT_EQ(RdStr(family, c.Key), c.Expected) << c.Options;
    EXPECT_EQ(FindKey(main, u"opt_fx_eff12"), nullptr) << c.Options;
  }
}

TEST(TransitionUpgrade, CustomTransitionsAreEmbeddedOrFallBackToDissolve) {
  const std::string folder = test::ConvertProjectFolder();
  // The effect file has to be on disk before the project is opened. The project names it under
  // C:\Effects, so it can only be found by its file name in the project's own folder.
  test::WriteBytes(folder + "/Glow.slm",
                   "[Main]\r\nMinorVersion=21\r\nopt_scr_width=640\r\nopt_scr_height=480\r\nopt_synchpos1=1500\r\n"
                   "CustomEffectName=Glow\r\nopt_bstyle=1\r\nopt_bcolor1=255\r\n\r\n"
                   "[Slide1]\r\nobject Ray:Image\r\nend\r\n");
  // The count is 2, so entries 0 and 1 belong to the list, while slides 1 and 2 refer to entry 7
  // beyond it. Both entries 1 and 7 name a file that does not exist.
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=21\r\nopt_fx_custom_count=2\r\nopt_fx_eff19=1,1\r\nopt_fx_custom0=C:\\Effects\\Glow.slm\r\n"
      "opt_fx_custom1=Gone.slm\r\nopt_fx_custom7=Gone.slm\r\n\r\n"
      "[Slide1]\r\nPers_Effect=1\r\nEffect_Class=18\r\nEffect_Type=7\r\n\r\n"
      "[Slide2]\r\nPers_Effect=1\r\nEffect_Class=18\r\nEffect_Type=7\r\n\r\n"
      "[Slide3]\r\nPers_Effect=1\r\nEffect_Class=18\r\nEffect_Type=0\r\n",
      false, folder);
  ASSERT_TRUE(opened.Document);
  // A slide whose custom effect cannot be loaded must still have a valid transition, hence
  // dissolve. Slide3 uses type 0, the entry that was found, and so refers to a GUID.
  EXPECT_EQ(RdStr(SlideEffect(opened.Document.Get(), 1), u"ref"), u"dissolve");
  EXPECT_EQ(RdStr(SlideEffect(opened.Document.Get(), 2), u"ref"), u"dissolve");
  const std::u16string guid = RdStr(SlideEffect(opened.Document.Get(), 3), u"ref");
  ASSERT_EQ(guid.size(), 38u);
  TIniSection* effect = opened.Document->FindSection(u"effect_" + guid);
  ASSERT_NE(effect, nullptr);
  // The effect's length is the first synchronisation point of its own file, 1500. Its show-wide
  // settings move into the section as well, since the file's Main section does not come along.
  EXPECT_EQ(RdStr(effect, u"CustomEffTime"), u"1500");
  EXPECT_EQ(RdStr(effect, u"opt_scr_width"), u"640");
  EXPECT_EQ(RdStr(effect, u"bcolor"), u"255");
  // The embedded content is upgraded too: Ray lay directly in the slide and now lies under
  // Container.
  EXPECT_NE(test::NodeAt(effect, u"Container:Ray"), nullptr);
  TIniObject* library = FindOrAddEffectObject(opened.Document->FindSection(u"Main"), false);
  TIniObject* node = FindObject(library, guid);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetValue(), u"custom");
  EXPECT_EQ(RdStr(node, u"caption"), u"Glow");
  EXPECT_EQ(RdStr(node, u"checked"), u"1");
  // The missing file leaves no entry in the library.
  EXPECT_EQ(FindKey(library, u"custom1"), nullptr);
  EXPECT_GE(opened.Warnings.size(), 2u);
}

// The true argument opens the text as a custom effect file, not as a show. Its only slide then
// turns into the effect section, and no Slide1 remains.
TEST(TransitionUpgrade, ACustomEffectFileBecomesItsOwnLibraryEntry) {
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=21\r\nCustomEffectName=Spin\r\nopt_scr_width=640\r\nopt_scr_height=480\r\nopt_synchpos1=900\r\n\r\n"
      "[Slide1]\r\nCustomEffBg=1\r\nobject A:Image\r\nend\r\n",
      true);
  ASSERT_TRUE(opened.Document);
  EXPECT_EQ(opened.Document->FindSection(u"Slide1"), nullptr);
  TIniObject* library = FindOrAddEffectObject(opened.Document->FindSection(u"Main"), false);
  TIniObject* custom = nullptr;
  // The node is named by a GUID that is not known beforehand, so it has to be found by its class.
  for (TIniObject* o = library->FirstObject(); o != nullptr; o = library->NextObject(o))
    if (o->GetValue() == u"custom") custom = o;
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(RdStr(custom, u"checked"), u"1");
  EXPECT_EQ(RdStr(custom, u"caption"), u"Spin");
  // CustomEffBg=1 on the slide shows up as background style 4 on the library node.
  EXPECT_EQ(RdStr(custom, u"bstyle"), u"4");
  TIniSection* section = opened.Document->FindSection(u"effect_" + custom->GetName());
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(RdStr(section, u"CustomEffTime"), u"900");
  EXPECT_EQ(RdStr(section, u"opt_scr_width"), u"640");
}

// The meaning of the name key depends on the style: with 1 it holds a colour number, with 2 a file
// name, and it is moved to a matching key.
TEST(TransitionUpgrade, BackgroundsFollowTheirStyle) {
  test::TOpenResult opened = test::OpenProjectText(
      "[Main]\r\nMinorVersion=21\r\nopt_bstyle=2\r\nopt_bname=back.jpg\r\n\r\n"
      "[Slide1]\r\nPers_Fon=1\r\nbstyle=1\r\nbname=16711680\r\n\r\n[Slide2]\r\nPers_Fon=0\r\nbstyle=1\r\nbname=5\r\n");
  ASSERT_TRUE(opened.Document);
  EXPECT_EQ(opened.Document->ReadString(u"Slide1", u"bcolor", u""), u"16711680");
  // Pers_Fon=0 means that the slide has no background of its own. Its style is reset to 0 and its
  // old name is not turned into a colour; the default "none" proves that the key is absent.
  EXPECT_EQ(opened.Document->ReadString(u"Slide2", u"bstyle", u""), u"0");
  EXPECT_EQ(opened.Document->ReadString(u"Slide2", u"bcolor", u"none"), u"none");
  EXPECT_EQ(opened.Document->ReadString(u"Main", u"opt_bfn", u""), u"back.jpg");
}

}  // namespace
}  // namespace slm
