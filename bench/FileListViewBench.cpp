// The file browser's list view with 10,000 items in wrapped rows of a 1280 x 800 window: one
// layout, and one full repaint (everything invalid, only the rows near the view paint). Both must
// fit in one display refresh (16.7 ms).
#include <benchmark/benchmark.h>

#include "editor/filebrowser/lists/kvListView3View.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"

using namespace slm;
using kvlistview3::TFrameListView;

namespace {

constexpr int kWidth = 1280, kHeight = 800, kItems = 10000;

class TBenchItem : public TFrameControl {
 public:
  TBenchItem(TDrawFrame* frame, TArgbColor colour) : TFrameControl(frame), mColour(colour) {}
  void Paint(TDrawSurface* surface) override { surface->FillRect(TRect{0, 0, mWidth, mHeight}, mColour); }

 private:
  TArgbColor mColour;
};

TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  return New<TFrameScrollBar>(frame, styles, kind);
}

struct TBenchView {
  TRootFrame* Frame;
  TRootControl* Root;
  TFrameListView* View;

  TBenchView() {
    if (!GlobalDefaultStyles()) SetGlobalDefaultStyles(New<TControlStyles>());
    AllocFrameScrollBar = &PlainBar;
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kWidth, kHeight);
    Root->SetSize(kWidth, kHeight);
    View = New<TFrameListView>(Root->CreateChildFrame());
    View->SetBackgroundColor(0xFFF0F0F0);
    View->SetVerticalLayout(true);
    View->SetMultiSelect(true);
    View->SetBounds(TRect{0, 0, kWidth, kHeight});
    View->BeginUpdate();
    for (int i = 0; i < kItems; ++i) {
      auto* item =
          New<TBenchItem>(View->AddItem(i), 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8));
      item->SetBounds(TRect{0, 0, 100, 70});
      View->Items(i)->SetContent(item);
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

void BM_FileListViewLayout10000(benchmark::State& state) {
  TBenchView bench;
  for (auto _ : state) {
    bench.View->Relayout();
    benchmark::DoNotOptimize(bench.View->Items(kItems - 1));
  }
}
BENCHMARK(BM_FileListViewLayout10000)->Unit(benchmark::kMillisecond);

void BM_FileListViewRepaint10000(benchmark::State& state) {
  TBenchView bench;
  for (auto _ : state) {
    bench.View->Invalidate();
    benchmark::DoNotOptimize(bench.Frame->BuildInvalidRegion());
  }
}
BENCHMARK(BM_FileListViewRepaint10000)->Unit(benchmark::kMillisecond);

}  // namespace
