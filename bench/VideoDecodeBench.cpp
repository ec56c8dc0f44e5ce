// Frames per second of a 1080p H.264 clip through the video frame source into a YUV image (the
// image made once and reused, as the extractor reuses its pool), against "ffmpeg -threads N -i
// clip -f null -" with the same decoder thread count on the same file, as many times in the same
// run. Both take their best pass (the machine is shared). The counter "ratio" is our frame rate
// divided by ffmpeg's (1: as fast as ffmpeg, which also starts a process and copies nothing).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "BenchSupport.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "media/video/FFMpegVideoSource.h"
#include "media/video/SysVideoPreviewLoader.h"
#include "platform/video/VideoLibrary.h"

using namespace slm;

namespace {

using bench::Run;

struct TClip {
  std::string Dir;
  std::string File;
  int Frames = 100;
  bool Ok = false;
  TClip() {
    Dir = (std::filesystem::temp_directory_path() / ("slm-bench-video-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(Dir);
    File = Dir + "/hd.mp4";
    Ok = Run("ffmpeg -v error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
             std::to_string(Frames) + " -c:v libx264 -preset veryfast -pix_fmt yuv420p " + File) == 0;
  }
  ~TClip() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
  }
};

TClip& Clip() {
  static TClip clip;
  return clip;
}

double FfmpegSeconds(const std::string& file, int threads) {
  const auto start = std::chrono::steady_clock::now();
  if (Run("ffmpeg -v error -nostdin -threads " + std::to_string(threads) + " -i " + file + " -f null -") != 0) return 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_HdFramesIntoYuvImages(benchmark::State& state) {
  TClip& clip = Clip();
  if (!clip.Ok) {
    state.SkipWithError("ffmpeg missing");
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  platform::SetVideoDecoderThreads(threads);
  double best = 0;
  int64_t bestFrames = 0;
  for (auto _ : state) {
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    const std::u16string name = UTF8ToWide(clip.File);
    auto source = TRef<TFrameSource>::Adopt(CreateVideoFileSource(OpenFileForRead(name), true, name));
    if (!source) {
      state.SkipWithError("the clip does not open");
      return;
    }
    auto image = TRef<TDirectYUVImage>::Adopt(New<TDirectYUVImage>(source->Params()));
    for (int32_t n = 0; n < source->Params().FrameCount; ++n) {
      if (!source->GetFrame(n, image.Get())) break;
      ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || seconds < best) {
      best = seconds;
      bestFrames = frames;
    }
  }
  platform::SetVideoDecoderThreads(0);
  double tool = 0;
  for (int64_t i = 0; i < state.iterations(); ++i) {
    const double t = FfmpegSeconds(clip.File, threads);
    if (t > 0 && (tool == 0 || t < tool)) tool = t;
  }
  const double ours = best > 0 ? double(bestFrames) / best : 0;
  const double theirs = tool > 0 ? clip.Frames / tool : 0;
  state.counters["fps"] = ours;
  state.counters["ffmpeg_fps"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(BM_HdFramesIntoYuvImages)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
