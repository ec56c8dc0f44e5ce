#include "slide/animation/ImageAnimation.h"

#include <algorithm>

#include "foundation/text/kvByteStringLists.h"

namespace slm {

// Frame counts come from documents: more frames than this are not a sprite sheet anyone shows.
constexpr int32_t kMaxAnimationFrames = 1 << 20;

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
  for (int32_t i = n; i < count; ++i) params.Intervals[static_cast<size_t>(i)] = params.Intervals[static_cast<size_t>(n - 1)];
}

bool SameAnimationParams(const TImageAnimationParams& a, const TImageAnimationParams& b) {
  return a.Enabled == b.Enabled && a.Columns == b.Columns && a.Rows == b.Rows && a.FrameCount == b.FrameCount &&
         a.RepeatCount == b.RepeatCount && a.Offset == b.Offset && a.Intervals == b.Intervals;
}

void FrameRect(int32_t imageWidth, int32_t imageHeight, int32_t columns, int32_t rows, int32_t row, int32_t column,
               TFloatRect& rect) {
  const double cw = static_cast<double>(imageWidth) / std::max(columns, 1);
  const double ch = static_cast<double>(imageHeight) / std::max(rows, 1);
  rect = TFloatRect{static_cast<float>(cw * column), static_cast<float>(ch * row), static_cast<float>(cw * (column + 1)),
                    static_cast<float>(ch * (row + 1))};
}

}  // namespace slm
