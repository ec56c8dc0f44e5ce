/*
 * Drives a slide list with real projects and checks that its items, the slides and the undo
 * history stay in step. A typical test opens slides of given durations in ms, changes them
 * directly or by key and mouse records, and commits; the commit, or an explicit SyncAll, brings
 * the change to the list. Deferred notices arrive during Pump, so it has to run before their
 * effects are read. The thumbnail tests count the jobs of recording renderers from a mark onwards,
 * and two of them put the show's own renderers back before opening. The drop tests build drag data
 * from the selection and aim at a gap between items.
 */
#include "editor/timeline/slidelist/kvSlmSlideView.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/lists/ListViewTestFixture.h"
#include "editor/timeline/slidelist/ListViewTestSupport.h"
#include "editor/timeline/slidelist/kvDragDropSlideView2.h"
#include "editor/timeline/slidelist/SlideViewTestSupport.h"
#include "editor/timeline/slidelist/kvDragDropSlideView2.h"
#include "editor/timeline/slidelist/kvSlmSlideControls.h"
#include "platform/window/WindowMessages.h"
#include "foundation/core/kxSysUtils.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "media/video/FFMpegVideoSource.h"
#include "render/gl/RenderServices.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "support/ColourTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm {
namespace {

using test::SavedProjectText;
using test::SlideViewTest;
using test::TRecordingRenderer;

// Marks the items that exist now, to tell them from items made later.
void MarkItems(const std::vector<TSlmSlideItem*>& items) {
  for (TSlmSlideItem* item : items) item->Name = "old";
}

// Gives one letter per item in list order, 'o' for a marked item and 'n' for one made since. "oon"
// means that the first two items survived and the third was made anew.
std::string Marks(TSlmSlideView* view) {
  std::string s;
  for (int32_t i = 0; i < view->Count(); ++i) s += view->Items(i)->Name == "old" ? 'o' : 'n';
  return s;
}

TEST_F(SlideViewTest, ItemsFollowTheSlidesByKeyThroughMovesDeletionsAndAdditions) {
  Open({1000, 2000, 3000});
  // The pointers are kept to compare identity: an item rebuilt with the same contents would not
  // do, since its thumbnail and edits belong to the object.
  std::vector<TSlmSlideItem*> items = ItemsInOrder();
  ASSERT_EQ(items.size(), 3u);
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[static_cast<size_t>(i)]->Index, i);
    EXPECT_EQ(items[static_cast<size_t>(i)]->CaptionText(), Slides()->GetItem(i)->GetCaption(i)) << i;
    EXPECT_EQ(items[static_cast<size_t>(i)]->SlideTime(), Slides()->GetItem(i)->GetShownDuration()) << i;
  }

  // The first slide moved behind the last: the same items in the new order.
  SelectSlides({0});
  // The target is a gap counted in the order before the move, so 3 lies behind the last of three
  // slides.
  int32_t at = 3;
  Slides()->MoveSelected(at);
  undo->AllSlidesChanged();
  undo->Commit();
  EXPECT_EQ(ItemsInOrder(), (std::vector<TSlmSlideItem*>{items[1], items[2], items[0]}));
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(view->Item(i)->Index, i);

  // The middle one deleted, a new one added: the others stay, one item is new.
  MarkItems(ItemsInOrder());
  // After the move the order is 1, 2, 0 in the first numbering, so index 1 is the slide of
  // items[2]. That leaves items[1] and items[0], in this order.
  SelectSlides({1});
  Slides()->DeleteSelected(false, false);
  Slides()->AddSlide()->SetDuration(500);
  undo->AllSlidesChanged();
  undo->Commit();
  EXPECT_EQ(view->Count(), 3);
  EXPECT_EQ(Marks(view), "oon");
  EXPECT_EQ(view->Items(0), items[1]);
  EXPECT_EQ(view->Items(1), items[0]);
  EXPECT_EQ(view->ItemTotal(), 3);
}

TEST_F(SlideViewTest, ReorderedItemsGlideToTheirPlacesOnlyWhileTheListIsAnimated) {
  Open({1000, 2000, 3000});
  struct Case {
    bool Animated;
    int32_t Gap;
  };
  // The animated list also opens a gap of 4 pixels at the drop place; without animation there is
  // none, and the new order is taken up at once.
  const Case cases[] = {{true, 4}, {false, 0}};
  for (const Case& c : cases) {
    view->SetAnimated(c.Animated);
    EXPECT_EQ(view->DropHelper()->GapWidth, c.Gap) << c.Animated;
    SelectSlides({0});
    int32_t at = 3;
    Slides()->MoveSelected(at);
    undo->AllSlidesChanged();
    undo->Commit();
    EXPECT_EQ(view->IsAnimating(), c.Animated) << c.Animated;
    // The clock is moved by hand, at most 40 times 20 ms. A glide that does not end within those
    // 800 ms fails the test instead of hanging it.
    for (int32_t k = 0; k < 40 && view->IsAnimating(); ++k) {
      clock.Advance(20);
      Pump();
    }
    EXPECT_FALSE(view->IsAnimating()) << "the glide ends";
  }
}

TEST_F(SlideViewTest, TheListIsBusyWhileItemsGlideOrAnArrowIsHeldAndForOneCallMore) {
  Open({1000, 2000, 3000});
  EXPECT_FALSE(view->IsBusy());
  SelectSlides({0});
  int32_t at = 3;
  Slides()->MoveSelected(at);
  undo->AllSlidesChanged();
  undo->Commit();
  EXPECT_TRUE(view->IsBusy()) << "gliding";
  for (int32_t k = 0; k < 40 && view->IsAnimating(); ++k) {
    clock.Advance(20);
    Pump();
  }
  // Asking has an effect: the first call after the movement has ended still answers true and uses
  // that up, so the order of these two checks matters.
  EXPECT_TRUE(view->IsBusy()) << "one more call";
  EXPECT_FALSE(view->IsBusy());
  view->SetFocus();
  // The key goes down without coming up, which keeps the list busy until the release is sent.
  test::SendKey(tree->Root, kKeyRecordDown, platform::VK_RIGHT);
  EXPECT_TRUE(view->IsBusy()) << "an arrow held";
  test::SendKey(tree->Root, kKeyRecordUp, platform::VK_RIGHT);
  for (int32_t k = 0; k < 40 && view->IsAnimating(); ++k) {
    clock.Advance(20);
    Pump();
  }
  // This call takes the one extra true answer, so the next one shows the settled state.
  view->IsBusy();
  EXPECT_FALSE(view->IsBusy()) << "released";
}

TEST_F(SlideViewTest, ACopiedSectionWithItsSourcesKeyGetsAKeyOfItsOwnInTheSamePass) {
  Open({1000, 2000, 3000});
  MarkItems(ItemsInOrder());
  // Opening has already given each slide a key in its section, which is what ties the slide to its
  // item.
  const std::u16string first = ReadString(Slides()->GetItem(0)->GetSection(), u"$slideid", u"");
  ASSERT_FALSE(first.empty());
  // Two slides now share one key, as after copying a section whole. The first in list order keeps
  // key and item; the later one gets a fresh key and a new item.
  WriteString(Slides()->GetItem(2)->GetSection(), u"$slideid", first);
  view->SyncAll();
  ASSERT_EQ(view->Count(), 3);
  EXPECT_EQ(Marks(view), "oon") << "the copy is a new item, the source keeps its own";
  const std::u16string copy = ReadString(Slides()->GetItem(2)->GetSection(), u"$slideid", u"");
  EXPECT_NE(copy, first);
  // The new key must be in the item as well as in the section, or the next pass would take the
  // pair for strangers and build another item.
  EXPECT_EQ(view->Item(2)->SlideKey, WideToUTF8(copy));
  EXPECT_EQ(view->Item(0)->SlideKey, WideToUTF8(first));
  view->SyncAll();
  EXPECT_EQ(Marks(view), "oon") << "a second pass changes nothing";
}

TEST_F(SlideViewTest, AProjectOfAnotherIdentityEmptiesTheListBeforeItIsRebuilt) {
  Open({1000, 2000});
  MarkItems(ItemsInOrder());
  // A pass over the unchanged project keeps both items, so the rebuild below comes from the new
  // identity alone.
  view->SyncAll();
  EXPECT_EQ(Marks(view), "oo");
  // The project object, its slides and their keys stay the same. Matching by key would keep the
  // items, yet a different InstanceId has to discard them first.
  project->InstanceId = u"another";
  EXPECT_TRUE(view->SyncAll());
  EXPECT_EQ(Marks(view), "nn");
}

TEST_F(SlideViewTest, ASyncAskedForInsideTheLockRunsOnceAtTheLastEnd) {
  Open({1000, 2000});
  view->BeginSyncLock();
  view->BeginSyncLock();
  Slides()->AddSlide()->SetDuration(700);
  // The refused sync is remembered in the sign of the lock: two nested locks with a request
  // waiting read -2. The number of requests is not kept, so one sync follows at the end.
  EXPECT_FALSE(view->SyncAll());
  EXPECT_EQ(view->SyncLock(), -2);
  EXPECT_EQ(view->Count(), 2);
  view->EndSyncLock();
  EXPECT_EQ(view->Count(), 2) << "still locked";
  view->EndSyncLock();
  EXPECT_EQ(view->SyncLock(), 0);
  EXPECT_EQ(view->Count(), 3);
  // Without a request, ending the lock syncs nothing.
  MarkItems(ItemsInOrder());
  // This slide is added without a commit or a SyncAll, so nothing has asked for a sync and the
  // count stays at 3.
  Slides()->AddSlide()->SetDuration(700);
  view->BeginSyncLock();
  view->EndSyncLock();
  EXPECT_EQ(view->Count(), 3);
}

TEST_F(SlideViewTest, KeysWrittenAfterACommitComeBackWithAnUndoneState) {
  Open({1000, 2000, 3000});
  MarkItems(ItemsInOrder());
  // The keys went into the stored copies too: the saved project does not show them at all.
  EXPECT_EQ(SavedProjectText(project.Get()).find("$slideid"), std::string::npos);
  Slides()->GetItem(1)->SetSlideName(u"Renamed");
  // The keys were written after the state was stored, so an undo could bring back sections without
  // them. The slides would then get fresh keys and the marks would read "nnn".
  undo->SlideChanged(1);
  undo->Commit();
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(view->Count(), 3);
  EXPECT_EQ(Marks(view), "ooo") << "every slide kept its key through the undo";
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(Marks(view), "ooo");
  EXPECT_EQ(view->Item(1)->CaptionText(), Slides()->GetItem(1)->GetCaption(1));
}

TEST_F(SlideViewTest, SelectionAndCurrentSlideAreMirroredBothWays) {
  Open({1000, 2000, 3000, 4000});
  SelectSlides({});
  EXPECT_EQ(test::SelectionText(view), "");
  // Neither a commit nor a sync comes in between: the selection passes at once from slide to item,
  // and below from item to slide.
  Slides()->GetItem(1)->SetSelected(true);
  EXPECT_EQ(test::SelectionText(view), "1");
  view->SetSelected(3, true);
  EXPECT_TRUE(Slides()->GetItem(3)->IsSelected());
  view->SetSelected(1, false);
  EXPECT_FALSE(Slides()->GetItem(1)->IsSelected());

  // Current slide and focused item are tied in the same way, each setter moving the other side.
  Slides()->SetCurrentIndex(2, false);
  EXPECT_EQ(view->FocusedIndex(), 2);
  view->SetFocusedIndex(0);
  EXPECT_EQ(Slides()->GetCurrentIndex(), 0);

  view->SelectAll();
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(Slides()->GetItem(i)->IsSelected()) << i;
}

TEST_F(SlideViewTest, AnItemLaysOutItsButtonTimesPictureAndCaptionAroundTheShowsAspect) {
  Open({1000, 65250});
  TSlmSlideItem* item = view->Item(1);
  const TRect box = item->PictureBox();
  // The expected places are worked out from the edit's height, so they hold for any font. With an
  // edit of 20 the picture starts at 34, the button covers 8 to 30, the effect edit starts at 9,
  // and 32 pixels remain under the picture.
  const int32_t edit = item->EffectEdit()->Height();
  EXPECT_EQ(box.Left, 12);
  EXPECT_EQ(box.Top, edit + 14);
  EXPECT_EQ(box.Right, item->Width() - 12);
  EXPECT_EQ(item->Height() - box.Bottom, box.Top - 2) << "bottom margin";
  // The width follows the show's 16:9 from the height.
  EXPECT_EQ(item->Width(), 1920 * (item->Height() - box.Top - (box.Top - 2)) / 1080 + 24);
  const TRect button = test::BoundsOf(item->EffectButton());
  EXPECT_EQ(button.Left, 12);
  EXPECT_EQ(button.Bottom, box.Top - 4);
  EXPECT_EQ(button.Bottom - button.Top, edit + 2);
  const TRect effect = test::BoundsOf(item->EffectEdit());
  EXPECT_EQ(effect.Left, button.Right + 1);
  EXPECT_EQ(effect.Top, button.Top + 1);
  const TRect slide = test::BoundsOf(item->SlideEdit());
  EXPECT_EQ(slide.Right, box.Right) << "over the thumbnail's lower right corner";
  EXPECT_EQ(slide.Bottom, box.Bottom);
  EXPECT_EQ(item->SlideEdit()->GetText(), u"1:05.25");
  const TRect caption = test::BoundsOf(item->CaptionControl());
  EXPECT_EQ(item->CaptionControl()->Text, Slides()->GetItem(1)->GetCaption(1));
  EXPECT_GE(caption.Top, box.Bottom);
  EXPECT_LE(caption.Bottom, item->Height());
  // Halving an odd remainder cannot centre exactly, so a difference of one pixel is allowed.
  EXPECT_LE(std::abs((caption.Left + caption.Right) - item->Width()), 1) << "centred";
  EXPECT_EQ(item->PtInControl((box.Left + box.Right) / 2, (box.Top + box.Bottom) / 2), kItemHitPicture);
  EXPECT_EQ(item->PtInControl(item->Width() / 2, (caption.Top + caption.Bottom) / 2), kItemHitCaption);
  EXPECT_EQ(item->PtInControl(4, 4), 0) << "the margin belongs to no part";
}

TEST_F(SlideViewTest, TheSignatureFollowsTheDisplayOptionsInItsOrder) {
  Open({1000});
  project->SetString(u"::opt_scr_full:", u"1");
  project->SetString(u"::opt_bcolor:", u"255");
  project->SetString(u"::opt_logo_size:", u"40");
  const std::string s = DisplaySignature(project.Get());
  // Each field has a colon in front, the first one too, so 19 colons mean 19 fields. The
  // full-screen option has to open the text and the logo size to close it.
  EXPECT_EQ(std::count(s.begin(), s.end(), ':'), 19);
  EXPECT_EQ(s.rfind(":1", 0), 0u) << s;
  EXPECT_EQ(s.substr(s.size() - 3), ":40") << s;
  EXPECT_NE(s.find(":255:"), std::string::npos) << s;
  TSlide* slide = Slides()->GetItem(0);
  // The render key joins the slide's undo id, the signature and the duration. A change in any of
  // the three makes another key, and thereby the thumbnail outdated.
  EXPECT_EQ(RenderKeyOf(slide, s), std::to_string(slide->GetInt(u"::UndoID:0")) + ":" + s + ":1000");
}

TEST_F(SlideViewTest, ATimeTypedForSelectedSlidesReachesThemAllInOneUndoState) {
  Open({1000, 2000, 3000});
  tree->Root->SetFocused(true);
  // The saved text is compared after the undo, which catches leftovers the durations alone would
  // not show.
  const std::string before = SavedProjectText(project.Get());
  SelectSlides({0, 2});
  const int32_t states = undo->GetStateCount();
  TSlideTimeEdit* edit = view->Item(0)->SlideEdit();
  edit->TextField()->SetFocus();
  // The count is seen from both ends: LinkedCount tells how many edits follow this one, LinkCount
  // how many edits hold the other. The middle slide is not selected and keeps its 2000 ms.
  EXPECT_EQ(edit->LinkedCount(), 1) << "the other selected slide's edit follows";
  EXPECT_EQ(view->Item(2)->SlideEdit()->LinkCount(), 1);
  TypeAfresh(edit, u"7.5");
  EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, platform::VK_RETURN));
  // Enter takes the focus away, but the list hears of it by a notice in the message queue. The
  // slides, the undo state and the links are checked after that has arrived.
  Pump();
  EXPECT_EQ(Slides()->GetItem(0)->GetShownDuration(), 7500);
  EXPECT_EQ(Slides()->GetItem(1)->GetShownDuration(), 2000);
  EXPECT_EQ(Slides()->GetItem(2)->GetShownDuration(), 7500);
  EXPECT_EQ(undo->GetStateCount(), states + 1) << "one state for both";
  // Back at zero, no typed time is waiting for a commit.
  EXPECT_EQ(view->ChangedTimes(), 0);
  EXPECT_EQ(edit->LinkedCount(), 0) << "links end with the edit";
  EXPECT_EQ(view->Item(2)->SlideEdit()->LinkCount(), 0);
  EXPECT_EQ(view->Item(2)->SlideTime(), 7500);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(SavedProjectText(project.Get()), before);
  EXPECT_EQ(view->Item(2)->SlideEdit()->Value(), 3000);

  // Focusing the edit of an unselected slide selects that slide alone.
  view->Item(1)->EffectEdit()->SetVisible(true);
  view->Item(1)->SlideEdit()->TextField()->SetFocus();
  EXPECT_EQ(test::SelectionText(view), "1");
  EXPECT_TRUE(Slides()->GetItem(1)->IsSelected());
  EXPECT_FALSE(Slides()->GetItem(0)->IsSelected());
}

TEST_F(SlideViewTest, ATypedTransitionTimeReachesTheSlideInOneUndoState) {
  Open({3000, 3000});
  tree->Root->SetFocused(true);
  // Another slide is selected first, so focusing the edit has to move the selection. If slide 0
  // stayed selected it would be linked and take the 1500 ms too.
  SelectSlides({0});
  const int32_t states = undo->GetStateCount();
  TSlideTimeEdit* edit = view->Item(1)->EffectEdit();
  edit->TextField()->SetFocus();
  EXPECT_EQ(test::SelectionText(view), "1") << "the edited slide alone is selected";
  TypeAfresh(edit, u"1.5");
  EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, platform::VK_RETURN));
  Pump();
  EXPECT_EQ(Slides()->GetItem(1)->GetTransitionDuration(), 1500);
  EXPECT_NE(Slides()->GetItem(0)->GetTransitionDuration(), 1500);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  EXPECT_EQ(view->Item(1)->EffectTime(), 1500);
  EXPECT_EQ(edit->GetText(), u"1.5");
}

TEST_F(SlideViewTest, APressOnAnotherItemEndsTheTypingAndKeepsTheTypedTime) {
  Open({3000, 3000, 3000});
  tree->Root->SetFocused(true);
  SelectSlides({0});
  TSlideTimeEdit* edit = view->Item(0)->SlideEdit();
  edit->TextField()->SetFocus();
  TypeAfresh(edit, u"9");
  const TPoint at = test::ItemCentre(view, 2);
  // The typed 9 has not been confirmed by Enter; the press takes the focus from the edit, and this
  // alone must commit 9000 ms. The same click still selects the slide it hit.
  tree->Frame->MouseInput(ssLeft, at.X, at.Y, kButtonLeft, kMouseDown);
  tree->Frame->MouseInput(0, at.X, at.Y, kButtonLeft, kMouseUp);
  Pump();
  EXPECT_FALSE(edit->TextField()->Focused());
  EXPECT_EQ(Slides()->GetItem(0)->GetShownDuration(), 9000) << "leaving the edit keeps what was typed";
  EXPECT_EQ(test::SelectionText(view), "2");
  EXPECT_EQ(Slides()->GetCurrentIndex(), 2);
}

// The notice of an edit that lost the focus comes after the message: the slide deleted before it
// arrives takes its item and the edit along, once; the notice then finds no edit and still ends
// the typing.
TEST_F(SlideViewTest, AnEditWhoseSlideIsDeletedBeforeItsLeavingNoticeArrivesIsFreedOnce) {
  Open({3000, 3000, 3000});
  tree->Root->SetFocused(true);
  SelectSlides({2});
  TSlideTimeEdit* edit = view->Item(2)->SlideEdit();
  edit->TextField()->SetFocus();
  TypeAfresh(edit, u"9");
  // A press on the first slide ends the typing; the notice waits for the messages' turn.
  const TPoint at = test::ItemCentre(view, 0);
  tree->Frame->MouseInput(ssLeft, at.X, at.Y, kButtonLeft, kMouseDown);
  ASSERT_FALSE(edit->TextField()->Focused());
  ASSERT_GT(view->ChangedTimes(), 0) << "leaving the edit kept the typed time";
  // The press has selected the first slide, so the edited one is selected again for the deletion.
  SelectSlides({2});
  Slides()->DeleteSelected(false, false);
  undo->AllSlidesChanged();
  undo->Commit();
  ASSERT_EQ(view->Count(), 2);
  // The item is gone from the list, but the edit's memory lives until the deferred controls are
  // freed, so it can still be asked here.
  EXPECT_TRUE(edit->Released());
  // As at the end of the message that deleted it.
  FreeDeferredControls();
  // From here on the edit pointer is dangling and must not be used. The pump delivers the late
  // notice, which has to clear the count of changed times without reaching for the edit.
  Pump();
  EXPECT_EQ(view->ChangedTimes(), 0) << "the notice arrived";
  EXPECT_EQ(DeferredControlCount(), 0);
  EXPECT_EQ(Slides()->GetCount(), 2);
}

TEST_F(SlideViewTest, KeysAndTheWheelRaiseThePanelsEvents) {
  Open({1000, 2000, 3000});
  int32_t toggles = 0, zoom = 0;
  std::vector<int32_t> doubles;
  events->OnTogglePlay = [&](TFrameControl*) { ++toggles; };
  events->OnZoom = [&](TFrameControl*, int32_t delta) { zoom += delta; };
  events->OnSlideDblClick = [&](TFrameControl*, int32_t button) { doubles.push_back(button); };
  view->SetFocus();
  struct Case {
    const char* Name;
    bool Vertical;
    int32_t Toggles;
  };
  // Space toggles the playback in one row; in wrapped rows the same key raises no such event.
  const Case cases[] = {{"one row", false, 1}, {"wrapped rows", true, 0}};
  for (const Case& c : cases) {
    toggles = 0;
    view->SetVerticalLayout(c.Vertical);
    test::SendKey(tree->Root, kKeyRecordChar, u' ');
    EXPECT_EQ(toggles, c.Toggles) << c.Name;
  }
  // Enter on the list counts as a double click with button 1, and the event is raised from the
  // message queue, not within the key call.
  EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, platform::VK_RETURN));
  EXPECT_TRUE(doubles.empty()) << "deferred";
  Pump();
  EXPECT_EQ(doubles, std::vector<int32_t>{1});
  EXPECT_TRUE(test::SendKey(tree->Root, kKeyRecordDown, 'A', ssCtrl));
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(Slides()->GetItem(i)->IsSelected()) << i;
  const TPoint at = test::ItemCentre(view, 1);
  // Two wheel steps back at 120 units each give the -240; Ctrl makes it a zoom.
  tree->Frame->MouseInput(ssCtrl, at.X, at.Y, -2, kMouseWheel);
  EXPECT_EQ(zoom, -240);
}

TEST_F(SlideViewTest, InOneRowTheItemsAreAsHighAsTheListAndAsWideAsTheShowMakesThem) {
  Open({1000, 2000});
  view->SetVerticalLayout(false);
  view->SetBounds(TRect{0, 0, 900, 180});
  const int32_t client = view->GetClientSize().Y;
  // The nominal item size is a square of the client height. The real width comes from the show's
  // aspect, which is why item->Width() is checked by its own formula below.
  EXPECT_EQ(view->GetItemSize(), (TPoint{client, client}));
  TSlmSlideItem* item = view->Item(0);
  EXPECT_EQ(item->Height(), client);
  const TRect box = item->PictureBox();
  EXPECT_EQ(item->Width(), 1920 * (client - box.Top - (box.Top - 2)) / 1080 + 24);
  view->SetBounds(TRect{0, 0, 900, 240});
  // The items follow the new height from SetBounds alone, with no sync in between.
  EXPECT_EQ(view->Item(1)->Height(), view->GetClientSize().Y);
  // Too many for the width: the bar's small step is one item and the spacing.
  Slides()->AddSlide()->SetDuration(800);
  Slides()->AddSlide()->SetDuration(900);
  // The two slides were added without a commit, so the list has to be told.
  view->SyncAll();
  TFrameScrollBar* bar = view->HorzScrollBar();
  ASSERT_NE(bar, nullptr);
  // The bar counts in parts of its whole range, so the step is divided by the hidden width. An
  // item 150 wide with 300 pixels hidden gives 154 / 300, about 0.51.
  const int32_t range = view->ContentControl()->Width() - view->GetClientSize().X;
  ASSERT_GT(range, 0);
  EXPECT_FLOAT_EQ(bar->LineStep, static_cast<float>(view->Item(0)->Width() + 4) / range);
  // Wrapped rows keep the size they were given.
  view->SetVerticalLayout(true);
  view->SetItemSize(TPoint{150, 130});
  // In one row a new height changed the item size; here the size set by hand has to survive the
  // resize.
  view->SetBounds(TRect{0, 0, 900, 300});
  EXPECT_EQ(view->GetItemSize(), (TPoint{150, 130}));
}

TEST_F(SlideViewTest, ANewActiveProjectReachesEveryRendererAndRebuildsTheList) {
  Open({1000, 2000});
  MarkItems(ItemsInOrder());
  // The second project has three slides instead of two, so the count alone tells which one is
  // shown.
  TRef<TSlmProject> other = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({500, 600, 700}));
  InstallSlmUndo(other.Get());
  SetActiveProject(other.Get());
  // The renderers and the list's project pointer change at once; the items wait for the sync.
  for (TRecordingRenderer* r : gRenderers) EXPECT_EQ(r->Project, other.Get());
  EXPECT_EQ(view->Project(), other.Get());
  view->SyncAll();
  EXPECT_EQ(view->Count(), 3);
  EXPECT_EQ(Marks(view), "nnn");
  // The first project is made active again before the test's reference to the second one ends.
  SetActiveProject(project.Get());
  view->SyncAll();
  EXPECT_EQ(view->Count(), 2);
}

TEST_F(SlideViewTest, TheItemsControlsShareTheListsThreeHints) {
  Open({1000, 2000});
  tree->Root->SetFocused(true);
  const std::u16string texts[3] = {u"Customize Slide Effect", u"Effect Time", u"Slide Time"};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(view->SharedHint(i)->Lines, std::vector<std::u16string>{texts[i]});
  TSlmSlideItem* item = view->Item(1);
  // The controls stand in the order of the hint numbers, so index i names the text, the hint and
  // the control alike.
  TFrameControl* controls[3] = {item->EffectButton(), item->EffectEdit(), item->SlideEdit()};
  for (int32_t i = 0; i < 3; ++i) {
    const TPoint at = test::CentreOf(test::ScreenRectOf(controls[i]));
    tree->Frame->MouseInput(0, at.X, at.Y, 0, kMouseMove);
    EXPECT_EQ(view->SharedHint(i)->State(), TFrameControlHint::kWaiting) << i;
    // The hand-moved clock passes the hint's delay; the pumps then let the waiting hint come up.
    clock.Advance(1100);
    for (int32_t k = 0; k < 3; ++k) Pump();
    EXPECT_EQ(view->SharedHint(i)->State(), TFrameControlHint::kShowing) << i;
    // A move to a point off the controls has to return the hint to idle, or the next control would
    // find a hint still showing.
    tree->Frame->MouseInput(0, 990, 590, 0, kMouseMove);
    EXPECT_EQ(view->SharedHint(i)->State(), TFrameControlHint::kIdle) << i;
  }
}

TEST_F(SlideViewTest, TheDragImageStacksTheSelectedThumbnailsUnderTheirCountAtFiveEighthsOpacity) {
  Open({1000, 2000, 3000, 4000});
  // The drag image is put together from finished thumbnails, so they have to be there first.
  RenderAll();
  SelectSlides({0, 1, 3});
  TImage* pressed = view->ThumbnailOf(1);
  ASSERT_NE(pressed, nullptr);
  TRef<TMouseDataListView> press = MakeRef<TMouseDataListView>();
  TSlmSlideItem* item = view->Item(1);
  const TRect drawn = item->PictureRect();
  // The press lies 3 pixels right of and 4 below the drawn picture's corner. The image position is
  // checked against these two numbers at the end.
  item->ClientToScreen(drawn.Left + 3, drawn.Top + 4, press->ScreenPt);
  TRef<TDragDropData> data = MakeRef<TDragDropDataEx>();
  view->PrepareDragImage(data.Get(), press.Get());
  TImage* image = data->Image();
  ASSERT_NE(image, nullptr);
  // Three slides: two layers below the pressed one, 5 pixels apart.
  EXPECT_EQ(image->Width(), pressed->Width() + 10);
  EXPECT_EQ(image->Height(), pressed->Height() + 10);
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  ASSERT_NE(bitmap, nullptr);
  auto pixel = [&](int32_t x, int32_t y) { return bitmap->Row32(y)[x]; };
  // The recording renderer paints each slide in a flat colour that differs by its index, so a
  // single pixel tells whose layer it belongs to.
  const uint32_t slide0 = 0xFF204080u, slide1 = 0xFF204080u + 0x1C0C00u;
  // Five eighths of 255 is 159 in whole numbers, so each covered pixel keeps its colour and
  // carries an alpha of 0x9F.
  EXPECT_EQ(pixel(1, 1), (slide0 & 0xFFFFFFu) | (255u * 5 / 8) << 24) << "the first other slide at the bottom";
  EXPECT_EQ(pixel(image->Width() - 2, image->Height() - 2), (slide1 & 0xFFFFFFu) | (255u * 5 / 8) << 24)
      << "the pressed slide on top";
  EXPECT_EQ(pixel(image->Width() - 2, 1) >> 24, 0u) << "transparent where no layer reaches";
  // The count in a white box in the middle.
  bool white = false;
  // A digit may cover some pixels of the box, so a short row around the middle is searched and one
  // white pixel is enough.
  for (int32_t dx = -6; dx <= 6 && !white; ++dx)
    white = (pixel(image->Width() / 2 + dx, image->Height() / 2 - 3) & 0xFFFFFFu) == 0xFFFFFFu;
  EXPECT_TRUE(white) << "no badge";
  // The pressed point of the thumbnail stays under the mouse.
  EXPECT_EQ(data->ImagePos().X, press->ScreenPt.X - 3 - 10);
  EXPECT_EQ(data->ImagePos().Y, press->ScreenPt.Y - 4 - 10);

  // One slide: no layers, no badge.
  SelectSlides({1});
  TRef<TDragDropData> single = MakeRef<TDragDropDataEx>();
  view->PrepareDragImage(single.Get(), press.Get());
  ASSERT_NE(single->Image(), nullptr);
  EXPECT_EQ(single->Image()->Width(), pressed->Width());
  TDirectBitmap* plain = GetImageDirectBitmap(single->Image());
  EXPECT_EQ(plain->Row32(plain->Height() / 2)[plain->Width() / 2], (slide1 & 0xFFFFFFu) | (255u * 5 / 8) << 24);
}

// --- thumbnails --------------------------------------------------------------------------------------

TEST_F(SlideViewTest, IdleRenderersTakeTheItemsInOrderUntilEveryOneHasItsThumbnail) {
  Open({1000, 2000, 3000, 4000, 5000});
  const size_t n = static_cast<size_t>(SlideRendererCount());
  ASSERT_EQ(gRenderers.size(), n);
  // With at most two renderers for five slides, some slides have to wait, which gives the order a
  // meaning.
  ASSERT_LE(n, 2u);
  for (size_t i = 0; i < n; ++i) {
    // Opening alone has handed one job to each renderer, slide 0 to the first and so on, in the
    // size of the item's picture box.
    ASSERT_EQ(Renderer(i)->Jobs.size(), 1u);
    EXPECT_EQ(Renderer(i)->Jobs[0].Index, static_cast<int32_t>(i));
    const TRect box = view->Item(static_cast<int32_t>(i))->PictureBox();
    EXPECT_EQ(Renderer(i)->Jobs[0].Width, box.Right - box.Left);
    EXPECT_EQ(Renderer(i)->Jobs[0].Height, box.Bottom - box.Top);
  }
  RenderAll();
  EXPECT_EQ(JobsSince(std::vector<size_t>(n, 0)), (std::vector<int32_t>{0, 1, 2, 3, 4})) << "each slide once";
  for (int32_t i = 0; i < 5; ++i) {
    ASSERT_NE(view->ThumbnailOf(i), nullptr) << i;
    // The thumbnail remembers the render key it was made for. It is up to date as long as this
    // equals the item's current key.
    EXPECT_EQ(view->Item(i)->ThumbnailKey(), "slide:" + view->Item(i)->RenderKey) << i;
    EXPECT_FALSE(view->NeedsThumbnail(view->Item(i))) << i;
  }
  const std::vector<size_t> mark = Mark();
  // Without force, slides whose key still matches are passed over; with force each one is drawn
  // again.
  view->RequestThumbnails(false);
  EXPECT_TRUE(JobsSince(mark).empty()) << "nothing is out of date";
  view->RequestThumbnails(true);
  RenderAll();
  EXPECT_EQ(JobsSince(mark), (std::vector<int32_t>{0, 1, 2, 3, 4})) << "forced";
}

TEST_F(SlideViewTest, ANewDurationRendersThatSlideAndANewBackgroundColourRendersAll) {
  Open({1000, 2000, 3000, 4000});
  RenderAll();
  std::vector<size_t> mark = Mark();
  // The duration is part of the slide's own render key, so the keys of the other three stay the
  // same and no job is made for them.
  Slides()->GetItem(2)->SetDuration(4500);
  undo->SlideChanged(2);
  undo->Commit();
  RenderAll();
  EXPECT_EQ(JobsSince(mark), std::vector<int32_t>{2});

  mark = Mark();
  project->SetString(u"::opt_bcolor:", u"16711680");
  // The background belongs to the project and not to a slide. It enters each key through the
  // signature, so all four become outdated together.
  undo->MarkMainChanged();
  undo->Commit();
  RenderAll();
  EXPECT_EQ(JobsSince(mark), (std::vector<int32_t>{0, 1, 2, 3}));
  for (int32_t i = 0; i < 4; ++i)
    EXPECT_NE(view->Item(i)->RenderKey.find(":16711680:"), std::string::npos) << i;
}

TEST_F(SlideViewTest, AChangedPictureFileRendersExactlyTheSlidesThatUseItAndTellsThePreviewOnce) {
  Open({1000, 2000, 3000, 4000});
  struct Case {
    int32_t Slide;
    const char16_t* File;
  };
  // Slide 2 uses two files, so the match has to look at each picture of a slide and not just the
  // first. The file a.jpg then concerns slides 0 and 2.
  const Case pictures[] = {{0, u"/pics/a.jpg"}, {1, u"/pics/b.jpg"}, {2, u"/pics/c.jpg"}, {2, u"/pics/a.jpg"}};
  int32_t n = 0;
  for (const Case& c : pictures) {
    TIniObject* image =
        TIniObject::Create(Slides()->GetItem(c.Slide)->GetRootObject(), u"image" + IntToStrW(++n), u"Image");
    image->WriteString(u"ImageName", c.File);
  }
  undo->AllSlidesChanged();
  undo->Commit();
  RenderAll();
  int32_t told = 0;
  view->OnFilesChanged = [&](TSlmSlideView*) { ++told; };
  const std::vector<size_t> mark = Mark();
  // The name comes in capitals on purpose: the comparison must ignore case. Two thumbnails are
  // affected, yet the preview is told once.
  view->FileChanged(u"/PICS/A.JPG");
  RenderAll();
  EXPECT_EQ(JobsSince(mark), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(told, 1);
  // The mark is not renewed, so the same two jobs in the next check mean that this file has added
  // none.
  view->FileChanged(u"/pics/none.jpg");
  RenderAll();
  EXPECT_EQ(JobsSince(mark), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(told, 1) << "no thumbnail used it";
}

TEST_F(SlideViewTest, ANewShowSizeReshapesTheItemsAndRendersTheirThumbnailsAgain) {
  Open({1000, 2000});
  RenderAll();
  const int32_t height = view->Item(0)->Height();
  const std::vector<size_t> mark = Mark();
  // The show goes from 16:9 to 4:3. The item height stays, so a picture 84 high becomes 112 wide
  // instead of 149 and the old thumbnails no longer fit.
  project->SetInt(u"::opt_scr_width:", 800);
  project->SetInt(u"::opt_scr_height:", 600);
  undo->MarkMainChanged();
  undo->Commit();
  for (int32_t i = 0; i < 2; ++i) {
    TSlmSlideItem* item = view->Item(i);
    const TRect box = item->PictureBox();
    EXPECT_EQ(item->Height(), height) << i;
    EXPECT_EQ(item->Width(), 800 * (height - box.Top - (box.Top - 2)) / 600 + 24) << i;
  }
  RenderAll();
  EXPECT_EQ(JobsSince(mark), (std::vector<int32_t>{0, 1}));
  for (int32_t i = 0; i < 2; ++i) EXPECT_FALSE(view->NeedsThumbnail(view->Item(i))) << i;
}

TEST_F(SlideViewTest, AResultThatCameTooLateOrEmptyIsNotShownNorAskedForAgain) {
  Open({1000, 2000});
  ASSERT_GE(gRenderers.size(), 1u);
  TRecordingRenderer* first = Renderer(0);
  const std::string oldKey = view->Item(0)->RenderKey;
  // A job keeps the render key from the moment it was handed out, which lets the list recognise a
  // late result.
  ASSERT_EQ(first->Jobs.back().Key, oldKey);
  // The slide changes while it is drawn.
  Slides()->GetItem(0)->SetDuration(1500);
  undo->SlideChanged(0);
  undo->Commit();
  ASSERT_NE(view->Item(0)->RenderKey, oldKey);
  // The delivered picture carries the old key while the item has a new one. Taking it would show
  // the slide as it was before the change.
  first->Deliver();
  EXPECT_NE(view->Item(0)->ThumbnailKey(), "slide:" + oldKey) << "an outdated picture is dropped";
  RenderAll();
  EXPECT_EQ(view->Item(0)->ThumbnailKey(), "slide:" + view->Item(0)->RenderKey);

  // A slide that cannot be drawn delivers nil and is not offered again until it changes.
  Slides()->GetItem(1)->SetDuration(2500);
  undo->SlideChanged(1);
  undo->Commit();
  // The mark is set after the commit has handed out the job that is about to fail, so a job
  // counted from here would be a second try.
  std::vector<size_t> mark = Mark();
  for (TRecordingRenderer* r : gRenderers)
    if (r->Busy) r->Deliver(false);
  EXPECT_EQ(JobsSince(mark).size(), 0u);
  // Even a direct request leaves the slide alone. Without this memory, a slide that cannot be
  // drawn would be offered to the renderers again and again.
  view->RequestThumbnails(false);
  EXPECT_EQ(JobsSince(mark).size(), 0u) << "the failed slide waits for a change";
}

// The colour in the middle of a picture, as 0xRRGGBB.
uint32_t MiddleColour(TImage* picture) {
  TRgbColor pixel{};
  GetImageSysBitmap(picture, false, false)
      ->GetPixels24(&pixel, 1, 0, picture->Width() / 2, picture->Height() / 2, 1);
  // The value is put together from the named channels, so it does not depend on their order in
  // memory.
  return uint32_t(pixel.R) << 16 | uint32_t(pixel.G) << 8 | pixel.B;
}

TEST_F(SlideViewTest, TheShowsRenderersShowThePicturesAndRedrawExactlyThoseOfAChangedFile) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  test::TempDir dir;
  auto paint = [&](const std::string& name, const std::string& colour) {
    ASSERT_EQ(test::RunTool({"convert", "-size", "64x48", "xc:" + colour, dir / name}), 0) << name;
  };
  paint("a.png", "#FF0000");
  paint("b.png", "#0000FF");
  // The hook has to be back before Open, because the list makes its renderers there.
  CreateSlideRendererHook = savedHook;
  Open({2000, 3000, 2500}, {160, 120}, true);
  const char* files[] = {"a.png", "b.png", "a.png"};
  for (int32_t i = 0; i < 3; ++i) {
    TSlide* slide = Slides()->GetItem(i);
    TIniObject* image = TIniObject::Create(slide->GetRootObject(), u"image", u"Image");
    image->WriteString(u"ImageName", dir.WPath(files[i]));
    image->WriteString(u"ImageIndex", u"1");  // the slide's main picture
    slide->GetSection()->WriteString(u"Picture", dir.WPath(files[i]));
  }
  undo->AllSlidesChanged();
  undo->Commit();
  // A slide with a main picture gets its thumbnail from the file itself, with a key made of "pic:"
  // and the path. The colour is checked as well, because the key does not change when the file's
  // contents do.
  auto shown = [&](int32_t i, uint32_t colour) {
    TImage* picture = view->ThumbnailOf(i);
    return picture && view->Item(i)->ThumbnailKey() == "pic:" + WideToUTF8(view->Item(i)->MainFile) &&
           MiddleColour(picture) == colour;
  };
  // The pictures come in through the message loop at a time of their own, so the test pumps until
  // the condition holds; the text gives each item's keys if it does not.
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return shown(0, 0xFF0000) && shown(1, 0x0000FF) && shown(2, 0xFF0000); }))
      << "the renderers never delivered the pictures: " << [&] {
           std::string t;
           for (int32_t i = 0; i < 3; ++i)
             t += view->Item(i)->ThumbnailKey() + " / " + view->Item(i)->PendingKey + " / " + view->Item(i)->RenderKey +
                  (view->ThumbnailOf(i) ? " " + std::to_string(MiddleColour(view->ThumbnailOf(i))) : "") + "\n";
           return t;
         }();
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(view->NeedsThumbnail(view->Item(i))) << i;
  ASSERT_LE(view->Renderers().size(), 2u);

  int32_t told = 0;
  view->OnFilesChanged = [&](TSlmSlideView*) { ++told; };
  // Comparing this pointer later shows that the blue picture was not even replaced by an equal
  // one.
  TImage* blue = view->ThumbnailOf(1);
  // The file is overwritten under the same name, so the thumbnail key stays as it was and the
  // notice has to force the redraw.
  paint("a.png", "#00FF00");
  view->FileChanged(dir.WPath("a.png"));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return shown(0, 0x00FF00) && shown(2, 0x00FF00); }))
      << "the changed file never reached its thumbnails";
  EXPECT_EQ(view->ThumbnailOf(1), blue) << "the other picture stays as it was";
  EXPECT_EQ(told, 1);
}

TEST_F(SlideViewTest, TheShowsRenderersDrawTheSlidesAndRedrawForANewDurationOrBackground) {
  InstallRenderServices();
  test::InstallTextServices();
  InstallSlideImagingServices();
  InstallFrameSources();
  CreateSlideRendererHook = savedHook;
  Open({2000, 3000, 2500});
  project->SetString(u"::opt_bcolor:", u"#3080C0");
  undo->MarkMainChanged();
  undo->Commit();
  // The commit changes the render keys first, so this turns false at once and becomes true again
  // when the last outdated slide has been drawn.
  auto allFresh = [&] {
    for (int32_t i = 0; i < view->Count(); ++i)
      if (view->Item(i)->ThumbnailKey() != "slide:" + view->Item(i)->RenderKey) return false;
    return true;
  };
  auto colours = [&] {
    std::string s;
    for (int32_t i = 0; i < view->Count(); ++i)
      s += view->ThumbnailOf(i) ? std::to_string(MiddleColour(view->ThumbnailOf(i))) + " " : "none ";
    return s;
  };
  ASSERT_TRUE(test::PumpXUntil(app, allFresh)) << "the renderers never drew every slide: " << colours();
  for (int32_t i = 0; i < 3; ++i) {
    // These pictures come from real drawing, so each channel may be off by up to 8.
    EXPECT_LE(test::ChannelDistance(MiddleColour(view->ThumbnailOf(i)), 0x3080C0), 8) << i;
    EXPECT_FALSE(view->NeedsThumbnail(view->Item(i))) << i;
  }
  std::vector<TImage*> before;
  for (int32_t i = 0; i < 3; ++i) before.push_back(view->ThumbnailOf(i));

  Slides()->GetItem(1)->SetDuration(4000);
  undo->SlideChanged(1);
  undo->Commit();
  ASSERT_TRUE(test::PumpXUntil(app, allFresh)) << "the new duration was never drawn";

  // The same image objects prove that slides 0 and 2 were left alone, which equal colours could
  // not show.
  EXPECT_EQ(view->ThumbnailOf(0), before[0]);
  EXPECT_NE(view->ThumbnailOf(1), before[1]) << "drawn again";
  EXPECT_EQ(view->ThumbnailOf(2), before[2]);

  project->SetString(u"::opt_bcolor:", u"#C03020");
  undo->MarkMainChanged();
  undo->Commit();
  ASSERT_TRUE(test::PumpXUntil(app, allFresh)) << "the new background was never drawn";
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_LE(test::ChannelDistance(MiddleColour(view->ThumbnailOf(i)), 0xC03020), 8) << i << ": " << colours();
}

TEST_F(SlideViewTest, TheRenderersStopWithTheList) {
  Open({1000});
  // The renderers are copied before the list goes, so the checks do not depend on what happens to
  // gRenderers meanwhile.
  std::vector<test::TRecordingRenderer*> renderers = gRenderers;
  view->Free();
  // The freed list must not be reached through this pointer again.
  view = nullptr;
  for (test::TRecordingRenderer* r : renderers) {
    EXPECT_TRUE(r->Terminated);
    // An empty callback keeps a job that ends afterwards from calling into the freed list.
    EXPECT_FALSE(r->OnDone) << "late results reach nobody";
  }
}

// --- drops and drags ---------------------------------------------------------------------------------

class SlideViewDropTest : public SlideViewTest {
 protected:
  // Drag data of this list's selected slides.
  TRef<TDragDropData> SlideData() {
    TRef<TDragDropData> data = MakeRef<TDragDropDataEx>();
    data->SetSource(view);
    // The selection is read at this moment, so a test has to select its slides before it asks for
    // the data.
    view->FillDragData(data.Get());
    return data;
  }
  // A mouse record at the gap before the item (the count: after the last).
  TRef<TMouseData> At(int32_t gap) {
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    // A gap is aimed at by a point 2 pixels inside an item's edge: the left edge means before the
    // item, and the right edge of the last item means behind it. The list needs at least one item
    // for this.
    const bool after = gap >= view->Count();
    TFrameControl* item = view->Items(after ? view->Count() - 1 : gap);
    item->ClientToScreen(after ? item->Width() - 2 : 2, item->Height() / 2, mouse->ScreenPt);
    return mouse;
  }
};

TEST_F(SlideViewDropTest, TheDragCarriesTheSelectedSlidesKeysInListOrder) {
  Open({1000, 2000, 3000});
  // The slides are selected last one first, yet the keys must come in list order, since the drop
  // inserts them in the order it reads them.
  SelectSlides({2, 0});
  TRef<TDragDropData> data = SlideData();
  TMemoryStream* stream = data->FindFormat(DragDropFileList, kDragDropKindSlides);
  ASSERT_NE(stream, nullptr);
  // Filling the data has left the stream behind the written keys, so it is wound back before
  // reading.
  stream->SetPosition(0);
  TRef<TStringList> keys = MakeRef<TStringList>();
  ASSERT_EQ(ReadDragDropStrings(stream, keys.Get()), 2);
  EXPECT_EQ(WideToUTF8(keys->GetString(0)), view->Item(0)->SlideKey);
  EXPECT_EQ(WideToUTF8(keys->GetString(1)), view->Item(2)->SlideKey);
  EXPECT_EQ(view->CanAcceptDrag(data.Get(), nullptr), 1);
  TRef<TDragDropData> other = MakeRef<TDragDropDataEx>();
  // The format is the same as for slides; the kind alone makes the list refuse it.
  other->AddFormat(DragDropFileList, 2);
  EXPECT_EQ(view->CanAcceptDrag(other.Get(), nullptr), 0) << "another kind of list";
}

TEST_F(SlideViewDropTest, ABlockDroppedOnItselfCommitsNothingAndElsewhereMovesInOneUndoState) {
  Open({1000, 2000, 3000, 4000, 5000, 6000});
  const std::string before = SavedProjectText(project.Get());
  std::vector<TSlmSlideItem*> items = ItemsInOrder();
  SelectSlides({2, 3});
  const int32_t states = undo->GetStateCount();
  struct Case {
    int32_t Gap;
  };
  // Before the block, inside it, right after it.
  const Case stays[] = {{2}, {3}, {4}};
  // The block covers indices 2 and 3, so the gaps 2, 3 and 4 all give the order it already has. An
  // undo state for these would be a step that undoes nothing.
  for (const Case& c : stays) {
    view->DropOnList(SlideData().Get(), At(c.Gap).Get());
    EXPECT_EQ(undo->GetStateCount(), states) << "gap " << c.Gap;
    EXPECT_EQ(ItemsInOrder(), items) << "gap " << c.Gap;
  }
  // Gap 6 is counted with the block still in place. Taking its two slides out moves the target to
  // 4, where the block starts; its first slide, the one of 3000 ms, becomes the current one.
  view->DropOnList(SlideData().Get(), At(6).Get());
  EXPECT_EQ(undo->GetStateCount(), states + 1);
  EXPECT_EQ(ItemsInOrder(), (std::vector<TSlmSlideItem*>{items[0], items[1], items[4], items[5], items[2], items[3]}));
  EXPECT_EQ(Slides()->GetCurrentIndex(), 4);
  EXPECT_EQ(Slides()->GetItem(4)->GetDuration(), 3000);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(SavedProjectText(project.Get()), before) << "byte for byte";
  EXPECT_EQ(ItemsInOrder(), items);
}

TEST_F(SlideViewDropTest, TwoRunsDroppedInsideTheirSpanStillMove) {
  Open({1000, 2000, 3000, 4000});
  std::vector<TSlmSlideItem*> items = ItemsInOrder();
  // Slides 0 and 2 have slide 1 between them, so gap 1 lies within their span but still changes
  // the order to 0, 2, 1, 3. The test for an idle drop must not look at the span alone.
  SelectSlides({0, 2});
  view->DropOnList(SlideData().Get(), At(1).Get());
  EXPECT_EQ(ItemsInOrder(), (std::vector<TSlmSlideItem*>{items[0], items[2], items[1], items[3]}));
}

TEST_F(SlideViewDropTest, DroppedFilesBecomeSlidesAtTheInsertionPoint) {
  Open({1000, 2000, 3000});
  TRef<TDragDropData> data = MakeRef<TDragDropDataEx>();
  TRef<TStringList> names = MakeRef<TStringList>();
  names->Add(u"/pictures/a.jpg");
  names->Add(u"/pictures/b.png");
  WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), names.Get());
  EXPECT_EQ(view->CanAcceptDrag(data.Get(), nullptr), 1);
  // Each drop is recorded as one request carrying the files in their order and the gap as the
  // index, with -1 as the time.
  view->DropOnList(data.Get(), At(1).Get());
  TRef<TMouseData> nowhere = MakeRef<TMouseData>();
  nowhere->ScreenPt = TPoint{-500, -500};
  view->DropOnList(data.Get(), At(3).Get());
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].Time, -1);
  EXPECT_EQ(added[0].Index, 1);
  EXPECT_EQ(added[0].Files, (std::vector<std::u16string>{u"/pictures/a.jpg", u"/pictures/b.png"}));
  EXPECT_EQ(added[1].Index, 3);
}

TEST_F(SlideViewDropTest, SlidesDraggedOutOfTheListAreDeletedUnlessTheDragWasCancelled) {
  Open({1000, 2000, 3000});
  SelectSlides({1});
  view->SelectOnly(1, false, false);
  const int32_t states = undo->GetStateCount();
  TRef<TDragDropData> data = SlideData();
  // The first argument is the control that took the drop, nil when it was none of them, and the
  // last one tells of a cancelled drag. A cancelled drag leaves the slides in place even without a
  // target.
  view->DoDragDrop(nullptr, data.Get(), nullptr, true);
  EXPECT_EQ(Slides()->GetCount(), 3) << "cancelled";
  // When the list is its own target, the drop has already moved the slides; deleting them as well
  // would lose them.
  view->DoDragDrop(view, data.Get(), nullptr, false);
  EXPECT_EQ(Slides()->GetCount(), 3) << "dropped on the list itself";
  EXPECT_EQ(undo->GetStateCount(), states);
  // With no target and no cancelling, the dragged slide goes, the list follows, and one undo state
  // covers it.
  view->DoDragDrop(nullptr, data.Get(), nullptr, false);
  EXPECT_EQ(Slides()->GetCount(), 2);
  EXPECT_EQ(view->Count(), 2);
  EXPECT_EQ(undo->GetStateCount(), states + 1);
}

}  // namespace
}  // namespace slm
