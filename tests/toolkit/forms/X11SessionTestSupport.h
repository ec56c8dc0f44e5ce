// Tests in real X11 windows, each in a fresh copy of the test program with an X server of its own
// and, when asked, a window manager: SDL's video starts once per process (the other tests start it
// offscreen), and a session of its own keeps helpers from meeting on one display.
//
//   TEST_F(Fixture, Behaviour) {
//     if (test::RunInXSessions({"", "openbox"})) return;  // the parent: children ran the test
//     ASSERT_TRUE(session.Start());                       // the child: X server and manager
//     ...
//   }
#pragma once
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    const pid_t pid = Spawn({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
    EXPECT_GT(pid, 0);
    if (pid > 0) {
      EXPECT_EQ(ExitCodeOf(pid), 0) << "the X session " << (wm.empty() ? "without" : "under")
                                    << " a window manager failed (its output is above)";
    }
  }
  return true;
}

// The child's X server, DISPLAY and window manager, stopped in reverse order.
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
    // SDL looks for the window manager once, when its video starts: it must be up by then. The
    // server answers in its own time, so the limit is counted on the real clock.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (RunOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") == std::string::npos)
      if (std::chrono::steady_clock::now() >= end) return ::testing::AssertionFailure() << wm << " did not start";
    return ::testing::AssertionSuccess();
  }

  // The window manager goes first, then DISPLAY and the server.
  void Stop() {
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
};

}  // namespace slm::test
