// Language texts: the current language document and the English one, both extended-INI files
// named after the language ("English.ini"). A text missing from the current language falls back to
// English, then to the caller's default; an empty text in the current language is a valid text.
// Also the small text routines of the program-settings units.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

class TIniFile;
class TIniSection;

// The language's file name: empty gives "English", "BP" "BrazilianPortuguese", "ChineseSimp"
// "Chinese Simplified", "ChineseBig5" "Chinese Traditional", any other name stays; then ".ini".
std::u16string LanguageFileName(const std::string& language);
// Loads the current language from the first of the folders holding its file; a missing file
// loads "English.ini" and makes the language "English". The English document is loaded once.
void LoadLanguageDocuments(const std::string& language, const std::vector<std::u16string>& folders);
// Frees both documents (the program-settings object does this when it goes).
void FreeLanguageDocuments();
// The current language's name ("English" when none is known).
const std::string& CurrentLanguageName();

// Section and key both empty: the language name (or the default when that is empty).
std::u16string GetLangText(const std::u16string& section, const std::u16string& key, const std::u16string& def);
// GetLangText with its first "&" removed (the character after it stays).
std::u16string GetLangTextNoAmp(const std::u16string& section, const std::u16string& key, const std::u16string& def);
// The section in the current language, else in English; null when neither has it.
TIniSection* FindLangSection(const std::u16string& section);
// The key under which a free text (a style or category name) finds its language text: a blank
// becomes "_"; control characters and "&", ";", "=", "[", "_" become "&" and four digits of the
// character's code, most significant first, 0-9 then K-P for 10 to 15. UnmakeLangKey reverses it.
std::u16string MakeLangKey(const std::u16string& text);
std::u16string UnmakeLangKey(const std::u16string& key);
// The first "%" + i is replaced by argument i, for i = 1 .. the number of arguments.
std::u16string FormatLangText(const std::u16string& text, const std::vector<std::u16string>& arguments);

// "9.0" 900, "9.0.1" 901, "10.0.2" 1002, "9" 900: the digits before the first blank without
// points, padded with zeros to 3 digits; 0 when no number.
int32_t ParseVersionNumber(const std::u16string& text);
// 0 for an empty text; a malformed one gives what the number reader made of it.
double StrToFloatDef0(const std::string& text);
// A new GUID as 8-4-4-4-12 upper-case hexadecimal digits without braces.
std::string NewGUIDText();
// Without : ? " \ / | * > <: one blank in place of each inside the text, dropped at either end.
std::u16string MakeFileNameSafe(const std::u16string& text);
// No byte above 127.
bool IsAscii(const std::string& text);

}  // namespace slm
