/*
 * Boils the peaks of a wave map down to one low and one high byte per pixel column. The zoom picks
 * the map level, the mapper hands out that level's minima and maxima, and a single pass over them
 * fills the columns and stretches them towards their neighbours. Nothing is kept between calls,
 * and the column array belongs to the caller.
 */
#include "media/waves/kvWaveMapperUtils.h"

#include <algorithm>
#include <cmath>

#include "foundation/core/kxExceptions.h"
#include "media/waves/WaveMapper.h"

namespace slm {

namespace {

void SetColumn(TWaveColumn& column, int32_t p, int32_t q, bool widen) {
  if (q < p) std::swap(p, q);
  // Shifting by 127 puts silence at 127 and the highest sample at 254; -128 would give -1, so it
  // is clamped to 0 before the narrowing.
  const auto low = static_cast<uint8_t>(std::clamp(p + 127, 0, 255));
  const auto high = static_cast<uint8_t>(std::clamp(q + 127, 0, 255));
  if (!widen) {
    column.Low = low;
    column.High = high;
  } else {
    column.Low = std::min(column.Low, low);
    column.High = std::max(column.High, high);
  }
}

}  // namespace

// At 0.01 pixels per frame a column covers 100 frames: level 6 (64 frames) is chosen, because the
// 128 frames of level 7 would be wider than the column.
int32_t WaveColumnLevel(double pixelsPerFrame) {
  int32_t level = 0;
  while (level < kWaveMapMaxLevel && 1.0 / std::ldexp(1.0, level + 1) > pixelsPerFrame) ++level;
  return level;
}

bool RenderWaveColumns(TWaveMapper* mapper, int64_t f0, int32_t b, int32_t e, double pixelsPerFrame, int32_t channel,
                       TWaveColumn* columns, int32_t b1) {
  SLM_ASSERT(b1 - b + 1 >= e, "Assertion failure");
  if (mapper == nullptr || pixelsPerFrame <= 0 || e <= 0) return false;
  const int32_t level = WaveColumnLevel(pixelsPerFrame);
  const int64_t run = int64_t{1} << level;
  const float r = static_cast<float>(1.0 / (double(run) * pixelsPerFrame));  // peaks per column
  // Positions count the samples of both channels, two per frame, hence the factor 2.
  int64_t start = 2 * std::max<int64_t>(f0, 0);
  int32_t count = 0;
  if (level > 8) {
    start -= start % (4 * run);
    count = static_cast<int32_t>(std::ceil((e + 4) * double(r)));
  } else {
    start -= start % run;
    count = static_cast<int32_t>(std::ceil(e * double(r)));
  }
  const int8_t* minima = nullptr;
  const int8_t* maxima = nullptr;
  if (!mapper->GetPeaks(minima, maxima, start, count, level)) return false;
  const double first = double(start / (2 * run)) / double(r);
  // The first peak keeps its fractional column on a grid counted from frame 0, instead of starting
  // at 0.
  double t = first - std::floor(first);
  const double step = 1.0 / double(r);
  int32_t runMin = 127, runMax = -128;
  int32_t previous = -1, previousMax = 0;
  for (int32_t p = 0; p < count; ++p) {
    for (int32_t ch = 0; ch < 2; ++ch) {
      if (channel == 0 && ch == 1) continue;
      if (channel == 1 && ch == 0) continue;
      runMin = std::min<int32_t>(runMin, minima[2 * p + ch]);
      runMax = std::max<int32_t>(runMax, maxima[2 * p + ch]);
    }
    const auto column = static_cast<int32_t>(std::floor(t));
    if (column != previous) {
      // Pulls the previous column to the midpoint between its maximum and the new minimum. The
      // limit is b1 and not e, because the peaks can run past the e columns.
      if (previous > 0 && previous <= b1 - b) {
        const int32_t middle = (previousMax + runMin) / 2;
        SetColumn(columns[b + previous], middle, middle, true);
      }
      if (column < e) {
        SetColumn(columns[b + column], runMin, runMax, false);
        const int32_t middle = (runMax + runMin) / 2;
        SetColumn(columns[b + column], middle, middle, true);
      }
      previous = column;
      previousMax = runMax;
      runMin = 127;
      runMax = -128;
    }
    t += step;
  }
  return true;
}

}  // namespace slm
