/*
 * Checks the lenient UTF-8 decoder against literal byte strings and against Python's codec, and
 * checks that the unit counter agrees with it. The literal cases carry the malformed input: some
 * faults become U+FFFD and decoding goes on, others end it with a result code and leave the text
 * decoded so far. The Python run covers valid text only, so a change in the treatment of faults
 * shows up in the tables alone.
 */
#include "foundation/text/kvUnicodeConverter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/text/EncodingTestSupport.h"

namespace slm {
namespace {

using test::BytesOf;
using test::HexBytes;

struct TCase {
  // A C string, so no case can hold a zero byte; that one is covered by the first Python sample,
  // which starts with \x00.
  const char* Bytes;
  std::u16string Text;
  TUTF8DecodeResult Result;
};

TEST(LenientUTF8, DecodesAndReportsFaults) {
  const TCase cases[] = {
      {"", u"", TUTF8DecodeResult::Ok},
      {"abc", u"abc", TUTF8DecodeResult::Ok},
      {"caf\xC3\xA9", u"café", TUTF8DecodeResult::Ok},
      {"\xE2\x82\xAC", u"€", TUTF8DecodeResult::Ok},
      {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", TUTF8DecodeResult::Ok},
      // The older form, each surrogate as its own three-byte sequence.
      {"\xED\xA0\xBD\xED\xB8\x80", u"\xD83D\xDE00", TUTF8DecodeResult::Ok},
      // A sequence broken off by a byte of what follows: U+FFFD, and that byte is kept.
      {"\xC3" "A", u"\xFFFD" u"A", TUTF8DecodeResult::Ok},
      {"\xE2\x82" "Ab", u"\xFFFD" u"Ab", TUTF8DecodeResult::Ok},
      {"\xF0\x9F\xC3\xA9", u"\xFFFD" u"é", TUTF8DecodeResult::Ok},
      // Beyond the last code point.
      {"\xF4\x90\x80\x80" "x", u"\xFFFD" u"x", TUTF8DecodeResult::Ok},
      {"\xF7\xBF\xBF\xBF", u"\xFFFD", TUTF8DecodeResult::Ok},
      // Cut by the end of the range.
      {"ab\xC3", u"ab", TUTF8DecodeResult::NotEnoughData},
      {"ab\xF0\x9F\x98", u"ab", TUTF8DecodeResult::NotEnoughData},
      // Bytes that start nothing.
      {"a\xFF" "b", u"a", TUTF8DecodeResult::InvalidLead},
      {"\x80", u"", TUTF8DecodeResult::InvalidLead},
      {"\xF8\x88\x80\x80\x80", u"", TUTF8DecodeResult::InvalidLead},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.Bytes)));
    std::vector<uint8_t> bytes = BytesOf(c.Bytes);
    // Filled beforehand so that the cases expecting empty text prove the decoder replaces the old
    // content instead of appending to it.
    std::u16string text = u"old";
    EXPECT_EQ(LenientUTF8ToWide(bytes.data(), static_cast<int64_t>(bytes.size()), text), c.Result);
    EXPECT_EQ(text, c.Text);
  }
}

// A cut sequence at the end only goes uncounted, but a byte that can start nothing turns the whole
// result into -1, even after a valid "a".
TEST(LenientUTF8, CountsUnitsOfWholeSequences) {
  struct {
    const char* Bytes;
    int64_t Units;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9\xE2\x82\xAC", 2},
      {"\xF0\x9F\x98\x80", 2},
      {"a\xF0\x9F\x98", 1},  // the cut sequence does not count
      {"a\xBF", -1},
      {"\xFE", -1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = BytesOf(c.Bytes);
    EXPECT_EQ(LenientUTF8Length(bytes.data(), static_cast<int64_t>(bytes.size())), c.Units) << c.Bytes;
  }
  EXPECT_EQ(UTF8SequenceLength(0x7F), 1);
  // The lead byte is judged by its high bits alone: 0xC0 and 0xF7 get a length although no valid
  // UTF-8 contains them.
  EXPECT_EQ(UTF8SequenceLength(0xC0), 2);
  EXPECT_EQ(UTF8SequenceLength(0xEF), 3);
  EXPECT_EQ(UTF8SequenceLength(0xF7), 4);
  EXPECT_EQ(UTF8SequenceLength(0xBF), 0);
  EXPECT_EQ(UTF8SequenceLength(0xF8), 0);
}

// Valid UTF-8 decodes as Python's codec decodes it: the boundaries of every sequence length and
// random text from all planes.
const char* kValidUTF8Program = R"PY(
import random
random.seed(7)
samples = ['\x00\x7f\x80\u07ff\u0800\ud7ff\ue000\uffff\U00010000\U0010ffff']
ranges = [(0x20, 0x7e), (0xa0, 0x7ff), (0x800, 0xd7ff), (0xe000, 0xfffd), (0x10000, 0x10ffff)]
for n in range(200):
    chars = []
    for k in range(random.randint(1, 40)):
        lo, hi = random.choice(ranges)
        chars.append(chr(random.randint(lo, hi)))
    samples.append(''.join(chars))
for s in samples:
    print(s.encode('utf-8').hex(), s.encode('utf-16-le').hex())
)PY";

TEST(LenientUTF8, MatchesPythonOnValidText) {
  std::string output;
  SLM_REQUIRE(test::RunPython(kValidUTF8Program, output), "python3 is not available");
  std::istringstream lines(output);
  std::string utf8, utf16;
  int checked = 0;
  // Every sample has at least one character, so neither column is empty and the two reads stay in
  // step.
  while (lines >> utf8 >> utf16) {
    std::vector<uint8_t> bytes = HexBytes(utf8);
    std::u16string expected = test::HexUTF16LE(utf16);
    std::u16string text;
    ASSERT_EQ(LenientUTF8ToWide(bytes.data(), static_cast<int64_t>(bytes.size()), text), TUTF8DecodeResult::Ok);
    EXPECT_EQ(text, expected) << utf8;
    EXPECT_EQ(LenientUTF8Length(bytes.data(), static_cast<int64_t>(bytes.size())),
              static_cast<int64_t>(expected.size()));
    ++checked;
  }
  // One boundary sample and 200 random ones; without this count, missing output would pass
  // unnoticed.
  EXPECT_EQ(checked, 201);
}

}  // namespace
}  // namespace slm
