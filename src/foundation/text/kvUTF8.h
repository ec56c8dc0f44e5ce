// UTF-8 <-> UTF-16. Wide positions are 1-based; ranges are clipped to the string.
// Characters above U+FFFF are written as standard four-byte sequences; the decoder also reads
// the older form (each surrogate as its own three-byte sequence) back to the same pair.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

// The highest code point of Unicode.
constexpr int32_t kMaxCodePoint = 0x10FFFF;

// Decimal and hexadecimal digits of ASCII in any character type (a signed char above 127 is none).
inline bool IsAsciiDigit(uint32_t c) { return c - u'0' < 10u; }
// 0..15, or -1 for a character that is no hexadecimal digit.
inline int HexDigitValue(uint32_t c) {
  if (c - u'0' < 10u) return static_cast<int>(c - u'0');
  if ((c | 0x20u) - u'a' < 6u) return static_cast<int>((c | 0x20u) - u'a' + 10);
  return -1;
}

inline bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Clips a 1-based range (index below 1 counts as 1) to a text of len units: the 0-based start and
// the count, both inside the text.
inline void ClipWideRange(int len, int index, int count, int& start, int& n) {
  if (index < 1) index = 1;
  start = index - 1;
  if (start > len) start = len;
  n = count;
  if (n > len - start) n = len - start;
  if (n < 0) n = 0;
}

std::string WideToUTF8(const std::u16string& s);
std::string WideToUTF8Range(const std::u16string& s, int index, int count);
// Encodes units from index into dest starting at offset, never at or beyond min(limit, high + 1),
// stopping before a character whose sequence would not fit whole; advances offset and returns
// the units consumed (0 when index <= 0 or offset < 0).
int WideToUTF8Buffer(const std::u16string& s, int index, int count, int limit, int& offset, int high,
                     uint8_t* dest);
std::vector<uint8_t> WideToUTF8Bytes(const std::u16string& s, int index, int count);
// Number of UTF-8 bytes the encoder writes for a range of units.
int UTF8LengthOfWide(const char16_t* units, int count);

// Strict decoding: invalid input is the assertion "Invalid UTF8 Char".
std::u16string UTF8ToWide(const std::string& s);
std::u16string UTF8ToWideRange(const std::string& s, int index, int count);  // index 1-based
// Decodes min(count, high - index + 1) bytes from the 0-based index (negative counts as 0).
std::u16string UTF8BufferToWide(const uint8_t* buffer, int high, int index, int count);
// True when the strict decoder accepts the bytes (two- to four-byte sequences, the older surrogate
// form included, nothing above U+10FFFF): lets readers of outside data refuse it without a report.
bool IsDecodableUTF8(const uint8_t* p, size_t n);

// Splits a code point into UTF-16: returns the number of extra units (0 or 1); above 10FFFF
// is the assertion "Invalud Unicode Range".
int CodePointToUTF16(uint32_t code, char16_t& first, char16_t& second);

}  // namespace slm
