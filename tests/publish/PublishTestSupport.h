// What the publishing tests share: made-up desktops for the display list.
#pragma once
#include <vector>

#include "platform/gl/GlDisplays.h"
#include "render/device/kxScreen.h"

namespace slm::test {

// A primary 1280 x 1024 monitor, and a 1920 x 1080 one to its right.
inline std::vector<platform::TDisplayInfo> OneMonitor() {
  platform::TDisplayInfo a;
  a.Bounds = a.WorkArea = TRect{0, 0, 1280, 1024};
  return {a};
}
inline std::vector<platform::TDisplayInfo> TwoMonitors() {
  std::vector<platform::TDisplayInfo> list = OneMonitor();
  platform::TDisplayInfo b;
  b.Bounds = b.WorkArea = TRect{1280, 0, 3200, 1080};
  list.push_back(b);
  return list;
}

// Puts a desktop in place for the scope.
class TDesktop {
 public:
  explicit TDesktop(kxscreen::TDisplayLister lister) : mPrevious(kxscreen::SetDisplayLister(lister)) {}
  ~TDesktop() { kxscreen::SetDisplayLister(mPrevious); }
  TDesktop(const TDesktop&) = delete;
  TDesktop& operator=(const TDesktop&) = delete;

 private:
  kxscreen::TDisplayLister mPrevious;
};

}  // namespace slm::test
