/*
 * Compares the character table for 16-bit code units with Unicode 3.0. LoadExpectedInfo builds the
 * expected records from the Unicode data files, and the exhaustive test walks all 65536 units
 * against them, or is skipped when the files are not installed. The other two tests need no files:
 * they pin down chosen characters, the ranking of kinds, case relations, compositions and the
 * helpers IsFixedMark and FinalBase.
 */
#include "foundation/text/kvUnicodeCharInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "foundation/text/UcdTestData.h"

namespace slm {
namespace {

// The Unicode 3.0 data of the Basic Multilingual Plane as UnicodeData.txt and DerivedAge.txt give it.
struct TExpectedChar {
  std::string Category;
  int CombiningClass = 0;
  // A character without a mapping holds its own code here, not 0.
  uint32_t Upper = 0, Lower = 0;
  std::vector<uint32_t> Decomposition;  // canonical
};

// Returns false when a data file cannot be loaded, which the caller turns into a skipped test.
// Only characters that Unicode 3.0 already had are entered; a code missing from the map means
// unassigned.
bool LoadExpectedInfo(std::map<uint32_t, TExpectedChar>& out) {
  test::TAges ages;
  std::vector<std::string> lines;
  if (!ages.Load() || !test::ReadDataLines("UnicodeData.txt", lines)) return false;
  auto old = [&](uint32_t c) { return ages.AssignedBy(c, 3, 0); };
  uint32_t rangeFirst = 0;
  for (const std::string& line : lines) {
    auto f = test::SplitFields(line);
    uint32_t c = std::stoul(f[0], nullptr, 16);
    // The table covers 16-bit units, so characters of the higher planes are passed over.
    if (c > 0xFFFF) continue;
    TExpectedChar e;
    e.Category = f[2];
    e.CombiningClass = std::stoi(f[3]);
    // Large blocks are given as a First and a Last line. The first one only records where the
    // range starts; both ends are entered when the second arrives.
    if (f[1].find(", First>") != std::string::npos) {
      rangeFirst = c;
      continue;
    }
    if (f[1].find(", Last>") != std::string::npos) {
      // A range is present at its first code point and at the last one Unicode 3.0 had.
      if (!old(rangeFirst)) continue;
      // The range may have grown since 3.0, so its old end is found by walking up while the next
      // code is old. For the block at U+4E00 that is U+9FA5.
      uint32_t last = rangeFirst;
      while (last < c && old(last + 1)) ++last;
      // One record serves both ends, so the case forms are set anew for each: an end maps to
      // itself.
      e.Upper = e.Lower = rangeFirst;
      out[rangeFirst] = e;
      e.Upper = e.Lower = last;
      out[last] = e;
      continue;
    }
    if (!old(c)) continue;
    e.Upper = f[12].empty() ? c : std::stoul(f[12], nullptr, 16);
    e.Lower = f[13].empty() ? c : std::stoul(f[13], nullptr, 16);
    // A mapping to a character added after 3.0 is dropped, as for U+019A, which then maps to
    // itself.
    if (!old(e.Upper)) e.Upper = c;
    if (!old(e.Lower)) e.Lower = c;
    // A leading "<" marks a compatibility decomposition, which is not canonical and is left out.
    if (!f[5].empty() && f[5][0] != '<') {
      std::istringstream parts(f[5]);
      std::string p;
      while (parts >> p) e.Decomposition.push_back(std::stoul(p, nullptr, 16));
    }
    out[c] = e;
  }
  return true;
}

// The first letter of the category decides: "Lu" and "Lt" are both letters. Symbols are handled by
// the default branch.
uint8_t KindOfCategory(const std::string& gc) {
  switch (gc[0]) {
    case 'L': return ckLetter;
    case 'M': return ckMark;
    case 'N': return ckNumber;
    case 'Z': return ckSeparator;
    case 'C': return ckOther;
    case 'P': return ckPunctuation;
    default: return ckSymbol;
  }
}

TEST(UnicodeCharInfo, EveryCodeUnitMatchesUnicode30) {
  std::map<uint32_t, TExpectedChar> expected;
  if (!LoadExpectedInfo(expected)) GTEST_SKIP() << "Unicode data files not installed in " << test::UcdDir();
  // Turns the decompositions round, keyed by the second part: U+00E9 = U+0065 U+0301 is stored
  // under U+0301 as the pair (U+0065, U+00E9).
  std::map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> compositions;
  for (const auto& [c, e] : expected)
    if (e.Decomposition.size() == 2) compositions[e.Decomposition[1]].push_back({e.Decomposition[0], c});

  int wrong = 0;
  // Counts each mismatch but prints only the first 20, so a shifted table does not flood the
  // output. The count is checked at the end.
  auto check = [&](bool ok, uint32_t c, const char* what) {
    if (!ok && ++wrong <= 20) ADD_FAILURE() << std::hex << "U+" << c << ": " << what;
  };
  // The counter is wider than a code unit; a char16_t would wrap from FFFF to 0 and the loop would
  // never end.
  for (uint32_t c = 0; c < 0x10000; ++c) {
    const TWideCharInfo& r = WideCharInfo(static_cast<char16_t>(c));
    auto it = expected.find(c);
    if (it == expected.end()) {
      check(!r.Present && r.Kind == ckUnassigned && r.Upper == c && r.Lower == c && !r.DecompositionLength, c,
            "should be unassigned");
      continue;
    }
    const TExpectedChar& e = it->second;
    bool composing = compositions.count(c) > 0;
    check(r.Present && r.Kind == KindOfCategory(e.Category), c, "kind");
    // The flag follows the category, not the mapping: U+2160 has a lower form but is a number, so
    // it is not upper case.
    check(r.UpperCase == (e.Category == "Lu"), c, "upper-case flag");
    check(r.TitleCase == (e.Category == "Lt"), c, "title-case flag");
    check(r.CombiningClass == e.CombiningClass, c, "combining class");
    check(r.ComposingMark == composing, c, "composing flag");
    // Marks that compose keep their case; everything else maps as the data says.
    check(r.Upper == (composing ? c : e.Upper), c, "upper form");
    check(r.Lower == (composing ? c : e.Lower), c, "lower form");
    // Only decompositions into two parts are expected in the table; a character that decomposes
    // into a single other one must show length 0.
    if (e.Decomposition.size() == 2)
      check(r.DecompositionLength == 2 && r.Decomposition[0] == e.Decomposition[0] &&
                r.Decomposition[1] == e.Decomposition[1],
            c, "decomposition");
    else
      check(r.DecompositionLength == 0, c, "no decomposition");
    auto comp = compositions.find(c);
    size_t n = comp == compositions.end() ? 0 : comp->second.size();
    check(r.Compositions.size() == n, c, "composition count");
    // Each expected pair must occur exactly once, in any order. Together with the equal counts
    // this rules out extra and duplicate entries.
    for (size_t k = 0; k < n && k < r.Compositions.size(); ++k)
      check(std::count_if(r.Compositions.begin(), r.Compositions.end(),
                          [&](const TCharComposition& x) {
                            return x.Base == comp->second[k].first && x.Composed == comp->second[k].second;
                          }) == 1,
            c, "composition");
    // Fixed marks are marks of combining class 0, 9 or 27 to 34.
    bool fixed = r.Kind == ckMark && (e.CombiningClass == 0 || e.CombiningClass == 9 ||
                                       (e.CombiningClass >= 27 && e.CombiningClass <= 34));
    check(IsFixedMark(static_cast<char16_t>(c)) == fixed, c, "fixed mark");
  }
  EXPECT_EQ(wrong, 0);
}

TEST(UnicodeCharInfo, RangesAndKinds) {
  struct Case {
    char16_t c;
    uint8_t kind;
    int rank;
  };
  // Of the large ranges only the two ends have records: U+4E00 and U+9FA5 are present, U+4E01 is
  // not. The ranks run separator, punctuation, number, symbol, letter, mark, other, from 1 to 7,
  // and 255 stands for unassigned.
  const Case cases[] = {
      {u'A', ckLetter, 5},       {u'\u0301', ckMark, 6},   {u'7', ckNumber, 3},      {u' ', ckSeparator, 1},
      {u'\t', ckOther, 7},       {u'!', ckPunctuation, 2}, {u'+', ckSymbol, 4},      {u'\u4E00', ckLetter, 5},
      {u'\u9FA5', ckLetter, 5},  {u'\u4E01', 0, 255},      {u'\u9FA6', 0, 255},      {u'\u3400', ckLetter, 5},
      {u'\u4DB5', ckLetter, 5},  {u'\u3401', 0, 255},      {u'\uAC00', ckLetter, 5}, {u'\uD7A3', ckLetter, 5},
      {u'\uAC01', 0, 255},       {char16_t(0xD800), ckOther, 7}, {char16_t(0xDB7F), ckOther, 7}, {char16_t(0xD801), 0, 255},
      {u'\uE000', ckOther, 7},   {u'\uF8FF', ckOther, 7},  {u'\uE001', 0, 255},      {u'\u0378', 0, 255},
      {u'\u20AC', ckSymbol, 4},  {u'\u20B0', 0, 255},  // U+20AF is 3.0, U+20B0 came later
  };
  for (const Case& c : cases) {
    // The cast to int makes the stream print the code as a hexadecimal number.
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << int(c.c));
    const TWideCharInfo& r = WideCharInfo(c.c);
    EXPECT_EQ(r.Kind, c.kind);
    EXPECT_EQ(r.Present, c.kind != 0);
    EXPECT_EQ(KindRank(r.Kind), c.rank);
  }
  // A value that is no kind ranks like an unassigned one.
  EXPECT_EQ(KindRank(200), 255);
}

TEST(UnicodeCharInfo, CaseAndCompositionRecords) {
  const TWideCharInfo& dz = WideCharInfo(u'\u01C5');
  EXPECT_TRUE(dz.TitleCase);
  EXPECT_FALSE(dz.UpperCase);
  EXPECT_EQ(dz.Upper, u'\u01C4');
  EXPECT_EQ(dz.Lower, u'\u01C6');
  // The title-case form is neither the upper nor the lower form of its partners, so following
  // their mappings would never reach it; both must list it as a variant.
  for (char16_t partner : {u'\u01C4', u'\u01C6'}) {
    const TWideCharInfo& r = WideCharInfo(partner);
    ASSERT_EQ(r.TitleVariants.size(), 1u);
    EXPECT_EQ(r.TitleVariants[0], u'\u01C5');
  }
  EXPECT_TRUE(WideCharInfo(u'A').CasePair);
  EXPECT_TRUE(WideCharInfo(u'a').CasePair);
  EXPECT_TRUE(WideCharInfo(u'\u00E9').CasePair);
  EXPECT_FALSE(WideCharInfo(u'\u0131').CasePair);  // dotless i: upper I, whose lower is i
  EXPECT_FALSE(WideCharInfo(u'\u05D0').CasePair);  // no case
  EXPECT_FALSE(WideCharInfo(u'1').CasePair);
  EXPECT_TRUE(WideCharInfo(u'A').UpperCase);
  EXPECT_FALSE(WideCharInfo(u'\u2160').UpperCase);  // Roman numeral one maps but is no letter
  EXPECT_EQ(WideCharInfo(u'\u2160').Lower, u'\u2170');
  // U+0345 composes (U+1FB3 = U+03B1 U+0345) and keeps its own case.
  const TWideCharInfo& ypogegrammeni = WideCharInfo(u'\u0345');
  EXPECT_TRUE(ypogegrammeni.ComposingMark);
  EXPECT_EQ(ypogegrammeni.Upper, u'\u0345');
  // Mappings to characters of later versions are not there.
  EXPECT_EQ(WideCharInfo(u'\u019A').Upper, u'\u019A');
  EXPECT_EQ(WideCharInfo(u'\u10A0').Lower, u'\u10A0');
  const TWideCharInfo& acute = WideCharInfo(u'\u0301');
  EXPECT_TRUE(acute.ComposingMark);
  EXPECT_FALSE(IsFixedMark(u'\u0301'));
  EXPECT_TRUE(std::any_of(acute.Compositions.begin(), acute.Compositions.end(),
                          [](const TCharComposition& x) { return x.Base == u'e' && x.Composed == u'\u00E9'; }));
  EXPECT_TRUE(IsFixedMark(u'\u094D'));   // virama, class 9
  EXPECT_TRUE(IsFixedMark(u'\u064B'));   // fathatan, class 27
  EXPECT_TRUE(IsFixedMark(u'\u0903'));   // spacing mark, class 0
  EXPECT_FALSE(IsFixedMark(u'\u05B0'));  // Hebrew point, class 10
  EXPECT_FALSE(IsFixedMark(u'a'));
  // The base is followed through repeated decomposition, so one step, which would stop at U+00DC,
  // is not enough.
  EXPECT_EQ(FinalBase(u'\u01D5'), u'U');  // U+01D5 = U+00DC U+0304, U+00DC = U U+0308
  EXPECT_EQ(FinalBase(u'\u01D6'), u'u');
  EXPECT_EQ(FinalBase(u'x'), u'x');
  // Comparing addresses shows that the table is indexed directly by code unit and that
  // WideCharInfo returns a reference into it, not a copy.
  EXPECT_EQ(WideCharInfoTable() + 0x41, &WideCharInfo(u'A'));
}

}  // namespace
}  // namespace slm
