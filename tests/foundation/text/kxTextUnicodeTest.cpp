#include "foundation/text/kxTextUnicode.h"
#include "support/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace slm {
namespace {

std::vector<uint8_t> LE(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t u : s) {
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
  }
  return out;
}

std::vector<uint8_t> BE(const std::u16string& s) {
  std::vector<uint8_t> out;
  for (char16_t u : s) {
    out.push_back(static_cast<uint8_t>(u >> 8));
    out.push_back(static_cast<uint8_t>(u & 0xFF));
  }
  return out;
}

using test::BytesOf;

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

uint32_t Flags(const std::vector<uint8_t>& data, uint32_t mask = 0) {
  return TestUTF16(data.data(), 0, static_cast<int32_t>(data.size()), mask);
}

struct TUnicodeCase {
  const char* Name;
  std::vector<uint8_t> Data;
  uint32_t Expected;
};

TEST(TestUTF16, SamplesOfEachKind) {
  const std::u16string russian = u"Привет";
  const TUnicodeCase cases[] = {
      {"one byte", BytesOf("A"), 0},
      {"one ASCII unit", LE(u"A"), 0},
      {"empty", {}, 0},
      {"little-endian mark", BytesOf("\xFF\xFE") + LE(u"Hello"), IS_TEXT_UNICODE_SIGNATURE},
      {"big-endian mark", BytesOf("\xFE\xFF") + BE(u"Hello"), IS_TEXT_UNICODE_REVERSE_SIGNATURE},
      // ASCII in UTF-16 without a mark: its zero bytes count as illegal.
      {"UTF-16LE ASCII without mark", LE(u"Hello there"), 0},
      {"UTF-16BE ASCII without mark", BE(u"Hello there"), 0},
      // Letters of one script: the high bytes hardly vary, the low bytes do.
      {"UTF-16LE Cyrillic", LE(russian), IS_TEXT_UNICODE_STATISTICS},
      {"UTF-16BE Cyrillic", BE(russian), IS_TEXT_UNICODE_REVERSE_STATISTICS},
      {"final zero unit ignored", LE(russian) + BytesOf(std::string(2, '\0')), IS_TEXT_UNICODE_STATISTICS},
      {"odd length", LE(russian) + BytesOf("x"), 0},
      {"8-bit text", BytesOf("Hello world, this is plain text."), 0},
      {"8-bit lines", BytesOf("ab\r\ncd\r\nef\r\ngh\r\nij\r\nkl\r\n"), 0},
      // Two alternating bytes whose variations differ threefold read as UTF-16 statistics.
      {"alternating letter and blank", BytesOf("a a a a a a a a "), IS_TEXT_UNICODE_STATISTICS},
  };
  for (const TUnicodeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Flags(c.Data), c.Expected);
  }
}

TEST(TestUTF16, FlagsForMarkedText) {
  // With a mark the little-endian flags come back whatever else the text shows.
  std::vector<uint8_t> data = BytesOf("\xFF\xFE") + LE(u"a b\r\n");
  uint32_t r = Flags(data);
  EXPECT_TRUE(r & IS_TEXT_UNICODE_SIGNATURE);
  EXPECT_TRUE(r & IS_TEXT_UNICODE_CONTROLS);
  EXPECT_EQ(r & ~IS_TEXT_UNICODE_UNICODE_MASK, 0u);
  std::vector<uint8_t> be = BytesOf("\xFE\xFF") + BE(u"a b\r\n");
  r = Flags(be);
  EXPECT_TRUE(r & IS_TEXT_UNICODE_REVERSE_SIGNATURE);
  EXPECT_TRUE(r & IS_TEXT_UNICODE_REVERSE_CONTROLS);
  EXPECT_EQ(r & ~IS_TEXT_UNICODE_REVERSE_MASK, 0u);
}

TEST(TestUTF16, MaskSelectsOneByteOrder) {
  std::vector<uint8_t> le = LE(u"Привет");
  EXPECT_EQ(Flags(le, IS_TEXT_UNICODE_UNICODE_MASK), IS_TEXT_UNICODE_STATISTICS);
  EXPECT_EQ(Flags(le, IS_TEXT_UNICODE_REVERSE_MASK), 0u);
  EXPECT_EQ(Flags(BE(u"Привет"), IS_TEXT_UNICODE_REVERSE_MASK), IS_TEXT_UNICODE_REVERSE_STATISTICS);
  // A mask without bits in its low byte leaves the result alone.
  EXPECT_EQ(Flags(le, IS_TEXT_UNICODE_ILLEGAL_CHARS), IS_TEXT_UNICODE_STATISTICS);
}

TEST(TestUTF16, ResultDoesNotDependOnWhereTheSampleLies) {
  // 8-bit lines whose CR is the high byte of a unit and whose LF is the low byte of the next:
  // their number against the sample's length is all that speaks against the statistics here.
  std::vector<uint8_t> sample = BytesOf("a a a\r\n");
  for (int i = 0; i < 12; ++i) sample = sample + BytesOf(" a a a a\r\n");
  sample = sample + BytesOf(" ");
  const uint32_t atStart = TestUTF16(sample.data(), 0, static_cast<int32_t>(sample.size()), 0);
  std::vector<uint8_t> buffer(5001 + sample.size(), 'x');
  std::copy(sample.begin(), sample.end(), buffer.begin() + 5001);
  EXPECT_EQ(TestUTF16(buffer.data(), 5001, static_cast<int32_t>(sample.size()), 0), atStart);
  EXPECT_EQ(atStart, 0u);
}

TEST(TestUTF16, RefusesBadArguments) {
  std::vector<uint8_t> le = LE(u"Привет");
  EXPECT_EQ(TestUTF16(nullptr, 0, 12, 0), 0u);
  EXPECT_EQ(TestUTF16(le.data(), -1, 12, 0), 0u);
  EXPECT_EQ(TestUTF16(le.data(), 0, -4, 0), 0u);
}

}  // namespace
}  // namespace slm
