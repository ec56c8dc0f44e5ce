// The displays of the desktop as the window system reports them (SDL's video displays): where each
// lies, its work area and refresh rate, and the screen resolution in dots per inch.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/WinTypes.h"

namespace slm::platform {

struct TDisplayInfo {
  TRect Bounds;            // virtual-desktop pixels
  TRect WorkArea;          // the part not taken by panels and docks
  int32_t RefreshRate = 0;  // Hz; 0 when the system does not say
};

// The displays in the system's order. Without a video driver the desktop is one display of
// kFallbackWidth x kFallbackHeight, as the off-screen driver reports. The window system is asked on
// the main thread; other threads get the list the main thread read last (asked once when there is
// none yet).
constexpr int32_t kFallbackWidth = 1024;
constexpr int32_t kFallbackHeight = 768;
std::vector<TDisplayInfo> ListDisplays();

// Dots per inch of the first display (x, y); 96 each when the system does not say.
TPoint DisplayDpi();

}  // namespace slm::platform
