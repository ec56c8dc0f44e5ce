// The explorer tree in a host box, a child window of a real X11 form, driven by xdotool: a click
// on a folder's expander lists and expands it, the Right key on a focused folder does the same,
// a right click selects a folder and asks for its menu, and without a handler of its own opens the
// folder's file commands. The screenshot is kept in the build tree (explorer/).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "editor/controls/menus/ShellMenuTestSupport.h"
#include "editor/filebrowser/explorer/ExplorerTree.h"
#include "editor/filebrowser/lists/ListsInX11TestSupport.h"
#include "editor/controls/services/ThreadExecuter.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace p = platform;

class ExplorerTreeInX11Window : public test::ListsInX11Window {
 protected:
  void TearDown() override {
    tree.reset();  // its items go before the list
    EXPECT_EQ(FinalizeThreadExecuter(test::kHangMs), 0u);
    test::ListsInX11Window::TearDown();
  }
  // The captions of the items the list shows, space separated.
  std::string Shown() const {
    std::string s;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TFrameListItem* item = list->GetItem(i);
      if (!item->IsVisible()) continue;
      s += (s.empty() ? "" : "|") + WideToUTF8(item->Caption()->Text);
    }
    return s;
  }

  // The session, the form with the tree's list, and the folder as the one root.
  void StartTree(TNodeData*& root) {
    ASSERT_TRUE(session.Start("800x600"));
    ASSERT_TRUE(session.StartWindows());
    InstallThemedControls();
    InstallMyListTheme();
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill explorer tree");
    form->SetBounds(TRect{80, 80, 420, 420});
    box = New<TVirtDrawBox>();
    box->CreateHandle(form->Handle());
    box->SetBounds(TRect{10, 10, 310, 310});
    list = CreateFrameList(box->RootControl()->Frame(), "explorer");
    list->SetBounds(TRect{0, 0, 300, 300});
    tree = std::make_unique<TExplorerTree>();
    tree->BindList(list);
    root = tree->AddDriveRoot(UTF8ToWide(dir.Path()), u"Work", nullptr);
    form->Show();
    p::SetActiveWindow(form->Handle());
    ASSERT_TRUE(test::PumpXUntil(app, [&] { return session.Host()->Presents() > 0; })) << "the form never showed";
    EXPECT_EQ(Shown(), "Work (" + dir.Path() + ")");
  }

  test::TempDir dir;
  std::unique_ptr<TExplorerTree> tree;
  TFrameList* list = nullptr;
};

TEST_F(ExplorerTreeInX11Window, ClickAndRightKeyExpandFoldersAndARightClickAsksForTheMenu) {
  if (test::RunInXSessions({"openbox"})) return;
  for (const char* name : {"Folder 10", "Folder 2", "Folder 2/inner", "Folder 10/x", "Folder 10/y"})
    ASSERT_EQ(::mkdir((dir / name).c_str(), 0700), 0) << name;
  TNodeData* root = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartTree(root));
  std::vector<std::string> selected;
  tree->OnPathChange = [&](TExplorerTree*, const std::u16string& path) { selected.push_back(WideToUTF8(path)); };

  // A click on the root's expander.
  TFrameTreeIcon* icon = root->Expander();
  ASSERT_NE(icon, nullptr) << "a folder with subfolders shows an expander";
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(icon, icon->Width() / 2, icon->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return root->ExpandState == kTreeExpanded && !tree->Busy(); }))
      << "the click never expanded the folder";
  EXPECT_EQ(Shown(), "Work (" + dir.Path() + ")|Folder 2|Folder 10");

  // The keyboard: a click on 'Folder 10' focuses it, Right expands it.
  TNodeData* ten = TExplorerTree::ChildNode(root, 1);
  ASSERT_NE(ten, nullptr);
  ASSERT_NE(ten->ListItem, nullptr);
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(ten->ListItem, ten->ListItem->Width() - 20, ten->ListItem->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return list->FocusedItem() == ten->ListItem; })) << "no focus";
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected.back(), dir.Path() + "/Folder 10/") << "the click selected the folder";
  EXPECT_EQ(tree->Selected(), ten);
  ASSERT_TRUE(test::Xdo({"key", "Right"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return ten->ExpandState == kTreeExpanded && !tree->Busy(); }))
      << "Right never expanded the folder";
  EXPECT_EQ(Shown(), "Work (" + dir.Path() + ")|Folder 2|Folder 10|x|y");

  TPoint origin;
  box->RootControl()->ClientToScreen(0, 0, origin);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return session.Host()->Presents() > 1; }));
  const test::Picture shot = test::ScreenPicture(TRect{origin.X, origin.Y, origin.X + 300, origin.Y + 160});
  ASSERT_FALSE(shot.Pixels.empty());
  test::WritePng(test::ActualPicturePath("explorer", "explorer-tree.png"), shot);

  // A right click on 'Folder 2' selects it and asks for its menu.
  std::vector<std::string> menus;
  tree->OnContextMenu = [&](TExplorerTree*, const std::u16string& path) { menus.push_back(WideToUTF8(path)); };
  TNodeData* two = TExplorerTree::ChildNode(root, 0);
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(two->ListItem, two->ListItem->Width() - 20, two->ListItem->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "3"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !menus.empty(); })) << "no menu asked for";
  EXPECT_EQ(menus, std::vector<std::string>{dir.Path() + "/Folder 2/"});
  EXPECT_EQ(tree->Selected(), two);
  EXPECT_EQ(selected.back(), dir.Path() + "/Folder 2/");
}

// Without a handler of its own the tree opens the folder's file commands at the pointer: the keys
// choose Copy Path, which copies the folder itself; the status line followed the rows.
TEST_F(ExplorerTreeInX11Window, ARightClickOpensTheFolderCommandsAndTheKeysChooseOne) {
  if (test::RunInXSessions({"openbox"})) return;
  test::TShellMenuWorld world;
  ASSERT_EQ(::mkdir((dir / "Photos").c_str(), 0700), 0);
  std::vector<std::string> hints;
  const TMenuHintHook previousHint = SetMenuHintHook([&](const std::u16string& hint) { hints.push_back(WideToUTF8(hint)); });
  TNodeData* root = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartTree(root));
  tree->ToggleNode(root);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return root->ExpandState == kTreeExpanded && !tree->Busy(); }));
  TNodeData* photos = TExplorerTree::ChildNode(root, 0);
  ASSERT_NE(photos, nullptr);
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return photos->ListItem && photos->ListItem->IsVisible(); }));

  const TPoint at = ScreenOf(photos->ListItem, 30, photos->ListItem->Height() / 2);
  ASSERT_TRUE(test::MovePointerTo(app, at));
  ASSERT_TRUE(test::Xdo({"click", "3"}));
  TMenuPopup* popup = nullptr;
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return (popup = OpenMenuPopupOver(list)) && popup->FrameForm()->IsVisible(); }))
      << "no menu";
  EXPECT_EQ(tree->Selected(), photos) << "the right click selects the folder first";
  ASSERT_TRUE(test::Xdo({"key", "--delay", "20", "Down", "Down", "Down"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return hints.size() >= 3; })) << "the rows gave no hints";
  const TRect shown = test::ScreenRectOf(popup->List());
  TPoint origin;
  box->RootControl()->ClientToScreen(0, 0, origin);
  test::Picture shot;
  const TRect area{origin.X, origin.Y, std::max(shown.Right, origin.X + 300) + 10, std::max(shown.Bottom, origin.Y + 100) + 10};
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("explorer", "explorer-tree-menu.png"), shot);
  ASSERT_TRUE(test::Xdo({"key", "Return"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return OpenMenuPopupOver(list) == nullptr && !hints.empty() && hints.back().empty(); }))
      << "the menu stayed open or its hint stayed";
  SetMenuHintHook(previousHint);
  EXPECT_EQ(test::ClipboardText(), UTF8ToWide(dir / "Photos"));
  EXPECT_EQ(hints, (std::vector<std::string>{"open|Opens the selected items with their programs.",
                                             "showfolder|Shows the folder that holds the selected items.",
                                             "copypath|Copies the paths of the selected items.", ""}));

  // Another control takes the focus: the selected folder stays marked, in grey.
  test::TTestPanel* other = test::AddPanel(box->RootControl(), TRect{0, 296, 300, 300}, 0xFFFFFFFF);
  other->SetFocus();
  const int32_t presents = session.Host()->Presents();
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !list->PaintsActive() && session.Host()->Presents() > presents; }));
  const TPoint inside = ScreenOf(photos->ListItem, photos->ListItem->Width() - 6, photos->ListItem->Height() / 2);
  TArgbColor seen = 0;
  EXPECT_TRUE(test::PumpXUntil(app, [&] { return (seen = ScreenPixel(inside)) == InactiveSelectionColor(); }))
      << std::hex << "the selected row shows 0x" << seen << ", not the grey 0x" << InactiveSelectionColor();
  const TRect rows = test::ScreenRectOf(list);
  test::WritePng(test::ActualPicturePath("explorer", "explorer-tree-unfocused.png"),
                 test::ScreenPicture(TRect{rows.Left, rows.Top, rows.Right, rows.Top + 60}));
}

}  // namespace
}  // namespace slm
