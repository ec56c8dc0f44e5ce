/*
 * Runs the explorer tree without a list against real temporary folders: expanding, watching,
 * selecting, and following drives. A toggle only asks for a listing; a worker reads the folder,
 * and the result reaches the tree while the test pumps messages, so tests toggle, settle and then
 * look at the nodes. Folders that have subfolders but are not yet listed hold a placeholder child,
 * which the tests use to tell "not listed" from "empty". The drive tests swap in a drive manager
 * through a global getter and put the old one back after their tree is gone.
 */
#include "editor/filebrowser/explorer/ExplorerTree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "editor/controls/forms/kvMainWindowState.h"
#include "editor/controls/services/kxMultiTimer.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/desktop/winShellNotification.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

using test::RunOutput;
using test::TempDir;
using test::WriteBytes;

// The result is 0 when the first name goes first, 1 when they are equal and 2 when it goes after.
TEST(CompareNamesLogical, OrdersByClassThenRunsWithDigitsByValue) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool ignoreCase;
    int expected;
  };
  // Signs go before digits and digits before letters. Runs of digits compare by value, so 2 goes
  // before 10; at equal value the run with more leading zeros goes first. That decides at once:
  // "img007b" goes before "img7a" although b comes after a.
  const Case cases[] = {
      {u"a01", u"a1", true, 0},          {u"a1", u"a01", true, 2},
      {u"_x", u"1", true, 0},            {u"x", u"", true, 2},
      {u"", u"x", true, 0},              {u"", u"", true, 1},
      {u"Folder 2", u"Folder 10", true, 0}, {u"Folder 10", u"Folder 2", true, 2},
      {u"a", u"A", true, 1},             {u"B", u"a", true, 2},
      {u"B", u"a", false, 0},            {u"a", u"B", false, 2},
      {u"=x", u"0", true, 0},            {u"!", u"=", true, 0},
      {u"z", u"\u00e9", true, 0},        {u"x2y", u"x2", true, 2},
      {u"x9", u"x10", true, 0},          {u"img007b", u"img7a", true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareNamesLogical(c.a, c.b, c.ignoreCase), c.expected)
        << WideToUTF8(c.a) << " | " << WideToUTF8(c.b) << " ignoreCase " << c.ignoreCase;
}

// Makes one level only and fails on a folder that exists, so the name lists in the tests put each
// parent before its children.
void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path; }

// Gives the captions of the direct children in tree order. A single "<placeholder>" means a folder
// known to have subfolders but not listed; an empty result means a node without children.
std::vector<std::string> Captions(TTreeItem* node) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < node->ChildCount(); ++i) {
    TNodeData* n = TExplorerTree::ChildNode(node, i);
    out.push_back(n && n->Placeholder ? "<placeholder>" : WideToUTF8(node->GetChild(i)->Text));
  }
  return out;
}

class ExplorerTreeTest : public test::ApplicationFixture {
 protected:
  // Worker tasks must be finished before the application they report to is torn down.
  void TearDown() override {
    EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
    test::ApplicationFixture::TearDown();
  }
  // Pumps the application's messages until the tree has neither a listing running nor one waiting.
  // It gives false after the time limit, so callers assert on it before they look at nodes.
  bool Settle(TExplorerTree& tree) { return test::PumpUntil(app, [&] { return !tree.Busy(); }, test::kHangMs); }
};

TEST_F(ExplorerTreeTest, ExpandingListsAThousandSubfoldersInLogicalOrder) {
  TempDir dir;
  for (int i = 1; i <= 1000; ++i) MakeDir(dir / ("Folder " + std::to_string(i)));
  // This is the one subfolder with a folder inside, so it alone should get an expander.
  MakeDir(dir / "Folder 7/inner");
  WriteBytes(dir / "Folder 0.txt", "not a folder");
  TExplorerTree tree;
  TNodeData* root = tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"Temp", nullptr);
  EXPECT_EQ(WideToUTF8(root->Text), "Temp (" + dir.Path() + ")");
  ASSERT_EQ(Captions(root), std::vector<std::string>{"<placeholder>"}) << "an expander before the first listing";
  EXPECT_EQ(root->ExpandState, kTreeCollapsed);

  tree.ToggleNode(root);
  // The state changes only once the children are there, so the node is never shown expanded over
  // its placeholder.
  EXPECT_EQ(root->ExpandState, kTreeCollapsed) << "the expansion waits for the listing";
  ASSERT_TRUE(Settle(tree));
  EXPECT_EQ(root->ExpandState, kTreeExpanded);
  const std::vector<std::string> shown = Captions(root);
  ASSERT_EQ(shown.size(), 1000u);
  // The reference order: GNU ls sorting versions, with the file left out.
  std::vector<std::string> expected;
  std::istringstream lines(RunOutput({"ls", "-1v", dir.Path()}));
  for (std::string line; std::getline(lines, line);)
    if (line != "Folder 0.txt") expected.push_back(line);
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(shown[1], "Folder 2");
  EXPECT_EQ(shown[9], "Folder 10");
  // Indexes start at 0, so "Folder 7" is child 6 and "Folder 6", which has nothing inside, is
  // child 5.
  TNodeData* seven = TExplorerTree::ChildNode(root, 6);
  EXPECT_EQ(WideToUTF8(seven->Path), dir.Path() + "/Folder 7/");
  EXPECT_EQ(Captions(seven), std::vector<std::string>{"<placeholder>"}) << "only folders with subfolders expand";
  EXPECT_EQ(TExplorerTree::ChildNode(root, 5)->ChildCount(), 0);
}

// The worker lists without the tree: a Mac tree freed while it lists a large folder is never
// reached (under the sanitizers a use after free would end the test).
TEST_F(ExplorerTreeTest, ATreeFreedWhileItListsIsNeverReached) {
  TempDir dir;
  // Odd numbers get the ".app" ending, so the Mac filter leaves 200 of the 400 folders.
  for (int i = 1; i <= 400; ++i) MakeDir(dir / ("Show " + std::to_string(i) + (i % 2 ? ".app" : "")));
  auto tree = std::make_unique<TExplorerTreeMac>();
  TNodeData* root = tree->AddDriveRoot(UTF8ToWide(dir.Path()), u"Temp", nullptr);
  tree->ToggleNode(root);
  // The test proves something only if the worker is still busy when the tree goes.
  ASSERT_TRUE(tree->Listing());
  tree.reset();
  EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
  // The listing needs just a path and a filter. The temporary tree that supplies the filter lives
  // until the end of this statement.
  EXPECT_EQ(TExplorerTree::ListSubfolders(UTF8ToWide(dir.Path()), TExplorerTreeMac().FolderFilter()).size(), 200u);
}

// Nodes made while a listing is applied are no expansion by the user: the tree changes once.
TEST_F(ExplorerTreeTest, ApplyingAListingChangesTheTreeOnce) {
  TempDir dir;
  // "a" and "b" have subfolders, so applying the root's listing also makes placeholders below
  // them, and those must not count as changes.
  for (const char* name : {"a", "a/1", "b", "b/1", "c"}) MakeDir(dir / name);
  TExplorerTree tree;
  int changes = 0;
  tree.OnChanged = [&](TExplorerTree*) { ++changes; };
  TNodeData* root = tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"", nullptr);
  EXPECT_EQ(changes, 0) << "a new root is no change of the user";
  tree.ToggleNode(root);
  ASSERT_TRUE(Settle(tree));
  // The one change is the root's own expansion.
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"a", "b", "c"}));
  for (int32_t i = 0; i < 2; ++i)
    EXPECT_EQ(Captions(TExplorerTree::ChildNode(root, i)), std::vector<std::string>{"<placeholder>"}) << i;
}

// Once the main window closes no listing starts: an expansion is refused, a change of a watched
// folder is not listed, a listing that ends changes nothing and the next one waiting stays put.
TEST_F(ExplorerTreeTest, NoListingStartsWhileTheMainWindowCloses) {
  TempDir dir;
  for (const char* name : {"a", "a/1", "b", "b/1"}) MakeDir(dir / name);
  TExplorerTree tree;
  int changes = 0;
  tree.OnChanged = [&](TExplorerTree*) { ++changes; };
  TNodeData* root = tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"", nullptr);
  // The closing flag is global, so it is cleared by a destructor: a failed assertion leaves the
  // test early, and the flag would otherwise stop listings in the tests that follow.
  struct Closing {
    Closing() { SetMainWindowClosing(true); }
    ~Closing() { SetMainWindowClosing(false); }
  };
  {
    Closing closing;
    // Both ways into an expansion are tried, the tree's toggle and the item's own state change.
    tree.ToggleNode(root);
    root->SetExpandState(kTreeExpanded);
    EXPECT_FALSE(tree.Busy()) << "an expansion started a listing";
    EXPECT_EQ(root->ExpandState, kTreeCollapsed);
  }
  tree.ToggleNode(root);
  ASSERT_TRUE(Settle(tree));
  ASSERT_EQ(Captions(root), (std::vector<std::string>{"a", "b"}));
  TNodeData* a = TExplorerTree::ChildNode(root, 0);
  TNodeData* b = TExplorerTree::ChildNode(root, 1);
  // Expanding the root has counted already, so the count starts afresh for what happens during
  // closing.
  changes = 0;
  // The listing of "a" starts and that of "b" waits behind it. Closing begins only after that, so
  // one is caught while running and the other in the queue.
  tree.ToggleNode(a);
  tree.ToggleNode(b);
  // Declared after the tree and so destroyed before it, which clears the flag while the tree still
  // exists.
  Closing closing;
  tree.RefreshNode(root);
  // Waits for the running listing only, since the one for "b" is meant to stay in the queue. The
  // extra round of messages gives a listing started by mistake the chance to show up.
  ASSERT_TRUE(test::PumpUntil(app, [&] { return !tree.Listing(); }, test::kHangMs));
  app->ProcessMessages();
  EXPECT_FALSE(tree.Listing()) << "the waiting listing started";
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(Captions(a), std::vector<std::string>{"<placeholder>"});
  EXPECT_EQ(Captions(b), std::vector<std::string>{"<placeholder>"});
  EXPECT_EQ(a->ExpandState, kTreeCollapsed);
}

TEST_F(ExplorerTreeTest, TheMacVariantHidesApplicationBundles) {
  TempDir dir;
  // "Show.APP" tests the ending without regard to case, "Show.apps" a name that merely begins like
  // a bundle's, and "Only bundles" a folder with nothing left inside once bundles are hidden.
  for (const char* name : {"Show.APP", "show.app", "Show.apps", "Plain", "Only bundles", "Only bundles/X.app"})
    MakeDir(dir / name);
  struct Variant {
    const char* name;
    std::unique_ptr<TExplorerTree> tree;
    std::vector<std::string> expected;
  };
  // Names that differ only in case still need a fixed order: "Show.APP" goes before "show.app".
  Variant variants[] = {
      {"plain", std::make_unique<TExplorerTree>(),
       {"Only bundles", "Plain", "Show.APP", "show.app", "Show.apps"}},
      {"mac", std::make_unique<TExplorerTreeMac>(), {"Only bundles", "Plain", "Show.apps"}},
  };
  for (Variant& v : variants) {
    TNodeData* root = v.tree->AddDriveRoot(UTF8ToWide(dir.Path()), u"", nullptr);
    v.tree->ToggleNode(root);
    ASSERT_TRUE(Settle(*v.tree)) << v.name;
    EXPECT_EQ(Captions(root), v.expected) << v.name;
    // "Only bundles" sorts first in both variants, so child 0 is the same folder each time. The
    // plain tree counts X.app as a subfolder and shows an expander, the Mac tree does not.
    const bool bundlesExpand = TExplorerTree::ChildNode(root, 0)->ChildCount() > 0;
    EXPECT_EQ(bundlesExpand, std::string(v.name) == "plain") << v.name << ": a bundle counts for the expander";
  }
}

TEST_F(ExplorerTreeTest, CollapsingDropsTheChildrenAndAnExpansionListsAgain) {
  TempDir dir;
  MakeDir(dir / "one");
  TExplorerTree tree;
  TNodeData* root = tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"", nullptr);
  tree.ToggleNode(root);
  ASSERT_TRUE(Settle(tree));
  ASSERT_EQ(Captions(root), std::vector<std::string>{"one"});
  tree.ToggleNode(root);
  EXPECT_EQ(root->ExpandState, kTreeCollapsed);
  // The placeholder comes back so that the folder keeps its expander while its children are gone.
  EXPECT_EQ(Captions(root), std::vector<std::string>{"<placeholder>"});
  // Made while the folder is collapsed, so it can appear only if the next expansion reads the disk
  // again and does not reuse the old children.
  MakeDir(dir / "two");
  // Through the tree item itself, as its expander or keys do.
  root->SetExpandState(kTreeExpanded);
  EXPECT_EQ(root->ExpandState, kTreeCollapsed) << "refused until listed";
  ASSERT_TRUE(Settle(tree));
  EXPECT_EQ(Captions(root), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(root->ExpandState, kTreeExpanded);
}

TEST_F(ExplorerTreeTest, AWatchedFolderAppendsNewSubfoldersAndDropsDeletedOnes) {
  TempDir dir;
  MakeDir(dir / "b");
  MakeDir(dir / "c");
  TExplorerTree tree;
  TNodeData* root = tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"", nullptr);
  tree.ToggleNode(root);
  ASSERT_TRUE(Settle(tree));
  ASSERT_NE(root->Watcher, nullptr) << "an expanded folder is watched";
  MakeDir(dir / "a");
  ASSERT_EQ(::rmdir((dir / "c").c_str()), 0);
  // "a" would sort before "b" in a fresh listing. Here it stands last, because a change appends
  // and leaves the rows already shown where they are.
  const std::vector<std::string> expected = {"b", "a"};
  // The two changes may arrive in separate reports, so the wait is for the final state and not
  // just for an idle tree.
  EXPECT_TRUE(test::PumpUntil(app, [&] { return !tree.Busy() && Captions(root) == expected; }, test::kHangMs))
      << "new folders go last, gone ones go";
}

TEST_F(ExplorerTreeTest, SelectingAMissingFolderSelectsItsNearestExistingAncestor) {
  TempDir dir;
  MakeDir(dir / "x");
  MakeDir(dir / "x/y");
  TExplorerTree tree;
  std::vector<std::string> changes;
  tree.OnPathChange = [&](TExplorerTree*, const std::u16string& path) { changes.push_back(WideToUTF8(path)); };
  TNodeData* root = tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"", nullptr);
  // Two levels are missing, so the walk has to stop at "x/y" and not merely drop the last part of
  // the path.
  tree.SelectPath(UTF8ToWide(dir / "x/y/gone/deeper"));
  ASSERT_TRUE(Settle(tree));
  ASSERT_NE(tree.Selected(), nullptr);
  EXPECT_EQ(WideToUTF8(tree.Selected()->Path), dir.Path() + "/x/y/");
  // One report for the final folder: the folders passed on the way down are not reported as
  // selected.
  EXPECT_EQ(changes, std::vector<std::string>{dir.Path() + "/x/y/"});
  EXPECT_EQ(root->ExpandState, kTreeExpanded) << "the way down is expanded";
  // A text no path can equal shows that the call really writes its result.
  std::u16string path = u"unchanged";
  tree.GetSelectedPath(path);
  EXPECT_EQ(WideToUTF8(path), dir.Path() + "/x/y/");
  // Once shown, a path is selected at once without a task.
  tree.SelectPath(UTF8ToWide(dir / "x"));
  EXPECT_FALSE(tree.Busy());
  EXPECT_EQ(WideToUTF8(tree.Selected()->Path), dir.Path() + "/x/");
  // The two lookups differ in case and in the closing slash, yet must find the same node.
  EXPECT_EQ(tree.FindNode(UTF8ToWide(dir / "X/Y"), false), tree.FindNode(UTF8ToWide(dir / "x/y/"), true))
      << "paths compare without case";
}

// The selected folder goes with a folder above it: the one that stays takes the selection, and
// no freed node is remembered.
TEST_F(ExplorerTreeTest, ASelectionInsideARemovedFolderPassesToTheFolderThatStays) {
  struct Case {
    const char* Name;
    // Removes x (with x/y/z, the selection) from the tree; true once done.
    std::function<bool(TExplorerTree& tree, TempDir& dir)> Remove;
    const char* Selected;  // below the folder of the test
  };
  const Case cases[] = {
      {"collapsing x", [](TExplorerTree& tree, TempDir& dir) {
         // Collapsing frees the nodes below "x" at once, so there is nothing to wait for. "x"
         // itself stays and takes the selection.
         tree.ToggleNode(tree.FindNode(UTF8ToWide(dir / "x"), false));
         return true;
       }, "/x/"},
      {"x renamed on the disk", [this](TExplorerTree& tree, TempDir& dir) {
         // To the tree a rename is one folder gone and another one new. The selection therefore
         // does not follow to "w" but passes to the root, the nearest folder that stays.
         std::filesystem::rename(dir / "x", dir / "w");
         return test::PumpUntil(
             app, [&] { return !tree.Busy() && tree.FindNode(UTF8ToWide(dir / "w"), true); }, test::kHangMs);
       }, "/"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    MakeDir(dir / "x");
    MakeDir(dir / "x/y");
    MakeDir(dir / "x/y/z");
    TExplorerTree tree;
    std::vector<std::string> changes;
    tree.OnPathChange = [&](TExplorerTree*, const std::u16string& path) { changes.push_back(WideToUTF8(path)); };
    tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"", nullptr);
    tree.SelectPath(UTF8ToWide(dir / "x/y/z"));
    ASSERT_TRUE(Settle(tree)) << c.Name;
    ASSERT_NE(tree.Selected(), nullptr) << c.Name;
    ASSERT_EQ(WideToUTF8(tree.Selected()->Path), dir.Path() + "/x/y/z/") << c.Name;
    // Drops the report made by the first selection, so what remains comes from the removal alone.
    changes.clear();
    ASSERT_TRUE(c.Remove(tree, dir)) << c.Name << ": never removed";
    ASSERT_NE(tree.Selected(), nullptr) << c.Name;
    EXPECT_EQ(WideToUTF8(tree.Selected()->Path), dir.Path() + c.Selected) << c.Name;
    // A watched folder inside may tell first, handing the selection one level up on its own.
    ASSERT_FALSE(changes.empty()) << c.Name;
    // Only the last report is fixed, since the number of steps on the way up depends on which
    // watcher is heard first.
    EXPECT_EQ(changes.back(), dir.Path() + c.Selected) << c.Name;
    std::u16string path;
    tree.GetSelectedPath(path);
    EXPECT_EQ(WideToUTF8(path), dir.Path() + c.Selected) << c.Name;
  }
}

// A drive manager listing the folders the test names.
class TFakeDrives : public TDriveManager {
 public:
  // Builds a new list from Roots at each call, so a test plugs and unplugs drives by changing
  // Roots between two calls.
  TDrives* GetDrives() override {
    auto* list = New<TWinDrives>();
    for (const std::string& root : Roots) list->Add(New<TDrive>(UTF8ToWide(root), u"", DRIVE_REMOVABLE));
    return list;
  }
  std::vector<std::string> Roots;

 protected:
  ~TFakeDrives() override = default;
};

TFakeDrives* gFakeDrives = nullptr;
// The reference added here belongs to the caller; the test keeps its own and gives it up at the
// end.
TDriveManager* FakeDrivesGetter() {
  gFakeDrives->AddRef();
  return gFakeDrives;
}

TEST_F(ExplorerTreeTest, DriveRootsFollowDeviceChangesBeforeTheFirstExtensionRoot) {
  TempDir dir;
  for (const char* name : {"disk", "stick", "card", "Documents"}) MakeDir(dir / name);
  test::ScopedEnv home("HOME", dir.Path());
  test::ScopedEnv config("XDG_CONFIG_HOME", dir / "conf");
  gFakeDrives = New<TFakeDrives>();
  gFakeDrives->Roots = {dir / "disk", dir / "stick"};
  const TDriveManagerGetter previous = SetDriveManagerGetter(&FakeDrivesGetter);
  {
    TExplorerTree tree;
    tree.FillRoots();
    // Cuts the temporary folder off each root's path to keep the expected lists short. A path
    // outside it stays whole, so an unexpected root can be recognised in a failure.
    auto roots = [&] {
      std::vector<std::string> paths;
      for (int32_t i = 0; i < tree.RootCount(); ++i) {
        const std::string p = WideToUTF8(tree.RootNode(i)->Path);
        paths.push_back(p.rfind(dir.Path(), 0) == 0 ? p.substr(dir.Path().size()) : p);
      }
      return paths;
    };
    ASSERT_EQ(roots(), (std::vector<std::string>{"/disk/", "/stick/", "/Documents/"}))
        << "drives first, then the special folders that exist";
    EXPECT_TRUE(tree.RootNode(2)->Extension != nullptr);
    // The stick is selected because it is the drive about to go.
    tree.Select(tree.RootNode(1));

    // The stick goes, a card comes: one refresh a second after the notifier's last report.
    gFakeDrives->Roots = {dir / "disk", dir / "card"};
    tree.WatchDrives();
    // Fired directly at the notifier's listeners, in place of a real device change; WatchDrives
    // must have come first for the tree to hear it.
    DriveChangeNotifier()->Events()->Fire(TDriveChangeShellNotifier::kDriveChanged, nullptr);
    EXPECT_TRUE(tree.DriveRefreshPending());
    EXPECT_EQ(roots().size(), 3u) << "nothing changes at once";
    ASSERT_TRUE(test::PumpUntil(app, [&] { return !tree.DriveRefreshPending(); }, test::kHangMs));
    // The card takes its place behind the disk that stayed and before Documents, so drive roots
    // are not simply added at the end.
    EXPECT_EQ(roots(), (std::vector<std::string>{"/disk/", "/card/", "/Documents/"}));
    EXPECT_EQ(tree.Selected(), nullptr) << "the selection went with its drive";
  }
  SetDriveManagerGetter(previous);
  FreeAndNil(gFakeDrives);
  // The timer and the shell notifier are shared by the whole process. They are let go only after
  // the tree that used them is destroyed, so later tests start without them.
  kxmultitimer::FreeMultiTimer();
  FinalizeShellNotification();
}

TEST_F(ExplorerTreeTest, SelectingAFolderInsideDocumentsWalksDownFromTheDocumentsRoot) {
  TempDir dir;
  for (const char* name : {"Documents", "Documents/a", "Documents/a/b", "Documents/a/b/c"}) MakeDir(dir / name);
  test::ScopedEnv home("HOME", dir.Path());
  test::ScopedEnv config("XDG_CONFIG_HOME", dir / "conf");
  gFakeDrives = New<TFakeDrives>();
  // With "/" as a drive, both roots contain the wanted folder, and the tree has to choose between
  // them.
  gFakeDrives->Roots = {"/"};
  const TDriveManagerGetter previous = SetDriveManagerGetter(&FakeDrivesGetter);
  {
    TExplorerTree tree;
    tree.FillRoots();
    ASSERT_EQ(tree.RootCount(), 2);
    TNodeData* documents = tree.RootNode(1);
    ASSERT_TRUE(documents->Extension != nullptr);
    EXPECT_EQ(WideToUTF8(documents->Text), "Documents");
    tree.SelectPath(UTF8ToWide(dir / "Documents/a/b"));
    ASSERT_TRUE(Settle(tree));
    TNodeData* b = tree.Selected();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(WideToUTF8(b->Path), dir.Path() + "/Documents/a/b/");
    ASSERT_NE(b->Parent, nullptr);
    // The way runs from Documents through "a" to "b", so the parent of b's parent is the root the
    // walk began at.
    EXPECT_EQ(b->Parent->Parent, documents) << "under the documents root, not the drive's";
    // "b" has "c" inside, hence the placeholder; selecting a folder does not list it.
    EXPECT_EQ(Captions(b), std::vector<std::string>{"<placeholder>"}) << "the folder itself is only checked";
    EXPECT_EQ(tree.RootNode(0)->ExpandState, kTreeCollapsed) << "the drive root stays as it was";
  }
  SetDriveManagerGetter(previous);
  FreeAndNil(gFakeDrives);
}

}  // namespace
}  // namespace slm
