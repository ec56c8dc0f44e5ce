/*
 * Opens PNG files as bitmap stores and as images through the registry, and looks for their
 * embedded colour profiles. The fixture makes one small picture and one gradient with ImageMagick,
 * from which the tests build files with pnmtopng or convert. Open places the stream at a given
 * offset and checks that a declined file leaves it there. The decoded PNG is held by the store
 * only until the first mip level is made from it. The profile search is also run alone on files
 * put together chunk by chunk.
 */
#include "imaging/codecs/winPNGLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "support/StreamTestSupport.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"
#include "imaging/codecs/winPNGUtils.h"

namespace slm {
namespace {

using test::HaveTools;
using test::MemoryOf;
using test::PngChunk;
using test::ReadBytes;
using test::RunShell;
using test::TempDir;
using test::ZlibCompressed;

class PngStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test needs both tool sets, since ImageMagick draws the pictures and netpbm packs them.
    SLM_REQUIRE(HaveTools({"convert", "pnmtopng"}), "ImageMagick or netpbm missing");
    ASSERT_EQ(RunShell("convert logo: -resize 61x37! " + dir / "src.ppm"), 0);
    ASSERT_EQ(RunShell("convert -size 61x37 gradient: " + dir / "a.pgm"), 0);
  }
  // The caller owns the returned store and has to free it. The stream reference held here ends
  // with the function.
  TBitmapStore* Open(const std::string& bytes, int64_t at = 0) {
    TRef<TMemoryStream> s = MemoryOf(bytes);
    s->SetPosition(at);
    TBitmapStore* store = OpenPngStore(s.Get(), u"picture.png", false, nullptr, nullptr);
    if (store == nullptr) {
      // A declined stream must stand where it was found, so that another format can be tried on it
      // from the same place.
      EXPECT_EQ(s->GetPosition(), at);
    }
    return store;
  }
  TempDir dir;
};

TEST_F(PngStore, OpaqueAndTransparentPicturesGetTheirFormats) {
  ASSERT_EQ(RunShell("pnmtopng " + dir / "src.ppm > " + dir / "rgb.png"), 0);
  ASSERT_EQ(RunShell("pnmtopng -alpha=" + dir / "a.pgm " + dir / "src.ppm > " + dir / "rgba.png"), 0);
  const struct {
    const char* File;
    const char* Format;
    int Bits;
  } cases[] = {{"rgb.png", "R8G8B8", 24}, {"rgba.png", "A8R8G8B8", 32}};
  for (const auto& c : cases) {
    // The three extra bytes make the picture start inside the stream, so offsets must count from
    // the position given and not from 0.
    TBitmapStore* store = Open("abc" + ReadBytes(dir / c.File), 3);
    ASSERT_NE(store, nullptr) << c.File;
    EXPECT_EQ(store->PixelFormat()->Name(), c.Format);
    EXPECT_EQ(store->Size(), (TPoint{61, 37}));
    // The decoded picture exists before any level is asked for, because the format and the size
    // come from it.
    ASSERT_NE(static_cast<TPngBitmapStore*>(store)->Png(), nullptr);
    TBitmap* level0 = store->GetMipLevel(0, nullptr, nullptr);
    ASSERT_NE(level0, nullptr);
    EXPECT_TRUE(level0->IsClass(TDibBitmap::Class()));
    EXPECT_EQ(level0->PixelFormat()->BitsPerPixel(), c.Bits);
    // The decoded picture is released once converted; the level stays cached.
    EXPECT_EQ(static_cast<TPngBitmapStore*>(store)->Png(), nullptr);
    // The same pointer must come back. The PNG object is gone by now, so the level could not be
    // decoded from it again.
    EXPECT_EQ(store->GetMipLevel(0, nullptr, nullptr), level0);
    TBitmap* level1 = store->GetMipLevel(1, nullptr, nullptr);
    ASSERT_NE(level1, nullptr);
    // Halves are rounded up: 61 gives 31 and 37 gives 19.
    EXPECT_EQ(level1->Size(), (TPoint{31, 19}));
    store->Free();
  }
}

TEST_F(PngStore, DamagedFilesAreDeclined) {
  ASSERT_EQ(RunShell("pnmtopng " + dir / "src.ppm > " + dir / "rgb.png"), 0);
  std::string good = ReadBytes(dir / "rgb.png");
  std::string crc = good;
  // Offset 20 is the first byte of the height, after 8 bytes of signature, 4 of length, 4 of type
  // and 4 of width. The chunk's CRC no longer fits it.
  crc[20] ^= 0x40;  // inside IHDR
  // The copies fail at different stages: the CRC, the data cut in half, a signature of only four
  // bytes, and nothing at all.
  for (const std::string& bytes : {crc, good.substr(0, good.size() / 2), std::string("\x89PNG"), std::string()})
    EXPECT_EQ(Open("zz" + bytes, 2), nullptr);
}

TEST_F(PngStore, RegistryOpensPngsAndBmpNamedPngs) {
  ASSERT_EQ(RunShell("pnmtopng " + dir / "src.ppm > " + dir / "rgb.png"), 0);
  // The upper-case ending and the wrong one must both work, so a PNG named as a bitmap is still
  // recognised by its content.
  for (const char16_t* name : {u"x.png", u"x.PNG", u"x.bmp"}) {
    TRef<TMemoryStream> s = MemoryOf(ReadBytes(dir / "rgb.png"));
    TImage* image = LoadImageFromStream(s.Get(), name, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Size(), (TPoint{61, 37}));
    image->Free();
  }
}

// --- iCCP ---------------------------------------------------------------------------------------

std::vector<uint8_t> FindPngIcc(const std::string& bytes) {
  TRef<TMemoryStream> s = MemoryOf(bytes);
  // The vector starts with one byte in it, so a search that finds nothing must empty it and cannot
  // just leave it alone.
  std::vector<uint8_t> out{9};
  FindPngIccData(s.Get(), out);
  return out;
}

TEST_F(PngStore, ProfileEmbeddedByImageMagickIsFound) {
  // A profile of icc-profiles-free (the installed packages' own file, not one written here).
  const std::string profile = "/usr/share/color/icc/compatibleWithAdobeRGB1998.icc";
  const std::string bytes = ReadBytes(profile);
  SLM_REQUIRE(!bytes.empty(), "icc-profiles-free missing");
  ASSERT_EQ(RunShell("convert " + dir / "src.ppm -profile " + profile + " " + dir / "icc.png"), 0);
  std::vector<uint8_t> found = FindPngIcc(ReadBytes(dir / "icc.png"));
  EXPECT_TRUE(std::string(found.begin(), found.end()) == bytes);
  TBitmapStore* store = Open(ReadBytes(dir / "icc.png"));
  ASSERT_NE(store, nullptr);
  ASSERT_NE(store->ColorProfile(), nullptr);
  // Only the length is compared here, since the bytes were already checked through the direct
  // search.
  EXPECT_EQ(DynByteArrayLength(store->ColorProfile()->Bytes()), int32_t(bytes.size()));
  store->Free();
}

TEST(PngIcc, OnlyDeflatedProfilesAreTaken) {
  const std::string sig("\x89PNG\r\n\x1a\n", 8);
  // Thirteen bytes of value 1 do not describe a usable picture. The search only needs the chunk
  // layout and must not depend on a decodable header.
  const std::string ihdr = PngChunk("IHDR", std::string(13, '\1'));
  const std::string profile(300, 'p');
  struct {
    const char* Name;
    std::string File;
    std::string Expected;
  } cases[] = {
      {"deflate", sig + ihdr + PngChunk("iCCP", std::string("name\0\0", 6) + ZlibCompressed(profile)) + PngChunk("IEND", ""),
       profile},
      {"method 1", sig + ihdr + PngChunk("iCCP", std::string("name\0\1", 6) + ZlibCompressed(profile)) + PngChunk("IEND", ""), ""},
      {"damaged data", sig + ihdr + PngChunk("iCCP", std::string("name\0\0", 6) + "garbage") + PngChunk("IEND", ""), ""},
      {"no iCCP", sig + ihdr + PngChunk("IEND", ""), ""},
      {"not a PNG", "GIF89a" + ihdr, ""},
      {"length beyond the file", sig + ihdr + PngChunk("iCCP", std::string("name\0\0", 6) + ZlibCompressed(profile)).substr(0, 20),
       ""},
  };
  for (const auto& c : cases) {
    // A missing, damaged or unsupported profile gives an empty result without an exception, so one
    // comparison serves all cases.
    std::vector<uint8_t> found = FindPngIcc(c.File);
    EXPECT_TRUE(std::string(found.begin(), found.end()) == c.Expected) << c.Name;
  }
}

}  // namespace
}  // namespace slm
