/*
 * Tests a small progress bar from the position it is given to the pixels it shows. A position is
 * clamped to 0 to 100 and yields both the text and a fill length in eighths of a pixel. Painting
 * takes the columns before the fill's end from a filled picture, those after it from an empty one,
 * and blends the column between. Bars of equal size share both pictures through a theme that
 * counts their users, so several tests compare painted pixels with the pictures themselves.
 */
#include "editor/controls/progress/kvFrameSmallProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/core/kvLists.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using SmallProgressTest = test::NativeToolkitTest;

constexpr int32_t kBarWidth = 200;
constexpr int32_t kBarHeight = 16;

TFrameSmallProgress* AddBar(test::TStandaloneTree& tree, int32_t width = kBarWidth, int32_t height = kBarHeight) {
  TFrameSmallProgress* bar = CreateFrameSmallProgress(tree.Root->CreateChildFrame());
  bar->SetBounds(TRect{0, 0, width, height});
  return bar;
}

uint32_t PaintedAt(test::TStandaloneTree& tree, int32_t x, int32_t y) {
  // Brings the surface up to date first; without it the pixel could predate the last change to the
  // bar.
  tree.Frame->BuildInvalidRegion();
  // Alpha is forced to full, so a comparison with a picture's raw pixel holds only where that
  // pixel is opaque.
  return tree.Surface()->PixelAt(x, y) | 0xFF000000u;
}

uint32_t PictureAt(TImage* image, int32_t x, int32_t y) { return GetImageDirectBitmap(image)->Row32(y)[x]; }

int32_t Channel(uint32_t c, int shift) { return static_cast<int32_t>((c >> shift) & 0xFF); }

TEST_F(SmallProgressTest, TextShowsTenthsRoundedUnlessTheOwnerAsksOtherwise) {
  struct Case {
    const char* row;
    float position;
    bool whole, perMille;
    const char16_t* custom;
    const char* text;
    float stored;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The decimal is dropped according to the rounded value: 99.97 rounds to 100.0 and shows none,
  // while 25.0 keeps its zero. Per mille is 45.26 * 10, rounded to 453. Rounding touches only the
  // text, as the stored column shows.
  const Case cases[] = {
      {"tenths rounded", 45.26f, false, false, u"", "45.3%", 45.26f},
      {"whole percent", 45.26f, true, false, u"", "45%", 45.26f},
      {"per mille", 45.26f, false, true, u"", "453\u2030", 45.26f},
      {"zero shows no decimal", 0.02f, false, false, u"", "0%", 0.02f},
      {"a hundred shows no decimal", 99.97f, false, false, u"", "100%", 99.97f},
      {"a whole number keeps its decimal", 25.0f, false, false, u"", "25.0%", 25.0f},
      {"below 0 is clamped", -5.0f, false, false, u"", "0%", 0.0f},
      {"above 100 is clamped", 150.0f, false, false, u"", "100%", 100.0f},
      {"not a number counts as 0", nan, false, false, u"", "0%", 0.0f},
      {"custom text replaces the percentage", 45.26f, false, true, u"Converting", "Converting", 45.26f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    test::TStandaloneTree tree(kBarWidth, kBarHeight);
    TFrameSmallProgress* bar = AddBar(tree);
    // Starts away from 0, so the rows that end at 0 have to get there through the clamp or the
    // check for not-a-number.
    bar->SetPosition(1.0f);
    bar->SetWholePercent(c.whole);
    bar->SetPerMille(c.perMille);
    bar->SetCustomText(c.custom);
    bar->SetPosition(c.position);
    EXPECT_EQ(WideToUTF8(bar->ShownText()), c.text);
    EXPECT_FLOAT_EQ(bar->Position(), c.stored);
  }
}

TEST_F(SmallProgressTest, FillAdvancesInEighthsOfAPixelInsideTheInsets) {
  struct Case {
    float position;
    // Eighths of a pixel from the bar's left edge, so any fill includes 8 for the left inset.
    int32_t fill;
  };
  // Inner width 198 pixels: 1584 eighths; the last half eighth rounds to a full bar.
  const Case cases[] = {{0, 0}, {0.03f, 0}, {0.04f, 9}, {25, 404}, {50.25f, 804}, {99.95f, 1591}, {99.99f, 1600}, {100, 1600}};
  test::TStandaloneTree tree(kBarWidth, kBarHeight);
  TFrameSmallProgress* bar = AddBar(tree);
  for (const Case& c : cases) {
    bar->SetPosition(c.position);
    // One percent is 15.84 eighths. 0.03 gives 0.48, which rounds to nothing; 0.04 gives 0.63, so
    // 1 + 8 = 9. 99.95 gives 1583 + 8 = 1591, while 99.99 rounds to all 1584 and the fill then
    // takes the right inset as well: 200 * 8 = 1600.
    EXPECT_EQ(bar->FillPosition(), c.fill) << c.position;
  }
}

TEST_F(SmallProgressTest, ChangesFireOnlyWhenThePositionMoves) {
  test::TStandaloneTree tree(kBarWidth, kBarHeight);
  TFrameSmallProgress* bar = AddBar(tree);
  auto recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  int32_t changes = 0;
  recorder->OnEvent = [&](TObject*, int32_t code, void*) { changes += code == kCtlChange; };
  recorder->Follow(bar, {kCtlChange});
  bar->SetPosition(10);
  bar->SetPosition(10);
  // Clamped to 100 before it is compared, so this is a move from 10 and fires, and the 100 that
  // follows is no change.
  bar->SetPosition(250);
  bar->SetPosition(100);
  EXPECT_EQ(changes, 2);
}

TEST_F(SmallProgressTest, BarsOfOneSizeShareTheirPicturesUntilTheLastGoes) {
  test::TStandaloneTree tree(400, 100);
  TFrameSmallProgress* first = AddBar(tree);
  TFrameSmallProgress* second = AddBar(tree);
  TFrameSmallProgress* other = AddBar(tree, 120, kBarHeight);
  TSmallProgressTheme* theme = first->Theme();
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(second->Theme(), theme) << "one theme per styles object";
  int32_t index = 0;
  EXPECT_TRUE(GetFrameStyles(tree.Root->Frame())->ThemeList()->FindClass<TSmallProgressTheme>(index));
  const TBarPictures shared = first->Pictures();
  EXPECT_NE(shared.Handle, 0);
  EXPECT_EQ(second->Pictures().Handle, shared.Handle);
  EXPECT_EQ(second->Pictures().Filled, shared.Filled);
  EXPECT_NE(other->Pictures().Handle, shared.Handle);
  // Only the two bars count as users; the plain copy in shared does not.
  EXPECT_EQ(theme->UseCount(shared.Handle), 2);
  ASSERT_NE(shared.Filled, nullptr);
  EXPECT_EQ(shared.Filled->Width(), kBarWidth);
  EXPECT_EQ(shared.Empty->Height(), kBarHeight);

  first->Free();
  EXPECT_EQ(theme->UseCount(shared.Handle), 1);
  second->Free();
  EXPECT_EQ(theme->UseCount(shared.Handle), 0);
  // The entry stays for the next bar of that size, which renders the pictures again.
  TFrameSmallProgress* again = AddBar(tree);
  // Only the handle is compared with the old copy, since the picture pointers in it are stale once
  // the count has reached 0.
  EXPECT_EQ(again->Pictures().Handle, shared.Handle);
  EXPECT_NE(again->Pictures().Filled, nullptr);
  // One entry for 200 x 16 and one for 120 x 16; the returning bar added none.
  EXPECT_EQ(theme->EntryCount(), 2);
}

TEST_F(SmallProgressTest, ReleasingAnUnusedPairIsAnAssertionFailure) {
  auto theme = TRef<TSmallProgressTheme>::Adopt(New<TSmallProgressTheme>());
  TBarPictures pair = theme->AcquireBarPictures(50, 10);
  // Releasing clears the handle in the pair passed in, so a copy is needed to present the same
  // handle a second time.
  TBarPictures copy = pair;
  theme->ReleaseBarPictures(pair);
  EXPECT_EQ(pair.Handle, 0);
  // Throwing from the hook turns a failed assertion into an exception the test can expect. The
  // hook is global, so the previous one is put back below.
  const TAssertHook previous = SetAssertHook([](const std::string& message, const char*, int) { throw EAbort(message); });
  EXPECT_THROW(theme->ReleaseBarPictures(copy), EAbort);
  EXPECT_THROW(New<TFrameSmallProgress>(nullptr, nullptr), EAbort);
  SetAssertHook(previous);
  // Empty sizes hold nothing.
  TBarPictures none = theme->AcquireBarPictures(0, 16);
  EXPECT_EQ(none.Handle, 0);
  EXPECT_EQ(none.Filled, nullptr);
  // A handle of 0 stands for no pictures, and releasing it passes without an assertion.
  theme->ReleaseBarPictures(none);
}

TEST_F(SmallProgressTest, AZeroWidthBarPaintsNothingAndHoldsNoPictures) {
  test::TStandaloneTree tree(kBarWidth, kBarHeight);
  test::AddPanel(tree.Root, TRect{0, 0, kBarWidth, kBarHeight}, 0xFFFFFFFF);
  TFrameSmallProgress* bar = AddBar(tree, 0, kBarHeight);
  bar->SetPosition(50);
  EXPECT_EQ(bar->Pictures().Handle, 0);
  EXPECT_EQ(PaintedAt(tree, 0, 8), 0xFFFFFFFFu);
}

TEST_F(SmallProgressTest, TheBoundaryColumnIsCoveredByItsShareOfAPixel) {
  test::TStandaloneTree tree(kBarWidth, kBarHeight);
  test::AddPanel(tree.Root, TRect{0, 0, kBarWidth, kBarHeight}, 0xFFFFFFFF);
  TFrameSmallProgress* bar = AddBar(tree);
  // 25 % of 1584 eighths is 396: column 1 + 49 full pixels, then half of column 50.
  bar->SetPosition(25);
  ASSERT_EQ(bar->FillPosition(), 404);
  TImage* filled = bar->Pictures().Filled;
  TImage* empty = bar->Pictures().Empty;
  for (int32_t y = 0; y < kBarHeight; ++y) {
    SCOPED_TRACE("row " + std::to_string(y));
    EXPECT_EQ(PaintedAt(tree, 49, y), PictureAt(filled, 49, y));
    EXPECT_EQ(PaintedAt(tree, 51, y), PictureAt(empty, 51, y));
    // Half the filled pixel over the empty one.
    const uint32_t over = PictureAt(filled, 50, y), under = PictureAt(empty, 50, y), shown = PaintedAt(tree, 50, y);
    // Fill 404 less the 400 eighths of columns 0 to 49 leaves 4 of 8. The division is in whole
    // numbers: an opaque 255 becomes 127, an alpha of about 0.498.
    const double alpha = double((over >> 24) * 4 / 8) / 255.0;
    for (int shift : {0, 8, 16}) {
      const double expected = Channel(over, shift) * alpha + Channel(under, shift) * (1 - alpha);
      EXPECT_NEAR(Channel(shown, shift), expected, 1.01) << "channel at bit " << shift;
    }
  }
  // Three eighths more and the column is redrawn with its new share.
  bar->SetPosition(25.19f);
  // 25.19 * 15.84 is 399.01, so 399 + 8 = 407, leaving 7 eighths for column 50.
  ASSERT_EQ(bar->FillPosition(), 407);
  const uint32_t over = PictureAt(filled, 50, 4), under = PictureAt(empty, 50, 4);
  const double alpha = double((over >> 24) * 7 / 8) / 255.0;
  EXPECT_NEAR(Channel(PaintedAt(tree, 50, 4), 16), Channel(over, 16) * alpha + Channel(under, 16) * (1 - alpha), 1.01);
}

TEST_F(SmallProgressTest, TheTextTurnsFromWhiteToBlackExactlyWhereTheBarEnds) {
  test::TStandaloneTree tree(kBarWidth, kBarHeight);
  TFrameSmallProgress* bar = AddBar(tree);
  bar->SetPosition(50.25f);  // fill 804: column 100 half covered, in the middle of the text
  const int32_t boundary = bar->FillPosition() / 8;
  ASSERT_EQ(boundary, 100);
  TImage* filled = bar->Pictures().Filled;
  TImage* empty = bar->Pictures().Empty;
  int32_t lighter = 0, darker = 0;
  for (int32_t y = 0; y < kBarHeight; ++y)
    for (int32_t x = 0; x < kBarWidth; ++x) {
      // This column mixes both pictures, so there is no single pixel to compare it with.
      if (x == boundary) continue;
      const uint32_t picture = x < boundary ? PictureAt(filled, x, y) : PictureAt(empty, x, y);
      const uint32_t shown = PaintedAt(tree, x, y);
      // A pixel equal to its picture has no text on it; the rest are counted as text.
      if (shown == picture) continue;
      // Text over the fill only ever lightens it, over the rest only darkens it.
      for (int shift : {0, 8, 16}) {
        if (x < boundary) EXPECT_GE(Channel(shown, shift), Channel(picture, shift)) << x << "," << y;
        else EXPECT_LE(Channel(shown, shift), Channel(picture, shift)) << x << "," << y;
      }
      (x < boundary ? lighter : darker)++;
    }
  // Without these counts the test would also pass if no text were drawn at all.
  EXPECT_GT(lighter, 10) << "white text over the fill";
  EXPECT_GT(darker, 10) << "black text after it";
}

}  // namespace
}  // namespace slm
