// What the file list's X11 tests read off the screen.
#pragma once
#include <cstdint>

#include "toolkit/PictureTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::test {

// Dark pixels (text) within a control's rectangle on the screen; 0 for nil.
inline int32_t DarkPixels(TFrameControl* c) {
  if (!c) return 0;
  const Picture shot = ScreenPicture(ScreenRectOf(c));
  int32_t dark = 0;
  for (uint32_t px : shot.Pixels) dark += ((px >> 16) & 255) < 128 && ((px >> 8) & 255) < 128 && (px & 255) < 128;
  return dark;
}

}  // namespace slm::test
