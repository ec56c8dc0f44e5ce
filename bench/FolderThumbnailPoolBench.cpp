// The file list's thumbnail pool on a folder of 24 twelve-megapixel JPEGs: every file to a 256-pixel
// thumbnail through TImageTaskPoolEx (one worker, results back on the main thread), against
// `vipsthumbnail -s 256` of the same files with one thread, timed once in the same run. The
// counter "ratio" is our wall time divided by the tool's (below 1: faster; the tool's time
// includes starting the process and writing its thumbnails). The JPEGs are made at run time (24,
// or the number in SLM_POOL_BENCH_FILES).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "BenchSupport.h"
#include "PhotoFolderSupport.h"
#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "engine/EngineTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"

using namespace slm;

namespace {

bench::TPhotoFolder& Folder() {
  static bench::TPhotoFolder folder("slm-pool-thumbs", 24, "SLM_POOL_BENCH_FILES");
  return folder;
}

double VipsSeconds() {
  static double seconds = -1;
  if (seconds >= 0) return seconds;
  const bench::TPhotoFolder& folder = Folder();
  std::string command = "VIPS_CONCURRENCY=1 vipsthumbnail -s 256 -o " + folder.Dir + "/out/%s.jpg";
  for (const std::string& file : folder.Files) command += " " + file;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = bench::Run(command + " 2>/dev/null") == 0;
  seconds = ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : 0;
  return seconds;
}

void BM_ThumbnailPool(benchmark::State& state) {
  bench::TPhotoFolder& folder = Folder();
  if (!folder.Ok) {
    state.SkipWithError("the test pictures could not be made (ImageMagick and cjpeg)");
    return;
  }
  // The benchmark's thread is the main thread: posted results wait until pumped.
  static test::TPumpApplication* app = New<test::TPumpApplication>();
  double ours = 0;
  size_t made = 0;
  for (auto _ : state) {
    size_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    TRef<TImageTaskPoolEx> pool = TRef<TImageTaskPoolEx>::Adopt(CreateImageTaskPool([&](int32_t, TObject*& object) {
      auto* task = static_cast<TThreadImageData*>(object);
      made += task->Picture != nullptr && task->Picture->Width() == 256;
      ++done;
    }));
    for (const std::string& file : folder.Files)
      pool->AddTask(UTF8ToWide(file), UTF8ToWide(file), TPoint{256, 256}, true, false);
    if (!app->PumpUntil([&] { return done == folder.Files.size(); })) {
      state.SkipWithError("the pool did not answer every task");
      return;
    }
    pool.Reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;
  }
  state.counters["files"] = static_cast<double>(folder.Files.size());
  state.counters["made"] = static_cast<double>(made) / static_cast<double>(state.iterations());
  if (folder.HasVips) {
    const double theirs = VipsSeconds();
    if (theirs > 0) {
      state.counters["vips_s"] = theirs;
      state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / theirs;
    }
  }
}
BENCHMARK(BM_ThumbnailPool)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
