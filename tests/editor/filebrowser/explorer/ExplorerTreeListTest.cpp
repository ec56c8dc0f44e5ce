/*
 * Checks the rows an explorer tree puts into a frame list: which ones appear, their captions,
 * their height and the indent of the expanders. No window is needed, as the list lives in a
 * standalone frame tree and the folders in a temporary directory. The frame tree is declared
 * before the explorer tree in each test, so the explorer tree is destroyed first, while its list
 * still exists.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/filebrowser/explorer/ExplorerTree.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/ListTestSupport.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {
namespace {

// With an empty drive list, FillRoots has only the special folders to show, whatever is mounted on
// the machine running the test.
class TNoDrives : public TDriveManager {
 public:
  TDrives* GetDrives() override { return New<TWinDrives>(); }

 protected:
  ~TNoDrives() override = default;
};

TNoDrives* gNoDrives = nullptr;
// Each call adds a reference for the caller, so the test's own one stays valid until the test
// gives it up.
TDriveManager* NoDrivesGetter() {
  gNoDrives->AddRef();
  return gNoDrives;
}

class ExplorerTreeList : public test::TreesTest {};

// The list shows each root under its caption: the special folders by their display names.
TEST_F(ExplorerTreeList, RootsShowTheirCaptionsInTheList) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "Documents").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "Documents/inner").c_str(), 0700), 0);
  // Special folders are looked up below the temporary home, where Documents is the only one that
  // exists. The configuration path names a folder never made, so the user's own settings have no
  // say.
  test::ScopedEnv home("HOME", dir.Path());
  test::ScopedEnv config("XDG_CONFIG_HOME", dir / "conf");
  gNoDrives = New<TNoDrives>();
  const TDriveManagerGetter previous = SetDriveManagerGetter(&NoDrivesGetter);
  {
    test::TStandaloneTree frames(320, 420);
    TFrameList* list = CreateFrameList(frames.Root->Frame(), "explorer");
    list->SetSize(300, 400);
    TExplorerTree tree;
    tree.BindList(list);
    tree.FillRoots();
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(WideToUTF8(list->GetItem(0)->Caption()->Text), "Documents");
    EXPECT_NE(tree.RootNode(0)->Expander(), nullptr) << "a root shows an expander";
  }
  // The former getter returns before the manager goes, so no later call can reach a freed one.
  SetDriveManagerGetter(previous);
  FreeAndNil(gNoDrives);
}

// The tree's rows are of the tree's own height, whatever the font, and a level indents by its own
// step: the expander of a first-level folder is one step wider than a root's.
TEST_F(ExplorerTreeList, RowsHaveTheTreesHeightAndIndent) {
  test::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "a").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((dir / "a/b").c_str(), 0700), 0);
  {
    test::TStandaloneTree frames(320, 420);
    TFrameList* list = CreateFrameList(frames.Root->Frame(), "explorer");
    list->SetSize(300, 400);
    TExplorerTree tree;
    tree.BindList(list);
    TNodeData* root = tree.AddDriveRoot(UTF8ToWide(dir.Path()), u"Work", nullptr);
    tree.ToggleNode(root);
    ASSERT_TRUE(test::PumpUntil(app, [&] { return root->ExpandState == kTreeExpanded && !tree.Busy(); }, test::kHangMs));
    // The root and "a" make two rows. "a/b" gives "a" its expander but no row, since "a" is still
    // collapsed.
    ASSERT_EQ(list->Count(), 2);
    for (int32_t i = 0; i < list->Count(); ++i) EXPECT_EQ(list->GetItem(i)->Height(), ScaleForDpi(20)) << "row " << i;
    TNodeData* a = TExplorerTree::ChildNode(root, 0);
    ASSERT_NE(a->Expander(), nullptr);
    EXPECT_EQ(a->Expander()->Width() - root->Expander()->Width(), 10);
  }
  EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
}

}  // namespace
}  // namespace slm
