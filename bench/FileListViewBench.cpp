// The file browser's list view with 10,000 items in wrapped rows of a 1280 x 800 window: one
// layout, and one full repaint (everything invalid, only the rows near the view paint). Both must
// fit in one display refresh (16.7 ms).
#include "ListViewBenchSupport.h"
#include "editor/filebrowser/lists/kvListView3View.h"

using namespace slm;
using kvlistview3::TFrameListView;

namespace {

TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  return New<TFrameScrollBar>(frame, styles, kind);
}

struct TBenchView : bench::TListBenchView<TFrameListView> {
  TBenchView()
      : TListBenchView(
            &PlainBar,
            [](TFrameListView* view) {
              view->SetBackgroundColor(0xFFF0F0F0);
              view->SetVerticalLayout(true);
              view->SetMultiSelect(true);
              view->SetBounds(TRect{0, 0, bench::kListWidth, bench::kListHeight});
            },
            [](TFrameListView* view, int i, TArgbColor colour) {
              auto* item = New<bench::TListBenchItem>(view->AddItem(i), colour, 0);
              item->SetBounds(TRect{0, 0, 100, 70});
              view->Items(i)->SetContent(item);
            }) {}
};

void BM_FileListViewLayout10000(benchmark::State& state) { TBenchView().Relayout(state); }
BENCHMARK(BM_FileListViewLayout10000)->Unit(benchmark::kMillisecond);

void BM_FileListViewRepaint10000(benchmark::State& state) { TBenchView().Repaint(state); }
BENCHMARK(BM_FileListViewRepaint10000)->Unit(benchmark::kMillisecond);

}  // namespace
