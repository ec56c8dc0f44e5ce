/*
 * Checks a drop-down slider form and the button that opens it. The form is placed within the work
 * area of a monitor, lays its slider out inside margins and sizes itself by the screen dpi,
 * without ever becoming the active window. The button hands its range and position to the slider,
 * takes dragged positions back and looks pressed while the form is open. Monitor areas and dpi are
 * replaced through platform hooks that outlive a single form, so the tests put them back.
 */
#include "editor/controls/vcl/SpinForm.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/controls/vcl/ImageSizeButton.h"
#include "editor/controls/vcl/VclTestSupport.h"
#include "platform/text/PlatformText.h"
#include "toolkit/forms/kvFormServices.h"

namespace slm {
namespace {

namespace p = platform;

// The second area begins at y 100, lower than the first, so a point such as (2000, 50) lies in
// neither and exercises the fallback to the primary monitor.
std::vector<TRect> TwoMonitors() { return {TRect{0, 0, 1920, 1040}, TRect{1920, 100, 3200, 900}}; }

class SpinForms : public test::VclControlsTest {
 protected:
  void SetUp() override {
    VclControlsTest::SetUp();
    // The setter returns the provider it replaces, which TearDown needs to restore it for later
    // tests.
    previous = SetMonitorWorkAreas(&TwoMonitors);
  }
  void TearDown() override {
    SetMonitorWorkAreas(previous);
    VclControlsTest::TearDown();
  }
  TMonitorWorkAreas previous = nullptr;
};

TEST_F(SpinForms, PopupStaysInsideTheWorkAreaOfItsMonitor) {
  struct Case {
    int32_t x, y;
    bool alignRight;
    TPoint at;
  };
  // The form is 120 x 28, so on the first monitor its left is at most 1920 - 120 = 1800 and its
  // top at most 1040 - 28 = 1012. Right alignment subtracts the width before the monitor is
  // chosen: x 2000 becomes 1880, on the primary monitor, and is then pushed to 1800, while 2100
  // becomes 1980 and stays on the second.
  const Case cases[] = {
      {100, 200, false, {100, 200}},
      {1900, 200, false, {1800, 200}},   // pushed left from the right edge
      {100, 1030, false, {100, 1012}},   // pushed up from the bottom
      {2000, 150, false, {2000, 150}},   // on the second monitor
      {2000, 50, false, {1800, 50}},     // above the second monitor: the primary one
      {3190, 890, false, {3080, 872}},
      {2000, 200, true, {1800, 200}},    // aligned right: (1880, 200) lies on the primary monitor
      {2100, 200, true, {1980, 200}},
  };
  for (const Case& c : cases) {
    TRef<TSpinForm> spin = MakeRef<TSpinForm>(nullptr);
    ASSERT_EQ(spin->Width(), 120);
    ASSERT_EQ(spin->Height(), 28);
    spin->Popup(c.x, c.y, c.alignRight);
    TRect r;
    p::GetWindowRect(spin->Handle(), r);
    EXPECT_EQ((TPoint{r.Left, r.Top}), c.at) << "row " << &c - cases;
    EXPECT_TRUE(spin->IsShowing()) << "row " << &c - cases;
    EXPECT_NE(p::GetActiveWindow(), spin->Handle()) << "row " << &c - cases;
  }
}

TEST_F(SpinForms, SliderSitsInsideTheMarginsAndVisibilityChangesAreToldFirst) {
  TRef<TSpinForm> spin = MakeRef<TSpinForm>(nullptr);
  std::vector<std::pair<bool, bool>> told;  // (visible asked, visible then)
  // Reading IsShowing inside the callback proves the order: at the time of the call the form still
  // has its old visibility.
  spin->OnVisibleChanging = [&](TSpinForm* s, bool visible) { told.emplace_back(visible, s->IsShowing()); };
  spin->Popup(10, 10, false);
  TMySlider* slider = spin->Slider();
  // The margins are 11 at the sides and 5 above and below: 120 - 11 = 109 and 28 - 5 = 23.
  EXPECT_EQ(slider->BoundsRect(), (TRect{11, 5, 109, 23}));
  EXPECT_EQ(slider->SliderWidth(), 8);
  // A height of 0 leaves the form 28 high. The slider follows the new width at once, its right
  // edge moving to 200 - 11 = 189.
  spin->SetSize(200, 0);
  EXPECT_EQ(spin->Height(), 28);
  EXPECT_EQ(slider->BoundsRect(), (TRect{11, 5, 189, 23}));
  EXPECT_EQ(p::SendMessage(spin->Handle(), p::WM_MOUSEACTIVATE, 0, 0), p::MA_NOACTIVATE);
  // A pop-up of its own that the window manager never activates.
  EXPECT_EQ(p::GetParent(spin->Handle()), nullptr);
  EXPECT_NE(p::GetWindowLongPtr(spin->Handle(), p::GWL_STYLE) & p::WS_POPUP, 0);
  EXPECT_NE(p::GetWindowLongPtr(spin->Handle(), p::GWL_EXSTYLE) & p::WS_EX_NOACTIVATE, 0);
  spin->Close();
  EXPECT_FALSE(spin->IsShowing());
  EXPECT_EQ(told, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
  EXPECT_TRUE(spin->Contains(slider));
  EXPECT_TRUE(spin->Contains(spin->Panel()));
  EXPECT_FALSE(spin->Contains(nullptr));
}

TEST_F(SpinForms, SizesFollowTheScreenDpi) {
  struct Case {
    int32_t dpi, width, height, thumb;
  };
  // Sizes grow by dpi / 96: at 144 the 120 x 28 form becomes 180 x 42 and its thumb of 8 becomes
  // 12. Each row makes a new form after the dpi is set.
  const Case cases[] = {{96, 120, 28, 8}, {144, 180, 42, 12}, {120, 150, 35, 10}};
  for (const Case& c : cases) {
    p::SetPlatformScreenDpi(c.dpi);
    TRef<TSpinForm> spin = MakeRef<TSpinForm>(nullptr);
    EXPECT_EQ(spin->Width(), c.width) << c.dpi;
    EXPECT_EQ(spin->Height(), c.height) << c.dpi;
    EXPECT_EQ(spin->Slider()->SliderWidth(), c.thumb) << c.dpi;
  }
  p::SetPlatformScreenDpi(0);
}

TEST_F(SpinForms, ImageSizeButtonDropsTheSliderBelowItselfAndShowsDownWhileOpen) {
  TRef<TImageSizeButton> button = MakeRef<TImageSizeButton>();
  button->SetBounds(20, 30, 40, 24);
  button->SetRange(50, 250);
  button->SetPosition(120);
  button->CreateIn(host);
  int32_t changes = 0;
  button->OnChange = [&](TCustomControl*) { ++changes; };

  ClickAt(button.Get(), 5, 5);
  TSpinForm* drop = button->DropDown();
  ASSERT_NE(drop, nullptr);
  EXPECT_TRUE(drop->IsShowing());
  EXPECT_TRUE(button->IsDown());
  TRect r;
  p::GetWindowRect(drop->Handle(), r);
  // The host's origin is (100, 80) and the button lies at (20, 30) with height 24, so the
  // drop-down opens at (120, 134). Here it is 180 x 26 rather than the form's default 120 x 28.
  EXPECT_EQ(r, (TRect{100 + 20, 80 + 30 + 24, 100 + 20 + 180, 80 + 30 + 24 + 26}));
  EXPECT_EQ(drop->Slider()->Position(), 120);
  EXPECT_EQ(drop->Slider()->MinPosition(), 50);

  // Dragging the slider stores the position and tells the button's owner.
  SendMouse(drop->Slider(), p::WM_LBUTTONDOWN, 0, 5, p::MK_LBUTTON);
  SendMouse(drop->Slider(), p::WM_LBUTTONUP, 0, 5);
  EXPECT_EQ(button->Position(), 50);
  // One press and release counts twice: the move to 50 during the press, and the end of the drag.
  EXPECT_EQ(changes, 2);
  // Setting the button's position while the drop-down is open must reach the slider as well, or
  // the two would show different values.
  button->SetPosition(200);
  EXPECT_EQ(drop->Slider()->Position(), 200);

  // A cancel-mode notice from the drop-down keeps it; from elsewhere it closes it.
  button->CancelMode(drop->Slider());
  ASSERT_EQ(button->DropDown(), drop);
  // From here on drop must not be used, since the button has let go of that form.
  button->CancelMode(nullptr);
  EXPECT_EQ(button->DropDown(), nullptr);
  EXPECT_FALSE(button->IsDown());

  // A press while open closes it.
  ClickAt(button.Get(), 5, 5);
  ASSERT_NE(button->DropDown(), nullptr);
  // The press has to close the drop-down without the same click opening a new one.
  ClickAt(button.Get(), 5, 5);
  EXPECT_EQ(button->DropDown(), nullptr);
}

}  // namespace
}  // namespace slm
