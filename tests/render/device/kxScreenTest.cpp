/*
 * Checks how a screen answers questions about monitors: which one a rectangle belongs to, the
 * primary one's data, the desktop's union, centring, and the work areas passed on to forms and
 * popups. Nearly all tests put a made-up display list in place with TFakeDesktop and then make
 * their own TScreen, in that order, so the results don't depend on the machine. Free functions are
 * given no screen and answer from process-wide state, which TFakeDesktop refreshes on entry and
 * exit. The last test asks the real platform instead.
 */
#include "render/device/kxScreen.h"

#include <gtest/gtest.h>

#include "render/device/FakeDesktop.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/popups/kvFramePopup.h"

namespace slm::kxscreen {
namespace {

// Two monitors side by side; the second reports no refresh rate.
std::vector<platform::TDisplayInfo> TwoMonitors() {
  // Each entry is bounds, work area and refresh rate. The first work area is 40 pixels shorter
  // than its bounds, so a test can tell the two rectangles apart; on the second monitor they are
  // equal.
  return {{TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, 0},
          {TRect{1920, 0, 3840, 1080}, TRect{1920, 0, 3840, 1080}, 144}};
}

// Member order matters: desktop is constructed first, so the fake displays are in place before the
// screen exists, and it is destroyed last.
struct TwoMonitorDesktop : ::testing::Test {
  test::TFakeDesktop desktop{&TwoMonitors};
  TRef<TScreen> screen = MakeRef<TScreen>();
};

TEST_F(TwoMonitorDesktop, RectanglesBelongToTheMonitorSharingMostOfThem) {
  struct Case {
    const char* name;
    TRect rect;
    int32_t index;
  };
  // The share decides, not the corner: {1900, 0, 2100, 100} has 20 columns on the first monitor
  // and 180 on the second. With 100 columns on each, the lower index wins.
  const Case cases[] = {{"inside the first", {10, 10, 100, 100}, 0},
                        {"mostly on the second", {1900, 0, 2100, 100}, 1},
                        {"equal shares: the first", {1820, 0, 2020, 100}, 0},
                        {"empty", {100, 100, 100, 200}, -1},
                        {"off the desktop", {-500, -500, -10, -10}, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(screen->FindMonitorIndex(c.rect), c.index) << c.name;
    // Where FindMonitorIndex reports -1, MonitorFromRect still answers, with the first monitor.
    const int32_t fallback = c.index < 0 ? 0 : c.index;
    EXPECT_EQ(screen->MonitorFromRect(c.rect), screen->GetMonitor(fallback)) << c.name;
  }
  TRect monitor;
  FindLargestOverlapMonitor(TRect{3000, 500, 3100, 600}, monitor);
  EXPECT_EQ(monitor, (TRect{1920, 0, 3840, 1080}));
}

TEST_F(TwoMonitorDesktop, MonitorsAreNumberedAndOutOfRangeIsNil) {
  ASSERT_EQ(screen->GetMonitorCount(), 2);
  EXPECT_EQ(screen->GetMonitor(1)->Number, 1);
  EXPECT_EQ(screen->GetMonitor(-1), nullptr);
  EXPECT_EQ(screen->GetMonitor(2), nullptr);
  TRect r;
  // The two lookups differ on a miss: a null monitor gives kNoRect, an index without a monitor a
  // zero rectangle.
  GetMonitorRect(nullptr, r);
  EXPECT_EQ(r, kNoRect);
  GetMonitorRectOf(7, r);
  EXPECT_EQ(r, TRect{});
  GetMonitorWorkArea(screen->GetMonitor(0), r);
  EXPECT_EQ(r, (TRect{0, 0, 1920, 1040}));
}

TEST_F(TwoMonitorDesktop, PrimaryMonitorGivesSizeWorkAreaAndARefreshRateOf60WhenUnreported) {
  EXPECT_EQ(screen->GetPrimarySize(), (TPoint{1920, 1080}));
  TRect work;
  ASSERT_TRUE(screen->GetWorkArea(work));
  EXPECT_EQ(work, (TRect{0, 0, 1920, 1040}));
  // The first monitor lists a rate of 0, so 60 is the fallback and not a reported value.
  EXPECT_EQ(screen->GetRefreshRate(), 60);
}

TEST_F(TwoMonitorDesktop, TheDesktopIsTheUnionOfTheMonitors) {
  EXPECT_EQ(screen->GetDesktopRect(), (TRect{0, 0, 3840, 1080}));
  EXPECT_TRUE(IsPrimaryMonitor(screen->GetMonitor(0)));
  EXPECT_FALSE(IsPrimaryMonitor(screen->GetMonitor(1)));
  EXPECT_FALSE(IsPrimaryMonitor(nullptr));
  // Empty rectangles neither start nor widen the union.
  TRect u{1, 2, 3, 4};
  // With nothing to unite the call returns false and leaves the caller's rectangle untouched.
  EXPECT_FALSE(UniteMonitorRects({TRect{5, 5, 5, 9}, TRect{}}, u));
  EXPECT_EQ(u, (TRect{1, 2, 3, 4}));
  // The second monitor lies left of the first and lower, so each edge comes from the outermost
  // one: left -1280 and bottom 1124 from it, top 0 and right 1920 from the other.
  ASSERT_TRUE(UniteMonitorRects({TRect{}, TRect{-1280, 100, 0, 1124}, TRect{0, 0, 1920, 1080}}, u));
  EXPECT_EQ(u, (TRect{-1280, 0, 1920, 1124}));
}

TEST(Screen, CentringInTheWorkAreaHalvesTowardsZero) {
  test::TFakeDesktop desktop([] {
    return std::vector<platform::TDisplayInfo>{{TRect{0, 0, 1280, 1024}, TRect{0, 0, 1280, 1000}, 60}};
  });
  TRef<TScreen> screen = MakeRef<TScreen>();
  struct Case {
    int32_t width, height;
    TRect expected;
  };
  // In the first case (1280 - 301) / 2 is 489 and (1000 - 200) / 2 is 400. Rounding down instead
  // of towards zero would move the last case to -1, -2.
  const Case cases[] = {{301, 200, {489, 400, 790, 600}},
                        {1280, 1000, {0, 0, 1280, 1000}},
                        // Larger than the work area: -1 / 2 is 0, -3 / 2 is -1.
                        {1281, 1003, {0, -1, 1281, 1002}}};
  for (const Case& c : cases) {
    TRect r;
    screen->CenterInWorkArea(c.width, c.height, r);
    EXPECT_EQ(r, c.expected) << c.width << "x" << c.height;
  }
}

// Forms and popups take the screen's work areas once start-up installed them.
TEST_F(TwoMonitorDesktop, FormsAndPopupsTakeTheScreensWorkAreas) {
  // Removes the installed work areas however the test ends, so that later tests in the process
  // don't get them.
  struct Restore {
    ~Restore() { SetMonitorWorkAreas(nullptr); }
  } restore;
  InstallScreenWorkAreas();
  const std::vector<TRect> expected{TRect{0, 0, 1920, 1040}, TRect{1920, 0, 3840, 1080}};
  EXPECT_EQ(MonitorWorkAreas(), expected);
  EXPECT_EQ(PrimaryWorkArea(), expected[0]);
  std::vector<TRect> popupAreas;
  PopupWorkAreasHook(popupAreas);
  EXPECT_EQ(popupAreas, expected);
  EXPECT_EQ(PrimaryWorkAreaHook(), expected[0]);
  EXPECT_EQ(WorkAreaOf(TRect{3000, 500, 3300, 700}), expected[1]);
  // A rectangle touching no monitor gets the first work area.
  EXPECT_EQ(WorkAreaOf(TRect{-500, -500, -100, -100}), expected[0]);
  // A popup under an anchor near the second monitor's bottom opens above it.
  const TRect anchor{3000, 1000, 3100, 1020};
  // Below the anchor the popup would reach from 1020 to 1320, past the work area's bottom at 1080,
  // so its lower edge goes to the anchor's top.
  const TRect placed = PlacePopup(anchor, 200, 300, false, false, popupAreas, PrimaryWorkAreaHook());
  EXPECT_EQ(placed.Bottom, anchor.Top);
  {
    // Nested inside the fixture's desktop; its destructor brings the two monitors back. With no
    // displays listed, the platform's own work area is the one entry.
    test::TFakeDesktop none([] { return std::vector<platform::TDisplayInfo>{}; });
    EXPECT_EQ(MonitorWorkAreas(), std::vector<TRect>{platform::GetWorkArea()});
  }
}

TEST(Screen, AnEmptyDesktopHasNoMonitor) {
  test::TFakeDesktop desktop([] { return std::vector<platform::TDisplayInfo>{}; });
  TRef<TScreen> screen = MakeRef<TScreen>();
  EXPECT_EQ(screen->GetMonitorCount(), 0);
  EXPECT_EQ(screen->FindMonitorIndex(TRect{0, 0, 10, 10}), -1);
  // Here the fallback to the first monitor has nothing to return, so the result is null.
  EXPECT_EQ(screen->MonitorFromRect(TRect{0, 0, 10, 10}), nullptr);
  TRect work;
  EXPECT_FALSE(screen->GetWorkArea(work));
}

TEST(Screen, TheSystemReportsAtLeastOneDisplay) {
  const std::vector<platform::TDisplayInfo> displays = platform::ListDisplays();
  // Must stop the test on failure, since the next lines read the first element.
  ASSERT_FALSE(displays.empty());
  EXPECT_GT(displays[0].Bounds.Right, displays[0].Bounds.Left);
  const TPoint dpi = platform::DisplayDpi();
  EXPECT_GT(dpi.X, 0);
  EXPECT_GT(dpi.Y, 0);
}

}  // namespace
}  // namespace slm::kxscreen
