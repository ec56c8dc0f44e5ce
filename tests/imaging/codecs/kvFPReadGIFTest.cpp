/*
 * Builds small GIF files in memory byte by byte, runs them through the GIF reader and store, and
 * compares the resulting pixels, tags and stream positions with values worked out by hand. Frame
 * descriptions become blocks, blocks become a file string, and that string is wrapped in a memory
 * stream, which goes either to OpenGifStore through one helper or straight to the reader when the
 * order of reads matters. Other cases corrupt the LZW data on purpose and check what is logged and
 * what picture remains. The last group takes its files from ImageMagick instead and uses that
 * program's own raw RGBA output as the reference; it shares one set of files, made once per suite.
 */
#include "imaging/codecs/kvFPReadGIF.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"

namespace slm {
namespace {

using test::CaptureReports;
using test::MemoryOf;
using test::TempDir;

// --- a GIF writer for hand-made files -------------------------------------------------------------

class TBitWriter {
 public:
  // Packs codes starting at the lowest bit, as GIF does. Between calls fewer than 8 bits stay
  // pending, so even a 12-bit code fits the 64-bit buffer easily. The code must fit in size bits,
  // or its upper bits spill into the next one. Codes 4, 0, 1 of 3 bits each give 4 | 0<<3 | 1<<6 =
  // 0x44 as the first byte and leave one zero bit pending.
  void Put(int32_t code, int32_t size) {
    mBits |= uint64_t(uint32_t(code)) << mCount;
    mCount += size;
    while (mCount >= 8) {
      mBytes.push_back(static_cast<char>(mBits & 0xFF));
      mBits >>= 8;
      mCount -= 8;
    }
  }
  // Pads the last partial byte with zero bits. The bytes are copied out, not cleared, so a writer
  // serves for one image only.
  std::string Finish() {
    if (mCount > 0) mBytes.push_back(static_cast<char>(mBits & 0xFF));
    mBits = 0;
    mCount = 0;
    return mBytes;
  }

 private:
  std::string mBytes;
  uint64_t mBits = 0;
  int32_t mCount = 0;
};

// Raw codes with their sizes.
using TCodes = std::vector<std::pair<int32_t, int32_t>>;

// Literal-only LZW that mirrors the decoder's table growth, so the code size grows and the table
// fills (the deferred clear of a full table included) as in any encoder's output.
TCodes LiteralCodes(const std::vector<uint8_t>& indexes, int32_t minCodeSize, bool endCode = true) {
  // The end code is the value after the clear code, so the first free entry is clear + 2: for a
  // minimum size of 2 these are 4, 5 and 6.
  TCodes codes;
  const int32_t clear = 1 << minCodeSize;
  int32_t size = minCodeSize + 1, next = clear + 2;
  bool first = true;
  codes.push_back({clear, size});
  for (uint8_t i : indexes) {
    codes.push_back({i, size});
    // The first literal after a clear has no predecessor to pair with, so it makes no table entry;
    // each later one makes one until the table holds 4096.
    if (first) {
      first = false;
    } else if (next < 4096) {
      ++next;
      // The width grows as soon as the next free entry no longer fits. With minimum size 2, the
      // second literal makes entry 6 and the third makes entry 7, so next becomes 8 and the fourth
      // literal is the first written with 4 bits. At 12 bits the width stays put, and no further
      // clear code is sent.
      if (next >= (1 << size) && size < 12) ++size;
    }
  }
  if (endCode) codes.push_back({clear + 1, size});
  return codes;
}

// Splits data into chunks that each follow their length byte, with a zero length closing the
// chain. blockSize must be 1 to 255: the length has to fit one byte, and 0 would never advance.
// Empty data gives just the terminator.
std::string SubBlocks(const std::string& data, size_t blockSize = 255, bool terminator = true) {
  std::string out;
  for (size_t at = 0; at < data.size(); at += blockSize) {
    const size_t n = std::min(blockSize, data.size() - at);
    out += static_cast<char>(n);
    out += data.substr(at, n);
  }
  if (terminator) out += '\0';
  return out;
}

// Low byte first; 800 (0x0320) becomes 0x20 0x03.
std::string Le16(int32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }

// Writes exactly the colours given, red first, without padding. The header can only announce 2, 4,
// 8 up to 256 entries, so callers pass tables of such sizes; otherwise the reader would take the
// bytes that follow as colours.
std::string Table(const std::vector<uint32_t>& rgb) {
  std::string out;
  for (uint32_t c : rgb) {
    out += static_cast<char>((c >> 16) & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
    out += static_cast<char>(c & 0xFF);
  }
  return out;
}

// Finds the smallest n with 2^(n+1) >= entries, the form in which GIF stores a table size: 2
// entries give 0, 4 give 1, 200 and 256 both give 7.
int32_t TableBits(size_t entries) {
  int32_t n = 0;
  while ((2u << n) < entries) ++n;
  return n;
}

// One image of a hand-made file. The defaults write a control extension with no disposal, no delay
// and no transparent index. Indexes should hold Width * Height values unless Data is set, in which
// case they are ignored.
struct TFrame {
  int32_t Left = 0, Top = 0, Width = 1, Height = 1;
  std::vector<uint8_t> Indexes;  // in stored order
  std::vector<uint32_t> Local;   // a local table when not empty
  bool Interlaced = false;
  bool Control = true;
  int32_t Disposal = 0;
  int32_t Delay = 0;
  int32_t Transparent = -1;
  std::string Data;  // raw image data (code size byte and sub-blocks) instead of the indexes
};

// The disposal sits in bits 2 to 4 of the flag byte and bit 0 says whether the transparent index
// counts: disposal 2 with index 0 gives 0x09. A negative index clears that bit and writes 0 in the
// index byte. The delay is in hundredths of a second.
std::string ControlExtension(int32_t disposal, int32_t delay, int32_t transparent) {
  std::string s = "!\xF9\x04";
  s += static_cast<char>((disposal << 2) | (transparent >= 0 ? 1 : 0));
  s += Le16(delay);
  s += static_cast<char>(transparent >= 0 ? transparent : 0);
  s += '\0';
  return s;
}

// The 16 bytes are the introducer, the label, the length 11, the 11-character identifier, then the
// sub-block length 3 and its id 1; the count and the terminator follow.
std::string LoopExtension(int32_t count) { return std::string("!\xFF\x0BNETSCAPE2.0\x03\x01", 16) + Le16(count) + '\0'; }

// The control extension has to come before the image it applies to. The local table, if there is
// one, lies between the image descriptor and the code size byte.
std::string ImageBlock(const TFrame& f, int32_t globalEntries) {
  std::string s;
  if (f.Control) s += ControlExtension(f.Disposal, f.Delay, f.Transparent);
  s += ',';
  s += Le16(f.Left) + Le16(f.Top) + Le16(f.Width) + Le16(f.Height);
  uint8_t flags = f.Interlaced ? 0x40 : 0;
  if (!f.Local.empty()) flags |= 0x80 | TableBits(f.Local.size());
  s += static_cast<char>(flags);
  if (!f.Local.empty()) s += Table(f.Local);
  // Data carries its own code size byte, so it ends the block as it stands, which lets a test
  // write codes no encoder would produce.
  if (!f.Data.empty()) return s + f.Data;
  const size_t entries = f.Local.empty() ? size_t(globalEntries) : f.Local.size();
  // GIF allows no code size below 2. A two-entry table would need only 1, so it is raised to 2,
  // which also makes the out-of-table indexes 2 and 3 writable.
  const int32_t minCodeSize = std::max(2, TableBits(entries) + 1);
  TBitWriter w;
  for (auto [code, size] : LiteralCodes(f.Indexes, minCodeSize)) w.Put(code, size);
  s += static_cast<char>(minCodeSize);
  s += SubBlocks(w.Finish());
  return s;
}

// The signature and screen descriptor take 13 bytes, then come the global table, the optional
// looping extension, the images and the trailer. An empty global table leaves its flag bit off; a
// negative loop leaves the extension out, which differs from a count of 0.
std::string Gif(int32_t width, int32_t height, const std::vector<uint32_t>& global, const std::vector<TFrame>& frames,
                int32_t loop = -1, int32_t background = 0) {
  std::string s = "GIF89a" + Le16(width) + Le16(height);
  s += static_cast<char>(global.empty() ? 0 : 0x80 | TableBits(global.size()));
  s += static_cast<char>(background);
  s += '\0';
  s += Table(global);
  if (loop >= 0) s += LoopExtension(loop);
  for (const TFrame& f : frames) s += ImageBlock(f, static_cast<int32_t>(global.size()));
  return s + ';';
}

// Image data of raw codes.
std::string RawData(int32_t minCodeSize, const TCodes& codes, size_t blockSize = 255) {
  TBitWriter w;
  for (auto [code, size] : codes) w.Put(code, size);
  return std::string(1, static_cast<char>(minCodeSize)) + SubBlocks(w.Finish(), blockSize);
}

// A one-colour image, used as it is or as a base whose Indexes are then edited. It allocates width
// * height indexes, so it is unsuited to huge declared sizes.
TFrame Solid(int32_t left, int32_t top, int32_t width, int32_t height, uint8_t index) {
  TFrame f;
  f.Left = left;
  f.Top = top;
  f.Width = width;
  f.Height = height;
  f.Indexes.assign(size_t(width) * size_t(height), index);
  return f;
}

// Index 0 is red, 1 green, 2 blue and 3 white; expected colours in the tests below follow from
// this order.
const std::vector<uint32_t> kFour = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// Reads one pixel as 0xAARRGGBB. In an atlas of one row, x counts across the whole strip: column x
// of tile i is at i * tile width + x.
uint32_t Pixel(TBitmap* bitmap, int32_t x, int32_t y) {
  uint32_t v = 0;
  bitmap->GetPixels32(&v, 1, 0, x, y, 1);
  return v;
}

// Store is the owning reference; Bitmap and Tag are plain pointers obtained from it that the tests
// never free, so the struct is kept alive while they are in use.
struct TLoadedGif {
  TRef<TBitmapStore> Store;
  TBitmap* Bitmap = nullptr;
  TTilesTag* Tag = nullptr;
};

// Opens the bytes as a store and picks up mip level 0 and the tiles tag. All members stay null if
// no store comes back, so tests assert on Bitmap or Tag before using them. The level is fetched
// here because the stream ends with this function.
TLoadedGif LoadGif(const std::string& bytes, bool atlas) {
  TLoadedGif r;
  auto stream = MemoryOf(bytes);
  r.Store = TRef<TBitmapStore>::Adopt(OpenGifStore(stream.Get(), u"t.gif", false, atlas, nullptr, nullptr));
  if (!r.Store) return r;
  r.Bitmap = r.Store->GetMipLevel(0, nullptr, nullptr);
  TList* tags = r.Store->GetTags();
  // Tags of other types fail the cast and are passed over; Tag stays null if none matches, which
  // is how tests recognise a result that is no atlas.
  for (int32_t i = 0; i < tags->Count(); ++i)
    if (auto* t = dynamic_cast<TTilesTag*>(tags->GetItem(i))) r.Tag = t;
  return r;
}

// Looks at alpha alone, so leftover colour under zero alpha still passes. A bitmap without pixels
// would pass too, which is why the size is checked separately.
bool AllTransparent(TBitmap* bitmap) {
  for (int32_t y = 0; y < bitmap->Height(); ++y)
    for (int32_t x = 0; x < bitmap->Width(); ++x)
      if (AlphaOf(Pixel(bitmap, x, y)) != 0) return false;
  return true;
}

// --- palette and header ---------------------------------------------------------------------------

TEST(GifPalette, AddGrowsTo16ThenDoublesAndSetCountNeverGoesNegative) {
  auto p = MakeRef<TFPPalette>();
  EXPECT_EQ(p->Add(1), 0);
  EXPECT_EQ(p->Capacity(), 16);
  // Sixteen more entries bring the count to 17, one past the first capacity, which forces the step
  // from 16 to 32. Entry n holds n + 1, so entry 16 must read 17 after the move.
  for (int i = 1; i < 17; ++i) p->Add(i + 1);
  EXPECT_EQ(p->Count(), 17);
  EXPECT_EQ(p->Capacity(), 32);
  EXPECT_EQ(p->Color(16), 17u);
  // An index past the count reads as 0 instead of failing.
  EXPECT_EQ(p->Color(40), 0u);
  p->SetCount(-3);
  EXPECT_EQ(p->Count(), 0);
  p->SetCount(50);
  // SetCount takes exactly the requested capacity: 50, not the 64 that doubling from 32 would
  // give.
  EXPECT_EQ(p->Capacity(), 50);
  p->Clear();
  EXPECT_EQ(p->Capacity(), 0);
}

TEST(GifReader, IsGifStreamAcceptsBothVersionsAndRestoresThePosition) {
  // The 7 zero bytes stand where the screen descriptor goes, so 13 bytes is the least that is
  // accepted.
  struct Case {
    std::string Bytes;
    bool Expected;
  } cases[] = {
      {"GIF87a" + std::string(7, '\0'), true},
      {"GIF89a" + std::string(7, '\0'), true},
      {"GIF88a" + std::string(7, '\0'), false},
      {"GIF89a" + std::string(6, '\0'), false},  // 12 bytes
      {"", false},
  };
  for (const Case& c : cases) {
    // Two bytes ahead of the signature show that the probe starts at the current position and
    // returns there, whether it accepts the data or not.
    auto s = MemoryOf("xx" + c.Bytes);
    s->SetPosition(2);
    auto reader = MakeRef<TFPReaderGif>();
    EXPECT_EQ(reader->IsGifStream(s.Get()), c.Expected) << c.Bytes;
    EXPECT_EQ(s->GetPosition(), 2);
  }
}

// --- still pictures -------------------------------------------------------------------------------

TEST(GifReader, StillImageMapsIndexesThroughTheGlobalTable) {
  TFrame f = Solid(0, 0, 3, 2, 0);
  f.Indexes = {0, 1, 2, 3, 2, 1};
  auto loaded = LoadGif(Gif(3, 2, kFour, {f}), false);
  ASSERT_TRUE(loaded.Bitmap);
  EXPECT_EQ(loaded.Bitmap->Width(), 3);
  EXPECT_EQ(loaded.Bitmap->PixelFormat(), FormatA8R8G8B8);
  const uint32_t expected[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF0000FF, 0xFF00FF00};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Pixel(loaded.Bitmap, i % 3, i / 3), expected[i]) << i;
  EXPECT_FALSE(loaded.Tag);
}

TEST(GifReader, LocalTableReplacesTheGlobalOneAndIndexesBeyondATableAreTransparentBlack) {
  TFrame f = Solid(0, 0, 4, 1, 0);
  f.Local = {0x102030, 0x405060};
  // Falling back to the global table would turn index 2 blue and index 3 white, so the zero pixels
  // also show that the two tables are not mixed.
  f.Indexes = {0, 1, 2, 3};  // 2 and 3 lie beyond the two-entry table
  auto loaded = LoadGif(Gif(4, 1, kFour, {f}), false);
  ASSERT_TRUE(loaded.Bitmap);
  EXPECT_EQ(Pixel(loaded.Bitmap, 0, 0), 0xFF102030u);
  EXPECT_EQ(Pixel(loaded.Bitmap, 1, 0), 0xFF405060u);
  EXPECT_EQ(Pixel(loaded.Bitmap, 2, 0), 0u);
  EXPECT_EQ(Pixel(loaded.Bitmap, 3, 0), 0u);
}

TEST(GifReader, TransparencyComesOnlyFromAGraphicControlExtension) {
  TFrame f = Solid(0, 0, 4, 1, 0);
  f.Indexes = {0, 1, 2, 3};
  // With a control extension naming index 2: that colour loses its alpha only.
  f.Transparent = 2;
  auto keyed = LoadGif(Gif(4, 1, kFour, {f}, -1, 3), false);
  ASSERT_TRUE(keyed.Bitmap);
  // The colour stays blue under zero alpha, unlike an index beyond the table, which gives 0 in all
  // four channels.
  EXPECT_EQ(Pixel(keyed.Bitmap, 2, 0), 0x000000FFu);
  EXPECT_EQ(Pixel(keyed.Bitmap, 3, 0), 0xFFFFFFFFu);
  // Without one, a background index other than 0 does not make its colour transparent.
  f.Control = false;
  f.Transparent = -1;
  auto plain = LoadGif(Gif(4, 1, kFour, {f}, -1, 3), false);
  ASSERT_TRUE(plain.Bitmap);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(AlphaOf(Pixel(plain.Bitmap, x, 0)), 255) << x;
}

TEST(GifReader, InterlacedRowsAreStoredInTheFourPassOrder) {
  const int32_t h = 11;
  // The passes for 11 rows: every 8th from 0 (0, 8), every 8th from 4 (4), every 4th from 2 (2, 6,
  // 10), then the odd rows.
  const std::vector<int32_t> order = {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9};
  TFrame f = Solid(0, 0, 2, h, 0);
  f.Interlaced = true;
  std::vector<uint32_t> grey;
  for (int i = 0; i < 16; ++i) grey.push_back(0x010101u * uint32_t(i * 16));
  f.Indexes.clear();
  // Each stored row is filled with the number of the row it belongs to, so after decoding row y
  // must show grey[y]; a row put in the wrong place shows another shade.
  for (int32_t row : order) f.Indexes.insert(f.Indexes.end(), 2, static_cast<uint8_t>(row));
  auto loaded = LoadGif(Gif(2, h, grey, {f}), false);
  ASSERT_TRUE(loaded.Bitmap);
  for (int32_t y = 0; y < h; ++y) EXPECT_EQ(Pixel(loaded.Bitmap, 1, y), 0xFF000000u | grey[size_t(y)]) << y;
}

TEST(GifReader, CodesGrowToTwelveBitsAndRunAcrossSubBlocks) {
  // 5000 literals of an 8-bit table fill the code table (the deferred clear of a full table);
  // 7-byte sub-blocks split many codes.
  TFrame f = Solid(0, 0, 100, 50, 0);
  // 7 and 256 share no factor, so the indexes run through all 256 values before repeating. Entries
  // start at 258, so the table is full after 1 + 3838 = 3839 literals and the other 1161 are read
  // at 12 bits with no clear code.
  for (size_t i = 0; i < f.Indexes.size(); ++i) f.Indexes[i] = static_cast<uint8_t>(i * 7 % 256);
  std::vector<uint32_t> table;
  for (uint32_t i = 0; i < 256; ++i) table.push_back(i * 0x010203u & 0xFFFFFF);
  TBitWriter w;
  for (auto [code, size] : LiteralCodes(f.Indexes, 8)) w.Put(code, size);
  f.Data = std::string("\x08") + SubBlocks(w.Finish(), 7);
  auto loaded = LoadGif(Gif(100, 50, table, {f}), false);
  ASSERT_TRUE(loaded.Bitmap);
  // The step of 37 shares no factor with the width of 100, so the samples move through different
  // columns while keeping the number of checks small.
  for (size_t i = 0; i < f.Indexes.size(); i += 37)
    EXPECT_EQ(Pixel(loaded.Bitmap, int32_t(i % 100), int32_t(i / 100)), 0xFF000000u | table[f.Indexes[i]]) << i;
}

TEST(GifReader, RepeatedStringsDecodeThroughTheTable) {
  // a, b, ab (entry 6), aba (entry 8, the one being made), ba (entry 7), b.
  const TCodes codes = {{4, 3}, {0, 3}, {1, 3}, {6, 3}, {8, 4}, {7, 4}, {1, 4}, {5, 4}};
  TFrame f = Solid(0, 0, 10, 1, 0);
  f.Data = RawData(2, codes);
  auto loaded = LoadGif(Gif(10, 1, kFour, {f}), false);
  ASSERT_TRUE(loaded.Bitmap);
  const uint8_t expected[] = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
  for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(loaded.Bitmap, x, 0), 0xFF000000u | kFour[expected[x]]) << x;
}

// --- damaged data ---------------------------------------------------------------------------------

struct TDamage {
  const char* Name;
  std::string Data;
  const char* Warning;  // logged, or nullptr
};

TEST(GifReader, DamagedImageDataLeavesATransparentPictureOfTheImageSize) {
  // The image is 4 x 3, so 12 indexes are due and each entry breaks off before that. The long
  // sub-block claims 16 bytes where only one data byte and the file's trailer follow; code size 12
  // would need 13-bit codes from the start.
  const TDamage cases[] = {
      // A code naming the entry about to be made right after a clear: its own prefix.
      {"self reference", RawData(2, {{4, 3}, {6, 3}, {0, 3}, {5, 3}}), "GIF Warning: DecodeCircular! "},
      // A code beyond the next free entry.
      {"beyond the table", RawData(2, {{4, 3}, {1, 3}, {7, 3}, {5, 3}}), "GIF Warning: DecodeCircular! "},
      {"end code too early", RawData(2, {{4, 3}, {1, 3}, {5, 3}}), nullptr},
      {"sub-block longer than the file", std::string("\x02\x10\x84", 3), "GIFWarning: OutOfData! "},
      {"terminator before the pixels", RawData(2, LiteralCodes({1, 1, 1, 1, 1}, 2, false)),
       "GIFWarning: DecodeTooFewBits! "},
      {"code size above 12 bits", std::string("\x0C\x01\x00\x00", 4), nullptr},
  };
  for (const TDamage& c : cases) {
    TFrame f = Solid(0, 0, 4, 3, 0);
    f.Data = c.Data;
    // Has to exist before the load so that the warnings land in it; it also shows that no message
    // box came up.
    CaptureReports capture;
    auto loaded = LoadGif(Gif(4, 3, kFour, {f}), false);
    ASSERT_TRUE(loaded.Bitmap) << c.Name;
    EXPECT_EQ(loaded.Bitmap->Width(), 4) << c.Name;
    EXPECT_EQ(loaded.Bitmap->Height(), 3) << c.Name;
    EXPECT_TRUE(AllTransparent(loaded.Bitmap)) << c.Name;
    const auto lines = capture.DebugLines();
    if (c.Warning) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.Warning), lines.end()) << c.Name;
    }
    EXPECT_TRUE(capture.Boxes().empty()) << c.Name;
  }
}

TEST(GifReader, ReadingGoesOnBehindADamagedFrame) {
  TFrame bad = Solid(0, 0, 2, 2, 0);
  // Code 7 comes right after the clear, when no string has been read yet, so decoding stops at the
  // first data code. The reader must still find the end of the sub-blocks to reach the next image.
  bad.Data = RawData(2, {{4, 3}, {7, 3}, {5, 3}});
  TFrame good = Solid(0, 0, 2, 2, 1);
  CaptureReports capture;
  auto stream = MemoryOf(Gif(2, 2, kFour, {bad, good}));
  auto reader = MakeRef<TFPReaderGif>();
  TDirectBitmap* first = nullptr;
  reader->ReadFirstImage(stream.Get(), first);
  ASSERT_TRUE(first);
  EXPECT_TRUE(AllTransparent(first));
  // The reader hands over ownership of each bitmap it returns, so the caller frees it before
  // asking for the next.
  first->Free();
  TDirectBitmap* second = nullptr;
  reader->ReadNextImage(stream.Get(), second);
  ASSERT_TRUE(second);
  EXPECT_EQ(Pixel(second, 1, 1), 0xFF00FF00u);
  second->Free();
}

TEST(GifReader, DeclaredSizesBeyondTheDataAllocateNothing) {
  // Filled in by hand because Solid would itself allocate 65535 * 65535, over four billion
  // indexes. Only one pixel's worth of codes backs the declared size.
  TFrame f;
  f.Width = f.Height = 65535;
  f.Data = RawData(2, {{4, 3}, {1, 3}, {5, 3}});
  EXPECT_FALSE(LoadGif(Gif(65535, 65535, kFour, {f}), false).Store);
  // The same header with an atlas request, behind a small first frame.
  TFrame small = Solid(0, 0, 1, 1, 1);
  auto loaded = LoadGif(Gif(65535, 65535, kFour, {small, f}, 0), true);
  ASSERT_TRUE(loaded.Bitmap);  // a screen too large for an atlas gives the first image
  EXPECT_EQ(loaded.Bitmap->Width(), 1);
  EXPECT_FALSE(loaded.Tag);
}

// Loads each prefix of a three-frame file, from empty to complete, and as many copies with one
// flipped bit. The results are not examined: a crash, an escaping exception or a message box is
// what would make this fail.
TEST(GifReader, TruncationsAndBitFlipsNeverFail) {
  TFrame a = Solid(0, 0, 6, 5, 1), b = Solid(1, 1, 3, 3, 2);
  b.Interlaced = true;
  b.Local = {0x111111, 0x222222, 0x333333, 0x444444};
  b.Transparent = 0;
  b.Disposal = 2;
  const std::string gif = Gif(6, 5, kFour, {a, b, Solid(2, 2, 2, 2, 3)}, 2);
  CaptureReports capture;
  uint32_t seed = 7;
  for (size_t n = 0; n <= gif.size(); ++n) {
    LoadGif(gif.substr(0, n), true);
    LoadGif(gif.substr(0, n), false);
    std::string flipped = gif;
    // A fixed seed makes each run flip the same bits. Bits 8 and up choose the byte, bits 4 to 6
    // the bit within it.
    seed = seed * 1103515245u + 12345u;
    flipped[(seed >> 8) % flipped.size()] ^= static_cast<char>(1 << ((seed >> 4) & 7));
    LoadGif(flipped, true);
  }
  EXPECT_TRUE(capture.Boxes().empty());
}

// --- frames and the atlas -------------------------------------------------------------------------

TEST(GifAtlas, DelaysDurationAndLoopCount) {
  TFrame a = Solid(0, 0, 2, 2, 0), b = Solid(0, 0, 2, 2, 1), c = Solid(0, 0, 2, 2, 2);
  a.Delay = 10;
  b.Delay = 0;
  c.Delay = 20;
  auto loaded = LoadGif(Gif(2, 2, kFour, {a, b, c}, 65535), true);
  ASSERT_TRUE(loaded.Tag);
  EXPECT_EQ(loaded.Tag->FrameCount, 3);
  EXPECT_EQ(loaded.Tag->Columns, 3);
  EXPECT_EQ(loaded.Tag->Rows, 1);
  EXPECT_EQ(loaded.Tag->TileWidth, 2);
  EXPECT_EQ(loaded.Tag->TileHeight, 2);
  // Hundredths of a second become milliseconds, and a delay of 0 counts as 50. The sum is 100 + 50
  // + 200 = 350, and the average 350 / 3 is cut to 116.
  EXPECT_EQ(loaded.Tag->Delays.ToStdString(), "100,50,200");
  EXPECT_EQ(loaded.Tag->Duration, 350);
  EXPECT_EQ(loaded.Tag->AverageDelay, 116);
  // The stored count 65535 is reported as 0, while a file without the extension gives 1 further
  // down.
  EXPECT_EQ(loaded.Tag->LoopCount, 0);
  EXPECT_EQ(loaded.Bitmap->Width(), 6);
  EXPECT_EQ(Pixel(loaded.Bitmap, 5, 1), 0xFF0000FFu);

  auto stream = MemoryOf(Gif(2, 2, kFour, {a, b}));
  auto image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), u"x.gif|framesatlas", false));
  ASSERT_TRUE(image);
  TTilesTag* tag = FindTilesTag(image.Get());
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->LoopCount, 1);  // no looping extension
  EXPECT_EQ(tag->FrameCount, 2);
}

TEST(GifAtlas, StillPictureGivesItsImageWithoutATag) {
  auto stream = MemoryOf(Gif(4, 4, kFour, {Solid(1, 1, 2, 3, 1)}));
  auto image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), u"x.gif|framesatlas", false));
  ASSERT_TRUE(image);
  EXPECT_FALSE(FindTilesTag(image.Get()));
  EXPECT_EQ(image->Width(), 2);  // the image's own size, its offset not applied
  EXPECT_EQ(image->Height(), 3);
}

TEST(GifAtlas, ExtensionsChooseTheLoader) {
  TFrame a = Solid(0, 0, 3, 2, 0), b = Solid(0, 0, 3, 2, 1);
  const std::string gif = Gif(3, 2, kFour, {a, b}, 0);
  // Width 3 means a single frame and width 6 an atlas of both. Only the framesatlas suffix asks
  // for the atlas; an upper-case extension and an empty name still load the first frame.
  for (auto [name, width] : std::vector<std::pair<std::u16string, int32_t>>{
           {u"a.gif", 3}, {u"a.GIF", 3}, {u"a.gif_first_frame", 3}, {u"a.gif|framesatlas", 6}, {u"", 3}}) {
    auto image = TRef<TImage>::Adopt(LoadImageFromBytes(gif, name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), width);
  }
  EXPECT_FALSE(TRef<TImage>::Adopt(LoadImageFromBytes("GIF90a" + gif.substr(6), u"a.gif")));
}

TEST(GifAtlas, AtlasStaysWithinItsPixelLimit) {
  std::vector<TFrame> frames(100, Solid(0, 0, 1, 1, 1));
  auto loaded = LoadGif(Gif(800, 600, kFour, frames, 0), true);
  ASSERT_TRUE(loaded.Tag);
  // At 800 x 600, 54 tiles take 25,920,000 pixels and 55 would take 26,400,000, so the cut falls
  // between them. Surplus frames are dropped; the tiles keep their full size in one row.
  EXPECT_EQ(loaded.Tag->FrameCount, 54);
  EXPECT_EQ(loaded.Bitmap->Width(), 54 * 800);
}

TEST(GifAtlas, DisposalMethodsComposeLikeTheCanvas) {
  // White screen frame, then a blue square with each disposal, then a red pixel; the third tile
  // shows what the disposal of the second frame left.
  const std::vector<uint32_t> table = {0xFFFFFF, 0x0000FF, 0xFF0000, 0x00FF00};
  struct Case {
    int32_t Disposal;
    uint32_t Expected;  // tile 2 at (2, 2), inside the square
  } cases[] = {
      {0, 0xFF0000FF}, {1, 0xFF0000FF}, {2, 0x00000000}, {3, 0xFFFFFFFF}, {5, 0xFF0000FF},
  };
  for (const Case& c : cases) {
    TFrame base = Solid(0, 0, 6, 6, 0);
    base.Disposal = 1;
    TFrame square = Solid(1, 1, 3, 3, 1);
    square.Disposal = c.Disposal;
    TFrame dot = Solid(5, 5, 1, 1, 2);
    auto loaded = LoadGif(Gif(6, 6, table, {base, square, dot}), true);
    ASSERT_TRUE(loaded.Tag) << c.Disposal;
    // Disposal takes effect after a frame has been shown, so tile 1 has the square in all cases
    // and only tile 2 differs.
    EXPECT_EQ(Pixel(loaded.Bitmap, 6 + 2, 2), 0xFF0000FFu) << c.Disposal;    // tile 1: the square
    EXPECT_EQ(Pixel(loaded.Bitmap, 12 + 2, 2), c.Expected) << c.Disposal;    // tile 2
    EXPECT_EQ(Pixel(loaded.Bitmap, 12 + 0, 0), 0xFFFFFFFFu) << c.Disposal;   // outside the square
    EXPECT_EQ(Pixel(loaded.Bitmap, 12 + 5, 5), 0xFFFF0000u) << c.Disposal;   // the dot
  }
}

TEST(GifAtlas, RestoreToPreviousReturnsTheCanvasBeforeTheFrame) {
  // Frame 1 clears its rectangle (disposal 2), frame 2 is drawn and restored (disposal 3): frame 3
  // sees frame 1's cleared rectangle, not an older tile.
  const std::vector<uint32_t> table = {0xFFFFFF, 0x0000FF, 0xFF0000, 0x00FF00};
  TFrame base = Solid(0, 0, 4, 4, 0);
  TFrame cleared = Solid(0, 0, 2, 2, 1);
  cleared.Disposal = 2;
  TFrame restored = Solid(2, 2, 2, 2, 2);
  restored.Disposal = 3;
  TFrame last = Solid(3, 0, 1, 1, 3);
  auto loaded = LoadGif(Gif(4, 4, table, {base, cleared, restored, last}), true);
  ASSERT_TRUE(loaded.Tag);
  TBitmap* b = loaded.Bitmap;
  // Restoring from a finished tile would bring back blue from tile 1 here, since tile 1 was stored
  // before its rectangle was cleared.
  EXPECT_EQ(Pixel(b, 12 + 0, 0), 0u);            // cleared by frame 1
  EXPECT_EQ(Pixel(b, 12 + 3, 3), 0xFFFFFFFFu);   // frame 2 restored away
  EXPECT_EQ(Pixel(b, 12 + 3, 0), 0xFF00FF00u);   // frame 3 itself
  EXPECT_EQ(Pixel(b, 8 + 3, 3), 0xFFFF0000u);    // tile 2 shows frame 2
}

TEST(GifAtlas, TransparentPixelsShowTheFrameBeforeAndFramesAreClippedToTheScreen) {
  const std::vector<uint32_t> table = {0xFFFFFF, 0x0000FF, 0xFF0000, 0x00FF00};
  TFrame base = Solid(0, 0, 4, 4, 1);
  // No looping extension: the second frame's control extension must still reach it.
  TFrame holed = Solid(2, 2, 5, 5, 2);
  holed.Indexes[0] = 3;
  holed.Transparent = 3;
  auto loaded = LoadGif(Gif(4, 4, table, {base, holed}), true);
  ASSERT_TRUE(loaded.Tag);
  EXPECT_EQ(loaded.Bitmap->Width(), 8);
  EXPECT_EQ(Pixel(loaded.Bitmap, 4 + 2, 2), 0xFF0000FFu);  // the hole shows frame 0
  EXPECT_EQ(Pixel(loaded.Bitmap, 4 + 3, 3), 0xFFFF0000u);
  // On a canvas 4 pixels wide, an unclipped row 2 would run on into (0, 3); blue there shows that
  // it was cut off.
  EXPECT_EQ(Pixel(loaded.Bitmap, 4 + 0, 3), 0xFF0000FFu);
}

TEST(GifFrames, ReadNextAndSkipWalkTheFramesInOrder) {
  std::vector<TFrame> frames;
  for (uint8_t i = 0; i < 4; ++i) {
    TFrame f = Solid(0, 0, 3, 3, i);
    f.Delay = i + 1;
    frames.push_back(f);
  }
  // The third frame gets its own table, so 0x654321 proves that the skip passed exactly one image
  // and that the local table is in force; the fourth must be back on the global one.
  frames[2].Local = {0x123456, 0x654321, 0, 0};
  frames[2].Indexes.assign(9, 1);
  auto stream = MemoryOf(Gif(3, 3, kFour, frames, 5));
  auto reader = MakeRef<TFPReaderGif>();
  TDirectBitmap* bitmap = nullptr;
  reader->ReadFirstImage(stream.Get(), bitmap);
  ASSERT_TRUE(bitmap);
  EXPECT_TRUE(reader->Animated());
  EXPECT_EQ(reader->LoopCount(), 5);
  EXPECT_TRUE(reader->HasLoopExtension());
  // The reader reports the delay as stored, in hundredths; the conversion to milliseconds shows up
  // only in the tag.
  EXPECT_EQ(reader->Delay(), 1);
  bitmap->Free();
  EXPECT_TRUE(reader->SkipImage(stream.Get()));
  reader->ReadNextImage(stream.Get(), bitmap);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(reader->Delay(), 3);
  EXPECT_EQ(Pixel(bitmap, 0, 0), 0xFF654321u);
  bitmap->Free();
  const int64_t fourth = stream->GetPosition();
  reader->ReadNextImage(stream.Get(), bitmap);
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(Pixel(bitmap, 2, 2), 0xFFFFFFFFu);
  bitmap->Free();
  // bitmap still holds the pointer freed just above, so the check after this call shows that the
  // reader sets it to null at the end of the file.
  reader->ReadNextImage(stream.Get(), bitmap);
  EXPECT_FALSE(bitmap);
  EXPECT_FALSE(reader->SkipImage(stream.Get()));
  // The frame source seeks back to a recorded image and reads it again.
  stream->SetPosition(fourth);
  EXPECT_TRUE(reader->SkipImage(stream.Get()));
  EXPECT_FALSE(reader->SkipImage(stream.Get()));
}

TEST(GifFrames, SecondImageMarksAnimationWithoutLoopExtensionAndKeepsTheFirstDelay) {
  TFrame a = Solid(0, 0, 1, 1, 0), b = Solid(0, 0, 1, 1, 1);
  a.Delay = 7;
  b.Delay = 9;
  auto stream = MemoryOf(Gif(1, 1, kFour, {a, b}));
  auto reader = MakeRef<TFPReaderGif>();
  TDirectBitmap* bitmap = nullptr;
  reader->ReadFirstImage(stream.Get(), bitmap);
  ASSERT_TRUE(bitmap);
  bitmap->Free();
  EXPECT_TRUE(reader->Animated());
  EXPECT_FALSE(reader->HasLoopExtension());
  EXPECT_EQ(reader->LoopCount(), 1);
  // The reader already knows of a second image at this point, yet the delay must still be the
  // first frame's 7 and not the 9 that belongs to the next read.
  EXPECT_EQ(reader->Delay(), 7);
  reader->ReadNextImage(stream.Get(), bitmap);
  ASSERT_TRUE(bitmap);
  bitmap->Free();
  EXPECT_EQ(reader->Delay(), 9);
  EXPECT_TRUE(reader->HasControl());
}

TEST(GifFrames, ExtensionsAreSteppedOverWhateverTheyHold) {
  TFrame f = Solid(0, 0, 2, 1, 2);
  std::string gif = Gif(2, 1, kFour, {f});
  // The commas and semicolons inside are the bytes that otherwise begin an image or end the file,
  // so a reader that scanned for them instead of following the block lengths would go wrong. The
  // explicit lengths keep the zero terminators, at which a plain literal would be cut.
  const std::string extensions = std::string("!\xFE\x03,;!\0", 7) +              // comment holding "," and ";"
                                 std::string("!\x01\x0C", 3) + std::string(12, ',') + std::string("\x02;,\0", 4) +  // plain text
                                 std::string("!\x42\x02,,\0", 6) +               // unknown label
                                 std::string("!\xFF\x0BXMP DataXMP\x02,,\0", 18);  // application
  // 13 header bytes plus 4 colours of 3 bytes: the extensions go right behind the global table,
  // ahead of the first image's own control extension.
  gif.insert(13 + 12, extensions);
  auto loaded = LoadGif(gif, false);
  ASSERT_TRUE(loaded.Bitmap);
  EXPECT_EQ(Pixel(loaded.Bitmap, 1, 0), 0xFF0000FFu);
}

TEST(GifFrames, StreamsThatYieldNoPictureAreLeftWhereTheyWere) {
  auto empty = MemoryOf(Gif(4, 4, kFour, {}, 0));
  EXPECT_FALSE(OpenGifStore(empty.Get(), u"x.gif", false, true, nullptr, nullptr));
  EXPECT_EQ(empty->GetPosition(), 0);
  // The reader reads from the stream's start, so a GIF further on is declined, not misread.
  CaptureReports capture;
  auto embedded = MemoryOf("junk" + Gif(2, 2, kFour, {Solid(0, 0, 2, 2, 1)}));
  embedded->SetPosition(4);
  EXPECT_FALSE(OpenGifStore(embedded.Get(), u"x.gif", false, false, nullptr, nullptr));
  EXPECT_EQ(embedded->GetPosition(), 4);
  EXPECT_TRUE(capture.Boxes().empty());
}

// --- pictures made by ImageMagick -----------------------------------------------------------------

// ImageMagick itself (a "convert" earlier on the path may be a stand-in).
std::string ImageMagick() {
  for (const char* path : {"/usr/bin/convert-im6.q16", "/usr/bin/convert"})
    if (test::RunShell(std::string("test -x ") + path) == 0) return path;
  return "";
}

struct TGifCorpusCase {
  const char* Name;
  const char* Frames;  // the arguments that make the frames
};

// The first entry must stay first: the delay and loop test reads sFiles[0] and expects its four
// frames. A delay set once carries over to later frames, so the red frame also has 20.
const TGifCorpusCase kCorpus[] = {
    {"offsets and every disposal",
     "-delay 10 -dispose none -size 64x48 xc:white "
     "-dispose background -delay 0 -page +10+5 -size 20x20 xc:blue "
     "-dispose previous -delay 20 -page +30+20 -size 10x10 xc:green "
     "-dispose none -page +0+0 -size 5x5 xc:red -loop 3"},
    {"transparent frames over a gradient",
     "-dispose none -size 40x30 gradient:yellow-navy "
     "\\( -size 16x12 xc:none -fill red -draw 'circle 8,6 8,1' -repage +4+3 \\) "
     "\\( -size 16x12 xc:none -fill lime -draw 'rectangle 2,2 12,9' -repage +20+15 \\) "
     "\\( -size 40x30 xc:none -fill blue -draw 'line 0,0 39,29' \\)"},
    {"many colours, interlaced",
     "-size 120x90 plasma:fractal -size 120x90 plasma:red-blue -interlace GIF -delay 5"},
    {"noise with local tables and background disposal",
     "-dispose background -size 50x40 xc:gray +noise Random -colors 200 "
     "\\( -size 30x20 xc:orange +noise Random -colors 64 -repage +15+10 \\) "
     "\\( -size 10x10 xc:black -repage +45+35 \\)"},
};

// Each file of the corpus with ImageMagick's reading of it: the coalesced frames and the first
// frame as raw RGBA. Made once for the suite (ImageMagick takes a second to start here).
struct TGifCorpusFile {
  // Points into kCorpus, which lives as long as the program, so it stays valid for the whole
  // suite.
  const TGifCorpusCase* Case;
  std::string Gif, Coalesced, First;
};

class GifCorpus : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string convert = ImageMagick();
    // sDir stays null here, and SetUp takes that as the sign that ImageMagick cannot be used.
    if (convert.empty()) return;
    sDir = new TempDir;
    int n = 0;
    for (const TGifCorpusCase& c : kCorpus) {
      const std::string gif = *sDir / ("c" + std::to_string(n) + ".gif");
      const std::string frames = *sDir / ("c" + std::to_string(n) + ".rgba");
      // The number is advanced only in this last name, so the three files of a case share it, and
      // a case that fails still uses its number up.
      const std::string first = *sDir / ("c" + std::to_string(n++) + "-0.rgba");
      const std::string make = convert + " " + c.Frames + " " + gif;
      // The first frame is written from a clone before -coalesce, since coalescing would expand it
      // to the full canvas; the clone is then deleted so that it does not count as a frame. Depth
      // 8 gives 4 bytes per pixel.
      const std::string read = convert + " " + gif + " \\( -clone 0 -depth 8 -write rgba:" + first +
                               " +delete \\) -coalesce -depth 8 rgba:" + frames;
      if (test::RunShell(make) != 0 || test::RunShell(read) != 0) {
        ADD_FAILURE() << "ImageMagick failed on " << c.Name;
        continue;
      }
      // The files are read into memory at once, so the tests themselves never touch the directory.
      sFiles.push_back({&c, test::ReadBytes(gif), test::ReadBytes(frames), test::ReadBytes(first)});
    }
  }
  static void TearDownTestSuite() {
    delete sDir;
    sDir = nullptr;
    sFiles.clear();
  }
  void SetUp() override {
    SLM_REQUIRE(sDir != nullptr, "ImageMagick missing");
  }

  static TempDir* sDir;
  static std::vector<TGifCorpusFile> sFiles;
};

TempDir* GifCorpus::sDir = nullptr;
std::vector<TGifCorpusFile> GifCorpus::sFiles;

// Transparent pixels compare by their alpha only.
bool SamePixel(const uint8_t* rgba, uint32_t got) {
  return rgba[3] == 0 ? AlphaOf(got) == 0 : got == RGBAToColor32(rgba[0], rgba[1], rgba[2], rgba[3]);
}

TEST_F(GifCorpus, AtlasTilesEqualImageMagicksCoalescedFrames) {
  // A case that failed during setup leaves the list short, and this keeps the comparison from
  // passing on the remaining files alone.
  ASSERT_EQ(sFiles.size(), std::size(kCorpus));
  for (const TGifCorpusFile& file : sFiles) {
    const char* name = file.Case->Name;
    auto loaded = LoadGif(file.Gif, true);
    ASSERT_TRUE(loaded.Tag) << name;
    const int32_t w = loaded.Tag->TileWidth, h = loaded.Tag->TileHeight, n = loaded.Tag->FrameCount;
    ASSERT_EQ(file.Coalesced.size(), size_t(w) * size_t(h) * size_t(n) * 4) << name;
    int32_t differences = 0;
    for (int32_t i = 0; i < n; ++i)
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // The raw file holds the frames one after another, while the atlas has them side by
          // side. For 64 x 48 tiles, frame 1 starts at byte 64 * 48 * 4 = 12288 in the file and at
          // x = 64 in the bitmap. This relies on the atlas having a single row.
          const auto* p = reinterpret_cast<const uint8_t*>(file.Coalesced.data()) + ((size_t(i) * h + y) * w + x) * 4;
          const uint32_t got = Pixel(loaded.Bitmap, i * w + x, y);
          // All differences are counted, but only the first five are printed, so a badly wrong
          // frame does not flood the log.
          if (!SamePixel(p, got) && ++differences <= 5)
            ADD_FAILURE() << name << ": frame " << i << " (" << x << "," << y << ") " << std::hex << got;
        }
    EXPECT_EQ(differences, 0) << name;
  }
}

TEST_F(GifCorpus, FirstImageEqualsImageMagicksFirstFrame) {
  for (const TGifCorpusFile& file : sFiles) {
    const char* name = file.Case->Name;
    auto loaded = LoadGif(file.Gif, false);
    ASSERT_TRUE(loaded.Bitmap) << name;
    const int32_t w = loaded.Bitmap->Width(), h = loaded.Bitmap->Height();
    // The size comes from the loaded bitmap, so this also checks that the reader gives the frame's
    // own size and not that of the screen.
    ASSERT_EQ(file.First.size(), size_t(w) * size_t(h) * 4) << name;
    int32_t differences = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (!SamePixel(reinterpret_cast<const uint8_t*>(file.First.data()) + (size_t(y) * w + x) * 4,
                       Pixel(loaded.Bitmap, x, y)))
          ++differences;
    EXPECT_EQ(differences, 0) << name;
  }
}

TEST_F(GifCorpus, DelaysAndLoopCountFollowTheFile) {
  ASSERT_FALSE(sFiles.empty());
  auto loaded = LoadGif(sFiles[0].Gif, true);
  ASSERT_TRUE(loaded.Tag);
  // The stored delays are 10, 0, 20 and 20 hundredths; the 0 turns into 50 ms as in the hand-made
  // file.
  EXPECT_EQ(loaded.Tag->Delays.ToStdString(), "100,50,200,200");
  EXPECT_EQ(loaded.Tag->LoopCount, 2);  // ImageMagick stores "-loop 3" as 2 repetitions
  EXPECT_EQ(loaded.Tag->TileWidth, 64);
  EXPECT_EQ(loaded.Tag->TileHeight, 48);
}

}  // namespace
}  // namespace slm
