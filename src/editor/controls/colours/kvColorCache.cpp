/*
 * Keeps a most-recent-first list of colours as numbered integer entries in a settings section.
 * Each operation opens the store, reads the count, touches the entries it needs and closes the
 * store again, so the store alone holds the list.
 */
#include "editor/controls/colours/kvColorCache.h"

#include <string>
#include <vector>

namespace slm {

namespace {

constexpr char kSection[] = "ColorCache";

std::string ColorKey(int32_t index) { return "Color" + std::to_string(index); }

}  // namespace

TIniBridge& TColorCache::Open() {
  // Chosen anew on each call: once a program's bridge exists it is used, and colours gathered in
  // mOwn are not carried over.
  TIniBridge& bridge = IniBridge != nullptr ? static_cast<TIniBridge&>(*IniBridge) : mOwn;
  bridge.BeginAccess();
  bridge.Section = kSection;
  return bridge;
}

void TColorCache::Close(TIniBridge& bridge) { bridge.EndAccess(); }

int32_t TColorCache::Count() {
  TIniBridge& bridge = Open();
  const int32_t count = bridge.ReadInteger("Count", 0);
  Close(bridge);
  return count;
}

uint32_t TColorCache::Color(int32_t index) {
  TIniBridge& bridge = Open();
  const int32_t count = bridge.ReadInteger("Count", 0);
  // The count decides, not the key, as keys of a formerly longer list may still be stored.
  const int32_t color = index >= 0 && index < count ? bridge.ReadInteger(ColorKey(index), 0) : 0;
  Close(bridge);
  return static_cast<uint32_t>(color);
}

bool TColorCache::AddColor(uint32_t color) {
  TIniBridge& bridge = Open();
  const int32_t count = bridge.ReadInteger("Count", 0);
  std::vector<int32_t> colors(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) colors[static_cast<size_t>(i)] = bridge.ReadInteger(ColorKey(i), 0);
  const int32_t value = static_cast<int32_t>(color);
  size_t at = 0;
  while (at < colors.size() && colors[at] != value) ++at;
  const bool added = at == colors.size();
  if (added) {
    // A full cache keeps its count and drops its last colour.
    if (count < kAddLimit) colors.push_back(0);
    at = colors.size() - 1;
  }
  // Closes the gap at the colour's old place: adding C to A, B, C gives C, A, B. For a new colour
  // in a full cache the last entry is overwritten.
  for (size_t i = at; i > 0; --i) colors[i] = colors[i - 1];
  colors[0] = value;
  bridge.WriteInteger("Count", static_cast<int32_t>(colors.size()));
  for (size_t i = 0; i < colors.size(); ++i) bridge.WriteInteger(ColorKey(static_cast<int32_t>(i)), colors[i]);
  Close(bridge);
  return added;
}

void TColorCache::SetCount(int32_t n) {
  TIniBridge& bridge = Open();
  const int32_t old = bridge.ReadInteger("Count", 0);
  if (n < 0) n = 0;
  bridge.WriteInteger("Count", n);
  // Entries that come back into reach start at 0.
  for (int32_t i = old; i < n; ++i) bridge.WriteInteger(ColorKey(i), 0);
  Close(bridge);
}

TColorCache* GetColorCache() {
  static TColorCache cache;
  return &cache;
}

}  // namespace slm
