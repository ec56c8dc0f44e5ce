// The slide panel in a real X11 window under openbox, driven by xdotool: Ctrl+Tab leaves the mode
// alone in a program started without "-tableview" and cycles list, timeline and table with it
// (Shift backwards), an empty project shows the drop-here captions of each mode, and files dragged
// from another program (a GTK drag source) become slides at the pointer, unknown types refused and
// a drag that leaves cancelled. Screenshots go to the build tree (editor_timeline/) for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/controls/dragdrop/winDragDropTarget.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/app/kxCommandLine.h"
#include "platform/window/WindowLayer.h"
#include "platform/window/WindowMessages.h"
#include "support/GtkDragSourceSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

class SlidePanelInX11Window : public test::ControlsInXWindowTest {
 protected:
  // The drag source stops first, so nothing new comes in while the panel goes. The panel is freed
  // before the base class takes down its form and session, and the project outlives both.
  void TearDown() override {
    source.Stop();
    CancelFrameDrag(nullptr);
    if (panel) panel->Free();
    panel = nullptr;
    FreeDeferredControls();
    test::ControlsInXWindowTest::TearDown();
    SetActiveProject(nullptr);
    project = nullptr;
    FinalizeCommandLine();
    SetTableViewSwitch(false);
  }
  // The program's command line as given, an empty project and the panel in a form, focused.
  void OpenWindow(const std::u16string& commandLine, int32_t slides = 0) {
    // The command line is read before the panel exists, as at a program start; the mode keys
    // depend on the switch this sets.
    LoadCommandLine(commandLine);
    ReadTableViewSwitch();
    // The X session and the window layer must be running before the form is made, since the form
    // and the panel both need real windows.
    ASSERT_TRUE(session.Start("1024x768"));
    ASSERT_TRUE(session.StartWindows());
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(std::vector<int32_t>(static_cast<size_t>(slides), 2000)));
    InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill slide panel");
    form->SetBounds(TRect{60, 60, 960, 400});
    panel = CreateSlidePanel(form->Handle(), nullptr);
    // Notes the arguments and reports success without touching the project, so a drop is judged by
    // this list and the number of slides stays as it was.
    panel->PanelEvents()->OnAddFiles = [this](int32_t time, int32_t index, const std::vector<std::u16string>& files) {
      added.push_back({time, index, files});
      return true;
    };
    panel->SetBounds(TRect{10, 10, 890, 320});
    form->Show();
    p::SetActiveWindow(form->Handle());
    p::SetFocus(panel->Handle());
    // Waits for a first picture and for the focus, as both arrive through messages some time after
    // the calls above. Keys sent earlier could go elsewhere. A failed assertion leaves just this
    // function, so the tests call it inside ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0 && p::GetFocus() == panel->Handle(); }))
        << "the panel never showed focused";
  }
  // The keys as a user presses them; true once they were handled and let go.
  bool Press(const std::string& keys) {
    const int32_t before = chars;
    // The keys come back through the X server, so the messages are pumped until a Tab was counted
    // and Tab, Control and Shift are all up. A Shift still held would turn the next step round.
    // CountTabs must have been called before, or the count never moves and this fails.
    return test::Xdo({"key", keys}) && PumpUntil([&] {
             return chars > before && p::GetKeyState(p::VK_TAB) >= 0 && p::GetKeyState(p::VK_CONTROL) >= 0 &&
                    p::GetKeyState(p::VK_SHIFT) >= 0;
           });
  }
  // Counts the Tab characters that reach the border, which the views leave unhandled.
  void CountTabs() {
    struct TCounter : TEventHandler {
      // Holds a reference to the fixture's counter, so the handler must not outlive the fixture.
      explicit TCounter(int32_t& n) : N(n) {}
      void HandleEvent(TObject*, int32_t code, void* param) override {
        auto* key = static_cast<TKeyboardData*>(param);
        // The code is tested before the data is looked at, because the cast holds for unhandled
        // keys alone. The handler just counts and does not mark the key as handled.
        if (code == kCtlUnhandledKey && key->Kind == kKeyRecordChar && key->Key == 9) ++N;
      }
      int32_t& N;
    };
    counter = TRef<TEventHandler>::Adopt(New<TCounter>(chars));
    panel->Handler()->Border()->Events()->AddHandler(kCtlUnhandledKey, counter.Get());
  }
  // Pixels of the captions' blue in the control's rectangle on the screen; the whole panel's
  // picture goes to the build tree.
  int32_t CaptionPixels(TFrameControl* caption, const std::string& shotName) {
    const TRect whole = test::ScreenRectOf(panel->RootControl());
    const TRect r = test::ScreenRectOf(caption);
    test::Picture shot;
    // A picture may come back empty at first, so it is taken again until it holds pixels. The -1
    // after a timeout fails the callers' test for more than 50.
    if (!PumpUntil([&] { return !(shot = test::ScreenPicture(whole)).Pixels.empty(); })) return -1;
    test::WritePng(test::ActualPicturePath("editor_timeline", shotName), shot);
    int32_t n = 0;
    // The caption's rectangle is cut to the panel's, since the picture covers no more than that.
    // An index outside it would read past the pixels. The picture starts at whole.Top and
    // whole.Left, which are taken off the screen coordinates.
    for (int32_t y = std::max(r.Top, whole.Top); y < std::min(r.Bottom, whole.Bottom); ++y)
      for (int32_t x = std::max(r.Left, whole.Left); x < std::min(r.Right, whole.Right); ++x) {
        const uint32_t px = shot.Pixels[static_cast<size_t>((y - whole.Top) * shot.Width + (x - whole.Left))];
        const int32_t red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
        // Takes pixels with strong blue and with red and green lower and nearly equal. A blue of
        // 255 with 100 and 100 passes, while white fails on red and grey fails on one side or the
        // other.
        if (blue > 200 && red < 160 && green < 160 && std::abs(red - green) < 20) ++n;
      }
    return n;
  }

  // The screen point over the right part of the slide's item: files dropped there go in after it.
  TPoint AfterSlide(int32_t index) {
    // Four fifths across the item is well past its middle, so the insert place is behind this
    // slide: index 1 gives place 2.
    TFrameControl* item = panel->SlideView()->Items(index);
    return ScreenOf(item, item->Width() * 4 / 5, item->Height() / 2);
  }

  struct TAdded {
    int32_t Time;
    int32_t Index;
    std::vector<std::u16string> Files;
  };
  std::vector<TAdded> added;
  test::TGtkDragSource source;
  TRef<TSlmProject> project;
  TNewSlidePanel* panel = nullptr;
  // The fixture keeps its own reference to the handler that CountTabs adds to the border.
  TRef<TEventHandler> counter;
  int32_t chars = 0;
};

TEST_F(SlidePanelInX11Window, CtrlTabLeavesTheModeAloneWithoutTheSwitch) {
  // When this returns true the test is already dealt with, and the body below runs where it
  // returns false.
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(u"photavia"));
  CountTabs();
  // Requires the key to have arrived. Without that, an unchanged mode could simply mean that no
  // key was sent.
  ASSERT_TRUE(Press("ctrl+Tab")) << "the key never reached the panel";
  EXPECT_EQ(panel->GetMode(), kPanelModeList);
  ASSERT_TRUE(Press("ctrl+shift+Tab"));
  EXPECT_EQ(panel->GetMode(), kPanelModeList);
  // The empty list asks for files.
  EXPECT_TRUE(panel->EmptyListCaption()->IsVisible());
  // The flag says the caption should show; the pixels prove that its text reached the screen.
  EXPECT_GT(CaptionPixels(panel->EmptyListCaption(), "slide_panel_list_empty.png"), 50);
}

TEST_F(SlidePanelInX11Window, CtrlTabCyclesTheModesWithTheSwitchAndEachShowsItsCaptions) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(OpenWindow(u"photavia -tableview"));
  CountTabs();
  ASSERT_TRUE(TableViewSwitch());
  struct Case {
    const char* keys;
    uint8_t mode;
    bool list, track, audio;
    const char* shot;
  };
  // Each row goes on from the mode the row before it left, so the rows cannot be reordered. The
  // project has neither slides nor sound, so the timeline shows two captions at once. Rows without
  // a picture name skip the pixel check, as their mode was already photographed or checked.
  const Case cases[] = {
      {"ctrl+Tab", kPanelModeTimeline, false, true, true, "slide_panel_timeline_empty.png"},
      {"ctrl+Tab", kPanelModeTable, true, false, false, "slide_panel_table_empty.png"},
      {"ctrl+Tab", kPanelModeList, true, false, false, nullptr},
      {"ctrl+shift+Tab", kPanelModeTable, true, false, false, nullptr},
      {"ctrl+shift+Tab", kPanelModeTimeline, false, true, true, nullptr},
      {"ctrl+shift+Tab", kPanelModeList, true, false, false, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(Press(c.keys)) << "row " << i << ": the key never reached the panel";
    EXPECT_EQ(panel->GetMode(), c.mode) << "row " << i;
    EXPECT_EQ(panel->EmptyListCaption()->IsVisible(), c.list) << "row " << i;
    EXPECT_EQ(panel->EmptyTrackCaption()->IsVisible(), c.track) << "row " << i;
    EXPECT_EQ(panel->EmptyAudioCaption()->IsVisible(), c.audio) << "row " << i;
    if (!c.shot) continue;
    // The mode changes at once but its picture comes later. Without the wait the screenshot could
    // still show the view before.
    ASSERT_TRUE(PumpUntil([&] { return !panel->PaintPending(); }));
    TFrameControl* shown = c.track ? static_cast<TFrameControl*>(panel->EmptyTrackCaption()) : panel->EmptyListCaption();
    EXPECT_GT(CaptionPixels(shown, c.shot), 50) << "row " << i << ": the caption's text is on the screen";
    // Uses the same file name again, so the second picture of the same panel replaces the first.
    if (c.audio) EXPECT_GT(CaptionPixels(panel->EmptyAudioCaption(), c.shot), 50) << "row " << i;
  }
}

TEST_F(SlidePanelInX11Window, FilesDraggedFromAnotherProgramBecomeSlidesAtThePointer) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"/usr/bin/python3"}), "python3 missing");
  ASSERT_NO_FATAL_FAILURE(OpenWindow(u"photavia", 3));
  ASSERT_EQ(panel->SlideView()->Count(), 3);
  // Without a drop target the drag could not reach the panel, and the failure would show up much
  // later as a timeout.
  ASSERT_NE(panel->DropTarget(), nullptr) << "the sized window has its drop target";
  // The drag starts at 700, 500, below the form's lower edge at 400, so the pointer has to enter
  // the window from outside as in real use.
  ASSERT_TRUE(source.StartDrag("uri", {"file:///tmp/one.png", "file:///tmp/notes.txt", "file:///tmp/three.JPG"},
                               TPoint{700, 500}))
      << source.Log();
  const TPoint goal = AfterSlide(1);
  // Moves the pointer while this program's messages are pumped, until the panel takes the drag.
  // The names may still be unknown at this point, so accepting says nothing yet about the text
  // file.
  ASSERT_TRUE(source.DragTo(app, goal, [&](TPoint) { return panel->DragAccepted(); })) << "the list never took the drag";
  const TRect shot = test::ScreenRectOf(panel->RootControl());
  test::Picture picture;
  ASSERT_TRUE(PumpUntil([&] { return !(picture = test::ScreenPicture(shot)).Pixels.empty(); }));
  // Taken while the button is still held, so the picture shows the panel in the middle of a drag.
  test::WritePng(test::ActualPicturePath("editor_timeline", "slide_panel_shell_drag.png"), picture);
  // The files arrive after the release, by way of the other program, so the wait ends when the
  // handler has been called and not when the button is up.
  ASSERT_TRUE(source.Release(app, [&] { return !added.empty(); })) << source.Log();
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].Index, 2) << "after the second slide, where the pointer was";
  EXPECT_EQ(added[0].Time, -1);
  // The addresses have become plain paths, the text file is gone, and the capitals of .JPG are
  // kept in the name.
  EXPECT_EQ(added[0].Files, (std::vector<std::u16string>{u"/tmp/one.png", u"/tmp/three.JPG"}));
  // The source program is told the same link effect that the panel reports for its drags.
  EXPECT_EQ(source.Ended(), "link");
  EXPECT_FALSE(panel->InternalDragRunning());
  EXPECT_FALSE(GetDragDropManager()->Dragging());
}

TEST_F(SlidePanelInX11Window, UnknownTypesAreRefusedAndADragThatLeavesIsCancelled) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"/usr/bin/python3"}), "python3 missing");
  ASSERT_NO_FATAL_FAILURE(OpenWindow(u"photavia", 3));
  struct Case {
    const char* name;
    std::string kind;
    std::vector<std::string> items;
    bool leave;
  };
  // Three ways to end with nothing: data that is no file list, files whose types are all refused,
  // and a good picture that is taken out of the window before the button is let go.
  const Case cases[] = {
      {"a type nobody reads", "other", {"x"}, false},
      {"files of unknown types", "uri", {"file:///tmp/notes.txt", "file:///tmp/data.bin"}, false},
      {"pictures dragged out again", "uri", {"file:///tmp/one.png"}, true},
  };
  for (const Case& c : cases) {
    // A source of its own per row: a new log and one window to find.
    test::TGtkDragSource source;
    ASSERT_TRUE(source.StartDrag(c.kind, c.items, TPoint{700, 500})) << c.name << ": " << source.Log();
    const TPoint goal = AfterSlide(1);
    // Two moves 4 pixels apart, so that the pointer is seen moving over the list and not just
    // appearing there. These rows cannot wait for DragAccepted, as a refused drag may never set
    // it.
    ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(goal.X - 4), std::to_string(goal.Y)}));
    ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(goal.X), std::to_string(goal.Y)}));
    if (c.leave) {
      // The drag has to be accepted before it is led away, otherwise the check that it ended would
      // pass without its ever having begun.
      ASSERT_TRUE(source.DragTo(app, goal, [&](TPoint) { return panel->DragAccepted(); })) << c.name;
      // Well below the form. The drag must end on leaving, while the button is still down.
      ASSERT_TRUE(test::Xdo({"mousemove", "700", "650"}));
      ASSERT_TRUE(PumpUntil([&] { return !panel->InternalDragRunning(); })) << c.name << ": the drag never left";
      EXPECT_FALSE(GetDragDropManager()->Dragging()) << c.name;
    }
    // Nothing is expected to arrive, so there is no event to wait for and the condition is true
    // from the start.
    ASSERT_TRUE(source.Release(app, [] { return true; })) << c.name;
    // The other program must learn that nobody took the data. A "link" here would tell it that the
    // drop had worked.
    EXPECT_EQ(source.Ended(), "none") << c.name;
    EXPECT_TRUE(added.empty()) << c.name;
    EXPECT_FALSE(panel->InternalDragRunning()) << c.name;
    EXPECT_EQ(panel->SlideView()->Count(), 3) << c.name;
  }
}

}  // namespace
}  // namespace slm
