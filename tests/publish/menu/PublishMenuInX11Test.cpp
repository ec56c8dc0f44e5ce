// The main window's video pop-up in a real X11 window under openbox, at 96 and at 144 dots per
// inch, driven by xdotool: a click on the tool item "publish" opens it beside the item and it fades
// in (the window's opacity, on the fixture's clock); the pointer lights an entry, the arrows move
// the light and Enter chooses; a click on an entry chooses it; a press elsewhere and Escape close
// it without a choice. A picture of the open menu goes to the build tree (publish/).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/menus/MenuCommands.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "publish/menu/PublishVideoPopup.h"
#include "publish/menu/vclPublishMenu.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

const std::string kShippedData = std::string(SLM_SOURCE_DIR) + "/data";

class PublishMenuInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    FinalizePublishVideoPopup();
    FreeWindow();
    ClearMenuCommandHooks();
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
  bool ClickAt(const TPoint& at) { return test::MovePointerTo(app, at) && test::Xdo({"click", "1"}); }
  TPoint EntryOnScreen(int32_t index) {
    const TRect r = menu->Item(index)->Rect;
    return TPoint{menu->Bounds().Left + (r.Left + r.Right) / 2, menu->Bounds().Top + (r.Top + r.Bottom) / 2};
  }
  float Opacity() {
    float opacity = -1;
    SDL_Window* native = session.Host()->SdlWindowOf(menu->Handle());
    if (!native || SDL_GetWindowOpacity(native, &opacity) != 0) return -1;
    return opacity;
  }
  // Opens the pop-up with a click on the item; the menu is open when this answers true.
  bool OpenByClick() {
    TRect item;
    if (!window->ToolItemRectHook || !window->ToolItemRectHook("publish", item)) return false;
    anchor = item;
    if (!ClickAt(TPoint{(item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2})) return false;
    if (!PumpUntil([&] { return (menu = VideoPopupOf(window)) != nullptr && menu->IsOpen(); })) return false;
    // The fade-in runs on the fixture's clock.
    clock.Advance(kPublishFadeInMs + 10);
    return PumpUntil([&] { return Opacity() >= 1.0f; });
  }

  void Drive(int dpi) {
    ASSERT_TRUE(session.Start("1280x900", dpi));
    ASSERT_TRUE(session.StartWindows());
    fs::copy_file(kShippedData + "/toolbar-default.ini", programFolder + "/toolbar-default.ini");
    fs::copy_file(kShippedData + "/toolbarconf.ini", programFolder + "/toolbarconf.ini");
    test::ResetProgramIn(programFolder);
    fs::remove(UserFile("Toolbar.ini"));
    InstallPublishVideoPopup();
    for (const char* handler : kVideoPopupCommands)
      InstallMenuCommand(handler, [this](TForm1*, const TMenuCommand& c) { ran.push_back(c.Handler); });
    MakeWindow("", TRect{20, 20, 1240, 860});
    window->Show();
    p::SetActiveWindow(window->Handle());
    ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
    window->GetProject()->GetSlides()->AddSlide();
    ProjectEvents()->FireFrom(window->GetProject(), kProjectModified, nullptr);

    // A click on the item: the menu opens under it, its right edge at the item's, and fades in.
    TRect item;
    ASSERT_TRUE(window->ToolItemRectHook && window->ToolItemRectHook("publish", item));
    ASSERT_TRUE(ClickAt(TPoint{(item.Left + item.Right) / 2, (item.Top + item.Bottom) / 2}));
    ASSERT_TRUE(PumpUntil([&] { return (menu = VideoPopupOf(window)) != nullptr && menu->IsOpen(); }))
        << "the click never opened the pop-up";
    EXPECT_EQ(menu->Bounds().Top, item.Bottom);
    EXPECT_EQ(menu->Bounds().Right, item.Right);
    EXPECT_LT(Opacity(), 0.2f) << "the menu showed at once";
    clock.Advance(kPublishFadeInMs / 2);
    ASSERT_TRUE(PumpUntil([&] { return Opacity() >= 0.45f; }));
    EXPECT_LT(Opacity(), 0.6f);
    clock.Advance(kPublishFadeInMs);
    ASSERT_TRUE(PumpUntil([&] { return Opacity() >= 1.0f; })) << "the fade never ended";

    // The sizes follow the screen: margins of 6 design pixels, pictures of 40.
    EXPECT_EQ(menu->ScaleFactor, dpi / 96.0);
    EXPECT_EQ(menu->Item(0)->Rect.Left, dpi == 144 ? 9 : 6);
    EXPECT_EQ(menu->Item(0)->Picture->Width(), dpi == 144 ? 60 : 40);

    // The pointer lights the second entry; the picture shows it.
    ASSERT_TRUE(test::MovePointerTo(app, EntryOnScreen(1)));
    ASSERT_TRUE(PumpUntil([&] { return menu->HotIndex() == 1; })) << "the pointer lit nothing";
    clock.Advance(kPublishFadeInMs + 10);
    ASSERT_TRUE(PumpUntil([&] { return menu->AnimationCount() == 0; }));
    const TRect b = menu->Bounds();
    const TRect around{b.Left - 40, b.Top - 40, std::min(b.Right + 20, 1280), b.Bottom + 20};
    test::Picture shot;
    ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(around)).Pixels.empty(); }))
        << "xwd failed for " << around.Left << "," << around.Top << " " << around.Right << "," << around.Bottom;
    test::WritePng(test::ActualPicturePath("publish", "publish-menu-" + std::to_string(dpi) + "dpi.png"), shot);

    // Down moves the light on, Enter chooses: the mobile kind's command runs.
    ASSERT_TRUE(test::Xdo({"key", "Down"}));
    ASSERT_TRUE(PumpUntil([&] { return menu->HotIndex() == 2; })) << "Down did not move the light";
    ASSERT_TRUE(test::Xdo({"key", "Return"}));
    ASSERT_TRUE(PumpUntil([&] { return !ran.empty(); })) << "Enter chose nothing";
    EXPECT_EQ(ran, std::vector<std::string>{kVideoPopupCommands[2]});
    EXPECT_FALSE(menu->IsOpen());

    // A click on an entry chooses it.
    ASSERT_TRUE(OpenByClick());
    ASSERT_TRUE(ClickAt(EntryOnScreen(0)));
    ASSERT_TRUE(PumpUntil([&] { return ran.size() == 2; })) << "the click chose nothing";
    EXPECT_EQ(ran.back(), kVideoPopupCommands[0]);

    // A press elsewhere, and Escape, close it without a choice.
    ASSERT_TRUE(OpenByClick());
    ASSERT_TRUE(ClickAt(TPoint{300, 600}));
    ASSERT_TRUE(PumpUntil([&] { return !menu->IsOpen(); })) << "a press elsewhere left it open";
    ASSERT_TRUE(OpenByClick());
    ASSERT_TRUE(test::Xdo({"key", "Escape"}));
    ASSERT_TRUE(PumpUntil([&] { return !menu->IsOpen(); })) << "Escape left it open";
    EXPECT_EQ(ran.size(), 2u);
    EXPECT_NE(p::GetCapture(), menu->Handle());
  }

  TPublishMenu* menu = nullptr;
  TRect anchor;
  std::vector<std::string> ran;
};

TEST_F(PublishMenuInX11, KeysMouseAndFadeAt96Dpi) {
  if (test::RunInXSessions({"openbox"})) return;
  Drive(96);
}

TEST_F(PublishMenuInX11, KeysMouseAndFadeAt144Dpi) {
  if (test::RunInXSessions({"openbox"})) return;
  Drive(144);
}

}  // namespace
}  // namespace slm
