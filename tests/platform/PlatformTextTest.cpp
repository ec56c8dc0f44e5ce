/*
 * Checks the platform text layer against outside references: known numbers for installed fonts,
 * values read from the font files, FreeType's own outlines and the Unicode bidi test data. Most
 * tests get a face through Open, then ask it for metrics, outlines, widths, placement or rendered
 * coverage and compare the answers with the reference or with one another. ReadSfnt and
 * FreeTypeOutline reopen the file that the face's Match names, so both sides measure the same
 * font. The expected numbers rely on the Liberation and DejaVu families being installed.
 */
#include "platform/text/PlatformText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace slm::platform;

namespace {

// ADD_FAILURE records the failure but does not end the test, so a null pointer still reaches the
// caller. ASSERT_TRUE on the result is what stops a test before it uses the face.
std::shared_ptr<TPlatformFont> Open(const char16_t* family, double px, uint8_t style = 0) {
  auto f = TPlatformFont::Open({family, px, style});
  if (!f) ADD_FAILURE() << "no font";
  return f;
}

// Design-unit values read straight from the font file's tables.
struct TSfntValues {
  int UnitsPerEm = 0, WinAscent = 0, WinDescent = 0, StrikeoutSize = 0, StrikeoutPos = 0;
  int UnderlinePos = 0, UnderlineThickness = 0;
};

// Loads the whole file and finds tables through the directory at its start, so it expects a single
// font, not a collection. Reads go through at(), which throws past the end, so an unreadable file
// raises an exception at the first read instead of giving zeros.
TSfntValues ReadSfnt(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Font files are big-endian whatever the machine: the bytes 08 00 give 2048.
  auto u16 = [&](size_t o) { return static_cast<int>(b.at(o) << 8 | b.at(o + 1)); };
  // The cast through int16_t restores the sign: FF 2B reads as 65323 and becomes -213.
  auto s16 = [&](size_t o) { return static_cast<int>(static_cast<int16_t>(u16(o))); };
  auto u32 = [&](size_t o) { return static_cast<size_t>(u16(o)) << 16 | static_cast<size_t>(u16(o + 2)); };
  // The directory has a 12-byte header with the table count at offset 4, then 16-byte records with
  // the tag first and the table's file offset at byte 8. A missing tag records a failure and
  // returns 0.
  auto table = [&](const char* tag) -> size_t {
    for (int i = 0, n = u16(4); i < n; ++i)
      if (std::memcmp(&b.at(12 + 16 * i), tag, 4) == 0) return u32(12 + 16 * i + 8);
    ADD_FAILURE() << "no table " << tag;
    return 0;
  };
  TSfntValues v;
  const size_t head = table("head"), os2 = table("OS/2"), post = table("post");
  v.UnitsPerEm = u16(head + 18);
  v.WinAscent = u16(os2 + 74);
  v.WinDescent = u16(os2 + 76);
  v.StrikeoutSize = s16(os2 + 26);
  v.StrikeoutPos = s16(os2 + 28);
  v.UnderlinePos = s16(post + 8);
  v.UnderlineThickness = s16(post + 10);
  return v;
}

// Cmd is 0 for a move, 1 for a line, 2 for a quadratic point and 3 for a cubic one. The outline
// test compares it directly with the platform's Command, so the two numberings must agree.
struct TFtPoint {
  double X, Y;
  int Cmd;
};

// FreeType's own decomposition of an unhinted glyph, y flipped.
std::vector<TFtPoint> FreeTypeOutline(const std::string& file, double px, uint16_t glyph) {
  // A library instance of its own keeps this reference apart from any face the platform layer
  // holds.
  FT_Library lib;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  FT_Face face;
  EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
  // The size is in 1/64 points, and at 72 dpi a point is one pixel: 12.5 px becomes 800. A width
  // of 0 means the same as the height.
  FT_Set_Char_Size(face, 0, std::lround(px * 64), 72, 72);
  // Hinting would move points to the pixel grid, and an embedded bitmap would leave no outline to
  // decompose.
  EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
  std::vector<TFtPoint> pts;
  // Zeroing also clears the shift and delta fields, so the callbacks get plain 26.6 coordinates.
  FT_Outline_Funcs f{};
  // Turns 26.6 units into pixels and flips y, which grows upwards in FreeType: (96, 640) becomes
  // (1.5, -10).
  auto add = [](void* u, const FT_Vector* v, int c) {
    static_cast<std::vector<TFtPoint>*>(u)->push_back({v->x / 64.0, -v->y / 64.0, c});
  };
  // The callbacks must convert to C function pointers and so cannot capture add; they reach it
  // through this static pointer. It points at a local of the current call, which is enough because
  // the decomposition ends before the return. Concurrent calls would share the pointer.
  static decltype(add)* addp = nullptr;
  addp = &add;
  // Returning 0 tells FreeType to go on; another value would abort the decomposition.
  f.move_to = [](const FT_Vector* to, void* u) { (*addp)(u, to, 0); return 0; };
  f.line_to = [](const FT_Vector* to, void* u) { (*addp)(u, to, 1); return 0; };
  // One quadratic segment becomes two entries, control point then end point, both with command 2.
  f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    (*addp)(u, c, 2);
    (*addp)(u, to, 2);
    return 0;
  };
  f.cubic_to = [](const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
    (*addp)(u, a, 3);
    (*addp)(u, b, 3);
    (*addp)(u, to, 3);
    return 0;
  };
  EXPECT_EQ(FT_Outline_Decompose(&face->glyph->outline, &f, &pts), 0);
  // The face belongs to the library, so it is released first. The points were copied out and
  // outlive both.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return pts;
}

}  // namespace

// A match counts as a substitute when another family answers, not when only the letter case
// differs: "liberation sans" is no substitute, while "Arial" is one although the same family
// answers. The style bits here are 1 for bold and 2 for italic.
TEST(PlatformTextMatch, FamiliesSubstitutesAndStyles) {
  struct TCase {
    const char16_t* Asked;
    uint8_t Style;
    const char16_t* Family;  // nullptr: anything
    bool Substitute, Bold, Italic;
  } cases[] = {
      {u"Liberation Sans", 0, u"Liberation Sans", false, false, false},
      {u"liberation sans", 3, u"Liberation Sans", false, true, true},
      {u"Arial", 0, u"Liberation Sans", true, false, false},
      {u"Times New Roman", 1, u"Liberation Serif", true, true, false},
      {u"Courier New", 2, u"Liberation Mono", true, false, true},
      {u"No Such Font Qzx", 0, nullptr, true, false, false},
      {u"", 0, nullptr, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Asked, c.Asked + std::char_traits<char16_t>::length(c.Asked)));
    TPlatformFontMatch m = PlatformMatchFont(c.Asked, c.Style);
    // A request always ends in some font file here, even for an unknown or empty family name.
    EXPECT_FALSE(m.File.empty());
    if (c.Family) {
      EXPECT_TRUE(m.Family == c.Family);
    }
    EXPECT_EQ(m.Substitute, c.Substitute);
    EXPECT_EQ(m.Bold, c.Bold);
    EXPECT_EQ(m.Italic, c.Italic);
  }
  EXPECT_TRUE(PlatformMatchFont(u"Liberation Mono", 0).FixedPitch);
  EXPECT_FALSE(PlatformMatchFont(u"Liberation Sans", 0).FixedPitch);
  TPlatformGuiFont gui = PlatformSystemGuiFont();
  EXPECT_FALSE(gui.Name.empty());
  // The system GUI font must name a family that is really installed, not one that itself needs
  // replacing.
  EXPECT_FALSE(PlatformMatchFont(gui.Name, 0).Substitute);
}

TEST(PlatformTextMatch, FamilyList) {
  std::vector<TPlatformFamilyInfo> list = PlatformFontFamilies();
  // Gives end() for a missing name, which is why an ASSERT_NE comes before the iterator is used.
  auto find = [&](const char16_t* n) {
    return std::find_if(list.begin(), list.end(), [&](const TPlatformFamilyInfo& f) { return f.Name == n; });
  };
  ASSERT_NE(find(u"Liberation Sans"), list.end());
  EXPECT_TRUE(find(u"Liberation Sans")->TrueType);
  EXPECT_FALSE(find(u"Liberation Sans")->FixedPitch);
  ASSERT_NE(find(u"Liberation Mono"), list.end());
  EXPECT_TRUE(find(u"Liberation Mono")->FixedPitch);
  // Folds ASCII letters only; other characters are compared by their code unit as they stand.
  auto fold = [](std::u16string s) {
    for (auto& ch : s)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char16_t>(ch + 32);
    return s;
  };
  for (size_t i = 0; i < list.size(); ++i) {
    ASSERT_FALSE(list[i].Name.empty());
    // On Windows a leading @ marks the vertical-writing variant of a family; such names must not
    // be listed.
    EXPECT_NE(list[i].Name[0], u'@');
    if (i > 0) {
      EXPECT_LT(fold(list[i - 1].Name), fold(list[i].Name));  // sorted, no duplicates
    }
  }
}

TEST(PlatformTextMetrics, LiberationSansAgainstItsTables) {
  for (double px : {16.0, 13.0, 40.0}) {
    SCOPED_TRACE(px);
    auto f = Open(u"Liberation Sans", px);
    ASSERT_TRUE(f);
    const TSfntValues v = ReadSfnt(f->Match().File);
    ASSERT_EQ(v.UnitsPerEm, 2048);
    // Design units become whole pixels by rounding to nearest. At 16 px an ascent of 1854 units is
    // 14.48 and gives 14, a descent of 434 is 3.39 and gives 3, so the height is 17.
    auto scaled = [&](int units) { return static_cast<int>(std::lround(units * px / v.UnitsPerEm)); };
    const TPlatformTextMetrics& tm = f->TextMetrics();
    EXPECT_EQ(tm.Ascent, scaled(v.WinAscent));
    EXPECT_EQ(tm.Descent, scaled(v.WinDescent));
    EXPECT_EQ(tm.Height, tm.Ascent + tm.Descent);
    // What the cell height has beyond the em size: 17 - 16 = 1 at 16 px. The sizes in this loop
    // are whole, so the cast loses nothing.
    EXPECT_EQ(tm.InternalLeading, tm.Height - static_cast<int>(px));
    // As in the Windows TMPF flags, the fixed-pitch bit is set for a proportional font and clear
    // for a monospaced one, the reverse of its name. The Liberation Mono check further down covers
    // the other side.
    EXPECT_EQ(tm.PitchAndFamily, kTmpfTrueType | kTmpfVector | kTmpfFixedPitch);
    EXPECT_EQ(tm.Weight, 400);
    TPlatformOutlineMetrics otm;
    ASSERT_TRUE(f->OutlineMetrics(otm));
    EXPECT_EQ(otm.EmSquare, 2048);
    EXPECT_EQ(otm.UnderscorePosition, scaled(v.UnderlinePos));
    EXPECT_LE(otm.UnderscorePosition, 0);
    // A line that would round to zero thickness is still reported as one pixel, so it stays
    // visible at small sizes.
    EXPECT_EQ(otm.UnderscoreSize, std::max(1, scaled(v.UnderlineThickness)));
    EXPECT_EQ(otm.StrikeoutPosition, scaled(v.StrikeoutPos));
    EXPECT_GT(otm.StrikeoutPosition, 0);
    EXPECT_EQ(otm.StrikeoutSize, std::max(1, scaled(v.StrikeoutSize)));
  }
  // Arial's metrics, which the metric-compatible face shares: 1854 / 434 units of 2048.
  auto f = Open(u"Arial", 2048);
  // At 2048 px one design unit is one pixel, so nothing is rounded and the advance of "A" is exact
  // as well.
  EXPECT_EQ(f->TextMetrics().Ascent, 1854);
  EXPECT_EQ(f->TextMetrics().Descent, 434);
  EXPECT_EQ(f->GlyphAdvance(f->GlyphIndex('A')), 1366);
  EXPECT_EQ(Open(u"Liberation Mono", 16)->TextMetrics().PitchAndFamily & kTmpfFixedPitch, 0);
  auto bold = Open(u"Liberation Sans", 16, kPlatformStyleBold | kPlatformStyleUnderline);
  EXPECT_EQ(bold->TextMetrics().Weight, 700);
  EXPECT_EQ(bold->TextMetrics().Underlined, 1);
  // Bad sizes are clamped, not refused.
  auto tiny = TPlatformFont::Open({u"Liberation Sans", std::nan(""), 0});
  ASSERT_TRUE(tiny);
  // NaN compares false with any bound, so a simple range test could let it pass; it has to come
  // out as the size 1.
  EXPECT_EQ(tiny->Request().PixelSize, 1.0);
}

TEST(PlatformTextOutline, AgreesWithFreeTypeAndScales) {
  // One whole and one fractional size, so that a size cut down to an integer would show.
  const double sizeA = 37, sizeB = 12.5;
  auto a = Open(u"Liberation Sans", sizeA);
  auto b = Open(u"Liberation Sans", sizeB);
  ASSERT_TRUE(a && b);
  // The string object leaves out the literal's terminating null, which a loop over the bare array
  // would visit.
  for (char16_t ch : std::u16string(u"Ag&@Q%\u05D0")) {
    SCOPED_TRACE(static_cast<int>(ch));
    const uint16_t gi = a->GlyphIndex(ch);
    // Index 0 is the missing-glyph box; comparing that would prove nothing about the character.
    ASSERT_NE(gi, 0);
    std::vector<TPlatformPathPoint> pa, pb;
    ASSERT_TRUE(a->GlyphOutline(gi, pa));
    ASSERT_TRUE(b->GlyphOutline(gi, pb));
    const std::vector<TFtPoint> ref = FreeTypeOutline(a->Match().File, sizeA, gi);
    ASSERT_EQ(pa.size(), ref.size());
    ASSERT_EQ(pb.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) {
      EXPECT_EQ(pa[i].Command, ref[i].Cmd);
      EXPECT_FLOAT_EQ(pa[i].X, static_cast<float>(ref[i].X));
      EXPECT_FLOAT_EQ(pa[i].Y, static_cast<float>(ref[i].Y));
      EXPECT_EQ(pb[i].Command, pa[i].Command);
      EXPECT_NEAR(pb[i].X, pa[i].X * sizeB / sizeA, 2.0 / 64);  // 26.6 rounding at each size
      EXPECT_NEAR(pb[i].Y, pa[i].Y * sizeB / sizeA, 2.0 / 64);
    }
    // Quadratic segments come as (control, end) pairs; every contour starts with a move.
    ASSERT_EQ(pa.front().Command, kPlatformPathMove);
    // Control and end points carry the same command, so only stepping by two keeps the pairs
    // aligned. The bound is asserted before the second point of a pair is read.
    for (size_t i = 0; i < pa.size();) {
      if (pa[i].Command == kPlatformPathQuadratic) {
        ASSERT_LT(i + 1, pa.size());
        EXPECT_EQ(pa[i + 1].Command, kPlatformPathQuadratic);
        i += 2;
      } else {
        ++i;
      }
    }
  }
  // "A" sits on the baseline and rises above it (y down).
  std::vector<TPlatformPathPoint> p;
  ASSERT_TRUE(a->GlyphOutline(a->GlyphIndex('A'), p));
  // The start values lie outside the result on purpose: at 37 px "A" reaches nowhere near 100 px
  // above the baseline, so maxY must come from a real point.
  float minY = 0, maxY = -100;
  for (auto& pt : p) minY = std::min(minY, pt.Y), maxY = std::max(maxY, pt.Y);
  EXPECT_NEAR(maxY, 0, 0.05);
  EXPECT_LT(minY, -sizeA * 0.6);
  // A space has no outline; a glyph outside the face is an error.
  EXPECT_TRUE(a->GlyphOutline(a->GlyphIndex(' '), p));
  // p still held the points of "A", so this also shows that the call clears its output.
  EXPECT_TRUE(p.empty());
  EXPECT_FALSE(a->GlyphOutline(65535, p));
  EXPECT_TRUE(p.empty());
}

TEST(PlatformTextOutline, AbcWidthsMatchTheOutline) {
  for (uint8_t style : {uint8_t{0}, kPlatformStyleItalic, kPlatformStyleBold}) {
    auto f = Open(u"DejaVu Sans Mono", 23, style);
    ASSERT_TRUE(f);
    for (char ch : std::string("AjW_.")) {
      const uint16_t gi = f->GlyphIndex(static_cast<unsigned char>(ch));
      std::vector<TPlatformPathPoint> p;
      ASSERT_TRUE(f->GlyphOutline(gi, p));
      float minX = 1e9f, maxX = -1e9f;
      // Control points count too, so this is the box around the outline's points, not the exact
      // extent of the curves.
      for (auto& pt : p) minX = std::min(minX, pt.X), maxX = std::max(maxX, pt.X);
      const TPlatformABC abc = f->GlyphABC(gi);
      SCOPED_TRACE(ch);
      // A is the gap before the ink, B the ink and C the rest of the advance, with the ink box
      // widened to whole pixels. Ink from 1.3 to 12.2 with an advance of 14 gives A = 1, B = 12, C
      // = 1.
      EXPECT_EQ(abc.A, static_cast<int>(std::floor(minX)));
      EXPECT_EQ(abc.A + abc.B, static_cast<int>(std::ceil(maxX)));
      EXPECT_EQ(abc.A + abc.B + abc.C, f->GlyphAdvance(gi));
    }
    const TPlatformABC space = f->CharABC(' ');
    EXPECT_EQ(space.A, 0);
    EXPECT_EQ(space.B, 0);
    // Without ink the whole advance goes into C.
    EXPECT_EQ(space.C, f->GlyphAdvance(f->GlyphIndex(' ')));
  }
  // Simulated styles, where a family has no face of its own for them (optional font).
  if (!PlatformMatchFont(u"DejaVu Math TeX Gyre", 0).Substitute) {
    auto plain = Open(u"DejaVu Math TeX Gyre", 30);
    auto bold = Open(u"DejaVu Math TeX Gyre", 30, kPlatformStyleBold);
    auto italic = Open(u"DejaVu Math TeX Gyre", 30, kPlatformStyleItalic);
    // Makes sure that the match is not a real bold face; otherwise the one-pixel growth below
    // would say nothing about simulation.
    ASSERT_FALSE(bold->Match().Bold);
    const uint16_t gi = plain->GlyphIndex('I');
    EXPECT_EQ(bold->GlyphAdvance(gi), plain->GlyphAdvance(gi) + 1);
    EXPECT_EQ(bold->GlyphABC(gi).B, plain->GlyphABC(gi).B + 1);
    // The slant shifts the top of the tall stem sideways against its foot, which widens the ink
    // box.
    EXPECT_GT(italic->GlyphABC(gi).B, plain->GlyphABC(gi).B + 3);  // slanted
  }
  auto f = Open(u"Liberation Sans", 20);
  const TPlatformABC none = f->GlyphABC(65535);
  EXPECT_EQ(none.A + none.B + none.C, 0);
}

TEST(PlatformTextCoverage, CharactersOfAFace) {
  auto sans = Open(u"Liberation Sans", 16);
  EXPECT_TRUE(sans->HasChar('A'));
  EXPECT_TRUE(sans->HasChar(0x05D0));   // Hebrew alef
  EXPECT_FALSE(sans->HasChar(0x4E00));  // no CJK
  EXPECT_FALSE(sans->HasChar(0x0644));  // no Arabic
  EXPECT_TRUE(Open(u"DejaVu Sans", 16)->HasChar(0x0644));
  const auto ranges = sans->UnicodeRanges();
  ASSERT_FALSE(ranges.empty());
  // First is tested before the subtraction, since unsigned values would wrap for a smaller c. A
  // range of 26 from U+0041 covers U+005A (25 < 26) but not U+005B.
  auto covered = [&](char32_t c) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const TPlatformCharRange& r) { return c >= r.First && c - r.First < r.Count; });
  };
  for (char32_t c : {U'A', U'z', U' ', U'\u05D0', U'\u4E00', U'\u0644', U'\u20AC', U'\U0001F600'})
    EXPECT_EQ(covered(c), sans->HasChar(c)) << static_cast<uint32_t>(c);
  // Strictly greater means sorted, disjoint and not even touching: after 95 characters from U+0020
  // the next range may start at U+0080 at the earliest, because one at U+007F should have been
  // merged.
  for (size_t i = 1; i < ranges.size(); ++i) EXPECT_GT(ranges[i].First, ranges[i - 1].First + ranges[i - 1].Count);
}

TEST(PlatformTextPlace, ClustersOrderAndCarets) {
  struct TCase {
    const char16_t* Font;
    const char16_t* Text;
    TPlatformDirection Base;
    // One level for each UTF-16 unit in logical order; even levels run left to right, odd ones
    // right to left.
    std::vector<uint8_t> Levels;
    // For each glyph from the left, the first text unit it stands for. In the mixed case units 3
    // to 8 have levels 1 1 1 1 2 2: reversing level 2 gives 3 4 5 6 8 7, then reversing level 1
    // and up gives 7 8 6 5 4 3.
    std::vector<int> Clusters;  // visual order
  } cases[] = {
      {u"Liberation Sans", u"abc", TPlatformDirection::LeftToRight, {0, 0, 0}, {0, 1, 2}},
      {u"Liberation Sans", u"\u05E9\u05DC\u05D5\u05DD", TPlatformDirection::LeftToRight, {1, 1, 1, 1}, {3, 2, 1, 0}},
      // Latin, Hebrew, then digits after Hebrew: the digits keep their own order inside the
      // right-to-left piece.
      {u"Liberation Sans", u"ab \u05D0\u05D1\u05D2 12", TPlatformDirection::LeftToRight,
       {0, 0, 0, 1, 1, 1, 1, 2, 2}, {0, 1, 2, 7, 8, 6, 5, 4, 3}},
      {u"Liberation Sans", u"\u05D0\u05D1 cd", TPlatformDirection::Auto, {1, 1, 1, 2, 2}, {3, 4, 2, 1, 0}},
      // A leading right-to-left override keeps the level before it and reverses the rest.
      {u"Liberation Sans", u"\u202Eabc", TPlatformDirection::LeftToRight, {0, 1, 1, 1}, {0, 3, 2, 1}},
      // Arabic lam + alef become one ligature glyph: one cluster for both characters.
      {u"DejaVu Sans", u"\u0644\u0627", TPlatformDirection::LeftToRight, {1, 1}, {0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Clusters));
    auto f = Open(c.Font, 20);
    ASSERT_TRUE(f);
    TPlatformPlaceOptions o;
    o.Base = c.Base;
    const TPlatformPlacement p = f->Place(c.Text, o);
    EXPECT_EQ(p.Levels, c.Levels);
    EXPECT_EQ(p.Clusters, c.Clusters);
    ASSERT_EQ(p.Glyphs.size(), p.Advances.size());
    ASSERT_EQ(p.Glyphs.size(), p.Offsets.size());
    int sum = 0;
    for (int a : p.Advances) sum += a;
    EXPECT_EQ(p.Width, sum);
    // This holds for the override character too, which keeps a glyph entry of its own.
    for (uint16_t g : p.Glyphs) EXPECT_NE(g, 0);
    // Order points at the leftmost glyph of each character's cluster.
    for (size_t u = 0; u < p.Order.size(); ++u) {
      const int g = p.Order[u];
      ASSERT_LT(static_cast<size_t>(g), p.Glyphs.size());
      // A cluster starts at or before each of its characters: the alef of the ligature is unit 1
      // and points at a glyph whose cluster is 0.
      EXPECT_LE(p.Clusters[g], static_cast<int>(u));
      if (g > 0) {
        // A left neighbour from another cluster proves that g is the leftmost glyph of its own.
        EXPECT_NE(p.Clusters[g - 1], p.Clusters[g]);
      }
    }
  }
  // Carets: left edges for left to right, right edges for right to left.
  auto f = Open(u"Liberation Sans", 20);
  const TPlatformPlacement heb = f->Place(u"\u05D0\u05D1");
  // The first letter stands on the right, so its caret is the full width. The second is glyph 0,
  // whose right edge is its advance: advances of 12 and 10 would give 22 and 12.
  EXPECT_EQ(heb.Carets, (std::vector<int>{heb.Width, heb.Advances[0]}));
  const TPlatformPlacement lat = f->Place(u"ab");
  EXPECT_EQ(lat.Carets, (std::vector<int>{0, lat.Advances[0]}));
  // Kerning comes from the font's positioning data: "AV" is narrower than its plain extent.
  EXPECT_LT(f->Place(u"AV").Width, f->TextExtent(u"AV"));
  // TextExtent adds up bare advances without kerning, which makes it the yardstick for the check
  // above.
  EXPECT_EQ(f->TextExtent(u"AV"), f->GlyphAdvance(f->GlyphIndex('A')) + f->GlyphAdvance(f->GlyphIndex('V')));
  // Levels from the caller win; a wrong count is ignored.
  const uint8_t rtl[3] = {1, 1, 1};
  TPlatformPlaceOptions o;
  o.Levels = rtl;
  EXPECT_EQ(f->Place(u"abc", o).Clusters, (std::vector<int>{2, 1, 0}));
  // The options still hold three levels for two characters, so the levels come from the text
  // itself and the order stays left to right.
  EXPECT_EQ(f->Place(u"ab", o).Clusters, (std::vector<int>{0, 1}));
  EXPECT_TRUE(f->Place(u"").Glyphs.empty());
  // A lone surrogate and a pair do not break the placement.
  EXPECT_EQ(f->Place(std::u16string(u"a\xD800") + u"\U0001F600").Order.size(), 4u);
}

// Every line of the Unicode bidi character test: the paragraph level, the level of every character
// the algorithm keeps, and the visual order those levels give (reversal at each level, highest first).
TEST(PlatformTextBidi, AgreesWithTheUnicodeCharacterTest) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  SLM_REQUIRE(in.good(), "unicode-data is not installed");
  std::string line;
  int cases = 0, wrong = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t semi; (semi = line.find(';', start)) != std::string::npos; start = semi + 1)
      fields.push_back(line.substr(start, semi - start));
    // The last field has no semicolon after it, so the loop above leaves it over.
    fields.push_back(line.substr(start));
    if (fields.size() < 5) continue;
    std::u16string text;
    std::vector<size_t> unitOf;  // the first unit of each code point
    {
      std::istringstream codes(fields[0]);
      std::string hex;
      while (codes >> hex) {
        const char32_t c = static_cast<char32_t>(std::stoul(hex, nullptr, 16));
        unitOf.push_back(text.size());
        // Code points above U+FFFF take two units: for U+1F600 the remainder F600 splits into 3D
        // and 200, giving D83D DE00.
        if (c >= 0x10000) {
          text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
          text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
          text.push_back(static_cast<char16_t>(c));
        }
      }
    }
    const int direction = std::stoi(fields[1]);
    const TPlatformDirection base = direction == 0   ? TPlatformDirection::LeftToRight
                                    : direction == 1 ? TPlatformDirection::RightToLeft
                                                     : TPlatformDirection::Auto;
    // The file's paragraph level is never negative, so a level left unset counts as a mismatch.
    int paragraph = -1;
    const std::vector<uint8_t> levels = PlatformBidiLevels(text, base, &paragraph);
    std::vector<int> expected;  // -1: removed by X9
    {
      std::istringstream in2(fields[3]);
      std::string item;
      while (in2 >> item) expected.push_back(item == "x" ? -1 : std::stoi(item));
    }
    std::vector<int> order;
    {
      std::istringstream in3(fields[4]);
      int index;
      while (in3 >> index) order.push_back(index);
    }
    // The sizes are compared first; a mismatch clears ok and keeps the loops below from indexing
    // past the end.
    bool ok = paragraph == std::stoi(fields[2]) && levels.size() == text.size() && expected.size() == unitOf.size();
    std::vector<int> kept;  // code points the algorithm keeps, logical order
    for (size_t k = 0; ok && k < unitOf.size(); ++k) {
      // Removed characters have no level to compare and take no part in the visual order.
      if (expected[k] < 0) continue;
      ok = levels[unitOf[k]] == expected[k];
      kept.push_back(static_cast<int>(k));
    }
    if (ok) {
      // L2 on the kept characters.
      int highest = 0, lowestOdd = 255;
      // Without an odd level lowestOdd stays 255, and the loop below reverses nothing.
      for (int k : kept) {
        highest = std::max<int>(highest, levels[unitOf[k]]);
        if (levels[unitOf[k]] & 1) lowestOdd = std::min<int>(lowestOdd, levels[unitOf[k]]);
      }
      // Holds code point numbers, as the file does, so levels are looked up through unitOf.
      std::vector<int> visual = kept;
      for (int lv = highest; lv >= lowestOdd && lv > 0; --lv)
        for (size_t i = 0; i < visual.size();) {
          if (levels[unitOf[visual[i]]] < lv) {
            ++i;
            continue;
          }
          // Takes the longest run at this level or higher and reverses it whole. Levels 0 1 1 2 2
          // turn 0 1 2 3 4 into 0 1 2 4 3 at level 2, then into 0 3 4 2 1 at level 1.
          size_t e = i;
          while (e < visual.size() && levels[unitOf[visual[e]]] >= lv) ++e;
          std::reverse(visual.begin() + static_cast<std::ptrdiff_t>(i), visual.begin() + static_cast<std::ptrdiff_t>(e));
          i = e;
        }
      ok = visual == order;
    }
    ++cases;
    // Prints the first five failing lines; later ones are just counted, so a broad failure stays
    // readable.
    if (!ok && ++wrong <= 5) ADD_FAILURE() << line;
  }
  // Keeps a cut-off or misread data file from passing with hardly any cases.
  EXPECT_GT(cases, 90000);
  EXPECT_EQ(wrong, 0);
}

// European terminators go with their numbers: a percent after digits and a currency sign before
// them stay on the number's side inside right-to-left text (and the carets follow the levels).
TEST(PlatformTextBidi, TerminatorsStayWithTheirNumbers) {
  struct Case {
    const char16_t* Text;
    TPlatformDirection Base;
    std::vector<uint8_t> Levels;
  } cases[] = {
      {u"\u05D0\u05D1 10% $5", TPlatformDirection::Auto, {1, 1, 1, 2, 2, 2, 1, 2, 2}},
      {u"\u05D0 #1", TPlatformDirection::RightToLeft, {1, 1, 2, 2}},
      {u"a 10%", TPlatformDirection::RightToLeft, {2, 2, 2, 2, 2}},  // digits after L are L (W7)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Levels));
    // In the first case "%" and "$" take level 2 from their digits, while the space between the
    // two numbers stays at 1.
    EXPECT_EQ(PlatformBidiLevels(c.Text, c.Base), c.Levels);
    auto f = Open(u"DejaVu Sans", 20);
    ASSERT_TRUE(f);
    TPlatformPlaceOptions o;
    o.Base = c.Base;
    // Placement must arrive at the same levels as the free function.
    EXPECT_EQ(f->Place(c.Text, o).Levels, c.Levels);
  }
}

TEST(PlatformTextRender, InkWhereExpected) {
  auto f = Open(u"Liberation Sans", 40);
  const TPlatformCoverageImage img = f->RenderText(u"I");
  ASSERT_GT(img.Width, 0);
  const TPlatformABC abc = f->CharABC('I');
  EXPECT_EQ(img.Left, abc.A);
  EXPECT_EQ(img.Width, abc.B);
  // The bar's middle row: full ink across the inner columns.
  const int midRow = f->TextMetrics().Ascent - 14 - img.Top;
  ASSERT_GE(midRow, 0);
  ASSERT_LT(midRow, img.Height);
  int full = 0;
  for (int x = 0; x < img.Width; ++x) full += img.Alpha[static_cast<size_t>(midRow * img.Width + x)] == 255;
  // The two outer columns may be partly covered by antialiasing.
  EXPECT_GE(full, img.Width - 2);
  // The baseline lies at the bottom of the ink; nothing below it.
  EXPECT_EQ(img.Top + img.Height, f->TextMetrics().Ascent);

  auto ink = [](const TPlatformCoverageImage& i) {
    long s = 0;
    for (uint8_t a : i.Alpha) s += a;
    return s;
  };
  const TPlatformCoverageImage two = f->RenderText(u"II");
  // Sums of coverage do not depend on where the glyphs lie, so two bars must hold about twice the
  // ink of one.
  EXPECT_NEAR(static_cast<double>(ink(two)) / static_cast<double>(ink(img)), 2.0, 0.05);
  // Right-to-left text renders too.
  EXPECT_GT(ink(f->RenderText(u"\u05E9\u05DC\u05D5\u05DD")), 0);
  EXPECT_EQ(f->RenderText(u"   ").Width, 0);

  // Underline of spaces: one full row band at the underline position.
  auto u = Open(u"Liberation Sans", 40, kPlatformStyleUnderline);
  const TPlatformCoverageImage line = u->RenderText(u"  ");
  ASSERT_GT(line.Width, 0);
  TPlatformOutlineMetrics otm;
  u->OutlineMetrics(otm);
  // The underscore position is zero or negative below the baseline, so subtracting it moves down:
  // ascent 36 and position -4 give row 40 of the text cell.
  const int row = u->TextMetrics().Ascent - otm.UnderscorePosition - line.Top;
  for (int x = 0; x < u->Place(u"  ").Width; ++x) EXPECT_EQ(line.Alpha[static_cast<size_t>(row * line.Width + x - line.Left)], 255);

  // Drawing clips to the target, whatever the position.
  std::vector<uint8_t> small(10 * 10, 0);
  TPlatformCoverageTarget t{small.data(), 10, 10, 10};
  const std::vector<uint16_t> glyphs{f->GlyphIndex('W'), f->GlyphIndex('M')};
  const std::vector<int> adv{30, 30};
  // The positions run from far outside on one side to far outside on the other. With advances of
  // 30 the second glyph starts beyond the 10-pixel target even at 0.
  for (float pos : {-50.f, -5.f, 0.f, 5.f, 500.f}) f->RenderGlyphs(t, pos, pos, glyphs, adv);
  EXPECT_GT(std::count_if(small.begin(), small.end(), [](uint8_t a) { return a > 0; }), 0);
}

TEST(PlatformTextThreads, SharedFacesFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Sized before the threads start, with one slot for each, so they write without a lock.
  std::vector<long> results(6, 0);
  for (int k = 0; k < 6; ++k)
    threads.emplace_back([k, &results] {
      long sum = 0;
      for (int i = 0; i < 30; ++i) {
        // Even threads use one family and odd ones the other, and the sizes repeat from 10 to 14,
        // so several threads ask for the same face at once.
        auto f = TPlatformFont::Open({k % 2 ? u"Liberation Serif" : u"DejaVu Sans", 10.0 + i % 5, 0});
        std::vector<TPlatformPathPoint> p;
        f->GlyphOutline(f->GlyphIndex('g'), p);
        sum += static_cast<long>(p.size()) + f->Place(u"Sample \u05D0").Width + f->GlyphABC(f->GlyphIndex('x')).B;
        sum += f->RenderText(u"ab").Width;
      }
      results[static_cast<size_t>(k)] = sum;
    });
  for (auto& t : threads) t.join();
  // Threads of the same parity did identical work, so 2 to 5 must equal 0 or 1. The joins above
  // make the slots ready to read.
  for (int k = 2; k < 6; ++k) EXPECT_EQ(results[static_cast<size_t>(k)], results[static_cast<size_t>(k % 2)]);
  // The same request gives the same cached face.
  EXPECT_EQ(TPlatformFont::Open({u"DejaVu Sans", 10, 0}), TPlatformFont::Open({u"dejavu sans", 10, 0}));
}
