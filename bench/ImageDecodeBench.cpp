// Decode times of the JPEG and PNG loaders against the outside decoders on the same files: a
// 24-megapixel JPEG at 1/1 and 1/8 against djpeg (the same fast integer DCT and scale), and a large
// PNG against pngtopnm. Each outside tool is timed once per run; the counter "ratio" is our time
// per decode divided by the tool's (below 1: faster than the tool, whose time includes writing
// its output and starting the process). Goals: JPEG at 1/1 at most 1.1, PNG at most 1.0; both
// depend on the decoders writing into pooled, uncleared pixel memory (a fresh 24-megapixel bitmap
// costs more in page faults than its decode).
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/pixels/FastDIB.h"
#include "imaging/codecs/JpegPas.h"
#include "BenchSupport.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "imaging/codecs/winPNGLoader.h"

using namespace slm;

namespace {

using bench::Run;

double SecondsOf(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  if (Run(command) != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The pictures, made once per run in a temporary folder.
struct TFiles {
  std::string Dir;
  std::string Jpeg;
  std::string Png;
  std::string JpegBytes;
  std::string PngBytes;
  bool Ok = false;
  TFiles() {
    Dir = (std::filesystem::temp_directory_path() / ("slm-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(Dir);
    Jpeg = Dir + "/big.jpg";
    Png = Dir + "/big.png";
    Ok = Run("convert -size 6000x4000 plasma:fractal -seed 7 -blur 0x1 -quality 90 " + Jpeg + " 2>/dev/null") == 0 &&
         Run("convert " + Jpeg + " -resize 3000x2000 " + Png) == 0;
    if (!Ok) return;
    JpegBytes = Read(Jpeg);
    PngBytes = Read(Png);
  }
  ~TFiles() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TFiles& Files() {
  static TFiles files;
  return files;
}

TMemoryStream* StreamOf(const std::string& bytes) {
  TMemoryStream* s = New<TMemoryStream>();
  s->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  s->SetPosition(0);
  return s;
}

void BM_JpegDecode(benchmark::State& state) {
  TFiles& f = Files();
  if (!f.Ok) {
    state.SkipWithError("convert missing");
    return;
  }
  const int scale = static_cast<int>(state.range(0));
  TMemoryStream* stream = StreamOf(f.JpegBytes);
  TJpegLoader* loader = New<TJpegLoader>();
  loader->FastMode = true;
  loader->LoadFromStream(stream, INT64_MAX);
  double ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TDibBitmap* bitmap = loader->Decode(scale);
    benchmark::DoNotOptimize(bitmap);
    if (bitmap) bitmap->Free();
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  loader->Free();
  stream->Free();
  const double tool = SecondsOf("djpeg -dct fast -scale 1/" + std::to_string(1 << scale) + " -outfile /dev/null " +
                                f.Jpeg);
  state.counters["tool_s"] = tool;
  state.counters["ratio"] = tool > 0 && state.iterations() > 0 ? ours / double(state.iterations()) / tool : 0;
}
BENCHMARK(BM_JpegDecode)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PngDecode(benchmark::State& state) {
  TFiles& f = Files();
  if (!f.Ok) {
    state.SkipWithError("convert missing");
    return;
  }
  double ours = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TMemoryStream* stream = StreamOf(f.PngBytes);
    TBitmapStore* store = OpenPngStore(stream, u"big.png", true, nullptr, nullptr);
    if (store) {
      benchmark::DoNotOptimize(store->GetMipLevel(0, nullptr, nullptr));
      store->Free();
    }
    ours += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double tool = SecondsOf("pngtopnm " + f.Png + " > /dev/null");
  state.counters["tool_s"] = tool;
  state.counters["ratio"] = tool > 0 && state.iterations() > 0 ? ours / double(state.iterations()) / tool : 0;
}
BENCHMARK(BM_PngDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
