/*
 * Checks the way from raw command line text to typed values. SplitCommandLine cuts the text into
 * unquoted tokens, ParseCommandLine files them in a store under the switch they follow, and
 * TCommandItem turns a value into an integer. The last tests use the process-wide command line,
 * which is either loaded from a given text or read from the running process on first use, and
 * which must be finalized between tests.
 */
#include "foundation/app/kxCommandLine.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/streams/winFileAPI.h"

namespace slm {
namespace {

using TTokens = std::vector<std::u16string>;
using TFiled = std::map<std::u16string, TTokens>;

// Every switch of the store with its values.
TFiled Filed(TCommandsStorage* store) {
  TFiled filed;
  store->ForEach(
      [&](void*, THashList*, TKeyItem* item, bool&) {
        auto* command = static_cast<TCommand*>(item);
        // Indexing the map creates the entry even when the loop below adds nothing, so a switch
        // without values shows up with an empty list instead of vanishing from the comparison.
        TTokens& values = filed[command->Key()];
        for (int32_t i = 0; i < command->Count(); ++i) values.push_back(command->Value(i)->Text());
      },
      nullptr);
  return filed;
}

TEST(CommandLineSplit, TokensEndAtBlanksOutsideQuotesAndLoseTheirQuotes) {
  struct Case {
    const char* name;
    std::u16string text;
    TTokens tokens;
  };
  const Case cases[] = {
      {"plain", u"show.exe -slide 3", {u"show.exe", u"-slide", u"3"}},
      {"runs of blanks", u"  a   b  ", {u"a", u"b"}},
      {"tab and line feed separate", u"a\tb\nc\rd", {u"a", u"b", u"c", u"d"}},
      {"other control characters separate", u"a\x01" u"b\x1f" u"c", {u"a", u"b", u"c"}},
      {"quoted blank is kept", u"\"a b\"", {u"a b"}},
      {"quotes inside only group", u"x\"y z\"w", {u"xy zw"}},
      {"two quotes are an empty token", u"a \"\" b", {u"a", u"", u"b"}},
      {"unterminated quote runs to the end", u"-a \"b c", {u"-a", u"b c"}},
      {"quoted tab is kept", u"\"a\tb\"", {u"a\tb"}},
      {"quoted path after a switch", u"p -filename \"/tmp/my show.slm\"", {u"p", u"-filename", u"/tmp/my show.slm"}},
      {"a backslash does not escape a quote", u"\"a\\\" b\"", {u"a\\", u"b"}},
      {"characters above U+0020 stay", u"\u00a0x \u3000", {u"\u00a0x", u"\u3000"}},
      {"empty text", u"", {}},
      {"blanks only", u" \t ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.tokens) << c.name;
}

TEST(CommandLineSplit, UnquoteDropsEveryQuote) {
  struct Case {
    std::u16string span, token;
  };
  // Quotes need not be paired: a single one and three in a row both leave nothing.
  const Case cases[] = {
      {u"\"a b\"", u"a b"}, {u"\"\"", u""}, {u"\"", u""}, {u"a\"b\"c", u"abc"}, {u"\"\"\"", u""}, {u"ab", u"ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(UnquoteToken(c.span), c.token) << std::string(c.span.begin(), c.span.end());
}

TEST(CommandLineStore, SwitchesCollectTheTokensThatFollowThem) {
  struct Case {
    const char* name;
    std::u16string text;
    TFiled filed;
  };
  // The current name starts empty, so the program path is filed there. Tracing "p -a 1 - 2": p
  // goes to the empty name, 1 to a, the lone dash selects the empty name again, and 2 joins p.
  // Since names are lower-cased, -A adds to the list of -a. A leading dash makes a switch even
  // before a digit, so -5 can't be passed as a value this way.
  const Case cases[] = {
      {"values before the first switch belong to the empty name",
       u"/opt/player -Display 2 -filename \"/home/a/my show.slm\"",
       {{u"", {u"/opt/player"}}, {u"display", {u"2"}}, {u"filename", {u"/home/a/my show.slm"}}}},
      {"a dash token is a switch, never a value", u"p -time -5", {{u"", {u"p"}}, {u"time", {}}, {u"5", {}}}},
      {"a repeated switch keeps one entry", u"p -log -log x", {{u"", {u"p"}}, {u"log", {u"x"}}}},
      {"repeats append their values", u"p -a 1 -b -A 2 3", {{u"", {u"p"}}, {u"a", {u"1", u"2", u"3"}}, {u"b", {}}}},
      {"a lone dash makes the empty name current again", u"p -a 1 - 2", {{u"", {u"p", u"2"}}, {u"a", {u"1"}}}},
      {"empty tokens are skipped", u"p -a \"\" x", {{u"", {u"p"}}, {u"a", {u"x"}}}},
      {"names are lower-cased, values keep their case", u"p -ICC AdobeRGB", {{u"", {u"p"}}, {u"icc", {u"AdobeRGB"}}}},
      {"non-ASCII names are lower-cased too", u"p -\u00c4\u0416", {{u"", {u"p"}}, {u"\u00e4\u0436", {}}}},
      {"unterminated quote is one value", u"-a \"b c", {{u"a", {u"b c"}}}},
      {"/s is a value, not a switch", u"p /s", {{u"", {u"p", u"/s"}}}},
      {"nothing at all", u"", {}},
  };
  for (const Case& c : cases) {
    // Repeated switches append their values, so a store shared between cases would mix their
    // results.
    auto store = MakeRef<TCommandsStorage>();
    ParseCommandLine(c.text, store.Get());
    EXPECT_EQ(Filed(store.Get()), c.filed) << c.name;
  }
}

TEST(CommandLineStore, LookupsAreExact) {
  auto store = MakeRef<TCommandsStorage>();
  ParseCommandLine(u"p -DISPLAY 2", store.Get());
  EXPECT_TRUE(store->Exists(u"display"));
  // Only parsing lower-cases names. Lookups compare as given, so callers must ask in lower case.
  EXPECT_FALSE(store->Exists(u"Display"));
  EXPECT_EQ(store->Find(u"Display"), nullptr);
  TCommand* display = store->Find(u"display");
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(display->Count(), 1);
  EXPECT_EQ(display->Value(0)->Text(), u"2");
  // An index outside the list, on either side, answers null rather than raising.
  EXPECT_EQ(display->Value(1), nullptr);
  EXPECT_EQ(display->Value(-1), nullptr);
  // Asking for a value list adds an empty one.
  EXPECT_FALSE(store->Exists(u"cover"));
  // Values() has a side effect: it files the name it is asked for. Use Exists() or Find() to test
  // for a switch without adding it.
  EXPECT_EQ(store->Values(u"cover")->Count(), 0);
  EXPECT_TRUE(store->Exists(u"cover"));
}

TEST(CommandLineStore, ValuesAsIntegers) {
  struct Case {
    std::u16string text;
    int32_t value;
  };
  // Differs from the valid results below, so a refused text can't be mistaken for a parsed one.
  const int32_t def = -77;
  // Leading blanks and one sign are accepted, trailing characters are not. $, x and 0x start
  // hexadecimal, where 32 bits are taken as a signed pattern: $FFFFFFFF gives -1, while $100000000
  // needs a 33rd bit and gives the default. Decimal text must fit the signed range, so 2147483648
  // is refused but -2147483648 is accepted.
  const Case cases[] = {
      {u"42", 42},
      {u"  42", 42},
      {u"+7", 7},
      {u"-13", -13},
      {u"$1F", 31},
      {u"x1f", 31},
      {u"X10", 16},
      {u"0x10", 16},
      {u"0XfF", 255},
      {u"-$10", -16},
      {u"$FFFFFFFF", -1},
      {u"$80000000", INT32_MIN},
      {u"$100000000", def},
      {u"2147483647", INT32_MAX},
      {u"2147483648", def},
      {u"-2147483648", INT32_MIN},
      {u"-2147483649", def},
      {u"", def},
      {u"   ", def},
      {u"-", def},
      {u"$", def},
      {u"0x", def},
      {u"42 ", def},
      {u"4a", def},
      {u"$1G", def},
      {u"1.5", def},
      {u"\uff11", def},  // a full-width digit is no digit
      {u"007", 7},
  };
  for (const Case& c : cases) {
    auto item = MakeRef<TCommandItem>(c.text);
    EXPECT_EQ(item->AsInteger(def), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

class ProcessCommandLine : public ::testing::Test {
 protected:
  // Drops the loaded line so that it can't leak into the next test.
  void TearDown() override { FinalizeCommandLine(); }
};

TEST_F(ProcessCommandLine, TokensByIndexAndExactSearch) {
  LoadCommandLine(u"/opt/SlmViewer5 -startup -Slide 3 \"my show.slm\"");
  struct Case {
    int32_t index;
    std::u16string token;
  };
  // The line has five tokens, 0 to 4. Indexes past the end or below zero answer empty text.
  const Case cases[] = {
      {0, u"/opt/SlmViewer5"}, {1, u"-startup"}, {4, u"my show.slm"}, {5, u""}, {99, u""}, {-1, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(CommandLineToken(c.index), c.token) << c.index;
  EXPECT_TRUE(HasCommandLineToken(u"-startup"));
  // The token search works on the raw tokens, with dash and letter case, unlike the store, which
  // files -Slide as slide.
  EXPECT_FALSE(HasCommandLineToken(u"-Startup"));
  EXPECT_FALSE(HasCommandLineToken(u"startup"));
  TCommand* slide = ProcessCommands()->Find(u"slide");
  ASSERT_NE(slide, nullptr);
  EXPECT_EQ(slide->Value(0)->Text(), u"3");
  // No switch stands between 3 and the file name, so both are values of slide. Code that wants the
  // file must allow for this.
  EXPECT_EQ(slide->Value(1)->Text(), u"my show.slm");
  EXPECT_EQ(CommandLineProgramPath(), ProgramFileName());
}

TEST_F(ProcessCommandLine, WithoutArgumentsNoTokenMatches) {
  LoadCommandLine(u"/opt/Photavia");
  EXPECT_EQ(CommandLineToken(1), u"");
  EXPECT_EQ(CommandLineToken(2), u"");
  EXPECT_EQ(Filed(ProcessCommands()), (TFiled{{u"", {u"/opt/Photavia"}}}));
}

TEST_F(ProcessCommandLine, IsReadFromTheRunningProcess) {
  // With nothing loaded, CommandLineTokens() has to fetch the line from the process itself.
  FinalizeCommandLine();
  const TTokens& tokens = CommandLineTokens();
  ASSERT_FALSE(tokens.empty());
  const std::u16string name = u"slm_foundation_tests";
  // Guards the subtraction below: with a shorter token it would wrap and substr would throw.
  ASSERT_GE(tokens[0].size(), name.size());
  EXPECT_EQ(tokens[0].substr(tokens[0].size() - name.size()), name);
  EXPECT_EQ(tokens, SplitCommandLine(FileAPI->GetCommandLine()));
}

}  // namespace
}  // namespace slm
