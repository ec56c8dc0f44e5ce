#include "foundation/text/kvCaseFolding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/text/UcdTestData.h"

namespace slm {
namespace {

using test::ToUTF16;

// Simple case folding of Unicode 6.1 as CaseFolding.txt gives it (status C and S, code point and
// mapping assigned by 6.1), with the number of mappings of each status.
struct TExpectedFolding {
  std::map<uint32_t, uint32_t> Map;
  int CountC = 0, CountS = 0;
};

bool LoadExpected(TExpectedFolding& out) {
  test::TAges ages;
  std::vector<std::string> lines;
  if (!ages.Load() || !test::ReadDataLines("CaseFolding.txt", lines)) return false;
  for (const std::string& line : lines) {
    auto f = test::SplitFields(line);
    if (f.size() < 3 || (f[1] != "C" && f[1] != "S")) continue;
    uint32_t code = std::stoul(f[0], nullptr, 16);
    uint32_t target = std::stoul(f[2], nullptr, 16);
    if (!ages.AssignedBy(code, 6, 1) || !ages.AssignedBy(target, 6, 1)) continue;
    out.Map[code] = target;
    (f[1] == "C" ? out.CountC : out.CountS)++;
  }
  return true;
}

class CaseFoldingData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sExpected = new TExpectedFolding;
    if (!LoadExpected(*sExpected)) {
      delete sExpected;
      sExpected = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete sExpected;
    sExpected = nullptr;
  }
  void SetUp() override {
    if (!sExpected) GTEST_SKIP() << "Unicode data files not installed in " << test::UcdDir();
  }
  static TExpectedFolding* sExpected;
};
TExpectedFolding* CaseFoldingData::sExpected = nullptr;

TEST_F(CaseFoldingData, EveryCodePointFoldsAsTheDataFileSays) {
  EXPECT_EQ(sExpected->CountC, 1027);
  EXPECT_EQ(sExpected->CountS, 28);
  int wrong = 0;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    auto it = sExpected->Map.find(c);
    uint32_t want = it == sExpected->Map.end() ? c : it->second;
    int32_t got = FoldCodePoint(static_cast<int32_t>(c));
    if (got != static_cast<int32_t>(want) && ++wrong <= 10)
      ADD_FAILURE() << std::hex << "U+" << c << " folds to " << got << ", expected " << want;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(CaseFoldingData, MappedPairsCompareEqualInText) {
  for (const auto& [code, target] : sExpected->Map) {
    std::u16string a = u"x" + ToUTF16(code) + u"Y";
    std::u16string b = u"X" + ToUTF16(target) + u"y";
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << code);
    ASSERT_TRUE(SameTextW(a, b));
    ASSERT_EQ(CompareTextRangeW(a, 1, 100, b, 1, 100), 0);
    ASSERT_EQ(FoldCaseW(a, 1, 100), u"x" + ToUTF16(target) + u"y");
    // A following character decides the order after the equal pair.
    ASSERT_LT(CompareTextRangeW(a + u"a", 1, 100, b + u"b", 1, 100), 0);
  }
}

TEST(CaseFolding, EdgeCases) {
  EXPECT_FALSE(SameTextW(u"Stra\u00DFe", u"Strasse"));
  EXPECT_FALSE(SameTextW(u"Stra\u00DFe", u"StraSSe"));
  EXPECT_TRUE(SameTextW(u"\u01C5", u"\u01C6"));
  EXPECT_TRUE(SameTextW(u"\u01C4", u"\u01C6"));
  EXPECT_TRUE(SameTextW(u"\U00010400", u"\U00010428"));  // Deseret, differing only in the low half
  EXPECT_TRUE(SameTextW(u"", u""));
  EXPECT_FALSE(SameTextW(u"a", u""));
  EXPECT_TRUE(SameTextW(u"\u0130", u"\u0130"));
  EXPECT_FALSE(SameTextW(u"\u0130", u"i"));  // Turkic mappings (status T) are not used
  EXPECT_EQ(FoldCodePoint(-1), -1);
  EXPECT_EQ(FoldCodePoint(0x110000), 0x110000);
  EXPECT_EQ(FoldCodePoint('A'), 'a');
  EXPECT_EQ(FoldCodePoint(0x1E9E), 0xDF);  // capital sharp s folds to sharp s (status S)
}

TEST(CaseFolding, CompareTextRange) {
  struct Case {
    std::u16string a;
    int start1, count1;
    std::u16string b;
    int start2, count2;
    int sign;  // -1, 0 or 1
  };
  const Case cases[] = {
      {u"abc", 1, 3, u"ABCD", 1, 4, -1},
      {u"b", 1, 1, u"A", 1, 1, 1},
      {u"ABCD", 1, 4, u"abc", 1, 3, 1},
      {u"xxHello", 3, 5, u"HELLOyy", 1, 5, 0},
      {u"Hello", 0, 99, u"hello", -5, 5, 0},         // starts below 1 count as 1, counts clipped
      {u"Hello", 2, 2, u"EL", 1, 2, 0},
      {u"Hello", 9, 2, u"", 1, 0, 0},                // both empty after clipping
      {u"", 1, 0, u"a", 1, 1, -1},
      {u"\U00010400", 1, 2, u"\U00010429", 1, 2, -1},  // folded 10428 against 10429
      {u"\U00010401", 1, 2, u"\u0429", 1, 1, 1},      // a pair against a single unit
      {u"\u00C4b", 1, 2, u"\u00E4B", 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    int r = CompareTextRangeW(c.a, c.start1, c.count1, c.b, c.start2, c.count2);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
    int back = CompareTextRangeW(c.b, c.start2, c.count2, c.a, c.start1, c.count1);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign);
  }
  // The result is the difference of the folded code points, else of the lengths.
  EXPECT_EQ(CompareTextRangeW(u"b", 1, 1, u"A", 1, 1), 'b' - 'a');
  EXPECT_EQ(CompareTextRangeW(u"abc", 1, 3, u"ABCDE", 1, 5), -2);
  EXPECT_EQ(CompareTextRangeW(u"\U00010400", 1, 2, u"\U00010429", 1, 2), 0x10428 - 0x10429);
}

TEST(CaseFolding, LoneSurrogatesAndSplitPairs) {
  std::u16string high(1, char16_t(0xD801));
  // A high surrogate whose low half lies outside the range is a unit of its own.
  std::u16string deseret = u"\U00010400";
  EXPECT_EQ(FoldCaseW(deseret, 1, 1), high);
  EXPECT_EQ(FoldCaseW(deseret, 1, 2), u"\U00010428");
  EXPECT_EQ(FoldCaseW(u"A\U00010400B", 2, 3), u"\U00010428b");
  EXPECT_EQ(FoldCaseW(u"ABC", 0, 2), u"ab");
  EXPECT_EQ(FoldCaseW(u"ABC", 3, 10), u"c");
  EXPECT_EQ(FoldCaseW(u"ABC", 4, 10), u"");
  // The lone half reads as the unit D801, the whole pair as the folded U+10428.
  EXPECT_EQ(CompareTextRangeW(deseret, 1, 1, deseret, 1, 2), 0xD801 - 0x10428);
  EXPECT_EQ(CompareTextRangeW(high + u"A", 1, 2, high + u"a", 1, 2), 0);
  EXPECT_TRUE(SameTextW(high, high));
  EXPECT_FALSE(SameTextW(high + u"x", deseret));
  // Long text crosses any internal buffer boundary with a pair on it.
  std::u16string longText(1023, u'A');
  longText += u"\U00010400\U00010400";
  std::u16string folded = FoldCaseW(longText, 1, static_cast<int>(longText.size()));
  EXPECT_EQ(folded, std::u16string(1023, u'a') + u"\U00010428\U00010428");
}

TEST(CaseFolding, PagesFormOneChain) {
  const TCharPage* latin = CaseFoldingPage('A');
  ASSERT_NE(latin, nullptr);
  EXPECT_EQ(latin->PageNumber(), 0);
  EXPECT_EQ(latin->PlaneBase(), 0);
  const TCharPage* deseret = CaseFoldingPage(0x10400);
  ASSERT_NE(deseret, nullptr);
  EXPECT_EQ(deseret->PageNumber(), 0x104);
  EXPECT_EQ(deseret->PlaneBase(), 0x10000);
  EXPECT_EQ(CaseFoldingPage(0x4E00), nullptr);  // CJK has no folding
  EXPECT_EQ(CaseFoldingPage(-1), nullptr);
  int slots = 0;
  for (int32_t page = 0; page < 0x1100; ++page) slots += CaseFoldingPage(page << 8) != nullptr;
  // Every page is on the chain, the Latin page (made first) at its end.
  const TCharPage* newest = deseret;
  for (int32_t page = 0; page < 0x1100; ++page) {
    const TCharPage* p = CaseFoldingPage(page << 8);
    if (p && p->Prev() == newest) newest = p;
  }
  int chained = 0;
  const TCharPage* oldest = nullptr;
  for (const TCharPage* p = newest; p; p = p->Prev()) {
    ++chained;
    oldest = p;
  }
  EXPECT_EQ(chained, slots);
  EXPECT_EQ(oldest, latin);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// The committed tables are what the generators make of the installed data files.
TEST(UnicodeTables, CommittedTablesMatchTheirGenerators) {
  if (!std::ifstream(std::string(test::UcdDir()) + "/UnicodeData.txt"))
    GTEST_SKIP() << "Unicode data files not installed in " << test::UcdDir();
  const std::string source = SLM_SOURCE_DIR;
  const std::pair<const char*, const char*> tables[] = {
      {"gen_case_folding.py", "kvCaseFoldingRes.cpp"},
      {"gen_case_mapping.py", "kxStringUtilsCase.inc"},
      {"gen_char_info.py", "kvUnicodeCharInfoData.inc"},
  };
  auto slurp = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  };
  for (const auto& [script, table] : tables) {
    std::string out = testing::TempDir() + "generated_" + table;
    std::string command = "python3 " + source + "/scripts/unicode/" + script + " " + out;
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "cannot run " << command;
    EXPECT_EQ(slurp(out), slurp(source + "/src/foundation/text/" + table)) << table << " is out of date";
    std::remove(out.c_str());
  }
}

}  // namespace
}  // namespace slm
