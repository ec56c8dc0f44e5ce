// Language names: the language file that suits the system's language, the names shown for
// language files, and 8-bit lower-casing for names in the ANSI code page.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// The thread locale, read once; English (United States) when the system reports none.
struct TThreadLocale {
  uint32_t LocaleId = 1033;
  uint16_t PrimaryLanguage = 9;
  uint16_t SubLanguage = 1;
};
const TThreadLocale& ThreadLocale();

// "English" for an empty name, "BrazilianPortuguese" for "BP", "Chinese Simplified" for
// "ChineseSimp", "Chinese Traditional" for "ChineseBig5"; any other name as it is.
std::string LanguageDisplayName(const std::string& fileLanguage);
// The language-file name for a primary language and sub-language ("English" for languages
// without a file).
std::string UILanguageOf(uint32_t primaryLanguage, uint32_t subLanguage);
// The language-file name for the thread locale.
std::string DetectUILanguage();

// Lower-cases A to Z directly; from the first byte above 127 on, the rest goes through UTF-16
// (the ANSI code page) and Unicode lower case.
std::string AnsiLowerCaseMixed(const std::string& text);

}  // namespace slm
