/*
 * Checks three things behind a form's shadow: fitting rectangles to monitors, a shadow's life on
 * its window, and the layered window. The monitor tests put a display list into one static vector,
 * which a fake desktop reads back through a callback, and then compare rectangles with work areas.
 * The shadow tests create a shadow over a window's procedure, drive the window with moves, closing
 * and destruction, and read update and reference counts to see whether it was released. The
 * fixtures own the windows and destroy what a test left open.
 */
#include "editor/controls/forms/winFormShadow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "render/device/FakeDesktop.h"
#include "toolkit/forms/winForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm::winformshadow {
namespace {

namespace p = platform;

// Two monitors side by side, the primary one with a panel at its bottom; the second is lower
// and has its panel at its left.
std::vector<p::TDisplayInfo>& Displays() {
  static std::vector<p::TDisplayInfo> displays;
  return displays;
}
std::vector<p::TDisplayInfo> ListTestDisplays() { return Displays(); }

const p::TDisplayInfo kPrimary{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 60};
const p::TDisplayInfo kSecond{{1920, 200, 3200, 1224}, {1960, 200, 3200, 1224}, 60};
// Lies left of the primary, so its coordinates are negative. SetUp leaves it out; a test appends
// it and it becomes index 2.
const p::TDisplayInfo kThird{{-1024, 0, 0, 768}, {-1024, 0, 0, 768}, 60};

class MonitorFitting : public ::testing::Test {
 protected:
  void SetUp() override {
    Displays() = {kPrimary, kSecond};
    // The tests mostly pass false for the refresh, so the screen's list must match the two
    // displays before the body runs.
    kxscreen::GetScreen()->UpdateMonitors();
  }
  // Built before SetUp fills the list, which works because the callback returns the static
  // vector's content at the time of each call.
  test::TFakeDesktop desktop{&ListTestDisplays};
};

TEST_F(MonitorFitting, ARectangleBelongsToTheMonitorHoldingItsLargerPart) {
  struct Case {
    const char* Name;
    TRect Rect;
    int32_t Monitor;
  };
  // Overlap is measured on work areas: 1800 to 2200 covers 120 columns of the first and 240 of the
  // second. In the equal case both get 100; by full bounds the second would win with 140. No
  // overlap at all gives 0, even for the empty rectangle at a point inside the second monitor.
  const Case cases[] = {
      {"inside the primary", {100, 100, 500, 400}, 0},
      {"inside the second", {2000, 300, 2400, 600}, 1},
      {"spanning both, more on the second", {1800, 300, 2200, 600}, 1},
      {"spanning both, more on the primary", {1700, 300, 2000, 600}, 0},
      // The primary's work area ends at 1920, the second's starts at 1960.
      {"equal parts: the first", {1820, 300, 2060, 600}, 0},
      {"on the primary's panel only", {100, 1045, 300, 1075}, 0},
      {"off all monitors", {5000, 5000, 5100, 5100}, 0},
      {"left of the desktop", {-900, 100, -100, 400}, 0},
      {"empty", {2000, 300, 2000, 300}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindMonitorForRect(c.Rect, false), c.Monitor) << c.Name;
}

TEST_F(MonitorFitting, ARefreshReadsMonitorsAddedSince) {
  // Changes only what the desktop reports; the screen keeps its list of two until a call asks for
  // a refresh.
  Displays().push_back(kThird);
  const TRect left{-900, 100, -100, 400};
  EXPECT_EQ(FindMonitorForRect(left, false), 0) << "the monitor list was read again without refresh";
  EXPECT_EQ(FindMonitorForRect(left, true), 2);
  // Works without a refresh because the call before it already read the third monitor. The left
  // edge is 76 short of -1024, so both sides move right by 76.
  TRect r{-1100, 100, -900, 200};
  EXPECT_TRUE(FitRectIntoWorkArea(2, r, false));
  EXPECT_EQ(r, (TRect{-1024, 100, -824, 200}));
}

TEST_F(MonitorFitting, RectanglesArePushedIntoTheWorkAreaKeepingTheirSize) {
  struct Case {
    const char* Name;
    int32_t Monitor;
    TRect Rect;
    TRect Expected;
  };
  // Each rectangle is shifted, not cut: 1800 to 2000 passes the edge at 1920 by 80 and becomes
  // 1720 to 1920. When it cannot fit, the left and top edges are aligned and the rest hangs over,
  // as 2200 columns starting at 0 show.
  const Case cases[] = {
      {"inside stays", 0, {100, 100, 500, 400}, {100, 100, 500, 400}},
      {"beyond the right edge", 0, {1800, 100, 2000, 400}, {1720, 100, 1920, 400}},
      {"before the left edge", 0, {-50, 100, 150, 400}, {0, 100, 200, 400}},
      {"over the panel at the bottom", 0, {100, 1000, 300, 1080}, {100, 960, 300, 1040}},
      {"above the top", 0, {100, -30, 300, 70}, {100, 0, 300, 100}},
      {"past a corner", 0, {1900, 1030, 2000, 1100}, {1820, 970, 1920, 1040}},
      {"larger than the area: left and top win", 0, {-100, -100, 2100, 1200}, {0, 0, 2200, 1300}},
      {"the second monitor's panel", 1, {1930, 300, 2030, 400}, {1960, 300, 2060, 400}},
      {"onto the second monitor from the primary", 1, {100, 100, 300, 200}, {1960, 200, 2160, 300}},
      // Outside the monitor list: the primary work area.
      {"an index equal to the count", 2, {1800, 1000, 2000, 1100}, {1720, 940, 1920, 1040}},
      {"a negative index", -1, {2000, 300, 2100, 400}, {1820, 300, 1920, 400}},
  };
  for (const Case& c : cases) {
    TRect r = c.Rect;
    // The result tells whether the rectangle was changed, so the case that already fits must
    // return false.
    EXPECT_EQ(FitRectIntoWorkArea(c.Monitor, r, false), c.Rect != c.Expected) << c.Name;
    EXPECT_EQ(r, c.Expected) << c.Name;
  }
}

// A plain top-level window that records the messages its own procedure gets.
class FormShadow : public ::testing::Test {
 protected:
  void SetUp() override {
    p::WNDCLASS wc;
    wc.ClassName = u"ShadowedWindow";
    // The procedure writes to the fixture's Seen, so the window has to be gone before the fixture
    // is; TearDown sees to that.
    wc.WndProc = p::MakeWndProc([this](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) -> p::LRESULT {
      Seen.push_back(m);
      // A form decides itself what closing means.
      if (m == p::WM_CLOSE) return 0;
      return p::DefWindowProc(w, m, wp, lp);
    });
    p::RegisterClass(wc);
    window = p::CreateWindowEx(0, u"ShadowedWindow", u"", p::WS_POPUP, 100, 100, 300, 200, nullptr, 0, nullptr);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // Some tests destroy the window themselves. The class is unregistered only after its window is
    // gone.
    if (p::IsWindow(window)) p::DestroyWindow(window);
    p::UnregisterClass(u"ShadowedWindow");
  }
  HWND window = nullptr;
  std::vector<p::UINT> Seen;
};

TEST_F(FormShadow, TheShadowFollowsItsWindowDrawsNothingAndGoesWithIt) {
  // The later check that no layered window exists depends on this.
  ASSERT_FALSE(LayeredShadowsAvailable());
  const p::WNDPROC own = p::GetWindowProc(window);
  TShadow* shadow = TShadow::Create(window, 0xE4000000u, 10, 90, 10);
  ASSERT_NE(shadow, nullptr);
  // The second reference keeps the object readable after the window's destruction has dropped the
  // shadow's own; otherwise the last two checks would read a freed object.
  TRef<TShadow> watch = TRef<TShadow>::Share(shadow);
  EXPECT_NE(p::GetWindowProc(window), own);
  p::ShowWindow(window, p::SW_SHOW);
  p::MoveWindow(window, 150, 120, 320, 220, true);
  p::ShowWindow(window, p::SW_MINIMIZE);
  p::SendMessage(window, p::WM_CLOSE, 0, 0);
  // Its procedure ran first and saw everything; each move and the close asked for an update.
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), p::WM_WINDOWPOSCHANGED), Seen.end());
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), p::WM_CLOSE), Seen.end());
  EXPECT_GE(shadow->Updates(), 3);
  EXPECT_EQ(shadow->Layered(), nullptr) << "a shadow window was made";
  EXPECT_EQ(watch->RefCount(), 2);
  // Closing did not destroy the window, since its procedure answers WM_CLOSE with 0, so the shadow
  // is still attached up to here.
  p::DestroyWindow(window);
  // Gone with the window: only the test's reference is left, and it let the window go.
  EXPECT_EQ(watch->RefCount(), 1);
  EXPECT_EQ(watch->Window(), nullptr);
}

TEST_F(FormShadow, AnotherProcedureInstalledOverTheShadowsStays) {
  TShadow* shadow = TShadow::Create(window, 0xA8000000u, 35, 90, 20);
  TRef<TShadow> watch = TRef<TShadow>::Share(shadow);
  // Read after the shadow was created, so this is the shadow's procedure; the one installed next
  // passes every message down to it.
  p::WNDPROC below = p::GetWindowProc(window);
  int32_t later = 0;
  const p::WNDPROC over = p::MakeWndProc([&](HWND w, p::UINT m, p::WPARAM wp, p::LPARAM lp) {
    ++later;
    return p::CallWindowProc(below, w, m, wp, lp);
  });
  p::SetWindowProc(window, over);
  p::DestroyWindow(window);
  // The upper procedure still received messages during destruction, and the shadow was released
  // although its own procedure was no longer the outermost.
  EXPECT_GT(later, 0);
  EXPECT_EQ(watch->RefCount(), 1);
}

// The welcome and progress windows are forms: their controller gives up the window when the form
// goes, and the shadow over its procedure must still see the window destroyed.
using FormWindowShadow = test::NativeToolkitTest;

TEST_F(FormWindowShadow, TheShadowOfAFormGoesWhenTheFormIsFreed) {
  TKvForm* form = New<TKvForm>(&CreateWinFormController);
  form->Show();
  // Taken now because the form and its controller are gone when the handle is checked after Free.
  const HWND window = form->Controller()->Handle();
  ASSERT_NE(window, nullptr);
  TRef<TShadow> watch = TRef<TShadow>::Share(TShadow::Create(window, 0xE4000000u, 10, 90, 10));
  p::MoveWindow(window, 40, 50, 300, 200, true);
  EXPECT_GE(watch->Updates(), 1);
  // The move reached the form through the shadow's procedure: 40 + 300 and 50 + 200 give the right
  // and bottom edges.
  EXPECT_EQ(form->Bounds(), (TRect{40, 50, 340, 250})) << "the form no longer follows its window";
  ASSERT_EQ(watch->RefCount(), 2);
  form->Free();
  EXPECT_FALSE(p::IsWindow(window));
  EXPECT_EQ(watch->RefCount(), 1) << "the window's procedure kept the shadow";
  EXPECT_EQ(watch->Window(), nullptr);
}

TEST_F(FormShadow, AShadowNeedsAWindow) {
  EXPECT_THROW(TShadow::Create(nullptr, 0, 10, 90, 10), EAbort);
  // A handle that is not null but names no window is refused in the same way as null.
  EXPECT_THROW(TShadow::Create(reinterpret_cast<HWND>(uintptr_t{0x7777}), 0, 10, 90, 10), EAbort);
}

TEST_F(FormShadow, TheLayeredWindowIsAClickThroughToolWindowOfTheOwner) {
  TRef<TLayeredForm> layered = MakeRef<TLayeredForm>(window);
  EXPECT_FALSE(layered->HandleAllocated());
  const HWND handle = layered->Handle();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(layered->Handle(), handle);
  EXPECT_EQ(p::GetClassName(handle), u"TLayeredForm");
  // The mask joins the Win32 extended styles layered (0x80000), tool window (0x80) and transparent
  // to the mouse (0x20); all three must be set.
  EXPECT_EQ(static_cast<uint32_t>(p::GetWindowLongPtr(handle, p::GWL_EXSTYLE)) & 0x800A0u, 0x800A0u);
  EXPECT_NE(static_cast<uint32_t>(p::GetWindowLongPtr(handle, p::GWL_STYLE)) & p::WS_POPUP, 0u);
  EXPECT_EQ(p::GetParent(handle), window);
  // Dropping the only reference destroys the window, so none of this class is open when the class
  // is taken away.
  layered = TRef<TLayeredForm>();
  EXPECT_FALSE(p::IsWindow(handle));
  // The unit's end takes the class away once; a later layered window registers it again.
  EXPECT_TRUE(FinalizeFormShadow());
  p::WNDCLASS wc;
  EXPECT_FALSE(p::GetClassInfo(u"TLayeredForm", wc));
  // The class is already gone, so a second call reports that it removed nothing.
  EXPECT_FALSE(FinalizeFormShadow());
  TRef<TLayeredForm> again = MakeRef<TLayeredForm>(window);
  EXPECT_NE(again->Handle(), nullptr);
}

}  // namespace
}  // namespace slm::winformshadow
