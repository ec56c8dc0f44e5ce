// Thumbnails of a folder of 12-megapixel JPEGs to 256 pixels: our road (LoadImageFile, then
// ScaleImageToBox through the mip levels) against vipsthumbnail on the same files with the same
// number of threads (VIPS_CONCURRENCY). The JPEGs are made at run time: 200 of them, or the number
// in SLM_THUMB_BENCH_FILES. Each thread count times the tool once per run; the counter "ratio" is
// our wall time per folder divided by the tool's (below 1: faster than the tool, whose time
// includes starting the process and writing its thumbnails). Without vipsthumbnail the ratio is
// left out.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "imaging/geometry/SysImageUtils.h"
#include "BenchSupport.h"
#include "PhotoFolderSupport.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/text/kvUTF8.h"

using namespace slm;

namespace {

using bench::Run;

using TFolder = bench::TPhotoFolder;

TFolder& Folder() {
  static TFolder folder("slm-thumbs", 200, "SLM_THUMB_BENCH_FILES");
  return folder;
}

// Our thumbnails of every file, the files shared out to the threads.
void OurThumbnails(const std::vector<std::string>& files, int threads) {
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i = next++; i < files.size(); i = next++) {
      TImage* image = LoadImageFile(UTF8ToWide(files[i]));
      if (image == nullptr) continue;
      TImage* thumb = ScaleImageToBox(image, true, 256, u"", true, 256);
      benchmark::DoNotOptimize(thumb);
      if (thumb != nullptr) thumb->Free();
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
}

// The tool's wall time for the folder at a thread count, measured once.
double VipsSeconds(int threads) {
  static std::map<int, double> times;
  if (const auto it = times.find(threads); it != times.end()) return it->second;
  const TFolder& folder = Folder();
  std::string command = "VIPS_CONCURRENCY=" + std::to_string(threads) + " vipsthumbnail -s 256 -o " + folder.Dir +
                        "/out/%s.jpg";
  for (const std::string& file : folder.Files) command += " " + file;
  const auto start = std::chrono::steady_clock::now();
  const bool ok = Run(command + " 2>/dev/null") == 0;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return times[threads] = ok ? seconds : 0;
}

void BM_Thumbnails(benchmark::State& state) {
  TFolder& folder = Folder();
  if (!folder.Ok) {
    state.SkipWithError("the test pictures could not be made (ImageMagick and cjpeg)");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    OurThumbnails(folder.Files, threads);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;
  }
  state.counters["files"] = static_cast<double>(folder.Files.size());
  if (folder.HasVips) {
    const double theirs = VipsSeconds(threads);
    if (theirs > 0) {
      state.counters["vips_s"] = theirs;
      state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / theirs;
    }
  }
}
BENCHMARK(BM_Thumbnails)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
