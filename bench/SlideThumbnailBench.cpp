// Slide thumbnails as the slide list makes them: a show of 100 slides of 1920 x 1080, each one
// 12-megapixel photo, drawn by two slide renderers (each a thread with its own drawer) into boxes of
// 256 x 144, against vipsthumbnail of the same photos into the same box with two threads
// (VIPS_CONCURRENCY=2), timed once in the same run. The photos are made at run time: 100 of them,
// or the number in SLM_SLIDE_THUMB_BENCH_FILES. Counters: "ms_per_slide"; "ratio" is our wall
// time divided by the tool's (below 1: faster than the tool, whose time includes starting the
// process and writing its thumbnails). Without vipsthumbnail the ratio is left out.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "PhotoFolderSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmProjectDefaults.h"
#include "document/project/SlmSlides.h"
#include "document/tree/kvSlmSlideViewIni.h"
#include "editor/timeline/thumbnails/kvAsyncSlideRenderer.h"
#include "engine/EngineTestSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/SysJPEGLoader.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"

using namespace slm;

namespace {

constexpr int32_t kBoxWidth = 256, kBoxHeight = 144;

struct TShow {
  bench::TPhotoFolder Photos{"slm-slide-thumbs", 100, "SLM_SLIDE_THUMB_BENCH_FILES"};
  TRef<TSlmProject> Project;
  TShow() {
    if (!Photos.Ok) return;
    // Settings of the run's own, not the user's.
    ::setenv("XDG_CONFIG_HOME", (Photos.Dir + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Photos.Dir + "/data").c_str(), 1);
    InstallRenderServices();
    InstallSlideImagingServices();
    // Referenced so that the JPEG loader (and its registration) is linked.
    static volatile const void* const loader = reinterpret_cast<const void*>(&OpenJpegStore);
    (void)loader;
    Project = MakeRef<TSlmProject>();
    SetNewProjectDefaults(Project.Get(), false);
    TIniSection* main = Project->GetIniFile()->FindOrAddSection(u"Main");
    main->WriteString(u"opt_scr_width", u"1920");
    main->WriteString(u"opt_scr_height", u"1080");
    for (const std::string& file : Photos.Files) {
      TSlide* slide = Project->GetSlides()->AddSlide();
      slide->SetDuration(3000);
      NewImageObject(slide->GetRootObject(), UTF8ToWide(file));
    }
  }
};

TShow& Show() {
  static TShow show;
  return show;
}

// Every slide's thumbnail on two renderers, each job given to the first one that is free; the
// number of thumbnails delivered.
size_t RenderAll(TSlmProject* project) {
  test::TPumpApplication* app = test::EnginePumpApplication();
  size_t delivered = 0;
  int32_t next = 0, finished = 0;
  std::vector<TRef<TAsyncSlideRenderer>> renderers;
  for (int32_t i = 0; i < kMaxSlideRenderers; ++i) {
    renderers.push_back(MakeRef<TAsyncSlideRenderer>(project));
    renderers.back()->OnDone = [&](TAsyncSlideRenderer*, const std::string&, TImage*& picture) {
      delivered += picture != nullptr;
      ++finished;
    };
  }
  const int32_t count = project->GetSlides()->GetCount();
  while (finished < count) {
    for (TRef<TAsyncSlideRenderer>& r : renderers)
      if (next < count && !r->IsBusy() && r->StartJob(std::to_string(next), next, false, kBoxWidth, kBoxHeight)) ++next;
    const int32_t before = finished;
    if (!app->PumpUntil([&] { return finished > before; })) break;
  }
  for (TRef<TAsyncSlideRenderer>& r : renderers) r->Stop();
  return delivered;
}

// The tool's wall time for the photos, measured once.
double VipsSeconds(const bench::TPhotoFolder& photos) {
  static std::map<std::string, double> times;
  if (const auto it = times.find(photos.Dir); it != times.end()) return it->second;
  std::string command = "VIPS_CONCURRENCY=" + std::to_string(kMaxSlideRenderers) + " vipsthumbnail -s " +
                        std::to_string(kBoxWidth) + "x" + std::to_string(kBoxHeight) + " -o " + photos.Dir +
                        "/out/%s.jpg";
  for (const std::string& file : photos.Files) command += " " + file;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = bench::Run(command + " 2>/dev/null") == 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return times[photos.Dir] = ok ? seconds : 0;
}

void BM_SlideThumbnails(benchmark::State& state) {
  TShow& show = Show();
  if (!show.Photos.Ok || !show.Project) {
    state.SkipWithError("the photos could not be made (ImageMagick and cjpeg)");
    return;
  }
  double ours = 0;
  size_t delivered = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    delivered = RenderAll(show.Project.Get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;
  }
  const double slides = double(show.Photos.Files.size());
  if (delivered != show.Photos.Files.size()) state.SkipWithError("not every slide gave a thumbnail");
  state.counters["slides"] = slides;
  state.counters["ms_per_slide"] = ours / double(state.iterations()) / slides * 1000;
  if (show.Photos.HasVips) {
    const double theirs = VipsSeconds(show.Photos);
    if (theirs > 0) {
      state.counters["vips_s"] = theirs;
      state.counters["ratio"] = ours / double(state.iterations()) / theirs;
    }
  }
}
BENCHMARK(BM_SlideThumbnails)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
