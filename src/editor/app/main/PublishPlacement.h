// Where the video pop-up opens beside the tool item "publish": to the side of the anchor and in
// the direction with more room inside the main window, as long as it stays on the monitor's work
// area.
#pragma once
#include "platform/base/WinTypes.h"

namespace slm {

struct TPublishPlacement {
  bool Upwards = false;
  // The pop-up's right edge at the anchor's right edge (else its left edge at the anchor's left).
  bool AlignRight = false;
};

// anchor: the item in screen pixels; work: the work area of the anchor's monitor; window: the main
// window's bounds; size: the pop-up's width and height.
TPublishPlacement PlacePublishPopup(const TRect& anchor, const TRect& work, const TRect& window, const TPoint& size);

}  // namespace slm
