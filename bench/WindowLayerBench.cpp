// Latency from a worker's PostMessage to the main loop's dispatch of it: with the plain wait of a
// headless process and with SDL2's event loop (the offscreen driver when there is no display).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <SDL.h>

#include "platform/sdl/SdlEventBackend.h"
#include "platform/window/WindowLayer.h"

namespace {

namespace p = slm::platform;
using Clock = std::chrono::steady_clock;
using slm::HWND;

constexpr p::UINT kPing = p::WM_USER + 1;

// A worker that posts one message each time it is told to, noting when it posted.
class Poster {
 public:
  explicit Poster(HWND target) : mTarget(target), mThread([this] { Run(); }) {}
  ~Poster() {
    mStop = true;
    mGo = true;
    mThread.join();
  }
  void Go() { mGo = true; }
  Clock::time_point PostedAt() const { return Clock::time_point(Clock::duration(mPostedAt.load())); }

 private:
  void Run() {
    for (;;) {
      while (!mGo.load(std::memory_order_acquire)) std::this_thread::yield();
      mGo = false;
      if (mStop) return;
      mPostedAt = Clock::now().time_since_epoch().count();
      p::PostMessage(mTarget, kPing, 0, 0);
    }
  }

  HWND mTarget;
  std::atomic<bool> mGo{false};
  std::atomic<bool> mStop{false};
  std::atomic<Clock::rep> mPostedAt{0};
  std::thread mThread;
};

HWND MakeTarget(Clock::time_point* dispatchedAt) {
  p::WNDCLASS existing;
  if (!p::GetClassInfo(u"BenchTarget", existing)) {
    p::WNDCLASS wc;
    wc.ClassName = u"BenchTarget";
    wc.WndProc = p::MakeWndProc([](HWND h, p::UINT m, p::WPARAM w, p::LPARAM l) -> p::LRESULT {
      if (m == kPing) {
        *reinterpret_cast<Clock::time_point*>(p::GetWindowLongPtr(h, p::GWLP_USERDATA)) = Clock::now();
        return 0;
      }
      return p::DefWindowProc(h, m, w, l);
    });
    p::RegisterClass(wc);
  }
  HWND h = p::CreateWindowEx(0, u"BenchTarget", u"", 0, 0, 0, 1, 1, p::HWND_MESSAGE, 0, nullptr);
  p::SetWindowLongPtr(h, p::GWLP_USERDATA, reinterpret_cast<intptr_t>(dispatchedAt));
  return h;
}

void MeasurePostToDispatch(benchmark::State& state) {
  Clock::time_point dispatchedAt;
  HWND target = MakeTarget(&dispatchedAt);
  {
    Poster poster(target);
    for (auto _ : state) {
      poster.Go();
      p::TMsg msg;
      // Other messages (native events) may come first; wait for the ping.
      do {
        if (!p::GetMessage(msg, nullptr, 0, 0)) break;
        p::DispatchMessage(msg);
      } while (msg.Message != kPing);
      state.SetIterationTime(std::chrono::duration<double>(dispatchedAt - poster.PostedAt()).count());
    }
  }
  p::DestroyWindow(target);
}

void BM_PostToDispatch_Headless(benchmark::State& state) {
  p::SetEventBackend(nullptr);
  MeasurePostToDispatch(state);
}
BENCHMARK(BM_PostToDispatch_Headless)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PostToDispatch_Sdl(benchmark::State& state) {
  auto backend = p::InstallSdlEventBackend();
  if (!backend) {
    state.SkipWithError("SDL video could not start");
    for (auto _ : state) {
    }
    return;
  }
  // SDL wakes its loop through a window when one exists (as in a program with windows).
  SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  MeasurePostToDispatch(state);
  if (window != nullptr) SDL_DestroyWindow(window);
  p::SetEventBackend(nullptr);
}
BENCHMARK(BM_PostToDispatch_Sdl)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Same-thread post and dispatch: the cost of the queue itself.
void BM_PostAndDispatch_SameThread(benchmark::State& state) {
  Clock::time_point dispatchedAt;
  HWND target = MakeTarget(&dispatchedAt);
  for (auto _ : state) {
    p::PostMessage(target, kPing, 0, 0);
    p::TMsg msg;
    p::PeekMessage(msg, nullptr, 0, 0, p::PM_REMOVE);
    p::DispatchMessage(msg);
  }
  p::DestroyWindow(target);
}
BENCHMARK(BM_PostAndDispatch_SameThread);

}  // namespace
