// A desktop of the test's own displays for one scope. The process-wide screen keeps the monitors it
// enumerated, so it reads them again on entry and on exit, as callers reacting to a display change do.
#pragma once
#include <utility>
#include <vector>

#include "render/device/kxScreen.h"

namespace slm::test {

class TFakeDesktop {
 public:
  explicit TFakeDesktop(kxscreen::TDisplayLister lister) : mPrevious(kxscreen::SetDisplayLister(lister)) {
    kxscreen::GetScreen()->UpdateMonitors();
  }
  ~TFakeDesktop() {
    kxscreen::SetDisplayLister(mPrevious);
    kxscreen::GetScreen()->UpdateMonitors();
  }
  TFakeDesktop(const TFakeDesktop&) = delete;
  TFakeDesktop& operator=(const TFakeDesktop&) = delete;

 private:
  kxscreen::TDisplayLister mPrevious;
};

// A table of monitors (rectangle and work area each, the primary one first) as the desktop for one
// scope; Set changes the table meanwhile, as plugging a monitor in or out does. One at a time.
class TMonitorTable {
 public:
  explicit TMonitorTable(std::vector<platform::TDisplayInfo> displays) : mDesktop((Set(std::move(displays)), &List)) {}
  static void Set(std::vector<platform::TDisplayInfo> displays) { Displays() = std::move(displays); }

 private:
  static std::vector<platform::TDisplayInfo>& Displays() {
    static std::vector<platform::TDisplayInfo> displays;
    return displays;
  }
  static std::vector<platform::TDisplayInfo> List() { return Displays(); }
  TFakeDesktop mDesktop;
};

}  // namespace slm::test
