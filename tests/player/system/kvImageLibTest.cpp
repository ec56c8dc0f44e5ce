/*
 * Checks how pictures are served by external libraries, by registering the test modules for
 * extensions, loading made-up pictures and comparing both the result and the modules' own
 * counters. Loading a picture only opens it; the first GetMipLevel reads the pixels, and the
 * picture is closed when its image goes. The counters therefore depend on when a test looks at
 * them, and several tests release the image before comparing. The fixture resets the counters
 * before each test and puts the loader list back afterwards.
 */
#include "player/system/kvImageLib.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "player/system/TestImageLibFormat.h"
#include "support/MediaTestSupport.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"

namespace slm {
namespace {

using namespace test;  // the helpers and the test library's format

const std::u16string kLibA = UTF8ToWide(SLM_TEST_IMAGELIB_A);
const std::u16string kLibB = UTF8ToWide(SLM_TEST_IMAGELIB_B);
const std::u16string kLibIncomplete = UTF8ToWide(SLM_TEST_IMAGELIB_INCOMPLETE);

// Many tests fill this by position, as in {3, 2, 24, flag}, so the order of the fields matters.
struct THeader {
  int32_t Width = 2;
  int32_t Height = 2;
  uint8_t Bits = 24;
  uint8_t Flags = 0;
  uint8_t Only = 0;      // the only library (1 or 2) that serves the file
  uint8_t Lib1Bits = 0;  // the depth library 1 reports instead
};

// A picture of the test library's format; without pixels, rows of a running byte value.
std::string Picture(const THeader& h, std::string pixels = std::string()) {
  std::string bytes = "SLTI";
  // Writes the lowest byte first: 3 becomes 03 00 00 00. The unsigned cast lets negative sizes
  // through as their bit pattern, so -3 becomes FD FF FF FF.
  for (int32_t v : {h.Width, h.Height})
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(uint32_t(v) >> (8 * i)));
  bytes += {static_cast<char>(h.Bits), static_cast<char>(h.Flags), static_cast<char>(h.Only),
            static_cast<char>(h.Lib1Bits)};
  // Sizes above 4096 pixels, or not positive, give a bare header, so the limit tests need no huge
  // buffers. The product is taken in 64 bits because 2147483647 x 2 would overflow an int32_t. The
  // bytes run 0, 7, 14 and so on, modulo 256; as 7 is odd, a value returns only after 256 bytes,
  // which makes shifted rows show.
  if (pixels.empty() && h.Width > 0 && h.Height > 0 && int64_t(h.Width) * h.Height <= 4096)
    for (int64_t i = 0; i < int64_t(h.Width) * h.Height * (h.Bits / 8); ++i) pixels.push_back(static_cast<char>(i * 7));
  return bytes + pixels;
}

struct TCounters {
  int32_t Opens = 0, Reads = 0, Closes = 0, Live = 0;
  // Lets one EXPECT_EQ compare all four counts at once.
  bool operator==(const TCounters&) const = default;
};

// GoogleTest finds this through the argument's namespace and prints named counts on a mismatch
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const TCounters& c) {
  return out << "opens " << c.Opens << ", reads " << c.Reads << ", closes " << c.Closes << ", live " << c.Live;
}

// Holds the two test libraries loaded itself, so that their counters outlive the table's references.
class ImageLib : public ::testing::Test {
 protected:
  void SetUp() override {
    // A copy of the whole list, because the tests add entries to the live one.
    mSavedLoaders = ImageLoaders();
    for (int i = 0; i < 2; ++i) {
      mHandles[i] = LoadDll(i == 0 ? kLibA : kLibB);
      ASSERT_NE(mHandles[i], nullptr);
      // A module that stays loaded keeps its globals, so counts from an earlier test could
      // otherwise carry over.
      reinterpret_cast<void (*)()>(GetDllProc(mHandles[i], "ImageLibTestReset"))();
    }
  }
  // GoogleTest runs this after a failed ASSERT too, so a test that stops midway does not leave its
  // registrations to the next one.
  void TearDown() override {
    FinalizeImageLibraries();
    ImageLoaders() = mSavedLoaders;
    for (HMODULE h : mHandles) FreeDll(h);
  }
  // The library is numbered 1 or 2, as in THeader::Only, hence the index one lower. The cast is
  // unchecked: its signature must match ImageLibTestCounters in the plugin.
  TCounters Counters(int library) {
    TCounters c;
    auto get = reinterpret_cast<void (*)(int32_t*, int32_t*, int32_t*, int32_t*)>(
        GetDllProc(mHandles[library - 1], "ImageLibTestCounters"));
    get(&c.Opens, &c.Reads, &c.Closes, &c.Live);
    return c;
  }
  // Adopt takes over the reference the loader returns without adding another, so a later Reset()
  // really ends the image and closes the picture.
  static TRef<TImage> Load(const std::string& bytes, const std::u16string& name = u"p.slti") {
    return TRef<TImage>::Adopt(LoadImageFromBytes(bytes, name));
  }

  std::vector<TImageLoader> mSavedLoaders;
  HMODULE mHandles[2] = {};
};

// Compares two independent routes from one source: ImageMagick's PPM read by ReadPnm, and its raw
// BGR or BGRA output wrapped in the test format and loaded through the library.
TEST_F(ImageLib, PicturesHaveTheirRowsPixelForPixel) {
  SLM_REQUIRE(HaveTools({"convert"}), "ImageMagick missing");
  ASSERT_TRUE(RegisterImageLibrary(kLibA, {u"slti"}));
  TempDir dir;
  // An odd width: DIB rows are padded, the library's are not.
  ASSERT_EQ(RunTool({"convert", "logo:", "-resize", "13x7!", dir / "src.ppm"}), 0);
  TPnm ref;
  ASSERT_TRUE(test::ReadPnm(dir / "src.ppm", ref));
  struct Case {
    uint8_t bits;
    std::vector<std::string> raw;  // ImageMagick's arguments after the source
    int alpha;                     // expected alpha byte at 32 bits
    const char* name;
  };
  // 40% of 255 is 102, the alpha byte expected in the 32-bit case. The -1 is never compared, since
  // 24-bit pixels have no alpha byte.
  const Case cases[] = {
      {24, {"-depth", "8", "bgr:RAW"}, -1, "rgb.slti"},
      {32, {"-depth", "8", "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%", "+channel", "bgra:RAW"}, 102,
       "alpha.SLTI"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert", dir / "src.ppm"};
    // Cuts the placeholder RAW and puts the output path after the format prefix: "bgr:RAW" becomes
    // "bgr:" followed by the path.
    for (std::string a : c.raw) args.push_back(a == "bgr:RAW" || a == "bgra:RAW" ? a.substr(0, a.size() - 3) + dir / "raw" : a);
    ASSERT_EQ(RunTool(args), 0) << c.name;
    WriteBytes(dir / c.name, Picture({ref.Width, ref.Height, c.bits}, ReadBytes(dir / "raw")));
    TRef<TImage> image = TRef<TImage>::Adopt(LoadImageFile(dir.WPath(c.name)));
    ASSERT_TRUE(image) << c.name;
    EXPECT_EQ(image->Size(), (TPoint{ref.Width, ref.Height})) << c.name;
    auto* bitmap = static_cast<TSysBitmap*>(image->Store()->GetMipLevel(0, nullptr, nullptr));
    ASSERT_NE(bitmap, nullptr) << c.name;
    ASSERT_EQ(bitmap->PixelFormat()->BitsPerPixel(), c.bits) << c.name;
    int bad = 0;
    for (int32_t y = 0; y < ref.Height; ++y)
      for (int32_t x = 0; x < ref.Width; ++x) {
        // Each row is fetched through ScanLine because the rows do not touch: 13 pixels at 24 bits
        // are 39 bytes, padded to 40 in a DIB.
        const uint8_t* p = bitmap->ScanLine(y) + x * (c.bits / 8);
        // The bitmap stores blue first while the reference counts channels from red, so byte 0 is
        // compared with channel 2.
        bool same = p[0] == ref.At8(x, y, 2) && p[1] == ref.At8(x, y, 1) && p[2] == ref.At8(x, y, 0);
        if (c.bits == 32) same = same && p[3] == c.alpha;
        bad += same ? 0 : 1;
      }
    EXPECT_EQ(bad, 0) << c.name;
  }
  // Both images went out of scope at the end of their rounds, so each picture has been opened,
  // read and closed by now.
  EXPECT_EQ(Counters(1), (TCounters{2, 2, 2, 0}));
}

TEST_F(ImageLib, ExtensionsMatchInAnyCaseAndNoOtherIsServed) {
  // An extension may be given bare, with a dot or with "*.", and in any case.
  ASSERT_TRUE(RegisterImageLibrary(kLibA, {u"slti", u".Tst2", u"*.x3"}));
  struct Case {
    const char16_t* name;
    bool served;
  };
  // Only the last extension decides, so "f.slti.bak" is not served although it contains ".slti".
  const Case cases[] = {{u"a.slti", true},   {u"a.SLTI", true},  {u"b.tst2", true}, {u"b.TST2", true},
                        {u"c.x3", true},     {u"d.slt", false},  {u"e.png", false}, {u"noextension", false},
                        {u"f.slti.bak", false}};
  for (const Case& c : cases) {
    // The counters run on through the loop, so each round looks at the difference. A name that is
    // not served must not even reach OpenImage.
    const int32_t before = Counters(1).Opens;
    TRef<TImage> image = Load(Picture({}), c.name);
    EXPECT_EQ(bool(image), c.served) << WideToUTF8(c.name);
    EXPECT_EQ(Counters(1).Opens - before, c.served ? 1 : 0) << WideToUTF8(c.name);
  }
}

TEST_F(ImageLib, OnlyAnExistingLibraryFileIsRegistered) {
  TempDir dir;
  WriteBytes(dir / "junk.so", "not a library");
  struct Case {
    std::u16string path;
    bool registered;
  };
  const Case cases[] = {
      {u"", false},  // what the player's start-up offers for ".png"
      {dir.WPath("missing.so"), false},
      {dir.WPath(), false},  // a folder
      {u"no-such-library.so", false},
  };
  // A refused registration must leave no entry behind, so the size is compared after each attempt.
  const size_t loaders = ImageLoaders().size();
  for (const Case& c : cases) {
    EXPECT_EQ(RegisterImageLibrary(c.path, {u".png", u".slti"}), c.registered) << WideToUTF8(c.path);
    EXPECT_EQ(ImageLoaders().size(), loaders) << WideToUTF8(c.path);
  }
  // A file that is no library, and one that lacks an entry point, register but never serve: the
  // next entry does.
  ASSERT_TRUE(RegisterImageLibrary(dir.WPath("junk.so"), {u".slti"}));
  ASSERT_TRUE(RegisterImageLibrary(kLibIncomplete, {u".slti"}));
  ASSERT_TRUE(RegisterImageLibrary(kLibA, {u".slti"}));
  EXPECT_EQ(ImageLoaders().size(), loaders + 1) << "one registry entry per extension";
  // The second load shows that the two unusable libraries are passed over again, not just the
  // first time; both pictures are opened by library A, giving 2.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(Load(Picture({})));
  EXPECT_EQ(Counters(1).Opens, 2);
}

// A name without a folder is the program folder's file, never one of the system's search path.
TEST_F(ImageLib, ARelativePathIsTakenFromTheProgramFolder) {
  namespace fs = std::filesystem;
  // lexically_relative works on the text of the paths alone and gives an empty result when there
  // is no relative form, so the two assertions below make sure that a relative path is really
  // being tested.
  const std::string relative =
      fs::path(SLM_TEST_IMAGELIB_A).lexically_relative(fs::path(WideToUTF8(ProgramFolder()))).string();
  ASSERT_FALSE(relative.empty());
  ASSERT_NE(relative[0], '/');
  ASSERT_TRUE(RegisterImageLibrary(UTF8ToWide(relative), {u"sLtI"}));
  EXPECT_TRUE(Load(Picture({}), u"p.Slti"));
  EXPECT_FALSE(RegisterImageLibrary(u"libm.so.6", {u".slti"})) << "found on the search path only";
}

TEST_F(ImageLib, TheNextLibraryServesWhatTheFirstRefusesOrGivesInAnotherDepth) {
  ASSERT_TRUE(RegisterImageLibrary(kLibA, {u".slti"}));
  ASSERT_TRUE(RegisterImageLibrary(kLibB, {u".slti"}));
  struct Case {
    const char* what;
    THeader header;
    int servedBy;  // 0: nobody
    TCounters first, second;
  };
  // The counts are opens, reads, closes and live. A refusal inside OpenImage counts nothing, while
  // a wrong depth shows only after a successful open, so that picture must be closed again: {1, 0,
  // 1, 0}.
  const Case cases[] = {
      {"the first serves", {}, 1, {1, 0, 0, 1}, {}},
      {"the first refuses", {.Only = 2}, 2, {}, {1, 0, 0, 1}},
      {"the first gives 16 bits", {.Lib1Bits = 16}, 2, {1, 0, 1, 0}, {1, 0, 0, 1}},
      {"the first gives 8 bits", {.Lib1Bits = 8}, 2, {1, 0, 1, 0}, {1, 0, 0, 1}},
      {"both give 16 bits", {.Bits = 16}, 0, {1, 0, 1, 0}, {1, 0, 1, 0}},
      {"both refuse", {.Flags = kTestImageFailOpen}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 2; ++i) reinterpret_cast<void (*)()>(GetDllProc(mHandles[i], "ImageLibTestReset"))();
    // The picture starts inside a stream that is not handed over.
    const std::string bytes = "prefix" + Picture(c.header);
    TRef<TMemoryStream> stream = test::MemoryOf(bytes);
    // "prefix" is 6 bytes long. The plugin reads its header at offset 0, so the loader has to
    // count offsets from the stream's position at the call.
    stream->SetPosition(6);
    TRef<TImage> image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), u"p.slti", false));
    EXPECT_EQ(bool(image), c.servedBy != 0) << c.what;
    // After a failure the stream must stand where it was, so that the caller can try something
    // else from the same place.
    if (!image) {
      EXPECT_EQ(stream->GetPosition(), 6) << c.what;
    }
    EXPECT_EQ(Counters(1), c.first) << c.what;
    EXPECT_EQ(Counters(2), c.second) << c.what;
    if (image) {
      // The pixels are asked for only after the counters were compared, because GetMipLevel makes
      // the library read and would change them.
      auto* store = static_cast<TImageLibStore*>(image->Store());
      EXPECT_EQ(store->ImageData().BitsPerPixel, 24) << c.what;
      EXPECT_NE(store->GetMipLevel(0, nullptr, nullptr), nullptr) << c.what;
    }
  }
}

TEST_F(ImageLib, SizesBeyondTheLimitAreClosedUnread) {
  ASSERT_TRUE(RegisterImageLibrary(kLibA, {u".slti"}));
  struct Case {
    int32_t width, height;
    bool accepted;
  };
  // 16384 x 16384 is 268435456 pixels, and one more row is too many. The larger sizes catch a
  // product taken in 32 bits: 65536 x 65536 would wrap to 0, and 2147483647 x 2 to -2.
  const Case cases[] = {
      {0, 5, false},          {5, 0, false},           {-3, 5, false},
      {5, -3, false},         {16384, 16385, false},  {65536, 65536, false},
      {2147483647, 2, false}, {16384, 16384, true},  // exactly the limit: a store, nothing read yet
  };
  for (const Case& c : cases) {
    reinterpret_cast<void (*)()>(GetDllProc(mHandles[0], "ImageLibTestReset"))();
    TRef<TImage> image = Load(Picture({c.width, c.height, 32}));
    EXPECT_EQ(bool(image), c.accepted) << c.width << "x" << c.height;
    // An accepted picture stays open as long as its image, so it is released first; then accepted
    // and refused sizes must show the same counts.
    image.Reset();
    EXPECT_EQ(Counters(1), (TCounters{1, 0, 1, 0})) << c.width << "x" << c.height;
  }
}

TEST_F(ImageLib, AFailedReadGivesNoBitmapAndThePictureIsClosedOnce) {
  ASSERT_TRUE(RegisterImageLibrary(kLibA, {u".slti"}));
  struct Case {
    const char* what;
    std::string bytes;
  };
  // 3 x 2 at 24 bits is two rows of 9 bytes. Cutting 4 leaves 14 of the 18, which OpenImage
  // accepts and ReadImage refuses.
  const std::string good = Picture({3, 2});
  const Case cases[] = {
      {"rows missing", good.substr(0, good.size() - 4)},
      {"no rows", Picture({3, 2, 24, kTestImageNullRows})},
      {"a null row", Picture({3, 2, 24, kTestImageNullRow})},
      {"another size while reading", Picture({3, 2, 24, kTestImageResizeInRead})},
      // The stream was handed over and freed when the loader returned.
      {"reading the stream after opening", Picture({3, 2, 24, kTestImageLateRead})},
  };
  for (const Case& c : cases) {
    reinterpret_cast<void (*)()>(GetDllProc(mHandles[0], "ImageLibTestReset"))();
    TRef<TImage> image = Load(c.bytes);
    ASSERT_TRUE(image) << c.what;
    // Level 0 is asked for twice and level 1 once. Each call must throw, yet the library is read
    // only the first time, so the failure has to be remembered.
    for (int level : {0, 0, 1})
      EXPECT_THROW(image->Store()->GetMipLevel(level, nullptr, nullptr), EImageDecodeError) << c.what;
    image.Reset();
    EXPECT_EQ(Counters(1), (TCounters{1, 1, 1, 0})) << c.what << ": read once, closed once";
  }
}

TEST_F(ImageLib, TheBitmapOutlivesTheLibrarysRowsAndTheTable) {
  ASSERT_TRUE(RegisterImageLibrary(kLibA, {u".slti"}));
  const std::string bytes = Picture({3, 2});
  TRef<TImage> image = Load(bytes);
  ASSERT_TRUE(image);
  // Stores keep their library when the table lets go.
  FinalizeImageLibraries();
  // With the table emptied nothing serves the extension any more, while the image loaded before
  // can still read its pixels for the first time below.
  EXPECT_FALSE(Load(bytes));
  TBitmap* level0 = image->Store()->GetMipLevel(0, nullptr, nullptr);
  ASSERT_NE(level0, nullptr);
  // The same pointer shows that the bitmap is kept and not built anew.
  EXPECT_EQ(image->Store()->GetMipLevel(0, nullptr, nullptr), level0);
  EXPECT_NE(image->Store()->GetMipLevel(1, nullptr, nullptr), nullptr);
  // Share adds a reference of its own, which keeps the bitmap alive when the image is released on
  // the next line.
  auto bitmap = TRef<TSysBitmap>::Share(static_cast<TSysBitmap*>(level0));
  image.Reset();
  // The calls for levels 0, 0 and 1 cost one read in all. The module can still be asked because
  // the fixture holds its own handle.
  EXPECT_EQ(Counters(1), (TCounters{1, 1, 1, 0}));
  // The library freed its rows on closing: the bitmap holds a copy.
  for (int32_t y = 0; y < 2; ++y)
    EXPECT_EQ(std::memcmp(bitmap->ScanLine(y), bytes.data() + kTestImageHeaderSize + y * 9, 9), 0) << "row " << y;
}

}  // namespace
}  // namespace slm
