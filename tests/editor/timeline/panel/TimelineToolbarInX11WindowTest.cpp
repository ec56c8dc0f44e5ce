// The timeline's tool bar in a real X11 window under openbox beside a slide panel, driven by
// xdotool: a click on the check box shows the timeline's slide numbers, and a press on the free
// space dragged upwards grows the bottom panel. The picture goes to the build tree
// (editor_timeline/timeline_toolbar.png) for a look.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/panel/TimelineToolbar.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

// Runs the timeline tool bar in a nested X session and checks that real input reaches it. The
// fixture builds a form with a slide panel in timeline mode and the tool bar over a project of
// three slides, and the test then sends clicks and drags from outside the program. Since that
// input arrives through the X server, each step is awaited by pumping messages before its result
// is read. The active project and the tool bar hook are globals, so tearing down puts both back.
class TimelineToolbarInX11Window : public test::ControlsInXWindowTest {
 protected:
  // The controls go before the window and the session they live in, and the deferred frees are run
  // while that session still exists. The project is dropped only after nothing on screen can refer
  // to it.
  void TearDown() override {
    if (toolbar) toolbar->Free();
    toolbar = nullptr;
    if (panel) panel->Free();
    panel = nullptr;
    FreeDeferredControls();
    test::ControlsInXWindowTest::TearDown();
    SetActiveProject(nullptr);
    project = nullptr;
    CreateTimelineToolbarHook = previous;
  }
  void OpenWindow() {
    ASSERT_TRUE(session.Start("1024x768"));
    ASSERT_TRUE(session.StartWindows());
    test::ResetProgram();
    previous = InstallTimelineToolbar();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({2000, 2000, 2000}));
    InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill timeline tool bar");
    form->SetBounds(TRect{60, 60, 960, 400});
    panel = CreateSlidePanel(form->Handle(), nullptr);
    panel->SetBounds(TRect{0, 0, 900, 280});
    panel->SetMode(kPanelModeTimeline);
    // The answer stays 280 because the setter below only records what it is asked for, so a drag
    // has a fixed starting height.
    panel->PanelEvents()->OnGetPanelHeight = [this] { return 280; };
    panel->PanelEvents()->OnSetPanelHeight = [this](int32_t h) { heights.push_back(h); };
    toolbar = CreateTimelineToolbar(form->Handle(), panel);
    ASSERT_NE(toolbar, nullptr);
    toolbar->Place(TRect{0, 285, 600, 318});
    toolbar->SetEnvelopeButtonVisible(true);
    toolbar->SetTimePointsChecked(false);
    bar = static_cast<TTimelineToolbarRef*>(toolbar)->Bar();
    form->Show();
    // A click sent before the first presented frame could miss the bar, so the window must have
    // been shown and the bar's painting finished.
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0 && !bar->PaintPending(); }))
        << "the tool bar never showed";
  }
  TCreateTimelineToolbarHook previous = nullptr;
  TRef<TSlmProject> project;
  TNewSlidePanel* panel = nullptr;
  ITimelineToolbar* toolbar = nullptr;
  TTimelineToolbar* bar = nullptr;
  std::vector<int32_t> heights;
};

TEST_F(TimelineToolbarInX11Window, AClickOnTheCheckBoxShowsSlideNumbersAndADragGrowsThePanel) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  TToolbarPanel* tools = bar->Panel();
  // Eight pixels in from the left edge at half height lands on the box itself rather than on its
  // caption.
  const TPoint box = ScreenOf(tools->TimePoints, 8, tools->TimePoints->Height() / 2);
  ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(box.X), std::to_string(box.Y), "click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return toolbar->IsTimePointsChecked(); })) << "the click never reached the check box";
  EXPECT_TRUE(panel->Timeline()->ShowSlideNumbers);
  ASSERT_TRUE(PumpUntil([&] { return !bar->PaintPending(); }));
  const TRect whole = test::ScreenRectOf(bar->RootControl());
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(whole)).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("editor_timeline", "timeline_toolbar.png"), shot);
  // Free space right of the hot rectangle, dragged 12 pixels up.
  const TPoint free = ScreenOf(tools, tools->HotRect.Right + 30, 20);
  // The chosen point must also stay clear of the tools button, which would take the press for its
  // menu.
  ASSERT_LT(tools->HotRect.Right + 30, tools->ToolsButton->BoundsRect().Left);
  ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(free.X), std::to_string(free.Y), "mousedown", "1"}));
  // The press is awaited before the pointer moves, so that the drag starts from the point pressed
  // and the full 12 pixels count.
  ASSERT_TRUE(PumpUntil([&] { return tools->Dragging; })) << "the press never started a drag";
  ASSERT_TRUE(test::Xdo({"mousemove", std::to_string(free.X), std::to_string(free.Y - 12), "mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !tools->Dragging; }));
  ASSERT_FALSE(heights.empty());
  // Moving up adds to the height, so 12 pixels give 292. The last entry is the one compared
  // because a drag may report several heights.
  EXPECT_EQ(heights.back(), 280 + 12);
}

}  // namespace
}  // namespace slm
