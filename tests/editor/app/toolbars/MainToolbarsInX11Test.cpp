// The main window's tool bars in a real X11 window under openbox, clicked by xdotool: the open
// button's face runs the open command and its arrow asks for the recent projects; a press on the
// publish button and its click open the video pop-up beside it. A screenshot goes to the build tree
// (editor_app/) for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/hosts/VirtDrawBox.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/toolbars/vclToolbarHelper.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

const std::string kShippedToolbarData = std::string(SLM_SOURCE_DIR) + "/data";

class MainToolbarsInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    FreeWindow();
    ClearMenuCommandHooks();
    PublishPopupSizeHook = nullptr;
    PublishPopupHook = nullptr;
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
  // The centre of a tool item on the screen, or a point that far from its right edge.
  bool ItemPoint(const char* item, TPoint& at, int32_t fromRight = -1) {
    TRect rect;
    if (!window->ToolItemRectHook || !window->ToolItemRectHook(item, rect)) return false;
    at = TPoint{fromRight < 0 ? (rect.Left + rect.Right) / 2 : rect.Right - fromRight, (rect.Top + rect.Bottom) / 2};
    return true;
  }
  bool ClickAt(const TPoint& at) { return test::MovePointerTo(app, at) && test::Xdo({"click", "1"}); }
};

TEST_F(MainToolbarsInX11, ClicksOnTheBarsRunTheItemsCommands) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  fs::copy_file(kShippedToolbarData + "/toolbar-default.ini", programFolder + "/toolbar-default.ini");
  fs::copy_file(kShippedToolbarData + "/toolbarconf.ini", programFolder + "/toolbarconf.ini");
  test::ResetProgramIn(programFolder);
  fs::remove(UserFile("Toolbar.ini"));
  std::vector<std::string> ran;
  InstallMenuCommand("Open1Click", [&ran](TForm1*, const TMenuCommand& c) { ran.push_back(c.Handler); });
  MakeWindow("", TRect{20, 20, 1240, 860});
  window->Show();
  p::SetActiveWindow(window->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  std::vector<uint32_t> posted;
  p::AddWindowHook(window->Handle(), [&posted](HWND, p::UINT message, p::WPARAM, p::LPARAM, p::LRESULT&) {
    if (message == 1283) posted.push_back(message);
    return false;
  });

  test::Picture shot;
  TRect bounds;
  ASSERT_TRUE(p::GetWindowRect(window->Handle(), bounds));
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-toolbars.png"), shot);

  // The open button: its face opens, its arrow asks for the recent projects.
  TPoint at;
  ASSERT_TRUE(ItemPoint("openproject", at, 20));
  ASSERT_TRUE(ClickAt(at));
  ASSERT_TRUE(PumpUntil([&] { return !ran.empty(); })) << "the face's click never ran the open command";
  EXPECT_EQ(ran, std::vector<std::string>{"Open1Click"});
  EXPECT_TRUE(posted.empty());
  ASSERT_TRUE(ItemPoint("openproject", at, 4));
  ASSERT_TRUE(ClickAt(at));
  ASSERT_TRUE(PumpUntil([&] { return !posted.empty(); })) << "the arrow never asked for the recent projects";
  EXPECT_EQ(ran.size(), 1u);

  // The publish button: a real press and click open the video pop-up beside it.
  window->GetProject()->GetSlides()->AddSlide();
  ProjectEvents()->FireFrom(window->GetProject(), kProjectModified, nullptr);
  PublishPopupSizeHook = [](TForm1*, TPoint& size) {
    size = TPoint{200, 150};
    return true;
  };
  TRect anchor;
  int32_t opened = 0;
  PublishPopupHook = [&](TForm1*, const TRect& rect, bool, bool) {
    ++opened;
    anchor = rect;
  };
  ASSERT_TRUE(ItemPoint("publish", at));
  ASSERT_TRUE(ClickAt(at));
  ASSERT_TRUE(PumpUntil([&] { return opened == 1; })) << "the publish click never opened the pop-up";
  EXPECT_TRUE(anchor.Left <= at.X && at.X < anchor.Right && anchor.Top <= at.Y && at.Y < anchor.Bottom)
      << "the pop-up stands beside the button";
  EXPECT_FALSE(window->PublishClickMark()) << "opening the pop-up used the press up";

  // A right press beside the items opens the tool-bar menu; Escape closes it and the window
  // goes on (its timers end with it).
  auto openMenu = [this]() -> TMenuPopup* {
    TMenuPopup* popup = nullptr;
    for (TFrameControl* owner : {static_cast<TFrameControl*>(window->SlidePanel()->RootControl()),
                                 static_cast<TFrameControl*>(window->FileBox()->RootControl()),
                                 static_cast<TFrameControl*>(window->MenuBar())})
      if (!popup) popup = OpenMenuPopupOver(owner);
    return popup;
  };
  ASSERT_TRUE(ItemPoint("openproject", at));
  at.X += 400;
  ASSERT_TRUE(test::MovePointerTo(app, at) && test::Xdo({"click", "3"}));
  TMenuPopup* menu = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (menu = openMenu()) != nullptr; })) << "the right press opened no menu";
  EXPECT_EQ(menu->Menu(), window->Menus()->Menu("PopupMenuToolbar"));
  TRect screen{0, 0, 1280, 900};
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(screen)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-toolbars-menu.png"), shot);
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return openMenu() == nullptr; })) << "Escape left the menu open";

  // A left click beside the menu closes it too, wherever it lands: on the bar it was opened from,
  // on the preview or on the file panel; a click that closes the menu goes no further, not even
  // to a button under it.
  const TPoint pressedAt = at;
  TPoint newButton;
  ASSERT_TRUE(ItemPoint("newproject", newButton));
  InstallMenuCommand("New1Click", [&ran](TForm1*, const TMenuCommand& c) { ran.push_back(c.Handler); });
  struct Beside {
    const char* Row;
    TPoint At;
  };
  TRect preview, files;
  ASSERT_TRUE(p::GetWindowRect(window->PreviewBox()->Handle(), preview));
  ASSERT_TRUE(p::GetWindowRect(window->FileBox()->Handle(), files));
  const Beside besides[] = {
      {"the tool bar", TPoint{pressedAt.X - 300, pressedAt.Y}},
      {"the preview", TPoint{(preview.Left + preview.Right) / 2, (preview.Top + preview.Bottom) / 2}},
      {"the file panel", TPoint{(files.Left + files.Right) / 2, files.Bottom - 20}},
      {"the New button", newButton},
  };
  for (const Beside& b : besides) {
    ASSERT_TRUE(test::MovePointerTo(app, pressedAt) && test::Xdo({"click", "3"})) << b.Row;
    ASSERT_TRUE(PumpUntil([&] { return openMenu() != nullptr; })) << b.Row << ": the right press opened no menu";
    ASSERT_TRUE(test::MovePointerTo(app, b.At) && test::Xdo({"click", "1"})) << b.Row;
    EXPECT_TRUE(PumpUntil([&] { return openMenu() == nullptr; })) << "a click on " << b.Row << " left the menu open";
  }
  EXPECT_EQ(ran, std::vector<std::string>{"Open1Click"}) << "the click that closed the menu ran nothing";

  // The open button's arrow shows the recent projects below it, the button pressed while they are
  // open.
  GetSlmProgram()->RecentProjects = {u"/shows/Holiday.slm", u"/shows/Garden.slm"};
  window->BuildRecentProjectsMenu();
  auto* open = dynamic_cast<TFrameSpeedButton*>(window->ToolbarStore()->FindItem(u"openproject"));
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(ItemPoint("openproject", at, 4));
  ASSERT_TRUE(ClickAt(at));
  TMenuPopup* recent = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (recent = openMenu()) != nullptr; })) << "the arrow opened no recent projects";
  EXPECT_EQ(recent->Menu(), window->RecentPopup());
  EXPECT_TRUE(open->Down) << "the button shows pressed while its pop-up is open";
  // The pointer on its way into the menu leaves the button sunken.
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{at.X, at.Y + 40}));
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(screen)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main-toolbars-recent.png"), shot);
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return openMenu() == nullptr; })) << "Escape left the recent projects open";
  EXPECT_FALSE(open->Down) << "the button comes up as its pop-up closes";
  FreeDeferredControls();
}

}  // namespace
}  // namespace slm
