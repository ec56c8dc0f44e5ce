// The track list in a frame tree of its own, driven by mouse records through the root frame as the
// window would send them: item layout from times, zoom and wheel, the hit zones of an item and its
// drags (threshold, linked neighbours, commit and cancel), the tinted item image.
#include "editor/timeline/timeline/kvFrameTrackList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/app/kvInputTypes.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Records every item notification as "code" (and the items' times as it had them at a commit).
class TRecordingList : public TFrameTrackList {
 public:
  using TFrameTrackList::TFrameTrackList;
  // Codes are appended without a separator, so "0124" reads as four notifications in order. From
  // the drags below, 0 comes when a press is taken as a drag, 1 when it begins, 2 on commit, 3 on
  // cancel and 4 at its end.
  void ItemNotify(TTrackItem*, TObject*, int32_t code) override { Codes += std::to_string(code); }
  std::string Codes;

 protected:
  ~TRecordingList() override = default;
};

// Keeps what a derived item would write to its document at a commit.
class TRecordingItem : public TTrackItem {
 public:
  using TTrackItem::TTrackItem;
  // The start has to be read before the base call: GetCurrentStart works from the item's present
  // position, and the base call brings the layout of the stored times back.
  void EndDrag(bool commit) override {
    if (commit) CommittedStart = GetCurrentStart();
    TTrackItem::EndDrag(commit);
  }
  // Stays -1 until a drag is committed; a cancelled drag leaves it alone.
  double CommittedStart = -1;

 protected:
  ~TRecordingItem() override = default;
};

// Records what the track hears from its items.
class TRecordingTrack : public TFrameTrack {
 public:
  using TFrameTrack::TFrameTrack;
  // Writes the item's index and the hit code, so "double0@1 " is a double click on the body of
  // item 0. The trailing space keeps successive events apart.
  void ItemDoubleClick(TTrackItem* item, TMouseData* mouse) override {
    Heard += "double" + std::to_string(item->Index) + "@" + std::to_string(mouse->HitCode) + " ";
  }
  void ItemContextMenu(TTrackItem* item, TMouseData*) override { Heard += "menu" + std::to_string(item->Index) + " "; }
  void ItemMoved(TTrackItem*) override { ++Moves; }
  std::string Heard;
  int32_t Moves = 0;

 protected:
  ~TRecordingTrack() override = default;
};

// A root that counts the requests to look at the hovered control again.
class THoverRoot : public TRootControl {
 public:
  using TRootControl::TRootControl;
  // Counts without calling the base, so the hover itself is not updated in this root.
  void UpdateHover() override { ++Hovers; }
  int32_t Hovers = 0;

 protected:
  ~THoverRoot() override = default;
};

// Keeps the images drawn and where.
class TShadowSurface : public TDrawSurface {
 public:
  // Clip is the part that may be painted and At is where the image's top left corner goes, both in
  // the painted item's coordinates. At can lie well outside Clip when just one end of the image is
  // wanted.
  struct TDraw {
    TRect Clip;
    TPoint At;
  };
  explicit TShadowSurface(TImage* shadow) : Shadow(shadow) {}
  void FillRect(const TRect&, TArgbColor) override {}
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  // Images other than the shadow are dropped, so the item's own body pieces do not show up among
  // the expected draws.
  void DrawBitmap(TImage* image, const TRect& clip, int32_t x, int32_t y) override {
    if (image == Shadow) Draws.push_back({clip, TPoint{x, y}});
  }
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  TImage* Shadow;
  std::vector<TDraw> Draws;

 protected:
  ~TShadowSurface() override = default;
};

// The list fills the 400 x 200 root from its origin, so the coordinates passed to Send are also
// viewport coordinates of the list. Times are in milliseconds and become pixels through the list's
// scale.
class TrackListTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(400, 200);
    list = New<TRecordingList>(tree->Root->CreateChildFrame());
    list->SetBounds(TRect{0, 0, 400, 200});
  }
  // The scale factor is shared style state, and a test may end with it changed or stop early at an
  // ASSERT, so it is reset here. The tree goes before the deferred controls are freed, so that
  // those put off while it is torn down are covered too.
  void TearDown() override {
    Styles()->ScaleX = 1.0;
    tree.reset();
    FreeDeferredControls();
    ControlsTest::TearDown();
  }
  // Appends the track after the existing ones. A new track is 90 pixels high by default, which the
  // y coordinates in the tests rely on.
  TFrameTrack* AddTrack() {
    auto* track = New<TFrameTrack>(list);
    list->InsertTrack(list->TrackCount(), track);
    return track;
  }
  // Start and Duration are plain fields and writing them moves nothing; LayoutItems turns them
  // into bounds. The item is appended, so callers add items in time order where neighbours matter.
  TRecordingItem* AddItem(TFrameTrack* track, double start, double duration) {
    auto* item = New<TRecordingItem>(track);
    item->Start = start;
    item->Duration = duration;
    track->InsertItem(track->ItemCount(), item);
    track->LayoutItems();
    return item;
  }
  // buttonOrSteps is the button for a press or release, the signed notches for a wheel record, and
  // 0 for a move. A move during a drag must carry ssLeft in shift, or the item takes the button as
  // released and cancels.
  void Send(uint8_t kind, int32_t x, int32_t y, int32_t buttonOrSteps = 0, uint8_t shift = 0) {
    tree->Frame->MouseInput(shift, x, y, buttonOrSteps, kind);
  }
  static TRect Bounds(TFrameControl* c) { return test::BoundsOf(c); }

  std::unique_ptr<test::TStandaloneTree> tree;
  // Created in the tree's root, so it lives no longer than the tree.
  TRecordingList* list = nullptr;
};

TEST_F(TrackListTest, ItemsSpanTheirRoundedTimesPlusOnePixel) {
  struct Case {
    const char* Name;
    double Scale, Start, Duration;
    int32_t Left, Right;
  };
  // Left is the rounded start and Right the rounded end plus one; the end is rounded as a whole,
  // not as left plus width. At 0.02, start 125 gives 2.5, so 2, and end 175 gives 3.5, so 4, which
  // makes Right 5. Rounding the duration separately would give 4.
  const Case cases[] = {
      {"scale 0 puts every item at 0, one pixel wide", 0, 5000, 3000, 0, 1},
      {"whole pixels", 0.02, 1000, 2000, 20, 61},
      {"halves go to the even pixel", 0.02, 125, 50, 2, 5},
      {"halves go to the even pixel upward", 0.02, 175, 50, 4, 5},
      {"a zero duration is one pixel", 0.1, 100, 0, 10, 11},
      {"one pixel per ms", 1, 3, 4, 3, 8},
  };
  TFrameTrack* track = AddTrack();
  TTrackItem* item = AddItem(track, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    list->SetScale(c.Scale);
    item->Start = c.Start;
    item->Duration = c.Duration;
    // SetScale has already laid the item out, but with the previous case's times, so the new ones
    // need another pass.
    track->LayoutItems();
    const TRect r = Bounds(item);
    EXPECT_EQ(r.Left, c.Left);
    EXPECT_EQ(r.Right, c.Right);
    EXPECT_EQ(r.Top, track->TopMargin);
    EXPECT_EQ(r.Bottom, track->Height() - track->BottomMargin);
  }
}

TEST_F(TrackListTest, AdjacentItemsShareOnePixelAndTracksStackInOrder) {
  list->TotalDuration = 30000;
  list->SetScale(0.02);
  TFrameTrack* first = AddTrack();
  TTrackItem* a = AddItem(first, 0, 1000);
  TTrackItem* b = AddItem(first, 1000, 1000);
  EXPECT_EQ(Bounds(a).Right - 1, Bounds(b).Left) << "the last pixel of a is the first of b";
  TFrameTrack* second = AddTrack();
  second->SetHeight(50);
  // The new height shows in the stacking after this pass: the second track then runs from 90 to
  // 140.
  list->Relayout(0);
  EXPECT_EQ(first->Index, 0);
  EXPECT_EQ(second->Index, 1);
  // 30000 ms at 0.02 are 600 pixels, plus the one closing pixel that items have as well.
  EXPECT_EQ(Bounds(first), (TRect{0, 0, 601, 90}));
  EXPECT_EQ(Bounds(second).Top, 90);
  EXPECT_EQ(Bounds(second).Bottom, 140);
  EXPECT_FALSE(first->IsLast);
  EXPECT_TRUE(second->IsLast);
  EXPECT_EQ(list->Content->Width(), 601);

  // Out of range: nil or ignored; a removed track is renumbered away and handed back.
  EXPECT_EQ(list->GetTrack(2), nullptr);
  EXPECT_EQ(list->RemoveTrack(5), nullptr);
  EXPECT_EQ(first->RemoveItem(2), nullptr);
  EXPECT_EQ(first->GetItem(-1), nullptr);
  // Removal hands the track over to the caller, which is why the test frees it at the end.
  TFrameTrack* removed = list->RemoveTrack(0);
  ASSERT_EQ(removed, first);
  EXPECT_EQ(first->Index, -1);
  EXPECT_EQ(second->Index, 0);
  // No Relayout is called here: the removal itself closes the gap above the remaining track.
  EXPECT_EQ(Bounds(second).Top, 0);
  EXPECT_TRUE(second->IsLast);
  removed->Free();
}

TEST_F(TrackListTest, ACtrlWheelNotchIsAFortiethOfAZoomLevelAroundThePointer) {
  // Long enough that the content, 12001 pixels at 0.02, leaves room to scroll on both sides;
  // otherwise the offset could be clamped and the anchor would slip.
  list->TotalDuration = 600000;
  TFrameTrack* track = AddTrack();
  AddItem(track, 10000, 5000);
  list->SetScale(0.02);
  list->ScrollToX(300);
  ASSERT_EQ(list->HorzOffset(), 300);
  const double level = TrackZoomLevel(0.02);
  // The time under x 100 of the viewport before the notch.
  const double anchored = (100 + 300) / 0.02;
  Send(kMouseWheel, 100, 150, 1, ssCtrl);
  EXPECT_NEAR(TrackZoomLevel(list->Scale), level + 0.025, 1e-9);
  // The anchored time is 400 / 0.02 = 20000 ms. Its pixel at the new scale, less the pointer's
  // 100, must be the new offset.
  EXPECT_EQ(list->HorzOffset(), RoundTrackPixel(anchored * list->Scale) - 100) << "the time stays under the pointer";
  EXPECT_EQ(track->Scale, list->Scale) << "the track laid its items out again";
  Send(kMouseWheel, 100, 150, -1, ssCtrl);
  EXPECT_NEAR(list->Scale, 0.02, 1e-12);

  // Level 1 is one pixel per ms, level 0 the scale 0; below 0.005 the level snaps to 0.
  EXPECT_NEAR(TrackScaleOfLevel(1), 1.0, 1e-12);
  EXPECT_EQ(TrackScaleOfLevel(0), 0);
  // A step that changes the scale by 0.0001 or less is taken back.
  list->SetScale(TrackScaleOfLevel(0.02));
  // Level 0.02 less 0.016 is 0.004, which snaps to 0. The scale at level 0.02 is already so close
  // to 0 that the step counts as no change, hence false and the old scale.
  EXPECT_FALSE(list->ZoomAt(-1, -0.016));
  EXPECT_EQ(list->Scale, TrackScaleOfLevel(0.02));
  list->SetScale(TrackScaleOfLevel(0.2));
  // This also lands on 0.004 and snaps to 0, but from level 0.2 the scale changes by more than the
  // limit, so the step is kept.
  EXPECT_TRUE(list->ZoomAt(-1, -0.196));
  EXPECT_EQ(list->Scale, 0);
  // Nothing left to change: false, and the wheel is still taken.
  EXPECT_FALSE(list->ZoomAt(50, -0.025));
  EXPECT_EQ(list->Scale, 0);
  // The record is built by hand because Send does not give back what HandleWheel returns. The
  // result tells whether the record was taken, not whether the scale changed.
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->Shift = ssCtrl;
  wheel->WheelSteps = -1;
  EXPECT_TRUE(list->HandleWheel(wheel.Get(), false));
  wheel->Kind = kMouseMove;
  EXPECT_FALSE(list->HandleWheel(wheel.Get(), false));
}

TEST_F(TrackListTest, PlainAndShiftWheelsScrollByTheirSteps) {
  list->TotalDuration = 600000;
  // Four tracks of 90 pixels are 360 high in a list of 200, so there is vertical room for the
  // offset of 100.
  for (int i = 0; i < 4; ++i) AddTrack();
  list->SetScale(0.02);
  list->ScrollToX(640);
  list->ScrollToY(100);
  struct Case {
    const char* Name;
    uint8_t Shift;
    int32_t Steps, X, Y;
  };
  // The cases run on from one another: X and Y are the offsets after all the steps so far. Two
  // plain notches take 640 to 512, one with Shift takes 100 to 68, and one notch down brings 512
  // to 576.
  const Case cases[] = {
      {"plain scrolls 64 a notch horizontally", 0, 2, 512, 100},
      {"Shift scrolls 32 a notch vertically", ssShift, 1, 512, 68},
      {"Ctrl+Shift does nothing", ssCtrl | ssShift, 1, 512, 68},
      {"Alt does nothing", ssAlt, 1, 512, 68},
      {"down scrolls back", 0, -1, 576, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Send(kMouseWheel, 200, 150, c.Steps, c.Shift);
    EXPECT_EQ(list->HorzOffset(), c.X);
    EXPECT_EQ(list->VertOffset(), c.Y);
  }
}

TEST_F(TrackListTest, EdgesAndBodyAreGrabbedByTheItemsWidth) {
  struct Case {
    double Factor;
    int32_t Width, X, Y, Hit;
  };
  // Hit is 0 for outside, 1 for the body, 2 for the left edge and 3 for the right edge. An edge
  // zone reaches 3 pixels to both sides of its edge: at width 20 the left one is -3 to 3 and the
  // right one 17 to 23. Vertically there is no such margin, so y -1 and y 87 miss.
  const Case cases[] = {
      {1, 20, -3, 5, 2}, {1, 20, -4, 5, 0}, {1, 20, 3, 5, 2},  {1, 20, 4, 5, 1},  {1, 20, 16, 5, 1},
      {1, 20, 17, 5, 3}, {1, 20, 23, 5, 3}, {1, 20, 24, 5, 0}, {1, 20, 10, -1, 0}, {1, 20, 10, 87, 0},
      // Four pixels wide: every press inside grabs the left edge, which wins over the right.
      {1, 4, 0, 5, 2},   {1, 4, 3, 5, 2},   {1, 4, 4, 5, 3},
      // At twice the size the zones are 6 pixels.
      {2, 40, 6, 5, 2},  {2, 40, 7, 5, 1},  {2, 40, 34, 5, 3}, {2, 40, 33, 5, 1},
  };
  TFrameTrack* track = AddTrack();
  TTrackItem* item = AddItem(track, 0, 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.Factor << " width " << c.Width << " at " << c.X << "," << c.Y);
    Styles()->ScaleX = c.Factor;
    // The size is forced here without a layout pass, so the width under test does not depend on
    // times or scale. PtInControl takes coordinates relative to the item.
    item->SetSize(c.Width, 87);
    EXPECT_EQ(item->PtInControl(c.X, c.Y), c.Hit);
  }
}

TEST_F(TrackListTest, FourPixelsDoNotStartAMoveFiveDoAndShiftStartsAtOnce) {
  list->TotalDuration = 20000;
  list->SetScale(0.02);
  TFrameTrack* track = AddTrack();
  TRecordingItem* item = AddItem(track, 2000, 2000);  // x 40 .. 81
  Send(kMouseMove, 60, 40);
  Send(kMouseDown, 60, 40, kButtonLeft);
  // The mode is set at the press already; DragBegun tells whether the item really follows the
  // pointer.
  EXPECT_EQ(item->DragMode, kTrackDragMove);
  EXPECT_EQ(item->PressX, 60) << "pending";
  Send(kMouseMove, 64, 40, 0, ssLeft);
  EXPECT_FALSE(item->DragBegun());
  EXPECT_EQ(Bounds(item).Left, 40);
  Send(kMouseMove, 65, 40, 0, ssLeft);
  EXPECT_TRUE(item->DragBegun());
  // Once begun, the move covers the whole distance from the press, 5 pixels, and not just the part
  // beyond the threshold.
  EXPECT_EQ(Bounds(item).Left, 45);
  EXPECT_EQ(list->Codes, "01");
  Send(kMouseUp, 65, 40, kButtonLeft);
  EXPECT_EQ(list->Codes, "0124");
  // Position 45 divided by the scale 0.02 is 2250 ms.
  EXPECT_NEAR(item->CommittedStart, 2250, 1e-9) << "read from the position before the layout comes back";
  EXPECT_EQ(Bounds(item).Left, 40) << "items never move their own times: the layout comes back";
  EXPECT_EQ(item->DragMode, kTrackDragNone);

  // Scaled: 5 x 2 pixels.
  Styles()->ScaleX = 2;
  list->Codes.clear();
  Send(kMouseDown, 60, 40, kButtonLeft);
  // Nine pixels from the press, one short of the doubled threshold of 10.
  Send(kMouseMove, 69, 40, 0, ssLeft);
  EXPECT_FALSE(item->DragBegun());
  Send(kMouseMove, 70, 40, 0, ssLeft);
  EXPECT_TRUE(item->DragBegun());
  Send(kMouseUp, 70, 40, kButtonLeft);
  Styles()->ScaleX = 1;

  // With Shift the move starts at the press; a release where it began commits nothing.
  list->Codes.clear();
  Send(kMouseDown, 60, 40, kButtonLeft, ssShift);
  EXPECT_TRUE(item->DragBegun());
  // The drag has begun but the item has not moved, so the release gives the cancel code 3 in place
  // of the commit code 2.
  Send(kMouseUp, 60, 40, kButtonLeft, ssShift);
  EXPECT_EQ(list->Codes, "0134") << "begun, cancelled, ended";

  // Alt pressed while the move is pending starts it at the next record.
  list->Codes.clear();
  Send(kMouseDown, 60, 40, kButtonLeft);
  Send(kMouseMove, 61, 40, 0, ssLeft | ssAlt);
  EXPECT_TRUE(item->DragBegun());
  // Alt does away with the threshold, so a single pixel already shows.
  EXPECT_EQ(Bounds(item).Left, 41);
  Send(kMouseUp, 61, 40, kButtonLeft, ssAlt);
}

TEST_F(TrackListTest, DraggingAnEdgeInALinkedTrackMovesItsNeighbours) {
  list->TotalDuration = 20000;
  list->SetScale(0.02);
  TFrameTrack* track = AddTrack();
  // Linking makes the neighbours follow a drag: the previous item's right edge stays on the
  // dragged item's first pixel, and a moved body pushes the following items along.
  track->Linked = true;
  TTrackItem* a = AddItem(track, 0, 1000);     // 0 .. 21
  TTrackItem* b = AddItem(track, 1000, 1000);  // 20 .. 41
  TTrackItem* c = AddItem(track, 2000, 1000);  // 40 .. 61
  // b's left edge (the shared pixel 20 is b's: the later item lies on top) goes 10 right.
  Send(kMouseMove, 20, 40);
  Send(kMouseDown, 20, 40, kButtonLeft);
  EXPECT_EQ(b->DragMode, kTrackDragLeft);
  EXPECT_TRUE(b->DragBegun()) << "edges begin at once";
  Send(kMouseMove, 30, 40, 0, ssLeft);
  EXPECT_EQ(Bounds(b).Left, 30);
  EXPECT_EQ(Bounds(b).Right, 41) << "the right edge stays";
  EXPECT_EQ(Bounds(a).Right - 1, 30) << "the first ends on b's first pixel";
  EXPECT_EQ(Bounds(c).Left, 40);
  // Past the right edge it stops one pixel short; left of the first item's left it stops there.
  Send(kMouseMove, 90, 40, 0, ssLeft);
  // The right edge is at 41, so stopping at 40 leaves the item one pixel wide.
  EXPECT_EQ(Bounds(b).Left, 40);
  Send(kMouseMove, -20, 40, 0, ssLeft);
  EXPECT_EQ(Bounds(b).Left, 0);
  // These items do not write their times back, so after the release b is at 20 to 41 again and the
  // next drag starts from there.
  Send(kMouseUp, -20, 40, kButtonLeft);

  // Moving b's body pushes c along; a's left edge and body cannot be dragged.
  list->Codes.clear();
  // Ten pixels into b, clear of both 3 pixel edge zones, so the body is grabbed.
  Send(kMouseDown, 30, 40, kButtonLeft);
  Send(kMouseMove, 40, 40, 0, ssLeft);
  EXPECT_EQ(Bounds(b).Left, 30);
  // b now spans 30 to 51 and c starts at 50, still sharing one pixel with it.
  EXPECT_EQ(Bounds(c).Left, Bounds(b).Right - 1);
  EXPECT_EQ(Bounds(a).Right - 1, 30);
  Send(kMouseUp, 40, 40, kButtonLeft);
  Send(kMouseDown, 10, 40, kButtonLeft);
  // The first item of a linked track has no previous item whose end could follow it, so the press
  // leaves it without a drag.
  EXPECT_EQ(a->DragMode, kTrackDragNone);
  Send(kMouseUp, 10, 40, kButtonLeft);
}

TEST_F(TrackListTest, AMoveWithoutTheButtonCancelsTheDragAndRestoresTheLayout) {
  list->TotalDuration = 20000;
  list->SetScale(0.02);
  TFrameTrack* track = AddTrack();
  TTrackItem* item = AddItem(track, 2000, 2000);
  // Right is exclusive, so 81 is one pixel past the item; the edge zone still catches the press
  // there.
  Send(kMouseDown, 81, 40, kButtonLeft);  // the right edge
  EXPECT_EQ(item->DragMode, kTrackDragRight);
  Send(kMouseMove, 100, 40, 0, ssLeft);
  // The edge moves by the pointer's 19 pixels, from 81 to 100.
  EXPECT_EQ(Bounds(item).Right, 100);
  // The capture was lost (another window took it): the next record comes without it.
  tree->Frame->EndCaptureRequest = true;
  // No ssLeft in the shift state: that is how the item learns that the button is no longer held.
  Send(kMouseMove, 100, 40, 0, 0);
  Send(kMouseMove, 101, 40, 0, 0);
  EXPECT_EQ(item->DragMode, kTrackDragNone);
  EXPECT_EQ(Bounds(item).Right, 81);
  // Code 3 is the cancel. Its presence is checked rather than the whole string, since other
  // notifications surround it.
  EXPECT_NE(list->Codes.find('3'), std::string::npos) << list->Codes;
}

TEST_F(TrackListTest, ItemsPaintTheTintedMaskAndReuseItWhileHeightAndColourStay) {
  list->TotalDuration = 10000;
  list->SetScale(0.02);
  TFrameTrack* track = AddTrack();
  ASSERT_NE(track->Theme, nullptr) << "the built-in item image loads";
  TTrackItem* item = AddItem(track, 1000, 4000);  // 20 .. 101
  track->ItemColour = 0xFF112233;
  track->SelectedItemColour = 0xFF445566;
  // The mask's rim is opaque: its pixels are the tint itself.
  EXPECT_EQ(test::Painted(*tree, 20, 40), 0xFF112233u);
  // Column 100 is the item's last, as Right is 101.
  EXPECT_EQ(test::Painted(*tree, 100, 40), 0xFF112233u);
  // Taken after the first paints, so the set for this height and colour has already been built.
  const int32_t builds = track->Theme->Builds();
  // Asks for a repaint, so that the unchanged build count speaks for reuse and not for an item
  // that was never drawn again.
  item->Invalidate();
  EXPECT_EQ(test::Painted(*tree, 60, 3), 0xFF112233u) << "the top rim";
  EXPECT_EQ(track->Theme->Builds(), builds) << "same height and colour: the set is reused";
  item->SetSelected(true);
  EXPECT_EQ(test::Painted(*tree, 20, 40), 0xFF445566u);
  EXPECT_EQ(track->Theme->Builds(), builds + 1);
  // Two fully transparent colours are the same tint.
  TTrackTheme& theme = *track->Theme;
  // Height 30 differs from the item's, so the first call has to build. The second differs just in
  // the colour bits under a zero alpha and must find the same set.
  const int32_t before = theme.Builds();
  theme.GetParts(false, 30, 0x00FF0000);
  theme.GetParts(false, 30, 0x0000FF00);
  EXPECT_EQ(theme.Builds(), before + 1);
}

// Inside its rim the mask is partly clear: the band shows through the whole body, the stretched
// middle as much as the fixed ends, with no seam where they meet.
TEST_F(TrackListTest, AnItemsBodyShowsTheBandThroughAlikeAtItsEndsAndInItsMiddle) {
  list->TotalDuration = 10000;
  list->SetScale(0.02);
  TFrameTrack* track = AddTrack();
  ASSERT_NE(track->Theme, nullptr);
  constexpr TArgbColor kBand = 0xFFE0E0E0, kTint = 0xFF103060;
  // The track has index 0, so its band takes the even colour.
  track->EvenColour = kBand;
  track->ItemColour = kTint;
  TTrackItem* item = AddItem(track, 1000, 4000);  // 20 .. 101
  const TRect b = Bounds(item);
  ASSERT_EQ(b.Left, 20);
  ASSERT_EQ(b.Right, 101);
  // Checks the three colour channels and leaves alpha out. Both bounds are excluded: a channel
  // equal to the tint would mean an opaque body, one equal to the band an unpainted one. This
  // needs two colours that differ in each channel, as kTint and kBand do.
  auto between = [](TArgbColor c, TArgbColor x, TArgbColor y) {
    for (int shift = 0; shift < 24; shift += 8) {
      const uint32_t v = (c >> shift) & 0xFF, lo = std::min((x >> shift) & 0xFF, (y >> shift) & 0xFF),
                     hi = std::max((x >> shift) & 0xFF, (y >> shift) & 0xFF);
      if (v <= lo || v >= hi) return false;
    }
    return true;
  };
  // x 10 lies left of the item, so this is the bare band.
  ASSERT_EQ(test::Painted(*tree, 10, b.Top + 10), kBand);
  for (const int32_t y : {b.Top + 2, (b.Top + b.Bottom) / 2, b.Bottom - 3}) {
    const TArgbColor middle = test::Painted(*tree, 60, y);
    EXPECT_TRUE(between(middle, kTint, kBand)) << "row " << y << ": " << std::hex << middle;
    // The columns just inside the rim at both ends; b.Left and b.Right - 1 are the rim itself and
    // carry the pure tint.
    for (const int32_t x : {b.Left + 1, b.Left + 2, b.Left + 3, b.Right - 4, b.Right - 3, b.Right - 2})
      EXPECT_TRUE(test::NearColour(test::Painted(*tree, x, y), middle))
          << "x " << x << ", row " << y << ": " << std::hex << test::Painted(*tree, x, y) << " beside " << middle;
  }
}

TEST_F(TrackListTest, ASelectedItemCastsItsShadowIntoTheRoomBesideIt) {
  list->TotalDuration = 1000;
  // At one pixel per ms the times below can be read as pixels.
  list->SetScale(1);
  TFrameTrack* track = AddTrack();
  ASSERT_NE(track->SelectionShadow, nullptr);
  const int32_t h = track->GetContentRect().Bottom - track->GetContentRect().Top;
  EXPECT_EQ(track->SelectionShadow->Width(), 82);
  // The image is 10 pixels taller than the content at the top and at the bottom, hence the -10 and
  // h + 10 in the cases.
  EXPECT_EQ(track->SelectionShadow->Height(), h + 20);
  TImage* shadow = track->SelectionShadow;
  list->TotalDuration = 2000;
  list->Relayout(0);
  EXPECT_EQ(track->SelectionShadow, shadow) << "a wider track keeps its shadow";
  track->SetHeight(track->Height() + 10);
  list->Relayout(0);
  // The shadow is made for one height, so a taller track needs another image; the old pointer is
  // just compared, not used.
  ASSERT_NE(track->SelectionShadow, shadow);
  EXPECT_EQ(track->SelectionShadow->Height(), h + 30);
  // Back to the first height, since the cases compute with h.
  track->SetHeight(track->Height() - 10);
  list->Relayout(0);
  TTrackItem* a = AddItem(track, 0, 99);  // 0 .. 100
  TTrackItem* b = AddItem(track, 0, 0);
  // An empty rectangle in a case means that no draw is expected on that side.
  const TRect noDraw{};
  struct Case {
    const char* Name;
    double BStart, BDuration;
    bool ASelected, BSelected;
    TTrackItem* Painted;
    TRect Left, Right;
    TPoint RightAt;
  };
  // Coordinates are relative to the painted item. a is 100 wide, and the right side uses the last
  // 11 columns of the 82 pixel image: placed at 100 - 71 = 29 it ends at 111. With b at 105 the
  // clip is cut to 5 pixels while the image stays at 29. For b, 50 wide, the image goes to 50 - 71
  // = -21.
  const Case cases[] = {
      {"alone: 11 pixels each side", 130, 49, true, false, a, {-11, -10, 0, h + 10}, {100, -10, 111, h + 10}, {29, -10}},
      {"a gap of 5 limits the right side", 105, 49, true, false, a, {-11, -10, 0, h + 10}, {100, -10, 105, h + 10},
       {29, -10}},
      {"a touching selected neighbour takes none", 99, 49, true, true, a, {-11, -10, 0, h + 10}, noDraw, {}},
      {"nor gives any on the left", 99, 49, true, true, b, noDraw, {50, -10, 61, h + 10}, {-21, -10}},
      {"a touching plain neighbour is shadowed", 99, 49, true, false, a, {-11, -10, 0, h + 10},
       {100, -10, 111, h + 10}, {29, -10}},
      {"unselected items cast nothing", 130, 49, false, false, a, noDraw, noDraw, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    b->Start = c.BStart;
    b->Duration = c.BDuration;
    track->LayoutItems();
    a->SetSelected(c.ASelected);
    b->SetSelected(c.BSelected);
    TRef<TShadowSurface> surface = MakeRef<TShadowSurface>(track->SelectionShadow);
    // Painting straight into the recording surface bypasses the tree, so the draws come from this
    // one item.
    c.Painted->Paint(surface.Get());
    std::vector<TShadowSurface::TDraw> expected;
    // The left piece is expected before the right one, as the comparison below goes by index.
    if (!IsEmptyRect(c.Left)) expected.push_back({c.Left, TPoint{c.Left.Left, -10}});
    if (!IsEmptyRect(c.Right)) expected.push_back({c.Right, c.RightAt});
    ASSERT_EQ(surface->Draws.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(surface->Draws[i].Clip, expected[i].Clip) << "draw " << i;
      EXPECT_EQ(surface->Draws[i].At, expected[i].At) << "draw " << i;
    }
  }
  // A selected item 4 pixels to the left: the 7 pixels of its shadow that reach this item are
  // drawn over its body.
  b->Start = 104;
  track->LayoutItems();
  a->SetSelected(true);
  b->SetSelected(false);
  TRef<TShadowSurface> surface = MakeRef<TShadowSurface>(track->SelectionShadow);
  b->Paint(surface.Get());
  ASSERT_EQ(surface->Draws.size(), 1u);
  EXPECT_EQ(surface->Draws[0].Clip, (TRect{0, -10, 7, h + 10}));
  // a ends 4 pixels left of b, so its shadow image starts at -4 - 71 = -75; being 82 wide it
  // reaches 7 pixels into b, which is the clip above.
  EXPECT_EQ(surface->Draws[0].At, (TPoint{-4 - 71, -10}));
  // Selected, the item's repaint reaches over its shadow.
  tree->Frame->BuildInvalidRegion();
  a->Invalidate();
  // The shadow reaches 11 pixels out at the sides and the dirty rectangle 12, so it is covered
  // with a pixel to spare; above and below it is exactly the shadow's 10.
  EXPECT_EQ(a->DirtyRect(), (TRect{-12, -10, 112, a->Height() + 10}));
}

TEST_F(TrackListTest, ClicksMenusDoubleClicksAndLocksReachTheTrack) {
  list->TotalDuration = 20000;
  list->SetScale(0.02);
  auto* track = New<TRecordingTrack>(list);
  list->InsertTrack(0, track);
  TTrackItem* item = AddItem(track, 2000, 2000);  // 40 .. 81
  struct Step {
    const char* Name;
    uint8_t Kind;
    int32_t X, Button;
    uint8_t Shift;
    bool Locked;
    const char* Codes;
    const char* Heard;
    int32_t Cursor;
  };
  // The steps form one sequence on one item, so a release depends on the press before it. x 80 is
  // 40 pixels into an item 41 wide, within the right edge zone, and x 60 is on the body. Without
  // movement a release gives "34", and an edge press gives "01" because edges begin at once.
  const Step steps[] = {
      {"hovering the right edge shows the resize cursor", kMouseMove, 80, 0, 0, false, "", "", kTrackCursorResize},
      {"hovering the body shows the arrow", kMouseMove, 60, 0, 0, false, "", "", 0},
      {"a left click without moving", kMouseDown, 60, kButtonLeft, 0, false, "0", "", 0},
      {"ends the press", kMouseUp, 60, kButtonLeft, 0, false, "34", "", 0},
      {"a right click opens the menu", kMouseDown, 60, kButtonRight, 0, false, "", "", 0},
      {"at its release", kMouseUp, 60, kButtonRight, 0, false, "", "menu0 ", 0},
      {"a double click", kMouseDouble, 60, kButtonLeft, 0, false, "", "double0@1 ", 0},
      {"a locked track only focuses on a plain press", kMouseDown, 80, kButtonLeft, 0, true, "", "", 0},
      {"and shows the arrow on its edges", kMouseUp, 80, kButtonLeft, 0, true, "4", "", 0},
      {"a modifier lifts the lock", kMouseDown, 80, kButtonLeft, ssCtrl, true, "01", "", kTrackCursorResize},
      {"for that press", kMouseUp, 80, kButtonLeft, ssCtrl, true, "34", "", kTrackCursorResize},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.Name);
    track->SetLocked(s.Locked);
    // Cleared before each record, so a step lists just what its own record caused.
    list->Codes.clear();
    track->Heard.clear();
    Send(s.Kind, s.X, 40, s.Button, s.Shift);
    EXPECT_EQ(list->Codes, s.Codes);
    EXPECT_EQ(track->Heard, s.Heard);
    EXPECT_EQ(tree->Frame->Mouse()->Cursor, s.Cursor);
  }
  EXPECT_TRUE(item->Focused());
}

TEST_F(TrackListTest, ModifierKeysMakeTheRootLookAtTheHoveredItemAgain) {
  auto* frame = New<TRootFrame>();
  frame->OnGetAbsolutePos = [](TRootFrame*, TPoint& p) { p = TPoint{}; };
  // The fixture's tree has its own kind of root, so a second tree is built around the counting
  // one.
  auto* root = New<THoverRoot>(frame);
  frame->SetBounds(0, 0, 300, 100);
  root->SetSize(300, 100);
  auto* own = New<TFrameTrackList>(root->CreateChildFrame());
  own->SetBounds(TRect{0, 0, 300, 100});
  auto* track = New<TFrameTrack>(own);
  own->InsertTrack(0, track);
  auto* item = New<TTrackItem>(track);
  track->InsertItem(0, item);
  // Keys go to the focused control, so the item has to have the focus before any are sent.
  item->SetFocus();
  struct Case {
    uint8_t Kind;
    uint16_t Key;
    int32_t Hovers;
  };
  // Hovers is the running total. The first four records each add one, on release as well as on
  // press; a letter key and a character record leave it at 4.
  const Case cases[] = {{kKeyRecordDown, 0x11, 1}, {kKeyRecordUp, 0x11, 2}, {kKeyRecordDown, 0xA0, 3},
                        {kKeyRecordDown, 0x12, 4}, {kKeyRecordDown, 'A', 4},  {kKeyRecordChar, 0x10, 4}};
  for (const Case& c : cases) {
    test::SendKey(root, c.Kind, c.Key);
    EXPECT_EQ(root->Hovers, c.Hovers) << "key " << c.Key << " kind " << int(c.Kind);
  }
  track->SetFocus();
  test::SendKey(root, kKeyRecordDown, 0x10);
  EXPECT_EQ(root->Hovers, 5) << "the track too";
  // This tree is not the fixture's, so TearDown would not free it.
  root->Free();
  FreeDeferredControls();
}

TEST_F(TrackListTest, TracksAreBuiltBelowTheOverlayWhichCoversTheContent) {
  list->TotalDuration = 30000;
  list->SetScale(0.02);
  TFrameTrack* first = AddTrack();
  TFramePanel* overlay = list->GetOverlay();
  ASSERT_EQ(list->GetOverlay(), overlay) << "made once";
  // With mode 0 the overlay lets the mouse through, which the press at the end confirms.
  EXPECT_EQ(overlay->MouseMode, 0);
  EXPECT_EQ(overlay->Width(), list->Content->Width());
  EXPECT_EQ(overlay->Height(), list->Content->Height());
  // Added after the overlay exists, yet it must go in under it; a plain append would cover the
  // overlay.
  TFrameTrack* second = AddTrack();
  EXPECT_EQ(second->Frame()->NextSibling(), overlay->Frame()) << "just below the overlay";
  EXPECT_EQ(first->Frame()->NextSibling(), second->Frame());
  list->TotalDuration = 60000;
  list->Relayout(0);
  // 60000 ms at 0.02 plus the closing pixel. The overlay follows the content without being asked
  // for again.
  EXPECT_EQ(overlay->Width(), 1201) << "kept the content's size";
  // A press through the overlay still reaches the item under it.
  TTrackItem* item = AddItem(second, 1000, 1000);
  // The second track starts at y 90, and x 30 is the middle of an item spanning 20 to 41, so its
  // body is hit.
  Send(kMouseDown, 30, 90 + 40, kButtonLeft);
  EXPECT_EQ(item->DragMode, kTrackDragMove);
  Send(kMouseUp, 30, 90 + 40, kButtonLeft);
}

TEST(TrackImages, TheBuiltInImagesLoadAtTheirSizesWithAlpha) {
  struct Case {
    const char16_t* Name;
    int32_t Width, Height;
  };
  const Case cases[] = {{kTrackItemImage, 64, 64},  {kTrackCursorHeadImage, 13, 14}, {kTrackLockImage, 12, 14},
                        {kTrackLinkImage, 12, 12},  {kTrackMuteImage, 12, 12},       {kTrackOffsetMarkImage, 5, 9}};
  for (const Case& c : cases) {
    // Narrows the name character by character for the trace, which is enough for plain ASCII
    // names.
    SCOPED_TRACE(std::string(c.Name, c.Name + std::char_traits<char16_t>::length(c.Name)));
    TImage* image = LoadImageFile(c.Name);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), c.Width);
    EXPECT_EQ(image->Height(), c.Height);
    EXPECT_TRUE(image->PixelFormat()->HasAlpha());
    // The loaded image belongs to the caller.
    image->Free();
  }
}

TEST_F(TrackListTest, ItemsFollowTheTracksHeightAndTheScaleButNotItsWidth) {
  // Just 101 pixels at 0.02, narrower than the view, so the track's width comes from the view and
  // changes with it.
  list->TotalDuration = 5000;
  list->SetScale(0.02);
  auto* track = New<TRecordingTrack>(list);
  list->InsertTrack(0, track);
  TTrackItem* item = AddItem(track, 1000, 1000);
  // Drops the moves counted while the item was added.
  track->Moves = 0;
  // The content is widened to the view: every track grows, no item moves.
  list->SetBounds(TRect{0, 0, 600, 200});
  ASSERT_EQ(track->Width(), 600);
  EXPECT_EQ(track->Moves, 0);
  // A new height or scale lays them out again.
  track->SetHeight(60);
  list->Relayout(0);
  EXPECT_EQ(test::BoundsOf(item).Bottom, 60);
  list->SetScale(0.04);
  // 1000 ms at 0.04 is 40 and the end is 80 plus one; the top margin is 3 and the bottom follows
  // the new height of 60.
  EXPECT_EQ(test::BoundsOf(item), (TRect{40, 3, 81, 60}));
  EXPECT_GT(track->Moves, 0);
}

}  // namespace
}  // namespace slm
