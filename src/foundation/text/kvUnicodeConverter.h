// Lenient UTF-8 decoding for text read in pieces (the UTF-8 text scanner): damaged sequences
// become U+FFFD instead of stopping the text, and only two faults fail a range: a byte that cannot
// start a sequence, and a sequence cut off by the end of the range.
#pragma once
#include <cstdint>
#include <string>

namespace slm {

enum class TUTF8DecodeResult {
  Ok,
  NotEnoughData,  // the range ends inside a sequence
  InvalidLead,    // a byte that starts no sequence (80-BF, F8-FF)
};

// Bytes of the sequence a lead byte starts (00-7F 1, C0-DF 2, E0-EF 3, F0-F7 4), 0 for any other.
int UTF8SequenceLength(uint8_t lead);

// UTF-16 units the whole sequences of count bytes decode to (a four-byte sequence counts two; a
// sequence cut by the end is not counted); -1 when a byte starts no sequence.
int64_t LenientUTF8Length(const uint8_t* data, int64_t count);

// Decodes count bytes into text (replacing its content). A sequence whose continuation bytes
// (80-BF) stop short of its length gives U+FFFD and decoding goes on at the byte that stopped it;
// so does a value above 10FFFF. Values above FFFF become a surrogate pair, high unit first. On a
// failure text holds what was decoded before the fault.
TUTF8DecodeResult LenientUTF8ToWide(const uint8_t* data, int64_t count, std::u16string& text);

}  // namespace slm
