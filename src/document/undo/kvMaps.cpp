/*
 * Add fills the next array slot and Link pushes it on the front of its bucket's chain, so Find
 * meets the newest item first. The bucket heads lie in the same array as the items, so a longer
 * array means a new mask and Grow has to relink everything.
 */
#include "document/undo/kvMaps.h"

namespace slm {

namespace {

constexpr int32_t kInitialLength = 33;

}  // namespace

void TObjMap::Link(int32_t index) {
  const auto mask = static_cast<uint32_t>(Items.size() - 2);
  TObjMapItem& head = Items[(Items[index].Key.HashText() & mask) + 1];
  Items[index].Next = head.Head;
  head.Head = index;
}

void TObjMap::Grow() {
  // 33 grows to 65, then 129: a power of two plus one, so length - 2 stays a mask of ones (31, 63,
  // 127).
  const size_t length = Items.empty() ? kInitialLength : 2 * Items.size() - 1;
  Items.resize(length);
  for (TObjMapItem& item : Items) item.Next = 0;
  for (size_t b = 1; b < length; ++b) Items[b].Head = 0;
  // Pushing in item order leaves the newest item of a key first in its chain.
  for (int32_t i = 1; i <= Count(); ++i) Link(i);
}

void TObjMap::Add(const TByteString& key, TRefObject* object) {
  if (Items.empty() || Count() + 1 >= static_cast<int32_t>(Items.size())) Grow();
  const int32_t index = ++Items[0].Head;
  Items[index].Key = key;
  Items[index].Object = object;
  Link(index);
}

TRefObject* TObjMap::Find(const TByteString& key, bool ignoreCase) const {
  if (Count() == 0) return nullptr;
  const auto mask = static_cast<uint32_t>(Items.size() - 2);
  for (int32_t i = Items[(key.HashText() & mask) + 1].Head; i != 0; i = Items[i].Next) {
    const TObjMapItem& item = Items[i];
    if ((ignoreCase ? item.Key.CompareText(key) : item.Key.Compare(key)) == 0) return item.Object;
  }
  return nullptr;
}

}  // namespace slm
