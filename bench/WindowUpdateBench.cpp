// One keystroke in an edit of a full-HD window, shown on a real X display (run under
// xvfb-run -a -s "-screen 0 1920x1080x24"): the CPU it costs our process and the X server from the
// typed character to the picture on the screen, beside a GTK 3 entry given the same update in a
// window of the same size, measured the same way in the same run (bench/GtkEntryUpdate.py,
// python3-gi; skipped with a message when missing). CPU time is the process's own (all threads,
// CLOCK_PROCESS_CPUTIME_ID) plus the X server's run time from /proc/PID/schedstat; each iteration's
// manual time is that sum, so the reported time is CPU per update, not wall time.
// The idle benchmark runs the message loop with the edit focused for two seconds and reports the
// CPU share and how often the native wait woke.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/app/vclApplication.h"
#include "foundation/app/winTimer.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/native/NativeToolkitServices.h"
#include "toolkit/text/ToolkitTextServices.h"

extern char** environ;

using namespace slm;

namespace {

namespace p = slm::platform;

constexpr TRect kEditBounds{100, 100, 350, 122};

// --- CPU clocks ------------------------------------------------------------------------------------

int64_t ProcessCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The X server of $DISPLAY, found by its command line (Xvfb :N, Xorg :N); 0 when not found.
pid_t XServerPid() {
  const char* display = std::getenv("DISPLAY");
  if (!display || display[0] != ':') return 0;
  std::string want(display);
  if (auto dot = want.find('.'); dot != std::string::npos) want.resize(dot);
  DIR* dir = opendir("/proc");
  if (!dir) return 0;
  pid_t found = 0;
  while (dirent* e = readdir(dir)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0;
    bool server = false, match = false;
    for (size_t i = 0; i <= all.size(); ++i) {
      if (i < all.size() && all[i] != '\0') continue;
      std::string arg = all.substr(start, i - start);
      if (start == 0) {
        std::string base = arg.substr(arg.rfind('/') == std::string::npos ? 0 : arg.rfind('/') + 1);
        server = base == "Xvfb" || base == "Xorg" || base == "X";
      } else if (arg == want) {
        match = true;
      }
      start = i + 1;
    }
    if (server && match) {
      found = static_cast<pid_t>(pid);
      break;
    }
  }
  closedir(dir);
  return found;
}

// On-CPU nanoseconds of a process (all its threads' first schedstat field); -1 when unreadable.
int64_t ProcessRunNs(pid_t pid) {
  if (pid <= 0) return -1;
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = -1;
  if (!(in >> ns)) return -1;
  return ns;
}

// The process's CPU plus the X server's.
struct TCpuClock {
  pid_t Server = XServerPid();
  int64_t Now() const {
    const int64_t server = ProcessRunNs(Server);
    return ProcessCpuNs() + (server > 0 ? server : 0);
  }
  const char* Label() const { return Server > 0 && ProcessRunNs(Server) >= 0 ? "process+X server CPU" : "process CPU only"; }
};

bool OnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "x11") == 0;
}

// --- our window ----------------------------------------------------------------------------------

// Counts the loop's native waits (each one sleeps until something comes).
class TCountingBackend : public p::IEventBackend {
 public:
  explicit TCountingBackend(std::shared_ptr<p::TSdlEventBackend> inner) : Inner(std::move(inner)) {}
  void Wait(int32_t timeoutMs) override {
    ++Waits;
    Inner->Wait(timeoutMs);
  }
  void Wake() override { Inner->Wake(); }
  void Pump() override { Inner->Pump(); }
  std::shared_ptr<p::TSdlEventBackend> Inner;
  std::atomic<int64_t> Waits{0};
};

// The toolkit as a program starts it, a borderless full-HD form with one focused edit.
struct TEditWindow {
  TVCLApplication* App = nullptr;
  std::shared_ptr<TCountingBackend> Backend;
  p::TSdlWindowHost* Host = nullptr;
  TWinForm* Form = nullptr;
  TFrameEdit* Edit = nullptr;
  std::string Error;

  TEditWindow() {
    auto sdl = p::InstallSdlEventBackend();
    if (!sdl) {
      Error = "SDL video could not start";
      return;
    }
    Backend = std::make_shared<TCountingBackend>(sdl);
    p::SetEventBackend(Backend);
    Host = p::InstallSdlWindowHost();
    if (!OnX11()) {
      Error = "needs an X display (run under xvfb-run -a -s \"-screen 0 1920x1080x24\")";
      return;
    }
    RegisterWinTimer();
    App = CreateVCLApplication(true, true);
    InstallToolkitTextServices();
    InstallNativeToolkit();
    Form = New<TWinForm>();
    Form->SetBorderStyle(0);
    Form->SetBounds(TRect{0, 0, 1920, 1080});
    Edit = CreateFrameEdit(Form->RootControl()->CreateChildFrame(), nullptr);
    Edit->SetBounds(kEditBounds);
    Edit->SetText(u"Slidemill");
    Form->Show();
    p::SetActiveWindow(Form->Handle());
    Edit->TextControl()->SetFocus();
    Settle();
  }
  ~TEditWindow() {
    if (Form) Form->Free();
    FreeDeferredControls();
    if (App) {
      FinalizeNativeToolkit();
      if (!App->Finalised()) App->Shutdown();
      App->Free();
    }
    p::RemoveSdlWindowHost();
    p::SetEventBackend(nullptr);
  }
  // Handles what is there until the window has shown a new picture.
  bool PumpUntilPresented(int32_t before) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (Host->Presents() == before) {
      App->ProcessMessages();
      if (Host->Presents() != before) break;
      if (std::chrono::steady_clock::now() > end) return false;
      p::WaitMessage(50);
    }
    return true;
  }
  // Lets the window come up and everything pending run out.
  void Settle() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
      App->ProcessMessages();
      p::WaitMessage(20);
    }
  }
  // A key press as SDL reports it: key down, its text, key up.
  void Type(char c) {
    const uint32_t id = SDL_GetWindowID(Host->SdlWindowOf(Form->Handle()));
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = c;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (c - 'a'));
    SDL_PushEvent(&e);
    SDL_Event t;
    SDL_zero(t);
    t.type = SDL_TEXTINPUT;
    t.text.windowID = id;
    t.text.text[0] = c;
    SDL_PushEvent(&t);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    SDL_PushEvent(&e);
  }
};

void BM_EditKeystroke_Ours(benchmark::State& state) {
  TEditWindow w;
  if (!w.Error.empty()) {
    state.SkipWithError(w.Error.c_str());
    return;
  }
  TCpuClock clock;
  const int64_t uploadedBefore = w.Host->UploadedPixels();
  int64_t updates = 0;
  for (auto _ : state) {
    // A fresh short text now and then, so that the edit never scrolls (not measured).
    if (w.Edit->GetText().size() > 24) {
      w.Edit->SetText(u"Slidemill");
      w.PumpUntilPresented(w.Host->Presents());
    }
    const int32_t presents = w.Host->Presents();
    const int64_t start = clock.Now();
    w.Type('a');
    if (!w.PumpUntilPresented(presents)) {
      state.SkipWithError("the keystroke was never shown");
      break;
    }
    state.SetIterationTime(double(clock.Now() - start) / 1e9);
    ++updates;
  }
  state.SetLabel(clock.Label());
  if (updates > 0)
    state.counters["uploaded_px"] = double(w.Host->UploadedPixels() - uploadedBefore) / double(updates);
}
BENCHMARK(BM_EditKeystroke_Ours)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Argument 1: the edit keeps the focus (its caret blinks on the refresh ticks); 0: nothing has it.
void BM_IdleLoop_Ours(benchmark::State& state) {
  TEditWindow w;
  if (!w.Error.empty()) {
    state.SkipWithError(w.Error.c_str());
    return;
  }
  if (state.range(0) == 0) {
    p::SetFocus(nullptr);
    w.Settle();
  }
  constexpr int kSeconds = 2;
  double cpuShare = 0, wakes = 0;
  int runs = 0;
  for (auto _ : state) {
    const int64_t waits = w.Backend->Waits.load();
    const int64_t cpu = ProcessCpuNs();
    const auto wallStart = std::chrono::steady_clock::now();
    const uintptr_t stop = p::SetTimer(nullptr, 0, kSeconds * 1000);
    p::TMsg msg;
    while (p::GetMessage(msg, nullptr, 0, 0)) {
      if (msg.Message == p::WM_TIMER && msg.Window == nullptr && msg.WParam == stop) break;
      p::TranslateMessage(msg);
      p::DispatchMessage(msg);
    }
    p::KillTimer(nullptr, stop);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double used = double(ProcessCpuNs() - cpu) / 1e9;
    state.SetIterationTime(used);
    cpuShare += used / wall * 100;
    wakes += double(w.Backend->Waits.load() - waits) / wall;
    ++runs;
  }
  if (runs > 0) {
    state.counters["cpu_percent"] = cpuShare / runs;
    state.counters["wakes_per_s"] = wakes / runs;
  }
}
BENCHMARK(BM_IdleLoop_Ours)->Arg(1)->Arg(0)->ArgName("caret")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// --- the GTK entry ---------------------------------------------------------------------------------

// The script as a child process: one line "u" asks for one update, the answer is its CPU in ns.
class TGtkChild {
 public:
  bool Start(std::string& error) {
    const std::string script = std::string(SLM_BENCH_DIR) + "/GtkEntryUpdate.py";
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return error = "pipe failed", false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // The system's interpreter: the one that has the distribution's GTK bindings.
    const char* python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    const char* argv[] = {python, script.c_str(), nullptr};
    const int rc = posix_spawnp(&mPid, python, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    if (rc != 0) return error = "python3 could not start", false;
    mTo = fdopen(in[1], "w");
    mFrom = fdopen(out[0], "r");
    std::string first = ReadLine();
    if (first != "ready") {
      error = first.empty() ? "GTK 3 for Python (python3-gi, gir1.2-gtk-3.0) is missing" : first;
      return false;
    }
    return true;
  }
  ~TGtkChild() {
    if (mTo) fclose(mTo);
    if (mFrom) fclose(mFrom);
    if (mPid > 0) waitpid(mPid, nullptr, 0);
  }
  // CPU ns of one update as the child measured it; -1 on failure.
  int64_t Update() {
    std::fputs("u\n", mTo);
    std::fflush(mTo);
    std::string line = ReadLine();
    return line.empty() ? -1 : std::atoll(line.c_str());
  }

 private:
  std::string ReadLine() {
    char buffer[512];
    if (!mFrom || !std::fgets(buffer, sizeof buffer, mFrom)) return {};
    std::string s(buffer);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  pid_t mPid = -1;
  FILE* mTo = nullptr;
  FILE* mFrom = nullptr;
};

void BM_EditKeystroke_Gtk(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs an X display (run under xvfb-run -a -s \"-screen 0 1920x1080x24\")");
    return;
  }
  TGtkChild child;
  std::string error;
  if (!child.Start(error)) {
    state.SkipWithError(("GTK side skipped: " + error).c_str());
    return;
  }
  for (auto _ : state) {
    const int64_t ns = child.Update();
    if (ns < 0) {
      state.SkipWithError("the GTK script stopped");
      break;
    }
    state.SetIterationTime(double(ns) / 1e9);
  }
  state.SetLabel(XServerPid() > 0 ? "process+X server CPU" : "process CPU only");
}
BENCHMARK(BM_EditKeystroke_Gtk)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
