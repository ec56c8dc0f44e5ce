/*
 * Builds picture containers in memory and checks which ones the loader takes, what it reads from
 * the header and how the payload becomes pixels. Opening keeps the payload compressed; the first
 * request for a bitmap or mip level decodes it, so a damaged payload shows only then, as a green
 * placeholder or an EImageDecodeError. A refused stream goes back to the position it had. The last
 * test sends pictures through TCacheConvertor and compares what comes back with the original, with
 * a separate Python reader and with ImageMagick.
 */
#include "imaging/codecs/SysGFXLoader.h"

#include <gtest/gtest.h>

#include "imaging/cache/CacheConvertor.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "support/FileTestSupport.h"
#include "imaging/codecs/GfxTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "foundation/core/kvHashLists.h"
#include "imaging/codecs/kvImageFileSize.h"
#include "foundation/streams/kvStreamUtils.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {
namespace {

using test::GfxOfBmp;
using test::GradientBmp;
using test::MakeGfx;
using test::MemoryOf;
using test::RawDeflate;

// Adopt takes over the reference that OpenGfxStore returns. A refused stream gives an empty
// reference, while a read error passes through as an exception.
TRef<TBitmapStore> Open(TStream* stream, const std::u16string& name = u"a.kvgfx") {
  return TRef<TBitmapStore>::Adopt(OpenGfxStore(stream, name, false, nullptr, nullptr));
}

// The cast is unchecked, so it may be used only on a store that the container loader made.
TGfxImage* ImageOf(TBitmapStore* store) { return static_cast<TGfxBitmapStore*>(store)->Image(); }

// Reads one pixel as 0xAARRGGBB and, on a store not decoded yet, sets off the decoding. The pixel
// formats are set up before FormatA8R8G8B8 is used, and asking for the TSysBitmap class is what
// makes the cast valid.
uint32_t PixelAt(TBitmapStore* store, int32_t level, int32_t x, int32_t y) {
  EnsurePixelFormats();
  auto* b = static_cast<TSysBitmap*>(store->GetMipLevel(level, FormatA8R8G8B8, TSysBitmap::Class()));
  return b->ScanLine32(y)[x];
}

// Width is compared only for accepted cases; the refused ones carry 0 there.
struct THeaderCase {
  const char* Title;
  std::vector<std::pair<std::string, std::string>> Entries;
  bool Accepted;
  int32_t Width;
};

// File, Width, Height and OriginalSize must all be present, spelled exactly so, with plain decimal
// numbers and valid UTF-8. Of two equal keys the first counts, and unknown keys do no harm. The
// refused size 4294967296 is 2 to the power of 32, one more than 32 bits can hold.
TEST(GfxContainer, HeaderRules) {
  const std::string junk = "abc";  // a container need not start its stream
  const THeaderCase cases[] = {
      {"no entries", {}, false, 0},
      {"required keys", {{"File", "p.png"}, {"Width", "5"}, {"Height", "4"}, {"OriginalSize", "10"}}, true, 5},
      {"lower-case width",
       {{"File", "p.png"}, {"width", "5"}, {"Height", "4"}, {"OriginalSize", "10"}}, false, 0},
      {"extra entry kept",
       {{"File", "p.png"}, {"Width", "5"}, {"Height", "4"}, {"OriginalSize", "10"}, {"Comment", "hi"}}, true, 5},
      {"first width counts",
       {{"Width", "7"}, {"File", "p.png"}, {"Width", "9"}, {"Height", "4"}, {"OriginalSize", "10"}}, true, 7},
      {"letters after digits",
       {{"File", "p.png"}, {"Width", "12px"}, {"Height", "4"}, {"OriginalSize", "10"}}, false, 0},
      {"empty file name", {{"File", ""}, {"Width", "5"}, {"Height", "4"}, {"OriginalSize", "10"}}, true, 5},
      {"value not UTF-8",
       {{"File", "p\xFF.png"}, {"Width", "5"}, {"Height", "4"}, {"OriginalSize", "10"}}, false, 0},
      {"above U+10FFFF",
       {{"File", "\xF7\xBF\xBF\xBF"}, {"Width", "5"}, {"Height", "4"}, {"OriginalSize", "10"}}, false, 0},
      {"size too large",
       {{"File", "p"}, {"Width", "5"}, {"Height", "4"}, {"OriginalSize", "4294967296"}}, false, 0},
  };
  for (const THeaderCase& c : cases) {
    SCOPED_TRACE(c.Title);
    auto stream = MemoryOf(junk + MakeGfx(c.Entries, "payload"));
    // Skips the three bytes of junk, so the container is read from the middle of the stream.
    stream->SetPosition(3);
    auto store = Open(stream.Get());
    EXPECT_EQ(store.Get() != nullptr, c.Accepted);
    if (store) {
      EXPECT_EQ(store->Size().X, c.Width);
      EXPECT_EQ(store->PixelFormat()->Name(), "A8R8G8B8");
      // Seven is the length of the word used as payload: the payload begins right after the last
      // entry and runs to the end of the stream.
      EXPECT_EQ(ImageOf(store.Get())->Payload()->GetSize(), 7);
    } else {
      // A refusal restores the position the caller had set, which is 3 here and not the start of
      // the stream.
      EXPECT_EQ(stream->GetPosition(), 3);
    }
  }
}

TEST(GfxContainer, ExtraEntriesStayInTheHeader) {
  auto image = MakeRef<TGfxImage>();
  auto stream = MemoryOf(
      MakeGfx({{"File", "a|framesatlas"}, {"Width", "5"}, {"Height", "4"}, {"OriginalSize", "10"}, {"Note", "x"}}, ""));
  ASSERT_TRUE(image->LoadFromStream(stream.Get(), u"n", false));
  std::u16string text;
  EXPECT_TRUE(image->GetText(u"Note", text));
  EXPECT_EQ(text, u"x");
  // The part after the bar is not split off; FileName returns the entry as written.
  EXPECT_EQ(image->FileName(), u"a|framesatlas");
  EXPECT_EQ(image->OriginalSize(), 10);
  // Looking up an entry depends on case, just like the required keys.
  EXPECT_FALSE(image->GetText(u"note", text));
}

TEST(GfxContainer, TruncatedHeaders) {
  // Only the magic: the entry count is cut short, which is the stream's read error.
  auto magic = MemoryOf(std::string("KVGF"));
  // The position has to be restored on this path too, although the call leaves by an exception.
  EXPECT_THROW(Open(magic.Get()), EStreamReadError);
  EXPECT_EQ(magic->GetPosition(), 0);
  // Other bytes: declined at once.
  auto other = MemoryOf(std::string("\x89PNG\r\n\x1a\n...."));
  EXPECT_EQ(Open(other.Get()).Get(), nullptr);
  EXPECT_EQ(other->GetPosition(), 0);
  // Every cut of a good header either declines or raises the read error, position restored.
  const std::string good = GfxOfBmp(GradientBmp(3, 2), 3, 2);
  // The end of the header is the start of the last key plus its 12 letters, the two bytes of the
  // value's length and the two digits of the size. The longest cut in the loop therefore still
  // lacks the last digit.
  const size_t headerEnd = good.find("OriginalSize") + 12 + 4;
  for (size_t n = 0; n < headerEnd; ++n) {
    auto s = MemoryOf(good.substr(0, n));
    try {
      EXPECT_EQ(Open(s.Get()).Get(), nullptr) << n;
    } catch (const EStreamReadError&) {
      // The magic and the entry count fill the first six bytes, so only a cut at 5 bytes or fewer
      // may raise the read error. A cut within the entries has to be declined instead.
      EXPECT_LE(n, 5u);
    }
    EXPECT_EQ(s->GetPosition(), 0) << n;
  }
}

TEST(GfxContainer, DecodesThePayload) {
  auto stream = MemoryOf(GfxOfBmp(GradientBmp(5, 3), 5, 3));
  auto store = Open(stream.Get());
  ASSERT_TRUE(store);
  TGfxImage* image = ImageOf(store.Get());
  TDirectBitmap* bitmap = image->GetBitmap();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->PixelFormat()->Name(), "R8G8B8");
  EXPECT_EQ(image->Payload(), nullptr);  // the compressed copy is dropped once decoded
  // The BMP has no alpha, so each pixel must come out opaque: pixel (4, 2) is 0xFFA050C8, from red
  // 160, green 80 and blue 200.
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(PixelAt(store.Get(), 0, x, y), 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 40) << 8 | 200u);
  // The payload is gone by now, so a second call can only return the bitmap already made.
  EXPECT_EQ(image->GetBitmap(), bitmap);
}

// Each container has a good header and opens normally; the damage appears when the bitmap is asked
// for. The result is then an opaque green picture of the size in the header, not an exception.
TEST(GfxContainer, BadPayloadsGiveTheGreenPicture) {
  const std::string bmp = GradientBmp(6, 4);
  const std::string zeros(5000000, '\0');
  // Stated sizes are chosen to reach different checks. The text that is no picture is exactly 25
  // bytes long, so it passes the size check and fails as a BMP. The large bomb also states its
  // true size and starts with BM, but only zeros follow where the BMP header should be.
  struct TCase {
    const char* Title;
    std::string Payload;
    std::string OriginalSize;
  } cases[] = {
      {"empty payload", "", std::to_string(bmp.size())},
      {"not deflate", "\xFF\xFF\xFF\xFF garbage", std::to_string(bmp.size())},
      {"not a BMP", RawDeflate("hello, this is no picture"), "25"},
      {"inflates to more than stated", RawDeflate(bmp), std::to_string(bmp.size() - 1)},
      {"inflates to less than stated", RawDeflate(bmp), std::to_string(bmp.size() + 1)},
      {"a bomb stated small", RawDeflate(zeros, 9), "100"},
      {"a bomb stated large", RawDeflate("BM" + zeros, 9), std::to_string(zeros.size() + 2)},
      {"truncated deflate", RawDeflate(bmp).substr(0, 20), std::to_string(bmp.size())},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    auto stream = MemoryOf(MakeGfx({{"File", "a"}, {"Width", "6"}, {"Height", "4"}, {"OriginalSize", c.OriginalSize}},
                                   c.Payload));
    auto store = Open(stream.Get());
    ASSERT_TRUE(store);
    TDirectBitmap* bitmap = ImageOf(store.Get())->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 6);
    EXPECT_EQ(bitmap->Height(), 4);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(PixelAt(store.Get(), 0, x, y), 0xFF00FF00u);
    // Level 1 is the half-size downsample.
    auto* half = store->GetMipLevel(1, FormatA8R8G8B8, TSysBitmap::Class());
    EXPECT_EQ(half->Width(), 3);
    EXPECT_EQ(half->Height(), 2);
    // The last pixel of the 3 by 2 level, so the downsample must have filled it to its far corner.
    EXPECT_EQ(PixelAt(store.Get(), 1, 2, 1), 0xFF00FF00u);
  }
}

// A few bytes named like a picture cannot make the placeholder large, whatever the header claims.
TEST(GfxContainer, PlaceholderIsNeverSizedFromADamagedHeader) {
  // MaxPixels limits the area of the placeholder. It is 256 for an empty payload and higher for
  // the case that has a few bytes of payload.
  struct TCase {
    const char* Width;
    const char* Height;
    std::string Payload;
    int32_t MaxPixels;
  } cases[] = {
      {"16384", "16384", "", 256},
      {"16384", "16384", "\xFF\xFF junk", 3000},
      {"30000", "20", "", 256},
      {"1", "100000", "", 256},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Width) + "x" + c.Height);
    auto stream = MemoryOf(MakeGfx({{"File", "holiday.png"}, {"Width", c.Width}, {"Height", c.Height},
                                    {"OriginalSize", "100"}}, c.Payload));
    auto store = Open(stream.Get(), u"holiday.png");
    ASSERT_TRUE(store);
    TDirectBitmap* bitmap = ImageOf(store.Get())->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    // The width is widened first, so the product cannot overflow 32 bits even if the placeholder
    // came out far too large.
    EXPECT_LE(int64_t(bitmap->Width()) * bitmap->Height(), c.MaxPixels);
    // Shrinking 1 by 100000 to 256 pixels in proportion would take the width below one, so it has
    // to stop at one.
    EXPECT_GE(bitmap->Width(), 1);
    EXPECT_EQ(PixelAt(store.Get(), 0, 0, 0), 0xFF00FF00u);
  }
  // The shape stays.
  EXPECT_EQ(PlaceholderSize(TPoint{4000, 2000}, 0), (TPoint{22, 11}));
  // These 24 pixels need no shrinking and keep their size, whereas 4000 by 2000 above becomes 22
  // by 11, which is 242 pixels at the same two to one.
  EXPECT_EQ(PlaceholderSize(TPoint{6, 4}, 0), (TPoint{6, 4}));
}

// The header is still accepted with such sizes. GetBitmap then reports the failure as null and
// GetMipLevel as an exception. The height alone is not the reason, as a picture of 1 by 100000
// gets its placeholder in the test above.
TEST(GfxContainer, NoPlaceholderForSizesThatCannotBeMade) {
  for (const char* size : {"0", "-3", "100000"}) {
    auto stream = MemoryOf(MakeGfx({{"File", "a"}, {"Width", size}, {"Height", "100000"}, {"OriginalSize", "9"}}, ""));
    auto store = Open(stream.Get());
    ASSERT_TRUE(store) << size;
    EXPECT_EQ(ImageOf(store.Get())->GetBitmap(), nullptr) << size;
    EXPECT_THROW(store->GetMipLevel(0, nullptr, nullptr), EImageDecodeError);
  }
}

TEST(GfxContainer, HeaderOnly) {
  const std::string gfx = GfxOfBmp(GradientBmp(3, 2), 3, 2);
  auto stream = MemoryOf(gfx);
  auto image = MakeRef<TGfxImage>();
  ASSERT_TRUE(image->LoadFromStream(stream.Get(), u"a", true));
  // The stream must stop at the first payload byte. Deflating the same BMP again gives the same
  // number of bytes, so the container's size less that number is the end of the header.
  EXPECT_EQ(stream->GetPosition(), int64_t(gfx.size() - RawDeflate(GradientBmp(3, 2)).size()));
  // With the header alone read there is nothing to decode, so no placeholder is made either; only
  // the size is known.
  EXPECT_EQ(image->Payload(), nullptr);
  EXPECT_EQ(image->GetBitmap(), nullptr);
  EXPECT_EQ(image->Size(), (TPoint{3, 2}));
}

TEST(GfxContainer, WindowStreamCallbackRunsWhileDecoding) {
  const std::string gfx = GfxOfBmp(GradientBmp(40, 30), 40, 30);
  auto source = MemoryOf("prefix" + gfx + "suffix");
  // The window starts behind the six bytes of the prefix and ends before the suffix, so the
  // payload must end with the window and not with the source stream.
  auto window = MakeRef<TPartialStream>(source.Get(), 6, int64_t(gfx.size()), false);
  int calls = 0;
  window->SetChunkCallback(256, [&](TStream*) { ++calls; });
  auto store = Open(window.Get());
  ASSERT_TRUE(store);
  // The payload has to be a window of its own that takes over the chunk size; otherwise the
  // callback would fall silent once the header is read.
  auto* payload = dynamic_cast<TPartialStream*>(ImageOf(store.Get())->Payload());
  ASSERT_NE(payload, nullptr);
  EXPECT_EQ(payload->ChunkSize(), 256);
  // Reading the header may already have run the callback, so the count starts again and covers the
  // decoding alone.
  calls = 0;
  // GradientBmp stores each channel in one byte, so the expected values wrap in the same way: 39 *
  // 40 = 1560 gives 24, and 29 * 40 = 1160 gives 136.
  EXPECT_EQ(PixelAt(store.Get(), 0, 39, 29), 0xFF000000u | uint32_t(uint8_t(39 * 40)) << 16 |
                                                  uint32_t(uint8_t(29 * 40)) << 8 | 200u);
  EXPECT_GT(calls, 4);  // inflate and BMP read both pass through windows with the callback
}

TEST(GfxContainer, TheMagicDecidesNotTheExtension) {
  const std::string gfx = GfxOfBmp(GradientBmp(4, 4), 4, 4);
  auto image = TRef<TImage>::Adopt(LoadImageFromBytes(gfx, u"holiday.png"));
  ASSERT_TRUE(image);
  EXPECT_NE(dynamic_cast<TGfxBitmapStore*>(image->Store()), nullptr);
  // A real PNG named ".kvgfx" is passed over by the container loader (and nothing else takes it).
  const std::string png = test::PngChunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13));
  std::string file = std::string("\x89PNG\r\n\x1a\n", 8) + png;
  auto stream = MemoryOf(file);
  EXPECT_EQ(Open(stream.Get()).Get(), nullptr);
  EXPECT_EQ(LoadImageFromBytes(file, u"a.kvgfx"), nullptr);
}

TEST(GfxContainer, SizeProbeReadsTheHeader) {
  test::TempDir dir;
  test::WriteBytes(dir / "p.kvgfx", MakeGfx({{"File", "a"}, {"Width", "70000"}, {"Height", "321"}, {"OriginalSize", "1"}}, "zz"));
  test::WriteBytes(dir / "q.kvgfx", "KVGF");
  uint16_t w = 1, h = 1;
  GetImageFileSize(dir.WPath("p.kvgfx"), w, h);
  // The result is only 16 bits wide, so a width of 70000 arrives as 4464.
  EXPECT_EQ(w, 70000 & 0xFFFF);
  EXPECT_EQ(h, 321);
  GetImageFileSize(dir.WPath("q.kvgfx"), w, h);
  // Both variables still hold the values of the first file, so the zeros prove that a cut header
  // resets them; the read error must not leave the probe.
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
}

// --- round trips through the writer ------------------------------------------------------------

class GfxRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert-im6.q16", "python3"}), "ImageMagick or python3 missing");
  }
  test::TempDir mDir;
};

// Pixels of the same size; invisible pixels (alpha 0 in expected) compare by alpha only.
void ExpectSamePixels(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, bool ignoreHidden) {
  // The loop indexes both vectors by the size of the first, so unequal sizes must end the function
  // here. ASSERT_EQ leaves only this function; the calling test goes on.
  ASSERT_EQ(expected.size(), actual.size());
  size_t differing = 0;
  for (size_t i = 0; i < expected.size(); i += 4) {
    const bool hidden = ignoreHidden && expected[i + 3] == 0;
    // A hidden pixel starts at index 3 and so compares its alpha alone; others compare all four
    // bytes. Counting the differences gives one failure with a total instead of one for every
    // byte.
    for (size_t c = hidden ? 3 : 0; c < 4; ++c)
      if (expected[i + c] != actual[i + c]) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

TEST_F(GfxRoundTrip, PngAndJpegComeBackWithTheirPixels) {
  const std::string png = mDir / "shape.png", jpg = mDir / "photo.jpg";
  // The alpha channel gets three zones by column: 0 to 8 invisible, 9 to 30 opaque, 31 to 36 half
  // transparent. This exercises hidden colours as well as partial alpha.
  ASSERT_EQ(test::RunShell("convert-im6.q16 -size 37x23 radial-gradient:red-blue -alpha set -channel A "
                           "-fx 'i<9?0:(i>30?0.5:1)' +channel PNG32:" + png),
            0);
  ASSERT_EQ(test::RunShell("convert-im6.q16 -size 41x19 plasma:fractal -seed 7 -quality 90 " + jpg), 0);
  struct TCase {
    std::string Source;
    bool Alpha;
  } cases[] = {{png, true}, {jpg, false}};
  auto cache = MakeRef<TCacheConvertor>(mDir.WPath("cache"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Source);
    auto original = TRef<TImage>::Adopt(LoadImageFile(UTF8ToWide(c.Source)));
    ASSERT_TRUE(original);
    // These pixels of the source, read by the ordinary loader, are the standard for the container
    // made from the same file.
    const std::vector<uint8_t> before = test::RgbaOf(original.Get());
    auto converted = TRef<TMemoryStream>::Adopt(cache->Convert(UTF8ToWide(c.Source)));
    ASSERT_TRUE(converted);
    const std::string out = c.Source + ".kvgfx";
    ASSERT_TRUE(SaveStreamToFile(converted.Get(), UTF8ToWide(out)));
    auto back = TRef<TImage>::Adopt(LoadImageFile(UTF8ToWide(out)));
    ASSERT_TRUE(back);
    EXPECT_NE(dynamic_cast<TGfxBitmapStore*>(back->Store()), nullptr);
    EXPECT_EQ(back->Size(), original->Size());
    const std::vector<uint8_t> after = test::RgbaOf(back.Get());
    // Only the PNG has invisible pixels, whose colours may change on the way through the cache;
    // the JPEG must match in every byte.
    ExpectSamePixels(before, after, c.Alpha);

    // The independent reader agrees byte for byte with ours, invisible pixels included.
    const std::string pam = out + ".pam", json = out + ".json";
    // The script writes the pixels to the PAM file, and its standard output, redirected to the
    // JSON file, describes the header.
    ASSERT_EQ(test::RunShell("python3 " SLM_SOURCE_DIR "/tests/imaging/codecs/kvgfx_reader.py " + out + " " + pam + " >" +
                             json),
              0);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> theirs;
    ASSERT_TRUE(test::ReadPamRgba(pam, w, h, theirs));
    EXPECT_EQ(w, original->Width());
    EXPECT_EQ(h, original->Height());
    ExpectSamePixels(after, theirs, false);
    const std::string header = test::ReadBytes(json);
    // The closing bracket is part of the text searched for, so the four keys must come in this
    // order with none after them.
    EXPECT_NE(header.find("\"keys\": [\"File\", \"Width\", \"Height\", \"OriginalSize\"]"), std::string::npos) << header;
    // A picture with alpha must be stored with 32 bits per pixel and one without with 24.
    EXPECT_NE(header.find(std::string("\"bits\": ") + (c.Alpha ? "32" : "24")), std::string::npos) << header;

    if (c.Alpha) {
      // And ImageMagick's own reading of the PNG agrees on every visible pixel.
      ASSERT_EQ(test::RunShell("convert-im6.q16 " + c.Source + " -depth 8 PAM:" + mDir / "im.pam"), 0);
      std::vector<uint8_t> im;
      ASSERT_TRUE(test::ReadPamRgba(mDir / "im.pam", w, h, im));
      // ImageMagick's pixels are passed as the expected side, so its alpha decides which pixels
      // count as hidden.
      ExpectSamePixels(im, after, true);
    }
  }
}

}  // namespace
}  // namespace slm
