// Quick pairs of clicks in a real X11 window: a pair makes a double click only when its second
// press lands inside the small box around the first, as on every desktop; clicks on neighbouring
// rows or buttons stay two clicks however fast they come.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm::platform {
namespace {

TEST(DoubleClicksInX11, OnlyASecondPressInsideTheDoubleClickBoxMakesADoubleClick) {
  if (test::RunInXSessions({""})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool"}), "Xvfb or xdotool missing");
  test::TXSession session;
  ASSERT_TRUE(session.Start("800x600"));
  ResetWindowLayerForTesting();
  ASSERT_TRUE(session.StartWindows());
  test::TMessagePump loop;

  std::vector<UINT> seen;
  test::MessageRecorder probe(u"DoubleClickProbe", CS_DBLCLKS);
  probe.SetReaction([&](HWND, UINT m, WPARAM, LPARAM, LRESULT&) {
    if (m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) seen.push_back(m);
    return false;
  });
  HWND window = CreateWindowEx(0, probe.ClassName(), u"Double click probe", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                               nullptr, 0, nullptr);
  ShowWindow(window, SW_SHOW);
  SetActiveWindow(window);
  ASSERT_TRUE(test::PumpXUntil(&loop, [&] { return SDL_GetKeyboardFocus() == session.Host()->SdlWindowOf(window); }))
      << "the window never had the keyboard";

  struct Case {
    const char* Name;
    int Dx, Dy;  // where the second press lands from the first
    UINT Second;
  };
  const Case cases[] = {
      {"same point", 0, 0, WM_LBUTTONDBLCLK},
      {"two pixels right", 2, 0, WM_LBUTTONDBLCLK},
      {"one pixel down and left", -1, 1, WM_LBUTTONDBLCLK},
      {"the next row, 10 pixels down", 0, 10, WM_LBUTTONDOWN},
      {"the next button, 20 pixels right", 20, 0, WM_LBUTTONDOWN},
  };
  TRect frame;
  GetWindowRect(window, frame);
  int row = 0;
  for (const Case& c : cases) {
    // Each case far from the last, so that no press pairs with one before.
    const TPoint at{frame.Left + 60 + (row % 2) * 150, frame.Top + 60 + (row / 2) * 60};
    ++row;
    ASSERT_TRUE(test::MovePointerTo(&loop, at)) << c.Name;
    seen.clear();
    const std::string dx = std::to_string(c.Dx), dy = std::to_string(c.Dy);
    ASSERT_TRUE(test::Xdo({"click", "1", "mousemove_relative", "--", dx, dy, "click", "1"})) << c.Name;
    ASSERT_TRUE(test::MovePointerTo(&loop, TPoint{at.X + 40, at.Y + 30})) << c.Name;
    ASSERT_EQ(seen.size(), 2u) << c.Name;
    EXPECT_EQ(seen[0], static_cast<UINT>(WM_LBUTTONDOWN)) << c.Name;
    EXPECT_EQ(seen[1], c.Second) << c.Name;
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace slm::platform
