// The dialogs' resampler on a 12-megapixel photo (4000 x 3000, 24 bits) to 1920 pixels wide with
// Lanczos 3, against `vips resize` with the lanczos3 kernel on the same picture (in vips's own
// format, one thread), timed once in the same run. The counter "ratio" is our time divided by the
// tool's (below 1: faster; the tool's time includes starting the process, reading and writing).
// The destination is made once and reused, as the callers keep theirs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "BenchSupport.h"
#include "PhotoFolderSupport.h"
#include "editor/controls/graphics/FastResize.h"
#include "imaging/pixels/FastDIB.h"

using namespace slm;

namespace {

constexpr int32_t kWidth = 4000, kHeight = 3000, kTargetWidth = 1920, kTargetHeight = 1440;

struct TPicture {
  bench::TPhotoFolder Folder{"slm-fast-resize", 1, "SLM_FAST_RESIZE_BENCH_FILES"};
  TRef<TFastDIB> Dib;
  std::string Vips;  // the photo in vips's format, "" when vips is missing
  bool Ok = false;
  TPicture() {
    if (!Folder.Ok) return;
    const std::string raw = Folder.Dir + "/p.rgb";
    if (bench::Run(bench::Magick() + " " + Folder.Files[0] + " -depth 8 rgb:" + raw) != 0) return;
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != size_t(kWidth) * kHeight * 3) return;
    Dib = MakeRef<TFastDIB>();
    Dib->SetSizeForWriting(kWidth, kHeight, 24);
    for (int32_t y = 0; y < kHeight; ++y) {
      uint8_t* d = Dib->ScanLine(kHeight - 1 - y);
      const char* s = bytes.data() + size_t(y) * kWidth * 3;
      for (int32_t x = 0; x < kWidth; ++x, d += 3, s += 3) {
        d[0] = static_cast<uint8_t>(s[2]);
        d[1] = static_cast<uint8_t>(s[1]);
        d[2] = static_cast<uint8_t>(s[0]);
      }
    }
    if (bench::Run("vips copy " + Folder.Files[0] + " " + Folder.Dir + "/p.v 2>/dev/null") == 0)
      Vips = Folder.Dir + "/p.v";
    Ok = true;
  }
};

TPicture& Picture() {
  static TPicture picture;
  return picture;
}

double VipsSeconds() {
  static double seconds = -1;
  if (seconds >= 0) return seconds;
  const TPicture& picture = Picture();
  const std::string scale = std::to_string(double(kTargetWidth) / kWidth);
  const std::string command = "VIPS_CONCURRENCY=1 vips resize " + picture.Vips + " " + picture.Folder.Dir +
                              "/out/r.v " + scale + " --kernel lanczos3 2>/dev/null";
  const auto start = std::chrono::steady_clock::now();
  const bool ok = bench::Run(command) == 0;
  seconds = ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : 0;
  return seconds;
}

void BM_ResampleLanczosTo1920(benchmark::State& state) {
  TPicture& picture = Picture();
  if (!picture.Ok) {
    state.SkipWithError("the test picture could not be made (ImageMagick and cjpeg)");
    return;
  }
  TRef<TFastDIB> dest = MakeRef<TFastDIB>();
  dest->SetSizeForWriting(kTargetWidth, kTargetHeight, 24);
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ResampleDIB24(picture.Dib.Get(), dest.Get(), kKernelLanczos3, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    ours += seconds;
  }
  state.counters["megapixels"] = double(kWidth) * kHeight / 1e6;
  if (!picture.Vips.empty()) {
    const double theirs = VipsSeconds();
    if (theirs > 0) {
      state.counters["vips_s"] = theirs;
      state.counters["ratio"] = ours / static_cast<double>(state.iterations()) / theirs;
    }
  }
}
BENCHMARK(BM_ResampleLanczosTo1920)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
