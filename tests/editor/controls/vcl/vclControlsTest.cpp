/*
 * Checks label text layout, colour mixing and the background that labels take from the panels
 * around them. Two plain tests cover splitting captions into lines and blending colours; the
 * others host controls in a window and read their bounds or their painted buffers. Expected text
 * sizes are measured with a separate canvas given the label's own font, so no test depends on the
 * metrics of a particular font.
 */
#include "editor/controls/vcl/vclControls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/vcl/VclTestSupport.h"

namespace slm {
namespace {

namespace p = platform;

// Pairs are taken from left to right, in either order: CR LF CR LF is two breaks with one empty
// line between them, while two equal characters are two breaks. A break at the end leaves an empty
// last line, and an empty caption still has one line, so the result is never empty.
TEST(LabelLines, BreaksEndLinesAndPairsOfDifferentBreaksCountOnce) {
  struct Case {
    const char16_t* caption;
    std::vector<std::u16string> lines;
  };
  const Case cases[] = {
      {u"a\r\nb\r\rc", {u"a", u"b", u"", u"c"}},
      {u"a\n\rb", {u"a", u"b"}},
      {u"a\n\nb", {u"a", u"", u"b"}},
      {u"a\r\n\r\nb", {u"a", u"", u"b"}},
      {u"one line", {u"one line"}},
      {u"x\r", {u"x", u""}},
      {u"", {u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLabelLines(c.caption), c.lines) << "row " << &c - cases;
}

// The rows fit (first * weight + second * (255 - weight)) / 256, truncated for each channel. The
// weights add up to 255 but are divided by 256, so full weight loses a little: 200 * 255 / 256
// gives 199, and white at full weight gives 0xFE. White and black at 128 give 127, which is 0x7F.
TEST(MixSystemColors, WeighsEachChannelOver256AfterResolvingSystemColours) {
  struct Case {
    uint32_t first, second;
    int32_t weight;
    uint32_t expected;
  };
  const uint32_t face = ColorToRGB(clBtnFace);
  const Case cases[] = {
      {clWhite, clBlack, 128, 0x7F7F7F},
      {clWhite, clBlack, 0, 0x000000},
      {clBlack, clWhite, 0, 0xFEFEFE},
      {RGBColor(200, 100, 50), RGBColor(0, 0, 0), 255, RGBColor(199, 99, 49)},
      {clBtnFace, clBtnFace, 255, MixSystemColors(face, face, 255)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MixSystemColors(c.first, c.second, c.weight), c.expected) << "row " << &c - cases;
}

using VclLabels = test::VclControlsTest;

// Left keeps the left edge, right keeps the right edge, and centre moves left by half the growth,
// rounded down: 31 pixels wider moves it 15. The alignment is set before the captions, since each
// caption resizes the label.
TEST_F(VclLabels, AutoWidthKeepsTheAlignmentsAnchorAsTheTextGrows) {
  struct Case {
    uint8_t alignment;
    const char* name;
  };
  const Case cases[] = {{kLabelLeft, "left"}, {kLabelRight, "right"}, {kLabelCenter, "centre"}};
  for (const Case& c : cases) {
    TRef<TLabelW> label = MakeRef<TLabelW>();
    label->SetAlignment(c.alignment);
    label->SetBounds(200, 10, 10, 10);
    label->CreateIn(host);
    label->SetCaption(u"ab");
    const TRect before = label->BoundsRect();
    label->SetCaption(u"ab wider and wider");
    const TRect after = label->BoundsRect();
    // The text must really have grown, or the anchor checks below would pass without testing
    // anything.
    ASSERT_GT(after.Right - after.Left, before.Right - before.Left) << c.name;
    TVclCanvas measure;
    measure.Font = label->Font();
    // No margins are set here, so the width equals the measured text exactly.
    EXPECT_EQ(after.Right - after.Left, measure.TextExtent(u"ab wider and wider").X) << c.name;
    const int32_t grew = (after.Right - after.Left) - (before.Right - before.Left);
    if (c.alignment == kLabelLeft) {
      EXPECT_EQ(after.Left, before.Left) << c.name;
    }
    if (c.alignment == kLabelRight) {
      EXPECT_EQ(after.Right, before.Right) << c.name;
    }
    if (c.alignment == kLabelCenter) {
      EXPECT_EQ(after.Left, before.Left - grew / 2) << c.name;
    }
  }
}

TEST_F(VclLabels, LinesStackOneLineHeightApartInsideTheMargins) {
  TRef<TLabelW> label = MakeRef<TLabelW>();
  TFontParams font = label->Font();
  // Black text on white lets the scan below treat any pixel that is not white as ink.
  font.TextColor = TRgbColor{0, 0, 0};
  label->SetFont(font);
  label->SetColor(clWhite);
  label->SetTextMargins(3, 4, 5, 6);
  label->CreateIn(host);
  label->SetCaption(u"MMMM\r\n\r\nM");
  ASSERT_EQ(label->Count(), 3);
  TVclCanvas measure;
  measure.Font = font;
  const TPoint cell = measure.TextExtent(u"M");
  // The margins are given as left, top, right, bottom. The empty middle line still takes a full
  // line height, so three lines plus 4 and 6 make the height, and the widest line plus 3 and 5 the
  // width.
  EXPECT_EQ(label->Height(), 3 * cell.Y + 4 + 6);
  EXPECT_EQ(label->Width(), measure.TextExtent(u"MMMM").X + 3 + 5);

  label->PaintToBuffer();
  TVclCanvas& canvas = label->Canvas();
  // Ink in the first and third line's rows, none in the empty second line nor in the margins.
  auto inkInRows = [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x)
        if (canvas.Pixel(x, y) != clWhite) return true;
    return false;
  };
  EXPECT_TRUE(inkInRows(4, 4 + cell.Y, 3, label->Width() - 5));
  EXPECT_FALSE(inkInRows(4 + cell.Y, 4 + 2 * cell.Y, 0, label->Width()));
  // The third line holds a single M, so its ink is looked for within one character cell after the
  // left margin.
  EXPECT_TRUE(inkInRows(4 + 2 * cell.Y, 4 + 3 * cell.Y, 3, 3 + cell.X + 1));
  EXPECT_FALSE(inkInRows(0, label->Height(), 0, 3));
  EXPECT_FALSE(inkInRows(0, 4, 0, label->Width()));
}

TEST_F(VclLabels, ParentBackgroundShowsTheColourThePanelsPassUp) {
  TRef<TPanel> outer = MakeRef<TPanel>();
  // The outer panel stops the passing here and shows its own red, which gives the chain of
  // backgrounds a definite end.
  outer->ParentBackground = false;
  outer->SetColor(RGBColor(200, 0, 0));
  outer->SetBounds(0, 0, 200, 100);
  outer->CreateIn(host);
  TRef<TPanel> inner = MakeRef<TPanel>();
  inner->SetColor(RGBColor(0, 0, 200));
  inner->SetBounds(10, 10, 150, 80);
  inner->CreateIn(outer.Get());
  TRef<TLabelW> label = MakeRef<TLabelW>();
  label->SetColor(RGBColor(0, 200, 0));
  label->CreateIn(inner.Get());
  // A blank caption gives the label a size without ink, so pixel (0, 0) is pure background.
  label->SetCaption(u" ");

  struct Case {
    bool innerPasses, labelFollows;
    uint32_t background;
  };
  // When both follow, the label shows the outer red; when the inner panel stops passing, its blue.
  // A label that does not follow shows its own green whatever the panels do.
  const Case cases[] = {
      {true, true, RGBColor(200, 0, 0)},
      {false, true, RGBColor(0, 0, 200)},
      {true, false, RGBColor(0, 200, 0)},
  };
  for (const Case& c : cases) {
    inner->ParentBackground = c.innerPasses;
    label->SetParentBackground(c.labelFollows);
    label->PaintToBuffer();
    EXPECT_EQ(label->Canvas().Pixel(0, 0), c.background) << "row " << &c - cases;
    // By Windows convention a nonzero answer to the erase message means the background was erased.
    // A label that follows its parent answers 0, and one with its own colour answers 1.
    EXPECT_EQ(p::SendMessage(label->Handle(), p::WM_ERASEBKGND, 0, 0), c.labelFollows ? 0 : 1) << "row " << &c - cases;
  }
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

using VclLabelFonts = test::VclControlsTest;

// The caption is not set again after the font, so the new size must come from SetFont itself. The
// width is that of the first line, the wider of the two.
TEST_F(VclLabelFonts, AFontChangeLaysTheLinesOutAgain) {
  TRef<TLabelW> label = MakeRef<TLabelW>();
  label->CreateIn(host);
  label->SetCaption(u"Wide text\nline");
  const int32_t width = label->Width(), height = label->Height();
  TFontParams font = label->Font();
  font.Size *= 2;
  label->SetFont(font);
  EXPECT_GT(label->Width(), width);
  EXPECT_GT(label->Height(), height);
  TVclCanvas measure;
  measure.Font = font;
  EXPECT_EQ(label->Width(), measure.TextExtent(u"Wide text").X);
  // Without auto size the label keeps its size.
  label->SetAutoSize(false, false);
  // Auto size is turned off before the bounds are set, so the longer caption that follows has to
  // leave 30 x 10 as it is.
  label->SetBounds(0, 0, 30, 10);
  label->SetCaption(u"Something much longer");
  EXPECT_EQ(label->Width(), 30);
  EXPECT_EQ(label->Height(), 10);
}

}  // namespace
}  // namespace slm
