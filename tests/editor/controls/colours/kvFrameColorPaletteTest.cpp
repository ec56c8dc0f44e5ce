/*
 * Compares the colour field's pixels with Python's colorsys and with PaletteColorAt, which must
 * name the colour drawn at the same fractions. The later tests put the palette, the colour strip
 * and the bar on that strip into a frame tree, drive them through setters and mouse events, and
 * read back pixels, sizes and the change events a recorder collects. The managed picture test also
 * swaps the global display profile and transform factory, and puts them back in its last lines.
 */
#include "editor/controls/colours/kvFrameColorPalette.h"

#include <charconv>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/controls/colours/kvColorUtils.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/colour/kvICCColorProfile.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Python's colorsys at each pixel's fractions (x = column / w, y = 1 - row / h), channels times
// 255 rounded: the reference of the HSV and HSL palettes.
std::vector<int> ColorsysPalette(uint8_t model, uint8_t component, double fixedValue, int side, bool& ok) {
  // Component 4 fixes the hue and 5 the saturation; any other number falls to the default and
  // fixes the third channel. x and y then run over the two channels that remain, in channel order.
  // colorsys takes lightness before saturation in hls_to_rgb, hence the lambda that swaps them for
  // HSL.
  const std::string script =
      "import colorsys, sys\n"
      "model, comp, v, n = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), int(sys.argv[4])\n"
      "conv = colorsys.hsv_to_rgb if model == 'hsv' else (lambda h, s, l: colorsys.hls_to_rgb(h, l, s))\n"
      "out = []\n"
      "for i in range(n):\n"
      " y = 1 - i / n\n"
      " for j in range(n):\n"
      "  x = j / n\n"
      "  h, s, w = {4: (v, x, y), 5: (x, v, y)}.get(comp, (x, y, v))\n"
      "  out += [round(c * 255) for c in conv(h, s, w)]\n"
      "print(' '.join(map(str, out)))\n";
  const std::string out = test::RunOutput({"python3", "-c", script, model == kColorModelHSV ? "hsv" : "hsl",
                                           std::to_string(component), std::to_string(fixedValue), std::to_string(side)},
                                          &ok);
  // The numbers come row by row, three to a pixel. Reading stops at the first word that is not an
  // integer, so broken output ends as a short vector.
  std::vector<int> values;
  std::istringstream in(out);
  int v = 0;
  while (in >> v) values.push_back(v);
  return values;
}

TEST(ColorPaletteImage, HsvAndHslPalettesEqualColorsysWithinOneLevel) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  struct Case {
    uint8_t Model, Component;
    double Fixed;
  };
  const Case cases[] = {
      {kColorModelHSV, kComponentHue, 0.0},        {kColorModelHSV, kComponentHue, 0.6},
      {kColorModelHSV, kComponentSaturation, 0.7}, {kColorModelHSV, kComponentValue, 0.45},
      {kColorModelHSL, kComponentHue, 0.25},       {kColorModelHSL, kComponentSaturation, 1.0},
      {kColorModelHSL, kComponentLightness, 0.5},  {kColorModelHSL, kComponentLightness, 0.8},
  };
  constexpr int kSide = 64;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << int(c.Model) << " component " << int(c.Component) << " fixed "
                                    << c.Fixed);
    bool ok = false;
    const std::vector<int> expected = ColorsysPalette(c.Model, c.Component, c.Fixed, kSide, ok);
    ASSERT_TRUE(ok);
    // 64 x 64 pixels of three channels make 12288 numbers. The loop below indexes expected without
    // a bounds check, so any other count has to stop the test here.
    ASSERT_EQ(expected.size(), size_t(kSide * kSide * 3));
    TRef<TImage> image = TRef<TImage>::Adopt(AllocPaletteImage(TPoint{kSide, kSide}, c.Model, c.Component, c.Fixed));
    ASSERT_EQ(image->Width(), kSide);
    int misses = 0;
    for (int i = 0; i < kSide; ++i)
      for (int j = 0; j < kSide; ++j) {
        const TArgbColor p = test::ImagePixel(image.Get(), j, i);
        const int* e = &expected[size_t((i * kSide + j) * 3)];
        // One level of slack covers different rounding of halves: Python's round goes to the even
        // neighbour, so 126.5 becomes 126 where rounding up gives 127. Alpha gets no slack.
        const bool near = std::abs(RedOf(p) - e[0]) <= 1 && std::abs(GreenOf(p) - e[1]) <= 1 &&
                          std::abs(BlueOf(p) - e[2]) <= 1 && AlphaOf(p) == 255;
        // misses grows only on a pixel that is off, so a palette that is wrong throughout gives
        // three messages per case, not 4096.
        if (!near && misses++ < 3)
          ADD_FAILURE() << "pixel " << j << "," << i << ": " << std::hex << p << " against " << std::dec << e[0] << ","
                        << e[1] << "," << e[2];
      }
  }
}

TEST(ColorPaletteImage, PaletteColorAtReturnsThePixelTheImageDrew) {
  struct Case {
    uint8_t Model, Component;
    double Fixed;
  };
  const Case cases[] = {
      {kColorModelRGB, kComponentRed, 0.3},  {kColorModelRGB, kComponentGreen, 1.0}, {kColorModelRGB, kComponentBlue, 0.0},
      {kColorModelHSV, kComponentHue, 0.9},  {kColorModelHSV, kComponentValue, 0.6}, {kColorModelHSL, kComponentHue, 1.0},
      {kColorModelHSL, kComponentLightness, 0.35}, {kColorModelHSL, kComponentSaturation, 0.5},
  };
  const TPoint size{37, 29};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << int(c.Model) << " component " << int(c.Component));
    TRef<TImage> image = TRef<TImage>::Adopt(AllocPaletteImage(size, c.Model, c.Component, c.Fixed));
    int misses = 0;
    for (int i = 0; i < size.Y; ++i)
      for (int j = 0; j < size.X; ++j) {
        TRgbColor colour;
        double h = 0, s = 0, v = 0;
        // Column j stands for x = j / 37 and row i for y = 1 - i / 29. The top row is y = 1, but
        // the last column stops at 36 / 37 and the bottom row at 1 / 29. The match must be exact
        // here, unlike in the colorsys test.
        ASSERT_TRUE(PaletteColorAt(c.Model, c.Component, colour, double(j) / size.X, 1 - double(i) / size.Y, c.Fixed, h,
                                   s, v));
        if (RGB24ToColor32(255, colour) != test::ImagePixel(image.Get(), j, i) && misses++ < 3)
          ADD_FAILURE() << "pixel " << j << "," << i;
        // The HSV description is that of the colour (up to the rounding of the channels).
        TRgbColor back;
        HSV2RGB(h, s, v, back);
        if (back != colour && misses++ < 3) ADD_FAILURE() << "hsv of pixel " << j << "," << i;
      }
  }
}

TEST(ColorPaletteImage, HueZeroShowsWhiteRedAndABlackishBottomRow) {
  constexpr int kSide = 100;
  // With the hue fixed, x is the saturation and y the value. At x = 0.99, y = 1 green and blue are
  // 0.01 * 255 = 2.55, rounded to 3. At y = 0.01 red is 3 in its turn, while green and blue round
  // to 0.
  TRef<TImage> image = TRef<TImage>::Adopt(AllocPaletteImage(TPoint{kSide, kSide}, kColorModelHSV, kComponentHue, 0));
  EXPECT_EQ(test::ImagePixel(image.Get(), 0, 0), 0xFFFFFFFFu);
  // x = 99 / 100: saturation just below 1.
  EXPECT_EQ(test::ImagePixel(image.Get(), kSide - 1, 0), 0xFFFF0303u);
  // The bottom row has value 1 / 100.
  EXPECT_EQ(test::ImagePixel(image.Get(), kSide - 1, kSide - 1), 0xFF030000u);
}

TEST(ColorPaletteImage, PointsOutsideTheFieldAndWrongPairs) {
  struct Case {
    uint8_t Model, Component;
  };
  // Each pair joins a model with a component it does not have. Making an image of such a pair
  // raises EAbort, while PaletteColorAt below refuses this kind of pair by returning false.
  const Case wrong[] = {{kColorModelRGB, kComponentHue}, {kColorModelHSV, kComponentLightness},
                        {kColorModelHSL, kComponentValue}, {kColorModelHSV, 3}, {kColorModelHSL, 8}};
  for (const Case& c : wrong)
    EXPECT_THROW(TRef<TImage>::Adopt(AllocPaletteImage(TPoint{4, 4}, c.Model, c.Component, 0)), EAbort)
        << "model " << int(c.Model) << " component " << int(c.Component);
  TRgbColor colour;
  double h = 0, s = 0, v = 0;
  EXPECT_FALSE(PaletteColorAt(kColorModelRGB, kComponentHue, colour, 0.5, 0.5, 0, h, s, v));
  EXPECT_FALSE(PaletteColorAt(kColorModelHSV, kComponentLightness, colour, 0.5, 0.5, 0, h, s, v));
  EXPECT_FALSE(PaletteColorAt(kColorModelHSL, 3, colour, 0.5, 0.5, 0, h, s, v));
  EXPECT_FALSE(PaletteColorAt(7, kComponentRed, colour, 0.5, 0.5, 0, h, s, v));
  // Fractions beyond the field clamp: a hue fraction of 1 or more is red, below 0 no hue, whose
  // chroma goes nowhere (full saturation at full value leaves black).
  ASSERT_TRUE(PaletteColorAt(kColorModelHSV, kComponentValue, colour, 1.5, 1, 1, h, s, v));
  EXPECT_EQ(colour, MakeRGB24(255, 0, 0));
  ASSERT_TRUE(PaletteColorAt(kColorModelHSV, kComponentValue, colour, -0.5, 2, 1, h, s, v));
  EXPECT_EQ(colour, MakeRGB24(0, 0, 0));
  EXPECT_EQ(s, 1);
  EXPECT_EQ(h, -1);
  // All three inputs lie outside the range: the fixed red 7 clamps to 1, x = 2 to full green and y
  // = -1 to no blue. That is yellow, at 60 degrees.
  ASSERT_TRUE(PaletteColorAt(kColorModelRGB, kComponentRed, colour, 2, -1, 7, h, s, v));
  EXPECT_EQ(colour, MakeRGB24(255, 255, 0));
  EXPECT_NEAR(h, 60, 1e-9);
}

class ColorPaletteControls : public test::NativeToolkitTest {};

TEST_F(ColorPaletteControls, ModelSwitchesKeepTheFixedComponentValid) {
  test::TStandaloneTree tree(300, 300);
  auto* palette = New<TFrameColorPalette>(tree.Root->CreateChildFrame());
  palette->SetSize(10, 10);
  // The field stays square with a least side of 128, and unequal sides give the larger one: 150 x
  // 140 becomes 150 x 150.
  EXPECT_EQ(palette->Width(), 128);
  EXPECT_EQ(palette->Height(), 128);
  palette->SetSize(150, 140);
  EXPECT_EQ(palette->Height(), 150);
  ASSERT_NE(palette->Image(), nullptr);
  EXPECT_EQ(palette->Image()->Width(), 150);

  struct Step {
    const char* Name;
    bool SetModel;
    uint8_t Arg, Component;
  };
  // The steps share one palette, so each starts from what the one before left, and their order
  // matters. A component the new model also has survives the switch, as hue does from HSL to HSV.
  // Otherwise a default steps in: lightness for HSL, value for HSV, blue for RGB. A component
  // foreign to the current model is ignored.
  const Step steps[] = {
      {"fixed blue", false, kComponentBlue, kComponentBlue},
      {"to HSL: lightness", true, kColorModelHSL, kComponentLightness},
      {"value refused in HSL", false, kComponentValue, kComponentLightness},
      {"hue", false, kComponentHue, kComponentHue},
      {"to HSV keeps hue", true, kColorModelHSV, kComponentHue},
      {"3 refused", false, 3, kComponentHue},
      {"saturation", false, kComponentSaturation, kComponentSaturation},
      {"to RGB: blue", true, kColorModelRGB, kComponentBlue},
      {"to HSV: value", true, kColorModelHSV, kComponentValue},
  };
  for (const Step& s : steps) {
    if (s.SetModel)
      palette->SetModel(s.Arg);
    else
      palette->SetFixedComponent(s.Arg);
    EXPECT_EQ(palette->FixedComponent(), s.Component) << s.Name;
  }

  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  void* parameter = nullptr;
  recorder->OnEvent = [&](TObject*, int32_t, void* param) { parameter = param; };
  recorder->Follow(palette, {kCtlChange});
  // The second call changes nothing and so must not report. Half value makes a channel 0.5 * 255 =
  // 127.5, rounded to 128, the 0x80 checked below.
  palette->SetFixedValue(0.5);
  palette->SetFixedValue(0.5);
  EXPECT_EQ(recorder->Codes.size(), 1u);
  EXPECT_EQ(parameter, palette);
  // Value 0.5 fixed: the top-left pixel is the hue 0, saturation 1 red at half value.
  EXPECT_EQ(test::ImagePixel(palette->Image(), 0, 0), 0xFF800000u);
  // Without a colour transform the managed copy is the image.
  palette->SetColorManaged(true);
  EXPECT_EQ(palette->ManagedImage(), palette->Image());
  // A drag just beside the field still hits it.
  EXPECT_EQ(palette->PtInControl(-5, 154), 1);
  // The hit area is the 150-pixel field widened by 5 on each side, without its far edge: -5 and
  // 154 are in, -6 and 155 out.
  EXPECT_EQ(palette->PtInControl(-6, 0), 0);
  EXPECT_EQ(palette->PtInControl(100, 155), 0);
}

TEST_F(ColorPaletteControls, ManagedPicturesAreTheDisplaysColoursOfTheImage) {
  EnsureColorProfiles();
  // The factory is global, so the old one is kept to be put back. With a factory and a display
  // profile set, the palette makes a converted copy instead of handing out its own image.
  const TColorTransformFactory savedFactory = ColorTransformFactory;
  ColorTransformFactory = ICCColorTransformFactory;
  SetDisplayColorProfile(AdobeRGBProfile, false);
  test::TStandaloneTree tree(300, 300);
  auto* palette = New<TFrameColorPalette>(tree.Root->CreateChildFrame());
  palette->SetModel(kColorModelHSV);
  palette->SetFixedComponent(kComponentHue);
  palette->SetSize(128, 128);
  palette->SetColorManaged(true);
  TImage* managed = palette->ManagedImage();
  ASSERT_NE(managed, nullptr);
  EXPECT_NE(managed, palette->Image());
  // The copy has no alpha channel. The checks below therefore compare the low 24 bits, and the
  // distance check fills in the top byte first.
  EXPECT_FALSE(managed->PixelFormat()->HasAlpha());
  EXPECT_EQ(managed->Width(), 128);
  // The top-right red is no longer the full red of the display; white stays white.
  const TArgbColor red = test::ImagePixel(palette->Image(), 127, 0);
  const TArgbColor shown = test::ImagePixel(managed, 127, 0);
  EXPECT_NE(shown & 0xFFFFFF, red & 0xFFFFFF);
  // The profile's own lookup is a 32-step table read between its points: near, not exact.
  EXPECT_LE(test::ChannelDistance(shown | 0xFF000000u, RGB24ToColor32(255, ColorToProfile(AdobeRGBProfile, red))), 6);
  EXPECT_EQ(test::ImagePixel(managed, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
  // A new fixed value drops the copy; the next need makes it again.
  palette->SetFixedValue(0.5);
  EXPECT_NE(palette->ManagedImage(), nullptr);
  // The palette goes while the profile and factory it was drawn with are still set; only then does
  // the global state change back.
  palette->Free();
  SetDisplayColorProfile(nullptr, false);
  ColorTransformFactory = savedFactory;
}

TEST_F(ColorPaletteControls, ColourLinesRunTheirComponentAndEndRedOnAFullHue) {
  test::TStandaloneTree tree(300, 300);
  auto* line = New<TFrameColorLineEx>(tree.Root->CreateChildFrame());
  EXPECT_EQ(line->GetPreferredWidth(), 128);
  EXPECT_EQ(line->GetPreferredHeight(128), 20);
  line->SetSize(200, 20);
  line->SetModel(kColorModelHSV);
  EXPECT_EQ(line->ChangedColor(), kComponentHue);
  // ValueA and ValueB are the two components the line does not run along, in the model's order:
  // saturation and value here, hue and saturation for a value line, red and green for a blue one.
  line->SetValueA(1);
  line->SetValueB(1);
  TRgbColor colour;
  // On a strip 200 wide x = 200 is fraction 1, one past the last pixel, where the hue is back at
  // red. x = 100 is hue 180, cyan.
  line->GetRGB(200, 0, colour);
  EXPECT_EQ(colour, MakeRGB24(255, 0, 0));
  line->GetRGB(100, 0, colour);
  EXPECT_EQ(colour, MakeRGB24(0, 255, 255));
  ASSERT_NE(line->Image(), nullptr);
  EXPECT_EQ(test::ImagePixel(line->Image(), 100, 19), 0xFF00FFFFu);

  // Vertical: value runs bottom to top; each row is one colour.
  line->SetVertical(true);
  line->SetSize(20, 100);
  line->SetChangedColor(kComponentValue);
  line->SetValueA(1.0 / 3);  // hue 120
  line->SetValueB(1);
  EXPECT_EQ(test::ImagePixel(line->Image(), 0, 0), 0xFF00FF00u);
  // Row 50 of 100 has the value 1 - 50 / 100 = 0.5, so green is 128, or 0x80.
  EXPECT_EQ(test::ImagePixel(line->Image(), 19, 50), 0xFF008000u);
  line->SetChangedColor(kComponentLightness);
  EXPECT_EQ(line->ChangedColor(), kComponentValue);

  // RGB has no value component, so the line falls back to red, where the palette falls back to
  // blue.
  line->SetModel(kColorModelRGB);
  EXPECT_EQ(line->ChangedColor(), kComponentRed);
  line->SetChangedColor(kComponentBlue);
  line->SetValueA(0.5);  // red
  line->SetValueB(0);    // green
  EXPECT_EQ(test::ImagePixel(line->Image(), 5, 0), 0xFF8000FFu);
}

TEST_F(ColorPaletteControls, BarPressesMapToPositionsAcrossItsStrip) {
  test::TStandaloneTree tree(400, 100);
  auto* strip = New<TFrameColorLineEx>(tree.Root->CreateChildFrame());
  strip->SetBounds(TRect{50, 10, 250, 30});
  auto* bar = New<TFrameColorBar>(strip->CreateChildFrame());
  EXPECT_EQ(bar->Width(), 200);
  // A negative offset counts as 0. The offset is how far the bar reaches past the strip on every
  // side: with 6 and 4 it starts at -6, -4 and measures 200 + 2 * 6 by 20 + 2 * 4.
  bar->SetOffset(TPoint{-3, 4});
  EXPECT_EQ(bar->Offset().X, 0);
  bar->SetOffset(TPoint{6, 4});
  TPoint at;
  bar->GetPosition(at);
  EXPECT_EQ(at.X, -6);
  EXPECT_EQ(at.Y, -4);
  EXPECT_EQ(bar->Width(), 212);
  EXPECT_EQ(bar->Height(), 28);
  strip->SetSize(100, 20);
  EXPECT_EQ(bar->Width(), 112);

  strip->SetSize(200, 20);
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  recorder->Follow(bar, {kCtlChange});
  // StripX counts from the left edge of the strip, not of the bar. The cases share one bar, so the
  // last two, which must be ignored, expect the 0.5 left by the drag.
  struct Case {
    const char* Name;
    uint8_t Kind;
    int32_t Button;
    bool Captured;
    int32_t StripX;
    double Position;
  };
  const Case cases[] = {
      {"press beyond the right", kMouseDown, kButtonLeft, false, 250, 1.0},
      {"press before the left", kMouseDown, kButtonLeft, false, -10, 0.0},
      {"drag to the middle", kMouseMove, 0, true, 100, 0.5},
      {"move without capture", kMouseMove, 0, false, 150, 0.5},
      {"right press", kMouseDown, kButtonRight, false, 150, 0.5},
  };
  size_t changes = 0;
  for (const Case& c : cases) {
    auto mouse = MakeRef<TMouseData>();
    mouse->Kind = c.Kind;
    mouse->Button = c.Button;
    mouse->Captured = c.Captured;
    mouse->CapturedButton = c.Captured ? kButtonLeft : 0;
    // The bar starts 6 to the left of its strip, and must take that off again: StripX 100 arrives
    // as 106, and (106 - 6) / 200 = 0.5.
    mouse->LocalPt = TPoint{c.StripX + 6, 10};
    bar->MouseEvent(mouse.Get());
    EXPECT_DOUBLE_EQ(bar->Position(), c.Position) << c.Name;
    if (c.Kind == kMouseDown ? c.Button == kButtonLeft : c.Captured) ++changes;
    EXPECT_EQ(recorder->Codes.size(), changes) << c.Name;
  }
}

TEST_F(ColorPaletteControls, BaseMarkerIsOneBlackRowAcrossATransparentSquare) {
  test::TStandaloneTree tree(200, 100);
  auto* strip = New<TFrameColorLineEx>(tree.Root->CreateChildFrame());
  strip->SetBounds(TRect{0, 0, 100, 9});
  auto* bar = New<TFrameColorBar>(strip->CreateChildFrame());
  bar->SetPosition(0.5);
  tree.Root->Frame()->PaintHandler(tree.Surface());
  bar->Paint(tree.Surface());
  ASSERT_NE(bar->MarkerImage(), nullptr);
  EXPECT_EQ(bar->MarkerImage()->Width(), 9);
  // The marker is as wide as the strip is high, 9, so row 4 is its middle; the other rows are
  // fully transparent.
  for (int y = 0; y < 9; ++y) EXPECT_EQ(test::ImagePixel(bar->MarkerImage(), 2, y), y == 4 ? 0xFF000000u : 0u) << y;
  bar->SetOrientation(kBarAlongY);
  EXPECT_EQ(bar->MarkerImage(), nullptr);
}

}  // namespace
}  // namespace slm
