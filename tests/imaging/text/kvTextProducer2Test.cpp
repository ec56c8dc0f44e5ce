/*
 * Renders short strings with a fake font whose glyphs are plain boxes and compares the bitmaps,
 * pixel by pixel, with positions worked out by hand. Most rendering tests go through Render, which
 * sets up a fresh producer and passes its image to Capture; Capture copies pixels and line
 * rectangles and frees the image, and ExpectMask or InkBox judges the copy. Other tests call the
 * measuring, layout and label functions directly. Building a text needs a vectorizer hook, so
 * tests that do so use the TextProducer fixture. A text belongs to the producer or to the test,
 * depending on the flag given to SetText.
 */
#include "imaging/text/kvTextProducer2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "imaging/codecs/SysMusIcoLoader.h"
#include "support/TestSupport.h"
#include "imaging/text/VectorTextTestSupport.h"
#include "imaging/text/kvGlyphCache.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/text/kvStrings.h"

namespace slm {
namespace {

using test::FakeFont;
using test::FakeVectorizerScope;

constexpr TArgbColor kTextInk = 0xFF204080;       // opaque text colour
constexpr TArgbColor kCanvas = 0x00204080;    // the text colour at alpha 0: no background pass
constexpr TArgbColor kPaper = 0xFFFFFFFF;     // opaque white background

// A copy of one render that stays valid after the image and the producer are gone. Pixels holds
// the rows top to bottom without padding.
struct Rendered {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
  std::vector<TRect> LineRects;
  std::u16string Name;
  // Pixel (2, 3) of a 5 wide image is item 3 * 5 + 2 = 17. Nothing checks the range, so an x equal
  // to Width reads the start of the next row.
  uint32_t At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y * Width + x)]; }
};

// Takes over the image and frees it, so callers must not touch it afterwards. The producer has to
// be alive still, because the line rectangles are read from it and not from the image.
Rendered Capture(TTextProducer* producer, TImage* image) {
  Rendered r;
  // ASSERT_NE cannot be used in a function that returns a value, hence the EXPECT followed by an
  // early return of an empty result.
  EXPECT_NE(image, nullptr);
  if (image == nullptr) return r;
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  r.Width = bitmap->Width();
  r.Height = bitmap->Height();
  for (int32_t y = 0; y < r.Height; ++y)
    for (int32_t x = 0; x < r.Width; ++x) r.Pixels.push_back(bitmap->Row32(y)[x]);
  for (int32_t i = 0; i < producer->LineRects.Count; ++i) r.LineRects.push_back(producer->LineRects.Items[static_cast<size_t>(i)]);
  r.Name = image->Name();
  image->Free();
  return r;
}

// With these defaults one font unit is one pixel and no background pass runs, so a test sets just
// the fields it is about.
struct RenderOptions {
  double Scale = 1;
  float Size = 10;
  // A value of 200 adds one full line height between two lines, and 100 adds half of one.
  float LineSpacing = 0;
  // 0 aligns left, 1 centres and 2 aligns right.
  uint8_t Alignment = 0;
  bool Underline = false;
  bool StrikeOut = false;
  TFloatPoint Offset{0, 0};
  TArgbColor Back = kCanvas;
};

Rendered Render(const std::vector<std::u16string>& lines, const RenderOptions& o = {}) {
  auto producer = MakeRef<TTextProducer>();
  // The producer takes over the new text here, so the text goes away with the producer at the end
  // of this function.
  producer->SetText(CreateSimpleVectorText(FakeFont(o.Size), lines), true);
  producer->LineSpacing = o.LineSpacing;
  producer->Alignment = o.Alignment;
  TImage* image = producer->ProduceEx(kTextInk, o.Back, o.Scale, o.Underline, o.StrikeOut, o.Offset, u"");
  return Capture(producer.Get(), image);
}

// Every pixel is the ink inside one of the rectangles and the canvas colour outside.
void ExpectMask(const Rendered& r, const std::vector<TRect>& ink) {
  // Counts wrong pixels so that a shifted glyph gives at most five messages instead of one per
  // pixel.
  int bad = 0;
  for (int32_t y = 0; y < r.Height; ++y) {
    for (int32_t x = 0; x < r.Width; ++x) {
      bool inside = false;
      // Right and Bottom are exclusive: {2, 2, 3, 9} is one column wide and seven rows high.
      for (const TRect& q : ink) inside |= x >= q.Left && x < q.Right && y >= q.Top && y < q.Bottom;
      const uint32_t want = inside ? kTextInk : kCanvas;
      // The comparison is exact, so this check suits renders with the default background and
      // whole-pixel edges. A half-covered column would count as wrong both inside and outside a
      // rectangle.
      if (r.At(x, y) != want && ++bad <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << r.At(x, y) << ", want " << want;
    }
  }
}

// The bounding box of the pixels that carry any alpha.
TRect InkBox(const Rendered& r) {
  // The box starts inside out, so the first pixel with alpha sets all four sides. With no such
  // pixel it stays {Width, Height, 0, 0}.
  TRect box{r.Width, r.Height, 0, 0};
  for (int32_t y = 0; y < r.Height; ++y)
    for (int32_t x = 0; x < r.Width; ++x)
      if ((r.At(x, y) >> 24) != 0) box = TRect{std::min(box.Left, x), std::min(box.Top, y),
                                               std::max(box.Right, x + 1), std::max(box.Bottom, y + 1)};
  return box;
}

// GoogleTest builds a new fixture object for each test, so mFake lives from before the test body
// until after it.
class TextProducer : public ::testing::Test {
 protected:
  FakeVectorizerScope mFake;
};

// --- line metrics ---------------------------------------------------------------------------------

TEST(LineMetrics, ExtremesRunOverAllFourExtentsOfEveryGlyph) {
  struct Case {
    const char* what;
    std::vector<TLineGlyph> glyphs;
    // Worked example for "ink beyond the advance end": origin 0, A 1, B 6 and C -2 put the ink at
    // 1..7 and the advance end at 1 + 6 - 2 = 5. The extremes of 0, 1, 7 and 5 are 0 and 7, so the
    // ink width is 7, and the right bearing is 5 - 7 = -2.
    TLineMetrics want;
  };
  const TVectorFontMetrics font{8, 2, -1, 1, 3, 1};
  const Case cases[] = {
      {"no glyph: only the font's ascent and descent", {}, {0, 0, 0, 0, 8, 2, 10}},
      {"plain glyph", {{0, 1, 5, 1, 8, 2}}, {0, 7, 0, 7, 8, 2, 10}},
      {"overhang on both sides", {{0, -1, 5, -1, 8, 2}}, {-1, 5, -1, 3, 8, 2, 10}},
      {"ink beyond the advance end", {{0, 1, 6, -2, 8, 2}}, {0, 7, -2, 5, 8, 2, 10}},
      {"two glyphs, the taller second sets the ascent",
       {{0, 1, 5, 1, 8, 2}, {7, -2, 4, 3, 10, 1}},
       {0, 12, 0, 12, 10, 2, 12}},
      {"a line starting away from 0 measures from its first origin", {{5, 1, 1, 1, 8, 2}}, {0, 3, 0, 3, 8, 2, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TLineMetrics m = ComputeLineMetrics(c.glyphs.data(), static_cast<int32_t>(c.glyphs.size()), font);
    EXPECT_EQ(m.LeftBearing, c.want.LeftBearing);
    EXPECT_EQ(m.InkWidth, c.want.InkWidth);
    EXPECT_EQ(m.RightBearing, c.want.RightBearing);
    EXPECT_EQ(m.AdvanceWidth, c.want.AdvanceWidth);
    EXPECT_EQ(m.Ascent, c.want.Ascent);
    EXPECT_EQ(m.Descent, c.want.Descent);
    EXPECT_EQ(m.Height, c.want.Height);
  }
}

TEST_F(TextProducer, SimpleVectorTextReportsTheElementsGlyphs) {
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(FakeFont(20), {u"If g", u""}));
  EXPECT_EQ(text->LineCount(), 2);
  EXPECT_EQ(text->FontMetrics().Ascent, 16);
  EXPECT_EQ(text->FontMetrics().Descent, 4);
  ASSERT_EQ(text->GetGlyphCount(0), 4);
  EXPECT_EQ(text->GetGlyphCount(1), 0);
  EXPECT_EQ(text->GetGlyphCount(2), 0);  // no such line

  TGlyphMetrics gm;
  // The advance is the sum of the three parts: -2 + 10 - 2 = 6. The negative A and C let the ink
  // stick out on both sides of the advance.
  text->GetGlyphMetrics(0, 1, gm);  // 'f' after 'I' (advance 6 at size 20)
  EXPECT_EQ(gm.A, -2);
  EXPECT_EQ(gm.B, 10);
  EXPECT_EQ(gm.C, -2);
  EXPECT_EQ(gm.Advance, 6);
  EXPECT_EQ(gm.OriginX, 6);
  EXPECT_EQ(gm.Height, 20);

  TPath path;
  text->GetGlyphPath(0, 3, path);  // 'g': x 2..12, y -10..4
  ASSERT_EQ(path.Count, 4);
  EXPECT_EQ(GetPathBounds(path), (TFloatRect{2, -10, 12, 4}));
  // The path still holds the four points of 'g' at this moment, so the count of 0 also shows that
  // the call clears what it is given.
  text->GetGlyphPath(0, 2, path);  // the space has no outline
  EXPECT_EQ(path.Count, 0);

  TLineMetrics lm;
  EXPECT_EQ(text->GetLineMetrics(0, lm), 20);
  // Extents: I 0..6, f 6,4,14,12, space 12..18, g 18..32.
  EXPECT_EQ(lm.LeftBearing, 0);
  EXPECT_EQ(lm.AdvanceWidth, 32);
  EXPECT_EQ(lm.InkWidth, 32);
  // Reuses lm, which still holds the first line's values. An empty line must overwrite the widths
  // with 0 and yet keep the font's height.
  text->GetLineMetrics(1, lm);
  EXPECT_EQ(lm.AdvanceWidth, 0);
  EXPECT_EQ(lm.Height, 20);
  EXPECT_EQ(TSimpleVectorText::GetLineHeight(text.Get(), 1.5), 30.0);
}

TEST_F(TextProducer, TakesLinesFromAStringList) {
  auto list = MakeRef<TStrings>();
  list->Add(u"II");
  list->Add(u"I");
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(FakeFont(10), list.Get()));
  EXPECT_EQ(text->LineCount(), 2);
  EXPECT_EQ(text->GetGlyphCount(0), 2);
  EXPECT_EQ(text->GetGlyphCount(1), 1);
}

TEST(TextProducerHooks, WithoutAVectorizerBuildingIsAnAssertion) {
  // This test has no fixture, so it saves the hook itself and restores it at the end. Leaving it
  // null would break later tests that rely on the same hook.
  const TCreateVectorizerProc previous = SetCreateVectorizerHook(nullptr);
  {
    test::CaptureReports reports;
    EXPECT_THROW(Free(CreateSimpleVectorText(FakeFont(10), {u"I"})), EAbort);
    // The label renderer reports the missing vectorizer as a null image, whereas building a text
    // directly throws.
    EXPECT_EQ(RenderVectorTextLabel(u"MP3", FakeFont(72, kFontBold), kTextInk, kCanvas, 50), nullptr);
  }
  SetCreateVectorizerHook(previous);
}

// --- rendering ------------------------------------------------------------------------------------

TEST_F(TextProducer, GlyphsLandWhereTheLayoutPutsThem) {
  struct Case {
    const char* what;
    std::u16string text;
    double scale;
    // Each size is the extent of the text times the scale, plus a border of one pixel on either
    // side: 'I' at scale 2 gives 3 * 2 + 2 = 8 by 10 * 2 + 2 = 22.
    int32_t width, height;
    // For 'f' the left bearing of -1 moves the pen from 1 to 2, so its ink, five units wide and
    // starting one unit before the pen, covers columns 1 to 5.
    std::vector<TRect> ink;
  };
  // Size 10: one unit is one pixel; ascent 8, descent 2. Pen x = 1 + left margin + origin * k,
  // baseline y = 1 + max ascent.
  const Case cases[] = {
      {"one glyph", u"I", 1, 5, 12, {{2, 2, 3, 9}}},
      {"scale 2", u"I", 2, 8, 22, {{3, 3, 5, 17}}},
      {"two glyphs", u"II", 1, 8, 12, {{2, 2, 3, 9}, {5, 2, 6, 9}}},
      {"overhangs widen the margins", u"f", 1, 7, 12, {{1, 2, 6, 9}}},
      {"a descender", u"g", 1, 5 + 4, 12, {{2, 4, 7, 11}}},
      {"a space between", u"I I", 1, 11, 12, {{2, 2, 3, 9}, {8, 2, 9, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderOptions o;
    o.Scale = c.scale;
    const Rendered r = Render({c.text}, o);
    EXPECT_EQ(r.Width, c.width);
    EXPECT_EQ(r.Height, c.height);
    ExpectMask(r, c.ink);
  }
}

TEST_F(TextProducer, AnEmptyLineGivesTheMinimumBitmap) {
  struct Case {
    double scale;
    TArgbColor back;
    int32_t height;  // round((a + d) * k) + 2
  };
  // The last case pins the rounding: 10 * 0.25 = 2.5 goes to the even neighbour 2, so the height
  // is 4. Rounding halves up would give 5.
  const Case cases[] = {{1, kCanvas, 12}, {1.5, kCanvas, 17}, {1, kPaper, 12}, {0.25, 0x80FF0000, 4}};
  for (const Case& c : cases) {
    RenderOptions o;
    o.Scale = c.scale;
    o.Back = c.back;
    const Rendered r = Render({u""}, o);
    // With no ink width, just the two border columns are left.
    EXPECT_EQ(r.Width, 2);
    EXPECT_EQ(r.Height, c.height) << c.scale;
    // The half-transparent colour must come back unchanged, which shows that the pixels are not
    // premultiplied by alpha.
    for (uint32_t p : r.Pixels) ASSERT_EQ(p, c.back);
  }
}

TEST_F(TextProducer, LineSpacingAddsAFractionOfTheLineHeight) {
  struct Case {
    float spacing;
    int32_t secondTop;  // first line's ink starts at row 2
    int32_t height;
  };
  // With a line height of 10, the second line's ink starts at 2 + 10 = 12, and spacing 100 adds 5
  // to make 17. The height grows by the same 5, from 22 to 27, because the gap is added between
  // the two lines and not after the last.
  const Case cases[] = {{0, 12, 22}, {100, 17, 27}, {200, 22, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spacing);
    RenderOptions o;
    o.LineSpacing = c.spacing;
    const Rendered r = Render({u"I", u"I"}, o);
    EXPECT_EQ(r.Height, c.height);
    ExpectMask(r, {{2, 2, 3, 9}, {2, c.secondTop, 3, c.secondTop + 7}});
    ASSERT_EQ(r.LineRects.size(), 2u);
    EXPECT_EQ(r.LineRects[0], (TRect{1, 1, 4, 11}));
    // The rectangle of a line starts one row above the ink of 'I', so comparing distances rather
    // than positions cancels that difference.
    EXPECT_EQ(r.LineRects[1].Top - r.LineRects[0].Top, c.secondTop - 2);
  }
}

TEST_F(TextProducer, AlignmentMovesEachLineWithinTheWidestLine) {
  struct Case {
    uint8_t alignment;
    TRect first, second;  // line rectangles; the ink of 'I' is the second pixel of its advance
  };
  // Widest line "IIII": Wi = 12. Centre: 12 / 2 + 1 - 3 / 2 = 5.5, rounded half to even.
  const Case cases[] = {
      {0, {1, 1, 4, 11}, {1, 11, 13, 21}},
      {1, {6, 1, 9, 11}, {1, 11, 13, 21}},
      {2, {10, 1, 13, 11}, {1, 11, 13, 21}},
  };
  // Right alignment puts the short line at 1 + 12 - 3 = 10. The widest line stays at 1 in each
  // case, since it defines the width.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.alignment));
    RenderOptions o;
    o.Alignment = c.alignment;
    const Rendered r = Render({u"I", u"IIII"}, o);
    ASSERT_EQ(r.LineRects.size(), 2u);
    EXPECT_EQ(r.LineRects[0], c.first);
    EXPECT_EQ(r.LineRects[1], c.second);
  }
  // Right alignment: both lines' advances end at 1 + Wi, so their last ink column is the same.
  RenderOptions o;
  o.Alignment = 2;
  const Rendered r = Render({u"I", u"IIII"}, o);
  ExpectMask(r, {{11, 2, 12, 9}, {2, 12, 3, 19}, {5, 12, 6, 19}, {8, 12, 9, 19}, {11, 12, 12, 19}});
  // Centred at a half pixel: the glyph covers half of two columns.
  o.Alignment = 1;
  // The line rectangle is rounded to start at 6, but the glyph is drawn from the unrounded pen at
  // 5.5. Its ink covers 6.5 to 7.5, which is half of column 6 and half of column 7 and nothing of
  // 5 or 8.
  const Rendered centred = Render({u"I", u"IIII"}, o);
  EXPECT_EQ(centred.At(5, 5) >> 24, 0u);
  EXPECT_EQ(centred.At(8, 5) >> 24, 0u);
  EXPECT_EQ(InkBox(centred), (TRect{2, 2, 12, 19}));
  const uint32_t half = centred.At(6, 5) >> 24;
  // Half coverage is an alpha near 128. The wide range leaves room for the rasterizer's precision,
  // and the comparison below still requires both columns to be equal.
  EXPECT_GT(half, 100u);
  EXPECT_LT(half, 155u);
  EXPECT_EQ(centred.At(6, 5) >> 24, centred.At(7, 5) >> 24);
}

TEST_F(TextProducer, UnderlineAndStrikeoutSpanTheLineAndScale) {
  struct Case {
    bool underline, strikeOut;
    double scale;
    std::vector<TRect> ink;
  };
  // Underline at -1 unit, 1 thick: rows baseline + 1; strikeout at 3 units: rows baseline - 3.
  // The bars span 0 .. ink width + right bearing (3 units) from the pen start.
  const Case cases[] = {
      {true, false, 1, {{2, 2, 3, 9}, {1, 10, 4, 11}}},
      {false, true, 1, {{2, 2, 3, 9}, {1, 6, 4, 7}}},
      {true, true, 1, {{2, 2, 3, 9}, {1, 10, 4, 11}, {1, 6, 4, 7}}},
      {true, false, 2, {{3, 3, 5, 17}, {1, 19, 7, 21}}},
  };
  // At scale 2 the baseline is 1 + 8 * 2 = 17, so the underline starts at 17 + 2 = 19, is 2 rows
  // thick and runs from 1 to 1 + 3 * 2 = 7. The strikeout crosses the stem of 'I', and the shared
  // pixel must still be exactly the ink colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.underline << c.strikeOut << c.scale);
    RenderOptions o;
    o.Underline = c.underline;
    o.StrikeOut = c.strikeOut;
    o.Scale = c.scale;
    ExpectMask(Render({u"I"}, o), c.ink);
  }
}

TEST_F(TextProducer, OffsetShiftsTheTextInsideTheSameCanvas) {
  RenderOptions o;
  o.Offset = TFloatPoint{1, 2};
  const Rendered r = Render({u"I"}, o);
  EXPECT_EQ(r.Width, 5);
  EXPECT_EQ(r.Height, 12);
  ExpectMask(r, {{3, 4, 4, 11}});
  // The rectangle moves with the text and is not clipped: its bottom of 13 lies beyond the image
  // height of 12.
  EXPECT_EQ(r.LineRects[0], (TRect{2, 3, 5, 13}));
}

TEST_F(TextProducer, BackgroundGoesUnderTheInk) {
  RenderOptions o;
  o.Alignment = 1;  // half-covered columns
  o.Back = kPaper;
  const Rendered r = Render({u"I", u"IIII"}, o);
  EXPECT_EQ(r.At(0, 0), kPaper);
  EXPECT_EQ(r.At(2, 15), kTextInk);  // fully covered stays the ink
  // Half ink over opaque white: opaque, each channel half way between the two.
  const uint32_t p = r.At(6, 5);
  EXPECT_EQ(p >> 24, 255u);
  const int red = (p >> 16) & 255, green = (p >> 8) & 255, blue = p & 255;
  // For red the middle of 32 and 255 is 143. The tolerance allows for a coverage that is not
  // exactly one half.
  EXPECT_NEAR(red, (0x20 + 255) / 2, 4);
  EXPECT_NEAR(green, (0x40 + 255) / 2, 4);
  EXPECT_NEAR(blue, (0x80 + 255) / 2, 4);
  // A half-transparent background under an opaque pixel leaves it; elsewhere the background.
  o.Back = 0x80FF0000;
  const Rendered t = Render({u"I"}, o);
  EXPECT_EQ(t.At(2, 5), kTextInk);
  EXPECT_EQ(t.At(0, 0), 0x80FF0000u);
}

TEST_F(TextProducer, ProgressCanStopTheLinesAndTheBackgroundPass) {
  auto producer = MakeRef<TTextProducer>();
  producer->SetText(CreateSimpleVectorText(FakeFont(10), {u"I", u"I", u"I"}), true);
  int calls = 0;
  producer->OnProgress = [&](TTextProducer* sender, bool& stop) {
    EXPECT_EQ(sender, producer.Get());
    ++calls;
    stop = true;
  };
  // Without a background pass: one call, one line.
  Rendered r = Capture(producer.Get(), producer->Produce(kTextInk, kCanvas, 1));
  EXPECT_EQ(calls, 1);
  // The height is that of three lines, 3 * 10 + 2, although one line was drawn: the canvas is
  // sized before drawing starts.
  EXPECT_EQ(r.Height, 32);
  ExpectMask(r, {{2, 2, 3, 9}});
  // Lines skipped by the stop leave no rectangle, so the count can be smaller than the text's line
  // count.
  EXPECT_EQ(r.LineRects.size(), 1u);
  // With one: the pass still runs, and ends after its first row.
  calls = 0;
  r = Capture(producer.Get(), producer->Produce(kTextInk, kPaper, 1));
  // One call comes from the first line and one from the first background row; a stop during the
  // lines does not carry over into the background pass.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(r.At(0, 0), kPaper);
  // Rows the pass did not reach show how the canvas begins: the ink's colour at alpha 0, even when
  // another background was asked for.
  EXPECT_EQ(r.At(0, 1), kCanvas);
  // Never stopping: one call per line and per row.
  calls = 0;
  // This callback never writes the flag, so the full count also depends on the producer passing it
  // in as false.
  producer->OnProgress = [&](TTextProducer*, bool&) { ++calls; };
  r = Capture(producer.Get(), producer->Produce(kTextInk, kPaper, 1));
  EXPECT_EQ(calls, 3 + 32);
}

TEST_F(TextProducer, MeasuringAgreesWithTheRenderedImage) {
  struct Case {
    std::vector<std::u16string> lines;
    double scale;
    float spacing;
  };
  // Fractional scales, a negative spacing, an empty line and a text with no lines at all are where
  // separate rounding or minimum sizes would make the two results differ.
  const Case cases[] = {
      {{u"I"}, 1, 0},         {{u"fIg f"}, 1.7, 0},   {{u"I", u"IIII", u"f"}, 0.6, 50},
      {{u""}, 3, 0},          {{u"gf", u""}, 2.25, 200}, {{}, 1, 0},
      {{u"f f f"}, 0.1, -100},
  };
  for (const Case& c : cases) {
    auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(FakeFont(13), c.lines));
    const TFloatPoint size = MeasureVectorText(text.Get(), c.spacing, c.scale);
    auto producer = MakeRef<TTextProducer>();
    // The TRef keeps ownership, so the producer must not free the text. The text is declared first
    // and therefore outlives the producer.
    producer->SetText(text.Get(), false);
    producer->LineSpacing = c.spacing;
    TImage* image = producer->Produce(kTextInk, kCanvas, c.scale);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(size.X, image->Width()) << c.lines.size() << " lines at " << c.scale;
    EXPECT_EQ(size.Y, image->Height()) << c.lines.size() << " lines at " << c.scale;
    image->Free();
  }
}

TEST_F(TextProducer, TextRectIsTheBodyInsideTheImage) {
  struct Case {
    std::u16string text;
    double scale;
    // The rectangle spans the advance, without overhanging ink or the border. For 'f' the pen is
    // at 1 and the advance is 3, giving 1 to 4, and scale 2 doubles that to 2 to 8. An empty text
    // still gets a width of 1.
    TFloatRect want;
  };
  const Case cases[] = {
      {u"I", 1, {0, 0, 3, 10}},
      {u"f", 1, {1, 0, 4, 10}},
      {u"f", 2, {2, 0, 8, 20}},
      {u"", 1, {0, 0, 1, 10}},
  };
  for (const Case& c : cases) {
    auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(FakeFont(10), {c.text}));
    TFloatRect r;
    GetVectorTextRect(text.Get(), r, 0, c.scale);
    EXPECT_EQ(r, c.want);
  }
}

TEST_F(TextProducer, BadRequestsGiveNoImage) {
  auto producer = MakeRef<TTextProducer>();
  EXPECT_EQ(producer->Produce(kTextInk, kCanvas, 1), nullptr);  // no text
  producer->SetText(CreateSimpleVectorText(FakeFont(10), {u"I"}), true);
  // Zero, negative and non-finite scales are turned down quietly with null, unlike the oversized
  // canvas below, which throws.
  for (double scale : {0.0, -1.0, std::nan(""), double(INFINITY)}) EXPECT_EQ(producer->Produce(kTextInk, kCanvas, scale), nullptr);
  EXPECT_EQ(MeasureVectorText(nullptr, 0, 1), (TFloatPoint{1, 1}));
  EXPECT_EQ(MeasureVectorText(producer->Text(), 0, -2), (TFloatPoint{1, 1}));
  // A scale whose canvas cannot be allocated is refused with an error.
  EXPECT_THROW(Free(producer->Produce(kTextInk, kCanvas, 1e6)), TCommonException);
  // The producer stays usable afterwards.
  TImage* image = producer->ProduceEx(kTextInk, kCanvas, 1, false, false, TFloatPoint{}, u"named");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Name(), u"named");
  EXPECT_EQ(image->Size(), (TPoint{5, 12}));
  image->Free();
}

// A stored text whose metrics claim a huge body but whose outlines cover nothing gets a canvas no
// larger than what it paints (a few bytes of a damaged show must not allocate a gigabyte).
TEST_F(TextProducer, CanvasIsCappedByWhatTheTextPaints) {
  auto text = TRef<TCachedVectorText>::Adopt(New<TCachedVectorText>(1));
  TVectorFontMetrics metrics;
  metrics.Ascent = 1 << 20;
  metrics.Descent = 1 << 20;
  text->SetFontMetrics(metrics);
  text->GetLine(0)->AddPointer(u"no such font", 7, 12, 0);
  auto producer = MakeRef<TTextProducer>();
  producer->SetText(text.Get(), false);
  // The body is 2^21 units high, and times 64 that is 2^27, about 134 million rows.
  EXPECT_GT(MeasureVectorText(text.Get(), 0, 64).Y, 1e8f);  // what the metrics ask for
  TImage* image = producer->Produce(kTextInk, kPaper, 64);
  ASSERT_NE(image, nullptr);
  // Widened to 64 bits before multiplying, so a huge canvas cannot overflow into a small number
  // and pass.
  EXPECT_LE(int64_t(image->Width()) * image->Height(), 16);
  image->Free();
  // A real text's canvas stays as measured, however large its scale makes it.
  producer->SetText(CreateSimpleVectorText(FakeFont(10), {u"I"}), true);
  // At this scale the canvas is 3 * 700 + 2 = 2102 by 10 * 700 + 2 = 7002 pixels, so the cap must
  // not act on size alone.
  const TFloatPoint measured = MeasureVectorText(producer->Text(), 0, 700);
  image = producer->Produce(kTextInk, kCanvas, 700);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Size(), (TPoint{int32_t(measured.X), int32_t(measured.Y)}));
  image->Free();
}

TEST_F(TextProducer, LayoutArraysMustMatchTheLineCount) {
  auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(FakeFont(10), {u"I", u"I"}));
  // The arrays have room for one line while the text has two, so filling them without a check
  // would write past their ends.
  TFloatPoint origins[1];
  TRect rects[1];
  TTextLayout layout;
  test::CaptureReports reports;
  EXPECT_THROW(ComputeTextLayout(text.Get(), 0, 1, origins, rects, 1, layout), EAbort);
  // An ASSERT, because the next line reads the first entry.
  ASSERT_FALSE(reports.DebugLines().empty());
  EXPECT_NE(reports.DebugLines()[0].find("kvTextProducer2"), std::string::npos);
}

TEST_F(TextProducer, SetTextOwnsOnlyWhenAsked) {
  TSimpleVectorText* text = CreateSimpleVectorText(FakeFont(10), {u"I"});
  // The count is now 2. This extra reference keeps the text alive, so its count can still be read
  // after the producer has let go of its share.
  text->AddRef();  // the test's own reference
  auto producer = MakeRef<TTextProducer>();
  // Taking ownership uses up the reference from creation and adds none, so the count stays at 2.
  // The result tells whether the producer now owns the text.
  EXPECT_TRUE(producer->SetText(text, true));
  EXPECT_EQ(text->RefCount(), 2);
  EXPECT_FALSE(producer->SetText(text, false));  // the same text again is not freed
  EXPECT_EQ(text->RefCount(), 2);
  // Ownership was given up by the call before, so it has to be taken again for the null below to
  // release a reference.
  EXPECT_TRUE(producer->SetText(text, true));
  EXPECT_FALSE(producer->SetText(nullptr, true));  // owned text freed when replaced
  EXPECT_EQ(text->RefCount(), 1);
  EXPECT_FALSE(producer->OwnsText());
  text->AddRef();
  producer->SetText(text, true);
  producer.Reset();  // and with the producer
  EXPECT_EQ(text->RefCount(), 1);
  text->Free();
  EXPECT_EQ(test::FakeFontStats::VectorizersAlive, 0);
}

TEST_F(TextProducer, LabelIsScaledToTheRequestedHeight) {
  const TFontParams font = MakeFontParams(u"Arial", kFontBold, true, 72, MakeRGB24(98, 98, 98), MakeRGB24(98, 98, 98));
  // Ink and background share one colour and differ in alpha alone, which is why each pixel can be
  // checked for the same RGB value, edges included.
  const TArgbColor ink = RGBAToColor32(98, 98, 98, 255), back = RGBAToColor32(98, 98, 98, 0);
  TImage* label = RenderVectorTextLabel(u"MP3", font, ink, back, 50);
  ASSERT_NE(label, nullptr);
  EXPECT_NEAR(label->Height(), 50, 2);
  TDirectBitmap* bitmap = GetImageDirectBitmap(label);
  int opaque = 0;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      const uint32_t p = bitmap->Row32(y)[x];
      EXPECT_EQ(p & 0xFFFFFF, ink & 0xFFFFFF);
      opaque += (p >> 24) == 255;
    }
  EXPECT_GT(opaque, 0);
  label->Free();
  EXPECT_EQ(RenderVectorTextLabel(u"MP3", font, ink, back, 0), nullptr);
}

TEST_F(TextProducer, LabelRendererFitsTheMusicIconHook) {
  // The test installs nothing itself, so this holds only if the hook already points at the
  // renderer at program start.
  ASSERT_EQ(ExtensionLabelRenderer, &RenderVectorTextLabel);  // the default
  TImage* label = MakeExtensionLabel(u"WAV");
  ASSERT_NE(label, nullptr);
  EXPECT_NEAR(label->Height(), 50, 2);
  label->Free();
}

TEST(TextProducerDefaults, DefaultsNameArial) {
  EXPECT_EQ(DefaultText(), u"Text");
  EXPECT_EQ(DefaultTextParams().FontName, u"Arial");
  EXPECT_EQ(DefaultFontParams().Name, u"Arial");
  EXPECT_EQ(DefaultFontParams().Size, 0);
  EXPECT_EQ(DefaultFontParams().Style, 0);
  EXPECT_EQ(DefaultFontParams().BackMode, 0);
}

}  // namespace
}  // namespace slm
