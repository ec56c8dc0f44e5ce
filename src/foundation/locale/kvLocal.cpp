#include "foundation/locale/kvLocal.h"

#include <clocale>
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
      if (!wide.empty() && wide[0] != 0xFFFD) c = wide[0];
    }
    ::freelocale(locale);
    return c;
  }();
  return separator;
}

TLocalFormats& LocalFormats() {
  static TLocalFormats formats{u"M/d/yyyy", u"dddd, MMMM d, yyyy", SystemDecimalSeparator()};
  return formats;
}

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

void FloatToStrSep(double x, int decimals, char16_t separator, std::u16string& text) {
  text = FloatToStrW(decimals, x);
  if (separator == 0) separator = SystemDecimalSeparator();
  const size_t point = text.find(u'.');
  if (point != std::u16string::npos) text[point] = separator;
}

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
