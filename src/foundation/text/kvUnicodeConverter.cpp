/*
 * Decodes UTF-8 to UTF-16, judging a sequence's length from its lead byte alone. The length count
 * trusts that byte and never checks continuation bytes, so the decoder uses the count just to
 * reserve space and tests the continuation bytes itself.
 */
#include "foundation/text/kvUnicodeConverter.h"

namespace slm {

namespace {

inline bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

constexpr char16_t kReplacement = 0xFFFD;

}  // namespace

int UTF8SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC0 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  return 0;
}

int64_t LenientUTF8Length(const uint8_t* data, int64_t count) {
  int64_t units = 0;
  for (int64_t i = 0; data != nullptr && i < count;) {
    const int len = UTF8SequenceLength(data[i]);
    if (len == 0) return -1;
    if (len > count - i) break;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

TUTF8DecodeResult LenientUTF8ToWide(const uint8_t* data, int64_t count, std::u16string& text) {
  text.clear();
  if (data == nullptr || count <= 0) return TUTF8DecodeResult::Ok;
  const int64_t units = LenientUTF8Length(data, count);
  // The count is -1 or 0 when a lead is invalid or no sequence is whole; one unit per byte then
  // serves as the estimate.
  text.reserve(static_cast<size_t>(units > 0 ? units : count));
  int64_t i = 0;
  while (i < count) {
    const uint8_t lead = data[i];
    const int len = UTF8SequenceLength(lead);
    if (len == 0) return TUTF8DecodeResult::InvalidLead;
    if (len == 1) {
      text.push_back(lead);
      ++i;
      continue;
    }
    // The mask keeps the lead's payload bits: 1F, 0F or 07 for lengths 2, 3 and 4. E2 82 AC grows
    // from 2 to 82 to 20AC.
    uint32_t value = lead & (0x7Fu >> len);
    int taken = 1;
    while (taken < len && i + taken < count && IsContinuation(data[i + taken])) {
      value = (value << 6) | (data[i + taken] & 0x3Fu);
      ++taken;
    }
    if (taken < len) {
      if (i + taken >= count) return TUTF8DecodeResult::NotEnoughData;
      // Broken off by a byte that belongs to what follows: keep that byte.
      text.push_back(kReplacement);
      // At least the lead is consumed, so the loop advances: E2 41 gives U+FFFD, then "A".
      i += taken;
      continue;
    }
    i += len;
    if (value > 0x10FFFF) {
      text.push_back(kReplacement);
    } else if (value > 0xFFFF) {
      // U+1F600 leaves F600 here, which splits into D83D and DE00.
      value -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(value));
    }
  }
  return TUTF8DecodeResult::Ok;
}

}  // namespace slm
