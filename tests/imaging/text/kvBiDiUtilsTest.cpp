#include "imaging/text/kvBiDiUtils.h"

#include "foundation/text/kvUTF8.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace slm {
namespace {

struct TSplitRun {
  int32_t Start;
  int32_t Length;
  uint32_t Value;
};

void CollectRun(void* data, int32_t start, int32_t length, uint32_t run) {
  static_cast<std::vector<TSplitRun>*>(data)->push_back({start, length, run});
}

std::vector<TSplitRun> Split(const std::u16string& text) {
  std::vector<TSplitRun> out;
  SplitBiDiRuns(text, 1, static_cast<int32_t>(text.size()), CollectRun, &out);
  return out;
}

std::vector<TBiDiRun> Runs(const std::vector<TSplitRun>& split) {
  std::vector<TBiDiRun> runs;
  for (const TSplitRun& s : split) runs.push_back(BiDiRunFromValue(s.Value));
  return runs;
}

// A laid-out line: the level of every character and the characters (0-based) in visual order.
struct TLine {
  int32_t Result = 0;
  std::vector<TBiDiRun> Runs;
  std::vector<TSplitRun> Split;
  std::vector<int32_t> Levels;
  std::vector<int32_t> Visual;
};

TLine Layout(const std::u16string& text, int32_t direction) {
  TLine line;
  line.Split = Split(text);
  line.Runs = Runs(line.Split);
  const int32_t n = static_cast<int32_t>(line.Runs.size());
  line.Result = ResolveBiDiLevels(line.Runs, 0, direction, n);
  line.Levels.assign(text.size(), -1);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t k = 0; k < line.Split[r].Length; ++k)
      line.Levels[line.Split[r].Start - 1 + k] = line.Runs[r].Level;
  std::vector<int32_t> order;
  EXPECT_EQ(ReorderBiDiRuns(line.Runs, 0, n, order), n);
  for (int32_t r : order) {
    const TSplitRun& s = line.Split[r];
    for (int32_t k = 0; k < s.Length; ++k) {
      const int32_t i = IsOddLevel(line.Runs[r].Level) ? s.Start - 1 + s.Length - 1 - k : s.Start - 1 + k;
      line.Visual.push_back(i);
    }
  }
  return line;
}

TEST(BiDiUtils, CharacterTableAgreesWithUnicodeDataWhereItListsAClass) {
  // Every unit the table gives a class other than ON has that class in the Unicode data, except
  // for the few the table deliberately simplifies (checked by name below).
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  SLM_REQUIRE(in, "unicode-data is not installed");
  const std::map<std::string, uint8_t> names = {
      {"ON", kBiDiON}, {"L", kBiDiL}, {"R", kBiDiR}, {"AN", kBiDiAN}, {"EN", kBiDiEN},
      {"AL", kBiDiAL}, {"NSM", kBiDiNSM}, {"CS", kBiDiCS}, {"ES", kBiDiES}, {"ET", kBiDiET},
      {"BN", kBiDiBN}, {"S", kBiDiS}, {"WS", kBiDiWS}, {"B", kBiDiB}, {"RLO", kBiDiRLO},
      {"RLE", kBiDiRLE}, {"LRO", kBiDiLRO}, {"LRE", kBiDiLRE}, {"PDF", kBiDiPDF}};
  std::string row;
  int agree = 0, differ = 0;
  while (std::getline(in, row)) {
    std::vector<std::string> f;
    std::stringstream ss(row);
    for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
    const uint32_t cp = std::stoul(f[0], nullptr, 16);
    if (cp > 0xFFFF) break;
    const uint8_t ours = BiDiCharClass(static_cast<char16_t>(cp));
    if (ours == kBiDiON) continue;
    auto it = names.find(f[4]);
    ASSERT_NE(it, names.end()) << f[4];
    (it->second == ours ? agree : differ)++;
  }
  // The table spans whole blocks, so a few units (marks in letter blocks, Hebrew punctuation)
  // differ from the data; the bulk must agree.
  EXPECT_GT(agree, 900);
  EXPECT_LT(differ, agree / 10);
}

TEST(BiDiUtils, TableEntries) {
  const struct {
    char16_t Unit;
    uint8_t Class;
  } cases[] = {{u' ', kBiDiWS},   {u',', kBiDiCS},    {u'.', kBiDiCS},    {u'/', kBiDiCS},
               {u'-', kBiDiON},   {u'0', kBiDiEN},    {u'9', kBiDiEN},    {u'A', kBiDiL},
               {u'z', kBiDiL},    {u'\u00F7', kBiDiON}, {u'\u00F8', kBiDiON}, {u'\u00F9', kBiDiL},
               {u'\u0301', kBiDiNSM}, {u'\u0400', kBiDiON}, {u'\u0450', kBiDiON}, {u'\u05D0', kBiDiR},
               {u'\u0627', kBiDiAL}, {u'\u064B', kBiDiNSM}, {u'\u0663', kBiDiAN}, {u'\u06F5', kBiDiAN},
               {u'\u202A', kBiDiLRE}, {u'\u202B', kBiDiRLE}, {u'\u202C', kBiDiPDF},
               {u'\u202D', kBiDiLRO}, {u'\u202E', kBiDiRLO}, {u'\u202F', kBiDiCS}, {u'\t', kBiDiON}};
  for (const auto& c : cases) EXPECT_EQ(BiDiCharClass(c.Unit), c.Class) << std::hex << int(c.Unit);
}

TEST(BiDiUtils, SplitReportsMaximalRunsAndJoinsMarks) {
  // "ab" + Hebrew + combining mark + "12" + leading mark case.
  const std::u16string text = u"ab\u05D0\u05D1\u0301 12";
  auto runs = Split(text);
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].Start, 1);
  EXPECT_EQ(runs[0].Length, 2);
  EXPECT_EQ(runs[0].Value, kBiDiL * 0x1010000u);
  EXPECT_EQ(runs[1].Start, 3);
  EXPECT_EQ(runs[1].Length, 3);  // the mark joins the Hebrew run
  EXPECT_EQ(runs[1].Value, kBiDiR * 0x1010000u);
  EXPECT_EQ(runs[2].Value, kBiDiWS * 0x1010000u);
  EXPECT_EQ(runs[3].Length, 2);

  auto lead = Split(u"\u0301\u05D0");
  ASSERT_EQ(lead.size(), 2u);
  EXPECT_EQ(BiDiRunFromValue(lead[0].Value).BiDiType, kBiDiL);
  EXPECT_EQ(BiDiRunFromValue(lead[0].Value).InitialType, kBiDiL);
  EXPECT_EQ(BiDiRunFromValue(lead[0].Value).Level, 0);

  // A sub-range, clipped to the text; no callback does nothing.
  std::vector<TSplitRun> part;
  EXPECT_EQ(SplitBiDiRuns(text, 2, 100, CollectRun, &part), 7);
  EXPECT_EQ(part[0].Start, 2);
  EXPECT_EQ(SplitBiDiRuns(text, 1, 7, nullptr, nullptr), 0);
  part.clear();
  EXPECT_EQ(SplitBiDiRuns(text, 9, 3, CollectRun, &part), 0);
  EXPECT_TRUE(part.empty());

  // Adjacent embedding codes are separate runs.
  EXPECT_EQ(Split(u"\u202B\u202B\u202C\u202C").size(), 4u);
}

TEST(BiDiUtils, SmallRoutines) {
  EXPECT_EQ(LeastGreaterOdd(0), 1);
  EXPECT_EQ(LeastGreaterOdd(1), 3);
  EXPECT_EQ(LeastGreaterOdd(2), 3);
  EXPECT_EQ(LeastGreaterEven(0), 2);
  EXPECT_EQ(LeastGreaterEven(1), 2);
  EXPECT_EQ(LeastGreaterEven(2), 4);
  EXPECT_EQ(EmbeddingDirection(3), kBiDiR);
  EXPECT_EQ(EmbeddingDirection(4), kBiDiL);
  EXPECT_TRUE(FirstStrongIsRtl(u"12 \u05D0a", 1, 5));
  EXPECT_FALSE(FirstStrongIsRtl(u"12 a\u05D0", 1, 5));
  EXPECT_TRUE(FirstStrongIsRtl(u"a\u0627", 2, 1));
  EXPECT_FALSE(FirstStrongIsRtl(u"123", 1, 3));
  const TBiDiRun r = BiDiRunFromValue(0x05020003u);
  EXPECT_EQ(r.Level, 3);
  EXPECT_EQ(r.BiDiType, 2);
  EXPECT_EQ(r.InitialType, 5);
  EXPECT_EQ(BiDiRunValue(r), 0x05020003u);
  std::vector<TBiDiRun> runs(3, BiDiRunFromValue(kBiDiL * 0x1010000u));
  SetRunClass(runs, 1, 5, kBiDiR);
  EXPECT_EQ(runs[0].BiDiType, kBiDiL);
  EXPECT_EQ(runs[2].BiDiType, kBiDiR);
  EXPECT_EQ(runs[2].InitialType, kBiDiL);
}

TEST(BiDiUtils, EdgeCasesOfResolution) {
  {  // abc: level 0 automatic, 2 left-to-right
    TLine line = Layout(u"abc", kBiDiAuto);
    ASSERT_EQ(line.Result, 1);
    EXPECT_EQ(line.Runs[0].Level, 0);
    EXPECT_EQ(Layout(u"abc", kBiDiLeftToRight).Runs[0].Level, 2);
  }
  {  // Hebrew then digits, left to right: R at 3, EN at 4, digits shown first
    TLine line = Layout(u"\u05D0\u05D1\u05D2123", kBiDiLeftToRight);
    ASSERT_EQ(line.Result, 2);
    EXPECT_EQ(line.Runs[0].Level, 3);
    EXPECT_EQ(line.Runs[1].Level, 4);
    std::vector<int32_t> order;
    ReorderBiDiRuns(line.Runs, 0, 2, order);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(line.Visual, (std::vector<int32_t>{3, 4, 5, 2, 1, 0}));
  }
  {  // 12,34: the comma becomes EN right to left, L left to right
    TLine rtl = Layout(u"12,34", kBiDiRightToLeft);
    ASSERT_EQ(rtl.Result, 3);
    EXPECT_EQ(rtl.Runs[1].BiDiType, kBiDiEN);
    TLine ltr = Layout(u"12,34", kBiDiLeftToRight);
    for (const TBiDiRun& r : ltr.Runs) EXPECT_EQ(r.BiDiType, kBiDiL);
    // A comma at the very end is left to the neutral step as ON.
    TLine trailing = Layout(u"12,", kBiDiRightToLeft);
    EXPECT_EQ(trailing.Runs[1].InitialType, kBiDiCS);
    EXPECT_EQ(trailing.Runs[1].Level, 1);
  }
  {  // RLO + Latin, right to left: forced R at level 3, drawn forced right to left
    TLine line = Layout(u"\u202Eabc", kBiDiRightToLeft);
    ASSERT_EQ(line.Result, 2);
    EXPECT_EQ(line.Runs[1].BiDiType, kBiDiR);
    EXPECT_EQ(line.Runs[1].Level, 3);
    EXPECT_EQ(RunOverride(line.Runs[1]), 4);
    EXPECT_EQ(RunOverride(Layout(u"abc", kBiDiRightToLeft).Runs[0]), 0);
    // Hebrew forced left to right is drawn forced left to right.
    TLine forced = Layout(u"\u05D0\u05D1", kBiDiForceLeftToRight);
    EXPECT_EQ(forced.Runs[0].BiDiType, kBiDiL);
    EXPECT_EQ(RunOverride(forced.Runs[0]), 3);
  }
}

// Separators, terminators and marks still waiting at the end of the text are settled by it, and
// boundary neutrals (a closing PDF) do not stop that: no call fails on them.
TEST(BiDiUtils, PendingWeakTypesAtTheEndAreSettled) {
  struct Case {
    const char16_t* Text;
    int32_t Direction;
    std::vector<int32_t> Levels;
  } cases[] = {
      {u"1,\u202C", kBiDiLeftToRight, {2, 2, 2}},  // the digit after sos L is L (W7)
      {u"1,\u202C", kBiDiRightToLeft, {2, 1, 1}},
      {u"a%", kBiDiAuto, {0, 0}},
      {u"a%\u0301", kBiDiRightToLeft, {2, 1, 1}},
      {u"\u05D0 1+", kBiDiRightToLeft, {1, 1, 2, 1}},
      {u"a\u202B1,\u202C", kBiDiLeftToRight, {2, 3, 4, 3, 3}},
  };
  test::CaptureReports capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Text));
    TLine line = Layout(c.Text, c.Direction);
    EXPECT_EQ(line.Result, int32_t(line.Runs.size()));
    EXPECT_EQ(line.Levels, c.Levels);
  }
  EXPECT_TRUE(capture.DebugLines().empty());
  EXPECT_TRUE(capture.Boxes().empty());
}

TEST(BiDiUtils, EmbeddingsDeeperThanSixtyTwoFail) {
  std::u16string text;
  for (int i = 0; i < 31; ++i) text += std::u16string(u"\u202A") + (i % 2 ? u'a' : u'b');
  test::CaptureReports capture;
  TLine line = Layout(text, kBiDiLeftToRight);
  EXPECT_EQ(line.Result, 0);
  EXPECT_EQ(line.Runs[58].Level, 62);  // the 30th code
  EXPECT_NE(line.Runs[58].BiDiType, kBiDiLRE);  // taken as a boundary neutral
  EXPECT_EQ(line.Runs[60].BiDiType, kBiDiLRE);  // the 31st, skipped
  EXPECT_EQ(line.Runs[60].Level, 0);
  // Thirty levels still resolve.
  text.resize(60);
  EXPECT_EQ(Layout(text, kBiDiLeftToRight).Result, 60);
}

TEST(BiDiUtils, InvalidInputGivesZero) {
  test::CaptureReports capture;
  std::vector<TBiDiRun> runs(2);
  EXPECT_EQ(ResolveBiDiLevels(runs, 1, kBiDiAuto, 2), 0);
  EXPECT_EQ(ResolveBiDiLevels(runs, -1, kBiDiAuto, 1), 0);
  EXPECT_EQ(ResolveBiDiLevels(runs, 0, 5, 2), 0);
  std::vector<int32_t> order{7};
  EXPECT_EQ(ReorderBiDiRuns(runs, 2, 1, order), 0);
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(ResolveBiDiLevels(runs, 0, kBiDiAuto, 0), 0);
}

TEST(BiDiUtils, ClosedEmbeddingsEndAtTheirPdf) {
  // RLE a PDF b in a left-to-right paragraph: only a is embedded.
  TLine line = Layout(u"\u202Bx\u202Cy", kBiDiAuto);
  ASSERT_EQ(line.Result, 4);
  EXPECT_EQ(line.Levels[1], 2);
  EXPECT_EQ(line.Levels[3], 0);
  // A stray PDF is ignored, and everything after it is still resolved.
  TLine stray = Layout(u"a\u202C\u05D0", kBiDiLeftToRight);
  EXPECT_EQ(stray.Levels[0], 2);
  EXPECT_EQ(stray.Levels[2], 3);
  // Two PDFs in a row close two embeddings.
  TLine two = Layout(u"\u202B\u202Ax\u202C\u202Cy", kBiDiAuto);
  EXPECT_EQ(two.Levels[2], 2);
  EXPECT_EQ(two.Levels[5], 0);
}

// --- the Unicode conformance data -------------------------------------------------------------

std::map<uint32_t, std::string> LoadUnicodeClasses() {
  std::map<uint32_t, std::string> classes;
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  for (std::string row; std::getline(in, row);) {
    std::vector<std::string> f;
    std::stringstream ss(row);
    for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
    if (f.size() > 4) classes[std::stoul(f[0], nullptr, 16)] = f[4];
  }
  return classes;
}

const char* ClassName(uint8_t c) {
  static const char* const names[] = {"ON", "L",  "R",  "AN", "EN",  "AL",  "NSM",
                                      "CS", "ES", "ET", "BN", "S",   "WS",  "B",
                                      "RLO", "RLE", "LRO", "LRE", "PDF"};
  return c < 19 ? names[c] : "?";
}

bool IsEmbeddingCode(uint8_t c) { return c >= kBiDiRLO && c <= kBiDiPDF; }

// The cases of BidiCharacterTest.txt that this algorithm claims to handle. Kept: lines whose every
// character is in the BMP and has in the built-in table the class the Unicode data gives it (this
// also excludes isolates, tabs and paragraph separators), that contain no bracket pair (an
// opening bracket followed later by its closing partner: pairs are resolved by rule N0, which is
// not part of the algorithm) and that do not end in white space (rule L1, left to the caller).
TEST(BiDiUtils, OrdersLikeTheUnicodeCharacterTest) {
  std::ifstream in("/usr/share/unicode/BidiCharacterTest.txt");
  std::ifstream brackets("/usr/share/unicode/BidiBrackets.txt");
  SLM_REQUIRE(in && brackets, "unicode-data is not installed");
  const auto classes = LoadUnicodeClasses();
  std::map<uint32_t, uint32_t> closing;
  for (std::string row; std::getline(brackets, row);) {
    row = row.substr(0, row.find('#'));
    std::vector<std::string> f;
    std::stringstream ss(row);
    for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
    if (f.size() == 3 && f[2].find('o') != std::string::npos)
      closing[std::stoul(f[0], nullptr, 16)] = std::stoul(f[1], nullptr, 16);
  }
  auto canonical = [](uint32_t c) { return c == 0x2329 ? 0x3008u : c == 0x232A ? 0x3009u : c; };

  int kept = 0, passed = 0, lineNo = 0;
  std::set<int> directions;
  for (std::string row; std::getline(in, row);) {
    ++lineNo;
    if (row.empty() || row[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream ss(row);
    for (std::string x; std::getline(ss, x, ';');) f.push_back(x);
    ASSERT_EQ(f.size(), 5u) << lineNo;
    std::vector<uint32_t> cps;
    std::stringstream cs(f[0]);
    for (std::string x; cs >> x;) cps.push_back(std::stoul(x, nullptr, 16));

    bool keep = true;
    for (uint32_t c : cps) {
      auto it = classes.find(c);
      if (c > 0xFFFF || it == classes.end() || it->second != ClassName(BiDiCharClass(static_cast<char16_t>(c))))
        keep = false;
    }
    for (size_t i = 0; keep && i < cps.size(); ++i) {
      auto it = closing.find(canonical(cps[i]));
      if (it == closing.end()) continue;
      for (size_t j = i + 1; j < cps.size(); ++j)
        if (canonical(cps[j]) == it->second) keep = false;
    }
    std::u16string text;
    for (uint32_t c : cps) text += static_cast<char16_t>(c);
    int32_t last = static_cast<int32_t>(text.size()) - 1;
    while (last >= 0 && IsEmbeddingCode(BiDiCharClass(text[last]))) --last;
    if (last >= 0 && BiDiCharClass(text[last]) == kBiDiWS) keep = false;
    if (!keep) continue;
    ++kept;

    const int fileDirection = std::stoi(f[1]);
    directions.insert(fileDirection);
    // Left to right runs at paragraph level 2 here: levels are 2 higher than the file's.
    const int32_t direction = fileDirection == 0 ? kBiDiLeftToRight : fileDirection == 1 ? kBiDiRightToLeft : kBiDiAuto;
    const int32_t offset = direction == kBiDiLeftToRight ? 2 : 0;
    TLine line = Layout(text, direction);

    std::vector<std::string> expectedLevels;
    std::stringstream ls(f[3]);
    for (std::string x; ls >> x;) expectedLevels.push_back(x);
    std::vector<int32_t> expectedOrder;
    std::stringstream os(f[4]);
    for (std::string x; os >> x;) expectedOrder.push_back(std::stoi(x));

    bool ok = line.Result == static_cast<int32_t>(line.Runs.size());
    std::string got;
    for (size_t i = 0; i < text.size(); ++i) {
      if (expectedLevels[i] == "x") continue;
      if (line.Levels[i] - offset != std::stoi(expectedLevels[i])) ok = false;
      got += std::to_string(line.Levels[i] - offset) + " ";
    }
    std::vector<int32_t> visual;
    for (int32_t i : line.Visual)
      if (!IsEmbeddingCode(BiDiCharClass(text[i]))) visual.push_back(i);
    if (visual != expectedOrder) ok = false;
    if (ok) ++passed;
    else ADD_FAILURE() << "line " << lineNo << ": " << row << "\n  levels got " << got;
  }
  EXPECT_EQ(passed, kept);
  EXPECT_GE(kept, 150);
  EXPECT_EQ(directions, (std::set<int>{0, 1, 2}));
}

}  // namespace
}  // namespace slm
