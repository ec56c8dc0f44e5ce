/*
 * Scales an 8-bit channel by weighting nearby source pixels with a filter function, columns first
 * and rows second. BuildWeights lists the contributing source positions for one axis. The first
 * list turns source rows into a 16-bit buffer of target width and source height; the second, built
 * into the same vector, turns that buffer into target columns. The target is written in the second
 * pass alone, so a cancel before it leaves the target untouched. Weights are used as computed,
 * without being normalised to a sum of 1.
 */
#include "imaging/geometry/Resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/pixels/SysBitmap.h"

namespace slm {

// --- filters (every intermediate result in single precision) ----------------------------------

float BoxFilter(float x) { return x > -0.5f && x <= 0.5f ? 1.0f : 0.0f; }

float TriangleFilter(float x) {
  const float a = std::fabs(x);
  return a < 1.0f ? 1.0f - a : 0.0f;
}

// Evaluates 2a^3 - 3a^2 + 1: 1 at the centre, 0.5 at a = 0.5 and 0 at a = 1, so there is no jump
// at the cut-off.
float HermiteFilter(float x) {
  const float a = std::fabs(x);
  if (a >= 1.0f) return 0.0f;
  const float t = 2.0f * a - 3.0f;
  const float a2 = a * a;
  return t * a2 + 1.0f;
}

// Both pieces give 0.5 at a = 0.5, so the curve has no step where they join.
float BellFilter(float x) {
  const float a = std::fabs(x);
  if (a < 0.5f) return 0.75f - a * a;
  if (a < 1.5f) {
    const float t = a - 1.5f;
    return 0.5f * (t * t);
  }
  return 0.0f;
}

// The two cubics meet at a = 1, where both give 1/6.
float SplineFilter(float x) {
  const float a = std::fabs(x);
  if (a < 1.0f) {
    const float a2 = a * a;
    const float a3 = a2 * a;
    return 0.5f * a3 - a2 + 2.0f / 3.0f;
  }
  if (a < 2.0f) {
    const float t = 2.0f - a;
    return t * t * t / 6.0f;
  }
  return 0.0f;
}

namespace {

float Sinc(float t) {
  // The quotient below would be 0 / 0 here; 1 is its limit.
  if (t == 0.0f) return 1.0f;
  const float pt = static_cast<float>(M_PI) * t;
  return std::sin(pt) / pt;
}

}  // namespace

float Lanczos3Filter(float x) {
  const float a = std::fabs(x);
  if (a >= 3.0f) return 0.0f;
  return Sinc(a) * Sinc(a / 3.0f);
}

// The pieces meet at 1/18 for a = 1. The outer one dips below zero, so a weighted sum can leave
// the range of its inputs.
float MitchellFilter(float x) {
  const float a = std::fabs(x);
  const float a2 = a * a;
  const float a3 = a2 * a;
  if (a < 1.0f) return (7.0f * a3 - 12.0f * a2 + 16.0f / 3.0f) / 6.0f;
  if (a < 2.0f) return (-7.0f / 3.0f * a3 + 12.0f * a2 - 20.0f * a + 32.0f / 3.0f) / 6.0f;
  return 0.0f;
}

// Support has to reach the distance where the function becomes 0: BuildWeights looks no further,
// so a smaller value would drop weights.
const TResampleFilter ResampleFilters[kResampleFilterCount] = {
    {"Box", BoxFilter, 0.5f},           {"Triangle", TriangleFilter, 1.0f}, {"Hermite", HermiteFilter, 1.0f},
    {"Bell", BellFilter, 1.5f},         {"B-Spline", SplineFilter, 2.0f},   {"Lanczos3", Lanczos3Filter, 3.0f},
    {"Mitchell", MitchellFilter, 2.0f},
};

// --- the resampler ----------------------------------------------------------------------------

namespace {

struct TContributor {
  int32_t Index;
  float Weight;
};
using TContributors = std::vector<TContributor>;

// The source position of k, mirrored once at each edge and then kept inside.
int32_t MirrorIndex(int64_t k, int32_t size) {
  // The left edge pixel is not repeated (-1 becomes 1), the right one is (with size 10, 10 becomes
  // 9). The final clamp catches positions that one reflection does not bring inside.
  if (k < 0) k = -k;
  if (k >= size) k = 2 * int64_t{size} - 1 - k;
  return static_cast<int32_t>(std::clamp<int64_t>(k, 0, size - 1));
}

// The non-zero weights of each of count target positions over a source of the size. False when
// cancelled.
bool BuildWeights(std::vector<TContributors>& list, int32_t count, int32_t size, TFilterProc filter, float scale,
                  float support, TResampleCancelProc cancel, void* object) {
  list.assign(static_cast<size_t>(count), TContributors{});
  // Shrinking widens the window and lowers the weights by the scale. Scale 0.5 with the triangle
  // filter gives a window of 2: target 3 is centred on 6 and takes 5, 6 and 7 with 0.25, 0.5 and
  // 0.25.
  const float window = scale >= 1.0f ? support : support / scale;
  for (int32_t j = 0; j < count; ++j) {
    const float centre = static_cast<float>(j) / scale;
    const int64_t first = static_cast<int64_t>(std::floor(centre - window));
    const int64_t last = static_cast<int64_t>(std::ceil(centre + window));
    TContributors& contributors = list[static_cast<size_t>(j)];
    for (int64_t k = first; k <= last; ++k) {
      const float distance = centre - static_cast<float>(k);
      const float weight = scale >= 1.0f ? filter(distance) : filter(distance * scale) * scale;
      if (weight == 0.0f) continue;
      contributors.push_back(TContributor{MirrorIndex(k, size), weight});
    }
    if (cancel != nullptr) {
      bool stop = false;
      cancel(object, stop);
      if (stop) return false;
    }
  }
  return true;
}

bool Cancelled(TResampleCancelProc cancel, void* object) {
  if (cancel == nullptr) return false;
  bool stop = false;
  cancel(object, stop);
  return stop;
}

}  // namespace

void ResampleChannel(TSysBitmap* source, TSysBitmap* target, TFilterProc filter, TResampleCancelProc cancel,
                     void* callbackObject, const uint8_t* levelTable, float scale, float support) {
  if (source->Width() <= 1 || source->Height() <= 1) throw EResampleError("Source bitmap too small");
  SLM_ASSERT(source->BytesPerPixel() == 1, "Assertion failure");
  SLM_ASSERT(target->BytesPerPixel() == 1, "Assertion failure");
  SLM_ASSERT(filter != nullptr && scale > 0.0f && std::isfinite(scale) && std::isfinite(support),
             "Assertion failure");
  const int32_t sw = source->Width(), sh = source->Height();
  const int32_t tw = target->Width(), th = target->Height();
  if (tw <= 0 || th <= 0) return;

  std::vector<TContributors> weights;
  if (!BuildWeights(weights, tw, sw, filter, scale, support, cancel, callbackObject)) return;

  // Horizontal pass into target width x source height 16-bit values (0..65525).
  std::vector<uint16_t> work(static_cast<size_t>(tw) * static_cast<size_t>(sh));
  for (int32_t y = 0; y < sh; ++y) {
    const uint8_t* row = source->ScanLine(y);
    uint16_t* out = work.data() + static_cast<size_t>(y) * static_cast<size_t>(tw);
    for (int32_t j = 0; j < tw; ++j) {
      float sum = 0.0f;
      for (const TContributor& c : weights[static_cast<size_t>(j)]) sum += c.Weight * static_cast<float>(row[c.Index]);
      // Filters with negative lobes can push the sum below 0 or above 255, which the unsigned
      // conversion below could not hold.
      sum = std::clamp(sum, 0.0f, 255.0f);
      out[j] = static_cast<uint16_t>(std::nearbyint(sum * 256.96078f));
    }
    if (Cancelled(cancel, callbackObject)) return;
  }

  // Replaces the column weights, which the horizontal pass has finished with.
  if (!BuildWeights(weights, th, sh, filter, scale, support, cancel, callbackObject)) return;

  // Vertical pass.
  for (int32_t x = 0; x < tw; ++x) {
    for (int32_t j = 0; j < th; ++j) {
      float sum = 0.0f;
      for (const TContributor& c : weights[static_cast<size_t>(j)])
        sum += c.Weight * static_cast<float>(work[static_cast<size_t>(c.Index) * static_cast<size_t>(tw) + x]);
      sum = std::clamp(sum, 0.0f, 65535.0f);
      uint8_t value;
      if (levelTable != nullptr) {
        // The clamp above keeps the index within 0..4095, the range of the table.
        value = levelTable[static_cast<size_t>(std::nearbyint(sum * 4095.0f / 65535.0f))];
      } else {
        // Undoes the widening of the first pass: 255 was stored as 65525, and 65525 / 257 rounds
        // back to 255.
        value = static_cast<uint8_t>(std::nearbyint(sum * (1.0f / 257.0f)));
      }
      target->ScanLine(j)[x] = value;
    }
    if (Cancelled(cancel, callbackObject)) return;
  }
}

}  // namespace slm
