/*
 * Checks a string hash and the hash table built on it. The hash is compared with fixed reference
 * values, in its byte, wide and modulo forms. The table is then driven through growth, deletion
 * and slot reuse, with its public fields read directly, because one array serves both as the
 * bucket heads and as the item storage. ExpectConsistent walks that array after groups of changes
 * and ties the two halves together: it recomputes hashes with the function the first tests check.
 * The final test compares a long random run with a std::map.
 */
#include "foundation/core/kvHashUtils.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace slm {
namespace {

// Expected values from an independent Python implementation of the System V ABI formulation
// (h = (h << 4) + c; g = h & 0xF0000000; if g: h ^= g >> 24; h &= ~g).
struct ElfHashCase {
  // Built with an explicit length so that zero bytes survive; "\x00\x00\x01" taken as a C string
  // would be empty.
  std::string text;
  uint32_t hash;
};
// By hand, "ab" gives (0x61 << 4) + 0x62 = 0x672. The entries with bytes of 0x80 and above need
// each byte added as unsigned: a sign-extended 0x80 would be added as -128. The long entries push
// bits into the top four, so they also exercise the folding step that short ones such as "abc" do
// not reach.
const ElfHashCase kElfCases[] = {
    {std::string("", 0), 0x00000000u},
    {std::string("a", 1), 0x00000061u},
    {std::string("ab", 2), 0x00000672u},
    {std::string("abc", 3), 0x00006783u},
    {std::string("printf", 6), 0x077905A6u},
    {std::string("main", 4), 0x000737FEu},
    {std::string("_start", 6), 0x066AA894u},
    {std::string("exit", 4), 0x0006CF04u},
    {std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 26), 0x00482A6Au},
    {std::string("The quick brown fox jumps over the lazy dog", 43), 0x04280C57u},
    {std::string("\xff\xff\xff\xff\xff\xff\xff\xff", 8), 0x000010EFu},
    {std::string("\x80", 1), 0x00000080u},
    {std::string("\x00\x00\x01", 3), 0x00000001u},
    {std::string("Hello, World!", 13), 0x0B25C3C1u},
    {std::string("opt_loop", 8), 0x07A63300u},
    {std::string("sav_autorecovery", 16), 0x0E2D82D9u},
    {std::string("\xc3\xa9t\xc3\xa9", 5), 0x00CE10D9u},
    {std::string(100, 'x'), 0x0007FFF8u},
};

TEST(ElfHash, MatchesReferenceTable) {
  for (const ElfHashCase& c : kElfCases) EXPECT_EQ(ElfHash(c.text), c.hash) << c.text;
}

TEST(ElfHash, WideFormHashesTheLowByteOfEachUnit) {
  for (const ElfHashCase& c : kElfCases) {
    std::u16string wide;
    // Going through uint8_t keeps a char such as 0x80 from being sign-extended to 0xFF80, so the
    // first check really runs with zero high bytes and only the second one sets them.
    for (char ch : c.text) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(ch)));
    EXPECT_EQ(ElfHashW(wide), c.hash) << c.text;
    // High bytes are ignored.
    for (char16_t& u : wide) u = static_cast<char16_t>(u | 0xAB00);
    EXPECT_EQ(ElfHashW(wide), c.hash) << c.text;
  }
  EXPECT_EQ(ElfHashW(u"\u0161"), 0x61u);  // low byte 'a'
}

// The folding clears the top four bits at every step, so a hash is below 0x10000000. A modulus of
// 0x80000000 must therefore return the hash unchanged, which also shows that the modulus is
// treated as unsigned.
TEST(ElfHash, ModuloTable) {
  struct Case {
    std::u16string text;
    uint32_t n;
    uint32_t expected;
  };
  const Case cases[] = {
      {u"printf", 251, 0x077905A6u % 251}, {u"printf", 1, 0}, {u"printf", 0x80000000u, 0x077905A6u},
      {u"a", 7, 97 % 7}, {u"", 13, 0}, {u"printf", 0, 0},  // no modulus: 0, not a division fault
  };
  for (const Case& c : cases) EXPECT_EQ(ElfHashModW(c.text, c.n), c.expected) << c.n;
}

// --- TIntHashList -----------------------------------------------------------------------------

// Every live item is reachable from its bucket exactly once, deleted slots only from the free list.
void ExpectConsistent(const TIntHashList& h) {
  ASSERT_EQ(static_cast<int32_t>(h.Items.size()), h.BucketCount);
  ASSERT_LE(h.Count, h.BucketCount);
  // One tally per used slot: a visit from a bucket adds 1 and a visit from the free list adds 10.
  // A lost slot ends at 0, one linked twice at 2 or 20, and one that is both live and free at 11.
  std::vector<int> seen(static_cast<size_t>(h.Count), 0);
  for (int32_t b = 0; b < h.BucketCount; ++b) {
    for (int32_t i = h.Items[static_cast<size_t>(b)].Head - 1, steps = 0; i >= 0; i = h.Items[static_cast<size_t>(i)].Next) {
      ASSERT_LT(i, h.Count);
      // The step limit turns a chain that loops back on itself into a failure instead of an
      // endless walk.
      ASSERT_LE(++steps, h.Count);
      const TIntHashItem& item = h.Items[static_cast<size_t>(i)];
      ASSERT_EQ(static_cast<uint32_t>(item.Hash), ElfHash(item.Key));
      // Masking with BucketCount - 1 picks the bucket only because the count is a power of two;
      // with 16 buckets, hash 0x672 belongs in bucket 2.
      ASSERT_EQ(static_cast<uint32_t>(item.Hash) & static_cast<uint32_t>(h.BucketCount - 1), static_cast<uint32_t>(b));
      ++seen[static_cast<size_t>(i)];
    }
  }
  for (int32_t i = h.FreeList - 1, steps = 0; i >= 0; i = h.Items[static_cast<size_t>(i)].Next) {
    ASSERT_LT(i, h.Count);
    ASSERT_LE(++steps, h.Count);
    // An empty key together with hash 1 marks a deleted slot. No live item can look like that,
    // since the empty key hashes to 0.
    EXPECT_TRUE(h.Items[static_cast<size_t>(i)].Key.empty());
    EXPECT_EQ(h.Items[static_cast<size_t>(i)].Hash, 1);
    seen[static_cast<size_t>(i)] += 10;
  }
  for (int32_t i = 0; i < h.Count; ++i) {
    int s = seen[static_cast<size_t>(i)];
    EXPECT_TRUE(s == 1 || s == 10) << "slot " << i << " seen " << s;
  }
}

TEST(IntHashList, GrowsTo16WithFirstKeyAnd32WithSeventeenth) {
  TIntHashList h;
  h.Init();
  EXPECT_EQ(h.GetValue("none", -5), -5);  // no buckets yet
  EXPECT_FALSE(h.Delete("none"));
  for (int i = 0; i < 17; ++i) {
    h.SetValue("key" + std::to_string(i), i * 10);
    // The table grows only when a new key finds every slot used: key 16 still fits in 16, key 17
    // doubles it to 32.
    EXPECT_EQ(h.BucketCount, i < 16 ? 16 : 32) << "after key " << i + 1;
    EXPECT_EQ(h.Count, i + 1);
  }
  EXPECT_EQ(h.Items.size(), 32u);
  // Growing changes the mask and so the bucket of many keys; reading all of them back shows that
  // the chains were rebuilt.
  for (int i = 0; i < 17; ++i) EXPECT_EQ(h.GetValue("key" + std::to_string(i), -1), i * 10);
  ExpectConsistent(h);
  // Sixteen more keys make 33, one over 32, which forces the next doubling.
  for (int i = 17; i < 33; ++i) h.SetValue("key" + std::to_string(i), i);
  EXPECT_EQ(h.BucketCount, 64);
  ExpectConsistent(h);
  h.Clear();
  EXPECT_TRUE(h.Items.empty());
  EXPECT_EQ(h.BucketCount, 0);
  EXPECT_EQ(h.Count, 0);
  EXPECT_EQ(h.FreeList, 0);
  // With zero buckets there is no valid mask or head to read, so a lookup after Clear has to
  // answer the default before it touches Items.
  EXPECT_EQ(h.GetValue("key1", -1), -1);
}

TEST(IntHashList, KeysAreExactBytes) {
  // Used without Init, so a default-constructed list must already be a valid empty one.
  TIntHashList h;
  h.SetValue("Key", 1);
  h.SetValue("key", 2);
  h.SetValue("KEY", 3);
  h.SetValue(std::string("k\0y", 3), 4);
  h.SetValue("", 5);  // an empty key is a live key (hash 0), not a deleted slot
  EXPECT_EQ(h.Count, 5);
  EXPECT_EQ(h.GetValue("Key", 0), 1);
  EXPECT_EQ(h.GetValue("key", 0), 2);
  EXPECT_EQ(h.GetValue("KEY", 0), 3);
  EXPECT_EQ(h.GetValue(std::string("k\0y", 3), 0), 4);
  // "k" is a prefix of the stored "k\0y"; finding it would mean that keys are compared only up to
  // the first zero byte.
  EXPECT_EQ(h.GetValue("k", 0), 0);
  EXPECT_EQ(h.GetValue("", 0), 5);
  EXPECT_EQ(h.GetValue("kEy", -1), -1);
  EXPECT_TRUE(h.Delete(""));
  EXPECT_EQ(h.GetValue("", -1), -1);
  // The freed slot still has an empty key, so this would wrongly succeed if a deleted slot could
  // be matched by key alone.
  EXPECT_FALSE(h.Delete(""));
  ExpectConsistent(h);
}

TEST(IntHashList, ExchangeAndSetValue) {
  TIntHashList h;
  EXPECT_EQ(h.Exchange("a", 1, -1), -1);  // new key: the default
  EXPECT_EQ(h.Exchange("a", 2, -1), 1);
  h.SetValue("a", 3);
  EXPECT_EQ(h.Count, 1);
  EXPECT_EQ(h.GetValue("a", 0), 3);
}

TEST(IntHashList, DeletedSlotsAreReusedLastDeletedFirst) {
  TIntHashList h;
  for (int i = 0; i < 6; ++i) h.SetValue("k" + std::to_string(i), i);
  int32_t slot1 = h.IndexOf("k1");
  int32_t slot4 = h.IndexOf("k4");
  EXPECT_TRUE(h.Delete("k1"));
  EXPECT_TRUE(h.Delete("k4"));
  EXPECT_FALSE(h.Delete("k4"));
  EXPECT_EQ(h.Count, 6);  // deleted slots still count
  // The free list is a stack whose top is stored as index + 1. The slot of k4 was freed last, so
  // it is on top and the slot of k1 lies beneath it.
  EXPECT_EQ(h.FreeList, slot4 + 1);
  EXPECT_EQ(h.Items[static_cast<size_t>(slot4)].Hash, 1);
  EXPECT_TRUE(h.Items[static_cast<size_t>(slot4)].Key.empty());
  ExpectConsistent(h);

  h.SetValue("new1", 100);
  EXPECT_EQ(h.IndexOf("new1"), slot4);
  EXPECT_EQ(h.Count, 6);
  h.SetValue("new2", 200);
  EXPECT_EQ(h.IndexOf("new2"), slot1);
  EXPECT_EQ(h.Count, 6);
  EXPECT_EQ(h.FreeList, 0);
  // The free list is now empty, so the new key takes the slot at Count, index 6, and Count rises
  // again.
  h.SetValue("new3", 300);
  EXPECT_EQ(h.IndexOf("new3"), 6);
  EXPECT_EQ(h.Count, 7);
  for (int i : {0, 2, 3, 5}) EXPECT_EQ(h.GetValue("k" + std::to_string(i), -1), i);
  EXPECT_EQ(h.GetValue("k1", -1), -1);
  ExpectConsistent(h);
}

TEST(IntHashList, DeleteIndexRefusesOutOfRangeAndDeletedSlots) {
  TIntHashList h;
  EXPECT_FALSE(h.DeleteIndex(0));
  h.SetValue("a", 1);
  h.SetValue("b", 2);
  // With two items, 2 is the first unused slot, 15 the last allocated one and 16 the first outside
  // the array. The limit is Count, not the size of Items.
  for (int32_t bad : {-1, 2, 15, 16, 1000}) EXPECT_FALSE(h.DeleteIndex(bad)) << bad;
  EXPECT_TRUE(h.DeleteIndex(0));
  // Accepting a deleted slot would put it on the free list a second time, and two later keys would
  // then share it.
  EXPECT_FALSE(h.DeleteIndex(0));
  EXPECT_EQ(h.GetValue("a", -1), -1);
  EXPECT_EQ(h.GetValue("b", -1), 2);
  ExpectConsistent(h);
}

TEST(IntHashList, CollidingKeysShareABucket) {
  // Keys whose hashes agree in the low four bits land in one bucket of 16; deleting from the
  // middle and the head of the chain keeps the others reachable.
  TIntHashList h;
  std::vector<std::string> same;
  for (int i = 0; same.size() < 5; ++i) {
    std::string k = "c" + std::to_string(i);
    // Selects keys for bucket 3. Five keys stay under the 16 that fit before growth, so no rehash
    // spreads them out again.
    if ((ElfHash(k) & 15u) == 3u) same.push_back(k);
  }
  for (size_t i = 0; i < same.size(); ++i) h.SetValue(same[i], static_cast<int32_t>(i));
  EXPECT_EQ(h.BucketCount, 16);
  // New items go in at the head, so the chain reads 4, 3, 2, 1, 0. The three deletions leave 4, 3,
  // 1, 0, then 3, 1, 0, then 3, 1.
  EXPECT_TRUE(h.Delete(same[2]));  // middle of the chain
  EXPECT_TRUE(h.Delete(same[4]));  // head of the chain (last pushed)
  EXPECT_TRUE(h.Delete(same[0]));  // tail
  EXPECT_EQ(h.GetValue(same[1], -1), 1);
  EXPECT_EQ(h.GetValue(same[3], -1), 3);
  ExpectConsistent(h);
}

TEST(IntHashList, RandomOperationsAgreeWithMap) {
  std::mt19937 rng(3);
  TIntHashList h;
  std::map<std::string, int32_t> model;
  for (int step = 0; step < 20000; ++step) {
    // Only 300 different keys over 20000 steps, so that exchanges and deletions often hit a key
    // that is present. The fixed seed makes a failure repeatable.
    std::string key = "k" + std::to_string(rng() % 300);
    int32_t value = static_cast<int32_t>(rng() % 100000);
    switch (rng() % 4) {
      case 0:
      case 1: {
        auto it = model.find(key);
        // Values lie in 0..99999, so -1 cannot be confused with a stored value.
        int32_t expected = it == model.end() ? -1 : it->second;
        ASSERT_EQ(h.Exchange(key, value, -1), expected);
        model[key] = value;
        break;
      }
      case 2:
        ASSERT_EQ(h.Delete(key), model.erase(key) == 1);
        break;
      default:
        // The count test comes first because model[key] would insert a missing key and spoil the
        // model.
        ASSERT_EQ(h.GetValue(key, -1), model.count(key) ? model[key] : -1);
    }
    if (step % 1000 == 0) ExpectConsistent(h);
  }
  // Count never exceeds the largest number of keys alive at once, thanks to slot reuse.
  EXPECT_LE(h.Count, 300);
  for (const auto& [key, value] : model) EXPECT_EQ(h.GetValue(key, -1), value);
  ExpectConsistent(h);
}

}  // namespace
}  // namespace slm
