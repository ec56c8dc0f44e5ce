/*
 * Decides each axis separately, switching to the opposite side without a second fit check when the
 * roomier one would overrun the work area.
 */
#include "editor/app/main/PublishPlacement.h"

namespace slm {

TPublishPlacement PlacePublishPopup(const TRect& anchor, const TRect& work, const TRect& window, const TPoint& size) {
  TPublishPlacement placement;
  const int32_t left = anchor.Left - window.Left, right = window.Right - anchor.Right;
  placement.AlignRight = left > right ? anchor.Right - size.X >= work.Left : anchor.Left + size.X > work.Right;
  const int32_t above = anchor.Top - window.Top, below = window.Bottom - anchor.Bottom;
  // Equal room prefers upwards; with anchor.Top 300, size.Y 320 and work.Top 0, -20 fails and it
  // opens downwards.
  placement.Upwards = above >= below ? anchor.Top - size.Y >= work.Top : anchor.Bottom + size.Y > work.Bottom;
  return placement;
}

}  // namespace slm
