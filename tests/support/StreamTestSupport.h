// Test helpers over memory streams: deterministic byte patterns and stream contents.
#pragma once
#include <cstdint>
#include <vector>

#include "kvStream.h"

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

// A memory stream holding the bytes, positioned at 0.
inline TRef<TMemoryStream> MemoryOf(const std::vector<uint8_t>& bytes) {
  auto m = MakeRef<TMemoryStream>();
  if (!bytes.empty()) m->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  m->SetPosition(0);
  return m;
}

inline std::vector<uint8_t> Content(TMemoryStream* s) {
  return std::vector<uint8_t>(s->Memory(), s->Memory() + s->GetSize());
}

}  // namespace slm::test
