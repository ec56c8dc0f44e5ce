// Storing about 150 MB of JPEG and MP3 files: the packed-show writer against `zip -0`. The inputs are made once with ffmpeg; zip is timed
// once per run; the counter "ratio" is our time over zip's (goal: at most 1.2).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "document/archives/kvSlmPack.h"
#include "foundation/text/kvUTF8.h"

namespace {

using namespace slm;

// Dir is the temporary folder, Files holds the full paths of the media in it, and ZipSeconds is
// the single zip run that Report divides by.
struct TInputs {
  std::string Dir;
  std::vector<std::string> Files;
  double ZipSeconds = 0;
};

const TInputs& Inputs() {
  // The initialiser runs on the first call only, so BM_PackShowStore calls this before its loop to
  // keep ffmpeg and zip out of the measured time.
  static const TInputs inputs = [] {
    TInputs in;
    // mkdtemp writes the real name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/slm-bench-archive-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    in.Dir = pattern;
    const std::string media = in.Dir + "/media";
    std::filesystem::create_directories(media);
    bench::Run("ffmpeg -loglevel error -f lavfi -i testsrc2=size=4000x3000 -vf noise=alls=40:allf=t -frames:v 1 -q:v 2 " +
               media + "/p0.jpg");
    bench::Run("ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=600 -b:a 320k " + media + "/s0.mp3");
    // Only one picture and one sound are encoded; the copies bring the folder to 12 JPEGs and 2
    // MP3s.
    for (int i = 1; i < 12; ++i) std::filesystem::copy_file(media + "/p0.jpg", media + "/p" + std::to_string(i) + ".jpg");
    std::filesystem::copy_file(media + "/s0.mp3", media + "/s1.mp3");
    for (const auto& e : std::filesystem::directory_iterator(media)) in.Files.push_back(e.path().string());
    auto start = std::chrono::steady_clock::now();
    // tool.zip lies beside the media folder, not in it, so the archive does not take itself in.
    bench::Run("cd " + in.Dir + " && zip -q -0 -r tool.zip media");
    in.ZipSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return in;
  }();
  return inputs;
}

void Report(benchmark::State& state, double ours) {
  const TInputs& in = Inputs();
  int64_t bytes = 0;
  for (const std::string& f : in.Files) bytes += static_cast<int64_t>(std::filesystem::file_size(f));
  state.SetBytesProcessed(bytes * state.iterations());
  // For example, 1.8 s over 3 iterations is 0.6 s each, and against 0.5 s for zip the ratio is
  // 1.2. A zero on either side gives 0 instead of a division by zero.
  state.counters["ratio"] = in.ZipSeconds > 0 && state.iterations() > 0 ? ours / double(state.iterations()) / in.ZipSeconds : 0;
}

void BM_PackShowStore(benchmark::State& state) {
  const TInputs& in = Inputs();
  double ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    {
      // The inner block drops this reference before the clock is read again, so the time to
      // release the pack counts too.
      auto pack = MakeRef<TSlmPack>(UTF8ToWide(in.Dir + "/show.slmshow"), u"bench");
      for (const std::string& f : in.Files) pack->AddFile(UTF8ToWide(f), UTF8ToWide(f), 0);
    }
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  Report(state, ours);
}
BENCHMARK(BM_PackShowStore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
