// Test helpers over memory streams: deterministic byte patterns and stream contents.
#pragma once
#include <concepts>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "foundation/text/kvByteString.h"

namespace slm::test {

// A reproducible pseudo-random byte pattern.
inline std::vector<uint8_t> Pattern(size_t n, uint32_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(seed >> 16);
  }
  return v;
}

// The same pattern as text, for file contents.
inline std::string PatternText(size_t n, uint32_t seed = 1) {
  const std::vector<uint8_t> bytes = Pattern(n, seed);
  return std::string(bytes.begin(), bytes.end());
}

// A memory stream holding the bytes, positioned at 0.
inline TRef<TMemoryStream> MemoryOf(const void* bytes, size_t count) {
  auto m = MakeRef<TMemoryStream>();
  if (count > 0) m->WriteBuf(bytes, static_cast<int32_t>(count));
  m->SetPosition(0);
  return m;
}

inline TRef<TMemoryStream> MemoryOf(const std::vector<uint8_t>& bytes) { return MemoryOf(bytes.data(), bytes.size()); }

// The same for bytes held in a string (a template, so that a braced list still means bytes).
template <class S>
  requires std::same_as<S, std::string>
TRef<TMemoryStream> MemoryOf(const S& bytes) {
  return MemoryOf(bytes.data(), bytes.size());
}

// The bytes of a string as a shared byte array.
inline TDynByteArray DynBytesOf(const std::string& s) { return MakeDynByteArray(s.data(), static_cast<int32_t>(s.size())); }

inline std::vector<uint8_t> Content(TMemoryStream* s) {
  return std::vector<uint8_t>(s->Memory(), s->Memory() + s->GetSize());
}

// The whole stream from its start as bytes, then the stream is freed; "<nil>" for no stream.
inline std::string TakeStreamText(TStream* stream) {
  if (stream == nullptr) return "<nil>";
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  if (!bytes.empty()) stream->ReadBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  stream->Free();
  return bytes;
}

}  // namespace slm::test
