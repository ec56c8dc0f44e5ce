// The slide list's view with 10,000 items in wrapped rows of a 1280 x 800 window: one layout, and
// one full repaint (everything invalid, only the visible rows paint). Both must fit in one
// display refresh (16.7 ms).
#include "ListViewBenchSupport.h"
#include "editor/timeline/slidelist/kvListView2.h"

using namespace slm;

namespace {

TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  auto* bar = New<TFrameScrollBar>(frame, styles, kind);
  bar->SetSize(16, 16);
  return bar;
}

struct TBenchView : bench::TListBenchView<TVirtualListView> {
  TBenchView()
      : TListBenchView(
            &PlainBar,
            [](TVirtualListView* view) {
              view->SetBounds(TRect{0, 0, bench::kListWidth, bench::kListHeight});
              view->SetBackgroundColor(0xFFF0F0F0);
              view->SetVerticalLayout(true);
              view->SetMultiSelect(true);
              view->SetItemSize(TPoint{120, 90});
            },
            [](TVirtualListView* view, int i, TArgbColor colour) {
              auto* item = New<bench::TListBenchItem>(view->CreateChildFrame(), colour, 4);
              item->SetBounds(TRect{0, 0, 120, 90});
              view->InsertItem(i, item);
            }) {}
};

void BM_ListViewLayout10000(benchmark::State& state) { TBenchView().Relayout(state); }
BENCHMARK(BM_ListViewLayout10000)->Unit(benchmark::kMillisecond);

void BM_ListViewRepaint10000(benchmark::State& state) { TBenchView().Repaint(state); }
BENCHMARK(BM_ListViewRepaint10000)->Unit(benchmark::kMillisecond);

}  // namespace
