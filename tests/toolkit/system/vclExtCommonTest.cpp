/*
 * Checks that CopyDibFormat gives a destination DIB the size, depth and colour table of its
 * source, and that text widths come from the system's message font. The DIB test starts from
 * destinations of several formats and follows the pixel address to see whether memory was reused.
 * The font test measures the same text by a second route and compares.
 */
#include "toolkit/system/vclExtCommon.h"

#include <gtest/gtest.h>

#include "imaging/pixels/FastDIB.h"
#include "platform/text/PlatformText.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

TEST(DibFormat, TheDestinationTakesSizeDepthAndColourTable) {
  TRef<TFastDIB> source = MakeRef<TFastDIB>();
  source->SetSize(7, 5, 8);
  // The channels run in different directions, so a shifted or swapped table shows: entry 1 is 1,
  // 254, 0 and entry 128 is 128, 127, 64.
  for (int i = 0; i < 256; ++i) source->Colors()[i] = TRGBQuad{uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0};
  struct Case {
    const char* Name;
    int32_t Width, Height, Bits;
    bool KeepsMemory;  // already of the source's format
  };
  const Case cases[] = {
      {"empty", 0, 0, 24, false},
      {"other depth", 7, 5, 24, false},
      {"other size", 8, 5, 8, false},
      {"same format", 7, 5, 8, true},
  };
  for (const Case& c : cases) {
    TRef<TFastDIB> dest = MakeRef<TFastDIB>();
    if (c.Width > 0) dest->SetSize(c.Width, c.Height, c.Bits);
    const uint8_t* before = dest->Bits();
    CopyDibFormat(dest.Get(), source.Get());
    EXPECT_EQ(dest->Width(), 7) << c.Name;
    EXPECT_EQ(dest->Height(), 5) << c.Name;
    EXPECT_EQ(dest->BitCount(), 8) << c.Name;
    // Only a destination that is already 7 by 5 at 8 bits may keep its pixel address; the other
    // rows must get new memory.
    EXPECT_EQ(dest->Bits() == before, c.KeepsMemory) << c.Name;
    for (int i : {0, 1, 128, 255}) {
      EXPECT_EQ(dest->Colors()[i].Blue, source->Colors()[i].Blue) << c.Name << " entry " << i;
      EXPECT_EQ(dest->Colors()[i].Green, source->Colors()[i].Green) << c.Name << " entry " << i;
    }
  }
  // A true-colour source has no table to copy.
  TRef<TFastDIB> rgb = MakeRef<TFastDIB>();
  rgb->SetSize(3, 3, 32);
  TRef<TFastDIB> dest = MakeRef<TFastDIB>();
  dest->SetSize(3, 3, 8);
  dest->Colors()[5] = TRGBQuad{9, 9, 9, 0};
  CopyDibFormat(dest.Get(), rgb.Get());
  EXPECT_EQ(dest->BitCount(), 32);
  // The old table entry outlives the change from 8 to 32 bits.
  EXPECT_EQ(dest->Colors()[5].Blue, 9);
  CopyDibFormat(nullptr, rgb.Get());
}

TEST(MessageFontText, WidthsAreTheMessageFontsMeasure) {
  TFontParams font;
  // Set beforehand to show that filling in the message font leaves the text colour alone.
  font.TextColor = TRgbColor{4, 5, 6};
  ASSERT_TRUE(SetSystemMessageFont(font));
  const platform::TPlatformGuiFont system = platform::PlatformSystemGuiFont();
  EXPECT_EQ(font.Name, system.Name);
  EXPECT_FLOAT_EQ(font.Size, static_cast<float>(system.Points));
  EXPECT_EQ(font.Style, 0);
  EXPECT_EQ(font.TextColor, (TRgbColor{4, 5, 6}));

  EXPECT_EQ(TextWidthA("", false), 0);
  const int32_t plain = TextWidthA("Slide show", false);
  const int32_t bold = TextWidthA("Slide show", true);
  EXPECT_GT(plain, 20);
  EXPECT_GT(bold, plain);
  TTextRunMetrics metrics;
  // The last number is the text's length in UTF-16 units: 10 here, 4 below.
  MeasureTextRun(font, u"Slide show", 1, 10, metrics);
  EXPECT_EQ(plain, metrics.Width);
  // 8-bit text is read in the ANSI code page: 0xE9 is an e with an acute accent there.
  MeasureTextRun(font, u"caf\u00e9", 1, 4, metrics);
  EXPECT_EQ(TextWidthA("caf\xe9", false), metrics.Width);
}

}  // namespace
}  // namespace slm
