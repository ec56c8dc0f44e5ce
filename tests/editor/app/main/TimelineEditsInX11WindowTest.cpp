// The main window's timeline in a real X11 window under openbox, driven by xdotool as a user does:
// slides clicked, removed with Delete (one or all after Ctrl+A) and brought back with Ctrl+Z. Each
// removal frees the slide items under the timeline and its tool bar; the tool bar's position edit
// then shows the time of the one selected slide's item, or 0 and disabled.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/TimelineToolbar.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/frames/kvFrameControls.h"

namespace slm {
namespace {

namespace p = platform;

class TimelineEditsInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // Delete runs the window's slide command as in the program.
    TForm1::InstallSlideCommands();
    previous = InstallTimelineToolbar();
  }
  void TearDown() override {
    // The settings the window leaves for the tests after it name the slide list.
    if (window) {
      window->Tabs()->SetTabIndex(0);
      window->TabChanged();
    }
    FreeWindow();
    MainWindowFixture::TearDown();
    ClearMenuCommandHooks();
    CreateTimelineToolbarHook = previous;
  }
  TToolbarPanel* Tools() { return static_cast<TTimelineToolbarRef*>(window->TimelineToolbar())->Bar()->Panel(); }
  TCreateTimelineToolbarHook previous = nullptr;
};

// Delete removes the selected slides and Ctrl+Z brings them back, one slide or all of them, while
// the tool bar follows the timeline's focused item: no item that a rebuild freed is read.
TEST_F(TimelineEditsInX11, DeletedSlidesComeBackByUndoAndThePositionEditFollowsTheFocusedItem) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string show = dir / "show";
  std::filesystem::create_directories(show);
  std::vector<std::u16string> pictures;
  for (const char* name : {"red", "green", "blue"}) {
    const std::string file = show + "/" + name + ".jpg";
    ASSERT_TRUE(test::MakeWithTool({"convert", "-size", "320x240", std::string("xc:") + name, file}));
    pictures.push_back(UTF8ToWide(file));
  }
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  MakeWindow("FileListFolder=" + show, TRect{20, 20, 1240, 860});
  TSlides* slides = window->GetProject()->GetSlides();
  ASSERT_TRUE(window->AddFilesAsSlides(-1, 0, pictures));
  ASSERT_EQ(slides->GetCount(), 3);
  window->Tabs()->SetTabIndex(1);
  window->TabChanged();
  window->Show();
  p::SetActiveWindow(window->Handle());
  TSlmTimeline* timeline = window->SlidePanel()->Timeline();
  ASSERT_NE(timeline, nullptr);
  ASSERT_NE(window->TimelineToolbar(), nullptr);
  TToolbarPanel* tools = Tools();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0 && timeline->SlideTrack->ItemCount() == 3; }))
      << "the timeline never showed the slides";
  std::vector<int64_t> starts;
  for (int32_t i = 0; i < 3; ++i) starts.push_back(slides->GetItem(i)->GetStartTime());
  ASSERT_GT(starts[2], starts[1]);

  // No item is focused after a removal or an undo until a slide is clicked: the edit is then 0
  // and disabled. What the undo selects is the undo's business (-1: not looked at).
  struct Step {
    const char* What;
    int32_t Click;     // the slide item clicked, or -1
    const char* Keys;  // else the keys pressed
    int32_t Slides, Selected;
    int64_t Edit;  // the position edit's value; -1: 0 and disabled
  };
  const Step steps[] = {
      {"the third slide clicked", 2, nullptr, 3, 1, starts[2]},
      {"Delete removes it", -1, "Delete", 2, 1, -1},
      {"Ctrl+Z brings it back", -1, "ctrl+z", 3, -1, -1},
      {"the third slide clicked again", 2, nullptr, 3, 1, starts[2]},
      {"Ctrl+A selects all", -1, "ctrl+a", 3, 3, -1},
      {"Delete removes all", -1, "Delete", 0, 0, -1},
      {"Ctrl+Z brings all back", -1, "ctrl+z", 3, -1, -1},
      {"the second slide clicked", 1, nullptr, 3, 1, starts[1]},
      {"Ctrl+A and Delete again", -1, "ctrl+a Delete", 0, 0, -1},
      {"and Ctrl+Z again", -1, "ctrl+z", 3, -1, -1},
      {"the first slide clicked", 0, nullptr, 3, 1, -1},
  };
  int32_t clicks = 0;
  for (const Step& s : steps) {
    if (s.Click >= 0) {
      TSlideItem* item = timeline->GetSlideItem(s.Click);
      ASSERT_NE(item, nullptr) << s.What;
      // Clicks in turn at two points: quick clicks at one point make a double click.
      const TPoint at = ScreenOf(item, ++clicks % 2 ? 12 : 30, item->Height() / 2);
      ASSERT_TRUE(test::MovePointerTo(app, at)) << s.What;
      ASSERT_TRUE(test::Xdo({"click", "1"})) << s.What;
      ASSERT_TRUE(PumpUntil([&] { return slides->GetItem(s.Click)->IsSelected(); }))
          << s.What << ": the click never selected the slide";
    } else {
      p::SetFocus(window->SlidePanel()->Handle());
      std::vector<std::string> args{"key", "--delay", "60"};
      for (std::string rest = s.Keys; !rest.empty();) {
        const size_t blank = rest.find(' ');
        args.push_back(rest.substr(0, blank));
        rest = blank == std::string::npos ? "" : rest.substr(blank + 1);
      }
      ASSERT_TRUE(test::Xdo(args)) << s.What;
    }
    ASSERT_TRUE(PumpUntil([&] {
      return slides->GetCount() == s.Slides && (s.Selected < 0 || slides->GetSelectedCount() == s.Selected) &&
             p::GetKeyState(p::VK_CONTROL) >= 0 && p::GetKeyState(p::VK_DELETE) >= 0;
    })) << s.What << ": " << slides->GetCount() << " slides, " << slides->GetSelectedCount() << " selected";
    // The deferred releases of the edit are done once its message ends; the next one reads them.
    ASSERT_TRUE(PumpUntil([&] { return timeline->SlideTrack->ItemCount() == s.Slides && DeferredControlCount() == 0; }))
        << s.What;
    EXPECT_EQ(tools->Item, timeline->FocusedItem) << s.What;
    if (s.Edit < 0) {
      EXPECT_EQ(tools->PositionEdit->GetValue(), 0) << s.What;
      EXPECT_FALSE(tools->PositionEdit->IsEnabled()) << s.What;
    } else {
      EXPECT_EQ(tools->PositionEdit->GetValue(), s.Edit) << s.What;
      EXPECT_TRUE(tools->PositionEdit->IsEnabled()) << s.What;
    }
  }
}

}  // namespace
}  // namespace slm
