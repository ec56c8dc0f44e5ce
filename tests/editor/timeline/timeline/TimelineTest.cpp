// The timeline control in a frame tree of its own over a real project with the undo store the main
// window installs: items following the slides, the play cursor and how the view follows it, the
// scale's range, keys that go to slides and time points tapped in at the cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/sound/kvGraphPointList.h"
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/timeline/kvScrollBoxTimeLine.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using namespace platform;

// Drives the timeline through its frame tree with synthetic mouse, wheel and key input, or through
// the shared event record, and then reads the result from control bounds, the slides and the
// number of undo states. Nothing plays here: the record's callbacks read and flip the fixture's
// flag, which stands for the preview. Open has to come first, as it makes the project, its undo
// store and the timeline in that order. Tests that call it in a loop free the timeline and clear
// the pointer themselves, because Open overwrites it. Positions follow from time times scale, so
// 3000 ms at 0.1 px/ms is x 300.
class TimelineTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    test::ResetProgram();
    tree = std::make_unique<test::TStandaloneTree>(1000, 300);
    events = MakeRef<TSlidePanelEvents>();
    // The lambdas capture the fixture, so a test can set the flag directly and the timeline sees
    // it at its next question, with no engine behind it.
    events->OnIsPlaying = [this](TSlidePanelEvents::TSender) { return playing; };
    events->OnTogglePlay = [this](TSlidePanelEvents::TSender) { playing = !playing; };
  }
  void TearDown() override {
    // Several tests free the timeline themselves and leave null here. It goes before the tree that
    // holds its parent frame and before the project it shows.
    if (timeline) timeline->Free();
    timeline = nullptr;
    tree.reset();
    FreeDeferredControls();
    SetActiveProject(nullptr);
    project = nullptr;
    // A global that outlives the fixture; an assertion that ended a test inside a commit would
    // otherwise leave it raised for the next test.
    TimePointCommitDepth = 0;
    ControlsTest::TearDown();
  }
  // Slides of 3, 2, 4 and 5 s (starts 0, 3000, 5000, 9000) at 0.1 px/ms.
  TSlmUndo* Open(const std::vector<int32_t>& durations = {3000, 2000, 4000, 5000}) {
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(durations));
    // The undo store is installed before the project becomes active and before the timeline
    // exists, so both meet a project that can already record states.
    TSlmUndo* undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    timeline = New<TSlmTimeline>(tree->Root->CreateChildFrame(), events.Get());
    timeline->SetBounds(TRect{0, 0, 1000, 300});
    // At this scale ten milliseconds make one pixel. An item is one pixel wider than its duration
    // gives: 3000 ms spans x 0 to 301 and shares pixel 300 with the next item.
    timeline->SetScale(0.1);
    return undo;
  }
  TSlides* Slides() { return project->GetSlides(); }
  // One digit a slide in order, so "1010" means that the slides at index 0 and 2 are selected. The
  // length of the text also gives away the number of slides.
  std::string Selection() {
    std::string text;
    for (int32_t i = 0; i < Slides()->GetCount(); ++i) text += Slides()->GetItem(i)->IsSelected() ? '1' : '0';
    return text;
  }
  // Returns what the tree says about the key having been taken. Escape is sent as a character
  // record with code 27 rather than as a key down, so those calls pass the kind themselves.
  bool Key(uint16_t key, uint8_t modifiers = 0, uint8_t kind = kKeyRecordDown) {
    return test::SendKey(tree->Root, kind, key, modifiers);
  }
  // Three sound tracks of two clips each, at 0 to 4 s and 5 to 9 s, committed as one state.
  TWaveTrackList* SeedSoundTracks() {
    // The GUIDs spell out their place: "{t0c1}" is the second clip of the first track. The
    // durations stand in the records, so the sound file need not exist. At 0.1 px/ms the clips
    // start at x 0 and 500 with a gap of 100 pixels between them.
    TWaveTrackList* sound = timeline->SoundTracks.Get();
    for (int32_t t = 0; t < 3; ++t) {
      TTrackFileList* track = sound->Model()->AddTrack();
      for (int32_t c = 0; c < 2; ++c) {
        TTrackFile& record = track->Items[size_t(track->AddItem())];
        record.Guid = u"{t" + std::u16string(1, char16_t(u'0' + t)) + u"c" + std::u16string(1, char16_t(u'0' + c)) + u"}";
        record.FileName = u"/music/missing.wav";
        record.Start = c * 5000;
        record.Duration = 4000;
        record.Volume = 100;
      }
    }
    sound->Commit(sound);
    return sound;
  }
  // One character a track, 'm' for muted, so "-m-" is three tracks with the middle one muted. A
  // removed track shortens the text.
  std::string Muted() {
    std::string text;
    TWaveTrackList* sound = timeline->SoundTracks.Get();
    for (int32_t t = 0; t < sound->TrackCount(); ++t) text += sound->IsTrackMuted(t) ? 'm' : '-';
    return text;
  }
  // The point lies over the clip panel, away from the bars and the ruler. Negative steps turn the
  // wheel down, which scrolls right, zooms out with Ctrl and lowers the slide track with Ctrl and
  // Shift.
  void Wheel(int32_t steps, uint8_t modifiers) {
    TPoint at;
    timeline->ClipPanel->ClientToScreen(100, 40, at);
    tree->Frame->MouseInput(modifiers, at.X, at.Y, steps, kMouseWheel);
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TRef<TSlidePanelEvents> events;
  bool playing = false;
  TRef<TSlmProject> project;
  TSlmTimeline* timeline = nullptr;
};

// Changes the slides behind the timeline's back and commits, then compares each item with its
// slide. The counts 6, 3 and 0 cover growing, shrinking and emptying a list of four.
TEST_F(TimelineTest, ItemsFollowAChangedSlideCountAndShowEachSlidesTimes) {
  struct Case {
    const char* name;
    int32_t count;
  };
  const Case cases[] = {{"two slides appended", 6}, {"three slides removed from the end", 3}, {"none left", 0}};
  for (const Case& c : cases) {
    Open();
    while (Slides()->GetCount() < c.count) Slides()->AddSlide()->SetDuration(1500);
    while (Slides()->GetCount() > c.count) TRef<TSlide>::Adopt(Slides()->Remove(Slides()->GetCount() - 1));
    // Selecting the slide at index 1 makes the selected flag differ between items, so a flag
    // copied from the wrong slide would show. The empty case has no such slide.
    if (c.count > 1) Slides()->GetItem(1)->SetSelected(true);
    // The commit is what tells the timeline about the changes; the item count is compared straight
    // after it, with no messages pumped in between.
    slideitems::CommitUndoState(project.Get());
    ASSERT_EQ(timeline->SlideTrack->ItemCount(), c.count) << c.name;
    for (int32_t j = 0; j < c.count; ++j) {
      TSlide* slide = Slides()->GetItem(j);
      TSlideItem* item = timeline->GetSlideItem(j);
      EXPECT_EQ(item->Start, slide->GetStartTime()) << c.name << ", item " << j;
      EXPECT_EQ(item->Duration, slide->GetDuration()) << c.name << ", item " << j;
      EXPECT_EQ(item->TransitionDuration, Slides()->GetTransitionDuration(j, true)) << c.name << ", item " << j;
      EXPECT_EQ(item->Selected, slide->IsSelected()) << c.name << ", item " << j;
    }
    // The next Open assigns a new timeline to the same pointer, so the old one has to be freed in
    // the loop. Null keeps TearDown from freeing the last one again.
    timeline->Free();
    timeline = nullptr;
  }
}

TEST_F(TimelineTest, KeysGivenToTheNewTimelineGoDownToItsSlideTrack) {
  Open();
  // Focus forms a chain from the timeline through the panel and the content to the slide track. A
  // break at one link would stop keys there, although no one has clicked anything yet.
  EXPECT_EQ(timeline->FocusedChild(), timeline->ClipPanel);
  EXPECT_EQ(timeline->ClipPanel->FocusedChild(), timeline->Content);
  EXPECT_EQ(timeline->Content->FocusedChild(), timeline->SlideTrack);
  auto recorder = MakeRef<test::TEventRecorder>();
  timeline->SlideTrack->Events()->AddHandler(kCtlKey, recorder.Get());
  timeline->SetFocus();
  Key(VK_UP);
  EXPECT_EQ(recorder->Codes.size(), 1u) << "the slide track saw the key";
}

// Painting an item asks for its thumbnail, so the indices passed to the callback tell which items
// were painted.
TEST_F(TimelineTest, AReadyThumbnailRepaintsItsSlideItemOnly) {
  Open();  // item 0 at x 0 to 301, item 2 at 500 to 901
  std::vector<int32_t> asked;
  timeline->OnGetThumbnail = [&](int32_t index) -> TImage* {
    asked.push_back(index);
    // No picture is needed: the question itself is the evidence.
    return nullptr;
  };
  // The first build uses up the invalid area left by creating the timeline. Without it and the
  // clear after it, slide 0 would turn up in the list for that reason alone.
  tree->Frame->BuildInvalidRegion();
  asked.clear();
  timeline->InvalidateSlideItem(2);
  // With four slides -1 and 4 lie just outside the range 0 to 3 and must be ignored, as a
  // thumbnail can become ready for a slide that is no longer there.
  timeline->InvalidateSlideItem(-1);
  timeline->InvalidateSlideItem(4);
  tree->Frame->BuildInvalidRegion();
  EXPECT_NE(std::find(asked.begin(), asked.end(), 2), asked.end()) << "slide 2 painted again";
  // Items 1 and 3 share an edge pixel with item 2, at x 500 and 900, and may be painted along with
  // it. Slide 0 ends at 301 and has no such excuse.
  EXPECT_EQ(std::find(asked.begin(), asked.end(), 0), asked.end()) << "slide 0 left alone";
}

// A time point adds no slide: it brings the start of the following slide forward to the cursor. At
// 4000, between the starts 3000 and 5000, the slide at index 2 moves from 5000 to 4000 and the
// count stays four. That is why nothing happens on an existing start or after the last one, where
// no later slide is left to move.
TEST_F(TimelineTest, InsertAddsATimePointAtTheCursorOnlyWhereNoSlideStartsAndNotPastTheLastStart) {
  struct Case {
    const char* name;
    int32_t cursor;
    bool added;
    std::string selection;
  };
  const Case cases[] = {
      // The project keeps its current slide (the first) selected too.
      {"inside slide 2", 4000, true, "1010"},
      {"at slide 2's start", 3000, false, "0000"},
      {"at the first start", 0, false, "0000"},
      {"after the last start", 9500, false, "0000"},
      {"at the last start", 9000, false, "0000"},
  };
  for (const Case& c : cases) {
    TSlmUndo* undo = Open();
    // Starts from "0000", so the digits compared later come from the insertion alone and a refused
    // one has to leave them all at zero.
    Slides()->SetAllSelected(false);
    timeline->SetFocus();
    // The whole project as text catches a stray change anywhere in it, both after a refusal and
    // after the undo of a successful insertion.
    const std::string before = test::SavedProjectText(project.Get());
    const int32_t states = undo->GetStateCount();
    // -1 cannot be a depth, so it tells "no commit was announced" from a commit that ran at depth
    // 0.
    int32_t depthAtCommit = -1;
    auto watcher = MakeRef<test::TEventRecorder>();
    watcher->OnEvent = [&](TObject*, int32_t code, void*) {
      if (code == kProjectModified) depthAtCommit = TimePointCommitDepth;
    };
    // The handler is attached for this one key press and removed before the undo, whose own
    // announcement would otherwise overwrite the recorded depth.
    ProjectEvents()->AddHandler(kProjectModified, watcher.Get());
    timeline->SetCursorTime(c.cursor, false);
    // The key counts as taken even where no time point can be added, so a refused Insert does not
    // travel on to another control.
    EXPECT_TRUE(Key(VK_INSERT)) << c.name;
    ProjectEvents()->RemoveHandler(kProjectModified, watcher.Get());
    EXPECT_EQ(undo->GetStateCount(), states + (c.added ? 1 : 0)) << c.name;
    EXPECT_EQ(Selection(), c.selection) << c.name;
    // Raised during the commit and back at 0 afterwards, in the refused cases too; a depth that
    // stayed up would make later commits look like time points.
    EXPECT_EQ(TimePointCommitDepth, 0) << c.name;
    if (c.added) {
      EXPECT_EQ(depthAtCommit, 1) << c.name << ": the commit runs with the depth raised";
      EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 4000) << c.name;
      // Still four items, as one start moved and no slide was inserted.
      EXPECT_EQ(timeline->SlideTrack->ItemCount(), 4) << c.name;
      ASSERT_TRUE(undo->Undo()) << c.name;
    } else {
      EXPECT_EQ(depthAtCommit, -1) << c.name << ": nothing was committed";
    }
    // Reached by two roads: the added case has been undone by now, the others must not have
    // written anything.
    EXPECT_EQ(test::SavedProjectText(project.Get()), before) << c.name;
    timeline->Free();
    timeline = nullptr;
  }
}

// Goes through the event record instead of the keyboard, with a null sender. At 1000 the slide at
// index 1 comes forward from 3000 to 1000.
TEST_F(TimelineTest, TheToolbarsAddTimePointReachesTheTimelineThroughTheRecord) {
  TSlmUndo* undo = Open();
  const int32_t states = undo->GetStateCount();
  timeline->SetCursorTime(1000, false);
  events->OnAddTimePoint(nullptr);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  EXPECT_EQ(Slides()->GetItem(1)->GetStartTime(), 1000);
  timeline->Free();
  timeline = nullptr;
  // The callback refers to the timeline, so it has to be empty once the timeline is freed; the
  // record lives on and a toolbar could call it.
  EXPECT_FALSE(events->OnAddTimePoint) << "a freed timeline leaves the record";
}

// The steps build on each other, so their order matters. End and Left leave the anchor at 3.
// Shift+Home then selects 0 to 3, and Shift+Right moves the current slide to 1 while the anchor
// stays, giving 1 to 3, "01110". A plain Home sets a new anchor at 0, from which Shift+End reaches
// all five.
TEST_F(TimelineTest, HomeEndAndArrowsGoToSlidesAndShiftSelectsFromTheAnchor) {
  Open({3000, 2000, 4000, 5000, 1000});
  timeline->SetFocus();
  struct Step {
    const char* name;
    uint16_t key;
    uint8_t modifiers;
    int32_t current;
    std::string selection;
  };
  const Step steps[] = {
      {"End", VK_END, 0, 4, "00001"},
      {"Left", VK_LEFT, 0, 3, "00010"},
      {"Shift+Home from the anchor", VK_HOME, ssShift, 0, "11110"},
      {"Shift+Right keeps the anchor", VK_RIGHT, ssShift, 1, "01110"},
      {"Home alone", VK_HOME, 0, 0, "10000"},
      {"Shift+End from the new anchor", VK_END, ssShift, 4, "11111"},
      {"Home again", VK_HOME, 0, 0, "10000"},
      {"Left at the first slide stays", VK_LEFT, 0, 0, "10000"},
      {"Ctrl+Shift+Home is no range", VK_HOME, ssCtrl | ssShift, 0, "10000"},
  };
  // Both the current index and the selection are compared, as a range shows which slides are
  // selected but not at which end the current one stands.
  for (const Step& s : steps) {
    EXPECT_TRUE(Key(s.key, s.modifiers)) << s.name;
    EXPECT_EQ(Slides()->GetCurrentIndex(), s.current) << s.name;
    EXPECT_EQ(Selection(), s.selection) << s.name;
  }
  EXPECT_TRUE(Key('A', ssCtrl));
  EXPECT_EQ(Selection(), "11111") << "Ctrl+A";
  EXPECT_TRUE(Key(VK_UP));
  // Up is taken without moving the current slide, so the full selection made by Ctrl+A has to
  // survive it.
  EXPECT_EQ(Selection(), "11111") << "Up is swallowed";
}

// Two slides of 20 s are 2000 pixels wide, more than the 1000 pixels of the timeline. Such an item
// cannot be shown whole, so its left edge wins, while a short one is scrolled just far enough to
// show its right edge.
TEST_F(TimelineTest, GoingToASlideScrollsItsLeftEdgeIntoView) {
  Open({3000, 20000, 4000, 20000, 1000});  // items at 0, 300, 2300, 2700 and 4700
  timeline->SetFocus();
  const int32_t viewport = timeline->ClipPanel->Width();
  Key(VK_END);
  // The slides last 48000 ms, which makes 4800 pixels plus the one shared edge pixel, and the
  // largest offset is that width less the view's.
  EXPECT_EQ(timeline->HorzOffset(), 4801 - viewport) << "the last item's right edge at the view's";
  Key(VK_LEFT);
  EXPECT_EQ(timeline->HorzOffset(), 2700) << "the long item's left edge at the view's";
  Key(VK_HOME);
  EXPECT_EQ(timeline->HorzOffset(), 0);
}

// Asks for values under, over and within the range: 0.001 and 0 are lifted to 0.003, 100 is cut to
// 44.1 and 0.5 is kept. Zero matters most, as times are found by dividing pixels by the scale.
TEST_F(TimelineTest, TheScaleStaysWithinItsRangeAndCtrlWheelStopsAtTheMinimum) {
  Open();
  struct Case {
    double asked, kept;
  };
  const Case cases[] = {{0.001, 0.003}, {0.0, 0.003}, {100.0, 44.1}, {0.5, 0.5}};
  for (const Case& c : cases) {
    timeline->SetScale(c.asked);
    EXPECT_DOUBLE_EQ(timeline->Scale, c.kept) << c.asked;
  }
  timeline->SetScale(0.01);
  // Ten notches outward from 0.01 are more than the range allows, so the last ones arrive with the
  // scale already at its minimum.
  for (int32_t notch = 0; notch < 10; ++notch) Wheel(-1, ssCtrl);
  EXPECT_DOUBLE_EQ(timeline->Scale, 0.003) << "outward steps end at the minimum";
  // False reports that the scale did not change, which a caller can tell from a zoom that took
  // effect.
  EXPECT_FALSE(timeline->ZoomAt(100, -0.025)) << "and change nothing there";
  EXPECT_DOUBLE_EQ(timeline->Scale, 0.003);
}

// Positions the project rather than the timeline, so the cursor has to move by way of the
// project's announcement. 4321 ms at 0.1 px/ms is 432.1 and lands on x 432; at 0.2 it is 864.2 and
// lands on 864.
TEST_F(TimelineTest, TheCursorSitsAtItsTimeAndFollowsTheProjectsPosition) {
  Open();
  Slides()->SetTimePosition(4321, false);
  ASSERT_NE(timeline->Cursor, nullptr);
  EXPECT_EQ(timeline->CursorTime, 4321);
  EXPECT_EQ(timeline->IdleCursorTime, 4321);
  TRect r = test::BoundsOf(timeline->Cursor);
  EXPECT_EQ(r.Left, 432);
  EXPECT_EQ(r.Right - r.Left, 1);
  EXPECT_EQ(r.Top, 1);
  EXPECT_EQ(r.Bottom - r.Top, timeline->Height());
  timeline->SetScale(0.2);
  EXPECT_EQ(test::BoundsOf(timeline->Cursor).Left, 864) << "a new scale re-places it";
  // While the preview plays, the cursor goes on to 5000 but the idle time keeps 4321, the last
  // position set while nothing was playing.
  playing = true;
  Slides()->SetTimePosition(5000, true);
  EXPECT_EQ(timeline->CursorTime, 5000);
  EXPECT_EQ(timeline->IdleCursorTime, 4321) << "a playing preview leaves the idle time";
}

// Pixels become times here: a press at x 250 is 2500 ms, and a drag to 300 is 3000 ms. The preview
// is paused for as long as the button is down and resumes on release if it was playing before.
TEST_F(TimelineTest, PressingAndDraggingInTheRulerMovesTheCursorAndPausesThePlayingPreviewMeanwhile) {
  Open();
  int32_t menus = 0;
  events->OnSlideMenu = [&](TSlidePanelEvents::TSender, int32_t, int32_t) { ++menus; };
  auto send = [&](uint8_t kind, int32_t x, int32_t button, uint8_t shift = 0) {
    // The ruler's own coordinates are turned into screen ones for each event, and y 6 keeps the
    // pointer inside the ruler's strip.
    TPoint at;
    timeline->Ruler->ClientToScreen(x, 6, at);
    tree->Frame->MouseInput(shift, at.X, at.Y, button, kind);
  };
  struct Case {
    const char* name;
    bool playing;
    int32_t button;
    uint8_t held;
    int32_t menus;
  };
  const Case cases[] = {
      {"left, playing", true, kButtonLeft, ssLeft, 0},
      {"left, paused", false, kButtonLeft, ssLeft, 0},
      {"right, paused", false, kButtonRight, ssRight, 1},
  };
  for (const Case& c : cases) {
    menus = 0;
    playing = c.playing;
    // The pointer comes over the ruler before the button goes down, as it does with a real mouse.
    send(kMouseMove, 250, 0);
    send(kMouseDown, 250, c.button, c.held);
    EXPECT_EQ(Slides()->GetTimePosition(), 2500) << c.name;
    EXPECT_TRUE(Slides()->GetFollow()) << c.name << ": the user drives the position";
    EXPECT_EQ(test::BoundsOf(timeline->Cursor).Left, 250) << c.name;
    EXPECT_FALSE(playing) << c.name << ": paused while the ruler is held";
    send(kMouseMove, 300, 0, c.held);
    EXPECT_EQ(timeline->CursorTime, 3000) << c.name;
    send(kMouseUp, 300, c.button);
    // The flag has to return to what it was before the press: true for the case that was playing,
    // false for the paused ones. A release that toggled without looking would start a paused
    // preview.
    EXPECT_EQ(playing, c.playing && c.button == kButtonLeft) << c.name << ": a left release resumes";
    EXPECT_EQ(menus, c.menus) << c.name;
    EXPECT_EQ(timeline->ScrollMode, kScrollNone) << c.name;
    send(kMouseMove, 400, 0);
    // At x 400 a drag would give 4000 ms; the cursor staying at 3000 shows that the release ended
    // it.
    EXPECT_EQ(timeline->CursorTime, 3000) << c.name << ": a move without the button leaves it";
  }
}

// In page mode the offset is a whole number of view widths. With a width of W, a cursor at 2W + 5
// gives the offset 2W, and one at 2W - 1 seen from 2W goes back to W, not by a single pixel.
// Centre mode puts the cursor half a width from the left edge.
TEST_F(TimelineTest, TheViewFollowsTheCursorAsTheFollowModeSays) {
  Open({3000, 2000, 4000, 50000});  // 5901 pixels wide at 0.1 px/ms
  const int32_t width = timeline->ClipPanel->Width();
  ASSERT_GT(width, 100);
  struct Case {
    const char* name;
    int32_t mode, offset, cursorX, expected;
  };
  const Case cases[] = {
      {"page: one pixel past the right edge turns one page", kFollowPage, 0, width, width},
      {"page: the last pixel in view stays", kFollowPage, 0, width - 1, 0},
      {"page: two pages on", kFollowPage, 0, 2 * width + 5, 2 * width},
      {"page: left of the view turns back a whole page", kFollowPage, 2 * width, 2 * width - 1, width},
      {"centre", kFollowCentre, 0, 2000, 2000 - width / 2},
      {"none stays", kFollowNone, 300, 5000, 300},
  };
  for (const Case& c : cases) {
    timeline->FollowMode = c.mode;
    timeline->ScrollToX(c.offset);
    // Makes sure that the starting offset was not cut at the end of the content, as the expected
    // value would then mean something else.
    ASSERT_EQ(timeline->HorzOffset(), c.offset) << c.name;
    // The cases are given in pixels; times ten makes them milliseconds at 0.1 px/ms.
    timeline->SetCursorTime(c.cursorX * 10, true);
    EXPECT_EQ(timeline->HorzOffset(), c.expected) << c.name;
  }
  timeline->FollowMode = kFollowPage;
  timeline->ScrollToX(0);
  // The same cursor position turned a page in the first case. Here the follow argument is false,
  // so the cursor moves and the view does not.
  timeline->SetCursorTime(width * 10, false);
  EXPECT_EQ(timeline->HorzOffset(), 0) << "without follow the view stays";
}

// The preview can just be toggled, so the timeline has to remember that the pause was its own. A
// second zoom step that toggled again would start the show in the middle of the zoom.
TEST_F(TimelineTest, ZoomingWhileThePreviewPlaysPausesItUntilTheZoomsEnd) {
  Open();
  playing = true;
  ASSERT_TRUE(timeline->ZoomAt(100, 0.025));
  EXPECT_FALSE(playing) << "paused by the zoom";
  EXPECT_TRUE(timeline->ZoomPaused);
  // The tick is what notices the end of the zoom, so a request for it has to stand while the pause
  // lasts.
  EXPECT_GT(timeline->TimerRequests, 0);
  ASSERT_TRUE(timeline->ZoomAt(100, 0.025));
  EXPECT_FALSE(playing) << "a second step does not resume";
  // Moving the stored time of the last zoom back by 501 ms saves a real wait and goes just past
  // the half second.
  timeline->ZoomTime -= 501;  // the clock half a second on
  timeline->RefreshTick();
  EXPECT_TRUE(playing) << "resumed";
  EXPECT_FALSE(timeline->ZoomPaused);
  // The request is given back with the resume; one left over would keep the tick running with
  // nothing to do.
  EXPECT_EQ(timeline->TimerRequests, 0);
}

// One notch takes the factor from 1 to 1.07. Forty more steps of a fixed 0.07 would end at 3.87,
// short of the 4.0 expected here, so the steps grow with the factor. Eighty notches down are
// enough to reach the lower end, 0.75.
TEST_F(TimelineTest, CtrlShiftWheelChangesTheSlideTrackHeightWithinItsRange) {
  Open();
  const int32_t height = timeline->SlideTrack->Height();
  // The timeline has a member of its own called Scale, the pixels per millisecond, which hides the
  // inherited method. The qualified name reaches the method that fits a length to the screen.
  EXPECT_EQ(height, timeline->TFrameControl::Scale(90));
  Wheel(1, ssCtrl | ssShift);
  EXPECT_FLOAT_EQ(timeline->SlideHeightFactor, 1.07f);
  EXPECT_EQ(timeline->SlideTrack->Height(), timeline->TFrameControl::Scale(1.07f * 90.0));
  for (int32_t notch = 0; notch < 40; ++notch) Wheel(1, ssCtrl | ssShift);
  EXPECT_FLOAT_EQ(timeline->SlideHeightFactor, 4.0f);
  for (int32_t notch = 0; notch < 80; ++notch) Wheel(-1, ssCtrl | ssShift);
  EXPECT_FLOAT_EQ(timeline->SlideHeightFactor, 0.75f);
}

// A vertical bar with nothing to scroll passes the wheel on to the horizontal direction, so a
// notch there still does something. The horizontal bar scrolls sideways even when the content is
// taller than the view.
TEST_F(TimelineTest, TheWheelOverAScrollBarScrollsUpAndDownOnTheVerticalOneWhileThereIsMoreToSee) {
  Open();
  ASSERT_NE(timeline->VertBar, nullptr) << "both bars are always shown";
  ASSERT_NE(timeline->HorzBar, nullptr);
  // The steps differ by direction, 64 across and 32 down before scaling, so a notch that went the
  // wrong way cannot pass by having the same size.
  const int32_t stepX = timeline->TFrameControl::Scale(64), stepY = timeline->TFrameControl::Scale(32);
  struct Case {
    const char* name;
    bool soundTracks;  // three of them make the content taller than the view
    bool vertical;     // over the vertical bar, else the horizontal one
    int32_t x, y;      // the offsets a notch down gives
  };
  const Case cases[] = {
      {"vertical bar over tall content", true, true, 0, stepY},
      {"vertical bar with everything in view", false, true, stepX, 0},
      {"horizontal bar", true, false, stepX, 0},
  };
  for (const Case& c : cases) {
    if (c.soundTracks && timeline->SoundTracks->TrackCount() == 0) SeedSoundTracks();
    if (!c.soundTracks && timeline->SoundTracks->TrackCount() > 0) {
      while (timeline->SoundTracks->TrackCount() > 0) timeline->SoundTracks->Model()->DeleteTrack(0);
      // Deleting tracks changes the model; the commit brings the controls and the height of the
      // content in line with it.
      timeline->SoundTracks->Commit(timeline->SoundTracks.Get());
    }
    // Checks the premise of the case: three sound tracks have to overflow the view and the slide
    // track alone has to fit, or the offsets would prove nothing.
    ASSERT_EQ(timeline->Content->Height() > timeline->ClipPanel->Height(), c.soundTracks) << c.name;
    // Both offsets go back to 0, as the case before has left one of them a step further on.
    timeline->ScrollToX(0);
    timeline->ScrollToY(0);
    TFrameControl* bar = c.vertical ? static_cast<TFrameControl*>(timeline->VertBar) : timeline->HorzBar;
    TPoint at;
    bar->ClientToScreen(bar->Width() / 2, bar->Height() / 2, at);
    tree->Frame->MouseInput(0, at.X, at.Y, -1, kMouseWheel);
    EXPECT_EQ(timeline->HorzOffset(), c.x) << c.name;
    EXPECT_EQ(timeline->VertOffset(), c.y) << c.name;
  }
}

// Dragging and scrolling are separate here: the mouse move places the item and notes how deep the
// pointer is in an edge zone, and each tick then scrolls by that depth. The test calls the tick
// itself, so no clock is involved and the offsets are exact.
TEST_F(TimelineTest, AnItemOrClipDraggedIntoAnEdgeZoneScrollsByItsDepthOnEveryTickUnderTheMouseUntilEscape) {
  TSlmUndo* undo = Open();  // 1401 pixels of content
  TWaveTrackList* sound = SeedSoundTracks();
  const int32_t viewport = timeline->ClipPanel->Width();
  const TRect view = test::BoundsOf(timeline->ClipPanel);
  // The right zone is narrower by what the vertical bar takes of it.
  const int32_t rightZone = std::max(0, timeline->TFrameControl::Scale(30) + view.Right - timeline->Width());
  const int32_t leftZone = timeline->TFrameControl::Scale(30);
  // The largest offset the view can have: the width of the content less the part in view.
  const int32_t limit = timeline->Content->Width() - viewport;
  const int32_t states = undo->GetStateCount();
  auto send = [&](uint8_t kind, TPoint at, int32_t button, uint8_t shift) {
    tree->Frame->MouseInput(shift, at.X, at.Y, button, kind);
  };
  struct Case {
    const char* name;
    bool clip;
  };
  const Case cases[] = {{"slide item 2", false}, {"the first track's second clip", true}};
  for (const Case& c : cases) {
    // The previous case ended near the right end; x positions below assume the view at its start.
    timeline->ScrollToX(0);
    // Both kinds of item start at 5000 ms and so at x 500, which lets one set of expectations
    // serve the slide and the clip.
    TTrackItem* item = c.clip ? sound->GetControl(0)->GetItem(1) : timeline->GetSlideItem(2);
    const int32_t left = test::BoundsOf(item).Left;
    ASSERT_EQ(left, 500) << c.name;
    TPoint press, deep, shallow;
    // Taken 100 pixels from its left edge, the item is grabbed by its body and moves whole instead
    // of being resized.
    item->ClientToScreen(100, item->Height() / 2, press);
    timeline->ClipPanel->ClientToScreen(viewport - rightZone + 10, 0, deep);
    // Keeps the height of the press, so that the drag is purely sideways and a clip stays over its
    // own track.
    deep.Y = press.Y;
    send(kMouseMove, press, 0, 0);
    send(kMouseDown, press, kButtonLeft, 0);
    send(kMouseMove, TPoint{press.X + 5, press.Y}, 0, ssLeft);
    send(kMouseMove, deep, 0, ssLeft);
    const int32_t dragged = test::BoundsOf(item).Left;
    // The item has moved by exactly the distance the pointer went, with the view still at its
    // start.
    ASSERT_EQ(dragged, left + deep.X - press.X) << c.name;
    EXPECT_EQ(timeline->HorzOffset(), 0) << c.name << ": the move itself scrolls nothing";
    EXPECT_EQ(timeline->ScrollMode, kScrollItem) << c.name;
    ASSERT_GT(timeline->TimerRequests, 0) << c.name;

    // Ten pixels deep: ten pixels a tick, the dragged one staying under the mouse.
    for (int32_t tick = 1; tick <= 3; ++tick) {
      timeline->RefreshTick();
      EXPECT_EQ(timeline->HorzOffset(), 10 * tick) << c.name << ", tick " << tick;
      // Bounds count from the start of the content. To look still under the pointer while the view
      // moves ten pixels, the item has to gain the same ten pixels there.
      EXPECT_EQ(test::BoundsOf(item).Left, dragged + 10 * tick) << c.name << ", tick " << tick;
    }
    // The loop runs until the request for ticks is withdrawn. The cap of 200 makes a tick that
    // never ends fail the next checks rather than hang the test.
    for (int32_t tick = 0; tick < 200 && timeline->TimerRequests > 0; ++tick) timeline->RefreshTick();
    EXPECT_EQ(timeline->HorzOffset(), limit) << c.name << ": up to the content's end";
    EXPECT_EQ(test::BoundsOf(item).Left, dragged + limit) << c.name;
    // At the end there is nothing more to scroll, so the timer is let go even though the pointer
    // is still in the zone.
    EXPECT_EQ(timeline->TimerRequests, 0) << c.name << ": the tick stops at the end";

    // Back into the left zone, five pixels deep: the view turns back five pixels a tick.
    timeline->ClipPanel->ClientToScreen(leftZone - 5, 0, shallow);
    shallow.Y = press.Y;
    send(kMouseMove, shallow, 0, ssLeft);
    // A move into the other zone has to ask for the tick again, because the request was given up
    // at the right end.
    ASSERT_GT(timeline->TimerRequests, 0) << c.name;
    timeline->RefreshTick();
    EXPECT_EQ(timeline->HorzOffset(), limit - 5) << c.name;
    // Both sides give the pointer's place in the content: the item's left plus the 100 pixels of
    // the grab, and the offset of the view plus the pointer's x in the panel.
    EXPECT_EQ(test::BoundsOf(item).Left + 100, limit - 5 + leftZone - 5) << c.name << ": under the mouse";

    // Escape gives the drag up: the item goes back and the view stays where it is.
    Key(27, 0, kKeyRecordChar);
    EXPECT_EQ(test::BoundsOf(item).Left, left) << c.name;
    EXPECT_EQ(timeline->ScrollMode, kScrollNone) << c.name;
    // Some ticks after Escape, if one is still asked for, prove that the depth of the old pointer
    // position no longer scrolls.
    for (int32_t tick = 0; tick < 5 && timeline->TimerRequests > 0; ++tick) timeline->RefreshTick();
    EXPECT_EQ(timeline->HorzOffset(), limit - 5) << c.name;
    // The button is still down after Escape, so its release arrives later and has to be recognised
    // as belonging to a drag already given up.
    send(kMouseUp, shallow, kButtonLeft, 0);
    EXPECT_EQ(test::BoundsOf(item).Left, left) << c.name << ": the release after Escape writes nothing";
    EXPECT_EQ(undo->GetStateCount(), states) << c.name;
  }
  // The controls could be back in place over a changed record, so the clip's start is read from
  // the model too.
  EXPECT_EQ(sound->GetTrack(0)->Items[1].Start, 5000);
}

// The number is a label apart from its item, with its own drag list, and must keep the same
// bargain with the edge zone. It is grabbed two pixels from its left.
TEST_F(TimelineTest, ASlideNumberDraggedIntoTheEdgeZoneScrollsUnderThePointerAndEscapeMovesNothing) {
  TSlmUndo* undo = Open();
  // The labels exist once the numbers are switched on, so this comes before the first look at one.
  timeline->SetShowSlideNumbers(true);
  TTimeLabel* label = timeline->GetSlideItem(2)->Label;
  ASSERT_NE(label, nullptr);
  ASSERT_EQ(test::BoundsOf(label).Left, 500);
  const int32_t states = undo->GetStateCount();
  const int32_t viewport = timeline->ClipPanel->Width();
  const TRect view = test::BoundsOf(timeline->ClipPanel);
  const int32_t rightZone = std::max(0, timeline->TFrameControl::Scale(30) + view.Right - timeline->Width());
  TPoint press, deep;
  label->ClientToScreen(2, label->Height() / 2, press);
  timeline->ClipPanel->ClientToScreen(viewport - rightZone + 10, 0, deep);
  deep.Y = press.Y;
  tree->Frame->MouseInput(0, press.X, press.Y, 0, kMouseMove);
  tree->Frame->MouseInput(ssLeft, press.X, press.Y, kButtonLeft, kMouseDown);
  tree->Frame->MouseInput(ssLeft, deep.X, deep.Y, 0, kMouseMove);
  const int32_t dragged = test::BoundsOf(label).Left;
  // The label goes by the pointer's full distance in a single move, with no scrolling yet; the
  // ticks below add ten pixels each to this place.
  ASSERT_EQ(dragged, 500 + deep.X - press.X);
  for (int32_t tick = 1; tick <= 3; ++tick) {
    timeline->RefreshTick();
    EXPECT_EQ(timeline->HorzOffset(), 10 * tick) << "tick " << tick;
    EXPECT_EQ(test::BoundsOf(label).Left, dragged + 10 * tick) << "under the pointer, tick " << tick;
  }
  Key(27, 0, kKeyRecordChar);
  // An emptied list means that the later release finds no label to drop, which is why the slide
  // keeps its start of 5000.
  EXPECT_TRUE(timeline->DraggedLabels.empty());
  EXPECT_EQ(timeline->ScrollMode, kScrollNone);
  EXPECT_EQ(test::BoundsOf(label).Left, 500) << "back over its slide";
  tree->Frame->MouseInput(0, deep.X, deep.Y, kButtonLeft, kMouseUp);
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 5000);
  EXPECT_EQ(undo->GetStateCount(), states);
}

// The wheel moves the view by a step while the pointer stands still. The clip has to gain that
// step in the content, or it would slip away from the pointer: 20 from the drag plus 64 from the
// wheel is 84 at normal scale.
TEST_F(TimelineTest, TheWheelDuringAClipDragScrollsWithTheClipStayingUnderThePointer) {
  TSlmUndo* undo = Open();
  TWaveTrackList* sound = SeedSoundTracks();
  const int32_t states = undo->GetStateCount();
  // The first clip of the second track starts at x 0, so its left edge reads directly as the
  // distance dragged.
  TTrackItem* clip = sound->GetControl(1)->GetItem(0);  // x 0 to 401
  TPoint at;
  clip->ClientToScreen(100, clip->Height() / 2, at);
  tree->Frame->MouseInput(0, at.X, at.Y, 0, kMouseMove);
  tree->Frame->MouseInput(ssLeft, at.X, at.Y, kButtonLeft, kMouseDown);
  at.X += 20;
  tree->Frame->MouseInput(ssLeft, at.X - 10, at.Y, 0, kMouseMove);
  tree->Frame->MouseInput(ssLeft, at.X, at.Y, 0, kMouseMove);
  ASSERT_EQ(test::BoundsOf(clip).Left, 20);
  tree->Frame->MouseInput(ssLeft, at.X, at.Y, -1, kMouseWheel);
  const int32_t step = timeline->TFrameControl::Scale(64);
  ASSERT_EQ(timeline->HorzOffset(), step);
  EXPECT_EQ(test::BoundsOf(clip).Left, 20 + step) << "the clip goes along with the view";
  // Escape takes back both the drag and what the wheel added, so the clip returns to 0 and the
  // release after it makes no undo state.
  Key(27, 0, kKeyRecordChar);
  tree->Frame->MouseInput(0, at.X, at.Y, kButtonLeft, kMouseUp);
  EXPECT_EQ(test::BoundsOf(clip).Left, 0);
  EXPECT_EQ(undo->GetStateCount(), states);
}

// A file dragged in from outside sends no mouse moves through the frame tree, so the drop target
// has to start and stop the edge scrolling itself. The test calls that target directly with a
// made-up list of files.
TEST_F(TimelineTest, FilesDraggedIntoTheEdgeZoneScrollTheViewUntilTheyLeave) {
  Open();
  TWaveTrackList* sound = SeedSoundTracks();
  TWaveDropTarget* target = sound->DropTarget();
  ASSERT_NE(target, nullptr) << "the sound tracks take drops on the timeline";
  const int32_t viewport = timeline->ClipPanel->Width();
  const TRect view = test::BoundsOf(timeline->ClipPanel);
  const int32_t rightZone = std::max(0, timeline->TFrameControl::Scale(30) + view.Right - timeline->Width());
  TRef<TDragDropData> data = MakeRef<TDragDropData>();
  TRef<TStringList> files = MakeRef<TStringList>();
  files->Add(u"/music/a.wav");
  // The target looks for the file list format, so the path is written in that form; without it the
  // drag would carry nothing to recognise.
  WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), files.Get());
  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  // Ten pixels into the right zone and 20 below the top of the first sound row, so the pointer is
  // over a track and near the edge at once.
  mouse->LocalPt = TPoint{viewport - rightZone + 10, sound->Rows()[0].Top + 20};
  EXPECT_EQ(target->DragOver(data.Get(), mouse.Get(), kDragEnter), -1);
  EXPECT_EQ(timeline->ScrollMode, kScrollItem);
  ASSERT_GT(timeline->TimerRequests, 0);
  timeline->RefreshTick();
  EXPECT_EQ(timeline->HorzOffset(), 10) << "ten pixels deep, ten a tick";
  // A drag that leaves brings no button release, so this message is the one chance to end the
  // scrolling; the ticks after it must leave the offset at 10.
  target->DragOver(data.Get(), mouse.Get(), kDragLeave);
  EXPECT_EQ(timeline->ScrollMode, kScrollNone) << "leaving ends it";
  for (int32_t tick = 0; tick < 5 && timeline->TimerRequests > 0; ++tick) timeline->RefreshTick();
  EXPECT_EQ(timeline->HorzOffset(), 10);
  EXPECT_EQ(timeline->TimerRequests, 0);
}

// The sound tracks get the length of a new slide through a callback the timeline gives them. It
// answers 4000, the project's value, adds the default transition when the program keeps durations,
// and answers 0 without a project.
TEST_F(TimelineTest, ANewSlideLastsTheProjectsDefaultAndItsTransitionWhenTheProgramKeepsDurations) {
  struct Case {
    const char* name;
    const char* settings;
    bool project;
    bool withTransition;
  };
  const Case cases[] = {
      {"the default", "", true, false},
      {"durations kept", "sav_keepslideduration=1", true, true},
      {"no project", "", false, false},
  };
  for (const Case& c : cases) {
    // The settings are replaced before Open, so the timeline is built with the case's setting
    // already in force.
    test::ResetProgram(c.settings);
    Open();
    project->SetInt(u"::DefDuration:5000", 4000);
    const int32_t expected =
        c.project ? 4000 + (c.withTransition ? project->GetDefaultTransitionDuration() : 0) : 0;
    if (!c.project) {
      timeline->Free();
      // The timeline is built anew while no project is active. The fixture still holds the
      // project, so the 0 expected comes from there being no active one, not from a missing
      // object.
      SetActiveProject(nullptr);
      timeline = New<TSlmTimeline>(tree->Root->CreateChildFrame(), events.Get());
    }
    // The callback has to be there even without a project, as it is called on the next line.
    ASSERT_TRUE(timeline->SoundTracks->SlideDuration) << c.name;
    EXPECT_EQ(timeline->SoundTracks->SlideDuration(), expected) << c.name;
    timeline->Free();
    timeline = nullptr;
  }
}

// Closing has to cut each tie to the project before it is freed. The test then paints, types and
// clicks, since a pointer left behind would be used on one of those paths.
TEST_F(TimelineTest, AClosedProjectLeavesTheTimelineEmptyAndItDrawsAndTakesInputWithoutIt) {
  Open();
  SeedSoundTracks();
  ASSERT_EQ(timeline->SlideTrack->ItemCount(), 4);
  ASSERT_EQ(timeline->TrackCount(), 4);
  // A plain pointer for comparing with what the listener is told; it holds no reference and so
  // does not keep the project alive.
  TSlmProject* old = project.Get();
  int32_t told = 0;
  TSlmProject* previous = nullptr;
  auto listener = MakeRef<test::TEventRecorder>();
  listener->OnEvent = [&](TObject*, int32_t, void* data) {
    ++told;
    previous = static_cast<TSlmProject*>(data);
  };
  ProjectEvents()->AddHandler(kProjectActiveChanged, listener.Get());
  // The main window closes the project: none is active, then the old one is freed.
  EXPECT_EQ(SetActiveProject(nullptr), old);
  ProjectEvents()->RemoveHandler(kProjectActiveChanged, listener.Get());
  EXPECT_EQ(told, 1) << "listeners hear of the change";
  EXPECT_EQ(previous, old) << "with the project that was active";
  // The fixture's reference goes before the timeline is looked at, so what follows cannot lean on
  // a project that the test was still holding.
  project = nullptr;
  EXPECT_EQ(timeline->Project, nullptr);
  EXPECT_EQ(timeline->SlideTrack->ItemCount(), 0);
  // The slide track belongs to the timeline itself and stays, empty, so the count falls from four
  // to one.
  EXPECT_EQ(timeline->TrackCount(), 1) << "the sound tracks went with their project";
  EXPECT_EQ(timeline->TotalDuration, 0);
  // Drawing, keys, the wheel and clicks reach nothing of the freed project.
  timeline->Invalidate();
  tree->Frame->BuildInvalidRegion();
  for (uint16_t key : {VK_HOME, VK_END, VK_RIGHT, VK_INSERT, VK_DELETE}) Key(key);
  Key(VK_HOME, ssShift);
  Wheel(1, ssCtrl);
  Wheel(-1, 0);
  // The ruler and the content have different types, so both are cast to the common base to stand
  // in one list. Each gets a full press, drag and release.
  for (TFrameControl* target : {static_cast<TFrameControl*>(timeline->Ruler), static_cast<TFrameControl*>(timeline->Content)}) {
    TPoint at;
    target->ClientToScreen(120, 8, at);
    tree->Frame->MouseInput(0, at.X, at.Y, 0, kMouseMove);
    tree->Frame->MouseInput(ssLeft, at.X, at.Y, kButtonLeft, kMouseDown);
    tree->Frame->MouseInput(ssLeft, at.X + 30, at.Y, 0, kMouseMove);
    tree->Frame->MouseInput(0, at.X + 30, at.Y, kButtonLeft, kMouseUp);
  }
  // Painted a second time, because the input may have marked other parts as invalid than the first
  // painting covered.
  tree->Frame->BuildInvalidRegion();
  // The next project opened is followed again.
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({1000, 2000}));
  InstallSlmUndo(project.Get());
  SetActiveProject(project.Get());
  // The timeline has kept listening while it had no project, so it takes up the new one without
  // being built again.
  EXPECT_EQ(timeline->Project, project.Get());
  EXPECT_EQ(timeline->SlideTrack->ItemCount(), 2);
}

TEST_F(TimelineTest, SoundTracksSitUnderTheSlideTrackAndACommitIsOneUndoStateTheTimelineFollows) {
  TSlmUndo* undo = Open();  // the slides end at 14 s
  ASSERT_TRUE(timeline->SoundTracks);
  EXPECT_EQ(timeline->TrackCount(), 1) << "no Music object, no sound track";
  // Taken after the track count has been asked for, so the search below can show that asking did
  // not create a Music object in the project.
  const std::string before = test::SavedProjectText(project.Get());
  EXPECT_EQ(before.find("Music"), std::string::npos) << "looking at the tracks wrote nothing";
  const int32_t states = undo->GetStateCount();
  TTrackFileList* track = timeline->SoundTracks->Model()->AddTrack();
  TTrackFile& record = track->Items[size_t(track->AddItem())];
  record.Guid = u"{clip}";
  record.FileName = u"/music/long.wav";
  record.Start = 2000;
  record.Duration = 18000;
  record.Volume = 100;
  // Changes to the model stay in memory until this call; it writes them to the project as one
  // state, and the announcement of that brings the new track control.
  timeline->SoundTracks->Commit(timeline->SoundTracks.Get());
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  ASSERT_EQ(timeline->TrackCount(), 2) << "the project's modification reloaded the tracks";
  EXPECT_EQ(timeline->GetTrack(1)->Height(), timeline->TFrameControl::Scale(88 - timeline->StripHeight));
  // The length is the later of the two ends: the slides stop at 14000, the clip at 2000 + 18000 =
  // 20000. Undoing the clip brings it back to 14000.
  EXPECT_DOUBLE_EQ(timeline->TotalDuration, 20000) << "the clip ends after the slides";
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
  EXPECT_EQ(timeline->TrackCount(), 1);
  EXPECT_DOUBLE_EQ(timeline->TotalDuration, 14000);
}

TEST_F(TimelineTest, TheEnvelopeModeReachesTheSoundTracksAndIsAnnouncedOncePerChange) {
  Open();
  auto recorder = MakeRef<test::TEventRecorder>();
  timeline->Events()->AddHandler(kTimelineEnvelopeMode, recorder.Get());
  // On, on again and off are three calls but two changes, so the repeated one must pass without an
  // announcement.
  for (bool mode : {true, true, false}) timeline->SetEnvelopeMode(mode);
  EXPECT_EQ(recorder->Codes.size(), 2u);
  EXPECT_FALSE(timeline->SoundTracks->ShowEnvelopes());
  timeline->SetEnvelopeMode(true);
  EXPECT_TRUE(timeline->SoundTracks->ShowEnvelopes());
}

// The style record has a compact field of its own that SetWaveStyle must not apply. It is false
// here while the flag stays true after the style is set, and later the flag changes without
// touching the colours.
TEST_F(TimelineTest, AWaveStyleColoursEveryTrackAndEnvelopeWhileTheCompactFlagIsSetOnItsOwn) {
  Open();
  TWaveTrackList* sound = SeedSoundTracks();
  // Envelopes exist in this mode, and their colours are part of the check, so it is switched on
  // before the style is set.
  timeline->SetEnvelopeMode(true);
  TWaveStyle style;
  // Each colour differs from the others, so two fields mixed up on the way to a track or an
  // envelope would show.
  style.ClipColour = 0xFF102030u;
  style.SelectedClipColour = 0xFF405060u;
  style.WaveColour = 0xFF708090u;
  style.KeyPointColour = 0xFFA0B0C0u;
  style.EnvelopeLineColour = 0xFFD0E0F0u;
  style.EnvelopeShading = 0x20000000u;
  style.Compact = false;
  struct Case {
    const char* name;
    std::function<void()> change;
    bool compact;
  };
  const Case cases[] = {
      {"a style: its colours, the flag kept", [&] { timeline->SetWaveStyle(style); }, true},
      {"the flag alone: the colours kept", [&] { timeline->SetCompactWaveform(false); }, false},
      {"and back", [&] { timeline->SetCompactWaveform(true); }, true},
  };
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(sound->WaveStyle().Compact, c.compact) << c.name;
    // Walks the controls and not the model, as the style has to reach what is painted; the first
    // clip's envelope speaks for its track.
    for (int32_t t = 0; t < sound->ControlCount(); ++t) {
      TWaveTrack* track = sound->GetControl(t);
      EXPECT_EQ(track->ItemColour, style.ClipColour) << c.name << ", track " << t;
      EXPECT_EQ(track->SelectedItemColour, style.SelectedClipColour) << c.name << ", track " << t;
      EXPECT_EQ(track->WaveColour, style.WaveColour) << c.name << ", track " << t;
      EXPECT_EQ(track->CompactWave, c.compact) << c.name << ", track " << t;
      TWaveEnvelope* envelope = static_cast<TWaveItem*>(track->GetItem(0))->Envelope;
      ASSERT_NE(envelope, nullptr) << c.name;
      EXPECT_EQ(envelope->Points()->PointColour, style.KeyPointColour) << c.name << ", track " << t;
      EXPECT_EQ(envelope->Points()->LineColour, style.EnvelopeLineColour) << c.name << ", track " << t;
      EXPECT_EQ(envelope->Points()->FillColour, style.EnvelopeShading) << c.name << ", track " << t;
    }
  }
}

// The same full volume reads as 0.0 dB in mode 0 and as 100% in mode 1. The envelopes share one
// set of parameters, so one call changes the wording for all the tracks.
TEST_F(TimelineTest, FadeLabelsAndTheValuesModeReachTheHintsOfEveryClipsEnvelope) {
  Open();
  TWaveTrackList* sound = SeedSoundTracks();
  timeline->SetEnvelopeMode(true);
  timeline->SetFadeLabels(u"Rise", u"Fall");
  struct Case {
    int32_t mode;
    const char16_t* level;  // a clip at full volume
  };
  const Case cases[] = {{0, u" 0.0 dB"}, {1, u"100%"}};
  for (const Case& c : cases) {
    TEnvelopeParams* params = timeline->SetEnvelopeValuesMode(c.mode);
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params, sound->EnvelopeParams.Get()) << "one set for all envelopes";
    // Steps by two and so looks at the first and the last track, on their second clips, which
    // shows that the setting is not confined to the first clip found.
    for (int32_t t = 0; t < sound->ControlCount(); t += 2) {
      TWaveEnvelope* envelope = static_cast<TWaveItem*>(sound->GetControl(t)->GetItem(1))->Envelope;
      ASSERT_NE(envelope, nullptr);
      envelope->ShowHint(0);
      // The hint is made by showing it, so it is checked after the first call and before its text
      // is read.
      ASSERT_NE(envelope->Hint(), nullptr);
      EXPECT_EQ(envelope->Hint()->SecondText, c.level) << "mode " << c.mode << ", track " << t;
      // Index 0 was a point of the envelope; -1 asks for the fade-in's hint and -2 for the
      // fade-out's, and each starts with the label given above.
      envelope->ShowHint(-1);
      EXPECT_EQ(envelope->Hint()->FirstText, u"Rise - ") << "track " << t;
      envelope->ShowHint(-2);
      EXPECT_EQ(envelope->Hint()->FirstText, u"Fall - ") << "track " << t;
    }
  }
  // The modes are 0 and 1, so 2 throws. The check after it finds the percent mode of the last case
  // still set, so the refusal came before any change.
  EXPECT_THROW(timeline->SetEnvelopeValuesMode(2), EAbort);
  EXPECT_FALSE(sound->EnvelopeParams->DbMode) << "an unknown mode changes nothing";
}

// The steps run on one project in order, and each gives the undo states it may add. A command
// without effect, such as soloing a track twice or removing a clip when none has the focus, must
// add none.
TEST_F(TimelineTest, SoundCommandsActOnTheFocusedTrackAndClipEachAsOneUndoState) {
  TSlmUndo* undo = Open();
  TWaveTrackList* sound = SeedSoundTracks();
  ASSERT_EQ(sound->TrackCount(), 3);
  std::string menuGuid;
  events->OnShowOptions = [&](TSlidePanelEvents::TSender, const std::string& guid, int32_t, int32_t) { menuGuid = guid; };
  auto focus = [&](int32_t track, int32_t clip) {
    // Track 0 of the timeline is the slide track, so sound track t is found at t + 1. The focus is
    // set from the outside in: the track within the content, then the clip within the track, or
    // none for -1.
    TFrameTrack* control = timeline->GetTrack(track + 1);
    timeline->Content->SetFocusedChild(control);
    control->SetFocusedChild(clip >= 0 ? control->GetItem(clip) : nullptr);
  };
  // The number of clips of each track as one digit, so "122" is one clip in the first track and
  // two in each of the others. Removing the middle track of those leaves "12".
  auto clips = [&] {
    std::string text;
    for (int32_t t = 0; t < sound->TrackCount(); ++t) text += std::to_string(sound->GetTrack(t)->Items.size());
    return text;
  };
  struct Step {
    const char* name;
    int32_t track, clip, command, states;
    std::string muted, clips;
  };
  const Step steps[] = {
      {"mute track 2", 1, 0, kAudioMuteTrack, 1, "-m-", "222"},
      {"unmute it again", 1, 0, kAudioMuteTrack, 1, "---", "222"},
      {"solo track 3", 2, -1, kAudioMuteOthers, 1, "mm-", "222"},
      {"solo it again changes nothing", 2, -1, kAudioMuteOthers, 0, "mm-", "222"},
      {"unmute all", 0, -1, kAudioUnmuteAll, 1, "---", "222"},
      {"remove track 1's second clip", 0, 1, kAudioRemoveClip, 1, "---", "122"},
      {"no focused clip removes none", 0, -1, kAudioRemoveClip, 0, "---", "122"},
      {"remove track 2", 1, -1, kAudioRemoveTrack, 1, "--", "12"},
  };
  for (const Step& s : steps) {
    focus(s.track, s.clip);
    ASSERT_EQ(timeline->FocusedSoundTrack(), s.track) << s.name;
    const int32_t states = undo->GetStateCount();
    events->OnAudioCommand(nullptr, s.command);
    EXPECT_EQ(undo->GetStateCount(), states + s.states) << s.name;
    EXPECT_EQ(Muted(), s.muted) << s.name;
    EXPECT_EQ(clips(), s.clips) << s.name;
  }
  focus(0, 0);
  events->OnAudioCommand(nullptr, kAudioCustomiseClip);
  // The options are asked for by a message, not during the command, so the GUID arrives after the
  // queue has been worked off.
  app->ProcessMessages();
  EXPECT_EQ(menuGuid, "{t0c0}") << "the clip's options, deferred";
  // With the slide track focused no sound track can be meant, so the command must neither act on
  // the track used last nor write a state.
  timeline->Content->SetFocusedChild(timeline->SlideTrack);
  const int32_t states = undo->GetStateCount();
  events->OnAudioCommand(nullptr, kAudioMuteTrack);
  EXPECT_EQ(undo->GetStateCount(), states) << "the slide track takes no sound command";
}

// The modifiers choose the action of the middle button: none mutes, Shift solos, Ctrl locks and
// both together do nothing. Unlike the solo command, a second Shift press on the soloed track
// unmutes all.
TEST_F(TimelineTest, MiddlePressesMuteSoloAndLockATrackAndRightReleasesOpenTheMenus) {
  TSlmUndo* undo = Open();
  TWaveTrackList* sound = SeedSoundTracks();
  timeline->SetScale(0.05);  // the slides end at x 700 and the clips at x 450
  // -2 cannot be mistaken for a track or for -1, so a sound menu that was never asked for can be
  // told from one without a track.
  int32_t slideMenus = 0, audioTrack = -2;
  events->OnSlideMenu = [&](TSlidePanelEvents::TSender, int32_t, int32_t) { ++slideMenus; };
  events->OnAudioMenu = [&](TSlidePanelEvents::TSender, int32_t, int32_t, const std::string&, int32_t track, int32_t) {
    audioTrack = track;
  };
  // x 950 of the content lies after every item.
  auto press = [&](int32_t track, int32_t button, uint8_t modifiers, uint8_t kind) {
    // -1 picks the slide track here; sound tracks are shifted by one because it is the first track
    // of the timeline.
    TFrameTrack* control = track >= 0 ? timeline->GetTrack(track + 1) : timeline->SlideTrack;
    TPoint at;
    control->ClientToScreen(950, control->Height() / 2, at);
    tree->Frame->MouseInput(modifiers, at.X, at.Y, 0, kMouseMove);
    tree->Frame->MouseInput(modifiers, at.X, at.Y, button, kind);
  };
  struct Step {
    const char* name;
    int32_t track;
    uint8_t modifiers;
    int32_t states;
    std::string muted;
    bool locked;
  };
  const Step steps[] = {
      {"a middle press mutes", 0, 0, 1, "m--", false},
      {"and unmutes", 0, 0, 1, "---", false},
      {"Shift solos", 1, ssShift, 1, "m-m", false},
      {"Shift on the soloed track unmutes all", 1, ssShift, 1, "---", false},
      {"Ctrl locks, a state of the project", 0, ssCtrl, 1, "---", true},
      {"Ctrl+Shift does nothing", 0, ssCtrl | ssShift, 0, "---", true},
  };
  for (const Step& s : steps) {
    const int32_t states = undo->GetStateCount();
    press(s.track, kButtonMiddle, s.modifiers, kMouseDown);
    // The count is taken after both the press and the release, so one click that acted on each of
    // them would be caught as two states.
    press(s.track, kButtonMiddle, s.modifiers, kMouseUp);
    EXPECT_EQ(undo->GetStateCount(), states + s.states) << s.name;
    EXPECT_EQ(Muted(), s.muted) << s.name;
    EXPECT_EQ(sound->IsTrackLocked(0), s.locked) << s.name;
  }

  Slides()->GetItem(2)->SetSelected(true);
  press(-1, kButtonRight, 0, kMouseDown);
  // The press deselects and the menu waits for the release, so the selection is already empty when
  // the menu opens.
  EXPECT_EQ(Slides()->GetSelectedCount(), 0) << "a right press in the slide track deselects";
  press(-1, kButtonRight, 0, kMouseUp);
  EXPECT_EQ(slideMenus, 1);
  EXPECT_EQ(audioTrack, -2);
  press(1, kButtonRight, 0, kMouseDown);
  press(1, kButtonRight, 0, kMouseUp);
  EXPECT_EQ(audioTrack, 1) << "the sound menu of the track under the pointer";
  // The menu's commands act on the focused track, so the press has to move the focus to the track
  // it was made on.
  EXPECT_EQ(timeline->FocusedSoundTrack(), 1) << "which takes the focus";
  EXPECT_EQ(slideMenus, 1);
}

// The guide stands at the edge that moves. Item 2 taken by its body starts at 250 and shows it at
// 260 after ten pixels; the last item taken at its right end, 450 + 250, shows it at 710. With
// guides off the drag goes on without one.
TEST_F(TimelineTest, AGuideFollowsTheDraggedEdgeAndGoesWithTheRelease) {
  Open();
  timeline->SetScale(0.05);  // items at x 0, 150, 250 and 450; the last one ends at 700
  // Also checks that each guide lies on the label panel and bears its name, so a case fails as
  // well when a guide is placed on another control.
  auto guides = [&] {
    std::vector<TRect> found;
    for (TTrackGuide* guide : timeline->Guides) {
      EXPECT_EQ(guide->Parent(), timeline->LabelPanel);
      EXPECT_EQ(guide->Name, "guide");
      found.push_back(test::BoundsOf(guide));
    }
    return found;
  };
  auto send = [&](uint8_t kind, TPoint at, int32_t button, uint8_t shift) {
    tree->Frame->MouseInput(shift, at.X, at.Y, button, kind);
  };
  struct Case {
    const char* name;
    int32_t item, grabX;
    // Grabbing at 249 in an item 250 pixels wide hits the resize edge, while 100 is well inside
    // the body.
    bool guidesOn;
    int32_t guideAfter10;  // the guide's x once the pointer went 10 pixels right; -1: none
  };
  const Case cases[] = {
      {"a body: at its left", 2, 100, true, 260},
      {"the last right edge: at its right", 3, 249, true, 450 + 250 + 10},
      {"guides off", 2, 100, false, -1},
  };
  for (const Case& c : cases) {
    timeline->SlideGuides = c.guidesOn;
    TSlideItem* item = timeline->GetSlideItem(c.item);
    TPoint at;
    item->ClientToScreen(c.grabX, 40, at);
    send(kMouseMove, at, 0, 0);
    send(kMouseDown, at, kButtonLeft, 0);
    for (int32_t dx : {5, 10}) send(kMouseMove, TPoint{at.X + dx, at.Y}, 0, ssLeft);
    const std::vector<TRect> shown = guides();
    if (c.guideAfter10 < 0) {
      EXPECT_TRUE(shown.empty()) << c.name;
    } else {
      ASSERT_EQ(shown.size(), 1u) << c.name;
      EXPECT_EQ(shown[0].Left, c.guideAfter10) << c.name;
      EXPECT_EQ(shown[0].Right - shown[0].Left, 1) << c.name;
      EXPECT_EQ(shown[0].Bottom - shown[0].Top, timeline->Height()) << c.name;
    }
    send(kMouseUp, TPoint{at.X + 10, at.Y}, kButtonLeft, 0);
    EXPECT_TRUE(guides().empty()) << c.name << ": gone with the release";
    // The release has written the new time, with or without a guide. Undoing it puts the items
    // back at 0, 150, 250 and 450, where the next case expects them.
    ASSERT_TRUE(project->GetUndo()->Undo()) << c.name;
  }
}

// The announcement carries the new item itself, or null when nothing is focused any more, so the
// recorded pointers show both how often it came and what it said.
TEST_F(TimelineTest, TheFocusedItemFollowsTheFocusedTrackAndIsAnnounced) {
  Open();
  auto recorder = MakeRef<test::TEventRecorder>();
  std::vector<void*> announced;
  recorder->OnEvent = [&](TObject*, int32_t code, void* param) {
    if (code == kTimelineFocusedItem) announced.push_back(param);
  };
  timeline->Events()->AddHandler(kTimelineFocusedItem, recorder.Get());
  Slides()->SetCurrentIndex(2, true);
  EXPECT_EQ(timeline->FocusedItem, timeline->GetSlideItem(2));
  // Setting the same index again changes nothing and must stay silent; otherwise the list would
  // hold three entries at the end.
  Slides()->SetCurrentIndex(2, true);
  timeline->SlideTrack->SetFocusedChild(nullptr);
  EXPECT_EQ(timeline->FocusedItem, nullptr);
  ASSERT_EQ(announced.size(), 2u) << "once per change";
  EXPECT_EQ(announced[0], timeline->GetSlideItem(2));
  EXPECT_EQ(announced[1], nullptr);
}

// The link ties the clip to the slide at index 2, and both start at 5000 ms, x 500. Dragging the
// slide by 100 pixels at 0.1 px/ms moves both by 1000 ms.
TEST_F(TimelineTest, AClipLinkedToASlideFollowsItsItemWhileItIsDraggedAndAfterwards) {
  TSlmUndo* undo = Open();  // items at x 0, 300, 500 and 900
  TWaveTrackList* sound = timeline->SoundTracks.Get();
  TTrackFileList* track = sound->Model()->AddTrack();
  TTrackFile& record = track->Items[size_t(track->AddItem())];
  record.Guid = u"{linked}";
  record.FileName = u"/music/missing.wav";
  record.Start = 5000;
  record.Duration = 2000;
  record.Volume = 100;
  sound->Commit(sound);
  // The clip has to be committed first, as the link names it by its place: track 0, clip 0, slide
  // 2.
  ASSERT_TRUE(sound->LinkItem(0, 0, 2));
  auto clipLeft = [&] { return test::BoundsOf(sound->GetControl(0)->GetItem(0)).Left; };
  ASSERT_EQ(clipLeft(), 500);
  // Counted after the commit and the link, so their states do not mix with the one the drag may
  // add.
  const int32_t states = undo->GetStateCount();
  TPoint at;
  timeline->GetSlideItem(2)->ClientToScreen(200, 40, at);
  tree->Frame->MouseInput(0, at.X, at.Y, 0, kMouseMove);
  tree->Frame->MouseInput(0, at.X, at.Y, kButtonLeft, kMouseDown);
  for (int32_t dx : {10, 40, 100}) tree->Frame->MouseInput(ssLeft, at.X + dx, at.Y, 0, kMouseMove);
  EXPECT_EQ(test::BoundsOf(timeline->GetSlideItem(2)).Left, 600);
  EXPECT_EQ(clipLeft(), 600) << "the clip follows the dragged item";
  // During the drag the controls move alone. Slide and clip are written together on release, so a
  // single undo takes both back.
  EXPECT_EQ(undo->GetStateCount(), states) << "nothing written while dragging";
  tree->Frame->MouseInput(0, at.X + 100, at.Y, kButtonLeft, kMouseUp);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 6000);
  EXPECT_EQ(clipLeft(), 600) << "and stays with the slide";
}

}  // namespace
}  // namespace slm
