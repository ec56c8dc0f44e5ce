/*
 * Decodes PNG files into DIBs and compares every pixel with what netpbm and ImageMagick make of
 * the same file, or with values worked out by hand. Pictures come from command-line tools in the
 * corpus tests and from an editable list of chunks in the others, where Join adds the framing so
 * that a test can change exactly one thing. TPNGObject loads the bytes, PngToDib converts them,
 * and ToDecoded turns the result into 32-bit colour values counted from the top left. Further
 * tests bound the memory taken by a large interlaced picture and check which exception class each
 * kind of damage raises.
 */
#include "imaging/codecs/winPNGUtils.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "support/StreamTestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "foundation/streams/kvStream.h"

#if defined(__SANITIZE_ADDRESS__)
#define SLM_TEST_HAS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SLM_TEST_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define SLM_TEST_HAS_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SLM_TEST_HAS_TSAN 1
#endif
#endif
#ifdef SLM_TEST_HAS_ASAN
// The allocator's interface (gcc ships no header for it).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}
#endif

namespace slm {
namespace {

using test::HaveTools;
using test::MemoryOf;
using test::PngChunk;
using test::ReadBytes;
using test::ReadPnm;
using test::RunShell;
using test::TempDir;
using test::TPnm;
using test::ZlibCompressed;

void LoadPng(TPNGObject& png, const std::string& bytes) {
  TRef<TMemoryStream> s = MemoryOf(bytes);
  png.LoadFromStream(s.Get());
}

// A decoded picture as colour values (24-bit DIBs read as opaque).
struct TDecoded {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Bits = 0;
  std::vector<uint32_t> Pixels;
  // Row 0 is the top one. There is no range check, so x and y must lie inside the picture.
  uint32_t At(int32_t x, int32_t y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

TDecoded ToDecoded(TFastDIB* dib) {
  TDecoded d;
  d.Width = dib->Width();
  d.Height = dib->Height();
  d.Bits = dib->BitCount();
  for (int32_t y = 0; y < d.Height; ++y) {
    const uint8_t* row = dib->ScanLine(d.Height - 1 - y);
    for (int32_t x = 0; x < d.Width; ++x) {
      const uint8_t* p = row + x * (d.Bits / 8);
      uint32_t a = d.Bits == 32 ? p[3] : 255;
      // The bytes in memory are blue, green, red and, with 32 bits, alpha. They are joined into
      // 0xAARRGGBB, the form in which the tests write their expected colours.
      d.Pixels.push_back(a << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  }
  return d;
}

TDecoded Decode(const std::string& bytes, bool allow24 = true) {
  TPNGObject png;
  LoadPng(png, bytes);
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  // ASSERT_TRUE cannot be used in a function that returns a value, so a failed conversion is
  // recorded and the comparison goes on with what the DIB holds.
  EXPECT_TRUE(PngToDib(&png, dib.Get(), allow24));
  return ToDecoded(dib.Get());
}

// --- chunk editing --------------------------------------------------------------------------------

struct TChunkT {
  std::string Type;
  std::string Data;
};

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// The chunks are written in the order given, without any check of it, so tests can also build
// files with a wrong order or missing parts. PngChunk adds the framing after all edits, which
// keeps the CRC right for the changed data.
std::string Join(const std::vector<TChunkT>& chunks) {
  std::string out = kSignature;
  for (const TChunkT& c : chunks) out += PngChunk(c.Type, c.Data);
  return out;
}

std::string Ihdr(uint32_t w, uint32_t h, int depth, int type, int interlace = 0) {
  // PNG numbers are big-endian. Width fills bytes 0 to 3, height 4 to 7, then follow depth, colour
  // type, compression, filter and interlace at 8 to 12, the offsets that the error tests
  // overwrite.
  return std::string{char(w >> 24), char(w >> 16), char(w >> 8), char(w),        char(h >> 24), char(h >> 16),
                     char(h >> 8),  char(h),        char(depth),  char(type), 0,  0,             char(interlace)};
}

// A palette picture of 8 x 2 whose pixel x of each row has index x (filter byte 0 per row).
std::vector<TChunkT> PalettePicture() {
  // Tests insert and replace chunks by position, so the order of IHDR, PLTE, IDAT and IEND at 0 to
  // 3 must stay.
  std::string rows;
  for (int y = 0; y < 2; ++y) {
    rows += '\0';
    for (int x = 0; x < 8; ++x) rows += char(x);
  }
  std::string plte;
  // Red rises by 30, green by 1 and blue falls by 20, so every entry is distinct in all three
  // channels. Entry 1 is 30, 101, 180, or 0x1E65B4.
  for (int i = 0; i < 8; ++i) plte += {char(i * 30), char(100 + i), char(200 - i * 20)};
  return {{"IHDR", Ihdr(8, 2, 8, 3)}, {"PLTE", plte}, {"IDAT", ZlibCompressed(rows)}, {"IEND", ""}};
}

// --- corpus ---------------------------------------------------------------------------------------

class PngCorpus : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(HaveTools({"convert", "pnmtopng", "pngtopnm", "pnmquant", "ppmtopgm", "pamdepth", "pgmtopbm"}),
                "ImageMagick or netpbm missing");
    ASSERT_EQ(RunShell("convert logo: -resize 61x37! " + dir / "src.ppm"), 0);
    // Genuine 16-bit samples (not multiples of 257).
    ASSERT_EQ(RunShell("convert logo: -resize 61x37! -depth 16 -evaluate multiply 0.93 " + dir / "src16.ppm"), 0);
    ASSERT_EQ(RunShell("convert -size 61x37 gradient: -rotate 90 -resize 61x37! -depth 8 " + dir / "a.pgm"), 0);
    ASSERT_EQ(RunShell("convert -size 61x37 gradient: -depth 16 " + dir / "a16.pgm"), 0);
    // Reduces the alpha to the four levels 0, 85, 170 and 255. Combined with 16 colours that makes
    // at most 64 pairs, few enough for pnmtopng to write a palette with tRNS.
    ASSERT_EQ(RunShell("pamdepth 3 " + dir / "a.pgm | pamdepth 255 > " + dir / "a4.pgm"), 0);
  }
  std::string Expand(std::string command) const {
    // SRC16 has to come before SRC, or the first three letters of SRC16 would be replaced and the
    // 16 left behind the wrong file name.
    for (const char* name : {"SRC16", "SRC", "A16", "A4", "ALPHA"}) {
      const std::string file = std::string(name) == "SRC16"   ? "src16.ppm"
                               : std::string(name) == "SRC"   ? "src.ppm"
                               : std::string(name) == "A16"   ? "a16.pgm"
                               : std::string(name) == "A4"    ? "a4.pgm"
                                                              : "a.pgm";
      // The search begins again at 0 after each replacement, so it ends only if the folder's path
      // contains none of these words.
      for (size_t at; (at = command.find(name)) != std::string::npos;) command.replace(at, strlen(name), dir / file);
    }
    return command;
  }
  TempDir dir;
};

struct TPngCase {
  const char* Name;
  const char* Make;  // writes the PNG to standard output
  int ColorType;
  // A value of -1 leaves the depth unchecked, for palettes with tRNS, where the number of entries
  // depends on the alpha.
  int BitDepth;
  bool Gamma;  // the file has gAMA 1.0: compared with the display gamma 2.2 applied
};

// Each case is written by netpbm, read back by the reference tools as one colour file and one
// alpha file, then decoded here and compared pixel by pixel. The header is checked first, because
// a tool that chose another colour type would leave the intended case untested.
TEST_F(PngCorpus, EveryColourTypeAndDepthDecodesLikePngtopnm) {
  const TPngCase cases[] = {
      {"grey1", "ppmtopgm SRC | pgmtopbm | pnmtopng", 0, 1, false},
      {"grey2", "ppmtopgm SRC | pamdepth 3 | pnmtopng", 0, 2, false},
      {"grey2i", "ppmtopgm SRC | pamdepth 3 | pnmtopng -interlace", 0, 2, false},
      {"grey4", "ppmtopgm SRC | pamdepth 15 | pnmtopng", 0, 4, false},
      {"grey8", "ppmtopgm SRC | pnmtopng", 0, 8, false},
      {"grey16i", "ppmtopgm SRC16 | pnmtopng -interlace", 0, 16, false},
      {"grey16", "ppmtopgm SRC16 | pnmtopng", 0, 16, false},
      {"rgb8", "pnmtopng SRC", 2, 8, false},
      {"rgb8i", "pnmtopng -interlace SRC", 2, 8, false},
      {"rgb16", "pnmtopng SRC16", 2, 16, false},
      {"rgbkey", "pnmtopng -transparent =rgb:ff/ff/ff SRC", 2, 8, false},
      {"pal1", "pnmquant 2 SRC 2>/dev/null | pnmtopng", 3, 1, false},
      {"pal2", "pnmquant 4 SRC 2>/dev/null | pnmtopng", 3, 2, false},
      {"pal4i", "pnmquant 16 SRC 2>/dev/null | pnmtopng -interlace", 3, 4, false},
      {"pal8", "pnmquant 200 SRC 2>/dev/null | pnmtopng", 3, 8, false},
      {"paltrns", "pnmquant 16 SRC 2>/dev/null | pnmtopng -alpha=A4", 3, -1, false},
      {"greyalpha8", "ppmtopgm SRC | pnmtopng -alpha=ALPHA", 4, 8, false},
      {"greyalpha16", "ppmtopgm SRC16 | pnmtopng -alpha=A16", 4, 16, false},
      {"rgba8", "pnmtopng -alpha=ALPHA SRC", 6, 8, false},
      {"rgba16i", "pnmtopng -interlace -alpha=A16 SRC16", 6, 16, false},
      {"rgbgamma", "pnmtopng -gamma 1.0 SRC", 2, 8, true},
      {"greygamma", "ppmtopgm SRC | pnmtopng -gamma 1.0", 0, 8, true},
      {"palgamma", "pnmquant 16 SRC 2>/dev/null | pnmtopng -gamma 1.0", 3, 4, true},
      {"paltrnsgamma", "pnmquant 16 SRC 2>/dev/null | pnmtopng -gamma 1.0 -alpha=A4", 3, -1, true},
  };
  for (const TPngCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir / (std::string(c.Name) + ".png");
    // Only the last command's error output is dropped by this redirection. The commands in the
    // table silence pnmquant themselves.
    ASSERT_EQ(RunShell(Expand(c.Make) + " > " + file + " 2>/dev/null"), 0);
    // With gAMA: the display gamma 2.2 applied by pngtopnm, to the palette's colours as well
    // (pngtopnm itself leaves palettes as they are, so it sees them as RGB samples).
    const std::string colourCommand = c.Gamma ? "pngtopnm " + file + " | pnmtopng -force -gamma 1.0 | pngtopnm -gamma 2.2"
                                              : "pngtopnm " + file;
    ASSERT_EQ(RunShell(colourCommand + " > " + dir / "c.pnm"), 0);
    // pngtopnm gives no alpha for a colour key; ImageMagick does.
    const bool keyedFile = std::string(c.Name) == "rgbkey";
    ASSERT_EQ(RunShell((keyedFile ? "convert " + file + " -alpha extract -depth 8 " : "pngtopnm -alpha " + file + " > ") +
                       dir / "a.pnm"),
              0);
    TPnm colour, alpha;
    ASSERT_TRUE(ReadPnm(dir / "c.pnm", colour));
    ASSERT_TRUE(ReadPnm(dir / "a.pnm", alpha));

    TPNGObject png;
    LoadPng(png, ReadBytes(file));
    ASSERT_EQ(png.Header().ColorType, c.ColorType);
    if (c.BitDepth > 0) {
      ASSERT_EQ(png.Header().BitDepth, c.BitDepth);
    }
    // A colour key exists only for grey and RGB without an alpha channel. For a palette tRNS holds
    // alpha values for its entries instead.
    const bool keyed = (c.ColorType == 0 || c.ColorType == 2) && png.HasTRNS();
    // Types 4 and 6 carry alpha in every pixel. The others need 32 bits only when the file has a
    // tRNS chunk.
    const bool withAlpha = c.ColorType >= 4 || png.HasTRNS();
    EXPECT_EQ(PngPixelFormat(&png)->Name(), withAlpha ? "A8R8G8B8" : "R8G8B8");
    TRef<TFastDIB> dib = MakeRef<TFastDIB>();
    ASSERT_TRUE(PngToDib(&png, dib.Get(), true));
    TDecoded d = ToDecoded(dib.Get());
    ASSERT_EQ(d.Width, colour.Width);
    ASSERT_EQ(d.Height, colour.Height);
    EXPECT_EQ(d.Bits, withAlpha ? 32 : 24);
    // With gamma the two sides may round differently, so a difference of one level is allowed.
    // Without it the colours must be equal.
    const int tolerance = c.Gamma ? 1 : 0;
    int bad = 0;
    for (int32_t y = 0; y < d.Height; ++y)
      for (int32_t x = 0; x < d.Width; ++x) {
        uint32_t px = d.At(x, y);
        int a = alpha.At8(x, y, 0);
        int expectedAlpha = withAlpha ? a : 255;
        int rgb[3];
        // A grey reference file has a single channel, which then stands for red, green and blue
        // alike.
        for (int k = 0; k < 3; ++k) rgb[k] = colour.At8(x, y, colour.Channels == 3 ? k : 0);
        if (keyed && a == 0) rgb[0] = rgb[1] = rgb[2] = 0;  // the key colour is clear black
        bool ok = int(px >> 24) == expectedAlpha;
        // A fully transparent palette entry keeps its colour unless it is the cleared one (black).
        if (!(c.ColorType == 3 && a == 0))
          for (int k = 0; k < 3; ++k) ok = ok && std::abs(int((px >> (16 - 8 * k)) & 255) - rgb[k]) <= tolerance;
        // All wrong pixels are counted but only the first three are printed, so a broken case does
        // not flood the log with up to 2257 messages.
        if (!ok && ++bad <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << px << " expected " << std::dec
                        << expectedAlpha << " " << rgb[0] << " " << rgb[1] << " " << rgb[2];
      }
    EXPECT_EQ(bad, 0);
  }
}

#ifdef SLM_TEST_HAS_ASAN
// The sanitizer's allocator keeps freed memory aside, so resident memory says little there: the
// peak is that of the bytes the heap hands out, counted by its hooks.
std::atomic<int64_t> gHeapHeld{0}, gHeapPeak{0};
void CountAllocation(const volatile void*, size_t size) {
  const int64_t held = gHeapHeld += int64_t(size);
  // Raises the peak to held unless it is already as high. When another thread changes the peak in
  // between, the exchange fails and loads the new value into peak, and the test is made again, so
  // a higher peak is never overwritten by a lower one.
  for (int64_t peak = gHeapPeak; held > peak && !gHeapPeak.compare_exchange_weak(peak, held);) {
  }
}
void CountRelease(const volatile void* p) {
  // The hook gets only the address, so the size is asked from the allocator, which must still know
  // the block at that moment.
  gHeapHeld -= int64_t(__sanitizer_get_allocated_size(p));
}

// Memory in kB taken at the peak since Reset beyond what was held then.
struct TPeakMemory {
  int64_t Base = 0;
  void Reset() {
    // A static local installs the hooks once for the process, and later calls of Reset reuse them.
    // A second installation would count each block twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountRelease) != 0;
    ASSERT_TRUE(installed);
    // The counter starts with the hooks, so blocks allocated earlier are missing from it and may
    // even lower it when released. Only the difference from Base has a meaning.
    Base = gHeapPeak = gHeapHeld.load();
  }
  int64_t PeakKb() const { return (gHeapPeak - Base) / 1024; }
};
#else
// Resident memory in kB (/proc/self/status).
int64_t StatusKb(const char* key) {
  const std::string status = ReadBytes("/proc/self/status");
  const size_t at = status.find(key);
  // Reads the number that follows the key, skipping blanks and stopping at the unit. A missing key
  // gives -1, which Reset then refuses.
  return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + std::strlen(key));
}

// Memory in kB taken at the peak since Reset beyond what was resident then.
struct TPeakMemory {
  int64_t Base = 0;
  void Reset() {
    // Writing 5 resets the peak to what is resident now.
    test::WriteBytes("/proc/self/clear_refs", "5");
    // VmHWM is the highest resident size so far, which right after the reset equals the present
    // one.
    Base = StatusKb("VmHWM:");
    ASSERT_GT(Base, 0);
  }
  int64_t PeakKb() const { return StatusKb("VmHWM:") - Base; }
};
#endif

// An interlaced 16-bit picture with alpha is gathered whole before its rows convert: the peak of
// the whole load stays near the size of what it delivers, not several times it.
TEST_F(PngCorpus, InterlacedSixteenBitPeakMemoryStaysNearTheOutput) {
#ifdef SLM_TEST_HAS_TSAN
  GTEST_SKIP() << "the thread sanitizer's allocator keeps freed memory";
#endif
  ASSERT_EQ(RunShell("convert -size 1500x1500 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel -depth 16 "
                     "-interlace PNG PNG64:" + dir / "big.png"),
            0);
  const std::string bytes = ReadBytes(dir / "big.png");
  // Offset 24 follows 8 bytes of signature, 8 of chunk head and 8 of width and height. The
  // interlace method is the last of the five single bytes from there, at 28. Both are checked
  // because the memory limit is meaningless for another kind of file.
  ASSERT_EQ(uint8_t(bytes[24]), 16);  // bit depth
  ASSERT_EQ(uint8_t(bytes[28]), 1);   // Adam7
  TrimPixelPool();
  TPeakMemory memory;
  memory.Reset();
  {
    // The objects may be gone when the peak is read after this block, since the peak keeps its
    // highest value.
    TPNGObject png;
    LoadPng(png, bytes);
    TRef<TFastDIB> dib = MakeRef<TFastDIB>();
    ASSERT_TRUE(PngToDib(&png, dib.Get(), false));
    ASSERT_EQ(dib->Width(), 1500);
  }
  const int64_t peak = memory.PeakKb();
  // The output is 9000000 bytes, or 8789 kB in whole numbers, which puts the limit at 21972 kB.
  const int64_t output = 1500 * 1500 * 4 / 1024;
  // The decoded planes and the 32-bit DIB each come near the output's size; two and a half of
  // it leave room for the compressed data and libpng's rows.
  EXPECT_LT(peak, output * 5 / 2) << "peak " << peak << " kB for an output of " << output << " kB";
}

// The two files hold the same samples and differ only in the order of their rows, so any
// difference comes from putting the interlaced passes together.
TEST_F(PngCorpus, InterlacedTwinDecodesToTheSamePixels) {
  ASSERT_EQ(RunShell(Expand("pnmtopng -alpha=A16 SRC16 > ") + dir / "p.png"), 0);
  ASSERT_EQ(RunShell(Expand("pnmtopng -interlace -alpha=A16 SRC16 > ") + dir / "i.png"), 0);
  TDecoded a = Decode(ReadBytes(dir / "p.png"));
  TDecoded b = Decode(ReadBytes(dir / "i.png"));
  EXPECT_EQ(a.Pixels, b.Pixels);
}

// Transparency as ImageMagick reads it: 0 where the pixel is transparent.
std::vector<int> AlphaRow(const TempDir& dir, const std::string& png, int y, int count) {
  std::string out = dir / "alpha.pgm";
  EXPECT_EQ(RunShell("convert " + png + " -alpha extract -depth 8 " + out), 0);
  TPnm pnm;
  std::vector<int> row;
  // An unreadable file gives an empty row, which then differs from the row the caller expects.
  if (!ReadPnm(out, pnm)) return row;
  for (int x = 0; x < count; ++x) row.push_back(pnm.Raw(x, y, 0));
  return row;
}

TEST_F(PngCorpus, SixteenBitColourKeyComparesTheWholeSample) {
  // The key, a pixel that shares only the low bytes of its samples with it, and black.
  const uint16_t px[3][3] = {{0x1234, 0x5678, 0x9ABC}, {0x9934, 0x1178, 0x22BC}, {0x0034, 0x0078, 0x00BC}};
  std::string ppm = "P6\n3 1\n65535\n";
  for (const auto& p : px)
    for (uint16_t v : p) ppm += {char(v >> 8), char(v & 255)};
  test::WriteBytes(dir / "k.ppm", ppm);
  ASSERT_EQ(RunShell("pnmtopng -transparent =rgb:1234/5678/9abc " + dir / "k.ppm > " + dir / "k.png"), 0);
  // Confirms with another decoder that the file really keys only the first pixel, before our own
  // result is judged.
  EXPECT_EQ(AlphaRow(dir, dir / "k.png", 0, 3), (std::vector<int>{0, 255, 255}));
  TDecoded d = Decode(ReadBytes(dir / "k.png"));
  EXPECT_EQ(d.Bits, 32);
  EXPECT_EQ(d.At(0, 0), 0x00000000u);
  // A 16-bit sample keeps its high byte, so 0x9934, 0x1178 and 0x22BC become 99, 11 and 22.
  EXPECT_EQ(d.At(1, 0), 0xFF991122u);
  EXPECT_EQ(d.At(2, 0), 0xFF000000u);
}

TEST_F(PngCorpus, GreyKeyIsTheWholeSample) {
  struct TCase {
    int MaxVal;
    uint16_t Key;
    uint16_t Others[2];  // the same high byte as the key; black
    uint32_t Expected[2];
  } cases[] = {
      // 8 bits: the 16-bit tRNS value of 200 has the high byte 0, which must not key black.
      {255, 200, {100, 0}, {0xFF646464u, 0xFF000000u}},
      {65535, 0x12C8, {0x1234, 0}, {0xFF121212u, 0xFF000000u}},
  };
  for (const TCase& c : cases) {
    // A ramp row of more levels than a palette takes keeps the picture grey.
    const int width = c.MaxVal == 255 ? 256 : 300;
    std::string pgm = "P5\n" + std::to_string(width) + " 2\n" + std::to_string(c.MaxVal) + "\n";
    // PGM stores samples above 255 in two bytes with the high one first, and all others in one
    // byte.
    auto put = [&](uint16_t v) {
      if (c.MaxVal > 255) pgm += char(v >> 8);
      pgm += char(v & 255);
    };
    // The 16-bit ramp runs from 1 to 299 * 200 + 1 = 59801, which stays within the maximum of
    // 65535. It steps over the key 0x12C8, or 4808, since its values all leave 1 when divided by
    // 200.
    for (int x = 0; x < width; ++x) put(uint16_t(c.MaxVal == 255 ? x : x * 200 + 1));
    // The second row holds the key, a value the key must not match, and black. The rest is filled
    // with black to the full width.
    put(c.Key);
    put(c.Others[0]);
    put(c.Others[1]);
    for (int x = 3; x < width; ++x) put(c.Others[1]);
    test::WriteBytes(dir / "g.pgm", pgm);
    char colour[32];
    snprintf(colour, sizeof(colour), "=rgb:%x/%x/%x", c.Key, c.Key, c.Key);
    // Four digits for each channel tell pnmtopng that these are 16-bit values.
    if (c.MaxVal > 255) snprintf(colour, sizeof(colour), "=rgb:%04x/%04x/%04x", c.Key, c.Key, c.Key);
    ASSERT_EQ(RunShell("pnmtopng -transparent " + std::string(colour) + " " + dir / "g.pgm > " + dir / "g.png"), 0);
    ASSERT_EQ(AlphaRow(dir, dir / "g.png", 1, 3), (std::vector<int>{0, 255, 255})) << c.MaxVal;
    TPNGObject png;
    LoadPng(png, ReadBytes(dir / "g.png"));
    // pnmtopng may choose a palette for a picture with few greys. That would test other code, so
    // the case insists on a true grey file.
    ASSERT_EQ(png.Header().ColorType, 0);
    EXPECT_EQ(png.TransparencyMode(), TPNGTransparencyMode::ptmBit);
    TDecoded d = Decode(ReadBytes(dir / "g.png"));
    EXPECT_EQ(d.At(0, 1), 0x00000000u) << c.MaxVal;
    // In the 16-bit case 0x1234 shares its high byte with the key 0x12C8. A key compared after the
    // reduction to 8 bits would wrongly clear this pixel.
    EXPECT_EQ(d.At(1, 1), c.Expected[0]) << c.MaxVal;
    EXPECT_EQ(d.At(2, 1), c.Expected[1]) << c.MaxVal;
  }
}

// --- behaviour on hand-made pictures ---------------------------------------------------------------------

TEST(PngPalette, SingleTransparentEntryIsClearedAndTheRestOpaque) {
  auto chunks = PalettePicture();
  std::string trns(8, char(255));
  trns[5] = 0;
  // Position 2 lies between PLTE and IDAT, where the PNG format wants tRNS to be.
  chunks.insert(chunks.begin() + 2, {"tRNS", trns});
  TPNGObject png;
  LoadPng(png, Join(chunks));
  // Alpha values of only 0 and 255 with a single transparent entry count as bit transparency,
  // although the file stores them as a palette's alpha.
  EXPECT_EQ(png.TransparencyMode(), TPNGTransparencyMode::ptmBit);
  EXPECT_EQ(PngPixelFormat(&png)->Name(), "A8R8G8B8");
  TDecoded d = Decode(Join(chunks));
  EXPECT_EQ(d.Bits, 32);
  // Entry 5 would have the colour 150, 105, 100, but the transparent pixel must read as 0 in every
  // channel.
  for (int x = 0; x < 8; ++x)
    EXPECT_EQ(d.At(x, 1), x == 5 ? 0u : 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(100 + x) << 8 | uint32_t(200 - x * 20));
}

TEST(PngPalette, GradedAlphaKeptAndOnlyTheLastTransparentEntryCleared) {
  auto chunks = PalettePicture();
  const std::string trns{char(0), char(64), char(0), char(255), char(128)};  // entries 5..7 stay 255
  chunks.insert(chunks.begin() + 2, {"tRNS", trns});
  TDecoded d = Decode(Join(chunks));
  EXPECT_EQ(d.At(0, 0), 0x000064C8u);  // transparent, but not the cleared entry: colour kept
  // Alpha 64 is 0x40, followed by entry 1 unchanged, so the colour is not multiplied by its alpha.
  EXPECT_EQ(d.At(1, 0), 0x401E65B4u);
  EXPECT_EQ(d.At(2, 0), 0u);  // the last entry of alpha 0
  EXPECT_EQ(d.At(3, 0) >> 24, 255u);
  EXPECT_EQ(d.At(4, 0) >> 24, 128u);
  EXPECT_EQ(d.At(7, 0) >> 24, 255u);
}

TEST(PngPalette, GammaIsAppliedOnce) {
  for (bool withTrns : {false, true}) {
    auto chunks = PalettePicture();
    // gAMA holds the gamma times 100000, so this is 1.0 and the display gamma of 2.2 changes the
    // colours visibly.
    const uint32_t g = 100000;
    chunks.insert(chunks.begin() + 1, {"gAMA", {char(g >> 24), char(g >> 16), char(g >> 8), char(g)}});
    // The gAMA chunk has moved the others up by one, so position 3 is again just before IDAT. The
    // single byte makes entry 0 transparent and leaves the rest opaque.
    if (withTrns) chunks.insert(chunks.begin() + 3, {"tRNS", std::string(1, char(0))});
    TPNGObject png;
    LoadPng(png, Join(chunks));
    const uint8_t* table = png.GammaTable();
    TDecoded d = Decode(Join(chunks));
    // With tRNS the pixel of index 0 is cleared, so its colour says nothing about gamma.
    for (int x = withTrns ? 1 : 0; x < 8; ++x) {
      // The expected colour takes each palette value through the table once. A second pass, for
      // example on the palette and again on the pixels, would give brighter values, and the path
      // with tRNS must not differ from the one without.
      uint32_t expected = 0xFF000000u | uint32_t(table[x * 30]) << 16 | uint32_t(table[100 + x]) << 8 | table[200 - x * 20];
      EXPECT_EQ(d.At(x, 0), expected) << "index " << x << (withTrns ? " with tRNS" : "");
    }
  }
}

TEST(PngGamma, TableFollowsTheChunk) {
  auto make = [](uint32_t g) {
    auto chunks = PalettePicture();
    chunks.insert(chunks.begin() + 1, {"gAMA", {char(g >> 24), char(g >> 16), char(g >> 8), char(g)}});
    return Join(chunks);
  };
  TPNGObject png;
  LoadPng(png, make(45455));
  // 45455 is 1 / 2.2 times 100000, which the display gamma of 2.2 cancels, so the table leaves
  // each value as it is.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(png.GammaTable()[i], i);
  LoadPng(png, make(100000));
  EXPECT_EQ(png.GammaTable()[0], 0);
  EXPECT_EQ(png.GammaTable()[255], 255);
  EXPECT_EQ(png.GammaTable()[128], 186);  // 255 * (128 / 255)^(1 / 2.2)
  LoadPng(png, Join(PalettePicture()));
  // The same object is loaded three times. A file without gAMA must bring back the plain table and
  // not keep the one of the file before.
  EXPECT_EQ(png.GammaTable()[128], 128);
}

TEST(PngGreyAlpha, GreyWithAlphaGivesAStraightColour) {
  std::string rows;
  rows += '\0';
  rows += {char(200), char(10), char(50), char(255)};
  std::vector<TChunkT> chunks{{"IHDR", Ihdr(2, 1, 8, 4)}, {"IDAT", ZlibCompressed(rows)}, {"IEND", ""}};
  TDecoded d = Decode(Join(chunks));
  EXPECT_EQ(d.Bits, 32);
  // Grey 200 is 0xC8 and alpha 10 is 0x0A. Multiplied by its alpha the grey would have fallen to
  // about 8.
  EXPECT_EQ(d.At(0, 0), 0x0AC8C8C8u);  // not premultiplied
  EXPECT_EQ(d.At(1, 0), 0xFF323232u);
}

// A caller that does not accept 24 bits gets a 32-bit DIB, whose alpha byte must be set to 255 or
// the opaque picture would show as transparent.
TEST(PngConversion, OpaqueWithout24BitsGetsFullAlpha) {
  TDecoded d = Decode(Join(PalettePicture()), false);
  EXPECT_EQ(d.Bits, 32);
  for (uint32_t p : d.Pixels) EXPECT_EQ(p >> 24, 255u);
}

TEST(PngConversion, DibHelpersClipAndAddressFromTheTop) {
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  dib->SetSize(4, 3, 32);
  // The right and bottom edges are exclusive. Clipped to the 4 x 3 picture, the rectangle covers
  // columns 0 and 1 of rows 1 and 2, so the pixel at 2, 2 stays untouched.
  SetDibAlpha(dib.Get(), TRect{-5, 1, 2, 10}, 77);
  ASSERT_NE(DibPixelAt(dib.Get(), 0, 0), nullptr);
  EXPECT_EQ(*DibPixelAt(dib.Get(), 1, 1) >> 24, 77u);
  EXPECT_EQ(*DibPixelAt(dib.Get(), 1, 2) >> 24, 77u);
  EXPECT_EQ(*DibPixelAt(dib.Get(), 2, 2) >> 24, 0u);
  EXPECT_EQ(*DibPixelAt(dib.Get(), 0, 0) >> 24, 0u);
  EXPECT_EQ(DibPixelAt(dib.Get(), 1, 1), reinterpret_cast<uint32_t*>(dib->ScanLine(1)) + 1);
  // Coordinates outside the picture give a null pointer, so callers have to check before they read
  // through it.
  EXPECT_EQ(DibPixelAt(dib.Get(), 4, 0), nullptr);
  EXPECT_EQ(DibPixelAt(dib.Get(), 0, -1), nullptr);
  SetDibAlpha(dib.Get(), TRect{2, 2, 2, 3}, 9);  // empty: nothing
  EXPECT_EQ(*DibPixelAt(dib.Get(), 2, 2) >> 24, 0u);
}

// --- errors -------------------------------------------------------------------------------------

template <class E>
void ExpectError(const std::string& bytes, const char* what) {
  TPNGObject png;
  try {
    LoadPng(png, bytes);
    ADD_FAILURE() << what << ": accepted";
  } catch (const E&) {
    // A failed load must leave no header behind, or later calls would treat the object as holding
    // a picture.
    EXPECT_FALSE(png.HasHeader()) << what;
  } catch (const std::exception& e) {
    // A wrong class lands here and its text is printed. The handler for E has to come first, since
    // this one would catch it as well.
    ADD_FAILURE() << what << ": " << e.what();
  }
}

TEST(PngErrors, DamagedFilesRaiseTheirErrorClass) {
  const std::string good = Join(PalettePicture());
  // The change is made before Join computes the CRCs, so the file has only the intended damage and
  // cannot fail earlier with a CRC error.
  auto edit = [](const std::function<void(std::vector<TChunkT>&)>& change) {
    auto chunks = PalettePicture();
    change(chunks);
    return Join(chunks);
  };
  ExpectError<EPNGInvalidFileHeader>("GIF89a" + good.substr(6), "signature");
  ExpectError<EPNGInvalidFileHeader>(good.substr(0, 5), "short signature");
  ExpectError<EPNGIHDRNotFirst>(edit([](auto& c) { std::swap(c[0], c[1]); }), "IHDR second");
  ExpectError<EPngInvalidIHDR>(edit([](auto& c) { c[0].Data.resize(12); }), "IHDR short");
  // A palette picture may have at most 8 bits for each index.
  ExpectError<EPngInvalidIHDR>(edit([](auto& c) { c[0].Data[8] = 16; }), "depth 16 with a palette");
  ExpectError<EPNGSizeExceeds>(edit([](auto& c) { c[0].Data = Ihdr(70000, 2, 8, 3); }), "70000 wide");
  ExpectError<EPNGUnknownCompression>(edit([](auto& c) { c[0].Data[10] = 1; }), "compression");
  ExpectError<EPNGUnknownInterlace>(edit([](auto& c) { c[0].Data[12] = 2; }), "interlace");
  ExpectError<EPNGUnknownCriticalChunk>(edit([](auto& c) { c.insert(c.begin() + 1, {"ABCD", "x"}); }), "critical");
  ExpectError<EPNGInvalidPalette>(edit([](auto& c) { c[1].Data.resize(4); }), "palette length");
  ExpectError<EPNGInvalidPalette>(edit([](auto& c) { c.insert(c.begin() + 2, {"tRNS", std::string(257, 'a')}); }),
                                  "tRNS length");
  ExpectError<EPNGNoImageData>(edit([](auto& c) { c.erase(c.begin() + 2); }), "no IDAT");
  // A row takes 9 bytes, one for the filter and 8 for the indices, so 9 bytes make one complete
  // row where the picture needs two.
  ExpectError<EPNGMissingMultipleIDAT>(edit([](auto& c) { c[2].Data = ZlibCompressed(std::string(9, '\0')); }),
                                       "data ends before the last row");
  // The low four bits of the first zlib byte name the method and must be 8, while here they are 2.
  ExpectError<EPNGZLIBError>(edit([](auto& c) { c[2].Data[0] = 0x12; }), "bad zlib header");

  std::string crc = good;
  // IEND takes the last 12 bytes of the file, so the byte 13 from the end closes the CRC of IDAT.
  crc[crc.size() - 13] ^= 1;  // the last byte of the IDAT CRC
  ExpectError<EPngInvalidCRC>(crc, "IDAT crc");
  std::string ancillary = edit([](auto& c) { c.insert(c.begin() + 1, {"teXt", "ab"}); });
  // The signature takes 8 bytes, the whole IHDR chunk 25, and the length and type of teXt another
  // 8, so this is its first data byte. The CRC is thus enforced even for a chunk that the picture
  // does not need.
  ancillary[8 + 25 + 8] ^= 1;
  ExpectError<EPngInvalidCRC>(ancillary, "ancillary crc");
  // Of the 20 bytes removed, 12 are IEND and 4 the CRC of IDAT, so the last 4 bytes of the
  // compressed data are missing too.
  ExpectError<EPngUnexpectedEnd>(good.substr(0, good.size() - 20), "cut inside the image data");
  ExpectError<EPngUnexpectedEnd>(good.substr(0, good.size() - 12), "no IEND");
}

TEST(PngErrors, UnknownAncillaryChunkIsSkipped) {
  auto chunks = PalettePicture();
  // A small first letter marks a chunk as ancillary, so a reader may skip it. ABCD in the test
  // above is critical and has to be refused.
  chunks.insert(chunks.begin() + 1, {"abCD", "anything"});
  chunks.insert(chunks.begin() + 1, {"cHRM", std::string(32, '\0')});
  TDecoded d = Decode(Join(chunks));
  EXPECT_EQ(d.Width, 8);
}

TEST(PngErrors, MessagesAreTheCodecTexts) {
  EXPECT_STREQ(EPngError().what(), "There is no such palette entry.");
  EXPECT_STREQ(EPNGNoImageData().what(), "This \"Portable Network Graphics\" image contains no data.");
  EXPECT_EQ(EPNGZLIBError("incorrect header check").Message(),
            "Could not decompress the image because it contains invalid compressed data.\r\n Description: incorrect "
            "header check");
  // An object that never loaded a file answers in three ways: a null pixel format, an exception
  // from Header and false from the conversion.
  TPNGObject empty;
  EXPECT_EQ(PngPixelFormat(&empty), nullptr);
  EXPECT_THROW(empty.Header(), EPNGHeaderNotPresent);
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  EXPECT_FALSE(PngToDib(&empty, dib.Get(), true));
}

TEST(PngErrors, PaletteIndexBeyondThePaletteStopsTheConversion) {
  auto chunks = PalettePicture();
  // Four entries of three bytes remain while the rows still use the indices 0 to 7. The load
  // accepts this, because the indices are compared with the palette only during the conversion.
  chunks[1].Data.resize(3 * 4);  // indices 4..7 have no entry
  chunks.insert(chunks.begin() + 2, {"tRNS", std::string(1, char(128))});
  TPNGObject png;
  LoadPng(png, Join(chunks));
  TRef<TFastDIB> dib = MakeRef<TFastDIB>();
  EXPECT_FALSE(PngToDib(&png, dib.Get(), true));
  EXPECT_EQ(dib->Width(), 8);  // sized before it stopped
}

}  // namespace
}  // namespace slm
