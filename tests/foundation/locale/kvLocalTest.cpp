/*
 * Checks localized texts, date names, date patterns and number formatting. Texts come from the
 * global LanguageHook, while dates combine the patterns in LocalFormats() with the names in
 * DateNames(). All three are global and changed by the tests, so the LocalState fixture saves them
 * before and restores them after each one. Patterns derived from the user's locale are compared
 * with the output of the system's date tool.
 */
#include "foundation/locale/kvLocal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "support/TextTestSupport.h"
#include "foundation/locale/LocaleTestSupport.h"
#include "foundation/locale/kvTime.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// Puts the hook, the date names and the formats back after a test.
class LocalState : public ::testing::Test {
 protected:
  void SetUp() override {
    mHook = LanguageHook;
    mNames = DateNames();
    mFormats = LocalFormats();
  }
  void TearDown() override {
    LanguageHook = mHook;
    DateNames() = mNames;
    LocalFormats() = mFormats;
  }

 private:
  TLanguageHook mHook;
  TDateNames mNames;
  TLocalFormats mFormats;
};

using LocalText = LocalState;
using LocalDates = LocalState;
using LocalNumbers = LocalState;

// With no hook set, the plain call gives the default and the marked call builds "?key@section",
// which makes an untranslated text visible.
TEST_F(LocalText, WithoutHookTheDefaultAndTheMark) {
  LanguageHook = nullptr;
  std::u16string text = u"stale";
  GetLocalText(u"Main", u"Open", u"Open file", text);
  EXPECT_EQ(text, u"Open file");
  GetLocalTextMarked(u"Main", u"Open", text);
  EXPECT_EQ(text, u"?Open@Main");
}

TEST_F(LocalText, TheHookAnswers) {
  std::vector<std::u16string> calls;
  // Giving the default back is how this hook says that it has no translation. The marked call
  // passes "-notranslation-" as default, and getting that back for "Close" leads to "?Close@Main".
  LanguageHook = [&](const std::u16string& section, const std::u16string& key, std::u16string& text,
                     const std::u16string& def) {
    calls.push_back(section + u"/" + key + u"/" + def);
    text = key == u"Open" ? u"\u00D6ffnen" : def;
  };
  std::u16string text;
  GetLocalText(u"Main", u"Open", u"Open file", text);
  EXPECT_EQ(text, u"\u00D6ffnen");
  GetLocalTextMarked(u"Main", u"Open", text);
  EXPECT_EQ(text, u"\u00D6ffnen");
  GetLocalTextMarked(u"Main", u"Close", text);
  EXPECT_EQ(text, u"?Close@Main");
  EXPECT_EQ(calls, (std::vector<std::u16string>{u"Main/Open/Open file", u"Main/Open/-notranslation-",
                                                u"Main/Close/-notranslation-"}));
}

// A table is taken over only with its exact number of names, 12 months or 7 days: 11 months and 8
// days change nothing. An empty name inside a complete table keeps the name that was there, as
// February shows.
TEST_F(LocalDates, NamesAreReplacedOnlyByAWholeTable) {
  const std::u16string january = DateNames().LongMonths[0];
  std::vector<std::u16string> months(11, u"X");
  SetLocalDateNames(kLongMonthNames, months);
  EXPECT_EQ(DateNames().LongMonths[0], january);
  months = {u"Januar", u"", u"M\u00E4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September",
            u"Oktober", u"November", u"Dezember"};
  const std::u16string february = DateNames().LongMonths[1];
  SetLocalDateNames(kLongMonthNames, months);
  EXPECT_EQ(DateNames().LongMonths[0], u"Januar");
  EXPECT_EQ(DateNames().LongMonths[1], february);
  EXPECT_EQ(DateNames().LongMonths[2], u"M\u00E4rz");
  SetLocalDateNames(kShortDayNames, {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"});
  EXPECT_EQ(DateNames().ShortDays[2], u"Di");
  SetLocalDateNames(kShortDayNames, {u"x", u"x", u"x", u"x", u"x", u"x", u"x", u"x"});
  EXPECT_EQ(DateNames().ShortDays[2], u"Di");

  test::CaptureReports capture;
  // 4 names no table, which raises EAbort instead of being ignored like a wrong count.
  EXPECT_THROW(SetLocalDateNames(4, months), EAbort);
  ASSERT_FALSE(capture.DebugLines().empty());
  EXPECT_NE(capture.DebugLines()[0].find("kvLocal"), std::string::npos);
}

TEST_F(LocalDates, FormatLocalDateUsesTheLongOrShortPattern) {
  // No weekday is set, yet the long form shows Tuesday, so it is worked out from the date.
  TSystemTime t;
  t.wYear = 2024;
  t.wMonth = 3;
  t.wDay = 5;
  std::u16string text;
  FormatLocalDate(t, false, text);
  EXPECT_EQ(text, u"3/5/2024");
  FormatLocalDate(t, true, text);
  EXPECT_EQ(text, u"Tuesday, March 5, 2024");
  // Doubled letters pad to two digits and single ones do not: the same day is "05" in the short
  // form and "5" in the long one.
  LocalFormats().ShortDatePattern = u"dd.MM.yyyy";
  LocalFormats().LongDatePattern = u"dddd, d. MMMM yyyy";
  SetLocalDateNames(kLongMonthNames, {u"Januar", u"Februar", u"M\u00E4rz", u"April", u"Mai", u"Juni", u"Juli",
                                      u"August", u"September", u"Oktober", u"November", u"Dezember"});
  SetLocalDateNames(kLongDayNames,
                    {u"Sonntag", u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag"});
  FormatLocalDate(t, false, text);
  EXPECT_EQ(text, u"05.03.2024");
  FormatLocalDate(t, true, text);
  EXPECT_EQ(text, u"Dienstag, 5. M\u00E4rz 2024");
}

TEST(LocalPatterns, DateFormatsOfTheSystemBecomeDatePatterns) {
  struct Case {
    const char* format;
    // When set, abbreviated names in the format are written out: %a becomes dddd instead of ddd,
    // and %b becomes MMMM instead of MMM.
    bool longNames;
    const char16_t* pattern;
  };
  // Time and zone fields drop out together with their blanks. Literal Latin letters are put in
  // quotes, since "d" in "de" would otherwise be read as a day, and a quote itself becomes four:
  // an opening one, a doubled one for the character, and a closing one.
  const Case cases[] = {
      {"%d.%m.%Y", false, u"dd.MM.yyyy"},
      {"%m/%d/%y", false, u"MM/dd/yy"},
      {"%F", false, u"yyyy-MM-dd"},
      {"%D", false, u"MM/dd/yy"},
      {"%e/%-m/%Y", false, u"d/M/yyyy"},
      {"%a %b %e %r %Z %Y", true, u"dddd MMMM d yyyy"},
      {"%a %-d. %b %H:%M:%S %Z %Y", true, u"dddd d. MMMM yyyy"},
      {"%a %d %b %Y %T %Z", true, u"dddd dd MMMM yyyy"},
      {"%a %d %b %Y %T %Z", false, u"ddd dd MMM yyyy"},
      {"%Y\xEB\x85\x84 %m\xEC\x9B\x94 %d\xEC\x9D\xBC", false, u"yyyy\uB144 MM\uC6D4 dd\uC77C"},
      {"%d de %B de %Y", false, u"dd' de 'MMMM' de 'yyyy"},
      {"%Y'%m", false, u"yyyy''''MM"},
      {"%%%d", false, u"%dd"},
  };
  for (const Case& c : cases) EXPECT_EQ(DatePatternOfFormat(c.format, c.longNames), c.pattern) << c.format;
}

// The user's locale, made at test time, against what the system's own tools write for it.
TEST_F(LocalDates, TheUsersLocaleGivesThePatternsNamesAndSeparator) {
  struct Case {
    const char* locale;
    const char* longFormat;  // date(1) format of the long date, names written out
    char16_t separator;
  };
  const Case cases[] = {
      {"de_DE", "+%A %-d. %B %Y", u','},
      {"ru_RU", "+%A %d %B %Y", u','},
      {"en_US", "+%A %B %e %Y", u'.'},
  };
  const char* dates[] = {"2024-03-05", "2023-12-31", "2021-07-04", "2000-05-01"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // Ends the whole test when the locale cannot be made, so the locales after it are not tried
    // either.
    SLM_GENERATED_LOCALE(made, c.locale);
    test::EnvGuard env;
    // Seen by ApplySystemLocaleFormats and by the date child process alike, so both sides of the
    // comparison follow the same locale.
    env.Set("LC_ALL", made.Name());
    [[maybe_unused]] const test::LocalePathLeaksIgnored glibcKeepsThePath;
    ASSERT_TRUE(ApplySystemLocaleFormats());
    EXPECT_EQ(LocalFormats().DecimalSeparator, c.separator);
    for (const char* date : dates) {
      TSystemTime t;
      // The fields sit at fixed places in "2024-03-05": four characters from 0, two from 5 and two
      // from 8.
      t.wYear = static_cast<uint16_t>(std::stoi(std::string(date, 4)));
      t.wMonth = static_cast<uint16_t>(std::stoi(std::string(date + 5, 2)));
      t.wDay = static_cast<uint16_t>(std::stoi(std::string(date + 8, 2)));
      bool ok = false;
      std::u16string text;
      FormatLocalDate(t, false, text);
      EXPECT_EQ(test::U8(text), test::RunOutput({"date", "-d", date, "+%x"}, &ok)) << date;
      ASSERT_TRUE(ok);
      FormatLocalDate(t, true, text);
      // date pads %e with a blank where the pattern writes the day alone.
      std::string expected = test::RunOutput({"date", "-d", date, c.longFormat}, &ok);
      // For en_US "March  5" becomes "March 5"; the loop goes on until no double blank is left.
      for (size_t at; (at = expected.find("  ")) != std::string::npos;) expected.erase(at, 1);
      EXPECT_EQ(test::U8(text), expected) << date;
    }
  }
  // The C locale changes nothing.
  const TLocalFormats before = LocalFormats();
  test::EnvGuard env;
  env.Set("LC_ALL", "C");
  EXPECT_FALSE(ApplySystemLocaleFormats());
  EXPECT_EQ(LocalFormats().ShortDatePattern, before.ShortDatePattern);
}

// The second argument is the highest number of decimals, not a fixed one: -0.5 with 3 gives
// "-0,5", and 7 gives no separator at all. A separator of 0 stands for the system's own.
TEST_F(LocalNumbers, FloatToStrSepReplacesThePoint) {
  std::u16string text;
  FloatToStrSep(3.25, 2, u',', text);
  EXPECT_EQ(text, u"3,25");
  FloatToStrSep(-0.5, 3, u',', text);
  EXPECT_EQ(text, u"-0,5");
  FloatToStrSep(7, 2, u',', text);
  EXPECT_EQ(text, u"7");
  FloatToStrSep(1.5, 1, 0, text);
  EXPECT_EQ(text, std::u16string(u"1") + SystemDecimalSeparator() + u"5");
}

// One separator is allowed, either point or comma, so "1,2,3" and "1.2,3" both fail. Digits may be
// missing after it, as in "2,", but not on both sides. The value is compared only on success; what
// a failed call leaves in x is not checked.
TEST_F(LocalNumbers, StrToFloatAnySepAcceptsPointOrComma) {
  const struct {
    const char16_t* Text;
    bool Ok;
    double Value;
  } cases[] = {
      {u"3.25", true, 3.25}, {u"3,25", true, 3.25}, {u"-0,5", true, -0.5}, {u"1e3", true, 1000},
      {u"1,5e-1", true, 0.15}, {u"1,2,3", false, 0}, {u"1.2,3", false, 0}, {u"", false, 0},
      {u"abc", false, 0},      {u",", false, 0},      {u"2,", true, 2},
  };
  for (const auto& c : cases) {
    const std::u16string t = c.Text;
    SCOPED_TRACE(std::string(t.begin(), t.end()));
    double x = 99;
    EXPECT_EQ(StrToFloatAnySep(c.Text, x), c.Ok);
    if (c.Ok) {
      EXPECT_DOUBLE_EQ(x, c.Value);
    }
  }
}

}  // namespace
}  // namespace slm
