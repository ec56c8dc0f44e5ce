/*
 * Turns integers into decimal bytes, decodes UTF-8 leniently and hashes text by code point. The
 * decoder works in two layers: DecodeSequence reads one sequence and moves the position on, and
 * DecodeUTF8Char joins two sequences that spell a surrogate pair. The hash functions feed code
 * points back through HashCodePoint as bytes, so HashUTF8Text and HashWideText agree on the same
 * code points. Nothing is kept between calls, though folding outside ASCII reads the shared
 * case-folding table.
 */
#include "foundation/text/kvByteStringUtils.h"

#include <cstring>

#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"

namespace slm {

namespace {


// Writes the decimal digits of value right-aligned into the end of out; returns their count.
int DecimalDigits(int32_t value, uint8_t (&out)[11]) {
  // Negating in unsigned arithmetic keeps the lowest value defined: -2147483648 becomes magnitude
  // 2147483648, ten digits that with the sign fill all 11 bytes of out.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int n = 0;
  do {
    out[10 - n++] = static_cast<uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out[10 - n++] = '-';
  return n;
}

// One sequence without joining surrogates.
int32_t DecodeSequence(const uint8_t* bytes, int32_t length, int32_t& position) {
  const uint8_t lead = bytes[position];
  if (lead < 0x80) {
    ++position;
    return lead;
  }
  int n;
  uint32_t value;
  if (lead >= 0xC0 && lead <= 0xDF) {
    n = 2;
    value = lead ^ 0xC0u;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    value = lead ^ 0xE0u;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    n = 4;
    value = lead ^ 0xF0u;
  } else if (lead >= 0xF8 && lead <= 0xFB) {
    n = 5;
    value = lead ^ 0xF8u;
  } else if (lead >= 0xFC && lead <= 0xFD) {
    n = 6;
    value = lead ^ 0xFCu;
  } else {
    // A stray continuation byte or FE/FF: skip it with the continuation bytes after it.
    ++position;
    while (position < length && (bytes[position] & 0xC0) == 0x80) ++position;
    return -1;
  }
  // The sum is taken in 64 bits because it could overflow near the top of int32_t. A cut-off
  // sequence can leave the position past length: E2 82 alone, with length 2, ends at 3, so callers
  // must test with < and not for equality.
  if (static_cast<int64_t>(position) + n > length) {
    int64_t end = static_cast<int64_t>(position) + n;
    position = end > INT32_MAX ? length : static_cast<int32_t>(end);
    return -1;
  }
  for (int k = 1; k < n; ++k) {
    const uint8_t c = bytes[position + k];
    // The position stops on the byte that broke the sequence, so the next call reads it as a lead:
    // C3 41 gives -1 and then 'A'.
    if ((c & 0xC0) != 0x80) {
      position += k;
      return -1;
    }
    value = (value << 6) | (c & 0x3Fu);
  }
  position += n;
  // The longest form carries 31 bits, so the cast cannot turn a decoded value negative and -1
  // stays free for errors.
  return static_cast<int32_t>(value);
}

inline uint32_t FeedThreeBytes(uint32_t h, uint32_t cp) {
  h = HashByteStep(h, static_cast<uint8_t>(0xE0 | (cp >> 12)));
  h = HashByteStep(h, static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
  return HashByteStep(h, static_cast<uint8_t>(0x80 | (cp & 0x3F)));
}

inline int32_t FoldForHash(int32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return FoldCodePoint(cp);
}

}  // namespace

int32_t IntToDecimalBytes(int32_t value, uint8_t* buffer, int32_t bufferLength, int32_t position) {
  uint8_t digits[11];
  const int n = DecimalDigits(value, digits);
  // Since n is at least 1, a negative result cannot be mistaken for success; a null buffer can
  // therefore be passed to measure the text.
  if (buffer == nullptr || position < 0 || position > bufferLength || bufferLength - position < n) return -n;
  std::memcpy(buffer + position, digits + 11 - n, static_cast<size_t>(n));
  return n;
}

int32_t DecodeUTF8Char(const uint8_t* bytes, int32_t length, int32_t& position) {
  if (position < 0) position = 0;
  if (bytes == nullptr || position >= length) return -1;
  const int32_t value = DecodeSequence(bytes, length, position);
  // The second half must start with a lead of three or more bytes. ED A0 BD ED B8 80 reads as D83D
  // and DE00, giving 0x10000 + 0x3D * 1024 + 0x200 = U+1F600. If no low surrogate follows,
  // position stays after the first sequence and the next call reads the second.
  if (value >= 0xD800 && value <= 0xDBFF && position < length && bytes[position] >= 0xE0 &&
      bytes[position] <= 0xFD) {
    int32_t next = position;
    const int32_t low = DecodeSequence(bytes, length, next);
    if (low >= 0xDC00 && low <= 0xDFFF) {
      position = next;
      return 0x10000 + (value - 0xD800) * 1024 + (low - 0xDC00);
    }
  }
  return value;
}

std::u16string DecodeUTF8Lenient(const uint8_t* bytes, int32_t length) {
  std::u16string out;
  if (bytes == nullptr || length <= 0) return out;
  // One unit per byte is enough, because a surrogate pair comes from at least four bytes.
  out.reserve(static_cast<size_t>(length));
  int32_t p = 0;
  while (p < length) {
    const uint8_t b = bytes[p];
    if (b < 0x80) {
      out.push_back(b);
      ++p;
      continue;
    }
    const int32_t cp = DecodeUTF8Char(bytes, length, p);
    if (cp < 0 || cp > kMaxCodePoint) {
      out.push_back(u'\uFFFD');
    } else if (cp > 0xFFFF) {
      out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

uint32_t HashBytes(uint32_t seed, const uint8_t* bytes, int32_t start, int32_t end) {
  if (bytes == nullptr) return seed;
  if (start < 0) start = 0;
  for (int32_t i = start; i < end; ++i) seed = HashByteStep(seed, bytes[i]);
  return seed;
}

uint32_t HashCodePoint(uint32_t h, int32_t codePoint) {
  if (codePoint < 0 || codePoint > kMaxCodePoint) return h;
  const auto cp = static_cast<uint32_t>(codePoint);
  if (cp < 0x80) return HashByteStep(h, static_cast<uint8_t>(cp));
  if (cp < 0x800) {
    h = HashByteStep(h, static_cast<uint8_t>(0xC0 | (cp >> 6)));
    return HashByteStep(h, static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
  if (cp <= 0xFFFF) return FeedThreeBytes(h, cp);
  h = FeedThreeBytes(h, 0xD800 | ((cp - 0x10000) >> 10));
  return FeedThreeBytes(h, 0xDC00 | (cp & 0x3FF));
}

uint32_t HashUTF8(const uint8_t* bytes, int32_t start, int32_t end) {
  uint32_t h = 0;
  if (bytes == nullptr) return h;
  int32_t p = start < 0 ? 0 : start;
  while (p < end) {
    const uint8_t b = bytes[p];
    if (b < 0x80) {
      h = HashByteStep(h, b);
      ++p;
    } else {
      // Passing end as the length makes a sequence that crosses end count as truncated.
      h = HashCodePoint(h, DecodeUTF8Char(bytes, end, p));
    }
  }
  return h;
}

uint32_t HashUTF8Text(const uint8_t* bytes, int32_t start, int32_t end) {
  uint32_t h = 0;
  if (bytes == nullptr) return h;
  int32_t p = start < 0 ? 0 : start;
  while (p < end) {
    const uint8_t b = bytes[p];
    int32_t cp;
    if (b < 0x80) {
      cp = b;
      ++p;
    } else {
      cp = DecodeUTF8Char(bytes, end, p);
      if (cp < 0 || cp > kMaxCodePoint) continue;
    }
    h = HashCodePoint(h, FoldForHash(cp));
  }
  return h;
}

uint32_t HashWideText(const std::u16string& text, int32_t start, int32_t count) {
  const auto len = static_cast<int32_t>(text.size());
  if (start < 1) start = 1;
  if (start > len || count <= 0) return 0;
  // Comparing count with what is left avoids overflow in start - 1 + count: with length 5 and
  // start 4, a count of 10 exceeds the 2 units left, so end is 5.
  const int32_t end = count > len - (start - 1) ? len : start - 1 + count;
  uint32_t h = 0;
  for (int32_t i = start - 1; i < end;) {
    int32_t cp = text[static_cast<size_t>(i)];
    ++i;
    if (cp >= 0xD800 && cp <= 0xDBFF && i < end) {
      const int32_t low = text[static_cast<size_t>(i)];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + (cp - 0xD800) * 1024 + (low - 0xDC00);
        ++i;
      }
    }
    h = HashCodePoint(h, FoldForHash(cp));
  }
  return h;
}

}  // namespace slm
