// Code-page conversion, code-unit comparison and upper and lower case of wide text.
// Wide positions are 1-based; ranges are clipped to the string.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

// Code pages are numbered as the system numbers them (1252, 437, 932, 20866 KOI8-R, 28591..
// ISO-8859-x, 65001 UTF-8 ...); these select the process settings or name Unicode forms.
constexpr int CP_ACP = 0;         // the ANSI code page setting
constexpr int CP_OEMCP = 1;       // the OEM code page setting
constexpr int CP_MACCP = 2;       // Mac Roman
constexpr int CP_THREAD_ACP = 3;  // the ANSI code page setting
constexpr int CP_UTF7 = 65000;
constexpr int CP_UTF8 = 65001;

// The process's ANSI and OEM code pages (defaults 1252 and 437). Setting a value that does not
// name a code page of its own (below 4 or above 65535) is refused: false, nothing changes.
int AnsiCodePage();
bool SetAnsiCodePage(int codePage);
int OemCodePage();
bool SetOemCodePage(int codePage);
// The converter's name of a code page (0..3 resolved through the settings); empty when unknown.
std::string CodePageConverterName(int codePage);

// Converts min(count, high + 1 - index) bytes from the 0-based index (negative counts as 0).
// Bytes the code page does not define become U+FFFD; an unknown code page gives an empty string.
std::u16string CodePageToWide(const uint8_t* buffer, int high, int index, int count, int codePage);
// Converts count units; characters the code page cannot hold become its default character ("?",
// U+FFFD for the Unicode forms). An unknown code page gives an empty result.
std::vector<uint8_t> WideToCodePage(const char16_t* text, int count, int codePage);
std::vector<uint8_t> WideToCodePageRange(const std::u16string& s, int index, int count, int codePage);

// Negative, 0 or positive. With ignoreCase the ranges compare by Unicode case folding
// (CompareTextRangeW); otherwise by UTF-16 code units: the difference of the first differing units,
// else of the lengths.
int CompareStrRangeW(const std::u16string& s1, int start1, int count1, const std::u16string& s2, int start2,
                     int count2, bool ignoreCase);
int CompareStrW(const std::u16string& s1, const std::u16string& s2, bool ignoreCase);

// Simple upper and lower case of the whole of Unicode; the result of a range is the converted range.
std::u16string UpperCaseW(const std::u16string& s);
std::u16string UpperCaseRangeW(const std::u16string& s, int index, int count);
std::u16string LowerCaseW(const std::u16string& s);
std::u16string LowerCaseRangeW(const std::u16string& s, int index, int count);

}  // namespace slm
