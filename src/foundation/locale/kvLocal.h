// Localised texts for library code that cannot know the program's language documents: a lookup
// hook the program installs, and the language-dependent formatting of dates and decimal numbers.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm {

// (section, key, out text, default): the text of the current language.
using TLanguageHook =
    std::function<void(const std::u16string& section, const std::u16string& key, std::u16string& text,
                       const std::u16string& def)>;

// Set by the editor's main window while it exists; empty, every lookup yields its default.
extern TLanguageHook LanguageHook;

// The hook's answer, or the default without hook.
void GetLocalText(const std::u16string& section, const std::u16string& key, const std::u16string& def,
                  std::u16string& text);
// GetLocalText with the default "-notranslation-"; when that comes back the text is
// "?" + key + "@" + section, so that a missing translation shows.
void GetLocalTextMarked(const std::u16string& section, const std::u16string& key, std::u16string& text);

// The date patterns (see FormatSystemDateW) and the decimal separator of the interface, filled
// from the system locale at start-up (ApplySystemLocaleFormats). The C locale keeps "M/d/yyyy",
// "dddd, MMMM d, yyyy" and ".".
struct TLocalFormats {
  std::u16string ShortDatePattern;
  std::u16string LongDatePattern;
  char16_t DecimalSeparator = u'.';
};
TLocalFormats& LocalFormats();
// The decimal separator of the user's system locale, read once.
char16_t SystemDecimalSeparator();

// Kinds of SetLocalDateNames.
constexpr int kShortMonthNames = 0;
constexpr int kLongMonthNames = 1;
constexpr int kShortDayNames = 2;
constexpr int kLongDayNames = 3;

// Replaces the names dates are written with (twelve months or seven days, from Sunday); does
// nothing when the count is not exactly that; an empty entry keeps the name there. Another kind is
// an assertion failure.
void SetLocalDateNames(int kind, const std::vector<std::u16string>& names);
// Copies the user's locale (LC_TIME and LC_NUMERIC of the environment, as LC_ALL, LC_TIME,
// LC_NUMERIC and LANG choose it) into the formatting tables: the short date pattern from the
// locale's date format, the long one from its full date-and-time format without the time (names
// written out), the month and day names (SetLocalDateNames) and the decimal separator. The C and
// POSIX locales change nothing. Runs when the unit starts; false when no locale could be read.
bool ApplySystemLocaleFormats();
// A date pattern (FormatSystemDateW's letters) for a strftime format: day, month and year fields
// and names become pattern letters (longNames: abbreviated names written out), fields of the time
// of day and the zone go with the separators between them, other text is kept in quotes.
std::u16string DatePatternOfFormat(const std::string& format, bool longNames);

// The date part of time by the long or the short date pattern.
void FormatLocalDate(const TSystemTime& time, bool longFormat, std::u16string& text);
// FloatToStrW with that many decimals, the first "." replaced by the separator (0: the system's).
void FloatToStrSep(double x, int decimals, char16_t separator, std::u16string& text);
// Accepts "." or "," as the decimal separator; true when the whole text is a decimal number.
bool StrToFloatAnySep(const std::u16string& text, double& x);

}  // namespace slm
