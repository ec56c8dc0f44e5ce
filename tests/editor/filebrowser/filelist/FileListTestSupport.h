// Helpers of the file list's tests.
#pragma once
#include <cstdint>
#include <map>

#include "foundation/app/kvEvents.h"

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"

namespace slm::test {

// A square icon of one colour.
inline TImage* PlainIcon(int32_t size, TArgbColor colour) {
  auto* bitmap = New<TDirectBitmap>(size, size, FormatA8R8G8B8);
  bitmap->FillRect(TRect{0, 0, size, size}, colour);
  return ImageFromBitmap(bitmap, true, u"");
}

// Counts the events a control raises, by code.
class TEventCounter : public TEventHandler {
 public:
  void HandleEvent(TObject*, int32_t code, void*) override { ++Counts[code]; }
  std::map<int32_t, int> Counts;

 protected:
  ~TEventCounter() override = default;
};

}  // namespace slm::test
