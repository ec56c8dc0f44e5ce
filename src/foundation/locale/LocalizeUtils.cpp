/*
 * Finds the language-file name for the system's language, turns such names into display names and
 * lower-cases ANSI text. DetectUILanguage passes the cached result of ThreadLocale to
 * UILanguageOf. Since the locale is read on the first call and then kept, a later change of it in
 * the system has no effect here.
 */
#include "foundation/locale/LocalizeUtils.h"

#include <vector>

#include "foundation/text/kxStringUtils.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

const TThreadLocale& ThreadLocale() {
  static const TThreadLocale locale = [] {
    TThreadLocale l;
    TLocaleRecord r;
    GetLocaleRecord(r);
    // With an id of 0 the other two fields are not taken over either, so the defaults stay
    // together as one consistent set.
    if (r.LocaleId != 0) {
      l.LocaleId = r.LocaleId;
      l.PrimaryLanguage = r.PrimaryLanguage;
      l.SubLanguage = r.SubLanguage;
    }
    return l;
  }();
  return locale;
}

std::string LanguageDisplayName(const std::string& fileLanguage) {
  if (fileLanguage.empty()) return "English";
  if (fileLanguage == "BP") return "BrazilianPortuguese";
  if (fileLanguage == "ChineseSimp") return "Chinese Simplified";
  if (fileLanguage == "ChineseBig5") return "Chinese Traditional";
  return fileLanguage;
}

std::string UILanguageOf(uint32_t primaryLanguage, uint32_t subLanguage) {
  switch (primaryLanguage) {
    case 9: return "English";
    case 25: return "Russian";
    case 19: return "Nederlands";
    case 16: return "Italian";
    case 1: return "Arabic";
    case 41: return "Farsi";
    case 14: return "Hungarian";
    case 36: return "Slovenian";
    case 7: return "German";
    case 12: return "French";
    case 10: return "Spanish";
    // Sub-language 1 gives the traditional script; other values, 0 included, give the simplified
    // one.
    case 4: return subLanguage == 1 ? "ChineseBig5" : "ChineseSimp";
    case 21: return "Polish";
    case 18: return "Korean";
    default: return "English";
  }
}

std::string DetectUILanguage() {
  const TThreadLocale& l = ThreadLocale();
  return UILanguageOf(l.PrimaryLanguage, l.SubLanguage);
}

std::string AnsiLowerCaseMixed(const std::string& text) {
  std::string out = text;
  size_t i = 0;
  for (; i < out.size(); ++i) {
    const auto b = static_cast<unsigned char>(out[i]);
    // In a multi-byte code page a byte in the range A to Z can be the second half of a character,
    // so bytewise lower-casing must stop at the first byte above 127.
    if (b > 127) break;
    if (b >= 'A' && b <= 'Z') out[i] = static_cast<char>(b + 32);
  }
  if (i == out.size()) return out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto rest = static_cast<int>(text.size() - i);
  const std::u16string wide = CodePageToWide(bytes, static_cast<int>(text.size()) - 1, static_cast<int>(i), rest, CP_ACP);
  const std::u16string lower = LowerCaseW(wide);
  const std::vector<uint8_t> back = WideToCodePage(lower.data(), static_cast<int>(lower.size()), CP_ACP);
  // The converted rest may differ in byte length from the source, so it is appended after the
  // finished prefix and not written over the old bytes.
  out.resize(i);
  out.append(back.begin(), back.end());
  return out;
}

}  // namespace slm
