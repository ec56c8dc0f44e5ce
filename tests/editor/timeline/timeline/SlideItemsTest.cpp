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
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Keeps the fills and the transformed pictures drawn.
class TRecordingSurface : public TDrawSurface {
 public:
  struct TFill {
    TRect Rect;
    TArgbColor Colour;
  };
  // Corners are the top left, top right and bottom left of the drawn picture, so width and height
  // come from corners 1 and 2 less corner 0. Image is only compared, not owned.
  struct TPicture {
    TImage* Image;
    TPoint Corners[3];
    TRect Clip;
  };
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  // Text and plain bitmaps are dropped, so the tests can say nothing about them through this
  // surface.
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  void DrawBitmap(TImage*, const TRect&, int32_t, int32_t) override {}
  void DrawTransformed(TImage* image, const TPoint corners[3], bool, const TRect& clip) override {
    Pictures.push_back({image, {corners[0], corners[1], corners[2]}, clip});
  }
  // True only for a single fill with exactly this rectangle and colour. An area painted in two
  // pieces does not count, and a fill later painted over still does.
  bool Filled(const TRect& rect, TArgbColor colour) const {
    for (const TFill& f : Fills)
      if (SameRect(f.Rect, rect) && f.Colour == colour) return true;
    return false;
  }
  std::vector<TFill> Fills;
  std::vector<TPicture> Pictures;

 protected:
  // Protected, so a surface cannot live on the stack; the tests hold it in a TRef.
  ~TRecordingSurface() override = default;
};

// Runs without a window: Send hands mouse records straight to the frame, so each effect can be
// checked on the next line unless the control defers it.
class SlideItemsTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    test::ResetProgram();
    tree = std::make_unique<test::TStandaloneTree>(1600, 300);
  }
  // The timeline is freed before the tree it hangs in, deferred controls are released next, and
  // only then does the project go. A test that frees the timeline itself must set the pointer to
  // null, or it is freed twice.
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
  TSlmUndo* Open(const std::vector<int32_t>& durations = {3000, 2000, 4000, 5000},
               TSlidePanelEvents* events = nullptr) {
    // The undo store is installed and the project made active before the timeline is created, so
    // the timeline finds both in place. The store is returned for counting states.
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides(durations));
    TSlmUndo* undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    timeline = New<TSlmTimeline>(tree->Root->CreateChildFrame(), events);
    // As wide as the tree's root, so the 1400 pixels of the default slides fit without scrolling.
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
  // The last number is the button for presses and releases; moves leave it 0 and report a held
  // button through ssLeft in the shift state instead.
  void Send(uint8_t kind, TPoint at, int32_t buttonOrSteps = 0, uint8_t shift = 0) {
    tree->Frame->MouseInput(shift, at.X, at.Y, buttonOrSteps, kind);
  }
  // Press, move in steps and release with the left button.
  void Drag(TPoint from, int32_t dx, uint8_t modifiers = 0) {
    // The pointer is moved to the spot before the press, as a real mouse would be, so the control
    // under it is hovered first.
    Send(kMouseMove, from, 0, modifiers);
    Send(kMouseDown, from, kButtonLeft, modifiers);
    // Multiplying before dividing makes the last step land exactly on dx: 100 gives 25, 50, 75 and
    // 100.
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
  // One digit for each slide in order, 1 where it is selected: "0110" means the second and third
  // of four.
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
  // Start times 0, 3000, 5000 and 9000 ms at 0.1 px/ms.
  const int32_t lefts[] = {0, 300, 500, 900};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Bounds(Item(i)).Left, lefts[i]) << i;
    EXPECT_EQ(Item(i)->TransitionDuration, Slides()->GetTransitionDuration(i, true)) << i;
  }
  // The slides end at 14000 ms, x 1400; an item reaches one pixel further than its time.
  EXPECT_EQ(Bounds(Item(3)).Right, 1401);
  EXPECT_EQ(Bounds(Item(0)).Top, timeline->StripHeight) << "the strip above the items holds the bars";
  // Clears the selection first, so that DeleteSelected takes the fourth slide and no other.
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
  // Grabs the 400 pixel item in its middle; 100 pixels at 0.1 px/ms are 1000 ms.
  Drag(At(Item(2), 200, 40), 100);
  EXPECT_EQ(Durations(), "3000 3000 4000 5000");
  // Slide 3 keeps its length and starts at 3000 + 3000, so the slides after it move along with it.
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 6000);
  EXPECT_EQ(Bounds(Item(2)).Left, 600) << "the items were rebuilt from the new times";
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), before);
  // Undo lays the items out again as well, without a call from the test.
  EXPECT_EQ(Bounds(Item(2)).Left, 500);
}

TEST_F(SlideItemsTest, EdgeDragsAndTheFirstBodyKeepOneMillisecondAtLeast) {
  // x is the grip inside the item and is ignored when fromRight is set. commits is the number of
  // undo states the drag must add, 0 or 1.
  struct Case {
    const char* name;
    int32_t index, x, dx;
    bool fromRight;
    const char* durations;
    int32_t commits;
  };
  // In the second case the edge would go from 5000 to 1000 ms, before slide 2's start at 3000. It
  // stops at 3001, so slide 2 keeps 1 ms and slide 3, whose end stays at 9000, gets 5999. The last
  // slide is 500 pixels wide, so 600 to the left passes its start, and 100 to the right adds 1000
  // ms.
  const Case cases[] = {
      {"the first slide's body does not move", 0, 150, 200, false, "3000 2000 4000 5000", 0},
      {"slide 3's left edge before slide 2's start leaves slide 2 1 ms", 2, 0, -400, false, "3000 1 5999 5000", 1},
      {"the last slide's right edge to its left end leaves it 1 ms", 3, 0, -600, true, "3000 2000 4000 1", 1},
      {"the last slide's right edge lengthens it", 3, 0, 100, true, "3000 2000 4000 6000", 1},
  };
  for (const Case& c : cases) {
    TSlmUndo* undo = Open();
    const int32_t states = undo->GetStateCount();
    const std::string before = Text();
    TSlideItem* item = Item(c.index);
    // The right edge is gripped on the item's last pixel, as Right itself already lies outside.
    const int32_t x = c.fromRight ? Bounds(item).Right - Bounds(item).Left - 1 : c.x;
    Drag(At(item, x, 40), c.dx);
    EXPECT_EQ(Durations(), c.durations) << c.name;
    EXPECT_EQ(undo->GetStateCount(), states + c.commits) << c.name;
    if (c.commits > 0) {
      EXPECT_TRUE(undo->Undo()) << c.name;
      EXPECT_EQ(Text(), before) << c.name << ": undo restores the project byte for byte";
    }
    // The next round's Open puts a new timeline in the same tree and overwrites the pointer, so
    // this one must be freed first.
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
  // The hit test answers 100 on the handle; checking it first shows that the drag below starts
  // where it should.
  ASSERT_EQ(item->PtInControl(bar.Right, bar.Top + 2), 100);
  const std::string before = Text();
  const int32_t states = undo->GetStateCount();

  Send(kMouseMove, handle);
  ASSERT_NE(item->Hint, nullptr) << "hovering the handle shows the hint";
  // Hovering shows the slide's present duration, so the text is built from the old value by the
  // same helper.
  EXPECT_EQ(WideToUTF8(item->Hint->Caption), WideToUTF8(slideitems::TransitionHintText(old)));
  Send(kMouseDown, handle, kButtonLeft);
  EXPECT_TRUE(item->TransitionDragging);
  // 900 pixels would add 9000 ms to a slide of 2000.
  Send(kMouseMove, TPoint{handle.X + 900, handle.Y}, 0, ssLeft);
  EXPECT_EQ(item->TransitionDuration, 2000) << "stops at the slide's duration";
  // handle.X less bar.Right is the item's left end on the root, so this point is 50 pixels before
  // the slide's start.
  Send(kMouseMove, TPoint{handle.X - bar.Right - 50, handle.Y}, 0, ssLeft);
  EXPECT_EQ(item->TransitionDuration, 0) << "stops at 0";
  EXPECT_EQ(WideToUTF8(item->Hint->Caption), "0.000");
  // 105 pixels from the item's left end are 1050 ms. The value follows the pointer's place, so the
  // earlier overshoots on both sides leave no trace in it.
  Send(kMouseMove, TPoint{handle.X - bar.Right + 105, handle.Y}, 0, ssLeft);
  EXPECT_EQ(item->TransitionDuration, 1050);
  EXPECT_EQ(WideToUTF8(item->Hint->Caption), "1.050");
  EXPECT_EQ(undo->GetStateCount(), states) << "nothing is committed while dragging";
  Send(kMouseUp, TPoint{handle.X - bar.Right + 105, handle.Y}, kButtonLeft);
  EXPECT_FALSE(item->TransitionDragging);
  // The release is what writes the time to the slide.
  EXPECT_EQ(Slides()->GetItem(1)->GetTransitionDuration(), 1050);
  EXPECT_EQ(Item(1)->TransitionDuration, 1050);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), before);
  EXPECT_EQ(Item(1)->TransitionDuration, old);

  // Released where it was pressed: cancelled, nothing committed.
  const int32_t now = undo->GetStateCount();
  // The handle is looked up again, since the undo has put the bar back to its old length.
  const TPoint again = At(Item(1), Item(1)->ComputeTransitionBar().Right, bar.Top + 2);
  Send(kMouseMove, again);
  Send(kMouseDown, again, kButtonLeft);
  Send(kMouseUp, again, kButtonLeft);
  EXPECT_FALSE(Item(1)->TransitionDragging);
  EXPECT_EQ(undo->GetStateCount(), now);
}

TEST_F(SlideItemsTest, ClicksSelectAsTheModifiersSay) {
  Open({1000, 1000, 1000, 1000, 1000});
  // Each slide is 100 pixels wide, so x 50 is the middle of an item and no click lands on an edge.
  // The release is at the pressed point, so none of these clicks is a drag.
  auto click = [&](int32_t index, uint8_t modifiers = 0, int32_t button = kButtonLeft) {
    const TPoint at = At(Item(index), 50, 40);
    Send(kMouseMove, at, 0, modifiers);
    Send(kMouseDown, at, button, modifiers);
    Send(kMouseUp, at, button, modifiers);
  };
  click(1);
  EXPECT_EQ(Selection(), "01000");
  // A plain click also sets the anchor from which a later Shift click measures its range.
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
  // The release without movement leaves only the clicked slide, index 3, selected.
  EXPECT_EQ(Selection(), "00010");
}

TEST_F(SlideItemsTest, LabelDragsMoveTheSelectedGroupAndAZeroDragCommitsNothing) {
  TSlmUndo* undo = Open();
  timeline->SetShowSlideNumbers(true);
  // Labels exist only while slide numbers are shown. They count from 1, so item 2 carries number
  // 3.
  TTimeLabel* label = Item(2)->Label;
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Number, 3);
  // A label stands at its item's left end, 5000 ms or x 500.
  EXPECT_EQ(Bounds(label).Left, 500);
  const int32_t states = undo->GetStateCount();
  const TPoint grip = At(label, 2, 2);
  Send(kMouseMove, grip);
  Send(kMouseDown, grip, kButtonLeft);
  Send(kMouseUp, grip, kButtonLeft);
  EXPECT_EQ(undo->GetStateCount(), states) << "a label drag of 0 ms commits nothing";
  EXPECT_TRUE(timeline->DraggedLabels.empty());

  // Makes slides 2 and 3 the selected group. The grip is still on slide 3's label, so the test
  // also shows that dragging one member takes the other along.
  Slides()->SetCurrentIndex(1, true);
  Slides()->GetItem(2)->SetSelected(true);
  Send(kMouseMove, grip);
  Send(kMouseDown, grip, kButtonLeft);
  EXPECT_EQ(timeline->DraggedLabels.size(), 2u) << "a selected label drags the selected group";
  Send(kMouseMove, TPoint{grip.X + 25, grip.Y}, 0, ssLeft);
  Send(kMouseMove, TPoint{grip.X + 50, grip.Y}, 0, ssLeft);
  // The other label of the group has moved by the same 50 pixels, from 300 to 350, before anything
  // is committed.
  EXPECT_EQ(Bounds(Item(1)->Label).Left, 350);
  Send(kMouseUp, TPoint{grip.X + 50, grip.Y}, kButtonLeft);
  EXPECT_EQ(Slides()->GetItem(1)->GetStartTime(), 3500);
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 5500);
  // Both starts move by 500 ms. Slide 1 grows to 3500, slide 2 keeps its 2000, and slide 3 gives
  // up 500 because slide 4 still starts at 9000.
  EXPECT_EQ(Durations(), "3500 2000 3500 5000");
  EXPECT_EQ(Slides()->GetCurrentIndex(), 1) << "the current slide stays current";
  EXPECT_EQ(Selection(), "0110");
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  EXPECT_EQ(Bounds(Item(1)->Label).Left, 350) << "labels are placed from the new times";
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Durations(), "3000 2000 4000 5000");
  EXPECT_EQ(Bounds(Item(1)->Label).Left, 300);
}

TEST_F(SlideItemsTest, ALockedTrackShowsItsLockAtTheViewportsRightWhereverTheContentScrolls) {
  Open();
  // The slides last only 14 s. Claiming 60 s makes the content wider than the viewport, so that
  // there is something to scroll; Relayout must follow for the new width to count.
  timeline->TotalDuration = 60000;
  timeline->Relayout(0);
  TSlideTrack* track = timeline->SlideTrack;
  track->SetLocked(true);
  ASSERT_NE(track->LockIcon, nullptr);
  EXPECT_EQ(track->LockIcon->Width(), 12);
  EXPECT_EQ(track->LockIcon->Height(), 14);
  const int32_t viewport = timeline->ClipPanel->Width();
  // 12 is the icon's width and 6 the gap to the viewport's right edge.
  EXPECT_EQ(Bounds(track->LockIcon).Left, viewport - 12 - 6);
  EXPECT_EQ(Bounds(track->LockIcon).Top, timeline->StripHeight + 5);
  timeline->ScrollToX(200);
  // Bounds are in content coordinates, so the icon must move 200 pixels within the content to stay
  // in place on the screen.
  EXPECT_EQ(Bounds(track->LockIcon).Left, viewport + 200 - 12 - 6) << "placed again when the content moves";
  timeline->SetBounds(TRect{0, 0, 1000, 300});
  EXPECT_EQ(Bounds(track->LockIcon).Left, timeline->ClipPanel->Width() + timeline->HorzOffset() - 12 - 6)
      << "and when the viewport resizes";

  // Locked: a plain press selects without dragging, and a transition handle needs Ctrl.
  timeline->ScrollToX(0);
  // The same drag that lengthens slide 2 on an unlocked track; here only its press has an effect.
  Drag(At(Item(2), 200, 40), 100);
  EXPECT_EQ(Durations(), "3000 2000 4000 5000");
  EXPECT_EQ(Selection(), "0010");
  const TPoint handle = At(Item(1), Item(1)->ComputeTransitionBar().Right, Item(1)->ComputeTransitionBar().Top + 2);
  Send(kMouseMove, handle);
  Send(kMouseDown, handle, kButtonLeft);
  EXPECT_FALSE(Item(1)->TransitionDragging);
  Send(kMouseUp, handle, kButtonLeft);
  // Hovers and presses again at the same point, so Ctrl is the only difference from the attempt
  // above.
  Send(kMouseMove, handle, 0, ssCtrl);
  Send(kMouseDown, handle, kButtonLeft, ssCtrl);
  EXPECT_TRUE(Item(1)->TransitionDragging) << "Ctrl lifts the lock";
  // Let go where it was pressed, which ends the drag without a commit.
  Send(kMouseUp, handle, kButtonLeft, ssCtrl);

  track->SetLocked(false);
  EXPECT_EQ(track->LockIcon, nullptr);
}

TEST_F(SlideItemsTest, ItemsPaintTheirTransitionStripAndANarrowItemShowsTheThumbnailsCentre) {
  // The slides start at 0, 3000 and 3400 ms; the middle one is short enough to give the narrow
  // item.
  Open({3000, 400, 4000});
  TSysBitmap* bitmap = CreateSysBitmap(160, 90, FormatR8G8B8);
  bitmap->FillRect(TRect{0, 0, 160, 90}, 0xFF336699u);
  TRef<TImage> picture = TRef<TImage>::Adopt(ImageFromBitmap(bitmap, true, u""));
  timeline->OnGetThumbnail = [&](int32_t) { return picture.Get(); };
  // Slide 1's transition reaches past slide 2's start: 2500 ms into a 400 ms slide.
  Slides()->GetItem(1)->SetTransitionDuration(300, false);
  Slides()->GetItem(2)->SetTransitionDuration(100, false);
  // Set on the item, apart from the slide's own 300 ms: 2500 ms make a bar of 250 pixels, far past
  // the item's 41.
  Item(1)->SetTransitionShown(2500);
  Item(2)->SetTransitionShown(100);
  Item(1)->SetSelected(true);
  const int32_t s = timeline->StripHeight;

  TRef<TRecordingSurface> wide = MakeRef<TRecordingSurface>();
  Item(1)->Paint(wide.Get());  // 41 pixels wide at 0.1 px/ms
  // The strip lies above the item's own area, so it is painted at negative y, from -s up to 0.
  EXPECT_TRUE(wide->Filled(TRect{0, -s, 41, 0}, 0x408CAAD2u)) << "a selected item tints its strip";
  const TRect bar = Item(1)->ComputeTransitionBar();
  EXPECT_EQ(bar.Right, 250);
  EXPECT_TRUE(wide->Filled(bar, 0x40000000u)) << "the transition bar";
  EXPECT_TRUE(wide->Filled(TRect{0, -s, 1, 1}, 0x80000000u)) << "the slide's start";

  TRef<TRecordingSurface> next = MakeRef<TRecordingSurface>();
  Item(2)->Paint(next.Get());
  const TRect own = Item(2)->ComputeTransitionBar();
  // The previous transition runs from 3000 to 5500 ms, past this slide's start at 3400. The red
  // part is as long as this slide's own transition, 100 ms or 10 pixels.
  EXPECT_TRUE(next->Filled(TRect{0, own.Top, 10, own.Bottom}, 0xFFFF4040u))
      << "the previous transition overlapping this slide's start is red";

  // The narrow item: the centre of the picture as wide as the area at the area's height, cut out
  // as a view the picture keeps in its tags.
  int32_t at = 0;
  // The search starts at index 0 and leaves the index of the tag it found in at, which the next
  // line uses.
  ASSERT_TRUE(picture->GetTags()->FindClass<TCroppedImageTag>(at));
  auto* tag = static_cast<TCroppedImageTag*>(picture->GetTags()->GetItem(at));
  // The cut-out is recognised by being the very image the tag holds, since its size alone would
  // not prove where it came from.
  const TRecordingSurface::TPicture* found = nullptr;
  for (const TRecordingSurface::TPicture& p : wide->Pictures)
    if (p.Image == tag->Image.Get()) found = &p;
  ASSERT_NE(found, nullptr) << "the cut-out centre is drawn";
  const TRecordingSurface::TPicture& drawn = *found;
  const int32_t height = drawn.Corners[2].Y - drawn.Corners[0].Y;
  const int32_t width = drawn.Corners[1].X - drawn.Corners[0].X;
  EXPECT_EQ(width, drawn.Clip.Right - drawn.Clip.Left) << "fills the area";
  // The width of source that has the area's proportions at the full 90 rows. An area 40 wide and
  // 60 high, for instance, would take 40 * 90 / 60 = 60 columns, starting at (160 - 60) / 2 = 50.
  const int32_t source = slideitems::RoundMs(width * 90.0 / height);
  EXPECT_EQ(tag->Image->Width(), source);
  EXPECT_EQ(tag->Image->Height(), 90);
  EXPECT_EQ(tag->Rect.Left, (160 - source) / 2) << "the centre shows";
  TImage* kept = tag->Image.Get();
  TRef<TRecordingSurface> again = MakeRef<TRecordingSurface>();
  Item(1)->Paint(again.Get());
  EXPECT_EQ(tag->Image.Get(), kept) << "reused while its size fits";
  EXPECT_EQ(CroppedImageCentre(picture.Get(), source + 2)->Width(), source + 2) << "made again for another size";
  // The new size replaced the old cut-out in the same tag, so the tags do not pile up as items
  // change width.
  EXPECT_EQ(picture->GetTags()->Count(), 1);
  // A width of 0 gives null, so callers must be ready for no image.
  EXPECT_EQ(CroppedImageCentre(picture.Get(), 0), nullptr);
}

TEST_F(SlideItemsTest, MovingAnItemToATimeMakesItsSlideCurrentAloneAsOneUndoState) {
  TSlmUndo* undo = Open();
  const int32_t states = undo->GetStateCount();
  // Times are rounded to whole milliseconds, so 5000.4 is the start the slide already has.
  Item(2)->MoveTo(5000.4);
  EXPECT_EQ(undo->GetStateCount(), states) << "the same start changes nothing";
  Item(2)->MoveTo(5600);
  EXPECT_EQ(Slides()->GetItem(2)->GetStartTime(), 5600);
  // Slide 2 now runs from 3000 to 5600 and slide 3 from 5600 to its old end at 9000, so slide 4
  // does not move.
  EXPECT_EQ(Durations(), "3000 2600 3400 5000");
  EXPECT_EQ(Selection(), "0010");
  EXPECT_EQ(Slides()->GetCurrentIndex(), 2);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
}

TEST_F(SlideItemsTest, TheFocusedItemAndTheCurrentSlideFollowEachOther) {
  Open();
  timeline->SlideTrack->SetFocusedChild(Item(3));
  EXPECT_EQ(Slides()->GetCurrentIndex(), 3);
  EXPECT_EQ(Selection(), "0001") << "the focused item's slide is selected alone";
  Slides()->SetCurrentIndex(1, true);
  EXPECT_EQ(timeline->SlideTrack->FocusedChild(), Item(1)) << "the current slide's item takes the focus";
  EXPECT_EQ(timeline->AnchorIndex, 1);
  Slides()->GetItem(2)->SetSelected(true);
  EXPECT_TRUE(Item(2)->IsSelected()) << "an item takes its slide's selection";
  // A counter, so raising and lowering must be paired. While it is above 0 a focus change is not
  // passed on to the slides, which keeps the two directions from calling each other in turn.
  ++timeline->SlideTrack->FocusFeedback;
  timeline->SlideTrack->SetFocusedChild(Item(0));
  --timeline->SlideTrack->FocusFeedback;
  EXPECT_EQ(Slides()->GetCurrentIndex(), 1) << "focus set by the timeline itself changes no slide";
  // Slides 2 and 3 stay selected from before; focusing the first item would otherwise have
  // selected slide 1 alone.
  EXPECT_EQ(Selection(), "0110");
}

TEST_F(SlideItemsTest, TheHintBoxSitsCentredOnTheHandleAndGoesWhenThePointerLeavesIt) {
  Open();
  TSlideItem* item = Item(1);
  const TRect bar = item->ComputeTransitionBar();
  // One pixel right of the bar's end still counts as the handle.
  Send(kMouseMove, At(item, bar.Right + 1, bar.Top + 2));
  ASSERT_NE(item->Hint, nullptr);
  THintPanel* hint = static_cast<THintPanel*>(item->Hint);
  EXPECT_EQ(hint->Width(), hint->CaptionText->GetTextWidth() + 8);
  // The item's left plus bar.Right is the handle in content coordinates; taking off half the
  // hint's width centres the box there.
  EXPECT_EQ(Bounds(hint).Left, Bounds(item).Left + bar.Right - hint->Width() / 2);
  EXPECT_EQ(Bounds(hint).Top, Bounds(item).Top);
  Send(kMouseMove, At(item, 60, 40));
  EXPECT_EQ(item->Hint, nullptr) << "a record off the handle frees it";
}

TEST_F(SlideItemsTest, ADoubleClickOnABodyAndARightClickReachTheMainWindow) {
  TRef<TSlidePanelEvents> events = MakeRef<TSlidePanelEvents>();
  std::vector<std::string> log;
  // The handlers capture the local log by reference, so they must not be called once this test has
  // returned.
  events->OnSlideDblClick = [&](TFrameControl*, int32_t button) { log.push_back("double " + std::to_string(button)); };
  events->OnSlideMenu = [&](TFrameControl*, int32_t x, int32_t y) {
    log.push_back("menu " + std::to_string(x) + "," + std::to_string(y));
  };
  Open({3000, 2000, 4000, 5000}, events.Get());
  const TPoint body = At(Item(2), 60, 40);
  Send(kMouseMove, body);
  Send(kMouseDown, body, kButtonLeft);
  Send(kMouseUp, body, kButtonLeft);
  // The double record stands in for the second press, and a release of its own follows it.
  Send(kMouseDouble, body, kButtonLeft);
  Send(kMouseUp, body, kButtonLeft);
  EXPECT_TRUE(log.empty()) << "the double click is deferred";
  // Runs the deferred double click; without it the log would hold only the menu entry at the end.
  app->ProcessMessages();
  Send(kMouseDown, body, kButtonRight);
  Send(kMouseUp, body, kButtonRight);
  // The menu gets the point where the button was pressed, in the root's coordinates.
  EXPECT_EQ(log, (std::vector<std::string>{"double 1", "menu " + std::to_string(body.X) + "," + std::to_string(body.Y)}));
  EXPECT_EQ(Durations(), "3000 2000 4000 5000");
  // Freed here and not in TearDown, because the log and the test's hold on the event record end
  // with this function.
  timeline->Free();
  timeline = nullptr;
}

TEST_F(SlideItemsTest, NumberLabelsStandOnTheRulerAndALabelDragEndsWhenThePointerLeaves) {
  TSlmUndo* undo = Open();
  timeline->SetShowSlideNumbers(true);
  TTimeLabel* label = Item(1)->Label;
  ASSERT_NE(label, nullptr);
  ASSERT_NE(label->Text, nullptr);
  // Two pixels on either side of the number, and 16 pixels at least, so a narrow digit still
  // leaves something to grip.
  EXPECT_EQ(label->Width(), std::max(label->Text->GetTextWidth() + 4, 16));
  EXPECT_EQ(Bounds(label).Top, timeline->Header->Height() - label->Height()) << "on the header's bottom";
  // The top byte of the colour is its alpha, so the ruler shows faintly through the label.
  EXPECT_EQ(label->BackColour >> 24, 200u);
  TRef<TRecordingSurface> surface = MakeRef<TRecordingSurface>();
  label->Paint(surface.Get());
  EXPECT_TRUE(surface->Filled(TRect{0, 0, label->Width(), 1}, label->BorderColour)) << "a one-pixel frame";
  EXPECT_TRUE(surface->Filled(TRect{1, 1, label->Width() - 1, label->Height() - 1}, label->BackColour));

  const int32_t states = undo->GetStateCount();
  const TPoint grip = At(label, 2, 2);
  Send(kMouseMove, grip);
  Send(kMouseDown, grip, kButtonLeft);
  Send(kMouseMove, TPoint{grip.X + 40, grip.Y}, 0, ssLeft);
  EXPECT_EQ(Bounds(label).Left, 340);
  // The label's x 340 at 0.1 px/ms; nothing has been written to the slide yet.
  EXPECT_EQ(Item(1)->GetCurrentStart(), 3400) << "the start a dragged label stands for";
  // Called directly while the button is still down, as Send has no record for the pointer leaving.
  label->MouseLeave();
  EXPECT_FALSE(label->Dragging);
  EXPECT_TRUE(timeline->DraggedLabels.empty());
  EXPECT_EQ(Bounds(label).Left, 300) << "placed back at its item";
  // The late release finds no drag to finish, so it must neither write times nor add an undo
  // state.
  Send(kMouseUp, TPoint{grip.X + 40, grip.Y}, kButtonLeft);
  EXPECT_EQ(undo->GetStateCount(), states);
  EXPECT_EQ(Durations(), "3000 2000 4000 5000");

  timeline->SetShowSlideNumbers(false);
  // Switching the numbers off removes the labels, so the label pointer must not be used after
  // this.
  EXPECT_EQ(Item(1)->Label, nullptr);
}

}  // namespace
}  // namespace slm
