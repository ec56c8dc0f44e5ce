/*
 * Judges whether a byte sample looks like UTF-16 and in which byte order. One pass over the byte
 * pairs gathers counts and variation sums, these become flags, and the flags then choose between
 * the little-endian group, the big-endian group and 0. No state is kept between calls.
 */
#include "foundation/text/kxTextUnicode.h"

#include <cstdlib>

namespace slm {

uint32_t TestUTF16(const uint8_t* data, int32_t start, int32_t count, uint32_t mask) {
  if (data == nullptr || start < 0 || count < 2) return 0;
  const uint8_t* p = data + start;
  // Without this exit the lone unit 41 00 would pass as little-endian text, because line-end and
  // zero counting below forgives a zero high byte in the last unit.
  if (count == 2 && p[0] != 0 && p[1] == 0) return 0;
  int32_t n = count;
  if (n > 2 && n % 2 == 0 && p[n - 1] == 0) n -= 2;  // a final zero unit is not evidence

  int32_t controls = 0, reverseControls = 0, illegal = 0, zeroBytes = 0, lineBreaks = 0;
  int64_t highVariation = 0, lowVariation = 0;
  int prevLow = 0, prevHigh = 0;
  int lo = 0, hi = 0;
  for (int32_t i = 0; i + 1 < n; i += 2) {
    lo = p[i];
    hi = p[i + 1];
    const int unit = lo | (hi << 8);
    // A line feed stored as 0A 00 reads as 000A, stored as 00 0A as 0A00, which tells the orders
    // apart. The bytes 0D 0A in one unit read as 0A0D, a line end of 8-bit text.
    switch (unit) {
      case 0x000A: case 0x000D: case 0x0009: case 0x0020: case 0x3000:
        ++controls;
        break;
      case 0x0A00: case 0x0D00: case 0x0900: case 0x2000:
        ++reverseControls;
        break;
      case 0xFFFF: case 0x0A0D:
        ++illegal;
        break;
      default:
        break;
    }
    if (lo == 0) ++zeroBytes;
    if (hi == 0) ++zeroBytes;
    if (unit == 0) ++zeroBytes;
    // Text of one script changes its high bytes less than its low ones. For 2D 4E 8C 4E 09 4E the
    // high sum is 78 and the low sum 45 + 95 + 131 = 271; 3 * 78 < 271 gives the statistics flag.
    highVariation += std::abs(hi - prevHigh);
    lowVariation += std::abs(lo - prevLow);
    // CR LF or LF CR of 8-bit text straddling two units.
    if ((lo == 0x0D && prevHigh == 0x0A) || (lo == 0x0A && prevHigh == 0x0D)) ++lineBreaks;
    prevLow = lo;
    prevHigh = hi;
  }
  if ((lo == 0x0D && hi == 0x0A) || (lo == 0x0A && hi == 0x0D)) ++lineBreaks;
  if (hi == 0 && zeroBytes > 0) --zeroBytes;
  if (hi == 0x1A) ++lineBreaks;

  uint32_t flags = 0;
  if (lowVariation < 127 && highVariation == 0) flags |= IS_TEXT_UNICODE_ASCII16;
  if (highVariation < 127 && lowVariation == 0) flags |= IS_TEXT_UNICODE_REVERSE_ASCII16;
  if (3 * highVariation < lowVariation) flags |= IS_TEXT_UNICODE_STATISTICS;
  if (3 * lowVariation < highVariation) flags |= IS_TEXT_UNICODE_REVERSE_STATISTICS;
  if (controls > 0) flags |= IS_TEXT_UNICODE_CONTROLS;
  if (reverseControls > 0) flags |= IS_TEXT_UNICODE_REVERSE_CONTROLS;
  // The threshold depends on the sample's length only, not on where it lies in the buffer.
  const int32_t sampled = n < 512 ? n : 512;
  // With 100 bytes two line breaks are enough; below 40 bytes the quotient is 0 and a single one
  // suffices.
  if (illegal > 0 || zeroBytes > 0 || (lineBreaks != 0 && lineBreaks >= sampled / 40))
    flags |= IS_TEXT_UNICODE_ILLEGAL_CHARS;
  if (n % 2 != 0) flags |= IS_TEXT_UNICODE_ODD_LENGTH;
  if (zeroBytes > 0) flags |= IS_TEXT_UNICODE_NULL_BYTES;
  if (p[0] == 0xFF && p[1] == 0xFE) flags |= IS_TEXT_UNICODE_SIGNATURE;
  if (p[0] == 0xFE && p[1] == 0xFF) flags |= IS_TEXT_UNICODE_REVERSE_SIGNATURE;

  // A byte-order mark decides before the illegal, odd-length and zero-byte flags are looked at.
  // Without one, little-endian evidence wins when both orders have some.
  uint32_t result = 0;
  if (flags & IS_TEXT_UNICODE_SIGNATURE)
    result = flags & IS_TEXT_UNICODE_UNICODE_MASK;
  else if (flags & IS_TEXT_UNICODE_REVERSE_SIGNATURE)
    result = flags & IS_TEXT_UNICODE_REVERSE_MASK;
  else if ((flags & IS_TEXT_UNICODE_NOT_UNICODE_MASK) == 0 && (flags & 0xF00F) != 0)
    result = flags & IS_TEXT_UNICODE_UNICODE_MASK;
  else if ((flags & IS_TEXT_UNICODE_NOT_UNICODE_MASK) == 0 && (flags & 0xF0F0) != 0)
    result = flags & IS_TEXT_UNICODE_REVERSE_MASK;
  if ((mask & 0xFF) != 0) result &= mask;
  return result;
}

}  // namespace slm
