// A show played through the engine off screen on the GL drawer, stepped as its thread steps it
// (without the pause between steps) on an audio clock that advances one 60 Hz frame per step.
//
// ShowFrames1080p: frames per second of a 1080p show whose slides have two layers (a background
// photo and a photo object over it) and come in with a dissolve; goal 60 on 8 cores. Each frame is
// waited for (one pixel read back).
//
// ShowPhotoCrossFades1080p: a 1080p show of twelve-megapixel photos (one 4000 x 3000 JPEG linked
// under a name per slide, so that each is decoded on its own) with a one-second dissolve into every
// slide, the first included, played on an audio clock that runs in real time. Counters:
// start_ms from the opening to the start of the show clock, fps inside the dissolves and
// longest_frame_ms, the longest interval between two frames (goal: no more than two frame times),
// stalled_steps in which the clock waited for a slide, shown_ms the show time reached.
//
// ShowMemory500Photos: a show of 500 distinct photos (one 3000 x 2000 JPEG linked under 500 names,
// so that each is a picture of its own to the cache) played through from start to end, every slide
// waited for and drawn; the counters give the resident memory after the first 50 slides, its peak
// and its end, in MB (goal: under 1024 and flat).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "BenchSupport.h"
#include "engine/EngineTestSupport.h"
#include "engine/music/kvSlmMusicPlayer2.h"
#include "engine/show/SlmRootItem.h"
#include "engine/show/kvSlmEngine2.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "render/device/Dev3DApp2.h"
#include "render/device/Dev3DCore.h"
#include "render/drawer/DrawManager3D2.h"
#include "render/gl/RenderServices.h"
#include "slide/files/kvSlmFileAccessor2.h"
#include "toolkit/native/kvDrawDevice.h"

using namespace slm;

namespace {

constexpr double kFrameMs = 1000.0 / 60;

std::string BenchFolder() {
  const std::string folder = (std::filesystem::temp_directory_path() / "slm-show-bench").string();
  std::filesystem::create_directories(folder);
  return folder;
}

// A photo-like JPEG made by ImageMagick once per folder; false when it could not be made.
bool MakePhoto(const std::string& path, int width, int height, const char* colours) {
  if (std::filesystem::exists(path)) return true;
  const std::string command = "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " plasma:" +
                              colours + " -quality 90 '" + path + "'";
  return bench::Run(command) == 0;
}

// Slides of slideMs each whose background is the photo under a name of its own (a hard link
// beside it, "<photo>-<i>.jpg"), so that the cache decodes each one.
void LinkPhotoSlides(const std::string& photo, int count, int slideMs, std::vector<std::string>& slideKeys,
                     std::vector<int>& times) {
  const std::string stem = photo.substr(0, photo.size() - 4);
  for (int i = 0; i < count; ++i) {
    const std::string name = stem + "-" + std::to_string(i) + ".jpg";
    if (!std::filesystem::exists(name)) std::filesystem::create_hard_link(photo, name);
    slideKeys.push_back("bstyle=2\nbfn=" + name);
    times.push_back((i + 1) * slideMs);
  }
}

std::string PhotoObject(const std::string& path) {
  return "object Container:Root\n"
         "  object Photo:Image\n    ImageName=" + path + "\n"
         "    object K1:KeyPoint\n      Time=0\n      Position=10,10\n      ScaleX=50\n      ScaleY=50\n    end\n"
         "    object K2:KeyPoint\n      Time=3000\n      Position=-10,-10\n      ScaleX=55\n      ScaleY=55\n    end\n"
         "  end\n"
         "end\n";
}

long ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
  return -1;
}

// The engine on an off-screen 1080p device, its music player stepped here on a fake clock.
struct TShowBench {
  TShowBench() : Audio(MakeRef<test::TFakeAudioDevice>()), AudioInstall(Audio.Get()) {
    InstallRenderServices();
    Effects = MakeRef<test::TTableEffects>();
    Effects->Families[1] = TRef<TSlmEffect>::Adopt(test::MakeDescriptor(1, "1", 1));
    Install = std::make_unique<test::TEffectsInstall>(Effects.Get());
    Device = MakeRef<TDrawDevice>(nullptr);
    Device->SetBounds(TRect{0, 0, 1920, 1080}, TPoint{0, 0}, false);
    Engine = MakeRef<TSlmEngine>(test::EnginePumpApplication(), Device.Get(), false, true, true);
    Engine->ThreadsByHand = true;
  }
  ~TShowBench() {
    Engine.Reset();
    test::EnginePumpApplication()->PumpAll();
    Device.Reset();
    FinalizeRender();
  }
  void Open(TIniFile* document, int slides) {
    for (int i = 0; i < slides; ++i) Effects->Slides.push_back({u"dissolve", 1000, 1000});
    Engine->Open(CreateFileAccessor(), document, true, true, 0);
    Engine->EventList()->Post(kEngineMode, New<TModeData>(false));
  }
  // One engine step at the clock moved on by ms, then the player's step and the main thread's.
  void Step(double ms) {
    Audio->Clock = Audio->Clock + ms;
    Engine->StepOnce();
    if (TSlmMusicPlayer* player = Engine->Player) {
      player->StepOnce();
      player->Loader()->EventList()->ProcessEvents();
    }
    test::EnginePumpApplication()->PumpAll();
  }
  // Steps without moving the clock until the engine plays (false after 60 s).
  bool WaitUntilPlaying() {
    for (const uint32_t start = GetTickMs(); !Engine->Active;) {
      if (GetTickMs() - start > 60000) return false;
      Step(0);
      std::this_thread::yield();
    }
    return true;
  }
  // Waits for the frame drawn last: one pixel read back.
  void Finish() {
    auto* drawer = static_cast<T3DDrawer*>(Engine->Controller->Drawer);
    T3DSurface* back = nullptr;
    if (drawer == nullptr || drawer->Screen() == nullptr || !drawer->Screen()->Renderer() ||
        !drawer->Screen()->Renderer()->GetBackBuffer(back))
      return;
    TSysBitmap* pixel = back->Lock(TRect{0, 0, 1, 1}, true);
    if (pixel != nullptr) {
      benchmark::DoNotOptimize(pixel->ScanLine(0)[0]);
      back->Unlock(pixel);
    }
  }

  TRef<test::TFakeAudioDevice> Audio;
  test::TFakeDeviceInstall AudioInstall;
  TRef<test::TTableEffects> Effects;
  std::unique_ptr<test::TEffectsInstall> Install;
  TRef<TDrawDevice> Device;
  TRef<TSlmEngine> Engine;
};

void ShowFrames1080p(benchmark::State& state) {
  const std::string folder = BenchFolder();
  const std::string back = folder + "/back.jpg", front = folder + "/front.jpg";
  if (!MakePhoto(back, 1920, 1080, "steelblue-khaki") || !MakePhoto(front, 1600, 1200, "tomato-gold")) {
    state.SkipWithError("ImageMagick could not make the photos");
    return;
  }
  constexpr int kSlides = 8;
  std::vector<std::string> slideKeys;
  for (int i = 0; i < kSlides; ++i) slideKeys.push_back("bstyle=2\nbfn=" + back + "\n" + PhotoObject(front));
  std::vector<int> times;
  for (int i = 1; i <= kSlides; ++i) times.push_back(i * 3000);
  TShowBench show;
  show.Open(test::MakeShowDocument(times, "opt_scr_width=1920\nopt_scr_height=1080\nopt_pausewheninactive=0", slideKeys),
            kSlides);
  if (!show.WaitUntilPlaying()) {
    state.SkipWithError("the show did not start");
    return;
  }
  int64_t frames = 0;
  for (auto _ : state) {
    show.Step(kFrameMs);
    show.Finish();
    ++frames;
  }
  state.SetItemsProcessed(frames);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(ShowFrames1080p)->Unit(benchmark::kMillisecond)->MinTime(10)->UseRealTime();

void ShowPhotoCrossFades1080p(benchmark::State& state) {
  const std::string folder = BenchFolder();
  const std::string photo = folder + "/photo12mp.jpg";
  if (!MakePhoto(photo, 4000, 3000, "goldenrod-slateblue")) {
    state.SkipWithError("ImageMagick could not make the photo");
    return;
  }
  constexpr int kSlides = 8, kSlideMs = 3000;
  std::vector<std::string> slideKeys;
  std::vector<int> times;
  LinkPhotoSlides(photo, kSlides, kSlideMs, slideKeys, times);
  using TClock = std::chrono::steady_clock;
  const auto ms = [](TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  for (auto _ : state) {
    TShowBench show;
    const auto opened = TClock::now();
    show.Open(test::MakeShowDocument(
                  times, "opt_scr_width=1920\nopt_scr_height=1080\nopt_pausewheninactive=0\nopt_repeat=stop", slideKeys),
              kSlides);
    // Until the show clock starts (the first slide is ready); it stands still meanwhile.
    for (; !show.Engine->Active; std::this_thread::yield()) {
      if (ms(TClock::now() - opened) > 60000) {
        state.SkipWithError("the show did not start");
        return;
      }
      show.Step(0);
    }
    show.Finish();
    const double firstFrame = ms(TClock::now() - opened);
    // The audio clock runs in real time from here; each step draws one frame.
    int64_t frames = 0, stalls = 0;
    double longest = 0, fadeMs = 0;
    auto last = TClock::now();
    const auto start = last;
    for (auto tick = start; show.Engine->Timing()->ShowTime() < kSlides * kSlideMs - 1 && ms(last - start) < 120000;) {
      const auto now = TClock::now();
      show.Step(ms(now - tick));
      tick = now;
      show.Finish();
      const auto done = TClock::now();
      longest = std::max(longest, ms(done - last));
      // Inside a dissolve every step draws a new frame.
      if (show.Engine->Root->TransitionActive) {
        ++frames;
        fadeMs += ms(done - last);
      }
      if (!show.Engine->Active) ++stalls;
      last = done;
    }
    state.counters["start_ms"] = firstFrame;
    state.counters["fps"] = frames * 1000.0 / std::max(1.0, fadeMs);
    state.counters["longest_frame_ms"] = longest;
    // Steps in which the show clock stood still, waiting for a slide.
    state.counters["stalled_steps"] = static_cast<double>(stalls);
    state.counters["shown_ms"] = show.Engine->Timing()->ShowTime();
  }
}
BENCHMARK(ShowPhotoCrossFades1080p)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void ShowMemory500Photos(benchmark::State& state) {
  const std::string folder = BenchFolder();
  const std::string photo = folder + "/photo.jpg";
  if (!MakePhoto(photo, 3000, 2000, "seagreen-wheat")) {
    state.SkipWithError("ImageMagick could not make the photo");
    return;
  }
  constexpr int kSlides = 500, kSlideMs = 1000;
  std::vector<std::string> slideKeys;
  std::vector<int> times;
  LinkPhotoSlides(photo, kSlides, kSlideMs, slideKeys, times);
  for (auto _ : state) {
    TShowBench show;
    show.Open(test::MakeShowDocument(times,
                                     "opt_scr_width=1920\nopt_scr_height=1080\nopt_pausewheninactive=0\nopt_repeat=stop",
                                     slideKeys),
              kSlides);
    if (!show.WaitUntilPlaying()) {
      state.SkipWithError("the show did not start");
      return;
    }
    long after50 = 0, peak = 0;
    // Each slide: the clock goes to its middle, the engine steps until the loader's window holds
    // it (the picture decoded and uploaded), then three frames are drawn.
    for (int slide = 0; slide < kSlides; ++slide) {
      show.Step(std::max(0.0, slide * kSlideMs + kSlideMs / 2.0 - show.Engine->Timing()->ShowTime()));
      auto holds = [&] {
        for (int32_t i = 0; i < show.Engine->SlideCount; ++i)
          if (show.Engine->Slides[i]->PlayIndex == slide) return true;
        return false;
      };
      for (const uint32_t start = GetTickMs(); !holds() && GetTickMs() - start < 60000;) {
        show.Step(0);
        std::this_thread::yield();
      }
      for (int frame = 0; frame < 3; ++frame) show.Step(kFrameMs);
      show.Finish();
      peak = std::max(peak, ResidentMb());
      if (slide == 49) after50 = ResidentMb();
    }
    state.counters["rss_after_50_mb"] = static_cast<double>(after50);
    state.counters["rss_peak_mb"] = static_cast<double>(peak);
    state.counters["rss_end_mb"] = static_cast<double>(ResidentMb());
    state.counters["shown_ms"] = show.Engine->Timing()->ShowTime();
  }
}
BENCHMARK(ShowMemory500Photos)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
