#include "foundation/text/kvWideStringUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

#include "foundation/text/UcdTestData.h"
#include "foundation/text/kvUnicodeCharInfo.h"

namespace slm {
namespace {

int Compare(const std::u16string& a, const std::u16string& b) {
  return CompareNormalizedRange(a, 1, static_cast<int>(a.size()), b, 1, static_cast<int>(b.size()));
}

TEST(NormalizedCompare, Order) {
  struct Case {
    std::u16string a, b;
    int result;
  };
  const Case cases[] = {
      {u"\u00E9", u"e\u0301", crEqual},                    // composed and decomposed
      {u"\u00C9", u"e\u0301", crEqual},                    // and case
      {u"Caf\u00E9", u"CAFE\u0301", crEqual},
      {u"a\u0301\u0323", u"a\u0323\u0301", crEqual},       // classes 230 and 220 reordered
      {u"\u1EA1\u0301", u"a\u0301\u0323", crEqual},        // U+1EA1 = a U+0323
      {u"e\u0301\u0300", u"e\u0300\u0301", crEqual},       // equal classes order by code
      {u"\u01D6", u"u\u0308\u0304", crEqual},              // U+01D6 = U+00FC U+0304, U+00FC = u U+0308
      {u"\u01D5", u"\u00FC\u0304", crEqual},
      {u"\u1FB3", u"\u0391\u0345", crEqual},               // U+0345 composes and keeps its case
      {u"abc", u"ABC", crEqual},
      {u"", u"", crEqual},
      {u"1", u"a", crLess},                                // number before letter
      {u"a", u"1", crGreater},
      {u" ", u"1", crLess},                                // separator before number
      {u" ", u"a", crLess},
      {u"!", u"1", crLess},                                // punctuation before number
      {u"+", u"a", crLess},                                // symbol before letter
      {u"\t", u"a", crGreater},                            // other after letter
      {u"\u4E01", u"a", crGreater},                        // unassigned last
      {u"\u4E00", u"\u4E01", crLess},
      {u"abc", u"abcd", crLess},                           // a prefix is less
      {u"abcd", u"ABC", crGreater},
      {u"a", u"B", crLess},
      {u"b", u"A", crGreater},
      {u"\u00E9", u"f", crLess},                           // by the base letter
      {u"\u00E9", u"e", crGreater},                        // more marks is greater
      {u"e\u0301", u"e", crGreater},
      {u"e\u0301", u"e\u0300", crGreater},                 // the greater mark
      {u"e\u0301", u"e\u0301\u0301", crLess},
      {u"a", u"\u0301", crLess},                           // a mark after any other character
      {u"\u0301", u"a", crGreater},
      {u"\u00DF", u"ss", crGreater},                       // no folding of sharp s
      {u"\u01F0", u"j\u030C", crEqual},                   // no upper form, still its decomposition
      {u"\u01F0", u"J\u030C", crEqual},
      {u"\u01F0", u"J\u0301", crGreater},
      {u"\u0628\u064E\u0651", u"\u0628\u0651\u064E", crGreater},  // fixed marks keep their places
      {u"\u0628\u064E\u0651", u"\u0628\u064E\u0651", crEqual},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(Compare(c.a, c.b), c.result);
    EXPECT_EQ(Compare(c.b, c.a), 2 - c.result);
    EXPECT_EQ(SameTextNormalized(c.a, c.b), c.result == crEqual);
  }
}

TEST(NormalizedCompare, Ranges) {
  std::u16string a = u"xx\u00E9yy";
  std::u16string b = u"E\u0301";
  EXPECT_EQ(CompareNormalizedRange(a, 3, 1, b, 1, 2), crEqual);
  EXPECT_EQ(CompareNormalizedRange(a, 3, 2, b, 1, 2), crGreater);
  EXPECT_EQ(CompareNormalizedRange(a, 1, 0, b, 1, 0), crEqual);
  EXPECT_EQ(CompareNormalizedRange(a, 1, 0, b, 1, 1), crLess);
  // Out-of-range arguments are clipped rather than read beyond the strings.
  EXPECT_EQ(CompareNormalizedRange(a, 3, 100, u"\u00C9YY", -2, 100), crEqual);
  EXPECT_EQ(CompareNormalizedRange(a, 9, 5, b, 3, 5), crEqual);
  // Marks at the end of a range are not taken from beyond it.
  EXPECT_EQ(CompareNormalizedRange(u"e\u0301", 1, 1, u"e", 1, 1), crEqual);
}

TEST(NormalizedCompare, LongRunsOfMarks) {
  std::u16string a = u"a", b = u"a";
  for (int i = 0; i < 50000; ++i) {
    a += u"\u0323\u0301";
    b += u"\u0301\u0323";
  }
  EXPECT_EQ(Compare(a, b), crEqual);
  b.back() = u'\u0300';  // compared from the last mark backwards: U+0323 against U+0300
  EXPECT_EQ(Compare(a, b), crGreater);
}

TEST(NormalizedCompare, ThreadsHaveTheirOwnBuffers) {
  // Each thread's pairs need the mark buffers, with different numbers of marks.
  const std::u16string pairs[4][3] = {
      {u"x\u00E9\u0323", u"Xe\u0323\u0301", u"x\u1EB9\u0301"},
      {u"x\u01D6", u"xu\u0304\u0308", u"XU\u0308\u0304"},
      {u"\u1FB3\u0301\u0300", u"\u0391\u0345\u0300\u0301", u"\u03B1\u0300\u0301\u0345"},
      {u"a\u0301\u0302\u0303\u0304", u"A\u0304\u0303\u0302\u0301", u"\u00E1\u0302\u0303\u0304"},
  };
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      const auto& p = pairs[t];
      for (int i = 0; i < 3000; ++i)
        if (Compare(p[i % 3], p[(i + 1) % 3]) != crEqual || Compare(p[i % 3], p[i % 3] + u"\u0301") != crLess) ++bad;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

// Every character of Unicode 3.0 with a two-element canonical decomposition equals its full
// decomposition (as UnicodeData.txt gives it) in either case.
TEST(NormalizedCompare, PrecomposedEqualsDecomposedForTheWholeTable) {
  test::TAges ages;
  std::vector<std::string> lines;
  if (!ages.Load() || !test::ReadDataLines("UnicodeData.txt", lines)) GTEST_SKIP() << "Unicode data files missing";
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> decomposition;
  std::map<uint32_t, uint32_t> upper, lower, combiningClass;
  for (const std::string& line : lines) {
    auto f = test::SplitFields(line);
    uint32_t c = std::stoul(f[0], nullptr, 16);
    if (c > 0xFFFF || !ages.AssignedBy(c, 3, 0)) continue;
    if (!f[12].empty()) upper[c] = std::stoul(f[12], nullptr, 16);
    if (!f[13].empty()) lower[c] = std::stoul(f[13], nullptr, 16);
    combiningClass[c] = std::stoul(f[3]);
    if (f[5].empty() || f[5][0] == '<' || f[5].find(' ') == std::string::npos ||
        f[5].find(' ') != f[5].rfind(' '))
      continue;
    decomposition[c] = {std::stoul(f[5].substr(0, f[5].find(' ')), nullptr, 16),
                        std::stoul(f[5].substr(f[5].find(' ') + 1), nullptr, 16)};
  }
  auto full = [&](uint32_t c) {
    std::u16string marks;
    while (decomposition.count(c)) {
      marks.insert(marks.begin(), static_cast<char16_t>(decomposition[c].second));
      c = decomposition[c].first;
    }
    return std::pair<uint32_t, std::u16string>(c, marks);
  };
  int wrong = 0;
  for (const auto& [c, parts] : decomposition) {
    auto [base, marks] = full(c);
    std::u16string precomposed(1, static_cast<char16_t>(c));
    const std::u16string plain = static_cast<char16_t>(base) + marks;
    const std::u16string asUpper = static_cast<char16_t>(upper.count(base) ? upper[base] : base) + marks;
    const std::u16string asLower = static_cast<char16_t>(lower.count(base) ? lower[base] : base) + marks;
    const TWideCharInfo& r = WideCharInfo(static_cast<char16_t>(c));
    bool ok = SameTextNormalized(precomposed, plain) && Compare(precomposed + u"a", plain + u"b") == crLess;
    // Case-insensitive, also for small letters without upper form (U+01F0 against J U+030C).
    if (r.Kind == ckLetter)
      ok = ok && SameTextNormalized(precomposed, asUpper) && SameTextNormalized(precomposed, asLower);
    // The key: the lower-case base, then the marks by class and, within a class, by code.
    std::u16string sorted = marks;
    std::sort(sorted.begin(), sorted.end(), [&](char16_t x, char16_t y) {
      return combiningClass[x] != combiningClass[y] ? combiningClass[x] < combiningClass[y] : x < y;
    });
    if (r.Kind != ckMark) ok = ok && NormalizeTextForCompare(precomposed, 1, -1) == WideCharInfo(static_cast<char16_t>(base)).Lower + sorted;
    if (!ok && ++wrong <= 20) ADD_FAILURE() << std::hex << "U+" << c;
  }
  EXPECT_GT(decomposition.size(), 900u);
  EXPECT_EQ(wrong, 0);
}

TEST(NormalizedText, DecomposeAndKeys) {
  EXPECT_EQ(NormalizeTextForCompare(u"\u00C0", 1, 1), u"a\u0300");
  EXPECT_EQ(NormalizeTextForCompare(u"x\u00C0Y", 2, -1), u"a\u0300y");
  EXPECT_EQ(NormalizeTextForCompare(u"ABC", 0, -5), u"abc");
  EXPECT_EQ(NormalizeTextUpper(u"\u00E9t\u00E9", 1, 3), u"E\u0301TE\u0301");
  EXPECT_EQ(DecomposeText(u"a\u01D6b", 1, 3), u"au\u0304\u0308b");  // marks in canonical order
  EXPECT_EQ(DecomposeText(u"\u1E69", 1, 1), u"s\u0323\u0307");     // U+1E69 = U+1E63 U+0307, U+1E63 = s U+0323
  EXPECT_EQ(DecomposeText(u"\u0344", 1, 1), u"\u0344");            // a mark stays itself
  EXPECT_EQ(DecomposeText(u"e\u0301\u0323", 1, 3), u"e\u0301\u0323");  // the text's own marks stay in place
  EXPECT_EQ(DecomposeText(u"\u00E9\u00E9", 2, 5), u"e\u0301");
  EXPECT_EQ(DecomposeText(u"abc", 4, 1), u"");
  EXPECT_EQ(DecomposeText(u"abc", 1, -1), u"");
  EXPECT_EQ(NormalizeTextForCompare(u"\u4E00\u4E01", 1, 2), u"\u4E00\u4E01");
}

TEST(NormalizedText, PosCharFrom) {
  struct Case {
    std::u16string s;
    char16_t c;
    int start;
    int pos;
  };
  const Case cases[] = {
      {u"abcabc", u'b', 1, 2}, {u"abcabc", u'b', 3, 5}, {u"abcabc", u'b', 6, 0}, {u"abcabc", u'a', -3, 1},
      {u"abcabc", u'x', 1, 0}, {u"", u'a', 1, 0},       {u"abc", u'c', 3, 3},    {u"abc", u'c', 99, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(PosCharFrom(c.s, c.c, c.start), c.pos) << "case #" << (&c - cases);
}

}  // namespace
}  // namespace slm
