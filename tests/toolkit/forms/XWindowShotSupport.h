// Looks at a top-level window from outside the program, as another X client does: where the X
// server has its client area (xwininfo, whatever frame the window manager drew around it) and a
// picture of it once its painting has ended. For threads beside a modal run, which cannot ask the
// program itself. Waits are limited on the real clock.
#pragma once
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"

#include "support/FileTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"

namespace slm::test {

// The client area of the first visible window whose name matches the pattern (xdotool's regular
// expression); empty while there is none.
inline TRect XWindowPlace(const std::string& namePattern) {
  const std::string ids = RunOutput({"xdotool", "search", "--onlyvisible", "--name", namePattern});
  if (ids.empty()) return TRect{};
  const std::string info = RunOutput({"xwininfo", "-id", ids.substr(0, ids.find('\n'))});
  const auto value = [&](const char* label) {
    const size_t at = info.find(label);
    return at == std::string::npos ? -1 : static_cast<int32_t>(std::strtol(info.c_str() + at + std::strlen(label), nullptr, 10));
  };
  const int32_t x = value("Absolute upper-left X:"), y = value("Absolute upper-left Y:");
  const int32_t w = value("Width:"), h = value("Height:");
  if (x < 0 || y < 0 || w <= 0 || h <= 0) return TRect{};
  return TRect{x, y, x + w, y + h};
}

// Until the window is that wide.
inline bool WaitForXWindowWidth(const std::string& namePattern, int32_t width) {
  return WaitOnRealClock(
      [&] {
        const TRect place = XWindowPlace(namePattern);
        return place.Right - place.Left == width;
      },
      30);
}

// The window once two pictures of it in a row agree; empty when none settles.
inline Picture StillXWindowShot(const std::string& namePattern) {
  Picture last;
  const bool still = WaitOnRealClock(
      [&] {
        const TRect place = XWindowPlace(namePattern);
        if (place.Right <= place.Left) return false;
        Picture shot = ScreenPicture(place);
        const bool same = !shot.Pixels.empty() && shot.Width == last.Width && shot.Pixels == last.Pixels;
        last = std::move(shot);
        return same;
      },
      30);
  return still ? last : Picture();
}

// A user's steps beside a modal run, one after the other on a thread of their own. A step that
// fails ends the run (the window is asked to close) and is named by Finish.
class TUserBesideModalRun {
 public:
  struct TStep {
    std::string Name;
    std::function<bool()> Run;
  };
  TUserBesideModalRun(std::vector<TStep> steps, HWND window) {
    mThread = std::thread([this, steps = std::move(steps), window] {
      for (const TStep& step : steps)
        if (!step.Run()) {
          mFailed = step.Name;
          platform::PostMessage(window, platform::WM_CLOSE, 0, 0);
          return;
        }
    });
  }
  ~TUserBesideModalRun() { Finish(); }
  // After the run: the step that failed, empty when all were taken.
  const std::string& Finish() {
    if (mThread.joinable()) mThread.join();
    return mFailed;
  }
  // A step of xdotool with the arguments.
  static TStep Xdo(const std::string& name, std::vector<std::string> args) {
    return {name, [args = std::move(args)] { return TXdoBesideModalRun::Run(args); }};
  }
  // The window of that name shown and made the active one, tried again while it is coming up
  // (activating a window the window manager is still mapping can fail).
  static TStep Activate(const std::string& namePattern) {
    return {"activating " + namePattern, [namePattern] {
              return WaitOnRealClock(
                  [&] {
                    return XWindowPlace(namePattern).Right > 0 &&
                           TXdoBesideModalRun::Run({"search", "--onlyvisible", "--name", namePattern, "windowactivate", "--sync"});
                  },
                  30);
            }};
  }

 private:
  std::thread mThread;
  std::string mFailed;
};

}  // namespace slm::test
