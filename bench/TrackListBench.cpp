// The track list with 1,000 slides end to end on a linked track and 100 clips on a second track,
// in a 1280 x 300 view: one Ctrl+wheel zoom step at the view's middle until painted (the items
// laid out again, the dirty area repainted). Once the track list alone, once the whole timeline
// over a project of as many slides and clips (ruler, slide items, cursor, sound tracks). Each
// must fit in one display refresh (16.7 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/documents/kvIni.h"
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

// A root frame and control of the view's size.
struct TBenchRoot {
  TRootFrame* Frame;
  TRootControl* Root;

  TBenchRoot() {
    if (!GlobalDefaultStyles()) SetGlobalDefaultStyles(New<TControlStyles>());
    AllocFrameScrollBar = &PlainBar;
    Frame = New<TRootFrame>();
    Frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = {}; };
    Root = New<TRootControl>(Frame);
    Frame->SetBounds(0, 0, kWidth, kHeight);
    Root->SetSize(kWidth, kHeight);
  }
  ~TBenchRoot() {
    Root->Free();
    FreeDeferredControls();
  }
  TBenchRoot(const TBenchRoot&) = delete;
  TBenchRoot& operator=(const TBenchRoot&) = delete;
};

// In and out in turn, so that every step changes the scale by the same notch.
void ZoomSteps(benchmark::State& state, TBenchRoot& root, TFrameTrackList* list) {
  double delta = 0.025;
  for (auto _ : state) {
    list->ZoomAt(kWidth / 2, delta);
    delta = -delta;
    benchmark::DoNotOptimize(root.Frame->BuildInvalidRegion());
  }
}

struct TBenchTracks : TBenchRoot {
  TFrameTrackList* List;
  bool Themed = false;

  TBenchTracks() {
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
};

// The timeline over the active project: its slides, and its clips on one sound track.
struct TBenchTimeline : TBenchRoot {
  TRef<TSlmProject> Project;
  TSlmTimeline* Timeline = nullptr;

  TBenchTimeline() {
    Project = MakeRef<TSlmProject>();
    SetNewProjectDefaults(Project.Get(), false);
    for (int i = 0; i < kSlides; ++i) Project->GetSlides()->AddSlide()->SetDuration(5000);
    SetActiveProject(Project.Get());
    Timeline = New<TSlmTimeline>(Root->CreateChildFrame(), nullptr);
    Timeline->SetBounds(TRect{0, 0, kWidth, kHeight});
    TTrackFileList* track = Timeline->SoundTracks->Model()->AddTrack();
    for (int i = 0; i < kClips; ++i) {
      TTrackFile& record = track->Items[size_t(track->AddItem())];
      const std::string number = std::to_string(i);
      record.Guid = u"{clip" + std::u16string(number.begin(), number.end()) + u"}";
      record.FileName = u"/music/missing.wav";
      record.Start = i * 50000;
      record.Duration = 45000;
      record.Volume = 100;
    }
    Timeline->SoundTracks->SaveTracks(Project->GetMusicObject());
    Timeline->LoadSoundTracks();
    Timeline->RebuildSlideItems();
    Timeline->SetScale(0.02);
    Slides()->SetTimePosition(kSlides * 2500, true);
    Frame->BuildInvalidRegion();
  }
  ~TBenchTimeline() {
    Timeline->Free();
    Timeline = nullptr;
    SetActiveProject(nullptr);
  }
  TSlides* Slides() { return Project->GetSlides(); }
};

void BM_TrackListCtrlWheelZoomStep(benchmark::State& state) {
  TBenchTracks tracks;
  if (!tracks.Themed) {
    state.SkipWithError("the built-in item image did not load");
    return;
  }
  ZoomSteps(state, tracks, tracks.List);
}
BENCHMARK(BM_TrackListCtrlWheelZoomStep)->Unit(benchmark::kMillisecond);

void BM_TimelineCtrlWheelZoomStep(benchmark::State& state) {
  TBenchTimeline bench;
  if (bench.Timeline->SlideTrack->ItemCount() != kSlides || bench.Timeline->SoundTracks->ControlCount() != 1) {
    state.SkipWithError("the timeline did not take the slides and the clips");
    return;
  }
  ZoomSteps(state, bench, bench.Timeline);
}
BENCHMARK(BM_TimelineCtrlWheelZoomStep)->Unit(benchmark::kMillisecond);

}  // namespace
