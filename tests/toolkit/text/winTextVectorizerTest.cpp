/*
 * Checks the text vectorizer against expected values worked out by other routes: tables of cases,
 * fonts opened directly, a small glyf table reader and, when its headers exist at build time,
 * FreeType. The first tests call free functions for key parsing, box fitting and pitch bits and
 * need no setup. The fixture tests install the toolkit text services first, create a vectorizer,
 * and send glyph ids through GetGlyphPath. TTrueTypeReference and FreeTypeOutline both produce
 * points in the vectorizer's own command and axis convention, so outlines can be compared element
 * by element. Tests that swap process-wide hooks put them back before they end, because the other
 * tests share them.
 */
#include "toolkit/text/winTextVectorizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/text/PlatformText.h"
#include "toolkit/text/ToolkitTextServices.h"
#include "imaging/text/kvFontUtils.h"
#include "imaging/raster/kvRasterizerTypes.h"
#include "toolkit/text/winFontUtils.h"
#include "toolkit/text/winTextElement.h"

#if __has_include(<ft2build.h>)
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
// Gates the FreeType helpers and the second comparison in the outline test. Without the headers
// that test still runs against TTrueTypeReference.
#define SLM_TEST_HAS_FREETYPE 1
#endif

namespace slm {
namespace {

// Count is stored apart from the vector and is what readers loop by, so it has to be set together
// with Elements.
TPath MakePath(std::initializer_list<TPathElement> elements) {
  TPath path;
  path.Elements.assign(elements.begin(), elements.end());
  path.Count = static_cast<int32_t>(path.Elements.size());
  return path;
}

// Walks up to Count, not to the vector's size, so elements beyond Count do not show in the result.
std::vector<float> Xs(const TPath& path) {
  std::vector<float> xs;
  for (int32_t i = 0; i < path.Count; ++i) xs.push_back(path.Elements[static_cast<size_t>(i)].X);
  return xs;
}

// The style is a sum of bits: Bold 1, Italic 2, Underline 4, StrikeOut 8. Unknown words add
// nothing but still use up one of the four places: in "Bold,Bogus,Italic,Wide,StrikeOut" the fifth
// word is never reached, which gives 1 + 2 = 3. Words are case-sensitive, so "bold" gives 0.
TEST(WinVectorizerKey, SplitsNameAndStyleWords) {
  struct TCase {
    std::u16string Key;
    std::u16string Name;
    uint8_t Style;
  } cases[] = {
      {u"Arial", u"Arial", 0},                       // no colon: all name, style 0
      {u"Arial:", u"Arial", 0},
      {u"Arial:Bold,Italic", u"Arial", 3},
      {u"Arial: Bold, Italic", u"Arial", 3},         // blanks before the words
      {u"Arial:\tBold,\t Italic", u"Arial", 3},      // tabs too
      {u"Times New Roman:Underline,StrikeOut", u"Times New Roman", 12},
      {u"Arial:Bold,Italic,Underline,StrikeOut", u"Arial", 15},
      {u"Arial:Bold,Bogus,Italic,Wide,StrikeOut", u"Arial", 3},  // only four words count
      {u"Arial:bold", u"Arial", 0},
      {u"A:b:Bold", u"A", 0},                        // split at the first colon
      {u":Italic", u"", 2},
  };
  for (const TCase& c : cases) {
    // Both outputs start with values no case expects, so a parser that leaves one untouched for an
    // empty name or a missing style fails here.
    std::u16string name = u"junk";
    uint8_t style = 99;
    ParseGlyphFontKey(c.Key, name, style);
    EXPECT_EQ(name, c.Name);
    EXPECT_EQ(style, c.Style) << std::string(c.Key.begin(), c.Key.end());
  }
}

// The box runs from A to A + B. An outline that starts left of A is shifted right first, and the
// width is squeezed afterwards if the right edge still passes A + B. For {-2, 0, 6} with A = 1 and
// B = 4, the shift by 3 gives {1, 3, 9}; the width of 8 must become 4, so distances from the left
// edge are halved to {1, 2, 5}.
TEST(WinVectorizerFit, ShiftsAndSqueezesIntoTheGlyphBox) {
  struct TCase {
    const char* What;
    std::vector<float> In;
    int32_t A, B;
    std::vector<float> Out;
  } cases[] = {
      {"inside the box: unchanged", {2, 5, 8}, 1, 8, {2, 5, 8}},
      {"narrower, left of A: only shifted", {-1, 1, 3}, 2, 6, {2, 4, 6}},
      {"wider than B and left of A: shifted, then squeezed to A + B", {-2, 0, 6}, 1, 4, {1, 2, 5}},
      {"starts right of A, ends past A + B: squeezed towards its left edge", {3, 5, 7}, 1, 4, {3, 4, 5}},
      {"box ends before the outline starts: left alone", {6, 8, 10}, 0, 4, {6, 8, 10}},
      {"no width: left alone", {4, 4}, 0, 2, {4, 4}},
  };
  for (const TCase& c : cases) {
    TPath path;
    // Every point gets the same Y of 7, so the check below proves that fitting changes X alone.
    for (float x : c.In) AddPathPoint(path, kPathLineTo, x, 7);
    FitGlyphPathToBox(path, c.A, c.B);
    const std::vector<float> xs = Xs(path);
    ASSERT_EQ(xs.size(), c.Out.size()) << c.What;
    for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(xs[i], c.Out[i], 1e-5) << c.What << " point " << i;
    for (int32_t i = 0; i < path.Count; ++i) EXPECT_EQ(path.Elements[static_cast<size_t>(i)].Y, 7) << c.What;
  }
  // A path without points has no left or right edge to measure; fitting must leave it empty.
  TPath empty;
  FitGlyphPathToBox(empty, 3, 4);
  EXPECT_EQ(empty.Count, 0);
}

// TrueType alone is enough for an outline font. Otherwise Device and Vector must be set together,
// as either one by itself is refused. The fixed pitch bit does not change the answer.
TEST(WinVectorizerOutlineFont, PitchAndFamilyBits) {
  using namespace platform;
  struct TCase {
    uint8_t Bits;
    bool Outline;
  } cases[] = {
      {0, false},
      {kTmpfTrueType, true},
      {kTmpfTrueType | kTmpfVector | kTmpfFixedPitch, true},
      {kTmpfDevice, false},
      {kTmpfVector, false},
      {kTmpfDevice | kTmpfVector, true},
      {kTmpfDevice | kTmpfFixedPitch, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsOutlinePitchAndFamily(c.Bits), c.Outline) << int(c.Bits);
}

class WinVectorizer : public ::testing::Test {
 protected:
  // The services go in before CreateVectorizer because the vectorizer is expected to come from the
  // installed hooks; the first fixture test checks its concrete type.
  void SetUp() override {
    InstallToolkitTextServices();
    mVectorizer = CreateVectorizer();
    ASSERT_NE(mVectorizer, nullptr);
  }
  void TearDown() override { Free(mVectorizer); }

  static TFontParams Params(const std::u16string& name, float size, uint8_t style = 0) {
    TFontParams p;
    p.Name = name;
    p.Size = size;
    p.Style = style;
    return p;
  }

  TVectorizer* mVectorizer = nullptr;
};

// A second install must keep the existing font utilities object, since callers may already hold
// the pointer from FontUtils.
TEST_F(WinVectorizer, InstallerFillsTheHooksOnce) {
  EXPECT_NE(dynamic_cast<TWinVectorizer*>(mVectorizer), nullptr);
  TFontUtils* utils = FontUtils();
  ASSERT_NE(dynamic_cast<TWinFontUtils*>(utils), nullptr);
  InstallToolkitTextServices();
  EXPECT_EQ(FontUtils(), utils);
  // The setter returns the hook it replaces, so swapping in null is the way to read the current
  // one. It is put back at the end, as the hook outlives this test.
  const TCreateFontThreadProc previous = SetCreateFontThreadHook(nullptr);
  EXPECT_EQ(previous, &CreateWinFontThread);
  SetCreateFontThreadHook(previous);
}

// These inputs are not errors: GetGlyphPath returns true and leaves an empty path. The index
// 0x10041 has the low 16 bits 0x41, so cutting it to 16 bits would quietly select glyph 65 instead
// of nothing.
TEST_F(WinVectorizer, SpaceBadGlyphsAndBadSizesGiveEmptyPaths) {
  TFontHandle font = CreateGdiFont(Params(u"Liberation Sans", 12));
  ASSERT_TRUE(font);
  struct TCase {
    const char* What;
    uint32_t Glyph;
    float Size;
  } cases[] = {
      {"space", font->GlyphIndex(U' '), 12},
      {"beyond the face", 60000, 12},
      {"beyond 16 bits", 0x10041, 12},
      {"size 0", font->GlyphIndex(U'A'), 0},
      {"negative size", font->GlyphIndex(U'A'), -5},
      {"size NaN", font->GlyphIndex(U'A'), std::numeric_limits<float>::quiet_NaN()},
  };
  for (const TCase& c : cases) {
    TGlyphInfo info;
    info.ID.FontKey = u"Liberation Sans:";
    info.ID.GlyphIndex = c.Glyph;
    info.ID.Size = c.Size;
    // The path starts with two points, so a Count of 0 shows that the call cleared old content and
    // did not merely skip writing.
    TPath path = MakePath({{1, 2, 0}, {3, 4, 1}});
    EXPECT_TRUE(mVectorizer->GetGlyphPath(info, path)) << c.What;
    EXPECT_EQ(path.Count, 0) << c.What;
  }
}

TEST_F(WinVectorizer, StyleWordsOfTheKeyReachTheFont) {
  // Bold and italic here are simulated or real faces: either way the outline must be the one of the
  // styled font, not the plain one.
  const float points = 24;
  // Points to pixels at 96 dpi: 24 * 96 / 72 = 32. The reference font must be opened at the same
  // rounded pixel size or its coordinates would not match.
  const double px = std::nearbyint(points * 96.0 / 72.0);
  struct TCase {
    std::u16string Key;
    uint8_t Style;
  } cases[] = {{u"Liberation Sans:", 0}, {u"Liberation Sans: Bold", 1}, {u"Liberation Sans:Bold,\tItalic", 3}};
  std::vector<std::vector<platform::TPlatformPathPoint>> seen;
  for (const TCase& c : cases) {
    auto font = platform::TPlatformFont::Open({u"Liberation Sans", px, c.Style});
    ASSERT_TRUE(font);
    // The index is looked up in the styled font itself, because a real bold or italic face may
    // number its glyphs differently from the plain one.
    const uint16_t g = font->GlyphIndex(U'R');
    std::vector<platform::TPlatformPathPoint> expected;
    ASSERT_TRUE(font->GlyphOutline(g, expected));
    TGlyphInfo info;
    info.ID = TGlyphID{c.Key, g, points};
    TPath path;
    ASSERT_TRUE(mVectorizer->GetGlyphPath(info, path));
    ASSERT_EQ(path.Count, static_cast<int32_t>(expected.size()));
    // Y and the command are compared here, but not X. The info holds just an id, without the
    // placement a laid-out element fills in; X is compared in the test that takes its infos from
    // CreateTextElement.
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_FLOAT_EQ(path.Elements[i].Y, expected[i].Y);
      EXPECT_EQ(path.Elements[i].Command, expected[i].Command);
    }
    seen.push_back(expected);
  }
  // The sizes are compared first because std::equal reads as many points from b as a has.
  auto same = [](const auto& a, const auto& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](auto& p, auto& q) { return p.X == q.X && p.Y == q.Y; });
  };
  // Guards the loop above: if the platform gave one outline for every style, the comparisons there
  // would pass without proving that the style words matter.
  EXPECT_FALSE(same(seen[0], seen[1]));
  EXPECT_FALSE(same(seen[1], seen[2]));
}

// --- outlines against the font data --------------------------------------------------------------

// A reference decomposition read straight from the font's glyf table: on- and off-curve points,
// implied on-curve midpoints, contours closed by a segment back to their start, scaled as the
// TrueType loader does for an unhinted load (16.16 scale, 26.6 results).
class TTrueTypeReference {
 public:
  // Reads the whole file and walks the table directory, which follows a 12-byte header in records
  // of 16 bytes. A record has its tag at the start and the table's file offset 8 bytes in: record
  // 2 starts at 44 and its offset is at 52. A file that is too short or lacks a table leaves zeros
  // behind, which Valid reports.
  explicit TTrueTypeReference(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    mData.assign(std::istreambuf_iterator<char>(in), {});
    if (mData.size() < 12) return;
    const uint32_t tables = U16(4);
    for (uint32_t i = 0; i < tables; ++i) {
      const size_t e = 12 + 16 * i;
      const std::string tag(reinterpret_cast<const char*>(&mData[e]), 4);
      const uint32_t offset = U32(e + 8);
      if (tag == "head") mHead = offset;
      if (tag == "loca") mLoca = offset;
      if (tag == "glyf") mGlyf = offset;
    }
    // Within head, the units per em are at byte 18 and the format of the loca entries at byte 50,
    // where nonzero means 32-bit entries.
    if (mHead) {
      mUnitsPerEm = U16(mHead + 18);
      mLongLoca = static_cast<int16_t>(U16(mHead + 50)) != 0;
    }
  }
  // Zero can stand for "not found" because the file header occupies offset 0. Call this before
  // Outline, which reads through these offsets unchecked.
  bool Valid() const { return mHead && mLoca && mGlyf && mUnitsPerEm; }

  // False for a composite glyph (not decomposed here).
  bool Outline(uint16_t glyph, int ppem, std::vector<platform::TPlatformPathPoint>& path) const {
    path.clear();
    // A glyph's data ends where the next entry begins. Short entries are 16 bits wide and hold
    // half the offset: glyph 3 is read at mLoca + 6, and a stored 100 means byte 200. Equal start
    // and end mean a glyph without ink, such as the space, which counts as success with an empty
    // path.
    const uint32_t start = mLongLoca ? U32(mLoca + 4u * glyph) : 2u * U16(mLoca + 2u * glyph);
    const uint32_t end = mLongLoca ? U32(mLoca + 4u * glyph + 4) : 2u * U16(mLoca + 2u * glyph + 2);
    if (start == end) return true;
    size_t p = mGlyf + start;
    const int16_t contours = static_cast<int16_t>(U16(p));
    if (contours < 0) return false;
    // Skips the contour count and the four 16-bit bounding box values. Then come the last point
    // index of each contour, so the final one plus 1 is the number of points.
    p += 10;
    std::vector<int> ends;
    for (int i = 0; i < contours; ++i, p += 2) ends.push_back(U16(p));
    const int n = ends.empty() ? 0 : ends.back() + 1;
    // Steps over the length word and the hinting instructions it counts; the reference is unhinted
    // and does not need them.
    p += 2 + U16(p);
    std::vector<uint8_t> flags;
    while (static_cast<int>(flags.size()) < n) {
      const uint8_t f = mData[p++];
      flags.push_back(f);
      // Bit 8 says the next byte is a repeat count for this flag: a count of 3 gives four points
      // in all. Flags must be fully expanded before the coordinates can be read.
      if (f & 8)
        for (int r = mData[p++]; r > 0; --r) flags.push_back(f);
    }
    std::vector<int32_t> xs(n), ys(n);
    int32_t v = 0;
    // Coordinates are stored as differences from the previous point, running on across contours.
    // With bit 2 set the difference is one byte and bit 16 gives its sign; without it, bit 16
    // means no change and a clear bit 16 means a signed 16-bit difference.
    for (int i = 0; i < n; ++i) {
      if (flags[i] & 2) v += (flags[i] & 16) ? mData[p] : -mData[p], p += 1;
      else if (!(flags[i] & 16)) v += static_cast<int16_t>(U16(p)), p += 2;
      xs[i] = v;
    }
    // The y differences follow directly after the x ones, so p carries on while the sum starts
    // over. The scheme is the same with bits 4 and 32.
    v = 0;
    for (int i = 0; i < n; ++i) {
      if (flags[i] & 4) v += (flags[i] & 32) ? mData[p] : -mData[p], p += 1;
      else if (!(flags[i] & 32)) v += static_cast<int16_t>(U16(p)), p += 2;
      ys[i] = v;
    }
    // Font units to 1/64 pixel as a 16.16 factor. At 16 pixels and 2048 units per em it is 1024 /
    // 2048 = 0.5, or 32768, so 1434 units become 717, about 11.2 pixels.
    const int64_t scale = DivFix(int64_t(ppem) * 64, mUnitsPerEm);
    // Y is negated because fonts count upwards and the paths count downwards. Commands are 0 for a
    // move, 1 for a line and 2 for a quadratic curve, whose control and end points are separate
    // elements.
    auto point = [&](int64_t x26, int64_t y26, int32_t cmd) {
      path.push_back({static_cast<float>(x26 / 64.0), static_cast<float>(-y26 / 64.0), cmd});
    };
    int first = 0;
    for (int c = 0; c < contours; ++c) {
      const int last = ends[c];
      std::vector<int64_t> px, py;
      std::vector<bool> on;
      for (int i = first; i <= last; ++i) {
        // Points are scaled and rounded before any midpoint is taken. Averaging in font units
        // first could round differently and miss the exact coordinates expected.
        px.push_back(MulFix(xs[i], scale));
        py.push_back(MulFix(ys[i], scale));
        on.push_back(flags[i] & 1);
      }
      first = last + 1;
      const size_t m = px.size();
      if (m == 0) continue;
      // Start: the first point when on the curve, else the last when it is, else their midpoint.
      int64_t sx = px[0], sy = py[0];
      // Bounds keep the start point from being drawn twice: the loop skips point 0 when it is the
      // start, and stops before the last point when that one serves. With a midpoint start all
      // points are still to be visited.
      size_t i = 1;
      size_t limit = m;
      if (!on[0]) {
        if (on[m - 1]) {
          sx = px[m - 1], sy = py[m - 1];
          limit = m - 1;
        } else {
          sx = (px[0] + px[m - 1]) / 2, sy = (py[0] + py[m - 1]) / 2;
        }
        i = 0;
      }
      point(sx, sy, 0);
      // While pending is set, (cx, cy) is a control point whose curve has no end yet. An on-curve
      // point ends it; another off-curve point ends it at the midpoint of the two and becomes the
      // next control point.
      bool pending = false;
      int64_t cx = 0, cy = 0;
      for (; i < limit; ++i) {
        if (on[i]) {
          if (pending) {
            point(cx, cy, 2);
            point(px[i], py[i], 2);
            pending = false;
          } else {
            point(px[i], py[i], 1);
          }
        } else {
          if (pending) {
            point(cx, cy, 2);
            point((cx + px[i]) / 2, (cy + py[i]) / 2, 2);
          }
          cx = px[i], cy = py[i], pending = true;
        }
      }
      // Closes the contour explicitly, with the waiting curve or with a line, even if the last
      // point already lies on the start.
      if (pending) {
        point(cx, cy, 2);
        point(sx, sy, 2);
      } else {
        point(sx, sy, 1);
      }
    }
    return true;
  }

 private:
  // TrueType stores numbers with the high byte first, so they are assembled by hand independently
  // of the machine's byte order.
  uint32_t U16(size_t o) const { return (uint32_t(mData[o]) << 8) | mData[o + 1]; }
  uint32_t U32(size_t o) const { return (U16(o) << 16) | U16(o + 2); }
  static int64_t DivFix(int64_t a, int64_t b) { return ((a << 16) + b / 2) / b; }
  // Rounds the magnitude and then restores the sign, so halves go away from zero: -3 times 0.5
  // gives -2. Shifting a negative product directly would round the two signs differently.
  static int64_t MulFix(int64_t a, int64_t b) {
    const int64_t r = (std::llabs(a) * std::llabs(b) + 0x8000) >> 16;
    return (a < 0) != (b < 0) ? -r : r;
  }

  std::vector<uint8_t> mData;
  size_t mHead = 0, mLoca = 0, mGlyf = 0;
  uint32_t mUnitsPerEm = 0;
  bool mLongLoca = false;
};

#ifdef SLM_TEST_HAS_FREETYPE
struct TFtSink {
  std::vector<platform::TPlatformPathPoint> Path;
  void Add(const FT_Vector* v, int32_t cmd) {
    Path.push_back({static_cast<float>(v->x / 64.0), static_cast<float>(-v->y / 64.0), cmd});
  }
};

// Gives an empty path when the glyph does not load, which the caller then sees as a size mismatch
// for an inked glyph. Hinting is off to match the reference. The zeroed funcs also leave
// FreeType's shift and delta at 0, so coordinates arrive unchanged.
std::vector<platform::TPlatformPathPoint> FreeTypeOutline(FT_Face face, uint16_t glyph) {
  TFtSink sink;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return sink.Path;
  FT_Outline_Funcs funcs{};
  // The callbacks capture nothing, as they must convert to C function pointers; the sink travels
  // through the user pointer. Returning 0 lets the decomposition go on, and any other value would
  // abort it.
  funcs.move_to = [](const FT_Vector* to, void* u) { static_cast<TFtSink*>(u)->Add(to, 0); return 0; };
  funcs.line_to = [](const FT_Vector* to, void* u) { static_cast<TFtSink*>(u)->Add(to, 1); return 0; };
  funcs.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    static_cast<TFtSink*>(u)->Add(c, 2);
    static_cast<TFtSink*>(u)->Add(to, 2);
    return 0;
  };
  funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    static_cast<TFtSink*>(u)->Add(c1, 3);
    static_cast<TFtSink*>(u)->Add(c2, 3);
    static_cast<TFtSink*>(u)->Add(to, 3);
    return 0;
  };
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &sink);
  return sink.Path;
}
#endif

TEST_F(WinVectorizer, LiberationSansOutlinesAgreeWithTheFontData) {
  // If another family answers for the name, its file would not describe the glyphs being compared,
  // so the test stops here.
  const platform::TPlatformFontMatch match = platform::PlatformMatchFont(u"Liberation Sans", 0);
  ASSERT_EQ(match.Family, u"Liberation Sans") << "fonts-liberation2 is not installed";
  TTrueTypeReference reference(match.File);
  ASSERT_TRUE(reference.Valid()) << match.File;

  const std::u16string text = u"Hamburgefonstiv QRS&@%0123456789";
  for (float points : {12.0f, 36.0f}) {
    const int ppem = static_cast<int>(std::nearbyint(points * 96.0 / 72.0));
    TTextElementEx* element = mVectorizer->CreateTextElement(
        Params(u"Liberation Sans", points), text.data(), static_cast<int32_t>(text.size()), 0);
    // The comparisons expect one glyph per character, 32 for this text, so no ligature or dropped
    // character may slip in.
    ASSERT_EQ(element->GetGlyphCount(), static_cast<int32_t>(text.size()));
#ifdef SLM_TEST_HAS_FREETYPE
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, match.File.c_str(), match.FaceIndex, &face), 0);
    // A width of 0 means the same as the height. The sizes are 16 and 48 pixels for 12 and 36
    // points.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(ppem));
#endif
    int compared = 0;
    for (int32_t g = 0; g < element->GetGlyphCount(); ++g) {
      TGlyphInfo info;
      element->GetGlyphInfo(g, info);
      EXPECT_EQ(info.ID.FontKey, u"Liberation Sans:");
      EXPECT_FLOAT_EQ(info.ID.Size, points);
      TPath path;
      ASSERT_TRUE(mVectorizer->GetGlyphPath(info, path));
      std::vector<platform::TPlatformPathPoint> expected;
      // A composite glyph has no reference, so it is skipped entirely, including the FreeType
      // comparison below.
      if (!reference.Outline(static_cast<uint16_t>(info.ID.GlyphIndex), ppem, expected)) continue;
      ASSERT_EQ(path.Count, static_cast<int32_t>(expected.size())) << "glyph " << info.ID.GlyphIndex << " at " << ppem;
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(path.Elements[i].Command, expected[i].Command) << "glyph " << info.ID.GlyphIndex << " point " << i;
        EXPECT_FLOAT_EQ(path.Elements[i].X, expected[i].X) << "glyph " << info.ID.GlyphIndex << " point " << i;
        EXPECT_FLOAT_EQ(path.Elements[i].Y, expected[i].Y) << "glyph " << info.ID.GlyphIndex << " point " << i;
      }
#ifdef SLM_TEST_HAS_FREETYPE
      const auto ft = FreeTypeOutline(face, static_cast<uint16_t>(info.ID.GlyphIndex));
      ASSERT_EQ(path.Count, static_cast<int32_t>(ft.size()));
      for (size_t i = 0; i < ft.size(); ++i) {
        EXPECT_EQ(path.Elements[i].Command, ft[i].Command);
        EXPECT_FLOAT_EQ(path.Elements[i].X, ft[i].X);
        EXPECT_FLOAT_EQ(path.Elements[i].Y, ft[i].Y);
      }
#endif
      if (!expected.empty()) ++compared;
    }
#ifdef SLM_TEST_HAS_FREETYPE
    // The face goes before its library, since closing the library destroys the faces that still
    // belong to it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
#endif
    // The space matches with an empty path and is not counted, so at most 31 of the 32 characters
    // count. The limit leaves room for six composite glyphs but catches a reference that skips
    // nearly everything.
    EXPECT_GE(compared, 25) << "too few simple glyphs compared at " << ppem;
    element->Free();
  }
}

// The expected values come from a font opened with the same parameters. The signs show the
// direction of the positions: measured upwards from the baseline, so an underline is at or below 0
// and a strikeout above it.
TEST_F(WinVectorizer, LineMetricsComeFromTheOutlineMetrics) {
  for (float points : {9.0f, 30.0f}) {
    const TFontParams params = Params(u"Liberation Sans", points);
    TFontLineMetrics m;
    mVectorizer->GetFontMetrics(params, m);
    TFontHandle font = CreateGdiFont(params);
    platform::TPlatformOutlineMetrics om;
    ASSERT_TRUE(font->OutlineMetrics(om));
    EXPECT_EQ(m.Ascent, font->TextMetrics().Ascent);
    EXPECT_EQ(m.Descent, font->TextMetrics().Descent);
    EXPECT_EQ(m.UnderlinePosition, om.UnderscorePosition);
    EXPECT_EQ(m.UnderlineSize, om.UnderscoreSize);
    EXPECT_EQ(m.StrikeOutPosition, om.StrikeoutPosition);
    EXPECT_EQ(m.StrikeOutSize, om.StrikeoutSize);
    EXPECT_LE(m.UnderlinePosition, 0);
    EXPECT_GT(m.StrikeOutPosition, 0);
    EXPECT_TRUE(mVectorizer->IsScalable(params));
  }
}

TEST_F(WinVectorizer, OnlyOutlineFontsPassTheRunFilter) {
  struct TCase {
    std::u16string Font;
    uint8_t Substituted;
    uint8_t Accept;
  } cases[] = {
      {u"Liberation Sans", 1, 1},
      {u"DejaVu Sans", 1, 1},
      {u"Liberation Sans", 0, 1},  // an uncovered run is never refused
  };
  for (const TCase& c : cases) {
    uint8_t accept = 1;
    OutlineFontRunFilter(u"abc", 1, accept, c.Substituted, Params(c.Font, 10), 3);
    EXPECT_EQ(accept, c.Accept);
  }
  // Mixed scripts still lay out completely: the fallbacks found here are outline fonts, and every
  // inked glyph has an outline.
  const std::u16string text = u"Ab \u05E9\u05DC\u05D5\u05DD \u0416\u0436 \u03A9";
  TTextElementEx* element =
      mVectorizer->CreateTextElement(Params(u"Liberation Sans", 20), text.data(), static_cast<int32_t>(text.size()), 0);
  ASSERT_GT(element->GetGlyphCount(), 0);
  for (int32_t g = 0; g < element->GetGlyphCount(); ++g) {
    TGlyphInfo info;
    element->GetGlyphInfo(g, info);
    TPath path;
    mVectorizer->GetGlyphPath(info, path);
    if (info.B > 0) {
      EXPECT_GT(path.Count, 0) << "glyph " << g;
    }
    // The key names the font the glyph was really taken from, which for the Hebrew, Cyrillic or
    // Greek letters may be a fallback and not the requested one. That name is what has to pass the
    // outline check.
    std::u16string name;
    uint8_t style = 0;
    ParseGlyphFontKey(info.ID.FontKey, name, style);
    EXPECT_TRUE(TWinVectorizer::IsOutlineFont(Params(name, 20))) << std::string(name.begin(), name.end());
  }
  element->Free();
}

// The setter returns the previous probe, and null stands for the default answer of true. The order
// matters: the last call removes the test's probe, so tests that run later see the default again.
TEST(WinVectorizerDirect3D, ProbeAnswersTheCheck) {
  EXPECT_TRUE(IsDirect3DHardwareAvailable());  // no rendering layer installed: assumed present
  const TDirect3DProbe none = [] { return false; };
  EXPECT_EQ(SetDirect3DProbe(none), nullptr);
  EXPECT_FALSE(IsDirect3DHardwareAvailable());
  EXPECT_EQ(SetDirect3DProbe(nullptr), none);
  EXPECT_TRUE(IsDirect3DHardwareAvailable());
}

}  // namespace
}  // namespace slm
