#include "publish/menu/PublishVideoPopup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "imaging/pixels/kvImage.h"
#include "platform/window/WindowMessages.h"
#include "publish/menu/vclPublishMenu.h"

namespace slm {
namespace {

namespace p = platform;

class VideoPopup : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsTest>::SetUp();
    InstallPublishVideoPopup();
    for (const char* handler : kVideoPopupCommands)
      InstallMenuCommand(handler, [this](TForm1*, const TMenuCommand& c) { ran.push_back(c.Handler); });
  }
  void TearDown() override {
    FinalizePublishVideoPopup();
    ClearMenuCommandHooks();
    PublishItemHook = nullptr;
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  std::vector<std::string> ran;
};

TEST_F(VideoPopup, IsBuiltOnceWithTheThreeLocalKindsAndTheirPictures) {
  MakeWindow();
  EXPECT_EQ(VideoPopupOf(window), nullptr);
  TPoint size;
  ASSERT_TRUE(PublishPopupSizeHook && PublishPopupSizeHook(window, size));
  TPublishMenu* menu = VideoPopupOf(window);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(size, menu->MenuSize());
  EXPECT_EQ(BuildVideoPopup(window), menu) << "a second opening reuses the pop-up";
  ASSERT_EQ(menu->ItemCount(), 3);
  const char16_t* titles[] = {u"HD Video", u"AVI Video", u"Video for Mobile Devices"};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu->Item(i)->Title, titles[i]);
    EXPECT_FALSE(menu->Item(i)->Description.empty());
    ASSERT_NE(menu->Item(i)->Picture, nullptr) << "the built-in picture did not load";
    EXPECT_EQ(menu->Item(i)->Picture->Width(), menu->Scale(40));
  }
  EXPECT_TRUE(menu->TitleFont.Style & kFontBold);
}

// From the window's pop-up message to the chosen kind's command: the menu opens beside the item
// (upwards where the placement says so, its first entry nearest the item) and a choice runs the
// kind's command and clears the publish-click mark.
TEST_F(VideoPopup, TheWindowsMessageOpensItAndAChoiceRunsTheKindsCommand) {
  MakeWindow("", TRect{100, 50, 1500, 950});
  const TRect anchor{1400, 880, 1440, 920};
  PublishItemHook = [&](TForm1*, TRect& rect) {
    rect = anchor;
    return true;
  };
  window->SetPublishClickMark(true);
  window->ShowPublishPopup();
  TPublishMenu* menu = VideoPopupOf(window);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->IsOpen());
  EXPECT_FALSE(window->PublishClickMark());
  EXPECT_TRUE(menu->Reversed()) << "near the bottom the menu opens upwards";
  EXPECT_EQ(menu->Bounds().Bottom, anchor.Top);
  for (uint16_t k : {p::VK_DOWN, p::VK_DOWN, p::VK_RETURN}) {
    uint16_t key = k;
    menu->FormKeyDown(key);
  }
  EXPECT_FALSE(menu->IsOpen());
  // Opened upwards Down moves as Up: from nothing to the last entry, then the one before.
  EXPECT_EQ(ran, std::vector<std::string>{kVideoPopupCommands[1]});

  // Closing without a choice runs nothing.
  window->SetPublishClickMark(true);
  window->ShowPublishPopup();
  uint16_t escape = p::VK_ESCAPE;
  menu->FormKeyDown(escape);
  EXPECT_EQ(ran.size(), 1u);
  EXPECT_FALSE(window->PublishClickMark());
}

TEST_F(VideoPopup, GoesWithItsWindow) {
  MakeWindow();
  TPoint size;
  ASSERT_TRUE(PublishPopupSizeHook(window, size));
  ASSERT_NE(VideoPopupOf(window), nullptr);
  TForm1* gone = window;
  FreeWindow();
  EXPECT_EQ(VideoPopupOf(gone), nullptr);
}

}  // namespace
}  // namespace slm
