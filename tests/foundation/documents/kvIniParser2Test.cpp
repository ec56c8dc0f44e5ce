/*
 * Checks how one line of INI text is split into kind, name, value, indent and line break, and how
 * values are escaped into a single line and back. The line tests set up a TIniParserParams with
 * Init and call ParseIniLine, which leaves offsets into the state's own text and moves Position
 * behind the line, so repeated calls walk through the text until AtEnd. Name and Value cut the
 * parts out by those offsets. The escape tests compare fixed tables and then run random texts
 * against a simple model.
 */
#include "foundation/documents/kvIniParser2.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::B;
using test::S;

// The offsets count from the start of the whole text, not of the line or the given range. A start
// outside the text makes substr throw, so a wrong offset fails the test.
std::string Name(const TIniParserParams& s) { return S(s.Text).substr(static_cast<size_t>(s.NameStart), static_cast<size_t>(s.NameLength)); }
std::string Value(const TIniParserParams& s) {
  return S(s.Text).substr(static_cast<size_t>(s.ValueStart), static_cast<size_t>(s.ValueLength));
}

// One input and the state expected after a single ParseIniLine. Name is not compared for value and
// end lines, nor Value for section and end lines, so empty strings in those rows say nothing about
// the offsets.
struct LineCase {
  std::string Text;
  int Kind;
  std::string Name;   // names of keys, sections and objects
  std::string Value;  // values, and classes of objects
  // Leading blanks and control characters, one per byte: three blanks and a tab give 4.
  int32_t Indent;
  uint8_t Break;
  int32_t Next;       // Position afterwards
};

TEST(IniParser, ClassifiesOneLine) {
  // The close cases fix the rules. An "=" right after object or end, blanks aside, makes a key, so
  // "object = 5" is a key but "object x=5" is an object named "x=5". A letter or underscore
  // directly after the word makes it plain text, while "object-1:C" is still a header. The last
  // colon splits name from class: "a:b:C" gives "a:b" and "C".
  const LineCase cases[] = {
      // blank lines and line breaks
      {"", kIniValueLine, "", "", 0, kIniBreakNone, 0},
      {"\r\n", kIniValueLine, "", "", 0, kIniBreakCRLF, 2},
      {"\n\r", kIniValueLine, "", "", 0, kIniBreakLFCR, 2},
      {"\r\r", kIniValueLine, "", "", 0, kIniBreakCR, 1},
      {"\n\n", kIniValueLine, "", "", 0, kIniBreakLF, 1},
      {"   \t", kIniValueLine, "", "", 4, kIniBreakNone, 4},
      {" \t \r\n", kIniValueLine, "", "", 3, kIniBreakCRLF, 5},
      // comments and free text
      {"; comment  \r\n", kIniValueLine, "", "; comment", 0, kIniBreakCRLF, 13},
      {"  =x = y ", kIniValueLine, "", "=x = y", 2, kIniBreakNone, 9},
      {"free text", kIniValueLine, "", "free text", 0, kIniBreakNone, 9},
      {"  ;Key=Value", kIniValueLine, "", ";Key=Value", 2, kIniBreakNone, 12},
      // section headers
      {"[Main]", kIniSectionLine, "Main", "", 0, kIniBreakNone, 6},
      {" [  Main  ] junk\n", kIniSectionLine, "Main", "", 1, kIniBreakLF, 17},
      {"[]", kIniSectionLine, "", "", 0, kIniBreakNone, 2},
      {"[ \t ]", kIniSectionLine, "", "", 0, kIniBreakNone, 5},
      {"[a]b]", kIniSectionLine, "a", "", 0, kIniBreakNone, 5},
      {"[a b=c]", kIniSectionLine, "a b=c", "", 0, kIniBreakNone, 7},
      {"[Main  ", kIniValueLine, "", "[Main", 0, kIniBreakNone, 7},
      {"[Main\r]", kIniValueLine, "", "[Main", 0, kIniBreakCR, 6},
      // object headers
      {"object", kIniObjectLine, "", "", 0, kIniBreakNone, 6},
      {"object\r\n", kIniObjectLine, "", "", 0, kIniBreakCRLF, 8},
      {"object Name:Class", kIniObjectLine, "Name", "Class", 0, kIniBreakNone, 17},
      {"  OBJECT  Name : Class  ", kIniObjectLine, "Name", "Class", 2, kIniBreakNone, 24},
      {"Object a:b:C", kIniObjectLine, "a:b", "C", 0, kIniBreakNone, 12},
      {"object :C", kIniObjectLine, "", "C", 0, kIniBreakNone, 9},
      {"object Name", kIniObjectLine, "Name", "", 0, kIniBreakNone, 11},
      {"object Name:", kIniObjectLine, "Name", "", 0, kIniBreakNone, 12},
      {"object\tName", kIniObjectLine, "Name", "", 0, kIniBreakNone, 11},
      {"object-1:C", kIniObjectLine, "-1", "C", 0, kIniBreakNone, 10},
      {"object x=5", kIniObjectLine, "x=5", "", 0, kIniBreakNone, 10},
      // keyword-like keys and text
      {"object=5", kIniKeyLine, "object", "5", 0, kIniBreakNone, 8},
      {"object \t = 5", kIniKeyLine, "object", "5", 0, kIniBreakNone, 12},
      {"objectx=5", kIniKeyLine, "objectx", "5", 0, kIniBreakNone, 9},
      {"objects", kIniValueLine, "", "objects", 0, kIniBreakNone, 7},
      {"object_1", kIniValueLine, "", "object_1", 0, kIniBreakNone, 8},
      {"obj", kIniValueLine, "", "obj", 0, kIniBreakNone, 3},
      // end lines
      {"end", kIniEndLine, "", "", 0, kIniBreakNone, 3},
      {"  END of block\r\n", kIniEndLine, "", "", 2, kIniBreakCRLF, 16},
      {"end;", kIniEndLine, "", "", 0, kIniBreakNone, 4},
      {"End=3", kIniKeyLine, "End", "3", 0, kIniBreakNone, 5},
      {"end = ", kIniKeyLine, "end", "", 0, kIniBreakNone, 6},
      {"endless", kIniValueLine, "", "endless", 0, kIniBreakNone, 7},
      {"en", kIniValueLine, "", "en", 0, kIniBreakNone, 2},
      // keys
      {"Key=Value", kIniKeyLine, "Key", "Value", 0, kIniBreakNone, 9},
      {" Key = Value = More  ", kIniKeyLine, "Key", "Value = More", 1, kIniBreakNone, 21},
      {"Key=", kIniKeyLine, "Key", "", 0, kIniBreakNone, 4},
      {"Key=   \r\n", kIniKeyLine, "Key", "", 0, kIniBreakCRLF, 9},
      {"\x01Key\x1f=\x7fv", kIniKeyLine, "Key", "\x7fv", 1, kIniBreakNone, 8},
      {"\x0c\x0bKey=v", kIniKeyLine, "Key", "v", 2, kIniBreakNone, 7},
      {"Key=a\r\nNext", kIniKeyLine, "Key", "a", 0, kIniBreakCRLF, 7},
      {"\xEF\xBB\xBFKey=v", kIniKeyLine, "\xEF\xBB\xBFKey", "v", 0, kIniBreakNone, 8},
      {"\xD0\x9A\xD0\xBB=\xE4\xB8\xAD", kIniKeyLine, "\xD0\x9A\xD0\xBB", "\xE4\xB8\xAD", 0, kIniBreakNone, 8},
      {"a b c = d e", kIniKeyLine, "a b c", "d e", 0, kIniBreakNone, 11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Text));
    TIniParserParams state;
    state.Init(B(c.Text));
    const int kind = ParseIniLine(state);
    EXPECT_EQ(kind, c.Kind);
    if (kind != kIniValueLine && kind != kIniEndLine) {
      EXPECT_EQ(Name(state), c.Name);
    }
    if (kind != kIniSectionLine && kind != kIniEndLine) {
      EXPECT_EQ(Value(state), c.Value);
    }
    EXPECT_EQ(state.Indent, c.Indent);
    EXPECT_EQ(state.LineStart, 0);
    EXPECT_EQ(state.LineBreak, c.Break);
    // Position includes the break: "Key=a" takes 5 bytes and CR LF 2 more, so the next line starts
    // at 7.
    EXPECT_EQ(state.Position, c.Next);
  }
}

TEST(IniParser, EachOfTheFourBreaksEndsOneLine) {
  // CR LF, then LF CR (one break), a lone CR, a lone CR before text, and a last line without break.
  TIniParserParams state;
  // The breaks lie at 3-4 (CR LF), 5-6 (LF CR), 8 (CR) and 9 (CR). Two characters form one break
  // only when they differ, so the CR at 8 leaves the one at 9 to end an empty line.
  state.Init(B("a=1\r\n\n\rb\r\rc"));
  std::vector<uint8_t> breaks;
  std::vector<std::string> values;
  while (!state.AtEnd()) {
    const int kind = ParseIniLine(state);
    breaks.push_back(state.LineBreak);
    values.push_back(kind == kIniKeyLine ? Name(state) + "=" + Value(state) : Value(state));
  }
  EXPECT_EQ(breaks, (std::vector<uint8_t>{kIniBreakCRLF, kIniBreakLFCR, kIniBreakCR, kIniBreakCR, kIniBreakNone}));
  EXPECT_EQ(values, (std::vector<std::string>{"a=1", "", "b", "", "c"}));
}

TEST(IniParser, ReadsOnlyTheGivenRange) {
  TIniParserParams state;
  // The 15 bytes from 2 on are "[Main]" and "Key=1" with their breaks, 8 + 7, so the range ends at
  // 17, just before "Other".
  state.Init(B("xx[Main]\r\nKey=1\r\nOther=2"), 2, 15);
  EXPECT_EQ(ParseIniLine(state), kIniSectionLine);
  EXPECT_EQ(Name(state), "Main");
  EXPECT_EQ(ParseIniLine(state), kIniKeyLine);
  EXPECT_EQ(Value(state), "1");
  EXPECT_EQ(state.LineBreak, kIniBreakCRLF);
  EXPECT_TRUE(state.AtEnd());

  // Out-of-range arguments are clipped to the text.
  state.Init(B("abc"), -5, 100);
  EXPECT_EQ(state.Position, 0);
  EXPECT_EQ(state.EndPosition, 3);
  // The start 10 becomes 3, the length of the text, and with a count of -1 the range is empty.
  state.Init(B("abc"), 10, -1);
  EXPECT_EQ(state.Position, 3);
  EXPECT_EQ(state.EndPosition, 3);
  // A damaged state is refused rather than read past the text.
  test::CaptureReports capture;
  state.EndPosition = 50;
  EXPECT_THROW(ParseIniLine(state), EAbort);
}

// --- escaped values ---------------------------------------------------------------------------

TEST(IniEscape, EscapeIniValue) {
  // A break in any of the four forms becomes a backslash and n; other characters below 0x20 are
  // dropped, while 0x7F stays. Backslashes are doubled, which keeps a typed "\n" in the text apart
  // from a real break.
  const struct {
    std::u16string Text;
    std::string Escaped;
  } cases[] = {
      {u"", ""},
      {u"plain", "plain"},
      {u"a\r\nb", "a\\nb"},
      {u"a\n\rb", "a\\nb"},
      {u"a\r\rb", "a\\n\\nb"},
      {u"a\n\nb", "a\\n\\nb"},
      {u"a\r\n\r\nb\r", "a\\n\\nb\\n"},
      {u"tab\there", "tabhere"},
      {u"\x01x\x1f\x7f", "x\x7f"},
      {u"back\\slash\\", "back\\\\slash\\\\"},
      {u"\\n is not a break", "\\\\n is not a break"},
      {u"\u00E9\u4E2D\U0001F600", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Escaped);
    EXPECT_EQ(S(EscapeIniValue(c.Text)), c.Escaped);
  }
}

TEST(IniEscape, UnescapeIniBytes) {
  // Two escapes are accepted, \n and \\, and \n comes back as CR LF whatever break it stood for.
  // Another letter, a capital N or a backslash at the end makes the whole text invalid.
  const struct {
    std::string Bytes;
    bool Ok;
    std::string Text;
  } cases[] = {
      {"", true, ""},
      {"plain", true, "plain"},
      {"a\\nb", true, "a\r\nb"},
      {"\\\\", true, "\\"},
      {"\\\\n", true, "\\n"},
      {"\\n\\n", true, "\r\n\r\n"},
      {"a\\tb", false, ""},
      {"a\\N", false, ""},
      {"abc\\", false, ""},
      {"\\", false, ""},
      {"line\r\nbreak", true, "line\r\nbreak"},  // raw breaks pass as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    EXPECT_EQ(S(UnescapeIniBytes(B(c.Bytes))), c.Text);
    // The old content shows that a failed call empties the result instead of leaving it untouched.
    TByteString result = B("stale");
    EXPECT_EQ(TryUnescapeIniBytes(B(c.Bytes), 0, kToEnd, result), c.Ok);
    EXPECT_EQ(S(result), c.Text);
  }
  // A range: only its escapes count.
  EXPECT_EQ(S(UnescapeIniBytes(B("\\x[a\\nb]\\"), 3, 4)), "a\r\nb");
  EXPECT_EQ(UnescapeIniText(B("\xC3\xA9\\n")), u"\u00E9\r\n");
}

TEST(IniEscape, RandomTextsSurviveEscapingWithBreaksAsCRLF) {
  std::mt19937 rng(1603);
  // Tab is the one control character here besides the breaks; another one would have to be dropped
  // in the model below as well.
  const std::u16string alphabet = u"ab\\n=;[] \r\n\t\u00E9\u4E2D";
  for (int round = 0; round < 500; ++round) {
    std::u16string text;
    const int length = static_cast<int>(rng() % 40);
    for (int i = 0; i < length; ++i) text += alphabet[rng() % alphabet.size()];
    // What comes back: tabs gone, every break (CR LF, LF CR, CR, LF) as CR LF.
    std::u16string expected;
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (c == u'\t') continue;
      if (c == u'\r' || c == u'\n') {
        // Skips the partner of a two-character break: CR LF gives one break, CR CR gives two.
        if (i + 1 < text.size() && text[i + 1] == (c == u'\r' ? u'\n' : u'\r')) ++i;
        expected += u"\r\n";
      } else {
        expected += c;
      }
    }
    const TByteString escaped = EscapeIniValue(text);
    const std::string bytes = S(escaped);
    // An escaped value has to fit on one line of a document, so no raw break or tab may be left.
    ASSERT_EQ(bytes.find_first_of("\r\n\t"), std::string::npos);
    ASSERT_EQ(UnescapeIniText(escaped), expected);
  }
}

}  // namespace
}  // namespace slm
