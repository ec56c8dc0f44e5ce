// The colour dialog's recent colours, most recent first, kept with the program settings (section
// "ColorCache", keys "Count" and "Color" + index, through the settings bridge). Without a
// program's bridge they live for the run only. Main thread only.
#pragma once
#include <cstdint>

#include "document/options/kvIniBridge.h"

namespace slm {

class TColorCache {
 public:
  // Additions grow the cache up to this many colours; SetCount may set any count.
  static constexpr int32_t kAddLimit = 16;

  int32_t Count();
  // Entry i (ARGB), 0 outside the cache.
  uint32_t Color(int32_t index);
  // The colour goes to the front; an equal colour (all 32 bits) already held moves there instead.
  // With kAddLimit or more colours held the last is dropped. True when the colour was new.
  bool AddColor(uint32_t color);
  // Entries beyond n are cleared, entries added to reach n are 0; a negative n counts as 0.
  void SetCount(int32_t n);

 private:
  TIniBridge& Open();
  void Close(TIniBridge& bridge);

  TIniBridgeColor mOwn;  // the store while no program's bridge exists
};

// The process's cache, made on first use.
TColorCache* GetColorCache();

}  // namespace slm
