// The folder tree on real folders: paths shown before their listing, changes made in a shell,
// listings merged, roots ordered, and the settling of quick clicks on a fake clock.
#include "editor/filebrowser/foldertree/kvFrameFolderTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/filebrowser/background/BackgroundTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

using test::TempDir;
using test::TStandaloneTree;

// The tests feed a tree in two ways. Most pass AddRoot a request callback that records or ignores
// the call, then hand listings made by FolderListing to ListingArrived, so that nothing depends on
// the disk or on timing; the shell test lets the tree read a real folder and pumps until the
// result shows. Names reads the children of a node and RowNames the rows of the list box, and
// tests compare both because nodes and rows must change together. Timed behaviour runs on the
// fixture's clock, which moves only when a test advances it.
std::vector<std::string> Names(TTreeItem* node) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < node->ChildCount(); ++i) out.push_back(node->GetChild(i)->Name);
  return out;
}

class FolderTree : public test::ControlsTest {
 protected:
  // The base fixture comes first; the folder monitor is then registered for the test that changes
  // a watched folder from outside.
  void SetUp() override {
    test::ControlsTest::SetUp();
    RegisterFolderMonitor();
  }
  bool PumpUntil(const std::function<bool()>& done) { return test::PumpUntil(app, done, test::kHangMs); }
  // The row order of the list, as node names.
  static std::vector<std::string> RowNames(TFrameFolderTree& tree) {
    std::vector<std::string> out;
    TFrameList* list = tree.Box()->List;
    // Visibility is not asked, so rows in a collapsed branch count too. Rows of another type are
    // skipped. A root appears under its full path with a closing slash, a subfolder under its bare
    // name.
    for (int32_t i = 0; i < list->Count(); ++i)
      if (auto* row = dynamic_cast<TFrameFolderItem*>(list->GetItem(i))) out.push_back(row->Node->Name);
    return out;
  }
  test::TFakeIcons icons;  // the listers ask for folder icons
};

TEST_F(FolderTree, SelectedPathBelowAnUnlistedRootMakesTheNodesAtOnceAndFocusesTheDeepest) {
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  // A caller's request that never answers: the root stays unlisted.
  std::vector<std::string> requests;
  // The path is given without a closing slash, yet the root is called "/photos/" below. Requests
  // name folders relative to the root, so the root itself is the empty string and its subfolder
  // "2019/".
  tree.AddRoot("/photos", u"Photos", u"links",
               [&](TTreeItem*, const std::string& folder, bool) { requests.push_back(folder); });
  EXPECT_EQ(requests, std::vector<std::string>{""}) << "the root folder is listed at once";
  // The capital P still finds the root, because paths are matched without regard to case. The rest
  // of the path is split into 2019 and Summer, and both get nodes although no listing has
  // confirmed them.
  tree.SetSelectedPath("/Photos/2019/Summer/");
  TFolderTreeItem* root = tree.RootNode(0);
  ASSERT_EQ(Names(root), std::vector<std::string>{"2019"});
  EXPECT_EQ(Names(root->GetChild(0)), std::vector<std::string>{"Summer"});
  EXPECT_EQ(root->ExpandState, kTreeExpanded);
  EXPECT_EQ(tree.CurrentPath(), "/photos/2019/Summer/") << "the root keeps its own spelling";
  EXPECT_EQ(RowNames(tree), (std::vector<std::string>{"/photos/", "2019", "Summer"}));
  // Expanding on the way asked for the listings that bring the real state.
  EXPECT_NE(std::find(requests.begin(), requests.end(), "2019/"), requests.end());
  // The same path again changes nothing; a path under no root keeps the focus.
  tree.SetSelectedPath("/PHOTOS/2019/summer/");
  // Had the other spelling not been recognised, a second child would stand beside 2019.
  EXPECT_EQ(tree.RootNode(0)->ChildCount(), 1);
  tree.SetSelectedPath("/elsewhere/x/");
  EXPECT_EQ(tree.CurrentPath(), "/photos/2019/Summer/");
}

TEST_F(FolderTree, ARootAddedLaterThatBeginsThePendingPathExpandsAlongIt) {
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  auto none = [](TTreeItem*, const std::string&, bool) {};
  // With no root to hold it, the path is only remembered: the current path stays empty until a
  // fitting root arrives.
  tree.SetSelectedPath("/media/card/DCIM/");
  EXPECT_EQ(tree.CurrentPath(), "");
  // The new root covers the start of the remembered path; what is left, "DCIM/", becomes a node
  // below it and takes the focus.
  tree.AddRoot("/media/card/", u"Card", u"drives", none);
  EXPECT_EQ(tree.CurrentPath(), "/media/card/DCIM/");
  // The missing slash does not make it a different root. AddRoot returns false and adds nothing,
  // but the existing root does take over the new caption, as the last check shows.
  EXPECT_FALSE(tree.AddRoot("/media/card", u"Card 2", u"drives", none)) << "the same root twice";
  EXPECT_EQ(tree.RootCount(), 1);
  EXPECT_EQ(WideToUTF8(tree.RootNode(0)->Text), "Card 2");
}

TEST_F(FolderTree, RootsKeepGroupOrderWithDrivesByPathAndOthersByCaption) {
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  auto none = [](TTreeItem*, const std::string&, bool) {};
  // Within each group the roots are added in the reverse of the expected order, so simply
  // appending them would fail.
  tree.AddRoot("/mnt/d/", u"Zeta", u"drives", none);
  tree.AddRoot("/mnt/c/", u"Alpha", u"drives", none);
  tree.AddRoot("/home/u/Pictures/", u"Pictures", u"links", none);
  tree.AddRoot("/home/u/Desktop/", u"Desktop", u"links", none);
  std::vector<std::string> roots;
  for (int32_t i = 0; i < tree.RootCount(); ++i) roots.push_back(tree.RootName(i));
  EXPECT_EQ(roots, (std::vector<std::string>{"/mnt/c/", "/mnt/d/", "/home/u/Desktop/", "/home/u/Pictures/"}));
  EXPECT_EQ(RowNames(tree), roots);
  // An index past the end gives an empty name instead of failing.
  EXPECT_EQ(tree.RootName(9), "");
  EXPECT_TRUE(tree.RemoveRoot("/mnt/d/"));
  // Removing a root that is already gone reports false and leaves the count alone; the row of the
  // removed one has left the list as well.
  EXPECT_FALSE(tree.RemoveRoot("/mnt/d/"));
  EXPECT_EQ(tree.RootCount(), 3);
  EXPECT_EQ(tree.Box()->List->Count(), 3);
}

TEST_F(FolderTree, MkdirAndRmInAShellShowInTheExpandedTree) {
  TempDir dir;
  // The inner folder is there only to give b a subfolder, which makes b collapsed and expandable
  // while c is a leaf.
  std::filesystem::create_directories(dir / "b/inner");
  std::filesystem::create_directories(dir / "c");
  std::filesystem::create_directories(dir / ".hidden");
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  tree.AddRoot(dir.Path(), u"Temp", u"links");
  TFolderTreeItem* root = tree.RootNode(0);
  ASSERT_TRUE(PumpUntil([&] { return root->ChildCount() == 2; }));
  EXPECT_EQ(Names(root), (std::vector<std::string>{"b", "c"})) << "hidden names stay out";
  EXPECT_EQ(root->GetChild(0)->ExpandState, kTreeCollapsed) << "b has a subfolder";
  EXPECT_EQ(root->GetChild(1)->ExpandState, kTreeLeaf);
  // The row watches its folder once it is expanded; the changes below reach the tree through that
  // watch.
  root->SetExpandState(kTreeExpanded);
  ASSERT_TRUE(root->Row()->Watching());
  bool ran = false;
  // With sh -c the first argument after the script becomes $0, so the folder is passed without
  // being pasted into the script, and the quotes keep a path with spaces whole.
  test::RunOutput({"sh", "-c", "mkdir \"$0/a\" && rm -r \"$0/b\"", dir.Path()}, &ran);
  ASSERT_TRUE(ran);
  const std::vector<std::string> expected = {"a", "c"};
  // The two changes may be seen one at a time, with a, b and c together in between, so the loop
  // waits for the final names and not for the first change.
  EXPECT_TRUE(PumpUntil([&] { return Names(root) == expected; })) << "the monitor's event lists again";
  EXPECT_EQ(RowNames(tree), (std::vector<std::string>{dir.Path() + "/", "a", "c"})) << "b's rows went too";
}

// A listing as the lister posts it: folders named, "+" marks one with subfolders.
TRef<TThreadFileList> FolderListing(const std::string& root, const std::string& relative, std::vector<std::string> names) {
  TRef<TThreadFileList> list = MakeRef<TThreadFileList>(UTF8ToWide(root), UTF8ToWide(relative), u"");
  for (std::string name : names) {
    auto* entry = New<TFileInfoEx>();
    // For "b+" the flag is false and the plus is cut off, leaving b; for "a" it is true. The names
    // are taken by value because of that cut, and a name must not be empty, as its last character
    // is read.
    entry->NoSubfolders = name.back() != '+';
    if (!entry->NoSubfolders) name.pop_back();
    entry->Params.Name = UTF8ToWide(name);
    entry->Params.Folder = true;
    list->Add(entry);
  }
  return list;
}

TEST_F(FolderTree, ListingsMergeIntoTheNodesTheyAnswer) {
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  tree.AddRoot("/r/", u"R", u"links", [](TTreeItem*, const std::string&, bool) {});
  TFolderTreeItem* root = tree.RootNode(0);
  EXPECT_EQ(root->ExpandState, kTreeLeaf) << "a root waits for its first listing";
  // The listing puts b before a on purpose: the tree keeps the order it is given and does not sort
  // again.
  tree.ListingArrived(FolderListing("/r/", "", {"b+", "a", ".hidden+"}).Get());
  EXPECT_EQ(Names(root), (std::vector<std::string>{"b", "a"})) << "listing order; hidden names stay out";
  EXPECT_EQ(root->ExpandState, kTreeCollapsed);
  EXPECT_EQ(root->GetChild(0)->ExpandState, kTreeCollapsed);
  EXPECT_EQ(root->GetChild(1)->ExpandState, kTreeLeaf);

  // The nodes x and y are made from the path alone. Their rows go in directly after b and before
  // its sibling a, since the list follows the tree depth first.
  tree.SetSelectedPath("/r/b/x/y/");
  TTreeItem* b = root->GetChild(0);
  ASSERT_EQ(RowNames(tree), (std::vector<std::string>{"/r/", "b", "x", "y", "a"}));
  EXPECT_EQ(b->ExpandState, kTreeExpanded);
  // b turns out empty: x goes with its subtree and rows, and the focus leaves them.
  tree.ListingArrived(FolderListing("/r/", "b/", {}).Get());
  EXPECT_EQ(b->ChildCount(), 0);
  EXPECT_EQ(b->ExpandState, kTreeLeaf);
  EXPECT_EQ(RowNames(tree), (std::vector<std::string>{"/r/", "b", "a"}));

  // Answers for folders the tree does not show fall through.
  tree.ListingArrived(FolderListing("/r/", "gone/", {"z"}).Get());
  tree.ListingArrived(FolderListing("/other/", "", {"z"}).Get());
  EXPECT_EQ(RowNames(tree), (std::vector<std::string>{"/r/", "b", "a"}));

  // Reordered, renamed in display, one gone and one new; shown attributes let hidden names in.
  tree.ShownAttributes = 2;
  // Against the children b and a, this removes b, adds c and .hidden, and pairs "A" with the
  // existing a. The node keeps its old name and takes only the new display text and place.
  TRef<TThreadFileList> again = FolderListing("/r/", "", {"c", "A", ".hidden"});
  again->Entry(1)->SetDisplayName(u"Alpha");
  tree.ListingArrived(again.Get());
  EXPECT_EQ(Names(root), (std::vector<std::string>{"c", "a", ".hidden"})) << "names meet without regard to case";
  EXPECT_EQ(WideToUTF8(root->GetChild(1)->Text), "Alpha");
  EXPECT_EQ(RowNames(tree), (std::vector<std::string>{"/r/", "c", "a", ".hidden"}));
  EXPECT_EQ(tree.RootCount(), 1);
}

// Arrow glyphs that show their state in their size: collapsed 5 x 7, expanded 7 x 5, hot ones two
// pixels larger each way.
TImage* FakeArrow(bool expanded, bool hot, double) {
  // Widths come out as 5 collapsed, 7 expanded, and 7 and 9 when hot. A width of 7 can thus mean
  // two things, so the steps that use it check the node's expand state too.
  const int32_t grow = hot ? 2 : 0;
  auto* bitmap = New<TDirectBitmap>((expanded ? 7 : 5) + grow, (expanded ? 5 : 7) + grow, FormatA8R8G8B8);
  return ImageFromBitmap(bitmap, true, u"");
}

TEST_F(FolderTree, RowsDrawTheirOwnArrowWhichTurnsHotOnlyUnderThePointer) {
  const TExpandArrowImageHook saved = ExpandArrowImageHook;
  ExpandArrowImageHook = &FakeArrow;
  // The hook is global, so it has to be put back even when an ASSERT leaves the test early. Being
  // declared before the tree, this object is destroyed after it, and the tree never lives to see
  // the old hook return.
  struct Restore {
    TExpandArrowImageHook hook;
    ~Restore() { ExpandArrowImageHook = hook; }
  } restore{saved};
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  tree.Box()->SetSize(300, 200);
  tree.AddRoot("/r/", u"R", u"links", [](TTreeItem*, const std::string&, bool) {});
  TFolderTreeItem* root = tree.RootNode(0);
  EXPECT_EQ(root->Arrow, nullptr) << "an unlisted root has no arrow";
  tree.ListingArrived(FolderListing("/r/", "", {"b+", "a"}).Get());
  // Expanding the root swaps its glyph for the wider expanded one, while b stays collapsed and
  // gives the 5-pixel case.
  root->SetExpandState(kTreeExpanded);
  auto* b = static_cast<TFolderTreeItem*>(root->GetChild(0));
  auto* a = static_cast<TFolderTreeItem*>(root->GetChild(1));
  EXPECT_EQ(a->Arrow, nullptr) << "no subfolders, no arrow";
  ASSERT_NE(b->Arrow, nullptr);
  EXPECT_EQ(b->Arrow->Width(), 5) << "collapsed";
  ASSERT_NE(root->Arrow, nullptr);
  EXPECT_EQ(root->Arrow->Width(), 7) << "expanded";
  EXPECT_EQ(root->Expander(), nullptr) << "no expander control in the caption";

  // Geometry: indented 8 per level, as wide as the widest glyph, the caption 4 pixels after it.
  TFrameFolderItem* row = b->Row();
  const TRect arrow = row->ArrowRect();
  // A margin of 4 plus one level of 8 puts the arrow at 12. Its slot is 7 wide although b's own
  // glyph is 5, so it ends at 19 and the caption starts at 23, and toggling does not shift the
  // text.
  EXPECT_EQ(arrow.Left, 4 + 8);
  EXPECT_EQ(arrow.Right - arrow.Left, 7);
  TPoint caption;
  row->Caption()->GetPosition(caption);
  EXPECT_EQ(caption.X, arrow.Right + 4);
  EXPECT_EQ(root->Row()->ArrowRect().Left, 4);
  const int32_t midY = (arrow.Top + arrow.Bottom) / 2;
  // PtInControl answers 2 on the arrow and 1 elsewhere on the row. Position 15 lies in the slot
  // from 12 to 19; position 20 is in the gap before the caption and already counts as the row.
  EXPECT_EQ(row->PtInControl(arrow.Left + 3, midY), 2);
  EXPECT_EQ(row->PtInControl(arrow.Right + 1, midY), 1);

  // The pointer through the row's frame, as the window sends it.
  auto send = [&](uint8_t kind, int32_t button, int32_t x) {
    TRef<TMouseData> mouse = MakeRef<TMouseData>();
    mouse->Kind = kind;
    mouse->Button = button;
    mouse->LocalPt = TPoint{x, midY};
    row->Frame()->SendMouse(mouse.Get(), false);
  };
  struct Step {
    uint8_t Kind;
    int32_t Button;
    int32_t X;  // -1: the pointer leaves
    uint8_t Hover;
    uint8_t State;
    int32_t ArrowWidth;
  };
  // The steps build on each other, each starting from the state the last one left. Releasing the
  // button must not toggle back, and leaving the row clears the hover but keeps it expanded.
  const Step steps[] = {
      {kMouseMove, 0, arrow.Right + 20, 1, kTreeCollapsed, 5},
      {kMouseMove, 0, arrow.Left + 3, 2, kTreeCollapsed, 7},        // hot: the glyph with its glow
      {kMouseDown, kButtonLeft, arrow.Left + 3, 2, kTreeExpanded, 9},  // a press on the arrow toggles
      {kMouseUp, kButtonLeft, arrow.Left + 3, 2, kTreeExpanded, 9},
      {kMouseMove, 0, arrow.Right + 20, 1, kTreeExpanded, 7},
      {kMouseDown, kButtonLeft, arrow.Right + 20, 1, kTreeExpanded, 7},  // beside it: no toggle
      {0, 0, -1, 0, kTreeExpanded, 7},
  };
  int n = 0;
  for (const Step& s : steps) {
    // A leave has no position, so it goes out by its own call and the kind and button of that step
    // are not used.
    if (s.X < 0) row->Frame()->SendMouseLeave();
    else send(s.Kind, s.Button, s.X);
    EXPECT_EQ(b->Hover, s.Hover) << "step " << n;
    EXPECT_EQ(b->ExpandState, s.State) << "step " << n;
    ASSERT_NE(b->Arrow, nullptr) << "step " << n;
    EXPECT_EQ(b->Arrow->Width(), s.ArrowWidth) << "step " << n;
    ++n;
  }
}

TEST_F(FolderTree, RowsShowTheirCaptionsOnlyOnceInViewAndScrollThreeRowsALine) {
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  tree.Box()->SetSize(300, 200);
  tree.AddRoot("/r/", u"R", u"links", [](TTreeItem*, const std::string&, bool) {});
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("folder " + std::to_string(i));
  tree.ListingArrived(FolderListing("/r/", "", names).Get());
  tree.RootNode(0)->SetExpandState(kTreeExpanded);
  TFrameList* list = tree.Box()->List;
  // The root takes row 0, so folder n is on row n + 1 and 200 folders make 201 rows.
  ASSERT_EQ(list->Count(), 201);
  const int32_t row = tree.RowHeight();
  EXPECT_EQ(row, list->Theme->GetItemHeight(list->Frame()) + 2);
  EXPECT_EQ(tree.Box()->VertSteps.X, 3 * row);
  // A page step is the view height less a small overlap, so that some of the old view stays in
  // sight: for rows of 4 pixels or more, 200 - 10 = 190.
  EXPECT_EQ(tree.Box()->VertSteps.Y, 200 - std::min(10, 3 * row));
  auto applied = [&] {
    std::vector<int32_t> rows;
    for (int32_t i = 0; i < list->Count(); ++i) {
      auto* r = static_cast<TFrameFolderItem*>(list->GetItem(i));
      if (r->CaptionApplied) rows.push_back(i);
    }
    return rows;
  };
  const std::vector<int32_t> first = applied();
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.front(), 0);
  // With rows 20 pixels high the limit is 200 / 20 + 1 = 11, which leaves room for rows cut by the
  // edge but not for captions set far ahead.
  EXPECT_LE(first.back(), 200 / list->GetItem(1)->Height() + 1) << "only a screenful";
  EXPECT_EQ(WideToUTF8(list->GetItem(199)->Caption()->Text), "") << "out of view: no caption yet";
  // Scrolled to the end, the last rows show theirs.
  TPoint at;
  tree.Box()->Content->GetPosition(at);
  // The content moves up by its excess over the view, so its position is negative: at a height of
  // 4000 it would be 200 - 4000 = -3800.
  tree.Box()->Content->SetPosition(at.X, 200 - tree.Box()->Content->Height());
  EXPECT_EQ(WideToUTF8(list->GetItem(200)->Caption()->Text), "folder 199");
  tree.Box()->SetSize(300, 100);
  EXPECT_EQ(tree.Box()->VertSteps.Y, 100 - std::min(10, 3 * row)) << "steps follow the size";
}

TEST_F(FolderTree, AListingScrollsTheFocusedRowIntoViewWithTwoRowsAroundIt) {
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  tree.Box()->SetSize(300, 200);
  tree.AddRoot("/r/", u"R", u"links", [](TTreeItem*, const std::string&, bool) {});
  std::vector<std::string> names;
  for (int i = 0; i < 100; ++i) names.push_back("folder " + std::to_string(i));
  tree.ListingArrived(FolderListing("/r/", "", names).Get());
  tree.SetSelectedPath("/r/folder 50/");
  TFrameList* list = tree.Box()->List;
  TFrameListItem* focused = list->FocusedItem();
  ASSERT_NE(focused, nullptr);
  const int32_t rowHeight = focused->Height();
  // The user scrolls back to the top; the folder changes on disk and is listed again.
  tree.Box()->Content->SetPosition(0, 0);
  // The listing is the same as before, so no node changes, and still its arrival has to bring the
  // focused row back into view.
  tree.ListingArrived(FolderListing("/r/", "", names).Get());
  TRect row;
  focused->GetBoundsRect(row);
  const int32_t top = tree.Box()->VertOffset();
  // With rows of 20 pixels, folder 50 on row 51 spans 1020 to 1040. The view must then start at
  // 980 or above and end at 1080 or below, which a view of 200 can meet.
  EXPECT_LE(top, row.Top - 2 * rowHeight) << "two rows above the focused one show";
  EXPECT_GE(top + tree.Box()->ClipPanel->Height(), row.Bottom + 2 * rowHeight) << "and two below";
  // Near the end the context is cut at the content's edge.
  tree.SetSelectedPath("/r/folder 99/");
  tree.Box()->Content->SetPosition(0, 0);
  tree.ListingArrived(FolderListing("/r/", "", names).Get());
  // No two rows follow the last folder, so the view has to end exactly where the content does and
  // not scroll past it.
  EXPECT_EQ(tree.Box()->VertOffset() + tree.Box()->ClipPanel->Height(), tree.Box()->Content->Height());
}

TEST_F(FolderTree, TypedKeysSearchFolderNamesAndF3RepeatsOrMovesOn) {
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  tree.AddRoot("/mnt/c/", u"Drive C", u"drives", [](TTreeItem*, const std::string&, bool) {});
  // No listing ever answers, so the nodes stay in the order in which the paths were selected, and
  // the search runs through Cats, cars, Dogs. Selecting the root afterwards gives it a known
  // start.
  for (const char* path : {"/mnt/c/Cats/", "/mnt/c/cars/", "/mnt/c/Dogs/"}) tree.SetSelectedPath(path);
  tree.SetSelectedPath("/mnt/c/");
  ASSERT_EQ(RowNames(tree), (std::vector<std::string>{"/mnt/c/", "Cats", "cars", "Dogs"}));
  struct Step {
    uint32_t AdvanceMs;
    uint8_t Kind;
    uint16_t Key;
    uint8_t Modifiers;
    bool Handled;
    const char* Focused;
  };
  const uint16_t f3 = platform::VK_F1 + 2;
  // A character searches on from the row after the focus, so "ca" passes over Cats, which also
  // fits, and stops at cars. A gap of 100 ms keeps the typed text and one of 501 ms drops it. A
  // key can count as handled without finding anything, as the last step shows.
  const Step steps[] = {
      {0, kKeyRecordChar, u'c', 0, true, "/mnt/c/Cats/"},      // from the row after the focused one
      {100, kKeyRecordChar, u'A', 0, true, "/mnt/c/cars/"},    // "ca", case ignored
      {100, kKeyRecordDown, f3, 0, true, "/mnt/c/Cats/"},      // the same text again, from the top
      {600, kKeyRecordDown, f3, 0, true, "/mnt/c/cars/"},      // after a pause: the next folder row
      {501, kKeyRecordChar, u'd', 0, true, "/mnt/c/Dogs/"},    // the pause empties the text
      {1000, kKeyRecordChar, u'/', 0, true, "/mnt/c/"},        // a root by its path, not its caption
      {0, kKeyRecordChar, u'x', 2, false, "/mnt/c/"},          // a modifier: not the search's
      {0, kKeyRecordChar, 8, 0, false, "/mnt/c/"},             // control characters stay unhandled
      {1000, kKeyRecordChar, u' ', 0, true, "/mnt/c/"},        // a space extends the text, no match
  };
  int row = 0;
  for (const Step& s : steps) {
    // The clock moves before the key is sent, so the number in a step is the pause since the
    // previous key.
    clock.Advance(s.AdvanceMs);
    TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(s.Kind, s.Key, s.Modifiers);
    EXPECT_EQ(tree.HandleKey(key.Get()), s.Handled) << "step " << row;
    EXPECT_EQ(tree.CurrentPath(), s.Focused) << "step " << row;
    ++row;
  }
  tree.TypeAheadEnabled = false;
  TRef<test::TKeyRecord> key = MakeRef<test::TKeyRecord>(kKeyRecordChar, u'c', 0);
  // The same letter was handled in the first step, so only the switch can explain the refusal.
  EXPECT_FALSE(tree.HandleKey(key.Get()));
}

TEST_F(FolderTree, FolderIconsArriveFromTheLoaderAndGenericFoldersKeepTheDefaultPicture) {
  icons.MakeIcon = [](int32_t width, int32_t height) {
    auto* bitmap = New<TDirectBitmap>(width, height, FormatA8R8G8B8);
    return ImageFromBitmap(bitmap, true, u"");
  };
  TStandaloneTree frames(300, 400);
  TFrameFolderTree tree(frames.Frame);
  ASSERT_NE(tree.DefaultFolderPicture(), nullptr);
  tree.AddRoot("/r/", u"R", u"links", [](TTreeItem*, const std::string&, bool) {});
  TRef<TThreadFileList> listing = FolderListing("/r/", "", {"own", "plain"});
  listing->Entry(0)->IconLocation = u"folder:/r/own";
  listing->Entry(1)->IconLocation = u"folder:";  // the generic folder
  tree.ListingArrived(listing.Get());
  TFolderTreeItem* root = tree.RootNode(0);
  auto* own = static_cast<TFolderTreeItem*>(root->GetChild(0));
  auto* plain = static_cast<TFolderTreeItem*>(root->GetChild(1));
  // A node without an icon of its own shares the default picture object, so comparing pointers is
  // enough to tell whether a loaded one has replaced it.
  auto loaded = [&](TFolderTreeItem* node) { return node->Icon && node->Icon != tree.DefaultFolderPicture(); };
  EXPECT_EQ(own->Icon, tree.DefaultFolderPicture()) << "until its own arrives";
  ASSERT_TRUE(PumpUntil([&] { return loaded(own) && loaded(root); }));
  // This is checked only after the other icons have arrived; earlier it would hold for own as well
  // and prove nothing.
  EXPECT_EQ(plain->Icon, tree.DefaultFolderPicture());
  const int32_t size = tree.IconSize();
  EXPECT_EQ(own->Icon->Width(), size);
  const std::vector<std::u16string> loads = icons.Loads();
  // The expected text is built from the tree's own icon size; at 16 it would be ":16x16".
  const std::string size16 = ":" + std::to_string(size) + "x" + std::to_string(size);
  std::string all;
  for (const std::u16string& load : loads) all += WideToUTF8(load) + " ";
  // The @ closes the location, so a longer path that merely starts the same way would not match.
  EXPECT_NE(all.find("folder:/r/own@"), std::string::npos) << all;
  EXPECT_NE(all.find(size16), std::string::npos) << all;
  // A node removed meanwhile lets its icon fall through.
  TRef<TThreadFileList> again = FolderListing("/r/", "", {"late"});
  again->Entry(0)->IconLocation = u"folder:/r/late";
  tree.ListingArrived(again.Get());
  // Nothing is pumped between the two listings, so the node is removed before the loop gets a turn
  // to hand it an icon.
  tree.ListingArrived(FolderListing("/r/", "", {}).Get());
  EXPECT_EQ(root->ChildCount(), 0);
}

TEST_F(FolderTree, QuickClicksHandOnOnlyTheLastOnceTheySettle) {
  std::vector<int32_t> synced;
  TTreeListSync sync([&](int32_t source) { synced.push_back(source); });
  struct Step {
    uint32_t AdvanceMs;
    int32_t Click;  // 0: only a tick
    bool Pending;
  };
  // On the clock the clicks fall at 0, 30 and 79 ms, and each starts the wait afresh. The tick at
  // 129 is exactly 50 ms after the last one and still pending; the tick at 130 hands it on.
  const Step steps[] = {
      {0, 1, true}, {30, 2, true}, {49, 3, true},  // 30 and 49 ms apart: still settling
      {50, 0, true},                               // exactly 50 ms: not yet
      {1, 0, false},                               // past 50 ms: handed on
      {500, 0, false},
  };
  int row = 0;
  for (const Step& s : steps) {
    clock.Advance(s.AdvanceMs);
    // The click is recorded before the tick, so the tick sees it with no age and has to report it
    // as pending.
    if (s.Click) sync.Changed(s.Click);
    EXPECT_EQ(sync.Tick(), s.Pending) << "step " << row;
    ++row;
  }
  // A single entry shows that sources 1 and 2 were dropped and that the late tick at 630 ms did
  // not hand on 3 again.
  EXPECT_EQ(synced, std::vector<int32_t>{3});
}

}  // namespace
}  // namespace slm
