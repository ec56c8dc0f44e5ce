// Dates and times of the system's date-and-time record: text by a pattern with day and month
// names, day numbers, weekdays and comparisons.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

// The names dates are written with: English at start-up, replaced entry by entry by the localisation.
struct TDateNames {
  std::u16string ShortMonths[12];  // "Jan" ...
  std::u16string LongMonths[12];   // "January" ...
  std::u16string ShortDays[7];     // "Sun" ... (from Sunday)
  std::u16string LongDays[7];      // "Sunday" ...
};
TDateNames& DateNames();

// Time flags of FormatTimeOfDayW.
constexpr uint32_t kTimeHours = 1;
constexpr uint32_t kTimeMinutes = 2;
constexpr uint32_t kTimeSeconds = 4;
constexpr uint32_t kTimeMilliseconds = 8;

// ((hours * 3600 + minutes * 60 + seconds) * 1000 + ms)
int64_t TimeOfDayToMs(int32_t hours, int32_t minutes, int32_t seconds, int32_t ms);
// Days since 1899-12-30 plus the time of day as a fraction of a day.
double SystemTimeToDateTime(const TSystemTime& time);
// The date by a pattern ("DD.MM.YYYY" when empty): runs of D, M and Y (either case) are the day,
// month and year in as many digits as the run is long; DDD and DDDD the short and long day name,
// MMM and MMMM the short and long month name. Text in single quotes is copied as it stands and
// two single quotes give one.
std::u16string FormatSystemDateW(const TSystemTime& time, const std::u16string& pattern);
// The parts the flags ask for, two digits each (milliseconds three), joined by ":" and ".".
std::u16string FormatTimeOfDayW(const TSystemTime& time, uint32_t flags);
// Date text + " " + time text.
std::u16string SystemTimeToStrW(const TSystemTime& time, const std::u16string& pattern, uint32_t flags);

bool IsLeapYear(int32_t year);
// Day number in the proleptic Gregorian calendar: 0001-01-01 is day 1.
int32_t EncodeDays(int32_t year, int32_t month, int32_t day);
int32_t SystemDateToDays(const TSystemTime& time);
// 0 (Sunday) to 6, from the date (the record's weekday field is not read).
int32_t DayOfWeekOfSystemTime(const TSystemTime& time);
// -1, 0 or 1 by year, month and day.
int32_t CompareSystemDate(const TSystemTime& a, const TSystemTime& b);
// -1, 0 or 1 by year, month, day, hour, minute, second and millisecond.
int32_t CompareSystemTime(const TSystemTime& a, const TSystemTime& b);

// --- date stamps ------------------------------------------------------------------------------
// A date stamp is the text of a record's eight numbers joined by "," without blanks: year, month,
// 0 (the day of the week is never written), day, hour, minute, second, milliseconds. Index files
// compare stamps as text.

void SystemTimeToString(const TSystemTime& time, std::u16string& text);
// The record of a stamp. A text that does not hold exactly eight numbers is an assertion; an item
// that is no integer raises EConvertError (StrToIntArrayW).
void StringToSystemTime(const std::u16string& text, TSystemTime& time);
// The same without reports: false (time unchanged) for anything but eight integers that form a
// valid date and time of day.
bool TryStringToSystemTime(const std::u16string& text, TSystemTime& time);
// Today (local time) is on or after the same day number one calendar month later; a day that the
// following month lacks counts as that month's last day (31 January is a month old on 28 February).
bool IsMonthOld(const TSystemTime& time);
// The same against a given today.
bool IsMonthOldAt(const TSystemTime& time, const TSystemTime& today);

}  // namespace slm
