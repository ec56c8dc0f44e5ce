// A desktop of the test's own displays for one scope. The process-wide screen keeps the monitors it
// enumerated, so it reads them again on entry and on exit, as callers reacting to a display change do.
#pragma once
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

}  // namespace slm::test
