/*
 * Reads the frame durations of a sprite sheet, limits its grid, and finds which frame a moment
 * shows and where that frame lies in the picture. SpriteFrameAt works directly from the time and
 * keeps no state between calls. Limits are applied again where values are used, so the functions
 * also cope with parameters that never went through CapAnimationGrid.
 */
#include "slide/animation/ImageAnimation.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/kvByteStringLists.h"

namespace slm {

namespace {

int32_t Interval(const TImageAnimationParams& params, int32_t i) {
  // The minimum of 1 keeps the cycle length above zero, which SpriteFrameAt divides by.
  return std::max(1, params.Intervals[static_cast<size_t>(i)]);
}

}  // namespace

void ParseFrameIntervals(const std::u16string& text, TImageAnimationParams& params) {
  const int32_t count = std::clamp(params.FrameCount, 0, kMaxAnimationFrames);
  params.Intervals.assign(static_cast<size_t>(count), 100);
  TCommaList fields;
  fields.SplitWide(text, ',');
  const int32_t n = std::min(fields.Count(), count);
  if (n == 0) return;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t v = fields.GetInt(i, 0);
    params.Intervals[static_cast<size_t>(i)] = v < 1 ? 100 : v;
  }
  // For four frames, "50,0" gives 50, 100, 100, 100: the zero is replaced first and the
  // replacement is what repeats.
  for (int32_t i = n; i < count; ++i) params.Intervals[static_cast<size_t>(i)] = params.Intervals[static_cast<size_t>(n - 1)];
}

bool SameAnimationParams(const TImageAnimationParams& a, const TImageAnimationParams& b) {
  return a.Enabled == b.Enabled && a.Columns == b.Columns && a.Rows == b.Rows && a.FrameCount == b.FrameCount &&
         a.RepeatCount == b.RepeatCount && a.Offset == b.Offset && a.Intervals == b.Intervals;
}

void CapAnimationGrid(TImageAnimationParams& params) {
  params.Columns = std::clamp(params.Columns, 1, kMaxAnimationFrames);
  params.Rows = std::clamp(params.Rows, 1, kMaxAnimationFrames);
}

int32_t AnimationCellCount(const TImageAnimationParams& params) {
  // The product needs 64 bits, since two sides at the limit give 2^40.
  const int64_t cells = int64_t(std::clamp(params.Columns, 1, kMaxAnimationFrames)) *
                        std::clamp(params.Rows, 1, kMaxAnimationFrames);
  return static_cast<int32_t>(std::min<int64_t>(cells, kMaxAnimationFrames));
}

int32_t SpriteFrameAt(const TImageAnimationParams& params, double t) {
  const int32_t n = static_cast<int32_t>(std::min<int64_t>(
      {int64_t(params.FrameCount), int64_t(AnimationCellCount(params)), int64_t(params.Intervals.size())}));
  if (n <= 0 || !(t > 0)) return 0;
  // Sums of whole milliseconds stay exact in a double, so every comparison below is the one a walk
  // summing the intervals from the start would make.
  double cycle = 0;
  for (int32_t i = 0; i < n; ++i) cycle += Interval(params, i);
  // The pass p with p * cycle < t <= (p + 1) * cycle.
  double pass = std::floor(t / cycle);
  // With intervals 100 and 200, t = 300 divides to pass 1 but still belongs to pass 0 and shows
  // frame 1; t = 301 starts pass 1 with frame 0. The two corrections also absorb rounding in the
  // division.
  if (pass > 0 && pass * cycle >= t) pass -= 1;
  if ((pass + 1) * cycle < t) pass += 1;
  if (params.RepeatCount > 0 && pass >= params.RepeatCount) return n - 1;
  double end = pass * cycle;
  for (int32_t i = 0; i < n; ++i) {
    end += Interval(params, i);
    if (end >= t) return i;
  }
  return n - 1;
}

void FrameRect(int32_t imageWidth, int32_t imageHeight, int32_t columns, int32_t rows, int32_t row, int32_t column,
               TFloatRect& rect) {
  const double cw = static_cast<double>(imageWidth) / std::max(columns, 1);
  const double ch = static_cast<double>(imageHeight) / std::max(rows, 1);
  // Right and bottom edges use the same product as the next cell's left and top, so cells join
  // exactly: 100 pixels in 3 columns meet at about 33.33.
  rect = TFloatRect{static_cast<float>(cw * column), static_cast<float>(ch * row), static_cast<float>(cw * (column + 1)),
                    static_cast<float>(ch * (row + 1))};
}

}  // namespace slm
