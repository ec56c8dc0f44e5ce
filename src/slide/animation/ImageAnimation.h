// Sprite-sheet animation of image objects: one picture divided into a grid of equal cells shown
// one after the other, each for its own time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/geometry/kvFloatGeometry.h"

namespace slm {

// Frame counts and grid sides come from documents: more frames than this are not a sprite sheet
// anyone shows.
constexpr int32_t kMaxAnimationFrames = 1 << 20;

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
// A grid side below 1 becomes 1, one beyond kMaxAnimationFrames becomes that.
void CapAnimationGrid(TImageAnimationParams& params);
// Columns x rows, at most kMaxAnimationFrames; sides below 1 count as 1.
int32_t AnimationCellCount(const TImageAnimationParams& params);
// The frame shown t ms after the animation began: each of the first min(FrameCount, cells,
// intervals) frames shows for its interval (at least 1 ms), a time on a frame's end still showing
// it; the passes repeat, and after RepeatCount passes (0: endless) the last frame stays. Worked out
// from the pass the time falls in, however long the show has run.
int32_t SpriteFrameAt(const TImageAnimationParams& params, double t);
// The cell of (row, column) in pixels; columns or rows below 1 count as 1.
void FrameRect(int32_t imageWidth, int32_t imageHeight, int32_t columns, int32_t rows, int32_t row, int32_t column,
               TFloatRect& rect);

}  // namespace slm
