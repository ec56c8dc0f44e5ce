/*
 * Feeds byte strings through the text scanners and compares the lines, positions, error states and
 * stream reference counts that result. Most loading cases go through Scan, which wraps the bytes
 * in a stream, loads a string list and copies it out. Long random texts are encoded several ways
 * and checked against SplitLines, a simple in-memory splitter that serves as the reference. Two
 * stream classes derived from the memory stream imitate failing and slow reads. The scanner tests
 * call Reset before they read, since it also brings a scanner back after an error.
 */
#include "foundation/text/kvTextScanner2.h"

#include <gtest/gtest.h>

#include <random>

#include "support/FileTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// Writes the low byte of each unit first and adds no mark, so callers put kLEMark in front. A CR
// becomes 0D 00, and a surrogate pair is simply two units.
std::string LEText(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

std::string BEText(const std::u16string& s) {
  std::string out;
  for (char16_t u : s) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xFF));
  }
  return out;
}

// The marks are the character U+FEFF in each encoding; the byte order is what tells the two UTF-16
// forms apart.
const std::string kUTF8Mark = "\xEF\xBB\xBF";
const std::string kLEMark = "\xFF\xFE";
const std::string kBEMark = "\xFE\xFF";

struct TScanned {
  bool Ok = false;
  std::vector<std::u16string> Lines;
};

// Copies the list into a vector so that one EXPECT_EQ compares the count, the order and every
// line.
std::vector<std::u16string> Strings(TStringList* list) {
  std::vector<std::u16string> out;
  for (int32_t i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i));
  return out;
}

// The lines are collected even when loading fails, so a case can state which lines were delivered
// before the error.
TScanned Scan(const std::string& bytes) {
  TRef<TStringStream> stream = MakeRef<TStringStream>(bytes);
  TRef<TStringList> list = MakeRef<TStringList>();
  TScanned r;
  r.Ok = LoadTextStreamLines(stream.Get(), list.Get());
  r.Lines = Strings(list.Get());
  return r;
}

// The lines of a text as the scanners split it: CR LF, LF CR, CR and LF each end one line; a
// last line without a break counts, an empty end does not.
std::vector<std::u16string> SplitLines(const std::u16string& text) {
  std::vector<std::u16string> lines;
  std::u16string line;
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c != 13 && c != 10) {
      line.push_back(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
    // Only the opposite character joins the break. In LF CR the CR is skipped here, while in CR CR
    // the second CR comes round again and ends an empty line.
    if (i + 1 < text.size() && text[i + 1] == (c == 13 ? 10 : 13)) ++i;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Lines holds what the list must contain even when Ok is false: the lines completed before the bad
// one.
struct TLinesCase {
  const char* Name;
  std::string Bytes;
  bool Ok;
  std::vector<std::u16string> Lines;
};

// In the two failing cases line "a" is kept, the line with the bad bytes is not added, and nothing
// after it is read. A lone last byte in UTF-16 is dropped without an error.
TEST(LoadTextStreamLines, LineBreaksAndEncodings) {
  const TLinesCase cases[] = {
      {"empty", "", true, {}},
      {"only the UTF-8 mark", kUTF8Mark, true, {}},
      {"only the UTF-16 mark", kLEMark, true, {}},
      {"UTF-16LE a CR LF b", kLEMark + LEText(u"a\r\nb"), true, {u"a", u"b"}},
      {"UTF-16BE a CR LF b", kBEMark + BEText(u"a\r\nb"), true, {u"a", u"b"}},
      {"no break at the end", "a\r\nb", true, {u"a", u"b"}},
      {"CR LF at the end", "a\r\nb\r\n", true, {u"a", u"b"}},
      {"CR CR", "a\r\rb", true, {u"a", u"", u"b"}},
      {"LF LF", "a\n\nb", true, {u"a", u"", u"b"}},
      {"LF CR is one break", "a\n\rb", true, {u"a", u"b"}},
      {"single CR and LF", "a\rb\nc", true, {u"a", u"b", u"c"}},
      {"only a break", "\r\n", true, {u""}},
      {"UTF-8 with mark", kUTF8Mark + "caf\xC3\xA9\r\n\xF0\x9F\x98\x80", true, {u"café", u"\xD83D\xDE00"}},
      {"UTF-8 without mark reads as ANSI", "caf\xC3\xA9", true, {u"cafÃ©"}},
      {"ANSI code page", "caf\xE9\r\n\x80", true, {u"café", u"€"}},
      // Units above 127 never break lines, whatever their bytes.
      {"UTF-16LE units holding 0D and 0A bytes", kLEMark + LEText(u"a\u010D\u0A0Db"), true, {u"a\u010D\u0A0Db"}},
      {"UTF-16BE units holding 0D and 0A bytes", kBEMark + BEText(u"a\u0D0A\u0A01b"), true, {u"a\u0D0A\u0A01b"}},
      {"UTF-16 lone last byte", kLEMark + LEText(u"ab") + "x", true, {u"ab"}},
      {"UTF-8 with a byte FF", kUTF8Mark + "a\r\nb\xFF" "c\r\nd", false, {u"a"}},
      {"UTF-8 line cut in a sequence", kUTF8Mark + "a\r\nb\xC3\r\nc", false, {u"a"}},
  };
  for (const TLinesCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScanned r = Scan(c.Bytes);
    EXPECT_EQ(r.Ok, c.Ok);
    EXPECT_EQ(r.Lines, c.Lines);
  }
}

// Text of letters, non-ASCII characters and every kind of line break, long enough to span
// several blocks; breaks and characters land on the block boundaries somewhere.
std::u16string RandomText(uint32_t seed, size_t length, bool ansiOnly) {
  // The standard fixes the output of mt19937 for a given seed, so a failing seed gives the same
  // text on each platform. Plain remainders keep that property, which the library distributions do
  // not promise.
  std::mt19937 random(seed);
  const std::u16string ansiChars = u"abcdefghijklmnopqrstuvwxyz é€";
  // U+0A0D and U+010D contain the bytes 0A and 0D, so a scanner that searched UTF-16 bytewise
  // would break lines inside them.
  const std::u16string wideChars = u"abcdefghijklmnopqrstuvwxyz éЖ€\u0A0D\u010D";
  const std::u16string& chars = ansiOnly ? ansiChars : wideChars;
  const char16_t* breaks[] = {u"\r\n", u"\n\r", u"\r", u"\n", u"\r\r", u"\n\n"};
  std::u16string text;
  // The length is a lower bound: the last addition may be two units long and pass it by one.
  while (text.size() < length) {
    int k = static_cast<int>(random() % 100);
    // About four draws in a hundred add a break, and one adds a surrogate pair unless ansiOnly is
    // set. Breaks drawn one after another can merge, as "\r" then "\n" does, so the expected lines
    // must come from SplitLines and not from counting draws.
    if (k < 4) text += breaks[random() % 6];
    else if (k < 5 && !ansiOnly) text += u"\xD83D\xDE00";
    else text.push_back(chars[random() % chars.size()]);
  }
  return text;
}

// Maps just the two non-ASCII characters of the ansiOnly alphabet; any other unit is cut to its
// low byte. Pass it only text that RandomText made with ansiOnly set.
std::string Ansi1252(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out.push_back(c == u'é' ? '\xE9' : c == u'€' ? '\x80' : static_cast<char>(c));
  return out;
}

// One text in three Unicode encodings must give the same lines, although its characters fall at
// different byte offsets in each.
TEST(LoadTextStreamLines, LinesAcrossBlocksMatchTheDecodedText) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    std::u16string wide = RandomText(seed, 100000, false);
    std::vector<std::u16string> expected = SplitLines(wide);
    EXPECT_EQ(Scan(kUTF8Mark + WideToUTF8(wide)).Lines, expected);
    EXPECT_EQ(Scan(kLEMark + LEText(wide)).Lines, expected);
    EXPECT_EQ(Scan(kBEMark + BEText(wide)).Lines, expected);
    // The ANSI case needs a text of its own, because the wide alphabet has characters that do not
    // fit the code page.
    std::u16string ansi = RandomText(seed, 100000, true);
    EXPECT_EQ(Scan(Ansi1252(ansi)).Lines, SplitLines(ansi));
  }
}

TEST(LoadTextStreamLines, BreakSplitByTheBlockBoundary) {
  // CR as the last byte of the first block and LF as the first of the next: one break.
  std::string bytes(TBufferedScanner::kBlockSize - 1, 'a');
  // The fill is one byte short of a block, so CR takes the last byte and LF opens the next block.
  // Without a look across the boundary there would be an extra empty line.
  bytes += "\r\nb";
  TScanned r = Scan(bytes);
  ASSERT_TRUE(r.Ok);
  ASSERT_EQ(r.Lines.size(), 2u);
  EXPECT_EQ(r.Lines[0].size(), static_cast<size_t>(TBufferedScanner::kBlockSize - 1));
  EXPECT_EQ(r.Lines[1], u"b");
  // The same with UTF-16 (text start 2, so the blocks lie at 2 and 32770).
  std::u16string wide(TBufferedScanner::kBlockSize / 2 - 1, u'x');
  // The fill is kBlockSize - 2 bytes after the mark. With blocks at 2 and 32770, CR lies at 32768
  // and LF at 32770, the first unit of the second block.
  wide += u"\r\ny";
  r = Scan(kLEMark + LEText(wide));
  ASSERT_EQ(r.Lines.size(), 2u);
  EXPECT_EQ(r.Lines[1], u"y");
}

// TextStart is the length of the mark in bytes. Two bytes of the UTF-8 mark are no mark, so they
// stay in the text and the start is 0.
TEST(TextScanner, FactoryChoosesByMark) {
  struct {
    std::string Bytes;
    const char* Class;
    int64_t TextStart;
  } cases[] = {
      {kUTF8Mark + "x", "TUTF8Scanner", 3},
      {kLEMark + "x", "TUTF16Scanner", 2},
      {kBEMark + "x", "TUTF16Scanner", 2},
      {"\xEF\xBB", "TAnsiScanner", 0},
      {"", "TAnsiScanner", 0},
      {"abc", "TAnsiScanner", 0},
  };
  for (const auto& c : cases) {
    TRef<TStringStream> stream = MakeRef<TStringStream>(c.Bytes);
    TRef<TTextScanner> s = TRef<TTextScanner>::Adopt(NewTextScanner(stream.Get(), false));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ClassName(), c.Class);
    EXPECT_EQ(s->TextStart(), c.TextStart);
  }
  TRef<TStringStream> be = MakeRef<TStringStream>(kBEMark);
  TRef<TTextScanner> s = TRef<TTextScanner>::Adopt(NewTextScanner(be.Get(), false));
  // Both byte orders share one class, so the class name cannot show which was chosen.
  EXPECT_TRUE(dynamic_cast<TUTF16Scanner*>(s.Get())->BigEndian());
  EXPECT_EQ(NewTextScanner(nullptr, true), nullptr);
}

// Stands in for the creation hook to make NewTextScanner come back without a scanner.
TTextScanner* NoScanner(TStream*, bool) { return nullptr; }

// The count is 1 from the test's own TRef and 2 after AddRef. Passing true hands that second
// reference over, so creating the scanner leaves 2 and freeing it leaves 1.
TEST(TextScanner, OwnedStreamsAreFreed) {
  TRef<TStringStream> stream = MakeRef<TStringStream>("abc");
  // A scanner that owns the stream gives back the reference it was handed.
  stream->AddRef();
  TTextScanner* s = NewTextScanner(stream.Get(), true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(stream->RefCount(), 2);
  s->Free();
  EXPECT_EQ(stream->RefCount(), 1);
  // So does NewTextScanner when no scanner comes of it.
  TCreateTextScannerHook saved = CreateTextScanner;
  // The hook is global and must be put back at the end. The checks in between are EXPECTs, which
  // carry on after a failure; an ASSERT would return with the hook still replaced.
  CreateTextScanner = NoScanner;
  stream->AddRef();
  EXPECT_EQ(NewTextScanner(stream.Get(), true), nullptr);
  EXPECT_EQ(stream->RefCount(), 1);
  TRef<TStringList> list = MakeRef<TStringList>();
  // Loading without a scanner fails and leaves the caller's reference alone.
  EXPECT_FALSE(LoadTextStreamLines(stream.Get(), list.Get()));
  EXPECT_EQ(stream->RefCount(), 1);
  CreateTextScanner = saved;
}

// Positions and range lengths are in bytes, while Advance counts characters. Here the key starts
// at 6, "=" is at 14, Advance(2) goes on to 18, and the value ends at 28 of 32 bytes.
TEST(TextScanner, SkipsAndReadsRanges) {
  const std::string bytes = kLEMark + LEText(u"  key = välue\r\n");
  TRef<TStringStream> stream = MakeRef<TStringStream>(bytes);
  TRef<TTextScanner> s = TRef<TTextScanner>::Adopt(NewTextScanner(stream.Get(), false));
  ASSERT_TRUE(s->Reset());
  EXPECT_EQ(s->CurrentChar(), u' ');
  EXPECT_TRUE(s->SkipWhile(TCharSet::Of(" ")));
  EXPECT_EQ(s->CurrentChar(), u'k');
  const int64_t keyStart = s->GetPosition();
  EXPECT_EQ(keyStart, 2 + 2 * 2);
  EXPECT_TRUE(s->SkipTo(TCharSet::Of("=")));
  std::u16string text;
  // Reads back a range behind the current position: 14 - 6 = 8 bytes, four units. The position has
  // to stay at "=", since the Advance below starts from it.
  EXPECT_TRUE(s->GetText(s->GetPosition() - keyStart, text, keyStart));
  EXPECT_EQ(text, u"key ");
  EXPECT_TRUE(s->Advance(2));
  const int64_t valueStart = s->GetPosition();
  EXPECT_TRUE(s->SkipTo(TCharSet::Of("\r\n")));
  std::string utf8;
  EXPECT_TRUE(s->GetTextUTF8(s->GetPosition() - valueStart, utf8, valueStart));
  EXPECT_EQ(utf8, "v\xC3\xA4lue");
  // Beyond the end the position stays.
  const int64_t here = s->GetPosition();
  EXPECT_FALSE(s->Advance(100));
  EXPECT_EQ(s->GetPosition(), here);
  EXPECT_FALSE(s->Advance(-1));
  // Skipping to what is not there ends at the end.
  EXPECT_FALSE(s->SkipTo(TCharSet::Of("#")));
  EXPECT_TRUE(s->AtEnd());
  EXPECT_EQ(s->CurrentChar(), 0);
  EXPECT_EQ(s->GetPosition(), static_cast<int64_t>(bytes.size()));
  EXPECT_FALSE(s->SkipWhile(TCharSet::Of(" ")));
  // Never before the text start.
  s->SetPosition(0);
  EXPECT_EQ(s->GetPosition(), 2);
  EXPECT_FALSE(s->AtEnd());
  EXPECT_EQ(s->CurrentChar(), u' ');
}

TEST(TextScanner, UTF8RangesAsRawBytes) {
  const std::string bytes = kUTF8Mark + "a\xFF\xC3\xA9";
  TRef<TStringStream> stream = MakeRef<TStringStream>(bytes);
  TRef<TTextScanner> s = TRef<TTextScanner>::Adopt(NewTextScanner(stream.Get(), false));
  ASSERT_TRUE(s->Reset());
  std::string raw;
  // Raw UTF-8 ranges are copied without decoding, so the invalid byte FF comes through unchanged.
  EXPECT_TRUE(s->GetTextUTF8(4, raw, 3));
  EXPECT_EQ(raw, "a\xFF\xC3\xA9");
  // Past the end: what the stream holds, and false.
  EXPECT_FALSE(s->GetTextUTF8(10, raw, 5));
  EXPECT_EQ(raw, "\xC3\xA9");
  // Sets of ASCII characters never match the bytes of a sequence.
  TCharSet all;
  all.IncludeRange(0, 255);
  s->SetPosition(4);
  // Position 4 is the byte FF. SkipWhile returns true although it moves nowhere, and SkipTo finds
  // no ASCII character in the rest, even with a set of 0 to 255.
  EXPECT_TRUE(s->SkipWhile(all));
  EXPECT_EQ(s->GetPosition(), 4);
  EXPECT_FALSE(s->SkipTo(all));
}

// The ranges fail for different reasons: an odd byte count in UTF-16, a continuation byte without
// a lead, a three-byte sequence with two bytes present, and ten bytes asked for where two are
// left.
TEST(TextScanner, DecodingErrorsStopLinesUntilReset) {
  struct {
    std::string Bytes;
    int64_t Count, Pos;
    const char16_t* Error;
  } cases[] = {
      {kLEMark + LEText(u"abc"), 3, 2, u"TUTF16Scanner.GetText: Invalid Text Conversion Len"},
      {kUTF8Mark + "a\x80", 2, 3, u"TUTF8Scanner.GetText: Invalid Input Data Char"},
      {kUTF8Mark + "a\xE2\x82", 3, 3, u"TUTF8Scanner.GetText: Not Enought Data for Text Conversion"},
      // A range the stream does not hold.
      {"abc", 10, 1, u"TAnsiScanner.GetText: Not Enought Data for Text Conversion"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Error));
    TRef<TStringStream> stream = MakeRef<TStringStream>(c.Bytes);
    TRef<TTextScanner> s = TRef<TTextScanner>::Adopt(NewTextScanner(stream.Get(), false));
    ASSERT_TRUE(s->Reset());
    std::u16string text;
    EXPECT_FALSE(s->GetText(c.Count, text, c.Pos));
    EXPECT_TRUE(s->Error());
    EXPECT_EQ(s->ErrorText(), c.Error);
    int64_t start, count;
    EXPECT_FALSE(NextLine(s.Get(), start, count));
    EXPECT_TRUE(s->Reset());
    EXPECT_FALSE(s->Error());
    EXPECT_TRUE(s->ErrorText().empty());
    // The bad bytes are still in the stream, yet the line is found: NextLine only locates a range,
    // and decoding it is left to GetText.
    EXPECT_TRUE(NextLine(s.Get(), start, count));
  }
}

// A stream that fails once reading reaches a position.
class TFailingStream : public TMemoryStream {
 public:
  explicit TFailingStream(int64_t failAt, std::string message = "read failed")
      : mFailAt(failAt), mMessage(std::move(message)) {}
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    // Tests where the request would end, before anything is read. With a limit of 3, a read of
    // three bytes from 0 passes and the next one throws.
    if (GetPosition() + count > mFailAt) throw EStreamReadError(mMessage);
    return TMemoryStream::Read(buffer, offset, count);
  }

 protected:
  // The protected destructor keeps these objects off the stack; they are made with MakeRef and
  // live by their reference count.
  ~TFailingStream() override = default;

 private:
  int64_t mFailAt;
  std::string mMessage;
};

TEST(TextScanner, AnErrorTextOfAnyBytesIsKeptWithoutAnAssertion) {
  // Error texts come from the system (file names, system messages) in whatever bytes they hold.
  struct Case {
    std::string message;
    std::u16string text;
  };
  const Case cases[] = {
      {"cannot read caf\xe9.txt", u"cannot read caf\uFFFD.txt"},
      {"bad \xff\xfe bytes", u"bad \uFFFD\uFFFD bytes"},
      {"plain \xc3\xa9", u"plain \u00E9"},
  };
  for (const Case& c : cases) {
    test::CaptureReports reports;
    TRef<TFailingStream> stream = MakeRef<TFailingStream>(3, c.message);  // the mark reads
    stream->WriteBuf("line\r\n", 6);
    TRef<TTextScanner> s = TRef<TTextScanner>::Adopt(NewTextScanner(stream.Get(), false));
    ASSERT_TRUE(s);
    // Reading on from the mark passes position 3 and throws; the exception must end up as the
    // scanner's error state. Each undecodable byte of the message becomes one U+FFFD, and the
    // valid pair C3 A9 is still decoded.
    s->Reset();
    EXPECT_TRUE(s->Error());
    EXPECT_EQ(s->ErrorText(), c.text);
    EXPECT_TRUE(reports.DebugLines().empty());
  }
}

// A stream that hands out at most a few bytes per read, as pipes and network streams may.
class TTrickleStream : public TMemoryStream {
 public:
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    // Seven is odd, so reads end in the middle of UTF-16 units and UTF-8 sequences. A short read
    // must not be taken for the end of the stream.
    return TMemoryStream::Read(buffer, offset, std::min(count, 7));
  }

 protected:
  ~TTrickleStream() override = default;
};

TEST(LoadTextStreamLines, StreamsThatReadInSmallPieces) {
  std::u16string wide = RandomText(9, 70000, false);
  for (const std::string& bytes : {kUTF8Mark + WideToUTF8(wide), kLEMark + LEText(wide), kBEMark + BEText(wide)}) {
    TRef<TTrickleStream> stream = MakeRef<TTrickleStream>();
    stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
    TRef<TStringList> list = MakeRef<TStringList>();
    EXPECT_TRUE(LoadTextStreamLines(stream.Get(), list.Get()));
    EXPECT_EQ(Strings(list.Get()), SplitLines(wide));
  }
}

// The text is 53890 bytes long, so reading meets the failure at 40000 before the end. The
// exception turns into a false result, and the lines loaded until then stay in the list.
TEST(LoadTextStreamLines, ReadErrorsFailWithoutRaising) {
  TRef<TFailingStream> stream = MakeRef<TFailingStream>(40000);
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  stream->WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
  TRef<TStringList> list = MakeRef<TStringList>();
  EXPECT_FALSE(LoadTextStreamLines(stream.Get(), list.Get()));
  EXPECT_GT(list->GetCount(), 0);
  EXPECT_LT(list->GetCount(), 5000);
  EXPECT_EQ(list->GetString(0), u"line 0");
}

TEST(LoadTextFileLines, ReadsFilesAndRefusesWhatIsNoFile) {
  test::TempDir dir;
  test::WriteBytes(dir / "list.txt", kUTF8Mark + "one\r\ntwo\r\n");
  TRef<TStringList> list = MakeRef<TStringList>();
  // Loading appends: the line already there stays first, and the failed loads below add nothing.
  list->Add(u"kept");
  EXPECT_TRUE(LoadTextFileLines(dir.WPath("list.txt"), list.Get()));
  EXPECT_EQ(Strings(list.Get()), (std::vector<std::u16string>{u"kept", u"one", u"two"}));
  EXPECT_FALSE(LoadTextFileLines(dir.WPath("missing.txt"), list.Get()));
  EXPECT_FALSE(LoadTextFileLines(dir.WPath(), list.Get()));
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_FALSE(LoadTextFileLines(dir.WPath("list.txt"), nullptr));
}

}  // namespace
}  // namespace slm
