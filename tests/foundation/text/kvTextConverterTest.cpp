/*
 * Checks how a converter is chosen for a run of bytes and how it then turns them into UTF-16.
 * Python encodes sample texts and states the expected converter and result; each sample goes
 * through detection under its own code-page settings, and where a converter is found the bytes are
 * decoded twice, the second time in the smallest steps. Other tests drive single converters
 * through a reader callback to pin down counts, surrogate pairs and failures. The registry is
 * shared between the tests, so one that disables a class must enable it again before it ends.
 */
#include "foundation/text/kvTextConverter.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <tuple>

#include "foundation/text/EncodingTestSupport.h"
#include "foundation/text/kxAnsiConverter.h"

namespace slm {
namespace {

using test::BytesOf;
using test::CodePageScope;
using test::DecodeAll;
using test::HexBytes;

// Detection hands over a reference that the caller must release. Adopt takes it without adding
// another, which the reference counts checked further down depend on. A null result stays null and
// means that no converter fits.
TRef<TCommonConverter> Detect(const std::vector<uint8_t>& data) {
  return TRef<TCommonConverter>::Adopt(
      DetectTextConverter(data.data(), 0, static_cast<int32_t>(data.size())));
}

std::string ClassOf(const TRef<TCommonConverter>& c) { return c ? c->ConverterClass()->Name : "none"; }

// Samples made by Python's codecs: the code-page settings, a label, the bytes, the converter
// detection must choose (for the ANSI converter also the code page of its table, else 0) and the
// text Python decodes the bytes to with that choice. Hexadecimal, texts as UTF-16LE; "-" empty.
const char* kDetectionProgram = R"PY(
# Double-byte text alone would read as UTF-16 to the statistics: the samples hold a line of it.
texts = {
    'en': 'The quick brown fox jumps over the lazy dog.\r\nPack my box with five dozen liquor jugs.',
    'fr': "Le caf\u00e9 est tr\u00e8s bon. \u00c0 l'\u00e9t\u00e9, nous allons \u00e0 la plage pr\u00e8s de la for\u00eat. O\u00f9 \u00eates-vous ?",
    'de': 'Die Stra\u00dfe ist sch\u00f6n. \u00dcber den Bergen flie\u00dft ein gro\u00dfer Fluss; \u00c4rger und \u00d6l.',
    'ru': '\u041f\u0440\u0438\u0432\u0435\u0442, \u043a\u0430\u043a \u0434\u0435\u043b\u0430? \u042d\u0442\u043e \u043f\u0440\u0438\u043c\u0435\u0440 \u0440\u0443\u0441\u0441\u043a\u043e\u0433\u043e \u0442\u0435\u043a\u0441\u0442\u0430 \u0434\u043b\u044f \u043f\u0440\u043e\u0432\u0435\u0440\u043a\u0438 \u043a\u043e\u0434\u0438\u0440\u043e\u0432\u043a\u0438. \u041c\u043e\u0441\u043a\u0432\u0430 - \u0441\u0442\u043e\u043b\u0438\u0446\u0430.',
    'ja': 'Text: \u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8\u3067\u3059\u3002\u3053\u308c\u306f\u6587\u5b57\u30b3\u30fc\u30c9\u306e\u5224\u5b9a\u3092\u8a66\u3059\u305f\u3081\u306e\u6587\u7ae0\u3067\u3059\u3002\u6771\u4eac\u90fd\u306f\u65e5\u672c\u306e\u9996\u90fd\u3067\u3059\u3002\r\n',
    'zh': 'Text: \u9019\u662f\u4e00\u500b\u7528\u65bc\u6e2c\u8a66\u5b57\u5143\u7de8\u78bc\u5075\u6e2c\u7684\u4e2d\u6587\u6587\u5b57\u3002\u81fa\u5317\u662f\u81fa\u7063\u7684\u9996\u90fd\u3002\r\n',
    'emoji': 'Smile \U0001F600 and \U0001D11E music',
}
def add(ansi, oem, label, data, conv, table, text):
    print(ansi, oem, label, data.hex() or '-', conv, table, text.encode('utf-16-le').hex() or '-')
for k in ['en', 'fr', 'ru', 'ja', 'emoji']:
    t = texts[k]
    add(1252, 437, 'utf-8 with mark ' + k, b'\xef\xbb\xbf' + t.encode('utf-8'), 'TUTF8Converter', 0, '\ufeff' + t)
    add(1252, 437, 'utf-8 ' + k, t.encode('utf-8'), 'TUTF8Converter', 0, t)
    add(1252, 437, 'utf-16le with mark ' + k, b'\xff\xfe' + t.encode('utf-16-le'), 'TUnicodeConverter', 0, '\ufeff' + t)
    add(1252, 437, 'utf-16be with mark ' + k, b'\xfe\xff' + t.encode('utf-16-be'), 'TBEConverter', 0, '\ufeff' + t)
# Letters of one script without a mark: found by the statistics.
for word in ['\u041f\u0440\u0438\u0432\u0435\u0442', '\u0417\u0434\u0440\u0430\u0432\u0441\u0442\u0432\u0443\u0439\u0442\u0435', '\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac']:
    add(1252, 437, 'utf-16le ' + word, word.encode('utf-16-le'), 'TUnicodeConverter', 0, word)
    add(1252, 437, 'utf-16be ' + word, word.encode('utf-16-be'), 'TBEConverter', 0, word)
# ASCII in UTF-16 without a mark: its zero bytes are control bytes for every test.
add(1252, 437, 'utf-16le ascii', texts['en'].encode('utf-16-le'), 'none', 0, '')
add(1252, 437, 'binary', bytes(range(256)), 'none', 0, '')
for k in ['fr', 'de']:
    data = texts[k].encode('cp1252')
    add(1252, 437, 'cp1252 ' + k, data, 'TANSIConverter', 1252, data.decode('cp1252'))
    add(1252, 850, 'cp1252 ' + k + ' with oem 850', data, 'TANSIConverter', 1252, data.decode('cp1252'))
for cp in ['cp866', 'cp1251']:
    data = texts['ru'].encode(cp)
    add(1251, 866, cp + ' ru', data, 'TANSIConverter', int(cp[2:]), data.decode(cp))
data = texts['ja'].encode('cp932')
add(932, 932, 'cp932 ja', data, 'TANSIConverter', 932, data.decode('cp932'))
add(950, 932, 'cp932 ja with ansi 950', data, 'TANSIConverter', 932, data.decode('cp932'))
data = texts['zh'].encode('cp950')
add(950, 932, 'cp950 zh', data, 'TANSIConverter', 950, data.decode('cp950'))
)PY";

// One output line of the Python program. Table is 0 unless the ANSI converter is expected, and
// Text is empty when no converter should be found.
struct TDetectionCase {
  int Ansi, Oem;
  std::string Label;
  std::vector<uint8_t> Bytes;
  std::string Converter;
  int Table;
  std::u16string Text;
};

TEST(DetectTextConverter, ChoosesAndDecodesLikePython) {
  std::string output;
  SLM_REQUIRE(test::RunPython(kDetectionProgram, output), "python3 is not available");
  // Grouping by the pair of ANSI and OEM code pages lets each pair be set once for all its
  // samples.
  std::map<std::pair<int, int>, std::vector<TDetectionCase>> bySettings;
  std::istringstream lines(output);
  std::string line;
  int total = 0;
  while (std::getline(lines, line)) {
    // The label holds blanks: the fields before it and after it are read apart.
    std::istringstream head(line);
    TDetectionCase c;
    head >> c.Ansi >> c.Oem;
    std::vector<std::string> words;
    std::string w;
    while (head >> w) words.push_back(w);
    // The two code pages are already read, so at least one label word and the four closing fields
    // must remain.
    ASSERT_GE(words.size(), 5u) << line;
    const size_t n = words.size();
    // The last four words are fixed fields and what precedes them is the label. With six words, as
    // for "cp1252 fr", words 0 and 1 form the label, 2 holds the bytes, 3 the converter, 4 the
    // table and 5 the text.
    for (size_t i = 0; i + 4 < n; ++i) c.Label += (i ? " " : "") + words[i];
    // An empty field would vanish when the line is split at blanks and shift the others, so the
    // program prints a dash for it.
    c.Bytes = words[n - 4] == "-" ? std::vector<uint8_t>() : HexBytes(words[n - 4]);
    c.Converter = words[n - 3];
    c.Table = std::stoi(words[n - 2]);
    c.Text = words[n - 1] == "-" ? std::u16string() : test::HexUTF16LE(words[n - 1]);
    bySettings[{c.Ansi, c.Oem}].push_back(c);
    ++total;
  }
  // The program makes 20 samples from five texts in four encodings, 6 from single words, 2 that
  // must find nothing, 4 in cp1252, 2 Russian, 2 in cp932 and 1 in cp950. A new sample must be
  // added to this sum.
  EXPECT_EQ(total, 37);
  for (const auto& [settings, cases] : bySettings) {
    // The settings must be in force before Detect runs, since the same bytes can lead to another
    // table under other code pages. The scope lasts for all samples of the group.
    CodePageScope scope(settings.first, settings.second);
    for (const TDetectionCase& c : cases) {
      SCOPED_TRACE(c.Label + " (" + std::to_string(c.Ansi) + "/" + std::to_string(c.Oem) + ")");
      TRef<TCommonConverter> conv = Detect(c.Bytes);
      ASSERT_EQ(ClassOf(conv), c.Converter);
      // With no converter expected and none found, there is nothing to decode.
      if (!conv) continue;
      if (auto* ansi = dynamic_cast<TANSIConverter*>(conv.Get())) {
        ASSERT_NE(ansi->Table(), nullptr);
        EXPECT_EQ(ansi->Table()->CodePage(), c.Table);
      }
      bool ok = false;
      EXPECT_EQ(DecodeAll(conv.Get(), c.Bytes, ok), c.Text);
      EXPECT_TRUE(ok);
      // The first count is in bytes and the second in UTF-16 units, so a character beyond U+FFFF
      // adds 4 to the first in UTF-8 and 2 to the second.
      EXPECT_EQ(conv->BytesConsumed(), static_cast<int64_t>(c.Bytes.size()));
      EXPECT_EQ(conv->Characters(), static_cast<int64_t>(c.Text.size()));
      // Byte by byte in and unit by unit out gives the same.
      conv->Reset();
      // The same converter is used again, so it is reset and given the whole sample once more
      // before decoding. Steps of one byte and one unit cut every multi-byte sequence and every
      // surrogate pair, so the converter must carry its state from call to call.
      conv->Prepare(c.Bytes.data(), 0, static_cast<int32_t>(c.Bytes.size()));
      EXPECT_EQ(DecodeAll(conv.Get(), c.Bytes, ok, 1, 1), c.Text);
      EXPECT_TRUE(ok);
    }
  }
}

TEST(DetectTextConverter, MarkedSamplesChooseTheirByteOrder) {
  // The explicit length 6 keeps the zero bytes, at which a plain C string would end.
  EXPECT_EQ(ClassOf(Detect(BytesOf(std::string("\xFF\xFEH\0i\0", 6)))), "TUnicodeConverter");
  EXPECT_EQ(ClassOf(Detect(BytesOf(std::string("\xFE\xFF\0H\0i", 6)))), "TBEConverter");
  // Pure ASCII: both registered tests answer "possible"; UTF-8 came first.
  EXPECT_EQ(ClassOf(Detect(BytesOf("plain text"))), "TUTF8Converter");
  // Nothing in the sample contradicts UTF-8.
  EXPECT_EQ(ClassOf(Detect({})), "TUTF8Converter");
}

TEST(DetectTextConverter, TestsAnswerPerClass) {
  struct {
    const char* Bytes;
    int UTF8, Ansi;
  } cases[] = {
      {"plain", 1, 1},
      {"\xEF\xBB\xBF", 2, 2},
      {"caf\xC3\xA9", 2, 2},
      {"caf\xE9 au lait", 0, 2},
      {"\xC3", 2, 2},  // a sequence cut by the end of the sample is accepted
      {"a\x01" "bcdefghij", 0, 0},
      {"\xF8\x88", 0, 2},
  };
  // The answer 0 rules a class out, 1 leaves it possible and 2 speaks for it. In "caf\xE9 au lait"
  // the byte E9 opens a UTF-8 sequence but a blank follows, so UTF-8 answers 0 and ANSI 2. The
  // control byte 01 makes both answer 0.
  for (const auto& c : cases) {
    std::vector<uint8_t> b = BytesOf(c.Bytes);
    const int32_t n = static_cast<int32_t>(b.size());
    EXPECT_EQ(TUTF8Converter::Class()->Test(b.data(), 0, n), c.UTF8) << c.Bytes;
    EXPECT_EQ(TANSIConverter::Class()->Test(b.data(), 0, n), c.Ansi) << c.Bytes;
  }
  std::vector<uint8_t> le = BytesOf(std::string("\xFF\xFEx\0", 4));
  EXPECT_EQ(TUnicodeConverter::Class()->Test(le.data(), 0, 4), 2);
  EXPECT_EQ(TBEConverter::Class()->Test(le.data(), 0, 4), 0);
}

TEST(DetectTextConverter, SharedInstancesComeBackReset) {
  TRef<TCommonConverter> a = Detect(BytesOf("first"));
  bool ok;
  EXPECT_EQ(DecodeAll(a.Get(), BytesOf("first"), ok), u"first");
  EXPECT_EQ(a->Characters(), 5);
  // Detection gives out the same instance again, with one more reference. Since it comes back
  // reset, the 5 characters counted through the first reference are gone too: whoever still
  // decodes with it loses the position when detection runs again and picks the same class.
  const int32_t refs = a->RefCount();
  TRef<TCommonConverter> b = Detect(BytesOf("second"));
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(a->RefCount(), refs + 1);
  EXPECT_EQ(b->Characters(), 0);
  EXPECT_EQ(b->BytesConsumed(), 0);
  EXPECT_FALSE(b->Reader());
  b.Reset();
  EXPECT_EQ(a->RefCount(), refs);
}

TEST(ConverterRegistry, RegistersOnceAndSkipsDisabledClasses) {
  TRegisterConverter* r = ConverterRegistry();
  // The order matters: both classes find plain ASCII possible, and the one registered first is
  // chosen.
  ASSERT_EQ(r->Count(), 2);
  EXPECT_EQ(r->Item(0), TUTF8Converter::Class());
  EXPECT_EQ(r->Item(1), TANSIConverter::Class());
  EXPECT_EQ(r->Item(2), nullptr);
  // A class already present and a null class are both refused, and the count stays at 2.
  EXPECT_FALSE(r->RegisterConverter(TUTF8Converter::Class()));
  EXPECT_FALSE(r->RegisterConverter(nullptr));
  EXPECT_EQ(r->Count(), 2);

  // Disabling answers true only when it changes something, so the second call gives false.
  // Enabling, further down, answers true even for a class that is already enabled. For a class
  // that isn't registered both give false.
  EXPECT_TRUE(DisableConverter(TUTF8Converter::Class()));
  EXPECT_FALSE(DisableConverter(TUTF8Converter::Class()));
  EXPECT_EQ(ClassOf(Detect(BytesOf("plain text"))), "TANSIConverter");
  EXPECT_TRUE(DisableConverter(TANSIConverter::Class()));
  EXPECT_EQ(ClassOf(Detect(BytesOf("plain text"))), "none");
  // This also restores the shared registry for the tests that follow.
  r->EnableAllConverters();
  EXPECT_EQ(ClassOf(Detect(BytesOf("plain text"))), "TUTF8Converter");
  EXPECT_TRUE(EnableConverter(TUTF8Converter::Class()));
  EXPECT_FALSE(EnableConverter(TUnicodeConverter::Class()));
  EXPECT_FALSE(DisableConverter(TBEConverter::Class()));
}

TEST(UTF8Converter, SurrogatePairOneUnitAtATime) {
  TRef<TCommonConverter> c = TRef<TCommonConverter>::Adopt(TUTF8Converter::Class()->Create());
  std::vector<uint8_t> bytes = BytesOf("\xF0\x9F\x98\x80!");
  size_t pos = 0;
  // The reader puts new bytes at the offset, up to the capacity, and returns how many it added; 0
  // means the end of the input. It holds the bytes and the position by reference, so both must
  // live as long as the converter may read.
  c->SetReader([&](uint8_t* buffer, int32_t capacity, int32_t offset) {
    int32_t n = std::min<int32_t>(capacity - offset, static_cast<int32_t>(bytes.size() - pos));
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(pos), n, buffer + offset);
    pos += static_cast<size_t>(n);
    return n;
  });
  char16_t unit = 0;
  int32_t done = 0;
  ASSERT_TRUE(c->Read(&unit, 1, done));
  EXPECT_EQ(done, 1);
  // The four bytes are U+1F600. Less 10000 that leaves F600, whose upper ten bits 3D give D800 +
  // 3D = D83D and whose lower ten bits 200 give DC00 + 200 = DE00.
  EXPECT_EQ(unit, 0xD83D);
  EXPECT_TRUE(c->PendingSurrogate());
  EXPECT_EQ(c->Characters(), 1);
  EXPECT_EQ(c->BytesConsumed(), 0);  // the sequence is read again for its low unit
  done = 0;
  ASSERT_TRUE(c->Read(&unit, 1, done));
  EXPECT_EQ(unit, 0xDE00);
  EXPECT_FALSE(c->PendingSurrogate());
  EXPECT_EQ(c->Characters(), 2);
  EXPECT_EQ(c->BytesConsumed(), 4);
  done = 0;
  ASSERT_TRUE(c->Read(&unit, 1, done));
  EXPECT_EQ(unit, u'!');
  done = 0;
  // The end of the input is a success with nothing delivered; false is kept for bytes that can't
  // be decoded.
  EXPECT_TRUE(c->Read(&unit, 1, done));
  EXPECT_EQ(done, 0);
}

TEST(UTF8Converter, FailsBeforeUndecodableBytes) {
  struct {
    const char* Bytes;
    const char16_t* Text;
    int64_t Consumed;
  } cases[] = {
      {"ab\xFF" "cd", u"ab", 2},
      {"ab\xC3" "cd", u"ab", 2},
      {"ab\xE2\x82", u"ab", 2},  // cut off by the end of the input
      {"ab\xF4\x90\x80\x80", u"ab", 2},  // beyond U+10FFFF
      {"\x80", u"", 0},
  };
  // The two good letters are still delivered and the byte count stops at 2, in front of the bad
  // sequence, so a caller knows where to go on. A sequence cut by the end fails here, although the
  // detection test accepts it in a sample.
  for (const auto& c : cases) {
    TRef<TCommonConverter> conv = TRef<TCommonConverter>::Adopt(TUTF8Converter::Class()->Create());
    bool ok = true;
    EXPECT_EQ(DecodeAll(conv.Get(), BytesOf(c.Bytes), ok), c.Text) << c.Bytes;
    EXPECT_FALSE(ok);
    EXPECT_EQ(conv->BytesConsumed(), c.Consumed);
  }
}

// What the XML reader does when its converter meets bytes it cannot decode: detect again from
// the failing position without that converter, and go on with the one found.
TEST(UTF8Converter, AnotherConverterGoesOnWhereItFailed) {
  const std::vector<uint8_t> doc = BytesOf("<a>caf\xE9 cr\xE8me</a>");
  // The six bytes "<a>caf" are plain ASCII, so UTF-8 is chosen before the first accented letter is
  // seen. Decoding the whole text then stops at byte 6, the E9.
  TRef<TCommonConverter> c = Detect(std::vector<uint8_t>(doc.begin(), doc.begin() + 6));
  ASSERT_EQ(ClassOf(c), "TUTF8Converter");
  bool ok = true;
  std::u16string text = DecodeAll(c.Get(), doc, ok);
  ASSERT_FALSE(ok);
  const int64_t at = c->BytesConsumed();
  EXPECT_EQ(at, 6);
  ASSERT_TRUE(DisableConverter(TUTF8Converter::Class()));
  // The rest starts with the failing byte itself, so that nothing is lost or read twice between
  // the two converters.
  std::vector<uint8_t> rest(doc.begin() + at, doc.end());
  TRef<TCommonConverter> next = Detect(rest);
  // Enabling comes before the checks, because a failed ASSERT leaves the test at once and would
  // keep UTF-8 disabled for later tests.
  EnableConverter(TUTF8Converter::Class());
  ASSERT_EQ(ClassOf(next), "TANSIConverter");
  text += DecodeAll(next.Get(), rest, ok);
  EXPECT_TRUE(ok);
  // The expected letters need an ANSI code page that reads E9 as é and E8 as è, as 1252 does.
  EXPECT_EQ(text, u"<a>café crème</a>");
}

TEST(UnicodeConverter, ReadsWholeUnitsInPieces) {
  const std::vector<uint8_t> le = BytesOf(std::string("a\0b\0\x3D\xD8\x00\xDEz", 9));
  TRef<TCommonConverter> c = TRef<TCommonConverter>::Adopt(TUnicodeConverter::Class()->Create());
  bool ok;
  // Pieces of three bytes end in the middle of a unit, so half a unit must wait for the next
  // piece. Nine bytes hold four whole units, which makes 8 bytes consumed.
  EXPECT_EQ(DecodeAll(c.Get(), le, ok, 3, 2), u"ab\xD83D\xDE00");  // the lone last byte is no unit
  EXPECT_EQ(c->BytesConsumed(), 8);
  const std::vector<uint8_t> be = BytesOf(std::string("\0a\xD8\x3D\xDE\x00", 6));
  TRef<TCommonConverter> b = TRef<TCommonConverter>::Adopt(TBEConverter::Class()->Create());
  EXPECT_EQ(DecodeAll(b.Get(), be, ok, 1, 1), u"a\xD83D\xDE00");
}

TEST(CustomConverter, SetStateDropsBufferedBytes) {
  TRef<TCommonConverter> c = TRef<TCommonConverter>::Adopt(TUTF8Converter::Class()->Create());
  const std::string text = "hello world";
  size_t pos = 0;
  c->SetReader([&](uint8_t* buffer, int32_t capacity, int32_t offset) {
    int32_t n = std::min<int32_t>(capacity - offset, static_cast<int32_t>(text.size() - pos));
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(pos), n, buffer + offset);
    pos += static_cast<size_t>(n);
    return n;
  });
  char16_t units[16];
  int32_t done = 0;
  // The reader may have handed over all eleven bytes although only five units are asked for, so
  // the rest can already lie in the converter's buffer.
  ASSERT_TRUE(c->Read(units, 5, done));
  EXPECT_EQ(std::u16string(units, 5), u"hello");
  // The caller puts its input back to byte 6 and says so.
  pos = 6;
  // Moving the input alone isn't enough: with old bytes still buffered, the next read would begin
  // at the blank at index 5. Both counts go on from the 6 given here, and the five letters of
  // "world" bring each to 11.
  c->SetState(6, 6, false);
  done = 0;
  ASSERT_TRUE(c->Read(units, 16, done));
  EXPECT_EQ(std::u16string(units, static_cast<size_t>(done)), u"world");
  EXPECT_EQ(c->Characters(), 11);
  EXPECT_EQ(c->BytesConsumed(), 11);
  // Without a reader there is nothing to read.
  c->Reset();
  done = 0;
  EXPECT_TRUE(c->Read(units, 16, done));
  EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace slm
