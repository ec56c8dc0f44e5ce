/*
 * Checks how text is cut into runs that each get a face able to draw them. ReplaceFonts offers
 * each run to a callback, which may refuse it and so send it on to the next font; characters that
 * no font has come back unsubstituted. The cuts must respect clusters, meaning a base character
 * with its marks or a surrogate pair, and changes of direction. Caret stops are tested on the same
 * clusters. Positions are 1-based for runs and cluster lengths but 0-based for caret stops. Other
 * tests cover fitted fallback sizes, the fallback name lists and the cutting of long face names.
 */
#include "toolkit/text/winFontSubstitute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/PlatformText.h"
#include "support/TestSupport.h"
#include "foundation/text/kvUnicodeCharInfo.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// One accepted run. Start is 1-based and counts UTF-16 units. Substituted is 1 when a face was
// found, even if that is the requested one, and 0 when none has the characters.
struct TRunRecord {
  int32_t Start;
  int32_t Length;
  uint8_t Substituted;
  TFontParams Params;
};

// Runs the replacer over the whole text and records the accepted runs in order. A substituted run
// whose face is named by refuse is turned down and not recorded, so the replacer has to offer that
// text again with another font.
std::vector<TRunRecord> Split(const std::u16string& text, const TFontParams& font,
                              const std::u16string& refuse = u"") {
  std::vector<TRunRecord> runs;
  FontReplacer()->ReplaceFonts(
      text, 1,
      [&](const std::u16string&, int32_t start, uint8_t& accept, uint8_t substituted,
          const TFontParams& params, int32_t length) {
        if (substituted && params.Name == refuse) {
          accept = 0;
          return;
        }
        runs.push_back({start, length, substituted, params});
      },
      font, static_cast<int32_t>(text.size()));
  return runs;
}

TFontParams Arial(float size = 12) { return MakeFontParams(u"Arial", 0, true, size, {}, {}); }

// Every character of a substituted run really has a glyph in the face its name opens.
void ExpectRunsDrawable(const std::u16string& text, const std::vector<TRunRecord>& runs) {
  // Every run adds to the total, unsubstituted ones too, so the final check catches text that was
  // dropped or delivered twice. Only substituted runs promise a glyph for each character.
  int32_t total = 0;
  for (const TRunRecord& run : runs) {
    total += run.Length;
    if (!run.Substituted) continue;
    auto face = CreateGdiFont(run.Params);
    ASSERT_TRUE(face);
    for (int32_t i = 0; i < run.Length; ++i)
      EXPECT_TRUE(face->HasChar(text[static_cast<size_t>(run.Start - 1 + i)]))
          << "char " << run.Start + i << " in " << std::string(run.Params.Name.begin(), run.Params.Name.end());
  }
  EXPECT_EQ(total, static_cast<int32_t>(text.size()));
}

// Substituted is expected to be 1 although the face is Arial itself: the flag says that a face was
// found, not that it differs from the requested one.
TEST(FontReplacer, CoveredTextIsOneRunWithTheRequestedParams) {
  const TFontParams font = Arial(11);
  const auto runs = Split(u"Hello, world", font);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].Start, 1);
  EXPECT_EQ(runs[0].Length, 12);
  EXPECT_EQ(runs[0].Substituted, 1);
  EXPECT_TRUE(FontParamsEqual(runs[0].Params, font));
}

TEST(FontReplacer, FallbackFacesHaveTheCharacters) {
  struct TCase {
    std::u16string Text;
    bool ArialHasAll;
  };
  const std::vector<TCase> cases = {
      {u"Shalom \u05E9\u05DC\u05D5\u05DD", true},        // Hebrew: the Arial stand-in has it
      {u"Salam \u0633\u0644\u0627\u0645 ok", false},      // Arabic: a fallback face
      {u"\u0531\u0532 Armenian and \u0394\u03B5\u03BB\u03C4\u03B1", false},
  };
  for (const TCase& c : cases) {
    const auto runs = Split(c.Text, Arial());
    ExpectRunsDrawable(c.Text, runs);
    bool allArial = true;
    // One unsubstituted run or one run in another face is enough to clear this.
    for (const auto& run : runs) allArial = allArial && run.Substituted && run.Params.Name == u"Arial";
    EXPECT_EQ(allArial, c.ArialHasAll);
    for (const auto& run : runs)
      if (run.Params.Name != u"Arial" && run.Substituted) {
        // Fallback sizes are fitted to the requested ascent.
        TFontMetrics requested, fitted;
        GetFontMetricsOf(Arial(), requested);
        GetFontMetricsOf(run.Params, fitted);
        EXPECT_LE(fitted.Ascent, requested.Ascent);
      }
  }
}

// The expected runs are 1 to 2 for "ab", 3 to 4 for the unassigned pair and 5 to 6 for "cd". The
// middle one carries the requested parameters unchanged, since there is no better face to name.
TEST(FontReplacer, CharactersNoFontHasGoUnsubstituted) {
  // Unassigned code points: no face maps them, whatever fonts the machine has.
  const std::u16string text = u"ab\u0378\u0379cd";
  const auto runs = Split(text, Arial());
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].Start, 3);
  EXPECT_EQ(runs[1].Length, 2);
  EXPECT_EQ(runs[1].Substituted, 0);
  EXPECT_TRUE(FontParamsEqual(runs[1].Params, Arial()));
  EXPECT_EQ(runs[0].Substituted, 1);
  EXPECT_EQ(runs[2].Substituted, 1);
}

// Arial has all of "Hello", so only the refusal can move the text elsewhere. The replacement must
// still be a face that really has the letters, not the unsubstituted last resort.
TEST(FontReplacer, RefusedRunsMoveToTheNextFont) {
  const auto runs = Split(u"Hello", Arial(), u"Arial");
  ASSERT_FALSE(runs.empty());
  for (const auto& run : runs) {
    EXPECT_NE(run.Params.Name, u"Arial");
    EXPECT_EQ(run.Substituted, 1);
  }
  ExpectRunsDrawable(u"Hello", runs);
}

// A run that began with a mark would part it from its base and could draw the two in different
// faces. So the first character of every run is checked, whichever face the run got.
TEST(FontReplacer, MarksStayWithTheirBase) {
  // Combining marks after bases of several scripts, some only fallback faces have.
  const std::u16string text = u"e\u0301\u0302x\u0633\u064E\u0644\u0650a\u0308\u4E2D\u0301z";
  const auto runs = Split(text, Arial());
  for (const auto& run : runs)
    EXPECT_NE(WideCharInfo(text[static_cast<size_t>(run.Start - 1)]).Kind, ckMark) << run.Start;
}

// The Hebrew letters occupy positions 4 to 6, so runs must begin at 4 and at 7. An earlier case
// has Arial covering both scripts, so these cuts come from the change of direction and not from
// missing glyphs.
TEST(FontReplacer, RightToLeftInsideLeftToRightIsCutFirst) {
  const std::u16string text = u"ab \u05D0\u05D1\u05D2 cd";
  const auto runs = Split(text, Arial());
  std::vector<int32_t> starts;
  for (const auto& run : runs) starts.push_back(run.Start);
  EXPECT_NE(std::find(starts.begin(), starts.end(), 4), starts.end());
  EXPECT_NE(std::find(starts.begin(), starts.end(), 7), starts.end());
}

// Either condition alone is enough: empty text with a count of 5, or a count of 0 with text
// present. The handler must not be called even once, not even with an empty run.
TEST(FontReplacer, EmptyTextOrCountGivesNoRuns) {
  int calls = 0;
  auto handler = [&](const std::u16string&, int32_t, uint8_t&, uint8_t, const TFontParams&, int32_t) { ++calls; };
  FontReplacer()->ReplaceFonts(u"", 1, handler, Arial(), 5);
  FontReplacer()->ReplaceFonts(u"abc", 1, handler, Arial(), 0);
  EXPECT_EQ(calls, 0);
}

TEST(FontReplacer, FittedSizeIsTheTallestWithinTheAscent) {
  TFontReplacer* replacer = FontReplacer();
  TFontItem* item = replacer->GetFontItem(MakeFontParams(u"DejaVu Sans", 0, false, 12, {}, {}));
  ASSERT_NE(item, nullptr);
  for (float size : {8.0f, 12.0f, 30.0f}) {
    TFontMetrics target;
    GetFontMetricsOf(Arial(size), target);
    const float fitted = replacer->FitFallbackSize(item, target, Arial(size));
    TFontMetrics at, above;
    GetFontMetricsOf(MakeFontParams(u"DejaVu Sans", 0, false, fitted, {}, {}), at);
    // At 96 dpi 0.75 points are exactly one pixel (0.75 * 96 / 72 = 1). The fitted size must stay
    // within the target ascent, and one pixel more must exceed it.
    GetFontMetricsOf(MakeFontParams(u"DejaVu Sans", 0, false, fitted + 0.75f, {}, {}), above);
    EXPECT_LE(at.Ascent, target.Ascent) << size;
    EXPECT_GT(above.Ascent, target.Ascent) << size;
  }
}

TEST(FontReplacer, CoveredPrefixAssertsOnBadIndexes) {
  TFontItem* item = FontReplacer()->GetFontItem(Arial());
  ASSERT_NE(item, nullptr);
  // The last two arguments are the count and the 1-based position. The prefix stops at the first
  // character the face lacks: "a" and "b" are covered, the Chinese character is not, so the result
  // is 2.
  EXPECT_EQ(CoveredPrefix(item, 0, u"ab\u4E2Dc", 4, 1), 2);
  test::CaptureReports capture;
  try {
    // Position 2 with a count of 3 would need characters 2 to 4 of a text that has 3. FAIL is
    // reached only if no EAbort comes.
    CoveredPrefix(item, 0, u"abc", 3, 2);
    FAIL();
  } catch (const EAbort&) {
  }
  try {
    CoveredPrefix(item, 0, u"abc", 1, 0);
    FAIL();
  } catch (const EAbort&) {
  }
  const auto lines = capture.DebugLines();
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_NE(all.find("Indexes of the String: APos = 2; ACount = 3; String = abc"), std::string::npos) << all;
  EXPECT_NE(all.find("APos is out of Range, APos < 1"), std::string::npos) << all;
}

// Pos is 1-based and End is the last position that may be used. In the second row the base takes
// position 1 and its marks 2 and 3, so the length is 3; with End at 2 the cluster is cut to 2.
TEST(FontReplacer, ClusterLength) {
  struct TCase {
    std::u16string Text;
    int32_t Pos, End, Expected;
  };
  const std::vector<TCase> cases = {
      {u"abc", 1, 3, 1},
      {u"e\u0301\u0302x", 1, 4, 3},
      {u"e\u0301\u0302x", 1, 2, 2},           // stops at end
      {u"\U0001F600\u0301z", 1, 4, 3},        // surrogate pair plus mark
  };
  for (const auto& c : cases) EXPECT_EQ(ClusterLength(c.Text, c.Pos, c.End), c.Expected);
}

// Caret stops walk the same clusters forwards and backwards, and no stop lies inside a pair or
// before a mark.
TEST(FontReplacer, CaretStopsFollowTheClusters) {
  struct TCase {
    const char* Name;
    std::u16string Text;
    // Offsets between UTF-16 units, from 0 to the length. In "pair" the emoji fills units 1 and 2,
    // so offset 2 would lie inside it and is no stop. The lone halves come in the order low, high,
    // which does not form a pair.
    std::vector<int32_t> Stops;
  };
  const std::vector<TCase> cases = {
      {"plain", u"abc", {0, 1, 2, 3}},
      {"pair", u"x\U0001F600y", {0, 1, 3, 4}},
      {"two marks", u"xe\u0301\u0302y", {0, 1, 4, 5}},
      {"pair and mark", u"\U0001F600\u0301z", {0, 3, 4}},
      {"a leading mark stands alone", u"\u0301a", {0, 1, 2}},
      {"lone halves are characters", std::u16string{0xDE00, 0xD83D, u'z'}, {0, 1, 2, 3}},
      {"empty", u"", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t length = static_cast<int32_t>(c.Text.size());
    // Both walks end only if each call moves on: NextClusterStop has to return more than it was
    // given below the length, and PrevClusterStop less than it was given above 0.
    std::vector<int32_t> forward = {0};
    while (forward.back() < length) forward.push_back(NextClusterStop(c.Text, forward.back()));
    EXPECT_EQ(forward, c.Stops);
    std::vector<int32_t> backward = {length};
    while (backward.front() > 0) backward.insert(backward.begin(), PrevClusterStop(c.Text, backward.front()));
    EXPECT_EQ(backward, c.Stops);
    // From inside a cluster both ways lead out of it.
    for (size_t i = 1; i < c.Stops.size(); ++i)
      for (int32_t p = c.Stops[i - 1] + 1; p < c.Stops[i]; ++p) {
        // In "two marks" the offsets 2 and 3 lie inside the cluster, so the next stop is 4 and the
        // previous one 1 from either of them.
        EXPECT_EQ(NextClusterStop(c.Text, p), c.Stops[i]) << p;
        EXPECT_EQ(PrevClusterStop(c.Text, p), c.Stops[i - 1]) << p;
      }
  }
}

// Both arguments shape the list. For version 12 the language changes the name at index 6, and
// versions 10 and 11 have 23 names where 8, 12 and 13 have 14. For version 13 and language 4 one
// name stands before "Leelawadee UI", which is then found at index 8.
TEST(FallbackFontNames, ByVersionAndLanguage) {
  struct TCase {
    uint8_t Version;
    uint16_t Language;
    size_t Count;
    size_t Index;
    std::u16string Name;
  };
  const std::vector<TCase> cases = {
      {12, 9, 14, 6, u"Leelawadee UI"},   {13, 17, 14, 6, u"Yu Gothic UI"},
      {12, 18, 14, 6, u"Malgun Gothic"},  {13, 4, 14, 7, u"Microsoft YaHei UI"},
      {13, 4, 14, 8, u"Leelawadee UI"},   {11, 9, 23, 14, u"Aparajita"},
      {10, 9, 23, 15, u"\tDFKai-SB"},     {8, 9, 14, 9, u"Arial"},
  };
  for (const auto& c : cases) {
    const auto names = FallbackFontNames(c.Version, c.Language);
    // Must be an ASSERT, because the next line indexes the list without a range check.
    ASSERT_EQ(names.size(), c.Count);
    EXPECT_EQ(names[c.Index], c.Name);
  }
}

// Items are compared by address, so two fallback names that lead to the same TFontItem may put it
// in the list only once. Arial has to come first.
TEST(FontReplacer, FallbackListHoldsInstalledFacesOnce) {
  TFontReplacer* replacer = FontReplacer();
  ASSERT_GT(replacer->FallbackCount(), 1);
  EXPECT_EQ(replacer->FallbackItem(0)->Font.Name, u"Arial");
  std::vector<TFontItem*> seen;
  for (int32_t i = 0; i < replacer->FallbackCount(); ++i) {
    TFontItem* item = replacer->FallbackItem(i);
    EXPECT_EQ(std::find(seen.begin(), seen.end(), item), seen.end());
    seen.push_back(item);
  }
}

// Face names hold 31 characters; a longer one is cut, never an assertion.
TEST(FontHandle, FaceNameLength) {
  test::CaptureReports capture;
  // "Liberation Serif" has 16 characters, so the padding is 15, 16 and 284: an exact fit, one too
  // many and far too many. A length below 16 would wrap the unsigned subtraction.
  for (size_t length : {31u, 32u, 300u}) {
    EXPECT_TRUE(CreateFontHandle(u"Liberation Serif" + std::u16string(length - 16, u'x'), 96, 0, 10)) << length;
  }
  EXPECT_TRUE(capture.DebugLines().empty());
  EXPECT_TRUE(capture.Boxes().empty());
}

}  // namespace
}  // namespace slm
