/*
 * Installs the selection theme for each test, creates its selections through the SelectionCreator
 * hook, and inspects both the painted pixels and the images the selections cache. A picture is
 * rendered while painting, so the tests call Painted before they read CachedImage or CachedKey.
 * Corner pixels are compared with the mask files, which ImageMagick reads independently of the
 * toolkit's own decoder. The last two tests cover the theme's shadow images: their sharing by
 * size, and the holder that refreshes its image and position from a rectangle.
 */
#include "toolkit/layout/kvSlmSelectionTheme.h"

#include <gtest/gtest.h>

#include <string>

#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/codecs/BmpTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::AddPanel;
using test::Painted;
using test::TStandaloneTree;

constexpr TArgbColor kThemePaper = 0xFFFFFFFFu;

class SlmSelectionTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    NativeToolkitTest::SetUp();
    // The hook must be saved before the theme is installed, because installing replaces it.
    mPrevious = SelectionCreator;
    InstallSlmSelectionTheme();
    // These styles belong to the fixture and are passed to each selection, so nothing global has
    // to be restored. The three colours differ, which lets a pixel tell which state it was drawn
    // in.
    Styles = MakeRef<TControlStyles>();
    Styles->HighlightColor = 0xFF3080F0u;
    Styles->DarkShadowColor = 0xFF101010u;
    Styles->ShadowColor = 0xFFA0A0A0u;
  }
  void TearDown() override {
    FinalizeSlmSelectionTheme();
    SelectionCreator = mPrevious;
    NativeToolkitTest::TearDown();
  }
  TSlmSelection* Make(TStandaloneTree& tree, const TPoint& origin, const TPoint& size, bool border, bool highlighted) {
    auto* selection = dynamic_cast<TSlmSelection*>(SelectionCreator(tree.Root->CreateChildFrame(), origin, size, Styles.Get()));
    // An ASSERT cannot be used here, since it returns without a value and this function must
    // return the selection.
    EXPECT_NE(selection, nullptr);
    if (border) selection->OnShowBorder = [](TVirtualSelection*) { return true; };
    selection->SetHighlighted(highlighted);
    return selection;
  }

  TRef<TControlStyles> Styles;

 private:
  TSelectionCreator mPrevious = nullptr;
};

// The masks' grey levels as ImageMagick reads them from the built-in pictures.
std::string MaskGreys(const test::TempDir& dir, const char* file) {
  const std::string raw = dir / (std::string(file) + ".gray");
  const std::string source = std::string(SLM_SOURCE_DIR) + "/data/builtin/toolkit/" + file;
  EXPECT_TRUE(test::Run({"convert", source, "-depth", "8", "gray:" + raw})) << file;
  return test::ReadBytes(raw);
}

// Alpha (253 - 3 grey) mod 256 in black, recoloured with the state colour; the 3-pixel corners
// are copied one to one, so they hold the masks' own values.
TEST_F(SlmSelectionTest, CornersCarryTheMaskAlphaInTheStateColour) {
  SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
  ASSERT_TRUE(SlmSelectionThemeLoaded());
  test::TempDir dir;
  const std::string maskA = MaskGreys(dir, "SelectionMaskA.png"), maskB = MaskGreys(dir, "SelectionMaskB.png");
  // The masks are 7 pixels wide and 256 high with one byte per pixel, so pixel (x, y) is byte y *
  // 7 + x.
  ASSERT_EQ(maskA.size(), 7u * 256u);
  ASSERT_EQ(maskB.size(), 7u * 256u);
  const TArgbColor activeColour = LerpColor32(Styles->HighlightColor, Styles->DarkShadowColor, 64);
  struct Case {
    const char* Name;
    bool Border, Highlighted, Active;
    const std::string* Mask;
    // 256 leaves the alpha as it is; 200, used for a highlight without a border, weakens it: 253
    // becomes 253 * 200 >> 8 = 197.
    int32_t Scale;  // of the alpha, out of 256
    TArgbColor Colour;
  };
  const Case cases[] = {
      {"border", true, false, false, &maskA, 256, Styles->ShadowColor},
      {"border, focused", true, false, true, &maskA, 256, activeColour},
      {"highlighted", false, true, true, &maskB, 200, activeColour},
      {"highlighted with border", true, true, false, &maskB, 256, Styles->ShadowColor},
  };
  for (const Case& c : cases) {
    TStandaloneTree tree(80, 60);
    TSlmSelection* selection = Make(tree, TPoint{5, 5}, TPoint{40, 30}, c.Border, c.Highlighted);
    selection->SetActive(c.Active);
    // Called only to make the selection render its image; the returned pixel is not needed.
    Painted(tree, 0, 0);
    TImage* image = selection->CachedImage();
    ASSERT_NE(image, nullptr) << c.Name;
    EXPECT_EQ(image->Width(), 40);
    EXPECT_EQ(image->Height(), 30);
    TDirectBitmap* bitmap = GetImageDirectBitmap(image);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        const uint8_t grey = static_cast<uint8_t>((*c.Mask)[static_cast<size_t>(y * 7 + x)]);
        // The cast to a byte does the mod 256: grey 100 gives 253 - 300 = -47, which wraps to 209.
        const uint32_t alpha = (static_cast<uint8_t>(253 - 3 * grey) * static_cast<uint32_t>(c.Scale)) >> 8;
        const uint32_t pixel = bitmap->Row32(y)[x];
        EXPECT_EQ(pixel >> 24, alpha) << c.Name << " at " << x << "," << y;
        // The colour is compared only where the pixel is visible; at alpha 0 it has no effect on
        // the picture.
        if (alpha) { EXPECT_TRUE(SameRGB(pixel, c.Colour)) << c.Name << std::hex << " " << pixel; }
        // The opposite corner is read backwards from the mask's end: x = 0, y = 0 is byte 255 * 7
        // + 6 = 1791, the last of 1792, and belongs to image pixel (39, 29).
        const uint8_t farGrey = static_cast<uint8_t>((*c.Mask)[static_cast<size_t>((255 - y) * 7 + 6 - x)]);
        const uint32_t farAlpha = (static_cast<uint8_t>(253 - 3 * farGrey) * static_cast<uint32_t>(c.Scale)) >> 8;
        EXPECT_EQ(bitmap->Row32(29 - y)[39 - x] >> 24, farAlpha) << c.Name << " far corner " << x << "," << y;
      }
    EXPECT_EQ(bitmap->Row32(15)[20] >> 24 != 0, c.Highlighted) << c.Name << ": the centre is filled when highlighted";
  }
}

TEST_F(SlmSelectionTest, EqualSelectionsShareOneRenderedImage) {
  TStandaloneTree tree(200, 200);
  TSlmSelection* first = Make(tree, TPoint{0, 0}, TPoint{40, 30}, true, true);
  TSlmSelection* second = Make(tree, TPoint{50, 0}, TPoint{40, 30}, true, true);
  Painted(tree, 0, 0);
  ASSERT_NE(first->CachedImage(), nullptr);
  EXPECT_EQ(first->CachedImage(), second->CachedImage());
  // The key is the state colour in decimal, width, height and a state number, 3 for border plus
  // highlight. The position is not part of it, so selections at different places can share one
  // image.
  EXPECT_EQ(first->CachedKey(), std::to_string(Styles->ShadowColor) + ",40,30,3");

  TImage* shared = first->CachedImage();
  TSlmSelection* third = Make(tree, TPoint{0, 50}, TPoint{60, 30}, true, true);
  Painted(tree, 0, 0);
  EXPECT_NE(third->CachedImage(), shared);
  EXPECT_EQ(first->CachedImage(), shared) << "a selection keeps its picture while its key holds";

  second->SetActive(true);  // another colour: a picture of its own
  Painted(tree, 0, 0);
  EXPECT_NE(second->CachedImage(), shared);
  EXPECT_EQ(first->CachedImage(), shared);
}

TEST_F(SlmSelectionTest, PaintsOverItsPlaceOrWhiteWhenRefused) {
  TStandaloneTree tree(100, 60);
  AddPanel(tree.Root, TRect{0, 0, 100, 60}, 0xFF000000u);
  TSlmSelection* idle = Make(tree, TPoint{0, 0}, TPoint{40, 30}, false, false);
  TSlmSelection* refused = Make(tree, TPoint{50, 0}, TPoint{40, 30}, true, true);
  refused->OnShow = [](TVirtualSelection*, void*) { return false; };
  TSlmSelection* shown = Make(tree, TPoint{0, 30}, TPoint{40, 30}, true, false);
  EXPECT_EQ(Painted(tree, 20, 15), 0xFF000000u) << "state 0 draws nothing";
  EXPECT_EQ(idle->CachedImage(), nullptr);
  // The panel below is black, so white here shows that a refused selection paints its area instead
  // of leaving it alone.
  EXPECT_EQ(Painted(tree, 50, 0), kThemePaper);
  EXPECT_EQ(Painted(tree, 70, 15), kThemePaper);
  EXPECT_EQ(Painted(tree, 20, 45), 0xFF000000u) << "a bordered frame leaves its middle open";
  EXPECT_NE(Painted(tree, 1, 40), 0xFF000000u) << "its border is drawn";
  EXPECT_NE(shown->CachedImage(), nullptr);
}

TEST_F(SlmSelectionTest, ShadowsComeFromOneCacheBySize) {
  EXPECT_EQ(GetShadowImage(0, 10), nullptr);
  EXPECT_EQ(GetShadowImage(10, -1), nullptr);
  auto a = TRef<TImage>::Adopt(GetShadowImage(120, 90));
  auto b = TRef<TImage>::Adopt(GetShadowImage(120, 90));
  auto c = TRef<TImage>::Adopt(GetShadowImage(300, 90));
  ASSERT_TRUE(a && b && c);
  // The bitmaps are compared, not the image objects: the sharing to prove is that of the pixels.
  EXPECT_EQ(GetImageDirectBitmap(a.Get()), GetImageDirectBitmap(b.Get()));
  EXPECT_NE(GetImageDirectBitmap(a.Get()), GetImageDirectBitmap(c.Get()));
  EXPECT_EQ(c->Width(), 300);
  // The corner stays clear, the middle under the object is dark.
  TDirectBitmap* bitmap = GetImageDirectBitmap(c.Get());
  EXPECT_EQ(bitmap->Row32(0)[0] >> 24, 0u);
  // Column 150, row 45 is the middle of the 300 x 90 shadow.
  EXPECT_GT(bitmap->Row32(45)[150] >> 24, 64u);
}

TEST_F(SlmSelectionTest, ShadowHoldersFollowTheirRectangles) {
  struct Case {
    const char* Name;
    TRect Rect;
    bool Changed;
    TPoint Size;  // 0, 0: no image
    TPoint Position;
  };
  // The image is 20 larger than the rectangle each way and starts 8 to its left and above:
  // 10,20,110,80 is 100 x 60, so the image is 120 x 80 at 2,12. In the last row -30 + 20 is still
  // negative, so there is no image, but the position is updated all the same.
  const Case cases[] = {
      {"first", {10, 20, 110, 80}, true, {120, 80}, {2, 12}},
      {"same again", {10, 20, 110, 80}, false, {120, 80}, {2, 12}},
      {"moved only", {20, 20, 120, 80}, true, {120, 80}, {12, 12}},
      {"resized in place", {20, 20, 140, 80}, true, {140, 80}, {12, 12}},
      {"both sides negative", {50, 50, 20, 20}, true, {0, 0}, {42, 42}},
  };
  // One holder serves all rows, so their order matters: Changed is relative to the rectangle of
  // the row before.
  TShadowHolder holder;
  for (const Case& c : cases) {
    EXPECT_EQ(UpdateShadowImageDefault(holder, c.Rect), c.Changed) << c.Name;
    EXPECT_EQ(holder.Position, c.Position) << c.Name;
    if (c.Size.X == 0) {
      EXPECT_EQ(holder.Image, nullptr) << c.Name;
    } else {
      ASSERT_NE(holder.Image, nullptr) << c.Name;
      EXPECT_EQ(holder.Image->Size(), c.Size) << c.Name;
    }
  }
}

}  // namespace
}  // namespace slm
