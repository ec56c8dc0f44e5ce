/*
 * Converts integers to varint bytes and back in memory, and wraps both for streams. A stream read
 * fetches up to its byte limit at once, decodes from that buffer and then moves the position back
 * to just behind the bytes used, so the stream must be able to seek.
 */
#include "document/undo/kvProtoUtils.h"

#include <string>

#include "foundation/streams/kvStream.h"

namespace slm {

namespace {

uint64_t ReadVarInt(TStream* stream, int32_t maxBytes) {
  uint8_t buffer[kMaxVarInt64Bytes];
  const int64_t start = stream->GetPosition();
  const int32_t got = stream->Read(std::span<uint8_t>(buffer, sizeof buffer), 0, maxBytes);
  uint64_t value = 0;
  const int32_t used = got > 0 ? DecodeVarInt(buffer, got, maxBytes, value) : 0;
  if (used == 0) {
    // Undoes the read-ahead, so a caller that catches the error finds the position unchanged.
    stream->SetPosition(start);
    throw EProtoError("Malformed variable-length integer at " + std::to_string(start));
  }
  stream->SetPosition(start + used);
  return value;
}

}  // namespace

int32_t EncodeVarInt(uint64_t value, uint8_t* buffer, int32_t size) {
  if (value > kMaxVarIntValue) return 0;
  int32_t n = 0;
  // The test comes last so that 0 still yields one byte, 00.
  do {
    if (n >= size) return 0;
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (value != 0) b |= 0x80;
    buffer[n++] = b;
  } while (value != 0);
  return n;
}

// AC 02 gives 0x2C = 44 from the first byte plus 2 << 7 = 256 from the second: 300, with 2 bytes
// used.
int32_t DecodeVarInt(const uint8_t* bytes, int32_t count, int32_t maxBytes, uint64_t& value) {
  value = 0;
  const int32_t limit = count < maxBytes ? count : maxBytes;
  for (int32_t i = 0; i < limit; ++i) {
    value |= uint64_t{bytes[i] & 0x7Fu} << (7 * i);
    if ((bytes[i] & 0x80) == 0) return i + 1;
  }
  value = 0;
  return 0;
}

void WriteAllBytes(TStream* stream, const uint8_t* bytes, int32_t count) {
  if (count > 0 && stream->WriteBuf(bytes, count) != count) throw EStreamWriteError("Short write of " + std::to_string(count) + " bytes");
}

void WriteVarInt(TStream* stream, uint64_t value) {
  uint8_t buffer[kMaxVarInt64Bytes];
  const int32_t n = EncodeVarInt(value, buffer, sizeof buffer);
  SLM_ASSERT(n > 0, "Varint value out of range: " + std::to_string(value));
  WriteAllBytes(stream, buffer, n);
}

uint32_t ReadVarInt32(TStream* stream) { return static_cast<uint32_t>(ReadVarInt(stream, kMaxVarInt32Bytes)); }

uint64_t ReadVarInt64(TStream* stream) { return ReadVarInt(stream, kMaxVarInt64Bytes); }

}  // namespace slm
