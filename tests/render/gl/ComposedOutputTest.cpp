// A presenter's frame in a window whose picture is composed anew (an expose, a repaint of the
// whole window): the window's compose clears its output areas, and the presenter's last frame must
// come back into its area before the buffers swap, never at a place its control has left. The test
// runs itself again in an X server of its own.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gl/GlWindow.h"
#include "platform/sdl/SdlEventBackend.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/RenderTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

constexpr uint32_t kGrey = 0x808080, kGreen = 0x20A040, kAreaColour = 0x303030, kRed = 0xD02020;

// 24-bit rows (blue, green, red) of one colour, as the window layer presents them.
struct TSolidRows {
  TSolidRows(int32_t width, int32_t height, uint32_t colour) : Row(static_cast<size_t>(width) * 3) {
    for (size_t x = 0; x < Row.size(); x += 3) {
      Row[x] = static_cast<uint8_t>(colour);
      Row[x + 1] = static_cast<uint8_t>(colour >> 8);
      Row[x + 2] = static_cast<uint8_t>(colour >> 16);
    }
    Rows.assign(static_cast<size_t>(height), Row.data());
    Pixels = p::TPixelRows{Rows.data(), width, height};
  }
  std::vector<uint8_t> Row;
  std::vector<const uint8_t*> Rows;
  p::TPixelRows Pixels;
};

struct TCheck {
  int32_t X, Y;
  uint32_t Colour;
  const char* What;
};

void ExpectPixels(p::TSdlWindowHost* host, HWND window, const std::vector<TCheck>& checks, const char* step) {
  int32_t w = 0, h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(host->ReadWindowPixels(window, w, h, argb)) << step;
  for (const TCheck& c : checks)
    EXPECT_EQ(argb[static_cast<size_t>(c.Y * w + c.X)] & 0xFFFFFFu, c.Colour)
        << step << ": " << c.What << " at " << c.X << "," << c.Y;
}

TEST(ComposedOutput, TheWindowsNextComposeKeepsThePresentersFrameInItsAreaAndNowhereElse) {
  if (!std::getenv("SLM_COMPOSE_ON_X")) {
    SLM_REQUIRE(test::HaveTools({"xvfb-run"}), "xvfb-run missing");
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const std::string command = "SLM_COMPOSE_ON_X=1 SDL_VIDEODRIVER=x11 xvfb-run -a -s '-screen 0 1280x800x24' '" +
                                std::string(self) + "' --gtest_filter=ComposedOutput.*";
    EXPECT_EQ(test::RunShell(command), 0);
    return;
  }
  p::ResetWindowLayerForTesting();
  p::TSdlWindowHost* host = p::InstallSdlWindowHost();
  ASSERT_NE(host, nullptr);
  host->OpenGLWindows = true;
  p::WNDCLASS wc;
  wc.WndProc = p::MakeWndProc(&p::DefWindowProc);
  wc.ClassName = u"ComposedOutputWindow";
  ASSERT_NE(p::RegisterClass(wc), 0);
  HWND top = p::CreateWindowEx(0, u"ComposedOutputWindow", u"", p::WS_VISIBLE, 0, 0, 128, 64, nullptr, 0, nullptr);
  ASSERT_NE(top, nullptr);
  const TSolidRows grey(128, 64, kGrey), green(128, 64, kGreen);
  ASSERT_TRUE(p::PresentWindowPixels(top, grey.Pixels, {TRect{0, 0, 128, 64}}));
  ASSERT_TRUE(host->UsesOpenGL(top));
  const TRect area{16, 8, 48, 40};
  p::SetWindowOutputArea(top, 1, &area, 0xFF000000u | kAreaColour);

  std::unique_ptr<p::TGlWindowPresenter> presenter = p::TGlWindowPresenter::Create(p::SdlWindowOfWindow(top));
  ASSERT_NE(presenter, nullptr) << SDL_GetError();
  std::vector<uint32_t> frame(32 * 32, 0xFF000000u | kRed);
  ASSERT_TRUE(presenter->Present(frame.data(), 32, 32, 32 * 4, area));

  // A repaint of part of the window composes the whole window again.
  ASSERT_TRUE(p::PresentWindowPixels(top, green.Pixels, {TRect{0, 0, 8, 8}}));
  ExpectPixels(host, top,
               {{16, 8, kRed, "the frame's first pixel"},
                {47, 39, kRed, "the frame's last pixel"},
                {30, 20, kRed, "the frame's middle"},
                {2, 2, kGreen, "the repainted corner"},
                {15, 8, kGrey, "left of the area"},
                {48, 39, kGrey, "right of the area"},
                {60, 20, kGrey, "the window beyond"}},
               "after a compose");

  // The control moved: its old frame is stale, the new area shows its colour until the next frame.
  const TRect moved{72, 8, 104, 40};
  p::SetWindowOutputArea(top, 1, &moved, 0xFF000000u | kAreaColour);
  ExpectPixels(host, top,
               {{16, 8, kGrey, "the area's former place"},
                {30, 20, kGrey, "the area's former middle"},
                {72, 8, kAreaColour, "the moved area"},
                {100, 36, kAreaColour, "the moved area's far corner"}},
               "after a move");
  ASSERT_TRUE(presenter->Present(frame.data(), 32, 32, 32 * 4, moved));
  ASSERT_TRUE(p::PresentWindowPixels(top, grey.Pixels, {TRect{0, 0, 8, 8}}));
  ExpectPixels(host, top, {{72, 8, kRed, "the new frame"}, {103, 39, kRed, "the new frame's last pixel"},
                           {30, 20, kGrey, "the former place"}},
               "after the next frame");

  // The area goes (the control was hidden): the window's picture shows there, the frame never.
  p::SetWindowOutputArea(top, 1, nullptr, 0);
  ExpectPixels(host, top, {{80, 20, kGrey, "the former area"}}, "after the area went");

  presenter.reset();
  p::DestroyWindow(top);
  host->OpenGLWindows = false;
  p::RemoveSdlWindowHost();
  p::ResetWindowLayerForTesting();
}

}  // namespace
}  // namespace slm
