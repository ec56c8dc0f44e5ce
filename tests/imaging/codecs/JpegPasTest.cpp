/*
 * Encodes one source picture in many ways, decodes the results with TJpegLoader and compares the
 * pixels with what djpeg makes of the same files. The fixture renders that picture into a
 * temporary directory for every test built on it; LoaderOf turns file bytes into a loaded decoder,
 * Decode hands out a bitmap that the test releases with Free, and MaxDifference walks it beside
 * the reference. Further tests cover progress reports, cut, empty and foreign input, and the
 * buffer TJStream. The ICC tests mostly assemble their files from marker segments, so they need
 * neither a picture nor the outside tools.
 */
#include "imaging/codecs/JpegPas.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "support/StreamTestSupport.h"
#include "foundation/streams/kvStream.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {
namespace {

using test::HaveTools;
using test::MemoryOf;
using test::ReadPnm;
using test::RunShell;
using test::TempDir;
using test::TPnm;

// An exception from the load passes through to the caller, which the test of foreign bytes relies
// on. The local stream reference ends with this function although the tests decode later, so the
// loader must not need its caller to keep the stream alive.
TRef<TJpegLoader> LoaderOf(const std::string& bytes, bool fast = true) {
  auto loader = MakeRef<TJpegLoader>();
  loader->FastMode = fast;
  TRef<TMemoryStream> stream = MemoryOf(bytes);
  loader->LoadFromStream(stream.Get(), INT64_MAX);
  return loader;
}

// Blue, green, red of pixel (x, y) of a decoded bitmap; 8-bit output through the colour table.
void PixelOf(TJpegLoader* loader, TDibBitmap* bitmap, int32_t x, int32_t y, uint8_t bgr[3]) {
  const uint8_t* row = bitmap->ScanLine(y);
  // An 8-bit row holds one byte per pixel. With a colour table that byte is an index into it;
  // without one it is the grey level itself and serves for all three channels.
  if (bitmap->Dib()->BitCount() == 8) {
    uint8_t v = row[x];
    if (loader->ColorTableCount > 0) {
      bgr[0] = loader->ColorTable[v].B;
      bgr[1] = loader->ColorTable[v].G;
      bgr[2] = loader->ColorTable[v].R;
    } else {
      bgr[0] = bgr[1] = bgr[2] = v;
    }
  } else {
    // Any other depth is taken as 24 bits, three bytes per pixel in the order blue, green, red:
    // pixel 5 starts at byte 15 of its row.
    std::memcpy(bgr, row + 3 * x, 3);
  }
}

// Largest channel difference between a decode and a reference picture (-1 for another size).
int MaxDifference(TJpegLoader* loader, TDibBitmap* bitmap, const TPnm& ref) {
  if (bitmap->Width() != ref.Width || bitmap->Height() != ref.Height) return -1;
  int worst = 0;
  for (int32_t y = 0; y < ref.Height; ++y)
    for (int32_t x = 0; x < ref.Width; ++x) {
      uint8_t bgr[3];
      PixelOf(loader, bitmap, x, y, bgr);
      for (int c = 0; c < 3; ++c) {
        // A one-channel reference is compared with all three decoded channels, so a grey picture
        // passes only if blue, green and red agree with the same sample.
        int expected = ref.At8(x, y, ref.Channels == 3 ? c : 0);
        // The reference stores red first and the bitmap blue first, so channel 0 (red) is found at
        // index 2.
        int got = bgr[2 - c];
        worst = std::max(worst, std::abs(expected - got));
      }
    }
  return worst;
}

// The exclamation mark in the resize option forces exactly 203 by 157, whatever the aspect ratio
// of the built-in logo. Tests below repeat these two numbers, so they must change together.
class JpegCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(HaveTools({"convert", "cjpeg", "djpeg"}), "ImageMagick or libjpeg-turbo tools missing");
    // Sides that are no multiple of the block size.
    ASSERT_EQ(RunShell("convert logo: -resize 203x157! " + dir / "src.ppm"), 0);
  }
  TempDir dir;
};

// One way to encode the source picture. Name becomes part of file names in unquoted shell
// commands, so it must be unique and hold no spaces. DjpegOptions go only to the reference decode,
// to bring djpeg's output into the form the loader produces.
struct TJpegCase {
  const char* Name;
  const char* Make;  // writes OUT from SRC
  const char* DjpegOptions;
};

TEST_F(JpegCorpus, DecodesEveryScaleLikeDjpeg) {
  const TJpegCase cases[] = {
      {"baseline", "cjpeg -quality 85 -outfile OUT SRC", ""},
      {"baseline444", "cjpeg -quality 92 -sample 1x1 -outfile OUT SRC", ""},
      {"restarts", "cjpeg -quality 75 -restart 1 -outfile OUT SRC", ""},
      {"progressive", "cjpeg -quality 85 -progressive -outfile OUT SRC", ""},
      {"arithmetic", "cjpeg -quality 80 -arithmetic -outfile OUT SRC", ""},
      // Greyscale output is quantised to 236 levels with ordered dithering.
      {"greyscale", "cjpeg -quality 85 -grayscale -outfile OUT SRC", "-colors 236 -dither ordered -onepass"},
      {"cmyk", "convert SRC -colorspace cmyk -quality 90 OUT", ""},
  };
  for (const TJpegCase& c : cases) {
    std::string out = dir / (std::string(c.Name) + ".jpg");
    std::string make = c.Make;
    // Only the first occurrence is replaced, so a template names each placeholder once. A template
    // lacking one makes replace throw, because find then returns npos.
    make.replace(make.find("OUT"), 3, out);
    make.replace(make.find("SRC"), 3, dir / "src.ppm");
    ASSERT_EQ(RunShell(make), 0) << c.Name;
    // One loader serves all four scales, so a decode must leave it able to start again from the
    // beginning of the data.
    TRef<TJpegLoader> loader = LoaderOf(test::ReadBytes(out));
    // The scale is a power of two: 3 is passed to Decode as it stands and to djpeg as 1/8, from 1
    // << 3.
    for (int scale = 0; scale <= 3; ++scale) {
      std::string ref = dir / (std::string(c.Name) + std::to_string(scale) + ".pnm");
      ASSERT_EQ(RunShell("djpeg -dct fast -pnm " + std::string(c.DjpegOptions) + " -scale 1/" +
                         std::to_string(1 << scale) + " -outfile " + ref + " " + out),
                0);
      TPnm pnm;
      ASSERT_TRUE(ReadPnm(ref, pnm)) << c.Name;
      TDibBitmap* bitmap = loader->Decode(scale);
      ASSERT_NE(bitmap, nullptr) << c.Name << " scale " << scale;
      EXPECT_LE(MaxDifference(loader.Get(), bitmap, pnm), 1) << c.Name << " scale " << scale;
      // The argument of Decode holds for that call only; the loader's own Scale must be 0 again
      // afterwards.
      EXPECT_EQ(loader->Scale, 0);
      bitmap->Free();
    }
  }
}

// With FastMode off the output must equal djpeg's integer transform exactly, where the fast mode
// tests allow one level of difference.
TEST_F(JpegCorpus, AccurateModeMatchesTheIntegerDct) {
  std::string out = dir / "a.jpg";
  // The slash binds tighter than the plus, so the directory and file name are joined first and the
  // finished path is then appended to the command.
  ASSERT_EQ(RunShell("cjpeg -quality 90 -outfile " + out + " " + dir / "src.ppm"), 0);
  ASSERT_EQ(RunShell("djpeg -dct int -pnm -outfile " + dir / "a.ppm " + out), 0);
  TPnm pnm;
  ASSERT_TRUE(ReadPnm(dir / "a.ppm", pnm));
  TRef<TJpegLoader> loader = LoaderOf(test::ReadBytes(out), false);
  TDibBitmap* bitmap = loader->Decode(0);
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Dib()->BitCount(), 24);
  EXPECT_EQ(MaxDifference(loader.Get(), bitmap, pnm), 0);
  bitmap->Free();
}

TEST_F(JpegCorpus, CmykRowsAre24BitWhateverTheSettings) {
  ASSERT_EQ(RunShell("convert " + dir / "src.ppm -colorspace cmyk " + dir / "c.jpg"), 0);
  ASSERT_EQ(RunShell("djpeg -dct fast -pnm -outfile " + dir / "c.ppm " + dir / "c.jpg"), 0);
  TPnm pnm;
  ASSERT_TRUE(ReadPnm(dir / "c.ppm", pnm));
  for (int setting = 0; setting < 4; ++setting) {
    TRef<TJpegLoader> loader = LoaderOf(test::ReadBytes(dir / "c.jpg"));
    // Bit 0 of the counter drives one switch and bit 1 the other, so 0 to 3 cover all four
    // combinations; 3 turns both on.
    loader->Output8Bit = setting & 1;
    loader->GrayscaleOutput = setting & 2;
    TDibBitmap* bitmap = loader->Decode(0);
    ASSERT_NE(bitmap, nullptr) << setting;
    EXPECT_EQ(bitmap->Dib()->BitCount(), 24) << setting;
    EXPECT_LE(MaxDifference(loader.Get(), bitmap, pnm), 1) << setting;
    bitmap->Free();
  }
}

// The two files are opposites in both flags, one grey and progressive, the other in colour and
// sequential. Decode is not called, so loading alone has to fill in these values.
TEST_F(JpegCorpus, HeaderFillsSizeGreyFlagAndProgressive) {
  ASSERT_EQ(RunShell("cjpeg -progressive -grayscale -outfile " + dir / "p.jpg " + dir / "src.ppm"), 0);
  ASSERT_EQ(RunShell("cjpeg -outfile " + dir / "b.jpg " + dir / "src.ppm"), 0);
  TRef<TJpegLoader> p = LoaderOf(test::ReadBytes(dir / "p.jpg"));
  int32_t w = 0, h = 0;
  p->GetSize(w, h);
  EXPECT_EQ(w, 203);
  EXPECT_EQ(h, 157);
  EXPECT_TRUE(p->Data()->Grayscale);
  EXPECT_TRUE(p->Progressive);
  TRef<TJpegLoader> b = LoaderOf(test::ReadBytes(dir / "b.jpg"));
  EXPECT_FALSE(b->Data()->Grayscale);
  EXPECT_FALSE(b->Progressive);
}

TEST_F(JpegCorpus, ProgressiveDisplayEndsWithTheSamePicture) {
  ASSERT_EQ(RunShell("cjpeg -progressive -outfile " + dir / "p.jpg " + dir / "src.ppm"), 0);
  std::string bytes = test::ReadBytes(dir / "p.jpg");
  TRef<TJpegLoader> plain = LoaderOf(bytes);
  TRef<TJpegLoader> buffered = LoaderOf(bytes);
  // This switch is the only difference between the two loaders, so any differing byte comes from
  // showing the passes one by one.
  buffered->ProgressiveDisplay = true;
  TDibBitmap* a = plain->Decode(1);
  TDibBitmap* b = buffered->Decode(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // The rows are compared over the width of the first bitmap, so the widths must agree before any
  // memory is read.
  ASSERT_EQ(a->Width(), b->Width());
  for (int32_t y = 0; y < a->Height(); ++y)
    ASSERT_EQ(std::memcmp(a->ScanLine(y), b->ScanLine(y), size_t(a->Width()) * 3), 0) << "row " << y;
  a->Free();
  b->Free();
}

TEST_F(JpegCorpus, FileCutInHalfDecodesWithItsTopIntact) {
  ASSERT_EQ(RunShell("cjpeg -quality 85 -outfile " + dir / "b.jpg " + dir / "src.ppm"), 0);
  std::string bytes = test::ReadBytes(dir / "b.jpg");
  TRef<TJpegLoader> whole = LoaderOf(bytes);
  // The size stands in the header, ahead of the cut, so the bitmap keeps its full 203 by 157
  // although half of the data is gone.
  TRef<TJpegLoader> half = LoaderOf(bytes.substr(0, bytes.size() / 2));
  TDibBitmap* a = whole->Decode(0);
  TDibBitmap* b = half->Decode(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 203);
  EXPECT_EQ(b->Height(), 157);
  // cjpeg halves the colour resolution both ways by default, which makes the first row of coded
  // blocks 16 lines high. Baseline data runs from top to bottom, so the cut costs the lower rows
  // and not these.
  for (int32_t y = 0; y < 16; ++y) EXPECT_EQ(std::memcmp(a->ScanLine(y), b->ScanLine(y), 203 * 3), 0);
  a->Free();
  b->Free();
}

TEST_F(JpegCorpus, ProgressStartsAndEnds) {
  ASSERT_EQ(RunShell("cjpeg -outfile " + dir / "b.jpg " + dir / "src.ppm"), 0);
  TRef<TJpegLoader> loader = LoaderOf(test::ReadBytes(dir / "b.jpg"));
  std::vector<std::pair<TProgressStage, int>> reports;
  loader->OnProgress = [&](TJpegLoader*, TProgressStage stage, uint8_t percent, bool, const TRect&) {
    reports.emplace_back(stage, percent);
  };
  TDibBitmap* bitmap = loader->Decode(0);
  ASSERT_NE(bitmap, nullptr);
  bitmap->Free();
  // With at least two reports the first and the last are different ones. What comes between them
  // is left open.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports.front().first, TProgressStage::Starting);
  EXPECT_EQ(reports.back().first, TProgressStage::Ending);
  EXPECT_EQ(reports.back().second, 100);
}

// An exception thrown by the handler must not leave Decode; it shows as a null bitmap. The same
// loader then has to work again.
TEST_F(JpegCorpus, FailingProgressHandlerFailsTheDecodeOnly) {
  ASSERT_EQ(RunShell("cjpeg -outfile " + dir / "b.jpg " + dir / "src.ppm"), 0);
  TRef<TJpegLoader> loader = LoaderOf(test::ReadBytes(dir / "b.jpg"));
  loader->OnProgress = [](TJpegLoader*, TProgressStage stage, uint8_t, bool, const TRect&) {
    if (stage == TProgressStage::Starting) throw std::runtime_error("stop");
  };
  EXPECT_EQ(loader->Decode(0), nullptr);
  // Without the handler the second decode must succeed, which shows that the failed one left no
  // lasting damage in the loader.
  loader->OnProgress = nullptr;
  TDibBitmap* bitmap = loader->Decode(3);
  ASSERT_NE(bitmap, nullptr);
  bitmap->Free();
}

TEST(JpegLoader, EmptyStreamHoldsNoDataAndRaisesNothing) {
  TRef<TJpegLoader> loader = LoaderOf("");
  // Starting from 1 proves that GetSize writes the zeros itself.
  int32_t w = 1, h = 1;
  loader->GetSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(loader->Decode(0), nullptr);
}

TEST(JpegLoader, OtherBytesRaiseTheLibraryErrorCode) {
  // The explicit lengths keep the zero bytes, at which a plain C string would end. The last entry
  // is a frame header whose length of 2 counts only the length field, so it has no content.
  const std::string notJpeg[] = {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), std::string("\xFF\xD8\xFF", 3),
                                 std::string("\xFF\xD8\xFF\xC0\x00\x02", 6)};
  for (const std::string& bytes : notJpeg) {
    try {
      // The load itself must throw. An exception of another type is not caught here and fails the
      // test as well.
      LoaderOf(bytes);
      ADD_FAILURE() << "accepted";
    } catch (const EJpegError& e) {
      EXPECT_EQ(e.Message(), "JPEG error #" + std::to_string(e.Code));
      EXPECT_NE(e.Code, 0);
    }
  }
}

TEST(JStream, SizeAndPositionClampAndTheArrayOnlyGrows) {
  TJStream s;
  s.SetSize(10);
  for (int i = 0; i < 10; ++i) s.Data()[i] = uint8_t(i);
  // Positions are clamped to the range from 0 to the size: 20 becomes 10, and -4 becomes 0.
  s.SetPosition(20);
  EXPECT_EQ(s.Position(), 10);
  s.SetPosition(-4);
  EXPECT_EQ(s.Position(), 0);
  s.SetPosition(7);
  uint8_t buf[8] = {};
  // From position 7 of 10 only three bytes remain, so a request for 8 returns 3 and the next one
  // returns 0.
  EXPECT_EQ(s.Read(buf, 8), 3);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(s.Read(buf, 8), 0);
  // The reads left the position at 10; shrinking to 4 has to pull it back to the new end.
  s.SetSize(4);
  EXPECT_EQ(s.Position(), 4);
  s.SetSize(10);
  EXPECT_EQ(s.Data()[9], 9);  // not cleared by shrinking
  s.SetSize(0);
  EXPECT_EQ(s.Size(), 0);
}

// --- ICC profile scan ---------------------------------------------------------------------------

std::string Segment(uint8_t marker, const std::string& payload) {
  // The length field counts its own two bytes but not the marker: a payload of 4 bytes is stored
  // as 00 06, high byte first. A payload may therefore hold at most 65533 bytes.
  size_t length = payload.size() + 2;
  return std::string{'\xFF', char(marker), char(length >> 8), char(length & 0xFF)} + payload;
}
// Fourteen bytes precede the profile data: the tag with its closing zero (12), the sequence
// number, which starts at 1, and the number of chunks.
std::string IccChunk(int seq, int count, const std::string& data) {
  return Segment(0xE2, std::string("ICC_PROFILE\0", 12) + char(seq) + char(count) + data);
}
const std::string kSoi("\xFF\xD8", 2);
const std::string kSos = Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) + "entropy";

// The vector starts out filled, so a case that expects nothing also proves that the scan clears
// old content.
std::vector<uint8_t> FindJpegIcc(const std::string& bytes) {
  TRef<TMemoryStream> s = MemoryOf(bytes);
  std::vector<uint8_t> out{1, 2, 3};
  FindJpegIccData(s.Get(), out);
  return out;
}
std::string Str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A profile counts only when every chunk is there, the chunks agree on their number, and they come
// after the start of image and before the scan. In the cut case a segment of 24 bytes keeps 20, so
// its length reaches past the end of the data.
TEST(JpegIcc, ChunksAreJoinedInSequenceOrderWhenAllArePresent) {
  struct TCase {
    const char* Name;
    std::string File;
    std::string Expected;
  } cases[] = {
      {"one chunk", kSoi + Segment(0xE0, "JFIF") + IccChunk(1, 1, "abc") + kSos, "abc"},
      {"out of order", kSoi + IccChunk(3, 3, "ghi") + IccChunk(1, 3, "abc") + Segment(0xFE, "c") + IccChunk(2, 3, "def") + kSos,
       "abcdefghi"},
      {"missing chunk", kSoi + IccChunk(1, 3, "abc") + IccChunk(3, 3, "ghi") + kSos, ""},
      {"short app2 skipped", kSoi + Segment(0xE2, "ICC_PR") + IccChunk(1, 1, "abc") + kSos, "abc"},
      {"empty app2 skipped", kSoi + Segment(0xE2, "") + IccChunk(1, 1, "xyz") + kSos, "xyz"},
      {"other app2 kind", kSoi + Segment(0xE2, "FPXR\0\0\0\0\0\0\0\0\0\0stuff") + kSos, ""},
      {"after the scan", kSoi + kSos + IccChunk(1, 1, "abc"), ""},
      {"no start of image", IccChunk(1, 1, "abc"), ""},
      {"chunk count disagrees", kSoi + IccChunk(1, 2, "abc") + IccChunk(2, 3, "def") + kSos, ""},
      {"sequence zero", kSoi + IccChunk(0, 1, "abc") + kSos, ""},
      {"cut inside the segment", kSoi + IccChunk(1, 1, "abcdef").substr(0, 20), ""},
      {"empty", "", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(Str(FindJpegIcc(c.File)), c.Expected) << c.Name;
}

TEST(JpegIcc, ScanStartsAtTheStreamPosition) {
  std::string file = "junk" + kSoi + IccChunk(1, 1, "abc") + kSos;
  TRef<TMemoryStream> s = MemoryOf(file);
  // Position 4 is just behind the junk. Read from 0 the data would not begin with the start of
  // image, a case that yields no profile.
  s->SetPosition(4);
  std::vector<uint8_t> out;
  FindJpegIccData(s.Get(), out);
  EXPECT_EQ(Str(out), "abc");
}

TEST_F(JpegCorpus, ProfileEmbeddedByImageMagickIsFoundWhole) {
  // Larger than one segment holds, so it is split over several APP2 segments.
  const std::string profile = "/usr/share/color/icc/ITULab.icc";
  // One segment holds at most 65535 - 2 - 14 = 65519 bytes of a profile, so 70000 bytes need at
  // least two chunks and the joining is really exercised.
  SLM_REQUIRE(test::ReadBytes(profile).size() >= 70000, "no large profile");
  ASSERT_EQ(RunShell("cjpeg -outfile " + dir / "b.jpg " + dir / "src.ppm"), 0);
  ASSERT_EQ(RunShell("convert " + dir / "b.jpg -profile " + profile + " " + dir / "icc.jpg"), 0);
  std::vector<uint8_t> out = FindJpegIcc(test::ReadBytes(dir / "icc.jpg"));
  // Comparing to a bool keeps a failure from printing the whole binary profile.
  EXPECT_TRUE(Str(out) == test::ReadBytes(profile));
}

}  // namespace
}  // namespace slm
