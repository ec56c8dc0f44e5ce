/*
 * Checks the conversions between UTF-16 strings and UTF-8 bytes in both directions, for whole
 * strings, ranges and caller-supplied buffers. Expected bytes are spelled out through the Bytes
 * helper, and a long round trip covers what single examples miss. Decoding is lenient towards
 * overlong forms and surrogates encoded one by one, but malformed or out-of-range input raises
 * EAbort. The last test sets the non-throwing check beside the decoder.
 */
#include "foundation/text/kvUTF8.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"

namespace slm {
namespace {

// Takes ints, so values above 7F need no casts. Separate values also avoid the trap of literals,
// where a hex escape runs on into following hex digits.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s.push_back(static_cast<char>(x));
  return s;
}

TEST(UTF8, EncodesAndDecodes) {
  EXPECT_EQ(WideToUTF8(u"\u00E9"), Bytes({0xC3, 0xA9}));
  EXPECT_EQ(WideToUTF8(u"\u0800"), Bytes({0xE0, 0xA0, 0x80}));
  EXPECT_EQ(WideToUTF8(u""), "");
  // Characters above U+FFFF are standard four-byte sequences.
  std::u16string grin = u"\U0001F600";
  EXPECT_EQ(WideToUTF8(grin), Bytes({0xF0, 0x9F, 0x98, 0x80}));
  EXPECT_EQ(UTF8ToWide(Bytes({0xF0, 0x9F, 0x98, 0x80})), grin);
  // The older form, one three-byte sequence per surrogate, still reads back to the same pair.
  EXPECT_EQ(UTF8ToWide(Bytes({0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80})), grin);
  // A lone surrogate keeps its three-byte form both ways.
  std::u16string lone = u"a";
  // Appended as a number because a universal character name may not denote a surrogate.
  lone.push_back(char16_t(0xD800));
  EXPECT_EQ(WideToUTF8(lone), Bytes({'a', 0xED, 0xA0, 0x80}));
  EXPECT_EQ(UTF8ToWide(WideToUTF8(lone)), lone);
}

TEST(UTF8, RoundTripOfEveryCodePoint) {
  std::u16string all;
  // Takes each code point below 0x20000 apart from NUL and the surrogates, then one in 97, which
  // keeps the string and the run time moderate.
  for (uint32_t c = 1; c <= 0x10FFFF; c += (c < 0x20000 ? 1 : 97)) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char16_t a, b;
    // The result tells whether a second unit was needed; b belongs to the text only then.
    if (CodePointToUTF16(c, a, b)) {
      all.push_back(a);
      all.push_back(b);
    } else {
      all.push_back(a);
    }
  }
  EXPECT_EQ(UTF8ToWide(WideToUTF8(all)), all);
}

TEST(UTF8, OverlongFormsDecodeToTheirOneCharacter) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u16string wide;
  };
  // The number of units must follow from the decoded value, not from the sequence length. F0 8F BF
  // BD is U+FFFD and gives one unit, while F0 90 80 80 is U+10000 and gives a pair. The NUL
  // strings are built with a count because a literal would end at its first NUL.
  const Case cases[] = {
      {"two-byte NUL", Bytes({0xC0, 0x80}), std::u16string(1, u'\0')},
      {"two-byte A", Bytes({0xC1, 0x81}), u"A"},
      {"three-byte A", Bytes({0xE0, 0x81, 0x81}), u"A"},
      {"four-byte NUL", Bytes({0xF0, 0x80, 0x80, 0x80}), std::u16string(1, u'\0')},
      {"four-byte A between", Bytes({'x', 0xF0, 0x80, 0x81, 0x81, 'y'}), u"xAy"},
      {"four-byte U+00E9", Bytes({0xF0, 0x80, 0x83, 0xA9}), u"\u00E9"},
      {"four-byte U+FFFD", Bytes({0xF0, 0x8F, 0xBF, 0xBD}), u"\uFFFD"},
      {"shortest four-byte", Bytes({0xF0, 0x90, 0x80, 0x80}), u"\U00010000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTF8ToWide(c.bytes), c.wide) << c.name;
    EXPECT_EQ(UTF8ToWideRange(c.bytes, 1, static_cast<int>(c.bytes.size())), c.wide) << c.name;
  }
}

TEST(UTF8, InvalidInputIsAnAssertion) {
  test::CaptureReports quiet;
  // In order: a sequence cut short, a lone continuation byte, a five-byte lead, a lead followed by
  // a plain letter, and a three-byte sequence missing its last byte.
  for (const std::string& bad : {Bytes({'a', 0xC3}), Bytes({0x80}), Bytes({0xF8, 0x80, 0x80, 0x80, 0x80}),
                                 Bytes({0xC3, 0x41}), Bytes({0xE0, 0xA0})}) {
    try {
      UTF8ToWide(bad);
      // Reached only when nothing was thrown, so silent acceptance fails the test.
      FAIL() << "accepted invalid input";
    } catch (const EAbort& e) {
      EXPECT_NE(e.Message().find("'Invalid UTF8 Char'"), std::string::npos);
    }
  }
  try {
    // Well formed, but it decodes to 0x110000, so the range check reports it with a message of its
    // own.
    UTF8ToWide(Bytes({0xF4, 0x90, 0x80, 0x80}));  // above U+10FFFF
    FAIL();
  } catch (const EAbort& e) {
    EXPECT_NE(e.Message().find("'Invalud Unicode Range'"), std::string::npos);
  }
}

TEST(UTF8, RangesAndBuffers) {
  // Six units, since the emoji is a surrogate pair, and nine bytes in UTF-8. String positions
  // below count units from 1.
  std::u16string s = u"ab\u00E9\U0001F600z";
  EXPECT_EQ(WideToUTF8Range(s, 2, 2), "b\xC3\xA9");
  EXPECT_EQ(WideToUTF8Range(s, 0, 1), "a");       // start below 1 counts as 1
  EXPECT_EQ(WideToUTF8Range(s, 6, 100), "z");     // clipped
  EXPECT_EQ(WideToUTF8Range(s, 9, 1), "");

  uint8_t buf[16] = {};
  int offset = 0;
  // Room for a, b, é (4 bytes) but not the whole four-byte sequence after them.
  EXPECT_EQ(WideToUTF8Buffer(s, 1, 100, 6, offset, 15, buf), 3);
  EXPECT_EQ(offset, 4);
  offset = 0;
  EXPECT_EQ(WideToUTF8Buffer(s, 1, 100, 16, offset, 7, buf), 5);  // high bounds it: 8 bytes
  EXPECT_EQ(offset, 8);
  // A start of 0 converts nothing here, whereas WideToUTF8Range treats it as 1. A negative offset
  // is refused in the same way.
  EXPECT_EQ(WideToUTF8Buffer(s, 0, 1, 16, offset, 15, buf), 0);
  offset = -1;
  EXPECT_EQ(WideToUTF8Buffer(s, 1, 1, 16, offset, 15, buf), 0);

  std::vector<uint8_t> bytes = WideToUTF8Bytes(s, 1, 100);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), WideToUTF8(s));

  std::string u = WideToUTF8(s);
  const auto* p = reinterpret_cast<const uint8_t*>(u.data());
  // Buffer positions are bytes counted from 0, with the highest valid index given: bytes 2 and 3
  // are C3 A9. In the next call the start of -3 and the count of 100 are clipped to bytes 0 and 1.
  EXPECT_EQ(UTF8BufferToWide(p, static_cast<int>(u.size()) - 1, 2, 2), u"\u00E9");
  EXPECT_EQ(UTF8BufferToWide(p, 1, -3, 100), u"ab");
  EXPECT_EQ(UTF8ToWideRange(u, 2, 1), u"b");
}

TEST(UTF8, CodePointToUTF16) {
  char16_t a, b;
  EXPECT_EQ(CodePointToUTF16(0x41, a, b), 0);
  EXPECT_EQ(a, u'A');
  // 0x10400 - 0x10000 = 0x400: the upper ten bits are 1, giving D801, and the lower ten are 0,
  // giving DC00.
  EXPECT_EQ(CodePointToUTF16(0x10400, a, b), 1);
  EXPECT_EQ(a, 0xD801);
  EXPECT_EQ(b, 0xDC00);
  test::CaptureReports quiet;
  EXPECT_THROW(CodePointToUTF16(0x110000, a, b), EAbort);
}

}  // namespace
}  // namespace slm

TEST(IsDecodableUTF8, AgreesWithTheStrictDecoder) {
  struct Case {
    std::string Bytes;
    bool Decodable;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},                  // two bytes
      {"\xF0\x9F\x98\x80", true},          // four bytes
      {"\xED\xA0\xBD\xED\xB8\x80", true},  // the older surrogate form
      {"\xC3", false},                     // cut short
      {"\x80", false},                     // lone continuation
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", false},     // five-byte lead
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bytes);
    const auto* p = reinterpret_cast<const uint8_t*>(c.Bytes.data());
    EXPECT_EQ(slm::IsDecodableUTF8(p, c.Bytes.size()), c.Decodable);
    if (c.Decodable) {
      // What the check accepts, the decoder must convert without throwing, including the older
      // surrogate form.
      EXPECT_NO_THROW(slm::UTF8ToWide(c.Bytes));
    }
  }
}
