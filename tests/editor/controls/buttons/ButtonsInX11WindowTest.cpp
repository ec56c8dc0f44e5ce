// The button table, the lite tabs and the left/right pair in a real X11 window, clicked by xdotool as
// a user clicks them. The session runs in a fresh copy of the test program with an X server of its
// own; the screenshot goes to the build tree (editor_buttons/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/buttons/kvFrameButtonTable.h"
#include "editor/controls/tabs/kvFrameLiteTabs.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr char kButtonsSessionChild[] = "SLM_BUTTONS_X_CHILD";

// Six 24 x 24 icons in a row: a dark ring around a coloured square, each its own colour, on
// transparent ground.
TImage* MakeIconStrip() {
  const TArgbColor colours[] = {0xFFD03030u, 0xFF30A040u, 0xFF3050D0u, 0xFFE0A020u, 0xFF9040C0u, 0xFF20A0B0u};
  TRef<TDirectBitmap> strip = MakeRef<TDirectBitmap>(6 * 24, 24, FormatA8R8G8B8);
  strip->FillRect(TRect{0, 0, 6 * 24, 24}, 0);
  for (int32_t i = 0; i < 6; ++i) {
    strip->FillRect(TRect{i * 24 + 3, 3, i * 24 + 21, 21}, 0xFF202020u);
    strip->FillRect(TRect{i * 24 + 6, 6, i * 24 + 18, 18}, colours[i]);
  }
  return ImageFromBitmap(strip.Detach(), true, u"");
}

class ButtonsInX11Window : public test::ControlsInXWindowTest {
 protected:
  bool ClickAt(const TPoint& at) {
    return test::MovePointerTo(app, at) && test::Xdo({"click", "1"});
  }
  bool Click(TFrameControl* control) { return ClickAt(test::CentreOf(test::ScreenRectOf(control))); }
  std::string DownStates() {
    std::string s;
    for (int32_t i = 0; i < table->ButtonCount(); ++i) s += table->GetButton(i)->Down ? '1' : '0';
    return s;
  }

  TFrameButtonTable* table = nullptr;
  TFrameLiteTabs* tabs = nullptr;
  TFrameLeftRightButton* pair = nullptr;
};

TEST_F(ButtonsInX11Window, ClicksSwitchTableButtonsTabsAndReportTheArrowPair) {
  if (test::RunTestInXSession(kButtonsSessionChild, "")) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill buttons");
  form->SetBounds(TRect{100, 100, 460, 360});
  TFrameControl* root = form->RootControl();
  table = CreateFrameButtonTable(root->CreateChildFrame());
  table->SetPosition(10, 10);
  table->SetGrid(3, 2);
  table->GetButton(5)->Caption()->SetCaption(u"All");
  table->SetMasterButton(2, 1);
  table->SetImageStrip({MakeIconStrip()}, 6, 1, {0, 1, 2, 3, 4, 5});
  tabs = CreateFrameLiteTabs(root->CreateChildFrame());
  tabs->SetBounds(TRect{10, 120, 311, 144});
  for (const char16_t* text : {u"Text", u"Frame", u"Shadow"}) tabs->AddTab()->SetCaption(text);
  pair = CreateFrameLeftRightButton(root->CreateChildFrame());
  pair->SetPosition(10, 160);
  auto reports = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  std::vector<TFrameSpeedButton*> reported;
  reports->OnEvent = [&](TObject*, int32_t, void*) { reported.push_back(pair->PendingButton()); };
  reports->Follow(pair, {kCtlClick});
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the form never showed";
  ASSERT_EQ(table->Width(), 3 * 39 + 2 * 10);

  // Every other button pressed: the master goes down too; the master then releases all.
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(Click(table->GetButton(i))) << "button " << i;
    ASSERT_TRUE(PumpUntil([&] { return table->GetButton(i)->Down; })) << "button " << i << " stayed up";
  }
  EXPECT_EQ(DownStates(), "111111");
  ASSERT_TRUE(Click(table->GetMasterButton()));
  ASSERT_TRUE(PumpUntil([&] { return DownStates() == "000000"; })) << DownStates();
  ASSERT_TRUE(Click(table->GetButton(1)));
  ASSERT_TRUE(Click(table->GetButton(3)));
  ASSERT_TRUE(PumpUntil([&] { return DownStates() == "010100"; })) << DownStates();

  // A tab under the pointer opens; an edge between two tabs opens nothing.
  ASSERT_TRUE(Click(tabs->GetTab(1)));
  ASSERT_TRUE(PumpUntil([&] { return tabs->ActiveTab() == 1; }));
  ASSERT_TRUE(ClickAt(ScreenOf(tabs, tabs->TabEdge(2), 12)));
  ASSERT_TRUE(test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(tabs->GetTab(2)))));
  ASSERT_TRUE(PumpUntil([&] { return tabs->HoverIndex() == 2; }));
  EXPECT_EQ(tabs->ActiveTab(), 1);

  // The right arrow: one report a moment later, naming the right button.
  ASSERT_TRUE(Click(pair->RightButton()));
  ASSERT_TRUE(PumpUntil([&] { return pair->PendingButton() == pair->RightButton(); }));
  clock.Advance(60);
  ASSERT_TRUE(PumpUntil([&] { return !reported.empty(); }));
  EXPECT_EQ(reported, std::vector<TFrameSpeedButton*>{pair->RightButton()});
  EXPECT_EQ(pair->PendingButton(), nullptr);

  // On the screen: the open tab reaches down over the line that runs under the others.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(root, 330, 200)));
  const TRect shot = test::ScreenRectOf(root);
  test::Picture picture;
  const TPoint strip = ScreenOf(tabs, 0, 0);
  const int32_t sx = strip.X - shot.Left, sy = strip.Y - shot.Top;
  auto px = [&](int32_t x, int32_t y) { return picture.Pixels[static_cast<size_t>((sy + y) * picture.Width + sx + x)]; };
  ASSERT_TRUE(PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && (px(150, 23) & 0xFFFFFFu) == (tabs->ActiveColor & 0xFFFFFFu);
  })) << "the screen never showed the second tab open";
  EXPECT_EQ(px(50, 23) & 0xFFFFFFu, kLiteTabLineColor & 0xFFFFFFu);
  EXPECT_EQ(px(tabs->TabEdge(1), 12) & 0xFFFFFFu, kLiteTabLineColor & 0xFFFFFFu);
  EXPECT_EQ(px(tabs->TabEdge(2), 12) & 0xFFFFFFu, kLiteTabLineColor & 0xFFFFFFu);
  test::WritePng(test::ActualPicturePath("editor_buttons", "button_table_lite_tabs.png"), picture);
}

}  // namespace
}  // namespace slm
