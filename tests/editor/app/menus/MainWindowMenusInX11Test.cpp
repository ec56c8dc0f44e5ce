// The menus of the main window made as the program makes it, in a real X11 window under openbox,
// driven by xdotool while the file list has the keys: the bar lies at the top of the client area
// above the window's panels; F10 opens File and the arrows and Enter choose in it; Alt+P opens
// Project without the letter reaching the list; Esc gives the keys back to the list; Ctrl+F5 sorts
// the list by extension; a click on a title opens its menu. The picture of the window with the
// File menu open goes to the build tree (editor_app/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/controls/vcl/vclControls.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuBarTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/filebrowser/filelist/FileListTestSupport.h"
#include "editor/filebrowser/filelist/kvFrameFileListHelper.h"
#include "editor/filebrowser/filepane/kvFileTreeHelper.h"
#include "editor/filebrowser/lists/MyListTheme.h"
#include "foundation/desktop/winFolderMonitor.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace p = platform;

class MainWindowMenusInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    ClearMenuCommandHooks();
    FreeWindow();
    FinalizeMyListTheme();
    SetFolderMonitorCreator(previousMonitor);
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
  TPoint TitleAt(int32_t item) { return test::TitleOnScreen(window->MenuBar(), item); }
  bool OpenIs(int32_t item) {
    const bool ok = test::MenuOpenIs(window->MenuBar(), item, [this](auto done) { return PumpUntil(done); });
    clock.Advance(100);  // the fade-in runs on the fixture's clock
    return ok;
  }
  static bool Keys(const std::vector<std::string>& keys) { return test::TypeKeys(keys); }

  TFolderMonitorCreator previousMonitor = nullptr;
  std::vector<std::string> ran;
};

TEST_F(MainWindowMenusInX11, TheBarAboveThePanelsTakesTheKeysFromTheFileListAndGivesThemBack) {
  if (test::RunInXSessions({"openbox"})) return;
  const std::string show = dir / "show";
  ASSERT_TRUE(test::MakeFixtureFolder(show));
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  InstallMyListTheme();
  previousMonitor = RegisterFolderMonitor();
  InstallMenuCommand("Open1Click", [this](TForm1*, const TMenuCommand& c) { ran.push_back(c.Item); });
  MakeWindow("FileListFolder=" + show + "\nTreeView_Width=200", TRect{20, 20, 1100, 800});
  TMainMenus* menus = window->Menus();
  ASSERT_NE(menus, nullptr);
  TMainMenuBar* bar = window->MenuBar();
  ASSERT_NE(bar, nullptr);
  test::CaptionMenusByName(menus);
  window->Show();
  p::SetActiveWindow(window->Handle());
  TFrameFileListHelper* list = window->FileTree()->FileList();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  ASSERT_TRUE(PumpUntil([&] { return list->ItemCount() >= 6; })) << "the file list never listed the folder";

  // The bar spans the client area's top, the window's panels below it.
  const TRect barRect = test::ScreenRectOf(bar);
  TPoint client;
  window->ClientOrigin(client);
  EXPECT_EQ(barRect.Top, client.Y);
  EXPECT_GT(barRect.Right - barRect.Left, 1000);
  TPoint top;
  p::ClientToScreen(window->PanelTop()->Handle(), top);
  EXPECT_GE(top.Y, barRect.Bottom) << "the top panel lies over the bar";

  // The file list has the keys.
  p::SetFocus(window->FileBox()->Handle());
  list->SetFocus();
  list->SetFocusedIndex(0);
  ASSERT_TRUE(PumpUntil([&] { return window->FileListFocused(); })) << "the file list never took the focus";
  const int32_t focusedBefore = list->FocusedIndex();

  // F10 opens File, Down to New, Down to Open, Enter: Open runs; the list had none of these keys.
  // The pointer stays off the menu (a row under it would take the highlight).
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{1000, 700}));
  ASSERT_TRUE(Keys({"F10"}));
  ASSERT_TRUE(OpenIs(0)) << "F10 did not open File";
  test::Picture shot;
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(window->Handle(), bounds));
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-window-file-menu.png"), shot);
  ASSERT_TRUE(Keys({"Down", "Down", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return !ran.empty(); })) << "Enter chose nothing";
  EXPECT_EQ(ran, std::vector<std::string>{"Open1"});
  ASSERT_TRUE(OpenIs(-1));
  ASSERT_TRUE(PumpUntil([&] { return window->FilePanelFocused(); })) << "the keys never came back to the file panel";
  EXPECT_EQ(list->FocusedIndex(), focusedBefore) << "the arrows moved in the list";

  // Alt+P opens Project; its letter never reaches the list's search, Alt's release keeps it open.
  ASSERT_TRUE(Keys({"alt+p"}));
  ASSERT_TRUE(OpenIs(2)) << "Alt+P did not open Project";
  ASSERT_TRUE(Keys({"Escape"}));
  ASSERT_TRUE(OpenIs(-1));
  ASSERT_TRUE(PumpUntil([&] { return window->FilePanelFocused(); }));
  EXPECT_EQ(list->FocusedIndex(), focusedBefore) << "the letter reached the list";

  // Ctrl+F5 sorts the list by extension.
  ASSERT_TRUE(Keys({"ctrl+F5"}));
  ASSERT_TRUE(PumpUntil([&] { return list->Entries().SortKey() == TFileSortKey::Ext; })) << "Ctrl+F5 did not sort";

  // A click on a title opens its menu; moving along the bar switches.
  ASSERT_TRUE(test::MovePointerTo(app, TitleAt(5)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(OpenIs(5)) << "a click did not open Settings";
  ASSERT_TRUE(test::MovePointerInSteps(app, TitleAt(5), TitleAt(4), 4));
  ASSERT_TRUE(OpenIs(4)) << "moving to Slide did not switch";
  ASSERT_TRUE(Keys({"Escape"}));
  ASSERT_TRUE(OpenIs(-1));
}

}  // namespace
}  // namespace slm
