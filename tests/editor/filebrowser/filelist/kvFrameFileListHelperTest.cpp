/*
 * Feeds a TFrameFileListHelper finished listings, keys and mouse data, then reads back its rows,
 * header, scroll offset and events. The fixture puts the list in details view; Show brings a first
 * listing and Refresh a later one for the same folder. Events go to one counter whose totals run
 * on within a test, so several tests clear it after their setup. Row 0 is the ".." entry, folders
 * come next and files follow by name, and the row indexes used here rest on that order. Only the
 * rename tests work on a real directory.
 */
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

using test::TEventCounter;
using test::TStandaloneTree;

class FrameFileList : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    tree = std::make_unique<TStandaloneTree>(400, 300);
    list = new TFrameFileListHelper(tree->Root->CreateChildFrame());
    list->AfterConstruction();
    list->SetSize(400, 300);
    list->SetViewMode(kFileViewDetails);
    // Attached after the view mode is set, so nothing raised during the setup is counted and the
    // first Show brings kCtlChange to exactly 1.
    counter = New<TEventCounter>();
    list->Events()->AddHandlers({kCtlChange, kFileListActivated, kFileListZoomChanged}, counter);
  }
  void TearDown() override {
    // The list still exists here, so the counter is detached before it is freed; otherwise an
    // event raised while the tree goes down could reach freed memory.
    list->Events()->DetachHandler(counter);
    counter->Free();
    tree.reset();
    test::ControlsTest::TearDown();
  }
  // Shows folder with the files and folders named (a trailing "/" makes a folder).
  void Show(const std::u16string& folder, const std::vector<std::string>& names) {
    test::ShowListing(list, folder, names);
  }
  // The same folder listed again, as after a change on disk.
  void Refresh(const std::vector<std::string>& names) {
    // ListingArrived takes a listing only if it carries the current request id, so the id is read
    // from Entries() after the request is made.
    list->RequestListing();
    TRef<TThreadFileList> listing = test::NamesListing(list->CurrentFolder(), list->Entries().RequestId(), names);
    TObject* object = listing.Get();
    list->ListingArrived(kFolderListedCode, object);
  }
  static std::vector<std::string> Files(int n) {
    std::vector<std::string> names;
    // Counting from 1000 gives the names equal length, so up to 9000 of them sort as text in the
    // order of their numbers.
    for (int i = 0; i < n; ++i) names.push_back("file" + std::to_string(1000 + i) + ".jpg");
    return names;
  }
  // Needs a view that has a list box: in thumbnails ListBox() is null.
  std::string Rows() {
    std::string out;
    TFrameList* rows = list->ListBox()->List;
    for (int32_t i = 0; i < rows->Count(); ++i)
      out += (i ? " " : "") + WideToUTF8(static_cast<TFrameFileListItem*>(rows->GetItem(i))->Entry->FileName);
    return out;
  }
  bool Key(uint8_t kind, uint16_t key, uint8_t mods = 0) {
    TRef<test::TKeyRecord> k = MakeRef<test::TKeyRecord>(kind, key, mods);
    list->HandleKey(k.Get());
    return k->Handled;
  }

  std::unique_ptr<TStandaloneTree> tree;
  TFrameFileListHelper* list = nullptr;
  TEventCounter* counter = nullptr;
};

TEST_F(FrameFileList, ShowsTheListingAsRowsUnderAHeaderAndRaisesChange) {
  Show(u"/pictures", {"sub/", "b.jpg", "a.jpg"});
  EXPECT_EQ(Rows(), ".. sub a.jpg b.jpg");
  EXPECT_EQ(counter->Counts[kCtlChange], 1);
  ASSERT_NE(list->Header(), nullptr);
  EXPECT_EQ(list->Header()->Count(), 3);
  EXPECT_EQ(list->ListBox()->Name, "listbox");

  list->SetViewMode(kFileViewList);
  EXPECT_EQ(list->Header(), nullptr);
  EXPECT_EQ(Rows(), ".. sub a.jpg b.jpg");
  EXPECT_EQ(counter->Counts[kCtlChange], 2);
  list->SetViewMode(kFileViewDetails);
  EXPECT_NE(list->Header(), nullptr);  // a new header

  // Descending order turns round only the files here; ".." and the folder keep their places at the
  // top.
  list->SetSortAscending(false);
  EXPECT_EQ(Rows(), ".. sub b.jpg a.jpg");
}

TEST_F(FrameFileList, StaleListingsChangeNoRows) {
  Show(u"/pictures", {"a.jpg"});
  const std::string old = list->Entries().RequestId();
  // Makes the id saved above stale. The listing below names the same folder, so it is the id that
  // gives it away; if it were taken, the row for a.jpg would go and a second change would be
  // counted.
  list->Entries().NewRequestId();
  auto listing = TRef<TThreadFileList>::Adopt(New<TThreadFileList>(u"", u"/pictures", UTF8ToWide(old)));
  TObject* object = listing.Get();
  list->ListingArrived(kFolderListedCode, object);
  EXPECT_EQ(Rows(), ".. a.jpg");
  EXPECT_EQ(counter->Counts[kCtlChange], 1);
}

TEST_F(FrameFileList, CtrlASelectsEveryRowButTheUpRow) {
  Show(u"/pictures", {"sub/", "a.jpg", "b.jpg"});
  EXPECT_TRUE(Key(kKeyRecordDown, 'A', kModifierCtrl));
  EXPECT_FALSE(list->IsSelected(0));
  EXPECT_EQ(list->SelectedCount(), 3);
  EXPECT_TRUE(list->ListBox()->List->GetItem(3)->Selected);
}

TEST_F(FrameFileList, ZoomRaises132OnlyWhenItChangesAndTheWheelStopsAt450) {
  // 20 is raised to the lower limit of 30 and 500 is cut to the upper limit of 450. Both calls
  // change the zoom, which makes two events.
  list->SetZoom(20);
  EXPECT_EQ(list->Zoom(), 30);
  list->SetZoom(500);
  EXPECT_EQ(list->Zoom(), 450);
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 2);
  // At the limit a step up changes nothing and raises nothing. The step down and the one back up
  // then raise one event each, giving 3 and 4.
  list->ZoomStep(120);
  EXPECT_EQ(list->Zoom(), 450);
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 2);
  list->ZoomStep(-120);
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 3);
  list->ZoomStep(120);
  EXPECT_EQ(list->Zoom(), 450);
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 4);
}

TEST_F(FrameFileList, ANewListStartsWithThumbnails) {
  auto* fresh = new TFrameFileListHelper(tree->Root->CreateChildFrame());
  fresh->AfterConstruction();
  fresh->SetSize(400, 300);
  EXPECT_EQ(fresh->ViewMode(), kFileViewThumbnails);
  EXPECT_NE(fresh->ThumbView(), nullptr);
  EXPECT_EQ(fresh->ListBox(), nullptr);
  EXPECT_EQ(fresh->Header(), nullptr);
  fresh->Free();
}

TEST_F(FrameFileList, TheWheelMovesWholeRowsAndThePageStepFollowsTheViewportsHeight) {
  Show(u"/pictures", Files(100));
  TFrameListBox* box = list->ListBox();
  // Measured from a row, so the expected steps hold for whatever height the rows get.
  const int32_t row = box->List->GetItem(0)->Height();
  ASSERT_GT(row, 0);
  struct Case {
    const char* Row;
    int32_t Height;  // of the list
  };
  // The page step is one row less than fits whole, but at least one row. With rows of 20 and a
  // viewport of 300 it is 20 * (300 / 20 - 1) = 280. A viewport lower than a row gives 0 - 1,
  // which the max lifts to 1.
  const Case cases[] = {{"as made", 300}, {"taller", 517}, {"two rows", 2 * row + 3}, {"under a row", row - 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    list->SetSize(400, c.Height);
    const int32_t viewport = box->ClipPanel->Height();
    EXPECT_EQ(box->VertSteps.X, row);
    EXPECT_EQ(box->VertSteps.Y, row * std::max(1, viewport / row - 1)) << viewport;
  }
  list->SetSize(400, 300);
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  // A negative count scrolls towards the end: three steps from the top make an offset of three
  // rows, and one positive step brings it back to two.
  wheel->WheelSteps = -3;
  box->List->Notify(kCtlMouse, wheel.Get());
  EXPECT_EQ(box->VertOffset(), 3 * row);
  wheel->WheelSteps = 1;
  box->List->Notify(kCtlMouse, wheel.Get());
  EXPECT_EQ(box->VertOffset(), 2 * row) << "a positive step moves the rows down";
}

TEST_F(FrameFileList, CtrlWheelOverTheRowsZoomsInsteadOfScrolling) {
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("file" + std::to_string(i) + ".jpg");
  Show(u"/pictures", names);
  list->SetZoom(440);
  // Drops the counts of Show and SetZoom, so the one zoom event below is the wheel's.
  counter->Counts.clear();
  TFrameControl* viewport = list->ListBox()->List;  // where the rows send the wheel
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->Shift = ssCtrl;
  wheel->WheelSteps = 1;
  viewport->Notify(kCtlMouse, wheel.Get());
  EXPECT_EQ(list->Zoom(), 450);
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 1);
  EXPECT_EQ(wheel->WheelSteps, 0);  // nothing left for the box to scroll by
  EXPECT_EQ(list->ListBox()->VertOffset(), 0);

  struct Case {
    uint8_t Shift;
    const char* Row;
  };
  // Any other modifier leaves the wheel to the box and the zoom alone.
  const Case cases[] = {{0, "plain"}, {ssCtrl | ssShift, "ctrl+shift"}, {ssAlt, "alt"}};
  for (const Case& c : cases) {
    wheel->Shift = c.Shift;
    // From 450 a step down would show if a modifier were misread as a zoom, while a step up would
    // be hidden by the upper limit. The count is set again for each case because a handler may
    // write 0 into it, as the Ctrl case did.
    wheel->WheelSteps = -3;
    viewport->Notify(kCtlMouse, wheel.Get());
    EXPECT_EQ(list->Zoom(), 450) << c.Row;
    EXPECT_EQ(wheel->WheelSteps, -3) << c.Row;
  }
  EXPECT_EQ(counter->Counts[kFileListZoomChanged], 1);
}

TEST_F(FrameFileList, TypingFocusesRowsAndEnterActivatesFiles) {
  Show(u"/pictures", {"pear.jpg", "photo.jpg", "hat.jpg"});
  counter->Counts.clear();
  // The fixture does not attach this event. It is added after Show, so the one change counted is
  // the one made by typing.
  list->Events()->AddHandler(kFileListSelectionChanged, counter);
  EXPECT_TRUE(Key(kKeyRecordChar, u'p'));
  // The first match in row order takes the focus, pear.jpg before photo.jpg.
  EXPECT_EQ(WideToUTF8(list->GetItem(list->FocusedIndex())->FileName), "pear.jpg");
  EXPECT_EQ(counter->Counts[kFileListSelectionChanged], 1);
  EXPECT_FALSE(Key(kKeyRecordChar, u'7'));  // digits never search
  EXPECT_TRUE(Key(kKeyRecordChar, platform::VK_RETURN));
  EXPECT_EQ(counter->Counts[kFileListActivated], 1);
}

TEST_F(FrameFileList, ADoubleClickActivatesOnlyWithThePointerOnTheFocusedRow) {
  Show(u"/pictures", {"pear.jpg", "photo.jpg", "hat.jpg"});
  // Sorted, the rows are "..", hat.jpg, pear.jpg and photo.jpg, so this focuses pear.jpg.
  list->SetFocusedIndex(2);
  counter->Counts.clear();
  TFrameList* rows = list->ListBox()->List;
  auto on = [&](int32_t row) {
    TPoint at;
    rows->GetItem(row)->ClientToScreen(20, rows->GetItem(row)->Height() / 2, at);
    return at;
  };
  TPoint below;
  // 5 pixels above the list's lower edge, an area that four rows in a list 300 high leave empty.
  list->ClientToScreen(20, list->Height() - 5, below);
  struct Case {
    const char* Row;
    TPoint At;
    TFrameControl* Target;
    int Activated;  // in all
  };
  // Activated is a running total, not the count of one case. The order matters: the double click
  // on row 1 must leave the focus on row 2 for the last case to activate.
  const Case cases[] = {
      {"below the rows", below, list->ListBox()->ClipPanel, 0},
      {"on another row", on(1), rows->GetItem(1), 0},
      {"on the focused row", on(2), rows->GetItem(2), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    TRef<TMouseData> twice = MakeRef<TMouseData>();
    twice->Kind = kMouseDouble;
    twice->Button = kButtonLeft;
    twice->ScreenPt = c.At;
    // The rows pass their own mouse on; the viewport is listened to.
    if (c.Target == list->ListBox()->ClipPanel) c.Target->Notify(kCtlMouse, twice.Get());
    else c.Target->MouseEvent(twice.Get());
    EXPECT_EQ(counter->Counts[kFileListActivated], c.Activated);
  }
}

TEST_F(FrameFileList, InPlaceRenameTakesEnterKeepsOnEscapeAndReportsRefusals) {
  struct Case {
    const char* Row;
    const char16_t* Typed;
    uint16_t Key;
    const char* Want;  // the names in the folder afterwards
    bool Refused;
  };
  // The edit holds the name without its extension, which is put back on renaming: "renamed" gives
  // renamed.jpg, while "taken" gives taken.jpg, which exists already, so that rename fails and
  // both files stay.
  const Case cases[] = {
      {"enter renames", u"renamed", platform::VK_RETURN, "renamed.jpg taken.jpg", false},
      {"escape keeps", u"renamed", platform::VK_ESCAPE, "old.jpg taken.jpg", false},
      {"a slash is refused", u"a/b", platform::VK_RETURN, "old.jpg taken.jpg", true},
      {"an existing name fails", u"taken", platform::VK_RETURN, "old.jpg taken.jpg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    // A new directory for each case, so a file renamed in one does not change what the next one
    // finds.
    test::TempDir dir;
    test::WriteBytes(dir / "old.jpg", "old");
    test::WriteBytes(dir / "taken.jpg", "taken");
    Show(dir.WPath(), {"old.jpg", "taken.jpg"});
    std::u16string failure;
    // The lambda refers to this pass's failure string, so it is taken off again at the end of the
    // loop body, before the string is destroyed.
    list->OnRenameFailed = [&](TFrameFileListHelper*, const std::u16string& error) { failure = error; };
    EXPECT_FALSE(list->BeginRename(0));  // ".."
    ASSERT_TRUE(list->BeginRename(1));
    ASSERT_NE(list->RenameEdit(), nullptr);
    EXPECT_EQ(list->RenameEdit()->Name, "renameedit");
    EXPECT_EQ(WideToUTF8(list->RenameEdit()->GetText()), "old");
    list->RenameEdit()->SetText(c.Typed);
    TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(kKeyRecordDown, c.Key, 0);
    list->RenameEdit()->DispatchKey(key.Get());
    // The edit closes after a refusal too, not just after a rename or Escape.
    EXPECT_EQ(list->RenameEdit(), nullptr);
    std::string names;
    for (const std::string& n : dir.Names()) names += (names.empty() ? "" : " ") + n;
    EXPECT_EQ(names, c.Want);
    EXPECT_EQ(!failure.empty(), c.Refused) << WideToUTF8(failure);
    EXPECT_EQ(test::ReadBytes(dir / "taken.jpg"), "taken");
    list->OnRenameFailed = nullptr;
  }
}

TEST_F(FrameFileList, ColumnWidthsReachTheHeaderAndOutlastModeChanges) {
  struct Case {
    int32_t Index;
    int32_t Set;
    int32_t Want;
  };
  // Index 3 is one past the last column and -1 lies before the first: setting them does nothing
  // and reading them gives 0. A Want of 0 also skips the check on the header, which has no such
  // column.
  const Case cases[] = {{0, 250, 250}, {2, 90, 90}, {3, 77, 0}, {-1, 77, 0}};
  EXPECT_EQ(list->ColumnCount(), 3);
  EXPECT_EQ(list->GetColumnWidth(1), 60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Index);
    list->SetColumnWidth(c.Index, c.Set);
    EXPECT_EQ(list->GetColumnWidth(c.Index), c.Want);
    if (c.Want) EXPECT_EQ(list->Header()->GetColumnWidth(c.Index), c.Want);
  }
  EXPECT_EQ(list->Header()->Count(), 3);
  // Leaving details view drops the header, so the widths on the new one must come from what the
  // list itself keeps: 250, the untouched 60, and 90.
  list->SetViewMode(kFileViewList);
  list->SetViewMode(kFileViewDetails);
  EXPECT_EQ(list->Header()->GetColumnWidth(0), 250);
  EXPECT_EQ(list->Header()->GetColumnWidth(1), 60);
  EXPECT_EQ(list->Header()->GetColumnWidth(2), 90);

  // A width changed on the header itself (a dragged edge) is read back and moves the rows' columns.
  Show(u"/pictures", {"a.jpg"});
  auto* row = static_cast<TFrameFileListItem*>(list->ListBox()->List->GetItem(1));
  // Captions exist only on a realized row, so this makes sure of SizeCaption whether or not the
  // row is in view.
  row->Realize();
  ASSERT_NE(row->SizeCaption, nullptr);
  const int32_t before = row->SizeCaption->BoundsRect().Left;
  // Going from 250 to 300 pushes the size column right by the 50 that the first column gains.
  list->Header()->SetColumnWidth(0, 300);
  EXPECT_EQ(list->GetColumnWidth(0), 300);
  EXPECT_EQ(row->SizeCaption->BoundsRect().Left, before + 50);
}

TEST_F(FrameFileList, AssignFromTakesTheOtherListsRowsAndSelection) {
  Show(u"/pictures", {"sub/", "a.jpg", "b.jpg", "c.jpg"});
  // Selected on the rows as a click does, not through the list.
  TFrameList* rows = list->ListBox()->List;
  rows->SetFocusedChild(rows->GetItem(3));
  // Cleared so that a.jpg and b.jpg, rows 2 and 3, are the whole selection, whatever the listing
  // had selected.
  rows->GetItem(0)->SetSelected(false);
  rows->GetItem(2)->SetSelected(true);
  rows->GetItem(3)->SetSelected(true);

  auto* view = new TFrameFileListHelper(tree->Root->CreateChildFrame());
  view->AfterConstruction();
  view->SetSize(400, 300);
  view->SetViewMode(kFileViewList);
  // SetFolder asks for a listing of its own. AssignFrom has to drop that request's id, or a late
  // answer would replace the rows it has just taken.
  view->Entries().SetFolder(u"/pictures");
  view->AssignFrom(list, true, true);
  ASSERT_NE(view->ListBox(), nullptr);
  EXPECT_EQ(view->ListBox()->List->Count(), 5);
  EXPECT_EQ(WideToUTF8(view->GetItem(3)->Path), "/pictures/b.jpg");
  EXPECT_EQ(view->SelectedCount(), 2);
  EXPECT_TRUE(view->IsSelected(2));
  EXPECT_TRUE(view->ListBox()->List->GetItem(3)->Selected);
  EXPECT_EQ(view->FocusedIndex(), 3);
  EXPECT_TRUE(view->Entries().RequestId().empty()) << "the listing asked for by SetFolder is dropped";

  // And back: the pane takes the view's selection as the user left it.
  view->ListBox()->List->GetItem(2)->SetSelected(false);
  // Reads the selection from the view's rows: with a.jpg cleared, b.jpg in row 3 is left and keeps
  // the focus.
  list->AssignFrom(view, true, true);
  EXPECT_EQ(Rows(), ".. sub a.jpg b.jpg c.jpg");
  EXPECT_EQ(list->SelectedCount(), 1);
  EXPECT_TRUE(list->IsSelected(3));
  EXPECT_EQ(list->FocusedIndex(), 3);
}

TEST_F(FrameFileList, RightClickSelectsTheRowUnderThePointerAndReleaseAsksForTheMenu) {
  Show(u"/pictures", {"a.jpg", "b.jpg", "c.jpg"});
  TFrameList* rows = list->ListBox()->List;
  int menus = 0;
  list->OnContextMenu = [&](TFrameFileListHelper* sender, TMouseData* mouse) {
    EXPECT_EQ(sender, list);
    EXPECT_EQ(mouse->Kind, kMouseUp);
    ++menus;
  };
  // Sends one half of a right click. The event goes straight to the target control, so no position
  // is set.
  auto click = [&](TFrameControl* target, uint8_t kind) {
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    mouse->Kind = kind;
    mouse->Button = kButtonRight;
    target->MouseEvent(mouse.Get());
  };
  auto selected = [&] {
    std::string out;
    for (int32_t i = 0; i < list->ItemCount(); ++i)
      if (list->IsSelected(i)) out += (out.empty() ? "" : " ") + WideToUTF8(list->GetItem(i)->FileName);
    return out;
  };
  rows->SetFocusedChild(rows->GetItem(1));
  rows->GetItem(0)->SetSelected(false);
  rows->GetItem(1)->SetSelected(true);
  rows->GetItem(2)->SetSelected(true);

  // On a selected row the selection stays, so the menu acts on all of it.
  click(rows->GetItem(2), kMouseDown);
  EXPECT_EQ(selected(), "a.jpg b.jpg");
  // The press moves the focus to row 2 but asks for no menu yet; that comes with the release.
  EXPECT_EQ(list->FocusedIndex(), 2);
  EXPECT_EQ(menus, 0);
  click(rows->GetItem(2), kMouseUp);
  EXPECT_EQ(menus, 1);
  // On another row it becomes the selection.
  click(rows->GetItem(3), kMouseDown);
  EXPECT_EQ(selected(), "c.jpg");
  EXPECT_EQ(list->FocusedIndex(), 3);
  EXPECT_TRUE(rows->Focused() || rows->GetItem(3)->Focused());
  // Below the last row there is no row to select; the menu still comes.
  list->ListBox()->ClipPanel->Notify(kCtlMouse, [] {
    TRef<TMouseData> up = MakeRef<TMouseData>();
    up->Kind = kMouseUp;
    up->Button = kButtonRight;
    // The returned temporary lives until the whole Notify statement ends, so the raw pointer from
    // Get() holds for the call.
    return up;
  }().Get());
  EXPECT_EQ(menus, 2);
  EXPECT_EQ(selected(), "c.jpg");
}

TEST_F(FrameFileList, AChangeOnDiskKeepsTheScrollOffsetWithinTheNewContent) {
  Show(u"/pictures", Files(100));
  TFrameListBox* box = list->ListBox();
  const int32_t viewport = box->ClipPanel->Height();
  const int32_t step = box->List->GetItem(0)->Height();
  ASSERT_GT(step, 0);
  struct Case {
    const char* Row;
    int Files;
    int32_t Want;  // -1: the content's bottom at the viewport's bottom
  };
  // With as many files the offset stays at 500. With fewer it is pulled back to the largest one
  // possible: content of 620 in a viewport of 280 would give 340. The middle case thus needs 30
  // files to end above offset 500 plus the viewport. Content that fits the viewport goes back to
  // 0.
  const Case cases[] = {{"as many files", 100, 500}, {"fewer files", 30, -1}, {"a screenful", 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    // Restores the long content first, since the case before may have left too little to scroll by
    // 500.
    Refresh(Files(100));
    // The offset is the content's position negated, so -500 reads back as 500.
    box->Content->SetPosition(0, -500);  // the user scrolls
    ASSERT_EQ(box->VertOffset(), 500);
    EXPECT_EQ(list->ScrollOffset().Y, 500);
    Refresh(Files(c.Files));
    const int32_t content = box->Content->Height();
    EXPECT_EQ(box->VertOffset(), c.Want >= 0 ? c.Want : content - viewport) << content << " " << viewport;
  }
  // A new order keeps the place too.
  Refresh(Files(100));
  box->Content->SetPosition(0, -400);
  // The same files in another order keep the content's height, so 400 is still within range.
  list->SetSortAscending(false);
  EXPECT_EQ(box->VertOffset(), 400);
}

TEST_F(FrameFileList, LocalizeColumnsTakesTheLanguagesCaptionsAndRemakesTheRowsTexts) {
  // Without a language (an earlier test of the run may have loaded one) the built-in texts show.
  TLanguageHook saved = LanguageHook;
  LanguageHook = nullptr;
  Show(u"/pictures", {"sub/", "a.jpg"});
  list->LocalizeColumns();
  // Row 0 is the up entry, whose size column holds a word instead of a size.
  auto* up = static_cast<TFrameFileListItem*>(list->ListBox()->List->GetItem(0));
  up->Realize();
  ASSERT_NE(up->SizeCaption, nullptr);
  EXPECT_EQ(WideToUTF8(up->SizeCaption->Text), "Up");
  EXPECT_EQ(WideToUTF8(list->Header()->GetColumn(0)->Text), "File Name?");

  // A key not named here falls back to the default, which is how the third column comes out as
  // "Date/Time".
  LanguageHook = [](const std::u16string&, const std::u16string& key, std::u16string& text, const std::u16string& def) {
    if (key == u"FileList_ColName") text = u"Dateiname";
    else if (key == u"FileList_ColSize") text = u"";  // an empty text keeps the default
    else if (key == u"FileList_ItemUp") text = u"Hoch";
    else text = def;
  };
  list->LocalizeColumns();
  // The hook is global, so it is put back as soon as LocalizeColumns has read the texts; the
  // checks below need it no more.
  LanguageHook = saved;
  EXPECT_EQ(WideToUTF8(list->Header()->GetColumn(0)->Text), "Dateiname");
  EXPECT_EQ(WideToUTF8(list->Header()->GetColumn(1)->Text), "Size?");
  EXPECT_EQ(WideToUTF8(list->Header()->GetColumn(2)->Text), "Date/Time");
  ASSERT_TRUE(up->Realized) << "rows in view are made again at once";
  // The row object is still the same one; its captions were made again, not the row.
  EXPECT_EQ(WideToUTF8(up->SizeCaption->Text), "Hoch");
}

TEST_F(FrameFileList, LeavingTheRenameEditRenames) {
  test::TempDir dir;
  test::WriteBytes(dir / "old.jpg", "old");
  Show(dir.WPath(), {"old.jpg"});
  ASSERT_TRUE(list->BeginRename(1));
  // The rename is set off by losing the focus, so the edit must have it before another row takes
  // it.
  ASSERT_TRUE(list->RenameEdit()->Focused());
  list->RenameEdit()->SetText(u"left");
  list->ListBox()->List->GetItem(0)->SetFocus();  // another row
  EXPECT_EQ(list->RenameEdit(), nullptr);
  // The extension is kept as with Enter: "left" becomes left.jpg.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"left.jpg"}));
}

}  // namespace
}  // namespace slm
