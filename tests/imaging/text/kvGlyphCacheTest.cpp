/*
 * Checks that glyph outlines and metrics are cached once per font key, reused at other sizes,
 * stored in streams and read back to draw text with no vectorizer present. BuildCachedVectorText
 * lays out lines through the fake vectorizer, puts new glyphs into the shared FontCache and
 * returns a text of references: font key, glyph index, size and pen position. Measuring and
 * drawing look these references up, so the cache must hold the glyphs by then. Because that cache
 * is shared, the fixture empties it before and after its tests.
 */
#include "imaging/text/kvGlyphCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cmath>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "imaging/text/VectorTextTestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "support/StreamTestSupport.h"

namespace slm {
namespace {

using test::FakeFont;
using test::FakeFontStats;
using test::FakeVectorizerScope;

// Fully opaque, so a pixel wholly covered by a glyph equals this value and can be counted by plain
// comparison.
constexpr TArgbColor kCacheInk = 0xFF102030;

// Little-endian bytes as the stream writes them, for checking the stored layouts.
struct Bytes {
  std::vector<uint8_t> Data;
  // Each call returns the builder, so an expected layout reads as one chain in stream order.
  // Values are copied from memory as they stand, which gives little-endian bytes on a
  // little-endian machine.
  Bytes& Int(int32_t v) { return Raw(&v, 4); }
  Bytes& Word(uint16_t v) { return Raw(&v, 2); }
  Bytes& Single(float v) { return Raw(&v, 4); }
  // Adds the UTF-16 units with neither length nor terminator. The caller writes the length first,
  // counted in units: Int(9) goes before "Fäke:Bold".
  Bytes& Wide(const std::u16string& s) { return Raw(s.data(), s.size() * 2); }
  Bytes& Raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    Data.insert(Data.end(), b, b + n);
    return *this;
  }
};

// Gives null when no cache has this name. The result is borrowed from FontCache, so callers do not
// free it.
TGlyphCache* CacheOf(const std::u16string& key) {
  int32_t index = -1;
  return FontCache()->FindCache(key, index);
}

// Renders the text and copies the pixels out row by row, so the image can be freed and two
// renderings compared as vectors. If no image comes back, the failure is recorded, the result is
// empty and size keeps its old value. Callers go on using the text and release it themselves.
std::vector<uint32_t> PixelsOf(TVectorText* text, double scale, TPoint& size) {
  auto producer = MakeRef<TTextProducer>();
  producer->SetText(text, false);
  TImage* image = producer->ProduceEx(kCacheInk, 0xFFFFFFFF, scale, true, false, TFloatPoint{}, u"");
  EXPECT_NE(image, nullptr);
  std::vector<uint32_t> pixels;
  if (image == nullptr) return pixels;
  TDirectBitmap* bitmap = GetImageDirectBitmap(image);
  size = image->Size();
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x) pixels.push_back(bitmap->Row32(y)[x]);
  image->Free();
  return pixels;
}

class GlyphCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetKey empties the cache just when the key changes, so Clear is still needed for caches left
    // under the same key. Resetting the key keeps one test's show from carrying over into the
    // next.
    FontCache()->SetKey(u"");
    FontCache()->Clear();
  }
  void TearDown() override { FontCache()->Clear(); }
  // Constructed before SetUp and destroyed after TearDown, so the fake hook covers the whole test.
  // It also zeroes the path and element counters that the tests compare.
  FakeVectorizerScope mFake;
};

// --- building -------------------------------------------------------------------------------------

TEST_F(GlyphCacheTest, BuildingCachesEachGlyphOnce) {
  auto first = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(FakeFont(10), {u"IfI", u"ff"}));
  ASSERT_EQ(FontCache()->Count(), 1);
  // A font key is the face name, a colon and the style names joined by commas. A plain style
  // leaves nothing after the colon.
  TGlyphCache* cache = CacheOf(u"Fake:");
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->Count(), 2);
  EXPECT_EQ(FakeFontStats::GlyphPathCalls, 2);

  // A second text with the same letters and one new asks the vectorizer for the new one only.
  auto second = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(FakeFont(10), {u"gIf"}));
  EXPECT_EQ(FakeFontStats::GlyphPathCalls, 3);
  EXPECT_EQ(cache->Count(), 3);
  // Resetting the statistics does not touch this counter, so 0 means that every vectorizer created
  // so far has been disposed of.
  EXPECT_EQ(FakeFontStats::VectorizersAlive, 0);

  // The lines are references in visual order with the pen positions of the layout.
  ASSERT_EQ(first->LineCount(), 2);
  EXPECT_EQ(first->FontMetrics().Ascent, 8);
  EXPECT_EQ(first->FontMetrics().UnderlinePosition, -1.0f);
  struct Want {
    int32_t line, glyph;
    char16_t index;
    int32_t origin;
  };
  // At size 10 a unit is one pixel. 'I' advances 1 + 1 + 1 = 3 and 'f' advances -1 + 5 - 1 = 3, so
  // the pens of "IfI" stand at 0, 3 and 6.
  const Want wants[] = {{0, 0, u'I', 0}, {0, 1, u'f', 3}, {0, 2, u'I', 6}, {1, 0, u'f', 0}, {1, 1, u'f', 3}};
  for (const Want& w : wants) {
    const TGlyphPointer* p = first->GetLine(w.line)->GetPointer(w.glyph);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GlyphIndex, w.index);
    EXPECT_EQ(p->OriginX, w.origin);
    EXPECT_EQ(p->FontKey, u"Fake:");
    EXPECT_EQ(p->Size, 10.0f);
  }
  EXPECT_EQ(first->GetGlyphCount(1), 2);
  // A line index past the end counts as a line without glyphs.
  EXPECT_EQ(first->GetGlyphCount(2), 0);
}

TEST_F(GlyphCacheTest, GlyphsGoToTheCacheOfTheirOwnFontKey) {
  struct Case {
    TFontParams font;
    std::u16string text;
    std::vector<std::u16string> keys;  // the caches that exist afterwards, in order
  };
  // The fake takes U+0416 from the face FakeCyr but keeps the run's style, so the two letters of
  // the second case fill two caches, listed in the order the text first needs them.
  const Case cases[] = {
      {FakeFont(10, kFontBold), u"I", {u"Fake:Bold"}},
      {FakeFont(10, kFontBold | kFontItalic), u"IЖ", {u"Fake:Bold,Italic", u"FakeCyr:Bold,Italic"}},
      {FakeFont(10, 0, u"Bitmapfont"), u"I", {u"Arial:"}},  // not scalable: the default font
  };
  for (const Case& c : cases) {
    FontCache()->Clear();
    // The text can go at once: the glyphs belong to FontCache, and the text merely refers to them.
    Free(BuildCachedVectorText(c.font, {c.text}));
    ASSERT_EQ(FontCache()->Count(), static_cast<int32_t>(c.keys.size()));
    for (size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(FontCache()->GetCache(static_cast<int32_t>(i))->Name(), c.keys[i]);
      EXPECT_EQ(FontCache()->GetCache(static_cast<int32_t>(i))->Count(), 1);
    }
  }
}

// Glyphs cached at one size and used at another: outline and metrics both scale, so the cached
// text lays out and renders exactly as the platform's text at that size.
TEST_F(GlyphCacheTest, ReusedGlyphsScaleOutlinesAndMetricsAlike) {
  const std::vector<std::u16string> lines = {u"If g", u"gI"};
  // Fills the cache at size 10. The builds below find these glyphs by font key and index whatever
  // size they ask for, so these outlines and metrics are the source for all scaling.
  Free(BuildCachedVectorText(FakeFont(10), lines));
  for (float size : {20.0f, 15.0f, 5.0f, 10.0f}) {
    SCOPED_TRACE(size);
    const int pathCalls = FakeFontStats::GlyphPathCalls;
    auto cached = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(FakeFont(size), lines));
    EXPECT_EQ(FakeFontStats::GlyphPathCalls, pathCalls);  // no outline asked for again
    // The text to compare with is built at the wanted size itself. It comes after the path-call
    // check, so outlines requested for it cannot disturb that count.
    auto simple = TRef<TSimpleVectorText>::Adopt(CreateSimpleVectorText(FakeFont(size), lines));

    TPath path;
    cached->GetGlyphPath(0, 1, path);  // 'f', cached at 10 as x -1..4, y -7..0
    ASSERT_EQ(path.Count, 4);
    // At size 20 the factor is 2, which turns the cached box -1..4 by -7..0 into -2..8 by -14..0.
    const float k = size / 10;
    EXPECT_EQ(GetPathBounds(path), (TFloatRect{-1 * k, -7 * k, 4 * k, 0}));

    for (int32_t line = 0; line < 2; ++line) {
      for (int32_t g = 0; g < cached->GetGlyphCount(line); ++g) {
        TGlyphMetrics a, b;
        // Rounding has to agree too. At size 5 a B of 5 units becomes 2.5, which the fake rounds
        // to the even 2, so scaling the cached 5 by 0.5 must also end at 2.
        cached->GetGlyphMetrics(line, g, a);
        simple->GetGlyphMetrics(line, g, b);
        // Comparing the bytes covers all fields without a list to maintain, but it requires both
        // calls to fill the whole structure.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "line " << line << " glyph " << g;
      }
      TLineMetrics a, b;
      cached->GetLineMetrics(line, a);
      simple->GetLineMetrics(line, b);
      EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "line " << line;
    }
    TPoint cachedSize, simpleSize;
    const std::vector<uint32_t> cachedPixels = PixelsOf(cached.Get(), 1.5, cachedSize);
    EXPECT_EQ(cachedPixels, PixelsOf(simple.Get(), 1.5, simpleSize));
    // simpleSize was set by the call inside the comparison above. Equal pixel lists are not
    // enough, since a 2 by 3 image and a 3 by 2 image could hold the same sequence.
    EXPECT_EQ(cachedSize, simpleSize);
  }
}

// --- the caches -----------------------------------------------------------------------------------

TEST_F(GlyphCacheTest, SetKeyEmptiesTheCacheOnlyForAnotherShow) {
  struct Case {
    std::u16string key;
    bool kept;
  };
  // The order matters, because each key is judged against the one left by the case before.
  // Repeating "{A}" keeps the cache, while "{a}" differs in letter case alone and still empties
  // it.
  const Case cases[] = {{u"{A}", false}, {u"{A}", true}, {u"{a}", false}, {u"", false}, {u"", true}};
  for (const Case& c : cases) {
    // Gives each round one cache to lose. Where the previous round kept it, the build finds its
    // glyph there and the count stays at 1.
    Free(BuildCachedVectorText(FakeFont(10), {u"I"}));
    ASSERT_EQ(FontCache()->Count(), 1);
    FontCache()->SetKey(c.key);
    EXPECT_EQ(FontCache()->Key(), c.key);
    EXPECT_EQ(FontCache()->Count(), c.kept ? 1 : 0) << std::string(c.key.begin(), c.key.end());
  }
}

TEST_F(GlyphCacheTest, LookUpsAreExactAndLinear) {
  TFontCache* fc = FontCache();
  // Starts at a value no lookup here returns, so the -1 below shows that a failed search writes
  // the index too.
  int32_t index = 7;
  EXPECT_EQ(fc->FindCache(u"Fake:", index), nullptr);
  EXPECT_EQ(index, -1);
  fc->AddNamedCache(u"Fake:", index);
  EXPECT_EQ(index, 0);
  TGlyphCache* bold = fc->AddNamedCache(u"Fake:Bold", index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(fc->FindCache(u"Fake:Bold", index), bold);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(fc->FindCache(u"fake:bold", index), nullptr);  // case matters
  // A cache without a name still takes a place in the list. Loading a stream into it later gives
  // it its name.
  TGlyphCache* unnamed = fc->AddCache();
  EXPECT_EQ(unnamed->Name(), u"");
  EXPECT_EQ(fc->Count(), 3);
  EXPECT_EQ(fc->GetCache(3), nullptr);
  EXPECT_EQ(fc->GetCache(-1), nullptr);

  TGlyphInfo info;
  // Has to equal the name of the cache the glyph goes into, or AddGlyph aborts.
  info.ID.FontKey = u"Fake:Bold";
  info.ID.GlyphIndex = 0x41;
  TPath path;
  AddPathPoint(path, kPathMoveTo, 1, 2);
  int32_t position = -5;
  TGlyphData* data = bold->AddGlyph(info, path, position);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(data->Path.Count, 1);
  EXPECT_EQ(bold->FindGlyph(0x41, position), data);
  EXPECT_EQ(bold->FindGlyph(0x10041, position), data);  // glyph indices are 16-bit
  EXPECT_EQ(bold->FindGlyph(0x42, position), nullptr);
  EXPECT_EQ(position, -1);
  EXPECT_EQ(bold->GetGlyph(1), nullptr);
}

TEST_F(GlyphCacheTest, AddingAGlyphOfAnotherFontIsAnAssertion) {
  int32_t index = -1;
  TGlyphCache* cache = FontCache()->AddNamedCache(u"Fake:", index);
  TGlyphInfo info;
  info.ID.FontKey = u"Fake:Bold";
  // Must exist before the failing call, because the assertion's text is read back from it
  // afterwards.
  test::CaptureReports reports;
  EXPECT_THROW(cache->AddGlyph(info, TPath{}, index), EAbort);
  ASSERT_FALSE(reports.DebugLines().empty());
  EXPECT_NE(reports.DebugLines()[0].find("kvGlyphCache"), std::string::npos);
  // The font key is rejected without leaving a half-added glyph behind.
  EXPECT_EQ(cache->Count(), 0);
}

// --- streams --------------------------------------------------------------------------------------

TEST_F(GlyphCacheTest, GlyphCacheStreamLayoutAndRoundTrip) {
  int32_t index = -1;
  TGlyphCache* cache = FontCache()->AddNamedCache(u"Fäke:Bold", index);
  TGlyphInfo info;
  info.ID = TGlyphID{u"Fäke:Bold", 0x1234, 12.5f};
  info.A = -3;
  // Too large for 16 bits, so a metric stored as a word would not survive the round trip.
  info.B = 70000;
  info.C = 2;
  // The sum of the parts: -3 + 70000 + 2 = 69999. Advance, Height and OriginX get nonzero values
  // so that the zeros after loading prove they are not stored.
  info.Advance = 70000 - 1;
  info.Ascent = 11;
  info.Descent = -4;
  info.Height = 7;
  info.OriginX = 99;
  TPath path;
  AddPathPoint(path, kPathMoveTo, 0.1f, -1e-30f);
  AddPathPoint(path, kPathQuadratic, 3.75f, 1e5f);
  // -0.0f equals 0 under ==, so it takes the bytewise comparison after loading to show that the
  // sign survives.
  AddPathPoint(path, kPathQuadratic, -0.0f, 7);
  AddPathPoint(path, kPathClose, 0, 0);
  cache->AddGlyph(info, path, index);
  TGlyphInfo second;
  second.ID = TGlyphID{u"Fäke:Bold", 7, 0.5f};
  cache->AddGlyph(second, TPath{}, index);

  auto stream = MakeRef<TMemoryStream>();
  cache->SaveToStream(stream.Get());
  Bytes want;
  // The stream begins with the glyph count, the key length and the key. Each glyph then has its
  // index, A, B, C, ascent, descent, size and element count, followed by x, y and command for each
  // element. Glyphs carry no key of their own and regain it from this header.
  want.Int(2).Int(9).Wide(u"Fäke:Bold");
  want.Word(0x1234).Int(-3).Int(70000).Int(2).Int(11).Int(-4).Single(12.5f).Int(4);
  for (int32_t i = 0; i < 4; ++i) want.Single(path.Elements[i].X).Single(path.Elements[i].Y).Int(path.Elements[i].Command);
  want.Word(7).Int(0).Int(0).Int(0).Int(0).Int(0).Single(0.5f).Int(0);
  EXPECT_EQ(test::Content(stream.Get()), want.Data);

  // Read back into another cache: what is stored comes back exactly, the rest is 0.
  auto loaded = MakeRef<TGlyphCache>();
  loaded->SetName(u"old");
  // The caller rewinds here, whereas LoadCachedVectorText goes to position 0 by itself.
  stream->SetPosition(0);
  loaded->LoadFromStream(stream.Get());
  EXPECT_EQ(loaded->Name(), u"Fäke:Bold");
  ASSERT_EQ(loaded->Count(), 2);
  const TGlyphInfo& got = loaded->GetGlyph(0)->Info;
  EXPECT_EQ(got.ID, info.ID);
  EXPECT_EQ(got.A, -3);
  EXPECT_EQ(got.B, 70000);
  EXPECT_EQ(got.C, 2);
  EXPECT_EQ(got.Ascent, 11);
  EXPECT_EQ(got.Descent, -4);
  EXPECT_EQ(got.Advance, 0);
  EXPECT_EQ(got.Height, 0);
  EXPECT_EQ(got.OriginX, 0);
  const TPath& gotPath = loaded->GetGlyph(0)->Path;
  ASSERT_EQ(gotPath.Count, 4);
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::memcmp(&gotPath.Elements[i], &path.Elements[i], sizeof(TPathElement)), 0) << i;
  }
  EXPECT_EQ(loaded->GetGlyph(1)->Path.Count, 0);

  // Loading again replaces the content.
  stream->SetPosition(0);
  loaded->LoadFromStream(stream.Get());
  EXPECT_EQ(loaded->Count(), 2);
}

TEST_F(GlyphCacheTest, CachedTextStreamLayoutAndRoundTrip) {
  auto text = TRef<TCachedVectorText>::Adopt(New<TCachedVectorText>(2));
  text->SetFontMetrics(TVectorFontMetrics{16, 4, -2.5f, 1.25f, 6, 0.75f});
  // The font cache is empty in this test. References can be added, saved and loaded without their
  // glyphs; the lookup comes when the text is measured or drawn.
  text->GetLine(0)->AddPointer(u"Fake:", 0x49, 20, 0);
  text->GetLine(0)->AddPointer(u"FakeCyr:", 0x416, 20, 6);
  auto stream = MakeRef<TMemoryStream>();
  text->SaveToStream(stream.Get());
  Bytes want;
  // The line count is followed by six font metrics. Each line then has its reference count, and
  // each reference its pen position, size, glyph index, key length and key. The key is repeated
  // per reference because neighbours may use different fonts. The final Int(0) is the empty second
  // line.
  want.Int(2).Int(16).Int(4).Single(-2.5f).Single(1.25f).Single(6).Single(0.75f);
  want.Int(2);
  want.Int(0).Single(20).Word(0x49).Int(5).Wide(u"Fake:");
  want.Int(6).Single(20).Word(0x416).Int(8).Wide(u"FakeCyr:");
  want.Int(0);
  EXPECT_EQ(test::Content(stream.Get()), want.Data);

  // Loading starts at position 0 whatever the stream's position, and offers each key.
  std::vector<std::u16string> offered;
  // A lambda without captures converts to the plain function pointer the loader takes, so the
  // vector has to travel through data.
  auto record = [](void* data, const std::u16string& key) {
    static_cast<std::vector<std::u16string>*>(data)->push_back(key);
  };
  TCachedVectorText* loaded = nullptr;
  LoadCachedVectorText(loaded, stream.Get(), record, &offered);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(offered, (std::vector<std::u16string>{u"Fake:", u"FakeCyr:"}));
  EXPECT_EQ(loaded->LineCount(), 2);
  EXPECT_EQ(loaded->FontMetrics().StrikeOutSize, 0.75f);
  EXPECT_EQ(loaded->GetGlyphCount(0), 2);
  EXPECT_EQ(loaded->GetGlyphCount(1), 0);
  EXPECT_EQ(loaded->GetLine(0)->GetPointer(1)->GlyphIndex, 0x416);
  EXPECT_EQ(loaded->GetLine(0)->GetPointer(1)->OriginX, 6);
  auto again = MakeRef<TMemoryStream>();
  // Saving the loaded text again must give the same bytes, which also covers the fields not
  // checked one by one above.
  loaded->SaveToStream(again.Get());
  EXPECT_EQ(test::Content(again.Get()), want.Data);
  loaded->Free();
}

TEST_F(GlyphCacheTest, GlyphsMissingFromTheCacheCountForNothing) {
  Free(BuildCachedVectorText(FakeFont(10), {u"I"}));
  auto text = TRef<TCachedVectorText>::Adopt(New<TCachedVectorText>(1));
  text->SetFontMetrics(TVectorFontMetrics{8, 2, -1, 1, 3, 1});
  text->GetLine(0)->AddPointer(u"Gone:", u'I', 10, 0);  // no such cache
  text->GetLine(0)->AddPointer(u"Fake:", u'I', 10, 3);
  text->GetLine(0)->AddPointer(u"Fake:", u'Q', 10, 6);  // no such glyph
  auto stream = MakeRef<TMemoryStream>();
  text->SaveToStream(stream.Get());
  TCachedVectorText* loaded = nullptr;
  // Without a callback nothing tries to supply the absent glyphs. Loading still succeeds and keeps
  // all three references.
  LoadCachedVectorText(loaded, stream.Get(), nullptr, nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetGlyphCount(0), 3);
  TLineMetrics lm;
  // The 'I' is 1 + 1 + 1 = 3 wide. The line is also 3 wide, not 6, although that glyph's pen
  // stands at 3: space before it left by an absent glyph is not counted.
  loaded->GetLineMetrics(0, lm);
  EXPECT_EQ(lm.AdvanceWidth, 3);  // only the 'I' at 3
  EXPECT_EQ(lm.InkWidth, 3);
  TPath path;
  // The path starts with a point, and gm.A below with 9, so the zeros afterwards show that lookups
  // without a glyph reset their output.
  AddPathPoint(path, kPathMoveTo, 5, 5);
  loaded->GetGlyphPath(0, 0, path);
  EXPECT_EQ(path.Count, 0);
  TGlyphMetrics gm;
  gm.A = 9;
  loaded->GetGlyphMetrics(0, 2, gm);
  EXPECT_EQ(gm.A, 0);
  EXPECT_EQ(gm.OriginX, 0);
  loaded->GetGlyphMetrics(0, 5, gm);  // no such glyph at all
  EXPECT_EQ(gm.B, 0);
  // It renders (nothing but the one glyph).
  TPoint size;
  EXPECT_FALSE(PixelsOf(loaded, 1, size).empty());
  loaded->Free();
}

TEST_F(GlyphCacheTest, ShortOrDamagedStreamsRaiseStreamErrors) {
  Free(BuildCachedVectorText(FakeFont(10), {u"Ig"}));
  auto cacheStream = MakeRef<TMemoryStream>();
  CacheOf(u"Fake:")->SaveToStream(cacheStream.Get());
  const std::vector<uint8_t> cacheBytes = test::Content(cacheStream.Get());
  auto textStream = MakeRef<TMemoryStream>();
  {
    auto text = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(FakeFont(10), {u"Ig", u"I"}));
    text->SaveToStream(textStream.Get());
  }
  const std::vector<uint8_t> textBytes = test::Content(textStream.Get());

  // Every cut short: an error, never a crash; the cache is left empty and no text comes back.
  for (size_t n = 0; n < cacheBytes.size(); ++n) {
    auto cache = MakeRef<TGlyphCache>();
    auto s = test::MemoryOf(std::vector<uint8_t>(cacheBytes.begin(), cacheBytes.begin() + n));
    EXPECT_THROW(cache->LoadFromStream(s.Get()), EStreamReadError) << n;
    // Holds for cuts inside the second glyph as well, so a glyph already read before the error
    // must be dropped again.
    EXPECT_EQ(cache->Count(), 0);
  }
  for (size_t n = 0; n < textBytes.size(); ++n) {
    // A non-null marker that must never be dereferenced. It shows that the loader sets its output
    // to null even when it throws, so a caller is not left with a stale pointer.
    TCachedVectorText* text = reinterpret_cast<TCachedVectorText*>(1);
    auto s = test::MemoryOf(std::vector<uint8_t>(textBytes.begin(), textBytes.begin() + n));
    EXPECT_THROW(LoadCachedVectorText(text, s.Get(), nullptr, nullptr), EStreamReadError) << n;
    EXPECT_EQ(text, nullptr);
  }

  // Counts that the remaining bytes cannot hold are refused before anything is allocated; values no
  // glyph can have (unknown commands, coordinates or metrics beyond 2^20, sizes beyond 65536 or
  // not numbers) are damage too.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool glyphCache;
  };
  // Each case spoils one value in the stored order. The cases with bad values are otherwise
  // complete streams, so running out of bytes cannot be what raises their error. A key of
  // 0x40000000 units would need 0x80000000 bytes, one more than a signed 32-bit count can hold.
  const Case cases[] = {
      {"huge glyph count", Bytes().Int(0x7FFFFFFF).Int(0).Data, true},
      {"negative glyph count", Bytes().Int(-1).Int(0).Data, true},
      {"huge key length", Bytes().Int(0).Int(0x40000000).Data, true},
      {"huge path", Bytes().Int(1).Int(0).Word(1).Int(0).Int(0).Int(0).Int(0).Int(0).Single(1).Int(0x7FFFFFFF).Data, true},
      {"unknown path command", Bytes().Int(1).Int(0).Word(1).Int(0).Int(0).Int(0).Int(0).Int(0).Single(1).Int(1).Single(0).Single(0).Int(0x102).Data, true},
      {"far coordinate", Bytes().Int(1).Int(0).Word(1).Int(0).Int(0).Int(0).Int(0).Int(0).Single(1).Int(1).Single(0).Single(-1.04e34f).Int(0).Data, true},
      {"coordinate not a number", Bytes().Int(1).Int(0).Word(1).Int(0).Int(0).Int(0).Int(0).Int(0).Single(1).Int(1).Single(NAN).Single(0).Int(0).Data, true},
      {"huge metric", Bytes().Int(1).Int(0).Word(1).Int(0).Int(0x7FFFFFFF).Int(0).Int(0).Int(0).Single(1).Int(0).Data, true},
      {"infinite size", Bytes().Int(1).Int(0).Word(1).Int(0).Int(0).Int(0).Int(0).Int(0).Single(INFINITY).Int(0).Data, true},
      {"huge ascent of a text", Bytes().Int(0).Int(-2147483647 - 1).Int(0).Single(0).Single(0).Single(0).Single(0).Data, false},
      {"huge line count", Bytes().Int(0x7FFFFFFF).Int(0).Int(0).Single(0).Single(0).Single(0).Single(0).Data, false},
      {"negative glyphs in a line",
       Bytes().Int(1).Int(0).Int(0).Single(0).Single(0).Single(0).Single(0).Int(-5).Data, false},
      {"huge pointer key",
       Bytes().Int(1).Int(0).Int(0).Single(0).Single(0).Single(0).Single(0).Int(1).Int(0).Single(1).Word(1).Int(-2).Data,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto s = test::MemoryOf(c.bytes);
    if (c.glyphCache) {
      auto cache = MakeRef<TGlyphCache>();
      EXPECT_THROW(cache->LoadFromStream(s.Get()), EStreamReadError);
    } else {
      TCachedVectorText* text = nullptr;
      EXPECT_THROW(LoadCachedVectorText(text, s.Get(), nullptr, nullptr), EStreamReadError);
      EXPECT_EQ(text, nullptr);
    }
  }
}

TEST_F(GlyphCacheTest, DamagedSizesDoNotBreakScaling) {
  int32_t index = -1;
  TGlyphCache* cache = FontCache()->AddNamedCache(u"Fake:", index);
  TPath square;
  AddPathPoint(square, kPathMoveTo, 0, 0);
  AddPathPoint(square, kPathLineTo, 4, 4);
  // Scaling uses the ratio of wanted to cached size. From a wanted size of 10, a cached 0 would
  // give an infinite factor, -3 would mirror the glyph and a NaN would spread to all coordinates,
  // so such glyphs are used with factor 1.
  for (float size : {0.0f, -3.0f, std::nanf("")}) {
    // Each round adds glyph index 1 again, so the glyph of the previous round has to go first.
    cache->Clear();
    TGlyphInfo info;
    info.ID = TGlyphID{u"Fake:", 1, size};
    info.B = 4;
    cache->AddGlyph(info, square, index);
    auto text = TRef<TCachedVectorText>::Adopt(New<TCachedVectorText>(1));
    text->GetLine(0)->AddPointer(u"Fake:", 1, 10, 0);
    TPath path;
    text->GetGlyphPath(0, 0, path);
    ASSERT_EQ(path.Count, 2);
    EXPECT_EQ(path.Elements[1].X, 4);  // taken as cached
    TGlyphMetrics gm;
    text->GetGlyphMetrics(0, 0, gm);
    EXPECT_EQ(gm.B, 4);
  }
}

// --- a show without its fonts ---------------------------------------------------------------------

// The entries of a published show, and the glyph-cache loader the slide objects use with them.
struct ShowEntries {
  std::map<std::u16string, std::vector<uint8_t>> Entries;
  // Counts caches really loaded, not requests, so a key that is already present does not raise it.
  int Loads = 0;

  static void LoadGlyphCache(void* data, const std::u16string& fontKey) {
    auto* show = static_cast<ShowEntries*>(data);
    int32_t index = -1;
    // Adding a cache for a key that is already there would leave two caches with one name.
    if (FontCache()->FindCache(fontKey, index) != nullptr) return;
    auto found = show->Entries.find(kGlyphCacheEntryPrefix + fontKey);
    if (found == show->Entries.end()) return;
    auto stream = test::MemoryOf(found->second);
    // The new cache has no name until the stream supplies it, and that name is what later lookups
    // match.
    FontCache()->AddCache()->LoadFromStream(stream.Get());
    ++show->Loads;
  }
};

TEST_F(GlyphCacheTest, CachedTextRendersFromTheShowWithoutAnyFont) {
  const std::vector<std::u16string> lines = {u"If gЖ", u"", u"gIЖf"};
  ShowEntries show;
  std::vector<uint32_t> before;
  TPoint sizeBefore;
  {
    // Editor: lay out, render, publish the glyph caches and the text stream.
    FontCache()->SetKey(u"{show-1}");
    auto text = TRef<TCachedVectorText>::Adopt(BuildCachedVectorText(FakeFont(30, kFontItalic), lines));
    // Rendered while the fake fonts still exist, this is the reference for the rendering made
    // without them.
    before = PixelsOf(text.Get(), 0.8, sizeBefore);
    for (int32_t i = 0; i < FontCache()->Count(); ++i) {
      auto entry = MakeRef<TMemoryStream>();
      FontCache()->GetCache(i)->SaveToStream(entry.Get());
      // The entry name is the prefix plus the font key, which the loader rebuilds from the key it
      // is offered. The bytes are copied, so they outlive the stream and the cache.
      show.Entries[kGlyphCacheEntryPrefix + FontCache()->GetCache(i)->Name()] = test::Content(entry.Get());
    }
    auto entry = MakeRef<TMemoryStream>();
    text->SaveToStream(entry.Get());
    show.Entries[u"text"] = test::Content(entry.Get());
  }
  ASSERT_EQ(show.Entries.size(), 3u);  // two fonts and the text

  // Player: another show was open, no vectorizer exists at all.
  FontCache()->SetKey(u"{show-2}");
  // With no hook installed, a build from a font would abort, so what is drawn below has to come
  // from the published entries.
  const TCreateVectorizerProc installed = SetCreateVectorizerHook(nullptr);
  // Snapshots taken after publishing. If they are unchanged at the end, no layout and no outline
  // was requested in between.
  const int elements = FakeFontStats::ElementsCreated, paths = FakeFontStats::GlyphPathCalls;
  // Returning to the first key does not bring its glyphs back. Without the detour through
  // "{show-2}" the key would be unchanged, the editor's caches would survive and the loader would
  // have nothing to do.
  FontCache()->SetKey(u"{show-1}");
  EXPECT_EQ(FontCache()->Count(), 0);
  auto stream = test::MemoryOf(show.Entries[u"text"]);
  // Any position other than 0 will do; it shows that the load does not depend on where the stream
  // stands.
  stream->SetPosition(5);
  TCachedVectorText* loaded = nullptr;
  // The callback fills FontCache during the load, before the rendering below needs the glyphs.
  LoadCachedVectorText(loaded, stream.Get(), &ShowEntries::LoadGlyphCache, &show);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(show.Loads, 2);
  EXPECT_EQ(FontCache()->Count(), 2);
  TPoint sizeAfter;
  const std::vector<uint32_t> after = PixelsOf(loaded, 0.8, sizeAfter);
  loaded->Free();
  SetCreateVectorizerHook(installed);

  EXPECT_EQ(sizeAfter, sizeBefore);
  EXPECT_EQ(after, before);
  EXPECT_EQ(FakeFontStats::ElementsCreated, elements);
  EXPECT_EQ(FakeFontStats::GlyphPathCalls, paths);
  // Some ink was drawn: the comparison is not between two empty images.
  int opaque = 0;
  for (uint32_t p : after) opaque += p == kCacheInk;
  EXPECT_GT(opaque, 100);
}

TEST_F(GlyphCacheTest, BuildingWithoutAVectorizerIsAnAssertion) {
  const TCreateVectorizerProc installed = SetCreateVectorizerHook(nullptr);
  {
    test::CaptureReports reports;
    EXPECT_THROW(Free(BuildCachedVectorText(FakeFont(10), {u"I"})), EAbort);
  }
  SetCreateVectorizerHook(installed);
  // The failed build must not leave an empty cache behind.
  EXPECT_EQ(FontCache()->Count(), 0);
}

// Finalising waits for the readers: a reader inside FontCacheLock keeps its cache until it leaves.
TEST(FontCacheLifetime, FinalizeWaitsForReaders) {
  std::atomic<bool> finalized{false};
  // Declared outside the block so that it is joined after the guard is gone. Joining while this
  // thread held the lock would deadlock, as the finalizer waits for that same lock.
  std::thread finalizer;
  {
    // The mutex is recursive, so calls made by this thread inside the block may take it again.
    std::lock_guard<std::recursive_mutex> guard(FontCacheLock());
    TFontCache* cache = FontCache();
    int32_t index = -1;
    cache->AddNamedCache(u"reader's font", index);
    finalizer = std::thread([&] {
      FinalizeFontCache();
      // Set after FinalizeFontCache returns, so true means that the finalizer got through.
      finalized = true;
    });
    // The reader goes on using its cache for a while; the finalizer must not get through meanwhile.
    for (int i = 0; i < 20000 && !finalized; ++i) {
      // Nothing signals that the finalizer is waiting, so many yields give it time to start and
      // reach the lock. The loop ends early if it gets through.
      std::this_thread::yield();
      EXPECT_NE(cache->FindCache(u"reader's font", index), nullptr);
    }
    // Has to be checked while the guard is held, since the finalizer may finish at any moment
    // after the block.
    EXPECT_FALSE(finalized);
  }
  finalizer.join();
  EXPECT_TRUE(finalized);
  int32_t index = -1;
  // FontCache stays usable after finalising, but the reader's entry is gone.
  EXPECT_EQ(FontCache()->FindCache(u"reader's font", index), nullptr);  // a fresh cache
}

}  // namespace
}  // namespace slm
