// The display chooser in real host forms, and the size a show takes on a monitor of a made-up
// desktop.
#include "publish/dialogs/SlmChooseDisplayFrame.h"

#include <gtest/gtest.h>

#include "document/preview/SlmProjectUtils.h"
#include "document/project/SlmProject.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "foundation/locale/kvLocal.h"
#include "publish/PublishTestSupport.h"
#include "render/device/kxScreen.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"

namespace slm {
namespace {

namespace p = platform;

class ShowSizeTest : public ::testing::Test {
 protected:
  // Puts a made-up desktop of two monitors in place of the real one while the fixture lives. By
  // the cases below, the first is 1280x1024 and the second, to its right, 1920x1080.
  test::TDesktop desktop{&test::TwoMonitors};
};

// The monitor is picked by the rectangle, then the show is scaled to fit it with its ratio kept.
// Windowed shows that already fit stay at their own size, while full ones also grow.
TEST_F(ShowSizeTest, TheShowFitsTheMonitorUnderMostOfTheRectangle) {
  struct Case {
    const char* Name;
    int32_t W, H;
    bool Full, Windowed;
    TRect Rect;
    TPoint Size;
  };
  // The astride rectangle runs from x 1000 to 1700. With the first monitor 1280 wide, 280 columns
  // lie on it and 420 on the second, so the second wins.
  const TRect first{100, 100, 500, 400}, second{1400, 100, 1800, 400}, astride{1000, 0, 1700, 100};
  const TRect nowhere{-5000, -5000, -4000, -4000}, empty{10, 10, 10, 50};
  // The smaller of the two scale factors decides. For 800x600 on 1920x1080 they are 2.4 and 1.8,
  // giving 1440x1080; for 600x1800 the height gives 0.6, so 360x1080. For 4000x2 on the first
  // monitor the factor 0.32 would leave a height below 1, which is raised to 6.
  const Case cases[] = {
      {"1920x1080 full on 1280x1024", 1920, 1080, true, false, first, {1280, 720}},
      {"1920x1080 windowed on 1280x1024", 1920, 1080, true, true, first, {1280, 720}},
      {"1920x1080 not full on 1280x1024", 1920, 1080, false, false, first, {1280, 720}},
      {"800x600 windowed on 1920x1080", 800, 600, true, true, second, {800, 600}},
      {"800x600 full on 1920x1080", 800, 600, true, false, second, {1440, 1080}},
      {"mostly on the second monitor", 800, 600, true, false, astride, {1440, 1080}},
      {"touching no monitor: the first", 800, 600, true, false, nowhere, {1280, 960}},
      {"empty rectangle: the primary", 800, 600, true, false, empty, {1280, 960}},
      {"tall slide on a wide monitor", 600, 1800, true, false, second, {360, 1080}},
      {"sides at least 6", 4000, 2, true, false, first, {1280, 6}},
  };
  for (const Case& c : cases) {
    TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewOneSlideProject(1000));
    project->SetInt(u"::opt_scr_width:1920", c.W);
    project->SetInt(u"::opt_scr_height:1080", c.H);
    project->SetInt(u"::opt_scr_full:1", c.Full ? 1 : 0);
    TPoint size;
    GetShowSizeOnMonitor(c.Rect, project.Get(), c.Windowed, size);
    EXPECT_EQ(size.X, c.Size.X) << c.Name;
    EXPECT_EQ(size.Y, c.Size.Y) << c.Name;
  }
}

TEST_F(ShowSizeTest, AMonitorWithoutBoundsGivesTheSizeUsedLast) {
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(NewOneSlideProject(1000));
  TPoint size;
  // This call on the sound second monitor leaves 1920x1080 behind as the size used last.
  GetShowSizeOnMonitor(TRect{1400, 100, 1800, 400}, project.Get(), false, size);
  kxscreen::SetDisplayLister([] {
    p::TDisplayInfo broken;
    return std::vector<p::TDisplayInfo>{broken};
  });
  // The rectangle lies where the 1280x1024 monitor was, so 1920x1080 can only come from the
  // earlier call.
  GetMonitorSizeForRect(TRect{0, 0, 100, 100}, size);
  EXPECT_EQ(size.X, 1920);
  EXPECT_EQ(size.Y, 1080);
}

class ChooseDisplayTest : public test::RecordedDialogsTest {
 protected:
  // Gives null when the recorded form is of another type, which the step checks before it uses the
  // dialog.
  static TSlmChooseDisplay* Dialog() { return dynamic_cast<TSlmChooseDisplay*>(test::gHostForms.Made); }
  static TFormServices* Services() { return test::gHostForms.Services; }
};

TEST_F(ChooseDisplayTest, OneButtonPerDisplayAClickNamesItsDisplayAndEscapeDismisses) {
  // Answers the button caption with a fixed word and everything else with its default, so the
  // captions do not depend on the language. The hook is global and is cleared at the end.
  LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                    const std::u16string& def) { text = section == u"ChooseDisplay" && key == u"Button" ? u"Screen" : def; };
  struct Case {
    const char* Name;
    int32_t Click;  // button index, -1: Escape
    int32_t Result;
  };
  // Results count displays from 1, so button index 1 gives 2; Escape gives -1.
  const Case cases[] = {{"second button", 1, 2}, {"first button", 0, 1}, {"Escape", -1, -1}};
  for (const Case& c : cases) {
    std::vector<std::u16string> captions;
    bool firstIsDefault = false;
    TRect bounds;
    // The step has to be set up before the call below, which returns only once the dialog has
    // closed. What it sees is copied into locals, because the dialog is gone when the checks run.
    test::TWhileOpen step(app, [&] {
      TSlmChooseDisplay* dialog = Dialog();
      ASSERT_NE(dialog, nullptr) << c.Name;
      TButtonsPanel* buttons = dialog->ButtonsPanel();
      for (int32_t i = 0; i < buttons->ButtonCount(); ++i) captions.push_back(buttons->GetButton(i)->Caption()->Text);
      firstIsDefault = buttons->GetButton(0)->IsDefault();
      SafeGetBounds(Services(), bounds);
      if (c.Click >= 0) test::PostClick(Services(), buttons->GetButton(c.Click));
      else test::PostKey(Services(), p::VK_ESCAPE);
    });
    // Left 40, top 30, two displays and a width of 300, as the checks on bounds and captions
    // confirm.
    EXPECT_EQ(ChooseDisplayDialog(nullptr, 40, 30, 2, 300), c.Result) << c.Name;
    EXPECT_EQ(test::gHostForms.Kind, kHostDialog) << c.Name;
    EXPECT_EQ(captions, (std::vector<std::u16string>{u"Screen 1", u"Screen 2"})) << c.Name;
    EXPECT_TRUE(firstIsDefault) << c.Name;
    EXPECT_EQ(bounds.Left, 40) << c.Name;
    EXPECT_EQ(bounds.Top, 30) << c.Name;
    EXPECT_EQ(bounds.Right - bounds.Left, 300) << c.Name;
  }
  LanguageHook = nullptr;
}

}  // namespace
}  // namespace slm
