/*
 * Opens JPEG pictures made by ImageMagick and the libjpeg-turbo tools, and checks what the loader
 * makes of them. A test writes a file into its own temporary directory, reads it back as bytes and
 * hands them over in a memory stream, directly to OpenJpegStore or through the image registry. It
 * then asks the store for mip levels and compares size, class, format or pixels. Stores and images
 * come as raw pointers that the test frees; bitmaps from GetMipLevel stay with their store.
 */
#include "imaging/codecs/SysJPEGLoader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/codecs/JpegPas.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"
#include "imaging/colour/kvColorProfile.h"
#include "imaging/pixels/kvImage.h"
#include "foundation/streams/kvStream.h"

namespace slm {
namespace {

using test::HaveTools;
using test::MemoryOf;
using test::ReadBytes;
using test::RunShell;
using test::TempDir;

class JpegStore : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(HaveTools({"convert", "cjpeg", "djpeg"}), "ImageMagick or libjpeg-turbo tools missing");
    // The "!" forces the exact size whatever the aspect ratio. Neither side divides evenly, so
    // rounding shows: at level 3, 203 / 8 and 157 / 8 must become 26 and 20.
    ASSERT_EQ(RunShell("convert logo: -resize 203x157! " + dir / "src.ppm"), 0);
  }
  // The only reference held here goes when the function returns, yet tests ask for levels
  // afterwards, so the store must not count on its caller to keep the stream alive.
  TBitmapStore* Open(const std::string& bytes, int64_t at = 0) {
    TRef<TMemoryStream> s = MemoryOf(bytes);
    s->SetPosition(at);
    return OpenJpegStore(s.Get(), u"picture.jpg", false, nullptr, nullptr);
  }
  TempDir dir;
};

TEST_F(JpegStore, FirstFourLevelsAreDecodedAtTheirScale) {
  ASSERT_EQ(RunShell("convert -size 4000x3000 gradient:red-blue -quality 70 " + dir / "big.jpg"), 0);
  TBitmapStore* store = Open(ReadBytes(dir / "big.jpg"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Size(), (TPoint{4000, 3000}));
  EXPECT_EQ(store->PixelFormat()->Name(), "B8G8R8");
  const struct {
    int Level;
    TPoint Size;
    bool Decoded;
  } levels[] = {{2, {1000, 750}, true}, {3, {500, 375}, true}, {4, {250, 188}, false}};
  for (const auto& l : levels) {
    TBitmap* bitmap = store->GetMipLevel(l.Level, nullptr, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Size(), l.Size) << l.Level;
    EXPECT_EQ(bitmap->IsClass(TDibBitmap::Class()), l.Decoded) << l.Level;
    if (l.Decoded) {
      EXPECT_EQ(bitmap->PixelFormat()->Name(), "R8G8B8");
    }
  }
  // Levels 0 and 1 were never needed.
  EXPECT_TRUE(store->LevelAt(0).Bitmaps.empty());
  store->Free();
}

TEST_F(JpegStore, GreyscaleComesOutAsQuantisedGreyIn24Bits) {
  ASSERT_EQ(RunShell("cjpeg -grayscale -outfile " + dir / "g.jpg " + dir / "src.ppm"), 0);
  // The comparison below allows no difference at all, so these switches have to agree with the
  // loader's own decoding settings; changing either side alone fails the test.
  ASSERT_EQ(RunShell("djpeg -dct fast -colors 236 -dither ordered -onepass -pnm -outfile " + dir / "g.pgm " +
                     dir / "g.jpg"),
            0);
  test::TPnm ref;
  ASSERT_TRUE(test::ReadPnm(dir / "g.pgm", ref));
  TBitmapStore* store = Open(ReadBytes(dir / "g.jpg"));
  ASSERT_NE(store, nullptr);
  std::vector<float> fractions;
  // The callback must be in place before GetMipLevel, where the decoding reports its progress. It
  // captures nothing and reaches the vector through the data pointer.
  store->SetProgress({[](void* data, float f) {
                        static_cast<std::vector<float>*>(data)->push_back(f);
                        return true;
                      },
                      &fractions});
  auto* bitmap = static_cast<TSysBitmap*>(store->GetMipLevel(0, nullptr, nullptr));
  ASSERT_NE(bitmap, nullptr);
  ASSERT_EQ(bitmap->PixelFormat()->BitsPerPixel(), 24);
  int bad = 0;
  for (int32_t y = 0; y < ref.Height; ++y)
    for (int32_t x = 0; x < ref.Width; ++x) {
      const uint8_t* p = bitmap->ScanLine(y) + 3 * x;
      if (p[0] != ref.Raw(x, y, 0) || p[1] != p[0] || p[2] != p[0]) ++bad;
    }
  EXPECT_EQ(bad, 0);
  ASSERT_FALSE(fractions.empty());
  EXPECT_FLOAT_EQ(fractions.back(), 1.0f);
  for (float f : fractions) EXPECT_LE(f, 1.0f);
  store->Free();
}

TEST_F(JpegStore, OtherBytesAreDeclinedQuietlyWithThePositionRestored) {
  ASSERT_EQ(RunShell("convert " + dir / "src.ppm " + dir / "p.png"), 0);
  test::CaptureReports reports;
  // After three bytes of prefix come a PNG, nothing, and the bare first markers of a JPEG.
  // Starting at 3 catches a loader that rewinds to 0 instead of to where it began.
  const std::string inputs[] = {"xyz" + ReadBytes(dir / "p.png"), "xyz", "xyz\xFF\xD8\xFF\xE0"};
  for (const std::string& bytes : inputs) {
    TRef<TMemoryStream> s = MemoryOf(bytes);
    s->SetPosition(3);
    EXPECT_EQ(OpenJpegStore(s.Get(), u"p.jpg", false, nullptr, nullptr), nullptr);
    EXPECT_EQ(s->GetPosition(), 3);
  }
  EXPECT_TRUE(reports.Boxes().empty());
}

TEST_F(JpegStore, RegisteredForItsExtensionsWithItsProfileReader) {
  ASSERT_EQ(RunShell("cjpeg -outfile " + dir / "b.jpg " + dir / "src.ppm"), 0);
  const std::string profile = "/usr/share/color/icc/ITULab.icc";
  SLM_REQUIRE(!ReadBytes(profile).empty(), "no profile file");
  ASSERT_EQ(RunShell("convert " + dir / "b.jpg -profile " + profile + " " + dir / "icc.jpg"), 0);
  for (const char16_t* name : {u"a.jpg", u"a.JPEG", u"a.jpe", u"a.jfif"}) {
    TRef<TMemoryStream> s = MemoryOf(ReadBytes(dir / "icc.jpg"));
    TImage* image = LoadImageFromStream(s.Get(), name, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Size(), (TPoint{203, 157}));
    TColorProfile* p = image->Store()->ColorProfile();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(DynByteArrayLength(p->Bytes()), int32_t(ReadBytes(profile).size()));
    image->Free();
  }
  TRef<TMemoryStream> s = MemoryOf(ReadBytes(dir / "b.jpg"));
  // A JPEG without an embedded profile yields null, not an empty profile object.
  TColorProfile* none = ReadColorProfile(s.Get(), u"b.jpg");
  EXPECT_EQ(none, nullptr);
}

TEST_F(JpegStore, CutFileStillGivesEveryLevel) {
  ASSERT_EQ(RunShell("cjpeg -progressive -outfile " + dir / "p.jpg " + dir / "src.ppm"), 0);
  std::string bytes = ReadBytes(dir / "p.jpg");
  // Half of a progressive file keeps the header but not all scans, so the sizes must still be
  // right although the image data ends early.
  TBitmapStore* store = Open(bytes.substr(0, bytes.size() / 2));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->GetMipLevel(0, nullptr, nullptr)->Size(), (TPoint{203, 157}));
  EXPECT_EQ(store->GetMipLevel(3, nullptr, nullptr)->Size(), (TPoint{26, 20}));
  store->Free();
}

TEST_F(JpegStore, CmykPictureBecomesRgbAtEveryLevel) {
  ASSERT_EQ(RunShell("convert " + dir / "src.ppm -colorspace cmyk " + dir / "c.jpg"), 0);
  TBitmapStore* store = Open(ReadBytes(dir / "c.jpg"));
  ASSERT_NE(store, nullptr);
  for (int level = 0; level <= 3; ++level) {
    TBitmap* bitmap = store->GetMipLevel(level, nullptr, nullptr);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->IsClass(TDibBitmap::Class()));
    EXPECT_EQ(bitmap->PixelFormat()->BitsPerPixel(), 24);
  }
  store->Free();
}

}  // namespace
}  // namespace slm
