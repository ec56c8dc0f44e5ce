// The menus of the main window made as the program makes it, off screen: the opening rules read
// the window's own panels (the file list's selection and view, the slide panel's mode and full
// view), and the bar is the first panel at the top of the client area.
#include <gtest/gtest.h>

#include <string>

#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/vcl/vclControls.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

class MainWindowMenus : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void TearDown() override {
    ClearMenuCommandHooks();
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
};

TEST_F(MainWindowMenus, TheRulesReadTheWindowsFileListAndSlidePanel) {
  // The rotation's command is a later one's: a stand-in here, so the rules alone decide.
  InstallMenuCommand("Rotate1Click", [](TForm1*, const TMenuCommand&) {});
  MakeWindow();
  TMainMenus* menus = window->Menus();
  ASSERT_NE(menus, nullptr);
  TFrameFileListHelper* list = window->FileTree()->FileList();
  const std::string folder = dir / "media";
  test::ShowListing(list, UTF8ToWide(folder), {"beach.jpg", "Sunset.png", "clip.mp4"});
  ASSERT_EQ(list->ItemCount(), 4) << "with the parent entry";

  // A picture alone: it rotates, no conversion.
  list->SetFocusedIndex(1);
  ASSERT_EQ(list->SelectedCount(), 1);
  window->PrepareMenu("PopupMenu1");
  EXPECT_TRUE(menus->IsEnabled("Rotate1"));
  EXPECT_FALSE(menus->IsVisible("ConvertVideoClip1"));
  // Pictures and a video: no rotation, the conversion shows.
  list->SelectAll();
  window->PrepareMenu("PopupMenu1");
  window->PrepareMenu("Operationswithfilepanel1");
  EXPECT_FALSE(menus->IsEnabled("Rotate1"));
  EXPECT_FALSE(menus->IsEnabled("Rotatecounterclockwiselossless1"));
  EXPECT_TRUE(menus->IsVisible("ConvertVideoClip1"));

  // The list's table, the slide panel's timeline and full view.
  list->SetViewMode(kFileViewThumbnails);
  window->PrepareMenu("Options1");
  EXPECT_FALSE(menus->IsChecked("TableViewOfFilelist"));
  EXPECT_TRUE(menus->IsChecked("SlideList1"));
  list->SetViewMode(kFileViewDetails);
  window->SlidePanel()->SetMode(kPanelModeTimeline);
  window->SlidePanel()->SetFullView(true);
  window->PrepareMenu("Options1");
  window->PrepareMenu("PopupMenu2");
  EXPECT_TRUE(menus->IsChecked("TableViewOfFilelist"));
  EXPECT_TRUE(menus->IsChecked("TimelineView"));
  EXPECT_FALSE(menus->IsChecked("SlideList1"));
  EXPECT_TRUE(menus->IsChecked("FullscreenviewofSlidelist1"));
  EXPECT_TRUE(menus->IsVisible("AddPoint1"));
  EXPECT_FALSE(menus->IsVisible("Randomize1"));
  EXPECT_FALSE(menus->IsChecked("LockSlidePositions"));
  window->SlidePanel()->Timeline()->SlideTrack->SetLocked(true);
  window->PrepareMenu("PopupMenu2");
  EXPECT_TRUE(menus->IsChecked("LockSlidePositions")) << "the slide track's lock";
}

TEST_F(MainWindowMenus, TheBarIsTheFirstPanelAtTheTopOfTheClientArea) {
  MakeWindow();
  TMainMenuBar* bar = window->MenuBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_GT(bar->Height(), 10);
  TPanel* top = window->PanelTop();
  ASSERT_NE(top, nullptr);
  TPoint barOrigin, topOrigin, client;
  bar->ClientToScreen(0, 0, barOrigin);
  platform::ClientToScreen(top->Handle(), topOrigin);
  platform::ClientToScreen(window->ClientPanel()->Handle(), client);
  EXPECT_EQ(barOrigin.Y, client.Y);
  EXPECT_EQ(topOrigin.Y, barOrigin.Y + bar->Height()) << "the top panel follows right below the bar";
  EXPECT_EQ(bar->Width(), window->ClientPanel()->Width());
}

}  // namespace
}  // namespace slm
