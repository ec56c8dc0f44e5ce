/*
 * Checks how colours are parsed from and written to text, converted between channel orders,
 * blended, and combined into font settings. A 32-bit colour has alpha in its top byte, then red,
 * green and blue; the decimal text form and the colour reference have red in the lowest byte
 * instead. Text tests run fixed cases and then a round trip through writer and parser, while the
 * arithmetic tests pin down the rounding direction, which differs between functions.
 */
#include "imaging/pixels/kvColorTypes.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "imaging/pixels/BitmapTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::B;

TEST(ColorText, TextToColorReadsEveryForm) {
  struct Case {
    const char* text;
    TArgbColor want;
  };
  // Alpha 0x12 and these channels occur in no other expected value, so a returned default cannot
  // be mistaken for a parsed colour.
  const TArgbColor def = 0x12345678;
  // One number is a decimal colour with red lowest: 255 is red and 32768 = 0x8000 is green 0x80.
  // Two parts are colour and alpha, three or four are channels. Channel numbers keep their low
  // byte, so 256 gives 0 and -1 gives 255, while unreadable ones give 0. An unusable alpha, such
  // as 300 or an empty part, falls back to 255. Only empty text and more than four parts return
  // the default.
  const Case cases[] = {
      {"#FF8000", 0xFFFF8000},       {"#ff8000,128", 0x80FF8000},  {"255,128,0", 0xFFFF8000},
      {"255,128,0,7", 0x07FF8000},   {"32768", 0xFF008000},        {"255", 0xFFFF0000},
      {"1,2", 0x02010000},           {"#", 0xFF000000},            {"#1FF8000", 0xFFFF8000},
      {"#FF8000,#80", 0x80FF8000},   {"#FF8000,300", 0xFFFF8000},  {"#FF8000,x", 0xFFFF8000},
      {"#FF8000,", 0xFFFF8000},      {"blue", 0xFF000000},         {"1,2,3,4,5", def},
      {"", def},                     {"256,-1,x", 0xFF00FF00},     {"1,2,3,", 0xFF010203},
      {",,", 0xFF000000},            {" 10, 20, 30", 0xFF0A141E},  {"-1", 0xFFFFFFFF},
      {"#GG0000", 0xFF000000},       {"99999999999", 0xFF000000},  {"#FF8000,#zz", 0xFFFF8000},
      {"#FF8000,#", 0xFFFF8000},     {"#FF8000,#8z", 0xFFFF8000},  {"#FF8000,#00", 0x00FF8000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToColorDef(B(c.text), def), c.want) << c.text;
    // Both argument types must agree on every case, including the malformed ones.
    EXPECT_EQ(TextToColorDef(std::string(c.text), def), c.want) << c.text;
  }
  EXPECT_EQ(TextToColor(u"#FF8000,128"), 0x80FF8000u);
  // Without a caller's default, rejected text yields clNoColor.
  EXPECT_EQ(TextToColorB(B("1,2,3,4,5")), clNoColor);
}

TEST(ColorText, ColorToTextKindsAndRoundTrips) {
  // Kind 0 is decimal with red lowest: 0x0080FF = 128 * 256 + 255 = 33023. Kind 1 is hexadecimal
  // and kind 2 a list of channels.
  EXPECT_EQ(ColorToText(0xFFFF8000, 0, false).ToStdString(), "33023");
  // Alpha was asked for but is 255, so it is left out; the parser supplies 255 when the part is
  // missing, and the round trip still holds.
  EXPECT_EQ(ColorToText(0xFFFF8000, 1, true).ToStdString(), "#FF8000");
  EXPECT_EQ(ColorToText(0x80FF8000, 1, true).ToStdString(), "#FF8000,128");
  EXPECT_EQ(ColorToText(0x80FF8000, 1, false).ToStdString(), "#FF8000");
  EXPECT_EQ(ColorToText(0x800A0B0C, 2, true).ToStdString(), "10,11,12,128");
  EXPECT_EQ(ColorToText(0x000A0B0C, 0, true).ToStdString(), "789258,0");
  test::ExpectAssertion([] { ColorToText(0, 3, false); }, "Assertion failure");
  // A fixed seed makes the colours the same on each run, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition.
  uint32_t seed = 1;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const TArgbColor c = seed ^ (seed << 13);
    for (int kind = 0; kind < 3; ++kind) {
      EXPECT_EQ(TextToColorB(ColorToText(c, kind, true)), c) << kind << " " << c;
      // Text without alpha reads back as opaque, so the colour is made opaque first; otherwise the
      // comparison would fail on alpha alone.
      EXPECT_EQ(TextToColorB(ColorToText(c | 0xFF000000, kind, false)), c | 0xFF000000) << kind;
    }
  }
  // Hexadecimal as another formatter writes it.
  char text[16];
  std::snprintf(text, sizeof text, "#%06X", 0x1A2B3C);
  EXPECT_EQ(ColorToText(0xFF1A2B3C, 1, false).ToStdString(), text);
}

TEST(ColorValues, ConversionsBetweenTheForms) {
  EXPECT_EQ(RGBAToColor32(1, 2, 3, 4), 0x04010203u);
  const TRgbColor c = MakeRGB24(1, 2, 3);
  EXPECT_EQ(c.R, 1);
  EXPECT_EQ(c.B, 3);
  EXPECT_EQ(RGB24ToColor32(9, c), 0x09010203u);
  EXPECT_EQ(Color32ToRGB24(0x09010203u), c);
  EXPECT_EQ(Color32RGB(0x09010203u), 0x00010203u);
  EXPECT_EQ(SetColor32Alpha(0x09010203u, 255), 0xFF010203u);
  // Alpha outside 0 to 255 is clamped, not wrapped: 300 becomes 255 (wrapping would give 44) and
  // -4 becomes 0.
  EXPECT_EQ(SetColor32Alpha(0x09010203u, 300), 0xFF010203u);
  EXPECT_EQ(SetColor32Alpha(0x09010203u, 254), 0xFE010203u);
  EXPECT_EQ(SetColor32Alpha(0x09010203u, -4), 0x00010203u);
  // Besides exchanging red and blue this clears the alpha, so a caller that needs it has to put it
  // back.
  EXPECT_EQ(SwapRedBlue(0x77112233u), 0x00332211u);
  EXPECT_EQ(Color32ToColorRef(0x80112233u), 0x00332211u);
  EXPECT_EQ(ColorRefToRGB24(0x00332211u), MakeRGB24(0x11, 0x22, 0x33));
  EXPECT_EQ(ColorRefToColor32(0x00332211u, 5), 0x05112233u);
  // Only the colours are inverted, 255 - 0x10 = 0xEF; alpha stays 0x80.
  EXPECT_EQ(InvertColor32(0x80102030u), 0x80EFDFCFu);
  EXPECT_EQ(InvertRGB24(0x80102030u), MakeRGB24(0xEF, 0xDF, 0xCF));
}

TEST(ColorValues, PremultiplyAverageLerpAndBlend) {
  EXPECT_EQ(PremultiplyColor32(0xFF808080u), 0xFF808080u);
  EXPECT_EQ(PremultiplyColor32(0x00FFFFFFu), clNoColor);
  EXPECT_EQ(PremultiplyColor32(0x80FF4001u), 0x80802000u);  // 255*128/255, 64*128/255, 1*128/255
  // Each channel is averaged by itself and truncated: (255 + 1) / 2 = 128, 255 / 2 = 127 and (1 +
  // 2) / 2 = 1.
  EXPECT_EQ(AverageColor32(0xFF000001u, 0x01FF0002u), 0x807F0001u);
  // Truncated toward zero, taken modulo 256.
  EXPECT_EQ(LerpColor32(0x00000010u, 0x00000000u, 1), 0x00000010u - 0);  // 16 - 16/256 -> 16 + 0
  EXPECT_EQ(LerpColor32(0x00000010u, 0x00000000u, 255), 0x00000001u);    // 16 + (-16*255)/256 = 16 - 15
  EXPECT_EQ(LerpColor32(0x00FF0000u, 0x00000000u, 256), 0x00000000u);
  EXPECT_EQ(LerpColor32(0x11223344u, 0x55667788u, 128), 0x33445566u);
  EXPECT_EQ(LerpColor32(0x00000000u, 0x000000FFu, 512), 0x000000FEu);  // 255*512/256 = 510 -> 254
  // The weight is that of the second colour, out of 256. Red is 255 * 64 / 256 = 63, green 100 -
  // 25 = 75, and blue 255 - 63 = 192, its difference truncated toward zero.
  EXPECT_EQ(BlendRGB24(64, MakeRGB24(0, 100, 255), MakeRGB24(255, 0, 0)), MakeRGB24(63, 75, 192));
  EXPECT_TRUE(SameRGB(0x00112233u, 0xFF112233u));
  EXPECT_FALSE(SameRGB(0x00112233u, 0x00112234u));
  // With the flag set, two fully transparent colours are the same whatever their hidden channels
  // hold.
  EXPECT_TRUE(SameColor32(0x00112233u, 0x00445566u, true));
  EXPECT_FALSE(SameColor32(0x00112233u, 0x00445566u, false));
  EXPECT_TRUE(SameColor32(0x01112233u, 0x01112233u, false));
}

TEST(ColorValues, BlendColorOver) {
  struct Case {
    TArgbColor pixel, colour, want;
  };
  // In the last case green falls: 128 * (0 - 255) = -32640, and shifting right by 8 rounds down to
  // -128, giving 127. Truncation toward zero would give 128. Red rises to 32640 >> 8 = 127.
  const Case cases[] = {
      {0xFF102030u, 0x00FFFFFFu, 0xFF102030u},  // transparent colour leaves the pixel
      {0x40102030u, 0xFF405060u, 0xFF405060u},  // opaque colour replaces it
      {0x00102030u, 0x80405060u, 0x80405060u},  // onto a transparent pixel the colour is taken
      // Opaque pixel: p + a * (c - p) shr 8, arithmetic shift for negative differences.
      {0xFF00FF80u, 0x80FF0080u, 0xFF7F7F80u},
  };
  for (const Case& c : cases) {
    TArgbColor p = c.pixel;
    BlendColor32Over(&p, c.colour);
    EXPECT_EQ(p, c.want) << std::hex << c.pixel << " " << c.colour;
  }
  // Two half-transparent layers: f = 128 + 128 - 64 = 192, g = 341.
  TArgbColor p = 0x800000FFu;
  BlendColor32Over(&p, 0x80FF0000u);
  const uint32_t red = (341u * (128u * 0 + 128u * (255 - 0))) >> 16;
  // The inner difference is -127 and wraps when multiplied as unsigned, but the sum comes out
  // right: 128 * 255 - 128 * 127 = 16384. Times 341 and shifted by 16 this is 85; red is 169, so
  // the pixel is 0xC0A90055.
  const uint32_t blue = (341u * (128u * 255 + 128u * (0 - 128 * 255 / 256))) >> 16;
  EXPECT_EQ(p, 0xC0000000u | red << 16 | blue);
}

TEST(FontParams, MakeAssignAndCompare) {
  const TRgbColor black = MakeRGB24(0, 0, 0), white = MakeRGB24(255, 255, 255);
  TFontParams a = MakeFontParams(u"Sans", kFontBold, true, 12.5f, black, white);
  EXPECT_EQ(a.BackMode, kFontBackTransparent);
  EXPECT_TRUE(IsFontTransparent(a));
  TFontParams b = MakeFontParams(u"Sans", kFontBold, false, 12.5f, black, white);
  // The face is name, style and size. The two differ only in background mode, which counts as part
  // of the colours.
  EXPECT_TRUE(SameFontFace(a, b));
  EXPECT_FALSE(SameFontColors(a, b));
  EXPECT_FALSE(SameFontParams(a, b));
  // The result says whether anything changed: name, size and style are already equal, so nothing
  // is copied and b keeps its own background mode.
  EXPECT_FALSE(AssignFontParams(b, a, kFontPartName | kFontPartSize | kFontPartStyle));
  EXPECT_TRUE(AssignFontParams(b, a, kFontPartColors));
  EXPECT_TRUE(SameFontParams(a, b));
  // Font names are compared with case.
  EXPECT_FALSE(SameFontFace(a, MakeFontParams(u"sans", kFontBold, true, 12.5f, black, white)));

  // Mode 2 ignores the background colour.
  TFontParams c = MakeFontColors(black, white);
  TFontParams d = MakeFontColors(black, black);
  EXPECT_EQ(c.BackMode, kFontBackOpaque);
  EXPECT_FALSE(SameFontColors(c, d));
  // An opaque setting made transparent gets the mode that ignores the background colour, not
  // kFontBackTransparent. That is why c and d then compare equal although one background is white
  // and the other black.
  SetFontParamsTransparent(c, true);
  SetFontParamsTransparent(d, true);
  EXPECT_EQ(c.BackMode, kFontBackIgnored);
  EXPECT_TRUE(SameFontColors(c, d));
  SetFontParamsTransparent(a, true);
  EXPECT_EQ(a.BackMode, kFontBackTransparent);  // already transparent: kept
  SetFontParamsTransparent(a, false);
  EXPECT_EQ(a.BackMode, kFontBackOpaque);

  TFontParams e;
  EXPECT_TRUE(AssignFontParams(e, MakeFontParams(u"Serif", kFontItalic, false, 9, white, black), kFontPartAll));
  EXPECT_EQ(e.Name, u"Serif");
  EXPECT_EQ(e.Size, 9.0f);
  EXPECT_EQ(e.Style, kFontItalic);
  EXPECT_EQ(e.TextColor, white);
}

}  // namespace
}  // namespace slm
