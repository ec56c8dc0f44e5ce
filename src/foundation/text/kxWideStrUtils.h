// Wide-string utilities: searching and replacing, skipping and finding characters of a set,
// trimming, number and GUID parsing. Positions are 1-based.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/WinTypes.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {

// Text that is not a number: "\"<text>\" is not a valid integer value".
class EConvertError : public TCommonException {
 public:
  explicit EConvertError(const std::u16string& text);
};

// 0 when sub occurs in text at position, else the difference of the first unequal units (a unit
// past the end of text counts as 0).
int CompareAtW(const std::u16string& text, const std::u16string& sub, int position);
// result becomes text with every occurrence of find replaced, from left to right; an occurrence
// that overlaps one already replaced is left alone. An empty find replaces nothing.
void ReplaceAllW(const std::u16string& text, const std::u16string& find, const std::u16string& replacement,
                 std::u16string& result);
// As ReplaceAllW; with ignoreCase the occurrences are found by simple case folding.
void ReplaceTextW(const std::u16string& text, const std::u16string& find, const std::u16string& replacement,
                  std::u16string& result, bool ignoreCase);

// First position from start (at least 1) whose character is not in the set; length + 1 when none.
int SkipCharsW(const std::u16string& text, const TCharSet& set, int start);
// Forward: as SkipCharsW up to end, end + 1 when none. Backwards: the last position at or below end
// whose character is not in the set, start - 1 when none. start and end are clipped to the text.
int SkipCharsExW(const std::u16string& text, const TCharSet& set, int start, bool backwards, int end);
// First position from start whose character is in the set; length + 1 when none.
int FindCharsW(const std::u16string& text, const TCharSet& set, int start);
int FindCharsExW(const std::u16string& text, const TCharSet& set, int start, bool backwards, int end);

// Removes leading and trailing blanks (U+0020 only).
std::u16string TrimSpacesW(const std::u16string& text);
// Removes trailing characters up to U+0020 (control characters and blanks).
std::u16string TrimRightW(const std::u16string& text);

// Decimal 32-bit integer (leading blanks and a sign allowed); anything else raises EConvertError.
int32_t StrToIntW(const std::u16string& text);
// Decimal floating-point number with "." as the point; errors raise EConvertError.
double StrToFloatW(const std::u16string& text);
int32_t StrToIntDefW(const std::u16string& text, int32_t def);
// Comma-separated integers, each trimmed of tabs and blanks; a bad or empty item raises
// EConvertError. An empty text has no items; a trailing comma starts none.
std::vector<int32_t> StrToIntArrayW(const std::u16string& text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in either case; false (guid unchanged) otherwise.
bool StrToGUIDW(const std::u16string& text, TGUID& guid);

}  // namespace slm
