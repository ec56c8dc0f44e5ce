// Byte-level helpers under the byte strings: decimal digits into a buffer, the lenient UTF-8
// decoder and the system-wide string hash. Hash lists and the INI document key on these hash
// values, so they must never change.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

// Writes the decimal text of value into buffer at position (at most 11 bytes). Returns the bytes
// written, or minus the number needed when they do not fit between position and bufferLength.
int32_t IntToDecimalBytes(int32_t value, uint8_t* buffer, int32_t bufferLength, int32_t position);

// Decodes one code point from bytes[position] in a text of length bytes and advances position.
// Invalid or truncated sequences give -1; five- and six-byte forms and over-long forms are read
// as they are; a surrogate pair written as two sequences combines into one code point.
int32_t DecodeUTF8Char(const uint8_t* bytes, int32_t length, int32_t& position);

// Decodes bytes leniently (as byte strings do): an invalid or truncated sequence, or a value
// above U+10FFFF, becomes U+FFFD; nothing is skipped silently and nothing raises.
std::u16string DecodeUTF8Lenient(const uint8_t* bytes, int32_t length);

// One step of the string hash (wrapping 32-bit arithmetic).
inline uint32_t HashByteStep(uint32_t h, uint8_t b) {
  h += b;
  return h - ((h << 13) | (h >> 19));
}

// Steps over bytes [start, end) from a seed (a name's hash seeds the hash of its digits).
uint32_t HashBytes(uint32_t seed, const uint8_t* bytes, int32_t start, int32_t end);
// Feeds the bytes of a code point's UTF-8 form; above U+FFFF as the two three-byte forms of its
// surrogates, so the two ways of writing such a character hash alike. Values above U+10FFFF
// (and -1) leave h unchanged.
uint32_t HashCodePoint(uint32_t h, int32_t codePoint);
// Hash of the code points of the UTF-8 bytes [start, end); invalid sequences feed nothing.
uint32_t HashUTF8(const uint8_t* bytes, int32_t start, int32_t end);
// The same after simple case folding.
uint32_t HashUTF8Text(const uint8_t* bytes, int32_t start, int32_t end);
// Case-insensitive hash of a WideString range (1-based start): equals HashUTF8Text of its UTF-8.
uint32_t HashWideText(const std::u16string& text, int32_t start, int32_t count);

}  // namespace slm
