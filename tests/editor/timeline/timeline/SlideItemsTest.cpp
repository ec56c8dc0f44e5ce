// The timeline's slide items in a frame tree of their own, over a real project with the undo store
// the main window installs, driven by mouse records as the window sends them: body, edge, transition
// handle and number-label drags write the slide times, each as one undo state; the hint box; how
// clicks select slides.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

class SlideItemsTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    test::ResetProgram();
    tree = std::make_unique<test::TStandaloneTree>(1600, 300);
  }
  void TearDown() override {
    if (timeline) timeline->Free();
    timeline = nullptr;
    tree.reset();
    FreeDeferredControls();
    SetActiveProject(nullptr);
    project = nullptr;
    ControlsTest::TearDown();
  }
  // Slides of 3, 2, 4 and 5 s at 0.1 px/ms: items at x 0, 300, 500 and 900 of the content.
  TSlmUndo* Open(const std::vector<int32_t>& durations = {3000, 2000, 4000, 5000}) {
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(durations));
    TSlmUndo* undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    timeline = New<TSlmTimeline>(tree->Root->CreateChildFrame(), nullptr);
    timeline->SetBounds(TRect{0, 0, 1600, 300});
    timeline->SetScale(0.1);
    return undo;
  }
  TSlides* Slides() { return project->GetSlides(); }
  TSlideItem* Item(int32_t index) { return timeline->GetSlideItem(index); }
  // A point of an item in root coordinates.
  TPoint At(TFrameControl* control, int32_t x, int32_t y) {
    TPoint at;
    control->ClientToScreen(x, y, at);
    return at;
  }
  void Send(uint8_t kind, TPoint at, int32_t buttonOrSteps = 0, uint8_t shift = 0) {
    tree->Frame->MouseInput(shift, at.X, at.Y, buttonOrSteps, kind);
  }
  // Press, move in steps and release with the left button.
  void Drag(TPoint from, int32_t dx, uint8_t modifiers = 0) {
    Send(kMouseMove, from, 0, modifiers);
    Send(kMouseDown, from, kButtonLeft, modifiers);
    for (int32_t step = 1; step <= 4; ++step)
      Send(kMouseMove, TPoint{from.X + dx * step / 4, from.Y}, 0, modifiers | ssLeft);
    Send(kMouseUp, TPoint{from.X + dx, from.Y}, kButtonLeft, modifiers);
  }
  std::string Durations() {
    std::string text;
    for (int32_t i = 0; i < Slides()->GetCount(); ++i)
      text += (i ? " " : "") + std::to_string(Slides()->GetItem(i)->GetDuration());
    return text;
  }
  std::string Selection() {
    std::string text;
    for (int32_t i = 0; i < Slides()->GetCount(); ++i) text += Slides()->GetItem(i)->IsSelected() ? '1' : '0';
    return text;
  }
  std::string Text() { return test::SavedProjectText(project.Get()); }
  static TRect Bounds(TFrameControl* c) { return test::BoundsOf(c); }

  std::unique_ptr<test::TStandaloneTree> tree;
  TRef<TSlmProject> project;
  TSlmTimeline* timeline = nullptr;
};

TEST_F(SlideItemsTest, ItemsFollowTheSlidesTimesTransitionsAndCount) {
  Open();
  ASSERT_EQ(timeline->SlideTrack->ItemCount(), 4);
  const int32_t lefts[] = {0, 300, 500, 900};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Bounds(Item(i)).Left, lefts[i]) << i;
    EXPECT_EQ(Item(i)->TransitionDuration, Slides()->GetTransitionDuration(i, true)) << i;
  }
  EXPECT_EQ(Bounds(Item(3)).Right, 1401);
  EXPECT_EQ(Bounds(Item(0)).Top, timeline->StripHeight) << "the strip above the items holds the bars";
  Slides()->SetAllSelected(false);
  Slides()->GetItem(3)->SetSelected(true);
  Slides()->DeleteSelected(false, false);
  slideitems::CommitUndoState(project.Get());
  EXPECT_EQ(timeline->SlideTrack->ItemCount(), 3) << "items follow a changed slide count";
}

TEST_F(SlideItemsTest, DraggingSlideThreesBodyASecondRightLengthensSlideTwoAsOneUndoState) {
  TSlmUndo* undo = Open();
  const std::string before = Text();
  const int32_t states = undo->GetStateCount();
  Drag(At(Item(2), 200, 40), 100);
  EXPECT_EQ(Durations(), "3000 3000 4000 5000");
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 6000);
  EXPECT_EQ(Bounds(Item(2)).Left, 600) << "the items were rebuilt from the new times";
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(Bounds(Item(2)).Left, 500);
}

TEST_F(SlideItemsTest, EdgeDragsAndTheFirstBodyKeepOneMillisecondAtLeast) {
  struct Case {
    const char* name;
    int32_t index, x, dx;
    bool fromRight;
    const char* durations;
    int32_t commits;
  };
  const Case cases[] = {
      {"the first slide's body does not move", 0, 150, 200, false, "3000 2000 4000 5000", 0},
      {"slide 3's left edge before slide 2's start leaves slide 2 1 ms", 2, 0, -400, false, "3000 1 5999 5000", 1},
      {"the last slide's right edge to its left end leaves it 1 ms", 3, 0, -600, true, "3000 2000 4000 1", 1},
      {"the last slide's right edge lengthens it", 3, 0, 100, true, "3000 2000 4000 6000", 1},
  };
  for (const Case& c : cases) {
    TSlmUndo* undo = Open();
    const int32_t states = undo->GetStateCount();
    TSlideItem* item = Item(c.index);
    const int32_t x = c.fromRight ? Bounds(item).Right - Bounds(item).Left - 1 : c.x;
    Drag(At(item, x, 40), c.dx);
    EXPECT_EQ(Durations(), c.durations) << c.name;
    EXPECT_EQ(undo->GetStateCount(), states + c.commits) << c.name;
    timeline->Free();
    timeline = nullptr;
  }
}

TEST_F(SlideItemsTest, ATransitionHandleStopsAtZeroAndTheDurationAndCommitsOnce) {
  TSlmUndo* undo = Open();
  TSlideItem* item = Item(1);  // 2000 ms from x 300
  ASSERT_TRUE(item->TransitionEditable);
  const int32_t old = item->TransitionDuration;
  const TRect bar = item->ComputeTransitionBar();
  const TPoint handle = At(item, bar.Right, bar.Top + 2);
  ASSERT_EQ(item->PtInControl(bar.Right, bar.Top + 2), 100);
  const std::string before = Text();
  const int32_t states = undo->GetStateCount();

  Send(kMouseMove, handle);
  ASSERT_NE(item->Hint, nullptr) << "hovering the handle shows the hint";
  EXPECT_EQ(WideToUTF8(item->Hint->Caption), WideToUTF8(slideitems::TransitionHintText(old)));
  Send(kMouseDown, handle, kButtonLeft);
  EXPECT_TRUE(item->TransitionDragging);
  Send(kMouseMove, TPoint{handle.X + 900, handle.Y}, 0, ssLeft);
  EXPECT_EQ(item->TransitionDuration, 2000) << "stops at the slide's duration";
  Send(kMouseMove, TPoint{handle.X - bar.Right - 50, handle.Y}, 0, ssLeft);
  EXPECT_EQ(item->TransitionDuration, 0) << "stops at 0";
  EXPECT_EQ(WideToUTF8(item->Hint->Caption), "0.000");
  Send(kMouseMove, TPoint{handle.X - bar.Right + 105, handle.Y}, 0, ssLeft);
  EXPECT_EQ(item->TransitionDuration, 1050);
  EXPECT_EQ(WideToUTF8(item->Hint->Caption), "1.050");
  EXPECT_EQ(undo->GetStateCount(), states) << "nothing is committed while dragging";
  Send(kMouseUp, TPoint{handle.X - bar.Right + 105, handle.Y}, kButtonLeft);
  EXPECT_FALSE(item->TransitionDragging);
  EXPECT_EQ(Slides()->GetItem(1)->GetTransitionDuration(), 1050);
  EXPECT_EQ(Item(1)->TransitionDuration, 1050);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(Item(1)->TransitionDuration, old);

  // Released where it was pressed: cancelled, nothing committed.
  const int32_t now = undo->GetStateCount();
  const TPoint again = At(Item(1), Item(1)->ComputeTransitionBar().Right, bar.Top + 2);
  Send(kMouseMove, again);
  Send(kMouseDown, again, kButtonLeft);
  Send(kMouseUp, again, kButtonLeft);
  EXPECT_FALSE(Item(1)->TransitionDragging);
  EXPECT_EQ(undo->GetStateCount(), now);
}

TEST_F(SlideItemsTest, ClicksSelectAsTheModifiersSay) {
  Open({1000, 1000, 1000, 1000, 1000});
  auto click = [&](int32_t index, uint8_t modifiers = 0, int32_t button = kButtonLeft) {
    const TPoint at = At(Item(index), 50, 40);
    Send(kMouseMove, at, 0, modifiers);
    Send(kMouseDown, at, button, modifiers);
    Send(kMouseUp, at, button, modifiers);
  };
  click(1);
  EXPECT_EQ(Selection(), "01000");
  EXPECT_EQ(timeline->AnchorIndex, 1);
  click(3, ssShift);
  EXPECT_EQ(Selection(), "01110") << "Shift selects the range from the anchor";
  EXPECT_EQ(Slides()->GetCurrentIndex(), 3);
  EXPECT_EQ(timeline->AnchorIndex, 1) << "and keeps the anchor";
  EXPECT_EQ(Item(3)->DragMode, kTrackDragNone) << "no drag follows a Shift press";
  click(2, 0, kButtonRight);
  EXPECT_EQ(Selection(), "01110") << "a right click on a selected slide keeps the selection";
  click(4, ssCtrl);
  EXPECT_EQ(Selection(), "01111") << "Ctrl adds one slide";
  click(2, ssCtrl);
  EXPECT_EQ(Selection(), "01011") << "and takes one away";
  // A press on a selected slide keeps the group until a release without movement.
  const TPoint at = At(Item(3), 50, 40);
  Send(kMouseMove, at);
  Send(kMouseDown, at, kButtonLeft);
  EXPECT_EQ(Selection(), "01011");
  Send(kMouseUp, at, kButtonLeft);
  EXPECT_EQ(Selection(), "00010");
}

TEST_F(SlideItemsTest, LabelDragsMoveTheSelectedGroupAndAZeroDragCommitsNothing) {
  TSlmUndo* undo = Open();
  timeline->SetShowSlideNumbers(true);
  TTimeLabel* label = Item(2)->Label;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Number, 3);
  EXPECT_EQ(Bounds(label).Left, 500);
  const int32_t states = undo->GetStateCount();
  const TPoint grip = At(label, 2, 2);
  Send(kMouseMove, grip);
  Send(kMouseDown, grip, kButtonLeft);
  Send(kMouseUp, grip, kButtonLeft);
  EXPECT_EQ(undo->GetStateCount(), states) << "a label drag of 0 ms commits nothing";
  EXPECT_TRUE(timeline->DraggedLabels.empty());

  Slides()->SetCurrentIndex(1, true);
  Slides()->GetItem(2)->SetSelected(true);
  Send(kMouseMove, grip);
  Send(kMouseDown, grip, kButtonLeft);
  EXPECT_EQ(timeline->DraggedLabels.size(), 2u) << "a selected label drags the selected group";
  Send(kMouseMove, TPoint{grip.X + 25, grip.Y}, 0, ssLeft);
  Send(kMouseMove, TPoint{grip.X + 50, grip.Y}, 0, ssLeft);
  EXPECT_EQ(Bounds(Item(1)->Label).Left, 350);
  Send(kMouseUp, TPoint{grip.X + 50, grip.Y}, kButtonLeft);
  EXPECT_EQ(Slides()->GetItem(1)->GetStartTime(), 3500);
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 5500);
  EXPECT_EQ(Durations(), "3500 2000 3500 5000");
  EXPECT_EQ(Slides()->GetCurrentIndex(), 1) << "the current slide stays current";
  EXPECT_EQ(Selection(), "0110");
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  EXPECT_EQ(Bounds(Item(1)->Label).Left, 350) << "labels are placed from the new times";
}

}  // namespace
}  // namespace slm
