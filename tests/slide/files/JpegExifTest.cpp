/*
 * Reads EXIF data from JPEG files that ImageMagick makes and exiftool tags, and compares fields,
 * comments and turned pictures with fixed values or with the tools' own output. The fixture's Make
 * creates the tagged files in a temporary directory. Another test cuts and corrupts a file's bytes
 * in memory to show that reading does not raise. The last tests use a stream that refuses to seek,
 * first under the cache stream, which keeps what it has read, and then directly under the EXIF
 * reader.
 */
#include "slide/files/JpegExif.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "imaging/codecs/CodecTestSupport.h"
#include "support/FileTestSupport.h"
#include "imaging/codecs/GfxTestSupport.h"
#include "imaging/cache/RotationsLib2.h"
#include "slide/SlideTestSupport.h"
#include "slide/files/SlideImagingServices.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {
namespace {

using test::TempDir;

class ExifFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert-im6.q16", "exiftool"}), "ImageMagick or exiftool missing");
    InstallSlideImagingServices();
  }
  // A JPEG made by ImageMagick (so with a JFIF segment first) and tagged by exiftool.
  std::string Make(const std::string& name, const std::string& tags, const std::string& picture = "-size 20x10 xc:gray") {
    const std::string path = mDir / name;
    // Make returns a value, so it cannot use gtest's ASSERT macros, which need a function
    // returning void; a failed command is recorded and the test goes on. Quotes protect the path,
    // while picture stays unquoted so that the shell splits it into arguments.
    EXPECT_EQ(test::RunShell("convert-im6.q16 " + picture + " -quality 95 '" + path + "'"), 0);
    // Without tags exiftool is not run, so the plain file gets no EXIF block.
    if (!tags.empty()) {
      EXPECT_EQ(test::RunShell("exiftool -q -overwrite_original " + tags + " '" + path + "'"), 0);
    }
    return path;
  }
  TempDir mDir;
};

TEST_F(ExifFiles, FieldsInBothByteOrders) {
  // exiftool writes a bare "Flash" into XMP, so the EXIF group is named.
  const std::string tags =
      "-Make=Cam -Model='Model X' -ImageDescription='A view  ' -Artist=Ann -Copyright='(c) Ann' "
      "-Software=Tool -ModifyDate='2021:03:04 05:06:07' -DateTimeOriginal='2020:01:02 03:04:05' "
      "-CreateDate='2020:01:02 03:04:06' -ExposureTime=1/250 -FNumber=2.8 -FocalLength=50 -ISO=400 "
      "-ExposureProgram#=3 -MeteringMode#=5 -LightSource#=21 -ExifIFD:Flash#=1 -ShutterSpeedValue=1/125 "
      "-ApertureValue=4 -MaxApertureValue=2 -XResolution=300 -YResolution=240 -ExifImageWidth=4000 "
      "-ExifImageHeight=3000 -UserComment='Hello there' -Orientation#=8";
  // The # after a tag name makes exiftool take the number as it is, so Orientation#=8 stores 8.
  // Whichever order matches the machine, the other one needs its bytes swapped.
  for (const char* order : {"Little-endian", "Big-endian"}) {
    SCOPED_TRACE(order);
    const std::string path = Make(std::string(order) + ".jpg", std::string("-ExifByteOrder=") + order + " " + tags);
    TExif exif;
    exif.LoadFromFile(UTF8ToWide(path));
    EXPECT_EQ(exif.HasExif, 1);
    EXPECT_EQ(exif.BigEndian, order[0] == 'B' ? 1 : 0);
    EXPECT_EQ(exif.Make, u"Cam");
    EXPECT_EQ(exif.Model, u"Model X");
    // The tag was written with two trailing spaces, which the reader trims.
    EXPECT_EQ(exif.Description, u"A view");
    EXPECT_EQ(exif.Artist, u"Ann");
    EXPECT_EQ(exif.Copyright, u"(c) Ann");
    EXPECT_EQ(exif.Software, u"Tool");
    EXPECT_EQ(exif.DateTime, u"2021:03:04 05:06:07");
    EXPECT_EQ(exif.DateTimeOriginal, u"2020:01:02 03:04:05");
    EXPECT_EQ(exif.DateTimeDigitized, u"2020:01:02 03:04:06");
    EXPECT_EQ(exif.ExposureTime, u"1/250 seconds");
    EXPECT_EQ(exif.FNumber, u"2.8");
    // The fraction is shown unreduced to a plain number, 50/1, whereas FNumber is divided out to
    // 2.8.
    EXPECT_EQ(exif.FocalLength, u"50/1 mm");
    EXPECT_EQ(exif.IsoSpeed, 400);
    std::u16string iso;
    exif.IsoText(iso);
    EXPECT_EQ(iso, u"400");
    EXPECT_EQ(exif.ExposureProgramName, u"Aperture Priority");
    EXPECT_EQ(exif.MeteringModeName, u"Pattern");
    EXPECT_EQ(exif.LightSourceName, u"D65");
    EXPECT_EQ(exif.FlashName, u"Flash");
    // The file holds this speed as a base-2 logarithm, about 6.97 for 1/125 s, and the reader
    // turns it back: 2 to the power 6.97 is about 125.
    EXPECT_EQ(exif.ShutterSpeed, u"1/125 seconds");
    EXPECT_EQ(exif.Aperture, u"4.0");
    EXPECT_EQ(exif.MaxAperture, u"2.0");
    EXPECT_EQ(exif.XResolution, 300);
    EXPECT_EQ(exif.YResolution, 240);
    // The size comes from the tags; the picture itself is 20x10.
    EXPECT_EQ(exif.PixelWidth, 4000);
    EXPECT_EQ(exif.PixelHeight, 3000);
    EXPECT_EQ(exif.UserComment, u"Hello there");
    EXPECT_EQ(exif.Orientation, 8);
    EXPECT_EQ(exif.OrientationName, u"Rotated 90 left");
  }
}

// exiftool stores a comment that is no plain ASCII as "UNICODE" and UTF-16 text in the file's byte
// order; some programs write little-endian text into big-endian files, or begin with a byte order
// mark. The reader's result equals exiftool's reading of the same file.
TEST_F(ExifFiles, UnicodeUserCommentsReadAsExiftoolReadsThem) {
  // The leading X is a spare character that a byte order mark can replace without changing the
  // length. U+1F600 lies outside the 16-bit range, so it takes two code units.
  const std::u16string comment = u"XCaf\u00e9 \u2615 \u65e5\u672c \U0001F600 end";
  const std::string utf16Le = [&] {
    std::string bytes;
    for (const char16_t c : comment) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    return bytes;
  }();
  // Swapping twice restores the text, which is how TurnText undoes the swap made for a big-endian
  // file.
  auto swapPairs = [](std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
  };
  struct Case {
    const char* Name;
    const char* Order;
    bool TurnText;  // the text in the other byte order than the file's
    bool Mark;      // the first character replaced by a byte order mark for the text's order
  };
  const Case cases[] = {
      {"little", "Little-endian", false, false}, {"big", "Big-endian", false, false},
      {"big-with-little-text", "Big-endian", true, false}, {"little-with-big-text", "Little-endian", true, false},
      {"big-with-marked-little-text", "Big-endian", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string tags = std::string("-ExifByteOrder=") + c.Order + " '-UserComment=" + WideToUTF8(comment) + "'";
    const std::string path = Make(std::string(c.Name) + ".jpg", tags);
    std::string bytes = test::ReadBytes(path);
    // The character code takes 8 bytes including its zero, so the text begins at header + 8.
    const size_t header = bytes.find(std::string("UNICODE\0", 8));
    ASSERT_NE(header, std::string::npos);
    const bool big = c.Order[0] == 'B';
    std::string text = utf16Le;
    if (big) swapPairs(text);
    ASSERT_EQ(bytes.compare(header + 8, text.size(), text), 0);  // exiftool wrote what we expect
    if (c.TurnText) swapPairs(text);
    if (c.Mark) {
      // A big-endian file with turned text gives true != true, so the text is little-endian and
      // the mark is FF FE.
      const bool textBig = big != c.TurnText;
      text[0] = static_cast<char>(textBig ? 0xFE : 0xFF);
      text[1] = static_cast<char>(textBig ? 0xFF : 0xFE);
    }
    // The replacement has the same length, so the offsets stored in the file stay valid.
    bytes.replace(header + 8, text.size(), text);
    test::WriteBytes(path, bytes);
    // exiftool reads the file after the change, so its answer covers the altered bytes. With -b it
    // adds no newline, so nothing has to be trimmed.
    const std::string expected = test::CommandOutput("exiftool -b -UserComment '" + path + "'");
    ASSERT_FALSE(expected.empty());
    TExif exif;
    exif.LoadFromFile(UTF8ToWide(path));
    EXPECT_EQ(WideToUTF8(exif.UserComment), expected);
  }
}

TEST_F(ExifFiles, FilesWithoutExif) {
  TExif exif;
  exif.LoadFromFile(UTF8ToWide(Make("plain.jpg", "")));
  EXPECT_EQ(exif.HasExif, 0);
  std::u16string iso = u"unchanged";
  // Without a speed to report, IsoText leaves its argument as it was.
  exif.IsoText(iso);
  EXPECT_EQ(iso, u"unchanged");
  const std::string png = mDir / "a.png";
  ASSERT_EQ(test::RunShell("convert-im6.q16 -size 4x4 xc:red " + png), 0);
  exif.LoadFromFile(UTF8ToWide(png));
  EXPECT_EQ(exif.HasExif, 0);
  // A file that does not exist raises nothing and reads as one without EXIF.
  exif.LoadFromFile(mDir.WPath("missing.jpg"));
  EXPECT_EQ(exif.HasExif, 0);
  EXPECT_EQ(exif.Orientation, 0);
}

TEST_F(ExifFiles, CutsAndFlipsNeverRaise) {
  const std::string path = Make("full.jpg", "-Make=Camera -Orientation#=6 -ISO=100 -UserComment=abc");
  const std::string bytes = test::ReadBytes(path);
  const size_t end = std::min<size_t>(bytes.size(), 600);
  // Prefixes from 0 to end - 1 bytes are read. A cut may hide the orientation, which then stays 0,
  // but must never yield another value than 6.
  for (size_t n = 0; n < end; ++n) {
    TExif exif;
    auto stream = test::MemoryOf(bytes.substr(0, n));
    exif.Read(stream.Get());
    if (exif.Orientation != 0) {
      EXPECT_EQ(exif.Orientation, 6);
    }
  }
  // A fixed seed gives the same flips in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string flipped = bytes.substr(0, end);
    for (int k = 0; k < 4; ++k) {
      seed = seed * 1103515245u + 12345u;
      // The mask is 1 to 255 and never 0, so each flip changes the byte it hits.
      flipped[(seed >> 8) % flipped.size()] ^= static_cast<char>(1 + (seed >> 24) % 255);
    }
    TExif exif;
    auto stream = test::MemoryOf(flipped);
    exif.Read(stream.Get());
  }
  // The whole file does hold the fields, so the cuts and flips worked on real EXIF data.
  TExif exif;
  auto stream = test::MemoryOf(bytes);
  exif.Read(stream.Get());
  EXPECT_EQ(exif.Orientation, 6);
  EXPECT_EQ(exif.Make, u"Camera");
}

// Pictures tagged with orientations 1, 3, 6 and 8 by outside tools load turned as ImageMagick's
// -auto-orient turns them.
TEST_F(ExifFiles, OrientationsTurnPictures) {
  // Four solid quadrants, 48 x 32: red, green / blue, white.
  const std::string picture =
      "-size 24x16 xc:red -size 24x16 xc:lime +append \\( -size 24x16 xc:blue -size 24x16 xc:white +append \\) "
      "-append";
  struct TCase {
    int Code;
    bool ViaMagick;
    int32_t W, H;
  } cases[] = {{1, false, 48, 32}, {3, false, 48, 32}, {6, false, 32, 48}, {8, false, 32, 48}, {6, true, 32, 48}};
  // Codes 6 and 8 are quarter turns, so 48x32 becomes 32x48; code 3 is a half turn and keeps the
  // size.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    const std::string name = "o" + std::to_string(c.Code) + (c.ViaMagick ? "m" : "") + ".jpg";
    std::string path;
    if (c.ViaMagick) {
      // ImageMagick writes the orientation into an EXIF block the picture already has.
      const std::string tagged = Make("base-" + name, "-Orientation#=1", picture);
      path = mDir / name;
      // RightTop is ImageMagick's name for code 6.
      EXPECT_EQ(test::RunShell("convert-im6.q16 '" + tagged + "' -orient RightTop -quality 95 '" + path + "'"), 0);
    } else {
      path = Make(name, "-Orientation#=" + std::to_string(c.Code), picture);
    }
    int32_t stored = 0;
    // The result is the EXIF code, for example 6, not an angle in degrees.
    EXPECT_EQ(ReadRotationAngle(UTF8ToWide(path), stored), c.Code);
    auto image = TRef<TImage>::Adopt(LoadImageFile(UTF8ToWide(path)));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->Size(), (TPoint{c.W, c.H}));
    const std::vector<uint8_t> ours = test::RgbaOf(image.Get());
    ASSERT_EQ(test::RunShell("convert-im6.q16 '" + path + "' -auto-orient -depth 8 PAM:" + mDir / "ref.pam"), 0);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> ref;
    ASSERT_TRUE(test::ReadPamRgba(mDir / "ref.pam", w, h, ref));
    ASSERT_EQ(w, c.W);
    ASSERT_EQ(h, c.H);
    int worst = 0;
    // Both buffers hold four bytes per pixel, and the size checks above keep ref[i] in range.
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(ref[i])));
    EXPECT_LE(worst, 8);  // the two JPEG decoders round differently
    // The top-left quadrant's colour says the turn: 1 red, 3 white, 6 blue, 8 lime.
    const uint32_t topLeft = uint32_t(ours[4 * (5 * size_t(c.W) + 5)]) << 16 |
                             uint32_t(ours[4 * (5 * size_t(c.W) + 5) + 1]) << 8 | ours[4 * (5 * size_t(c.W) + 5) + 2];
    // Pixel (5, 5) starts at byte 4 * (5 * W + 5), 660 for a width of 32, and lies clear of the
    // quadrant edges, where JPEG mixes colours. The tolerance of 6 per channel allows for
    // rounding.
    const uint32_t expected = c.Code == 1 ? 0xFE0000 : c.Code == 3 ? 0xFFFFFF : c.Code == 6 ? 0x0000FE : 0x00FF01;
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(int((topLeft >> (16 - 8 * k)) & 0xFF), int((expected >> (16 - 8 * k)) & 0xFF), 6);
  }
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// A stream that can only be read forwards: seeking raises, and it counts what was read.
class TForwardStream : public TMemoryStream {
 public:
  // Setting the current position again is allowed, since it moves nothing.
  void SetPosition(int64_t position) override {
    if (position != GetPosition()) throw EStreamSeekError("forward only");
  }
  int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) override {
    const int32_t got = TMemoryStream::Read(buffer, offset, count);
    // Counts the bytes delivered, which can be fewer than were asked for at the end.
    BytesRead += got;
    return got;
  }
  void Fill(const std::string& bytes) {
    // The base method is named because the override would refuse to go back to the start after
    // writing.
    TMemoryStream::SetPosition(0);
    WriteBuf(bytes.data(), static_cast<int32_t>(bytes.size()));
    TMemoryStream::SetPosition(0);
  }
  int64_t BytesRead = 0;

 protected:
  ~TForwardStream() override = default;
};

TEST(CacheStream, SeeksFreelyOverAForwardSource) {
  std::string bytes;
  // The byte at i is i * 7 modulo 256, so position 5000 holds 184. As 7 is odd, 256 neighbouring
  // bytes all differ, and a slightly wrong position shows.
  for (int i = 0; i < 10000; ++i) bytes.push_back(static_cast<char>(i * 7));
  auto source = MakeRef<TForwardStream>();
  source->Fill(bytes);
  auto cache = MakeRef<TCacheStream>(source.Get());
  EXPECT_EQ(cache->GetSize(), 10000);
  EXPECT_EQ(source->BytesRead, 0);
  cache->SetPosition(5000);
  // Seeking to 5000 copies ahead to 8192 bytes, so the next reads find their data in the copy.
  EXPECT_EQ(cache->Copied(), 8192);
  uint8_t b[4];
  EXPECT_EQ(cache->ReadBuf(b, 4), 4);
  EXPECT_EQ(b[0], static_cast<uint8_t>(5000 * 7));
  // Going back has to be served from the copy; the source would raise.
  cache->SetPosition(10);
  EXPECT_EQ(cache->ReadBuf(b, 1), 1);
  EXPECT_EQ(b[0], static_cast<uint8_t>(70));
  // Reads stop at the source's end.
  cache->SetPosition(9998);
  EXPECT_EQ(cache->ReadBuf(b, 4), 2);
  // The total equals the source's size: going back to 10 did not fetch bytes a second time.
  EXPECT_EQ(source->BytesRead, 10000);
}

TEST(CacheStream, ExifOfAStreamThatCannotSeek) {
  // A little-endian APP1 block: byte order, 42, one entry (Make, ASCII, 4 bytes in the entry).
  const std::string tiff = std::string("II*\0\x08\0\0\0", 8) + std::string("\x01\0", 2) +
                           std::string("\x0F\x01\x02\0\x04\0\0\0Cam\0", 12) + std::string(4, '\0');
  const std::string app1 = std::string("Exif\0\0", 6) + tiff;
  // The length counts itself: 6 bytes of signature, 26 of TIFF data and 2 give 34, stored as 00
  // 22.
  const uint16_t length = static_cast<uint16_t>(app1.size() + 2);
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE1", 4) + char(length >> 8) + char(length & 0xFF) + app1 +
                           std::string("\xFF\xD9", 2);
  auto source = MakeRef<TForwardStream>();
  source->Fill(jpeg);
  TExif exif;
  // The reader must get by without moving the source, as a seek to another position would raise
  // EStreamSeekError.
  exif.Read(source.Get());
  EXPECT_EQ(exif.HasExif, 1);
  EXPECT_EQ(exif.Make, u"Cam");
}

}  // namespace
}  // namespace slm
