/*
 * Pins down the strings in which a text's lines, font and layout travel as a name, together with
 * the helpers that read and write single fields and option values. Lines are marked for case,
 * built into a picture name, parsed back and turned into a vector name, and the results are
 * compared with literals and with the input. The last test works on a slide's ini node and
 * compares rescaled keyframes with measured text heights.
 */
#include "slide/generated/kvSlmTextParams.h"

#include <gtest/gtest.h>

#include "foundation/documents/kvIni.h"
#include "slide/SlideTestSupport.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

TEST(TextNames, CaseMarksSurviveUpperCasingAndUnmarkBack) {
  struct Case {
    const char16_t* Line;
    const char16_t* Marked;
  };
  // A run of capitals goes between angle brackets, and a bracket that belongs to the text is
  // doubled. So "A<B" yields a marked A, a doubled bracket and a marked B, with three opening
  // brackets in a row that unmarking must take apart as two and one.
  const Case cases[] = {
      {u"Hello", u"<H>ello"},        {u"HELLO", u"<HELLO>"},    {u"a<b", u"a<<b"},   {u"A<B", u"<A><<<B>"},
      {u"A>b", u"<A>>>b"},           {u"x > y", u"x >> y"},     {u"", u""},          {u"\u00C4rger", u"<\u00C4>rger"},
      {u"a:b \"q\"", u"a:b \"q\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::U8(c.Line));
    EXPECT_EQ(MarkTextCaseLine(c.Line), c.Marked);
    std::u16string back;
    UnmarkTextCase(c.Marked, back);
    EXPECT_EQ(back, c.Line);
  }
  // Texts differing only in case keep different names once upper-cased.
  EXPECT_NE(MarkTextCaseLine(u"Hello"), MarkTextCaseLine(u"hello"));
}

TEST(TextNames, QuotedLinesSplitAtEveryBreak) {
  struct Case {
    const char16_t* Text;
    TTextLines Lines;
  };
  // A CR LF or LF CR pair is one break, while CR CR is two and leaves an empty line between them.
  // Empty quotes give no lines at all, not one empty line, and text without quotes is taken as it
  // stands.
  const Case cases[] = {
      {u"\"a\r\nb\"", {u"a", u"b"}}, {u"\"a\nb\rc\"", {u"a", u"b", u"c"}}, {u"\"a\n\rb\"", {u"a", u"b"}},
      {u"\"a\r\rb\"", {u"a", u"", u"b"}}, {u"\"\"", {}},                    {u"x", {u"x"}},
      {u"\"one\"", {u"one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::U8(c.Text));
    TTextLines lines;
    SplitQuotedLines(c.Text, lines);
    EXPECT_EQ(lines, c.Lines);
  }
  std::u16string joined;
  JoinQuotedLines({u"a", u"b:c"}, joined);
  EXPECT_EQ(joined, u"\"a\r\nb:c\"");
}

TEST(TextNames, TextPictureNameRoundTrip) {
  TTextParams params;
  params.FontName = u"Liberation Sans";
  params.Style = 1 | 8;
  params.Alignment = 2;
  params.LineSpacing = 20;
  params.Scale = 2.5;
  params.HeightRatio = 1.25;
  params.OffsetX = 0.25f;
  params.OffsetY = -0.5f;
  const TTextLines lines = MarkTextCase({u"Top: Line", u"second"});
  std::u16string name;
  BuildTextPictureName(lines, params, name);
  // After the font come scale, X and Y offset, style words, alignment, height ratio with six
  // decimals and line spacing. The quoted text is last, so its own colon is not taken for a
  // separator.
  EXPECT_EQ(name, u"Text: Liberation Sans:2.5:0.25:-0.5:Bold,StrikeOut:2:1.250000:20:\"<T>op: <L>ine\r\nsecond\"");
  TTextLines parsed;
  TTextParams back;
  ParseTextPictureName(name, parsed, back);
  EXPECT_EQ(parsed, lines);
  EXPECT_EQ(back.FontName, params.FontName);
  EXPECT_EQ(back.Style, params.Style);
  EXPECT_EQ(back.Alignment, 2);
  EXPECT_EQ(back.LineSpacing, 20);
  EXPECT_DOUBLE_EQ(back.Scale, 2.5);
  EXPECT_DOUBLE_EQ(back.HeightRatio, 1.25);
  EXPECT_FLOAT_EQ(back.OffsetX, 0.25f);
  EXPECT_FLOAT_EQ(back.OffsetY, -0.5f);

  std::u16string vector;
  VectorTextNameOfTextName(name, vector);
  // Only font, style and text go into the vector name; scale, offsets, alignment, height ratio and
  // spacing are dropped.
  EXPECT_EQ(vector, u"VectTxt2: Liberation Sans:Bold,StrikeOut:\"<T>op: <L>ine\r\nsecond\"");
  TFontParams font;
  TTextLines vectorLines;
  ParseVectorTextName(vector, vectorLines, font);
  EXPECT_EQ(font.Name, u"Liberation Sans");
  EXPECT_EQ(font.Style, 9);
  EXPECT_EQ(vectorLines, lines);
  FontParamsOfTextParams(params, font);
  std::u16string built;
  BuildVectorTextName(lines, font, built);
  EXPECT_EQ(built, vector);
}

TEST(TextNames, FieldsThatAreNoNumbersKeepTheDefaults) {
  TTextLines lines;
  TTextParams params;
  params.Scale = 9;
  // The empty scale, the letter x, the overflowing 1e999, alignment 7 and the question mark fall
  // back one by one without spoiling their neighbours: Italic still counts as 2 although Wavy is
  // unknown, and the quoted a:b stays whole.
  ParseTextPictureName(u"Text: Arial::x:1e999:Italic,Wavy:7:?::\"a:b\"", lines, params);
  EXPECT_EQ(params.Scale, DefaultTextParams().Scale);
  EXPECT_EQ(params.OffsetX, 0);
  EXPECT_EQ(params.OffsetY, 0);
  EXPECT_EQ(params.Style, 2);
  EXPECT_EQ(params.Alignment, DefaultTextParams().Alignment);
  EXPECT_EQ(params.HeightRatio, 1.0);
  EXPECT_EQ(lines, (TTextLines{u"a:b"}));
  // The list still holds a:b here, so a name that ends after its prefix must also clear it.
  ParseTextPictureName(u"Text: ", lines, params);
  EXPECT_TRUE(lines.empty());

  int32_t w = -1, h = -1;
  std::u16string text;
  // Blanks before the numbers are accepted, and the text is all that follows the third colon,
  // further colons included.
  ParseTextWithSizeName(u"TextWithSize: 320: 200:Hello: there", w, h, text);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 200);
  EXPECT_EQ(text, u"Hello: there");
  ParseTextWithSizeName(u"TextWithSize:x:", w, h, text);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

TEST(TextNames, StyleWords) {
  struct Case {
    uint8_t Style;
    const char16_t* Text;
  };
  // The style is a set of bits: Bold 1, Italic 2, Underline 4, StrikeOut 8. So 10 is 2 + 8, and
  // the words come in bit order.
  const Case cases[] = {{0, u""}, {1, u"Bold"}, {3, u"Bold,Italic"}, {10, u"Italic,StrikeOut"}, {15, u"Bold,Italic,Underline,StrikeOut"}};
  for (const Case& c : cases) {
    std::u16string text;
    FontStyleToText(c.Style, text);
    EXPECT_EQ(text, c.Text) << int(c.Style);
    EXPECT_EQ(FontStyleFromText(c.Text), c.Style);
  }
  // Words are matched with their case and unknown ones are skipped, so only Italic counts here.
  EXPECT_EQ(FontStyleFromText(u"bold,Italic,Shadow"), 2);
  auto ini = TRef<TIniFile>::Adopt(test::LoadIniText("[S]\nFont=[fsBold, fsUnderline]\n"));
  EXPECT_EQ(FontStyleFromSetItem(ini->FindSection(u"S"), u"Font"), 5);
  EXPECT_EQ(FontStyleFromSetItem(ini->FindSection(u"S"), u"Missing"), 0);
}

TEST(TextNames, OptionValues) {
  // A comma serves as the decimal sign, and the fourth digit after it is cut off: rounding would
  // give 12.346.
  EXPECT_DOUBLE_EQ(ParseDecimalText(u"12,3456"), 12.345);
  EXPECT_DOUBLE_EQ(ParseDecimalText(u"7.5"), 7.5);
  EXPECT_EQ(ParseDecimalText(u"abc"), 0);
  EXPECT_EQ(FloatToIniText(1.5), u"1.5");
  EXPECT_EQ(BoolToIniText(true), u"1");
  EXPECT_TRUE(IniTextIsTrue(u"1"));
  EXPECT_FALSE(IniTextIsTrue(u"true"));

  auto ini = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[S]\nOne=5\nTwo=3,4\nThree=1,2,3\nFour=1.5,2,3,4.5\nBad=1,x\nColor=#FF8000\nPair=0.5,2\n"));
  TIniSection* s = ini->FindSection(u"S");
  struct Case {
    const char16_t* Key;
    TPoint Expected;
  };
  // A point needs exactly two numbers. One, three, a part that is no number or a missing key gives
  // the whole fallback 9, 9, not a mix such as 1, 9 for Bad.
  const Case cases[] = {{u"One", {9, 9}}, {u"Two", {3, 4}}, {u"Three", {9, 9}}, {u"Bad", {9, 9}}, {u"None", {9, 9}}};
  for (const Case& c : cases) {
    TPoint p;
    IniItemToPoint(s->FindKey(c.Key), TPoint{9, 9}, p);
    EXPECT_EQ(p, c.Expected) << test::U8(c.Key);
  }
  TFloatRect r;
  IniItemToFloatRect(s->FindKey(u"Four"), TFloatRect{}, r);
  EXPECT_EQ(r, (TFloatRect{1.5f, 2, 3, 4.5f}));
  IniItemToFloatRect(s->FindKey(u"Three"), TFloatRect{7, 7, 7, 7}, r);
  EXPECT_EQ(r, (TFloatRect{7, 7, 7, 7}));
  TVec3 v;
  IniItemToVector(s->FindKey(u"Three"), TVec3{}, v);
  EXPECT_EQ(v, (TVec3{1, 2, 3}));
  TFloatPoint pair;
  IniChildToFloatPair(s, u"Pair", TFloatPoint{}, pair);
  EXPECT_EQ(pair, (TFloatPoint{0.5f, 2}));
  TRgbColor colour;
  IniItemToColorBytes(s->FindKey(u"Color"), 0, colour);
  EXPECT_EQ(colour, (TRgbColor{.B = 0, .G = 0x80, .R = 0xFF}));
  IniItemToColorBytes(nullptr, 0x00102030, colour);
  EXPECT_EQ(colour, (TRgbColor{.B = 0x30, .G = 0x20, .R = 0x10}));
}

TEST(TextNames, GeneratedSizesAreCapped) {
  struct Case {
    int32_t W, H, ExpectedW, ExpectedH;
  };
  // Sides below 1 become 1, and a side is cut at 30000 by itself, leaving the 10 beside it alone.
  // 20000 x 20000 keeps to that limit but has too many pixels, so both sides shrink to 3162, which
  // makes 9,998,244.
  const Case cases[] = {{0, -5, 1, 1}, {100, 50, 100, 50}, {100000, 10, 30000, 10}, {20000, 20000, 3162, 3162}};
  for (const Case& c : cases) {
    int32_t w = c.W, h = c.H;
    CapGeneratedSize(w, h);
    EXPECT_EQ(w, c.ExpectedW) << c.W << "x" << c.H;
    EXPECT_EQ(h, c.ExpectedH) << c.W << "x" << c.H;
    EXPECT_LE(int64_t(w) * h, kMaxGeneratedPixels);
  }
}

TEST(TextNames, KeyframesFollowTheTextHeight) {
  test::InstallTextServices();
  auto ini = TRef<TIniFile>::Adopt(test::LoadIniText(
      "[Slide1]\nobject T:Text\n  Text=\"one\"\n  object K1:KeyPoint\n    ScaleX=50\n  end\n  object K2:KeyPoint\n  end\n"
      "end\n"));
  TIniObject* node = ini->FindSection(u"Slide1")->FindObject(u"T");
  ASSERT_NE(node, nullptr);
  // The node still says "one"; its scales are multiplied by the height of the new lines over that
  // of the old.
  RescaleTextKeyframes(node, {u"one", u"two"});
  TIniObject* k1 = node->FindObject(u"K1");
  TIniObject* k2 = node->FindObject(u"K2");
  auto measure = [](const TTextLines& lines) {
    auto text = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(DefaultFontParams(), lines));
    return MeasureVectorText(text.Get(), 0, 1).Y;
  };
  // K1 has no ScaleY, and a missing scale counts as 100, so the stored value over 100 is the ratio
  // itself.
  const double ratio = ReadFloat(k1->FindKey(u"ScaleY"), 0) / 100;
  EXPECT_GT(ratio, 1);
  EXPECT_NEAR(ratio, measure({u"one", u"two"}) / measure({u"one"}), 1e-4);
  EXPECT_NEAR(ReadFloat(k1->FindKey(u"ScaleX"), 0), 50 * ratio, 1e-3);
  EXPECT_NEAR(ReadFloat(k2->FindKey(u"ScaleX"), 0), 100 * ratio, 1e-3);
}

}  // namespace
}  // namespace slm
