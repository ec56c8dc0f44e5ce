// The real player in an X session of the test's own: Xvfb of 1024 x 768 with openbox, the player
// started in it, and an Xlib connection of the test's to find windows, read the pointer's image
// (XFixes) and make windows. Waits follow X events and the player's end; a guard of a minute ends
// any wait that never comes true. Include it after gtest: Xlib's macros follow.
#pragma once
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm::test {

class TPlayerX11Session {
 public:
  TPlayerX11Session() : mServer(24, "1024x768") {
    if (mServer.Display().empty()) return;
    mX = XOpenDisplay(mServer.Display().c_str());
    if (mX == nullptr) return;
    // Windows come and go while the tree is walked: a request on one just gone only fails.
    mPreviousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XSelectInput(mX, DefaultRootWindow(mX), SubstructureNotifyMask | PropertyChangeMask);
    mWm = Spawn({"openbox", "--sm-disable"}, {}, "/dev/null");
    const Atom check = XInternAtom(mX, "_NET_SUPPORTING_WM_CHECK", False);
    mOk = mWm > 0 && WaitUntil([&] { return HasProperty(DefaultRootWindow(mX), check); });
  }
  ~TPlayerX11Session() {
    Stop(mPlayer);
    Stop(mWm);
    if (mX != nullptr) {
      XCloseDisplay(mX);
      XSetErrorHandler(mPreviousHandler);
    }
  }
  TPlayerX11Session(const TPlayerX11Session&) = delete;
  TPlayerX11Session& operator=(const TPlayerX11Session&) = delete;

  // The server and the window manager run.
  bool Ok() const { return mOk; }
  Display* X() const { return mX; }
  const std::string& DisplayName() const { return mServer.Display(); }

  // Starts the program (once per session) with SDL on X11 and no sound; its output goes to the log.
  bool StartPlayer(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
    std::vector<std::string> all = {"SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"};
    all.insert(all.end(), env.begin(), env.end());
    mPlayer = Spawn(argv, all, log);
    return mPlayer > 0;
  }
  bool PlayerRunning() {
    if (mPlayer <= 0) return false;
    int status = 0;
    const pid_t r = ::waitpid(mPlayer, &status, WNOHANG);
    if (r == 0) return true;
    mExitCode = r != mPlayer ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    mPlayer = -1;
    return false;
  }
  // The player's exit code once it has ended by itself (128 + signal when a signal ended it); -1
  // when it did not end within the guard (it is killed then).
  int WaitForPlayerExit() {
    if (!WaitUntil([&] { return !PlayerRunning(); })) {
      Stop(mPlayer);
      return -1;
    }
    return mExitCode;
  }

  // A viewable window with exactly this caption; 0 when there is none.
  Window FindWindow(const std::string& caption) { return Find(DefaultRootWindow(mX), caption); }
  // Waits for the window while the player runs; 0 when the player ended or the guard passed.
  Window WaitForWindow(const std::string& caption) {
    Window found = 0;
    WaitUntil([&] { return (found = FindWindow(caption)) != 0 || !PlayerRunning(); });
    return found;
  }
  bool WaitForWindowGone(const std::string& caption) {
    return WaitUntil([&] { return FindWindow(caption) == 0; });
  }

  // The window lies in the other's tree (or is it).
  bool IsInside(Window window, Window ancestor) {
    while (window != 0 && window != ancestor) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(mX, window, &root, &parent, &children, &count)) return false;
      if (children != nullptr) XFree(children);
      window = parent == root ? 0 : parent;
    }
    return window != 0;
  }

  // The window exists and is mapped with all its ancestors.
  bool Shown(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(mX, window, &attributes) && attributes.map_state == IsViewable;
  }

  // The keyboard focus lies in the window's tree.
  bool HasFocus(Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(mX, &focus, &revert);
    return focus > PointerRoot && IsInside(focus, window);
  }

  // The pointer's image as the server shows it now: true when every pixel is fully transparent.
  bool PointerHidden() {
    XFixesCursorImage* image = XFixesGetCursorImage(mX);
    if (image == nullptr) return false;
    bool hidden = true;
    for (size_t i = 0; i < static_cast<size_t>(image->width) * image->height; ++i)
      hidden &= (image->pixels[i] >> 24) == 0;
    XFree(image);
    return hidden;
  }

  // Runs a tool (xdotool ...) on the session's display; true when it exits with 0.
  bool Tool(const std::vector<std::string>& argv) {
    const pid_t pid = Spawn(argv, {}, "/dev/null");
    return pid > 0 && ExitCodeOf(pid) == 0;
  }

  // Re-checks the condition at every X event and every tenth of a second until it holds; false
  // when it still does not after the guard.
  bool WaitUntil(const std::function<bool()>& condition, int guardSeconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      pollfd fd{ConnectionNumber(mX), POLLIN, 0};
      XFlush(mX);
      if (XPending(mX) == 0) ::poll(&fd, 1, 100);
      while (XPending(mX) > 0) {
        XEvent event;
        XNextEvent(mX, &event);
      }
    }
    return true;
  }

 private:
  bool HasProperty(Window window, Atom property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool got = XGetWindowProperty(mX, window, property, 0, 1, False, AnyPropertyType, &type, &format, &count,
                                        &after, &data) == Success &&
                     type != None;
    if (data != nullptr) XFree(data);
    return got;
  }

  Window Find(Window window, const std::string& caption) {
    char* name = nullptr;
    if (XFetchName(mX, window, &name) && name != nullptr) {
      const bool match = caption == name;
      XFree(name);
      if (match && Shown(window)) return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(mX, window, &root, &parent, &children, &count)) {
      for (unsigned int i = 0; i < count && found == 0; ++i) found = Find(children[i], caption);
      if (children != nullptr) XFree(children);
    }
    return found;
  }

  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
    // The session's display and the given variables replace what the test runs with (a test run
    // under the off-screen driver, say).
    std::vector<std::string> vars = env;
    vars.push_back("DISPLAY=" + mServer.Display());
    const auto given = [&vars](const char* entry) {
      for (const std::string& v : vars)
        if (std::strncmp(entry, v.c_str(), v.find('=') + 1) == 0) return true;
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
      if (!given(*e)) vars.push_back(*e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& v : vars) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int r = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
  }

  static void Stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }

  TXvfb mServer;
  Display* mX = nullptr;
  XErrorHandler mPreviousHandler = nullptr;
  pid_t mWm = -1;
  pid_t mPlayer = -1;
  int mExitCode = -1;
  bool mOk = false;
};

}  // namespace slm::test
