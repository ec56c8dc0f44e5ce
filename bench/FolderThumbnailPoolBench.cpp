// The file list's thumbnail pool on a folder of 24 twelve-megapixel JPEGs: every file to a 256-pixel
// thumbnail through TImageTaskPoolEx (one worker, results back on the main thread), against
// `vipsthumbnail -s 256` of the same files with one thread, timed once in the same run. The
// counter "ratio" is our wall time divided by the tool's (below 1: faster; the tool's time
// includes starting the process and writing its thumbnails). The JPEGs are made at run time (24,
// or the number in SLM_POOL_BENCH_FILES).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "BenchSupport.h"
#include "PhotoFolderSupport.h"
#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "foundation/app/kvApplication.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"

using namespace slm;

namespace {

// The main thread of the benchmark: posted results wait here until pumped.
class TBenchApplication : public TApplication {
 public:
  void Post(int32_t id, TObject* data) override {
    std::lock_guard<std::mutex> lock(mLock);
    mQueue.push_back({id, data});
    mChanged.notify_all();
  }
  void Send(int32_t id, TObject* data) override { Dispatch(this, id, data); }
  template <class Pred>
  void PumpUntil(Pred until) {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      while (!mQueue.empty()) {
        auto item = mQueue.front();
        mQueue.pop_front();
        lock.unlock();
        Dispatch(this, item.first, item.second);
        GiveBackObject(item.second);
        lock.lock();
      }
      if (until()) return;
      mChanged.wait(lock);
    }
  }
  void Shutdown() override {}
  bool Terminated() override { return false; }
  std::u16string GetTitle() override { return u""; }
  void SetTitle(const std::u16string&) override {}
  void Initialize() override {}
  void Run() override {}
  void Terminate() override {}
  void AddBusyObject(TObject*) override {}
  void RemoveBusyObject(TObject*) override {}

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  std::deque<std::pair<int32_t, TObject*>> mQueue;
};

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
  static TBenchApplication* app = New<TBenchApplication>();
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
    app->PumpUntil([&] { return done == folder.Files.size(); });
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
