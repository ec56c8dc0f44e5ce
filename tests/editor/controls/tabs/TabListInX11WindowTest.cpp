// A column of tabs in a scroll panel, in a real X11 window under openbox, used as a user uses an
// options dialog's page list: xdotool clicks a tab, turns the wheel over the list and presses the
// arrow keys, which the test's owner turns into focus steps as the dialogs do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/controls/tabs/kvFrameScrollPanel.h"
#include "editor/controls/tabs/kvFrameTabList.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr uint16_t kTabKeyUp = 38;
constexpr uint16_t kTabKeyDown = 40;
constexpr int32_t kTabPanelHeight = 200;

class TabListInX11Window : public test::FormInXWindowTest {
 protected:
  void SetUp() override {
    test::FormInXWindowTest::SetUp();
    InstallFrameTabPictures();
  }
  void TearDown() override {
    if (owner) owner->Free();
    test::FormInXWindowTest::TearDown();
    FinalizeFrameTabPictures();
  }
  test::TEventRecorder* owner = nullptr;
};

// True when the control lies wholly inside the panel on the screen.
bool TabShownIn(TFrameControl* control, TFrameControl* panel) {
  const TRect r = test::ScreenRectOf(control);
  const TRect p = test::ScreenRectOf(panel);
  return r.Top >= p.Top && r.Bottom <= p.Bottom;
}

TEST_F(TabListInX11Window, ClickWheelAndArrowKeysMoveThroughThePages) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill options");
  form->SetBounds(TRect{100, 100, 420, 340});
  TFrameControl* root = form->RootControl();
  test::AddPanel(root, TRect{0, 0, 320, 240}, 0xFFFFFFFF);
  TFrameScrollPanel* panel = CreateFrameScrollPanel(root->CreateChildFrame());
  panel->SetBounds(TRect{10, 10, 210, 10 + kTabPanelHeight});
  panel->SetColor(0xFFFAFAFA);
  TFrameTabList* list = CreateFrameTabList(panel->CreateChildFrame());
  list->SetOrientation(true);
  list->SetSize(panel->Width() - panel->GetScaledMargin(), 0);
  list->InsertDivider(0)->SetHeight(8);
  const char16_t* captions[] = {u"General", u"Slides", u"Sound", u"Transitions", u"-",
                                u"Preview", u"Publishing", u"Folders", u"Advanced", u"A page with a long name"};
  for (const char16_t* caption : captions) {
    const int32_t at = list->GetTabCount();
    if (std::u16string(caption) == u"-") list->InsertDivider(at)->SetCaption(caption);
    else list->InsertTab(at, caption);
  }
  list->Relayout();
  ASSERT_GT(list->Height(), kTabPanelHeight);
  panel->SetWheelStep(34);
  // The owner: wheel records of the tabs go to the panel; arrows step through the tabs and keep the
  // active one in view.
  owner = New<test::TEventRecorder>();
  owner->OnEvent = [&](TObject*, int32_t code, void* param) {
    auto* key = static_cast<TKeyboardData*>(param);
    if (code != kCtlUnhandledKey || key->Kind != kKeyRecordDown || (key->Key != kTabKeyUp && key->Key != kTabKeyDown)) return;
    if (key->Key == kTabKeyDown ? list->FocusNextTab(false) : list->FocusPreviousTab(false))
      panel->ScrollIntoView(test::ScreenRectOf(list->GetActiveTab()));
    key->Handled = true;
  };
  owner->Follow(list, {kCtlUnhandledKey});
  for (int32_t i = 0; i < list->GetTabCount(); ++i) list->GetTab(i)->Events()->AddHandler(kCtlMouse, panel);

  form->Show();
  p::SetActiveWindow(form->Handle());
  list->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0 && root->Focused(); })) << "the form never showed";

  // A click makes a tab active.
  TFrameTab* sound = list->GetTab(3);
  ASSERT_TRUE(test::MovePointerTo(app, test::CentreOf(test::ScreenRectOf(sound))));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return list->GetActiveTab() == sound; })) << "the click did not activate the tab";
  EXPECT_TRUE(sound->State() & kTabActive);
  EXPECT_EQ(sound->Height(), 35);
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR")) {
    ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 1; }));
    test::WritePng(std::string(dir) + "/tab_list_clicked.png", test::ScreenPicture(test::ScreenRectOf(root)));
  }

  // Three wheel notches towards the user: three tab heights down.
  auto contentTop = [&] { return test::BoundsOf(panel->Content()).Top; };
  for (int32_t notch = 1; notch <= 3; ++notch) {
    ASSERT_TRUE(test::Xdo({"click", "5"}));
    ASSERT_TRUE(PumpUntil([&] { return contentTop() == -34 * notch; })) << "notch " << notch << ": " << contentTop();
  }
  ASSERT_TRUE(test::Xdo({"click", "4"}));
  ASSERT_TRUE(PumpUntil([&] { return contentTop() == -68; })) << contentTop();

  // Down steps over the separator; going to the last page scrolls it into view.
  struct Step {
    const char* key;
    int32_t active;
  };
  const Step steps[] = {{"Down", 4}, {"Down", 6}, {"Down", 7}, {"Up", 6}, {"Down", 7}, {"Down", 8},
                        {"Down", 9}, {"Down", 10}, {"Down", 10}};
  for (const Step& s : steps) {
    ASSERT_TRUE(test::Xdo({"key", s.key}));
    ASSERT_TRUE(PumpUntil([&] { return list->GetActiveTab() == list->GetTab(s.active); }))
        << s.key << " to " << s.active << ": at " << (list->GetActiveTab() ? list->GetActiveTab()->GetIndex() : -1);
    EXPECT_TRUE(TabShownIn(list->GetActiveTab(), panel)) << s.key << " to " << s.active;
  }
  EXPECT_EQ(contentTop(), kTabPanelHeight - list->Height());
  EXPECT_DOUBLE_EQ(panel->ScrollBar()->Position(), 1);

  // On the screen: the active page's fill (above its text), its frame's left line, the thumb at the
  // bottom of the bar.
  const TRect shot = test::ScreenRectOf(panel);
  const int32_t width = shot.Right - shot.Left;
  TFrameTab* last = list->GetTab(10);
  const TRect lastRect = OffsetRectBy(test::ScreenRectOf(last), -shot.Left, -shot.Top);
  test::Picture picture;
  auto px = [&](int32_t x, int32_t y) { return picture.Pixels[static_cast<size_t>(y * width + x)]; };
  const bool shown = PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && px(150, lastRect.Top + 4) == (last->ActiveColor() | 0xFF000000u);
  });
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR")) {
    test::WritePng(std::string(dir) + "/tab_list.png", test::ScreenPicture(test::ScreenRectOf(root)));
  }
  ASSERT_TRUE(shown) << "the screen never showed the last page active: " << std::hex
                     << px(150, lastRect.Top + 4) << " at " << std::dec << lastRect.Top;
  EXPECT_EQ(px(0, (lastRect.Top + lastRect.Bottom) / 2), 0xFFC6C9CEu);
  const TRect thumb = OffsetRectBy(test::ScreenRectOf(panel->Thumb()), -shot.Left, -shot.Top);
  EXPECT_NE(px(thumb.Left + 5, kTabPanelHeight - 3), 0xFFFAFAFAu);
  EXPECT_EQ(px(thumb.Left + 5, 3), 0xFFFAFAFAu);
}

}  // namespace
}  // namespace slm
