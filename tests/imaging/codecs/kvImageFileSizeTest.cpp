/*
 * The size probe is run on small hand-made headers and on pictures written by ImageMagick. SizeOf
 * calls it for a file in the test's temporary directory and returns both numbers as a TSize, which
 * the tests compare whole. Sizes are 16 bits wide, so larger ones wrap, and a file that cannot be
 * read gives 0 x 0.
 */
#include "imaging/codecs/kvImageFileSize.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include "imaging/codecs/BmpTestSupport.h"
#include "imaging/codecs/SysJPEGLoader.h"

namespace slm {
namespace {

struct TSize {
  // Starting from 0xFFFF shows whether the probe wrote its results: a failure must set both to 0,
  // not leave them alone.
  uint16_t W = 0xFFFF, H = 0xFFFF;
  friend bool operator==(const TSize&, const TSize&) = default;
};

TSize SizeOf(const test::TempDir& dir, const std::string& name) {
  TSize s;
  GetImageFileSize(dir.WPath(name), s.W, s.H);
  return s;
}

std::ostream& operator<<(std::ostream& out, const TSize& s) { return out << s.W << " x " << s.H; }

// A PNG signature and IHDR chunk are all the probe reads.
std::string PngHeader(uint32_t width, uint32_t height) {
  // The length is passed explicitly because the literal contains zero bytes.
  std::string s("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
  // PNG numbers are big-endian, so the highest byte goes first.
  for (uint32_t v : {width, height})
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s + std::string("\x08\x02\0\0\0\0\0\0\0", 9);
}

TEST(ImageFileSize, ReadsHeadersByExtension) {
  test::TempDir dir;
  // 70000 - 65536 = 4464 is what remains of the width in 16 bits.
  test::WriteBytes(dir / "wide.png", PngHeader(70000, 10));
  EXPECT_EQ(SizeOf(dir, "wide.png"), (TSize{4464, 10}));
  test::WriteBytes(dir / "UPPER.PNG", PngHeader(3, 4));
  EXPECT_EQ(SizeOf(dir, "UPPER.PNG"), (TSize{3, 4}));
  // 20 bytes end after the width, and a width without a height must not be reported.
  test::WriteBytes(dir / "short.png", PngHeader(3, 4).substr(0, 20));
  EXPECT_EQ(SizeOf(dir, "short.png"), (TSize{0, 0}));

  test::TBmpLayout bmp;
  bmp.Width = 70001;
  // A negative height marks rows stored from the top. It is not made positive: 65536 - 5 = 65531.
  bmp.Height = -5;
  test::WriteBytes(dir / "topdown.bmp", test::MakeBmp(bmp));
  EXPECT_EQ(SizeOf(dir, "topdown.bmp"), (TSize{4465, 65531}));

  // A GIF whose first image (behind a global colour table and an extension) is smaller than its screen.
  std::string gif("GIF89a\xC8\x00\xC8\x00\x81\x00\x00", 13);
  gif += std::string(12, '\x11');
  gif += std::string("\x21\xF9\x04\x01\x0A\x00\x00\x00", 8);
  gif += std::string("\x2C\x05\x00\x06\x00\x64\x00\x32\x00\x00", 10);
  test::WriteBytes(dir / "first.gif", gif);
  EXPECT_EQ(SizeOf(dir, "first.gif"), (TSize{100, 50}));
  // The image descriptor starts at 13 + 12 + 8 = 33, so 30 bytes end inside the extension. The
  // screen size must not stand in for the image's.
  test::WriteBytes(dir / "none.gif", gif.substr(0, 30));
  EXPECT_EQ(SizeOf(dir, "none.gif"), (TSize{0, 0}));

  test::WriteBytes(dir / "a.tif", "II*\0");
  EXPECT_EQ(SizeOf(dir, "a.tif"), (TSize{0, 0}));
  EXPECT_EQ(SizeOf(dir, "missing.png"), (TSize{0, 0}));
  EXPECT_EQ(SizeOf(dir, "missing.jpg"), (TSize{0, 0}));
}

TEST(ImageFileSize, AgreesWithImageMagick) {
  SLM_REQUIRE(test::HaveConvert(), "ImageMagick is missing");
  // The JPEG probe opens the picture through the registry.
  [[maybe_unused]] volatile auto keep = &TJpegBitmapStore::DecodeLevel;
  test::TempDir dir;
  ASSERT_TRUE(test::Run({"convert", "-size", "123x45", "gradient:red-blue", dir / "a.png"}));
  ASSERT_TRUE(test::Run({"convert", dir / "a.png", dir / "a.jpg"}));
  ASSERT_TRUE(test::Run({"convert", dir / "a.png", "BMP3:" + (dir / "a.bmp")}));
  // The page is larger than the picture, so the result tells the image size from the screen size.
  ASSERT_TRUE(test::Run({"convert", "-size", "100x50", "xc:red", "-repage", "200x200+10+10", dir / "a.gif"}));
  ASSERT_TRUE(test::Run({"convert", dir / "a.png", dir / "png.jpg"}));
  // The extension chooses the probe, so JPEG data under a PNG name must fail.
  test::WriteBytes(dir / "jpeg.png", test::ReadBytes(dir / "a.jpg"));
  EXPECT_EQ(SizeOf(dir, "a.png"), (TSize{123, 45}));
  EXPECT_EQ(SizeOf(dir, "a.jpg"), (TSize{123, 45}));
  EXPECT_EQ(SizeOf(dir, "a.bmp"), (TSize{123, 45}));
  EXPECT_EQ(SizeOf(dir, "a.gif"), (TSize{100, 50}));
  EXPECT_EQ(SizeOf(dir, "jpeg.png"), (TSize{0, 0}));
}

}  // namespace
}  // namespace slm
