// TObjMap: a map from byte-string keys to objects in one array. Element 0 is a header whose head
// field counts the items; elements 1..n are the items in the order added; the head field of
// element b + 1 starts the chain of bucket b. The array starts at 33 elements (32 items, 32
// buckets) and grows to 2 x length - 1 when full, rebuilding every chain in item order. The bucket
// of a key is its case-insensitive hash AND (length - 2). Items are never removed; a key added
// twice is found as its newest item. The map holds no references.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/text/kvByteString.h"

namespace slm {

class TRefObject;

struct TObjMapItem {
  TByteString Key;
  TRefObject* Object = nullptr;
  int32_t Next = 0;  // the next item of the chain, 0 ends it
  int32_t Head = 0;  // element b + 1: the first item of bucket b, 0 when empty; element 0: the count
};

struct TObjMap {
  std::vector<TObjMapItem> Items;

  void Clear() { Items.clear(); }
  int32_t Count() const { return Items.empty() ? 0 : Items[0].Head; }
  void Add(const TByteString& key, TRefObject* object);
  // The newest item of the key (exact bytes, or ignoring case); null when absent.
  TRefObject* Find(const TByteString& key, bool ignoreCase = false) const;

 private:
  void Grow();
  void Link(int32_t index);
};

}  // namespace slm
