// The folder tree in a host box of a real X11 form under openbox, driven by xdotool: a click on a
// root's expander shows its listed subfolders, a click on a folder focuses it and makes it the
// tree's folder, right clicks ask for the menu; the arrow under the pointer is drawn hot. The screenshot is kept in the build tree (foldertree/).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/filebrowser/background/BackgroundTestSupport.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/foldertree/kvFrameFolderTree.h"
#include "editor/filebrowser/lists/ListsInX11TestSupport.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "toolkit/controls/ThemedControlServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/lists/kvFrameListBox.h"

namespace slm {
namespace {

namespace p = platform;

// One scripted session checks the tree against real pointer input. The test builds the form, the
// box and the tree in that order, because each is created on the one before. It then moves the
// pointer with MovePointerTo, clicks with Xdo and waits in PumpXUntil for the state the input
// should cause. The input takes effect only while the loop is pumped, so a check made straight
// after a click would still see the old state.
class FolderTreeInX11Window : public test::ListsInX11Window {
 protected:
  // Members of the fixture are destroyed only after TearDown has run, so without the explicit
  // reset the tree would outlive whatever the base class takes down here.
  void TearDown() override {
    tree.reset();  // its rows go before the box
    test::ListsInX11Window::TearDown();
  }
  // The captions of the rows shown, "|" separated.
  std::string Shown() const {
    std::string s;
    TFrameList* list = tree->Box()->List;
    for (int32_t i = 0; i < list->Count(); ++i) {
      TFrameListItem* row = list->GetItem(i);
      // Rows under a collapsed folder can stay in the list without being visible, hence the test.
      // The separator goes in front of each caption but the first: "Work", then "Work|Folder 2".
      if (row->IsVisible()) s += (s.empty() ? "" : "|") + WideToUTF8(row->Caption()->Text);
    }
    return s;
  }

  test::TempDir dir;
  test::TFakeIcons icons;
  std::unique_ptr<TFrameFolderTree> tree;
};

TEST_F(FolderTreeInX11Window, ClickingTheExpanderShowsSubfoldersAndClickingAFolderSelectsIt) {
  if (test::RunInXSessions({"openbox"})) return;
  // A plain text sort would put "Folder 10" before "Folder 2", so these two names tell natural
  // order from it. The last name begins with a dot and must not show.
  for (const char* name : {"Folder 10", "Folder 2", "Folder 2/inner", ".cache"})
    std::filesystem::create_directories(dir / name);
  icons.MakeIcon = [](int32_t width, int32_t) { return test::PlainIcon(width, 0xFFE0A030); };
  ASSERT_TRUE(session.Start("800x600"));
  ASSERT_TRUE(session.StartWindows());
  InstallThemedControls();
  InstallMyListTheme();
  form = New<TVclForm>();
  form->SetCaption(u"Slidemill folder tree");
  form->SetBounds(TRect{80, 80, 420, 420});
  box = New<TVirtDrawBox>();
  box->CreateHandle(form->Handle());
  box->SetBounds(TRect{10, 10, 310, 310});
  tree = std::make_unique<TFrameFolderTree>(box->RootControl()->Frame());
  tree->Box()->SetBounds(TRect{0, 0, 300, 300});
  std::vector<std::string> changes;
  tree->OnChange = [&](TFrameFolderTree* sender) { changes.push_back(sender->CurrentPath()); };
  tree->AddRoot(dir.Path(), u"Work", u"links");
  TFolderTreeItem* root = tree->RootNode(0);
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return session.Host()->Presents() > 0; })) << "the form never showed";
  // Two children, not four: inner lies one level deeper and .cache is hidden. The arrow is awaited
  // as well, since the next step aims at its rectangle.
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return root->ChildCount() == 2 && root->Arrow; })) << "no listing";
  EXPECT_EQ(Shown(), "Work") << "subfolders wait under the collapsed root";

  const TRect arrow = root->Row()->ArrowRect();
  const TPoint onArrow{(arrow.Left + arrow.Right) / 2, (arrow.Top + arrow.Bottom) / 2};
  // The target is worked out from the row's own coordinates, so it holds wherever the window
  // manager has put the form.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(root->Row(), onArrow.X, onArrow.Y)));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return root->Hover == 2; })) << "the arrow never turned hot";
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return root->ExpandState == kTreeExpanded; })) << "the click never expanded";
  EXPECT_EQ(Shown(), "Work|Folder 2|Folder 10") << "natural order, hidden names left out";
  EXPECT_TRUE(root->Row()->Watching());

  TFolderTreeItem* ten = root->FindChildNoCase("Folder 10");
  ASSERT_NE(ten, nullptr);
  TFrameListItem* row = ten->ListItem;
  // Twenty pixels in from the right edge is well away from the arrow, so this click selects the
  // folder and does not toggle it.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(row, row->Width() - 20, row->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return tree->FocusedNode() == ten; })) << "the click never focused the row";
  EXPECT_EQ(tree->CurrentPath(), dir.Path() + "/Folder 10/");
  ASSERT_FALSE(changes.empty());
  // Only the last change is compared; the number of changes reported on the way is left open.
  EXPECT_EQ(changes.back(), dir.Path() + "/Folder 10/");
  EXPECT_EQ(tree->PendingPath(), dir.Path() + "/Folder 10/") << "the pending path follows the focus";

  // Right clicks: on a row it is focused first; below the rows the focus stays.
  std::vector<std::string> menus;
  tree->OnContextMenu = [&](TFrameFolderTree* sender, TMouseData* mouse) {
    EXPECT_EQ(mouse->Button, kButtonRight);
    // The path is taken inside the callback, which proves that the row already had the focus when
    // the menu was asked for, not merely afterwards.
    menus.push_back(sender->CurrentPath());
  };
  TFrameListItem* two = root->FindChildNoCase("Folder 2")->ListItem;
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(two, two->Width() - 20, two->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "3"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return menus.size() == 1; })) << "no menu asked for over the row";
  EXPECT_EQ(menus[0], dir.Path() + "/Folder 2/");
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(tree->Box(), 150, 250)));
  ASSERT_TRUE(test::Xdo({"click", "3"}));
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return menus.size() == 2; })) << "no menu asked for over the list";
  EXPECT_EQ(menus[1], dir.Path() + "/Folder 2/");
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(row, row->Width() - 20, row->Height() / 2)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  // Waiting for this later click also gives a surplus menu request from the earlier right clicks
  // time to arrive before the count is checked.
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return tree->FocusedNode() == ten; }));
  EXPECT_EQ(menus.size(), 2u) << "one menu per right click";

  TPoint origin;
  box->RootControl()->ClientToScreen(0, 0, origin);
  test::Picture shot;
  const TRect area{origin.X, origin.Y, origin.X + 300, origin.Y + 120};
  // The picture is assigned inside the condition, so a failed capture is tried again and the first
  // one with pixels stays in shot.
  ASSERT_TRUE(test::PumpXUntil(app, [&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("foldertree", "folder-tree.png"), shot);
}

}  // namespace
}  // namespace slm
