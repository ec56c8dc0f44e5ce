// X sessions of tests in real X11 windows: each runs in a fresh copy of the test program (SDL's
// video starts once per process and the other tests start it offscreen) with an X server of its
// own, with or without a window manager, and SDL's X11 video on it. Limits on the real clock only
// end a run that went wrong: the X server and the window manager answer in their own time.
#pragma once
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

// In the parent: runs the current test again in a child whose environment names the session's
// window manager ("" for none) in the variable, and answers true. In the child: answers false, and
// the test goes on.
inline bool RunInXSession(const char* childVariable, const std::string& windowManager) {
  if (std::getenv(childVariable)) return false;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  ScopedEnv child(childVariable, windowManager.empty() ? "none" : windowManager);
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  const pid_t pid = Spawn({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + name});
  EXPECT_GT(pid, 0);
  if (pid > 0) {
    EXPECT_EQ(ExitCodeOf(pid), 0) << "the X session " << (windowManager.empty() ? "without" : "under")
                                  << " a window manager failed (its output is above)";
  }
  return true;
}

// In the child: the session's window manager ("" for none).
inline std::string SessionWindowManager(const char* childVariable) {
  const char* value = std::getenv(childVariable);
  return value != nullptr && std::string(value) != "none" ? value : "";
}

// The number after a label of xwininfo ("  Absolute upper-left X:  700"); -1 when it is missing.
inline int32_t XwininfoValue(const std::string& text, const std::string& label) {
  const size_t at = text.find(label + ":");
  if (at == std::string::npos) return -1;
  return static_cast<int32_t>(std::strtol(text.c_str() + at + label.size() + 1, nullptr, 10));
}

template <class F>
bool WaitUntil(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done())
    if (std::chrono::steady_clock::now() >= end) return false;
  return true;
}

// Handles messages (pump) until the condition holds.
template <class P, class F>
bool PumpUntil(P pump, F done) {
  return WaitUntil([&] {
    pump();
    platform::WaitMessage(0);
    std::this_thread::yield();
    return done();
  });
}

class TXSession {
 public:
  TXSession() = default;
  ~TXSession() { Stop(); }
  TXSession(const TXSession&) = delete;
  TXSession& operator=(const TXSession&) = delete;

  // The X server of the size ("1280x800"), the window manager when one is named, SDL's event
  // backend and window host; a failure fails the test (ASSERT_NO_FATAL_FAILURE).
  void Start(const std::string& size, const std::string& windowManager) {
    mXvfb = std::make_unique<TXvfb>(24, size);
    ASSERT_FALSE(mXvfb->Display().empty()) << "Xvfb did not start";
    mDisplay = std::make_unique<ScopedEnv>("DISPLAY", mXvfb->Display());
    if (!windowManager.empty()) {
      mWindowManager = Spawn({windowManager, "--sm-disable"}, -1, true);
      ASSERT_GT(mWindowManager, 0);
      // SDL looks for the window manager once, when its video starts.
      ASSERT_TRUE(WaitUntil([] {
        return RunOutput({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
      })) << windowManager << " did not start";
    }
    Backend = platform::InstallSdlEventBackend();
    ASSERT_NE(Backend, nullptr);
    Host = platform::InstallSdlWindowHost();
    ASSERT_NE(Host, nullptr);
  }
  // The window host and the backend, then the window manager and the server. SDL keeps its video
  // to the end of the process, which ends with the test.
  void Stop() {
    if (Host) platform::RemoveSdlWindowHost();
    Host = nullptr;
    if (Backend) platform::SetEventBackend(nullptr);
    Backend = nullptr;
    if (mWindowManager > 0) {
      ::kill(mWindowManager, SIGTERM);
      ExitCodeOf(mWindowManager);
      mWindowManager = -1;
    }
    mDisplay.reset();
    mXvfb.reset();
  }

  std::shared_ptr<platform::TSdlEventBackend> Backend;
  platform::TSdlWindowHost* Host = nullptr;

 private:
  std::unique_ptr<TXvfb> mXvfb;
  std::unique_ptr<ScopedEnv> mDisplay;
  pid_t mWindowManager = -1;
};

}  // namespace slm::test
