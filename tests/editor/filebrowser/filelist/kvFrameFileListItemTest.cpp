/*
 * Checks single rows of a file list: the size text, which rows get captions as the box scrolls,
 * and what those captions hold. A row starts bare and gets its captions on being realized;
 * TListBoxItemHelper works out the range of visible rows and realizes them. FileListRows builds a
 * box with such a helper and rows that show a name only, and FileListDetails adds a header whose
 * columns split a row into name, size and date. Entries given to AddRow are kept by the fixture
 * and freed after the test body, when the local window tree is gone.
 */
#include "editor/filebrowser/filelist/kvFrameFileListItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/lists/kvFrameHeader.h"
#include "foundation/locale/kvLocal.h"
#include "foundation/locale/kvTime.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

using test::PlainIcon;
using test::TStandaloneTree;

// A larger unit starts at 2048 of the smaller one, not at 1024, so "1 KB" never appears: 2047
// stays in bytes and 2048 / 1024 gives 2 KB.
TEST(FormatFileSize, WritesWholeUnitsCutAtEachStep) {
  struct Case {
    int64_t Size;
    const char* Want;
  };
  // The division drops the remainder: 2097151 / 1024 is just under 2048 and shows as 2047 KB, and
  // 3221225471, one byte short of 3 GB, shows as 2 GB.
  const Case cases[] = {
      {0, "0 B"},
      {2047, "2047 B"},
      {2048, "2 KB"},
      {2049, "2 KB"},
      {2097151, "2047 KB"},
      {2097152, "2 MB"},
      {2147483647, "2047 MB"},
      {2147483648, "2 GB"},
      {3221225471, "2 GB"},
      {int64_t{5000} << 30, "5000 GB"},  // no larger unit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Size);
    EXPECT_EQ(WideToUTF8(FormatFileSize(c.Size)), c.Want);
  }
}

// The new entry is the caller's to free, which passing it to AddRow takes care of. A folder's path
// ends in a slash: /pictures/trips/ but /pictures/a.jpg.
TFileItemData* MakeEntry(const std::u16string& name, bool folder, int64_t size, TSystemTime modified) {
  auto* entry = New<TFileItemData>();
  entry->FileName = name;
  entry->IsFolder = folder;
  entry->Size = size;
  entry->Modified = modified;
  entry->Path = u"/pictures/" + name + (folder ? u"/" : u"");
  return entry;
}

// A picture of one colour, the caller's reference.
class FileListRows : public test::ControlsTest {
 protected:
  void TearDown() override {
    // The trees are locals of the test bodies, so the rows that point at these entries are gone by
    // now.
    for (TFileItemData* entry : entries) entry->Free();
    test::ControlsTest::TearDown();
  }
  // A box of w x h at (0, 0) with its helper and n file rows "file 0" ...
  TFrameListBox* MakeBox(TStandaloneTree& tree, int32_t w, int32_t h, int32_t n) {
    TFrameListBox* box = CreateFrameListBox(tree.Frame, "box");
    box->SetSize(w, h);
    box->ListFillsContent = true;
    helper = New<TListBoxItemHelper>(box);
    // Holds back the box's work until the rows are in. After EndUpdate the rows in view are
    // realized without a call to RealizeVisible.
    box->List->BeginUpdate();
    // Row i has a size of i bytes and no date set.
    for (int32_t i = 0; i < n; ++i) AddRow(box, MakeEntry(u"file " + UTF8ToWide(std::to_string(i)), false, i, {}));
    box->List->EndUpdate();
    return box;
  }
  TFrameFileListItem* AddRow(TFrameListBox* box, TFileItemData* entry) {
    entries.push_back(entry);
    // The constructor puts the row into the box's list; the count, read before that, is the index
    // behind the last row.
    return New<TFrameFileListItem>(box, entry, box->List->Count());
  }
  // The cast is unchecked, so i must be a file row and not a plain item such as the one in
  // RowsOfOtherClassesAreLeftAlone.
  static TFrameFileListItem* Row(TFrameListBox* box, int32_t i) {
    return static_cast<TFrameFileListItem*>(box->List->GetItem(i));
  }
  // "first-last" of the realized rows, "" for none; "!" marks a gap.
  static std::string Realized(TFrameListBox* box) {
    // Realized rows 0 to 5 and 500 to 505 would give "0-505!": the gap is noted when the realized
    // row before i is not i - 1.
    int32_t first = -1, last = -1;
    bool gap = false;
    for (int32_t i = 0; i < box->List->Count(); ++i)
      if (Row(box, i)->Realized) {
        if (first >= 0 && last != i - 1) gap = true;
        if (first < 0) first = i;
        last = i;
      }
    if (first < 0) return "";
    return std::to_string(first) + "-" + std::to_string(last) + (gap ? "!" : "");
  }
  // The rows whose rectangles meet the viewport, by looking at every one.
  static std::string Scanned(TFrameListBox* box) {
    // Compares screen rectangles instead of using the helper's own result, so VisibleRange can be
    // checked against it.
    const TRect view = test::ScreenRectOf(box->ClipPanel);
    int32_t first = -1, last = -1;
    for (int32_t i = 0; i < box->List->Count(); ++i)
      if (RectsOverlap(test::ScreenRectOf(Row(box, i)), view)) {
        if (first < 0) first = i;
        last = i;
      }
    return first < 0 ? "" : std::to_string(first) + "-" + std::to_string(last);
  }
  static void ScrollTo(TFrameListBox* box, int32_t top) {
    // The rectangle is as high as the viewport, so it fits at one offset alone and the box has to
    // stop exactly at top.
    box->ScrollIntoView(TRect{0, top, 1, top + box->ClipPanel->Height()});
  }

  std::vector<TFileItemData*> entries;
  TListBoxItemHelper* helper = nullptr;
};

TEST_F(FileListRows, OnlyTheRowsInViewAreRealizedAsTheBoxScrolls) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 1000);
  const int32_t row = Row(box, 0)->Height();
  ASSERT_GT(row, 0);
  ASSERT_EQ(box->Content->Height(), 1000 * row);
  // Rounded up, since a row cut by the lower edge is still in view: a viewport of 100 with rows of
  // 18 gives (100 + 17) / 18 = 6, rows 0 to 5.
  const int32_t shown = (box->ClipPanel->Height() + row - 1) / row;
  EXPECT_EQ(Realized(box), "0-" + std::to_string(shown - 1)) << "row 0 is realized like any other";
  EXPECT_EQ(Row(box, shown)->NameCaption, nullptr);
  EXPECT_TRUE(Row(box, 0)->IsInView());
  EXPECT_FALSE(Row(box, shown)->IsInView());

  // Far down: the rows there get captions, those between stay bare.
  ScrollTo(box, 500 * row + row / 2);
  int32_t first = 0, last = 0;
  ASSERT_TRUE(helper->VisibleRange(first, last));
  EXPECT_EQ(std::to_string(first) + "-" + std::to_string(last), Scanned(box));
  // The offset ends half way down row 500, which is still partly visible and so starts the range.
  EXPECT_EQ(first, 500);
  for (int32_t i = first; i <= last; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(Row(box, i)->Realized);
    ASSERT_NE(Row(box, i)->NameCaption, nullptr);
    EXPECT_EQ(WideToUTF8(Row(box, i)->NameCaption->Text), "file " + std::to_string(i));
  }
  EXPECT_FALSE(Row(box, shown)->Realized);
  EXPECT_FALSE(Row(box, first - 1)->Realized);
  EXPECT_FALSE(Row(box, last + 1)->Realized);
  int32_t captions = 0;
  for (int32_t i = 0; i < box->List->Count(); ++i) captions += Row(box, i)->NameCaption != nullptr;
  // Rows scrolled out of view keep their captions, so the first screenful counts along with the
  // second.
  EXPECT_EQ(captions, shown + (last - first + 1)) << "a screenful of captions per showing, no more";
}

TEST_F(FileListRows, TheVisibleRangeMatchesAScanOfEveryRow) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 37);
  const int32_t row = Row(box, 0)->Height();
  // The largest offset, at which the last row ends at the viewport's lower edge.
  const int32_t range = box->Content->Height() - box->ClipPanel->Height();
  ASSERT_GT(range, 0);
  // Each offset from the top, on and between row edges, to the very end.
  std::vector<int32_t> tops = {0, 1, row - 1, row, row + 1, 17 * row, 17 * row + 3, range - 1, range};
  for (int32_t top : tops) {
    SCOPED_TRACE(top);
    // At row - 1 one pixel of row 0 still shows, and at row it ends where the viewport begins, so
    // an error of one in the range shows up at these offsets.
    ScrollTo(box, top);
    int32_t first = 0, last = 0;
    ASSERT_TRUE(helper->VisibleRange(first, last));
    EXPECT_EQ(std::to_string(first) + "-" + std::to_string(last), Scanned(box));
    for (int32_t i = first; i <= last; ++i) EXPECT_TRUE(Row(box, i)->Realized) << i;
  }
}

TEST_F(FileListRows, EmptyAndShortBoxes) {
  struct Case {
    const char* Name;
    int32_t Rows;
    const char* WantRealized;
  };
  const Case cases[] = {
      {"an empty box realizes nothing", 0, ""},
      {"one row", 1, "0-0"},
      {"content shorter than the viewport: every row", 3, "0-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TStandaloneTree tree(400, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, c.Rows);
    helper->RealizeVisible();
    EXPECT_EQ(Realized(box), c.WantRealized);
    int32_t first = 0, last = 0;
    // False means that no row is in view, and both ends are then set to -1. A loop from first to
    // last that ignored the result would run once with index -1.
    EXPECT_EQ(helper->VisibleRange(first, last), c.Rows > 0);
    if (c.Rows == 0) {
      EXPECT_EQ(first, -1);
      EXPECT_EQ(last, -1);
    }
  }
}

TEST_F(FileListRows, RowsOfOtherClassesAreLeftAlone) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 300, 1);
  // Sits at index 1 between two file rows, so the pass over the visible rows must step across it
  // to reach row 2.
  TFrameListItem* plain = box->List->AddItem(u"plain");
  AddRow(box, MakeEntry(u"after", false, 1, {}));
  helper->RealizeVisible();
  EXPECT_EQ(plain->Caption()->Text, u"plain");
  EXPECT_TRUE(Row(box, 2)->Realized);
}

// Adds the header that gives the rows their three columns. Widths of 150, 80 and 120 make them
// start at 0, 150 and 230, which the positions expected below are built on.
class FileListDetails : public FileListRows {
 protected:
  // A box with a header of columns 150, 80 and 120 and rows bound to it.
  TFrameListBox* MakeDetails(TStandaloneTree& tree, const std::vector<TFileItemData*>& rows) {
    header = AllocFrameHeader(tree.Root->CreateChildFrame(), nullptr);
    for (int32_t w : {150, 80, 120}) header->AddColumn(w);
    TFrameListBox* box = MakeBox(tree, 400, 300, 0);
    box->List->BeginUpdate();
    // Bound while the update is still open; a row realized without a header would get a name
    // caption only.
    for (TFileItemData* entry : rows) AddRow(box, entry)->BindHeader(header);
    box->List->EndUpdate();
    helper->RealizeVisible();
    return box;
  }
  TFrameHeader* header = nullptr;
};

TEST_F(FileListDetails, SizeAndDateColumnsByKindOfEntry) {
  TLanguageHook saved = LanguageHook;
  // Must be in place before MakeDetails, since the texts are looked up as the rows are realized.
  // Other keys get their default, such as "Folder".
  LanguageHook = [](const std::u16string& section, const std::u16string& key, std::u16string& text,
                    const std::u16string& def) {
    text = section == u"FilePanel" && key == u"FileList_ItemUp" ? u"Parent" : def;
  };
  // 9 March 2024, 07:05:59. The row shows hours and minutes in two digits each and leaves out the
  // seconds.
  const TSystemTime when{2024, 3, 0, 9, 7, 5, 59, 0};
  std::u16string day;
  // How a date is written depends on the locale, so the expected text is built with
  // FormatLocalDate and not spelt out.
  FormatLocalDate(when, false, day);
  // The cases hold pointers into this string, so it must stay unchanged until the loop is done.
  const std::string date = WideToUTF8(day) + " 07:05";
  struct Case {
    const char* Name;
    TFileItemData* Entry;
    const char* WantName;
    const char* WantSize;
    const char* WantDate;  // nullptr: no date caption
  };
  TFileItemData* named = MakeEntry(u"IMG_0001.JPG", false, 3221225471, when);
  named->DisplayName = u"Holiday";
  const Case cases[] = {
      {"a file", MakeEntry(u"a.jpg", false, 2048, when), "a.jpg", "2 KB", date.c_str()},
      {"a display name goes first", named, "Holiday", "2 GB", date.c_str()},
      {"a folder", MakeEntry(u"trips", true, 0, when), "trips", "Folder", date.c_str()},
      {"the up entry: translated text, no date", MakeEntry(u"..", true, 0, {}), "..", "Parent", nullptr},
  };
  std::vector<TFileItemData*> rows;
  // Keeps the order of the cases, so row i can be checked against case i.
  for (const Case& c : cases) rows.push_back(c.Entry);
  TStandaloneTree tree(500, 400);
  TFrameListBox* box = MakeDetails(tree, rows);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.Name);
    TFrameFileListItem* row = Row(box, static_cast<int32_t>(i));
    ASSERT_TRUE(row->Realized);
    EXPECT_EQ(WideToUTF8(row->NameCaption->Text), c.WantName);
    ASSERT_NE(row->SizeCaption, nullptr);
    EXPECT_EQ(WideToUTF8(row->SizeCaption->Text), c.WantSize);
    if (c.WantDate) {
      ASSERT_NE(row->DateCaption, nullptr);
      EXPECT_EQ(WideToUTF8(row->DateCaption->Text), c.WantDate);
    } else {
      EXPECT_EQ(row->DateCaption, nullptr);
    }
  }
  LanguageHook = saved;
}

TEST_F(FileListDetails, CaptionsSitInTheHeaderColumns) {
  TStandaloneTree tree(500, 400);
  TFrameListBox* box = MakeDetails(tree, {MakeEntry(u"a.jpg", false, 10, {2024, 1, 0, 1, 0, 0, 0, 0})});
  TFrameFileListItem* row = Row(box, 0);
  TMargins m;
  row->GetMargins(m);
  // The icon and the gap of 5 next to it: an icon of 16 takes 21 pixels off the name caption's
  // width.
  const int32_t room = row->IconSize() + 5;
  EXPECT_EQ(row->NameCaption->BoundsRect().Left, m.Left);
  EXPECT_EQ(row->NameCaption->Width(), 150 - m.Left - room);
  EXPECT_EQ(row->SizeCaption->BoundsRect().Left, 150);
  EXPECT_EQ(row->SizeCaption->Width(), 80);
  EXPECT_EQ(row->DateCaption->BoundsRect().Left, 230);
  // The date column is cut short if the row's right margin begins before its 120 pixels are used
  // up.
  EXPECT_EQ(row->DateCaption->Width(), std::min(120, row->Width() - 230 - m.Right));
  // Centred in the room between the margins.
  const TRect name = row->NameCaption->BoundsRect();
  // The last two terms subtract the caption's height. A row of 24 with margins of 2 and a caption
  // of 16 gives 2 + (24 - 2 - 2 - 16) / 2 = 4.
  EXPECT_EQ(name.Top, m.Top + (row->Height() - m.Top - m.Bottom - name.Bottom + name.Top) / 2);

  // A wider first column moves the others once the row lays out again.
  header->SetColumnWidth(0, 200);
  // Called by hand here; under a TFrameFileListHelper the same header change moves the captions
  // without it.
  row->Layout();
  EXPECT_EQ(row->SizeCaption->BoundsRect().Left, 200);
  EXPECT_EQ(row->DateCaption->BoundsRect().Left, 280);
}

TEST_F(FileListDetails, SizeAndDateColumnsHitOnlyASelectedRow) {
  TStandaloneTree tree(500, 400);
  TFrameListBox* box = MakeDetails(tree, {MakeEntry(u"a.jpg", false, 10, {2024, 1, 0, 1, 0, 0, 0, 0})});
  TFrameFileListItem* row = Row(box, 0);
  const int32_t y = row->Height() / 2;
  struct Case {
    int32_t X;
    bool Selected;
    bool WantHit;
  };
  // On a plain row only the name column answers: 149 is its last pixel and 150 the first of the
  // size column. Once the row is selected, the other columns answer too.
  const Case cases[] = {
      {10, false, true}, {149, false, true}, {150, false, false}, {300, false, false},
      {10, true, true},  {150, true, true},  {300, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + (c.Selected ? " selected" : " plain"));
    // Writes the field directly, so the hit test is checked without a click or SetSelected.
    row->Selected = c.Selected;
    EXPECT_EQ(row->PtInControl(c.X, y) != 0, c.WantHit);
  }
  // The last case left the row selected, and the presses below need a plain one.
  row->Selected = false;

  // A press on the size column of a plain row does not reach it.
  TPoint at;
  row->ClientToScreen(200, y, at);
  test::Mouse(tree, kMouseDown, at.X, at.Y, kButtonLeft);
  test::Mouse(tree, kMouseUp, at.X, at.Y, kButtonLeft);
  EXPECT_FALSE(row->Selected);
  row->ClientToScreen(20, y, at);
  test::Mouse(tree, kMouseDown, at.X, at.Y, kButtonLeft);
  test::Mouse(tree, kMouseUp, at.X, at.Y, kButtonLeft);
  EXPECT_TRUE(row->Selected);
}

TEST_F(FileListDetails, BindingAHeaderRebuildsTheCaptionsOnTheNextShowing) {
  TStandaloneTree tree(500, 400);
  TFrameListBox* box = MakeBox(tree, 400, 300, 2);
  TFrameFileListItem* row = Row(box, 0);
  ASSERT_TRUE(row->Realized);
  EXPECT_EQ(row->SizeCaption, nullptr) << "list mode: the name only";
  header = AllocFrameHeader(tree.Root->CreateChildFrame(), nullptr);
  for (int32_t w : {150, 80, 120}) header->AddColumn(w);
  // Drops the captions the row has, since which ones it needs and how wide they are depend on the
  // header. Nothing is built again until RealizeVisible.
  row->BindHeader(header);
  EXPECT_FALSE(row->Realized);
  EXPECT_EQ(row->NameCaption, nullptr);
  EXPECT_EQ(row->FirstChild(), nullptr) << "the captions are gone";
  helper->RealizeVisible();
  ASSERT_TRUE(row->Realized);
  ASSERT_NE(row->SizeCaption, nullptr);
  EXPECT_EQ(WideToUTF8(row->SizeCaption->Text), "0 B");
}

// The name caption's children: "frameimage" and the spacer after it.
std::string ImageParts(TFrameFileListItem* row, TImage** shown = nullptr) {
  std::string parts;
  for (TFrameControl* c = row->NameCaption->FirstChild(); c; c = c->NextSibling()) {
    // The spacer is a control of another class, so the cast tells the two apart.
    if (auto* image = dynamic_cast<TFrameImage*>(c)) {
      parts += c->Name + "(" + std::to_string(c->Width()) + "x" + std::to_string(c->Height()) + ") ";
      if (shown) *shown = image->Image;
    } else {
      parts += "spacer(" + std::to_string(c->Width()) + ") ";
    }
  }
  return parts;
}

TEST_F(FileListRows, TheIconGoesIntoOneImagePartBeforeOrAfterRealizing) {
  struct Case {
    const char* Name;
    double Scale;
    bool Before, After;
    const char* WantParts;
  };
  const Case cases[] = {
      {"no icon: an empty part of the icon size", 1, false, false, "frameimage(16x16) spacer(5) "},
      {"no icon at 150%: sizes cut", 1.5, false, false, "frameimage(24x24) spacer(7) "},
      {"icon before", 1, true, false, "frameimage(16x16) spacer(5) "},
      {"icon after: the same part, no second spacer", 1, false, true, "frameimage(16x16) spacer(5) "},
      {"icon before and replaced after", 1, true, true, "frameimage(16x16) spacer(5) "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Set before the tree and row are made, so they are built at this scale: 16 * 1.5 = 24 for the
    // icon, and 5 * 1.5 = 7.5, cut to 7, for the spacer.
    Styles()->ScaleX = c.Scale;
    TStandaloneTree tree(400, 400);
    TFrameListBox* box = MakeBox(tree, 200, 300, 0);
    TFrameFileListItem* row = AddRow(box, MakeEntry(u"a.jpg", false, 1, {}));
    TImage* before = c.Before ? PlainIcon(16, 0xFF0000FFu) : nullptr;
    // The row keeps the picture in Icon, and the image part shows it once it is built.
    if (before) row->SetIcon(before);
    helper->RealizeVisible();
    ASSERT_TRUE(row->Realized);
    TImage* after = c.After ? PlainIcon(16, 0xFF00FF00u) : nullptr;
    // The image part exists by now and takes the new picture; the unchanged parts string shows
    // that nothing was added beside it.
    if (after) row->SetIcon(after);
    TImage* shown = nullptr;
    EXPECT_EQ(ImageParts(row, &shown), c.WantParts);
    // With neither icon set both sides are null: the part is there but empty.
    EXPECT_EQ(shown, after ? after : before);
    EXPECT_EQ(row->Icon, after ? after : before);
  }
  // The styles are shared beyond this test, so the scale goes back to 1.
  Styles()->ScaleX = 1;
}

TEST_F(FileListRows, CallbacksRunAfterTheRowsOwnMouseHandling) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 2);
  TFrameFileListItem* row = Row(box, 0);
  std::vector<std::string> seen;
  row->OnMouse = [&](TFrameFileListItem* r, TMouseData* mouse) {
    // Notes presses alone, so the moves and the release that come through the same callback add
    // nothing to seen.
    if (mouse->Kind == kMouseDown) seen.push_back(std::string("down, selected ") + (r->Selected ? "yes" : "no"));
  };
  row->OnMouseLeave = [&](TFrameFileListItem*) { seen.push_back("leave"); };
  TPoint at;
  row->ClientToScreen(20, row->Height() / 2, at);
  // Brings the pointer onto the row, so that the last move, to a point outside the 200 x 100 box,
  // has a row to leave.
  test::Mouse(tree, kMouseMove, at.X, at.Y);
  test::Mouse(tree, kMouseDown, at.X, at.Y, kButtonLeft);
  test::Mouse(tree, kMouseUp, at.X, at.Y, kButtonLeft);
  test::Mouse(tree, kMouseMove, 300, 300);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], "down, selected yes") << "the row selected itself first";
  EXPECT_EQ(seen[1], "leave");
}

TEST_F(FileListRows, FontReachesTheCaptionsAndSurvivesRebuilding) {
  TStandaloneTree tree(400, 400);
  TFrameListBox* box = MakeBox(tree, 200, 100, 1);
  TFrameFileListItem* row = Row(box, 0);
  TFontParams bold = row->Font;
  bold.Style = kFontBold;
  row->SetFont(bold);
  EXPECT_EQ(row->NameCaption->Font.Style, kFontBold);
  // Throws the captions away, so the one checked below is new and can only be bold through the
  // font the row itself keeps.
  row->ReleaseCaptions();
  helper->RealizeVisible();
  ASSERT_NE(row->NameCaption, nullptr);
  EXPECT_EQ(row->NameCaption->Font.Style, kFontBold);
}

}  // namespace
}  // namespace slm
