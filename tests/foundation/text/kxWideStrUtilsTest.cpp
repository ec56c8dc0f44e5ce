/*
 * Checks the UTF-16 string helpers for comparing at a position, replacing, scanning by character
 * set, trimming, and turning text into numbers, lists and GUIDs. Several tests walk a table of
 * inputs and expected results, and convert strings through U8 so that a failure prints readable
 * UTF-8. Character positions count from 1, so 0 and length + 1 are free to mean that a scan found
 * nothing. Refused numbers are expected to throw EConvertError with the offending text in the
 * message, which ExpectConvertError checks for the integer, float and list tests alike; a refused
 * GUID gives false instead.
 */
#include <gtest/gtest.h>

#include <functional>

#include "foundation/text/kvUTF8.h"
#include "foundation/text/kxWideStrUtils.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::U8;

// The result is the difference of the first two unequal units, taken over the length of sub only:
// "ll" at 3 in "hello" gives 0 although an "o" follows. Positions before or after the text read as
// 0, so "c" at 9 gives 0 - 'c'. Units count as unsigned: 0xFFFF against 1 gives 0xFFFE, not a
// negative number.
TEST(kxWideStrUtils, CompareAtW) {
  struct Case {
    const char16_t* text;
    const char16_t* sub;
    int position;
    int expected;
  } cases[] = {
      {u"hello", u"ll", 3, 0},
      {u"hello", u"hello", 1, 0},
      {u"hello", u"lo", 3, 'l' - 'o'},
      {u"hello", u"x", 1, 'h' - 'x'},
      {u"hi", u"his", 1, -'s'},  // past the end counts as 0
      {u"abc", u"", 2, 0},
      {u"abc", u"c", 9, -'c'},
      {u"abc", u"a", 0, -'a'},
      {u"\uFFFF", u"\u0001", 1, 0xFFFE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareAtW(c.text, c.sub, c.position), c.expected) << U8(c.text) << " " << U8(c.sub);
}

// Matches are taken from left to right and the search resumes behind the matched text, never
// inside it or in the replacement. In "ababa" the match of "aba" covers positions 1 to 3, so only
// "ba" is left and the result is "xba".
TEST(kxWideStrUtils, ReplaceAllW) {
  struct Case {
    const char16_t* text;
    const char16_t* find;
    const char16_t* replacement;
    const char16_t* expected;
  } cases[] = {
      {u"a.b.c", u".", u"--", u"a--b--c"},
      {u"abc", u"abcd", u"x", u"abc"},  // find longer than text
      {u"abc", u"", u"x", u"abc"},      // nothing to find
      {u"", u"a", u"x", u""},
      {u"ba ab", u"ab", u"X", u"ba X"},  // same unit sum, different text
      {u"ad bc", u"bc", u"Z", u"ad Z"},
      {u"abab", u"ab", u"ab", u"abab"},
      {u"x\U0001F600y\U0001F600", u"\U0001F600", u"!", u"x!y!"},
      // Overlapping occurrences: the first one wins, as in Python's str.replace.
      {u"aaaa", u"aa", u"b", u"bb"},
      {u"aaaaa", u"aa", u"", u"a"},
      {u"ababa", u"aba", u"x", u"xba"},
      {u"aaa", u"aa", u"xyz", u"xyza"},
      // Random cases with their results from Python's str.replace.
      {u"abba", u"abb", u"x", u"xa"},
      {u"bbba", u"a", u"ab", u"bbbab"},
      {u"aaaababb", u"bbb", u"ab", u"aaaababb"},
      {u"baaa", u"ab", u"ab", u"baaa"},
      {u"bbbbbabab", u"aba", u"x", u"bbbbbxb"},
      {u"bbaabbab", u"b", u"x", u"xxaaxxax"},
      {u"bbaaba", u"a", u"", u"bbb"},
      {u"bbba", u"abb", u"yy", u"bbba"},
  };
  for (const Case& c : cases) {
    // Old content must vanish even when nothing is replaced, as with an empty text or an empty
    // find.
    std::u16string result = u"stale";
    ReplaceAllW(c.text, c.find, c.replacement, result);
    EXPECT_EQ(U8(result), U8(c.expected)) << U8(c.text) << " / " << U8(c.find);
  }
  // The result may be the text itself.
  std::u16string s = u"one two one";
  // Writing the shorter "1" straight into s would shift the text still to be searched, so this
  // holds only if the output does not disturb the input while it is read.
  ReplaceAllW(s, u"one", u"1", s);
  EXPECT_EQ(U8(s), "1 two 1");
}

// Ignoring case must reach beyond ASCII, hence the Cyrillic and umlaut rows. Folding may serve the
// search only: "xAbCy" has to come out as "xQy", with the text around the match copied from the
// original.
TEST(kxWideStrUtils, ReplaceTextWIgnoringCase) {
  struct Case {
    const char16_t* text;
    const char16_t* find;
    const char16_t* replacement;
    bool ignoreCase;
    const char16_t* expected;
  } cases[] = {
      {u"Abc abc", u"ABC", u"x", true, u"x x"},
      {u"Abc abc", u"ABC", u"x", false, u"Abc abc"},
      {u"Abc abc", u"abc", u"x", false, u"Abc x"},
      {u"xAbCy", u"abc", u"Q", true, u"xQy"},  // the text around keeps its case
      {u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043F\u0420\u0418\u0412\u0415\u0422",
       u"\u043F\u0440\u0438\u0432\u0435\u0442", u"-", true, u"- -"},
      {u"\u00C4b\u00E4B", u"\u00E4b", u"=", true, u"=="},
      {u"aAaA", u"AA", u"b", true, u"bb"},
      {u"abc", u"", u"x", true, u"abc"},
  };
  for (const Case& c : cases) {
    std::u16string result;
    ReplaceTextW(c.text, c.find, c.replacement, result, c.ignoreCase);
    EXPECT_EQ(U8(result), U8(c.expected)) << U8(c.text) << " / " << U8(c.find);
  }
}

// In the sample text the blanks stand at 1, 2, 5 and 6, and the letters at 3 and 4. The Ex forms
// look only between start and end. Backwards they run from end down to start, so start stays the
// lower bound and a miss gives start - 1, while a forward miss gives end + 1.
TEST(kxWideStrUtils, SkipAndFindChars) {
  const TCharSet blanks = TCharSet::Of(" \t");
  const std::u16string text = u"  ab \t";  // length 6
  EXPECT_EQ(SkipCharsW(text, blanks, 1), 3);
  EXPECT_EQ(SkipCharsW(text, blanks, 0), 3);  // start counts as at least 1
  EXPECT_EQ(SkipCharsW(text, blanks, 4), 4);
  EXPECT_EQ(SkipCharsW(text, blanks, 5), 7);  // none: length + 1
  EXPECT_EQ(SkipCharsW(u"", blanks, 1), 1);
  EXPECT_EQ(SkipCharsExW(text, blanks, 1, false, 2), 3);  // none up to end: end + 1
  EXPECT_EQ(SkipCharsExW(text, blanks, 1, false, 99), 3);
  EXPECT_EQ(SkipCharsExW(text, blanks, 1, true, 6), 4);  // backwards: last non-blank
  EXPECT_EQ(SkipCharsExW(text, blanks, 5, true, 6), 4);  // none from 5: start - 1
  EXPECT_EQ(SkipCharsExW(text, blanks, 1, true, 2), 0);
  EXPECT_EQ(SkipCharsExW(text, blanks, 1, true, 99), 4);  // end clipped to the text

  EXPECT_EQ(FindCharsW(text, blanks, 3), 5);
  EXPECT_EQ(FindCharsW(u"abc", blanks, 1), 4);
  EXPECT_EQ(FindCharsExW(u"a b c", blanks, 1, false, 5), 2);
  EXPECT_EQ(FindCharsExW(u"a b c", blanks, 1, true, 5), 4);
  // The scan begins at 3, the "b", and moves down to the blank at 2; the blank at 4 lies beyond
  // end.
  EXPECT_EQ(FindCharsExW(u"a b c", blanks, 1, true, 3), 2);
  EXPECT_EQ(FindCharsExW(u"abc", blanks, 2, true, 3), 1);
  EXPECT_EQ(FindCharsExW(u"abc", blanks, 1, false, 2), 3);

  // A character of 256 and above is never in a set, even when its low byte is.
  const TCharSet letterA = TCharSet::Of("A");
  // 0x0141 cut to its low byte would be 0x41, the letter A, and a lookup by that byte would
  // wrongly skip it.
  EXPECT_EQ(SkipCharsW(u"\u0141A", letterA, 1), 1);
  EXPECT_EQ(FindCharsW(u"\u0141A", letterA, 1), 2);
}

// The two trims differ in what they remove: TrimSpacesW leaves a tab in place, while TrimRightW
// also takes tabs, line ends and the control character 1 but leaves the start of the text alone. A
// no-break space survives TrimRightW.
TEST(kxWideStrUtils, Trimming) {
  EXPECT_EQ(U8(TrimSpacesW(u" \ta ")), "\ta");  // a leading tab stays
  EXPECT_EQ(U8(TrimSpacesW(u"  a b  ")), "a b");
  EXPECT_EQ(U8(TrimSpacesW(u"   ")), "");
  EXPECT_EQ(U8(TrimSpacesW(u"")), "");
  EXPECT_EQ(U8(TrimRightW(u" a\t")), " a");  // a trailing tab goes
  EXPECT_EQ(U8(TrimRightW(u"a \r\n\x01 ")), "a");
  EXPECT_EQ(U8(TrimRightW(u"a\u00A0")), U8(u"a\u00A0"));
  EXPECT_EQ(U8(TrimRightW(u"\t\t")), "");
}

// Runs the call and fails the test if it returns normally. An exception of another type is not
// caught here and goes on to the test framework.
void ExpectConvertError(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no error for " << message;
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), message);
    // Handlers written for TCommonException must receive conversion errors too.
    EXPECT_NE(dynamic_cast<const TCommonException*>(&e), nullptr);
  }
}

// Leading spaces and one sign are accepted, but a tab, trailing spaces, hexadecimal and full-width
// digits are not. Values just outside the 32-bit range are refused rather than wrapped.
TEST(kxWideStrUtils, StrToIntW) {
  struct Good {
    const char16_t* text;
    int32_t value;
  } good[] = {{u"0", 0},
              {u"123", 123},
              {u"-45", -45},
              {u"+7", 7},
              {u"  12", 12},
              {u"007", 7},
              {u"2147483647", INT32_MAX},
              {u"-2147483648", INT32_MIN}};
  for (const Good& g : good) {
    EXPECT_EQ(StrToIntW(g.text), g.value) << U8(g.text);
    // No value in the table is -1, so a fallback to the default cannot pass unnoticed.
    EXPECT_EQ(StrToIntDefW(g.text, -1), g.value) << U8(g.text);
  }
  const char16_t* bad[] = {u"",
                           u" ",
                           u"-",
                           u"12 ",
                           u"1.5",
                           u"\t5",
                           u"2147483648",
                           u"-2147483649",
                           u"0x10",
                           u"\uFF11\uFF12",
                           u"99999999999999999999",
                           u"1e3",
                           u"- 1"};
  for (const char16_t* b : bad) {
    EXPECT_EQ(StrToIntDefW(b, -77), -77) << U8(b);
    // The message quotes the text untrimmed, so "12 " keeps its space between the quotes.
    ExpectConvertError([&] { StrToIntW(b); }, "\"" + U8(b) + "\" is not a valid integer value");
  }
}

// Unlike the integer form, this one accepts trailing spaces. A value too small for a double
// becomes 0, while one too large, such as 1e400, is an error.
TEST(kxWideStrUtils, StrToFloatW) {
  struct Good {
    const char16_t* text;
    double value;
  } good[] = {{u"1.5", 1.5},        {u" -2.25 ", -2.25}, {u"1e3", 1000},   {u".5", 0.5},          {u"5.", 5},
              {u"+0.125E+2", 12.5}, {u"1e-400", 0},      {u"0e999999", 0}, {u"00000.000001e6", 1}};
  for (const Good& g : good) EXPECT_DOUBLE_EQ(StrToFloatW(g.text), g.value) << U8(g.text);
  // The C function strtod would take inf, nan and 0x1p3, and would stop quietly before the x of
  // 1.5x; here the whole text must be a plain decimal number.
  const char16_t* bad[] = {u"", u"1,5", u"abc", u"1e", u"inf", u"nan", u"1e400", u"--1", u".", u"0x1p3", u"1.5x"};
  for (const char16_t* b : bad)
    ExpectConvertError([&] { StrToFloatW(b); }, "\"" + U8(b) + "\" is not a valid integer value");
}

TEST(kxWideStrUtils, StrToIntArrayW) {
  // The extra parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  EXPECT_EQ(StrToIntArrayW(u" 1, 2 ,3"), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(StrToIntArrayW(u""), std::vector<int32_t>{});
  EXPECT_EQ(StrToIntArrayW(u"5,"), std::vector<int32_t>{5});  // a trailing comma starts no item
  // Items are trimmed before conversion, so tabs are fine here although StrToIntW refuses them.
  EXPECT_EQ(StrToIntArrayW(u"\t-7\t"), std::vector<int32_t>{-7});
  EXPECT_EQ(StrToIntArrayW(u"2024,3,0,5,9,5,3,7"), (std::vector<int32_t>{2024, 3, 0, 5, 9, 5, 3, 7}));
  ExpectConvertError([] { StrToIntArrayW(u"1,,3"); }, "\"\" is not a valid integer value");
  ExpectConvertError([] { StrToIntArrayW(u",5"); }, "\"\" is not a valid integer value");  // leading comma
  // Blanks after the last comma do start an item, which is empty once trimmed; "5," above ends
  // right at its comma and starts none.
  ExpectConvertError([] { StrToIntArrayW(u"1,2,  "); }, "\"\" is not a valid integer value");
  ExpectConvertError([] { StrToIntArrayW(u"1, x y ,3"); }, "\"x y\" is not a valid integer value");
}

TEST(kxWideStrUtils, StrToGUIDW) {
  // From Python's uuid: fields[0..2] and bytes[8:16].
  TGUID g;
  ASSERT_TRUE(StrToGUIDW(u"{32bfa684-92ab-4adf-b2ba-4ae53a87dbd7}", g));
  EXPECT_EQ(g.D1, 0x32BFA684u);
  EXPECT_EQ(g.D2, 0x92AB);
  EXPECT_EQ(g.D3, 0x4ADF);
  // D4 holds the last two groups byte by byte in text order, across the hyphen: b2 ba, then 4a e5
  // and so on.
  const uint8_t d4[8] = {0xB2, 0xBA, 0x4A, 0xE5, 0x3A, 0x87, 0xDB, 0xD7};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g.D4[i], d4[i]) << i;
  ASSERT_TRUE(StrToGUIDW(u"{03EC56FF-f903-11F1-9f2E-123456789aBC}", g));
  // Either letter case is read, but upper case is written.
  EXPECT_EQ(U8(GUIDToStrW(g)), "{03EC56FF-F903-11F1-9F2E-123456789ABC}");

  for (int i = 0; i < 50; ++i) {
    TGUID a = NewGUID(), b;
    ASSERT_TRUE(StrToGUIDW(GUIDToStrW(a), b));
    EXPECT_EQ(a, b);
  }

  // A refused text must leave the output as it was, even when the fault is in the last digit and
  // the earlier fields have already been read.
  const TGUID before = g;
  const char16_t* bad[] = {
      u"32bfa684-92ab-4adf-b2ba-4ae53a87dbd7",     // no braces
      u"(32bfa684-92ab-4adf-b2ba-4ae53a87dbd7)",   // other brackets
      u"{32bfa684-92ab-4adf-b2ba-4ae53a87dbd}",    // too short
      u"{32bfa684-92ab-4adf-b2ba-4ae53a87dbd77}",  // too long
      u"{32bfa68492ab-4adf-b2ba-4ae53a87dbd7-}",   // hyphen in the wrong place
      u"{32bfa684-92ab-4adf-b2ba-4ae53a87dbdg}",   // not hexadecimal
      u"{32bfa684-92ab-4adf-b2ba-4ae53a87dbd\uFF17}", u"{ 2bfa684-92ab-4adf-b2ba-4ae53a87dbd7}", u"",
  };
  for (const char16_t* b : bad) {
    EXPECT_FALSE(StrToGUIDW(b, g)) << U8(b);
    EXPECT_EQ(g, before);
  }
}

}  // namespace
}  // namespace slm
