// The mix a composite description means, computed from decoded sources with every envelope
// interpolated exactly (the 10 ms de-click fades of each item included).
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/audio/AudioTestSupport.h"
#include "media/playback/CompositeAudio.h"

namespace slm::test {

// An envelope's value at a time, straight from its points (the last point holds to the end a).
inline double EnvelopeAt(const std::vector<TVolumeItem>& points, int32_t a, double t) {
  if (points.empty()) return 1.0;
  std::vector<TVolumeItem> p = points;
  p.push_back({a, points.back().Volume});
  std::stable_sort(p.begin(), p.end(), [](auto& x, auto& y) { return x.Time < y.Time; });
  if (t <= p.front().Time) return p.front().Volume / 1000.0;
  for (size_t i = 1; i < p.size(); ++i) {
    if (t < p[i].Time) {
      const double f = (t - p[i - 1].Time) / double(p[i].Time - p[i - 1].Time);
      return (p[i - 1].Volume + (p[i].Volume - p[i - 1].Volume) * f) / 1000.0;
    }
  }
  return -1.0;  // past the end: the item has stopped
}

struct TRefItem {
  int Source;
  int32_t TimeLine, BeginTime, Duration;
  std::vector<std::vector<TVolumeItem>> Envelopes;
};

// The mix as the description means it: each item's frame f (its own time t = f / 44.1 ms) takes
// the product of its envelopes one frame ahead, the 10 ms de-click fades included.
inline TSamples CompositeReferenceMix(const std::vector<TRefItem>& items, const std::vector<TSamples>& sources,
                      const std::vector<TVolumeItem>& master, int32_t duration) {
  const int64_t frames = CompositeBytes(duration) / 4 + 2500;
  std::vector<int64_t> acc(size_t(frames) * 2, 0);
  for (const TRefItem& item : items) {
    const int32_t a = std::min(item.Duration, duration - item.TimeLine);
    auto envelopes = item.Envelopes;
    envelopes.push_back({{0, 0}, {10, 1000}, {a - 10, 1000}, {a, 0}});
    const int64_t first = CompositeBytes(item.TimeLine) / 4;
    const int64_t skip = CompositeBytes(item.BeginTime) / 4;
    for (int64_t f = 0; first + f < frames; ++f) {
      const double t = double(f + 1) / 44.1;
      double g = 1.0;
      bool ended = false;
      for (const auto& e : envelopes) {
        const double v = EnvelopeAt(e, a, t);
        if (v < 0) ended = true;
        if (!(v > 0.99 && v < 1.01)) g *= v;
      }
      if (ended || double(f) / 44.1 >= a) break;
      for (int ch = 0; ch < 2; ++ch) {
        const size_t at = size_t(skip + f) * 2 + size_t(ch);
        const int32_t x = at < sources[size_t(item.Source)].size() ? sources[size_t(item.Source)][at] : 0;
        if (g >= 0.99 && g < 1.01)
          acc[size_t(first + f) * 2 + size_t(ch)] += x;
        else if (g > 1e-5)
          acc[size_t(first + f) * 2 + size_t(ch)] += int64_t(std::nearbyint(g * x));
      }
    }
  }
  TSamples mix(acc.size());
  for (size_t i = 0; i < acc.size(); ++i) {
    int64_t v = acc[i];
    if (!master.empty()) {
      const double g = EnvelopeAt(master, duration, double(i / 2 + 1) / 44.1);
      if (g <= 0.001)
        v = 0;
      else if (!(g >= 0.99 && g < 1.01))
        v = int64_t(std::nearbyint(g * double(v)));
    }
    mix[i] = int16_t(std::clamp<int64_t>(v, -32768, 32767));
  }
  return mix;
}

}  // namespace slm::test
