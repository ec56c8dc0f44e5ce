/*
 * Rounds up to a power of two by bit smearing, and packs a bit set into bytes whose unused bits
 * stay zero through every resize.
 */
#include "foundation/core/kvBitUtils.h"

namespace slm {

uint32_t NextPowerOfTwo(uint32_t n) {
  // Smears the highest set bit of n - 1 downwards; 0 and values above 2^31 wrap round to 0.
  n -= 1;
  // For 5 the value runs 4, 6, 7, and the final addition gives 8.
  n |= n >> 1;
  n |= n >> 2;
  n |= n >> 4;
  n |= n >> 8;
  n |= n >> 16;
  return n + 1;
}

void TBitSet::SetSize(int32_t n) {
  if (n < 0 || n == mCount) return;
  if (n < mCount) {
    // Cut-off bits are cleared so that growing again shows zeros: from 20 to 10, bits 10 to 15 go
    // singly, then byte 2 whole. SetBit needs the old mCount here.
    int32_t boundary = static_cast<int32_t>((static_cast<int64_t>(n) + 7) / 8 * 8);
    for (int32_t i = n; i < boundary && i < mCount; ++i) SetBit(i, false);
    for (size_t b = static_cast<size_t>(boundary / 8); b < mBits.size(); ++b) mBits[b] = 0;
  } else {
    mBits.resize(static_cast<size_t>((n - 1) / 8 + 1));
  }
  mCount = n;
}

bool TBitSet::GetBit(int32_t i) const {
  if (i < 0 || i >= mCount) return false;
  return (mBits[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
}

void TBitSet::SetBit(int32_t i, bool value) {
  if (i < 0 || i >= mCount) return;
  uint8_t mask = static_cast<uint8_t>(1u << (i % 8));
  uint8_t& byte = mBits[static_cast<size_t>(i / 8)];
  if (value) byte |= mask;
  else byte &= static_cast<uint8_t>(~mask);
}

}  // namespace slm
