/*
 * Drives an alpha-blended button control and its caption helpers, and checks the results in
 * states, pixel colours, icon places and click counts. Most tests create the button in the
 * fixture's host window, set its properties, send mouse or key messages, and then read back what
 * it reports or has painted. The hover state follows the platform's cursor position, so tests that
 * depend on it place the cursor first. Layout and pixels are read after PaintToBuffer has filled
 * the button's own canvas. Where time matters, the fixture's clock is moved by hand, so no test
 * waits for real time.
 */
#include "editor/controls/vcl/MyAlphaButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/vcl/VclTestSupport.h"
#include "foundation/streams/kxFileStream.h"
#include "imaging/codecs/winPNGUtils.h"
#include "imaging/pixels/FastDIB.h"
#include "platform/text/PlatformText.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// A picture of one colour (0xAARRGGBB) for OnGetIcon.
TGetIconEvent SolidIcon(int32_t size, uint32_t argb) {
  // Captures size and colour by value, because the button calls this back after SolidIcon has
  // returned. SetSize must come first, since it gives the picture the pixels the loop writes.
  return [=](TCustomControl*, TFastDIB* dib) {
    dib->SetSize(size, size, 32);
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = 0; x < size; ++x) *DibPixelAt(dib, x, y) = argb;
  };
}

TEST(CommonButton, AcceleratorsGoAndDoubledAmpersandsStayOnce) {
  struct Case {
    const char16_t* text;
    const char16_t* stripped;
  };
  // Pairs are taken from the left: in "a&&&b" the first two become one ampersand and the third
  // goes as an accelerator mark, which leaves "a&b". A lone ampersand at the end also goes,
  // although no letter follows it.
  const Case cases[] = {
      {u"&Open", u"Open"}, {u"Save && Close", u"Save & Close"}, {u"a&&&b", u"a&b"}, {u"&&&&", u"&&"},
      {u"end&", u"end"},   {u"", u""},
  };
  // c is a reference into the array, so &c - cases is the row's index.
  for (const Case& c : cases) EXPECT_EQ(StripAccelerators(c.text), c.stripped) << "row " << &c - cases;
}

using AlphaButtons = test::VclControlsTest;

TEST_F(AlphaButtons, CaptionEllipsisShortensTheHeadAndKeepsTheFileName) {
  TVclCanvas canvas;
  ASSERT_TRUE(canvas.SetSize(400, 30));
  canvas.Font = form->Font();
  GetSystemGuiFont(canvas.Font);
  // The rooms are measured with the canvas that draws, so the cases hold for whatever font the
  // system supplies.
  const int32_t tailWidth = canvas.TextExtent(u"\\file.txt").X;
  const int32_t dots = canvas.TextExtent(u"...\\file.txt").X;
  struct Case {
    int32_t room;
    std::u16string drawn;
  };
  const std::u16string whole = u"C:\\Folder\\Sub\\file.txt";
  // The second row has room for the tail without the dots, yet the dots are still drawn. The
  // result may therefore be wider than the room: the file name is not cut to make it fit.
  const Case cases[] = {
      {400, whole},
      {tailWidth, u"...\\file.txt"},  // not even the tail fits
      {dots, u"...\\file.txt"},       // only the dots and the tail
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrawPathEllipsis(canvas, whole, TRect{0, 0, c.room, 30}, 0, 0, clBlack), c.drawn) << "room " << c.room;
  // In between the head loses characters from its end.
  const std::u16string mid = DrawPathEllipsis(canvas, whole, TRect{0, 0, dots + canvas.TextExtent(u"C:\\F").X, 30},
                                              0, 0, clBlack);
  EXPECT_EQ(mid.substr(0, 2), u"C:");
  // 12 is the length of "...\file.txt": three dots, the backslash and eight characters of file
  // name.
  EXPECT_EQ(mid.substr(mid.size() - 12), u"...\\file.txt");
  EXPECT_LE(canvas.TextExtent(mid).X, dots + canvas.TextExtent(u"C:\\F").X);
  // Without a backslash there is no head to shorten, and this text fits in 400, so it comes back
  // whole.
  EXPECT_EQ(DrawPathEllipsis(canvas, u"nofolders", TRect{0, 0, 400, 30}, 0, 0, clBlack), u"nofolders");
}

TEST_F(AlphaButtons, StateFollowsTheFlagsTheMouseAndTheFocus) {
  struct Case {
    bool enabled, isHot, isDown, alwaysHot, down, mouseInside, pressed, focused;
    int32_t state;
  };
  // The rows fix which input wins. IsHot and IsAlwaysHot both show hot on a disabled button, a
  // press wins over the mouse being inside, and IsAlwaysHot wins over the focus.
  const Case cases[] = {
      {true, false, false, false, false, false, false, false, kStateNormal},
      {true, false, true, false, false, false, false, false, kStatePressed},
      {false, true, false, false, false, false, false, false, kStateHot},
      {false, false, false, false, false, false, false, false, kStateDisabled},
      {false, false, false, true, false, false, false, false, kStateHot},  // disabled, always hot
      {true, false, false, false, false, true, false, false, kStateHot},
      {true, false, false, false, false, true, true, false, kStatePressed},
      {true, false, false, false, true, false, false, false, kStatePressed},
      {true, false, false, false, false, false, false, true, kStateFocused},
      {true, false, false, true, false, false, false, true, kStateHot},
  };
  for (const Case& c : cases) {
    TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
    button->SetBounds(10, 10, 60, 24);
    button->CreateIn(host);
    button->SetEnabled(c.enabled);
    button->SetIsHot(c.isHot);
    button->SetIsDown(c.isDown);
    button->IsAlwaysHot = c.alwaysHot;
    button->SetDown(c.down);
    if (c.focused) button->SetFocus();
    if (c.pressed) SendMouse(button.Get(), p::WM_LBUTTONDOWN, 5, 5, p::MK_LBUTTON);
    // The button is 60 wide, so x = 5 lies inside it and x = 100 outside.
    TPoint at{c.mouseInside ? 5 : 100, 5};
    // The cursor is placed in screen coordinates, so the point is converted in place from the
    // button's own.
    p::ClientToScreen(button->Handle(), at);
    p::SetCursorPosition(at);
    EXPECT_EQ(button->GetState(), c.state) << "row " << &c - cases;
    // The pressed row sends no button-up. Capture is released and the focus handed back to the
    // host so that neither carries over into the next row.
    p::ReleaseCapture();
    p::SetFocus(host);
  }
}

TEST_F(AlphaButtons, IconsScaleByTheScreenDpi) {
  struct Case {
    int32_t dpi, size;
  };
  // The 16-pixel icon grows by dpi / 96: at 120 that is 16 * 120 / 96 = 20, at 144 it is 24.
  const Case cases[] = {{96, 16}, {120, 20}, {144, 24}, {192, 32}};
  for (const Case& c : cases) {
    // Set before the button exists, so that nothing it works out can come from the row before.
    p::SetPlatformScreenDpi(c.dpi);
    TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
    button->SetOnGetIcon(SolidIcon(16, 0xFF204080));
    ASSERT_NE(button->Icon(), nullptr) << c.dpi;
    EXPECT_EQ(button->Icon()->Width(), c.size) << c.dpi;
    EXPECT_EQ(button->Icon()->Height(), c.size) << c.dpi;
    // The repeated edge keeps the far corner the icon's colour.
    EXPECT_EQ(*DibPixelAt(button->Icon(), c.size - 1, c.size - 1), 0xFF204080u) << c.dpi;
    ASSERT_NE(button->DisabledIcon(), nullptr) << c.dpi;
    EXPECT_EQ(button->DisabledIcon()->Width(), c.size) << c.dpi;
  }
  // The DPI belongs to the platform layer and not to a button, so the last row's 192 must not stay
  // behind for later tests.
  p::SetPlatformScreenDpi(0);
}

TEST_F(AlphaButtons, DisabledIconDimsTheFrameUnderItByTheIconsGray) {
  TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
  button->SetBounds(0, 0, 40, 40);
  // Half transparent red; the corner pixel fully transparent.
  button->SetOnGetIcon([](TCustomControl*, TFastDIB* dib) {
    dib->SetSize(8, 8, 32);
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) *DibPixelAt(dib, x, y) = 0x80FF0000u;
    *DibPixelAt(dib, 0, 0) = 0;
  });
  TFastDIB* disabled = button->DisabledIcon();
  ASSERT_NE(disabled, nullptr);
  // Red weighs 29: gray 28, f = 179; the frame under the icon's middle is button face.
  const uint32_t face = ColorToRGB(clBtnFace);
  // Integer division throughout: 255 * 29 / 256 = 28, 28 / 3 = 9, and 170 + 9 = 179.
  const uint32_t f = 170 + (255 * 29 / 256) / 3;
  // ColorToRGB keeps red in the lowest byte, while a picture pixel is 0xAARRGGBB, so the red and
  // blue bytes change places here. The icon's alpha of 0x80 stays. A face channel of 240, for
  // example, would dim to 240 * 179 / 256 = 167.
  const uint32_t expected = 0x80000000u | (((face & 0xFF) * f / 256) << 16) | ((((face >> 8) & 0xFF) * f / 256) << 8) |
                            (((face >> 16) & 0xFF) * f / 256);
  EXPECT_EQ(*DibPixelAt(disabled, 4, 4), expected);
  // Just the alpha is compared, since the colour of a fully transparent pixel has no effect on the
  // screen.
  EXPECT_EQ(*DibPixelAt(disabled, 0, 0) >> 24, 0u);
}

TEST_F(AlphaButtons, PaintBlendsTheIconLeftAndTheCaptionAfterIt) {
  TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
  button->SetBounds(10, 10, 120, 30);
  button->SetCaption(u"&Open");
  button->SetIsToolbarStyle(true);
  button->SetOnGetIcon(SolidIcon(16, 0x800000FFu));  // half-transparent blue
  button->CreateIn(host);
  // The state is worked out from the cursor, so a cursor left over the button would make it paint
  // hot and spoil the face-colour checks.
  p::SetCursorPosition(TPoint{0, 0});  // away from the button
  button->PaintToBuffer();
  ASSERT_EQ(button->PaintedState(), kStateNormal);
  EXPECT_EQ(button->IconPlace().X, 8) << "Spacing + 4";
  // The icon is centred in the height: (30 - 16) / 2 = 7.
  EXPECT_EQ(button->IconPlace().Y, 7);
  const uint32_t face = ColorToRGB(clBtnFace);
  const uint32_t blended = AlphaBlendPixel(face, RGBColor(0, 0, 255), 0x80);
  // Canvas coordinates start at the button's own corner. The icon covers 8 to 23 across and 7 to
  // 22 down, so (12, 12) lies well inside it.
  EXPECT_EQ(button->Canvas().Pixel(12, 12), blended);
  EXPECT_EQ(button->Canvas().Pixel(2, 2), face) << "a toolbar button in the normal state has no edge";
  // The caption starts after the icon's left edge, its 16 pixels and the spacing of 4, which gives
  // 28.
  EXPECT_EQ(button->TextRect().Left, 8 + 16 + 4);
  TVclCanvas measure;
  measure.Font = button->Font();
  // The width is that of "Open", so the accelerator mark takes no room in the layout.
  EXPECT_EQ(button->TextRect().Right - button->TextRect().Left, measure.TextExtent(u"Open").X);
}

TEST_F(AlphaButtons, ClicksComeOnReleaseInsideAndSetTheFormsModalResult) {
  TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
  button->SetBounds(10, 10, 60, 24);
  button->CreateIn(host);
  button->ModalResult = mrOk;
  int32_t clicks = 0;
  button->OnClick = [&](TCustomControl*) { ++clicks; };
  ClickAt(button.Get(), 5, 5);
  EXPECT_EQ(clicks, 1);
  // The click hands the button's ModalResult on to the form, besides calling OnClick.
  EXPECT_EQ(form->ModalResult, mrOk);
  // Dragged out before the release: no click.
  SendMouse(button.Get(), p::WM_LBUTTONDOWN, 5, 5, p::MK_LBUTTON);
  // x = 80 is past the button's width of 60. The mouse button is still held, yet the state drops
  // to normal.
  SendMouse(button.Get(), p::WM_MOUSEMOVE, 80, 5, p::MK_LBUTTON);
  EXPECT_EQ(button->GetState(), kStateNormal);
  SendMouse(button.Get(), p::WM_LBUTTONUP, 80, 5);
  EXPECT_EQ(clicks, 1);
  // AllowAllUp toggles Down with each click; Space clicks on its release; Enter at once.
  button->SetAllowAllUp(true);
  ClickAt(button.Get(), 5, 5);
  EXPECT_TRUE(button->Down());
  ClickAt(button.Get(), 5, 5);
  EXPECT_FALSE(button->Down());
  SendKey(button.Get(), p::WM_KEYDOWN, p::VK_SPACE);
  EXPECT_EQ(button->GetState(), kStatePressed);
  // Still 3: one from the first click and two from the toggling ones. Space held down shows the
  // button pressed but has not clicked yet.
  EXPECT_EQ(clicks, 3);
  SendKey(button.Get(), p::WM_KEYUP, p::VK_SPACE);
  EXPECT_EQ(clicks, 4);
  SendKey(button.Get(), p::WM_KEYDOWN, p::VK_RETURN);
  EXPECT_EQ(clicks, 5);
  // Dialog keys: Enter only for a default button, Esc only for a cancel one, no modifiers.
  button->SetVisible(true);
  // DialogKey returns true when the button takes the key, and taking it clicks. A refused key
  // leaves the count alone.
  EXPECT_FALSE(button->DialogKey(p::VK_RETURN, 0));
  button->SetDefault(true);
  EXPECT_FALSE(button->DialogKey(p::VK_RETURN, ssCtrl));
  EXPECT_TRUE(button->DialogKey(p::VK_RETURN, 0));
  EXPECT_FALSE(button->DialogKey(p::VK_ESCAPE, 0));
  button->Cancel = true;
  EXPECT_TRUE(button->DialogKey(p::VK_ESCAPE, 0));
  // The two accepted dialog keys, Enter and Esc, raise the count from 5 to 7.
  EXPECT_EQ(clicks, 7);
}

TEST_F(AlphaButtons, DropDownClicksWithin200MsCallOnClickOnce) {
  TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
  button->SetBounds(10, 10, 60, 24);
  button->IsPopupMenu = true;
  button->CreateIn(host);
  int32_t clicks = 0;
  button->OnClick = [&](TCustomControl*) { ++clicks; };
  struct Case {
    uint32_t after;
    int32_t clicks;
  };
  // The first number is the time since the row before, so the presses fall at 0, 199, 399, 449 and
  // 949 ms. Those at 0, 399 and 949 reach OnClick.
  const Case cases[] = {{0, 1}, {199, 1}, {200, 2}, {50, 2}, {500, 3}};
  for (const Case& c : cases) {
    clock.Advance(c.after);
    // A drop-down button clicks on the press.
    SendMouse(button.Get(), p::WM_LBUTTONDOWN, 5, 5, p::MK_LBUTTON);
    EXPECT_EQ(clicks, c.clicks) << "row " << &c - cases;
    // The release must add no second click and must not leave the button down.
    SendMouse(button.Get(), p::WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(clicks, c.clicks) << "row " << &c - cases;
    EXPECT_FALSE(button->Down()) << "row " << &c - cases;
  }
}

TEST_F(AlphaButtons, ResourceIconsLoadFromTheProgramsPngResource) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  bool ok = false;
  // Registration receives a pointer and a length, and static storage keeps the bytes valid after
  // the test returns.
  static const std::string png =
      test::RunOutput({"convert", "-size", "12x10", "xc:#FF000080", "-define", "png:color-type=6", "png:-"}, &ok);
  ASSERT_TRUE(ok);
  RegisterProgramResource("ALPHABUTTONTESTICON", reinterpret_cast<const uint8_t*>(png.data()), png.size());
  TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
  button->SetResourceName("ALPHABUTTONTESTICON");
  ASSERT_NE(button->Icon(), nullptr);
  EXPECT_EQ(button->Icon()->Width(), 12);
  EXPECT_EQ(button->Icon()->Height(), 10);
  // ImageMagick writes the colour as RRGGBBAA and the picture holds AARRGGBB, so #FF000080 is read
  // back as 0x80FF0000.
  EXPECT_EQ(*DibPixelAt(button->Icon(), 3, 3), 0x80FF0000u);
  // Missing, foreign or cut-off data leaves the button without an icon.
  static const std::string text = "not a picture", cut = png.substr(0, png.size() / 2);
  RegisterProgramResource("ALPHABUTTONTEXT", reinterpret_cast<const uint8_t*>(text.data()), text.size());
  RegisterProgramResource("ALPHABUTTONCUT", reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
  for (const char* name : {"NOSUCHICON", "ALPHABUTTONTEXT", "ALPHABUTTONCUT"}) {
    // Each round starts from a good icon, so the null that follows shows that the bad name cleared
    // it.
    button->SetResourceName("ALPHABUTTONTESTICON");
    ASSERT_NE(button->Icon(), nullptr) << name;
    button->SetResourceName(name);
    EXPECT_EQ(button->Icon(), nullptr) << name;
    EXPECT_EQ(button->DisabledIcon(), nullptr) << name;
  }
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

using AlphaButtonHover = test::VclControlsTest;

// The window layer tells no leaving: the control's own watch does, and the button paints at rest.
TEST_F(AlphaButtonHover, LeavingTheButtonRepaintsItAtRest) {
  TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
  button->SetBounds(10, 10, 60, 24);
  button->CreateIn(host);
  int32_t leaves = 0;
  // The hook just counts leave messages. It leaves the result untouched and returns false.
  const uintptr_t hook = platform::AddWindowHook(button->Handle(), [&](HWND, platform::UINT m, platform::WPARAM,
                                                                       platform::LPARAM, platform::LRESULT&) {
    if (m == platform::WM_MOUSELEAVE) ++leaves;
    return false;
  });
  SendMouse(button.Get(), platform::WM_MOUSEMOVE, 5, 5);
  Pump();
  EXPECT_EQ(button->PaintedState(), kStateHot);
  clock.Advance(100);
  Pump();
  EXPECT_EQ(leaves, 0) << "still inside";
  // Moving the cursor sends the button no message by itself. The leave shows up once the clock has
  // moved on and messages are pumped.
  platform::SetCursorPosition(TPoint{0, 0});
  clock.Advance(100);
  Pump();
  Pump();
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(button->PaintedState(), kStateNormal);
  clock.Advance(100);
  Pump();
  EXPECT_EQ(leaves, 1) << "the watch ends with the leave";
  // The hook refers to the local count, which is destroyed before the button, so it must be gone
  // before the test ends.
  platform::RemoveWindowHook(button->Handle(), hook);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

using AlphaButtonLayout = test::VclControlsTest;

TEST_F(AlphaButtonLayout, IconPositionsPlaceTheIconAndTheCaptionTogether) {
  TVclCanvas measure;
  GetSystemGuiFont(measure.Font);
  // The expected places come from the system GUI font, so they hold as long as the button draws
  // its caption in that font.
  const TPoint text = measure.TextExtent(u"Ab");
  struct Case {
    TIconPosition position;
    int32_t spacing;
    TPoint icon;
    TPoint caption;
  };
  // 42 is (100 - 16) / 2, the place of an icon alone. Icon, gap and caption are centred as one
  // block: with a caption 20 wide the icon moves left by 12 to 30 and the caption runs from 50 to
  // 70, which centres the block on 50. The icon does not go left of 4.
  const int32_t leftCenter = std::max(42 - (text.X + 4) / 2, 4);
  const int32_t right = 42 + (text.X + 4) / 2;
  // Here the caption sits under the icon, so the icon rises by half the text height from its
  // centred place, (60 - 16) / 2 = 22.
  const int32_t centerTop = 22 - text.Y / 2;
  const Case cases[] = {
      {TIconPosition::ipLeft, 4, {8, 22}, {28, (60 - text.Y) / 2}},
      {TIconPosition::ipLeftCenter, 4, {leftCenter, 22}, {leftCenter + 20, (60 - text.Y) / 2}},
      {TIconPosition::ipRight, 4, {right, 22}, {right - text.X - 4, (60 - text.Y) / 2}},
      {TIconPosition::ipCenter, 0, {42, centerTop}, {(100 - text.X) / 2, centerTop + 16}},
  };
  for (const Case& c : cases) {
    TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
    button->SetBounds(0, 0, 100, 60);
    button->SetCaption(u"Ab");
    button->SetIconPosition(c.position);
    // The position brings its own spacing: ipCenter makes it 0, so the caption touches the icon's
    // lower edge.
    EXPECT_EQ(button->Spacing(), c.spacing) << "row " << &c - cases;
    button->SetOnGetIcon(SolidIcon(16, 0xFF000000u));
    button->CreateIn(host);
    button->PaintToBuffer();
    EXPECT_EQ(button->IconPlace(), c.icon) << "row " << &c - cases;
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ((TPoint{button->TextRect().Left, button->TextRect().Top}), c.caption) << "row " << &c - cases;
  }
}

TEST_F(AlphaButtonLayout, TheTriangleStepsDownAndLiftsWithAPressedLiftUpButton) {
  TRef<TMyAlphaButton> button = MakeRef<TMyAlphaButton>();
  button->SetBounds(0, 0, 40, 20);
  button->SetIsToolbarStyle(true);
  button->SetIsTriangle(true);
  button->CreateIn(host);
  platform::SetCursorPosition(TPoint{0, 0});
  struct Case {
    bool pressed;
    int32_t dx, dy;
  };
  const Case cases[] = {{false, 0, 0}, {true, 1, -1}};
  for (const Case& c : cases) {
    button->SetIsDown(c.pressed);
    button->IsLiftUp = true;
    button->PaintToBuffer();
    TVclCanvas& canvas = button->Canvas();
    // The lines are 7, 5, 3 and 1 pixels wide, each starting one pixel further right. The pixels
    // just outside both ends must be button face, which pins the exact width. Pressed, the first
    // line starts at (27, 7) in place of (26, 8).
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t y = 8 + i + c.dy, x = 26 + i + c.dx;
      EXPECT_EQ(canvas.Pixel(x - 1, y), ColorToRGB(clBtnFace)) << "row " << &c - cases << " line " << i;
      for (int32_t k = 0; k < 7 - 2 * i; ++k) EXPECT_EQ(canvas.Pixel(x + k, y), clBlack) << "row " << &c - cases << " line " << i;
      EXPECT_EQ(canvas.Pixel(x + 7 - 2 * i, y), ColorToRGB(clBtnFace)) << "row " << &c - cases << " line " << i;
    }
  }
  // Disabled, it is drawn in button shadow.
  button->SetIsDown(false);
  button->SetEnabled(false);
  button->PaintToBuffer();
  EXPECT_EQ(button->Canvas().Pixel(26, 8), ColorToRGB(clBtnShadow));
}

}  // namespace
}  // namespace slm
