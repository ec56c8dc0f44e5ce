// The file list's thumbnail mode and its drags out: tiles per shown entry named by their paths,
// picture requests at the size shown, tiles kept across refreshes, zoom and captions, selection
// and focus through the view, and what a drag of thumbnails or rows carries.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/filebrowser/background/kvThreadImageLoader2.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFileListDrag.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/filelist/kvFrameFileListView.h"
#include "editor/filebrowser/lists/kvListView3Tiles.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

using kvlistview3::TFrameSlideItem;
using test::TEventCounter;
using test::TStandaloneTree;

// The box is the area a picture may fill, not the picture itself: a 40 pixel icon in a 168 x 112
// box still gives 168 x 112. Requests are checked against this size.
TPoint BoxSize(TFrameSlideItem* tile) {
  const TRect box = tile->PictureBox();
  return TPoint{box.Right - box.Left, box.Bottom - box.Top};
}

// Each test gets an 800 x 600 list that is already in thumbnail mode, with its loader stopped, so
// picture requests can be read from the pool's queue and no picture arrives by itself. Tests that
// need a picture hand one to the tile with SetImage.
class FileListThumbs : public test::ControlsTest {
 protected:
  // HoldRequests runs before the first listing, so no request can be taken and finished before a
  // test looks at it. The counter is attached after the switch to thumbnails; what that switch
  // fires is not counted.
  void SetUp() override {
    test::ControlsTest::SetUp();
    tree = std::make_unique<TStandaloneTree>(800, 600);
    list = new TFrameFileListHelper(tree->Root->CreateChildFrame());
    list->AfterConstruction();
    list->SetSize(800, 600);
    HoldRequests(list);
    list->SetViewMode(kFileViewThumbnails);
    counter = New<TEventCounter>();
    list->Events()->AddHandlers({kCtlChange, kFileListActivated, kFileListZoomChanged, kFileListSelectionChanged},
                                counter);
  }
  // A test that stops at a failed ASSERT may leave its drag running, so the drag is cancelled
  // while the list still exists. The counter is detached before it is freed, and the tree goes
  // last because both steps need the list.
  void TearDown() override {
    if (GetDragDropManager()->Dragging()) CancelFrameDrag(list);
    list->Events()->DetachHandler(counter);
    counter->Free();
    tree.reset();
    test::ControlsTest::TearDown();
  }
  // The loader stops and its slot stays taken: every request waits in the queue to be looked at.
  static void HoldRequests(TFrameFileListHelper* target) {
    TThreadImageLoader* loader = target->ImagePool()->Loader();
    loader->Terminate();
    // Terminate only asks the thread to end. Without the wait it could still pick up the blocker,
    // and the requests behind it would no longer stay put.
    loader->WaitFor();
    target->ImagePool()->AddTask(u"blocker", u"/nothing", TPoint{1, 1}, false, false);
  }
  TFrameSlideItem* Tile(int32_t i) { return list->ThumbTile(i); }
  // Joins the captions in display order with single spaces, so a listing can be compared as one
  // string. The file names used with it contain no spaces, which keeps the result unambiguous.
  std::string Captions() {
    std::string out;
    for (int32_t i = 0; i < list->ThumbView()->Count(); ++i) out += (i ? " " : "") + WideToUTF8(Tile(i)->Caption());
    return out;
  }
  // Looks the request up by the tile's key and gives null when none is pending. Tests use that
  // null to show that nothing was asked for.
  TThreadImageData* Task(int32_t i) { return list->ImagePool()->FindTask(Tile(i)->Key()); }
  // Hands the key straight to the list, without the window's dispatch, and reports whether the
  // list took it. The record stays referenced here because Handled is read after the call.
  bool Key(uint8_t kind, uint16_t key, uint8_t mods = 0) {
    TRef<test::TKeyRecord> k = MakeRef<test::TKeyRecord>(kind, key, mods);
    list->HandleKey(k.Get());
    return k->Handled;
  }
  // The middle of a tile's picture on the screen.
  TPoint PictureCentre(TFrameSlideItem* tile) {
    // The fitted rectangle is used rather than the box, since a small picture leaves parts of the
    // box empty and a point there need not hit the tile.
    const TRect r = tile->FittedPictureRect();
    TPoint at;
    tile->ClientToScreen((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2, at);
    return at;
  }

  std::unique_ptr<TStandaloneTree> tree;
  TFrameFileListHelper* list = nullptr;
  TEventCounter* counter = nullptr;
};

TEST_F(FileListThumbs, EachShownEntryGetsATileThatAsksForItsPictureAtTheBoxSize) {
  // A trailing "/" makes an entry a folder. The names are given out of order on purpose: the view
  // shows "..", then the folder, then the files by name, so the indices are 0 for "..", 1 for sub,
  // 2 for a.jpg and 3 for b.jpg.
  test::ShowListing(list, u"/pictures", {"sub/", "b.jpg", "a.jpg"});
  ASSERT_NE(list->ThumbView(), nullptr);
  EXPECT_EQ(list->ListBox(), nullptr);
  EXPECT_EQ(Captions(), ".. sub a.jpg b.jpg");
  // One change is fired for the whole listing, not one for each of the four tiles.
  EXPECT_EQ(counter->Counts[kCtlChange], 1);
  EXPECT_EQ(WideToUTF8(Tile(2)->Key()), "/pictures/a.jpg");
  EXPECT_EQ(Tile(2)->Name, "/pictures/a.jpg");
  // A folder's key keeps its trailing "/", which tells it from a file of the same name.
  EXPECT_EQ(WideToUTF8(Tile(1)->Key()), "/pictures/sub/");

  // At zoom 100 and 96 DPI the picture area is 168 x 112; its tasks ask for that size.
  for (int32_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(BoxSize(Tile(i)), (TPoint{168, 112}));
    TThreadImageData* task = Task(i);
    ASSERT_NE(task, nullptr);
    EXPECT_TRUE(task->Thumbnail);
    // The key doubles as the path to load. The loop covers index 1 too, so the folder asks for a
    // picture just as the files do.
    EXPECT_EQ(task->File, Tile(i)->Key());
    EXPECT_EQ(task->Size, (TPoint{168, 112}));
  }
  // ".." asks for nothing.
  EXPECT_EQ(Task(0), nullptr);
  // The key of ".." is the parent of /pictures, so it is a real path even though no picture is
  // requested for it.
  EXPECT_EQ(WideToUTF8(Tile(0)->Key()), "/");
}

TEST_F(FileListThumbs, ARefreshKeepsTheTilesAndPicturesOfUnchangedEntries) {
  test::ShowListing(list, u"/pictures", {"a.jpg", "b.jpg", "c.jpg"});
  TFrameSlideItem* b = Tile(2);
  TFrameSlideItem* c = Tile(3);
  // The loader is stopped, so this plays the part of a finished load. The 20 pixel width is what
  // later shows that the picture survived the refresh.
  b->SetImage(test::PlainIcon(20, 0xFF102030));
  list->ThumbView()->SetSelected(3, true);
  // With a.jpg gone, b.jpg moves from index 2 to 1 and c.jpg from 3 to 2. The pointers compared
  // below show that the tiles were moved and not made again.
  test::ShowListing(list, u"/pictures", {"b.jpg", "c.jpg", "d.jpg"});
  EXPECT_EQ(Captions(), ".. b.jpg c.jpg d.jpg");
  EXPECT_EQ(Tile(1), b);
  EXPECT_EQ(Tile(2), c);
  ASSERT_NE(b->Picture(), nullptr);
  EXPECT_EQ(b->Picture()->Width(), 20);
  // The selection belongs to the entry and not to the index: c.jpg was selected at 3 and is now
  // found selected at 2, in the list and in the view alike.
  EXPECT_TRUE(list->IsSelected(2));
  EXPECT_TRUE(list->ThumbView()->IsSelected(2));
  EXPECT_FALSE(list->ThumbView()->IsSelected(1));
  // The tile that went took its pending request with it.
  EXPECT_EQ(list->ImagePool()->FindTask(u"/pictures/a.jpg"), nullptr);
  EXPECT_NE(list->ImagePool()->FindTask(u"/pictures/d.jpg"), nullptr);

  // A narrower mask drops tiles; sorting moves the kept ones.
  list->SetMask(u"b*;c*");
  list->SetSortAscending(false);
  // The parent entry passes the mask though it matches neither pattern, and it stays first when
  // the order is reversed.
  EXPECT_EQ(Captions(), ".. c.jpg b.jpg");
  EXPECT_EQ(Tile(1), c);
}

TEST_F(FileListThumbs, ZoomAndCaptionsResizeEveryTileAndAskForPicturesOfTheNewSize) {
  test::ShowListing(list, u"/pictures", {"a.jpg", "b.jpg"});
  // The height at zoom 100 with captions shown is kept for the end of the test, where the same
  // settings must give the same height again.
  const int32_t withCaptions = Tile(1)->Height();
  list->SetZoom(200);
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 1);
  EXPECT_EQ(BoxSize(Tile(1)), (TPoint{336, 224}));
  // The pending requests carry the new size. A picture loaded for 168 x 112 would be too small for
  // the doubled box.
  EXPECT_EQ(Task(1)->Size, (TPoint{336, 224}));
  EXPECT_EQ(Task(2)->Size, (TPoint{336, 224}));
  EXPECT_EQ(list->ThumbView()->GetItemSize(), (TPoint{Tile(1)->Width(), Tile(1)->Height()}));

  // Ctrl+wheel over the view zooms one step.
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->Shift = ssCtrl;
  wheel->WheelSteps = 1;
  list->ThumbView()->Notify(kCtlMouse, wheel.Get());
  // One step takes the zoom from 200 to 208. The box follows with fractions dropped: 168 * 2.08 =
  // 349.44 gives 349, and 112 * 2.08 = 232.96 gives 232.
  EXPECT_DOUBLE_EQ(list->Zoom(), 208);
  EXPECT_EQ(BoxSize(Tile(2)), (TPoint{349, 232}));

  // Back to 100 first, so that the heights compared below differ by the caption alone.
  list->SetZoom(100);
  list->SetShowCaptions(false);
  EXPECT_FALSE(list->ShowCaptions());
  EXPECT_FALSE(Tile(1)->Theme()->CaptionShown);
  // Hiding captions makes the tile lower but leaves the picture box as it was, so pictures of the
  // old size still fit.
  EXPECT_EQ(BoxSize(Tile(1)), (TPoint{168, 112}));
  EXPECT_LT(Tile(1)->Height(), withCaptions);
  list->SetShowCaptions(true);
  EXPECT_EQ(Tile(2)->Height(), withCaptions);
  EXPECT_TRUE(Tile(2)->Theme()->CaptionShown);
}

TEST_F(FileListThumbs, ThePicturesOfTilesInViewGoFirstTopmostAtTheFront) {
  std::vector<std::string> names;
  // Starting at 100 gives each name three digits, so p100 to p159 sort the same as text and as
  // numbers.
  for (int i = 0; i < 60; ++i) names.push_back("p" + std::to_string(100 + i) + ".jpg");
  test::ShowListing(list, u"/many", names);
  TFrameFileListView* view = list->ThumbView();
  // Collects the keys of the tiles that can be seen, in display order. Index 0 is left out because
  // ".." has no request and would never match a queue entry.
  auto inView = [&] {
    std::vector<std::u16string> keys;
    for (int32_t i = 0; i < view->Count(); ++i)
      if (view->Items(i)->IsVisible() && view->Items(i)->IsShown() && i > 0) keys.push_back(Tile(i)->Key());
    return keys;
  };
  // Gives the first n queued keys, or fewer when the queue is shorter. The min matters: resize to
  // a larger n would pad the result with empty keys.
  auto front = [&](size_t n) {
    std::vector<std::u16string> keys = list->ImagePool()->QueuedKeys();
    keys.resize(std::min(keys.size(), n));
    return keys;
  };
  std::vector<std::u16string> shown = inView();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(front(shown.size()), shown);

  // Scrolled to the end: the tiles now in view move to the front, in display order.
  view->ScrollTo(true, 1.0);
  shown = inView();
  ASSERT_FALSE(shown.empty());
  // Proves that the scroll reached the end. Without it the next check could pass on the unscrolled
  // view.
  EXPECT_EQ(WideToUTF8(shown.back()), "/many/p159.jpg");
  EXPECT_EQ(front(shown.size()), shown);

  // Urgent requests jump the queue.
  list->UrgentImages = true;
  EXPECT_TRUE(list->ReloadThumb(1));
  // p100.jpg is far out of view after the scroll, so its place at the front comes from the urgent
  // flag and not from being visible.
  EXPECT_EQ(front(1), std::vector<std::u16string>{u"/many/p100.jpg"});
}

TEST_F(FileListThumbs, ReloadThumbAsksAgainOnlyInThumbnailMode) {
  test::ShowListing(list, u"/pictures", {"a.jpg"});
  // The listing has already queued this request. It is cancelled first, so that finding one
  // afterwards can only be the work of ReloadThumb.
  ASSERT_TRUE(list->ImagePool()->Cancel(u"/pictures/a.jpg"));
  EXPECT_TRUE(list->ReloadThumb(1));
  EXPECT_NE(Task(1), nullptr);
  EXPECT_TRUE(list->ReloadThumb(0));  // "..": a tile, but nothing to load
  EXPECT_EQ(Task(0), nullptr);
  // The listing has two entries, ".." and a.jpg, so index 2 is past the end and is refused.
  EXPECT_FALSE(list->ReloadThumb(2));
  list->SetViewMode(kFileViewDetails);
  EXPECT_EQ(list->ThumbView(), nullptr);
  EXPECT_FALSE(list->ReloadThumb(1));
}

TEST_F(FileListThumbs, SelectionAndFocusGoThroughTheViewAndOutlastModeChanges) {
  test::ShowListing(list, u"/pictures", {"sub/", "a.jpg", "b.jpg"});
  TFrameFileListView* view = list->ThumbView();
  // Clears whatever the listing itself may have selected, so that the counts below start from
  // zero.
  for (int32_t i = 0; i < view->Count(); ++i) view->SetSelected(i, false);
  view->SetSelected(2, true);
  EXPECT_TRUE(list->IsSelected(2));
  EXPECT_EQ(list->SelectedCount(), 1);

  EXPECT_TRUE(Key(kKeyRecordDown, 'A', kModifierCtrl));
  EXPECT_FALSE(list->IsSelected(0));
  EXPECT_FALSE(view->IsSelected(0));
  // Three of four: Ctrl+A takes the folder and both files but leaves ".." out.
  EXPECT_EQ(list->SelectedCount(), 3);
  for (int32_t i = 1; i < 4; ++i) EXPECT_TRUE(view->IsSelected(i)) << i;

  counter->Counts.clear();
  // Focus is checked in both directions: set on the list it must reach the view, and set on the
  // view it must come back to the list.
  list->SetFocusedIndex(3);
  EXPECT_EQ(view->FocusedIndex(), 3);
  view->SetFocusedIndex(2);
  EXPECT_EQ(list->FocusedIndex(), 2);
  // At least one, because how many selection events a focus change fires is not fixed here.
  EXPECT_GE(counter->Counts[kFileListSelectionChanged], 1);
  EXPECT_TRUE(Key(kKeyRecordChar, platform::VK_RETURN));
  EXPECT_EQ(counter->Counts[kFileListActivated], 1);

  list->SetViewMode(kFileViewList);
  EXPECT_EQ(list->FocusedIndex(), 2);
  // Changing the mode builds a different control, so the selected rows must have been filled from
  // the list's own entries.
  EXPECT_TRUE(list->ListBox()->List->GetItem(3)->Selected);
  EXPECT_FALSE(list->ListBox()->List->GetItem(0)->Selected);
  list->SetViewMode(kFileViewThumbnails);
  // The view is fetched again, since the pointer taken at the start belongs to the earlier
  // thumbnail mode and must not be used after the switch.
  EXPECT_TRUE(list->ThumbView()->IsSelected(1));
  EXPECT_EQ(list->ThumbView()->FocusedIndex(), 2);
}

TEST_F(FileListThumbs, ADoubleClickActivatesOnlyTheFocusedTileUnderThePointer) {
  test::ShowListing(list, u"/pictures", {"a.jpg", "b.jpg"});
  list->SetFocusedIndex(2);
  counter->Counts.clear();
  struct Case {
    const char* Row;
    bool OnTile;
    int Activated;
  };
  // The counts are not cleared between rounds, so the miss has to come first: 0 after it, then 1
  // after the hit.
  const Case cases[] = {{"beside the tiles", false, 0}, {"on the focused tile", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    TRef<TMouseData> twice = MakeRef<TMouseData>();
    twice->Kind = kMouseDouble;
    twice->Button = kButtonLeft;
    // The point lies near the lower right corner of the 800 x 600 list, while three tiles fill
    // only part of its first row.
    twice->ScreenPt = c.OnTile ? PictureCentre(Tile(2)) : TPoint{780, 580};
    list->ThumbView()->Notify(kCtlMouse, twice.Get());
    EXPECT_EQ(counter->Counts[kFileListActivated], c.Activated);
  }
}

TEST_F(FileListThumbs, RenamingATileOpensAnEditOverItsCaption) {
  test::TempDir dir;
  // A real file is needed because the rename is carried out on disk and checked there at the end.
  test::WriteBytes(dir / "old.jpg", "old");
  test::ShowListing(list, dir.WPath(), {"old.jpg"});
  EXPECT_FALSE(list->BeginRename(0));  // ".."
  ASSERT_TRUE(list->BeginRename(1));
  TFrameEdit* edit = list->RenameEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Parent(), Tile(1));
  // The edit holds the name without its extension, so typing "new" turns old.jpg into new.jpg.
  EXPECT_EQ(WideToUTF8(edit->GetText()), "old");
  // The edit is a child of the tile, so its bounds and the caption's rectangle are in the same
  // coordinates and can be compared directly.
  const TRect caption = Tile(1)->CaptionRect();
  EXPECT_EQ(edit->BoundsRect().Bottom, caption.Bottom);
  EXPECT_EQ(edit->BoundsRect().Left, caption.Left);
  EXPECT_TRUE(edit->Focused());
  edit->SetText(u"new");
  TRef<test::TKeyRecord> enter = MakeRef<test::TKeyRecord>(kKeyRecordDown, platform::VK_RETURN, 0);
  edit->DispatchKey(enter.Get());
  // Return commits and closes the edit. From here on the local pointer must not be used.
  EXPECT_EQ(list->RenameEdit(), nullptr);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"new.jpg"}));
  EXPECT_TRUE(list->ThumbView()->Focused());
}

// The paths a drag carries under the file-list format.
std::string CarriedPaths(TDragDropData* data) {
  TMemoryStream* stream = data ? data->FindFormat(DragDropFileList, kDragDropKindFiles) : nullptr;
  if (!stream) return "<none>";
  // Reading starts at the stream's current position, so it is rewound first; this also lets the
  // same data be read twice.
  stream->SetPosition(0);
  auto names = MakeRef<TStringList>();
  ReadDragDropStrings(stream, names.Get());
  std::string out;
  for (int32_t i = 0; i < names->GetCount(); ++i) out += (i ? " " : "") + WideToUTF8(names->GetString(i));
  return out;
}

TEST_F(FileListThumbs, SixSelectedFilesDragFiveStackedPicturesAndNoFolder) {
  test::ShowListing(list, u"/p", {"sub/", "1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"});
  // Indices 2 to 7 are 1.jpg to 6.jpg. Each gets a blue value of its own, such as 0x40 for 3.jpg
  // at index 4, so one pixel tells which picture it came from.
  for (int32_t i = 2; i < 8; ++i) Tile(i)->SetImage(test::PlainIcon(40, 0xFF000000u | static_cast<uint32_t>(i * 0x10)));
  int32_t moves = 0, ends = 0;
  list->OnDragMove = [&](TFrameFileListHelper* l) { moves += l == list; };
  list->OnDragEnded = [&](TFrameFileListHelper* l) { ends += l == list; };
  EXPECT_TRUE(Key(kKeyRecordDown, 'A', kModifierCtrl));

  TRef<kvlistview3::TMouseDataListView> press = MakeRef<kvlistview3::TMouseDataListView>();
  press->ScreenPt = PictureCentre(Tile(4));  // "3.jpg"
  list->ThumbView()->StartDrag(press.Get());
  TDragDropManager* manager = GetDragDropManager();
  ASSERT_TRUE(manager->Dragging());
  TDragDropData* data = manager->Data();
  // The number of pictures is limited, but not the number of files: six paths go along with five
  // pictures. Ctrl+A selected the folder as well, and it is left out.
  EXPECT_EQ(CarriedPaths(data), "/p/1.jpg /p/2.jpg /p/3.jpg /p/4.jpg /p/5.jpg /p/6.jpg");
  ASSERT_NE(data->Image(), nullptr);
  // Each picture is 40 pixels wide and four steps of 5 follow the first: 40 + 4 * 5 = 60.
  EXPECT_EQ(data->Image()->Size(), (TPoint{60, 60}));  // five pictures, 5 pixels apart
  // The top picture lies over the pressed tile's picture.
  const TRect r = Tile(4)->FittedPictureRect();
  TPoint picture;
  Tile(4)->ClientToScreen(r.Left, r.Top, picture);
  // The top picture sits 4 * 5 = 20 pixels into the image on both axes, so the image starts 20
  // pixels up and left of the pressed tile's picture.
  EXPECT_EQ(data->ImagePos(), (TPoint{picture.X - 20, picture.Y - 20}));
  TDirectBitmap* pixels = GetImageDirectBitmap(data->Image());  // the store's
  ASSERT_TRUE(pixels);
  // The last pixel belongs to the top picture alone, since the one beneath ends at 15 + 39 = 54.
  // Its alpha is 255 * 5 >> 3 = 159, and the colour itself is not scaled.
  EXPECT_EQ(pixels->Row32(59)[59], (((255u * 5) >> 3) << 24) | 0x40u);  // 3.jpg's colour at 5/8
  CancelFrameDrag(list->ThumbView());
  EXPECT_FALSE(manager->Dragging());
  EXPECT_EQ(ends, 1);
  (void)moves;

  // Folders alone start no drag.
  for (int32_t i = 0; i < 8; ++i) list->ThumbView()->SetSelected(i, i == 1);
  press->ScreenPt = PictureCentre(Tile(1));
  // The same press is used again with just index 1 selected, which leaves no file to carry.
  list->ThumbView()->StartDrag(press.Get());
  EXPECT_FALSE(manager->Dragging());
}

TEST_F(FileListThumbs, RowDragsCarryTheSelectedFilesWithTheNameOrCountOverTheIcon) {
  list->SetViewMode(kFileViewList);
  test::ShowListing(list, u"/p", {"sub/", "a.jpg", "b.jpg"});
  TFrameList* rows = list->ListBox()->List;
  auto rowCentre = [&](int32_t i) {
    TPoint at;
    rows->GetItem(i)->ClientToScreen(rows->GetItem(i)->Width() / 2, rows->GetItem(i)->Height() / 2, at);
    return at;
  };
  struct Case {
    const char* Row;
    // Row indices: 0 is "..", 1 the folder, 2 a.jpg and 3 b.jpg.
    std::vector<int32_t> Selected;
    int32_t Under;  // -1: below the rows
    bool Renderer;
    const char* Paths;
    const char* Text;  // nullptr: no picture
  };
  // The selection decides what is carried; the row under the pointer matters for the picture. With
  // three rows selected the text says 3 though two paths are carried, because the folder is
  // counted too.
  const Case cases[] = {
      {"files and a folder", {1, 2, 3}, 2, true, "/p/a.jpg /p/b.jpg", " 3 "},
      {"one file", {2}, 2, true, "/p/a.jpg", "a.jpg"},
      {"pointed at, not selected", {3}, 2, true, "/p/b.jpg", "b.jpg"},
      {"a folder alone", {1}, 1, true, "<none>", nullptr},
      {"pointer below the rows", {2}, -1, true, "/p/a.jpg", nullptr},
      {"no text renderer", {2}, 2, false, "/p/a.jpg", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    for (int32_t i = 0; i < rows->Count(); ++i) rows->GetItem(i)->SetSelected(false);
    for (int32_t i : c.Selected) rows->GetItem(i)->SetSelected(true);
    std::u16string drawnText;
    // Reset in each round, because the renderer refers to that round's drawnText, which is gone
    // when the round ends.
    list->TextRenderer = nullptr;
    if (c.Renderer)
      list->TextRenderer = [&](const TFontParams&, const std::u16string& text) {
        drawnText = text;
        auto* bitmap = New<TDirectBitmap>(10, 8, FormatA8R8G8B8);
        bitmap->FillRect(TRect{0, 0, 10, 8}, 0xFF112233u);
        return bitmap;
      };
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    mouse->ScreenPt = c.Under >= 0 ? rowCentre(c.Under) : TPoint{5, 590};
    auto data = MakeRef<TDragDropData>();
    // Called directly with data made here, so no drag starts in the manager and none has to be
    // cancelled.
    list->BeginRowDrag(data.Get(), mouse.Get());
    EXPECT_EQ(CarriedPaths(data.Get()), c.Paths);
    if (!c.Text) {
      // No picture does not mean no drag: the paths were already checked above, and two of these
      // three cases still carry a file.
      EXPECT_EQ(data->Image(), nullptr);
      continue;
    }
    EXPECT_EQ(WideToUTF8(drawnText), c.Text);
    ASSERT_NE(data->Image(), nullptr);
    EXPECT_EQ(data->Image()->Size(), (TPoint{32, 32}));
    // The 32 x 32 image is centred on the pointer, hence half its size, 16, on each axis.
    EXPECT_EQ(data->ImagePos(), (TPoint{mouse->ScreenPt.X - 16, mouse->ScreenPt.Y - 16}));
    TDirectBitmap* pixels = GetImageDirectBitmap(data->Image());  // the store's
    ASSERT_TRUE(pixels);
    // The text, 10 x 8, in the middle and opaque.
    EXPECT_EQ(pixels->Row32(12)[11], 0xFF112233u);
    EXPECT_EQ(pixels->Row32(19)[20], 0xFF112233u);
    EXPECT_EQ(pixels->Row32(11)[11] & 0xFFFFFFu, 0u);
  }
}

TEST_F(FileListThumbs, AssignFromWithKeepCellsClonesTheTilesWithTheirPictures) {
  test::ShowListing(list, u"/pictures", {"sub/", "a.jpg", "b.jpg"});
  TRef<TImage> picture = TRef<TImage>::Adopt(test::PlainIcon(40, 0xFF3366CCu));
  // SetImage takes over one reference, so a second is added for the tile. The local one keeps the
  // pointer valid for the comparisons below.
  picture->AddRef();
  Tile(2)->SetImage(picture.Get());
  list->SetFocusedIndex(3);
  struct Case {
    const char* Row;
    bool KeepCells;
    bool SamePicture;
  };
  const Case cases[] = {{"cells kept", true, true}, {"cells made afresh", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    auto* view = new TFrameFileListHelper(tree->Root->CreateChildFrame());
    view->AfterConstruction();
    view->SetSize(600, 400);
    HoldRequests(view);
    view->SetViewMode(kFileViewThumbnails);
    // Set to the opposite of the source list, so the check on the theme shows whose flag a cloned
    // tile follows.
    view->SetShowCaptions(false);
    view->AssignFrom(list, c.KeepCells, false);
    ASSERT_EQ(view->ThumbView()->Count(), 4);
    TFrameSlideItem* tile = view->ThumbTile(2);
    EXPECT_EQ(WideToUTF8(tile->Key()), "/pictures/a.jpg");
    // A kept cell shares the very same image object. A cell made afresh starts without it and
    // depends on its request.
    EXPECT_EQ(tile->Picture() == picture.Get(), c.SamePicture);
    EXPECT_FALSE(tile->Theme()->CaptionShown) << "the tile takes this list's caption flag";
    EXPECT_EQ(tile->Width(), view->ThumbView()->GetItemSize().X);
    EXPECT_EQ(view->FocusedIndex(), 3);
    // The clone asks this list's pool for a picture of its own size; the other list's tile stays.
    TThreadImageData* task = view->ImagePool()->FindTask(tile->Key());
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->Size, BoxSize(tile));
    EXPECT_EQ(Tile(2)->Picture(), picture.Get());
    EXPECT_EQ(view->ImagePool()->FindTask(view->ThumbTile(0)->Key()), nullptr) << "\"..\" asks for no picture";
    // Each round makes its own list in the shared tree and removes it again, while the source list
    // stays for the next round.
    view->Free();
  }
}

TEST_F(FileListThumbs, ARightPressSelectsTheTileUnderThePointerAndTheReleaseAsksForTheMenu) {
  test::ShowListing(list, u"/pictures", {"a.jpg", "b.jpg", "c.jpg"});
  int menus = 0;
  list->OnContextMenu = [&](TFrameFileListHelper* sender, TMouseData* mouse) {
    EXPECT_EQ(sender, list);
    EXPECT_EQ(mouse->Kind, kMouseUp);
    ++menus;
  };
  // Sends one half of a click, so the selection can be checked between press and release.
  auto click = [&](int32_t tile, uint8_t kind) {
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    mouse->Kind = kind;
    mouse->Button = kButtonRight;
    mouse->ScreenPt = PictureCentre(Tile(tile));
    list->ThumbView()->MouseEvent(mouse.Get());
  };
  // Reads the selection from the list's entries and not from the view, so it also shows that the
  // view passed the change on.
  auto selected = [&] {
    std::string out;
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (list->IsSelected(i)) out += (out.empty() ? "" : " ") + WideToUTF8(list->GetItem(i)->FileName);
    return out;
  };
  // An unselected tile is hit only on what it draws.
  for (int32_t i = 1; i <= 3; ++i) Tile(i)->SetImage(test::PlainIcon(40, 0xFF3366CCu));
  list->SelectAll();
  list->ThumbView()->SetSelected(0, false);
  // Together with the step before, this leaves a.jpg and b.jpg selected and c.jpg free for the
  // second click.
  list->ThumbView()->SetSelected(3, false);
  // On a selected tile the selection stays, so the menu acts on all of it.
  click(2, kMouseDown);
  EXPECT_EQ(selected(), "a.jpg b.jpg");
  click(2, kMouseUp);
  EXPECT_EQ(menus, 1);
  // On another tile it becomes the selection.
  click(3, kMouseDown);
  EXPECT_EQ(selected(), "c.jpg");
  click(3, kMouseUp);
  EXPECT_EQ(menus, 2);
}

TEST_F(FileListThumbs, TheScrollOffsetFollowsTheUserAndOutlastsRefreshesAndNewOrders) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("file" + std::to_string(1000 + i) + ".jpg");
  test::ShowListing(list, u"/many", names);
  kvlistview3::TFrameListView* view = list->ThumbView();
  ASSERT_NE(view->VertScrollBar(), nullptr);
  const int32_t range = view->ContentControl()->Height() - view->ClipControl()->Height();
  // Half of more than 1000 pixels is enough for the check below that the content moved by over
  // 400.
  ASSERT_GT(range, 1000);
  view->VertScrollBar()->SetParams(0.5f, view->VertScrollBar()->PageSize);  // the user scrolls
  TPoint at;
  view->ContentControl()->GetPosition(at);
  ASSERT_LT(at.Y, -400);
  // The content moves up as the user scrolls down, so its position is negative while the list's
  // offset is the same distance as a positive number.
  EXPECT_EQ(list->ScrollOffset().Y, -at.Y);
  struct Case {
    const char* Row;
    std::function<void()> Change;
  };
  // The changes build on one another, and each is compared with the first position, so a small
  // drift per change would add up and show. The mask matches all the files, which keeps the
  // content's height the same.
  const Case cases[] = {
      {"a change on disk", [&] { test::ShowListing(list, u"/many", names); }},
      {"a new order", [&] { list->SetSortAscending(false); }},
      {"a new mask", [&] { list->SetMask(u"*.jpg"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    c.Change();
    TPoint now;
    view->ContentControl()->GetPosition(now);
    EXPECT_NEAR(now.Y, at.Y, 1);
    EXPECT_NEAR(list->ScrollOffset().Y, -at.Y, 1);
  }
}

}  // namespace
}  // namespace slm
