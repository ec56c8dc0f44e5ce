// A show published as video: the frame server renders it off screen (the engine's loader thread
// ahead of the frames, one render thread, fenced read-back straight into the encoder's slots) and
// the encoding program Encodrix encodes the slots with x264, against ffmpeg making the same show
// from the same photos (zoompan, xfade) in the same run.
//
// VideoShow10Photos1080p: ten photos (one 2400 x 1600 JPEG linked under ten names, so that each is
// decoded on its own), each zooming from 1.0 to 1.2 while it shows, one-second dissolves, 1230
// frames at 30000/1001, x264 medium, CRF 23. Counters: fps and ffmpeg_fps, ratio (ours over
// ffmpeg's; goal 1.5), and the frame server's stages in ms: load_wait (waiting for the loader's
// slides), render (drawing, the waits for slides included), read_back (into the slots), copy
// (still frames repeated), slot_wait (waiting for Encodrix to free a slot: the encoder's share).
//
// VideoShowMemory/N: N photos of ten frames each served at 1080p to a consumer that only takes the
// frames; the resident memory's peak while serving, in MB (goal: the same for 10 and 100).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "publish/encoder/EncodrixCommandLine.h"
#include "publish/encoder/SlmEncodrix.h"
#include "publish/encoder/SysSharedMonitor.h"
#include "publish/video/SlmFrameServer2.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"
#include "slide/files/kvSlmFileAccessor2.h"

using namespace slm;

namespace {

using TClock = std::chrono::steady_clock;
double MsSince(TClock::time_point from) { return std::chrono::duration<double, std::milli>(TClock::now() - from).count(); }

constexpr int32_t kWidth = 1920, kHeight = 1080;
constexpr int32_t kFrames = 1230;

std::string BenchFolder() {
  const std::string folder = (std::filesystem::temp_directory_path() / "slm-video-bench").string();
  std::filesystem::create_directories(folder);
  return folder;
}

// Photo names linked to one photo; empty when ImageMagick failed.
std::vector<std::string> Photos(int count) {
  const std::string folder = BenchFolder();
  const std::string photo = folder + "/photo.jpg";
  if (!std::filesystem::exists(photo) &&
      bench::Run("convert -size 2400x1600 plasma:seagreen-wheat -quality 90 '" + photo + "'") != 0)
    return {};
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    const std::string name = folder + "/photo-" + std::to_string(i) + ".jpg";
    if (!std::filesystem::exists(name)) std::filesystem::create_hard_link(photo, name);
    names.push_back(name);
  }
  return names;
}

// A 1920 x 1080 show of the photos, periodMs apart, each coming in with a dissolve (the first
// cuts in) and zooming from 100 to 120 per cent over the time it shows.
std::string WriteShow(const std::vector<std::string>& photos, double periodMs, int32_t dissolveMs) {
  const std::string path = BenchFolder() + "/show-" + std::to_string(photos.size()) + ".slm";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "[Main]\r\nMinorVersion=33\r\nopt_scr_full=0\r\nopt_scr_width=1920\r\nopt_scr_height=1080\r\nopt_repeat=stop\r\n"
      << "object TheEffect:AnEffect\r\n  time=1000\r\n  object dissolve:dissolve\r\n    key=checked\r\n    checked=1\r\n"
      << "  end\r\nend\r\n[Times]\r\nopt_slidescount=" << photos.size() << "\r\n";
  for (size_t i = 0; i < photos.size(); ++i)
    out << "opt_synchpos" << i + 1 << "=" << std::llround(periodMs * double(i + 1)) << "\r\n";
  const int64_t shown = std::llround(periodMs) + dissolveMs;
  for (size_t i = 0; i < photos.size(); ++i) {
    out << "[Slide" << i + 1 << "]\r\nobject TheEffect:AnEffect\r\n";
    if (i == 0) out << "  ref=quick\r\n";
    else out << "  ref=dissolve\r\n  time=" << dissolveMs << "\r\n  smoothline=0\r\n";
    out << "end\r\nobject Container:Root\r\n  object Photo:Image\r\n    ImageName=" << photos[i] << "\r\n"
        << "    object K1:KeyPoint\r\n      Time=0\r\n      ScaleX=100\r\n      ScaleY=100\r\n    end\r\n"
        << "    object K2:KeyPoint\r\n      Time=" << shown << "\r\n      ScaleX=120\r\n      ScaleY=120\r\n    end\r\n"
        << "  end\r\nend\r\n";
  }
  return path;
}

// The resident memory's peak, sampled while it lives.
class TRssSampler {
 public:
  TRssSampler() : mThread([this] { Sample(); }) {}
  ~TRssSampler() {
    mDone = true;
    mThread.join();
  }
  long PeakMb() const { return mPeak.load() / 1024; }

 private:
  static long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
  }
  void Sample() {
    while (!mDone) {
      mPeak = std::max(mPeak.load(), ResidentKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  std::atomic<bool> mDone{false};
  std::atomic<long> mPeak{0};
  std::thread mThread;
};

TFrameServer* NewServer(TSharedMonitor* block, const std::string& project, double lengthMs) {
  TIniFile* document = New<TIniFile>();
  document->LoadFromFile(UTF8ToWide(project));
  return New<TFrameServer>(block, false, false, false, false, false, VideoFrameRate(30), TPoint{kWidth, kHeight},
                           TPoint{kWidth, kHeight}, lengthMs, document, CreateFileAccessor());
}

void ReportStages(benchmark::State& state, TFrameServer* server) {
  state.counters["load_wait_ms"] = server->LoadWaitMs;
  state.counters["render_ms"] = server->RenderMs;
  state.counters["read_back_ms"] = server->ReadBackMs;
  state.counters["copy_ms"] = server->CopyMs;
  state.counters["slot_wait_ms"] = server->SlotWaitMs;
  state.counters["drawn"] = double(server->DrawnFrames);
}

// ffmpeg's own road to the same video; its wall time in ms, or a negative number on failure.
double FfmpegShow(const std::vector<std::string>& photos, double periodMs, const std::string& output) {
  std::string command = "ffmpeg -v error -y";
  const size_t n = photos.size();
  for (size_t i = 0; i < n; ++i) {
    const double seconds = (periodMs + (i + 1 < n ? 1000 : 0)) / 1000;
    command += " -loop 1 -framerate 30000/1001 -t " + std::to_string(seconds) + " -i '" + photos[i] + "'";
  }
  std::string graph;
  for (size_t i = 0; i < n; ++i) {
    const double seconds = (periodMs + (i + 1 < n ? 1000 : 0)) / 1000;
    const int frames = int(seconds * 30000 / 1001 + 0.5);
    graph += "[" + std::to_string(i) + ":v]scale=1920:1080:force_original_aspect_ratio=increase,crop=1920:1080," +
             "zoompan=z='1+0.2*on/" + std::to_string(frames) + "':x='iw/2-(iw/zoom/2)':y='ih/2-(ih/zoom/2)'" +
             ":d=1:s=1920x1080:fps=30000/1001,format=yuv420p,settb=AVTB[v" + std::to_string(i) + "];";
  }
  std::string last = "v0";
  for (size_t i = 1; i < n; ++i) {
    const std::string next = "x" + std::to_string(i);
    graph += "[" + last + "][v" + std::to_string(i) + "]xfade=transition=fade:duration=1:offset=" +
             std::to_string(periodMs * double(i) / 1000) + "[" + next + "];";
    last = next;
  }
  graph.pop_back();
  command += " -filter_complex \"" + graph + "\" -map '[" + last + "]' -frames:v " + std::to_string(kFrames) +
             " -c:v libx264 -preset medium -crf 23 '" + output + "'";
  const auto started = TClock::now();
  return bench::Run(command) == 0 ? MsSince(started) : -1;
}

void VideoShow10Photos1080p(benchmark::State& state) {
  const std::vector<std::string> photos = Photos(10);
  if (photos.empty()) {
    state.SkipWithError("ImageMagick could not make the photo");
    return;
  }
  InstallSlideImagingServices();
  InstallRenderServices();
  const double lengthMs = double(kFrames) * 1001 / 30;  // the show ends with frame 1230
  const double periodMs = lengthMs / 10;
  const std::string project = WriteShow(photos, periodMs, 1000);
  const std::string ours = BenchFolder() + "/ours.mp4", theirs = BenchFolder() + "/ffmpeg.mp4";
  for (auto _ : state) {
    TRef<TFFGetter> control = MakeRef<TFFGetter>(kWidth, kHeight);
    TEncodrixParams params;
    params.ControlName = control->Name();
    params.ControlSize = control->Size();
    params.Width = kWidth;
    params.Height = kHeight;
    params.LengthMs = int32_t(lengthMs);
    params.Fps = 30;
    params.VideoRate = 230;
    params.AudioBitRate = 128;
    params.SampleRate = 44100;
    params.AudioCodec = u"aac";
    params.Flags = encodrixflags::kQualityMode;
    params.ProjectWidth = kWidth;
    params.ProjectHeight = kHeight;
    params.OutputFile = UTF8ToWide(ours);
    params.VideoCodec = u"libx264";
    params.ExtraCommandLine = u"preset=medium";
    const auto started = TClock::now();
    const pid_t encodrix = [&] {
      const std::string fields = WideToUTF8(BuildEncodrixFields(params));
      const char* argv[] = {ENCODRIX_PROGRAM, "-encodrix", fields.c_str(), nullptr};
      pid_t pid = -1;
      return posix_spawn(&pid, ENCODRIX_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ) == 0 ? pid : -1;
    }();
    // The encoder names its frame block, then the server serves it.
    std::u16string video;
    int32_t videoSize = 0;
    TSharedMonitor* monitor = control->Monitor();
    monitor->Enter();
    for (const auto deadline = TClock::now() + std::chrono::seconds(30); TClock::now() < deadline;) {
      video = control->VideoBlockName();
      videoSize = control->VideoBlockSize();
      if (!video.empty() || monitor->MainAbandoned()) break;
      monitor->Wait(200);
    }
    monitor->Leave();
    TRef<TSharedMonitor> block = MakeRef<TSharedMonitor>();
    if (encodrix < 0 || video.empty() || !block->Open(videoSize, video)) {
      state.SkipWithError("Encodrix did not start");
      return;
    }
    TRef<TFrameServer> server = TRef<TFrameServer>::Adopt(NewServer(block.Detach(), project, lengthMs));
    while (!control->IsFinished() && server->Served() <= kFrames) {
      int status = 0;
      if (waitpid(encodrix, &status, WNOHANG) == encodrix) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    server->Stop();
    int status = 0;
    waitpid(encodrix, &status, 0);
    const double ourMs = MsSince(started);
    const double ffmpegMs = FfmpegShow(photos, periodMs, theirs);
    state.counters["frames"] = double(server->Served());
    state.counters["fps"] = server->Served() * 1000.0 / ourMs;
    state.counters["ffmpeg_fps"] = ffmpegMs > 0 ? kFrames * 1000.0 / ffmpegMs : 0;
    state.counters["ratio"] = ffmpegMs > 0 ? (server->Served() * 1000.0 / ourMs) / (kFrames * 1000.0 / ffmpegMs) : 0;
    ReportStages(state, server.Get());
  }
}
BENCHMARK(VideoShow10Photos1080p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void VideoShowMemory(benchmark::State& state) {
  const int count = int(state.range(0));
  const std::vector<std::string> photos = Photos(count);
  if (photos.empty()) {
    state.SkipWithError("ImageMagick could not make the photo");
    return;
  }
  InstallSlideImagingServices();
  InstallRenderServices();
  const double periodMs = 10 * 1001 / 30.0;  // ten frames a photo
  const std::string project = WriteShow(photos, periodMs, 100);
  const int32_t frames = count * 10;
  for (auto _ : state) {
    TRssSampler rss;
    TRef<TSharedMonitor> encoder = MakeRef<TSharedMonitor>();
    const int64_t bytes = FrameBlockBytes(kWidth, kHeight);
    encoder->Open(int32_t(bytes), u"");
    uint8_t* m = encoder->Memory();
    const int32_t header[] = {0, kWidth, kHeight, frames, -1, -1, -1};
    std::memcpy(m, header, sizeof header);
    TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
    peer->Open(encoder->Size(), encoder->Name());
    TRef<TFrameServer> server = TRef<TFrameServer>::Adopt(NewServer(peer.Detach(), project, periodMs * count));
    // The consumer takes each frame as it comes.
    int32_t taken = 0;
    encoder->Enter();
    while (taken < frames && !encoder->MainAbandoned()) {
      bool took = false;
      for (int32_t k = 0; k < 3; ++k) {
        int32_t number = 0;
        std::memcpy(&number, m + frameblock::kSlotNumbers + 4 * k, 4);
        if (number == taken) {
          const int32_t none = -1;
          std::memcpy(m + frameblock::kSlotNumbers + 4 * k, &none, 4);
          ++taken;
          took = true;
        }
      }
      if (!took) encoder->Wait(1000);
    }
    encoder->Leave();
    server->Stop();
    state.counters["photos"] = count;
    state.counters["rss_peak_mb"] = double(rss.PeakMb());
    ReportStages(state, server.Get());
  }
}
BENCHMARK(VideoShowMemory)->Arg(10)->Arg(100)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
