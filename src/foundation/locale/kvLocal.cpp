/*
 * Fetches translated texts through an installable hook and formats dates and decimal numbers from
 * shared tables. At start-up ApplySystemLocaleFormats sends the locale's strftime formats through
 * DatePatternOfFormat into LocalFormats, and its month and day names through SetLocalDateNames
 * into DateNames. FormatLocalDate then picks a pattern and leaves the writing to
 * FormatSystemDateW, which reads those names. The tables have no lock, so they should not be
 * changed while another thread formats.
 */
#include "foundation/locale/kvLocal.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

#include "platform/base/PlatformSystem.h"
#include "foundation/locale/kvTime.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {

TLanguageHook LanguageHook;

void GetLocalText(const std::u16string& section, const std::u16string& key, const std::u16string& def,
                  std::u16string& text) {
  if (!LanguageHook) {
    text = def;
    return;
  }
  LanguageHook(section, key, text, def);
}

void GetLocalTextMarked(const std::u16string& section, const std::u16string& key, std::u16string& text) {
  static const std::u16string kNoTranslation = u"-notranslation-";
  GetLocalText(section, key, kNoTranslation, text);
  // Key "Open" in section "Menu" without a translation becomes "?Open@Menu".
  if (text == kNoTranslation) text = u"?" + key + u"@" + section;
}

char16_t SystemDecimalSeparator() {
  static const char16_t separator = [] {
    char16_t c = u'.';
    // The user's settings, read without touching the process's own locale.
    locale_t locale = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return c;
    const char* radix = ::nl_langinfo_l(RADIXCHAR, locale);
    if (radix != nullptr && *radix != '\0') {
      const std::u16string wide = platform::SystemTextToWide(radix);
      // U+FFFD stands for bytes that could not be decoded, in which case "." stays. The character
      // is copied out here because the radix text belongs to the locale freed next.
      if (!wide.empty() && wide[0] != 0xFFFD) c = wide[0];
    }
    ::freelocale(locale);
    return c;
  }();
  return separator;
}

TLocalFormats& LocalFormats() {
  // A function-local static, because the start-up call of ApplySystemLocaleFormats may need the
  // table before other static objects exist.
  static TLocalFormats formats{u"M/d/yyyy", u"dddd, MMMM d, yyyy", u'.'};
  return formats;
}

namespace {

// One piece of a strftime format: a field (its conversion letter) or literal text.
struct TFormatToken {
  char Field = 0;  // 0: literal
  std::string Text;
};

// Splits a strftime format into fields and literals: "%d/%m" gives field d, literal "/", field m.
// Neighbouring literal characters end up in one token, which DatePatternOfFormat relies on.
std::vector<TFormatToken> TokenizeFormat(const std::string& format) {
  std::vector<TFormatToken> tokens;
  auto literal = [&](char c) {
    if (tokens.empty() || tokens.back().Field != 0) tokens.push_back({});
    tokens.back().Text += c;
  };
  for (size_t i = 0; i < format.size(); ++i) {
    // A "%" as the last character has no conversion letter and is kept as text.
    if (format[i] != '%' || i + 1 >= format.size()) {
      literal(format[i]);
      continue;
    }
    // Flags, width and the E and O modifiers change nothing here.
    size_t j = i + 1;
    while (j < format.size() && std::strchr("-_0^#EO123456789", format[j]) != nullptr) ++j;
    if (j >= format.size()) break;
    // The token keeps its whole spelling, such as "%-d", since DatePatternOfFormat reads the
    // padding flag from the second character.
    const char c = format[j];
    if (c == '%') literal('%');
    else if (c == 'n' || c == 't') literal(' ');
    else tokens.push_back({c, std::string(format, i, j - i + 1)});
    // Now at the conversion letter; the loop's own step moves past it.
    i = j;
  }
  return tokens;
}

// The fields a date pattern has; any other (the time of day, the zone, week numbers) goes.
bool IsDateField(char c) { return std::strchr("demYybhBaA", c) != nullptr; }

// Puts literal text into a pattern. Letters have to be quoted, or FormatSystemDateW would take the
// "d" of "de" for a day field, so "de" becomes "'de'". Separators and letters outside A to Z go in
// unquoted. An apostrophe inside is doubled: "o'clock" becomes "'o''clock'".
void AddLiteral(std::u16string& out, const std::string& text) {
  const std::u16string wide = platform::SystemTextToWide(text);
  bool quote = false;
  for (char16_t c : wide)
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'\'') quote = true;
  if (!quote) {
    out += wide;
    return;
  }
  out += u'\'';
  for (char16_t c : wide) {
    if (c == u'\'') out += u'\'';
    out += c;
  }
  out += u'\'';
}

// Reads a category of the user's locale; null for the C and POSIX locales and when none is there.
locale_t UserLocale(int mask) {
  locale_t locale = ::newlocale(mask, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return locale;
  const char* name = ::nl_langinfo_l(mask == LC_TIME_MASK ? _NL_LOCALE_NAME(LC_TIME) : _NL_LOCALE_NAME(LC_NUMERIC), locale);
  const std::string n = name != nullptr ? name : "";
  // The prefix test also catches names such as "C.UTF-8". A locale that passes belongs to the
  // caller, who must free it.
  if (n.empty() || n == "C" || n == "POSIX" || n.rfind("C.", 0) == 0) {
    ::freelocale(locale);
    return static_cast<locale_t>(nullptr);
  }
  return locale;
}

std::vector<std::u16string> Names(locale_t locale, const nl_item* items, size_t count) {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < count; ++i) {
    const char* text = ::nl_langinfo_l(items[i], locale);
    // A missing name still takes its place as an empty string, so the index keeps matching the
    // month or day, and SetLocalDateNames skips it.
    names.push_back(text != nullptr ? platform::SystemTextToWide(text) : std::u16string());
  }
  return names;
}

}  // namespace

// Works in four passes: expand composite fields, mark what goes, write pattern letters, tidy
// blanks. With long names "%a %b %e %H:%M:%S %Z %Y" loses the time, the zone, the colons and the
// blank between %S and %Z, and becomes "dddd MMMM d yyyy".
std::u16string DatePatternOfFormat(const std::string& format, bool longNames) {
  std::vector<TFormatToken> tokens = TokenizeFormat(format);
  // Composite fields first.
  std::vector<TFormatToken> expanded;
  for (const TFormatToken& t : tokens) {
    // Expanded so that the parts meet the same rules as fields written singly: "%F" ends as
    // "yyyy-MM-dd".
    if (t.Field == 'F') {
      for (const TFormatToken& u : TokenizeFormat("%Y-%m-%d")) expanded.push_back(u);
    } else if (t.Field == 'D') {
      for (const TFormatToken& u : TokenizeFormat("%m/%d/%y")) expanded.push_back(u);
    } else {
      expanded.push_back(t);
    }
  }
  // Time fields go, and so does text that only stood between them.
  std::vector<bool> dropped(expanded.size(), false);
  for (size_t i = 0; i < expanded.size(); ++i) dropped[i] = expanded[i].Field != 0 && !IsDateField(expanded[i].Field);
  for (size_t i = 0; i < expanded.size(); ++i) {
    if (expanded[i].Field != 0) continue;
    // The ends of the format count as dropped neighbours. Literals are never adjacent, so both
    // neighbours are fields, and marking a literal cannot influence the test of a later one.
    const bool before = i == 0 || dropped[i - 1];
    const bool after = i + 1 == expanded.size() || dropped[i + 1];
    // The last condition keeps a format that consists of a single literal.
    if (before && after && (i > 0 || i + 1 < expanded.size())) dropped[i] = true;
  }
  std::u16string out;
  for (size_t i = 0; i < expanded.size(); ++i) {
    if (dropped[i]) continue;
    const TFormatToken& t = expanded[i];
    // "%-d" gives "d", which writes the fifth as "5", while "%d" gives "dd" and "05".
    const bool unpadded = t.Text.size() > 2 && (t.Text[1] == '-' || t.Text[1] == '_');
    switch (t.Field) {
      case 0: AddLiteral(out, t.Text); break;
      case 'd': out += unpadded ? u"d" : u"dd"; break;
      // strftime pads this field with a blank, for which the patterns have no letter, so the
      // unpadded form is used.
      case 'e': out += u"d"; break;
      case 'm': out += unpadded ? u"M" : u"MM"; break;
      case 'Y': out += u"yyyy"; break;
      case 'y': out += u"yy"; break;
      case 'b':
      case 'h': out += longNames ? u"MMMM" : u"MMM"; break;
      case 'B': out += u"MMMM"; break;
      case 'a': out += longNames ? u"dddd" : u"ddd"; break;
      case 'A': out += u"dddd"; break;
      default: break;
    }
  }
  // Blanks left where fields went: one between words, none at the ends.
  std::u16string tidy;
  for (char16_t c : out) {
    if (c == u' ' && (tidy.empty() || tidy.back() == u' ')) continue;
    tidy += c;
  }
  while (!tidy.empty() && (tidy.back() == u' ' || tidy.back() == u',')) tidy.pop_back();
  return tidy;
}

// The two categories are handled independently: dates may follow the user's locale while numbers
// stay at the defaults, and one category read is enough for true.
bool ApplySystemLocaleFormats() {
  bool read = false;
  if (locale_t time = UserLocale(LC_TIME_MASK)) {
    TLocalFormats& f = LocalFormats();
    if (const char* shortFormat = ::nl_langinfo_l(D_FMT, time); shortFormat != nullptr && *shortFormat != '\0')
      f.ShortDatePattern = DatePatternOfFormat(shortFormat, false);
    // The locale's full date and time (as date(1) writes it) without the time, names written out.
    const char* full = ::nl_langinfo_l(_DATE_FMT, time);
    if (full == nullptr || *full == '\0') full = ::nl_langinfo_l(D_FMT, time);
    if (full != nullptr && *full != '\0') f.LongDatePattern = DatePatternOfFormat(full, true);
    // Names as they stand alone (nominative): dates put a month in its genitive themselves.
    static const nl_item kShortMonths[12] = {_NL_ABALTMON_1, _NL_ABALTMON_2, _NL_ABALTMON_3, _NL_ABALTMON_4, _NL_ABALTMON_5, _NL_ABALTMON_6,
                                             _NL_ABALTMON_7, _NL_ABALTMON_8, _NL_ABALTMON_9, _NL_ABALTMON_10, _NL_ABALTMON_11, _NL_ABALTMON_12};
    static const nl_item kLongMonths[12] = {ALTMON_1, ALTMON_2, ALTMON_3, ALTMON_4,  ALTMON_5,  ALTMON_6,
                                            ALTMON_7, ALTMON_8, ALTMON_9, ALTMON_10, ALTMON_11, ALTMON_12};
    static const nl_item kShortDays[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
    static const nl_item kLongDays[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
    // Names copies the texts into strings of its own, so the tables stay valid after the locale is
    // freed.
    SetLocalDateNames(kShortMonthNames, Names(time, kShortMonths, 12));
    SetLocalDateNames(kLongMonthNames, Names(time, kLongMonths, 12));
    SetLocalDateNames(kShortDayNames, Names(time, kShortDays, 7));
    SetLocalDateNames(kLongDayNames, Names(time, kLongDays, 7));
    ::freelocale(time);
    read = true;
  }
  if (locale_t numeric = UserLocale(LC_NUMERIC_MASK)) {
    const char* radix = ::nl_langinfo_l(RADIXCHAR, numeric);
    const std::u16string wide = radix != nullptr ? platform::SystemTextToWide(radix) : std::u16string();
    // The table holds one UTF-16 unit, so a longer, empty or undecodable separator leaves the
    // present one in place.
    if (wide.size() == 1 && wide[0] != 0xFFFD) LocalFormats().DecimalSeparator = wide[0];
    ::freelocale(numeric);
    read = true;
  }
  return read;
}

namespace {
// The unit's start-up: the interface formats follow the user's locale from the first use on.
[[maybe_unused]] const bool gLocaleFormatsRead = ApplySystemLocaleFormats();
}  // namespace

// Writes straight into the table behind DateNames, so the next formatted date already uses the new
// names. The kind is checked before the count: an unknown kind fails even with an unsuitable list.
void SetLocalDateNames(int kind, const std::vector<std::u16string>& names) {
  TDateNames& d = DateNames();
  std::u16string* target = nullptr;
  size_t count = 0;
  switch (kind) {
    case kShortMonthNames:
      target = d.ShortMonths;
      count = 12;
      break;
    case kLongMonthNames:
      target = d.LongMonths;
      count = 12;
      break;
    case kShortDayNames:
      target = d.ShortDays;
      count = 7;
      break;
    case kLongDayNames:
      target = d.LongDays;
      count = 7;
      break;
    default:
      SLM_FAIL("Assertion failure");
  }
  if (names.size() != count) return;
  for (size_t i = 0; i < count; ++i)
    if (!names[i].empty()) target[i] = names[i];
}

void FormatLocalDate(const TSystemTime& time, bool longFormat, std::u16string& text) {
  const TLocalFormats& f = LocalFormats();
  text = FormatSystemDateW(time, longFormat ? f.LongDatePattern : f.ShortDatePattern);
}

// With one decimal and "," as the separator, 2.5 becomes "2,5"; a text without a point is left
// unchanged.
void FloatToStrSep(double x, int decimals, char16_t separator, std::u16string& text) {
  text = FloatToStrW(decimals, x);
  // Zero means the separator of SystemDecimalSeparator, which does not follow changes made to
  // LocalFormats().DecimalSeparator.
  if (separator == 0) separator = SystemDecimalSeparator();
  const size_t point = text.find(u'.');
  if (point != std::u16string::npos) text[point] = separator;
}

// "1,5" and "1.5" read alike. Grouping is not understood: "1,234.5" turns into "1.234.5", which is
// no number. On a conversion error x is set to 0, so the caller's old value is lost.
bool StrToFloatAnySep(const std::u16string& text, double& x) {
  std::u16string t = text;
  for (char16_t& c : t)
    if (c == u',') c = u'.';
  try {
    x = StrToFloatW(t);
    return true;
  } catch (const EConvertError&) {
    x = 0;
    return false;
  }
}

}  // namespace slm
