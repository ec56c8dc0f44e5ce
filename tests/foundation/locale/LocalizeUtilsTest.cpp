/*
 * Checks the mapping from language file names to shown names and from system locales to language
 * files, and lower-casing in an ANSI code page. Locale names go through the numeric locale
 * identifier first, the form from which UILanguageOf gets its two arguments.
 */
#include "foundation/locale/LocalizeUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/base/PlatformSystem.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {
namespace {

TEST(LanguageNames, DisplayNames) {
  // A name without an entry comes back unchanged, and case matters: "bp" is not "BP".
  const struct {
    const char* File;
    const char* Shown;
  } cases[] = {{"", "English"},
               {"BP", "BrazilianPortuguese"},
               {"ChineseSimp", "Chinese Simplified"},
               {"ChineseBig5", "Chinese Traditional"},
               {"German", "German"},
               {"bp", "bp"}};
  for (const auto& c : cases) EXPECT_EQ(LanguageDisplayName(c.File), c.Shown) << c.File;
}

TEST(LanguageNames, LanguageFileOfTheSystemLocale) {
  // From POSIX locale names through the locale identifiers the system reports.
  const struct {
    const char* Locale;
    const char* File;
  } cases[] = {
      {"zh_TW.UTF-8", "ChineseBig5"}, {"zh_CN.UTF-8", "ChineseSimp"}, {"zh_HK", "ChineseSimp"},
      {"de_CH.UTF-8", "German"},      {"ru_RU", "Russian"},           {"nl_BE", "Nederlands"},
      {"fa_IR", "Farsi"},             {"sl_SI", "Slovenian"},         {"ko_KR", "Korean"},
      {"pl_PL", "Polish"},            {"ar_EG", "Arabic"},            {"hu_HU", "Hungarian"},
      {"it_IT", "Italian"},           {"fr_CA", "French"},            {"es_MX", "Spanish"},
      {"ja_JP", "English"},           {"C", "English"},               {"en_GB", "English"},
  };
  for (const auto& c : cases) {
    // The low 10 bits hold the primary language, the next 6 the sublanguage: 0x0807, Swiss German,
    // splits into 7 and 2. The sublanguage decides for Chinese, where zh_TW and zh_CN get
    // different files. Languages without a file, such as Japanese, fall back to English.
    const uint32_t id = platform::LocaleIdOfPosixName(c.Locale);
    EXPECT_EQ(UILanguageOf(id & 0x3FF, (id >> 10) & 0x3F), c.File) << c.Locale;
  }
  EXPECT_EQ(DetectUILanguage(), UILanguageOf(ThreadLocale().PrimaryLanguage, ThreadLocale().SubLanguage));
}

TEST(LanguageNames, AnsiLowerCaseMixed) {
  // The expected bytes depend on the code page, so each part sets its own and the former one is
  // put back at the end.
  const int saved = AnsiCodePage();
  ASSERT_TRUE(SetAnsiCodePage(1252));
  EXPECT_EQ(AnsiLowerCaseMixed("ABC xyz 123"), "abc xyz 123");
  EXPECT_EQ(AnsiLowerCaseMixed("AB\xC4Z\xD6"), "ab\xE4z\xF6");  // from the first high byte through Unicode
  EXPECT_EQ(AnsiLowerCaseMixed(""), "");
  ASSERT_TRUE(SetAnsiCodePage(1251));
  EXPECT_EQ(AnsiLowerCaseMixed("K\xCF\xD0\xC8"), "k\xEF\xF0\xE8");  // Cyrillic in 1251
  SetAnsiCodePage(saved);
}

}  // namespace
}  // namespace slm
