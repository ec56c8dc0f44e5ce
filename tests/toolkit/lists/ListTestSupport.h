// Helpers of the list and tree tests: stand-in expander arrows of the vector arrows' sizes (the
// common icons draw the real ones) and a fixture that installs them.
#pragma once
#include <cmath>
#include <map>
#include <tuple>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/lists/kvFrameTree2.h"

namespace slm::test {

// a = round(5 s) x 2 - 1, b = round(a x 13 / 20); expanded a wide and b high, collapsed b x a;
// a filled triangle pointing down (expanded) or right (collapsed), red when hot. Cached for the
// whole test program; each call hands out a reference of its own.
inline TImage* StandInExpandArrow(bool expanded, bool hot, double scale) {
  // Never destroyed, so the images stay reachable to the end.
  static auto* cache = new std::map<std::tuple<bool, bool, double>, TImage*>;
  TImage*& image = (*cache)[{expanded, hot, scale}];
  if (!image) {
    const int32_t a = static_cast<int32_t>(std::nearbyint(5 * scale)) * 2 - 1;
    const int32_t b = static_cast<int32_t>(std::nearbyint(a * 13.0 / 20));
    const int32_t w = expanded ? a : b, h = expanded ? b : a;
    auto* bitmap = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
    bitmap->FillRect(TRect{0, 0, w, h}, 0);
    const TArgbColor colour = hot ? 0xFFD02020u : 0xFF404040u;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Inside the triangle: within the narrowing band from the base toward the tip.
        const bool inside = expanded ? std::abs(2 * x - (w - 1)) <= (w - 1) * (h - y) / h
                                     : std::abs(2 * y - (h - 1)) <= (h - 1) * (w - x) / w;
        if (inside) bitmap->Row32(y)[x] = colour;
      }
    image = ImageFromBitmap(bitmap, true, u"");
  }
  image->AddRef();
  return image;
}

// The themed controls with the stand-in arrows; the previous arrow hook and scale put back.
class TreesTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    mPreviousArrow = ExpandArrowImageHook;
    ExpandArrowImageHook = &StandInExpandArrow;
  }
  void TearDown() override {
    ExpandArrowImageHook = mPreviousArrow;
    Styles()->ScaleX = 1;
    ControlsTest::TearDown();
  }

 private:
  TExpandArrowImageHook mPreviousArrow = nullptr;
};

}  // namespace slm::test
