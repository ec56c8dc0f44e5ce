// Child windows' pictures in the SDL host: they land in the top-level window's picture at the
// child's place, in a window surface and in an OpenGL window's texture alike, and the top-level
// window's own picture keeps around them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"

namespace slm::platform {
namespace {

// A picture of one colour (0xRRGGBB) and its rows.
struct TSolid {
  TSolid(int32_t width, int32_t height, uint32_t colour) : Row(static_cast<size_t>(width) * 3) {
    for (size_t x = 0; x < Row.size(); x += 3) {
      Row[x] = static_cast<uint8_t>(colour);
      Row[x + 1] = static_cast<uint8_t>(colour >> 8);
      Row[x + 2] = static_cast<uint8_t>(colour >> 16);
    }
    Rows.assign(static_cast<size_t>(height), Row.data());
    Pixels = TPixelRows{Rows.data(), width, height};
  }
  std::vector<uint8_t> Row;
  std::vector<const uint8_t*> Rows;
  TPixelRows Pixels;
};

class SdlChildPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetWindowLayerForTesting();
    host = InstallSdlWindowHost();
    ASSERT_NE(host, nullptr) << SDL_GetError();
    recorder = std::make_unique<test::MessageRecorder>(u"Plain");
  }
  void TearDown() override {
    if (host) {
      host->OpenGLWindows = false;
      RemoveSdlWindowHost();
    }
    ResetWindowLayerForTesting();
  }
  TSdlWindowHost* host = nullptr;
  std::unique_ptr<test::MessageRecorder> recorder;
};

TEST_F(SdlChildPictures, ChildPicturesLandAtTheirPlaceAndTheTopLevelPictureKeepsAroundThem) {
  constexpr uint32_t kGrey = 0x808080, kGreen = 0x20A040, kRed = 0xD02020, kBlue = 0x2040D0;
  for (const bool openGL : {false, true}) {
    host->OpenGLWindows = openGL;
    HWND top = CreateWindowEx(0, u"Plain", u"", WS_VISIBLE, 0, 0, 64, 48, nullptr, 0, nullptr);
    HWND child = CreateWindowEx(0, u"Plain", u"", WS_CHILD | WS_VISIBLE, 16, 8, 32, 32, top, 0, nullptr);
    ASSERT_NE(child, nullptr);
    const TSolid grey(64, 48, kGrey), green(64, 48, kGreen), red(32, 32, kRed), blue(32, 32, kBlue);
    ASSERT_TRUE(PresentWindowPixels(top, grey.Pixels, {TRect{0, 0, 64, 48}})) << openGL;
    ASSERT_TRUE(PresentWindowPixels(child, red.Pixels, {TRect{0, 0, 32, 32}})) << openGL;
    // The top's picture again: the child keeps its own.
    ASSERT_TRUE(PresentWindowPixels(top, green.Pixels, {TRect{0, 0, 64, 48}})) << openGL;
    // Part of the child's picture lands at that part of the child, and only that part travels.
    const int64_t uploaded = host->UploadedPixels();
    ASSERT_TRUE(PresentWindowPixels(child, blue.Pixels, {TRect{0, 0, 8, 8}})) << openGL;
    EXPECT_EQ(host->UploadedPixels() - uploaded, 8 * 8) << openGL;
    EXPECT_EQ(host->UsesOpenGL(top), openGL);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(host->ReadWindowPixels(top, w, h, argb)) << openGL;
    ASSERT_EQ(w, 64);
    struct Case {
      int32_t X, Y;
      uint32_t Colour;
    };
    const Case cases[] = {{4, 4, kGreen},  {63, 47, kGreen}, {15, 8, kGreen}, {48, 40, kGreen},
                          {16, 8, kBlue},  {23, 15, kBlue},  {24, 8, kRed},   {16, 16, kRed},
                          {47, 39, kRed}};
    for (const Case& c : cases)
      EXPECT_EQ(argb[static_cast<size_t>(c.Y * w + c.X)] & 0xFFFFFFu, c.Colour)
          << (openGL ? "OpenGL " : "surface ") << c.X << "," << c.Y;
    if (!openGL) {
      // A child's output area that goes leaves the child to paint its picture there again.
      const TRect area{4, 4, 12, 12};
      SetWindowOutputArea(child, 1, &area, 0xFF000000);
      ValidateRect(top);
      ValidateRect(child);
      SetWindowOutputArea(child, 1, nullptr, 0);
      std::vector<TRect> update;
      GetUpdateRects(child, update);
      EXPECT_EQ(update, (std::vector<TRect>{TRect{4, 4, 12, 12}}));
    }
    DestroyWindow(top);
  }
}

}  // namespace
}  // namespace slm::platform
