/*
 * Hashes strings with a shift-and-fold step and keeps a chained hash table in one vector, where
 * slot i holds both an item and the head of bucket i. A lookup masks the hash with BucketCount - 1
 * and follows Next links until a key matches. Adding takes a deleted slot first, then the next
 * unused one, and doubles the table when neither exists; growing may move the items, so references
 * into Items are taken afterwards. Head and FreeList store index + 1 with 0 for none, while Next
 * stores a plain index, hence the conversions by one.
 */
#include "foundation/core/kvHashUtils.h"

#include "foundation/core/kxExceptions.h"

namespace slm {

namespace {

constexpr int32_t kDeletedHash = 1;  // a live empty key hashes to 0, so the two never clash
constexpr int32_t kFirstBucketCount = 16;

// The top four bits are folded back in at bits 4 to 7 and then masked off, which bounds the hash.
// For "ab", 0x61 becomes 0x610 + 0x62 = 0x672.
inline uint32_t ElfStep(uint32_t h, uint8_t byte) {
  h = (h << 4) + byte;
  uint32_t top = h & 0xF0000000u;
  if (top != 0) h = (h ^ (top >> 24)) & 0x0FFFFFFFu;
  return h;
}

}  // namespace

uint32_t ElfHash(const std::string& text) {
  uint32_t h = 0;
  for (char c : text) h = ElfStep(h, static_cast<uint8_t>(c));
  return h;
}

uint32_t ElfHashW(const std::u16string& text) {
  uint32_t h = 0;
  // Units that differ only in the high byte hash alike: 0x0141 and 0x0041 both add 0x41.
  for (char16_t c : text) h = ElfStep(h, static_cast<uint8_t>(c & 0xFF));
  return h;
}

uint32_t ElfHashModW(const std::u16string& text, uint32_t n) {
  if (n == 0) return 0;
  return ElfHashW(text) % n;
}

// --- TIntHashList -----------------------------------------------------------------------------

void TIntHashList::Init() { Clear(); }

void TIntHashList::Clear() {
  Items.clear();
  Items.shrink_to_fit();
  BucketCount = 0;
  Count = 0;
  FreeList = 0;
}

bool TIntHashList::IsDeleted(int32_t index) const {
  const TIntHashItem& item = Items[static_cast<size_t>(index)];
  // Both tests are needed: a live key made of the single byte 1 also hashes to 1, but it is not
  // empty.
  return item.Hash == kDeletedHash && item.Key.empty();
}

int32_t TIntHashList::IndexOf(const std::string& key) const {
  if (BucketCount <= 0) return -1;
  uint32_t bucket = ElfHash(key) & static_cast<uint32_t>(BucketCount - 1);
  int32_t index = Items[bucket].Head - 1;
  // Bounded by Count so that a damaged chain cannot loop forever.
  for (int32_t steps = 0; index >= 0 && index < Count && steps <= Count; ++steps) {
    const TIntHashItem& item = Items[static_cast<size_t>(index)];
    if (item.Key == key) return index;
    index = item.Next;
  }
  return -1;
}

int32_t TIntHashList::GetValue(const std::string& key, int32_t defaultValue) const {
  int32_t index = IndexOf(key);
  return index >= 0 ? Items[static_cast<size_t>(index)].Value : defaultValue;
}

void TIntHashList::SetValue(const std::string& key, int32_t value) { Exchange(key, value, 0); }

int32_t TIntHashList::Exchange(const std::string& key, int32_t value, int32_t defaultValue) {
  int32_t index = IndexOf(key);
  if (index >= 0) {
    TIntHashItem& item = Items[static_cast<size_t>(index)];
    int32_t previous = item.Value;
    item.Value = value;
    return previous;
  }
  index = AddItem(key, ElfHash(key));
  Items[static_cast<size_t>(index)].Value = value;
  return defaultValue;
}

// Runs only when no deleted slot is left, so slots 0 to Count - 1 are all live and can be relinked
// without an IsDeleted test. The mask gains a bit, so the chains must be rebuilt: hash 0x672 sits
// in bucket 2 of 16 but in bucket 18 of 32.
void TIntHashList::Grow() {
  SLM_ASSERT(BucketCount < (1 << 30), "TIntHashList: Table is full");
  int32_t buckets = BucketCount == 0 ? kFirstBucketCount : BucketCount * 2;
  Items.resize(static_cast<size_t>(buckets));
  BucketCount = buckets;
  for (TIntHashItem& item : Items) item.Head = 0;
  uint32_t mask = static_cast<uint32_t>(buckets - 1);
  for (int32_t i = 0; i < Count; ++i) {
    TIntHashItem& item = Items[static_cast<size_t>(i)];
    TIntHashItem& bucket = Items[static_cast<uint32_t>(item.Hash) & mask];
    item.Next = bucket.Head - 1;
    bucket.Head = i + 1;
  }
}

int32_t TIntHashList::AddItem(const std::string& key, uint32_t hash) {
  int32_t index;
  if (FreeList > 0) {
    index = FreeList - 1;
    FreeList = Items[static_cast<size_t>(index)].Next + 1;
  } else {
    if (Count >= BucketCount) Grow();
    SLM_ASSERT(Count < BucketCount, "TIntHashList: Table is full");
    index = Count++;
  }
  TIntHashItem& item = Items[static_cast<size_t>(index)];
  item.Key = key;
  item.Hash = static_cast<int32_t>(hash);
  item.Value = 0;
  TIntHashItem& bucket = Items[hash & static_cast<uint32_t>(BucketCount - 1)];
  item.Next = bucket.Head - 1;
  bucket.Head = index + 1;
  return index;
}

bool TIntHashList::Delete(const std::string& key) {
  int32_t index = IndexOf(key);
  return index >= 0 && DeleteIndex(index);
}

bool TIntHashList::DeleteIndex(int32_t index) {
  if (index < 0 || index >= Count || index >= BucketCount || IsDeleted(index)) return false;
  TIntHashItem& item = Items[static_cast<size_t>(index)];
  TIntHashItem& bucket = Items[static_cast<uint32_t>(item.Hash) & static_cast<uint32_t>(BucketCount - 1)];
  // Unlink: find the link that points at the item, either the bucket head or a predecessor.
  if (bucket.Head - 1 == index) {
    bucket.Head = item.Next + 1;
  } else {
    int32_t previous = bucket.Head - 1;
    int32_t steps = 0;
    while (previous >= 0 && previous < Count && steps++ <= Count &&
           Items[static_cast<size_t>(previous)].Next != index)
      previous = Items[static_cast<size_t>(previous)].Next;
    SLM_ASSERT(previous >= 0 && previous < Count && Items[static_cast<size_t>(previous)].Next == index,
               "TIntHashList: Inconsistent hash chain");
    Items[static_cast<size_t>(previous)].Next = item.Next;
  }
  // Count stays as it is, so the indexes of other items remain valid. Head is not touched because
  // it belongs to the bucket with this number, not to the item.
  item.Key.clear();
  item.Hash = kDeletedHash;
  item.Value = 0;
  // Freed slots are reused last in, first out: deleting slot 3 with an empty free list gives Next
  // -1 and FreeList 4, and the next AddItem takes slot 3.
  item.Next = FreeList - 1;
  FreeList = index + 1;
  return true;
}

}  // namespace slm
