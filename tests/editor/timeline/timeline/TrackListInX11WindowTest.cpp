// A track list with its ruler in a real X11 window, driven by xdotool as a user does: an item's
// body dragged along a linked track, then a Ctrl+wheel notch over the items. The screenshot goes
// to the build tree (editor_timeline/track_list.png).
#include <gtest/gtest.h>

#include <string>

#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "editor/timeline/timeline/kvScrollBoxTimeLine.h"
#include "foundation/app/kvInputTypes.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

constexpr TArgbColor kItemTint = 0xFF8CAAD2;
constexpr TArgbColor kSelectedTint = 0xFF4080F0;

// The ruler follows the list's scale, as the timeline keeps them.
class TRulerList : public TFrameTrackList {
 public:
  using TFrameTrackList::TFrameTrackList;
  void SetScale(double pixelsPerMs) override {
    TFrameTrackList::SetScale(pixelsPerMs);
    if (Ruler) Ruler->SetScale(Scale);
  }
  TScrollBoxTimeLine* Ruler = nullptr;

 protected:
  ~TRulerList() override = default;
};

// Writes a committed move back as a document would: its start, and the previous item's duration
// so that the track stays contiguous.
class TSlideLikeItem : public TTrackItem {
 public:
  using TTrackItem::TTrackItem;
  void EndDrag(bool commit) override {
    if (commit && DragMode == kTrackDragMove) {
      const double start = static_cast<double>(RoundTrackPixel(GetCurrentStart()));
      if (TTrackItem* previous = Track->GetItem(Index - 1)) previous->Duration = start - previous->Start;
      for (int32_t i = Index + 1; i < Track->ItemCount(); ++i) Track->GetItem(i)->Start += start - Start;
      Start = start;
      ++Commits;
    }
    TTrackItem::EndDrag(commit);
  }
  int32_t Commits = 0;

 protected:
  ~TSlideLikeItem() override = default;
};

using TrackListInX11Window = test::ControlsInXWindowTest;

TEST_F(TrackListInX11Window, AnItemDraggedByItsBodyMovesAndCtrlWheelZooms) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill track list");
  form->SetBounds(TRect{100, 100, 740, 400});
  TFrameControl* root = form->RootControl();
  auto* list = New<TRulerList>(root->CreateChildFrame());
  list->SetBounds(TRect{0, 0, 620, 280});
  list->Ruler = New<TScrollBoxTimeLine>(list);
  list->Ruler->LabelGap = 2;
  list->Ruler->BackgroundColour = 0x08000000;
  list->Ruler->SetTopGap(4);
  list->Ruler->SetBottomStrip(1, 0xA0000000u);
  list->TotalDuration = 60000;
  list->SetScale(0.02);
  auto* slides = New<TFrameTrack>(list);
  slides->Linked = true;
  slides->TopMargin = 16;
  slides->ItemColour = kItemTint;
  slides->SelectedItemColour = kSelectedTint;
  list->InsertTrack(0, slides);
  auto* sound = New<TFrameTrack>(list);
  sound->OddColour = 0xFFE8ECF0;
  list->InsertTrack(1, sound);
  TSlideLikeItem* items[5] = {};
  for (int32_t i = 0; i < 5; ++i) {
    items[i] = New<TSlideLikeItem>(slides);
    items[i]->Start = i * 3000.0;
    items[i]->Duration = 3000;
    items[i]->SetCaption(u"Slide " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
    slides->InsertItem(i, items[i]);
  }
  auto* clip = New<TTrackItem>(sound);
  clip->Start = 1500;
  clip->Duration = 9000;
  clip->SetCaption(u"music.mp3");
  sound->InsertItem(0, clip);
  slides->LayoutItems();
  sound->LayoutItems();
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0; })) << "the form never showed";

  // Slide 3 (x 120 .. 181) by its body, 40 pixels right in steps as a hand moves.
  TSlideLikeItem* third = items[2];
  ASSERT_EQ(test::BoundsOf(third).Left, 120);
  const TPoint grip = ScreenOf(third, 30, 40);
  ASSERT_TRUE(test::MovePointerTo(app, grip));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return third->DragMode == kTrackDragMove; })) << "the press did not reach the item";
  for (int32_t dx : {4, 10, 25, 40}) {
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + dx, grip.Y}));
    if (dx == 4) {
      EXPECT_FALSE(third->DragBegun()) << "4 pixels do not start a move";
      continue;
    }
    ASSERT_TRUE(PumpUntil([&] { return test::BoundsOf(third).Left == 120 + dx; }))
        << "at " << test::BoundsOf(third).Left << " after " << dx;
    EXPECT_EQ(test::BoundsOf(items[1]).Right - 1, 120 + dx) << "the previous slide ends on its first pixel";
    EXPECT_EQ(test::BoundsOf(items[3]).Left, test::BoundsOf(third).Right - 1) << "the next one is pushed";
  }
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return third->DragMode == kTrackDragNone; }));
  EXPECT_EQ(third->Commits, 1);
  EXPECT_EQ(third->Start, 8000);
  EXPECT_EQ(items[1]->Duration, 5000);
  EXPECT_EQ(test::BoundsOf(third).Left, 160) << "laid out again from the written times";
  EXPECT_TRUE(third->Focused()) << "the press focused the item";
  third->SetSelected(true);  // what the owner does when an item takes the focus

  // One notch up with Ctrl over the first slide: a fortieth of a zoom level, that time kept under
  // the pointer.
  const double level = TrackZoomLevel(list->Scale);
  const TPoint over = ScreenOf(items[0], 50, 40);
  ASSERT_TRUE(test::MovePointerTo(app, over));
  ASSERT_TRUE(test::Xdo({"keydown", "ctrl"}));
  ASSERT_TRUE(test::Xdo({"click", "4"}));
  ASSERT_TRUE(test::Xdo({"keyup", "ctrl"}));
  ASSERT_TRUE(PumpUntil([&] { return list->Scale != 0.02; })) << "the wheel did not zoom";
  EXPECT_NEAR(TrackZoomLevel(list->Scale), level + 0.025, 1e-9);
  EXPECT_EQ(list->Ruler->Scale, list->Scale);
  EXPECT_EQ(list->HorzOffset(), RoundTrackPixel(2500 * list->Scale) - 50) << "2500 ms stays under x 50";
  EXPECT_EQ(test::BoundsOf(third).Left, RoundTrackPixel(8000 * list->Scale));

  // On the screen: the slides in their tint, the sound band, the ruler above them.
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 2; }));
  const TRect shotRect = test::ScreenRectOf(list);
  test::Picture shot;
  const TPoint rim = ScreenOf(third, 0, 40);
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(shotRect);
    if (shot.Pixels.empty()) return false;
    const auto at = static_cast<size_t>((rim.Y - shotRect.Top) * shot.Width + (rim.X - shotRect.Left));
    return shot.Pixels[at] == kSelectedTint;
  })) << "the screen never showed the selected slide's rim";
  test::WritePng(test::ActualPicturePath("editor_timeline", "track_list.png"), shot);
}

}  // namespace
}  // namespace slm
