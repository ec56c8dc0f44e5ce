// The geometry the transition filters compute per frame at 1080p, without a device: each filter
// draws into a controller whose tiles only count what they get (one cell, as the drawer's effecter
// sets it, so the multi-tile clips everything to the output). The counter "ratio" is a frame's
// time over the cross-fade's measured in the same run; "triangles" is what reaches the tiles per
// frame. Goal: every family well under a millisecond a frame, so that geometry never decides the
// frame rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "render/transitions/kvDrawFilter.h"
#include "render/transitions/kvDrawFilter2.h"
#include "render/transitions/kvTriController.h"

namespace slm {
namespace {

class TCountingTile : public TEffTile {
 public:
  TCountingTile(TEffController* owner, const TRect& rect, TPoint cell, int64_t& count)
      : TEffTile(owner, rect, cell), mCount(count) {}
  void Begin(bool, bool) override {}
  void AddTriangle(const TTriVertex&, const TTriVertex&, const TTriVertex&) override { ++mCount; }
  void AddColoredTriangle(const TFloatPoint*, const uint32_t*) override { ++mCount; }
  void AddTexturedTriangle(const TTriVertex*, const TFloatPoint*) override { ++mCount; }
  void AddColoredTriangle3D(const TVec3*, const uint32_t*) override { ++mCount; }
  void AddTexturedTriangle3D(const TTriVertex*, const TVec3*) override { ++mCount; }
  void End() override {}

 private:
  int64_t& mCount;
};

class TCountingController : public TEffController {
 public:
  explicit TCountingController(const TRect& rect) : mRect(rect) {
    const float columns[2] = {float(rect.Left), float(rect.Right)}, rows[2] = {float(rect.Top), float(rect.Bottom)};
    SetGrid(columns, 1, 1, rows);
  }
  TRect GetClipRect() override { return mRect; }
  int64_t Triangles = 0;

 protected:
  TRef<TEffTile> CreateTile(const TRect& rect, TPoint cell) override {
    return MakeRef<TCountingTile>(this, rect, cell, Triangles);
  }

 private:
  TRect mRect;
};

const TRect kOutput{0, 0, 1920, 1080};

TRef<TDrawFilter> MakeFilter(int64_t family) {
  switch (family) {
    case 1: return MakeRef<TClockEffect>(false, 0.5f, 0.5f);
    case 2: return MakeRef<TBroomEffect>(6, (1920 + 1080) * 0.5f * 0.3f);
    case 3: {
      auto roll = MakeRef<TRollEffect2>(14, 1);
      roll->RollRadius = 100;
      return roll;
    }
    case 4: {
      auto roll = MakeRef<TRollEffect2>(15, 2);
      roll->RollRadius = 60;
      roll->UseVolume = true;
      roll->Volume3D = 0.5f;
      roll->UseColor = true;
      return roll;
    }
    case 5: return MakeRef<TOverturnEffect>(1, 0.5f, false, true);
    case 6: return MakeRef<TTwoSlidesEffect>(1, 0.5f, 0.6f, 30);
    default: return MakeRef<TAlphaFilter>();
  }
}

// One filter sweeping its transition, a frame per call.
struct TSweep {
  TRef<TDrawFilter> Filter;
  TRef<TCountingController> Controller = MakeRef<TCountingController>(kOutput);
  int64_t Frame = 0;
  explicit TSweep(int64_t family) : Filter(MakeFilter(family)) {
    Filter->Viewport = kOutput;
    Filter->Init(kOutput, 1000, 40);
  }
  void Next() {
    Filter->SetTime(float(1000.0 * (Frame++ % 100) / 99));
    Filter->Draw(Controller.Get());
  }
};

double SecondsPerFrame(TSweep& sweep, int64_t frames) {
  const auto start = std::chrono::steady_clock::now();
  for (int64_t i = 0; i < frames; ++i) sweep.Next();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(frames);
}

void BM_TransitionGeometry(benchmark::State& state) {
  TSweep crossFade(0);
  const double crossFadeSeconds = SecondsPerFrame(crossFade, 1000);
  TSweep sweep(state.range(0));
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) sweep.Next();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double frames = double(state.iterations());
  state.counters["triangles"] = frames > 0 ? double(sweep.Controller->Triangles) / frames : 0;
  state.counters["ratio"] = frames > 0 && crossFadeSeconds > 0 ? seconds / frames / crossFadeSeconds : 0;
}
// 0 cross-fade, 1 clock, 2 broom, 3 roll, 4 diagonal roll in depth with a coloured back, 5 flip, 6 swap.
BENCHMARK(BM_TransitionGeometry)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace slm
