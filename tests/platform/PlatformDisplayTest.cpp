/*
 * Captures rectangles of a small virtual X screen and checks the place, size and colours that come
 * back. The fixture starts the server, points DISPLAY at it and paints the root window before each
 * of its tests, so the expected pixels are known. CaptureScreenRect then fills a TScreenCapture,
 * whose bytes PixelAt turns into colours to compare. The last test does without the fixture and
 * empties DISPLAY instead.
 */
#include "platform/display/PlatformDisplay.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
// Last: Xlib's macros.
#include "support/XRootTestSupport.h"

namespace slm::platform {
namespace {

// A 64 x 64 screen of its own whose root shows four quadrants of known colours.
class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mXvfb.Display().empty()) << "Xvfb did not start";
    // CaptureScreenRect takes no display name, so the variable has to be set before a test body
    // calls it.
    mDisplay = std::make_unique<test::ScopedEnv>("DISPLAY", mXvfb.Display());
    ASSERT_TRUE(test::FillRoot(mXvfb.Display(), {{0, 0, 32, 32, 0x102030},
                                                 {32, 0, 32, 32, 0x405060},
                                                 {0, 32, 32, 32, 0x708090},
                                                 {32, 32, 32, 32, 0xA0B0C0}}));
  }

  test::TXvfb mXvfb{24, "64x64"};
  std::unique_ptr<test::ScopedEnv> mDisplay;
};

// The colour of a captured pixel as 0xRRGGBB.
uint32_t PixelAt(const TScreenCapture& capture, int32_t x, int32_t y) {
  // Three bytes a pixel, top row first, with no padding between rows: in a capture 4 wide, pixel
  // (0, 3) starts at byte 36.
  const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(capture.Width) + static_cast<size_t>(x)) * 3;
  // The bytes lie in the order blue, green, red.
  return uint32_t{capture.Pixels[at + 2]} << 16 | uint32_t{capture.Pixels[at + 1]} << 8 | capture.Pixels[at];
}

TEST_F(ScreenCaptureTest, ARectangleOnTheScreenIsCopiedPixelForPixel) {
  TScreenCapture capture;
  // Columns and rows 30 to 33 straddle the middle at 32, so each corner of the capture falls in
  // another quadrant.
  ASSERT_TRUE(CaptureScreenRect(30, 30, 4, 4, capture));
  EXPECT_EQ(capture.Left, 30);
  EXPECT_EQ(capture.Top, 30);
  ASSERT_EQ(capture.Width, 4);
  ASSERT_EQ(capture.Height, 4);
  ASSERT_EQ(capture.Pixels.size(), 4u * 4u * 3u);
  EXPECT_EQ(PixelAt(capture, 0, 0), 0x102030u);
  EXPECT_EQ(PixelAt(capture, 3, 0), 0x405060u);
  EXPECT_EQ(PixelAt(capture, 0, 3), 0x708090u);
  EXPECT_EQ(PixelAt(capture, 3, 3), 0xA0B0C0u);
}

TEST_F(ScreenCaptureTest, ARectangleHalfOffTheScreenGivesTheVisiblePart) {
  struct Case {
    const char* name;
    int32_t left, top, width, height;
    int32_t wantLeft, wantTop, wantWidth, wantHeight;
    uint32_t topLeft;
  };
  // The third row runs from x -10 to 90 and is cut to 0 to 64, the full width; the result reports
  // the cut position, not the one asked for.
  const Case cases[] = {
      {"past the bottom right", 48, 48, 32, 32, 48, 48, 16, 16, 0xA0B0C0},
      {"before the top left", -16, -16, 32, 32, 0, 0, 16, 16, 0x102030},
      {"wider than the screen", -10, 40, 100, 1, 0, 40, 64, 1, 0x708090},
  };
  for (const Case& c : cases) {
    TScreenCapture capture;
    ASSERT_TRUE(CaptureScreenRect(c.left, c.top, c.width, c.height, capture)) << c.name;
    EXPECT_EQ(capture.Left, c.wantLeft) << c.name;
    EXPECT_EQ(capture.Top, c.wantTop) << c.name;
    ASSERT_EQ(capture.Width, c.wantWidth) << c.name;
    ASSERT_EQ(capture.Height, c.wantHeight) << c.name;
    ASSERT_EQ(capture.Pixels.size(), static_cast<size_t>(c.wantWidth * c.wantHeight * 3)) << c.name;
    EXPECT_EQ(PixelAt(capture, 0, 0), c.topLeft) << c.name;
  }
}

TEST_F(ScreenCaptureTest, ARectangleOffTheScreenOrEmptyGivesNothing) {
  struct Case {
    const char* name;
    int32_t left, top, width, height;
  };
  // The first two only touch the screen: column 64 is one past the last, and rows -5 to -1 end
  // just above row 0.
  const Case cases[] = {
      {"right of the screen", 64, 0, 1, 1},
      {"above the screen", 10, -5, 1, 5},
      {"no width", 10, 10, 0, 4},
      {"negative height", 10, 10, 4, -4},
  };
  for (const Case& c : cases) {
    TScreenCapture capture;
    // Filled with old values first, to show that a failed capture clears its output.
    capture.Width = 7;
    capture.Pixels.assign(3, 1);
    EXPECT_FALSE(CaptureScreenRect(c.left, c.top, c.width, c.height, capture)) << c.name;
    EXPECT_EQ(capture.Width, 0) << c.name;
    EXPECT_TRUE(capture.Pixels.empty()) << c.name;
  }
}

TEST(ScreenCapture, WithoutAnX11DisplayGivesNothing) {
  test::ScopedEnv display("DISPLAY", "");
  TScreenCapture capture;
  EXPECT_FALSE(CaptureScreenRect(0, 0, 1, 1, capture));
  EXPECT_TRUE(capture.Pixels.empty());
}

}  // namespace
}  // namespace slm::platform
