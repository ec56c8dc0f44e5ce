// A column header in a real X11 window, driven by xdotool as a user drives it: a press just right
// of a divider drags that divider, the screen shows the moved separator, and a click on a caption
// reaches the header's listeners with its column.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "editor/filebrowser/lists/ListsInX11TestSupport.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"

namespace slm {
namespace {

namespace p = platform;

class HeaderInX11Window : public test::ListsInX11Window {
 protected:
  bool Move(const TPoint& at) { return test::MovePointerTo(app, at); }
};

TEST_F(HeaderInX11Window, DividerFollowsTheDragAndCaptionsClick) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("800x600"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill header");
  form->SetBounds(TRect{60, 60, 520, 200});
  TFrameControl* root = form->RootControl();
  test::AddPanel(root, TRect{0, 0, 460, 140}, 0xFFFFFFFF);
  TFrameHeader* header = AllocFrameHeader(root->CreateChildFrame(), nullptr);
  header->SetBounds(TRect{10, 10, 430, 40});
  const char16_t* names[] = {u"Name", u"Size", u"Date"};
  const int32_t widths[] = {150, 80, 100};
  for (int i = 0; i < 3; ++i) header->AddColumn(widths[i])->SetCaption(names[i]);
  TRef<test::TEventRecorder> clicks = MakeRef<test::TEventRecorder>();
  int32_t clicked = -1;
  clicks->OnEvent = [&](TObject*, int32_t, void*) { clicked = header->PressedIndex; };
  clicks->Follow(header, {kCtlClick});
  form->Show();
  p::SetActiveWindow(form->Handle());
  // Pressed before the window manager gave it the focus, the window would not see the press.
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return host->Presents() > 0 && root->Focused(); }))
      << "the form never showed";
  // The X server's resolution decides the height.
  const double dpi = header->Frame()->GetDevice()->DpiY;
  EXPECT_EQ(header->Height(), static_cast<int32_t>(std::nearbyint(20 * dpi / 96))) << dpi << " dpi";

  // The window is where the tree thinks it is once the screen shows the first separator there.
  auto onScreen = [&](int32_t x, int32_t y) {
    return ScreenPixel(ScreenOf(header, x, y)) == (test::ImagePixel(header->Background(), x, y) | 0xFF000000u);
  };
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return onScreen(149, 10) && onScreen(60, 10); }))
      << "the header never showed where the tree places it";

  // Press 3 pixels right of the divider between Name and Size, then drag right in steps.
  const TPoint grip = ScreenOf(header, 153, 10);
  ASSERT_TRUE(Move(grip));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return header->HotIndex == 0; })) << "hot " << header->HotIndex;
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return header->PressedIndex == 0; }))
      << "pressed " << header->PressedIndex << ", hot " << header->HotIndex;
  EXPECT_TRUE(header->Resizing);
  for (int32_t dx : {20, 40, 60}) {
    ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(grip.X + dx), std::to_string(grip.Y + 4)}));
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return header->GetColumnWidth(0) == 150 + dx; }))
        << "width " << header->GetColumnWidth(0) << " after " << dx;
  }
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return header->PressedIndex == -1; }));
  EXPECT_EQ(header->GetColumnWidth(0), 210);
  EXPECT_EQ(header->GetColumnWidth(1), 80);
  EXPECT_TRUE(clicks->Codes.empty()) << "a divider drag is no click";

  // A click on the Date caption.
  ASSERT_TRUE(Move(ScreenOf(header, 330, 10)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !clicks->Codes.empty(); })) << "the click never came";
  EXPECT_EQ(clicked, 2);
  EXPECT_EQ(clicks->Codes.size(), 1u);

  // The screen shows the painter's background (Date hot under the pointer), with the separator at
  // Name's new end.
  const TRect shot = test::ScreenRectOf(header);
  const int32_t w = shot.Right - shot.Left;
  test::Picture picture;
  auto screen = [&](int32_t x, int32_t y) { return picture.Pixels[static_cast<size_t>(y * w + x)]; };
  auto painted = [&](int32_t x, int32_t y) { return test::ImagePixel(header->Background(), x, y) | 0xFF000000u; };
  ASSERT_TRUE(test::PumpXUntil(app, [&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && screen(209, 10) == painted(209, 10) && screen(330, 2) == painted(330, 2);
  })) << "the screen never showed the moved divider";
  const TControlStyles* styles = header->Styles;
  EXPECT_EQ(screen(209, 10), styles->HighlightEdgeColor | 0xFF000000u) << "the separator's light column";
  EXPECT_EQ(screen(149, 10), screen(100, 10)) << "no separator left at the old place";
  EXPECT_EQ(screen(100, header->Height() - 1), painted(100, header->Height() - 1)) << "the shade";
  // Kept in the build tree (lists/) for review.
  test::WritePng(test::ActualPicturePath("lists", "header.png"), picture);
}

}  // namespace
}  // namespace slm
