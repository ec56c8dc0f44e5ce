#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "editor/filebrowser/explorer/ExplorerTree.h"
#include "foundation/streams/kvDiskUtils.h"
#include "foundation/streams/winDiskUtils.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/ListTestSupport.h"
#include "toolkit/lists/kvFrameList.h"

namespace slm {
namespace {

class TNoDrives : public TDriveManager {
 public:
  TDrives* GetDrives() override { return New<TWinDrives>(); }

 protected:
  ~TNoDrives() override = default;
};

TNoDrives* gNoDrives = nullptr;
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
  SetDriveManagerGetter(previous);
  FreeAndNil(gNoDrives);
}

}  // namespace
}  // namespace slm
