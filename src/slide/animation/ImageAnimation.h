// Sprite-sheet animation of image objects: one picture divided into a grid of equal cells shown
// one after the other, each for its own time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

struct TImageAnimationParams {
  uint8_t Enabled = 0;        // "AnimEnable"
  int32_t Columns = 1;        // "AnimColumns"
  int32_t Rows = 1;           // "AnimRows"
  int32_t FrameCount = 1;     // "AnimCount"
  std::vector<int32_t> Intervals;  // ms per frame ("AnimInterval")
  int32_t RepeatCount = 0;    // "AnimRepCount"
  double Offset = 0;          // "AnimOffset"
};

// Exactly FrameCount intervals from a comma list: no field gives 100 each; fields that are no
// number read 0, and an interval below 1 becomes 100; frames beyond the fields repeat the last.
// A negative frame count gives none.
void ParseFrameIntervals(const std::u16string& text, TImageAnimationParams& params);
bool SameAnimationParams(const TImageAnimationParams& a, const TImageAnimationParams& b);
// The cell of (row, column) in pixels; columns or rows below 1 count as 1.
void FrameRect(int32_t imageWidth, int32_t imageHeight, int32_t columns, int32_t rows, int32_t row, int32_t column,
               TFloatRect& rect);

}  // namespace slm
