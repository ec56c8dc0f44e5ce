/*
 * Converts TSystemTime values to day numbers, formatted text and eight-part stamps, and reads
 * stamps back. The weekday, the floating-point date and the month-old test rest on the day count
 * of EncodeDays. FormatSystemDateW goes through a pattern one run of letters at a time and takes
 * names from the shared DateNames table, which starts in English and can be altered through the
 * reference it returns. For stamps, TryStringToSystemTime checks the ranges before it calls
 * StringToSystemTime, which checks just the number of parts.
 */
#include "foundation/locale/kvTime.h"

#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kxWideStrUtils.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {

TDateNames MakeEnglishNames() {
  TDateNames n;
  const char16_t* shortMonths[12] = {u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun",
                                     u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"};
  const char16_t* longMonths[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                    u"July",    u"August",   u"September", u"October", u"November", u"December"};
  const char16_t* shortDays[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  const char16_t* longDays[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};
  for (int i = 0; i < 12; ++i) {
    n.ShortMonths[i] = shortMonths[i];
    n.LongMonths[i] = longMonths[i];
  }
  // Sunday comes first, to match the index DayOfWeekOfSystemTime returns.
  for (int i = 0; i < 7; ++i) {
    n.ShortDays[i] = shortDays[i];
    n.LongDays[i] = longDays[i];
  }
  return n;
}

// The number right-aligned in width digits: padded with "0", cut to its last digits.
std::u16string FixedDigits(int64_t value, int width) {
  // The sign is dropped. Width 2 turns 5 into "05" and 2024 into "24".
  std::u16string s = Int64ToStrW(value < 0 ? -value : value);
  if (static_cast<int>(s.size()) < width)
    s.insert(0, static_cast<size_t>(width) - s.size(), u'0');
  else
    s.erase(0, s.size() - static_cast<size_t>(width));
  return s;
}

// Russian dates put a month after the day in the genitive: "март" -> "марта", "май" -> "мая".
std::u16string GenitiveMonthName(std::u16string name) {
  if (name.empty()) return name;
  // A final "й" or "ь" becomes "я" and a final "т" gets an "а" ("август" to "августа"); other
  // endings, those of the English names included, stay.
  char16_t last = name.back();
  if (last == u'\u0439' || last == u'\u044C')
    name.back() = u'\u044F';
  else if (last == u'\u0442')
    name.push_back(u'\u0430');
  // Cyrillic capitals from "А" to "Я" lie 32 below their small letters. Names in Latin letters
  // keep their capital.
  if (name[0] >= u'\u0410' && name[0] <= u'\u042F') name[0] = static_cast<char16_t>(name[0] + 32);
  return name;
}

bool IsDateLetter(char16_t c, char16_t upper) { return c == upper || c == upper + 32; }

// Row 1 is for leap years; the column is the month less one, so a month must be checked before it
// is used here.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

}  // namespace

TDateNames& DateNames() {
  // Created on first call, because the start-up code in kvLocal.cpp may write names before this
  // unit's own statics are ready.
  static TDateNames names = MakeEnglishNames();
  return names;
}

int64_t TimeOfDayToMs(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms) {
  // Widened before multiplying: from 597 hours on, the milliseconds no longer fit in 32 bits.
  return (static_cast<int64_t>(hours) * 3600 + static_cast<int64_t>(minutes) * 60 + seconds) * 1000 + ms;
}

double SystemTimeToDateTime(const TSystemTime& time) {
  // Day 0 is 30 December 1899 and the fraction is the part of the day gone by, so noon on 1
  // January 1900 gives 2.5.
  int32_t days = SystemDateToDays(time) - EncodeDays(1899, 12, 30);
  double ms = static_cast<double>(TimeOfDayToMs(time.wHour, time.wMinute, time.wSecond, time.wMilliseconds));
  return days + ms / 86400000.0;
}

std::u16string FormatSystemDateW(const TSystemTime& time, const std::u16string& pattern) {
  const std::u16string p = pattern.empty() ? std::u16string(u"DD.MM.YYYY") : pattern;
  const TDateNames& names = DateNames();
  std::u16string out;
  bool quoted = false;
  size_t i = 0;
  while (i < p.size()) {
    char16_t c = p[i];
    if (c == u'\'') {
      // A doubled apostrophe writes one, inside or outside quotes, and leaves the quoting state
      // alone.
      if (i + 1 < p.size() && p[i + 1] == u'\'') {
        out.push_back(u'\'');
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    char16_t letter = IsDateLetter(c, u'D') ? u'D' : IsDateLetter(c, u'M') ? u'M' : IsDateLetter(c, u'Y') ? u'Y' : 0;
    if (quoted || letter == 0) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < p.size() && IsDateLetter(p[j], letter)) ++j;
    // The run length chooses the form: for days and months 3 is the short name, 4 the long one,
    // and other lengths are digits. A single letter is widened to two digits above 9, since
    // FixedDigits would cut 15 to "5".
    int run = static_cast<int>(j - i);
    if (letter == u'D') {
      // Worked out from the date, not read from wDayOfWeek, which stamps written by
      // SystemTimeToString hold as 0.
      int dow = DayOfWeekOfSystemTime(time);
      if (run == 3)
        out += names.ShortDays[dow];
      else if (run == 4)
        out += names.LongDays[dow];
      else
        out += FixedDigits(time.wDay, run == 1 && time.wDay > 9 ? 2 : run);
    } else if (letter == u'M') {
      // The name forms write nothing for a month outside 1 to 12, which would index past the
      // table.
      bool valid = time.wMonth >= 1 && time.wMonth <= 12;
      if (run == 3) {
        if (valid) out += names.ShortMonths[time.wMonth - 1];
      } else if (run == 4) {
        // A month that opens the pattern stands alone and stays nominative ("MMMM yyyy"); anything
        // before it, even a quote, selects the genitive, as in "d MMMM".
        if (valid)
          out += i == 0 ? names.LongMonths[time.wMonth - 1] : GenitiveMonthName(names.LongMonths[time.wMonth - 1]);
      } else {
        out += FixedDigits(time.wMonth, run == 1 && time.wMonth > 9 ? 2 : run);
      }
    } else {
      out += FixedDigits(time.wYear, run);
    }
    i = j;
  }
  return out;
}

std::u16string FormatTimeOfDayW(const TSystemTime& time, uint32_t flags) {
  std::u16string out;
  auto part = [&](uint32_t flag, char16_t separator, uint16_t value, int width) {
    if ((flags & flag) == 0) return;
    // The separator depends on what was already written, so minutes and seconds alone give "05:09"
    // without a leading colon.
    if (!out.empty()) out.push_back(separator);
    out += IntToStrPadW(value, width, u'0');
  };
  part(kTimeHours, u':', time.wHour, 2);
  part(kTimeMinutes, u':', time.wMinute, 2);
  part(kTimeSeconds, u':', time.wSecond, 2);
  part(kTimeMilliseconds, u'.', time.wMilliseconds, 3);
  return out;
}

std::u16string SystemTimeToStrW(const TSystemTime& time, const std::u16string& pattern, uint32_t flags) {
  return FormatSystemDateW(time, pattern) + u" " + FormatTimeOfDayW(time, flags);
}

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Counts days with 1 January of year 1 as day 1: the full years before, their leap days, the full
// months, then the day. For 30 December 1899 that is 692770 + 474 - 18 + 4 + 364 = 693594. The day
// is not checked and simply runs on, so 32 January equals 1 February.
int32_t EncodeDays(int32_t year, int32_t month, int32_t day) {
  int64_t y = static_cast<int64_t>(year) - 1;
  int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
  const int* lengths = kMonthDays[IsLeapYear(year) ? 1 : 0];
  for (int m = 1; m < month && m <= 12; ++m) days += lengths[m - 1];
  return static_cast<int32_t>(days + day);
}

int32_t SystemDateToDays(const TSystemTime& time) { return EncodeDays(time.wYear, time.wMonth, time.wDay); }

int32_t DayOfWeekOfSystemTime(const TSystemTime& time) {
  // Day 1 is a Monday, so remainder 0 is Sunday; 693594 leaves 6, a Saturday. The remainder of a
  // negative count is negative and is shifted into 0 to 6.
  int32_t d = SystemDateToDays(time) % 7;
  return d < 0 ? d + 7 : d;
}

int32_t CompareSystemDate(const TSystemTime& a, const TSystemTime& b) {
  if (a.wYear != b.wYear) return Sign(a.wYear - b.wYear);
  if (a.wMonth != b.wMonth) return Sign(a.wMonth - b.wMonth);
  return Sign(a.wDay - b.wDay);
}

int32_t CompareSystemTime(const TSystemTime& a, const TSystemTime& b) {
  if (int32_t r = CompareSystemDate(a, b)) return r;
  if (a.wHour != b.wHour) return Sign(a.wHour - b.wHour);
  if (a.wMinute != b.wMinute) return Sign(a.wMinute - b.wMinute);
  if (a.wSecond != b.wSecond) return Sign(a.wSecond - b.wSecond);
  return Sign(a.wMilliseconds - b.wMilliseconds);
}

// --- date stamps ------------------------------------------------------------------------------

void SystemTimeToString(const TSystemTime& time, std::u16string& text) {
  // The weekday slot is written as 0 whatever the time holds, so equal dates give equal stamps,
  // such as "2024,3,0,15,10,30,0,0".
  const uint16_t parts[8] = {time.wYear, time.wMonth, 0, time.wDay, time.wHour, time.wMinute, time.wSecond,
                             time.wMilliseconds};
  text.clear();
  for (int i = 0; i < 8; ++i) {
    if (i > 0) text.push_back(u',');
    text += IntToStrW(parts[i]);
  }
}

void StringToSystemTime(const std::u16string& text, TSystemTime& time) {
  const std::vector<int32_t> n = StrToIntArrayW(text);
  if (n.size() != 8)
    SLM_FAIL("SrcString does not contain date for StringToSystemTime function:\r" + WideToUTF8(text));
  // The casts keep the low 16 bits without a range check; callers with doubtful text use
  // TryStringToSystemTime.
  time.wYear = static_cast<uint16_t>(n[0]);
  time.wMonth = static_cast<uint16_t>(n[1]);
  time.wDayOfWeek = static_cast<uint16_t>(n[2]);
  time.wDay = static_cast<uint16_t>(n[3]);
  time.wHour = static_cast<uint16_t>(n[4]);
  time.wMinute = static_cast<uint16_t>(n[5]);
  time.wSecond = static_cast<uint16_t>(n[6]);
  time.wMilliseconds = static_cast<uint16_t>(n[7]);
}

bool TryStringToSystemTime(const std::u16string& text, TSystemTime& time) {
  std::vector<int32_t> n;
  try {
    n = StrToIntArrayW(text);
  } catch (const EConvertError&) {
    return false;
  }
  if (n.size() != 8) return false;
  const int32_t year = n[0], month = n[1], day = n[3];
  if (year < 1 || year > 9999 || month < 1 || month > 12 || n[2] < 0 || n[2] > 6) return false;
  // Comes after the month test, because the month indexes the table.
  if (day < 1 || day > kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1]) return false;
  if (n[4] < 0 || n[4] > 23 || n[5] < 0 || n[5] > 59 || n[6] < 0 || n[6] > 59 || n[7] < 0 || n[7] > 999)
    return false;
  // Reached after all checks, so time is unchanged whenever the result is false.
  StringToSystemTime(text, time);
  return true;
}

// True from the same day of the next month on, whatever the time of day: for 15 March that is 15
// April.
bool IsMonthOldAt(const TSystemTime& time, const TSystemTime& today) {
  int32_t year = time.wYear;
  int32_t month = time.wMonth + 1;
  if (month > 12) {
    month = 1;
    ++year;
  }
  int32_t day = time.wDay;
  if (month >= 1 && month <= 12) {
    const int32_t last = kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1];
    // 31 January 2024 falls due on 29 February; without the cut EncodeDays would run on to 2
    // March.
    if (day > last) day = last;
  }
  return SystemDateToDays(today) >= EncodeDays(year, month, day);
}

bool IsMonthOld(const TSystemTime& time) { return IsMonthOldAt(time, GetLocalSystemTime()); }

}  // namespace slm
