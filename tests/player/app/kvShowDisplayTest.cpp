/*
 * Hands values of the display switch to SelectDisplay over faked monitor lists and checks the
 * zero-based monitor index that comes back.
 */
#include "player/app/kvShowDisplay.h"

#include <gtest/gtest.h>

#include "render/device/FakeDesktop.h"
#include "render/device/kxScreen.h"

namespace slm {
namespace {

std::vector<platform::TDisplayInfo> TwoDisplays() {
  return {{TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, 60},
          {TRect{1920, 0, 3200, 1024}, TRect{1920, 0, 3200, 1024}, 60}};
}

TEST(ShowDisplay, TheSwitchNamesAnExistingMonitorElseThePrimaryOne) {
  test::TFakeDesktop desktop{&TwoDisplays};
  TRef<kxscreen::TScreen> screen = MakeRef<kxscreen::TScreen>();
  struct Case {
    int32_t value;
    int32_t monitor;
  };
  // The switch counts from 1, the result from 0: of two displays only 2 gives monitor 1, while 0,
  // 3, -1 and both int32 limits give 0.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {-1, 0}, {2147483647, 0}, {-2147483647 - 1, 0}};
  for (const Case& c : cases) EXPECT_EQ(SelectDisplay(*screen, c.value), c.monitor) << c.value;
}

TEST(ShowDisplay, WithoutMonitorsTheFirstIsChosen) {
  test::TFakeDesktop desktop([] { return std::vector<platform::TDisplayInfo>{}; });
  TRef<kxscreen::TScreen> screen = MakeRef<kxscreen::TScreen>();
  EXPECT_EQ(SelectDisplay(*screen, 1), 0);
}

}  // namespace
}  // namespace slm
