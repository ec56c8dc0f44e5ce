// Frame trees in real windows: SDL windows under the offscreen driver, or X11 windows when the test
// runs under Xvfb (then a screenshot of the root window taken by xwd is compared too).
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/display/PlatformDisplay.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/text/PlatformText.h"
#include "support/TestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/native/winFrameDrawDevice.h"
#include "toolkit/native/winFrames.h"
#include "toolkit/native/winSurface.h"
#include "toolkit/PictureTestSupport.h"

namespace slm {
namespace {

namespace p = platform;
using test::AddPanel;
using test::TTestPanel;

constexpr TArgbColor kHostRed = 0xFFD02020, kHostBlue = 0xFF2040D0, kHostGreen = 0xFF20A040;
constexpr TRect kFormBounds{100, 80, 420, 320};

bool NearColour(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

bool Dark(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) < 200; }

bool UnderX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

// The vertical resolution X reports (xdpyinfo), 0 when the tool fails.
int XDisplayDpi() {
  FILE* pipe = ::popen("xdpyinfo 2>/dev/null", "r");
  if (!pipe) return 0;
  char line[256];
  int x = 0, y = 0;
  while (std::fgets(line, sizeof line, pipe))
    if (std::sscanf(line, " resolution: %dx%d dots per inch", &x, &y) == 2) break;
  ::pclose(pipe);
  return y;
}

class SdlHostedWindow : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    backend = p::InstallSdlEventBackend();
    ASSERT_NE(backend, nullptr) << SDL_GetError();
    host = p::InstallSdlWindowHost();
    ASSERT_NE(host, nullptr);
    if (std::getenv("SLM_EXPECT_X11")) { ASSERT_TRUE(UnderX11()) << "driver " << SDL_GetCurrentVideoDriver(); }
    form = New<TWinForm>();
    form->SetBorderStyle(0);
    form->SetBounds(kFormBounds);
    root = form->RootControl();
    red = AddPanel(root, TRect{10, 10, 110, 110}, kHostRed);
    blue = AddPanel(root, TRect{150, 10, 250, 110}, kHostBlue);
    caption = New<test::TTestCaption>(root->CreateChildFrame(), u"Slidemill", TRgbColor{0, 0, 0});
    caption->SetBounds(TRect{10, 150, 200, 190});
    output = CreateFrameDrawDeviceHook(root->CreateChildFrame(), "output");
    output->Color = kHostGreen;
    output->SetBounds(TRect{260, 150, 310, 230});
    output->GetDevice();
    form->Show();
    p::SetActiveWindow(form->Handle());
    ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0; }));
  }
  void TearDown() override {
    if (form) form->Free();
    FreeDeferredControls();
    p::RemoveSdlWindowHost();
    p::SetEventBackend(nullptr);
    test::NativeToolkitTest::TearDown();
  }
  // Handles messages until the condition holds (the X server answers in its own time); the
  // fixture's clock is fake, so the limit is counted on the real one.
  template <class F>
  bool PumpUntil(F done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) {
      Pump();
      p::WaitMessage(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a spin would hold a core the X server needs
    }
    return done();
  }
  uint32_t WindowWindowId() { return SDL_GetWindowID(host->SdlWindowOf(form->Handle())); }
  void PushKey(bool down, SDL_Keycode sym, SDL_Scancode sc, uint16_t mod) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = WindowWindowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushButton(bool down, int x, int y) {
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = WindowWindowId();
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // A key press as SDL reports it: key down, its text, key up.
  void TypeLetter(char letter) {
    const auto scancode = static_cast<SDL_Scancode>(SDL_SCANCODE_A + (letter - 'a'));
    PushKey(true, letter, scancode, 0);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.windowID = WindowWindowId();
    e.text.text[0] = letter;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PushKey(false, letter, scancode, 0);
  }
  // What the window should show: the retained picture with the output area over it.
  std::vector<uint32_t> ExpectedPicture() {
    TWinSurface* surface = form->RootFrame()->Surface();
    std::vector<uint32_t> px(320u * 240u);
    for (int y = 0; y < 240; ++y)
      for (int x = 0; x < 320; ++x)
        px[static_cast<size_t>(y * 320 + x)] = x >= 260 && x < 310 && y >= 150 && y < 230 ? kHostGreen : surface->PixelAt(x, y);
    return px;
  }
  std::vector<uint32_t> WindowPixels() {
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(host->ReadWindowPixels(form->Handle(), w, h, pixels));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    return pixels;
  }

  std::shared_ptr<p::TSdlEventBackend> backend;
  p::TSdlWindowHost* host = nullptr;
  TWinForm* form = nullptr;
  TWinRootControl* root = nullptr;
  TTestPanel* red = nullptr;
  TTestPanel* blue = nullptr;
  test::TTestCaption* caption = nullptr;
  TFrameDrawDevice* output = nullptr;
};

// What the tree put where: checked in the window's picture and, under X, on the screen.
void CheckPicture(const std::vector<uint32_t>& px, int32_t width, const char* source) {
  ASSERT_EQ(px.size(), static_cast<size_t>(width) * 240) << source;
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y * width + x)]; };
  struct Case {
    const char* Name;
    TPoint At;
    TArgbColor Colour;
  };
  const Case cases[] = {{"red panel", {20, 20}, kHostRed},        {"red panel corner", {109, 109}, kHostRed},
                        {"blue panel", {200, 50}, kHostBlue},     {"root face", {5, 5}, SysColor32(p::COLOR_BTNFACE)},
                        {"between panels", {130, 60}, SysColor32(p::COLOR_BTNFACE)},
                        {"output area", {280, 200}, kHostGreen}, {"output corner", {260, 150}, kHostGreen},
                        {"right of the output", {311, 200}, SysColor32(p::COLOR_BTNFACE)}};
  for (const Case& c : cases)
    EXPECT_TRUE(NearColour(at(c.At.X, c.At.Y), c.Colour))
        << source << ": " << c.Name << " " << std::hex << at(c.At.X, c.At.Y) << " wanted " << c.Colour;
  int dark = 0, darkOutside = 0;
  for (int y = 140; y < 200; ++y)
    for (int x = 0; x < 250; ++x) {
      const bool inside = x >= 10 && x < 200 && y >= 150 && y < 190;
      if (Dark(at(x, y))) (inside ? dark : darkOutside)++;
    }
  EXPECT_GT(dark, 40) << source << ": the caption's glyphs";
  EXPECT_EQ(darkOutside, 0) << source;
}

TEST_F(SdlHostedWindow, ShowsPanelsCaptionsAndTheOutputAreaWhereTheTreePutThem) {
  CheckPicture(WindowPixels(), 320, "window");
  if (!UnderX11()) return;
  std::vector<uint32_t> shot;
  // The X server draws in its own time: look until the picture is there.
  PumpUntil([&] {
    shot = test::ScreenPicture(kFormBounds).Pixels;
    return shot.size() == 320u * 240u && NearColour(shot[20 * 320 + 20], kHostRed) &&
           NearColour(shot[200 * 320 + 280], kHostGreen);
  });
  ASSERT_EQ(shot.size(), 320u * 240u) << "xwd or ImageMagick failed";
  CheckPicture(shot, 320, "screen");
}

TEST_F(SdlHostedWindow, OnlyDirtyBlocksAreUploaded) {
  const int64_t before = host->UploadedPixels();
  const int32_t presents = host->Presents();
  red->Colour = kHostBlue;
  red->Invalidate();  // (10, 10, 110, 110): blocks 8..112 in both directions
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > presents; }));
  EXPECT_EQ(host->UploadedPixels() - before, 104 * 104);
  auto px = WindowPixels();
  EXPECT_TRUE(NearColour(px[20 * 320 + 20], kHostBlue));
  EXPECT_TRUE(NearColour(px[50 * 320 + 200], kHostBlue));
}

// The first pixel where two pictures of the form differ, as text ("" when they agree).
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (!NearColour(a[i], b[i]))
      return "at (" + std::to_string(i % 320) + ", " + std::to_string(i / 320) + "): " + std::to_string(a[i]) + " vs " +
             std::to_string(b[i]);
  return "";
}

// One typed character sends only the edit's dirty blocks to the display, and the display then shows
// the retained picture everywhere: on the window's surface and, under X, on the screen.
TEST_F(SdlHostedWindow, ATypedCharacterShowsOnlyTheEditsBlocks) {
  TFrameEdit* edit = CreateFrameEdit(root->CreateChildFrame(), nullptr);
  edit->SetBounds(TRect{60, 196, 250, 0});
  edit->SetText(u"Slide");
  edit->TextControl()->SetFocus();
  int32_t presents = host->Presents();
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > presents; }));
  const std::vector<uint32_t> before = WindowPixels();
  TPoint at;
  edit->GetPosition(at);
  const TRect box{at.X, at.Y, at.X + edit->Width(), at.Y + edit->Height()};
  // The box rounded out to whole 8 x 8 blocks.
  const TRect blocks{box.Left / 8 * 8, box.Top / 8 * 8, (box.Right + 7) / 8 * 8, (box.Bottom + 7) / 8 * 8};
  const int64_t blockPixels = int64_t(blocks.Right - blocks.Left) * (blocks.Bottom - blocks.Top);
  const int64_t uploaded = host->UploadedPixels(), presented = host->PresentedPixels();
  presents = host->Presents();
  TypeLetter('x');  // the focused edit had all its text selected: "x" replaces it
  ASSERT_TRUE(PumpUntil([&] { return edit->GetText() == u"x" && host->Presents() > presents; }));
  EXPECT_GT(host->PresentedPixels() - presented, 0);
  EXPECT_LE(host->PresentedPixels() - presented, blockPixels);
  EXPECT_GT(host->UploadedPixels() - uploaded, 0);
  EXPECT_LE(host->UploadedPixels() - uploaded, blockPixels);
  const std::vector<uint32_t> after = WindowPixels(), expected = ExpectedPicture();
  EXPECT_EQ(FirstDifference(after, expected), "") << "window";
  int changed = 0, changedOutside = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const size_t i = static_cast<size_t>(y * 320 + x);
      if (before[i] == after[i]) continue;
      const bool inside = x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
      (inside ? changed : changedOutside)++;
    }
  EXPECT_GT(changed, 20) << "the edit's new text";
  EXPECT_EQ(changedOutside, 0);
  if (!UnderX11()) return;
  std::vector<uint32_t> shot;
  PumpUntil([&] {
    shot = test::ScreenPicture(kFormBounds).Pixels;
    return FirstDifference(shot, expected).empty();
  });
  EXPECT_EQ(FirstDifference(shot, expected), "") << "screen (xwd)";
}

// Where an output area no longer lies, the window's own picture comes back.
TEST_F(SdlHostedWindow, AShrunkOutputAreaGivesItsOldPlaceBackToThePicture) {
  output->SetBounds(TRect{260, 150, 300, 200});
  ASSERT_TRUE(PumpUntil([&] { return NearColour(WindowPixels()[220 * 320 + 305], SysColor32(p::COLOR_BTNFACE)); }));
  const std::vector<uint32_t> px = WindowPixels();
  EXPECT_TRUE(NearColour(px[170 * 320 + 280], kHostGreen));
  EXPECT_TRUE(NearColour(px[220 * 320 + 280], SysColor32(p::COLOR_BTNFACE)));
}

TEST_F(SdlHostedWindow, TabShiftTabAndArrowsMoveTheFocus) {
  red->SetFocus();
  TTestPanel* third = AddPanel(root, TRect{10, 200, 60, 230}, kHostRed);
  struct Step {
    const char* Name;
    SDL_Keycode Sym;
    SDL_Scancode Scan;
    uint16_t Mod;
    TFrameControl* Focus;
  };
  const Step steps[] = {
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 0, blue},
      {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, 0, third},
      {"Tab wraps", SDLK_TAB, SDL_SCANCODE_TAB, 0, red},
      {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, third},
      {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, 0, blue},
      {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, 0, third},
  };
  for (const Step& s : steps) {
    // The key state is the layer's current one: the releases follow once the press was handled.
    if (s.Mod) PushKey(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, s.Mod);
    PushKey(true, s.Sym, s.Scan, s.Mod);
    ASSERT_TRUE(PumpUntil([&] { return s.Focus->Focused(); })) << s.Name;
    PushKey(false, s.Sym, s.Scan, s.Mod);
    if (s.Mod) PushKey(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0);
    PumpUntil([&] { return p::GetKeyState(p::VK_SHIFT) >= 0 && p::GetKeyState(static_cast<int>(p::VK_TAB)) >= 0; });
  }
  EXPECT_TRUE(root->CuesShown());
}

TEST_F(SdlHostedWindow, ClicksGoToTheControlUnderThePointer) {
  PushButton(true, 160, 20);
  PushButton(false, 160, 20);
  ASSERT_TRUE(PumpUntil([&] { return blue->Mouse.size() >= 2; }));
  EXPECT_EQ(blue->Mouse[0].Kind, kMouseDown);
  EXPECT_EQ(blue->Mouse[0].Local, (TPoint{10, 10}));
  EXPECT_EQ(blue->Mouse[1].Kind, kMouseUp);
  EXPECT_TRUE(red->Mouse.empty());
}

TEST_F(SdlHostedWindow, CaptionsBecomeNativeTitles) {
  form->SetCaption(u"Diaporama \u00e9t\u00e9 \U0001F3B5");
  EXPECT_STREQ(SDL_GetWindowTitle(host->SdlWindowOf(form->Handle())), "Diaporama \xc3\xa9t\xc3\xa9 \xf0\x9f\x8e\xb5");
}

// X11 windows take an opacity (the window manager shows it where it composes); the offscreen
// driver's windows refuse it and stay opaque.
TEST_F(SdlHostedWindow, WholeWindowOpacityWhereTheNativeWindowsHaveIt) {
  TWinFrameForm* ff = New<TWinFrameForm>(form);
  SDL_Window* window = host->SdlWindowOf(form->Handle());
  float opacity = 0;
  const bool applied = FrameFormAlphaHook(ff, 128);
  EXPECT_EQ(applied, UnderX11());
  ASSERT_EQ(SDL_GetWindowOpacity(window, &opacity), 0);
  EXPECT_NEAR(opacity, applied ? 128 / 255.0f : 1.0f, 0.01f);
  EXPECT_EQ((p::GetWindowLongPtr(form->Handle(), p::GWL_EXSTYLE) & p::WS_EX_LAYERED) != 0, applied);
  EXPECT_TRUE(FrameFormAlphaHook(ff, 255));
  ASSERT_EQ(SDL_GetWindowOpacity(window, &opacity), 0);
  EXPECT_NEAR(opacity, 1.0f, 0.01f);
  EXPECT_EQ(p::GetWindowLongPtr(form->Handle(), p::GWL_EXSTYLE) & p::WS_EX_LAYERED, 0);
  form = nullptr;  // the frame form frees its window form
  ff->Free();
}

// X11 windows follow the form's border and stay-on-top state; the offscreen driver's windows have
// neither frames nor a stacking order to show them.
TEST_F(SdlHostedWindow, BorderAndStayOnTopReachTheNativeWindow) {
  SDL_Window* window = host->SdlWindowOf(form->Handle());
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);  // border kind 0
  form->SetStayOnTop(true);
  form->SetBorderStyle(1);
  const uint32_t flags = SDL_GetWindowFlags(window);
  if (!UnderX11()) return;
  EXPECT_TRUE(flags & SDL_WINDOW_ALWAYS_ON_TOP);
  EXPECT_FALSE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
  form->SetStayOnTop(false);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_ALWAYS_ON_TOP);
}

// A program that presents 3D output into its windows asks for windows with a GL drawable; frame
// trees in them still present their pictures.
TEST_F(SdlHostedWindow, WindowsForThreeDOutputTakeAGlDrawable) {
  host->OpenGLWindows = true;
  TWinForm* second = New<TWinForm>();
  second->SetBounds(TRect{500, 80, 700, 280});
  AddPanel(second->RootControl(), TRect{10, 10, 110, 110}, kHostRed);
  const int32_t before = host->Presents();
  second->Show();
  EXPECT_TRUE(SDL_GetWindowFlags(host->SdlWindowOf(second->Handle())) & SDL_WINDOW_OPENGL);
  EXPECT_TRUE(PumpUntil([&] { return host->Presents() > before; }));
  second->Free();
  host->OpenGLWindows = false;
}

// The form's hover checks stop while the pointer rests inside; leaving the window afterwards still
// gives the control under it its leave, from the X server's own report.
TEST_F(SdlHostedWindow, LeavingAfterThePointerRestedGivesTheLeave) {
  if (!UnderX11()) return;  // the offscreen driver has no pointer to move
  auto moveTo = [](int x, int y) {
    return std::system(("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)).c_str()) == 0;
  };
  ASSERT_TRUE(moveTo(kFormBounds.Left + 30, kFormBounds.Top + 30)) << "xdotool failed";
  ASSERT_TRUE(PumpUntil([&] { return form->HoverTimerRunning(); })) << "no motion came";
  for (int i = 0; i < 3 && form->HoverTimerRunning(); ++i) {
    clock.Advance(kHoverPeriodMs);
    Pump();
  }
  ASSERT_FALSE(form->HoverTimerRunning()) << "the checks go on while the pointer rests";
  EXPECT_EQ(red->Leaves, 0);
  ASSERT_TRUE(moveTo(kFormBounds.Left - 50, kFormBounds.Top - 50));
  EXPECT_TRUE(PumpUntil([&] { return red->Leaves == 1; })) << "no leave";
}

// The player's window (a GL drawable, a renderer's frames in its output area) shows a new picture
// only when something of it changed: presenting the same picture again would cover the renderer's
// frame and cost a whole window each time.
TEST_F(SdlHostedWindow, AGlWindowPresentsOnlyWhatChanged) {
  host->OpenGLWindows = true;
  TWinForm* gl = New<TWinForm>();
  gl->SetBorderStyle(0);
  gl->SetBounds(TRect{500, 80, 700, 280});
  TTestPanel* panel = AddPanel(gl->RootControl(), TRect{10, 10, 110, 110}, kHostRed);
  auto* area = dynamic_cast<TWinFrameDrawDevice*>(CreateFrameDrawDeviceHook(gl->RootControl()->CreateChildFrame(), "out"));
  ASSERT_NE(area, nullptr);
  area->Color = kHostGreen;
  area->SetBounds(TRect{120, 10, 190, 190});
  area->GetDevice();
  gl->Show();
  host->OpenGLWindows = false;
  ASSERT_TRUE(PumpUntil([&] { return gl->Paints > 0; }));
  ASSERT_TRUE(SDL_GetWindowFlags(host->SdlWindowOf(gl->Handle())) & SDL_WINDOW_OPENGL);
  TWinSurface* surface = gl->RootFrame()->Surface();
  struct Case {
    const char* Name;
    std::function<void()> Act;
    bool Presents;
  };
  const Case cases[] = {
      {"the output area set again where it is", [&] { area->UpdateBounds(); }, false},
      {"a dirty rectangle outside the window",
       [&] {
         TRectList outside;
         RectListAdd(outside, TRect{400, 400, 420, 420});
         surface->PaintRects(gl->Handle(), 0, outside, 0);
       },
       false},
      {"a panel painted anew",
       [&] {
         panel->Colour = kHostBlue;
         panel->Invalidate();
       },
       true},
      {"the output area moved", [&] { area->SetBounds(TRect{120, 20, 190, 190}); }, true},
  };
  for (const Case& c : cases) {
    // Whatever the window had to show is shown.
    for (int i = 0; i < 3; ++i) Pump();
    const int32_t before = host->Presents();
    c.Act();
    if (c.Presents) {
      EXPECT_TRUE(PumpUntil([&] { return host->Presents() > before; })) << c.Name;
    } else {
      for (int i = 0; i < 3; ++i) Pump();
      EXPECT_EQ(host->Presents(), before) << c.Name;
    }
  }
  gl->Free();
}

// The styles' scale follows the display's resolution: what X reports, 96 where the display has
// none (the offscreen driver).
TEST_F(SdlHostedWindow, TheDisplaysResolutionGivesTheScale) {
  const int expected = UnderX11() ? XDisplayDpi() : 96;
  ASSERT_GT(expected, 0) << "xdpyinfo failed";
  EXPECT_EQ(p::PlatformScreenDpi(), expected);
  auto* styles = static_cast<TWinControlStyles*>(GlobalDefaultStyles());
  styles->LoadSystemSettings();
  EXPECT_DOUBLE_EQ(styles->ScaleY, expected / 96.0);
  EXPECT_DOUBLE_EQ(styles->ScaleX, expected / 96.0);
  if (!UnderX11()) return;
  // The resolution the desktop chose goes before the screen's physical one.
  ASSERT_EQ(std::system("xprop -root -format RESOURCE_MANAGER 8s -set RESOURCE_MANAGER 'Xft.dpi: 144'"), 0)
      << "xprop failed";
  EXPECT_EQ(p::X11ScreenDpi(), 144);
  EXPECT_EQ(std::system("xprop -root -remove RESOURCE_MANAGER"), 0);
  EXPECT_EQ(p::X11ScreenDpi(), expected);
}

TEST_F(SdlHostedWindow, ANativeResizeResizesTheTree) {
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.windowID = WindowWindowId();
  e.window.data1 = 400;
  e.window.data2 = 300;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  ASSERT_TRUE(PumpUntil([&] { return root->Width() == 400; }));
  EXPECT_EQ(root->Height(), 300);
  EXPECT_EQ(form->Bounds(), (TRect{100, 80, 500, 380}));
}

}  // namespace
}  // namespace slm

