/*
 * Checks rounding up to a power of two and the storage of TBitSet. The bit tests compare the raw
 * bytes as well as GetBit, because bits past the count must be zero in storage: growing the set
 * again would otherwise bring old bits back.
 */
#include "foundation/core/kvBitUtils.h"

#include <gtest/gtest.h>

#include <vector>

namespace slm {
namespace {

TEST(NextPowerOfTwo, Table) {
  struct Case {
    uint32_t n, expected;
  };
  // An exact power stays as it is and 0 stays 0. Above 0x80000000 the next power would need a 33rd
  // bit, so the result is 0.
  const Case cases[] = {
      {0, 0},           {1, 1},           {2, 2},          {3, 4},          {17, 32},
      {32, 32},         {33, 64},         {1000, 1024},    {0x40000001u, 0x80000000u},
      {0x7FFFFFFFu, 0x80000000u},         {0x80000000u, 0x80000000u},
      {0x80000001u, 0}, {0xFFFFFFFFu, 0},  // no 32-bit answer
  };
  for (const Case& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

std::vector<bool> BitsOf(const TBitSet& set, int32_t upTo) {
  std::vector<bool> out;
  for (int32_t i = 0; i < upTo; ++i) out.push_back(set.GetBit(i));
  return out;
}

TEST(BitSet, LayoutIsLeastSignificantBitFirst) {
  auto set = MakeRef<TBitSet>();
  set->SetSize(20);
  EXPECT_EQ(set->Bits().size(), 3u);
  set->SetBit(0, true);
  set->SetBit(9, true);
  set->SetBit(15, true);
  set->SetBit(19, true);
  // Bit i is in byte i / 8 under the mask 1 << (i % 8). Bits 9 and 15 give 0x02 and 0x80 in byte
  // 1, together 0x82; bit 19 gives 0x08 in byte 2.
  EXPECT_EQ(set->Bits(), (std::vector<uint8_t>{0x01, 0x82, 0x08}));
  set->SetBit(9, false);
  EXPECT_FALSE(set->GetBit(9));
  EXPECT_EQ(set->Bits()[1], 0x80);
}

TEST(BitSet, OutsideTheSetIsIgnoredOrFalse) {
  auto set = MakeRef<TBitSet>();
  EXPECT_FALSE(set->GetBit(0));
  set->SetBit(0, true);  // empty set: nothing to set
  EXPECT_TRUE(set->Bits().empty());
  set->SetSize(10);
  // 10 and 15 lie in the second byte but past the count, so the limit has to be the count and not
  // the number of bytes.
  for (int32_t i : {-1, 10, 15, 16, INT32_MAX, INT32_MIN}) {
    set->SetBit(i, true);
    EXPECT_FALSE(set->GetBit(i)) << i;
  }
  EXPECT_EQ(set->Bits(), (std::vector<uint8_t>{0, 0}));  // bits 10..15 of the last byte stay 0
  set->SetSize(-1);
  // A negative size is ignored.
  EXPECT_EQ(set->Count(), 10);
}

TEST(BitSet, ShrinkClearsAndGrowBackReadsFalse) {
  auto set = MakeRef<TBitSet>();
  set->SetSize(20);
  for (int32_t i = 0; i < 20; ++i) set->SetBit(i, true);
  set->SetSize(5);
  EXPECT_EQ(set->Count(), 5);
  EXPECT_EQ(set->Bits(), (std::vector<uint8_t>{0x1F, 0, 0}));  // keeps its length, tail cleared
  EXPECT_FALSE(set->GetBit(5));
  set->SetSize(20);
  std::vector<bool> expected(20, false);
  for (int i = 0; i < 5; ++i) expected[static_cast<size_t>(i)] = true;
  // Bits 5 to 19 were set before the shrink and must not reappear.
  EXPECT_EQ(BitsOf(*set, 20), expected);

  // Growing sets the array to (n - 1) div 8 + 1 bytes, also after a shrink left it longer.
  set->SetSize(100);
  EXPECT_EQ(set->Bits().size(), 13u);
  set->SetBit(99, true);
  set->SetSize(0);
  EXPECT_EQ(set->Bits(), std::vector<uint8_t>(13, 0));
  set->SetSize(9);
  // From 0 to 9 is a growth, so the array is cut from 13 bytes to (9 - 1) / 8 + 1 = 2.
  EXPECT_EQ(set->Bits(), (std::vector<uint8_t>{0, 0}));
  EXPECT_EQ(BitsOf(*set, 9), std::vector<bool>(9, false));
}

TEST(BitSet, ShrinkWithinTheLastByte) {
  struct Case {
    int32_t from, to;
    std::vector<uint8_t> bytes;
  };
  // From 16 to 9, bit 8 is the only one kept in the second byte, hence 0x01; from 16 to 8 that
  // whole byte is cleared and the first is untouched.
  const Case cases[] = {
      {16, 8, {0xFF, 0x00}}, {16, 9, {0xFF, 0x01}}, {16, 15, {0xFF, 0x7F}},
      {8, 3, {0x07}},        {16, 0, {0x00, 0x00}}, {16, 16, {0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    auto set = MakeRef<TBitSet>();
    set->SetSize(c.from);
    for (int32_t i = 0; i < c.from; ++i) set->SetBit(i, true);
    set->SetSize(c.to);
    EXPECT_EQ(set->Bits(), c.bytes) << c.from << "->" << c.to;
    EXPECT_EQ(set->Count(), c.to);
  }
}

}  // namespace
}  // namespace slm
