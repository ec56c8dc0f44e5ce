// The system clipboard under an X server of the test's own, seen from other programs through
// xclip. SDL video starts once per process and other tests start it offscreen, so an X test runs
// in a fresh copy of the test program (RunXChild), which starts Xvfb and SDL's X11 video there.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/codecs/BmpTestSupport.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/system/kvClipbrd.h"

namespace slm::test {

// In the parent: runs the one test in a child with SLM_CLIPBOARD_X_CHILD set and answers true
// (its result is checked here). In the child: answers false, and the test goes on.
inline bool RunXChild(const std::string& testName) {
  if (std::getenv("SLM_CLIPBOARD_X_CHILD")) return false;
  ScopedEnv child("SLM_CLIPBOARD_X_CHILD", "1");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t pid = Spawn({self, "--gtest_filter=" + testName});
  EXPECT_GT(pid, 0);
  if (pid > 0) { EXPECT_EQ(ExitCodeOf(pid), 0) << "the X clipboard run failed (its output is above)"; }
  return true;
}

// Xvfb, the X11 video of SDL and SDL's clipboard as the platform's, for the child's lifetime.
class TXClipboardSession {
 public:
  TXClipboardSession()
      : mDisplay("DISPLAY", mXvfb.Display()), mDriver("SDL_VIDEODRIVER", "x11") {
    Ready = !mXvfb.Display().empty() && SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (Ready) platform::InstallSdlClipboardText();
  }
  ~TXClipboardSession() {
    platform::SetClipboardTextBackend(nullptr);
    if (Ready) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  TXClipboardSession(const TXClipboardSession&) = delete;
  TXClipboardSession& operator=(const TXClipboardSession&) = delete;

  // What xclip reads from the clipboard; SDL answers its request while it handles its events.
  std::string ReadWithXclip() {
    const std::string out = mDir / "out.txt";
    const pid_t reader = Spawn({"sh", "-c", "exec xclip -selection clipboard -o > '" + out + "'"});
    if (reader <= 0) return "<xclip did not start>";
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1000 && done == 0; ++i) {
      WaitForEvent();
      done = ::waitpid(reader, &status, WNOHANG);
    }
    if (done == 0) {
      ::kill(reader, SIGKILL);
      ::waitpid(reader, &status, 0);
      return "<xclip got no answer>";
    }
    return ReadBytes(out);
  }

  // xclip takes the selection from a child of its own, which may come after the call returns:
  // the clipboard is read until its text is no longer the old one (the X server answers in its
  // own time).
  bool WriteWithXclip(const std::string& utf8, TClipbrd* clip, const std::u16string& old) {
    WriteBytes(mDir / "in.txt", utf8);
    if (!Run({"xclip", "-selection", "clipboard", "-i", mDir / "in.txt"})) return false;
    std::u16string text;
    clip->GetText(text);
    for (int i = 0; i < 500 && text == old; ++i) {
      WaitForEvent();
      clip->GetText(text);
    }
    return text != old;
  }

  bool Ready = false;

 private:
  // Takes the event off the queue, so that the next wait waits.
  static void WaitForEvent() {
    SDL_Event event;
    SDL_WaitEventTimeout(&event, 20);
  }

  TXvfb mXvfb;
  ScopedEnv mDisplay;
  ScopedEnv mDriver;
  TempDir mDir;
};

}  // namespace slm::test
