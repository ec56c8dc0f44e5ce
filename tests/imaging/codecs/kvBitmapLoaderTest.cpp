/*
 * Checks the reading of Windows bitmaps and icon entries. A corpus written by ImageMagick is
 * decoded by ReadBmpFile and by TFastDIB and compared pixel by pixel with ImageMagick's own
 * result. Files built by hand with TBmpLayout and MakeBmp then probe header checks, palettes,
 * alpha, short data and run-length codes, and the last test goes through the image registry. One
 * rule recurs: a reader that refuses its input returns null and puts the stream back where it
 * began.
 */
#include "imaging/codecs/kvBitmapLoader.h"

#include <gtest/gtest.h>

#include "support/ToolTestSupport.h"

#include <functional>

#include "imaging/codecs/BmpTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/codecs/SysBitmapLoader.h"
#include "support/TestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"

namespace slm {
namespace {

using test::MakeBmp;
using test::StreamOf;
using test::TBmpLayout;

// A TDirectBitmap released at the end of the test.
struct TBitmapRef {
  // With no constructor the struct is an aggregate, so braces take over the pointer a reader
  // returns. After a refusal it is null, and the destructor passes that null to Free. Do not copy
  // one: both copies would free the same bitmap.
  TDirectBitmap* B = nullptr;
  ~TBitmapRef() { Free(B); }
  TDirectBitmap* operator->() const { return B; }
  explicit operator bool() const { return B != nullptr; }
};

struct TStreamRef {
  // The readers leave the stream to the caller, so it stays usable for position checks after a
  // refusal and is released here.
  TStream* S;
  explicit TStreamRef(const std::string& bytes) : S(StreamOf(bytes)) {}
  ~TStreamRef() { Free(S); }
};

// Neither helper checks the pixel format. The caller must know whether the rows hold 4 or 3 bytes
// per pixel, or the index lands on the wrong bytes.
uint32_t Pixel32(TDirectBitmap* b, int32_t x, int32_t y) { return b->Row32(y)[x]; }
TRgbColor Pixel24(TDirectBitmap* b, int32_t x, int32_t y) { return b->Row24(y)[x]; }

// 24-bit rows, bottom row first: picture pixel (x, y) gets blue x, green y, red 7 (rows stored
// bottom-up; a top-down file of the same rows shows them the other way up).
std::string Rows24(int32_t w, int32_t h) {
  std::string rows;
  // Rows are padded to a multiple of 4 bytes. A width of 3 needs 72 bits: (72 + 31) / 32 = 3
  // words, so 12 bytes for 9 bytes of pixels.
  const int32_t rowSize = ((24 * w + 31) / 32) * 4;
  for (int32_t r = 0; r < h; ++r) {
    std::string row(size_t(rowSize), '\0');
    for (int32_t x = 0; x < w; ++x) {
      row[size_t(3 * x)] = static_cast<char>(x);
      // Row r = 0 is stored first and is the bottom of the picture, so it gets the largest y, h -
      // 1. Green therefore tells which way up the rows were read.
      row[size_t(3 * x + 1)] = static_cast<char>(h - 1 - r);
      row[size_t(3 * x + 2)] = 7;
    }
    rows += row;
  }
  return rows;
}

// --- the corpus: pictures made by ImageMagick, compared with its own decoding ------------------

struct TCorpusCase {
  const char* Name;
  std::vector<std::string> Args;  // convert arguments between the source and the output
  // A prefix such as "BMP3:" chooses ImageMagick's writer; without one the file extension does.
  const char* Output;             // output name, with the writer's prefix
  const char* Derive = "";        // "rle4" or "topdown": made from the written file
  // Largest difference allowed in a colour channel. Alpha is compared exactly whatever this says.
  int Tolerance = 0;
};

class BmpCorpus : public ::testing::TestWithParam<TCorpusCase> {};

TEST_P(BmpCorpus, DecodesAsImageMagickDoes) {
  SLM_REQUIRE(test::HaveConvert(), "ImageMagick is missing");
  const TCorpusCase& c = GetParam();
  test::TempDir dir;
  const std::string source = dir / "src.png";
  // A width of 37 is awkward on purpose of the format: 24-bit rows need 1 byte of padding, and
  // rows of 1 or 4 bits end in the middle of a byte.
  ASSERT_TRUE(test::Run({"convert", "-size", "37x23", "gradient:red-blue", "-fill", "yellow", "-draw",
                         "circle 18,11 18,4", "-fill", "#00ff0040", "-draw", "rectangle 3,3 9,19", source}));
  // This case needs alpha that varies, so its source is replaced by a transparent picture with a
  // half-transparent rectangle and one almost transparent point.
  if (std::string(c.Name) == "argb32") {
    ASSERT_TRUE(test::Run({"convert", "-size", "19x13", "xc:none", "-fill", "#00ff0080", "-draw",
                           "rectangle 2,2 12,9", "-fill", "#ff000010", "-draw", "point 15,10", source}));
  }
  std::vector<std::string> args = {"convert", source};
  args.insert(args.end(), c.Args.begin(), c.Args.end());
  std::string output = c.Output;
  // The prefix has to stay in front of the whole path, so "BMP3:td.bmp" becomes "BMP3:" followed
  // by the directory and "td.bmp".
  args.push_back(output.find(':') != std::string::npos ? output.substr(0, output.find(':') + 1) + (dir / output.substr(output.find(':') + 1))
                                                     : dir / output);
  ASSERT_TRUE(test::Run(args));
  std::string file = dir / output.substr(output.find(':') + 1);
  // The derived file replaces the written one before the reference is made, so ImageMagick and the
  // readers decode the very same bytes.
  if (std::string(c.Derive) == "rle4") {
    test::WriteBytes(dir / "rle4.bmp", test::EncodeRle4(test::ReadBytes(file)));
    file = dir / "rle4.bmp";
  } else if (std::string(c.Derive) == "topdown") {
    test::WriteBytes(dir / "topdown.bmp", test::TopDown(test::ReadBytes(file)));
    file = dir / "topdown.bmp";
  }
  int32_t w = 0, h = 0;
  const std::string ref = test::MagickRgba(dir, file, w, h);
  ASSERT_EQ(ref.size(), size_t(w) * size_t(h) * 4) << "ImageMagick could not read " << file;
  const std::string bytes = test::ReadBytes(file);

  // The BMP file reader.
  TStreamRef stream(bytes);
  TBitmapRef bitmap{ReadBmpFile(stream.S)};
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->Width(), w);
  ASSERT_EQ(bitmap->Height(), h);
  // Copying to 32 bits lets one comparison serve the palette, 24-bit and 32-bit results. The
  // 16-bit ones are compared as stored instead, without widening their channels.
  TDirectBitmap* argb = New<TDirectBitmap>(w, h, FormatA8R8G8B8);
  argb->CopyFrom(bitmap.B);
  const bool is16 = bitmap->PixelFormat()->BytesPerPixel() == 2;
  int bad = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* r = reinterpret_cast<const uint8_t*>(ref.data()) + (size_t(y) * w + x) * 4;
      int red, green, blue;
      if (is16) {
        // The 5- and 6-bit channels as stored: ImageMagick's 8-bit values carry them in their top bits.
        const uint16_t v = bitmap->Row16(y)[x];
        const bool six = bitmap->PixelFormat() == FormatB5G6R5;
        // The reference is cut down to the stored width rather than the pixel widened. In B5G6R5
        // green has six bits, so 255 >> 2 = 63 is compared with bits 5 to 10; in the five-bit case
        // 255 >> 3 = 31.
        red = (six ? v >> 11 : (v >> 10) & 31) - (r[0] >> 3);
        green = (six ? (v >> 5) & 63 : (v >> 5) & 31) - (r[1] >> (six ? 2 : 3));
        blue = (v & 31) - (r[2] >> 3);
      } else {
        const uint32_t p = Pixel32(argb, x, y);
        red = int(RedOf(p)) - r[0];
        green = int(GreenOf(p)) - r[1];
        blue = int(BlueOf(p)) - r[2];
        // The counter stands after the comparison, so it grows only on a mismatch. The first five
        // are printed and the rest only counted, which keeps a wholly wrong picture from flooding
        // the log.
        if (AlphaOf(p) != r[3] && bad++ < 5) ADD_FAILURE() << "alpha at " << x << "," << y;
      }
      if ((std::abs(red) > c.Tolerance || std::abs(green) > c.Tolerance || std::abs(blue) > c.Tolerance) &&
          bad++ < 5)
        ADD_FAILURE() << c.Name << " pixel " << x << "," << y << " differs by " << red << "," << green << ","
                      << blue;
    }
  argb->Free();
  EXPECT_EQ(bad, 0);

  // The DIB loader reads the same files.
  TStreamRef again(bytes);
  // The DIB loader gets a stream of its own because the first one has already been read.
  TFastDIB* dib = New<TFastDIB>();
  ASSERT_TRUE(dib->LoadFromStream(again.S, true));
  ASSERT_EQ(dib->Width(), w);
  ASSERT_EQ(dib->Height(), h);
  bad = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* r = reinterpret_cast<const uint8_t*>(ref.data()) + (size_t(y) * w + x) * 4;
      // GetPixel takes the row first and counts it from the bottom, so the top picture row of 23
      // is row 22.
      const uint32_t p = dib->GetPixel(h - 1 - y, x);
      // Bit replication of 5- and 6-bit channels may differ from ImageMagick's rounding by one.
      const int tolerance = is16 ? 1 : c.Tolerance;
      if ((std::abs(int((p >> 16) & 255) - r[0]) > tolerance || std::abs(int((p >> 8) & 255) - r[1]) > tolerance ||
           std::abs(int(p & 255) - r[2]) > tolerance) &&
          bad++ < 5)
        ADD_FAILURE() << "DIB " << c.Name << " pixel " << x << "," << y << " is " << std::hex << p;
    }
  dib->Free();
  EXPECT_EQ(bad, 0);
}

// The case name also becomes part of the test name, where googletest accepts only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    ImageMagick, BmpCorpus,
    ::testing::Values(TCorpusCase{"rgb24", {}, "BMP3:rgb24.bmp"},
                      TCorpusCase{"rgb24v5", {}, "rgb24v5.bmp"},
                      TCorpusCase{"topdown", {}, "BMP3:td.bmp", "topdown"},
                      TCorpusCase{"pal8", {"-colors", "60"}, "BMP3:pal8.bmp"},
                      TCorpusCase{"pal4", {"-colors", "16"}, "BMP3:pal4.bmp"},
                      TCorpusCase{"pal1", {"-colors", "2"}, "BMP3:pal1.bmp"},
                      TCorpusCase{"pal4v5", {"-colors", "9"}, "pal4v5.bmp"},
                      TCorpusCase{"rle8", {"-colors", "60", "-compress", "RLE"}, "BMP3:rle8.bmp"},
                      TCorpusCase{"rle8v5", {"-colors", "200", "-compress", "RLE"}, "rle8v5.bmp"},
                      TCorpusCase{"rle4", {"-colors", "16"}, "BMP3:pal4r.bmp", "rle4"},
                      TCorpusCase{"bf565", {"-define", "bmp:subtype=RGB565"}, "bf565.bmp"},
                      TCorpusCase{"bf555", {"-define", "bmp:subtype=RGB555"}, "bf555.bmp"},
                      TCorpusCase{"argb32", {}, "argb32.bmp"}),
    [](const ::testing::TestParamInfo<TCorpusCase>& info) { return std::string(info.param.Name); });

// --- format table and header checks --------------------------------------------------------------

TEST(BmpReader, SixteenBitMasksChooseTheFormat) {
  struct Case {
    std::vector<uint32_t> Masks;
    uint32_t Compression;
    // Holds the address of the format variable rather than its value, which is read only at the
    // comparison.
    TPixelFormat** Format;  // nil: refused
  };
  EnsurePixelFormats();
  // Without masks, 16 bits mean 5-5-5. Compression 3 brings explicit masks, of which the 5-5-5 and
  // 5-6-5 layouts are accepted and the 4-4-4 one is refused.
  const Case cases[] = {
      {{}, 0, &FormatB5G5R5X1},
      {{0x7C00, 0x3E0, 0x1F}, 3, &FormatB5G5R5X1},
      {{0xF800, 0x7E0, 0x1F}, 3, &FormatB5G6R5},
      {{0xF00, 0xF0, 0xF}, 3, nullptr},
  };
  for (const Case& c : cases) {
    TBmpLayout layout;
    layout.Width = 3;
    layout.Height = 2;
    layout.BitCount = 16;
    layout.Compression = c.Compression;
    layout.Masks = c.Masks;
    // Three 16-bit pixels take 6 bytes and are padded to 8, so the second stored row starts at
    // byte 8 with 0xFFFF. Values are little-endian: 00 F8 is 0xF800.
    layout.Pixels = std::string("\x00\xF8\xE0\x07\x1F\x00\x00\x00\xFF\xFF\x00\x00\x00\x00\x00\x00", 16);
    TStreamRef stream(MakeBmp(layout));
    TBitmapRef bitmap{ReadBmpFile(stream.S)};
    if (c.Format == nullptr) {
      EXPECT_FALSE(bitmap);
      EXPECT_EQ(stream.S->GetPosition(), 0);
      continue;
    }
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->PixelFormat(), *c.Format);
    // Row 0 is the last stored row; the 16-bit values are kept as stored.
    EXPECT_EQ(bitmap->Row16(1)[0], 0xF800);
    EXPECT_EQ(bitmap->Row16(1)[2], 0x001F);
    EXPECT_EQ(bitmap->Row16(0)[0], 0xFFFF);
  }
}

TEST(BmpReader, RefusesWhatTheHeaderChecksRefuse) {
  TBmpLayout good;
  good.Width = 2;
  good.Height = 2;
  good.Pixels = Rows24(2, 2);
  struct Case {
    const char* Name;
    std::function<void(std::string&)> Damage;
  };
  // Each entry spoils an otherwise good file, so a refusal can be traced to one check. The offsets
  // are header fields: 2 file size, 18 width, 22 height, 26 planes, 28 bit count, 30 compression.
  // Height 0x80000000 has no positive counterpart in 32 bits. The last two sizes overflow 32-bit
  // arithmetic: 60000 x 60000 x 3 bytes is 10.8 thousand million, and 200000000 x 24 bits is 4.8
  // thousand million.
  const Case cases[] = {
      {"type", [](std::string& b) { b[0] = 'B'; b[1] = 'A'; }},
      {"file size beyond the stream", [](std::string& b) { test::SetLE32(b, 2, uint32_t(b.size() + 1)); }},
      {"width 0", [](std::string& b) { test::SetLE32(b, 18, 0); }},
      {"negative width", [](std::string& b) { test::SetLE32(b, 18, uint32_t(-2)); }},
      {"height 0", [](std::string& b) { test::SetLE32(b, 22, 0); }},
      {"most negative height", [](std::string& b) { test::SetLE32(b, 22, 0x80000000u); }},
      {"planes", [](std::string& b) { b[26] = 2; }},
      {"compression 6", [](std::string& b) { test::SetLE32(b, 30, 6); }},
      {"bit count 0", [](std::string& b) { b[28] = 0; }},
      {"bit count 0 with JPEG data", [](std::string& b) { b[28] = 0; test::SetLE32(b, 30, 4); }},
      {"bit count 2", [](std::string& b) { b[28] = 2; }},
      {"24 bits RLE", [](std::string& b) { test::SetLE32(b, 30, 1); }},
      {"truncated header", [](std::string& b) { b.resize(30); }},
      {"huge size, tiny data", [](std::string& b) { test::SetLE32(b, 18, 60000); test::SetLE32(b, 22, 60000); }},
      {"one huge row, tiny data", [](std::string& b) { test::SetLE32(b, 18, 200000000); test::SetLE32(b, 22, 1); }},
  };
  for (const Case& c : cases) {
    std::string bytes = MakeBmp(good);
    c.Damage(bytes);
    TStreamRef stream(bytes);
    stream.S->SetPosition(0);
    TBitmapRef bitmap{ReadBmpFile(stream.S)};
    EXPECT_FALSE(bitmap) << c.Name;
    EXPECT_EQ(stream.S->GetPosition(), 0) << c.Name;
  }
  // The untouched file reads, and leaves the stream after its last row (before the row's padding).
  TStreamRef stream(MakeBmp(good));
  TBitmapRef bitmap{ReadBmpFile(stream.S)};
  ASSERT_TRUE(bitmap);
  // Each row has 6 bytes of pixels and 2 of padding, and the final 2 are not consumed.
  EXPECT_EQ(stream.S->GetPosition(), stream.S->GetSize() - 2);
}

TEST(BmpReader, ReadsAtTheStreamPositionAndPutsItBack) {
  TBmpLayout layout;
  layout.Width = 3;
  layout.Height = -2;  // top-down
  layout.Pixels = Rows24(3, 2);
  // With the picture at offset 10, a reader that treats header offsets as stream positions, or
  // rewinds to 0, fails.
  const std::string prefix = "0123456789";
  TStreamRef stream(prefix + MakeBmp(layout));
  stream.S->SetPosition(10);
  TBitmapRef bitmap{ReadBmpFile(stream.S)};
  ASSERT_TRUE(bitmap);
  // Top-down: stored row 0 is picture row 0 (Rows24 wrote green = 1 there).
  EXPECT_EQ(Pixel24(bitmap.B, 2, 0), (TRgbColor{2, 1, 7}));
  EXPECT_EQ(Pixel24(bitmap.B, 2, 1), (TRgbColor{2, 0, 7}));

  std::string damaged = prefix + MakeBmp(layout);
  // Offset 28 within the picture is the bit count, and 3 is not a valid one.
  damaged[10 + 28] = 3;
  TStreamRef bad(damaged);
  bad.S->SetPosition(10);
  EXPECT_EQ(ReadBmpFile(bad.S), nullptr);
  EXPECT_EQ(bad.S->GetPosition(), 10);
}

TEST(BmpReader, PaletteShorterThanEightBitsIsBlackBeyondColoursUsed) {
  TBmpLayout layout;
  layout.Width = 4;
  layout.Height = 1;
  layout.BitCount = 8;
  layout.ColoursUsed = 16;
  // Blue is the lowest byte, so entry 0 reads as blue 3, green 2, red 1, and entry 15 as sixteen
  // times that: 48, 32, 16.
  for (uint32_t i = 0; i < 16; ++i) layout.Palette.push_back(0x00010203u * (i + 1));
  // Indices 0 and 15 are the first and last entries in the file. Index 16 is the first beyond them
  // and 255 the largest a byte can hold; both must find black, not leftover memory.
  layout.Pixels = std::string("\x00\x0F\x10\xFF", 4);
  TStreamRef stream(MakeBmp(layout));
  TBitmapRef bitmap{ReadBmpFile(stream.S)};
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->PixelFormat(), FormatR8G8B8);
  EXPECT_EQ(Pixel24(bitmap.B, 0, 0), (TRgbColor{3, 2, 1}));
  EXPECT_EQ(Pixel24(bitmap.B, 1, 0), (TRgbColor{48, 32, 16}));
  EXPECT_EQ(Pixel24(bitmap.B, 2, 0), (TRgbColor{0, 0, 0}));
  EXPECT_EQ(Pixel24(bitmap.B, 3, 0), (TRgbColor{0, 0, 0}));
}

TEST(BmpReader, PaletteCutShortRaisesTheReadError) {
  TBmpLayout layout;
  layout.Width = 2;
  layout.Height = 1;
  layout.BitCount = 8;
  layout.Palette = {0x112233, 0x445566};
  std::string bytes = MakeBmp(layout);
  // This leaves the 14-byte file header, the 40-byte info header and one and a half palette
  // entries.
  bytes.resize(14 + 40 + 6);
  // The size field must shrink with the file; otherwise the check for a size beyond the stream
  // would refuse it before the palette is reached.
  test::SetLE32(bytes, 2, uint32_t(bytes.size()));
  TStreamRef stream(bytes);
  EXPECT_THROW(ReadBmpFile(stream.S), EStreamReadError);
  EXPECT_EQ(stream.S->GetPosition(), 0);
  // The loader callback swallows it.
  EXPECT_EQ(OpenBmpStore(stream.S, u"a.bmp", false, nullptr, nullptr), nullptr);
  EXPECT_EQ(stream.S->GetPosition(), 0);
}

TEST(BmpReader, OddWidthsReadExactlyTheirIndices) {
  for (int bits : {1, 4, 8}) {
    // Odd widths make rows of 1 and 4 bits end inside a byte: 13 indices of 4 bits fill six and a
    // half bytes. An extra index taken from the last byte would be written past the row.
    for (int width : {1, 3, 5, 9, 13}) {
      TBmpLayout layout;
      layout.Width = width;
      layout.Height = 3;
      layout.BitCount = static_cast<uint16_t>(bits);
      const int colours = 1 << bits;
      // Entry i is grey with all three channels equal to i. For 1, 4 and 8 bits alike, the green
      // read back is therefore the index itself.
      for (int i = 0; i < colours; ++i) layout.Palette.push_back(uint32_t(i) * 0x010101u);
      auto index = [&](int x, int y) { return (x * 7 + y * 3) % colours; };
      layout.Pixels = test::IndexRows(width, 3, bits, index);
      TStreamRef stream(MakeBmp(layout));
      TBitmapRef bitmap{ReadBmpFile(stream.S)};
      ASSERT_TRUE(bitmap) << bits << " bits, width " << width;
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(Pixel24(bitmap.B, x, y).G, index(x, y)) << bits << " bits, width " << width << " at " << x;
    }
  }
}

TEST(BmpReader, ThirtyTwoBitsWithoutAlphaAreOpaque) {
  TBmpLayout layout;
  layout.Width = 2;
  layout.Height = 1;
  layout.BitCount = 32;
  // The fourth byte of both pixels is 0. A picture whose alpha is 0 throughout would be invisible,
  // so the reader makes it opaque.
  layout.Pixels = std::string("\x10\x20\x30\x00\x40\x50\x60\x00", 8);
  TStreamRef stream(MakeBmp(layout));
  TBitmapRef bitmap{ReadBmpFile(stream.S)};
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(Pixel32(bitmap.B, 0, 0), 0xFF302010u);
  EXPECT_EQ(Pixel32(bitmap.B, 1, 0), 0xFF605040u);
  // One alpha byte set: all alpha stands as stored.
  layout.Pixels[7] = 1;
  TStreamRef withAlpha(MakeBmp(layout));
  TBitmapRef kept{ReadBmpFile(withAlpha.S)};
  ASSERT_TRUE(kept);
  // The decision is made for the whole picture: once the second pixel has alpha 1, the first keeps
  // its 0.
  EXPECT_EQ(Pixel32(kept.B, 0, 0), 0x00302010u);
  EXPECT_EQ(Pixel32(kept.B, 1, 0), 0x01605040u);
}

TEST(BmpReader, ShortPixelData) {
  // 24 bits: the missing rows stay black.
  TBmpLayout layout;
  layout.Width = 2;
  layout.Height = 4;
  // A row is 8 bytes, so this keeps three rows of four. They are stored from the bottom, so the
  // absent one is picture row 0.
  layout.Pixels = Rows24(2, 4).substr(0, 8 * 3);
  TStreamRef stream(MakeBmp(layout));
  TBitmapRef bitmap{ReadBmpFile(stream.S)};
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(Pixel24(bitmap.B, 1, 3), (TRgbColor{1, 3, 7}));
  EXPECT_EQ(Pixel24(bitmap.B, 1, 1), (TRgbColor{1, 1, 7}));
  EXPECT_EQ(Pixel24(bitmap.B, 1, 0), (TRgbColor{0, 0, 0}));
  // A picture of which less than half is there is damaged.
  layout.Pixels.resize(8);
  // Only one row of four is left, 8 bytes of 32.
  TStreamRef most(MakeBmp(layout));
  EXPECT_EQ(ReadBmpFile(most.S), nullptr);
  // 8 bits: a short index row refuses the picture.
  TBmpLayout pal;
  pal.Width = 4;
  pal.Height = 3;
  pal.BitCount = 8;
  pal.Palette = {0, 0xFFFFFF};
  pal.ColoursUsed = 2;
  // Three rows of 4 indices need 12 bytes and 11 are given, so only the last row is short. Unlike
  // the 24-bit case, that is enough for a refusal.
  pal.Pixels = std::string(4 * 3 - 1, '\1');
  TStreamRef shortRows(MakeBmp(pal));
  EXPECT_EQ(ReadBmpFile(shortRows.S), nullptr);
  EXPECT_EQ(shortRows.S->GetPosition(), 0);
}

// --- run-length data -----------------------------------------------------------------------------

struct TRleCase {
  const char* Name;
  int Bits;
  int Width;
  int Height;
  std::string Data;
  bool Loads;
  // Pixels the codes skip are expected as index 0. The list stays empty for cases that must not
  // load.
  std::vector<std::vector<int>> Rows;  // expected indices, picture row 0 first
};

TEST(BmpReader, RunLengthDecodingStaysInsideThePicture) {
  using S = std::string;
  // In the first case 02 01 and 02 02 fill the bottom row with 1, 1, 2, 2, and 00 00 ends it. Then
  // 00 03 copies the three indices 3, 4, 5, followed by a padding byte to an even length, and 00
  // 01 ends the picture, leaving the fourth pixel at 0. In the 4-bit cases a run alternates its
  // two nibbles: 05 12 gives 1, 2, 1, 2, 1.
  const TRleCase cases[] = {
      {"rle8 runs, absolute block, end", 8, 4, 2, S("\x02\x01\x02\x02\x00\x00\x00\x03\x03\x04\x05\x00\x00\x01", 14),
       true, {{3, 4, 5, 0}, {1, 1, 2, 2}}},
      {"rle8 without end of picture after the last row", 8, 2, 1, S("\x02\x07\x00\x00", 4), true, {{7, 7}}},
      {"rle8 move", 8, 3, 2, S("\x00\x02\x01\x01\x01\x09\x00\x01", 8), true, {{0, 9, 0}, {0, 0, 0}}},
      {"rle8 run past the last row", 8, 2, 1, S("\x05\x07\x00\x01", 4), false, {}},
      {"rle8 moves below the last row", 8, 2, 2, S("\x01\x03\x00\x02\x00\x09\x05\x07", 8), true,
       {{0, 0}, {3, 0}}},
      {"rle8 block past the last row", 8, 4, 1, S("\x00\x05\x01\x02\x03\x04\x05\x00", 8), false, {}},
      {"rle8 move far right, then a run", 8, 4, 2, S("\x00\x02\xFF\x00\x03\x01", 6), false, {}},
      {"rle8 data ends inside", 8, 4, 2, S("\x02", 1), false, {}},
      {"rle4 alternating nibbles", 4, 5, 1, S("\x05\x12\x00\x01", 4), true, {{1, 2, 1, 2, 1}}},
      {"rle4 odd absolute block", 4, 5, 1, S("\x00\x05\x12\x34\x50\x00\x00\x01", 8), true, {{1, 2, 3, 4, 5}}},
      {"rle4 block after an odd run", 4, 6, 1, S("\x01\xA0\x00\x03\x12\x30\x02\x45\x00\x01", 10), true,
       {{10, 1, 2, 3, 4, 5}}},
      {"rle4 last row, full width", 4, 9, 2,
       S("\x00\x00\x00\x09\x12\x34\x56\x78\x90\x00\x00\x01", 12), true,
       {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 0, 0, 0, 0, 0, 0, 0, 0}}},
      {"rle4 run past the end", 4, 4, 1, S("\x09\x11\x00\x01", 4), false, {}},
      {"rle4 block past the end", 4, 4, 1, S("\x00\x07\x11\x11\x11\x10", 6), false, {}},
  };
  for (const TRleCase& c : cases) {
    TBmpLayout layout;
    layout.Width = c.Width;
    layout.Height = c.Height;
    layout.BitCount = static_cast<uint16_t>(c.Bits);
    layout.Compression = c.Bits == 8 ? 1 : 2;
    // Entry i is the colour value i, so the blue channel read back below is the index.
    for (int i = 0; i < (1 << c.Bits); ++i) layout.Palette.push_back(uint32_t(i));
    layout.Pixels = c.Data;
    TStreamRef stream(MakeBmp(layout));
    TBitmapRef bitmap{ReadBmpFile(stream.S)};
    ASSERT_EQ(bool(bitmap), c.Loads) << c.Name;
    // A refused case has no pixels to compare, but its stream must be back at the start.
    if (!bitmap) {
      EXPECT_EQ(stream.S->GetPosition(), 0) << c.Name;
      continue;
    }
    for (size_t y = 0; y < c.Rows.size(); ++y)
      for (size_t x = 0; x < c.Rows[y].size(); ++x)
        EXPECT_EQ(Pixel24(bitmap.B, int(x), int(y)).B, c.Rows[y][x]) << c.Name << " at " << x << "," << y;
  }
}

TEST(BmpReader, DecodersBoundEveryWrite) {
  // Codes that would write past a buffer of 2 rows of 4 in every way the format allows; under the
  // sanitizers any stray write is a failure. A move below the last row ends the picture.
  const struct {
    std::string Data;
    bool Ok;
  } cases[] = {
      {std::string("\xFF\x01\xFF\x01\xFF\x01", 6), false},
      {std::string("\x00\x02\xFF\x00\xFF\x01", 6), false},
      {std::string("\x00\x02\x00\xFF\x01\x01", 6), true},
      {std::string("\x00\xFF") + std::string(256, '\x01'), false},
      {std::string("\x03\x01\x00\x03\x01\x02\x03\x00\x03\x01", 10), false},
      {std::string("\x00\x00\x00\x00\x00\x00\x00\x00\x01\x01", 10), true},
  };
  for (const auto& c : cases) {
    // Both decoders get the same bytes although they read them differently, and the outcome must
    // be the same for each.
    for (int rle4 = 0; rle4 < 2; ++rle4) {
      TStreamRef stream(c.Data);
      std::vector<uint8_t> buffer;
      const bool ok = rle4 ? DecodeRle4(stream.S, buffer, 2, 4) : DecodeRle8(stream.S, buffer, 2, 4);
      EXPECT_EQ(ok, c.Ok) << "case " << (&c - cases) << (rle4 ? " rle4" : " rle8");
      // The decoder sizes the empty vector itself, to 2 rows of 4, and the size must hold after a
      // failure too.
      EXPECT_EQ(buffer.size(), 8u);
    }
  }
}

// --- icon entries --------------------------------------------------------------------------------

std::string IconDib(int width, int halfHeight, int bits, const std::string& colourRows, const std::string& maskRows,
                    const std::vector<uint32_t>& palette = {}) {
  TBmpLayout layout;
  layout.Width = width;
  // The height in an icon entry counts the colour rows and the mask rows together, so it is twice
  // the visible height.
  layout.Height = 2 * halfHeight;
  layout.BitCount = static_cast<uint16_t>(bits);
  layout.Palette = palette;
  layout.ColoursUsed = static_cast<uint32_t>(palette.size());
  layout.Pixels = colourRows + maskRows;
  // An icon entry starts at the info header, so the 14-byte file header is cut off.
  return MakeBmp(layout).substr(14);
}

TEST(IconDib, MaskGivesAlphaWhenColoursHaveNone) {
  // 32 bits with all alpha 0: the mask decides (bit 1 transparent), bottom mask row first.
  const std::string colours("\x01\x02\x03\x00\x04\x05\x06\x00\x07\x08\x09\x00\x0A\x0B\x0C\x00", 16);
  // Each mask row takes 4 bytes with the leftmost pixel in the top bit. 0x80 in the first row
  // hides the left pixel at the bottom, and 0x40 in the second hides the right pixel at the top.
  const std::string mask("\x80\x00\x00\x00\x40\x00\x00\x00", 8);
  TStreamRef stream(IconDib(2, 2, 32, colours, mask));
  TBitmapRef icon{ReadIconDib(stream.S)};
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->PixelFormat(), FormatA8R8G8B8);
  // The mask changes alpha alone; a hidden pixel keeps its colour bytes.
  EXPECT_EQ(Pixel32(icon.B, 0, 1), 0x00030201u);
  EXPECT_EQ(Pixel32(icon.B, 1, 1), 0xFF060504u);
  EXPECT_EQ(Pixel32(icon.B, 0, 0), 0xFF090807u);
  EXPECT_EQ(Pixel32(icon.B, 1, 0), 0x000C0B0Au);

  // With alpha of its own the mask is not applied.
  std::string alpha = colours;
  // A single alpha byte that is not 0 is enough to switch the mask off for the whole icon.
  alpha[3] = char(0x80);
  TStreamRef own(IconDib(2, 2, 32, alpha, mask));
  TBitmapRef kept{ReadIconDib(own.S)};
  ASSERT_TRUE(kept);
  EXPECT_EQ(Pixel32(kept.B, 0, 1), 0x80030201u);
  EXPECT_EQ(Pixel32(kept.B, 1, 0), 0x000C0B0Au);

  // Palette entries come whole, then the mask sets alpha.
  TStreamRef pal(IconDib(2, 1, 8, std::string("\x01\x00\x00\x00", 4), std::string("\x40\x00\x00\x00", 4),
                         {0x11223344, 0x55667788}));
  TBitmapRef fromPalette{ReadIconDib(pal.S)};
  ASSERT_TRUE(fromPalette);
  // Pixel 0 has index 1, 0x55667788, and its mask bit is 0, so the top byte 0x55 gives way to
  // 0xFF. Pixel 1 has entry 0 and mask bit 1, so 0x11 gives way to 0.
  EXPECT_EQ(Pixel32(fromPalette.B, 0, 0), 0xFF667788u);
  EXPECT_EQ(Pixel32(fromPalette.B, 1, 0), 0x00223344u);

  // A truncated entry is refused and the position put back.
  TStreamRef cut(IconDib(2, 1, 8, "", "", {0, 0}));
  // The headers and palette are complete here, but no colour or mask rows follow.
  EXPECT_EQ(ReadIconDib(cut.S), nullptr);
  EXPECT_EQ(cut.S->GetPosition(), 0);
}

// --- through the registry ------------------------------------------------------------------------

TEST(BmpLoader, OpensThroughTheRegistryAndDeclinesDamagedFiles) {
  TBmpLayout layout;
  layout.Width = 3;
  layout.Height = 2;
  layout.Pixels = Rows24(3, 2);
  TImage* image = LoadImageFromBytes(MakeBmp(layout), u"picture.bmp");
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Size(), (TPoint{3, 2}));
  EXPECT_EQ(image->PixelFormat(), FormatR8G8B8);
  EXPECT_EQ(image->Name(), u"picture.bmp");
  // The bitmap belongs to the image, so it is used only before the image is freed and is not freed
  // separately.
  TDirectBitmap* direct = GetImageDirectBitmap(image);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(direct->Row24(1)[2], (TRgbColor{2, 1, 7}));
  image->Free();

  // Installed before the bad files are loaded, so that a message box raised for one of them would
  // be recorded. Damaged, tiny and noisy input alike must end in a plain null.
  test::CaptureReports reports;
  std::string damaged = MakeBmp(layout);
  damaged[28] = 7;
  EXPECT_EQ(LoadImageFromBytes(damaged, u"damaged.bmp"), nullptr);
  EXPECT_EQ(LoadImageFromBytes("BM", u"short.dib"), nullptr);
  EXPECT_EQ(LoadImageFromBytes(std::string(2000, '\xFF'), u"noise.bmp"), nullptr);
  EXPECT_TRUE(reports.Boxes().empty());
}

}  // namespace
}  // namespace slm
