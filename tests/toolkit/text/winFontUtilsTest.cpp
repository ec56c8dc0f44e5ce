/*
 * Covers the helpers that turn font descriptions into measurements, images and drawn text.
 * Expected values mostly come from the platform font opened directly, with Liberation Sans
 * standing behind the name Arial, so sizes in points have to be matched to pixels at 96 dpi.
 * Rendered text is checked pixel by pixel, both in images and in a DIB. Some tests change
 * process-wide state, namely the screen DPI, the ImageFromBitmap hook and the text services behind
 * DibTextOut. One test also turns overlapping rectangles into a region and back.
 */
#include "toolkit/text/winFontUtils.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/PlatformText.h"
#include "imaging/pixels/FastDIB.h"
#include "toolkit/text/ToolkitTextServices.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/geometry/kvRectUtils.h"
#include "imaging/text/kvTextElement.h"

namespace slm {
namespace {

// Colours count as near when at least one channel differs by less than the limit. With 16, a
// difference of 15 in the first channel is near although the other two differ by 255, and a
// difference of 16 is not. In the last row the equal middle channel decides.
TEST(WinFontUtils, ColorsNear) {
  struct TCase {
    TRgbColor A, B;
    bool Near;
  };
  for (const TCase& c : {TCase{{0, 0, 0}, {255, 255, 255}, false}, TCase{{0, 0, 0}, {15, 255, 255}, true},
                         TCase{{0, 0, 0}, {16, 255, 255}, false}, TCase{{200, 10, 10}, {10, 10, 200}, true}})
    EXPECT_EQ(ColorsNear(16, c.A, c.B), c.Near);
}

TEST(WinFontUtils, LogFontToFontParams) {
  TLogFont lf;
  lf.FaceName = u"Arial";
  // A negative height gives the em in pixels: 16 * 72 / 96 = 12 points.
  lf.Height = -16;
  lf.Weight = 700;
  lf.Italic = 1;
  lf.StrikeOut = 1;
  TFontParams p;
  LogFontToFontParams(lf, 96, p);
  EXPECT_EQ(p.Name, u"Arial");
  EXPECT_FLOAT_EQ(p.Size, 12.0f);
  EXPECT_EQ(p.Style, kFontBold | kFontItalic | kFontStrikeOut);
  // Bold starts at a weight of exactly 700. The same p is filled again, so the style must be
  // rebuilt and not added to the bold bit from the first call.
  lf.Weight = 699;
  LogFontToFontParams(lf, 96, p);
  EXPECT_EQ(p.Style, kFontItalic | kFontStrikeOut);
}

// The system's font is the same number of points at every DPI (more pixels at a higher DPI).
TEST(WinFontUtils, TheSystemGuiFontKeepsItsPointsAtEveryDpi) {
  const platform::TPlatformGuiFont gui = platform::PlatformSystemGuiFont();
  for (int dpi : {96, 120, 144, 192}) {
    platform::SetPlatformScreenDpi(dpi);
    TFontParams params;
    GetSystemGuiFont(params);
    EXPECT_EQ(params.Name, gui.Name) << dpi << " dpi";
    // The size passes through whole pixels, so it can be off by a fraction of a point. For
    // example, 10 points at 96 dpi are 13.33 pixels, rounded to 13, and come back as 9.75. One
    // pixel, 72 / dpi points, is therefore the tolerance against the original.
    const double pixels = std::lround(gui.Points * dpi / 72.0);
    EXPECT_NEAR(params.Size, pixels * 72.0 / dpi, 0.001) << dpi << " dpi";
    EXPECT_NEAR(params.Size, gui.Points, 72.0 / dpi) << dpi << " dpi";
  }
  // The DPI is global to the platform layer. Without this call the loop's last value, 192, would
  // stay in force for later tests.
  platform::SetPlatformScreenDpi(0);
}

TEST(WinFontUtils, RunWidthsAndMetrics) {
  const TFontParams font = MakeFontParams(u"Arial", 0, true, 12, {}, {});
  // 16 pixels is the em of the 12 points above at 96 dpi.
  auto face = platform::TPlatformFont::Open({u"Liberation Sans", 16, 0});
  TTextRunMetrics m;
  MeasureTextRun(font, u"Hello", 1, 5, m);
  EXPECT_EQ(m.Width, face->TextExtent(u"Hello"));
  EXPECT_EQ(m.Height, face->TextMetrics().Height);
  // The inner width leaves out the A and C spacing at the two ends of the run.
  EXPECT_EQ(m.InnerWidth, m.Width - m.A - m.C);
  // Ranges are clipped; empty ranges measure 0.
  MeasureTextRun(font, u"Hello", 4, 10, m);
  EXPECT_EQ(m.Width, face->TextExtent(u"lo"));
  // Positions are 1-based. The range 4 with 10 characters is clipped to "lo", but a start of 0
  // gives an empty range and not one moved up to 1.
  MeasureTextRun(font, u"Hello", 0, 3, m);
  EXPECT_EQ(m.Width, 0);
  TWinFontUtils* utils = New<TWinFontUtils>();
  TTextFontMetrics fm;
  utils->GetFontMetrics(font, fm);
  EXPECT_EQ(fm.Ascent + fm.Descent, fm.Height);
  int32_t position = 0, size = 0;
  utils->GetUnderline(font, position, size);
  // The position is relative to the baseline and counts upwards, so an underline lies at a
  // negative value.
  EXPECT_LT(position, 0);
  EXPECT_GT(size, 0);
  utils->Free();
}

TEST(WinFontUtils, TextImages) {
  // The hook is global; it is filled only when empty, so that one already installed is kept.
  if (!ImageFromBitmap) ImageFromBitmap = SysImageFromBitmap;
  TWinFontUtils* utils = New<TWinFontUtils>();
  struct TCase {
    bool Transparent;
    TPixelFormat* Format;
  };
  for (const TCase& c : {TCase{true, FormatA8R8G8B8}, TCase{false, FormatR8G8B8}}) {
    const TFontParams font =
        MakeFontParams(u"Arial", 0, c.Transparent, 20, TRgbColor{0, 0, 255}, TRgbColor{255, 255, 255});
    // A nonzero start value shows that RenderText really writes the offset. It must become the top
    // left corner of the text bounds.
    TPoint offset{9, 9};
    TImage* image = utils->RenderText(font, u"Wave", 1, 4, offset);
    ASSERT_NE(image, nullptr);
    TRect box;
    utils->GetTextBounds(font, u"Wave", 1, 4, box);
    EXPECT_EQ(offset, (TPoint{box.Left, box.Top}));
    TBitmap* bitmap = image->GetBitmap();
    EXPECT_EQ(bitmap->PixelFormat(), c.Format);
    EXPECT_EQ(bitmap->Width(), box.Right - box.Left);
    // Somewhere the text colour (red) is reached fully, opaque in the 32-bit image.
    std::vector<uint8_t> row(static_cast<size_t>(bitmap->Width()) * 4);
    const int32_t bpp = c.Transparent ? 4 : 3;
    bool solid = false;
    for (int32_t y = 0; y < bitmap->Height(); ++y) {
      bitmap->GetPixels(row.data(), static_cast<int32_t>(row.size()), 0, 0, y, bitmap->Width());
      for (int32_t x = 0; x < bitmap->Width(); ++x) {
        const uint8_t* p = row.data() + x * bpp;
        // The bytes are in the order blue, green, red and, in the 32-bit format, alpha. Full red
        // is thus 0, 0, 255, with 255 for opaque.
        solid = solid || (p[0] == 0 && p[1] == 0 && p[2] == 255 && (bpp == 3 || p[3] == 255));
      }
    }
    EXPECT_TRUE(solid);
    // The caller holds the reference to the rendered image. The bitmap was obtained from that
    // image, so it must not be used after this.
    ReleaseImageRef(image);
  }
  TPoint offset{5, 5};
  // Position 3 lies past the end of "ab", so there is nothing to draw: the result is null and the
  // offset is reset to zero.
  EXPECT_EQ(utils->RenderText(MakeFontParams(u"Arial", 0, true, 20, {}, {}), u"ab", 3, 2, offset), nullptr);
  EXPECT_EQ(offset, (TPoint{0, 0}));
  utils->Free();
}

TEST(WinFontUtils, RegionsAreRectangleLists) {
  TRectList list;
  RectListAdd(list, TRect{0, 0, 10, 10});
  RectListAdd(list, TRect{5, 5, 15, 15});
  TRectList region;
  ASSERT_TRUE(RectListToRegion(list, TRect{0, 0, 15, 15}, region));
  int64_t area = 0;
  for (int32_t i = 0; i < region.Count; ++i) {
    const TRect& r = region.Items[static_cast<size_t>(i)];
    area += int64_t(r.Right - r.Left) * (r.Bottom - r.Top);
  }
  // Two squares of 100 share a 5 by 5 corner: 100 + 100 - 25 = 175. Summing the parts gives this
  // only if the region's rectangles do not overlap; the list as it was would give 200.
  EXPECT_EQ(area, 175);
  TRectList back;
  EXPECT_TRUE(RegionToRectList(region, TRect{}, back));
  EXPECT_EQ(back.Count, region.Count);
  TRectList empty, none;
  EXPECT_FALSE(RectListToRegion(empty, TRect{}, none));
}

// TFastDIB.TextOut draws through the text layer once the toolkit's services are installed: where
// the platform's own rendering of the text has ink, in the DIB's text colour; elsewhere nothing,
// unless the text is opaque, which whitens its cell first.
TEST(WinFontUtils, DibTextOutDrawsWithTheTextLayer) {
  // Installing the services sets the DibTextOut hook that TextOut goes through, so it must come
  // before any drawing.
  InstallToolkitTextServices();
  ASSERT_EQ(DibTextOut, &DrawDibText);
  const auto font = platform::TPlatformFont::Open({u"Liberation Sans", 20, 0});
  ASSERT_TRUE(font);
  const platform::TPlatformCoverageImage ink = font->RenderText(u"Hi");
  ASSERT_GT(ink.Width, 0);
  // Maps a DIB pixel to the directly rendered text, undoing the text origin (4, 6) and the offset
  // of the ink from that origin. Pixels outside the rendered image have no coverage.
  auto coverage = [&](int32_t px, int32_t py) -> int {
    const int32_t ix = px - 4 - ink.Left, iy = py - 6 - ink.Top;
    if (ix < 0 || iy < 0 || ix >= ink.Width || iy >= ink.Height) return 0;
    return ink.Alpha[size_t(iy) * size_t(ink.Width) + size_t(ix)];
  };
  const int32_t cell = font->TextMetrics().Ascent + font->TextMetrics().Descent;
  const int32_t advance = font->TextExtent(u"Hi");
  for (bool transparent : {true, false}) {
    SCOPED_TRACE(transparent);
    auto dib = MakeRef<TFastDIB>();
    dib->SetSize(80, 40, 24);
    dib->SetBrush(BS_SOLID, 0, 0x00808080);
    dib->FillRect(TRect{0, 0, 80, 40});
    // The height of -20 asks for an em of 20 pixels, the size at which the comparison font was
    // opened above. The two must agree for the pixel comparison to hold.
    dib->SetFont("Liberation Sans", 0, -20, 400, false, false, false);
    dib->SetTextColor(0x000000FF);  // red
    dib->SetTransparent(transparent);
    dib->TextOut(4, 6, "Hi");
    int inked = 0, bad = 0;
    for (int32_t py = 0; py < 40; ++py)
      for (int32_t px = 0; px < 80; ++px) {
        // GetPixel counts rows from the bottom, so row py from the top is 39 - py in a DIB 40
        // high. The pixel value has red in the high byte, while SetTextColor takes red in the low
        // byte.
        const uint32_t got = dib->GetPixel(39 - py, px) & 0xFFFFFF;
        const int c = coverage(px, py);
        const bool inCell = px >= 4 && px < 4 + advance && py >= 6 && py < 6 + cell;
        const uint32_t paper = !transparent && inCell ? 0xFFFFFFu : 0x808080u;
        bool ok = true;
        // Full coverage must give pure red, and none must leave the paper untouched. In between
        // only the direction is checked: red may not fall below the paper, and green and blue may
        // not rise above it, which leaves room for different blending.
        if (c == 255) ok = got == 0xFF0000u;
        else if (c == 0) ok = got == paper;
        else ok = (got >> 16) >= (paper >> 16) && (got & 0xFFFF) <= (paper & 0xFFFF);
        inked += c > 0;
        // Reports just the first three bad pixels; the full number is checked after the loop.
        if (!ok && ++bad <= 3) ADD_FAILURE() << px << "," << py << " coverage " << c << " got " << std::hex << got;
      }
    // Guards against a pass in which the text has no ink and there is nothing to compare.
    EXPECT_GT(inked, 20);
    EXPECT_EQ(bad, 0);
  }
}

}  // namespace
}  // namespace slm
