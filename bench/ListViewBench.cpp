// The slide list's view with 10,000 items in wrapped rows of a 1280 x 800 window: one layout, and
// one full repaint (everything invalid, only the visible rows paint). Both must fit in one
// display refresh (16.7 ms).
#include <benchmark/benchmark.h>

#include "editor/timeline/slidelist/kvListView2.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"

using namespace slm;

namespace {

constexpr int kWidth = 1280, kHeight = 800, kItems = 10000;

class TBenchItem : public TFrameControl {
 public:
  TBenchItem(TDrawFrame* frame, TArgbColor colour) : TFrameControl(frame), mColour(colour) {}
  void Paint(TDrawSurface* surface) override { surface->FillRect(TRect{4, 4, mWidth - 4, mHeight - 4}, mColour); }

 private:
  TArgbColor mColour;
};

TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  auto* bar = New<TFrameScrollBar>(frame, styles, kind);
  bar->SetSize(16, 16);
  return bar;
}

struct TBenchView {
  TRootFrame* Frame;
  TRootControl* Root;
  TVirtualListView* View;

  TBenchView() {
    if (!GlobalDefaultStyles()) SetGlobalDefaultStyles(New<TControlStyles>());
    AllocFrameScrollBar = &PlainBar;
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kWidth, kHeight);
    Root->SetSize(kWidth, kHeight);
    View = New<TVirtualListView>(Root->CreateChildFrame());
    View->SetBounds(TRect{0, 0, kWidth, kHeight});
    View->SetBackgroundColor(0xFFF0F0F0);
    View->SetVerticalLayout(true);
    View->SetMultiSelect(true);
    View->SetItemSize(TPoint{120, 90});
    View->BeginUpdate();
    for (int i = 0; i < kItems; ++i) {
      auto* item = New<TBenchItem>(View->CreateChildFrame(), 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8));
      item->SetBounds(TRect{0, 0, 120, 90});
      View->InsertItem(i, item);
      View->SetSelected(i, i % 7 == 0);
    }
    View->EndUpdate(0);
    // Halfway down, as a user who scrolled.
    View->VertScrollBar()->SetParams(0.5f, View->VertScrollBar()->PageSize);
    Frame->BuildInvalidRegion();
  }
  ~TBenchView() {
    Root->Free();
    FreeDeferredControls();
  }
};

void BM_ListViewLayout10000(benchmark::State& state) {
  TBenchView bench;
  for (auto _ : state) {
    bench.View->Relayout();
    benchmark::DoNotOptimize(bench.View->GetItemRect(kItems - 1));
  }
}
BENCHMARK(BM_ListViewLayout10000)->Unit(benchmark::kMillisecond);

void BM_ListViewRepaint10000(benchmark::State& state) {
  TBenchView bench;
  for (auto _ : state) {
    bench.View->Invalidate();
    benchmark::DoNotOptimize(bench.Frame->BuildInvalidRegion());
  }
}
BENCHMARK(BM_ListViewRepaint10000)->Unit(benchmark::kMillisecond);

}  // namespace
