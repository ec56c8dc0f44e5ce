// The ELF string hash and TIntHashList, a value-type table from byte-string keys to integers
// that keeps its bucket heads inside its item array.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace slm {

// The ELF (PJW) hash of the bytes; the result fits in 28 bits.
uint32_t ElfHash(const std::string& text);
// The same over the low byte of each UTF-16 unit.
uint32_t ElfHashW(const std::u16string& text);
// ElfHashW modulo n; 0 when n is 0.
uint32_t ElfHashModW(const std::u16string& text, uint32_t n);

struct TIntHashItem {
  std::string Key;
  int32_t Hash = 0;   // ElfHash of Key; 1 (with an empty Key) marks a deleted slot
  int32_t Value = 0;
  int32_t Next = -1;  // next item of the same bucket, or next deleted slot; -1 ends
  int32_t Head = 0;   // bucket number i (kept in item i): index + 1 of its first item, 0 when empty
};

struct TIntHashList {
  std::vector<TIntHashItem> Items;  // its length is the bucket count: 0 or a power of two >= 16
  int32_t BucketCount = 0;
  int32_t Count = 0;     // slots in use, deleted ones included
  int32_t FreeList = 0;  // index + 1 of the first deleted slot, 0 when none

  void Init();
  void Clear();
  // Index of the item holding the key (exact byte comparison), or -1.
  int32_t IndexOf(const std::string& key) const;
  int32_t GetValue(const std::string& key, int32_t defaultValue) const;
  void SetValue(const std::string& key, int32_t value);
  // Stores the value and returns the previous one, or the default when the key was new.
  int32_t Exchange(const std::string& key, int32_t value, int32_t defaultValue);
  bool Delete(const std::string& key);
  // False for an index out of range or a slot already deleted.
  bool DeleteIndex(int32_t index);

 private:
  int32_t AddItem(const std::string& key, uint32_t hash);
  void Grow();
  bool IsDeleted(int32_t index) const;
};

}  // namespace slm
