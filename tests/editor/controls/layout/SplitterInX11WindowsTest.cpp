// A splitter in a real X11 window under openbox, dragged by xdotool as a user drags it: the bar
// follows the pointer and its neighbours follow the bar, on the screen as in the tree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/controls/layout/kvFrameSplitUtils.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// The three colours differ, so one screen pixel tells which control covers it. The checks below
// compare whole values, top byte included.
constexpr TArgbColor kSplitLeftColour = 0xFF2040C0;
constexpr TArgbColor kSplitRightColour = 0xFFC03020;
constexpr TArgbColor kSplitBarColour = 0xFF606060;

using SplitterInX11Windows = test::FormInXWindowTest;

TEST_F(SplitterInX11Windows, DraggedBarMovesItsNeighbours) {
  // A true result ends the test here, so nothing below runs in this process.
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill splitter");
  form->SetBounds(TRect{100, 100, 500, 340});
  TFrameControl* root = form->RootControl();
  // The three children tile the 360 wide pane with no gap: 120 for the left, 8 for the bar and 232
  // for the right.
  auto* pane = test::AddPanel(root, TRect{0, 0, 360, 200}, 0xFFFFFFFF);
  auto* left = test::AddPanel(pane, TRect{0, 0, 120, 200}, kSplitLeftColour);
  auto* bar = New<TSplitterPanel>(pane->CreateChildFrame(), kSplitHorz);
  bar->SetBounds(TRect{120, 0, 128, 200});
  bar->SetColor(kSplitBarColour);
  auto* right = test::AddPanel(pane, TRect{128, 0, 360, 200}, kSplitRightColour);
  // With these margins the bar's left edge may rest from 40 up to 360 - 60 - 8 = 292.
  bar->Helper()->SetMargins(40, 60);
  bar->Helper()->AddBefore(left);
  bar->Helper()->AddAfter(right);
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0; })) << "the form never showed";

  // The grip is the middle of the 8 wide bar. The drag keeps this offset inside the bar, so a
  // pointer moved by dx puts the bar at 120 + dx.
  const TPoint grip = ScreenOf(bar, 4, 100);
  ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(grip.X), std::to_string(grip.Y)}));
  // xdotool acts from another process. Pressing before the pointer is seen on the grip could miss
  // the bar.
  ASSERT_TRUE(PumpUntil([&] {
    TPoint cursor;
    return p::GetCursorPos(cursor) && cursor == grip;
  }));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  // In steps, as a hand moves; past the trailing margin at the end.
  for (int32_t dx : {20, 50, 80, 300}) {
    // The 7 pixels down stray across the axis; the bar's Y must still be 0 at the end.
    ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(grip.X + dx), std::to_string(grip.Y + 7)}));
    TPoint at;
    // The expected stops are 140, 170 and 200, then 292 because 420 lies past the margin. Waiting
    // at each step makes the bar follow every move, not just the last one.
    ASSERT_TRUE(PumpUntil([&] {
      bar->GetPosition(at);
      return at.X == std::min(120 + dx, 360 - 60 - 8);
    })) << "bar at " << at.X << " after " << dx;
  }
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !bar->Helper()->Dragging(); }));

  TPoint at;
  bar->GetPosition(at);
  EXPECT_EQ(at.X, 292);
  EXPECT_EQ(at.Y, 0);
  // The left pane grew from 120 to the bar's edge, and the right one shrank to the 60 pixels of
  // the trailing margin.
  EXPECT_EQ(left->Width(), 292);
  TRect r;
  right->GetBoundsRect(r);
  EXPECT_EQ(r.Left, 300);
  EXPECT_EQ(r.Right, 360);

  // On the screen: the left colour up to the bar, the bar, then the right colour.
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 1; }));
  const TPoint origin = ScreenOf(pane, 0, 0);
  const TRect shot{origin.X, origin.Y, origin.X + 360, origin.Y + 200};
  test::Picture picture;
  // A further present need not be the one with the final layout, so the screen is polled. Column
  // 291 is the last of the left pane, and 301 lies just inside the right one.
  ASSERT_TRUE(PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && picture.Pixels[100 * 360 + 291] == kSplitLeftColour &&
           picture.Pixels[100 * 360 + 301] == kSplitRightColour;
  })) << "the screen never showed the moved bar";
  auto px = [&](int32_t x) { return picture.Pixels[static_cast<size_t>(100 * 360 + x)]; };
  EXPECT_EQ(px(10), kSplitLeftColour);
  EXPECT_EQ(px(250), kSplitLeftColour);
  // Column 296 is the middle of the bar at 292 to 300, away from the one pixel line a splitter
  // panel draws at an edge.
  EXPECT_EQ(px(296), kSplitBarColour);
  EXPECT_EQ(px(330), kSplitRightColour);
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR")) test::WritePng(std::string(dir) + "/splitter.png", picture);
}

}  // namespace
}  // namespace slm
