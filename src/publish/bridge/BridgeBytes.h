// Little-endian integers in byte buffers: the bridge's shared block, the codec channel's data file,
// compound files and AVI headers all store them so.
#pragma once
#include <cstdint>
#include <cstring>

namespace slm::bridgebytes {

inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline int32_t ReadInt32(const uint8_t* p) { return int32_t(Le32(p)); }
inline void WriteInt32(uint8_t* p, int32_t v) { PutLe32(p, uint32_t(v)); }

}  // namespace slm::bridgebytes
