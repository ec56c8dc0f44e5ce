// Repainting a full-HD frame tree: 24 x 16 panels on a background. "Full" invalidates everything
// (the first paint of a window), "OnePanel" one 80 x 67 panel, "Move" moves one panel (its old
// and new places repaint); the ratio of OnePanel to Full says what the dirty blocks save.
#include <benchmark/benchmark.h>

#include <vector>

#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"

using namespace slm;

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kColumns = 24, kRows = 16;

// Paint makes a single fill in the panel's own coordinates, which keeps the drawing itself cheap
// beside the work of walking the tree.
class TBenchPanel : public TFrameControl {
 public:
  TBenchPanel(TDrawFrame* frame, TArgbColor colour) : TFrameControl(frame), mColour(colour) {}
  void Paint(TDrawSurface* surface) override { surface->FillRect(TRect{0, 0, mWidth, mHeight}, mColour); }

 private:
  TArgbColor mColour;
};

// Panels holds plain pointers in row order, so column x of row y is at y * kColumns + x. They must
// not be used once Root is freed.
struct TBenchTree {
  TRootFrame* Frame;
  TRootControl* Root;
  std::vector<TBenchPanel*> Panels;

  TBenchTree() {
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kWidth, kHeight);
    Root->SetSize(kWidth, kHeight);
    auto* back = New<TBenchPanel>(Root->CreateChildFrame(), 0xFFC0C0C0);
    back->SetBounds(TRect{0, 0, kWidth, kHeight});
    // Integer division gives cells of 80 x 67; the 16 rows cover 1072 pixels, and the last 8 show
    // only the background.
    const int w = kWidth / kColumns, h = kHeight / kRows;
    for (int y = 0; y < kRows; ++y)
      for (int x = 0; x < kColumns; ++x) {
        // The factors keep each channel within a byte: at most 230 for red and 225 for green.
        // Column 7 of row 5 gets 0xFF464B00.
        auto* p = New<TBenchPanel>(back->CreateChildFrame(), 0xFF000000u | static_cast<uint32_t>(x * 10 << 16 | y * 15 << 8));
        p->SetBounds(TRect{x * w + 2, y * h + 2, (x + 1) * w - 2, (y + 1) * h - 2});
        Panels.push_back(p);
      }
    // The first paint happens here, so that the loops start with no invalid area left over from
    // building the tree.
    Frame->BuildInvalidRegion();
  }
  ~TBenchTree() {
    Root->Free();
    FreeDeferredControls();
  }
};

void BM_RepaintFull(benchmark::State& state) {
  TBenchTree tree;
  for (auto _ : state) {
    tree.Root->Invalidate();
    benchmark::DoNotOptimize(tree.Frame->BuildInvalidRegion());
  }
}
BENCHMARK(BM_RepaintFull)->Unit(benchmark::kMicrosecond);

void BM_RepaintOnePanel(benchmark::State& state) {
  TBenchTree tree;
  // Index 127, the panel in column 7 of row 5, away from the window's edges.
  TBenchPanel* p = tree.Panels[kColumns * 5 + 7];
  for (auto _ : state) {
    p->Invalidate();
    benchmark::DoNotOptimize(tree.Frame->BuildInvalidRegion());
  }
}
BENCHMARK(BM_RepaintOnePanel)->Unit(benchmark::kMicrosecond);

void BM_RepaintMove(benchmark::State& state) {
  TBenchTree tree;
  TBenchPanel* p = tree.Panels[kColumns * 5 + 7];
  TPoint at;
  p->GetPosition(at);
  int step = 0;
  for (auto _ : state) {
    // The offset alternates between 8 and 0, so every iteration really changes the position and
    // the panel never drifts. At 8 it crosses the 4-pixel gap and overlaps its right neighbour by
    // 4.
    p->SetPosition(at.X + (++step % 2) * 8, at.Y);
    benchmark::DoNotOptimize(tree.Frame->BuildInvalidRegion());
  }
}
BENCHMARK(BM_RepaintMove)->Unit(benchmark::kMicrosecond);

}  // namespace
