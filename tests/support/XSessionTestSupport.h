// Tests that drive real X11 windows as a user does: each session runs in a fresh copy of the test
// program with an X server of its own and, when asked, a window manager (SDL's video starts once per
// process, the other tests start it offscreen; a server of its own keeps parallel tests apart);
// xdotool drives it. Waits are limited on the real clock, as the X server and the window manager
// answer in their own time.
//
//   TEST_F(Fixture, Behaviour) {
//     if (test::RunInXSessions({"", "openbox"})) return;  // the parent: children ran the test
//     ASSERT_TRUE(session.Start());                       // the child: X server and manager
//     ...
//   }
#pragma once
#include <signal.h>
#include <sys/wait.h>

#include <atomic>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

// Set in the child: the window manager of its session ("none" for none).
constexpr char kXSessionChild[] = "SLM_X_SESSION_CHILD";

inline bool InXSessionChild(const char* sessionVariable = kXSessionChild) {
  return std::getenv(sessionVariable) != nullptr;
}

// The child's window manager; empty without one (and in the parent).
inline std::string XSessionWindowManager(const char* sessionVariable = kXSessionChild) {
  const char* value = std::getenv(sessionVariable);
  return value != nullptr && std::string(value) != "none" ? value : "";
}

// In the parent: runs the current test again in a child whose variable names the window manager
// ("" for none) with SDL's X11 driver, expects it to pass and answers true. In the child: answers
// false and the test goes on.
inline bool RunTestInXSession(const char* sessionVariable, const std::string& windowManager) {
  if (InXSessionChild(sessionVariable)) return false;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  ScopedEnv child(sessionVariable, windowManager.empty() ? "none" : windowManager);
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  const pid_t pid = Spawn({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
  EXPECT_GT(pid, 0);
  if (pid > 0) {
    EXPECT_EQ(ExitCodeOf(pid), 0) << "the X session " << (windowManager.empty() ? "without" : "under")
                                  << " a window manager failed (its output is above)";
  }
  return true;
}

// The same once per window manager, each failure naming its manager.
inline bool RunInXSessions(const std::vector<std::string>& windowManagers) {
  if (InXSessionChild()) return false;
  for (const std::string& wm : windowManagers) RunTestInXSession(kXSessionChild, wm);
  return true;
}

// Between two polls: a millisecond off the processor. A poll that spins holds a core that the X
// server, the program under test and its threads need, and CI may have only two.
inline void PausePoll() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Polls until done answers true or the seconds passed on the real clock.
template <class F>
bool WaitOnRealClock(F done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    PausePoll();
  }
  return true;
}

// Handles the application's and the windows' messages until the condition holds, on the real
// clock's limit. It never waits for a message: under a fake clock a wait would not end.
template <class App, class F>
bool PumpXUntil(App* app, F done) {
  return WaitOnRealClock([&] {
    app->ProcessMessages();
    platform::WaitMessage(0);
    return done();
  });
}

// Starts the window manager on the current DISPLAY and waits until it announces itself on the root
// window (SDL looks for it once, when its video starts); its process id, -1 when it did not start.
inline pid_t StartWindowManager(const std::string& windowManager) {
  const pid_t pid = Spawn({windowManager, "--sm-disable"}, -1, true);
  if (pid <= 0) return -1;
  const bool up = WaitOnRealClock(
      [] { return RunOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; });
  if (!up) {
    ::kill(pid, SIGTERM);
    ExitCodeOf(pid);
    return -1;
  }
  return pid;
}

// The windows an xprop property lists (WM_TRANSIENT_FOR, _NET_CLIENT_LIST_STACKING ...), in its
// order; none when it is not set.
inline std::vector<unsigned long> XWindowsOfProperty(const std::vector<std::string>& xpropArgs) {
  std::vector<std::string> command{"xprop"};
  command.insert(command.end(), xpropArgs.begin(), xpropArgs.end());
  const std::string answer = RunOutput(command);
  std::vector<unsigned long> windows;
  const size_t hash = answer.find('#');
  if (hash == std::string::npos) return windows;
  for (size_t at = answer.find("0x", hash); at != std::string::npos; at = answer.find("0x", at + 2))
    windows.push_back(std::strtoul(answer.c_str() + at, nullptr, 16));
  return windows;
}

// How often a failed xdotool search is tried: a search walks the window tree while the window
// manager makes and destroys frame windows, and xdotool ends on the first window gone meanwhile.
constexpr int kXdoSearchTries = 5;

inline bool IsXdoSearch(const std::vector<std::string>& args) { return !args.empty() && args.front() == "search"; }

// xdotool with the arguments; true when it succeeded.
inline bool Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  bool ok = false;
  for (int tries = IsXdoSearch(args) ? kXdoSearchTries : 1; tries > 0 && !ok; --tries) RunOutput(command, &ok);
  return ok;
}

// Moves the pointer to a point of the screen and handles messages until the application sees it
// there, so that everything the X server sent before is handled.
template <class App>
bool MovePointerTo(App* app, const TPoint& at) {
  if (!Xdo({"mousemove", std::to_string(at.X), std::to_string(at.Y)})) return false;
  return PumpXUntil(app, [&] {
    TPoint cursor;
    return platform::GetCursorPos(cursor) && cursor.X == at.X && cursor.Y == at.Y;
  });
}

// Moves the pointer from `from` to `to` in equal steps, the last one at `to`, each seen by the
// application.
template <class App>
bool MovePointerInSteps(App* app, const TPoint& from, const TPoint& to, int32_t steps) {
  for (int32_t step = 1; step <= steps; ++step)
    if (!MovePointerTo(app, TPoint{from.X + (to.X - from.X) * step / steps, from.Y + (to.Y - from.Y) * step / steps}))
      return false;
  return true;
}

// The child's X server, DISPLAY, window manager and SDL's X11 windows, stopped in reverse order.
class TXSession {
 public:
  ~TXSession() { Stop(); }

  // Starts the server (at the dots per inch when above 0) and the session's window manager, which
  // is ready when this returns.
  ::testing::AssertionResult Start(const std::string& size = "1280x800", int dpi = 0) {
    mXvfb = std::make_unique<TXvfb>(24, size, dpi);
    if (mXvfb->Display().empty()) return ::testing::AssertionFailure() << "Xvfb did not start";
    mDisplay = std::make_unique<ScopedEnv>("DISPLAY", mXvfb->Display());
    const std::string wm = XSessionWindowManager();
    if (wm.empty()) return ::testing::AssertionSuccess();
    mWindowManager = StartWindowManager(wm);
    if (mWindowManager <= 0) return ::testing::AssertionFailure() << wm << " did not start";
    return ::testing::AssertionSuccess();
  }

  // SDL's event backend and window host on the session's display.
  ::testing::AssertionResult StartWindows() {
    mBackend = platform::InstallSdlEventBackend();
    if (!mBackend) return ::testing::AssertionFailure() << "no SDL event backend";
    mHost = platform::InstallSdlWindowHost();
    if (!mHost) return ::testing::AssertionFailure() << "no SDL window host";
    return ::testing::AssertionSuccess();
  }
  // SDL keeps its video to the end of the process, which ends with the test.
  void StopWindows() {
    if (mHost) platform::RemoveSdlWindowHost();
    mHost = nullptr;
    if (mBackend) platform::SetEventBackend(nullptr);
    mBackend = nullptr;
  }
  platform::TSdlWindowHost* Host() const { return mHost; }

  // The windows, the window manager, then DISPLAY and the server.
  void Stop() {
    StopWindows();
    if (mWindowManager > 0) {
      ::kill(mWindowManager, SIGTERM);
      ExitCodeOf(mWindowManager);
      mWindowManager = -1;
    }
    mDisplay.reset();
    mXvfb.reset();
  }

 private:
  std::unique_ptr<TXvfb> mXvfb;
  std::unique_ptr<ScopedEnv> mDisplay;
  pid_t mWindowManager = -1;
  std::shared_ptr<platform::TSdlEventBackend> mBackend;
  platform::TSdlWindowHost* mHost = nullptr;
};

// Runs xdotool beside a modal run: when xdotool fails or does not end, or the run does not end
// after it, the dialog is closed, so that the run ends and the test reports it.
class TXdoBesideModalRun {
 public:
  // One xdotool command line after the other (a typed text takes the rest of its line).
  TXdoBesideModalRun(const std::vector<std::vector<std::string>>& commands, HWND dialog) {
    mThread = std::thread([this, commands, dialog] {
      bool ok = true;
      for (size_t i = 0; i < commands.size() && ok; ++i) ok = Run(commands[i]);
      mOk = ok;
      if (!ok || !WaitOnRealClock([this] { return mRunEnded.load(); })) platform::PostMessage(dialog, platform::WM_CLOSE, 0, 0);
    });
  }
  ~TXdoBesideModalRun() { Finish(); }
  static bool Run(const std::vector<std::string>& args) {
    for (int tries = IsXdoSearch(args) ? kXdoSearchTries : 1; tries > 0; --tries)
      if (RunOnce(args)) return true;
    return false;
  }
  static bool RunOnce(const std::vector<std::string>& args) {
    std::vector<std::string> command{"xdotool"};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = Spawn(command);
    if (pid <= 0) return false;
    int status = -1;
    const bool reaped = WaitOnRealClock([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30);
    if (!reaped) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
    return reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // After the modal run: whether xdotool did all it was asked.
  bool Finish() {
    mRunEnded = true;
    if (mThread.joinable()) mThread.join();
    return mOk;
  }

 private:
  std::thread mThread;
  std::atomic<bool> mOk{false};
  std::atomic<bool> mRunEnded{false};
};

}  // namespace slm::test
