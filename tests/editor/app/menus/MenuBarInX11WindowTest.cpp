// The main window's menu bar in a real X11 window under openbox, driven by xdotool as a user drives
// it: a click on a title opens its menu below it, moving along the bar and Left and Right switch
// menus, Esc closes, F10 and Alt with a title's letter open menus, a shortcut runs its command
// through the window's key preview, and Exit chosen with the mouse closes the window. The picture
// of the open File menu goes to the build tree (editor_app/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MainMenuBar.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/menus/MenuBarTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

constexpr TRect kBounds{100, 100, 700, 460};

// Closing hides it (the test frees it), counting the requests.
class TBarTestForm : public TForm1 {
 public:
  void CloseQuery(uint8_t& answer) override {
    ++CloseQueries;
    answer = 1;
  }
  int32_t CloseQueries = 0;

 protected:
  ~TBarTestForm() override = default;
};

class MenuBarInX11Window : public test::ControlsInXWindowTest {
 protected:
  void TearDown() override {
    ClearMenuCommandHooks();
    if (main) {
      main->DestroyMenus();
      main->Free();
      main = nullptr;
    }
    FreeDeferredControls();
    session.StopWindows();
    test::ControlsInXWindowTest::TearDown();
  }
  void StartForm() {
    ASSERT_TRUE(session.Start("1024x768"));
    ASSERT_TRUE(session.StartWindows());
    test::ResetProgram();
    InstallMenuCommand("Saveproject1Click", [this](TForm1*, const TMenuCommand& c) { ran.push_back(c.Item); });
    main = New<TBarTestForm>();
    main->SetBounds(kBounds);
    main->SetCaption(u"Slidemill menus");
    main->CreateMenus();
    bar = main->MenuBar();
    ASSERT_NE(bar, nullptr);
    test::CaptionMenusByName(main->Menus());
    root = main->RootControl();
    main->Show();
    platform::SetActiveWindow(main->Handle());
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0 && root->Focused(); }))
        << "the window never had the focus";
  }
  TPoint TitleAt(int32_t item) { return test::TitleOnScreen(bar, item); }
  // Waits until the item's menu is open and shown (or, for -1, none is).
  bool OpenIs(int32_t item) {
    const bool ok = test::MenuOpenIs(bar, item, [this](auto done) { return PumpUntil(done); });
    clock.Advance(100);  // the fade-in runs on the fixture's clock
    return ok;
  }
  static bool Keys(const std::vector<std::string>& keys) { return test::TypeKeys(keys); }

  TBarTestForm* main = nullptr;
  TMainMenuBar* bar = nullptr;
  TRootControl* root = nullptr;
  std::vector<std::string> ran;
};

TEST_F(MenuBarInX11Window, TheBarOpensSwitchesAndClosesMenusAndRunsTheirCommands) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(StartForm());
  constexpr int32_t kFile = 0, kProject = 2, kSlide = 4, kSettings = 5;

  // A click opens File below its title.
  ASSERT_TRUE(test::MovePointerTo(app, TitleAt(kFile)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(OpenIs(kFile)) << "File did not open";
  TMenuPopup* popup = OpenMenuPopupOver(root);
  const TRect title = test::ScreenRectOf(bar);
  const TRect list = test::ScreenRectOf(popup->List());
  EXPECT_NEAR(list.Left, ScreenOf(bar, bar->TitleRect(kFile).Left, 0).X, 3);
  EXPECT_GE(list.Top, title.Bottom - 1);
  // Hidden items have no row: New, Open, Save, Save As, Reopen, Exit and three dividers.
  EXPECT_EQ(popup->List()->Count(), 9);
  test::Picture shot;
  const TRect area{kBounds.Left - 10, kBounds.Top - 40, kBounds.Right + 10, kBounds.Bottom + 10};
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_app", "main_menu_file.png"), shot);

  // Moving along the bar switches menus; Right and Left step between them.
  ASSERT_TRUE(test::MovePointerInSteps(app, TitleAt(kFile), TitleAt(kSlide), 6));
  ASSERT_TRUE(OpenIs(kSlide)) << "moving to Slide did not switch";
  ASSERT_TRUE(Keys({"Right"}));
  ASSERT_TRUE(OpenIs(kSettings)) << "Right did not move to Settings";
  ASSERT_TRUE(Keys({"Left", "Left"}));
  ASSERT_TRUE(OpenIs(kProject)) << "Left twice did not come back to Project";
  ASSERT_TRUE(Keys({"Escape"}));
  ASSERT_TRUE(OpenIs(-1)) << "Esc left a menu open";

  // F10 opens the first menu, Alt and a title's letter that menu.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(root, 300, 300)));
  ASSERT_TRUE(Keys({"F10"}));
  ASSERT_TRUE(OpenIs(kFile)) << "F10 did not open File";
  ASSERT_TRUE(Keys({"Escape"}));
  ASSERT_TRUE(OpenIs(-1));
  ASSERT_TRUE(Keys({"alt+p"}));
  ASSERT_TRUE(OpenIs(kProject)) << "Alt+P did not open Project";
  ASSERT_TRUE(Keys({"Escape"}));
  ASSERT_TRUE(OpenIs(-1));

  // A shortcut runs its command through the window's key preview, once.
  ASSERT_TRUE(Keys({"ctrl+s"}));
  ASSERT_TRUE(PumpUntil([&] { return !ran.empty(); })) << "Ctrl+S ran nothing";
  ASSERT_TRUE(test::MovePointerTo(app, ScreenOf(root, 310, 300)));
  EXPECT_EQ(ran, std::vector<std::string>{"SaveProject1"});

  // Exit chosen with the mouse closes the window.
  ASSERT_TRUE(test::MovePointerTo(app, TitleAt(kFile)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(OpenIs(kFile));
  popup = OpenMenuPopupOver(root);
  TFrameListItem* exit = nullptr;
  for (int32_t row = 0; row < popup->List()->Count(); ++row)
    if (popup->ItemOfRow(row) >= 0 && popup->Menu()->Item(popup->ItemOfRow(row)).Key == "Exit1")
      exit = popup->List()->GetItem(row);
  ASSERT_NE(exit, nullptr);
  ASSERT_TRUE(test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(exit))));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !main->Visible(); })) << "Exit did not close the window";
  EXPECT_EQ(main->CloseQueries, 1);
}

}  // namespace
}  // namespace slm
