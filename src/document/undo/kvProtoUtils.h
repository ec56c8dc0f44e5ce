// Variable-length integers: unsigned little-endian base 128, seven bits a byte, the least
// significant group first, bit 7 set on every byte but the last (300 is AC 02). Writers take 0 to
// 2^63 - 1 (at most 9 bytes); readers of lengths and counts accept at most 4 bytes (below 2^28),
// readers of positions at most 9.
#pragma once
#include <cstdint>

#include "foundation/core/kxExceptions.h"

namespace slm {

class TStream;

// Encoded data that breaks its format (a varint that does not end in time, a count beyond what
// the data can hold, ...). The message says what was wrong and where.
class EProtoError : public TCommonException {
 public:
  using TCommonException::TCommonException;
};

constexpr int32_t kMaxVarInt32Bytes = 4;
constexpr int32_t kMaxVarInt64Bytes = 9;
constexpr uint64_t kMaxVarIntValue = (uint64_t{1} << 63) - 1;

// The bytes of a value into buffer; the count written, 0 when it does not fit (or the value is
// above kMaxVarIntValue).
int32_t EncodeVarInt(uint64_t value, uint8_t* buffer, int32_t size);
// Decodes from count bytes, using at most maxBytes of them; the bytes used, 0 when the varint does
// not end within them.
int32_t DecodeVarInt(const uint8_t* bytes, int32_t count, int32_t maxBytes, uint64_t& value);

// Writes count bytes at the stream's position; a short write raises EStreamWriteError.
void WriteAllBytes(TStream* stream, const uint8_t* bytes, int32_t count);
// At the stream's position; a short write raises EStreamWriteError, a value above
// kMaxVarIntValue is an assertion failure.
void WriteVarInt(TStream* stream, uint64_t value);
// From the stream's position, leaving it just behind the varint; EProtoError when the varint does
// not end within its byte limit or the stream ends first (the position then stays where it was).
uint32_t ReadVarInt32(TStream* stream);
uint64_t ReadVarInt64(TStream* stream);

}  // namespace slm
