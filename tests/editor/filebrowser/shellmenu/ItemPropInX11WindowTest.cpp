// The file list's right-click menu in a real X11 window under openbox, driven by xdotool: a right
// click opens the host's menu with "Explorer" first; its first command (Open) chosen with the
// keyboard reaches the opener, Move to Trash and a host command chosen with the mouse run. The
// picture of the open menu goes to the build tree (editor_filebrowser/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/menus/ShellMenuTestSupport.h"
#include "editor/filebrowser/shellmenu/ItemProp.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/lists/kvFrameList.h"
#include "toolkit/popups/MenuTestSupport.h"
#include "toolkit/popups/kvMenuPopup.h"

namespace slm {
namespace {

constexpr int32_t kRename = 7;
constexpr int32_t kRefresh = 8;

class ItemMenuInX11Window : public test::HostFormInXWindowTest {
 protected:
  void TearDown() override {
    StopHostForm();
    world.reset();
    test::HostFormInXWindowTest::TearDown();
  }

  // A host form with a file pane whose right button opens the item menu of the current file.
  void StartPaneForm() {
    ASSERT_NO_FATAL_FAILURE(StartHostForm(u"Slidemill file menu", TRect{100, 100, 620, 460}));
    pane = test::AddPanel(root, TRect{10, 10, 400, 300}, 0xFFFFFFFF);
    host = MakeRef<TMenuDesc>(u"pane");
    host->AddCommand(u"Rename", kRename, true)->AddCommand(u"Refresh", kRefresh, true);
    recorder = test::RecordMenuChoices(host.Get(), hostChosen);
    pane->OnMouse = [this](TMouseData* mouse) {
      if (mouse->Kind != kMouseDown || mouse->Button != kButtonRight) return;
      bool flag = true;
      ShowShellItemMenu(host.Get(), current, pane, flag, 0, mouse->ScreenPt);
    };
    ASSERT_NO_FATAL_FAILURE(ShowHostForm(pane));
  }
  TMenuPopup* RightClickAt(const TPoint& at) {
    if (!test::MovePointerTo(app, at) || !test::Xdo({"click", "3"})) return nullptr;
    TMenuPopup* popup = nullptr;
    if (!PumpUntil([&] { return (popup = OpenMenuPopupOver(root)) != nullptr && popup->FrameForm()->IsVisible(); }))
      return nullptr;
    clock.Advance(100);  // the fade-in runs on the fixture's clock
    return popup;
  }
  // The row of the item with the caption; nil when none.
  static TFrameListItem* RowOf(TMenuPopup* popup, const std::u16string& caption) {
    TFrameList* rows = popup->List();
    for (int32_t row = 0; row < rows->Count(); ++row) {
      const int32_t item = popup->ItemOfRow(row);
      if (item >= 0 && popup->Menu()->Item(item).Caption == caption) return rows->GetItem(row);
    }
    return nullptr;
  }
  bool ClickRow(TMenuPopup* popup, const std::u16string& caption) {
    TFrameListItem* row = RowOf(popup, caption);
    return row && test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(row))) && test::Xdo({"click", "1"});
  }
  bool SubMenuShown(TMenuPopup* popup) {
    return PumpUntil([&] { return popup->SubMenuPopup() && popup->SubMenuPopup()->FrameForm()->IsVisible(); });
  }
  bool Closed() {
    return PumpUntil([&] { return OpenMenuPopupOver(root) == nullptr; });
  }

  std::unique_ptr<test::TShellMenuWorld> world = std::make_unique<test::TShellMenuWorld>();
  test::TTestPanel* pane = nullptr;
  TRef<TMenuDesc> host;
  std::vector<int32_t> hostChosen;
  TRef<test::TEventRecorder> recorder;
  std::u16string current;
};

TEST_F(ItemMenuInX11Window, ARightClickOffersTheFileCommandsByKeyboardAndMouse) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  ASSERT_NO_FATAL_FAILURE(StartPaneForm());
  const std::string photo = world->Item("-photo one;$(x).jpg");
  current = UTF8ToWide(photo);
  const TPoint at = ScreenOf(pane, 60, 40);

  // Keyboard: Down to "Explorer", Right opens it, Down to Open, Enter: the first command runs.
  TMenuPopup* popup = RightClickAt(at);
  ASSERT_NE(popup, nullptr) << "no menu";
  ASSERT_TRUE(test::Xdo({"key", "--delay", "20", "Down", "Right"}));
  ASSERT_TRUE(SubMenuShown(popup)) << "Explorer did not open";
  clock.Advance(100);
  const TRect top = test::ScreenRectOf(popup->List());
  const TRect sub = test::ScreenRectOf(popup->SubMenuPopup()->List());
  const TRect area{at.X - 10, at.Y - 10, std::max(top.Right, sub.Right) + 10, std::max(top.Bottom, sub.Bottom) + 10};
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(area)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_filebrowser", "item_menu_explorer.png"), shot);
  ASSERT_TRUE(test::Xdo({"key", "--delay", "20", "Down", "Return"}));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(world->NextOpened(), "1|" + photo);
  EXPECT_TRUE(hostChosen.empty());

  // Mouse: "Explorer", then Move to Trash.
  ASSERT_NE(popup = RightClickAt(at), nullptr);
  ASSERT_TRUE(ClickRow(popup, u"Explorer"));
  ASSERT_TRUE(SubMenuShown(popup));
  clock.Advance(100);
  ASSERT_TRUE(ClickRow(popup->SubMenuPopup(), u"Move to Trash"));
  ASSERT_TRUE(Closed());
  EXPECT_FALSE(test::Exists(photo));
  EXPECT_EQ(test::ReadBytes(world->TrashFiles("-photo one;$(x).jpg")), "jpeg");

  // Mouse: a host command runs once in the host, its identifier unchanged.
  current = world->WItem("notes.txt");
  ASSERT_NE(popup = RightClickAt(at), nullptr);
  ASSERT_TRUE(ClickRow(popup, u"Refresh"));
  ASSERT_TRUE(Closed());
  EXPECT_EQ(hostChosen, std::vector<int32_t>{kRefresh});
  EXPECT_EQ(host->Item(1).Command, kRefresh);
  EXPECT_TRUE(test::Exists(world->Item("notes.txt")));
}

}  // namespace
}  // namespace slm
