/*
 * Checks the calendar and clock helpers against tables of known results: day numbers, weekdays,
 * leap years, fractional day values, milliseconds, pattern formatting and ordering. The tests
 * build a TSystemTime with SystemTimeOf and compare what a function returns with a literal. Date
 * formatting reads month and day names from a table shared through DateNames(), so those tests run
 * under a fixture that puts the table back after each one.
 */
#include <gtest/gtest.h>

#include "support/TimeTestSupport.h"
#include "foundation/locale/kvTime.h"
#include "foundation/text/kvUTF8.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::U8;

using test::SystemTimeOf;

// Restores the English names after a test replaced some.
class kvTimeDateText : public ::testing::Test {
 protected:
  // DateNames() hands out a reference to the live table, so the whole of it is copied before the
  // test body may assign to it.
  void SetUp() override { mSaved = DateNames(); }
  void TearDown() override { DateNames() = mSaved; }

 private:
  // Held by value, so assignments made through DateNames() during a test do not change the saved
  // table.
  TDateNames mSaved;
};

TEST(kvTime, DayNumbersAndWeekdaysMatchPython) {
  // date(y, m, d).toordinal() and isoweekday() % 7 from Python's datetime.
  struct Case {
    // Day 1 is 1 January of year 1, so the end of that year is day 365. Weekdays count from Sunday
    // as 0: 1 January 1970, a Thursday, gives 4.
    int y, m, d, days, weekday;
  } cases[] = {
      {1, 1, 1, 1, 1},           {1, 12, 31, 365, 1},        {4, 2, 29, 1155, 0},       {100, 3, 1, 36219, 1},
      {400, 12, 31, 146097, 0},  {1582, 10, 15, 577736, 5},  {1899, 12, 30, 693594, 6}, {1900, 2, 28, 693654, 3},
      {1900, 3, 1, 693655, 4},   {1970, 1, 1, 719163, 4},    {2000, 2, 29, 730179, 2},  {2024, 3, 5, 738950, 2},
      {2100, 12, 31, 767009, 5}, {9999, 12, 31, 3652059, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeDays(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
    TSystemTime t = SystemTimeOf(c.y, c.m, c.d);
    // A function that copied this field instead of working from year, month and day would fail in
    // every row but the 1899 one, whose weekday is 6.
    t.wDayOfWeek = 6;  // never read
    EXPECT_EQ(SystemDateToDays(t), c.days);
    EXPECT_EQ(DayOfWeekOfSystemTime(t), c.weekday) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(kvTime, LeapYears) {
  for (int y : {4, 400, 1600, 2000, 2024}) EXPECT_TRUE(IsLeapYear(y)) << y;
  // Century years need a multiple of 400: 1900 and 2100 fail here while 1600 and 2000 pass above.
  for (int y : {1, 100, 1700, 1900, 2023, 2100}) EXPECT_FALSE(IsLeapYear(y)) << y;
}

TEST(kvTime, DateTimeValueAndMilliseconds) {
  EXPECT_EQ(TimeOfDayToMs(1, 2, 3, 4), 3723004);
  // The hour is not limited to 23, and 65535 * 3600000 needs more than 32 bits.
  EXPECT_EQ(TimeOfDayToMs(65535, 0, 0, 0), 235926000000LL);
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(SystemTimeOf(1899, 12, 30)), 0.0);
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(SystemTimeOf(1900, 1, 1)), 2.0);
  // Day 738950 less 693594, the number of 30 December 1899, is 45356; noon adds one half.
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(SystemTimeOf(2024, 3, 5, 12)), 45356.5);
  EXPECT_DOUBLE_EQ(SystemTimeToDateTime(SystemTimeOf(2024, 3, 5, 6, 0, 0, 0)), 45356.25);
}

TEST_F(kvTimeDateText, FormatSystemDateW) {
  const TSystemTime t = SystemTimeOf(2024, 3, 5);
  // The length of a run picks the form. For the day, one letter is the plain number, two pad it,
  // three and four give the short and long name, and five pad a number again. A year is cut or
  // padded to the run length, so 2024 gives 4, 024 or 002024.
  struct Case {
    const char16_t* pattern;
    const char16_t* expected;
  } cases[] = {
      {u"", u"05.03.2024"},
      {u"D.M.YY", u"5.3.24"},
      {u"DDDD, d MMMM yyyy", u"Tuesday, 5 March 2024"},
      {u"ddd dd mmm", u"Tue 05 Mar"},
      {u"Y", u"4"},
      {u"YYY", u"024"},
      {u"YYYYYY", u"002024"},
      {u"DDDDD", u"00005"},
      {u"dD/mM", u"05/03"},  // either case, one run
      {u"MMMM yyyy", u"March 2024"},
      {u"YYYY-MM-DD", u"2024-03-05"},
      {u"dddd, d' de 'MMMM' de 'yyyy", u"Tuesday, 5 de March de 2024"},  // quoted text as it stands
      {u"'Day' D", u"Day 5"},
      {u"D 'o''clock' ''", u"5 o'clock '"},
      {u"d.M.yy 'g.'", u"5.3.24 g."},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(FormatSystemDateW(t, c.pattern)), U8(c.expected)) << U8(c.pattern);
  // One-letter runs widen to two digits for numbers above 9.
  EXPECT_EQ(U8(FormatSystemDateW(SystemTimeOf(2009, 11, 15), u"D.M.Y")), "15.11.9");
  // Bad months give no name and do not crash.
  EXPECT_EQ(U8(FormatSystemDateW(SystemTimeOf(2024, 13, 1), u"MMMM|MMM|MM")), "||13");
  // Month 0 is the lower edge, where month - 1 would index before the first name.
  EXPECT_EQ(U8(FormatSystemDateW(SystemTimeOf(2024, 0, 1), u"MMMM|MMM|M")), "||0");
}

TEST_F(kvTimeDateText, RussianMonthsAfterTheDayAreGenitive) {
  const char16_t* nominative[12] = {u"Январь", u"Февраль", u"Март",     u"Апрель",  u"Май",    u"Июнь",
                                    u"Июль",   u"Август",  u"Сентябрь", u"Октябрь", u"Ноябрь", u"Декабрь"};
  const char16_t* genitive[12] = {u"января", u"февраля", u"марта",    u"апреля",  u"мая",    u"июня",
                                  u"июля",   u"августа", u"сентября", u"октября", u"ноября", u"декабря"};
  for (int i = 0; i < 12; ++i) DateNames().LongMonths[i] = nominative[i];
  for (int m = 1; m <= 12; ++m) {
    TSystemTime t = SystemTimeOf(2024, m, 5);
    // The table holds nominatives, so the formatter must derive the genitive from the name once a
    // day run stands before the month.
    EXPECT_EQ(U8(FormatSystemDateW(t, u"d MMMM yyyy")), "5 " + U8(genitive[m - 1]) + " 2024") << m;
    EXPECT_EQ(U8(FormatSystemDateW(t, u"MMMM yyyy")), U8(nominative[m - 1]) + " 2024") << m;
  }
  // English names are never changed.
  DateNames().LongMonths[2] = u"March";
  EXPECT_EQ(U8(FormatSystemDateW(SystemTimeOf(2024, 3, 5), u"d MMMM")), "5 March");
}

TEST(kvTime, FormatTimeOfDayW) {
  const TSystemTime t = SystemTimeOf(2024, 3, 5, 9, 5, 3, 7);
  struct Case {
    // Bits select the parts: 1 hours, 2 minutes, 4 seconds, 8 milliseconds. A separator appears
    // just between parts that are present, so 9 gives 09.007 and 8 gives 007.
    uint32_t flags;
    const char* expected;
  } cases[] = {
      {15, "09:05:03.007"}, {2, "05"}, {3, "09:05"}, {9, "09.007"}, {12, "03.007"}, {5, "09:03"}, {8, "007"}, {0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(U8(FormatTimeOfDayW(t, c.flags)), c.expected) << c.flags;
  EXPECT_EQ(U8(SystemTimeToStrW(t, u"DD.MM.YYYY", 7)), "05.03.2024 09:05:03");
}

TEST(kvTime, Comparisons) {
  const TSystemTime base = SystemTimeOf(2024, 3, 5, 9, 5, 3, 7);
  struct Case {
    TSystemTime other;
    // Expected signs for base against other; date ignores the time of day, time weighs both.
    int date, time;
  } cases[] = {
      {SystemTimeOf(2024, 3, 5, 9, 5, 3, 7), 0, 0}, {SystemTimeOf(2024, 3, 5, 9, 5, 3, 8), 0, -1},
      {SystemTimeOf(2024, 3, 5, 0, 0, 0, 0), 0, 1}, {SystemTimeOf(2024, 3, 4, 23, 59, 59, 999), 1, 1},
      {SystemTimeOf(2024, 4, 1), -1, -1},           {SystemTimeOf(2023, 12, 31), 1, 1},
      {SystemTimeOf(2025, 1, 1), -1, -1},           {SystemTimeOf(2024, 3, 5, 9, 6, 0, 0), 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareSystemDate(base, c.other), c.date);
    // Swapping the arguments must flip the sign.
    EXPECT_EQ(CompareSystemDate(c.other, base), -c.date);
    EXPECT_EQ(CompareSystemTime(base, c.other), c.time);
    EXPECT_EQ(CompareSystemTime(c.other, base), -c.time);
  }
  TSystemTime other = base;
  // The weekday follows from the date, so a differing value must not make two equal times unequal.
  other.wDayOfWeek = 3;
  EXPECT_EQ(CompareSystemTime(base, other), 0);
}

}  // namespace
}  // namespace slm
