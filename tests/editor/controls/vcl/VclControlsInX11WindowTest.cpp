// The VCL-side controls as child windows of a form in a real X11 window under openbox, driven by
// xdotool as a user drives them: alpha buttons click, the under-tabs switch, and the screen shows
// what the controls' buffers hold. SLM_SCREENSHOT_DIR keeps the screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/controls/vcl/ImageSizeButton.h"
#include "editor/controls/vcl/MyAlphaButton.h"
#include "editor/controls/vcl/MyPanel.h"
#include "editor/controls/vcl/vclUnderTabs.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/FastDIB.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// A blue disc whose alpha falls off toward its rim.
void DiscIcon(TCustomControl*, TFastDIB* dib) {
  // The size must be set before the loop, which writes straight into the pixels.
  dib->SetSize(16, 16, 32);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      // The centre lies between pixels 7 and 8, so the disc is symmetrical in 16 x 16. Alpha falls
      // linearly to 0 at distance 8: pixel (8, 8) is 0.71 away and gets 232, while the corner is
      // 10.6 away and is held at 0 instead of going negative.
      const double d = std::hypot(x - 7.5, y - 7.5);
      const auto alpha = static_cast<uint32_t>(d >= 8 ? 0 : std::lround(255 * (1 - d / 8)));
      *DibPixelAt(dib, x, y) = (alpha << 24) | 0x2050E0u;
    }
}

// The control needs a window already. The point may lie outside the control, which the tests use
// to park the pointer beside it.
TPoint ScreenPoint(TCustomControl* c, int32_t x, int32_t y) {
  TPoint at{x, y};
  p::ClientToScreen(c->Handle(), at);
  return at;
}

// Swaps the red and blue bytes and sets full alpha, so that canvas colours compare with screenshot
// pixels: 0x030201 becomes 0xFF010203.
uint32_t Argb(uint32_t rgb) { return 0xFF000000u | ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF); }

// The pixel of a screen point in a shot of the rectangle.
uint32_t ShotPixel(const test::Picture& picture, const TRect& shot, const TPoint& point) {
  // Pixels are stored row by row from the shot's corner: a point 10 right and 10 down in a shot
  // 360 wide is index 3610. The point must lie inside the shot, as nothing here checks it.
  return picture.Pixels[static_cast<size_t>((point.Y - shot.Top) * picture.Width + point.X - shot.Left)];
}

class VclControlsInX11Window : public test::FormInXWindowTest {
 protected:
  // The X session under openbox and an active form with the caption, once it showed.
  void ShowForm(const char16_t* caption, const TRect& bounds) {
    // A failed assertion here leaves this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop their own test too.
    ASSERT_TRUE(session.Start("1024x768"));
    ASSERT_TRUE(session.StartWindows());
    p::TSdlWindowHost* host = session.Host();
    form = New<TVclForm>();
    form->SetCaption(caption);
    form->SetBounds(bounds);
    form->Show();
    // Key presses go to the active window, so the form is activated before any input. Waiting for
    // the first present keeps the tests from clicking on a form that is not on the screen yet.
    p::SetActiveWindow(form->Handle());
    ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0; })) << "the form never showed";
  }
};

TEST_F(VclControlsInX11Window, AlphaButtonsClickAndUnderTabsSwitchUnderTheMouse) {
  // A true result ends the body here, before it touches the session.
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(ShowForm(u"Slidemill buttons", TRect{100, 100, 460, 260}));

  TRef<TMyAlphaButton> open = MakeRef<TMyAlphaButton>();
  open->SetBounds(10, 10, 110, 30);
  open->SetIsToolbarStyle(true);
  open->SetCaption(u"&Open");
  open->SetOnGetIcon(&DiscIcon);
  open->CreateIn(form->Handle());
  // The first button alone has a click handler, so the count cannot be raised by a click that
  // lands elsewhere.
  int32_t clicks = 0;
  open->OnClick = [&](TCustomControl*) { ++clicks; };

  // This button and the next two have no assertions of their own. They show other looks in the
  // kept screenshot: default with a triangle, disabled, and a path too long for its width.
  TRef<TMyAlphaButton> publish = MakeRef<TMyAlphaButton>();
  publish->SetBounds(130, 10, 120, 30);
  publish->SetDefault(true);
  publish->SetIsTriangle(true);
  publish->SetCaption(u"Publish");
  publish->SetOnGetIcon(&DiscIcon);
  publish->CreateIn(form->Handle());

  TRef<TMyAlphaButton> disabled = MakeRef<TMyAlphaButton>();
  disabled->SetBounds(260, 10, 90, 30);
  disabled->SetIconPosition(TIconPosition::ipLeftCenter);
  disabled->SetCaption(u"Off");
  disabled->SetOnGetIcon(&DiscIcon);
  disabled->SetEnabled(false);
  disabled->CreateIn(form->Handle());

  TRef<TMyAlphaButton> path = MakeRef<TMyAlphaButton>();
  path->SetBounds(10, 50, 160, 26);
  path->SetDrawTextStyle(TDrawTextStyle::dtsPathEllipsis);
  path->SetCaption(u"C:\\Shows\\Summer holidays\\beach.slm");
  path->CreateIn(form->Handle());

  TRef<TUnderTabs> tabs = MakeRef<TUnderTabs>();
  // The minimum width and the tabs are set before PreferredSize is asked, because the strip's size
  // depends on them. Starting at index 0 makes the later switch to 1 visible.
  tabs->SetMinTabWidth(60);
  tabs->SetTabs({u"1", u"2"});
  tabs->SetTabIndex(0);
  const TPoint size = tabs->PreferredSize();
  tabs->SetBounds(10, 100, size.X, size.Y);
  tabs->CreateIn(form->Handle());

  // The under-tab at x 70 of the strip.
  const TPoint second = ScreenPoint(tabs.Get(), 70, size.Y / 2);
  ASSERT_TRUE(test::MovePointerTo(app, second));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  // Input from xdotool arrives through the X server some time after the command returns, so each
  // effect is waited for by pumping messages instead of being checked at once.
  ASSERT_TRUE(PumpUntil([&] { return tabs->TabIndex() == 1; })) << "the second tab was not selected";

  const TPoint button = ScreenPoint(open.Get(), 60, 15);
  ASSERT_TRUE(test::MovePointerTo(app, button));
  // Waiting for the hot look first shows that the pointer has reached the button, so a missing
  // click afterwards is not a misplaced pointer.
  ASSERT_TRUE(PumpUntil([&] { return open->PaintedState() == kStateHot; })) << "the button never showed hot";
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return clicks == 1; })) << "the click never came";
  // Away from the buttons, so the shot shows them at rest: the button's leave watch runs on the
  // fake clock.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenPoint(tabs.Get(), 300, 40)));
  // Time on the fake clock stands still unless the test moves it, so every pass of the wait
  // advances it by 20. Without that the button would stay hot until the wait gave up.
  ASSERT_TRUE(PumpUntil([&] {
    clock.Advance(20);
    return open->PaintedState() == kStateNormal;
  })) << "the button never let go of its hot look";

  // The screen shows what the buffers hold: the icon blended on button face, the selected tab.
  const TPoint origin = ScreenPoint(open.Get(), 0, 0);
  // The button lies at (10, 10), so the shot covers x 0 to 360 and y 0 to 140 of the form's client
  // area, which takes in all four buttons.
  const TRect shot{origin.X - 10, origin.Y - 10, origin.X + 350, origin.Y + 130};
  // Both buffers are painted afresh, so the expected pixels come from the current state: the
  // button at rest and the second tab selected.
  open->PaintToBuffer();
  tabs->PaintToBuffer();
  // The sample is near the middle of the 16 x 16 icon, where its alpha is 232 of 255 and blue
  // clearly outweighs the face. The same offset is used for the buffer and for the screen.
  const uint32_t iconPixel = Argb(open->Canvas().Pixel(open->IconPlace().X + 8, open->IconPlace().Y + 8));
  // x 64 is just past the first tab's 60 pixels, so it falls in the selected second tab.
  const uint32_t tabPixel = Argb(tabs->Canvas().Pixel(64, 4));
  const TPoint iconAt = ScreenPoint(open.Get(), open->IconPlace().X + 8, open->IconPlace().Y + 8);
  const TPoint tabAt = ScreenPoint(tabs.Get(), 64, 4);
  auto at = [&](const test::Picture& picture, const TPoint& point) { return ShotPixel(picture, shot, point); };
  test::Picture picture;
  // The screen can lag behind the buffers, so a new picture is taken on each pass. The empty check
  // comes first because indexing an empty picture would read out of bounds.
  ASSERT_TRUE(PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    return !picture.Pixels.empty() && at(picture, iconAt) == iconPixel && at(picture, tabAt) == tabPixel;
  })) << "the screen never showed the buttons' and tabs' pictures";
  // Screen and buffer would also agree if the icon had never been drawn. Comparing with the plain
  // face and window colours rules that out.
  EXPECT_NE(iconPixel, Argb(ColorToRGB(clBtnFace))) << "the icon blends into the face";
  EXPECT_EQ(tabPixel, Argb(ColorToRGB(clWindow)));
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR")) test::WritePng(std::string(dir) + "/alpha-buttons.png", picture);
}

// A dialog's buttons under the keyboard: Enter in the panel clicks the default button, Esc on the
// form the cancel one; a click on the third button makes it the default while it holds the focus.
TEST_F(VclControlsInX11Window, EnterAndEscClickTheFormsDefaultAndCancelAlphaButtons) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(ShowForm(u"Slidemill dialog keys", TRect{100, 100, 440, 240}));

  TRef<TMyPanelObject> panel = MakeRef<TMyPanelObject>();
  panel->SetBounds(10, 10, 310, 50);
  // The panel has to be able to hold the focus, so that Enter starts from a control that is not a
  // button.
  panel->SetTabStop(true);
  panel->SetParentColor(false);
  panel->SetColor(clWindow);
  panel->CreateIn(form->Handle());
  std::string clicked;
  // Builds one dialog button and logs its clicks by name, so the text shows both which buttons
  // were clicked and in what order. The handler copies name, which ends with this call, but refers
  // to clicked, which outlives the buttons' use. Narrowing each character to a byte works because
  // the captions are plain ASCII.
  auto button = [&](const char16_t* caption, int32_t x, int32_t result) {
    TRef<TMyAlphaButton> b = MakeRef<TMyAlphaButton>();
    b->SetBounds(x, 80, 96, 28);
    b->SetIsAcceptFocus(true);
    b->SetIconPosition(TIconPosition::ipLeftCenter);
    b->SetCaption(caption);
    b->SetOnGetIcon(&DiscIcon);
    b->ModalResult = result;
    b->CreateIn(form->Handle());
    const std::string name(caption, caption + std::char_traits<char16_t>::length(caption));
    b->OnClick = [&clicked, name](TCustomControl*) { clicked += name + ";"; };
    return b;
  };
  TRef<TMyAlphaButton> ok = button(u"OK", 10, mrOk);
  TRef<TMyAlphaButton> cancel = button(u"Cancel", 116, mrCancel);
  TRef<TMyAlphaButton> apply = button(u"Apply", 222, mrNone);
  ok->SetDefault(true);
  cancel->Cancel = true;

  ASSERT_TRUE(test::MovePointerTo(app, ScreenPoint(panel.Get(), 150, 25)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  // Focus is set in code after the click, so the key test does not depend on whether a click
  // focuses a panel.
  panel->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return panel->Focused(); })) << "the panel never took the focus";
  ASSERT_TRUE(test::Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return !clicked.empty(); })) << "Enter clicked nothing";
  // The exact text shows that Enter clicked OK once and no other button. The form was opened with
  // Show, so its result is merely stored and the form stays up for the next steps.
  EXPECT_EQ(clicked, "OK;");
  EXPECT_EQ(form->ModalResult, mrOk);

  // With the focus on the form itself, Esc has to find the cancel button from there. The log is
  // cleared because the next wait ends as soon as it is not empty.
  p::SetFocus(form->Handle());
  clicked.clear();
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  ASSERT_TRUE(PumpUntil([&] { return !clicked.empty(); })) << "Esc clicked nothing";
  EXPECT_EQ(clicked, "Cancel;");
  EXPECT_EQ(form->ModalResult, mrCancel);

  // A click focuses Apply: it is the default now and Enter is its own.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenPoint(apply.Get(), 48, 14)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  // The log still holds the earlier Cancel entry, so the wait compares with the whole sequence.
  ASSERT_TRUE(PumpUntil([&] { return apply->Focused() && clicked == "Cancel;Apply;"; })) << "Apply never took the click";
  EXPECT_TRUE(apply->IsFormDefault());
  EXPECT_FALSE(ok->IsFormDefault());
  ASSERT_TRUE(test::Xdo({"key", "Return"}));
  ASSERT_TRUE(PumpUntil([&] { return clicked == "Cancel;Apply;Apply;"; })) << "Enter did not click the focused button";

  // Off the buttons, so the shot shows them at rest: Apply framed as the default, OK not.
  ASSERT_TRUE(test::MovePointerTo(app, ScreenPoint(panel.Get(), 300, 5)));
  // Apply keeps the focus, so its look at rest is focused, not normal. The clock is advanced in
  // the loop to let the hot look end.
  ASSERT_TRUE(PumpUntil([&] {
    clock.Advance(20);
    return apply->PaintedState() == kStateFocused;
  })) << "Apply never showed at rest";
  const TPoint origin = ScreenPoint(panel.Get(), 0, 0);
  const TRect shot{origin.X - 10, origin.Y - 10, origin.X + 330, origin.Y + 110};
  // The corner pixel is where the default frame shows: black on Apply, some other colour on OK.
  const TPoint applyCorner = ScreenPoint(apply.Get(), 0, 0), okCorner = ScreenPoint(ok.Get(), 0, 0);
  auto at = [&](const test::Picture& picture, const TPoint& point) { return ShotPixel(picture, shot, point); };
  test::Picture picture;
  ASSERT_TRUE(PumpUntil([&] {
    picture = test::ScreenPicture(shot);
    // clBlack is a plain colour and goes straight to Argb, whereas system colours such as
    // clBtnFace go through ColorToRGB first.
    return !picture.Pixels.empty() && at(picture, applyCorner) == Argb(clBlack);
  })) << "the screen never framed Apply as the default";
  EXPECT_NE(at(picture, okCorner), Argb(clBlack)) << "OK kept the default frame";
  if (const char* dir = std::getenv("SLM_SCREENSHOT_DIR")) test::WritePng(std::string(dir) + "/dialog-keys.png", picture);
}

TEST_F(VclControlsInX11Window, TheSizeButtonsSliderDropsDownAndFollowsADrag) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_NO_FATAL_FAILURE(ShowForm(u"Slidemill sizes", TRect{100, 100, 400, 220}));

  TRef<TImageSizeButton> button = MakeRef<TImageSizeButton>();
  button->SetBounds(10, 10, 40, 26);
  button->SetIsToolbarStyle(true);
  button->SetOnGetIcon(&DiscIcon);
  button->SetRange(0, 1000);
  // Starting at the minimum puts the thumb at the left end, where the drag picks it up.
  button->SetPosition(0);
  button->CreateIn(form->Handle());
  int32_t changes = 0;
  button->OnChange = [&](TCustomControl*) { ++changes; };

  ASSERT_TRUE(test::MovePointerTo(app, ScreenPoint(button.Get(), 20, 13)));
  ASSERT_TRUE(test::Xdo({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return button->DropDown() && button->DropDown()->IsShowing(); }))
      << "the slider never dropped down";
  EXPECT_TRUE(button->IsDown());
  TMySlider* slider = button->DropDown()->Slider();
  // The drop-down can report itself showing before its slider has a place on the screen. The
  // drag's start is computed from that place, so it is waited for.
  ASSERT_TRUE(PumpUntil([&] {
    TRect r;
    return p::GetWindowRect(slider->Handle(), r) && r.Left > 0;
  }));

  // Dragged from the left end to the right end of the track, as a hand drags.
  const TPoint start = ScreenPoint(slider, 4, slider->Height() / 2);
  ASSERT_TRUE(test::MovePointerTo(app, start));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  // The wait also ends if the drop-down closes, which lets the two assertions below tell the
  // failures apart. Testing DropDown first matters: slider belongs to the drop-down and must not
  // be touched once that is gone.
  ASSERT_TRUE(PumpUntil([&] { return !button->DropDown() || slider->Dragging(); }));
  ASSERT_NE(button->DropDown(), nullptr) << "the press on the slider closed the drop-down";
  ASSERT_TRUE(slider->Dragging()) << "the press never reached the slider";
  // Several steps give the slider moves to report on the way. The last one ends 24 pixels past its
  // right edge, so the position reaches 1000 by being clamped, not by hitting an exact pixel.
  for (int32_t dx : {40, 80, slider->Width() + 20})
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{start.X + dx, start.Y}));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !button->DropDown() || !slider->Dragging(); }));
  EXPECT_EQ(button->Position(), 1000);
  // How many moves arrive depends on the X server, so the test asks for more than one change
  // instead of an exact count.
  EXPECT_GT(changes, 1);
  EXPECT_NE(button->DropDown(), nullptr) << "dragging the slider keeps it open";
}

}  // namespace
}  // namespace slm
