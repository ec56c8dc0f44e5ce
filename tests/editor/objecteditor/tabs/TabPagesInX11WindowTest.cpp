// Tab pages in a real X11 window under openbox, used as a user uses an options dialog: xdotool
// clicks a tab and presses Ctrl+Tab and Ctrl+Shift+Tab; the screen shows the active tab's page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/controls/tabs/kvFrameTabList.h"
#include "editor/objecteditor/tabs/kvFrameTabListHelper.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

class TabPagesInX11Window : public test::FormInXWindowTest {
 protected:
  // The base class goes first in both methods: the session and toolkit are set up before the tab
  // pictures, and torn down before the pictures are dropped.
  void SetUp() override {
    test::FormInXWindowTest::SetUp();
    InstallFrameTabPictures();
  }
  void TearDown() override {
    test::FormInXWindowTest::TearDown();
    FinalizeFrameTabPictures();
  }
};

TEST_F(TabPagesInX11Window, ClicksAndCtrlTabShowTheChosenPage) {
  // A true result ends the test here, before this process starts a session or makes a window.
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill options");
  form->SetBounds(TRect{100, 100, 640, 460});
  TFrameControl* root = form->RootControl();
  auto* pages = New<TFrameTabListHelper>(root->CreateChildFrame());
  pages->SetBounds(TRect{0, 0, 540, 360});
  pages->SetTabPanelWidth(180);
  TFrameTabList* list = pages->GetTabList();
  // A divider counts as an entry of the list, so this one shifts the tabs after it. The finished
  // list is 0 divider, 1 General, 2 Slides, 3 divider, 4 Sound, and the indices used below are
  // these.
  list->InsertDivider(0)->SetHeight(8);
  const char16_t* captions[] = {u"General", u"Slides", u"-", u"Sound"};
  const TArgbColor colours[] = {0xFFD04040, 0xFF40A040, 0, 0xFF4040D0};
  for (int32_t i = 0; i < 4; ++i) {
    // The "-" entry gets a divider and no page, so its colour 0 in the parallel array is never
    // used.
    if (std::u16string(captions[i]) == u"-") {
      list->InsertDivider(list->GetTabCount())->SetCaption(captions[i]);
      continue;
    }
    // Appending puts the tab at the old count, so right after it the tab's index is the new count
    // less one, which is what GetPage takes.
    list->InsertTab(list->GetTabCount(), captions[i]);
    // Each page carries a coloured block, as a page carries its options.
    TFramePanel* page = pages->GetPage(list->GetTabCount() - 1);
    test::AddPanel(page, TRect{20, 20, 220, 120}, colours[i]);
  }
  // General is made active before the form shows, so that the first colour to wait for is known.
  list->SetFocusedChild(list->GetTab(1));

  form->Show();
  p::SetActiveWindow(form->Handle());
  pages->SetFocus();
  // Both conditions matter before xdotool runs: a frame must be on the screen to read pixels from,
  // and the root must hold the focus for the keys to arrive.
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && root->Focused(); })) << "the form never showed";

  // What the page host shows 60 pixels into the page.
  auto shownColour = [&] {
    // The coloured block covers 20 to 220 across and 20 to 120 down in its page, so the pixel at
    // 60, 60 lies well inside it. The position is worked out anew on each call.
    const TRect r = test::ScreenRectOf(pages->PageHost());
    const test::Picture picture = test::ScreenPicture(TRect{r.Left + 60, r.Top + 60, r.Left + 61, r.Top + 61});
    // The alpha byte is forced to FF so that the pixel compares equal to the opaque colours above.
    // A failed capture gives 0, which equals none of them.
    return picture.Pixels.empty() ? 0u : picture.Pixels[0] | 0xFF000000u;
  };
  // Input and painting run apart from the test, so the colour is polled for instead of read once.
  auto shows = [&](TArgbColor colour) { return PumpUntil([&] { return shownColour() == colour; }); };
  ASSERT_TRUE(shows(0xFFD04040)) << std::hex << shownColour();

  ASSERT_TRUE(test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(list->GetTab(4)))));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(shows(0xFF4040D0)) << "the click did not show the page of Sound: " << std::hex << shownColour();
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR"))
    test::WritePng(std::string(dir) + "/tab_pages.png", test::ScreenPicture(test::ScreenRectOf(root)));

  // Ctrl+Tab from the last page wraps to the first; Ctrl+Shift+Tab goes back over the separator.
  struct Step {
    const char* keys;
    int32_t active;
    TArgbColor colour;
  };
  // The walk starts at Sound, index 4. Forward it wraps past divider 0 to 1, then goes to 2.
  // Backward it returns to 1, and from there only divider 0 is left before the start, so it wraps
  // to 4.
  const Step steps[] = {{"ctrl+Tab", 1, 0xFFD04040}, {"ctrl+Tab", 2, 0xFF40A040}, {"ctrl+shift+Tab", 1, 0xFFD04040},
                        {"ctrl+shift+Tab", 4, 0xFF4040D0}};
  for (const Step& s : steps) {
    ASSERT_TRUE(test::Xdo({"key", s.keys}));
    // The active tab is asserted because the next step starts from it; a wrong colour is only
    // noted and the walk goes on.
    ASSERT_TRUE(PumpUntil([&] { return list->GetActiveTab() == list->GetTab(s.active); }))
        << s.keys << " to " << s.active << ": at " << (list->GetActiveTab() ? list->GetActiveTab()->GetIndex() : -1);
    EXPECT_TRUE(shows(s.colour)) << s.keys << " to " << s.active << ": " << std::hex << shownColour();
  }
}

}  // namespace
}  // namespace slm
