// Vector text end to end with the installed fonts: the toolkit's vectorizer lays text out, the
// producer renders it, and the glyph cache carries it to a process without any vectorizer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "toolkit/text/ToolkitTextServices.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/text/kvGlyphCache.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "imaging/text/kvTextElement.h"
#include "imaging/text/kvTextProducer2.h"
#include "support/StreamTestSupport.h"
#include "toolkit/text/FontTestSupport.h"

namespace slm {
namespace {

// Rendering::Ink counts whatever differs from white, so the paper has to stay white; with another
// paper colour the whole background would count as ink.
constexpr TArgbColor kBlackInk = 0xFF000000;
constexpr TArgbColor kPaper = 0xFFFFFFFF;

struct Rendering {
  TPoint Size;
  std::vector<uint32_t> Pixels;
  // Ignores alpha and counts partly covered edge pixels as full ones, so the result measures how
  // much was drawn, not its darkness.
  int Ink() const {
    int n = 0;
    for (uint32_t p : Pixels) n += (p & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
};

// Copies the pixels out row by row without gaps, so pixel (x, y) is at y * Size.X + x and the
// result outlives the image, which is freed here. Underline is switched on for every text. If no
// image comes back, the test is marked failed and Pixels stays empty.
Rendering RenderText(TVectorText* text, double scale, uint8_t alignment = 0) {
  auto producer = MakeRef<TTextProducer>();
  producer->SetText(text, false);
  producer->Alignment = alignment;
  Rendering picture;
  TImage* image = producer->ProduceEx(kBlackInk, kPaper, scale, true, false, TFloatPoint{}, u"");
  EXPECT_NE(image, nullptr);
  if (image == nullptr) return picture;
  picture.Size = image->Size();
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) picture.Pixels.push_back(bitmap->Row32(y)[x]);
  image->Free();
  return picture;
}

using test::Font;

class VectorText : public ::testing::Test {
 protected:
  // The font cache is shared by the whole process. Clearing it before and after each test keeps
  // glyphs collected by one test from serving the next, which would hide a failure to build or
  // load them.
  void SetUp() override {
    InstallToolkitTextServices();
    FontCache()->SetKey(u"");
    FontCache()->Clear();
  }
  void TearDown() override { FontCache()->Clear(); }
};

TEST_F(VectorText, RealFontsLayOutAndRender) {
  auto text = TRef<TSimpleVectorText>::Adopt(
      CreateSimpleVectorText(Font(u"Arial", 24), {u"Hello, world", u"", u"Wavy fjord"}));
  ASSERT_EQ(text->LineCount(), 3);
  EXPECT_EQ(text->GetGlyphCount(0), 12);
  EXPECT_EQ(text->GetGlyphCount(1), 0);
  // 24 points are 32 pixels: Liberation Sans has ascent 0.905 and descent 0.212 em.
  EXPECT_NEAR(text->FontMetrics().Ascent, 29, 1);
  // At 32 pixels per em, 0.905 * 32 = 28.96 and 0.212 * 32 = 6.78, hence 29 and 7 with one pixel
  // of slack for rounding.
  EXPECT_NEAR(text->FontMetrics().Descent, 7, 1);
  TLineMetrics m;
  text->GetLineMetrics(0, m);
  EXPECT_GT(m.AdvanceWidth, 150);
  EXPECT_LT(m.AdvanceWidth, 200);
  EXPECT_LE(m.LeftBearing, 0);
  EXPECT_LE(m.RightBearing, 0);

  const Rendering picture = RenderText(text.Get(), 1);
  const TFloatPoint measured = MeasureVectorText(text.Get(), 0, 1);
  // Measuring and rendering must agree to the pixel, since a caller may lay out by the measured
  // size before any image exists.
  EXPECT_EQ(picture.Size, (TPoint{static_cast<int32_t>(measured.X), static_cast<int32_t>(measured.Y)}));
  EXPECT_GT(picture.Ink(), 500);
  // The empty middle line draws nothing but its underline (of no length): a band without ink.
  const int32_t lineHeight = text->FontMetrics().Ascent + text->FontMetrics().Descent;
  int middleInk = 0;
  // With a line height of 36 this scans rows 48 to 67. The rows left out at both ends keep
  // descenders, the first underline and tall letters of the neighbouring lines out of the count.
  for (int32_t y = lineHeight + 12; y < 2 * lineHeight - 4; ++y)
    for (int32_t x = 0; x < picture.Size.X; ++x)
      middleInk += (picture.Pixels[static_cast<size_t>(y * picture.Size.X + x)] & 0xFFFFFF) != 0xFFFFFF;
  EXPECT_EQ(middleInk, 0);
}

TEST_F(VectorText, CachedTextMatchesTheFontsAndNeedsNoneOfThem) {
  const std::vector<std::u16string> lines = {u"Glyph cache", u"Times and Courier?"};
  const TFontParams font = Font(u"Times New Roman", 20, kFontItalic);
  std::map<std::u16string, std::vector<uint8_t>> show;
  Rendering before;
  {
    // Both texts live in this block only, so they are released before the cache is cleared below.
    // Building the cached text also fills the font cache, whose entries are then saved under
    // prefixed names beside the text itself.
    auto simple = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(font, lines));
    auto cached = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(font, lines));
    before = RenderText(cached.Get(), 1.25, 1);
    const Rendering direct = RenderText(simple.Get(), 1.25, 1);
    EXPECT_EQ(before.Size, direct.Size);
    EXPECT_EQ(before.Pixels, direct.Pixels);
    for (int32_t i = 0; i < FontCache()->Count(); ++i) {
      auto entry = MakeRef<TMemoryStream>();
      FontCache()->GetCache(i)->SaveToStream(entry.Get());
      show[kGlyphCacheEntryPrefix + FontCache()->GetCache(i)->Name()] = test::Content(entry.Get());
    }
    auto entry = MakeRef<TMemoryStream>();
    cached->SaveToStream(entry.Get());
    show[u"text"] = test::Content(entry.Get());
  }
  ASSERT_EQ(show.count(u"VectTextCache: Times New Roman:Italic"), 1u);

  // With the cache empty and the vectorizer hook removed, the second rendering can get its glyphs
  // only from the saved streams. The old hook is kept so that it can be put back afterwards.
  FontCache()->Clear();
  const TCreateVectorizerProc installed = SetCreateVectorizerHook(nullptr);
  auto stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(show[u"text"].data(), static_cast<int32_t>(show[u"text"].size()));
  // Called with a cache name that lacks the prefix under which the entry was stored. A name
  // already in the cache is left alone, so it is not loaded twice; an unknown one is skipped
  // silently and would show up later as differing pixels. It captures nothing and receives the map
  // through the data pointer.
  auto loader = [](void* data, const std::u16string& key) {
    auto& entries = *static_cast<std::map<std::u16string, std::vector<uint8_t>>*>(data);
    int32_t index = -1;
    if (FontCache()->FindCache(key, index) != nullptr) return;
    auto found = entries.find(kGlyphCacheEntryPrefix + key);
    if (found == entries.end()) return;
    auto entry = MakeRef<TMemoryStream>();
    entry->WriteBuf(found->second.data(), static_cast<int32_t>(found->second.size()));
    // Writing leaves the position at the end, so without this step the cache entry would find
    // nothing to read.
    entry->SetPosition(0);
    FontCache()->AddCache()->LoadFromStream(entry.Get());
  };
  TCachedVectorText* loaded = nullptr;
  LoadCachedVectorText(loaded, stream.Get(), loader, &show);
  ASSERT_NE(loaded, nullptr);
  const Rendering after = RenderText(loaded, 1.25, 1);
  loaded->Free();
  SetCreateVectorizerHook(installed);
  EXPECT_EQ(after.Size, before.Size);
  EXPECT_EQ(after.Pixels, before.Pixels);
  EXPECT_GT(after.Ink(), 500);
}

// Glyphs cached at 12 points and reused at 24: the cached text keeps the proportions of the
// platform's own layout at 24 (up to the rounding of the cached widths).
TEST_F(VectorText, GlyphsCachedSmallServeLargeText) {
  const std::vector<std::u16string> lines = {u"Proportions kept"};
  // The text is dropped at once, but its glyphs stay in the font cache, where the 24-point text
  // built next finds them. The simple text is laid out without that cache and serves as the
  // yardstick.
  Free(BuildCachedVectorText(Font(u"Arial", 12), lines));
  auto cached = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(Font(u"Arial", 24), lines));
  auto simple = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(Font(u"Arial", 24), lines));
  TLineMetrics a, b;
  cached->GetLineMetrics(0, a);
  simple->GetLineMetrics(0, b);
  EXPECT_NEAR(a.AdvanceWidth, b.AdvanceWidth, 2);
  EXPECT_NEAR(a.InkWidth, b.InkWidth, 2);
  EXPECT_NEAR(a.LeftBearing, b.LeftBearing, 1);
  EXPECT_NEAR(a.Height, b.Height, 2);
  const Rendering large = RenderText(cached.Get(), 1), direct = RenderText(simple.Get(), 1);
  EXPECT_NEAR(large.Size.X, direct.Size.X, 2);
  EXPECT_NEAR(large.Size.Y, direct.Size.Y, 2);
  // Allows five percent: 2000 inked pixels may differ by 100. Outlines scaled up from the smaller
  // size need not cover exactly the same edge pixels.
  EXPECT_NEAR(large.Ink(), direct.Ink(), direct.Ink() / 20);
}

TEST_F(VectorText, MusicIconLabelIsFiftyPixelsHigh) {
  const TFontParams font = MakeFontParams(u"Arial", kFontBold, true, 72, MakeRGB24(98, 98, 98), MakeRGB24(98, 98, 98));
  // Ink and paper share one grey and differ in alpha alone, so the letters' soft edges keep their
  // colour and carry the coverage in alpha. The last argument sets the height: 72 points would be
  // 96 pixels, yet the label has to come out about 50 high.
  TImage* label = RenderVectorTextLabel(u"MP3", font, RGBAToColor32(98, 98, 98, 255), RGBAToColor32(98, 98, 98, 0), 50);
  ASSERT_NE(label, nullptr);
  EXPECT_NEAR(label->Height(), 50, 2);
  EXPECT_GT(label->Width(), 60);
  EXPECT_LT(label->Width(), 160);
  label->Free();
}

}  // namespace
}  // namespace slm
