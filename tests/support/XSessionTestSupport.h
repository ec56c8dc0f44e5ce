// Tests that drive real X11 windows as a user does: each session runs in a fresh copy of the test
// program (SDL's video starts once per process, the other tests start it offscreen) with the
// session's window manager named in an environment variable; xdotool drives it; waits are limited
// on the real clock, as the X server and the window manager answer in their own time.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"

namespace slm::test {

// In the parent: runs the current test again in a child whose variable names the window manager
// ("none" for none) with SDL's X11 driver, expects it to pass and answers true. In the child:
// answers false and the test goes on.
inline bool RunTestInXSession(const char* sessionVariable, const std::string& windowManager) {
  if (std::getenv(sessionVariable)) return false;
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

// The window manager the child's session names; empty for none.
inline std::string XSessionWindowManager(const char* sessionVariable) {
  const char* value = std::getenv(sessionVariable);
  return value != nullptr && std::string(value) != "none" ? value : "";
}

// Polls until done answers true or the seconds passed on the real clock.
template <class F>
bool WaitOnRealClock(F done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done())
    if (std::chrono::steady_clock::now() >= end) return false;
  return true;
}

// Starts the window manager on the current DISPLAY and waits until it announces itself on the root
// window; its process id, -1 when it did not start.
inline pid_t StartWindowManager(const std::string& windowManager) {
  const pid_t pid = Spawn({windowManager, "--sm-disable"}, -1, true);
  if (pid <= 0) return -1;
  const bool up = WaitOnRealClock(
      [] { return RunOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos; });
  return up ? pid : -1;
}

// xdotool with the arguments; true when it succeeded.
inline bool Xdo(const std::vector<std::string>& args) {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  bool ok = false;
  RunOutput(command, &ok);
  return ok;
}

}  // namespace slm::test
