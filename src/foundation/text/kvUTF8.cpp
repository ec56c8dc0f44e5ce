/*
 * Converts between UTF-16 and UTF-8, sizing an output string or byte vector with a counting pass
 * before a second pass fills it. Encoding pairs SequenceLength with Encode, decoding pairs
 * CountWide with DecodeStrict; the halves of a pair must stay in step, or the second pass would
 * write outside its buffer. Unpaired surrogates are encoded as they stand, while malformed bytes
 * raise in the decoder. IsDecodableUTF8 repeats the decoder's tests without raising.
 */
#include "foundation/text/kvUTF8.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {


// Bytes for the character starting at units[i]; sets pair when it takes two units.
inline int SequenceLength(const char16_t* units, int i, int end, bool& pair) {
  char16_t u = units[i];
  pair = false;
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  // The partner must lie before end, so a range that cuts a pair encodes the remaining half by
  // itself: D83D alone becomes ED A0 BD.
  if (IsHighSurrogate(u) && i + 1 < end && IsLowSurrogate(units[i + 1])) {
    pair = true;
    return 4;
  }
  return 3;
}

// The pair flag must come from SequenceLength for the same i, because units[i + 1] is read here
// without a bounds check.
inline int Encode(const char16_t* units, int i, bool pair, uint8_t* out) {
  uint32_t c = units[i];
  // D83D DE00 gives 10000 + F400 + 200 = 1F600 (hex), written as F0 9F 98 80.
  if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
    out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
  out[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

// Being noreturn, it lets CountWide leave len unset on the branch that rejects a lead byte.
[[noreturn]] void InvalidUTF8() { SLM_FAIL("Invalid UTF8 Char"); }

// Counting pass of the strict decoder: UTF-16 units the bytes decode to.
int CountWide(const uint8_t* p, int n) {
  int units = 0;
  int i = 0;
  while (i < n) {
    uint8_t b = p[i];
    int len;
    // Stray continuation bytes (80 to BF) and F8 to FF are refused as lead bytes. C0 and C1 pass,
    // so the over-long C0 80 decodes to the unit 0.
    if (b < 0x80) len = 1;
    else if (b >= 0xC0 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3;
    else if (b >= 0xF0 && b <= 0xF7) len = 4;
    else InvalidUTF8();
    // Tested before the continuation bytes are read, so a sequence cut off at the end never causes
    // a read past n.
    if (i + len > n) InvalidUTF8();
    for (int k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) InvalidUTF8();
    // An upper bound: an over-long four-byte form counts as two units here but yields one.
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

// CountWide has checked the whole input before the loop starts, so lead and continuation bytes are
// used below without further tests.
std::u16string DecodeStrict(const uint8_t* p, int n) {
  std::u16string out;
  out.resize(static_cast<size_t>(CountWide(p, n)));
  size_t o = 0;
  int i = 0;
  while (i < n) {
    uint8_t b = p[i];
    if (b < 0x80) {
      out[o++] = b;
      i += 1;
    } else if (b <= 0xDF) {
      out[o++] = static_cast<char16_t>(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
      i += 2;
    } else if (b <= 0xEF) {
      // Surrogates are not refused, so ED A0 BD ED B8 80 comes back as the pair D83D DE00.
      out[o++] = static_cast<char16_t>(((b & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
      i += 3;
    } else {
      uint32_t c = (static_cast<uint32_t>(b & 0x07) << 18) | ((p[i + 1] & 0x3Fu) << 12) | ((p[i + 2] & 0x3Fu) << 6) |
                   (p[i + 3] & 0x3Fu);
      char16_t first, second;
      // An over-long form of a character below U+10000 is that one unit, like the shorter forms.
      const bool pair = CodePointToUTF16(c, first, second) != 0;
      out[o++] = first;
      if (pair) out[o++] = second;
      i += 4;
    }
  }
  // Drops units counted but not written: F0 80 81 81 reserves two and stores only U+0041.
  out.resize(o);
  return out;
}

}  // namespace

int UTF8LengthOfWide(const char16_t* units, int count) {
  int total = 0;
  for (int i = 0; i < count;) {
    bool pair;
    total += SequenceLength(units, i, count, pair);
    i += pair ? 2 : 1;
  }
  return total;
}

std::string WideToUTF8(const std::u16string& s) {
  if (s.empty()) return std::string();
  return WideToUTF8Range(s, 1, static_cast<int>(s.size()));
}

std::string WideToUTF8Range(const std::u16string& s, int index, int count) {
  int start, n;
  ClipWideRange(static_cast<int>(s.size()), index, count, start, n);
  const char16_t* u = s.data() + start;
  std::string out;
  out.resize(static_cast<size_t>(UTF8LengthOfWide(u, n)));
  auto* dst = reinterpret_cast<uint8_t*>(out.data());
  size_t o = 0;
  for (int i = 0; i < n;) {
    bool pair;
    SequenceLength(u, i, n, pair);
    o += static_cast<size_t>(Encode(u, i, pair, dst + o));
    i += pair ? 2 : 1;
  }
  return out;
}

int WideToUTF8Buffer(const std::u16string& s, int index, int count, int limit, int& offset, int high,
                     uint8_t* dest) {
  if (index <= 0 || offset < 0) return 0;
  int start, n;
  ClipWideRange(static_cast<int>(s.size()), index, count, start, n);
  // high is the last valid index, so high + 1 is the buffer size. With limit 10 and high 4 the end
  // is 5, and a three-byte character at offset 3 is left out.
  int end = limit < high + 1 ? limit : high + 1;
  const char16_t* u = s.data() + start;
  int i = 0;
  while (i < n) {
    bool pair;
    int len = SequenceLength(u, i, n, pair);
    if (offset + len > end) break;
    offset += Encode(u, i, pair, dest + offset);
    i += pair ? 2 : 1;
  }
  // A caller can continue from index plus this result, since neither a sequence nor a pair is ever
  // split at the stop.
  return i;
}

std::vector<uint8_t> WideToUTF8Bytes(const std::u16string& s, int index, int count) {
  int start, n;
  ClipWideRange(static_cast<int>(s.size()), index, count, start, n);
  int bytes = UTF8LengthOfWide(s.data() + start, n);
  std::vector<uint8_t> out(static_cast<size_t>(bytes));
  int offset = 0;
  // The range is already clipped; start is 0-based and the callee expects a 1-based index, hence
  // the + 1, which also keeps it above the callee's index <= 0 exit.
  int used = WideToUTF8Buffer(s, start + 1, n, bytes, offset, bytes - 1, out.data());
  SLM_ASSERT(used == n && offset == bytes, "WideToUTF8Bytes: length mismatch");
  return out;
}

std::u16string UTF8ToWide(const std::string& s) {
  return DecodeStrict(reinterpret_cast<const uint8_t*>(s.data()), static_cast<int>(s.size()));
}

std::u16string UTF8ToWideRange(const std::string& s, int index, int count) {
  int start, n;
  ClipWideRange(static_cast<int>(s.size()), index, count, start, n);
  return DecodeStrict(reinterpret_cast<const uint8_t*>(s.data()) + start, n);
}

std::u16string UTF8BufferToWide(const uint8_t* buffer, int high, int index, int count) {
  if (index < 0) index = 0;
  // With high 9, index 4 and count 100, six bytes remain. An index beyond high gives zero or less
  // and returns empty text.
  int n = count < high - index + 1 ? count : high - index + 1;
  if (n <= 0 || buffer == nullptr) return std::u16string();
  return DecodeStrict(buffer + index, n);
}

// Values D800 to DFFF pass through as single units. For 1F600 the remainder F600 splits into 3D
// and 200, giving D83D DE00.
int CodePointToUTF16(uint32_t code, char16_t& first, char16_t& second) {
  if (code < 0x10000) {
    first = static_cast<char16_t>(code);
    second = 0;
    return 0;
  }
  if (code > 0x10FFFF) SLM_FAIL("Invalud Unicode Range");
  code -= 0x10000;
  first = static_cast<char16_t>(0xD800 + (code >> 10));
  second = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  return 1;
}

// The lead-byte ranges must match those in CountWide, or accepted bytes could still raise in
// DecodeStrict.
bool IsDecodableUTF8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    size_t len;
    if (b < 0x80) len = 1;
    else if (b >= 0xC0 && b <= 0xDF) len = 2;
    else if (b >= 0xE0 && b <= 0xEF) len = 3;
    else if (b >= 0xF0 && b <= 0xF7) len = 4;
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return false;
    if (len == 4) {
      const uint32_t c = (uint32_t(b & 0x07) << 18) | (uint32_t(p[i + 1] & 0x3F) << 12) |
                         (uint32_t(p[i + 2] & 0x3F) << 6) | uint32_t(p[i + 3] & 0x3F);
      // Four-byte leads can carry values beyond Unicode: F4 90 80 80 is 110000, which
      // CodePointToUTF16 would raise on.
      if (c > 0x10FFFF) return false;
    }
    i += len;
  }
  return true;
}


}  // namespace slm
