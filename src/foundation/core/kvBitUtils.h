// TBitSet, a resizable set of bits, and NextPowerOfTwo.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/core/SysObj2.h"

namespace slm {

// The smallest power of two not below n for n from 1 to 2^31; 0 for 0 and for larger n.
uint32_t NextPowerOfTwo(uint32_t n);

// Bit i is bit (i mod 8), least significant first, of byte i div 8; bits at or beyond Count are 0.
class TBitSet : public TRefObject {
 public:
  int32_t Count() const { return mCount; }
  // The byte array: at least (Count + 7) div 8 bytes; shrinking keeps its length.
  const std::vector<uint8_t>& Bits() const { return mBits; }
  // Negative sizes are ignored.
  void SetSize(int32_t n);
  // False outside 0..Count-1.
  bool GetBit(int32_t i) const;
  // Ignored outside 0..Count-1.
  void SetBit(int32_t i, bool value);

 protected:
  ~TBitSet() override = default;

 private:
  int32_t mCount = 0;
  std::vector<uint8_t> mBits;
};

}  // namespace slm
