// A click on a window that is not active, under a window manager that focuses on click: the window
// becomes active and the click reaches it, as on every desktop. The focus the click brings arrives
// within milliseconds of the press.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/WindowTestSupport.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm::platform {
namespace {

TEST(ActivatingClicksInX11, AClickOnAnInactiveWindowActivatesItAndReachesIt) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "openbox"}), "Xvfb, xdotool or openbox missing");
  test::TXSession session;
  ASSERT_TRUE(session.Start("800x600"));
  ResetWindowLayerForTesting();
  ASSERT_TRUE(session.StartWindows());
  test::TMessagePump loop;

  test::MessageRecorder left(u"ActivationLeft"), right(u"ActivationRight");
  HWND windows[2] = {
      CreateWindowEx(0, left.ClassName(), u"Left", WS_OVERLAPPEDWINDOW, 40, 100, 300, 200, nullptr, 0, nullptr),
      CreateWindowEx(0, right.ClassName(), u"Right", WS_OVERLAPPEDWINDOW, 420, 100, 300, 200, nullptr, 0, nullptr)};
  test::MessageRecorder* recorders[2] = {&left, &right};
  // One at a time, each holding the keyboard before the next shows.
  for (HWND w : windows) {
    ShowWindow(w, SW_SHOW);
    SetActiveWindow(w);
    ASSERT_TRUE(test::PumpXUntil(&loop, [&] { return SDL_GetKeyboardFocus() == session.Host()->SdlWindowOf(w); }))
        << "a window never had the keyboard";
  }
  // From the right window to the left and back, three times: every click activates its window.
  for (int k = 0; k < 6; ++k) {
    const int target = k % 2 == 0 ? 0 : 1;
    HWND w = windows[target];
    TRect frame;
    GetWindowRect(w, frame);
    const TPoint at{(frame.Left + frame.Right) / 2, (frame.Top + frame.Bottom) / 2};
    ASSERT_TRUE(test::MovePointerTo(&loop, at)) << "click " << k;
    const size_t presses = recorders[target]->Of(WM_LBUTTONDOWN).size();
    ASSERT_TRUE(test::Xdo({"click", "1"})) << "click " << k;
    ASSERT_TRUE(test::PumpXUntil(&loop, [&] { return GetActiveWindow() == w; }))
        << "click " << k << ": its window never became active";
    // A move behind the click in the X queue: once seen, the click was handled.
    ASSERT_TRUE(test::MovePointerTo(&loop, TPoint{at.X + 1, at.Y})) << "click " << k;
    EXPECT_EQ(recorders[target]->Of(WM_LBUTTONDOWN).size(), presses + 1)
        << "click " << k << ": the click that activated the window never reached it";
  }
}

}  // namespace
}  // namespace slm::platform
