/*
 * Checks how a text element caches one rendered picture for each colour set, measures its
 * characters and is drawn on a surface. TCountingFonts replaces the global font utility with one
 * that answers in round numbers and records each rendering, so cache hits show as missing entries.
 * The utility is shared by the whole program, so the destructor must put the toolkit's back before
 * other tests run. The last test uses the toolkit's real fonts and reads the drawn pixels back.
 */
#include "editor/objecteditor/view/kvImageTextElement.h"

#include <gtest/gtest.h>

#include "editor/objecteditor/ObjectEditorTestSupport.h"
#include "editor/objecteditor/view/kv3DDrawSurface.h"
#include "imaging/pixels/SysImage.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvFontUtils.h"
#include "render/RenderTestSupport.h"
#include "toolkit/text/ToolkitTextServices.h"

namespace slm {
namespace {

// Ten pixels a character; every rendering counted and answered with a 1 x 1 picture.
class TCountingFontUtils : public TFontUtils {
 public:
  void GetFontMetrics(const TFontParams&, TTextFontMetrics& metrics) override { metrics = TTextFontMetrics{8, 2, 10}; }
  void GetUnderline(const TFontParams&, int32_t& position, int32_t& size) override {
    ++UnderlineQueries;
    position = 9;
    size = 1;
  }
  int32_t MeasureTextEx(const TFontParams&, const std::u16string&, int32_t& left, int32_t& right, int32_t,
                        int32_t count) override {
    left = 1;
    right = 2;
    return 10 * count;
  }
  TImage* RenderText(const TFontParams& font, const std::u16string&, int32_t, int32_t, TPoint& offset) override {
    // Only the red value is recorded, so tests give each colour set a red of its own and read the
    // list as the order of renderings.
    Rendered.push_back(font.TextColor.R);
    offset = TPoint{-1, 3};
    TRef<TSysBitmap> bitmap = test::NewBitmap(1, 1);
    return SysImageFromBitmap(bitmap.Detach(), true, u"text");
  }
  std::vector<int> Rendered;
  int UnderlineQueries = 0;
};

// Installs the counting utility for the test, the toolkit's afterwards.
struct TCountingFonts {
  TCountingFonts() {
    Utils = New<TCountingFontUtils>();
    // This extra reference keeps the counters readable through Utils for the whole test; the
    // destructor gives it back.
    Utils->AddRef();
    SetFontUtils(Utils);
  }
  ~TCountingFonts() {
    Utils->Free();
    SetFontUtils(nullptr);
    InstallToolkitTextServices();
  }
  TCountingFontUtils* Utils;
};

TFontParams Colour(uint8_t red) {
  TFontParams font;
  font.Name = u"Sans";
  font.Size = 12;
  // Red is the third value of the initialiser.
  font.TextColor = TRgbColor{0, 0, red};
  return font;
}

TEST(ImageTextElement, EachColourSetIsRenderedOnceWhileCached) {
  TCountingFonts fonts;
  // The start position counts from 1: five characters from position 3 of the longer string are
  // "Hello".
  auto element = MakeRef<TImageTextElement>(u"xxHelloxx", 0, Colour(1), 5, 3);
  EXPECT_EQ(test::Narrow(element->Text()), "Hello");
  TPoint offset;
  for (int i = 0; i < 5; ++i) {
    element->SetFontColors(TRgbColor{0, 0, 1}, TRgbColor{}, 0);
    ASSERT_NE(element->GetImage(offset), nullptr);
    element->SetFontColors(TRgbColor{0, 0, 2}, TRgbColor{}, 0);
    element->GetImage(offset);
  }
  // Ten requests alternate between two colour sets, and only the first request for each one
  // renders.
  EXPECT_EQ(fonts.Utils->Rendered, (std::vector<int>{1, 2}));
  EXPECT_EQ(offset, (TPoint{-1, 3}));
  // Another background mode is another colour set.
  element->SetFontColors(TRgbColor{0, 0, 2}, TRgbColor{}, 1);
  element->GetImage(offset);
  EXPECT_EQ(fonts.Utils->Rendered.size(), 3u);
}

TEST(ImageTextElement, TheLeastRecentlyUsedColourSetGivesWay) {
  TCountingFonts fonts;
  auto element = MakeRef<TImageTextElement>(u"Hello", 0, Colour(1), 5, 1);
  // Four sets fill the cache; the fifth drops the oldest (1); then 2 is still there, 1 comes back
  // in place of the oldest left (3), 4 is still there, 3 comes back.
  const int order[] = {1, 2, 3, 4, 5, 2, 1, 4, 3};
  for (int red : order) {
    element->SetFontColors(TRgbColor{0, 0, static_cast<uint8_t>(red)}, TRgbColor{}, 0);
    TPoint offset;
    element->GetImage(offset);
  }
  // The second request for 2 makes it recent, so 1 pushes out 3, and the final 3 has to be
  // rendered again in place of 5. If the cache dropped sets by age alone, 1 would push out 2 and
  // the list would end there.
  EXPECT_EQ(fonts.Utils->Rendered, (std::vector<int>{1, 2, 3, 4, 5, 1, 3}));
}

TEST(ImageTextElement, MeasuresComeFromTheFontUtility) {
  TCountingFonts fonts;
  auto element = MakeRef<TImageTextElement>(u"Hello", 0, Colour(1), 5, 1);
  struct Case {
    int32_t Index, Left, Right;
  };
  // Character positions count from 1, so position 3 spans 20 to 30. Zero and below give an empty
  // span at 0; past the end, 9 is held to the last character, 40 to 50.
  const Case cases[] = {{0, 0, 0}, {1, 0, 10}, {3, 20, 30}, {5, 40, 50}, {9, 40, 50}, {-2, 0, 0}};
  for (const Case& c : cases) {
    int32_t left = -1, right = -1;
    element->GetCharBounds(c.Index, left, right);
    EXPECT_EQ(left, c.Left) << c.Index;
    EXPECT_EQ(right, c.Right) << c.Index;
  }
  TTextExtent extent;
  element->GetExtent(extent);
  EXPECT_EQ(extent.AdvanceWidth, 50);
  EXPECT_EQ(extent.InkLeft, 1);
  EXPECT_EQ(extent.TrailingSpace, 2);
  // The advance of 50 less 1 on the left and 2 on the right.
  EXPECT_EQ(extent.InkWidth, 47);
  EXPECT_EQ(element->GetUnderlinePosition(), 9);
  EXPECT_EQ(element->GetUnderlineSize(), 1);
  // Position and size come from the same query, so asking for both costs one call.
  EXPECT_EQ(fonts.Utils->UnderlineQueries, 1);  // measured once
  EXPECT_FALSE(element->IsClusterContinuation(2));
  TRef<TTextElement> part = TRef<TTextElement>::Adopt(element->CreateLike(2, u"lo"));
  EXPECT_EQ(part->CharCount(), 2);
  EXPECT_EQ(part->MeasureRange(1, 2), 20);
  // A count of 0 makes the element empty whatever string it is given: it returns no picture and
  // never asks for a rendering. The zero below also shows that measuring alone renders nothing.
  auto empty = MakeRef<TImageTextElement>(u"Hello", 0, Colour(1), 0, 1);
  TPoint offset;
  EXPECT_FALSE(empty->HasText());
  EXPECT_EQ(empty->GetImage(offset), nullptr);
  EXPECT_EQ(fonts.Utils->Rendered.size(), 0u);
}

TEST(ImageTextElement, TextIsDrawnOnTheSurfaceWithinItsClip) {
  InstallToolkitTextServices();
  test::OffscreenOutput output(64, 48);
  auto surface = MakeRef<T3DDrawSurface>();
  surface->SetScreen(output.Screen.Get(), false);
  TFontParams font = MakeFontParams(u"DejaVu Sans", 0, true, 20, TRgbColor{255, 255, 255}, TRgbColor{});
  auto element = MakeRef<TImageTextElement>(u"MMMM", 0, font, 4, 1);
  ASSERT_TRUE(output.Begin(0xFF000000));
  surface->SetClip(TRect{0, 0, 64, 48}, true);
  surface->DrawTextElement(element.Get(), TPoint{4, 8}, TRect{0, 0, 30, 48});
  output.Screen->EndScene(false);
  TRef<TSysBitmap> drawn = output.ReadBack();
  int inside = 0, outside = 0;
  // White text on black gives grey edge pixels; only those brighter than about a quarter of full
  // level are counted, sorted by the clip's right edge at x = 30.
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x)
      if ((test::PixelAt(drawn.Get(), x, y) & 0xFFFFFF) > 0x404040) (x < 30 ? inside : outside)++;
  EXPECT_GT(inside, 40);  // the letters' strokes
  EXPECT_EQ(outside, 0);  // cut at the clip
  EXPECT_EQ(element->RenderCount(), 1);
  EXPECT_EQ(surface->Clip(), (TRect{0, 0, 64, 48}));
}

}  // namespace
}  // namespace slm
