/*
 * Builds JPEG files byte by byte around IPTC datasets and checks what the reader extracts,
 * including from damaged input. The helpers nest: DataSet makes one entry, Photoshop wraps entries
 * in an 8BIM resource, and Jpeg wraps that in marker segments. ReadBytes feeds the result to the
 * reader from memory. One test instead uses a real file that exiftool tags and reads back for
 * comparison.
 */
#include "slide/files/IPTCData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

// A JPEG made of the given segments (each marker, then its body with the length in front).
std::string Jpeg(const std::vector<std::pair<uint8_t, std::string>>& segments, bool image = true) {
  std::string bytes = "\xFF\xD8";
  for (const auto& [marker, body] : segments) {
    // The length field counts its own two bytes: a body of 4 is stored as 00 06, high byte first.
    const size_t length = body.size() + 2;
    bytes += {'\xFF', char(marker), char(length >> 8), char(length & 0xFF)};
    bytes += body;
  }
  // An empty start-of-scan segment. A case that needs APP13 after the image data passes false and
  // supplies its own scan marker.
  if (image) bytes += std::string("\xFF\xDA\x00\x02", 4);
  return bytes + "\xFF\xD9";
}

std::string DataSet(uint8_t record, uint8_t number, const std::string& value) {
  // The value must stay below 32768 bytes, because a set top bit in the length announces an
  // extended length. DataSet(2, 90, "Paris") gives 1C 02 5A 00 05 and the text.
  return std::string{'\x1C', char(record), char(number), char(value.size() >> 8), char(value.size() & 0xFF)} + value;
}

// A "Photoshop 3.0" APP13 body holding one 8BIM resource; size may be given wrong on purpose.
std::string Photoshop(const std::string& block, int64_t size = -1, uint16_t id = 0x0404) {
  // A negative size means the block's real size; 1000 on a short block claims bytes that are not
  // there.
  const uint32_t n = size < 0 ? static_cast<uint32_t>(block.size()) : static_cast<uint32_t>(size);
  // The count 14 includes the zero that ends the signature. The two zero bytes are an empty name
  // padded to even length.
  std::string body = std::string("Photoshop 3.0", 14) + "8BIM" + char(id >> 8) + char(id & 0xFF) + std::string(2, '\0');
  body += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  body += block;
  // Resource data is padded to an even length, and n leaves the padding out.
  if (block.size() & 1) body += '\0';
  return body;
}

TIPTCData ReadBytes(const std::string& bytes) {
  auto stream = MakeRef<TStringStream>(bytes);
  TIPTCData data;
  data.Read(stream.Get());
  return data;
}

TEST(IptcRecords, MatchWhatExiftoolWrote) {
  SLM_REQUIRE(test::HaveTools({"convert-im6.q16", "exiftool"}), "ImageMagick or exiftool missing");
  test::TempDir dir;
  const std::string path = dir / "tagged.jpg";
  bool ok = false;
  test::RunOutput({"convert-im6.q16", "-size", "16x8", "xc:gray", path}, &ok);
  ASSERT_TRUE(ok);
  test::RunOutput({"exiftool", "-q", "-overwrite_original", "-IPTC:CodedCharacterSet=UTF8", "-IPTC:City=Berlin",
                   "-IPTC:By-line=Ann", "-IPTC:By-line=Bob B", "-IPTC:Headline=  Spaced out  ",
                   "-IPTC:Caption-Abstract=Grüße aus Köln", "-IPTC:ObjectName=Title",
                   "-IPTC:Country-PrimaryLocationName=Germany", "-IPTC:CopyrightNotice=(c) Ann", path},
                  &ok);
  ASSERT_TRUE(ok);
  auto stream = TRef<TStream>::Adopt(New<TFileStream>(UTF8ToWide(path)));
  TIPTCData data;
  data.Read(stream.Get());
  ASSERT_TRUE(data.HasData());
  EXPECT_TRUE(data.Utf8);
  struct Case {
    const char* Tag;
    uint8_t DataSet;
    bool All;
  };
  const Case cases[] = {
      {"City", kIptcCity, false},
      {"By-line", kIptcAuthorByline, true},
      {"Headline", kIptcHeadline, false},
      {"Caption-Abstract", kIptcCaptionDescription, false},
      {"ObjectName", kIptcDocumentTitle, false},
      {"Country-PrimaryLocationName", kIptcCountry, false},
      {"CopyrightNotice", kIptcCopyright, false},
      {"Sub-location", kIptcSublocation, false},  // not written: empty on both sides
  };
  for (const Case& c : cases) {
    // exiftool ends its output with a newline and keeps the spaces around the headline, while the
    // reader trims them, so the expected text is trimmed too.
    std::string expected =
        test::RunOutput({"exiftool", "-s3", "-sep", ", ", std::string("-IPTC:") + c.Tag, path});
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) expected.pop_back();
    while (!expected.empty() && expected.front() == ' ') expected.erase(0, 1);
    // By-line was written twice, so it is read with Values, which joins with the same separator
    // that exiftool was given.
    EXPECT_EQ(WideToUTF8(c.All ? data.Values(c.DataSet) : data.Value(c.DataSet)), expected) << c.Tag;
  }
}

TEST(IptcRecords, DamagedBlocksKeepWhatCameBefore) {
  const std::string good = DataSet(2, 90, "Paris") + DataSet(2, 101, "France");
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<std::pair<uint8_t, const char*>> Items;
  };
  // A resource that claims too many bytes is dropped whole. A bad dataset ends the list but keeps
  // earlier ones: 7F FF claims 32767 bytes where two follow, so Rome remains. In an extended
  // length, 80 02 says that two length bytes follow, and 00 04 is then the length of Oslo; a count
  // of five is refused. Datasets of record 1 are not listed as items.
  const Case cases[] = {
      {"whole", Jpeg({{0xE0, "JFIF"}, {0xED, Photoshop(good)}}), {{90, "Paris"}, {101, "France"}}},
      {"resource size past the end", Jpeg({{0xED, Photoshop(good, 1000)}}), {}},
      {"dataset length past the end", Jpeg({{0xED, Photoshop(DataSet(2, 90, "Rome") + "\x1C\x02\x65\x7F\xFF" + "It")}}),
       {{90, "Rome"}}},
      {"extended length of five bytes",
       Jpeg({{0xED, Photoshop(DataSet(2, 90, "Oslo") + std::string("\x1C\x02\x65\x80\x05\0\0\0\0\x02NO", 12))}}),
       {{90, "Oslo"}}},
      {"extended length of two bytes",
       Jpeg({{0xED, Photoshop(std::string("\x1C\x02\x5A\x80\x02\x00\x04Oslo", 11))}}), {{90, "Oslo"}}},
      {"other resource", Jpeg({{0xED, Photoshop(good, -1, 0x040C)}}), {}},
      {"no photoshop header", Jpeg({{0xED, "Photoshop 2.5" + good}}), {}},
      {"after the image data", Jpeg({{0xDA, ""}, {0xED, Photoshop(good)}}, false), {}},
      {"segment length past the end", std::string("\xFF\xD8\xFF\xED\xFF\xF0", 6) + Photoshop(good), {}},
      {"segment length below two", std::string("\xFF\xD8\xFF\xED\x00\x01", 6) + Photoshop(good), {}},
      {"no JPEG", Photoshop(good), {}},
      {"empty", "", {}},
      {"record 1 only", Jpeg({{0xED, Photoshop(DataSet(1, 90, "\x1B%G"))}}), {}},
  };
  for (const Case& c : cases) {
    const TIPTCData data = ReadBytes(c.Bytes);
    // Must stop on a mismatch, since the loop indexes both lists by the expected count.
    ASSERT_EQ(data.Items.size(), c.Items.size()) << c.Name;
    for (size_t i = 0; i < c.Items.size(); ++i) {
      EXPECT_EQ(data.Items[i].DataSet, c.Items[i].first) << c.Name;
      EXPECT_EQ(WideToUTF8(data.Items[i].Value), c.Items[i].second) << c.Name;
    }
  }
}

TEST(IptcRecords, TextIsUtf8WhenDeclaredOrValidElseTheAnsiCodePage) {
  struct Case {
    std::string Block;
    std::u16string City;
  };
  // F6 followed by l is not valid UTF-8, so that text is read as code page 1252. Number 90 means
  // the character set in record 1 and the city in record 2, so the declaration must not turn up as
  // a city.
  const Case cases[] = {
      {DataSet(2, 90, "K\xC3\xB6ln"), u"K\u00F6ln"},                            // valid UTF-8
      {DataSet(2, 90, "K\xF6ln"), u"K\u00F6ln"},                                // code page 1252
      {DataSet(1, 90, "\x1B%G") + DataSet(2, 90, "K\xC3\xB6ln"), u"K\u00F6ln"},  // declared
      {DataSet(2, 90, "  padded \t"), u"padded"},
      {DataSet(2, 90, ""), u""},
  };
  for (const Case& c : cases) {
    const TIPTCData data = ReadBytes(Jpeg({{0xED, Photoshop(c.Block)}}));
    EXPECT_EQ(data.Value(kIptcCity), c.City) << c.Block;
  }
  // Repeated datasets: the first alone, or all joined.
  const TIPTCData data =
      ReadBytes(Jpeg({{0xED, Photoshop(DataSet(2, 80, " Ann ") + DataSet(2, 80, "Bob") + DataSet(2, 80, "Cy"))}}));
  EXPECT_EQ(data.Value(kIptcAuthorByline), u"Ann");
  // Each value is trimmed before joining, so " Ann " adds no extra spaces.
  EXPECT_EQ(data.Values(kIptcAuthorByline), u"Ann, Bob, Cy");
  EXPECT_EQ(data.Values(kIptcCaptionWriter), u"");
}

}  // namespace
}  // namespace slm
