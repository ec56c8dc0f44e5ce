/*
 * Checks the conversions between RGB and HSV or HSL in several ways: against Python's colorsys on
 * a grid, by a round trip over all 24-bit colours, and against values worked out by hand. Hue is
 * in degrees, with -1 for greys, which have none; saturation, value and lightness run from 0 to 1.
 * The remaining tests cover input outside those ranges and the rounding of channels.
 */
#include "editor/controls/colours/kvColorUtils.h"

#include <charconv>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"

namespace slm {
namespace {

// Packs the channels as 0xRRGGBB with the alpha byte 0: 0x12, 0x34, 0x56 give 0x123456.
TArgbColor ColourOf(int r, int g, int b) { return static_cast<TArgbColor>((r << 16) | (g << 8) | b); }

// One row of Python's colorsys for a colour: hue, saturation, value and hue, lightness, saturation.
struct TColorsysRow {
  // colorsys gives hue as a fraction of a turn, so it is multiplied by 360 before comparing. Its
  // HLS order puts lightness before saturation, unlike RGB2HSL.
  int R = 0, G = 0, B = 0;
  double HsvH = 0, HsvS = 0, HsvV = 0;
  double HlsH = 0, HlsL = 0, HlsS = 0;
};

std::vector<TColorsysRow> ColorsysTable(int step, bool& ok) {
  // repr prints enough digits to read back the same double, so the text between the two programs
  // costs no precision.
  const std::string script =
      "import colorsys, sys\n"
      "s = int(sys.argv[1])\n"
      "for r in range(0, 256, s):\n"
      " for g in range(0, 256, s):\n"
      "  for b in range(0, 256, s):\n"
      "   h, sv, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)\n"
      "   hh, l, sl = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)\n"
      "   print(r, g, b, repr(h), repr(sv), repr(v), repr(hh), repr(l), repr(sl))\n";
  const std::string out = test::RunOutput({"python3", "-c", script, std::to_string(step)}, &ok);
  std::vector<TColorsysRow> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<double> f;
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end) {
      double v = 0;
      auto [next, ec] = std::from_chars(p, end, v);
      // Text that is not a number ends the line early; a line left with fewer than nine values
      // then sets ok to false.
      if (ec != std::errc()) break;
      f.push_back(v);
      p = next;
      while (p < end && *p == ' ') ++p;
    }
    if (f.size() != 9) {
      ok = false;
      break;
    }
    // The values are assigned by position, so the script's print order and the struct's field
    // order must agree.
    rows.push_back({static_cast<int>(f[0]), static_cast<int>(f[1]), static_cast<int>(f[2]), f[3], f[4], f[5], f[6], f[7],
                    f[8]});
  }
  return rows;
}

TEST(ColorArithmetic, HsvAndHslEqualPythonsColorsysOnEveryFifteenthLevel) {
  SLM_REQUIRE(test::HaveTools({"python3"}), "python3 missing");
  bool ok = false;
  const std::vector<TColorsysRow> rows = ColorsysTable(15, ok);
  ASSERT_TRUE(ok);
  // Steps of 15 from 0 to 255 give 255 / 15 + 1 = 18 levels a channel, 5832 colours in all.
  ASSERT_EQ(rows.size(), 18u * 18u * 18u);
  for (const TColorsysRow& row : rows) {
    SCOPED_TRACE(testing::Message() << "rgb " << row.R << "," << row.G << "," << row.B);
    // For greys colorsys returns hue 0, while the functions tested here return -1.
    const bool grey = row.R == row.G && row.G == row.B;
    double h = 0, s = 0, v = 0, l = 0;
    RGB2HSV(ColourOf(row.R, row.G, row.B), h, s, v);
    EXPECT_NEAR(h, grey ? -1.0 : row.HsvH * 360, 1e-9);
    EXPECT_NEAR(s, row.HsvS, 1e-9);
    EXPECT_NEAR(v, row.HsvV, 1e-9);
    RGB2HSL(ColourOf(row.R, row.G, row.B), h, s, l);
    EXPECT_NEAR(h, grey ? -1.0 : row.HlsH * 360, 1e-9);
    EXPECT_NEAR(s, row.HlsS, 1e-9);
    EXPECT_NEAR(l, row.HlsL, 1e-9);
  }
}

TEST(ColorArithmetic, EveryColourComesBackFromHsvAndHsl) {
  int hsvMisses = 0, hslMisses = 0;
  TArgbColor firstHsvMiss = 0, firstHslMiss = 0;
  // Runs through all 16,777,216 colours. Misses are counted and only the first is kept, so a
  // broken conversion gives one message instead of millions.
  for (TArgbColor c = 0; c < 0x1000000; ++c) {
    double h = 0, s = 0, x = 0;
    TRgbColor back;
    RGB2HSV(c, h, s, x);
    HSV2RGB(h, s, x, back);
    if (back != Color32ToRGB24(c) && hsvMisses++ == 0) firstHsvMiss = c;
    RGB2HSL(c, h, s, x);
    HSL2RGB(h, s, x, back);
    if (back != Color32ToRGB24(c) && hslMisses++ == 0) firstHslMiss = c;
  }
  EXPECT_EQ(hsvMisses, 0) << "first " << std::hex << firstHsvMiss;
  EXPECT_EQ(hslMisses, 0) << "first " << std::hex << firstHslMiss;
}

TEST(ColorArithmetic, PureColoursGreysAndTintsHoldTheirDescriptions) {
  struct Case {
    TArgbColor Colour;
    double Hue, HslS, HslL, HsvS, HsvV;
  };
  // In the last row the alpha 0xAB must be ignored. Its channels are 18, 52 and 86: the spread is
  // 68, blue is largest, so the hue is 240 + 60 * (18 - 52) / 68 = 210. In 0xFFC8C8 the HSL
  // saturation is 55 / (510 - 455) = 1, although the tint is pale.
  const Case cases[] = {
      {0xFF0000, 0, 1, 0.5, 1, 1},
      {0x0000FF, 240, 1, 0.5, 1, 1},
      {0x00FF00, 120, 1, 0.5, 1, 1},
      {0xFF00FF, 300, 1, 0.5, 1, 1},
      {0x000000, -1, 0, 0, 0, 0},
      {0x808080, -1, 0, 128 / 255.0, 0, 128 / 255.0},
      {0xFFFFFF, -1, 0, 1, 0, 1},
      {0xFFC8C8, 0, 1, 455 / 510.0, 55 / 255.0, 1},
      {0xAB123456, 210, 0x44 / double(0x12 + 0x56), (0x12 + 0x56) / 510.0, 0x44 / double(0x56), 0x56 / 255.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << std::hex << c.Colour);
    double h = 0, s = 0, x = 0, chroma = 0;
    RGB2HSL(c.Colour, h, s, x);
    EXPECT_NEAR(h, c.Hue, 1e-9);
    EXPECT_NEAR(s, c.HslS, 1e-9);
    EXPECT_NEAR(x, c.HslL, 1e-9);
    TRgbColor back;
    // The result tells whether the colour has a hue; for greys it is false, yet the colour is
    // still written.
    EXPECT_EQ(HSL2RGB(h, s, x, back), c.Hue >= 0);
    EXPECT_EQ(back, Color32ToRGB24(c.Colour));
    RGB2HSV(c.Colour, h, s, x);
    EXPECT_NEAR(h, c.Hue, 1e-9);
    EXPECT_NEAR(s, c.HsvS, 1e-9);
    EXPECT_NEAR(x, c.HsvV, 1e-9);
    EXPECT_EQ(HSV2RGB(h, s, x, back), c.Hue >= 0);
    EXPECT_EQ(back, Color32ToRGB24(c.Colour));
    EXPECT_NEAR(RGB2Hue(c.Colour, chroma), c.Hue, 1e-9);
  }
  double chroma = 0;
  RGB2Hue(0xFFC8C8, chroma);
  // Chroma is the largest channel less the smallest: (255 - 200) / 255.
  EXPECT_NEAR(chroma, 55 / 255.0, 1e-12);
}

TEST(ColorArithmetic, HueOf360IsRedAndChannelsStayInRange) {
  struct Case {
    double Hue, Saturation, Amount;
    bool Hsl;
    TRgbColor Expected;
  };
  // Hues of 360 and 720 come round to red. At 359.999 blue would be about 0.004, which rounds to
  // 0. An amount of 1.5 or a saturation of 2 must still end within 0 to 255, and a grey of 0.2
  // gives 0.2 * 255 = 51.
  const Case cases[] = {
      {360, 1, 1, false, MakeRGB24(255, 0, 0)},
      {720, 1, 0.5, true, MakeRGB24(255, 0, 0)},
      {0, 1, 1, false, MakeRGB24(255, 0, 0)},
      {359.999, 1, 1, false, MakeRGB24(255, 0, 0)},
      {60, 1, 1.5, false, MakeRGB24(255, 255, 0)},
      {180, 2, 0.5, true, MakeRGB24(0, 255, 255)},
      {-1, 0, 0.2, false, MakeRGB24(51, 51, 51)},
      {-1, 0, 0.2, true, MakeRGB24(51, 51, 51)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hue " << c.Hue << (c.Hsl ? " hsl" : " hsv") << " amount " << c.Amount);
    TRgbColor out;
    const bool hasHue = c.Hsl ? HSL2RGB(c.Hue, c.Saturation, c.Amount, out) : HSV2RGB(c.Hue, c.Saturation, c.Amount, out);
    EXPECT_EQ(hasHue, c.Hue >= 0);
    EXPECT_EQ(out, c.Expected) << int(out.R) << "," << int(out.G) << "," << int(out.B);
  }
}

TEST(ColorArithmetic, ChannelHalvesRoundToEven) {
  // A grey at value 127.5 / 255 lies halfway: 128 is the even neighbour; 126.5 goes down to 126.
  TRgbColor out;
  // Hue -1 with saturation 0 makes a grey, so the red channel alone shows the rounding. Rounding
  // halves up would give 127 instead of 126 in the second case.
  HSV2RGB(-1, 0, 127.5 / 255, out);
  EXPECT_EQ(out.R, 128);
  HSV2RGB(-1, 0, 126.5 / 255, out);
  EXPECT_EQ(out.R, 126);
}

}  // namespace
}  // namespace slm
