#include "player/app/kvShowDisplay.h"

#include "render/device/kxScreen.h"

namespace slm {

int32_t SelectDisplay(const kxscreen::TScreen& screen, int32_t displaySwitch) {
  const int32_t count = screen.GetMonitorCount();
  // Written as a difference so that a huge switch value cannot overflow.
  if (displaySwitch >= 1 && displaySwitch - 1 < count) return displaySwitch - 1;
  for (int32_t i = count - 1; i >= 1; --i)
    if (kxscreen::IsPrimaryMonitor(screen.GetMonitor(i))) return i;
  return 0;
}

}  // namespace slm
