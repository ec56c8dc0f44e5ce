/*
 * Checks the quick lookup of one key in an INI text, which scans a stream in small blocks instead
 * of loading the whole document, and the character scanner beneath it. Most tests put a text into
 * a memory stream, rewind it and compare the value found, or the default. Two stream classes
 * defined here count the bytes handed out, to prove that the lookup stops early on large input and
 * at a fixed bound on input that never ends.
 */
#include "document/convert/kvIniScanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <utility>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"

namespace slm {
namespace {

// Writing leaves the position at the end of the text, so the stream must be rewound before the
// scanner can read anything. The length is passed as a 32-bit number, which limits the texts to
// that range.
TRef<TStream> ScannerStreamOf(const std::string& text) {
  TRef<TMemoryStream> stream = MakeRef<TMemoryStream>();
  stream->WriteBuf(text.data(), static_cast<int32_t>(text.size()));
  stream->SetPosition(0);
  return stream;
}

// The returned "default" tells a key that was not found from one that was found with an empty
// value.
std::u16string Lookup(const std::string& text, const std::u16string& section, const std::u16string& key) {
  TRef<TStream> stream = ScannerStreamOf(text);
  std::u16string value;
  scan::IniQuickReadValue(stream.Get(), section, key, value, u"default");
  return value;
}

TEST(IniQuickReadValue, FindsOneKeyOfOneSectionLikeTheFileWasWritten) {
  struct Case {
    const char* Label;
    std::string Text;
    const char16_t* Key;
    const char16_t* Expected;
  };
  const std::string bom = "\xEF\xBB\xBF";
  // The section name must match as a whole, and letter case is ignored for ASCII letters only. A
  // key line without = counts as found and gives an empty value, not the default. The two accented
  // cases show that each byte becomes one character without UTF-8 decoding: the file bytes C3 89
  // are seen as U+00C3 U+0089, so a key spelled with U+00A9 in that place does not match.
  const Case cases[] = {
      {"plain", "[Main]\r\nMinorVersion=33\r\n", u"MinorVersion", u"33"},
      {"after a byte-order mark", bom + "[Main]\r\nMinorVersion=12\r\n", u"MinorVersion", u"12"},
      {"lower-case header, capital key", "[main]\nminorversion=7\n", u"MinorVersion", u"7"},
      {"header with one more letter", "[Mains]\r\nMinorVersion=7\r\n", u"MinorVersion", u"default"},
      {"blanks around = and after the value", "[Main]\r\n  MinorVersion  =   21 \t \r\nx=1\r\n", u"MinorVersion", u"21"},
      {"a key line without =", "[Main]\r\nMinorVersion\r\nx=1\r\n", u"MinorVersion", u""},
      {"key only in a later section", "[Main]\r\nx=1\r\n[Other]\r\nMinorVersion=5\r\n", u"MinorVersion", u"default"},
      {"no such section", "[Other]\r\nMinorVersion=5\r\n", u"MinorVersion", u"default"},
      {"no such key", "[Main]\r\nx=1\r\ny=2", u"MinorVersion", u"default"},
      {"value at the end of the text", "[Main]\r\nx=1\r\nMinorVersion=9", u"MinorVersion", u"9"},
      {"key = at the end of the text", "[Main]\r\nMinorVersion=", u"MinorVersion", u""},
      {"accented letters keep their case", "[Main]\r\n\xC3\x89t\xC3\xA9=1\r\n", u"\u00C3\u00A9t\u00C3\u00A9", u"default"},
      {"the same accented bytes", "[Main]\r\n\xC3\x89t\xC3\xA9=1\r\n", u"\u00C3\u0089t\u00C3\u00A9", u"1"},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.Text, u"Main", c.Key), c.Expected) << c.Label;
}

TEST(IniQuickReadValue, ValuesAndNamesCrossTheScannerBuffer) {
  // Padding lines push the key across the 1024-character buffer and its value across the next.
  std::string text = "[Main]\r\n";
  for (int i = 0; i < 60; ++i) text += "pad" + std::to_string(i) + "=xxxxxxxxxx\r\n";
  // The padded text is 1078 characters long by now, so this cuts it to 1014 and the fill character
  // is not used. After the line break the key starts at offset 1016 and runs to 1027, across the
  // 1024 boundary. Its value starts at 1029 and runs past 2048, into a third block.
  text.resize(1020 - 6, ';');
  text += "\r\nMinorVersion=" + std::string(1500, '7') + "\r\n";
  EXPECT_EQ(Lookup(text, u"Main", u"MinorVersion"), std::u16string(1500, u'7'));
}

// Counts the bytes the lookup takes from the stream.
class TCountingStream : public TMemoryStream {
 public:
  // Counts what was really delivered, not what was asked for, so a short read at the end does not
  // inflate the total.
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    const int32_t got = TMemoryStream::Read(buffer, offset, count);
    BytesRead += got;
    return got;
  }
  int64_t BytesRead = 0;
};

TEST(IniQuickReadValue, ALargeProjectIsReadOnlyUpToTheKeyOrTheNextSection) {
  struct Case {
    const char* Label;
    std::string Head;
    const char16_t* Expected;
  };
  // In the second case the key does exist, but in Slide1. The lookup has to give up at that
  // header, both to return the default and to stay within the byte limit.
  const Case cases[] = {
      {"key found", "[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nx=1\r\n", u"33"},
      {"next section", "[Main]\r\nglobalversion=1\r\n[Slide1]\r\nMinorVersion=2\r\n", u"default"},
  };
  for (const Case& c : cases) {
    TRef<TCountingStream> stream = MakeRef<TCountingStream>();
    std::string text = c.Head;
    while (text.size() < (1 << 20)) text += "[SlideN]\r\nkey=value value value\r\n";
    stream->WriteBuf(text.data(), static_cast<int32_t>(text.size()));
    stream->SetPosition(0);
    std::u16string value;
    scan::IniQuickReadValue(stream.Get(), u"Main", u"MinorVersion", value, u"default");
    EXPECT_EQ(value, c.Expected) << c.Label;
    // The limit equals two scanner blocks of 1024 characters, against a text of at least 1 MiB.
    EXPECT_LE(stream->BytesRead, 2048) << c.Label;
  }
}

TEST(IniQuickReadValue, StreamsEndingInsideTheMarkCheckRaiseTheReadError) {
  // All three texts are shorter than the three-byte mark. The lookup then raises the read error
  // and does not fall back to the default value.
  for (const std::string& text : {std::string(), std::string("\xEF"), std::string("\xEF\xBB")}) {
    TRef<TStream> stream = ScannerStreamOf(text);
    std::u16string value;
    EXPECT_THROW(scan::IniQuickReadValue(stream.Get(), u"Main", u"x", value, u""), EStreamReadError) << text.size();
  }
}

TEST(TextScanner, CollectsTextAndSkipsSets) {
  TRef<TStream> stream = ScannerStreamOf("abc  def");
  TRef<scan::TTextScanner> scanner = TRef<scan::TTextScanner>::Adopt(scan::CreateAsciiScanner(stream.Get(), false));
  std::u16string text;
  ASSERT_TRUE(scanner->Mark());
  // Only one mark can be open at a time: a second call reports false and leaves the first mark in
  // place, as the collected "abc" shows.
  EXPECT_FALSE(scanner->Mark());
  // The scanner stops on the blank without consuming it, so the marked text ends just before it.
  EXPECT_TRUE(scanner->SkipTo(scan::TCharSet256::Of(" ")));
  scanner->GetMarked(text);
  EXPECT_EQ(text, u"abc");
  EXPECT_TRUE(scanner->SkipWhile(scan::TCharSet256::Of(" ")));
  EXPECT_EQ(scanner->Current(), u'd');
  // A search that finds nothing runs to the end of the text, where the current character reads as
  // 0 and Next fails.
  EXPECT_FALSE(scanner->SkipTo(scan::TCharSet256::Of("!")));
  EXPECT_EQ(scanner->Current(), 0);
  EXPECT_FALSE(scanner->Next());
  EXPECT_EQ(scan::AsciiLowerChar(u'Q'), u'q');
  EXPECT_EQ(scan::AsciiLowerChar(u'\u00C9'), u'\u00C9');
  // A set covers byte values only. Cut down to its low byte, U+0100 would become 0 and wrongly
  // count as a member of the range.
  EXPECT_FALSE(scan::TCharSet256::Range(0, 255).Contains(u'\u0100'));
}

// A stream that gives its head and then zero bytes without end, and reports no size, as a device
// does. It stops by itself well past the bound, so that a lookup without a bound ends too (and is
// caught by the count).
class TEndlessStream : public TStream {
 public:
  explicit TEndlessStream(std::string head) : mHead(std::move(head)) {}
  // The position and the byte count are one number, so moving the position back also lowers the
  // count that the test checks.
  int64_t GetPosition() override { return BytesRead; }
  void SetPosition(int64_t position) override { BytesRead = position; }
  // With a size of 0 the lookup cannot take its limit from the stream and has to keep count
  // itself.
  int64_t GetSize() override { return 0; }
  void SetSize(int64_t) override {}
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    // The stream runs dry 16 MiB past the bound. From then on the remainder is clamped to 0 and
    // each read delivers nothing.
    const int64_t left = kMaxTextFileSize + (int64_t{1} << 24) - BytesRead;
    const int32_t got = static_cast<int32_t>(std::min<int64_t>(count, std::max<int64_t>(left, 0)));
    for (int32_t i = 0; i < got; ++i) {
      const int64_t at = BytesRead + i;
      buffer[static_cast<size_t>(offset + i)] = at < static_cast<int64_t>(mHead.size()) ? static_cast<uint8_t>(mHead[at]) : 0;
    }
    BytesRead += got;
    return got;
  }
  int32_t Write(std::span<const uint8_t>, int32_t, int32_t) override { return 0; }
  int64_t BytesRead = 0;

 private:
  std::string mHead;
};

TEST(IniQuickReadValue, AStreamWithoutEndIsReadOnlyUpToTheBound) {
  struct Case {
    const char* Label;
    const char* Head;
  };
  // Each head leaves the lookup in a different state when the zero bytes begin: looking for a
  // section, inside an unclosed header, or looking for a key in the right section. The bound has
  // to end all three.
  const Case cases[] = {
      {"nothing but zero bytes", ""},
      {"a section header that never closes", "["},
      {"the section, then no key", "[Main]\r\nglobalversion=1\r\n"},
  };
  for (const Case& c : cases) {
    TRef<TEndlessStream> stream = MakeRef<TEndlessStream>(c.Head);
    std::u16string value;
    scan::IniQuickReadValue(stream.Get(), u"Main", u"MinorVersion", value, u"0");
    EXPECT_EQ(value, u"0") << c.Label;
    // Reading goes in blocks, so one block of 1024 beyond the bound is allowed.
    EXPECT_LE(stream->BytesRead, kMaxTextFileSize + 1024) << c.Label;
  }
}

}  // namespace
}  // namespace slm
