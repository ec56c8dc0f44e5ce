// The main window's layout off screen: the slide list and timeline views with a bottom height
// each, the room kept above the splitter, the splitters dragged by the pointer, the slide panel's
// zoom in both modes, the full-window slide list and the folder tree by interaction mode.
#include <gtest/gtest.h>

#include <string>

#include "document/options/SlmProgram.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/app/program/SlmStartupProject.h"
#include "editor/app/settings/MainSettingsHooks.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "foundation/app/winHooks.h"
#include "foundation/desktop/winExtCommon.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"

namespace slm {
namespace {

namespace p = platform;

// Each test makes the window itself with MakeWindow. SetUp only installs the view commands
// beforehand, and TearDown must cope with a window that was never made.
class WindowLayout : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    TForm1::InstallViewCommands();
  }
  void TearDown() override {
    // The settings the window leaves for the tests after it name the slide list.
    if (window) ChooseTab(0);
    MainWindowFixture::TearDown();
    // These hooks are not members of the window, so they would stay set for later tests in the
    // same process if they were not cleared here.
    ClearMenuCommandHooks();
    BuildRecentProjectsMenuHook = nullptr;
    OpenTemplateProjectHook = nullptr;
    ImageSizeReadyHook = nullptr;
  }
  // Tab 0 is the slide list and tab 1 the timeline. TabChanged is called directly, so the view
  // switches whether or not setting the index raises the event.
  void ChooseTab(int32_t tab) {
    window->Tabs()->SetTabIndex(tab);
    window->TabChanged();
  }
  // The room between the top of the centre and the splitter.
  int32_t RoomAbove() {
    // Both panels are measured in the same parent's coordinates. With the top panel at 0 and 50
    // high, a splitter at 120 leaves 70.
    return window->SplitterH()->Top() - (window->PanelTop()->Top() + window->PanelTop()->Height());
  }
  // A press on the control, a move of the pointer by the offset on the screen and a release.
  static void Drag(TCustomControl* control, int32_t dx, int32_t dy) {
    // The start point has nothing to do with where the control lies. The screen position and the
    // control's own coordinates move by the same offset, so a handler may read either one and find
    // the same distance.
    const TPoint start{200, 300};
    p::SetCursorPosition(start);
    control->OnMouseDown(control, TMouseButton::mbLeft, 0, 1, 1);
    p::SetCursorPosition(TPoint{start.X + dx, start.Y + dy});
    control->OnMouseMove(control, 0, 1 + dx, 1 + dy);
    control->OnMouseUp(control, TMouseButton::mbLeft, 0, 1 + dx, 1 + dy);
  }
};

TEST_F(WindowLayout, EachViewKeepsItsOwnBottomHeightAndTheRoomAboveTheSplitter) {
  MakeWindow();
  ASSERT_NE(window->Tabs(), nullptr);
  EXPECT_TRUE(window->Tabs()->Visible());
  ChooseTab(0);
  EXPECT_FALSE(window->TimelineViewActive());
  // The two views get different heights, 200 here and 300 below, so that a height shared between
  // them would show up after switching back.
  window->SetBottomHeight(200);
  ChooseTab(1);
  EXPECT_TRUE(window->TimelineViewActive());
  EXPECT_EQ(window->SlidePanel()->GetMode(), kPanelModeTimeline);
  EXPECT_TRUE(window->PanelTimelineBar()->Visible());
  window->SetBottomHeight(300);
  ChooseTab(0);
  EXPECT_EQ(window->PanelBottom()->Height(), 200);
  EXPECT_FALSE(window->PanelTimelineBar()->Visible());
  ChooseTab(1);
  EXPECT_EQ(window->PanelBottom()->Height(), 300);
  // F6 goes back to the slide list; in the slide list it does nothing.
  window->TimelineViewClick(nullptr);
  EXPECT_FALSE(window->TimelineViewActive());
  window->TimelineViewClick(nullptr);
  EXPECT_FALSE(window->TimelineViewActive());

  // A height larger than the window leaves 70 pixels above the splitter, also when the window
  // shrinks afterwards.
  window->SetBottomHeight(5000);
  // The limits are scaled for the screen's DPI, while the heights passed to SetBottomHeight are
  // plain pixels.
  EXPECT_EQ(RoomAbove(), ScaleForDpi(70));
  // The window becomes 1000 by 600. The limit has to be applied again on resizing, since a bottom
  // height that fitted the larger window would push the splitter into the top panel.
  window->SetBounds(TRect{40, 40, 1040, 640});
  EXPECT_EQ(RoomAbove(), ScaleForDpi(70));
  // The slide panel's own requests keep at least 140 pixels.
  window->SlidePanel()->PanelEvents()->OnSetPanelHeight(20);
  EXPECT_EQ(window->PanelBottom()->Height(), ScaleForDpi(140));

  // The heights go to the settings with the view.
  window->CollectProgramSettings();
  // The slide list has been active since F6, so the requests for 5000 and 20 and the resizing all
  // fell on its height. The timeline still has the 300 set before.
  EXPECT_EQ(window->MainSettings().SlideViewHeight, ScaleForDpi(140));
  EXPECT_EQ(window->MainSettings().TimelineHeight, 300);
  EXPECT_FALSE(window->MainSettings().TimelineLayout);
}

TEST_F(WindowLayout, ZoomingGrowsThePanelByStepsOrTheFullListsItemsWithinTheirLimits) {
  MakeWindow();
  window->SetBottomHeight(380);
  window->ZoomSlidePanel(1);
  EXPECT_EQ(window->PanelBottom()->Height(), 390);
  window->ZoomSlidePanel(1);
  window->ZoomSlidePanel(1);
  // One step is 10 pixels: 390 goes to 400 and then to 410. The limit is tested against the height
  // before the step, so a step from exactly 400 is still taken and the panel can end at 410.
  EXPECT_EQ(window->PanelBottom()->Height(), 410);
  window->ZoomSlidePanel(1);
  EXPECT_EQ(window->PanelBottom()->Height(), 410) << "above 400 the panel grows no more";
  window->ZoomSlidePanel(-1);
  EXPECT_EQ(window->PanelBottom()->Height(), 400);

  window->ShowFullSlideView();
  ASSERT_TRUE(window->FullSlideView());
  EXPECT_FALSE(window->PanelPreview()->Visible());
  // Zooming goes on until the size no longer changes. The bound of 100 passes only ends the loop
  // if that never happens.
  int32_t last = window->FullSlideZoom();
  for (int i = 0; i < 100; ++i) {
    // 120 is the delta of one wheel notch, sent here through the panel's event instead of by
    // ZoomSlidePanel.
    window->SlidePanel()->PanelEvents()->OnZoom(nullptr, 120);
    if (window->FullSlideZoom() == last) break;
    last = window->FullSlideZoom();
  }
  EXPECT_GT(last, ScaleForDpi(500));
  // With a scale of 1 this is 500 * 105 / 100 + 1 = 526: at most one step of five percent taken
  // from 500, with one pixel left for rounding.
  EXPECT_LE(last, ScaleForDpi(500) * 105 / 100 + 1) << "zooming in stops once above 500";
  EXPECT_EQ(window->SlidePanel()->GetItemSize(), last);
  for (int i = 0; i < 100; ++i) window->ZoomSlidePanel(-1);
  EXPECT_EQ(window->FullSlideZoom(), ScaleForDpi(100));
  // The same call that opened the full list closes it, and the bottom panel must get back the 400
  // it had before.
  window->ShowFullSlideView();
  EXPECT_FALSE(window->FullSlideView());
  EXPECT_TRUE(window->PanelPreview()->Visible());
  EXPECT_EQ(window->PanelBottom()->Height(), 400) << "the height from before the full list";
  // CollectProgramSettings has not been called here, so the item size must already have reached
  // the settings by the time the full list is closed.
  EXPECT_EQ(window->MainSettings().FullScrSlideItemSize, ScaleForDpi(100));
}

TEST_F(WindowLayout, TheSplittersFollowThePointerWithinTheirLimits) {
  MakeWindow();
  const int32_t before = window->PanelBottom()->Height();
  Drag(window->SplitterH(), 0, -40);
  // The slide panel lies below the splitter, so a negative vertical offset adds to its height.
  EXPECT_EQ(window->PanelBottom()->Height(), before + 40) << "dragging up grows the slide panel";

  TPanel* left = window->PanelLeft();
  const int32_t width = left->Width();
  Drag(window->SplitterV2(), 60, 0);
  EXPECT_EQ(left->Width(), width + 60);
  EXPECT_EQ(window->PanelPreview()->Left(), window->SplitterV2()->Left() + window->SplitterV2()->Width());
  // Narrowing stops where the file panel is 120 pixels wide; widening from there works.
  Drag(window->SplitterV2(), -2000, 0);
  EXPECT_EQ(window->PanelFiles()->Width(), ScaleForDpi(120));
  // SplitterV2CanResize takes the width proposed for the left panel. At the limit one pixel less
  // is refused and one more accepted.
  EXPECT_FALSE(window->SplitterV2CanResize(left->Width() - 1));
  EXPECT_TRUE(window->SplitterV2CanResize(left->Width() + 1));
  Drag(window->SplitterV2(), 30, 0);
  // The 30 pixels count from the limit. What the previous drag asked for beyond it is not carried
  // over.
  EXPECT_EQ(window->PanelFiles()->Width(), ScaleForDpi(120) + 30);
}

TEST_F(WindowLayout, TheFolderTreeFollowsTheFlagOfTheInteractionMode) {
  MakeWindow();
  TMainSettings& settings = window->MainSettings();
  // The two flags get opposite values, so the tree's state tells which of them was read.
  // InteractionModeChanged then applies them, since they were written straight into the settings.
  settings.ShowTree = true;
  settings.ShowTreeTablet = false;
  window->InteractionModeChanged();
  EXPECT_TRUE(window->FileTree()->ShowTree()) << "mouse mode shows the tree";
  window->Showtree1Click(nullptr);
  EXPECT_FALSE(window->FileTree()->ShowTree());
  EXPECT_FALSE(settings.ShowTree);
  EXPECT_FALSE(settings.ShowTreeTablet) << "the other mode's flag stays";
}

TEST_F(WindowLayout, ALongOperationDisablesThePanelsAndTheMainMenu) {
  MakeWindow();
  window->EnableMainWindow(false);
  EXPECT_FALSE(window->PanelTop()->Enabled());
  EXPECT_FALSE(window->Tabs()->Enabled());
  // The slide panel is checked through its window handle, that is by the state that decides
  // whether the window gets mouse and keyboard input.
  EXPECT_FALSE(p::IsWindowEnabled(window->SlidePanel()->Handle()));
  EXPECT_FALSE(window->Menus()->IsEnabled("File1"));
  window->EnableMainWindow(true);
  EXPECT_TRUE(window->PanelTop()->Enabled());
  EXPECT_TRUE(p::IsWindowEnabled(window->SlidePanel()->Handle()));
  EXPECT_TRUE(window->Menus()->IsEnabled("File1"));
}

TEST_F(WindowLayout, TheWindowsWheelGoesToTheActiveControlOneStepAtATime) {
  MakeWindow();
  window->SetBottomHeight(300);
  TNewSlidePanel* panel = window->SlidePanel();
  TPoint origin;
  panel->GetClientOrigin(origin);
  // A wheel message carries screen coordinates, so half the panel's size is added to its client
  // origin to point at its middle.
  const p::LPARAM over = p::MakeLParam(origin.X + window->PanelBottom()->Width() / 2, origin.Y + window->PanelBottom()->Height() / 2);
  // The delta goes into the high word as a signed 16-bit number. The two casts keep its sign: -120
  // becomes 65416, which the receiver reads as -120 again. The low word says that Ctrl is held.
  auto wheel = [&](int32_t delta) {
    return p::SendMessage(window->Handle(), p::WM_MOUSEWHEEL,
                          p::MakeWParam(p::MK_CONTROL, static_cast<uint16_t>(static_cast<int16_t>(delta))), over);
  };
  p::SetFocus(panel->Handle());
  // The window routes the wheel by focus, so the rest of the test means nothing unless the slide
  // panel really has it.
  ASSERT_EQ(p::GetFocus(), panel->Handle());
  wheel(3 * p::WHEEL_DELTA);
  EXPECT_EQ(window->PanelBottom()->Height(), 310) << "three notches at once are one step";
  wheel(-p::WHEEL_DELTA);
  EXPECT_EQ(window->PanelBottom()->Height(), 300);

  // A control that passes the wheel up to the window: it comes back once and stops there.
  p::SetFocus(window->SplitterV2()->Handle());
  EXPECT_EQ(wheel(p::WHEEL_DELTA), 0);
  // The pointer is still over the slide panel. That its height stays shows that the focus and not
  // the position picks the receiver.
  EXPECT_EQ(window->PanelBottom()->Height(), 300);
  // The window itself active: nothing to route to.
  p::SetFocus(window->Handle());
  EXPECT_EQ(wheel(p::WHEEL_DELTA), 0);
  EXPECT_EQ(window->PanelBottom()->Height(), 300);
}

TEST_F(WindowLayout, TheToolBarsSizeSliderZoomsTheFullWindowListWithinItsLimits) {
  MakeWindow();
  ASSERT_TRUE(window->SlideListZoomHook && window->SetSlideListZoomHook) << "the window fills the slider's seams";
  window->ShowFullSlideView();
  window->SetSlideListZoomHook(ScaleForDpi(300));
  EXPECT_EQ(window->SlideListZoomHook(), ScaleForDpi(300));
  EXPECT_EQ(window->SlidePanel()->GetItemSize(), ScaleForDpi(300));
  // Asked sizes are plain pixels, kept ones are scaled limits. A size set directly may go up to
  // 1024, while zooming by steps stops just above 500.
  const struct {
    int32_t asked, kept;
  } cases[] = {{5000, ScaleForDpi(1024)}, {10, ScaleForDpi(100)}, {-7, ScaleForDpi(100)}};
  for (const auto& c : cases) {
    window->SetSlideListZoomHook(c.asked);
    EXPECT_EQ(window->SlideListZoomHook(), c.kept) << c.asked;
    EXPECT_EQ(window->SlidePanel()->GetItemSize(), c.kept) << c.asked;
  }
  window->ShowFullSlideView();
  // The last case asked for -7, so the lower limit is what gets stored.
  EXPECT_EQ(window->MainSettings().FullScrSlideItemSize, ScaleForDpi(100));
}

TEST_F(WindowLayout, APreviewRefusedWhileTheSlideListIsBusyAsksAgain) {
  MakeWindow();
  TFrameSlmPreview* preview = window->Preview();
  ASSERT_NE(preview, nullptr);
  // The flag is cleared first, so that finding it set later can only come from the refusal.
  preview->ReloadPending = false;
  ASSERT_TRUE(window->PreviewAllowed(preview));
  TNewSlidePanel* panel = window->SlidePanel();
  // A key pressed without a release counts as held, which is what makes the slide list busy. The
  // release at the end takes the panel out of that state.
  panel->HandleKeyMessage(TMessage{p::WM_KEYDOWN, p::VK_DOWN, 0, 0});
  EXPECT_FALSE(window->PreviewAllowed(preview)) << "an arrow key held";
  EXPECT_TRUE(preview->ReloadPending);
  EXPECT_TRUE(preview->TimerArmed) << "the pane asks on its next tick";
  panel->HandleKeyMessage(TMessage{p::WM_KEYUP, p::VK_DOWN, 0, 0});
}

}  // namespace
}  // namespace slm
