/*
 * Checks text lookup in a chosen language with English as the fallback, then small text routines
 * that need no loaded file. The fixture writes two language files into its temporary folder, and a
 * test loads them from there before asking for texts. What is loaded is state shared by the whole
 * process, so it is freed before and after each fixture test.
 */
#include "document/options/SlmLanguage.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreeLanguageDocuments();
    // "Both" stands in the two files with different texts, so the answer shows which file was
    // read.
    test::WriteBytes(folder / "English.ini", "[Messages]\r\nOnlyEnglish=From English\r\nBoth=English both\r\n"
                                             "Menu=&File\r\nAmp=Save && close\r\n");
    test::WriteBytes(folder / "BrazilianPortuguese.ini", "[Messages]\r\nBoth=Ambos\r\nEmpty=\r\n");
  }
  void TearDown() override { FreeLanguageDocuments(); }
  test::TempDir folder;
};

TEST_F(LanguageTest, TextsFallBackToEnglishThenToTheDefault) {
  LoadLanguageDocuments("BP", {folder.WPath()});
  EXPECT_EQ(CurrentLanguageName(), "BP");
  EXPECT_EQ(GetLangText(u"Messages", u"Both", u"d"), u"Ambos");
  EXPECT_EQ(GetLangText(u"Messages", u"OnlyEnglish", u"d"), u"From English");
  EXPECT_EQ(GetLangText(u"Messages", u"Nowhere", u"d"), u"d");
  EXPECT_EQ(GetLangText(u"Messages", u"Empty", u"d"), u"");  // an empty text is a text
  // An empty section and key ask for the name of the loaded language, so the default is not used.
  EXPECT_EQ(GetLangText(u"", u"", u"d"), u"BP");
  EXPECT_NE(FindLangSection(u"Messages"), nullptr);
  EXPECT_EQ(FindLangSection(u"Other"), nullptr);
}

TEST_F(LanguageTest, AMissingLanguageFileLoadsEnglish) {
  LoadLanguageDocuments("Klingon", {folder.WPath()});
  EXPECT_EQ(CurrentLanguageName(), "English");
  EXPECT_EQ(GetLangText(u"Messages", u"Both", u"d"), u"English both");
  FreeLanguageDocuments();
  EXPECT_EQ(GetLangText(u"Messages", u"Both", u"d"), u"d");  // nothing loaded: the default
}

TEST_F(LanguageTest, AmpersandsAndPlaceholders) {
  LoadLanguageDocuments("English", {folder.WPath()});
  EXPECT_EQ(GetLangTextNoAmp(u"Messages", u"Menu", u""), u"File");
  // A single ampersand is dropped, while a doubled one becomes one literal ampersand.
  EXPECT_EQ(GetLangTextNoAmp(u"Messages", u"Amp", u""), u"Save & close");
  EXPECT_EQ(FormatLangText(u"%1 of %2", {u"3", u"9"}), u"3 of 9");
  EXPECT_EQ(FormatLangText(u"%1 of %2", {u"3"}), u"3 of %2");
  EXPECT_EQ(LanguageFileName("ChineseSimp"), u"Chinese Simplified.ini");
  EXPECT_EQ(LanguageFileName(""), u"English.ini");
}

TEST(TextRoutines, SmallRoutinesFollowTheirExamples) {
  struct VersionCase {
    const char16_t* Text;
    int32_t Number;
  };
  // The number is major times 100 plus minor times 10 plus the third part: 10.0.2 gives 1000 + 0 +
  // 2 = 1002. Missing parts count as zero.
  const VersionCase versions[] = {{u"9.0", 900}, {u"9.0.1", 901}, {u"10.0.2", 1002}, {u"9", 900}, {u"9.1 Beta", 910},
                                  {u"x", 0},     {u"", 0}};
  for (const VersionCase& c : versions) EXPECT_EQ(ParseVersionNumber(c.Text), c.Number) << WideToUTF8(c.Text);
  struct SafeCase {
    const char16_t* Text;
    const char16_t* Safe;
  };
  // A replaced character leaves a blank behind, hence two blanks after "Holiday"; blanks at the
  // ends are cut.
  const SafeCase names[] = {{u"Holiday: Rome/Paris", u"Holiday  Rome Paris"}, {u"?Why?", u"Why"}, {u"a*b", u"a b"},
                            {u"\"q\"", u"q"}};
  for (const SafeCase& c : names) EXPECT_EQ(MakeFileNameSafe(c.Text), c.Safe) << WideToUTF8(c.Text);
  EXPECT_EQ(StrToFloatDef0(""), 0);
  EXPECT_EQ(StrToFloatDef0("2.5"), 2.5);
  EXPECT_TRUE(IsAscii(""));
  EXPECT_FALSE(IsAscii("\xC3\xA4"));
  std::string guid = NewGUIDText();
  EXPECT_EQ(guid.size(), 36u);
  EXPECT_EQ(guid.find_first_of("{}abcdef"), std::string::npos);
}

TEST(TextRoutines, LanguageKeysOfFreeTextsComeBack) {
  struct Case {
    const char16_t* Text;
    const char16_t* Key;
  };
  // A blank becomes "_", so a real "_" has to be escaped. An escape is "&" and four hex digits,
  // with A to F written as K to P: "_" is 0x5F and gives "&005P", ";" is 0x3B and gives "&003L".
  // Letters beyond ASCII pass unchanged.
  const Case cases[] = {
      {u"Holiday Trips", u"Holiday_Trips"},
      {u"a_b", u"a&005Pb"},
      {u"Rock & Roll; =[x]", u"Rock_&0026_Roll&003L_&003N&005Lx]"},
      {u"tab\there", u"tab&0009here"},
      {u"", u""},
      {u"\u00C9t\u00E9", u"\u00C9t\u00E9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeLangKey(c.Text), c.Key) << WideToUTF8(c.Text);
    EXPECT_EQ(UnmakeLangKey(c.Key), c.Text) << WideToUTF8(c.Text);
  }
  // A stray "&" without four digits stays as it is.
  EXPECT_EQ(UnmakeLangKey(u"a&00x"), u"a&00x");
}

}  // namespace
}  // namespace slm
