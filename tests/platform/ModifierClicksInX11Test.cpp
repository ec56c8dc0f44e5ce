// Modifier keys around clicks and wheel turns in a real X11 window, sent in one go by xdotool as a
// quick hand or a remote desktop sends them: every button and wheel message carries the keys as
// they were at its own X event, in its flags and in GetKeyState while it is handled. Keys that come
// after the click in the X queue are not seen by it.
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

// What the window procedure saw of one button or wheel message.
struct TSeen {
  UINT Message = 0;
  WPARAM Flags = 0;  // the MK_ flags
  bool Shift = false, Control = false, LeftButton = false;  // GetKeyState while handled
};

bool IsButtonOrWheel(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK || m == WM_MOUSEWHEEL;
}

const char* NameOf(UINT m) {
  switch (m) {
    case WM_LBUTTONDOWN: return "down";
    case WM_LBUTTONUP: return "up";
    case WM_LBUTTONDBLCLK: return "double";
    case WM_MOUSEWHEEL: return "wheel";
    default: return "?";
  }
}

TEST(ModifierClicksInX11, ButtonAndWheelMessagesCarryTheModifiersOfTheirOwnXEvent) {
  if (test::RunInXSessions({"", "openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "openbox"}), "Xvfb, xdotool, xprop or openbox missing");
  test::TXSession session;
  ASSERT_TRUE(session.Start("800x600"));
  ResetWindowLayerForTesting();
  ASSERT_TRUE(session.StartWindows());
  test::TMessagePump loop;

  std::vector<TSeen> seen;
  test::MessageRecorder probe(u"ModifierProbe", CS_DBLCLKS);
  probe.SetReaction([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT&) {
    if (IsButtonOrWheel(m))
      seen.push_back(
          {m, w & 0xFFFF, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_LBUTTON) < 0});
    return false;
  });
  HWND window = CreateWindowEx(0, probe.ClassName(), u"Modifier probe", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300,
                               nullptr, 0, nullptr);
  ShowWindow(window, SW_SHOW);
  SetActiveWindow(window);
  ASSERT_TRUE(test::PumpXUntil(&loop, [&] { return SDL_GetKeyboardFocus() == session.Host()->SdlWindowOf(window); }))
      << "the window never had the keyboard";

  struct Case {
    const char* Name;
    std::vector<std::string> Keys;  // one xdotool command
    std::vector<UINT> Messages;
    bool Shift, Control;
    std::vector<std::string> Earlier = {};  // a command handled before, up to its key press
  };
  const std::vector<UINT> click{WM_LBUTTONDOWN, WM_LBUTTONUP};
  const Case cases[] = {
      {"Shift held over a click", {"keydown", "shift", "click", "1", "keyup", "shift"}, click, true, false},
      {"Ctrl held over a click", {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}, click, false, true},
      {"both held over a click",
       {"keydown", "shift", "keydown", "ctrl", "click", "1", "keyup", "ctrl", "keyup", "shift"},
       click,
       true,
       true},
      {"Shift pressed after a click", {"click", "1", "keydown", "shift", "keyup", "shift"}, click, false, false},
      {"Ctrl pressed after a click", {"click", "1", "keydown", "ctrl", "keyup", "ctrl"}, click, false, false},
      {"Shift seen before, let go with the click",
       {"click", "1", "keyup", "shift"},
       click,
       true,
       false,
       {"keydown", "shift"}},
      {"Shift held over a double click",
       {"keydown", "shift", "click", "--repeat", "2", "--delay", "0", "1", "keyup", "shift"},
       {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP},
       true,
       false},
      {"Ctrl held over a wheel turn", {"keydown", "ctrl", "click", "5", "keyup", "ctrl"}, {WM_MOUSEWHEEL}, false, true},
      {"both held over a wheel turn",
       {"keydown", "shift", "keydown", "ctrl", "click", "4", "keyup", "ctrl", "keyup", "shift"},
       {WM_MOUSEWHEEL},
       true,
       true},
      {"Shift pressed after a wheel turn",
       {"click", "5", "keydown", "shift", "keyup", "shift"},
       {WM_MOUSEWHEEL},
       false,
       false},
  };
  TRect frame;
  GetWindowRect(window, frame);
  int row = 0;
  for (const Case& c : cases) {
    // Each case at a point of its own, far from the last, so that no click pairs with one before.
    const TPoint at{frame.Left + 60 + (row % 2) * 200, frame.Top + 100 + (row / 2) * 30};
    ++row;
    ASSERT_TRUE(test::MovePointerTo(&loop, at)) << c.Name;
    if (!c.Earlier.empty()) {
      const size_t pressed = probe.Of(WM_KEYDOWN).size();
      ASSERT_TRUE(test::Xdo(c.Earlier)) << c.Name;
      ASSERT_TRUE(test::PumpXUntil(&loop, [&] { return probe.Of(WM_KEYDOWN).size() > pressed; })) << c.Name;
    }
    seen.clear();
    ASSERT_TRUE(test::Xdo(c.Keys)) << c.Name;
    // A move behind the case in the X queue: once it is seen, the case was handled whole.
    ASSERT_TRUE(test::MovePointerTo(&loop, TPoint{at.X + 1, at.Y})) << c.Name;
    ASSERT_EQ(seen.size(), c.Messages.size()) << c.Name;
    for (size_t i = 0; i < seen.size(); ++i) {
      const TSeen& s = seen[i];
      const std::string where = std::string(c.Name) + ", message " + std::to_string(i) + " (" + NameOf(s.Message) + ")";
      EXPECT_EQ(s.Message, c.Messages[i]) << where;
      EXPECT_EQ((s.Flags & MK_SHIFT) != 0, c.Shift) << where;
      EXPECT_EQ((s.Flags & MK_CONTROL) != 0, c.Control) << where;
      EXPECT_EQ(s.Shift, c.Shift) << where;
      EXPECT_EQ(s.Control, c.Control) << where;
      if (s.Message == WM_MOUSEWHEEL) continue;
      const bool pressed = s.Message != WM_LBUTTONUP;
      EXPECT_EQ((s.Flags & MK_LBUTTON) != 0, pressed) << where;
      EXPECT_EQ(s.LeftButton, pressed) << where;
    }
  }
  // Every key was let go.
  EXPECT_GE(GetAsyncKeyState(VK_SHIFT), 0);
  EXPECT_GE(GetAsyncKeyState(VK_CONTROL), 0);
  DestroyWindow(window);
}

}  // namespace
}  // namespace slm::platform
