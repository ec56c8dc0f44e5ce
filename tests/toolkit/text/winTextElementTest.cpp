/*
 * Tests a text element that holds a string, splits it into font runs and shapes them into glyphs,
 * advances and caret positions. Left-to-right results are compared with the platform shaper at the
 * same size; right-to-left and mixed text are checked through the order of carets and runs.
 * Character positions passed to the methods are 1-based, while run starts, glyph indexes and the
 * caret array are 0-based. Editing the text has to refresh all of the derived data. The end of the
 * file covers font style names, fitting a size to a height, drawing into a bitmap, and the thread
 * that lists font families.
 */
#include "toolkit/text/winTextElement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text/PlatformText.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/text/kvStrings.h"
#include "toolkit/text/FontTestSupport.h"
#include "toolkit/text/winFontUtils.h"

namespace slm {
namespace {

using test::Font;

// Adopt takes over the reference that CreateWinTextElement returns, so the tests need no release
// of their own. Callers pass temporary strings and read the text later, so the element has to hold
// its own copy.
TRef<TWinTextElement> Element(const std::u16string& text, uint8_t mode = 0, const TFontParams& font = Font()) {
  return TRef<TWinTextElement>::Adopt(CreateWinTextElement(font, mode, text.data(), static_cast<int32_t>(text.size())));
}

// The same text shaped by the platform directly, at the em height the element uses (12 pt = 16 px).
platform::TPlatformPlacement Shaped(const std::u16string& text, double pixels = 16) {
  auto face = platform::TPlatformFont::Open({u"Liberation Sans", pixels, 0});
  return face->Place(text);
}

TEST(WinTextElement, LatinWidthAndCaretsAgreeWithTheShaper) {
  for (const std::u16string text : {u"Hello, world", u"AVATAR Wave", u"office fiji"}) {
    auto e = Element(text);
    const auto placed = Shaped(text);
    EXPECT_EQ(e->GetTextWidth(), placed.Width);
    ASSERT_EQ(e->GetGlyphCount(), static_cast<int32_t>(placed.Glyphs.size()));
    for (int32_t g = 0; g < e->GetGlyphCount(); ++g)
      EXPECT_EQ(e->Glyphs()[static_cast<size_t>(g)], placed.Glyphs[static_cast<size_t>(g)]);
    const auto& carets = e->CaretPositions();
    // One caret per character plus one for the end of the text.
    ASSERT_EQ(carets.size(), text.size() + 1);
    EXPECT_EQ(carets.front(), 0);
    EXPECT_EQ(carets.back(), placed.Width);
    // Equal neighbours are allowed, but in left-to-right text a caret may never step back.
    for (size_t i = 1; i < carets.size(); ++i) EXPECT_GE(carets[i], carets[i - 1]);
    auto face = platform::TPlatformFont::Open({u"Liberation Sans", 16, 0});
    // Running sum of the shaped advances, kerning included. It gives each glyph's origin, while
    // the Advance in the glyph info stays the glyph's own unkerned width, so the two need not add
    // up.
    int32_t sum = 0;
    TGlyphInfo info;
    for (int32_t g = 0; g < e->GetGlyphCount(); ++g) {
      e->GetGlyphInfo(g, info);
      EXPECT_EQ(info.OriginX, sum);
      EXPECT_EQ(info.ID.FontKey, u"Arial:");
      // The glyph's own A + B + C, before kerning.
      const auto abc = face->GlyphABC(placed.Glyphs[static_cast<size_t>(g)]);
      EXPECT_EQ(info.Advance, abc.A + abc.B + abc.C);
      sum += placed.Advances[static_cast<size_t>(g)];
    }
    // The plain measure of the whole range is the unshaped width.
    EXPECT_EQ(e->MeasureRange(1, static_cast<int32_t>(text.size())), face->TextExtent(text));
  }
}

// A count that runs to the end, however large, measures to the end (no overflow of start + count).
TEST(WinTextElement, RangesRunningPastTheEndMeasureToTheEnd) {
  const std::u16string text = u"Hello, world";
  auto e = Element(text);
  auto face = platform::TPlatformFont::Open({u"Liberation Sans", 16, 0});
  // Starts are 1-based, so a start of 2 leaves out just the first character. Adding a start of 2
  // to INT32_MAX would overflow, which is why the count has to be limited against the remaining
  // length.
  const int32_t tail = face->TextExtent(text.substr(1));
  struct Case {
    int32_t Start, Count, Width;
  } cases[] = {
      {2, INT32_MAX, tail},
      {2, INT32_MAX - 1, tail},
      {INT32_MAX, INT32_MAX, 0},
      {1, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(e->MeasureRange(c.Start, c.Count), c.Width) << c.Start << " " << c.Count;
}

// Face names from a document are cut to the 31 characters a face name holds, never asserted.
TEST(WinTextElement, OverlongFontNamesAreCut) {
  TFontParams font = Font();
  // 15 + 40 = 55 characters, well over the limit, yet the element must still get a font that
  // measures and opens.
  font.Name = u"Liberation Sans" + std::u16string(40, u'x');
  auto e = Element(u"Abc", 0, font);
  EXPECT_GT(e->GetTextWidth(), 0);
  EXPECT_TRUE(CreateGdiFont(font));
}

TEST(WinTextElement, RightToLeftCaretsAndHitTests) {
  const std::u16string text = u"\u05E9\u05DC\u05D5\u05DD";  // four Hebrew letters
  auto e = Element(text);
  const int32_t width = e->GetTextWidth();
  ASSERT_GT(width, 0);
  const auto& c = e->CaretPositions();
  // The first character's leading edge is the right edge of the line, the last one ends at 0.
  EXPECT_EQ(c[0], width);
  EXPECT_EQ(c[4], 0);
  for (size_t i = 1; i < c.size(); ++i) EXPECT_LT(c[i], c[i - 1]);
  int32_t left = 0, right = 0;
  e->GetCharBounds(1, left, right);
  // Left here is the leading edge of the character, not the smaller x. In right-to-left text it is
  // therefore the larger of the two.
  EXPECT_EQ(left, width);
  EXPECT_LT(right, left);
  struct TCase {
    int32_t X;
    int32_t Index;
  };
  // Points beyond either end go to the nearest end: past the right edge to index 0, left of 0 to
  // index 4. The last case, one pixel off the caret at 2, checks that the closest caret wins.
  for (const TCase& t : {TCase{width + 5, 0}, TCase{width, 0}, TCase{0, 4}, TCase{-3, 4}, TCase{c[2] + 1, 2}}) {
    int32_t index = -1;
    e->HitTestCaret(t.X, index);
    EXPECT_EQ(index, t.Index) << t.X;
  }
}

// The override forces Latin letters to run right to left. The width stays the same, but caret 0
// moves to the right edge, caret 3 to 0, and the glyphs are stored in reverse.
TEST(WinTextElement, OverrideModeMeasuresFromTheRight) {
  auto ltr = Element(u"abc", kReadingNatural);
  auto rlo = Element(u"abc", kReadingRtlOverride);
  EXPECT_EQ(rlo->GetTextWidth(), ltr->GetTextWidth());
  const auto& c = rlo->CaretPositions();
  EXPECT_EQ(c[0], rlo->GetTextWidth());
  EXPECT_EQ(c[3], 0);
  // Drawn right to left: the glyph of "a" is the last one.
  EXPECT_EQ(rlo->Glyphs().front(), ltr->Glyphs().back());
}

TEST(WinTextElement, MixedRunsAreInVisualOrderAndAdjoin) {
  const std::u16string text = u"ab \u05D0\u05D1\u05D2 cd \u0633\u0644\u0627\u0645";
  auto e = Element(text);
  ASSERT_GE(e->RunCount(), 4);
  int32_t x = 0;
  int32_t glyph = 0;
  TGlyphInfo info;
  for (const TTextRun& run : e->Runs()) {
    // A run without glyphs has no glyph of its own to ask about: the index would already belong to
    // the next run, or lie past the end.
    if (run.GlyphCount > 0) {
      e->GetGlyphInfo(glyph, info);
      EXPECT_EQ(info.OriginX, x);
    }
    x += run.Width;
    glyph += run.GlyphCount;
  }
  EXPECT_EQ(x, e->GetTextWidth());
  // Visual order: "ab " first, the Arabic word last.
  EXPECT_EQ(e->Runs().front().Start, 0);
  // The Arabic word starts at index 10: "ab " takes 0 to 2, the Hebrew 3 to 5, and " cd " 6 to 9.
  EXPECT_EQ(e->Runs().back().Start, 10);
  // Every character maps into the glyph array.
  for (int32_t g : e->CharToGlyph()) EXPECT_LT(g, e->GetGlyphCount());
}

// "x" has a face and the two unassigned characters have none, so there are exactly two runs. The
// second is drawn with Wingdings but still has Substituted at 0, and the last glyph of the element
// belongs to it.
TEST(WinTextElement, UncoveredCharactersUseTheMarkerFont) {
  auto e = Element(u"x\u0378\u0379");  // unassigned: no face maps them
  ASSERT_EQ(e->RunCount(), 2);
  EXPECT_EQ(e->Runs()[1].Font.Name, u"Wingdings");
  EXPECT_EQ(e->Runs()[1].Substituted, 0);
  TGlyphInfo info;
  e->GetGlyphInfo(e->GetGlyphCount() - 1, info);
  EXPECT_EQ(info.ID.FontKey, u"Wingdings:");
  EXPECT_GT(e->GetTextWidth(), 0);
}

// Position is the 1-based character to insert before: 2 gives "aXYbc", 0 acts like 1, and 99
// appends. SourceStart is moved into the source in the same way, so 9 in "XY" becomes 2 and yields
// "Y". The count is cut to what is left, and a negative one inserts nothing.
TEST(WinTextElement, InsertTextClamps) {
  struct TCase {
    int32_t Position;
    std::u16string Source;
    int32_t SourceStart;
    int32_t Count;
    std::u16string Expected;
  };
  const std::vector<TCase> cases = {
      {0, u"XY", 1, 2, u"XYabc"},  {99, u"XY", 1, 2, u"abcXY"}, {2, u"XY", 0, 5, u"aXYbc"},
      {2, u"XY", 2, 9, u"aYbc"},   {2, u"XY", 9, 1, u"aYbc"},   {2, u"XY", 1, -1, u"abc"},
      {4, u"", 1, 3, u"abc"},
  };
  for (const TCase& c : cases) {
    auto e = Element(u"abc");
    e->InsertText(c.Position, c.Source, c.SourceStart, c.Count);
    EXPECT_EQ(e->Text(), c.Expected);
    EXPECT_EQ(e->CharCount(), static_cast<int32_t>(c.Expected.size()));
    // Shows that the carets were computed anew for the longer text.
    EXPECT_EQ(e->CaretPositions().size(), c.Expected.size() + 1);
  }
}

TEST(WinTextElement, EmptyTextHasNothing) {
  auto e = Element(u"");
  TTextExtent extent;
  e->GetExtent(extent);
  EXPECT_EQ(extent.AdvanceWidth, 0);
  EXPECT_EQ(extent.InkWidth, 0);
  EXPECT_EQ(e->RunCount(), 0);
  EXPECT_EQ(e->GetGlyphCount(), 0);
  // Preset to 1 so that the zeros below must come from the call. Position 3 and glyph 0 do not
  // exist in empty text, and both queries must answer with zeros.
  int32_t l = 1, r = 1;
  e->GetCharBounds(3, l, r);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(r, 0);
  TGlyphInfo info;
  e->GetGlyphInfo(0, info);
  EXPECT_EQ(info.Advance, 0);
}

TEST(WinTextElement, SizeAndCopies) {
  TFontParams zero = Font();
  // A size of 0 cannot be drawn, so the element replaces it with 8 points.
  zero.Size = 0;
  auto e = Element(u"Hello", 0, zero);
  EXPECT_EQ(e->FontParams().Size, 8.0f);
  // Three characters from the 1-based position 2 of "Hello" are "ell".
  auto copy = TRef<TWinTextElement>::Adopt(e->CopyRange(2, 3));
  EXPECT_EQ(copy->Text(), u"ell");
  auto like = TRef<TTextElement>::Adopt(e->CreateLike(2, u"Hi"));
  EXPECT_EQ(like->CharCount(), 2);
}

// Positions are 1-based: the accent at 2 continues the cluster begun by "e" at 1. Position 4 is
// past the end and must answer false.
TEST(WinTextElement, ClusterContinuation) {
  auto e = Element(u"e\u0301x");
  EXPECT_FALSE(e->IsClusterContinuation(1));
  EXPECT_TRUE(e->IsClusterContinuation(2));
  EXPECT_FALSE(e->IsClusterContinuation(3));
  EXPECT_FALSE(e->IsClusterContinuation(4));
}

TEST(WinTextElement, FontStyleTextAndKeys) {
  struct TCase {
    uint8_t Style;
    std::u16string Text;
  };
  // The style is a set of bits, and the names come in the order of their values: 3 = 1 + 2 is bold
  // and italic, 12 = 4 + 8 is underline and strikeout. The same text forms the part of a FontKey
  // after the colon.
  for (const TCase& c : {TCase{0, u""}, TCase{1, u"Bold"}, TCase{3, u"Bold,Italic"},
                         TCase{12, u"Underline,StrikeOut"}, TCase{15, u"Bold,Italic,Underline,StrikeOut"}}) {
    std::u16string text;
    FontStyleText(c.Style, text);
    EXPECT_EQ(text, c.Text);
  }
  auto e = Element(u"A", 0, Font(u"Arial", 12, kFontBold | kFontItalic));
  TGlyphInfo info;
  e->GetGlyphInfo(0, info);
  EXPECT_EQ(info.ID.FontKey, u"Arial:Bold,Italic");
  EXPECT_EQ(info.ID.Size, 12.0f);
  EXPECT_EQ(info.Height, info.Ascent + info.Descent);
}

TEST(WinTextElement, SizeForPixelHeight) {
  for (int32_t target : {14, 22, 40}) {
    TFontParams p = Font(u"Arial", 9);
    p.Size = SizeForPixelHeight(p, target);
    TFontMetrics m;
    GetFontMetricsOf(p, m);
    // Text height moves in steps as the size changes, so a deviation of up to two pixels is
    // accepted.
    EXPECT_NEAR(m.Height, target, 2) << target;
  }
  // A target height of 0 leaves the size as it was.
  EXPECT_EQ(SizeForPixelHeight(Font(u"Arial", 9), 0), 9.0f);
}

// Counts the pixels whose red is below half, so it needs dark text on a light ground. It reads
// rows through Row24, so the bitmap must be a 24-bit one.
int32_t InkPixels(TDirectBitmap* bitmap) {
  int32_t n = 0;
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) {
      const TRgbColor p = bitmap->Row24(y)[x];
      if (p.R < 128) ++n;
    }
  return n;
}

TEST(WinTextElement, DrawingDecorationsOfBlankText) {
  struct TCase {
    std::u16string Text;
    uint8_t Style;
    bool Ink;
  };
  // Blanks have no ink of their own, so dark pixels in the second case can only be the underline,
  // which has to be drawn even if no glyph is visible.
  for (const TCase& c : {TCase{u"   ", 0, false}, TCase{u"   ", kFontUnderline, true}, TCase{u"Hi", 0, true}}) {
    auto bitmap = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(80, 30, FormatR8G8B8));
    bitmap->FillRect(TRect{0, 0, 80, 30}, 0xFFFFFFFFu);
    auto e = Element(c.Text, 0, Font(u"Arial", 14, c.Style));
    TTextDC dc;
    dc.Target = bitmap.Get();
    DrawTextElement(e.Get(), 2, 2, TRect{0, 0, 80, 30}, dc);
    EXPECT_EQ(InkPixels(bitmap.Get()) > 0, c.Ink) << c.Style;
  }
}

TEST(WinFontThread, DeliversFamilyNames) {
  TFontThread* thread = CreateWinFontThread();
  ASSERT_NE(thread, nullptr);
  TStringList* names = New<TStringList>();
  const int32_t added = GetFontNames(thread, names, false, true);
  // The thread is stopped before the names are examined, and freed only at the end.
  thread->StopAndWait();
  EXPECT_GT(added, 0);
  EXPECT_GE(names->IndexOf(u"Liberation Sans"), 0);  // the face "Arial" resolves to
  EXPECT_GE(names->IndexOf(u"Liberation Mono"), 0);  // ... and "Courier New"
  for (int32_t i = 0; i < names->GetCount(); ++i) {
    const std::u16string name = names->GetString(i);
    EXPECT_FALSE(name.empty());
    // Windows puts "@" before the names of vertical variants of a font; these must not be in the
    // list.
    EXPECT_NE(name[0], u'@');
    if (i > 0) {
      // Only neighbours are compared, so this finds repeated names as long as equal ones stand
      // next to each other.
      EXPECT_NE(names->GetString(i - 1), name);
    }
  }
  names->Free();
  thread->Free();
}

}  // namespace
}  // namespace slm
