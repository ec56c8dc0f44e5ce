// The track list alone with 1,000 slides end to end on a linked track and 100 clips on a second
// track, in a 1280 x 300 view: one Ctrl+wheel zoom step at the view's middle until painted (the
// items laid out again, the dirty area repainted). It must fit in one display refresh (16.7 ms).
#include <benchmark/benchmark.h>

#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"

using namespace slm;

namespace {

constexpr int kWidth = 1280, kHeight = 300, kSlides = 1000, kClips = 100;

TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  auto* bar = New<TFrameScrollBar>(frame, styles, kind);
  bar->SetSize(16, 16);
  return bar;
}

struct TBenchTracks {
  TRootFrame* Frame;
  TRootControl* Root;
  TFrameTrackList* List;
  bool Themed = false;

  TBenchTracks() {
    if (!GlobalDefaultStyles()) SetGlobalDefaultStyles(New<TControlStyles>());
    AllocFrameScrollBar = &PlainBar;
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kWidth, kHeight);
    Root->SetSize(kWidth, kHeight);
    List = New<TFrameTrackList>(Root->CreateChildFrame());
    List->SetBounds(TRect{0, 0, kWidth, kHeight});
    auto* slides = New<TFrameTrack>(List);
    slides->Linked = true;
    List->InsertTrack(0, slides);
    auto* sound = New<TFrameTrack>(List);
    List->InsertTrack(1, sound);
    Themed = slides->Theme != nullptr;
    for (int i = 0; i < kSlides; ++i) {
      auto* item = New<TTrackItem>(slides);
      item->Start = i * 5000.0;
      item->Duration = 5000;
      item->Selected = i % 7 == 0;
      slides->InsertItem(i, item);
    }
    for (int i = 0; i < kClips; ++i) {
      auto* clip = New<TTrackItem>(sound);
      clip->Start = i * 50000.0;
      clip->Duration = 45000;
      sound->InsertItem(i, clip);
    }
    List->TotalDuration = kSlides * 5000.0;
    List->SetScale(0.02);
    List->ScrollToX(List->Content->Width() / 2);
    Frame->BuildInvalidRegion();
  }
  ~TBenchTracks() {
    Root->Free();
    FreeDeferredControls();
  }
};

void BM_TrackListCtrlWheelZoomStep(benchmark::State& state) {
  TBenchTracks tracks;
  if (!tracks.Themed) {
    state.SkipWithError("the built-in item image did not load");
    return;
  }
  double delta = 0.025;
  for (auto _ : state) {
    // In and out in turn, so that every step changes the scale by the same notch.
    tracks.List->ZoomAt(kWidth / 2, delta);
    delta = -delta;
    benchmark::DoNotOptimize(tracks.Frame->BuildInvalidRegion());
  }
}
BENCHMARK(BM_TrackListCtrlWheelZoomStep)->Unit(benchmark::kMillisecond);

}  // namespace
