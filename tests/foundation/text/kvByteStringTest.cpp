/*
 * Checks the byte string class, its builder and the free functions around them against fixed
 * tables and against texts encoded by hand in the tests. The recurring theme is that one text held
 * as standard UTF-8, as UTF-8 with each surrogate encoded separately, or as UTF-16 must hash,
 * decode and compare alike. Number tests go both ways, parsing with a default for bad input and
 * formatting back to text, also under a C locale with a decimal comma. The last groups pin down
 * range clipping, sharing of the underlying array, and how the builder grows and then hands its
 * bytes over. Byte ranges start at 0 while wide-string ranges start at 1, so equivalent calls
 * differ by one in their start argument.
 */
#include "foundation/text/kvByteString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "support/TestSupport.h"
#include "platform/base/WinTypes.h"
#include "foundation/text/kvByteStringUtils.h"
#include "foundation/text/kvCaseFolding.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/core/kxExceptions.h"
#include "support/TextTestSupport.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/locale/LocaleTestSupport.h"
#include "foundation/text/kxWideStrUtils.h"

namespace slm {
namespace {

using test::B;
using test::S;
// The pointer borrows the string's storage, so it is valid only while s is alive and unmodified.
const uint8_t* BytePtr(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
// Comparisons may return a code point difference such as 132 or just 1; reducing both results to
// -1, 0 or 1 lets two of them be matched by direction alone.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// --- the string hash --------------------------------------------------------------------------

// Computed outside this code base: Python's UTF-8 codec for the bytes, CaseFolding.txt (status
// C and S, Unicode 6.1 and earlier) for the folded hash. Columns: standard UTF-8, the same text
// with each UTF-16 unit encoded by itself, Hash, HashText.
struct HashCase {
  const char* Utf8;
  const char* PerUnit;
  uint32_t Hash;
  uint32_t HashText;
};
// Rows whose two hashes are equal contain nothing that folding changes. For U+1F600 the second
// column holds D83D and DE00 as three bytes each, six in all. U+0130 keeps its hash because its
// case mappings have status T and F, which simple folding leaves out.
const HashCase kHashCases[] = {
    {"", "", 0u, 0u},
    {"a", "a", 4294172769u, 4294172769u},
    {"A", "A", 4294434881u, 4294172769u},
    {"abc", "abc", 397824173u, 397824173u},
    {"ABC", "ABC", 399401036u, 397824173u},
    {"Main", "Main", 2019292820u, 2051782326u},
    {"opt_Duration", "opt_Duration", 252034183u, 3155282477u},
    {"Slide12", "Slide12", 3594016542u, 2420261767u},
    {"\303\251", "\303\251", 196739440u, 196739440u},
    {"\303\204BC", "\303\204BC", 2541869416u, 2540292553u},
    {"Stra\303\237e", "Stra\303\237e", 684482u, 2920595115u},
    {"\316\243\316\221\316\243", "\316\243\316\221\316\243", 1065334076u, 41630415u},
    {"\346\227\245\346\234\254\350\252\236", "\346\227\245\346\234\254\350\252\236", 1810008652u, 1810008652u},
    {"\360\237\230\200", "\355\240\275\355\270\200", 2255544581u, 2255544581u},
    {"\360\220\220\200x", "\355\240\201\355\260\200x", 2544558297u, 933290242u},
    {"x\340\240\200y\337\277", "x\340\240\200y\337\277", 2788248223u, 2788248223u},
    {"\304\260i", "\304\260i", 4085039082u, 4085039082u},
    {"\341\272\236", "\341\272\236", 2003349959u, 196821350u},
    {"K\342\204\252", "K\342\204\252", 3221101296u, 2883043544u},
    {"Z\303\277\305\270\360\235\220\200", "Z\303\277\305\270\355\240\265\355\260\200", 76425204u, 3614749007u},
};

// Each row is hashed from both byte forms, from raw bytes and from UTF-16, so a change that breaks
// the agreement of one path shows up here. The empty row pins the starting value at 0.
TEST(ByteStringHash, MatchesIndependentVectorsInEveryForm) {
  for (const HashCase& c : kHashCases) {
    SCOPED_TRACE(c.Utf8);
    const TByteString utf8 = B(c.Utf8);
    const TByteString perUnit = B(c.PerUnit);
    EXPECT_EQ(utf8.Hash(), c.Hash);
    EXPECT_EQ(utf8.HashText(), c.HashText);
    // The older per-unit form of characters above BytePtr+FFFF hashes alike.
    EXPECT_EQ(perUnit.Hash(), c.Hash);
    EXPECT_EQ(perUnit.HashText(), c.HashText);
    // So does the raw byte hash of the per-unit form: the hash is that of those bytes.
    EXPECT_EQ(HashBytes(0, perUnit.Data(), 0, perUnit.Length()), c.Hash);
    // WideString lookups hit UTF-8 keys.
    const std::u16string wide = utf8.ToWide();
    // The wide hash folds case, so it is matched with HashText and not with Hash; start 1 is the
    // first UTF-16 unit.
    EXPECT_EQ(HashWideText(wide, 1, kToEnd), c.HashText);
    EXPECT_EQ(WideToByteString(wide).Hash(), c.Hash);
  }
}

TEST(ByteStringHash, RangesSeedsAndInvalidBytes) {
  // Both calls select ABC: byte offset 2 here, wide position 3 in the next line. The expected
  // number is the folded hash of abc from the table.
  EXPECT_EQ(B("xxABCyy").HashText(2, 3), 397824173u);
  EXPECT_EQ(HashWideText(u"xxABCyy", 3, 3), 397824173u);
  // A negative start is raised to 0 and the count is kept, so two bytes are still read.
  EXPECT_EQ(B("abc").Hash(-5, 2), B("ab").Hash());
  // A name followed by a decimal index: seed the digit hash with the name's hash.
  uint8_t digits[11];
  const int32_t n = IntToDecimalBytes(12, digits, sizeof digits, 0);
  ASSERT_EQ(n, 2);
  // The hash is a running value over bytes, so hashing "12" on top of the hash of "Slide" gives
  // the table's value for "Slide12" without joining the two texts.
  EXPECT_EQ(HashBytes(B("Slide").Hash(), digits, 0, n), 3594016542u);
  // Invalid and truncated sequences feed nothing; bytes above BytePtr+10FFFF neither.
  EXPECT_EQ(B("a\377\200\200b").Hash(), B("ab").Hash());
  EXPECT_EQ(B("ab\303").Hash(), B("ab").Hash());
  // The four bytes decode to 0x110000, one past the last code point, so they leave the hash as it
  // was.
  EXPECT_EQ(B("a\364\220\200\200b").HashText(), B("ab").HashText());
  // A code outside 0 to 0x10FFFF returns the seed unchanged, which is how a decoder result of -1
  // drops out of a hash.
  EXPECT_EQ(HashCodePoint(77, -1), 77u);
  EXPECT_EQ(HashCodePoint(77, 0x110000), 77u);
  // Lone surrogates hash as their three-byte forms on both sides.
  std::u16string lone = u"a";
  // The surrogate is appended as a number because a universal character name in a literal may not
  // denote one.
  lone.push_back(char16_t(0xD800));
  EXPECT_EQ(HashWideText(lone, 1, kToEnd), B("a\355\240\200").HashText());
  // A null pointer gives back the seed even though the count says 5, so nothing is read through
  // it.
  EXPECT_EQ(HashUTF8(nullptr, 0, 5), 0u);
}

// --- decoding ---------------------------------------------------------------------------------

TEST(ByteStringDecode, DecodeUTF8CharCases) {
  // Start is the position passed in, Code the expected character or -1 for a bad sequence, and End
  // the position the decoder must leave behind.
  struct Case {
    std::string Bytes;
    int32_t Start;
    int32_t Code;
    int32_t End;
  };
  // Over-long forms are computed, not refused: C1 81 gives (1 << 6) | 1 = 0x41. In the seven-byte
  // row F0 8D B8 80 gives 0xDE00, which still pairs with the high surrogate before it. When
  // pairing fails, only the first three bytes are consumed, so the next call sees what follows. A
  // position at or past the end yields -1 and does not move.
  const Case cases[] = {
      {"A", 0, 0x41, 1},
      {"\303\251", 0, 0xE9, 2},
      {"\301\201", 0, 0x41, 2},  // over-long forms are read as they are
      {"\360\237\230\200", 0, 0x1F600, 4},
      {"\355\240\275\355\270\200", 0, 0x1F600, 6},  // a surrogate pair as two sequences
      {std::string("\355\240\275\360\215\270\200", 7), 0, 0x1F600, 7},  // low surrogate over-long
      {"\355\240\275", 0, 0xD83D, 3},                       // high surrogate at the end
      {"\355\240\275A", 0, 0xD83D, 3},                      // followed by no sequence
      {"\355\240\275\355\240\200", 0, 0xD83D, 3},           // followed by another high one
      {"\355\240\275\355\270", 0, 0xD83D, 3},               // followed by a cut sequence
      {"\370\210\200\200\200", 0, 0x200000, 5},             // five bytes
      {"\374\204\200\200\200\200", 0, 0x4000000, 6},        // six bytes
      {"\200\200A", 0, -1, 2},                              // stray continuation bytes skipped
      {"\377A", 0, -1, 1},
      {"\376\200", 0, -1, 2},
      {"\303", 0, -1, 2},      // cut off: the position goes where the sequence would end
      {"\340\240", 0, -1, 3},
      {"\303A", 0, -1, 1},     // a bad continuation byte stays to be read again
      {"ab", 2, -1, 2},
      {"ab", 5, -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Bytes));
    // The decoder both reads and advances pos, so each case needs a fresh copy of its start.
    int32_t pos = c.Start;
    EXPECT_EQ(DecodeUTF8Char(BytePtr(c.Bytes), static_cast<int32_t>(c.Bytes.size()), pos), c.Code);
    EXPECT_EQ(pos, c.End);
  }
}

// Both encodings must give one character, whichever of them the text was stored in.
TEST(ByteStringDecode, PerUnitSurrogatesFromWideToByteStringCombine) {
  // Our encoder writes the four-byte form; the older per-unit form decodes to the same character.
  const TByteString four = WideToByteString(u"\U0001F600");
  EXPECT_EQ(S(four), "\360\237\230\200");
  int32_t pos = 0;
  EXPECT_EQ(DecodeUTF8Char(four.Data(), four.Length(), pos), 0x1F600);
  EXPECT_EQ(B("\355\240\275\355\270\200").ToWide(), u"\U0001F600");
  EXPECT_EQ(four.ToWide(), u"\U0001F600");
}

TEST(ByteStringDecode, ToWideIsLenient) {
  // Damaged text reads with a replacement character in place of each bad sequence.
  EXPECT_EQ(B("a\377b").ToWide(), u"a\uFFFDb");
  EXPECT_EQ(B("a\303").ToWide(), u"a\uFFFD");                 // cut off at the end
  // The four bytes form one well-shaped sequence with too high a value, so they give one
  // replacement character and not four.
  EXPECT_EQ(B("\364\220\200\200x").ToWide(), u"\uFFFDx");    // above BytePtr+10FFFF
  // The start counts bytes, not characters: offset 2 is past the bad byte, so no replacement
  // character appears.
  EXPECT_EQ(B("a\377b").ToWide(2, 1), u"b");
  EXPECT_EQ(TByteString().ToWide(), u"");
  TByteStringBuilder builder;
  // Index -1 appends. The builder's own ToWide must replace bad bytes just as the finished
  // string's does.
  builder.AddBytes(-1, "x\200", 2);
  EXPECT_EQ(builder.ToWide(), u"x\uFFFD");
}

// --- comparison -------------------------------------------------------------------------------

TEST(ByteStringCompare, Cases) {
  // When one text is a prefix of the other the result is exactly -1 or 1; otherwise it is the
  // difference of two code points. Callers can therefore rely on the sign but not on the size.
  EXPECT_EQ(B("abc").Compare(B("abcd")), -1);
  EXPECT_EQ(B("abcd").Compare(B("abc")), 1);
  EXPECT_EQ(B("b").Compare(B("a")), 1);
  EXPECT_EQ(B("abc").Compare(B("abc")), 0);
  EXPECT_EQ(TByteString().Compare(TByteString()), 0);
  EXPECT_EQ(TByteString().Compare(B("a")), -1);
  // The difference of the first differing code points.
  EXPECT_EQ(B("\303\251").Compare(B("e")), 0xE9 - 'e');
  // The result is 97 - 128512 = -128415, which shows that whole code points are subtracted and not
  // the first bytes.
  EXPECT_EQ(B("a").Compare(B("\360\237\230\200")), 'a' - 0x1F600);
  // An invalid byte reads as -1 and sorts before every character, NUL included.
  EXPECT_LT(B("\377").Compare(B(std::string(1, '\0'))), 0);
  EXPECT_LT(B("a\377").Compare(B("a\001")), 0);
  EXPECT_LT(B("\364\220\200\200").Compare(B("a")), 0);  // above BytePtr+10FFFF
  // Both bytes decode to -1, so their difference is 0. A result of 0 therefore does not prove that
  // the bytes are identical.
  EXPECT_EQ(B("\377").Compare(B("\376")), 0);           // both invalid
  // A sequence cut by the end of the range is invalid.
  EXPECT_GT(B("\303\251").Compare(B("\303\251"), 0, 1), 0);
  EXPECT_GT(B("x\303\251").Compare(B("x\303\251"), 0, 2), 0);
  EXPECT_EQ(B("\303\251").Compare(B("x\303\251y"), 1, 2), 0);
  // Ranges of the other side.
  EXPECT_EQ(B("bc").Compare(B("abcd"), 1, 2), 0);
  EXPECT_EQ(B("bcd").Compare(B("abcd"), 1, kToEnd), 0);
  // A start beyond the end selects an empty range, which equals the empty text.
  EXPECT_EQ(B("").Compare(B("abcd"), 9, 2), 0);
  // A negative count also selects nothing, so the four-letter text is longer and the result is 1.
  EXPECT_EQ(B("abcd").Compare(B("abcd"), -3, -1), 1);
  // Both forms of a supplementary character are the same character.
  EXPECT_EQ(B("\360\237\230\200").Compare(B("\355\240\275\355\270\200")), 0);
  EXPECT_EQ(CompareBytesRange(B("ab").Bytes, B("zab").Bytes, 1), 0);
}

TEST(ByteStringCompare, FoldedCases) {
  EXPECT_EQ(B("ABC").CompareText(B("abc")), 0);
  EXPECT_LT(B("abc").CompareText(B("ABCD")), 0);
  EXPECT_GT(B("b").CompareText(B("A")), 0);
  EXPECT_EQ(B("\303\204").CompareText(B("\303\244")), 0);                    // Ä ä
  EXPECT_EQ(B("\360\220\220\200").CompareText(B("\355\240\201\355\260\250")), 0);  // Deseret, both forms
  EXPECT_EQ(B("\341\272\236").CompareText(B("\303\237")), 0);                // ẞ ß (status S)
  // Simple folding maps one code point to one code point, so the sharp s cannot match two letters.
  EXPECT_NE(B("stra\303\237e").CompareText(B("STRASSE")), 0);               // simple folding only
  EXPECT_LT(B("\377").CompareText(B("a")), 0);
  EXPECT_EQ(B("ABC").CompareWideText(u"abc"), 0);
  EXPECT_EQ(B("Abc").CompareWide(u"Abc"), 0);
  EXPECT_GT(B("abc").CompareWide(u"Abc"), 0);
  // The byte range starts at 0-based offset 1 and the wide range at 1-based position 3; both cover
  // three letters.
  EXPECT_EQ(B("xABCy").CompareWideRangeText(1, 3, u"--abc--", 3, 3), 0);
  EXPECT_EQ(B("xABCy").CompareWideRange(1, 3, u"--ABC--", 3, 3), 0);
  // The wide range is just AB, so ABC runs on past it and compares as 1.
  EXPECT_EQ(B("xABCy").CompareWideRange(1, 3, u"--ABC--", 3, 2), 1);
  EXPECT_EQ(B("xABCy").CompareWideRange(-4, 0, u"--ABC--", 0, -1), 0);
}

// Code points to UTF-16, to standard UTF-8 and to the per-unit UTF-8, encoded here by hand.
struct Forms {
  std::u16string Wide;
  std::string Utf8;
  std::string PerUnit;
};
// Surrogate values are deliberately not refused: 0xD83D takes the three-byte branch and becomes ED
// A0 BD. MakeForms depends on this for the per-unit form. Values must stay below 0x200000, or the
// lead byte no longer marks a four-byte sequence.
void PutUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
Forms MakeForms(const std::vector<uint32_t>& cps) {
  Forms f;
  for (uint32_t c : cps) {
    PutUtf8(f.Utf8, c);
    if (c >= 0x10000) {
      // The low half needs no subtraction, since 0x10000 has no bits among the lowest ten. For
      // 0x10428 the high half is 0xD800 | 1 = 0xD801 and the low half is 0xDC00 | 0x28 = 0xDC28.
      const uint32_t hi = 0xD800 | ((c - 0x10000) >> 10), lo = 0xDC00 | (c & 0x3FF);
      f.Wide += static_cast<char16_t>(hi);
      f.Wide += static_cast<char16_t>(lo);
      PutUtf8(f.PerUnit, hi);
      PutUtf8(f.PerUnit, lo);
    } else {
      f.Wide += static_cast<char16_t>(c);
      PutUtf8(f.PerUnit, c);
    }
  }
  return f;
}
// A plain model of the comparison on code point lists. The first unequal pair decides by its
// difference, after folding if asked; with no such pair the shorter list sorts first with -1. Code
// points stay far below the int32_t limit, so the subtraction cannot overflow.
int ExpectedCompare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, bool fold) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    int32_t x = static_cast<int32_t>(a[i]), y = static_cast<int32_t>(b[i]);
    if (fold) {
      x = FoldCodePoint(x);
      y = FoldCodePoint(y);
    }
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

TEST(ByteStringCompare, RandomTextsAgreeAcrossForms) {
  // Letters with case pairs in several planes, so that folding often makes texts equal.
  const uint32_t pool[] = {'a', 'A', 'b', 'B', 'z', 0xE4, 0xC4, 0x3A3, 0x3C3, 0x3C2, 0x7FF, 0x800, 0xFFFD,
                           0x10400, 0x10428, 0x1F600, 0x10FFFF};
  // The seed is fixed and the standard defines this generator's output, so a failing round can be
  // repeated. Using % instead of a library distribution keeps the texts the same across standard
  // libraries.
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint32_t> a, b;
    const int la = static_cast<int>(rng() % 5), lb = static_cast<int>(rng() % 5);
    for (int i = 0; i < la; ++i) a.push_back(pool[rng() % std::size(pool)]);
    // Starting from a copy of a keeps a common prefix in many rounds, so comparisons get beyond
    // the first character. The resize cuts the text or pads it with 'a', and the loop then redraws
    // about a third of the characters.
    b = a;
    b.resize(static_cast<size_t>(lb), 'a');
    for (int i = 0; i < lb; ++i)
      if (rng() % 3 == 0) b[static_cast<size_t>(i)] = pool[rng() % std::size(pool)];
    const Forms fa = MakeForms(a), fb = MakeForms(b);
    const int plain = ExpectedCompare(a, b, false);
    const int folded = ExpectedCompare(a, b, true);
    SCOPED_TRACE(testing::PrintToString(fa.Utf8) + " vs " + testing::PrintToString(fb.Utf8));
    // These checks compare exact values, not just signs, so the code point difference must also be
    // the same in every form.
    EXPECT_EQ(B(fa.Utf8).Compare(B(fb.Utf8)), plain);
    EXPECT_EQ(B(fa.PerUnit).Compare(B(fb.Utf8)), plain);
    EXPECT_EQ(B(fa.Utf8).CompareWide(fb.Wide), plain);
    EXPECT_EQ(B(fa.PerUnit).CompareWide(fb.Wide), plain);
    EXPECT_EQ(B(fa.Utf8).CompareText(B(fb.PerUnit)), folded);
    EXPECT_EQ(B(fa.Utf8).CompareWideText(fb.Wide), folded);
    // The wide-string comparison of the case-folding unit agrees in sign.
    EXPECT_EQ(Sign(B(fa.Utf8).CompareWideText(fb.Wide)),
              Sign(CompareTextRangeW(fa.Wide, 1, kToEnd, fb.Wide, 1, kToEnd)));
    // Equal under folding means equal hashes in every form.
    if (folded == 0) {
      // Hash lookups need this: two keys that compare equal under folding but hashed differently
      // would never meet in a table.
      EXPECT_EQ(B(fa.Utf8).HashText(), B(fb.PerUnit).HashText());
      EXPECT_EQ(HashWideText(fa.Wide, 1, kToEnd), B(fb.Utf8).HashText());
    }
  }
}

// --- number parsing ---------------------------------------------------------------------------

TEST(ByteStringNumbers, ToIntDef) {
  // Blanks and backspaces may come before the sign, but nothing may stand between sign and digits
  // or after the last digit. Leading zeros do not count towards overflow. The lower limit reaches
  // one further than the upper, so -2147483648 is read while 2147483648 falls back to 99.
  const struct {
    const char* Text;
    int32_t Value;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"  -12", -12},
      {"+7", 7},
      {"\b\b5", 5},
      {" \b -3", -3},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0000000002147483647", 2147483647},
      {"2147483648", 99},
      {"-2147483649", 99},
      {"21474836470", 99},
      {"99999999999999999999", 99},
      {"- 12", 99},
      {"12a", 99},
      {"12 ", 99},
      {"\t5", 99},
      {"", 99},
      {"   ", 99},
      {"-", 99},
      {"+-1", 99},
      {"0x10", 99},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Text)));
    EXPECT_EQ(B(c.Text).ToIntDef(99), c.Value);
  }
  EXPECT_EQ(B("12a").ToInt(), 0);
  // The arguments after the default are start and count. Three bytes from 1 are "-42"; reading to
  // the end takes in the y and gives the default.
  EXPECT_EQ(B("x-42y").ToIntDef(0, 1, 3), -42);
  EXPECT_EQ(B("x-42y").ToIntDef(0, 1, kToEnd), 0);
  // Start 3 is the end of the text, and an empty range counts as a failed parse.
  EXPECT_EQ(B("123").ToIntDef(5, 3, 10), 5);
}

TEST(ByteStringNumbers, ToInt64Def) {
  // The value 18446744073709551616 is 2 to the power 64, which would wrap to 0 in an unsigned
  // 64-bit sum, so overflow must be noticed before or during the step that causes it.
  const struct {
    const char* Text;
    int64_t Value;
  } cases[] = {
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", -1},
      {"-9223372036854775809", -1},
      {"18446744073709551616", -1},
      {" 4294967296", 4294967296LL},
      {"-2147483649", -2147483649LL},
      {"", -1},
      {"1.0", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(B(c.Text).ToInt64Def(-1), c.Value);
  }
  EXPECT_EQ(B("x").ToInt64(), 0);
}

TEST(ByteStringNumbers, ToFloatDef) {
  // The default -7.0 is no row's real value, so it marks a failed parse. A mantissa without digits
  // reads as 0, but an exponent without digits fails, and so does one outside the 32-bit range.
  // Underflow and overflow differ: 1e-99999 becomes 0, while 1e400 gives the default.
  const struct {
    const char* Text;
    double Value;
  } cases[] = {
      {"1.5e3", 1500.0},
      {"1.5E3", 1500.0},
      {"-2.25", -2.25},
      {"+.5", 0.5},
      {"  0.1", 0.1},
      {"100", 100.0},
      {"12.", 12.0},
      {".", 0.0},
      {"E5", 0.0},
      {"-", 0.0},
      {"2e-3", 0.002},
      {"2e+3", 2000.0},
      {"1e -2", 0.01},  // the exponent takes the integer syntax, blanks before it included
      {"123456789e-4", 12345.6789},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"4.9406564584124654e-324", 4.9406564584124654e-324},
      {"0e99999", 0.0},
      {"1e-99999", 0.0},
      {"1.2.3", -7.0},
      {"1e", -7.0},
      {"1e5x", -7.0},
      {"1e2147483648", -7.0},
      {"1x", -7.0},
      {"1 ", -7.0},
      {"", -7.0},
      {"\t1", -7.0},
      {"1e400", -7.0},  // beyond the Double range
      {"-1e400", -7.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_DOUBLE_EQ(B(c.Text).ToFloatDef(-7.0), c.Value);
  }
  // Minus zero equals zero in a comparison, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(B("-0").ToFloatDef(1.0)));
  EXPECT_EQ(B("[2.5]").ToFloatDef(0, 1, 3), 2.5);
  EXPECT_EQ(B("1.2.3").ToFloat(), 0.0);
}

TEST(ByteStringNumbers, HexBoolean) {
  // Unlike the decimal parsers, an empty text gives 0 and not the default. Blanks, signs and
  // prefixes are refused. Nine F-like digits do not fail: 1FFFFFFFF keeps its low 32 bits, which
  // are -1.
  const struct {
    const char* Text;
    int32_t Value;
  } cases[] = {
      {"", 0},         {"ff", 255},          {"FF", 255}, {"0aB", 171}, {"7FFFFFFF", INT32_MAX},
      {"FFFFFFFF", -1}, {"1FFFFFFFF", -1},   // wraps without a check
      {"1g", -5},      {" 1", -5},           {"-1", -5},  {"0x1", -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(B(c.Text).HexToIntDef(-5), c.Value);
  }
  // ToBool is true for exactly "1", while ToBoolDef recognises just "0" and "1" and returns the
  // default for other text. That is why "11" is false here but "10" with a true default is true.
  EXPECT_TRUE(B("1").ToBool());
  EXPECT_FALSE(B("0").ToBool());
  EXPECT_FALSE(B("11").ToBool());
  EXPECT_FALSE(B(" 1").ToBool());
  EXPECT_FALSE(B("0").ToBoolDef(true));
  EXPECT_TRUE(B("1").ToBoolDef(false));
  EXPECT_TRUE(B("2").ToBoolDef(true));
  EXPECT_TRUE(B("10").ToBoolDef(true));
  EXPECT_TRUE(B("").ToBoolDef(true));
  EXPECT_TRUE(B("x1x").ToBoolDef(false, 1, 1));
}

// --- formatting -------------------------------------------------------------------------------

TEST(ByteStringFormat, Floats) {
  // Decimals is an upper limit: trailing zeros go, and the point goes with them, so 100.0 with 2
  // is "100". A value that rounds to zero loses its minus sign, and a negative limit acts as 0, so
  // 2.75 becomes "3".
  const struct {
    int32_t Decimals;
    double Value;
    const char* Text;
  } cases[] = {
      {3, 2.0, "2"},           {16, 0.5, "0.5"},       {3, 1.5, "1.5"},        {3, -0.25, "-0.25"},
      {0, 2.0, "2"},           {2, 100.0, "100"},      {2, 1234.5678, "1234.57"}, {4, 0.0001, "0.0001"},
      {3, 0.0001, "0"},        {3, -0.0001, "0"},      {2, -0.0, "0"},         {16, 0.1, "0.1"},
      {16, 1.0 / 3.0, "0.3333333333333333"},            {2, 1e20, "100000000000000000000"},
      {-3, 2.75, "3"},         {2, NAN, "NAN"},        {2, INFINITY, "INF"},   {2, -INFINITY, "-INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(S(FloatToByteString(c.Decimals, c.Value)), c.Text);
  }
  // Written values read back.
  for (double v : {0.1, -1234.5, 1e-7, 3.141592653589793, 123456789.125})
    EXPECT_DOUBLE_EQ(FloatToByteString(16, v).ToFloatDef(0), v);
}

TEST(ByteStringFormat, NumbersIgnoreTheCLocale) {
  SLM_GENERATED_LOCALE(german, "de_DE");
  test::ScopedCLocale numeric(LC_NUMERIC, german.Name());
  ASSERT_TRUE(numeric.Ok());
  // The probe proves that the C library really writes a comma now. Without it, a locale that had
  // no effect would let the checks below pass without testing anything.
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5") << "the locale in use writes a decimal comma";
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  // The texts are computed while this array is initialised, so the locale must already be in
  // force. Parsed values are written out again, so a parser that stopped at the point would show
  // "2" or "7".
  const Case cases[] = {
      {"FloatToByteString", S(FloatToByteString(2, 1.5)), "1.5"},
      {"FloatToByteString, 16 decimals", S(FloatToByteString(16, -1234.0625)), "-1234.0625"},
      {"FloatToStrW", test::U8(FloatToStrW(3, 0.125)), "0.125"},
      {"FixedPointText", FixedPointText(40, 0.5), "0.5"},
      {"ToFloatDef", S(FloatToByteString(4, B("2.5").ToFloatDef(0))), "2.5"},
      {"StrToFloatW", test::U8(FloatToStrW(2, StrToFloatW(u"7.75"))), "7.75"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected) << c.name;
}

TEST(ByteStringFormat, IntegersHexAndGuids) {
  EXPECT_EQ(S(IntToByteString(0)), "0");
  EXPECT_EQ(S(IntToByteString(-7)), "-7");
  EXPECT_EQ(S(IntToByteString(INT32_MIN)), "-2147483648");
  EXPECT_EQ(S(IntToByteString(INT32_MAX)), "2147483647");
  TByteStringBuilder b;
  b.AddInt64(-1, INT64_MIN);
  b.AddByte(' ');
  b.AddInt64(-1, INT64_MAX);
  b.AddByte(' ');
  // The last argument is the exact digit count: extra high digits are cut, so ABCDEF becomes CDEF,
  // and short values are padded with zeros.
  b.AddHex(-1, 0xABCDEF, 4);
  b.AddByte(' ');
  b.AddHex(-1, 0x1F, 8);
  b.AddByte(' ');
  b.AddHex(-1, 0xFFFFFFFFFFFFFFFFull, 16);
  EXPECT_EQ(S(b.ToByteString()), "-9223372036854775808 9223372036854775807 CDEF 0000001F FFFFFFFFFFFFFFFF");

  uint8_t buf[12];
  // The filler makes stray writes visible: with offset 1, the eleven characters must fill the rest
  // exactly and leave the first byte as it was.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(IntToDecimalBytes(INT32_MIN, buf, sizeof buf, 1), 11);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 12), "#-2147483648");
  // Offset 8 leaves 4 of 12 bytes, but five digits are needed, hence -5.
  EXPECT_EQ(IntToDecimalBytes(12345, buf, sizeof buf, 8), -5);  // does not fit: the size needed
  EXPECT_EQ(buf[8], '3');                                       // and nothing written
  // A negative offset fails in the same way, and one digit would be needed.
  EXPECT_EQ(IntToDecimalBytes(1, buf, sizeof buf, -1), -1);

  TGUID g;
  g.D1 = 0x0123ABCD;
  g.D2 = 0x4567;
  g.D3 = 0x89EF;
  const uint8_t d4[8] = {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
  std::memcpy(g.D4, d4, 8);
  EXPECT_EQ(S(GUIDToByteString(g)), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");

  EXPECT_EQ(S(JoinIntsToByteString({1, -2, 3}, ',')), "1,-2,3");
  // Start and count refer to elements of the list, not to characters of the result.
  EXPECT_EQ(S(JoinIntsToByteString({1, -2, 3, 4}, ';', 1, 2)), "-2;3");
  EXPECT_TRUE(JoinIntsToByteString({}, ',').IsEmpty());
  EXPECT_EQ(S(JoinFloatsToByteString({0.5, 2.0, -1.25}, 16, ',')), "0.5,2,-1.25");
  EXPECT_EQ(S(JoinFloatsToByteString({0.5, 2.0, -1.25}, 16, ',', 2)), "-1.25");
}

// --- byte strings -----------------------------------------------------------------------------

TEST(ByteString, EmptyHoldsNoArray) {
  // An empty string holds a null array, whichever way it was made. Code that reads Bytes directly
  // has to allow for that, and an empty vector handed in must be turned into null.
  EXPECT_TRUE(EmptyByteString.IsEmpty());
  EXPECT_EQ(EmptyByteString.Bytes, nullptr);
  EXPECT_TRUE(B("").IsEmpty());
  EXPECT_TRUE(WideToByteString(u"").IsEmpty());
  EXPECT_TRUE(WideToByteString(u"abc", 4).IsEmpty());
  EXPECT_TRUE(BytesToByteString(std::make_shared<const std::vector<uint8_t>>()).IsEmpty());
  TByteString s = B("x");
  s.AssignBytes(MakeDynByteArray({}));
  EXPECT_TRUE(s.IsEmpty());
  // This compares array identity, not content, so it shows that the assignment dropped the empty
  // array it was given.
  EXPECT_TRUE(SameByteStringRef(s, EmptyByteString));
  EXPECT_EQ(B("abc").ToBytes(1, 0), nullptr);
  EXPECT_EQ(B("abc").ToBytes(7, 3), nullptr);
}

TEST(ByteString, SharingAndCopies) {
  const TByteString a = B("hello");
  const TByteString b = a;
  EXPECT_TRUE(SameByteStringRef(a, b));
  EXPECT_FALSE(SameByteStringRef(a, B("hello")));
  // Asking for the full range returns the shared array itself. A true third argument forces a
  // copy, and a partial range needs an array of its own.
  EXPECT_EQ(a.ToBytes(), a.Bytes);
  EXPECT_NE(a.ToBytes(0, kToEnd, true), a.Bytes);
  EXPECT_NE(a.ToBytes(1, 3), a.Bytes);
  EXPECT_EQ(*a.ToBytes(1, 3), (std::vector<uint8_t>{'e', 'l', 'l'}));
  EXPECT_TRUE(SameByteStringRef(BytesToByteString(a.Bytes), a));
  // BufferToByteString copies.
  char raw[] = "xyz";
  const TByteString c = BufferToByteString(raw, 1, 2);
  raw[1] = 'Q';
  EXPECT_EQ(S(c), "yz");
}

TEST(ByteString, ReadingRanges) {
  const TByteString s = B("abcdef");
  EXPECT_EQ(s.Length(), 6);
  EXPECT_EQ(s.GetByte(2), 'c');
  // Reading outside the text gives 0 instead of failing, so a 0 alone cannot tell the end of the
  // text from a NUL byte in it.
  EXPECT_EQ(s.GetByte(6), 0);
  EXPECT_EQ(s.GetByte(-1), 0);
  // From offset 2 only 6 - 2 = 4 bytes remain. A negative start is moved to 0 without shortening
  // the count, so the next line gives 2.
  EXPECT_EQ(s.AvailableCount(2, 10), 4);
  EXPECT_EQ(s.AvailableCount(-3, 2), 2);
  EXPECT_EQ(s.AvailableCount(9, 2), 0);
  EXPECT_EQ(s.AvailableCount(1, -2), 0);
  EXPECT_EQ(s.ToWide(4), u"ef");
  EXPECT_EQ(s.ToStdString(-2, 2), "ab");

  uint8_t buf[4] = {'.', '.', '.', '.'};
  // Three limits apply: the count asked for is 10, the source has 5 bytes left, and the buffer has
  // room for 4 - 1 = 3. The smallest wins, and the byte before the offset stays untouched.
  EXPECT_EQ(s.CopyToBuffer(1, 10, buf, 4, 1), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), ".bcd");
  EXPECT_EQ(s.CopyToBuffer(0, 3, buf, 4, 4), 0);
  EXPECT_EQ(s.CopyToBuffer(0, 3, buf, 4, -1), 0);
  EXPECT_EQ(s.CopyToBuffer(6, 3, buf, 4, 0), 0);
  EXPECT_EQ(TByteString().CopyToBuffer(0, 3, buf, 4, 0), 0);

  const TByteSet vowels("aeiou");
  EXPECT_EQ(s.FindCharInSet(1, vowels), 4);
  // When no byte matches, the result is the length, 6, and not -1, so it must be checked against
  // Length before it is used as an index.
  EXPECT_EQ(s.FindCharInSet(5, vowels), 6);
  EXPECT_EQ(s.FindCharInSet(-4, vowels), 0);
  TByteSet low;
  low.IncludeRange('a', 'c');
  EXPECT_EQ(s.SkipCharsInSet(0, low), 3);
  EXPECT_EQ(s.SkipCharsInSet(10, low), 6);
  EXPECT_EQ(B("aaa").SkipCharsInSet(0, low), 3);
}

TEST(ByteString, EqualsBytes) {
  const TByteString s = B("bcd");
  const TDynByteArray other = B("abcde").Bytes;
  EXPECT_TRUE(s.EqualsBytes(other, 1, 3));
  EXPECT_FALSE(s.EqualsBytes(other, 1, 2));
  // From offset 1 to the end there are four bytes, bcde, so the lengths already differ.
  EXPECT_FALSE(s.EqualsBytes(other, 1, kToEnd));
  EXPECT_TRUE(B("de").EqualsBytes(other, 3, kToEnd));  // the count is cut to the array
  // A null array stands for the empty text, so it equals that and nothing else.
  EXPECT_FALSE(s.EqualsBytes(nullptr));
  EXPECT_TRUE(TByteString().EqualsBytes(nullptr));
  EXPECT_TRUE(TByteString().EqualsBytes(other, 2, 0));
  // Its own array: only from 0 and not shorter than the text.
  EXPECT_TRUE(s.EqualsBytes(s.Bytes));
  EXPECT_TRUE(s.EqualsBytes(s.Bytes, 0, 3));
  EXPECT_FALSE(s.EqualsBytes(s.Bytes, 0, 2));
  EXPECT_FALSE(s.EqualsBytes(s.Bytes, 1, 2));
}

// --- the builder ------------------------------------------------------------------------------

TEST(ByteStringBuilder, Growth) {
  // Reserve takes a position, a count and a fill value and returns where the gap starts. Capacity
  // begins at 16 and doubles until the new length fits.
  TByteStringBuilder b;
  EXPECT_EQ(b.Capacity(), 0);
  EXPECT_EQ(b.Reserve(-1, 3, 'x'), 0);
  EXPECT_EQ(b.Capacity(), 16);
  EXPECT_EQ(b.Length(), 3);
  EXPECT_EQ(b.Reserve(-1, 13, 'y'), 3);
  EXPECT_EQ(b.Capacity(), 16);
  // A position past the end appends, so the gap starts at 16. The length of 17 no longer fits and
  // the capacity doubles.
  EXPECT_EQ(b.Reserve(99, 1, 'z'), 16);
  EXPECT_EQ(b.Capacity(), 32);
  // The new length is 17 + 100 = 117, so the capacity goes from 32 through 64 to 128.
  EXPECT_EQ(b.Reserve(-1, 100, 0), 17);
  EXPECT_EQ(b.Capacity(), 128);
  EXPECT_EQ(b.Length(), 117);

  TByteStringBuilder big;
  big.Reserve(-1, 40, -1);
  EXPECT_EQ(big.Capacity(), 40);  // a first gap beyond 16 bytes sets the capacity
  TByteStringBuilder init;
  // Doubling starts from the size given here: 6 bytes need 10, and 17 bytes need 20.
  init.Init(5);
  EXPECT_EQ(init.Capacity(), 5);
  EXPECT_EQ(init.Length(), 0);
  init.AddBytes(-1, "abcdef", 6);
  EXPECT_EQ(init.Capacity(), 10);
  init.AddBytes(-1, "abcdefghijk", 11);
  EXPECT_EQ(init.Capacity(), 20);
  EXPECT_EQ(init.Reserve(-1, -5, 'q'), 17);  // a negative count opens nothing
  EXPECT_EQ(init.Length(), 17);
}

TEST(ByteStringBuilder, InsertDeleteAndFill) {
  TByteStringBuilder b;
  EXPECT_EQ(b.AddBytes(-1, "held", 4), 0);
  EXPECT_EQ(b.AddBytes(2, "XYZ", 1, 1), 2);  // one byte from offset 1
  // Taking the bytes this way leaves the builder's content in place, which the following edits
  // rely on; ToByteString, further down, empties it.
  EXPECT_EQ(S(TByteString{b.ToBytes()}), "heYld");
  EXPECT_EQ(b.Reserve(1, 2, '-'), 1);
  EXPECT_EQ(b.Reserve(0, 1, 0), 0);
  // The text now begins with a NUL byte, so both sides need an explicit length; a plain C string
  // would end at once.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), static_cast<size_t>(b.Length())),
            std::string("\0h--eYld", 8));
  EXPECT_EQ(b.Delete(0, 1), 1);
  EXPECT_EQ(b.Delete(1, 2), 2);
  EXPECT_EQ(b.Delete(7, 1), 0);
  EXPECT_EQ(b.Delete(-1, 1), 0);
  EXPECT_EQ(b.Delete(0, 0), 0);
  // Delete returns the number of bytes really removed: only "ld" follows position 3, so 100
  // becomes 2. Bad positions remove nothing.
  EXPECT_EQ(b.Delete(3, 100), 2);
  EXPECT_EQ(b.ToWide(), u"heY");
  // A gap left unfilled can be written through Data.
  const int32_t at = b.Reserve(1, 2, -1);
  // Data is fetched after Reserve, because making room can move the storage.
  b.Data()[at] = '1';
  b.Data()[at + 1] = '2';
  EXPECT_EQ(b.ToWide(1, 3), u"12e");
  // The count comes before the source offset. The three calls put "<" in front, append ">" from
  // offset 1, and add nothing for an offset beyond the source, giving "<h12eY>".
  b.AddByteString(0, B("<>"), 1);
  b.AddByteString(-1, B("<>"), kToEnd, 1);
  b.AddByteString(-1, B("<>"), 5, 7);
  EXPECT_EQ(b.AddInt(2, -5), 2);
  EXPECT_EQ(b.AddFloat(-1, 2, 0.5), 9);
  const TByteString result = b.ToByteString();
  EXPECT_EQ(S(result), "<h-512eY>0.5");
  // Handing over leaves the builder empty and reusable.
  EXPECT_EQ(b.Length(), 0);
  EXPECT_EQ(b.Capacity(), 0);
  EXPECT_TRUE(b.ToByteString().IsEmpty());
  b.AddByte('k');
  EXPECT_EQ(S(b.ToByteString()), "k");
  // The earlier result must still read the same after the builder was filled again, so the two no
  // longer share storage.
  EXPECT_EQ(S(result), "<h-512eY>0.5");
  EXPECT_EQ(result.Bytes->size(), 12u);  // cut to the bytes in use

  // Copying from its own bytes while growing.
  TByteStringBuilder self;
  self.AddBytes(-1, "0123456789abcdef", 16);
  // Sixteen bytes are inserted at 2 into a full buffer, so the source is subject to both the
  // reallocation and the shift of the tail. The result must hold the old bytes as they were before
  // either step.
  self.AddBytes(2, self.Data(), 16);
  EXPECT_EQ(S(self.ToByteString()), "010123456789abcdef23456789abcdef");
}

TEST(ByteStringBuilder, AddWide) {
  std::u16string text = u"a\u00E9\u0800\U0001F600";
  text.push_back(char16_t(0xDC00));  // a lone low surrogate
  TByteStringBuilder b;
  b.AddWide(-1, text);
  EXPECT_EQ(S(b.ToByteString()), "a\303\251\340\240\200\360\237\230\200\355\260\200");
  // Ranges are 1-based and clipped; a range that splits a pair writes the surrogate alone.
  EXPECT_EQ(S(WideToByteString(text, 2, 2)), "\303\251\340\240\200");
  // Unit 4 is the high half of the pair and the count stops before the low half, so ED A0 BD is
  // written instead of a four-byte sequence.
  EXPECT_EQ(S(WideToByteString(text, 4, 1)), "\355\240\275");
  EXPECT_EQ(S(WideToByteString(text, -3, 2)), "a\303\251");
  EXPECT_EQ(S(WideToByteString(text, 1, -1)), "");
  // The builder can be filled again at once because ToByteString emptied it above.
  b.AddBytes(-1, "[]", 2);
  EXPECT_EQ(b.AddWide(1, u"\u00FC"), 1);
  EXPECT_EQ(b.ToWide(), u"[\u00FC]");
}

}  // namespace
}  // namespace slm
