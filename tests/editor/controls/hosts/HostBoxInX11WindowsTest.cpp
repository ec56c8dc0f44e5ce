// Host boxes as child windows of a form in a real X11 window under openbox, driven by xdotool as a
// user drives them. The session runs in a fresh copy of the test program with an X server of its
// own (SDL's video starts once per process); the screenshot goes to the build tree (hosts/).
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/controls/hosts/VirtDrawBox.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "editor/controls/hosts/HostBoxTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::TTestPanel;

constexpr TRect kFormBounds{100, 100, 560, 400};
using test::kPanelBlue;
using test::kPanelRed;

class HostBoxInX11Windows : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "xdotool", "xprop", "xwd", "convert", "openbox"}),
                "Xvfb, xdotool, xprop, xwd, ImageMagick or openbox missing");
  }
  void TearDown() override {
    for (TVirtDrawBox* box : {first, boxed, last})
      if (box) box->Free();
    if (form) form->Free();
    FreeDeferredControls();
    if (wheelHook) p::RemoveWindowHook(formWindow, wheelHook);
    session.Stop();
    test::NativeToolkitTest::TearDown();
  }

  // openbox, SDL's X11 video and a form holding three boxes in this order: an empty one, one with
  // two panels (A and B, not sized yet) and another empty one.
  void StartSession() {
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.StartWindows());
    host = session.Host();
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill host box");
    form->SetBounds(kFormBounds);
    formWindow = form->Handle();
    first = New<TVirtDrawBox>();
    first->CreateHandle(formWindow);
    first->SetBounds(TRect{10, 10, 60, 60});
    boxed = New<TVirtDrawBox>();
    A = AddPanel(boxed->RootControl(), TRect{10, 10, 60, 60}, kPanelRed);
    B = AddPanel(boxed->RootControl(), TRect{100, 10, 150, 60}, kPanelBlue);
    boxed->CreateHandle(formWindow);
    last = New<TVirtDrawBox>();
    last->CreateHandle(formWindow);
    last->SetBounds(TRect{300, 10, 350, 60});
    form->Show();
    p::SetActiveWindow(formWindow);
    ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0; })) << "the form never showed";
    ASSERT_TRUE(Settle());
  }

  // Handles messages until the condition holds, within the real-clock limit.
  template <class F>
  bool PumpUntil(F done) {
    return test::PumpXUntil(app, done);
  }
  bool MoveTo(const TPoint& at) { return test::MovePointerTo(app, at); }
  bool Settle() {
    TPoint origin{0, 0};
    p::ClientToScreen(formWindow, origin);
    return MoveTo(TPoint{origin.X + 400 - (marks++ % 2) * 10, origin.Y + 250});
  }
  // Tab as a user presses it: down and up at once, both queued before the focus moves.
  bool PressTab(bool shift, HWND from) {
    if (!test::Xdo({"key", shift ? "shift+Tab" : "Tab"})) return false;
    const bool moved = PumpUntil([&] {
      return (p::GetFocus() != from || TabMovedInside()) && p::GetKeyState(p::VK_TAB) >= 0 &&
             p::GetKeyState(p::VK_SHIFT) >= 0;
    });
    return moved && Settle();
  }
  bool TabMovedInside() {
    const bool now = B->Focused();
    const bool changed = now != mBFocused;
    mBFocused = now;
    return changed;
  }

  test::TXSession session;
  p::TSdlWindowHost* host = nullptr;
  TVclForm* form = nullptr;
  HWND formWindow = nullptr;
  TVirtDrawBox* first = nullptr;
  TVirtDrawBox* boxed = nullptr;
  TVirtDrawBox* last = nullptr;
  TTestPanel* A = nullptr;
  TTestPanel* B = nullptr;
  uintptr_t wheelHook = 0;
  int32_t marks = 0;
  bool mBFocused = false;
};

TEST_F(HostBoxInX11Windows, ABoxPaintsOnceSizedTakesClicksTabWheelAndLeavesAsAUserDrivesIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartSession());
  // Shown but never sized: nothing painted.
  EXPECT_FALSE(boxed->Ready());
  EXPECT_EQ(boxed->Paints, 0);
  EXPECT_EQ(A->PaintCount, 0);
  boxed->SetBounds(TRect{100, 80, 300, 180});
  ASSERT_TRUE(PumpUntil([&] { return boxed->Paints > 0; })) << "the sized box never painted";
  ASSERT_TRUE(Settle());

  // A click reaches the panel under the pointer.
  const TRect a = test::ScreenRectOf(A), b = test::ScreenRectOf(B);
  ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(test::CentreOf(a).X), std::to_string(test::CentreOf(a).Y), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] {
    return std::any_of(A->Mouse.begin(), A->Mouse.end(), [](const test::TMouseRecord& m) { return m.Kind == kMouseUp; });
  })) << "the click never reached the panel";
  const auto down = std::find_if(A->Mouse.begin(), A->Mouse.end(), [](const test::TMouseRecord& m) { return m.Kind == kMouseDown; });
  ASSERT_NE(down, A->Mouse.end());
  EXPECT_EQ(down->Local, (TPoint{25, 25}));
  EXPECT_TRUE(B->Mouse.empty());

  // Its pixels are on the screen: the panels' colours, the form's face around the box.
  test::Picture shot;
  const TRect area{kFormBounds.Left - 20, kFormBounds.Top - 40, kFormBounds.Right + 20, kFormBounds.Bottom + 20};
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("hosts", "host_box.png"), shot);
  auto pixel = [&](int32_t x, int32_t y) {
    return shot.Pixels[static_cast<size_t>((y - area.Top) * shot.Width + (x - area.Left))];
  };
  EXPECT_EQ(pixel(test::CentreOf(a).X, test::CentreOf(a).Y) & 0xFFFFFF, kPanelRed & 0xFFFFFF);
  EXPECT_EQ(pixel(test::CentreOf(b).X, test::CentreOf(b).Y) & 0xFFFFFF, kPanelBlue & 0xFFFFFF);
  EXPECT_EQ(pixel(a.Left - 5, a.Top - 5) & 0xFFFFFF, SysColor32(p::COLOR_BTNFACE) & 0xFFFFFF);

  // Tab from the empty box before it enters at A, goes on to B, then to the empty box after it;
  // Shift+Tab from there enters at B.
  p::SetFocus(first->Handle());
  ASSERT_TRUE(PressTab(false, first->Handle()));
  EXPECT_EQ(p::GetFocus(), boxed->Handle());
  EXPECT_TRUE(A->Focused());
  ASSERT_TRUE(PressTab(false, boxed->Handle()));
  EXPECT_TRUE(B->Focused());
  ASSERT_TRUE(PressTab(false, boxed->Handle()));
  EXPECT_EQ(p::GetFocus(), last->Handle());
  EXPECT_FALSE(B->Focused());
  ASSERT_TRUE(PressTab(true, last->Handle()));
  EXPECT_EQ(p::GetFocus(), boxed->Handle());
  EXPECT_TRUE(B->Focused());

  // The wheel over A is the tree's; the form never sees it.
  int32_t formWheels = 0;
  wheelHook = p::AddWindowHook(formWindow, [&](HWND, p::UINT m, p::WPARAM, p::LPARAM, p::LRESULT&) {
    if (m == p::WM_MOUSEWHEEL) ++formWheels;
    return false;
  });
  const size_t before = A->Mouse.size();
  ASSERT_TRUE(MoveTo(test::CentreOf(a)));
  ASSERT_TRUE(test::Xdo({"click", "5"}));
  ASSERT_TRUE(PumpUntil([&] {
    return std::any_of(A->Mouse.begin() + static_cast<std::ptrdiff_t>(before), A->Mouse.end(),
                       [](const test::TMouseRecord& m) { return m.Kind == kMouseWheel; });
  })) << "the wheel never reached the panel";
  EXPECT_EQ(formWheels, 0);

  // Out of the box onto the form: no message reaches the box, the hover check finds the pointer
  // gone within its period and one refresh tick of the fake clock.
  const int32_t leaves = A->Leaves;
  ASSERT_TRUE(MoveTo(TPoint{test::CentreOf(a).X + 2, test::CentreOf(a).Y + 1}));
  ASSERT_TRUE(boxed->RootControl()->RefreshRunning());
  TPoint origin{0, 0};
  p::ClientToScreen(formWindow, origin);
  ASSERT_TRUE(MoveTo(TPoint{origin.X + 50, origin.Y + 250}));
  EXPECT_EQ(A->Leaves, leaves);
  int32_t took = 0;
  while (A->Leaves == leaves && took < 1000) {
    clock.Advance(1);
    ++took;
    Pump();
  }
  EXPECT_EQ(A->Leaves, leaves + 1);
  EXPECT_LE(took, test::MouseLeaveLimitMs());
}

}  // namespace
}  // namespace slm

