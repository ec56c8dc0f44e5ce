// The X11 side of the SDL windows, over a real X connection (the SDL tests' main runs them under
// xvfb-run when there is no display).
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>
#include <string>

#include "platform/base/PlatformDebug.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlScreenSaver.h"
#include "support/FileTestSupport.h"

namespace slm::platform {
namespace {

// A hidden SDL window and its X window; Xid() is 0 unless SDL runs its X11 driver.
class TX11Window {
 public:
  TX11Window(int width, int height) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    mWindow = SDL_CreateWindow("t", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (mWindow == nullptr || !SDL_GetWindowWMInfo(mWindow, &info)) return;
    mDisplay = info.info.x11.display;
    mXid = info.info.x11.window;
  }
  ~TX11Window() { Destroy(); }
  void Destroy() {
    if (mWindow != nullptr) SDL_DestroyWindow(mWindow);
    mWindow = nullptr;
  }
  Display* XDisplay() const { return mDisplay; }
  unsigned long Xid() const { return mXid; }

 private:
  SDL_Window* mWindow = nullptr;
  Display* mDisplay = nullptr;
  unsigned long mXid = 0;
};

// A request that names a window the server no longer has (a wake or flush aimed at a box that has
// just closed) is written to the debugger output; the program goes on instead of ending with
// Xlib's message.
TEST(SdlBackendX11Test, AnXErrorIsLoggedAndTheProgramGoesOn) {
  ASSERT_TRUE(StartSdlVideo()) << SDL_GetError();
  TX11Window window(64, 64);
  if (window.Xid() == 0) GTEST_SKIP() << "no window of SDL's X11 driver";
  Display* display = window.XDisplay();
  const Window gone = window.Xid();
  window.Destroy();
  std::string logged;
  SetDebugSink([&](const std::string& text) { logged += text; });
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = gone;
  event.xclient.format = 32;
  XSendEvent(display, gone, False, NoEventMask, &event);
  XSync(display, False);
  SetDebugSink(nullptr);
  EXPECT_NE(logged.find("BadWindow"), std::string::npos) << logged;
  EXPECT_NE(logged.find("X_SendEvent"), std::string::npos) << logged;
}

// The screen-saver host's window comes as a window id in decimal or hexadecimal; anything else, or
// a window that does not exist, is no window.
TEST(SdlBackendX11Test, TheHostsWindowIsAnExistingWindowNamedByItsId) {
  ASSERT_TRUE(StartSdlVideo()) << SDL_GetError();
  TX11Window shown(123, 45);
  if (shown.Xid() == 0) GTEST_SKIP() << "no window of SDL's X11 driver";
  const unsigned long id = shown.Xid();
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%lx", id);
  struct Case {
    std::string Value;
    bool Found;
  };
  const Case cases[] = {
      {std::to_string(id), true}, {hex, true},          {"", false},     {"window", false},
      {std::to_string(id) + "x", false}, {"-1", false}, {"0", false},    {"0x7ffffff0", false},
  };
  for (const Case& c : cases) {
    test::ScopedEnv env("XSCREENSAVER_WINDOW", c.Value.c_str());
    unsigned long window = 0;
    int32_t width = 0, height = 0;
    EXPECT_EQ(HostScreenSaverWindow(window, width, height), c.Found) << "\"" << c.Value << "\"";
    if (c.Found) {
      EXPECT_EQ(window, id) << c.Value;
      EXPECT_EQ(width, 123) << c.Value;
      EXPECT_EQ(height, 45) << c.Value;
    }
  }
  test::ScopedEnv unset("XSCREENSAVER_WINDOW", nullptr);
  unsigned long window = 0;
  int32_t width = 0, height = 0;
  EXPECT_FALSE(HostScreenSaverWindow(window, width, height));
}

}  // namespace
}  // namespace slm::platform
