// The main window made as the program makes it, with its timeline tool bar: where it stands, the
// time-points state read from the settings and collected back, its language texts, the keys the
// window hands it while it has the focus, and what teardown gives back.
#include <gtest/gtest.h>

#include <string>

#include "editor/app/AppTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/TimelineToolbar.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

namespace p = platform;

// Builds the whole main window and drives it through its own entry points, namely tab changes,
// mouse input, settings and shortcuts, to see how the timeline tool bar answers. SetUp installs
// the creation hook before a test calls MakeWindow, because the window gets its tool bar through
// that hook. The hook is global, so SetUp keeps the earlier one and TearDown puts it back once the
// base teardown is done. Tests reach the bar's controls through Tools and its frame through Bar,
// and both need a window that has a tool bar.
class TimelineToolbarWindow : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    previous = InstallTimelineToolbar();
  }
  void TearDown() override {
    // The settings the window leaves for the tests after it name the slide list.
    if (window) {
      window->Tabs()->SetTabIndex(0);
      window->TabChanged();
    }
    MainWindowFixture::TearDown();
    CreateTimelineToolbarHook = previous;
  }
  // The cast is unchecked: it holds because the hook installed in SetUp makes a
  // TTimelineToolbarRef. It dereferences the window, so it may be called only after MakeWindow.
  TToolbarPanel* Tools() { return static_cast<TTimelineToolbarRef*>(window->TimelineToolbar())->Bar()->Panel(); }
  TTimelineToolbar* Bar() { return static_cast<TTimelineToolbarRef*>(window->TimelineToolbar())->Bar(); }
  // The timeline's tab, as the user chooses it.
  void ShowTimeline() {
    // Tab 1 is the timeline and tab 0 the slide list. The index is set first so that TabChanged
    // works on the new tab.
    window->Tabs()->SetTabIndex(1);
    window->TabChanged();
  }
  TCreateTimelineToolbarHook previous = nullptr;
};

TEST_F(TimelineToolbarWindow, ItStandsAtTheBottomOfTheLeftPanelBelowTheFilesAndFillsItsHost) {
  MakeWindow();
  window->Tabs()->SetTabIndex(0);
  window->TabChanged();
  EXPECT_FALSE(window->PanelTimelineBar()->Visible()) << "the slide list view has no timeline tool bar";
  ShowTimeline();
  ASSERT_NE(window->TimelineToolbar(), nullptr);
  TPanel* host = window->PanelTimelineBar();
  ASSERT_NE(host, nullptr);
  // The bar's host and the horizontal splitter share 38 pixels: a splitter of 4 would leave 34 for
  // the host.
  EXPECT_EQ(host->Height(), 32 + 6 - window->SplitterH()->Height());
  EXPECT_EQ(host->Width(), window->PanelLeft()->Width());
  EXPECT_EQ(host->Top() + host->Height(), window->PanelLeft()->Height()) << "aligned to the bottom";
  EXPECT_LE(window->PanelFiles()->Top() + window->PanelFiles()->Height(), host->Top()) << "the files above it";
  EXPECT_EQ(Tools()->Width(), host->Width());
  EXPECT_EQ(Tools()->Height(), host->Height());
  EXPECT_EQ(Tools()->ToolsButton->BoundsRect().Right, host->Width());
  // A drag on its free space resizes the bottom panel through the window's events.
  const int32_t before = window->PanelBottom()->Height();
  // Ten pixels right of HotRect the pointer is on free space, where a press starts a resize.
  const int32_t x = Tools()->HotRect.Right + 10;
  // The pointer goes from y 20 up to y 0 at the same x, so the bottom panel must grow by exactly
  // 20.
  Bar()->RootFrame()->MouseInput(0, x, 20, kButtonLeft, kMouseDown);
  Bar()->RootFrame()->MouseInput(0x10, x, 0, kButtonLeft, kMouseMove);
  Bar()->RootFrame()->MouseInput(0, x, 0, kButtonLeft, kMouseUp);
  EXPECT_EQ(window->PanelBottom()->Height(), before + 20);
}

TEST_F(TimelineToolbarWindow, TheTimePointsStateComesFromTheSettingsAndGoesBackAtExit) {
  struct Case {
    const char* settings;
    bool checked;
  };
  // The empty settings show the default, which is checked.
  const Case cases[] = {{"", true}, {"sav_timeline_showtimepoints=0", false}, {"sav_timeline_showtimepoints=1", true}};
  for (const Case& c : cases) {
    MakeWindow(c.settings);
    EXPECT_EQ(window->TimelineToolbar()->IsTimePointsChecked(), c.checked) << "'" << c.settings << "'";
    EXPECT_EQ(window->SlidePanel()->Timeline()->ShowSlideNumbers, c.checked) << "'" << c.settings << "'";
    // Toggling before collecting makes the expected value the opposite of the one loaded, so a
    // setting that was merely left alone fails the check.
    Tools()->TimePoints->Toggle();
    window->CollectProgramSettings();
    EXPECT_EQ(window->MainSettings().TimelineShowTimePoints, !c.checked) << "'" << c.settings << "'";
    // Each case needs a window of its own, as the state is read from the settings given to
    // MakeWindow.
    FreeWindow();
  }
}

TEST_F(TimelineToolbarWindow, TheLanguageTextsReachTheToolbar) {
  MakeWindow();
  window->LocalizeInterface();
  const std::u16string caption = Tools()->TimePoints->CaptionControl()->Text;
  EXPECT_FALSE(caption.empty());
  EXPECT_NE(caption, u"TimePoints") << "the built-in caption stayed";
  // The casts to the common base give the braced list one element type, which the loop needs.
  for (TFrameControl* button : {static_cast<TFrameControl*>(Tools()->EnvelopeButton),
                                static_cast<TFrameControl*>(Tools()->ToolsButton),
                                static_cast<TFrameControl*>(Tools()->AddPointButton),
                                static_cast<TFrameControl*>(Tools()->RemovePointButton)}) {
    TFrameControlHint* hint = FrameControlHintOf(button);
    ASSERT_NE(hint, nullptr);
    ASSERT_FALSE(hint->Lines.empty());
    EXPECT_FALSE(hint->Lines[0].empty());
  }
}

TEST_F(TimelineToolbarWindow, TheWindowHandsKeysToTheToolbarOnlyWhileItHasTheFocus) {
  MakeWindow();
  ShowTimeline();
  window->Show();
  TFrameCheckBox* box = Tools()->TimePoints;
  // This focus is the one inside the tool bar's frame. The window focus set below is separate, and
  // it decides whether a key is handed over.
  box->SetFocus();
  const bool before = box->IsChecked();
  p::SetFocus(window->SlidePanel()->Handle());
  window->HandleShortcut(p::VK_SPACE, 0);
  EXPECT_EQ(box->IsChecked(), before) << "the slide panel had the focus";
  p::SetFocus(window->TimelineToolbar()->WindowHandle());
  // Stops here if the focus did not move, since the last check would then fail for another reason
  // than key handling.
  ASSERT_EQ(p::GetFocus(), window->TimelineToolbar()->WindowHandle());
  window->HandleShortcut(p::VK_SPACE, 0);
  EXPECT_NE(box->IsChecked(), before) << "Space reached the focused check box";
}

}  // namespace
}  // namespace slm
