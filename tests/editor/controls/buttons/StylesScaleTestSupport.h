// The default styles at another screen scale for the length of a scope: controls made meanwhile
// lay themselves out as on a screen of that many dots per inch.
#pragma once

#include "toolkit/frames/kvDrawFrames.h"

namespace slm::test {

class StylesScaleScope {
 public:
  explicit StylesScaleScope(double scale) : mX(GlobalDefaultStyles()->ScaleX), mY(GlobalDefaultStyles()->ScaleY) {
    GlobalDefaultStyles()->ScaleX = scale;
    GlobalDefaultStyles()->ScaleY = scale;
  }
  ~StylesScaleScope() {
    GlobalDefaultStyles()->ScaleX = mX;
    GlobalDefaultStyles()->ScaleY = mY;
  }
  StylesScaleScope(const StylesScaleScope&) = delete;
  StylesScaleScope& operator=(const StylesScaleScope&) = delete;

 private:
  double mX, mY;
};

}  // namespace slm::test
