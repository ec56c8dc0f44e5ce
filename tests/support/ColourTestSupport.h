// Colour comparison shared by the picture and rendering tests, which may meet in one unity batch.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace slm::test {

// The largest difference of any channel between two colours.
inline int ChannelDistance(uint32_t a, uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8)
    worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
  return worst;
}

}  // namespace slm::test
