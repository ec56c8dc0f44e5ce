/*
 * Turns a direction number into a pair of percent points, and such a pair into a pixel box inside
 * a frame.
 */
#include "engine/overlay/SlmAnchorPlacement.h"

#include <cmath>

namespace slm {
// The default rounding mode rounds halves to even.
void DirectionAnchor(int32_t direction, float distance, TFloatPoint& position, TFloatPoint& anchor) {
  const float x = distance;
  struct TCorner {
    float PX, PY, AX, AY;
  };
  const TCorner corners[] = {{x - 100, x - 100, -100, -100}, {0, x - 100, 0, -100},     {100 - x, x - 100, 100, -100},
                             {100 - x, 0, 100, 0},            {100 - x, 100 - x, 100, 100}, {0, 100 - x, 0, 100},
                             {x - 100, 100 - x, -100, 100},   {x - 100, 0, -100, 0}};
  // The second modulo brings negative directions into 0..127: -1 becomes 127, the centre, and 128
  // becomes 0, top left.
  const int32_t d = ((direction % 128) + 128) % 128;
  if (d < 8) {
    position = TFloatPoint{corners[d].PX, corners[d].PY};
    anchor = TFloatPoint{corners[d].AX, corners[d].AY};
  } else {
    position = TFloatPoint{0, 0};
    anchor = TFloatPoint{0, 0};
  }
}

void PlaceBox(const TFloatPoint& position, const TFloatPoint& anchor, const TRect& frame, int32_t height, int32_t width,
              TRect& box) {
  // With a frame from 0 to 800, width 200 and both X values 100, this gives 800 - 200 = 600, so
  // the box ends at the right edge.
  box.Left = RoundHalfEven((position.X / 100.0 + 1) * (frame.Right - frame.Left) / 2) + frame.Left -
             RoundHalfEven(width * (anchor.X + 100.0) / 200);
  box.Right = box.Left + width;
  box.Top = RoundHalfEven((position.Y / 100.0 + 1) * (frame.Bottom - frame.Top) / 2) + frame.Top -
            RoundHalfEven(height * (anchor.Y + 100.0) / 200);
  box.Bottom = box.Top + height;
}

}  // namespace slm
