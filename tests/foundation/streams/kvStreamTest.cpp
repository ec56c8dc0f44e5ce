/*
 * Tests the stream base class and its memory and string streams: growth, clamped positions,
 * copying, typed reads and writes, and the conversion of marked or code-page text to UTF-8.
 * Expected bytes are written as hex strings and compared with a stream's whole content. A probe
 * stream stands in for awkward sources and targets, as it can misstate its size, accept a limited
 * number of bytes or throw on reading. The text tests depend on the global ANSI code page, which
 * their fixture fixes and restores.
 */
#include "foundation/streams/kvStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "platform/base/WinTypes.h"
#include "foundation/text/kxStringUtils.h"

namespace slm {
namespace {

using test::Content;
using test::MemoryOf;
using test::Pattern;

// Turns pairs of hex digits into bytes; blanks may stand between pairs, and a lone last digit is
// dropped.
std::vector<uint8_t> HexData(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    if (hex[i] == ' ') {
      // Stepping back one lets the loop's += 2 land just behind the blank: in "A5 34" index 2
      // becomes 1 and then 3. A blank at index 0 wraps the unsigned index, which the addition
      // undoes.
      --i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}




// A stream over bytes that can misreport its size, take only so many bytes, or fail on reading.
class TProbeStream : public TStream {
 public:
  explicit TProbeStream(std::vector<uint8_t> bytes) : Bytes(std::move(bytes)) {}
  int64_t GetPosition() override { return Position; }
  void SetPosition(int64_t p) override { Position = std::clamp<int64_t>(p, 0, static_cast<int64_t>(Bytes.size())); }
  // The marker for "no override" is -2 because -1 is itself a size the tests report, for a stream
  // that cannot tell its length.
  int64_t GetSize() override { return ReportedSize != -2 ? ReportedSize : static_cast<int64_t>(Bytes.size()); }
  void SetSize(int64_t size) override { Bytes.resize(static_cast<size_t>(std::max<int64_t>(size, 0))); }
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    if (ThrowOnRead) throw std::runtime_error("read failed");
    // The smallest of the request, the bytes left and the room behind offset; a result of zero or
    // less reads nothing.
    int32_t n = static_cast<int32_t>(std::min<int64_t>({count, static_cast<int64_t>(Bytes.size()) - Position,
                                                        static_cast<int64_t>(buffer.size()) - offset}));
    if (n <= 0) return 0;
    std::memcpy(buffer.data() + offset, Bytes.data() + Position, static_cast<size_t>(n));
    Position += n;
    return n;
  }
  int32_t Write(std::span<const uint8_t> buffer, int32_t offset, int32_t count) override {
    // WriteRoom is a budget for all writes together, not for each one, so a later write can fall
    // short after earlier ones succeeded.
    int32_t n = std::min(count, WriteRoom);
    if (n <= 0) return 0;
    WriteRoom -= n;
    // Grows just when the write passes the end; inside the content, bytes are overwritten and the
    // size stays.
    if (Bytes.size() < static_cast<size_t>(Position + n)) Bytes.resize(static_cast<size_t>(Position + n));
    std::memcpy(Bytes.data() + Position, buffer.data() + offset, static_cast<size_t>(n));
    Position += n;
    return n;
  }

  std::vector<uint8_t> Bytes;
  int64_t Position = 0;
  int64_t ReportedSize = -2;  // -2: the true size
  int32_t WriteRoom = INT32_MAX;
  bool ThrowOnRead = false;

 protected:
  ~TProbeStream() override = default;
};

// --- memory and string streams ---------------------------------------------------------------

class TGrowProbe : public TMemoryStream {
 public:
  using TMemoryStream::Grow;

 protected:
  ~TGrowProbe() override = default;
};

TEST(kvStreamMemory, ByteByByteWritesGrowInSteps) {
  auto m = MakeRef<TMemoryStream>();
  std::vector<int32_t> capacities;
  for (int i = 0; i < 700; ++i) {
    m->WriteByte(static_cast<uint8_t>(i));
    // Notes a capacity when it differs from the last one, which leaves the list of growth steps.
    if (capacities.empty() || capacities.back() != m->Capacity()) capacities.push_back(m->Capacity());
  }
  // Growth goes by 16 up to 48, by 64 up to 304, and doubles from there until 700 bytes fit.
  EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 112, 176, 240, 304, 608, 1216}));
  EXPECT_EQ(m->GetSize(), 700);
  std::vector<uint8_t> c = Content(m.Get());
  for (int i = 0; i < 700; ++i) ASSERT_EQ(c[static_cast<size_t>(i)], static_cast<uint8_t>(i));
}

TEST(kvStreamMemory, StringStreamHoldsTheSameContentAsMemoryStream) {
  auto m = MakeRef<TMemoryStream>();
  auto s = MakeRef<TStringStream>();
  std::vector<uint8_t> data = Pattern(5000);
  for (TStream* t : {static_cast<TStream*>(m.Get()), static_cast<TStream*>(s.Get())}) {
    // Chunks of 37 do not divide 5000, so the last write carries 5 bytes.
    for (size_t i = 0; i < data.size(); i += 37)
      t->WriteBuf(data.data() + i, static_cast<int32_t>(std::min<size_t>(37, data.size() - i)));
    // Four bytes are overwritten in the middle: the position ends at 104 and the size stays 5000.
    t->SetPosition(100);
    t->WriteCardinal(0xDEADBEEF);
  }
  std::string text = s->DataString();
  EXPECT_EQ(Content(m.Get()), std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_EQ(s->GetSize(), 5000);
  EXPECT_EQ(s->GetPosition(), 104);
}

TEST(kvStreamMemory, PositionsAreClamped) {
  for (bool stringStream : {false, true}) {
    // Both streams hold ten bytes, so the same limits apply to either kind.
    TRef<TStream> s = stringStream ? TRef<TStream>(MakeRef<TStringStream>(std::string(10, 'x')))
                                   : TRef<TStream>(MemoryOf(std::vector<uint8_t>(10, 1)));
    s->SetPosition(-5);
    EXPECT_EQ(s->GetPosition(), 0);
    // A position equal to the size is allowed, one past it is pulled back: 11 becomes 10.
    s->SetPosition(11);
    EXPECT_EQ(s->GetPosition(), 10);
    EXPECT_EQ(s->GetRemaining(), 0);
    s->SetPosition(4);
    EXPECT_EQ(s->GetRemaining(), 6);
  }
}

TEST(kvStreamMemory, SetSizeReleasesTruncatesAndZeroFills) {
  auto m = MemoryOf(std::vector<uint8_t>(16, 0xFF));
  m->SetPosition(12);
  // Shrinking below the position pulls the position down to the new end.
  m->SetSize(4);
  EXPECT_EQ(m->GetPosition(), 4);
  m->SetSize(16);  // the old bytes beyond 4 must not come back
  EXPECT_EQ(m->Capacity(), 16);
  std::vector<uint8_t> expected(16, 0);
  std::fill(expected.begin(), expected.begin() + 4, 0xFF);
  EXPECT_EQ(Content(m.Get()), expected);
  // SetSize allocates exactly what is asked for, unlike the stepwise growth of single writes.
  m->SetSize(40);
  EXPECT_EQ(m->Capacity(), 40);
  // Size zero gives up the buffer as well, which the capacity shows.
  m->SetSize(0);
  EXPECT_EQ(m->Capacity(), 0);
  EXPECT_EQ(m->GetSize(), 0);
  EXPECT_EQ(m->GetPosition(), 0);

  auto s = MakeRef<TStringStream>(std::string(16, '\xFF'));
  s->SetSize(4);
  s->SetSize(8);
  EXPECT_EQ(s->DataString(), std::string("\xFF\xFF\xFF\xFF", 4) + std::string(4, '\0'));
}

TEST(kvStreamMemory, ImpossibleSizesAreRefused) {
  auto g = MakeRef<TGrowProbe>();
  // Grow, made public by the probe class, reports a refusal as false, where SetSize raises
  // EStreamError.
  EXPECT_FALSE(g->Grow(536870911));
  EXPECT_TRUE(g->Grow(100));
  EXPECT_EQ(g->GetSize(), 100);
  auto m = MakeRef<TMemoryStream>();
  EXPECT_THROW(m->SetSize(536870911), EStreamError);
  // The largest 64-bit size must be refused before it is narrowed, as its low 32 bits alone would
  // read as -1.
  EXPECT_THROW(m->SetSize(INT64_MAX), EStreamError);
  EXPECT_EQ(m->GetSize(), 0);
}

TEST(kvStreamMemory, ReadAndWriteStayInsideTheBuffer) {
  auto m = MemoryOf(Pattern(50));
  uint8_t buf[8] = {};
  std::span<uint8_t> span(buf);
  // Offset 8 is just past the last of the 8 places, so nothing is read and the position does not
  // move.
  EXPECT_EQ(m->Read(span, 8, 1), 0);   // offset beyond the buffer
  EXPECT_EQ(m->Read(span, -1, 1), 0);
  // From offset 5 the buffer has 3 places left.
  EXPECT_EQ(m->Read(span, 5, 100), 3);  // cut to the buffer
  EXPECT_EQ(m->GetPosition(), 3);
  m->SetPosition(48);
  EXPECT_EQ(m->Read(span, 0, 8), 2);  // cut to the content
  EXPECT_EQ(m->Write(std::span<const uint8_t>(buf), 9, 1), 0);
  // Offset 6 leaves 2 bytes to take, and the position is at the end, so the size grows from 50 to
  // 52.
  EXPECT_EQ(m->Write(std::span<const uint8_t>(buf), 6, 10), 2);
  EXPECT_EQ(m->GetSize(), 52);
}

TEST(kvStreamMemory, StringStreamSharesItsInitialText) {
  auto s = MakeRef<TStringStream>(std::string("\x01\x02\x03\x04\x05", 5));
  EXPECT_EQ(s->GetSize(), 5);
  EXPECT_EQ(s->GetPosition(), 0);
  EXPECT_EQ(s->ReadCardinal(), 0x04030201u);
  // Four of the five bytes are gone; the last is consumed before the short read raises, so the
  // position ends at 5.
  EXPECT_THROW(s->ReadWord(), EStreamReadError);
  EXPECT_EQ(s->GetPosition(), 5);
}

TEST(kvStreamMemory, LoadFromStreamTakesTheWholeSourceAndRestoresPositions) {
  std::vector<uint8_t> data = Pattern(100000);
  auto source = MemoryOf(data);
  // Loading must start at the beginning of the source whatever its position, and put that position
  // back afterwards.
  source->SetPosition(50000);
  auto m = MemoryOf(Pattern(10, 7));
  m->SetPosition(5);
  m->LoadFromStream(source.Get());
  EXPECT_EQ(Content(m.Get()), data);
  EXPECT_EQ(m->GetPosition(), 0);
  EXPECT_EQ(source->GetPosition(), 50000);

  auto s = MakeRef<TStringStream>(std::string("old"));
  s->LoadFromStream(source.Get());
  EXPECT_EQ(s->DataString(), std::string(data.begin(), data.end()));
  EXPECT_EQ(source->GetPosition(), 50000);
}

TEST(kvStreamMemory, LoadFromStreamOfUnknownSizeCopiesUntilExhausted) {
  std::vector<uint8_t> data = Pattern(70000, 3);
  auto p = MakeRef<TProbeStream>(data);
  // With no size to rely on, the load must read on until the source gives nothing more.
  p->ReportedSize = -1;
  // If copying began here, the first 123 bytes would be missing from the result.
  p->Position = 123;
  auto m = MakeRef<TMemoryStream>();
  m->LoadFromStream(p.Get());
  EXPECT_EQ(Content(m.Get()), data);
  EXPECT_EQ(p->Position, 123);
  EXPECT_EQ(m->GetPosition(), 0);
}

TEST(kvStreamMemory, LoadFromStreamOfAShortSourceFailsAndRestores) {
  auto p = MakeRef<TProbeStream>(Pattern(1000));
  p->ReportedSize = 2000;  // claims more than it has
  p->Position = 10;
  auto m = MakeRef<TMemoryStream>();
  // The source runs dry after 1000 of the promised 2000 bytes; its position must be restored on
  // this path too.
  EXPECT_THROW(m->LoadFromStream(p.Get()), EStreamError);
  EXPECT_EQ(p->Position, 10);
  EXPECT_EQ(m->GetPosition(), 0);

  p->ReportedSize = INT64_C(1) << 40;  // an absurd size is refused before anything is allocated
  EXPECT_THROW(m->LoadFromStream(p.Get()), EStreamError);
  EXPECT_EQ(p->Position, 10);
}

TEST(kvStreamMemory, CopyFromCutsToTheSourceAndReportsShortReads) {
  auto source = MemoryOf(Pattern(300));
  source->SetPosition(200);
  auto m = MakeRef<TMemoryStream>();
  // Copying starts at the source's current position, unlike loading: 300 less 200 leaves 100
  // bytes.
  EXPECT_EQ(m->CopyFrom(source.Get(), kCopyAll), 100);
  EXPECT_EQ(m->GetPosition(), 100);
  // The request is cut to what the source reports as left, so an exhausted source gives 0 and no
  // error.
  EXPECT_EQ(m->CopyFrom(source.Get(), 10), 0);

  auto s = MakeRef<TStringStream>();
  source->SetPosition(0);
  EXPECT_EQ(s->CopyFrom(source.Get(), 250), 250);
  std::vector<uint8_t> p = Pattern(300);
  EXPECT_EQ(s->DataString(), std::string(p.begin(), p.begin() + 250));

  auto liar = MakeRef<TProbeStream>(Pattern(100));
  // The overstated size defeats that cut, so the copy asks for 200 bytes and the read stops at
  // 100.
  liar->ReportedSize = 200;
  EXPECT_THROW(m->CopyFrom(liar.Get(), 200), EStreamReadError);
  // Rewound because the failed copy has used up the source.
  liar->Position = 0;
  EXPECT_THROW(s->CopyFrom(liar.Get(), 200), EStreamReadError);
}

TEST(kvStreamMemory, GenericCopyFromRaisesOnShortWrite) {
  auto source = MemoryOf(Pattern(100000));
  // The probe stream does not override CopyFrom, so this runs the version it inherits from
  // TStream.
  auto target = MakeRef<TProbeStream>(std::vector<uint8_t>{});
  EXPECT_EQ(target->CopyFrom(source.Get(), 70000), 70000);
  std::vector<uint8_t> p = Pattern(100000);
  EXPECT_EQ(target->Bytes, std::vector<uint8_t>(p.begin(), p.begin() + 70000));
  // The source still has 30000 bytes, of which the target takes at most 1000.
  target->WriteRoom = 1000;
  EXPECT_THROW(target->CopyFrom(source.Get(), kCopyAll), EStreamWriteError);
}

// --- typed routines ---------------------------------------------------------------------------

TEST(kvStreamTyped, WritesHaveTheirByteOrders) {
  // Every byte of the GUID is different, so a swapped order in any field shows up. The first three
  // fields are stored low byte first, the last eight bytes as they stand.
  TGUID g;
  g.D1 = 0x00112233;
  g.D2 = 0x4455;
  g.D3 = 0x6677;
  const uint8_t d4[8] = {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  std::memcpy(g.D4, d4, 8);
  struct Case {
    const char* Name;
    std::function<void(TStream*)> Write;
    const char* Hex;
  };
  // Ranges count from 1: start 2 with length 3 of "abcdef" is "bcd". A length beyond the end is
  // cut, so start 3 of "abc" yields one character. U+1F600 is written as its two surrogates, D83D
  // and DE00, each low byte first.
  const Case cases[] = {
      {"byte", [](TStream* s) { s->WriteByte(0xA5); }, "A5"},
      {"word", [](TStream* s) { s->WriteWord(0x1234); }, "3412"},
      {"cardinal", [](TStream* s) { s->WriteCardinal(0x12345678); }, "78563412"},
      {"integer", [](TStream* s) { s->WriteInteger(-2); }, "FEFFFFFF"},
      {"int64", [](TStream* s) { s->WriteInt64(INT64_C(0x0102030405060708)); }, "0807060504030201"},
      {"single", [](TStream* s) { s->WriteSingle(1.5f); }, "0000C03F"},
      {"guid", [g](TStream* s) { s->WriteGUID(g); }, "33221100554477668899AABBCCDDEEFF"},
      {"ansi", [](TStream* s) { s->WriteAnsi("ab\xE9"); }, "6162E9"},
      {"ansi range", [](TStream* s) { s->WriteAnsiRange("abcdef", 2, 3); }, "626364"},
      {"wide", [](TStream* s) { s->WriteWide(u"A\U0001F600"); }, "41003DD800DE"},
      {"wide range", [](TStream* s) { s->WriteWideRange(u"abc", 3, 5); }, "6300"},
  };
  for (const Case& c : cases) {
    auto m = MakeRef<TMemoryStream>();
    c.Write(m.Get());
    EXPECT_EQ(Content(m.Get()), HexData(c.Hex)) << c.Name;
  }
}

TEST(kvStreamTyped, ReadsHaveTheirByteOrders) {
  // The values sit back to back in the order of the reads below. The second 1234 and the 12345678
  // are stored high byte first, for the BE routines.
  auto m = MemoryOf(HexData("A5 3412 1234 78563412 FEFFFFFF 12345678 0807060504030201 0000C03F "
                        "33221100554477668899AABBCCDDEEFF"));
  EXPECT_EQ(m->ReadByte(), 0xA5);
  EXPECT_EQ(m->ReadWord(), 0x1234);
  EXPECT_EQ(m->ReadWordBE(), 0x1234);
  EXPECT_EQ(m->ReadCardinal(), 0x12345678u);
  EXPECT_EQ(m->ReadInteger(), -2);
  EXPECT_EQ(m->ReadIntegerBE(), 0x12345678);
  EXPECT_EQ(m->ReadInt64(), INT64_C(0x0102030405060708));
  EXPECT_EQ(m->ReadSingle(), 1.5f);
  TGUID g = m->ReadGUID();
  EXPECT_EQ(g.D1, 0x00112233u);
  EXPECT_EQ(g.D2, 0x4455);
  EXPECT_EQ(g.D3, 0x6677);
  EXPECT_EQ(g.D4[0], 0x88);
  EXPECT_EQ(g.D4[7], 0xFF);
  // Nothing left over means each routine took exactly as many bytes as its type has.
  EXPECT_EQ(m->GetRemaining(), 0);
}

TEST(kvStreamTyped, ShortTransfersRaise) {
  auto m = MemoryOf({0x01});
  EXPECT_THROW(m->ReadWord(), EStreamReadError);
  EXPECT_EQ(m->GetPosition(), 1);  // the one byte is consumed
  EXPECT_THROW(m->ReadByte(), EStreamReadError);
  // Asking for zero bytes is no short read, even at the end and without a buffer.
  EXPECT_EQ(m->ReadBuf(nullptr, 0), 0);

  auto p = MakeRef<TProbeStream>(std::vector<uint8_t>{});
  p->WriteRoom = 3;
  // Three of the four bytes are taken before the error and stay in the target, which the size
  // check below counts.
  EXPECT_THROW(p->WriteCardinal(1), EStreamWriteError);
  // Room for one full flush of 1024 bytes and 476 of the next.
  p->WriteRoom = 1500;
  EXPECT_THROW(p->WriteAnsiRange(std::string(3000, 'a'), 1, 3000), EStreamWriteError);
  EXPECT_EQ(p->Bytes.size(), 3u + 1500u);  // the second 1024-byte flush was the short one
  p->WriteRoom = 1;
  EXPECT_THROW(p->WriteWide(u"x"), EStreamWriteError);
}

TEST(kvStreamTyped, LongRangesPassThroughTheBuffers) {
  std::u16string wide(3000, u'\0');
  // Both bytes of the characters vary, and the largest value, 21249, lies below the surrogate
  // range.
  for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(0x100 + i * 7);
  auto m = MakeRef<TMemoryStream>();
  // Characters 11 to 2510 counted from 1, two bytes each, make 5000 bytes.
  m->WriteWideRange(wide, 11, 2500);
  EXPECT_EQ(m->GetSize(), 5000);
  m->SetPosition(0);
  std::u16string back(2600, u'?');
  EXPECT_EQ(m->ReadWide(back, 3, 5000), 2500);  // limited by what the stream holds
  // Start 3 in the target and 11 in the source are indexes 2 and 10 here; the two places before
  // the target start must stay untouched.
  EXPECT_EQ(back.substr(2, 2500), wide.substr(10, 2500));
  EXPECT_EQ(back.substr(0, 2), u"??");

  std::string ansi(5000, '\0');
  for (size_t i = 0; i < ansi.size(); ++i) ansi[i] = static_cast<char>(i * 13);
  auto a = MakeRef<TMemoryStream>();
  a->WriteAnsiRange(ansi, 1, 5000);
  a->SetPosition(0);
  std::string in(4000, '-');
  // Start 101 in a string of 4000 leaves 3900 places; the string is not lengthened.
  EXPECT_EQ(a->ReadAnsi(in, 101, 99999), 3900);  // limited by the string
  EXPECT_EQ(in.substr(100), ansi.substr(0, 3900));
  EXPECT_EQ(in.substr(0, 100), std::string(100, '-'));
}

TEST(kvStreamTyped, ReadWideDropsATrailingOddByte) {
  auto m = MemoryOf(HexData("410042004300"));
  // Five bytes hold two whole characters and half of a third.
  m->SetSize(5);
  std::u16string s(10, u'.');
  EXPECT_EQ(m->ReadWide(s, 1, 10), 2);
  EXPECT_EQ(s, u"AB........");
  // The odd byte is dropped from the result but still consumed.
  EXPECT_EQ(m->GetRemaining(), 0);
}

// --- text reading -----------------------------------------------------------------------------

class kvStreamText : public testing::Test {
 protected:
  // The code page is a global setting; fixing it at 1252 gives rows that pass code page 0 a known
  // result on any machine.
  void SetUp() override {
    mAnsi = AnsiCodePage();
    SetAnsiCodePage(1252);
  }
  void TearDown() override { SetAnsiCodePage(mAnsi); }
  int mAnsi = 1252;
};

TEST_F(kvStreamText, KindsByByteOrderMark) {
  struct Case {
    const char* Name;
    const char* Input;
    // Zero means the current ANSI setting.
    uint32_t CodePage;
    // 1 for text behind a UTF-8 mark, 2 behind a little-endian UTF-16 mark, 3 for code-page text.
    int Kind;
    const char* Utf8;
  };
  // Behind a UTF-8 mark, bytes that form no valid sequence are converted one at a time through the
  // code page, while valid ones stay: E9 becomes C3A9 and the later C3BC is kept. A character cut
  // short is treated likewise, so E2 82 gives C3A2 and E2809A.
  const Case cases[] = {
      {"utf-8 mark", "EFBBBF 68C3A96C6C6F", 0, 1, "68C3A96C6C6F"},
      {"only utf-8 mark", "EFBBBF", 0, 1, ""},
      {"utf-16 mark", "FFFE 6800E9003DD800DEAC20", 0, 2, "68C3A9F09F9880E282AC"},
      {"only utf-16 mark", "FFFE", 0, 2, ""},
      {"utf-16 odd length", "FFFE 410042", 0, 2, "41"},
      {"empty", "", 0, 3, ""},
      {"ansi setting", "80E96162", 0, 3, "E282ACC3A96162"},
      {"code page 1251", "C0E1", 1251, 3, "D090D0B1"},
      {"code page 437", "8182", 437, 3, "C3BCC3A9"},
      {"big-endian mark is code-page text", "FEFF0041", 1252, 3, "C3BEC3BF0041"},
      {"short", "EF", 0, 3, "C3AF"},
      {"utf-8 with a stray ansi byte", "EFBBBF 436166E9 20C3BC", 0, 1, "436166C3A9 20C3BC"},
      {"utf-8 with stray quotes", "EFBBBF 93 41 94", 1252, 1, "E2809C 41 E2809D"},
      {"utf-8 cut inside a character", "EFBBBF 41E282", 0, 1, "41C3A2E2809A"},
      {"utf-8 with a stray byte of 1251", "EFBBBF C0 41", 1251, 1, "D090 41"},
  };
  for (const Case& c : cases) {
    auto m = MemoryOf(HexData(c.Input));
    TDynByteArray out;
    EXPECT_EQ(m->ReadTextAsUTF8(out, c.CodePage), c.Kind) << c.Name;
    // An empty result may come as a null array, so both forms count as no bytes.
    std::vector<uint8_t> got = out ? *out : std::vector<uint8_t>{};
    EXPECT_EQ(got, HexData(c.Utf8)) << c.Name;
  }
}

TEST_F(kvStreamText, AnsiSettingIsFollowed) {
  SetAnsiCodePage(1251);
  auto m = MemoryOf(HexData("C0"));
  TDynByteArray out;
  EXPECT_EQ(m->ReadTextAsUTF8(out, 0), 3);
  ASSERT_TRUE(out);
  // In code page 1251 C0 is U+0410; under the fixture's 1252 it would give C380.
  EXPECT_EQ(*out, HexData("D090"));
}

TEST_F(kvStreamText, FailuresGiveKindZero) {
  // Starts with content so that a failure which leaves the array untouched is noticed.
  TDynByteArray out = MakeDynByteArray(HexData("41"));
  // A stream that cannot tell its size, one too large, one that fails, and files cut short.
  auto unknown = MakeRef<TProbeStream>(HexData("414243"));
  unknown->ReportedSize = -1;
  EXPECT_EQ(unknown->ReadTextAsUTF8(out, 0), 0);
  EXPECT_FALSE(out);

  auto huge = MakeRef<TProbeStream>(HexData("414243"));
  // The stream really holds three bytes, so the reported size alone leads to the refusal.
  huge->ReportedSize = 134217728;
  EXPECT_EQ(huge->ReadTextAsUTF8(out, 0), 0);
  EXPECT_FALSE(out);

  auto failing = MakeRef<TProbeStream>(HexData("414243"));
  failing->ThrowOnRead = true;
  // The exception from Read must not escape; it is turned into kind 0.
  EXPECT_EQ(failing->ReadTextAsUTF8(out, 0), 0);
  EXPECT_FALSE(out);

  auto cutUtf8 = MakeRef<TProbeStream>(HexData("EFBBBF414243"));
  // Ten bytes are claimed and six exist, so three follow the mark. UTF-8 and code-page text keep
  // what arrived, while UTF-16 gives no array at all.
  cutUtf8->ReportedSize = 10;
  EXPECT_EQ(cutUtf8->ReadTextAsUTF8(out, 0), 0);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, HexData("414243"));  // what arrived

  auto cutUtf16 = MakeRef<TProbeStream>(HexData("FFFE41004200"));
  cutUtf16->ReportedSize = 10;
  EXPECT_EQ(cutUtf16->ReadTextAsUTF8(out, 0), 0);
  EXPECT_FALSE(out);

  auto cutAnsi = MakeRef<TProbeStream>(HexData("41E9"));
  cutAnsi->ReportedSize = 5;
  EXPECT_EQ(cutAnsi->ReadTextAsUTF8(out, 1252), 0);
  ASSERT_TRUE(out);
  // Conversion still takes place on the short read, as E9 comes out as C3A9.
  EXPECT_EQ(*out, HexData("41C3A9"));  // the converted text
}

// --- file hooks -------------------------------------------------------------------------------

TEST(kvStreamHooks, DefaultsAssertNamingTheHookAndTheFileStreamUnit) {
  // Collects the reports of the assertions raised below for as long as it is in scope.
  test::CaptureReports reports;
  try {
    // Called directly, so the test does not depend on whether a real file routine has been
    // installed.
    ReadFileNotLinked(u"a.txt");
    // Reached just when no exception came; it fails the test and leaves it at once.
    FAIL() << "expected an assertion";
  } catch (const EAbort& e) {
    EXPECT_NE(e.Message().find("ReadFile"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("kxFileStream"), std::string::npos) << e.Message();
  }
  try {
    WriteFileNotLinked(u"a.txt", true);
    FAIL() << "expected an assertion";
  } catch (const EAbort& e) {
    EXPECT_NE(e.Message().find("WriteFile"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("kxFileStream"), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace slm
