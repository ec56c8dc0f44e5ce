// What the list-view benchmarks share: a 1280 x 800 root with a view of 10,000 coloured items in
// wrapped rows, every seventh selected, scrolled halfway down, and the two measures (one layout,
// one full repaint), each of which must fit in one display refresh (16.7 ms).
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

#include "editor/filebrowser/lists/kvListView3Base.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"

namespace slm::bench {

constexpr int kListWidth = 1280, kListHeight = 800, kListItems = 10000;

// A plain item filled with its colour, inset by some pixels.
class TListBenchItem : public TFrameControl {
 public:
  TListBenchItem(TDrawFrame* frame, TArgbColor colour, int32_t inset)
      : TFrameControl(frame), mColour(colour), mInset(inset) {}
  void Paint(TDrawSurface* surface) override {
    surface->FillRect(TRect{mInset, mInset, mWidth - mInset, mHeight - mInset}, mColour);
  }

 private:
  TArgbColor mColour;
  int32_t mInset;
};

inline TArgbColor ListBenchColour(int i) { return 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8); }

template <class TView>
struct TListBenchView {
  TRootFrame* Frame;
  TRootControl* Root;
  TView* View;

  // Prepare sets the view up before the items come; Add adds item i with the colour.
  TListBenchView(decltype(AllocFrameScrollBar) bars, const std::function<void(TView*)>& prepare,
                 const std::function<void(TView*, int, TArgbColor)>& add) {
    if (!GlobalDefaultStyles()) SetGlobalDefaultStyles(New<TControlStyles>());
    AllocFrameScrollBar = bars;
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kListWidth, kListHeight);
    Root->SetSize(kListWidth, kListHeight);
    View = New<TView>(Root->CreateChildFrame());
    prepare(View);
    View->BeginUpdate();
    for (int i = 0; i < kListItems; ++i) {
      add(View, i, ListBenchColour(i));
      View->SetSelected(i, i % 7 == 0);
    }
    View->EndUpdate(0);
    // Halfway down, as a user who scrolled.
    View->VertScrollBar()->SetParams(0.5f, View->VertScrollBar()->PageSize);
    Frame->BuildInvalidRegion();
  }
  ~TListBenchView() {
    Root->Free();
    FreeDeferredControls();
  }

  void Relayout(benchmark::State& state) {
    for (auto _ : state) {
      View->Relayout();
      benchmark::DoNotOptimize(View->Count());
    }
  }
  void Repaint(benchmark::State& state) {
    for (auto _ : state) {
      View->Invalidate();
      benchmark::DoNotOptimize(Frame->BuildInvalidRegion());
    }
  }
};

}  // namespace slm::bench
