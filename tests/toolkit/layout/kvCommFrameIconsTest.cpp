// Icons: sizes and colours at several screen scales, the caches, the glow of hot arrows, the path
// icons against ImageMagick filling the same paths, and reference sheets reviewed by eye
// (tests/toolkit/data/icons_<percent>.png; SLM_UPDATE_ICON_REFERENCES=1 rewrites them).
#include "toolkit/layout/kvCommFrameIcons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/codecs/BmpTestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "imaging/raster/kvSvgUtils.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/PictureTestSupport.h"

namespace slm {
namespace {

using TIconRef = TRef<TImage>;

// The icon caches are global and some keep the scale of their first request. Clearing them before
// a test stops an icon made elsewhere from answering with the wrong size; clearing them afterwards
// protects whatever runs next.
class CommIconsTest : public ::testing::Test {
 protected:
  void SetUp() override { FinalizeCommFrameIcons(); }
  void TearDown() override { FinalizeCommFrameIcons(); }
};

// A null image gives {-1, -1}, which no expected size equals, so a missing icon fails the
// comparison instead of crashing the test. The reference stays with the caller.
TPoint SizeOf(TImage* image) { return image != nullptr ? image->Size() : TPoint{-1, -1}; }

// The most opaque pixel of an image: the inside of its shape.
uint32_t DensestPixel(TImage* image) {
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  // Only a strictly higher alpha replaces the best pixel, so the first of equals wins and a fully
  // clear image gives 0. Antialiased edges have lower alpha than the inside and drop out.
  uint32_t best = 0;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x)
      if ((bitmap->Row32(y)[x] >> 24) > (best >> 24)) best = bitmap->Row32(y)[x];
  return best;
}

TEST_F(CommIconsTest, SizesFollowTheScreenScale) {
  struct Case {
    double Scale;
    TPoint DropDown, SideArrow, Expanded, Collapsed, DialFace, DialHand;
  };
  // Fractions are rounded to whole pixels: the drop-down's height of 10 becomes 12.5 at 1.25 and
  // then 12. The side arrow's height is twice its width less one, as 8 and 15 at 1.5, and the
  // collapsed arrow has the expanded one's sides swapped.
  const Case cases[] = {
      {1.0, {16, 10}, {5, 9}, {9, 6}, {6, 9}, {40, 40}, {20, 4}},
      {1.25, {20, 12}, {6, 11}, {11, 7}, {7, 11}, {50, 50}, {25, 4}},
      {1.5, {24, 15}, {8, 15}, {15, 10}, {10, 15}, {60, 60}, {30, 4}},  // 7.5 and 2.25 round to even
      {2.0, {32, 20}, {10, 19}, {19, 12}, {12, 19}, {80, 80}, {40, 5}},
  };
  for (const Case& c : cases) {
    // Without this the second scale would get the drop-down icons cached for the first.
    FinalizeCommFrameIcons();
    // The getters hand over a reference, which Adopt takes without adding another. The temporary
    // lives to the end of the statement, long enough for SizeOf to read the image.
    for (int32_t state = 0; state < 3; ++state)
      EXPECT_EQ(SizeOf(TIconRef::Adopt(GetDropDownIcon(state, c.Scale)).Get()), c.DropDown) << c.Scale;
    for (int32_t index = 0; index < 2; ++index)
      EXPECT_EQ(SizeOf(TIconRef::Adopt(GetSideArrowIcon(index, c.Scale)).Get()), c.SideArrow) << c.Scale;
    for (bool hot : {false, true}) {
      EXPECT_EQ(SizeOf(TIconRef::Adopt(GetVectorExpandArrow(true, hot, c.Scale)).Get()), c.Expanded) << c.Scale;
      EXPECT_EQ(SizeOf(TIconRef::Adopt(GetVectorExpandArrow(false, hot, c.Scale)).Get()), c.Collapsed) << c.Scale;
    }
    EXPECT_EQ(SizeOf(TIconRef::Adopt(GetDialFaceImage(c.Scale)).Get()), c.DialFace) << c.Scale;
    EXPECT_EQ(SizeOf(TIconRef::Adopt(GetDialHandImage(c.Scale)).Get()), c.DialHand) << c.Scale;
  }
}

TEST_F(CommIconsTest, EachIconHasItsColour) {
  struct Case {
    const char* Name;
    TImage* Icon;
    uint32_t Densest;
  };
  // Each row holds a raw pointer with one reference, given back by Free in the loop. The top byte
  // is the opacity: resting arrows are translucent black, 0x60 collapsed and 0xC0 expanded, while
  // hot ones are fully opaque.
  const Case cases[] = {
      {"drop-down 0", GetDropDownIcon(0, 2.0), 0xFF000000u},
      {"drop-down 1", GetDropDownIcon(1, 2.0), 0xFF1CC4F6u},
      {"drop-down 2", GetDropDownIcon(2, 2.0), 0xC0000000u},
      {"side arrow", GetSideArrowIcon(1, 2.0), 0xC0000000u},
      {"collapsed", GetVectorExpandArrow(false, false, 2.0), 0x60000000u},
      {"expanded", GetVectorExpandArrow(true, false, 2.0), 0xC0000000u},
      {"collapsed, hot", GetVectorExpandArrow(false, true, 2.0), 0xFF1CC4F6u},
      {"expanded, hot", GetVectorExpandArrow(true, true, 2.0), 0xFF1CC4F6u},
      {"dial face", GetDialFaceImage(2.0), 0xFF141414u},
      {"dial hand", GetDialHandImage(2.0), 0xFF141414u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DensestPixel(c.Icon), c.Densest) << c.Name;
    c.Icon->Free();
  }
  // The hand's frame keeps the default colour; the face's corner and the ring's hole are clear.
  TIconRef hand = TIconRef::Adopt(GetDialHandImage(2.0));
  // At 2.0 the hand is 40 x 5, so row 0 is its border and row 2 its middle. The border pixel must
  // be zero as a whole, not just in its alpha.
  EXPECT_EQ(GetImageDirectBitmap(hand.Get())->Row32(0)[5], 0u);
  EXPECT_EQ(GetImageDirectBitmap(hand.Get())->Row32(2)[5], 0xFF141414u);
  TIconRef face = TIconRef::Adopt(GetDialFaceImage(2.0));
  // The face is 80 x 80 at 2.0. Row 40 runs through the centre and meets the ring at x = 1, the
  // gap at 20 and the dot at 40.
  TDirectBitmap* bitmap = GetImageDirectBitmap(face.Get());
  EXPECT_EQ(bitmap->Row32(0)[0] >> 24, 0u);
  EXPECT_EQ(bitmap->Row32(40)[20] >> 24, 0u) << "between ring and dot";
  EXPECT_EQ(bitmap->Row32(40)[40] >> 24, 255u) << "the centre dot";
  EXPECT_EQ(bitmap->Row32(40)[1] >> 24, 255u) << "the ring";
}

TEST_F(CommIconsTest, CachedIconsKeepTheirFirstScale) {
  TIconRef first = TIconRef::Adopt(GetDropDownIcon(1, 1.0));
  TIconRef again = TIconRef::Adopt(GetDropDownIcon(1, 2.0));
  // The same object comes back although 2.0 was asked for: the scale is not part of this cache's
  // key.
  EXPECT_EQ(first.Get(), again.Get());
  TIconRef arrow = TIconRef::Adopt(GetVectorExpandArrow(true, false, 1.0));
  EXPECT_EQ(TIconRef::Adopt(GetVectorExpandArrow(true, false, 1.0)).Get(), arrow.Get());
  EXPECT_NE(TIconRef::Adopt(GetVectorExpandArrow(true, true, 1.0)).Get(), arrow.Get());
  TIconRef face = TIconRef::Adopt(GetDialFaceImage(1.0));
  EXPECT_EQ(TIconRef::Adopt(GetDialFaceImage(1.5)).Get(), face.Get());
  TIconRef hand = TIconRef::Adopt(GetDialHandImage(1.0));
  // The first hand is still held during the comparison, so a new one cannot get the same address
  // by chance.
  EXPECT_NE(TIconRef::Adopt(GetDialHandImage(1.0)).Get(), hand.Get()) << "hands are made afresh";
  // This drops the cache's own reference. The image lives on through first and again, which makes
  // the count 2; a 3 would mean the cache had kept its hold.
  FinalizeCommFrameIcons();
  EXPECT_EQ(first->RefCount(), 2) << "only the test's two references are left";
}

TEST_F(CommIconsTest, PictureArrowsComeFromTheNearestLargerPicture) {
  struct Case {
    double Scale;
    TPoint Collapsed, Expanded;  // normal; hot ones are 2 larger each way
  };
  // An exact scale uses its picture unchanged. Between two, the larger is shrunk: at 1.1 the 9 x
  // 11 picture times 0.88 is 7.92 x 9.68, so 8 x 10. Past the largest, 10 x 13 times 2 / 1.5 is
  // 13.3 x 17.3, so 13 x 17. Below the smallest, 7 x 9 times 0.75 gives 5 x 7.
  const Case cases[] = {
      {1.0, {7, 9}, {7, 9}},
      {1.1, {8, 10}, {8, 10}},  // the 125 % pictures at 88 %
      {1.25, {9, 11}, {9, 11}},
      {1.4, {9, 12}, {9, 12}},  // the 150 % pictures (10 x 13) at 93 %: 9.3, 12.1
      {1.5, {10, 13}, {10, 13}},
      {2.0, {13, 17}, {13, 17}},  // beyond the largest: 150 % enlarged
      {0.75, {5, 7}, {5, 7}},     // six scales: the image lists grow past four
  };
  // The caches are not cleared between rows: these arrows are kept per scale, so every row must
  // get its own size while the earlier images are still cached.
  for (const Case& c : cases) {
    for (bool hot : {false, true}) {
      // The glow adds one pixel on each side of a hot arrow.
      const TPoint grow{hot ? 2 : 0, hot ? 2 : 0};
      TIconRef collapsed = TIconRef::Adopt(GetPngExpandArrow(false, hot, c.Scale));
      TIconRef expanded = TIconRef::Adopt(GetPngExpandArrow(true, hot, c.Scale));
      EXPECT_EQ(SizeOf(collapsed.Get()), (TPoint{c.Collapsed.X + grow.X, c.Collapsed.Y + grow.Y})) << c.Scale << hot;
      EXPECT_EQ(SizeOf(expanded.Get()), (TPoint{c.Expanded.X + grow.X, c.Expanded.Y + grow.Y})) << c.Scale << hot;
      EXPECT_EQ(TIconRef::Adopt(GetPngExpandArrow(false, hot, c.Scale)).Get(), collapsed.Get()) << "cached";
      if (hot) { EXPECT_TRUE(SameRGB(DensestPixel(collapsed.Get()), kArrowHotColour)) << c.Scale; }
    }
  }
}

TEST_F(CommIconsTest, WindowsVersionsChooseTheArrows) {
  struct Case {
    TWindowsVersion Version;
    bool Vector;
  };
  const Case cases[] = {{0, false}, {8, false}, {11, false}, {12, true}, {13, true}, {14, false}, {16, false}};
  for (const Case& c : cases) EXPECT_EQ(ExpandArrowsAreVector(c.Version), c.Vector) << int(c.Version);
  // Asks for the arrow on the running system and compares it with the one the version rule
  // selects. Comparing pointers works because both calls reach the same cached image.
  TIconRef shown = TIconRef::Adopt(GetExpandArrowImage(true, false, 1.0));
  TIconRef expected = TIconRef::Adopt(ExpandArrowsAreVector(GetWindowsVersion()) ? GetVectorExpandArrow(true, false, 1.0)
                                                                                 : GetPngExpandArrow(true, false, 1.0));
  EXPECT_EQ(shown.Get(), expected.Get());
}

// A single opaque pixel spreads to its eight neighbours: (23 a + the 3 x 3 sum) >> 5.
TEST_F(CommIconsTest, GlowSpreadsTheAlphaOverNeighbours) {
  struct Case {
    const char* Name;
    int32_t Width, Height;
    std::vector<uint32_t> Alpha;     // of the arrow
    std::vector<uint32_t> Expected;  // of the glow, 2 larger each way
  };
  // For the single pixel the centre is (23 * 255 + 255) >> 5 = 191 and each neighbour 255 >> 5 =
  // 7. With two pixels the left one is (23 * 255 + 383) >> 5 = 195 and the right one (23 * 128 +
  // 383) >> 5 = 103. The weights add up to 32, so the inside of a solid shape stays at 255.
  const Case cases[] = {
      {"one pixel", 1, 1, {255}, {7, 7, 7, 7, 191, 7, 7, 7, 7}},
      {"two pixels", 2, 1, {255, 128},
       // middle-row sums 255, 383, 383, 128; the rows above and below are clear
       {7, 11, 11, 4, 7, 195, 103, 4, 7, 11, 11, 4}},
  };
  for (const Case& c : cases) {
    auto* bitmap = New<TDirectBitmap>(c.Width, c.Height, FormatA8R8G8B8);
    for (int32_t i = 0; i < c.Width * c.Height; ++i)
      bitmap->Row32(i / c.Width)[i % c.Width] = c.Alpha[static_cast<size_t>(i)] << 24 | 0x123456u;
    TIconRef arrow = TIconRef::Adopt(ImageFromBitmap(bitmap, true, u""));
    TIconRef glow = TIconRef::Adopt(MakeArrowGlow(arrow.Get(), kArrowHotColour));
    // The size has to be right before going on, because the loop below indexes the rows by it.
    ASSERT_EQ(SizeOf(glow.Get()), (TPoint{c.Width + 2, c.Height + 2})) << c.Name;
    TDirectBitmap* out = GetImageDirectBitmap(glow.Get());
    for (int32_t i = 0; i < (c.Width + 2) * (c.Height + 2); ++i) {
      const uint32_t pixel = out->Row32(i / (c.Width + 2))[i % (c.Width + 2)];
      EXPECT_EQ(pixel >> 24, c.Expected[static_cast<size_t>(i)]) << c.Name << " pixel " << i;
      // The arrow's own 0x123456 must not show through. Faint pixels carry the full hot colour
      // too, so the colour is not multiplied by the alpha.
      EXPECT_EQ(pixel & 0xFFFFFFu, kArrowHotColour & 0xFFFFFFu) << c.Name << " pixel " << i;
    }
  }
}

// ImageMagick fills the same path texts, fitted the same way, at 16 times the size; shrunk by
// box averaging that gives each pixel its covered share, which our anti-aliasing must match.
TEST_F(CommIconsTest, PathIconsMatchImageMagicksFill) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  struct Case {
    const char* Name;
    const char* Path;
    TImage* Icon;
    const char* Fill;
  };
  // The fills repeat the icons' colours in ImageMagick's terms: 0.752941 is 192 / 255, the alpha
  // 0xC0, and 28, 196, 246 are 0x1C, 0xC4, 0xF6. The hot arrows are used because they are opaque,
  // which gives the widest alpha range to compare.
  const Case cases[] = {
      {"drop-down", kDropDownIconPath, GetDropDownIcon(0, 3.0), "rgba(0,0,0,1)"},
      {"side arrow left", kSideArrowPaths[0], GetSideArrowIcon(0, 3.0), "rgba(0,0,0,0.752941)"},
      {"side arrow right", kSideArrowPaths[1], GetSideArrowIcon(1, 3.0), "rgba(0,0,0,0.752941)"},
      {"collapsed", kExpandArrowCollapsedPath, GetVectorExpandArrow(false, true, 3.0), "rgba(28,196,246,1)"},
      {"expanded", kExpandArrowExpandedPath, GetVectorExpandArrow(true, true, 3.0), "rgba(28,196,246,1)"},
  };
  constexpr int32_t kSuper = 16;
  test::TempDir dir;
  for (const Case& c : cases) {
    TIconRef icon = TIconRef::Adopt(c.Icon);
    TPath path;
    ASSERT_EQ(ParseSvgPath(c.Path, path), 0) << c.Name;
    const TFloatRect bounds = GetPathBounds(path);
    const int32_t w = icon->Width(), h = icon->Height();
    // The operations apply to a point from right to left: first the path's top left corner moves
    // to the origin, then each axis is stretched on its own until the bounds fill the enlarged
    // icon. An icon 48 pixels wide is drawn 768 wide.
    const std::string transform = "scale " + std::to_string(kSuper * w / (bounds.Right - bounds.Left)) + "," +
                                  std::to_string(kSuper * h / (bounds.Bottom - bounds.Top)) + " translate " +
                                  std::to_string(-bounds.Left) + "," + std::to_string(-bounds.Top);
    const std::string raw = dir / "icon.rgba";
    // The "!" forces the exact size without keeping proportions. The rgba: output is bare pixel
    // data with no header, so its length must be w * h * 4.
    ASSERT_TRUE(test::Run({"convert", "-size", std::to_string(kSuper * w) + "x" + std::to_string(kSuper * h), "xc:none",
                           "-fill", c.Fill, "-draw", transform + " path '" + c.Path + "'", "-scale",
                           std::to_string(w) + "x" + std::to_string(h) + "!", "-depth", "8", "rgba:" + raw}))
        << c.Name;
    const std::string theirs = test::ReadBytes(raw);
    ASSERT_EQ(theirs.size(), static_cast<size_t>(w * h * 4)) << c.Name;
    TDirectBitmap* ours = GetImageDirectBitmap(icon.Get());
    int32_t worst = 0;
    int64_t ourMass = 0, theirMass = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // Their bytes come as red, green, blue, alpha, while our pixel is one 32-bit value with
        // the alpha on top.
        const uint8_t* q = reinterpret_cast<const uint8_t*>(theirs.data()) + (y * w + x) * 4;
        const uint32_t p = ours->Row32(y)[x];
        worst = std::max(worst, std::abs(static_cast<int32_t>(p >> 24) - q[3]));
        // The sums catch a slight but steady excess or lack of coverage that stays below the limit
        // for a single pixel.
        ourMass += p >> 24;
        theirMass += q[3];
        // The colour of a clear pixel means nothing, so colours are compared only where both sides
        // have some coverage.
        if (q[3] > 0 && (p >> 24) > 0) {
          EXPECT_TRUE(SameRGB(p, uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2])) << c.Name << " at " << x << "," << y;
        }
      }
    EXPECT_LE(worst, 32) << c.Name;  // one edge pixel of a flattened curve may differ by an eighth
    EXPECT_NEAR(static_cast<double>(ourMass), static_cast<double>(theirMass), theirMass * 0.02) << c.Name;
  }
}

// Every icon of one scale side by side on a sheet.
test::Picture IconSheet(double scale) {
  // The order here fixes the places on the sheet, so changing it changes the reference pictures.
  // The caller must clear the caches first, or icons of an earlier scale end up on this sheet.
  std::vector<TImage*> icons = {GetDropDownIcon(0, scale), GetDropDownIcon(1, scale), GetDropDownIcon(2, scale),
                                GetSideArrowIcon(0, scale), GetSideArrowIcon(1, scale),
                                GetVectorExpandArrow(false, false, scale), GetVectorExpandArrow(true, false, scale),
                                GetVectorExpandArrow(false, true, scale), GetVectorExpandArrow(true, true, scale),
                                GetPngExpandArrow(false, false, scale), GetPngExpandArrow(true, false, scale),
                                GetPngExpandArrow(false, true, scale), GetPngExpandArrow(true, true, scale),
                                GetDialFaceImage(scale), GetDialHandImage(scale)};
  test::Picture sheet;
  // The first pass only measures: widths add up with a gap of 2 after each icon, and the tallest
  // sets the height. An icon 16 wide puts the next one at x = 18.
  for (TImage* icon : icons) {
    sheet.Width += icon->Width() + 2;
    sheet.Height = std::max(sheet.Height, icon->Height());
  }
  sheet.Pixels.assign(static_cast<size_t>(sheet.Width) * sheet.Height, 0xFFFFFFFFu);
  int32_t left = 0;
  for (TImage* icon : icons) {
    const test::Picture picture = test::PictureOf(icon);
    for (int32_t y = 0; y < picture.Height; ++y)
      for (int32_t x = 0; x < picture.Width; ++x) {
        uint32_t& pixel = sheet.Pixels[static_cast<size_t>(y) * sheet.Width + left + x];
        // Blending over opaque white makes the translucent icons visible as shades.
        BlendColor32Over(&pixel, picture.Pixels[static_cast<size_t>(y) * picture.Width + x]);
      }
    left += icon->Width() + 2;
    // The pixels have been copied to the sheet, so the reference from the getter can go.
    icon->Free();
  }
  return sheet;
}

TEST_F(CommIconsTest, SheetsMatchTheirReferencePictures) {
  // Setting the variable to anything, even an empty text, turns on rewriting.
  const bool update = std::getenv("SLM_UPDATE_ICON_REFERENCES") != nullptr;
  for (int32_t percent : {100, 200}) {
    FinalizeCommFrameIcons();
    const test::Picture actual = IconSheet(percent / 100.0);
    const std::string file = "icons_" + std::to_string(percent) + ".png";
    test::ExpectMatchesReference(actual, file, update, "icons");
  }
}

}  // namespace
}  // namespace slm
