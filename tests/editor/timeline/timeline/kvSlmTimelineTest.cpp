// The time arithmetic of the timeline's slide items on a real project with the undo store the main
// window installs: each finished drag writes the slide times the user sees and is one undo state
// that brings the saved project back byte for byte.
#include "editor/timeline/timeline/kvSlmTimeline.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

using namespace slideitems;

// A slide's start is the sum of the durations before it, so moving a start means rewriting the
// duration of the slide in front, and that is what these tests pin down. The fixture opens a
// project with given durations and installs an undo store on it; the tests then call the drag and
// transition functions directly with pixel positions, without any window. Results are read back as
// durations, start times and the complete saved text. Changing slides by a drag and recording the
// undo state are separate calls, while a transition edit does both at once.
class SlideItemTimes : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetProgram(); }
  TSlmUndo* Open(const std::vector<int32_t>& durations) {
    // Adopt takes over the reference the helper returns, and assigning it lets go of the project
    // from an earlier Open.
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(durations));
    return InstallSlmUndo(project.Get());
  }
  TSlides* Slides() { return project->GetSlides(); }
  std::vector<int32_t> Durations() {
    std::vector<int32_t> list;
    for (int32_t i = 0; i < Slides()->GetCount(); ++i) list.push_back(Slides()->GetItem(i)->GetDuration());
    return list;
  }
  // Comparing the whole saved text also catches changes to anything besides the durations.
  std::string Text() { return test::SavedProjectText(project.Get()); }

  TRef<TSlmProject> project;
};

// Turns the list into one string, so a failed comparison prints the durations in a readable form.
std::string Joined(const std::vector<int32_t>& values) {
  std::string text;
  for (int32_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

// Slides of 3, 2, 4 and 5 s start at 0, 3000, 5000 and 9000 and end at 14000; at 0.1 px/ms an
// item's left is start / 10 and its width duration / 10 + 1.
TEST_F(SlideItemTimes, FinishedDragsWriteTheTimesTheItemsShow) {
  struct Case {
    const char* name;
    // Left and width are the item's pixels when the drag ends; the width includes the one extra
    // pixel.
    int32_t index, mode, left, width;
    double scale;
    bool changed;
    std::vector<int32_t> durations;
  };
  // The new start is left / scale: 600 / 0.1 = 6000, so slide 2, which starts at 3000, becomes
  // 3000 long. A body drag keeps the slide's own duration and shifts all later slides; a left edge
  // drag keeps its end, so 7000 leaves 2000 up to 9000. No slide drops below 1 ms: a left edge at
  // 200 is held at 3001, giving 1 and 9000 - 3001 = 5999. The last right edge gives (201 - 1) /
  // 0.1 = 2000.
  const Case cases[] = {
      {"slide 3's body 1000 ms right lengthens slide 2", 2, kTrackDragMove, 600, 401, 0.1, true, {3000, 3000, 4000, 5000}},
      {"slide 3's body 1000 ms left shortens slide 2", 2, kTrackDragMove, 400, 401, 0.1, true, {3000, 1000, 4000, 5000}},
      {"a body moved onto the previous start leaves it 1 ms", 2, kTrackDragMove, 250, 401, 0.1, true, {3000, 1, 4000, 5000}},
      {"the first slide's body does not move", 0, kTrackDragMove, 100, 301, 0.1, false, {3000, 2000, 4000, 5000}},
      {"a body at its own place changes nothing", 1, kTrackDragMove, 300, 201, 0.1, false, {3000, 2000, 4000, 5000}},
      {"a left edge moves the start and keeps the end", 2, kTrackDragLeft, 700, 201, 0.1, true, {3000, 4000, 2000, 5000}},
      {"a left edge at or before the previous start gives it 1 ms", 2, kTrackDragLeft, 200, 701, 0.1, true,
       {3000, 1, 5999, 5000}},
      {"a left edge past the slide's end leaves it 1 ms", 2, kTrackDragLeft, 1000, 1, 0.1, true, {3000, 5999, 1, 5000}},
      {"the last slide's left edge keeps its end", 3, kTrackDragLeft, 1000, 401, 0.1, true, {3000, 2000, 5000, 4000}},
      {"the last slide's right edge sets its duration", 3, kTrackDragRight, 900, 201, 0.1, true, {3000, 2000, 4000, 2000}},
      {"the last slide's right edge at its left end leaves 1 ms", 3, kTrackDragRight, 900, 1, 0.1, true,
       {3000, 2000, 4000, 1}},
      {"another slide's right edge is refused", 1, kTrackDragRight, 300, 301, 0.1, false, {3000, 2000, 4000, 5000}},
      {"no drag mode is refused", 2, kTrackDragNone, 600, 401, 0.1, false, {3000, 2000, 4000, 5000}},
      {"scale 0 is refused", 2, kTrackDragMove, 0, 1, 0.0, false, {3000, 2000, 4000, 5000}},
      {"an index past the slides is refused", 4, kTrackDragMove, 600, 1, 0.1, false, {3000, 2000, 4000, 5000}},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh project, because an accepted drag changes the durations the next
    // case counts on.
    Open({3000, 2000, 4000, 5000});
    // The result tells whether anything changed. Rows with false repeat the opening durations, so
    // a refused drag must leave them all alone.
    EXPECT_EQ(ApplyItemDrag(Slides(), c.index, c.mode, c.left, c.width, c.scale), c.changed) << c.name;
    EXPECT_EQ(Joined(Durations()), Joined(c.durations)) << c.name;
  }
}

TEST_F(SlideItemTimes, ADragIsOneUndoStateThatRestoresTheProjectByteForByte) {
  TSlmUndo* undo = Open({3000, 2000, 4000, 5000});
  const std::string before = Text();
  // Counted beforehand, since only the difference matters and not how many states a new store
  // holds.
  const int32_t states = undo->GetStateCount();
  ASSERT_TRUE(ApplyItemDrag(Slides(), 2, kTrackDragMove, 600, 401, 0.1));
  // The drag itself only alters the slides; this call turns the alteration into an undo state.
  CommitUndoState(project.Get());
  const std::string after = Text();
  EXPECT_NE(after, before);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  // 3000 for the first slide plus the lengthened 3000 of the second.
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 6000);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), before);
  // The slide is fetched again after the undo rather than through a pointer kept from before.
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 5000);
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(Text(), after);
}

TEST(SlideItemTransition, AHandleStopsAtZeroAndAtTheSlidesDuration) {
  struct Case {
    const char* name;
    int32_t mouseX, grabOffset, barLeft;
    double scale;
    int32_t expected;
  };
  // A 3000 ms slide at 0.1 px/ms; the bar starts at 0.
  const Case cases[] = {
      {"inside the slide", 150, 0, 0, 0.1, 1500},
      {"the grab offset counts", 150, -2, 0, 0.1, 1480},
      {"past the start", -40, 0, 0, 0.1, 0},
      {"exactly at the start", 0, 0, 0, 0.1, 0},
      {"past the end", 400, 0, 0, 0.1, 3000},
      {"the bar's left counts", 250, 0, 100, 0.1, 1500},
      {"no usable scale keeps what is shown", 150, 0, 0, 0.0001, 777},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TransitionAt(c.mouseX, c.grabOffset, c.barLeft, c.scale, 3000.0, 777), c.expected) << c.name;
}

TEST(SlideItemTransition, TheHintShowsSecondsAndThreeDigitsOfMilliseconds) {
  struct Case {
    int32_t ms;
    const char16_t* text;
  };
  // Seconds are not split into minutes, as 61005 shows, and the remainder is padded with zeros:
  // 1050 has 50 ms left and reads 1.050.
  const Case cases[] = {{1050, u"1.050"}, {0, u"0.000"}, {999, u"0.999"}, {61005, u"61.005"}, {2000, u"2.000"}};
  for (const Case& c : cases) EXPECT_EQ(WideToUTF8(TransitionHintText(c.ms)), WideToUTF8(c.text)) << c.ms;
}

TEST_F(SlideItemTimes, ATransitionEditIsOneUndoStateAndAnUnchangedOneCommitsNothing) {
  TSlmUndo* undo = Open({3000, 2000, 4000});
  const std::string before = Text();
  const int32_t states = undo->GetStateCount();
  const int32_t old = Slides()->GetItem(1)->GetTransitionDuration();
  // Passing the present value must return false and leave the undo history alone, so a handle put
  // back where it was costs the user no undo step.
  EXPECT_FALSE(CommitTransition(project.Get(), 1, old));
  EXPECT_EQ(undo->GetStateCount(), states) << "an unchanged duration commits nothing";
  ASSERT_TRUE(CommitTransition(project.Get(), 1, 1050));
  EXPECT_EQ(Slides()->GetItem(1)->GetTransitionDuration(), 1050);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  const std::string after = Text();
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(Slides()->GetItem(1)->GetTransitionDuration(), old);
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(Text(), after);
  // Three slides were opened, so index 7 is out of range and is refused with false.
  EXPECT_FALSE(CommitTransition(project.Get(), 7, 500)) << "no slide there";
}

TEST_F(SlideItemTimes, ALabelDragMovesTheGroupAndKeepsTheCurrentSlideAndTheSelection) {
  Open({3000, 2000, 4000, 5000});
  Slides()->SetCurrentIndex(2, true);
  Slides()->GetItem(1)->SetSelected(true);
  TSlide* second = Slides()->GetItem(1);
  TSlide* third = Slides()->GetItem(2);
  EXPECT_FALSE(MoveSlidesBy(Slides(), {second, third}, {3000, 5000}, 0)) << "0 ms changes nothing";
  EXPECT_EQ(Joined(Durations()), "3000 2000 4000 5000");
  // The starts are those from before the drag, and 500 is added to each. The first slide grows to
  // 3500, the second keeps 2000 because its neighbour moves along, and the third shrinks to 3500
  // because its end stays at 9000. The fourth slide is untouched.
  ASSERT_TRUE(MoveSlidesBy(Slides(), {second, third}, {3000, 5000}, 500));
  EXPECT_EQ(second->GetStartTime(), 3500);
  EXPECT_EQ(third->GetStartTime(), 5500);
  EXPECT_EQ(Joined(Durations()), "3500 2000 3500 5000");
  EXPECT_EQ(Slides()->GetCurrentIndex(), third->GetIndex());
  EXPECT_TRUE(second->IsSelected());
  // Only the second slide was selected by hand; the third became selected by being made current.
  EXPECT_TRUE(third->IsSelected());
  EXPECT_FALSE(Slides()->GetItem(0)->IsSelected());
  EXPECT_FALSE(Slides()->GetItem(3)->IsSelected());
}

}  // namespace
}  // namespace slm
