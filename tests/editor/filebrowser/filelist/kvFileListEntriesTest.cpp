/*
 * Checks the list model behind the file browser: which entries it shows, in what order, and what
 * is selected and focused. Most tests set a folder, build a listing for the request id the list
 * then holds, apply it and compare the shown names as one string. A listing is accepted only under
 * the current id, so each refresh has to ask for a new id first. Zoom and type-ahead are checked
 * through plain calls with made-up deltas and times, while the rename tests work on real files in
 * a temporary folder.
 */
#include "editor/filebrowser/filelist/kvFileListEntries.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "editor/filebrowser/background/kvAsyncFileBrowser.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// The defaults let a test name only what matters to it. Day and Hour are separate because a
// refresh compares modification times by day.
struct Listed {
  const char* Name;
  bool Folder = false;
  int64_t Size = 0;
  uint16_t Day = 1;
  uint16_t Hour = 12;
  uint16_t Attributes = 0;
};

// A listing of folder as the lister would post it for the request id.
TRef<TThreadFileList> EntriesListing(const std::u16string& folder, const std::string& id, const std::vector<Listed>& entries) {
  auto list = TRef<TThreadFileList>::Adopt(
      New<TThreadFileList>(u"", folder, std::u16string(id.begin(), id.end())));
  for (const Listed& l : entries) {
    auto* info = New<TFileInfoEx>();
    info->Params.Name = UTF8ToWide(l.Name);
    info->Params.Folder = l.Folder;
    info->Params.Size = l.Size;
    // A folder is marked twice, by the Folder flag above and by this attribute bit.
    info->Params.Attributes = static_cast<uint16_t>(l.Attributes | (l.Folder ? kFileItemFolder : 0));
    info->Params.Written = TSystemTime{2024, 5, 0, l.Day, l.Hour, 0, 0, 0};
    info->SetPath(folder + u"/" + info->Params.Name);
    info->IconLocation = l.Folder ? u"folder" : u"file";
    list->Add(info);
  }
  return list;
}

// The file names of the shown entries, joined by spaces.
std::string Shown(const TFileListEntries& list) {
  // Counts and reads shown entries only, so a filtered entry is missing from the string although
  // the list still holds it.
  std::string out;
  for (int32_t i = 0; i < list.ItemCount(); ++i) out += (i ? " " : "") + WideToUTF8(list.GetItem(i)->FileName);
  return out;
}

// A folder listed once (its answer applied).
void Open(TFileListEntries& list, const std::u16string& folder, const std::vector<Listed>& entries) {
  // Setting the folder comes first because the listing must carry the request id that is current
  // afterwards. A failed ASSERT leaves only this helper, not the calling test, and it requires the
  // void return type.
  list.SetFolder(folder);
  ASSERT_TRUE(list.ApplyListing(*EntriesListing(folder, list.RequestId(), entries)));
}

// Given out of order on purpose. For a, b and c, size and day rise with the name, so each sort
// order can be told in advance; the hidden file is the smallest and the newest.
const std::vector<Listed> kPictures = {
    {"b-sub", true}, {"a-sub", true}, {"c.png", false, 300, 3}, {"a.jpg", false, 100, 1},
    {"b.jpg", false, 200, 2}, {".hidden.jpg", false, 50, 4, 12, kFileItemHidden}};

TEST(FileListEntries, GivesAParentEntryEverywhereButAtARoot) {
  struct Case {
    const char16_t* Folder;
    bool Parent;
  };
  const Case cases[] = {{u"/", false}, {u"/pictures", true}, {u"/pictures/", true}, {u"/a/b/c", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Folder));
    TFileListEntries list;
    Open(list, c.Folder, {{"x.jpg"}});
    EXPECT_EQ(list.HasParentEntry(), c.Parent);
    EXPECT_EQ(Shown(list), c.Parent ? ".. x.jpg" : "x.jpg");
  }
  TFileListEntries list;
  Open(list, u"/pictures/empty", {});
  // Even an empty folder shows one item, the way up, whose path is the parent folder with a
  // trailing slash.
  ASSERT_EQ(list.ItemCount(), 1);
  EXPECT_EQ(list.GetItem(0)->Path, u"/pictures/");
  EXPECT_TRUE(list.GetItem(0)->IsFolder);
}

TEST(FileListEntries, IgnoresListingsOfOlderRequestsAndAfterForgetting) {
  TFileListEntries list;
  Open(list, u"/pictures", kPictures);
  const std::string shown = Shown(list);
  const std::string old = list.RequestId();
  // Asking again makes the earlier id stale, so an answer still on its way under it is refused and
  // the shown entries stay.
  list.NewRequestId();
  EXPECT_FALSE(list.ApplyListing(*EntriesListing(u"/pictures", old, {{"new.jpg"}})));
  EXPECT_EQ(Shown(list), shown);
  const std::string current = list.RequestId();
  // After this even the id that was current is refused.
  list.ForgetRequest();
  EXPECT_FALSE(list.ApplyListing(*EntriesListing(u"/pictures", current, {{"new.jpg"}})));
  EXPECT_EQ(Shown(list), shown);
  EXPECT_FALSE(list.SetFolder(u"/pictures"));  // the same folder starts no listing
}

TEST(FileListEntries, RefreshKeepsUnchangedEntriesAndRemakesChangedOnes) {
  TFileListEntries list;
  // The hour given for a.jpg and the size given for b.jpg are what the second listing alters, one
  // below and one above what counts as a change.
  Open(list, u"/pictures", {{"a.jpg", false, 100, 1, 10}, {"b.jpg", false, 200}, {"c.jpg"}});
  TFileItemData* a = list.FindItemByPath(u"/pictures/a.jpg");
  TFileItemData* b = list.FindItemByPath(u"/pictures/b.jpg");
  ASSERT_TRUE(a && b);
  list.NewRequestId();
  // a.jpg changed its time within the day, b.jpg its size; c.jpg is gone and d.jpg new.
  ASSERT_TRUE(list.ApplyListing(
      *EntriesListing(u"/pictures", list.RequestId(), {{"a.jpg", false, 100, 1, 18}, {"b.jpg", false, 201}, {"d.jpg"}})));
  EXPECT_EQ(Shown(list), ".. a.jpg b.jpg d.jpg");
  // The same pointer must come back, so whoever holds an unchanged entry can go on using it after
  // a refresh.
  EXPECT_EQ(list.FindItemByPath(u"/pictures/a.jpg"), a);
  EXPECT_EQ(a->Modified.wHour, 10);  // the same day is no change
  EXPECT_NE(list.FindItemByPath(u"/pictures/b.jpg"), b);
  EXPECT_EQ(list.FindItemByPath(u"/pictures/b.jpg")->Size, 201);
  EXPECT_EQ(list.FindItemByPath(u"/pictures/c.jpg"), nullptr);
}

TEST(FileListEntries, SortsFoldersFirstInEitherDirectoryWithTheUpEntryOnTop) {
  struct Case {
    TFileSortKey Key;
    bool Ascending;
    const char* Want;
  };
  // Ascending size and date put the largest and newest first: c.png (300, day 3), b.jpg (200, day
  // 2), a.jpg (100, day 1). Folders go by name within their own group and turn round with the
  // direction, while the up entry stays on top.
  const Case cases[] = {
      {TFileSortKey::Name, true, ".. a-sub b-sub a.jpg b.jpg c.png"},
      {TFileSortKey::Name, false, ".. b-sub a-sub c.png b.jpg a.jpg"},
      {TFileSortKey::Size, true, ".. a-sub b-sub c.png b.jpg a.jpg"},
      {TFileSortKey::Size, false, ".. b-sub a-sub a.jpg b.jpg c.png"},
      {TFileSortKey::ModifiedDate, true, ".. a-sub b-sub c.png b.jpg a.jpg"},
      {TFileSortKey::ModifiedDate, false, ".. b-sub a-sub a.jpg b.jpg c.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Key)) + (c.Ascending ? " up" : " down"));
    TFileListEntries list;
    // Key and direction are set before the listing here, so applying it must sort. The extension
    // case below sets the key afterwards, so changing the key must sort again.
    list.SetSortKey(c.Key);
    list.SetSortAscending(c.Ascending);
    Open(list, u"/pictures", kPictures);
    EXPECT_EQ(Shown(list), c.Want);
  }
  TFileListEntries list;
  Open(list, u"/pictures", kPictures);
  list.SetSortKey(TFileSortKey::Ext);
  const std::string byExt = Shown(list);
  EXPECT_EQ(byExt.substr(0, 17), ".. a-sub b-sub a.") << byExt;  // ".jpg" before ".png"
  EXPECT_EQ(byExt.substr(byExt.size() - 5), "c.png") << byExt;
}

TEST(FileListEntries, FilterHidesMaskedAndHiddenFilesButNeverFolders) {
  TFileListEntries list;
  Open(list, u"/pictures", kPictures);
  EXPECT_EQ(Shown(list), ".. a-sub b-sub a.jpg b.jpg c.png");
  // The mask drops both .jpg files, but folders and the up entry stay although they do not match
  // it.
  list.SetMask(u"*.png");
  EXPECT_EQ(Shown(list), ".. a-sub b-sub c.png");
  list.SetMask(u"*.jpg");
  // The hidden file already matches *.jpg and still needs its attribute allowed: a file must pass
  // both the mask and the attribute filter.
  list.SetShownAttributes(kFileItemHidden);
  EXPECT_EQ(Shown(list), ".. a-sub b-sub .hidden.jpg a.jpg b.jpg");
}

TEST(FileListEntries, IndexOfFollowsTheShownOrderThroughSortFilterAndRefresh) {
  TFileListEntries list;
  Open(list, u"/pictures", kPictures);
  TFileItemData* png = list.FindItemByPath(u"/pictures/c.png");
  // Lookup by path also finds entries that are filtered out, while IndexOf gives -1 for them.
  TFileItemData* hidden = list.FindItemByPath(u"/pictures/.hidden.jpg");
  ASSERT_NE(png, nullptr);
  ASSERT_NE(hidden, nullptr);
  // Names the entries whose index does not lead back to themselves. An empty string means the
  // index agrees with the whole shown order.
  auto positions = [&] {
    std::string out;
    for (int32_t i = 0; i < list.ItemCount(); ++i)
      if (list.IndexOf(list.GetItem(i)) != i) out += " " + WideToUTF8(list.GetItem(i)->FileName);
    return out;
  };
  struct Case {
    const char* Row;
    std::function<void()> Change;
    int32_t Png;     // where c.png is shown, -1 when it is not
    int32_t Hidden;  // the same for .hidden.jpg
  };
  // The changes pile up on one list, so the order of the rows matters. At "hidden shown" the list
  // is by size descending, smallest first: after the up entry and two folders come .hidden.jpg
  // (50) at 3, a.jpg at 4, b.jpg at 5 and c.png at 6.
  const Case cases[] = {
      {"listed", [] {}, 5, -1},
      {"descending", [&] { list.SetSortAscending(false); }, 3, -1},
      {"by size", [&] { list.SetSortKey(TFileSortKey::Size); }, 5, -1},
      {"hidden shown", [&] { list.SetShownAttributes(kFileItemHidden); }, 6, 3},
      {"masked", [&] { list.SetMask(u"*.jpg"); }, -1, 3},
      {"refreshed", [&] {
         list.NewRequestId();
         ASSERT_TRUE(list.ApplyListing(*EntriesListing(u"/pictures", list.RequestId(), kPictures)));
         // A refresh may replace entries, so both pointers are looked up again before the checks
         // below use them.
         png = list.FindItemByPath(u"/pictures/c.png");
         hidden = list.FindItemByPath(u"/pictures/.hidden.jpg");
       }, -1, 3},
      {"unmasked", [&] { list.SetMask(u"*.*"); }, 6, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    c.Change();
    EXPECT_EQ(positions(), "");
    EXPECT_EQ(list.IndexOf(png), c.Png);
    EXPECT_EQ(list.IndexOf(hidden), c.Hidden);
  }
  EXPECT_EQ(list.IndexOf(nullptr), -1);
}

TEST(FileListEntries, CtrlASelectsEverythingButTheUpEntry) {
  TFileListEntries list;
  Open(list, u"/pictures", kPictures);
  list.SelectAllButUp();
  EXPECT_FALSE(list.IsSelected(0));
  EXPECT_EQ(list.SelectedCount(), list.ItemCount() - 1);
  for (int32_t i = 1; i < list.ItemCount(); ++i) EXPECT_TRUE(list.IsSelected(i)) << i;

  TFileListEntries root;
  // A root has no up entry, so here the selection covers index 0 too.
  Open(root, u"/", kPictures);
  root.SelectAllButUp();
  EXPECT_EQ(root.SelectedCount(), root.ItemCount());
}

TEST(FileListEntries, ComingUpFocusesAndSelectsTheFolderJustLeft) {
  TFileListEntries list;
  Open(list, u"/pictures/b-sub", {{"x.jpg"}});
  // Going from b-sub to its parent makes the list focus the entry of the folder it came from,
  // instead of starting at the top.
  Open(list, u"/pictures", kPictures);
  ASSERT_NE(list.FocusedItem(), nullptr);
  // The entry's path ends in a slash although the listing gave it without one.
  EXPECT_EQ(list.FocusedItem()->Path, u"/pictures/b-sub/");
  EXPECT_TRUE(list.IsSelected(list.FocusedIndex()));
}

TEST(FileListEntries, AssignFromCopiesEntriesSelectionAndFocusButNotTheFolder) {
  TFileListEntries pane;
  Open(pane, u"/pictures", kPictures);
  pane.SetSortAscending(false);
  const std::string paneShown = Shown(pane);  // ".. b-sub a-sub c.png b.jpg a.jpg"
  // Opening a folder may itself select something, so the selection is cleared to leave exactly the
  // two entries set below.
  pane.ClearSelection();
  // In the pane's descending order index 3 is c.png and index 5 is a.jpg.
  pane.SetSelected(3, true);
  pane.SetSelected(5, true);
  pane.SetFocusedIndex(5);

  struct Case {
    const char* Row;
    bool Descending;
    bool Sort;
    const char* Want;
  };
  const Case cases[] = {
      // Unsorted copies keep the pane's listing order; sorted ones take this list's order.
      {"listing order", false, false, ".. b-sub a-sub c.png a.jpg b.jpg"},
      {"same order sorted", true, true, ".. b-sub a-sub c.png b.jpg a.jpg"},
      {"own order sorted", false, true, ".. a-sub b-sub a.jpg b.jpg c.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Row);
    TFileListEntries view;
    view.SetSortAscending(!c.Descending);
    Open(view, u"/elsewhere", {{"other.jpg"}});
    const std::string listingId = view.NewRequestId();  // a listing in flight
    view.AssignFrom(pane, c.Sort);
    EXPECT_EQ(Shown(view), c.Want);
    EXPECT_EQ(view.CurrentFolder(), u"/elsewhere");
    EXPECT_EQ(view.SelectedCount(), 2);
    ASSERT_NE(view.FocusedItem(), nullptr);
    // Focus and selection follow the entry, not its index: a.jpg is at 5 in the pane, but at 4 in
    // listing order and at 3 in the view's own ascending order.
    EXPECT_EQ(view.FocusedItem()->Path, u"/pictures/a.jpg");
    EXPECT_TRUE(view.IsSelected(view.FocusedIndex()));
    EXPECT_TRUE(view.IsSelected(view.IndexOf(view.FindItemByPath(u"/pictures/c.png"))));
    // Copies, not shared entries; the hidden file came along unshown.
    EXPECT_NE(view.FindItemByPath(u"/pictures/a.jpg"), pane.FindItemByPath(u"/pictures/a.jpg"));
    // EntryCount includes filtered entries, so the hidden file counts on both sides.
    EXPECT_EQ(view.EntryCount(), pane.EntryCount());
    ASSERT_NE(view.FindItemByPath(u"/pictures/.hidden.jpg"), nullptr);
    EXPECT_FALSE(view.FindItemByPath(u"/pictures/.hidden.jpg")->Visible);
    // The listing asked for before the copy is dropped when it arrives.
    EXPECT_FALSE(view.ApplyListing(*EntriesListing(u"/elsewhere", listingId, {{"late.jpg"}})));
    EXPECT_EQ(Shown(view), c.Want);
  }
  // Sorting the copies must leave the pane's own order as it was.
  EXPECT_EQ(Shown(pane), paneShown);
}

TEST(FileListZoom, SetZoomClampsTo30And450) {
  struct Case {
    double Set;
    double Want;
    bool Changed;
  };
  // The result tells whether the clamped value differs from the old zoom. The rows build on each
  // other: 500 becomes 450 and counts as a change, then 450 again does not.
  const Case cases[] = {{20, 30, true}, {500, 450, true}, {450, 450, false}, {100, 100, true}, {100, 100, false}};
  TFileListEntries list;
  list.SetZoom(200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Set);
    EXPECT_EQ(list.SetZoom(c.Set), c.Changed);
    EXPECT_EQ(list.Zoom(), c.Want);
  }
}

TEST(FileListZoom, WheelStepsStopAt450AboveAnd64Below) {
  TFileListEntries list;
  // A step multiplies or divides by 1.04. From 440 it would reach 457.6 and is held at 450.
  list.SetZoom(440);
  EXPECT_TRUE(list.ZoomStep(120));
  EXPECT_EQ(list.Zoom(), 450);
  EXPECT_FALSE(list.ZoomStep(120));  // no change, so no zoom event
  EXPECT_EQ(list.Zoom(), 450);
  EXPECT_TRUE(list.ZoomStep(-1));
  EXPECT_DOUBLE_EQ(list.Zoom(), 450 / 1.04);
  // 65 / 1.04 is 62.5, below the wheel's floor of 64. That floor is higher than the 30 SetZoom
  // allows.
  list.SetZoom(65);
  EXPECT_TRUE(list.ZoomStep(-1200));  // one step whatever the delta
  EXPECT_EQ(list.Zoom(), 64);
  EXPECT_FALSE(list.ZoomStep(-120));
  // A zero delta has no direction and changes nothing.
  EXPECT_FALSE(list.ZoomStep(0));
}

TEST(FileListTypeAhead, JoinsKeysWithin500MsAndStartsAfresh) {
  TFileListEntries list;
  Open(list, u"/pictures", {{"hat.jpg"}, {"pear.jpg"}, {"photo.jpg"}, {"Photo2.jpg"}});
  // Shown: ".." hat pear photo Photo2.
  EXPECT_EQ(list.TypeAhead(u'p', 1000), 2);
  // Exactly 500 ms after the first key still joins it.
  EXPECT_EQ(list.TypeAhead(u'H', 1500), 3);  // "ph" within 500 ms, case folded
  EXPECT_EQ(WideToUTF8(list.TypeAheadText()), "ph");
  EXPECT_EQ(list.TypeAhead(0, 1600), 4);  // Ctrl+N: the next match
  EXPECT_EQ(list.TypeAhead(0, 1700), 3);  // wraps to the top
  // This comes 501 ms after the previous call, just over the limit, so the old "ph" is dropped and
  // "h" finds hat.jpg.
  EXPECT_EQ(list.TypeAhead(u'h', 2201), 1);  // a pause: "h" alone
  EXPECT_EQ(WideToUTF8(list.TypeAheadText()), "h");
  // Without a match the answer is -1 and the focus stays on hat.jpg.
  EXPECT_EQ(list.TypeAhead(u'z', 2300), -1);
  EXPECT_EQ(list.FocusedIndex(), 1);
  // Digits and spaces do not count as type-ahead keys; letters do, in capitals too.
  EXPECT_FALSE(TFileListEntries::IsTypeAheadChar(u'7'));
  EXPECT_FALSE(TFileListEntries::IsTypeAheadChar(u' '));
  EXPECT_TRUE(TFileListEntries::IsTypeAheadChar(u'A'));
}

// Keeps real files and a list of the same two names side by side, so a test can check that disk
// and entry change together or not at all.
class FileListRename : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteBytes(Dir / "old.jpg", "old");
    test::WriteBytes(Dir / "taken.jpg", "taken");
    Open(List, Dir.WPath(), {{"old.jpg"}, {"taken.jpg"}});
    Entry = List.FindItemByPath(Dir.WPath("old.jpg"));
    ASSERT_NE(Entry, nullptr);
  }
  test::TempDir Dir;
  TFileListEntries List;
  TFileItemData* Entry = nullptr;
};

TEST_F(FileListRename, RefusesBadNamesAndKeepsThePath) {
  // Separators and an embedded NUL are refused. The NUL string needs its explicit length of 3,
  // since the plain constructor would stop after "a".
  const std::u16string bad[] = {u"a/b", std::u16string(u"a\0b", 3), u"../old", u"/tmp/x"};
  for (const std::u16string& stem : bad) {
    SCOPED_TRACE(WideToUTF8(stem));
    std::u16string error;
    EXPECT_FALSE(List.Rename(Entry, stem, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Entry->Path, Dir.WPath("old.jpg"));
  }
  EXPECT_EQ(Dir.Names(), (std::set<std::string>{"old.jpg", "taken.jpg"}));
}

TEST_F(FileListRename, RefusesDotNamesOfFilesWithoutExtension) {
  // Rename takes the name without its extension and puts the old extension back. Only a file
  // without one can therefore end up named just ".", ".." or nothing.
  test::WriteBytes(Dir / "plain", "x");
  List.NewRequestId();
  // This listing names only "plain", so old.jpg leaves the list and Entry must not be used from
  // here on.
  ASSERT_TRUE(List.ApplyListing(*EntriesListing(Dir.WPath(), List.RequestId(), {{"plain"}})));
  TFileItemData* plain = List.FindItemByPath(Dir.WPath("plain"));
  ASSERT_NE(plain, nullptr);
  for (const char16_t* stem : {u".", u"..", u""}) {
    SCOPED_TRACE(WideToUTF8(stem));
    std::u16string error;
    EXPECT_FALSE(List.Rename(plain, stem, error));
    EXPECT_EQ(plain->Path, Dir.WPath("plain"));
  }
  EXPECT_TRUE(test::Exists(Dir / "plain"));
}

TEST_F(FileListRename, OntoAnExistingNameFailsAndLeavesBothFiles) {
  std::u16string error;
  // The target becomes taken.jpg. A plain POSIX rename would silently replace that file, so the
  // contents of both are compared below, not just the names.
  EXPECT_FALSE(List.Rename(Entry, u"taken", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Entry->Path, Dir.WPath("old.jpg"));
  EXPECT_EQ(test::ReadBytes(Dir / "old.jpg"), "old");
  EXPECT_EQ(test::ReadBytes(Dir / "taken.jpg"), "taken");
}

TEST_F(FileListRename, MovesTheFileAndTheEntryToTheNewName) {
  std::u16string error;
  ASSERT_TRUE(List.Rename(Entry, u"new", error)) << WideToUTF8(error);
  EXPECT_EQ(Entry->Path, Dir.WPath("new.jpg"));
  // The entry keeps its identity, and lookup finds it under the new path without another listing.
  EXPECT_EQ(List.FindItemByPath(Dir.WPath("new.jpg")), Entry);
  EXPECT_EQ(Dir.Names(), (std::set<std::string>{"new.jpg", "taken.jpg"}));
}

}  // namespace
}  // namespace slm
