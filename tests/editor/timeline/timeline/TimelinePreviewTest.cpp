// The timeline beside the preview pane over the active project, the show's engine running off screen
// without a drawer: the play cursor takes every position the playing show reports, and a time point
// tapped in meanwhile commits with the commit depth raised while the show keeps playing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/panel/kvFrameSlmPreview.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "engine/viewer/kvFrameShowViewer.h"
#include "foundation/app/winTimer.h"
#include "player/PlayerTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winFrames.h"

namespace slm {
namespace {

// Joins a preview pane and a timeline through one project and one event record, so that play,
// pause and tapped time points pass between them as callbacks. By the time the pane's own position
// handler returns, the timeline's cursor has to stand at the reported time, and the test measures
// it there. The fixture swaps two process-wide hooks, the timer creator and the scroll bar
// allocator, before any control exists, and puts both back after everything else is gone. This
// allocator hands out bare bars of 16 by 16.
TFrameScrollBar* PlainBar(TDrawFrame* frame, TControlStyles* styles, uint8_t kind) {
  auto* bar = New<TFrameScrollBar>(frame, styles, kind);
  bar->SetSize(16, 16);
  return bar;
}

class TimelinePreviewTest : public test::PlayerAppTest {
 protected:
  void SetUp() override {
    previousTimer = RegisterWinTimer();
    previousBar = AllocFrameScrollBar;
    AllocFrameScrollBar = &PlainBar;
    test::PlayerAppTest::SetUp();
    InstallToolkitTextServices();
    InstallNativeToolkit();
    test::ResetProgram();
    // Eight slides of 1.5 s.
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1500, 1500, 1500, 1500, 1500, 1500, 1500, 1500}));
    undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    tree = std::make_unique<test::TStandaloneTree>(1200, 600);
    pane = CreateFrameSlmPreview(tree->Root);
    pane->SetBounds(TRect{0, 0, 400, 300});
    pane->Viewer->DrawerHooks = TShowDrawerHooks{};
    // With a null drawer the engine still starts and reports positions but has nothing to paint
    // with.
    pane->Viewer->DrawerHooks.Create = []() -> TDeviceDrawer* { return nullptr; };
    events = MakeRef<TSlidePanelEvents>();
    events->OnIsPlaying = [this](TSlidePanelEvents::TSender) { return pane->IsPlaying(); };
    // A toggle in one call: while playing the argument is true and pauses, while paused it is
    // false and resumes.
    events->OnTogglePlay = [this](TSlidePanelEvents::TSender) { pane->SetPaused(pane->IsPlaying()); };
    pane->BindSlideEvents(events.Get());
    timeline = New<TSlmTimeline>(tree->Root->CreateChildFrame(), events.Get());
    timeline->SetBounds(TRect{0, 300, 1200, 600});
    timeline->SetScale(0.1);
  }
  void TearDown() override {
    // The depth is a global, so a test that stopped in the middle of a commit must not hand a
    // raised value to the next one.
    TimePointCommitDepth = 0;
    timeline->Free();
    tree.reset();
    FreeDeferredControls();
    SetActiveProject(nullptr);
    project = nullptr;
    // Messages still queued are handled while the toolkit exists; it is finalized on the next
    // line.
    app->ProcessMessages();
    FinalizeNativeToolkit();
    FreeSharedMultiTimer();
    test::PlayerAppTest::TearDown();
    SetTimerCreator(previousTimer);
    AllocFrameScrollBar = previousBar;
  }

  TTimerCreator previousTimer = nullptr;
  TAllocFrameScrollBarHook previousBar = nullptr;
  test::TViewerDeviceInstall devices;
  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameSlmPreview* pane = nullptr;
  TRef<TSlidePanelEvents> events;
  TSlmTimeline* timeline = nullptr;
};

TEST_F(TimelinePreviewTest, TheCursorTakesEachPlayedFrameAndATappedTimePointKeepsTheShowPlaying) {
  pane->ShowProject();
  ASSERT_NE(pane->Viewer->Engine, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return pane->Viewer->ShowLength == 12000; }));

  // Each report the pane takes is compared with the cursor once the pane is done with it.
  int32_t frames = 0, worst = 0, lastReport = -1;
  bool cursorPlaced = true;
  auto inner = pane->Viewer->OnPosition;
  pane->Viewer->OnPosition = [&](TFrameShowViewer* viewer, int32_t ms) {
    // The pane's handler runs first, since the cursor moves during it; comparing earlier would
    // measure the previous frame.
    inner(viewer, ms);
    if (pane->IsPaused()) return;
    ++frames;
    lastReport = ms;
    worst = std::max(worst, std::abs(timeline->CursorTime - ms));
    // At 0.1 px/ms a cursor time of 4321 ms gives x 432.
    const auto x = static_cast<int32_t>(RoundTrackPixel(timeline->CursorTime * timeline->Scale));
    cursorPlaced = cursorPlaced && test::BoundsOf(timeline->Cursor).Left == x;
  };
  const int32_t frameMs = 1000 / 25;
  pane->SetPaused(false);
  ASSERT_TRUE(PumpUntil([&] { return frames >= 10; })) << "the show did not play";
  EXPECT_LE(worst, frameMs) << "the cursor stays within a frame of the show";
  EXPECT_TRUE(cursorPlaced) << "the cursor stands at its time";
  EXPECT_EQ(timeline->IdleCursorTime, 0) << "playing leaves the idle time";

  // Tapped in between two slide starts while the show plays.
  ASSERT_TRUE(PumpUntil([&] { return lastReport % 1500 > 100 && lastReport % 1500 < 1400; }));
  // The wait keeps the last report 100 to 1400 ms into a slide, so the tapped time misses the
  // slide starts, where a time point would be refused.
  const int32_t tapped = timeline->CursorTime;
  const int32_t states = undo->GetStateCount();
  int32_t depthAtCommit = -1;
  auto watcher = MakeRef<test::TEventRecorder>();
  watcher->OnEvent = [&](TObject*, int32_t code, void*) {
    if (code == kProjectModified) depthAtCommit = TimePointCommitDepth;
  };
  ProjectEvents()->AddHandler(kProjectModified, watcher.Get());
  events->OnAddTimePoint(nullptr);
  ProjectEvents()->RemoveHandler(kProjectModified, watcher.Get());
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  // The watcher starts at -1, so 1 proves both that the commit was announced and that the depth
  // was raised just then.
  EXPECT_EQ(depthAtCommit, 1);
  EXPECT_EQ(TimePointCommitDepth, 0);
  // Index 0 is the slide at time 0, so a match for the tapped time has to be 1 or higher.
  EXPECT_GE(project->GetSlides()->FindByStartTime(tapped), 1) << "a slide starts at the tapped time";
  EXPECT_TRUE(pane->IsPlaying()) << "the show keeps playing";
  const int32_t before = frames;
  // Cleared so that the second limit judges just the frames played after the tap.
  worst = 0;
  ASSERT_TRUE(PumpUntil([&] { return frames >= before + 5; })) << "the show stopped";
  EXPECT_LE(worst, frameMs);
  EXPECT_TRUE(cursorPlaced);
  EXPECT_GE(lastReport, tapped) << "played on from where it was";
}

}  // namespace
}  // namespace slm
