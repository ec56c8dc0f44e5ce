// A drag source of another program for drop tests: tests/support/gtk-drag-source.py, a GTK window
// whose button drags files, text or a type nobody reads, driven by xdotool. Its log tells when the
// drag began and which action the drop took ("end copy", "end none" ...).
#pragma once
#include <signal.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm::test {

// The system's python3 with the GTK 3 bindings (python3-gi, gir1.2-gtk-3.0).
inline bool HaveGtkDragSource() {
  bool ok = false;
  RunOutput({"/usr/bin/python3", "-c", "import gi; gi.require_version('Gtk', '3.0')"}, &ok);
  return ok;
}

class TGtkDragSource {
 public:
  ~TGtkDragSource() { Stop(); }

  // Starts the source on the current DISPLAY and moves its window to the given screen point; true
  // once it is shown there.
  bool Start(const std::string& kind, const std::vector<std::string>& items, TPoint at) {
    mLog = mFolder.Path() + "/source.log";
    std::vector<std::string> command{"/usr/bin/python3",
                                     std::string(SLM_SOURCE_DIR) + "/tests/support/gtk-drag-source.py", mLog, kind};
    command.insert(command.end(), items.begin(), items.end());
    mPid = Spawn(command);
    if (mPid <= 0 || !WaitOnRealClock([&] { return Log().find("ready") != std::string::npos; })) return false;
    mWindow = RunOutput({"xdotool", "search", "--name", "^Drag source$"});
    if (mWindow.empty() || mWindow.find('\n') != std::string::npos) return false;
    if (!Xdo({"windowmove", "--sync", mWindow, std::to_string(at.X), std::to_string(at.Y)})) return false;
    // The button fills the window: its middle is where a drag starts.
    return WaitOnRealClock([&] {
      const std::string shell = RunOutput({"xdotool", "getwindowgeometry", "--shell", mWindow});
      int x = 0, y = 0, w = 0, h = 0;
      for (const auto& [key, value] : {std::pair{"X=", &x}, {"Y=", &y}, {"WIDTH=", &w}, {"HEIGHT=", &h}})
        if (size_t p = shell.find(key); p != std::string::npos) *value = std::stoi(shell.substr(p + std::strlen(key)));
      mMiddle = {x + w / 2, y + h / 2};
      // A window manager puts its frame there, the window a little inside.
      return w > 0 && x >= at.X && x < at.X + 50;
    });
  }

  std::string Log() const { return ReadBytes(mLog); }
  // The last line of the log that starts with "end ": the drop's action ("" before the drag ends).
  std::string Ended() const {
    const std::string log = Log();
    const size_t p = log.rfind("end ");
    if (p == std::string::npos) return {};
    return log.substr(p + 4, log.find('\n', p) - p - 4);
  }

  // Presses on the button and moves the pointer away until GTK has begun the drag.
  bool BeginDrag() {
    if (!Xdo({"mousemove", std::to_string(mMiddle.X), std::to_string(mMiddle.Y), "mousedown", "1"})) return false;
    for (int step = 1; step <= 4; ++step)
      if (!Xdo({"mousemove", std::to_string(mMiddle.X - 6 * step), std::to_string(mMiddle.Y)})) return false;
    return WaitOnRealClock([&] { return Log().find("begin") != std::string::npos; });
  }

  // Start, then BeginDrag.
  bool StartDrag(const std::string& kind, const std::vector<std::string>& items, TPoint at) {
    return Start(kind, items, at) && BeginDrag();
  }

  // Moves the pointer during the drag until answeredAt(at) holds (the window under it has answered
  // for that point). A source sends the next position only once the last is answered and forgets
  // moves meanwhile: a move that found it waiting is made again, from a point beside it once that
  // one was answered.
  template <class App, class F>
  bool DragTo(App* app, TPoint at, F answeredAt) {
    const auto moveAndWait = [&](TPoint to) {
      if (!Xdo({"mousemove", std::to_string(to.X), std::to_string(to.Y)})) return false;
      return WaitOnRealClock(
          [&] {
            app->ProcessMessages();
            platform::WaitMessage(0);
            return answeredAt(to);
          },
          2);
    };
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (moveAndWait(at)) return true;
      moveAndWait(TPoint{at.X + 1, at.Y});
    }
    return false;
  }

  // Lets go and handles events until the source has heard how the drag ended and done() holds (a
  // source may end its drag once it has handed the content over, before the window took it).
  template <class App, class F>
  bool Release(App* app, F done) {
    if (!Xdo({"mouseup", "1"})) return false;
    return PumpXUntil(app, [&] { return !Ended().empty() && done(); });
  }

  void Stop() {
    if (mPid <= 0) return;
    ::kill(mPid, SIGTERM);
    ExitCodeOf(mPid);
    mPid = -1;
  }

 private:
  TempDir mFolder;
  std::string mLog;
  std::string mWindow;
  TPoint mMiddle{};
  pid_t mPid = -1;
};

}  // namespace slm::test
