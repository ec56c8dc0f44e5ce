/*
 * Checks the ANSI code page tables, the list that holds them for the current ANSI and OEM pages,
 * and the converter that picks one of them for a text. Single tables are compared with Python's
 * codecs. The list tests set the pages through a CodePageScope and then look at which tables
 * exist, how letters are expected to be distributed and how a byte histogram scores. The converter
 * tests call Prepare on the bytes first, then look at the chosen table or decode the text.
 */
#include "foundation/text/kxAnsiConverter.h"

#include <gtest/gtest.h>

#include <sstream>

#include "foundation/text/EncodingTestSupport.h"

namespace slm {
namespace {

using test::BytesOf;
using test::CodePageScope;
using test::HexBytes;

// The result is empty for a code page that gets no table, which the test of unsuitable pages
// relies on.
TRef<TANSITable> Table(int codePage) {
  return TRef<TANSITable>::Adopt(TANSITable::BuildForCodePage(codePage, 0));
}

// For each code page: the lead bytes, then per byte 128..255 the unit Python decodes it to (FFFD
// when it is no character by itself), then for sample pairs lead, trail and unit.
const char* kTableProgram = R"PY(
def one(cp, b):
    try:
        s = b.decode(cp)
        return ord(s) if len(s) == 1 else 0xfffd
    except UnicodeDecodeError:
        return 0xfffd
# Where iconv's tables and Python's differ: Python gives 932 private-use characters for A0 and
# FD-FF and the control 80, which iconv leaves undefined; iconv reads 80 in 936 as the euro sign.
differences = {932: {0x80: 0xfffd, 0xa0: 0xfffd, 0xfd: 0xfffd, 0xfe: 0xfffd, 0xff: 0xfffd},
               936: {0x80: 0x20ac}}
for number, cp in [(1252, 'cp1252'), (437, 'cp437'), (866, 'cp866'), (1251, 'cp1251'), (932, 'cp932'), (936, 'gbk')]:
    leads = []
    for b in range(128, 256):
        if one(cp, bytes([b])) != 0xfffd:
            continue
        if any(one(cp, bytes([b, t])) != 0xfffd for t in range(1, 256)):
            leads.append(b)
    singles = [one(cp, bytes([b])) for b in range(128, 256)]
    for b, u in differences.get(number, {}).items():
        singles[b - 128] = u
    pairs = []
    for lead in leads[::7]:
        for trail in range(0x40, 0x100, 5):
            pairs.append('%02x%02x%04x' % (lead, trail, one(cp, bytes([lead, trail]))))
    print(number, ''.join('%02x' % b for b in leads) or '-', ''.join('%04x' % u for u in singles),
          ','.join(pairs) or '-')
)PY";

TEST(ANSITable, MatchesPythonCodecs) {
  std::string output;
  SLM_REQUIRE(test::RunPython(kTableProgram, output), "python3 is not available");
  std::istringstream lines(output);
  std::string cpText, leadsHex, singlesHex, pairsText;
  int checked = 0;
  // The program prints "-" for a page without lead bytes or pairs, because >> would skip an empty
  // column and read the next one in its place.
  while (lines >> cpText >> leadsHex >> singlesHex >> pairsText) {
    SCOPED_TRACE("code page " + cpText);
    TRef<TANSITable> t = Table(std::stoi(cpText));
    ASSERT_TRUE(t);
    std::vector<uint8_t> leads = leadsHex == "-" ? std::vector<uint8_t>() : HexBytes(leadsHex);
    EXPECT_EQ(t->HasLeadBytes(), !leads.empty());
    // All 256 bytes are tested, so a lead byte too many fails just as a missing one does, also
    // below 128.
    for (uint32_t b = 0; b < 256; ++b) {
      const bool isLead = std::find(leads.begin(), leads.end(), b) != leads.end();
      EXPECT_EQ(t->LeadBytes().Contains(b), isLead) << b;
    }
    for (uint32_t b = 0; b < 128; ++b) EXPECT_EQ(t->Map(b), b);
    std::vector<uint8_t> singles = HexBytes(singlesHex);
    // Each unit is printed as four digits, high byte first, so byte b has its unit at (b - 128) *
    // 2. In 1252 the byte 0x80 gives 20 AC, which makes 0x20AC.
    for (uint32_t b = 128; b < 256; ++b)
      EXPECT_EQ(t->Map(b), (singles[(b - 128) * 2] << 8) | singles[(b - 128) * 2 + 1]) << b;
    if (pairsText != "-") {
      std::istringstream pairs(pairsText);
      std::string p;
      // An item such as 81403000 means lead 0x81, trail 0x40, unit 0x3000. Undefined pairs are
      // printed with fffd, and the table has to return that value for them too.
      while (std::getline(pairs, p, ',')) {
        std::vector<uint8_t> v = HexBytes(p);
        EXPECT_EQ(t->Pair(v[0], v[1]), (v[2] << 8) | v[3]) << p;
      }
    }
    ++checked;
  }
  EXPECT_EQ(checked, 6);
}

// UTF-8 (65001) and GB18030 (54936) have sequences of up to four bytes and ISO-2022-JP (50220)
// switches sets by escape sequences, which single bytes and pairs cannot express. ISO 8859-5
// (28595) is a plain single-byte page.
TEST(ANSITable, NoTableForUnknownOrUnsuitableCodePages) {
  EXPECT_FALSE(Table(9999));
  EXPECT_FALSE(Table(65001));
  EXPECT_FALSE(Table(54936));
  EXPECT_FALSE(Table(50220));
  EXPECT_TRUE(Table(28595));
}

TEST(ANSITableList, OemTableOnlyWhenItDiffers) {
  {
    CodePageScope scope(1252, 437);
    ASSERT_EQ(AnsiTables()->Count(), 2);
    EXPECT_EQ(AnsiTables()->Table(0)->CodePage(), 1252);
    EXPECT_EQ(AnsiTables()->Table(0)->CodePageSelector(), 0);
    EXPECT_EQ(AnsiTables()->Table(1)->CodePage(), 437);
    EXPECT_EQ(AnsiTables()->Table(1)->CodePageSelector(), 1);
    EXPECT_FALSE(AnsiTables()->AnsiMultiByte());
  }
  {
    CodePageScope scope(932, 932);
    ASSERT_EQ(AnsiTables()->Count(), 1);
    EXPECT_TRUE(AnsiTables()->AnsiMultiByte());
  }
  {
    // Without a table for the ANSI page, the OEM table moves up to index 0, so the index alone
    // does not tell which of the two pages a table belongs to.
    CodePageScope scope(9999, 866);
    ASSERT_EQ(AnsiTables()->Count(), 1);
    EXPECT_EQ(AnsiTables()->Table(0)->CodePage(), 866);
  }
}

TEST(ANSITableList, ExpectedFrequencies) {
  TANSITableList* list = AnsiTables();
  EXPECT_EQ(list->ExpectedClass(u'А'), lfFrequent);
  EXPECT_EQ(list->ExpectedClass(u'а'), lfFrequent);
  EXPECT_EQ(list->ExpectedClass(u'Б'), lfRare);
  EXPECT_EQ(list->ExpectedClass(u'в'), lfCommon);
  // lfNever is not limited to other scripts: Ъ and ё have it as well, so 31 letters in each case
  // are left with an expectation.
  EXPECT_EQ(list->ExpectedClass(u'Ъ'), lfNever);
  EXPECT_EQ(list->ExpectedClass(u'Я'), lfRare);
  EXPECT_EQ(list->ExpectedClass(u'ё'), lfNever);
  EXPECT_EQ(list->ExpectedClass(u'e'), lfNever);
}

TEST(ANSITableList, ScoresObservedAgainstExpectedClasses) {
  TRef<TANSITable> cp1251 = Table(1251);
  std::vector<uint32_t> histogram(256, 0);
  // An empty histogram scores 0; the penalties for letters never seen do not apply when there is
  // nothing to judge.
  EXPECT_EQ(AnsiTables()->Score(cp1251.Get(), histogram), 0);
  // Only the letter o: the bytes of О and о are frequent as expected (-1 each); every other
  // Cyrillic letter is expected but never seen: +3 for the 5 other frequent and the 9 common
  // ones, +1 for the 16 rare ones, in both cases.
  histogram[0xEE] = 10;
  // The missing letters cost 15 + 27 + 16 = 58 in each case, so the total is -2 + 116 = 114. Only
  // small о was counted, yet its capital earns the -1 too.
  EXPECT_EQ(AnsiTables()->Score(cp1251.Get(), histogram), -2 + 2 * (5 * 3 + 9 * 3 + 16 * 1));
}

TEST(ANSITableList, CountsInvalidPlacesOfMultiByteText) {
  TRef<TANSITable> cp932 = Table(932);
  // A defined pair, an undefined one, a control byte, a lead byte cut by the end.
  std::vector<uint8_t> b = BytesOf("\x82\xA0\x82\x40\x01" "A\x82");
  EXPECT_EQ(AnsiTables()->InvalidPlaces(cp932.Get(), b.data(), 0, static_cast<int32_t>(b.size())), 2);
}

TEST(ANSIConverter, WesternTextKeepsTheAnsiPage) {
  // The letter frequencies know only Cyrillic: for Latin text no table has evidence, and the
  // ANSI page stays even where the OEM page would score lower.
  CodePageScope scope(1252, 437);
  // The literal is broken wherever a hexadecimal digit follows an escape: \xDF directly before "e"
  // would be read as one longer escape.
  std::vector<uint8_t> german = BytesOf("Die Stra\xDF" "e ist sch\xF6n. \xDC" "ber den Bergen flie\xDFt ein gro\xDF" "er Fluss.");
  TRef<TANSIConverter> c = TRef<TANSIConverter>::Adopt(New<TANSIConverter>());
  c->Prepare(german.data(), 0, static_cast<int32_t>(german.size()));
  ASSERT_NE(c->Table(), nullptr);
  EXPECT_EQ(c->Table()->CodePage(), 1252);
  std::vector<uint32_t> histogram(256, 0);
  for (uint8_t x : german)
    if (x >= 128) ++histogram[x];
  // Shows that the premise holds: the OEM table does score lower here, so a choice by score alone
  // would have taken 437 and failed the check above.
  EXPECT_LT(AnsiTables()->Score(AnsiTables()->Table(1), histogram), AnsiTables()->Score(AnsiTables()->Table(0), histogram));
}

TEST(ANSIConverter, LeadByteAtTheEndAndNoTable) {
  {
    CodePageScope scope(932, 932);
    std::vector<uint8_t> b = BytesOf("a\x82\xA0\x82");
    TRef<TANSIConverter> c = TRef<TANSIConverter>::Adopt(New<TANSIConverter>());
    c->Prepare(b.data(), 0, static_cast<int32_t>(b.size()));
    bool ok;
    EXPECT_EQ(test::DecodeAll(c.Get(), b, ok, 2, 1), u"a\u3042\xFFFD");
    // The lead byte cut off at the end counts as consumed, along with the "a" and the pair before
    // it.
    EXPECT_EQ(c->BytesConsumed(), 4);
  }
  {
    CodePageScope scope(9999, 9998);
    // With neither page known the list is empty, yet detection still returns an ANSI converter. It
    // has no table, decodes to nothing and reports success.
    EXPECT_EQ(AnsiTables()->Count(), 0);
    std::vector<uint8_t> b = BytesOf("caf\xE9!");
    TRef<TCommonConverter> c = TRef<TCommonConverter>::Adopt(DetectTextConverter(b.data(), 0, 5));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->ConverterClass(), TANSIConverter::Class());
    EXPECT_EQ(static_cast<TANSIConverter*>(c.Get())->Table(), nullptr);
    bool ok;
    EXPECT_EQ(test::DecodeAll(c.Get(), b, ok), u"");
    EXPECT_TRUE(ok);
  }
}

}  // namespace
}  // namespace slm
