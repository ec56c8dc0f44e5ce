// Where the video pop-up opens beside the "publish" item: toward the side and the direction with
// more room inside the main window, unless the pop-up would leave the monitor's work area there.
#include <gtest/gtest.h>

#include "editor/app/main/PublishPlacement.h"

namespace slm {
namespace {

TEST(PublishPlacement, ThePopupOpensTowardTheRoomInsideTheWindowWhileItStaysOnTheWorkArea) {
  const TRect work{0, 0, 1920, 1040};
  const TPoint size{300, 200};
  struct Case {
    const char* Name;
    TRect Window;
    TRect Anchor;
    bool Upwards;
    bool AlignRight;
  };
  const Case cases[] = {
      // More room left of and above the anchor: right-aligned, upwards.
      {"bottom right of the window", {100, 50, 1500, 950}, {1400, 880, 1440, 920}, true, true},
      // More room right and below: left-aligned, downwards.
      {"top left of the window", {100, 50, 1500, 950}, {140, 60, 180, 100}, false, false},
      // Even room on both sides: left-aligned and upwards while they fit.
      {"even room", {100, 50, 1500, 950}, {780, 480, 820, 520}, true, false},
      // More room left, but right-aligned it would pass the work area's left edge.
      {"left would leave the work area", {-400, 50, 600, 950}, {250, 880, 290, 920}, true, false},
      // More room above, but upwards it would pass the work area's top.
      {"up would leave the work area", {100, -500, 1500, 400}, {1400, 150, 1440, 190}, false, true},
      // More room below, yet downwards it passes the work area's bottom: upwards after all.
      {"down would pass the bottom", {100, 50, 1500, 1500}, {140, 60, 180, 900}, true, false},
      // More room right, yet left-aligned it passes the right edge: right-aligned after all.
      {"right would pass the right edge", {1000, 50, 2500, 950}, {1700, 60, 1740, 100}, false, true},
  };
  for (const Case& c : cases) {
    const TPublishPlacement got = PlacePublishPopup(c.Anchor, work, c.Window, size);
    EXPECT_EQ(got.Upwards, c.Upwards) << c.Name;
    EXPECT_EQ(got.AlignRight, c.AlignRight) << c.Name;
  }
}

}  // namespace
}  // namespace slm
