/*
 * Checks conversion between code pages and UTF-16, comparison of UTF-16 strings, and case mapping.
 * Expected values come from literals, from Python's codecs and from UnicodeData.txt; the tests
 * using the last two need python3 or the data file on the machine. The ANSI and OEM pages are
 * settings of the whole process, so the test that changes them puts them back through a guard.
 * Positions in wide strings count from 1, while byte positions count from 0, and both kinds are
 * clipped to the data.
 */
#include "foundation/text/kxStringUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <thread>

#include <unistd.h>

#include "foundation/text/EncodingTestSupport.h"
#include "foundation/text/UcdTestData.h"
#include "support/TextTestSupport.h"

namespace slm {
namespace {

using test::RunPython;

// Takes two digits per byte and ignores an odd digit at the end. The test i + 1 < size also holds
// for an empty string, where size - 1 would wrap around.
std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

std::u16string HexUnits(const std::string& hex) {  // UTF-16LE bytes
  std::vector<uint8_t> b = Hex(hex);
  std::u16string out;
  // The low byte comes first: "ac20" gives 0xAC | 0x20 << 8 = 0x20AC.
  for (size_t i = 0; i + 1 < b.size(); i += 2) out.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
  return out;
}

using test::BytesOf;


// Each line: code page, bytes and the text Python decodes them to (bad bytes as U+FFFD), then a
// text and the bytes Python encodes it to; all hexadecimal, texts as UTF-16LE.
const char* kCodecProgram = R"PY(
single = {1250: 'cp1250', 1251: 'cp1251', 1252: 'cp1252', 1253: 'cp1253', 1254: 'cp1254',
          1256: 'cp1256', 1257: 'cp1257', 437: 'cp437', 850: 'cp850', 852: 'cp852', 866: 'cp866',
          874: 'cp874', 20866: 'koi8_r', 21866: 'koi8_u', 28591: 'latin_1', 28592: 'iso8859_2',
          28595: 'iso8859_5', 28597: 'iso8859_7', 28605: 'iso8859_15', 20127: 'ascii'}
def line(cp, data, codec, text):
    dec = data.decode(codec, errors='replace')
    print(cp, data.hex(), dec.encode('utf-16-le').hex() or '-', text.encode('utf-16-le').hex(),
          text.encode(codec).hex())
for cp, codec in single.items():
    data = bytes(range(256))
    text = ''.join(c for c in data.decode(codec, errors='replace') if c != '\ufffd')
    line(cp, data, codec, text)
multi = [(932, 'cp932', '\u65e5\u672c\u8a9e\u30c6\u30ad\u30b9\u30c8 \uff76\uff80\uff76\uff85 ABC'),
         (936, 'gbk', '\u4e2d\u6587\u7b80\u4f53 abc'),
         (949, 'cp949', '\ud55c\uad6d\uc5b4 \ud14c\uc2a4\ud2b8'),
         (950, 'cp950', '\u4e2d\u6587\u7e41\u9ad4'),
         (54936, 'gb18030', '\u4e2d\u6587 \U0001F600 \u20ac'),
         (50220, 'iso2022_jp', 'A\u65e5\u672c\u8a9eB\u30c6\u30b9\u30c8'),
         (65001, 'utf-8', 'Gr\u00fc\u00dfe \u20ac \U0001F600'),
         (1200, 'utf-16-le', 'Gr\u00fc\u00dfe \U0001F600'),
         (1201, 'utf-16-be', 'Gr\u00fc\u00dfe \U0001F600'),
         (20932, 'euc_jp', '\u65e5\u672c\u8a9e'),
         (51949, 'euc_kr', '\ud55c\uad6d\uc5b4')]
for cp, codec, text in multi:
    line(cp, text.encode(codec), codec, text)
)PY";

// For single-byte pages all 256 byte values are decoded, but only the characters that came out as
// something other than U+FFFD are encoded back, since Python's strict encoder would raise an error
// on U+FFFD.
TEST(CodePages, ConvertLikePythonCodecs) {
  std::string output;
  SLM_REQUIRE(RunPython(kCodecProgram, output), "python3 is not available");
  std::istringstream lines(output);
  std::string cpText, bytesHex, decodedHex, textHex, encodedHex;
  int checked = 0;
  while (lines >> cpText >> bytesHex >> decodedHex >> textHex >> encodedHex) {
    int cp = std::stoi(cpText);
    SCOPED_TRACE("code page " + cpText);
    std::vector<uint8_t> bytes = Hex(bytesHex);
    std::u16string decoded = decodedHex == "-" ? std::u16string() : HexUnits(decodedHex);
    // The second argument is the index of the last byte, not the length, hence the - 1; the start
    // index and the count follow it.
    EXPECT_EQ(CodePageToWide(bytes.data(), static_cast<int>(bytes.size()) - 1, 0, static_cast<int>(bytes.size()), cp),
              decoded);
    std::u16string text = HexUnits(textHex);
    EXPECT_EQ(WideToCodePage(text.data(), static_cast<int>(text.size()), cp), Hex(encodedHex));
    ++checked;
  }
  // 20 single-byte pages and 11 others. The count catches a program that stopped early.
  EXPECT_EQ(checked, 31);
}

// Puts the process's code-page settings back however the test ends.
struct TCodePageSettingsGuard {
  // Read when the guard is constructed, so it has to be declared ahead of the first Set call in a
  // test.
  int Ansi = AnsiCodePage(), Oem = OemCodePage();
  ~TCodePageSettingsGuard() {
    SetAnsiCodePage(Ansi);
    SetOemCodePage(Oem);
  }
};

TEST(CodePages, SettingsSelectTheAnsiAndOemPages) {
  TCodePageSettingsGuard guard;
  // These two checks expect the initial settings, so a test running earlier in the same process
  // must not leave other pages behind.
  EXPECT_EQ(AnsiCodePage(), 1252);
  EXPECT_EQ(OemCodePage(), 437);
  // Each of the four pages used below gives different characters for these bytes, 0x80 being €, Ç,
  // Ђ or А, so the result tells which page was really applied.
  const uint8_t b[] = {0x80, 0x9A, 0xE4};
  EXPECT_EQ(CodePageToWide(b, 2, 0, 3, CP_ACP), u"\u20AC\u0161\u00E4");
  EXPECT_EQ(CodePageToWide(b, 2, 0, 3, CP_OEMCP), u"\u00C7\u00DC\u03A3");
  EXPECT_TRUE(SetAnsiCodePage(1251));
  EXPECT_TRUE(SetOemCodePage(866));
  EXPECT_EQ(CodePageToWide(b, 2, 0, 3, CP_ACP), u"\u0402\u0459\u0434");
  // The thread's page follows the ANSI setting; it has none of its own.
  EXPECT_EQ(CodePageToWide(b, 2, 0, 3, CP_THREAD_ACP), u"\u0402\u0459\u0434");
  EXPECT_EQ(CodePageToWide(b, 2, 0, 3, CP_OEMCP), u"\u0410\u042A\u0444");
  EXPECT_EQ(WideToCodePage(u"\u0434", 1, CP_ACP), std::vector<uint8_t>{0xE4});
  // A selector such as CP_OEMCP is refused as a setting, and so are negative numbers and numbers
  // above 65535. A refused call leaves the earlier page in force.
  EXPECT_FALSE(SetAnsiCodePage(CP_OEMCP));
  EXPECT_FALSE(SetOemCodePage(-5));
  EXPECT_FALSE(SetOemCodePage(70000));
  EXPECT_EQ(AnsiCodePage(), 1251);
  EXPECT_EQ(CodePageConverterName(CP_MACCP), "MACINTOSH");
  // In the 285xx and 286xx range the part of ISO 8859 is the distance from 28590, here 9; 1257
  // simply gets "CP" before its number.
  EXPECT_EQ(CodePageConverterName(28599), "ISO-8859-9");
  EXPECT_EQ(CodePageConverterName(1257), "CP1257");
}

TEST(CodePages, RangesAndRefusals) {
  const std::string abc = "xxABCyy";
  const auto* p = reinterpret_cast<const uint8_t*>(abc.data());
  EXPECT_EQ(CodePageToWide(p, 6, 2, 3, 1252), u"ABC");
  EXPECT_EQ(CodePageToWide(p, 6, 2, 0, 1252), u"");
  // The count is not shortened by the part before 0: start -3 with count 2 still gives two
  // characters.
  EXPECT_EQ(CodePageToWide(p, 6, -3, 2, 1252), u"xx");  // a negative index counts as 0
  // The last index 4 ends the range, so bytes 2 to 4 are converted and the "yy" after them is not.
  EXPECT_EQ(CodePageToWide(p, 4, 2, 100, 1252), u"ABC");  // clipped at high
  EXPECT_EQ(CodePageToWide(p, 6, 7, 5, 1252), u"");
  EXPECT_EQ(CodePageToWide(nullptr, 6, 0, 5, 1252), u"");
  // The system refuses these code pages: an empty result, no exception.
  EXPECT_EQ(CodePageToWide(p, 6, 0, 7, 12345), u"");
  EXPECT_EQ(CodePageToWide(p, 6, 0, 7, -1), u"");
  EXPECT_TRUE(WideToCodePage(u"abc", 3, 12345).empty());
  EXPECT_TRUE(WideToCodePage(u"abc", 0, 1252).empty());
  EXPECT_TRUE(WideToCodePage(nullptr, 3, 1252).empty());
  // The start counts from 1 here, so 2 means the "e"; CodePageToWide above counts from 0.
  EXPECT_EQ(WideToCodePageRange(u"Hello", 2, 3, 1252), BytesOf("ell"));
  EXPECT_EQ(WideToCodePageRange(u"Hello", -1, 2, 1252), BytesOf("He"));
  EXPECT_EQ(WideToCodePageRange(u"Hello", 4, 99, 1252), BytesOf("lo"));
  EXPECT_TRUE(WideToCodePageRange(u"Hello", 9, 2, 1252).empty());
}

TEST(CodePages, DefaultCharacters) {
  // What a code page cannot hold becomes "?", one per character (a pair is one character).
  std::u16string text = u"a\u0416\U0001F600b";
  EXPECT_EQ(WideToCodePage(text.data(), static_cast<int>(text.size()), 1252), BytesOf("a??b"));
  // A lone surrogate: "?" in 1252, U+FFFD in UTF-8 and UTF-16.
  std::u16string lone = u"a";
  lone.push_back(char16_t(0xD800));
  lone += u"b";
  EXPECT_EQ(WideToCodePage(lone.data(), 3, 1252), BytesOf("a?b"));
  EXPECT_EQ(WideToCodePage(lone.data(), 3, CP_UTF8), BytesOf("a\xEF\xBF\xBD" "b"));
  EXPECT_EQ(WideToCodePage(lone.data(), 2, CP_UTF8), BytesOf("a\xEF\xBF\xBD"));  // cut off at the end
  // The default character of an EBCDIC page is its own question mark.
  EXPECT_EQ(WideToCodePage(u"\u0416", 1, 37), std::vector<uint8_t>{0x6F});
  // Bytes a page does not define and sequences cut off decode to U+FFFD.
  const uint8_t undefined[] = {'a', 0x81, 'b'};
  EXPECT_EQ(CodePageToWide(undefined, 2, 0, 3, 1252), u"a\uFFFDb");
  // E6 97 begins a three-byte sequence. The two bytes together give one U+FFFD, not one each.
  const uint8_t cut[] = {'a', 0xE6, 0x97};
  EXPECT_EQ(CodePageToWide(cut, 2, 0, 3, CP_UTF8), u"a\uFFFD");
  // 93 FA is the complete pair for U+65E5; 96 is a lead byte whose trail is missing.
  const uint8_t sjis[] = {0x93, 0xFA, 0x96};
  EXPECT_EQ(CodePageToWide(sjis, 2, 0, 3, 932), u"\u65E5\uFFFD");
}

TEST(CodePages, LongTextAndThreads) {
  std::u16string text;
  for (int i = 0; i < 5000; ++i) text += u"\u00E4\u20AC\u65E5";
  std::vector<uint8_t> utf8 = WideToCodePage(text.data(), static_cast<int>(text.size()), CP_UTF8);
  // In UTF-8 each round takes 2 + 3 + 3 bytes for ä, € and 日.
  EXPECT_EQ(utf8.size(), 5000u * 8);
  EXPECT_EQ(CodePageToWide(utf8.data(), static_cast<int>(utf8.size()) - 1, 0, static_cast<int>(utf8.size()), CP_UTF8),
            text);
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // All four threads use code page 932 at the same time, so conversion state shared without
      // protection could garble a round trip. Failures go into an atomic counter that is read
      // after the joins.
      for (int i = 0; i < 200; ++i) {
        auto b = WideToCodePage(u"\u65E5\u672C", 2, 932);
        if (CodePageToWide(b.data(), static_cast<int>(b.size()) - 1, 0, static_cast<int>(b.size()), 932) !=
            u"\u65E5\u672C")
          ++bad;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(StringCompare, CodeUnitsAndIgnoringCase) {
  struct Case {
    std::u16string a;
    int start1, count1;
    std::u16string b;
    int start2, count2;
    bool ignoreCase;
    int result;
  };
  // The result is the difference of the first two units that differ, or of the lengths when one
  // range is a prefix of the other: 3 - 5 = -2. Starts below 1 count as 1. U+10400 and U+10428
  // share the high surrogate D801, so without ignoring case their low ones decide: DC00 - DC28 =
  // -40.
  const Case cases[] = {
      {u"abc", 1, 3, u"abd", 1, 3, false, 'c' - 'd'},
      {u"abc", 1, 3, u"ABC", 1, 3, false, 'a' - 'A'},
      {u"abc", 1, 3, u"ABC", 1, 3, true, 0},
      {u"abc", 1, 3, u"abcde", 1, 5, false, -2},
      {u"xabc", 2, 3, u"abcx", 0, 3, false, 0},
      {u"abc", 1, 99, u"abc", -4, 99, false, 0},
      {u"\uFF21", 1, 1, u"A", 1, 1, false, 0xFF21 - 'A'},
      {u"\U00010400", 1, 2, u"\U00010428", 1, 2, true, 0},
      {u"\U00010400", 1, 2, u"\U00010428", 1, 2, false, 0xDC00 - 0xDC28},
      {u"", 1, 0, u"", 1, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case #" << (&c - cases));
    EXPECT_EQ(CompareStrRangeW(c.a, c.start1, c.count1, c.b, c.start2, c.count2, c.ignoreCase), c.result);
  }
  EXPECT_LT(CompareStrW(u"abc", u"ABCD", true), 0);
  // With case respected, "a" against "A" decides at the first unit, before the lengths matter.
  EXPECT_GT(CompareStrW(u"abc", u"ABCD", false), 0);
  // Capital ẞ has a simple lower form ß, but ß has no simple upper form, so comparing upper-case
  // forms alone would find these different.
  EXPECT_EQ(CompareStrW(u"Stra\u00DFe", u"STRA\u1E9EE", true), 0);
}

TEST(CaseConversion, AsciiAndRanges) {
  // The characters @ [ ` { stand directly beside the letter ranges in ASCII, so a bound that is
  // off by one would change them.
  EXPECT_EQ(UpperCaseW(u"abc xyz 123 [@`{]"), u"ABC XYZ 123 [@`{]");
  EXPECT_EQ(LowerCaseW(u"ABC XYZ 123 [@`{]"), u"abc xyz 123 [@`{]");
  EXPECT_EQ(UpperCaseW(u"\u00E4bc"), u"\u00C4BC");
  EXPECT_EQ(UpperCaseW(u"ab\u00E4c\u0434"), u"AB\u00C4C\u0414");
  // Sigma becomes U+03C3 even at the end of the word, where Greek spelling uses U+03C2: the
  // mapping does not look at neighbours.
  EXPECT_EQ(LowerCaseW(u"\u0130I\u03A3"), u"i\u0069\u03C3");
  EXPECT_EQ(UpperCaseW(u"\u00DF\u0131\u01C5"), u"\u00DFI\u01C4");  // simple mappings only
  EXPECT_EQ(UpperCaseW(u"x\U00010428"), u"X\U00010400");
  EXPECT_EQ(LowerCaseW(u"X\U0001E900"), u"x\U0001E922");
  EXPECT_EQ(UpperCaseRangeW(u"abcdef", 2, 3), u"BCD");
  EXPECT_EQ(UpperCaseRangeW(u"abcdef", -2, 2), u"AB");
  EXPECT_EQ(LowerCaseRangeW(u"ABCDEF", 5, 10), u"ef");
  EXPECT_EQ(LowerCaseRangeW(u"ABCDEF", 7, 10), u"");
  EXPECT_EQ(UpperCaseW(u""), u"");
  // A pair cut by the range end stays as it is.
  std::u16string high(1, char16_t(0xD801));
  // The range ends between the surrogates, so only D801 is in it, and it is copied rather than
  // replaced.
  EXPECT_EQ(UpperCaseRangeW(u"a\U00010428", 1, 2), u"A" + high);
}

TEST(CaseConversion, EveryCodePointMapsAsUnicodeDataSays) {
  std::vector<std::string> lines;
  SLM_REQUIRE(test::ReadDataLines("UnicodeData.txt", lines), "UnicodeData.txt is not installed");
  std::vector<uint32_t> upper(0x110000), lower(0x110000);
  // Every code point starts out mapped to itself, which is what is expected of those with no line
  // or no mapping in the file.
  for (uint32_t c = 0; c < 0x110000; ++c) upper[c] = lower[c] = c;
  for (const std::string& line : lines) {
    auto f = test::SplitFields(line);
    // Fields 12 and 13 hold the simple upper and lower mappings, so a usable line needs at least
    // 14 fields.
    if (f.size() < 14) continue;
    uint32_t c = std::stoul(f[0], nullptr, 16);
    if (!f[12].empty()) upper[c] = std::stoul(f[12], nullptr, 16);
    if (!f[13].empty()) lower[c] = std::stoul(f[13], nullptr, 16);
  }
  int wrong = 0;
  for (uint32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    // The neighbours, one ASCII and one not, have to be converted as well, so a mapping that
    // disturbs what stands beside it also fails.
    std::u16string s = u"a" + test::ToUTF16(c) + u"\u00E9";
    // The counter goes up only on a mismatch, and both checks share it: all mismatches are counted
    // but only the first nine are printed.
    if (UpperCaseW(s) != u"A" + test::ToUTF16(upper[c]) + u"\u00C9" && ++wrong < 10)
      ADD_FAILURE() << std::hex << "upper case of U+" << c;
    if (LowerCaseW(s) != u"a" + test::ToUTF16(lower[c]) + u"\u00E9" && ++wrong < 10)
      ADD_FAILURE() << std::hex << "lower case of U+" << c;
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace slm
