// Child windows in a real X11 window under openbox, driven by xdotool as a user drives them: a
// click lands in the child under the pointer, the children's pictures show in a screenshot (written
// to children/ in the working directory for a look), keys reach the focused child and the wheel
// climbs from it. The test starts its own X server and window manager.
#include <SDL.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/ToolTestSupport.h"

extern char** environ;

namespace slm::platform {
namespace {

using test::MessageRecorder;

std::string Shell(const std::string& command, bool* ok = nullptr) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (ok) *ok = false;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (ok) *ok = status == 0;
  return out;
}

pid_t SpawnQuiet(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Colours of the windows' pictures (blue, green, red in the rows).
constexpr uint32_t kGrey = 0x808080, kRed = 0xD02020, kBlue = 0x2040D0;

// Paints every window of its class in the colour kept in its user data.
class PaintedClass : public MessageRecorder {
 public:
  PaintedClass() : MessageRecorder(u"Painted") {}

  static void Paint(HWND h) {
    PAINTSTRUCT ps;
    BeginPaint(h, ps);
    TRect client;
    GetClientRect(h, client);
    const auto colour = static_cast<uint32_t>(GetWindowLongPtr(h, GWLP_USERDATA));
    std::vector<uint8_t> row(static_cast<size_t>(client.Right) * 3);
    for (size_t x = 0; x < row.size(); x += 3) {
      row[x] = static_cast<uint8_t>(colour);
      row[x + 1] = static_cast<uint8_t>(colour >> 8);
      row[x + 2] = static_cast<uint8_t>(colour >> 16);
    }
    std::vector<const uint8_t*> rows(static_cast<size_t>(client.Bottom), row.data());
    PresentWindowPixels(h, TPixelRows{rows.data(), client.Right, client.Bottom}, ps.Rects);
    EndPaint(h, ps);
  }
};

class ChildWindowsInX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xwd", "convert"}),
                "Xvfb, openbox, xdotool, xprop, xwininfo, xwd or ImageMagick missing");
    xvfb = std::make_unique<test::TXvfb>(24, "800x600");
    ASSERT_FALSE(xvfb->Display().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", xvfb->Display().c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    windowManager = SpawnQuiet({"openbox", "--sm-disable"});
    ASSERT_GT(windowManager, 0);
    // SDL looks for the window manager once, when its video starts.
    ASSERT_TRUE(test::WaitUntil(
        [] { return Shell("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos; },
        20000))
        << "openbox did not start";
    ResetWindowLayerForTesting();
    backend = InstallSdlEventBackend();
    ASSERT_NE(backend, nullptr) << SDL_GetError();
    host = InstallSdlWindowHost();
    ASSERT_NE(host, nullptr);
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    painted = std::make_unique<PaintedClass>();
    painted->SetReaction([this](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
      if (m == WM_PAINT) {
        PaintedClass::Paint(h);
        return true;
      }
      if (m == WM_LBUTTONDOWN && h == field) SetFocus(field);  // a control that takes the focus
      if (m == WM_MOUSEWHEEL && h == panel) {                   // a box that keeps the wheel
        r = 0;
        return true;
      }
      return false;
    });
  }

  void TearDown() override {
    if (host) RemoveSdlWindowHost();
    if (backend) SetEventBackend(nullptr);
    ResetWindowLayerForTesting();
    if (windowManager > 0) {
      ::kill(windowManager, SIGTERM);
      int status = 0;
      ::waitpid(windowManager, &status, 0);
    }
    xvfb.reset();
  }

  HWND Make(HWND parent, uint32_t style, const TRect& r, uint32_t colour) {
    HWND h = CreateWindowEx(0, u"Painted", parent ? u"" : u"Slidemill children", style, r.Left, r.Top, r.Right - r.Left,
                            r.Bottom - r.Top, parent, 0, nullptr);
    SetWindowLongPtr(h, GWLP_USERDATA, static_cast<intptr_t>(colour));
    return h;
  }

  // Handles messages until the condition holds (the X server and openbox answer in their own time).
  template <class F>
  bool PumpUntil(F done) {
    return test::WaitUntil(
        [&] {
          TMsg msg;
          while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(msg);
            DispatchMessage(msg);
          }
          return done();
        },
        20000);
  }

  // The top-level window where the layer and the X server both see it.
  bool Placed() {
    bool ok = false;
    const std::string info = Shell("xwininfo -name 'Slidemill children' 2>/dev/null", &ok);
    TRect r;
    if (!ok || !GetWindowRect(top, r)) return false;
    const auto value = [&](const std::string& label) {
      const size_t at = info.find(label + ":");
      return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + label.size() + 1);
    };
    return value("Absolute upper-left X") == r.Left && value("Absolute upper-left Y") == r.Top &&
           info.find("IsViewable") != std::string::npos;
  }

  TPoint ScreenCentre(HWND h) {
    TRect r;
    GetWindowRect(h, r);
    return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  }

  static bool Xdo(const std::string& args) {
    bool ok = false;
    Shell("xdotool " + args + " 2>&1", &ok);
    return ok;
  }

  // A screenshot of the whole screen (kept as children/<name>.png) and its pixels (0xRRGGBB).
  std::vector<uint32_t> Screenshot(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::current_path() / "children";
    std::filesystem::create_directories(dir);
    const std::string png = (dir / (name + ".png")).string(), raw = (dir / (name + ".rgb")).string();
    bool ok = false;
    Shell("xwd -root -silent | convert xwd:- " + png + " && convert " + png + " -depth 8 rgb:" + raw, &ok);
    std::vector<uint32_t> pixels;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
      pixels.push_back((uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2]);
    std::filesystem::remove(raw);
    return pixels;
  }

  // The colour of a window's client area at a point, as the screen shows it.
  static uint32_t At(const std::vector<uint32_t>& screen, HWND h, int32_t x, int32_t y) {
    TPoint p{x, y};
    ClientToScreen(h, p);
    const size_t i = static_cast<size_t>(p.Y) * 800 + static_cast<size_t>(p.X);
    return i < screen.size() ? screen[i] : 0xFFFFFFFF;
  }

  std::unique_ptr<test::TXvfb> xvfb;
  pid_t windowManager = -1;
  std::shared_ptr<TSdlEventBackend> backend;
  TSdlWindowHost* host = nullptr;
  std::unique_ptr<PaintedClass> painted;
  HWND top = nullptr, panel = nullptr, field = nullptr;
};

TEST_F(ChildWindowsInX11, ClicksKeysAndTheWheelReachChildrenWhosePicturesShow) {
  top = Make(nullptr, WS_OVERLAPPEDWINDOW, TRect{100, 100, 500, 400}, kGrey);
  panel = Make(top, WS_CHILD | WS_VISIBLE, TRect{50, 50, 250, 200}, kRed);
  field = Make(panel, WS_CHILD | WS_VISIBLE, TRect{100, 60, 180, 100}, kBlue);
  ShowWindow(top, SW_SHOW);
  SetActiveWindow(top);
  ASSERT_TRUE(PumpUntil([&] { return Placed() && host->Presents() > 0; })) << "the window was never shown";

  // A click on the field lands there, in its own coordinates, and it takes the focus.
  const TPoint centre = ScreenCentre(field);
  ASSERT_TRUE(Xdo("mousemove " + std::to_string(centre.X) + " " + std::to_string(centre.Y) + " click 1"));
  ASSERT_TRUE(PumpUntil([&] { return !painted->Of(WM_LBUTTONUP).empty(); })) << "the click never came";
  const auto down = painted->Of(WM_LBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].Window, field);
  EXPECT_EQ(down[0].LParam, MakeLParam(40, 20));
  EXPECT_EQ(painted->Of(WM_MOUSEACTIVATE).front().Window, field);
  EXPECT_EQ(GetFocus(), field);

  // Each window shows its own picture: the panel over the top, the field over the panel.
  auto screen = Screenshot("clicked");
  EXPECT_EQ(At(screen, top, 10, 10), kGrey);
  EXPECT_EQ(At(screen, top, 290, 240), kGrey);
  EXPECT_EQ(At(screen, panel, 10, 10), kRed);
  EXPECT_EQ(At(screen, panel, 190, 140), kRed);
  EXPECT_EQ(At(screen, field, 2, 2), kBlue);
  EXPECT_EQ(At(screen, field, 77, 37), kBlue);

  // Keys go to the focused field.
  ASSERT_TRUE(PumpUntil([&] { return SDL_GetKeyboardFocus() == host->SdlWindowOf(top); })) << "no X focus";
  ASSERT_TRUE(Xdo("key a"));
  ASSERT_TRUE(PumpUntil([&] { return !painted->Of(WM_KEYUP).empty(); })) << "the key never came";
  const auto keys = painted->Of(WM_KEYDOWN);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].Window, field);
  EXPECT_EQ(keys[0].WParam, static_cast<WPARAM>('A'));

  // The wheel over the panel goes to the focus and climbs to the panel, which keeps it.
  const TPoint overPanel = ScreenCentre(panel);
  ASSERT_TRUE(Xdo("mousemove " + std::to_string(overPanel.X) + " " + std::to_string(overPanel.Y - 60) + " click 5"));
  ASSERT_TRUE(PumpUntil([&] { return painted->Of(WM_MOUSEWHEEL).size() >= 2; })) << "the wheel never came";
  const auto wheel = painted->Of(WM_MOUSEWHEEL);
  ASSERT_EQ(wheel.size(), 2u);
  EXPECT_EQ(wheel[0].Window, field);
  EXPECT_EQ(wheel[1].Window, panel);
  EXPECT_EQ(static_cast<int16_t>(HiWord(wheel[0].WParam)), -120);

  // Moved, the panel leaves its old place to the top's picture.
  MoveWindow(panel, 200, 120, 200, 150, true);
  const size_t before = painted->Of(WM_PAINT).size();
  ASSERT_TRUE(PumpUntil([&] { return painted->Of(WM_PAINT).size() >= before + 3; })) << "nothing repainted";
  screen = Screenshot("moved");
  EXPECT_EQ(At(screen, top, 60, 60), kGrey);
  EXPECT_EQ(At(screen, top, 395, 265), kRed);  // the panel runs out of the top's client area there
  EXPECT_EQ(At(screen, panel, 10, 10), kRed);
  EXPECT_EQ(At(screen, field, 2, 2), kBlue);
}

}  // namespace
}  // namespace slm::platform

