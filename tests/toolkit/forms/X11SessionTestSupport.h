// Tests in real X11 windows, each in a fresh copy of the test program with an X server of its own
// and, when asked, a window manager: SDL's video starts once per process (the other tests start it
// offscreen), and a session of its own keeps helpers from meeting on one display.
//
//   TEST_F(Fixture, Behaviour) {
//     if (test::RunInXSessions({"", "openbox"})) return;  // the parent: children ran the test
//     ASSERT_TRUE(session.Start());                       // the child: X server and manager
//     ASSERT_TRUE(session.StartWindows());                // SDL's X11 windows
//     ...
//   }
#pragma once
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/app/ApplicationTestSupport.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

// Set in the child: the window manager of its session ("none" for none).
constexpr char kXSessionChild[] = "SLM_X_SESSION_CHILD";

inline bool InXSessionChild() { return std::getenv(kXSessionChild) != nullptr; }

// The child's window manager; empty without one (and in the parent).
inline std::string XSessionWindowManager() {
  const char* value = std::getenv(kXSessionChild);
  return value != nullptr && std::string(value) != "none" ? value : "";
}

// In the parent: runs the current test in a child per window manager ("" for none), each failure
// naming its manager, and answers true. In the child: answers false, and the test goes on.
inline bool RunInXSessions(const std::vector<std::string>& windowManagers) {
  if (InXSessionChild()) return false;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (const std::string& wm : windowManagers) {
    ScopedEnv child(kXSessionChild, wm.empty() ? "none" : wm);
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    // Under LeakSanitizer the desktop bus library SDL's X11 driver loads keeps a buffer to the end.
    const char* lsan = std::getenv("LSAN_OPTIONS");
    ScopedEnv leaks("LSAN_OPTIONS", std::string(lsan ? lsan : "") + (lsan && *lsan ? ":" : "") + "suppressions=" +
                                        SLM_SOURCE_DIR + "/tests/support/x11-session.lsan.supp");
    const pid_t pid = Spawn({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
    EXPECT_GT(pid, 0);
    if (pid > 0) {
      EXPECT_EQ(ExitCodeOf(pid), 0) << "the X session " << (wm.empty() ? "without" : "under")
                                    << " a window manager failed (its output is above)";
    }
  }
  return true;
}

// Handles the application's and the windows' messages until the condition holds. The X server and
// the window manager answer in their own time: the limit (WaitUntil's) is counted on the real clock.
// It never waits for a message: under a fake clock a wait would not end.
template <class App, class F>
bool PumpXUntil(App* app, F done) {
  return WaitUntil([&] {
    app->ProcessMessages();
    platform::WaitMessage(0);
    std::this_thread::yield();
    return done();
  });
}

// Runs xdotool with the arguments; true when it succeeded.
inline bool Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  bool ok = false;
  RunOutput(command, &ok);
  return ok;
}

// The child's X server, DISPLAY, window manager and SDL's X11 windows, stopped in reverse order.
class TXSession {
 public:
  ~TXSession() { Stop(); }

  // Starts the server and the session's window manager, which is ready when this returns.
  ::testing::AssertionResult Start(const std::string& size = "1280x800") {
    mXvfb = std::make_unique<TXvfb>(24, size);
    if (mXvfb->Display().empty()) return ::testing::AssertionFailure() << "Xvfb did not start";
    mDisplay = std::make_unique<ScopedEnv>("DISPLAY", mXvfb->Display());
    const std::string wm = XSessionWindowManager();
    if (wm.empty()) return ::testing::AssertionSuccess();
    mWindowManager = Spawn({wm, "--sm-disable"}, -1, true);
    if (mWindowManager <= 0) return ::testing::AssertionFailure() << wm << " did not start";
    // SDL looks for the window manager once, when its video starts: it must be up by then.
    if (!WaitUntil([] {
          return RunOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
        }))
      return ::testing::AssertionFailure() << wm << " did not start";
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

}  // namespace slm::test
