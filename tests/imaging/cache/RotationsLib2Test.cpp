/*
 * Checks how a picture's turn is recorded in an ini file in its folder, read back with the EXIF
 * orientation as fallback, and applied to the pixels while a picture loads. The fixture swaps the
 * global EXIF reader for a stub, so orientation depends on the file name instead of real metadata.
 * The first tests write and read turns and look at the ini text itself. Later ones record a turn
 * or set an orientation, load the picture through the processor callbacks and compare pixels. A
 * picture must exist on disk before its turn is written, because a turn for a missing file is
 * dropped.
 */
#include "imaging/cache/RotationsLib2.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/pixels/FastDIB.h"
#include "support/FileTestSupport.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/codecs/GfxTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {
namespace {

using test::TempDir;

class Rotations : public ::testing::Test {
 protected:
  // The stub knows two names, compared with case: exif6.jpg reports 6 and raise.jpg throws an int,
  // which stands for a reader that fails. Other names report 0, meaning no orientation.
  void SetUp() override {
    mSavedReader = ExifOrientationReader;
    ExifOrientationReader = [](const std::u16string& name) -> uint8_t {
      return ExtractFileNameW(name) == u"exif6.jpg" ? 6 : ExtractFileNameW(name) == u"raise.jpg" ? throw 1 : 0;
    };
  }
  // Runs even after a failed ASSERT, so a test may change these globals freely without affecting
  // the next one.
  void TearDown() override {
    ExifOrientationReader = mSavedReader;
    UseManualRotations = true;
    UseExif = true;
  }
  // One byte of content is enough here: recording and reading a turn needs the file to exist, not
  // to be a decodable picture.
  std::u16string Picture(const std::string& name) {
    test::WriteBytes(mDir / name, "x");
    return mDir.WPath(name);
  }
  int32_t Read(const std::u16string& name, int32_t& stored) { return ReadRotationAngle(name, stored); }

  // GoogleTest builds a new fixture object for each test, so folder files written by one test are
  // not seen by another.
  TempDir mDir;
  TExifOrientationReader mSavedReader = nullptr;
};

TEST_F(Rotations, FolderInformationFile) {
  const std::u16string img = Picture("IMG_1.JPG");
  WriteRotationAngle(img, 6);
  WriteRotationAngle(img, 3);
  const std::string text = test::ReadBytes(mDir / "KorvellFolderInfo2.ini");
  // The section is the file name in lower case, and the second write replaces the 6 of the first.
  EXPECT_NE(text.find("[img_1.jpg]"), std::string::npos) << text;
  EXPECT_NE(text.find("RotationAngle=3"), std::string::npos) << text;
  int32_t stored = 0;
  EXPECT_EQ(Read(img, stored), 3);
  EXPECT_EQ(stored, 3);

  const std::u16string bracket = Picture("a[1].jpg");
  WriteRotationAngle(bracket, 8);
  // Square brackets delimit section headers, so those in a name are stored as angle brackets;
  // reading must map the name the same way to find the 8 again.
  EXPECT_NE(test::ReadBytes(mDir / "KorvellFolderInfo2.ini").find("[a<1>.jpg]"), std::string::npos);
  EXPECT_EQ(Read(bracket, stored), 8);
  // A line break in a name stays inside its section header.
  const std::u16string broken = Picture("two\nlines.png");
  WriteRotationAngle(broken, 6);
  EXPECT_EQ(Read(broken, stored), 6);
  // The earlier entries are read again to show that the unusual name did not damage its neighbours
  // in the file.
  EXPECT_EQ(Read(img, stored), 3);
  EXPECT_EQ(Read(bracket, stored), 8);
  // Other sections and keys stay when the file is written again.
  auto ini = MakeRef<TIniFile>();
  ASSERT_TRUE(ini->LoadFromFile(mDir.WPath("KorvellFolderInfo2.ini")));
  ini->WriteString(u"other", u"Key", u"kept");
  ASSERT_TRUE(ini->SaveToFile(mDir.WPath("KorvellFolderInfo2.ini")));
  WriteRotationAngle(img, 1);
  EXPECT_NE(test::ReadBytes(mDir / "KorvellFolderInfo2.ini").find("Key=kept"), std::string::npos);
  // A missing picture is not recorded.
  WriteRotationAngle(mDir.WPath("missing.jpg"), 6);
  EXPECT_EQ(Read(mDir.WPath("missing.jpg"), stored), 1);
}

TEST_F(Rotations, StoredValuesAndExif) {
  const std::u16string odd = Picture("two.jpg");
  const std::u16string exif = Picture("exif6.jpg");
  WriteRotationAngle(odd, 2);
  int32_t stored = 0;
  // The two results differ here: the raw 2 comes back through stored, while the returned angle
  // falls back to 1, upright.
  EXPECT_EQ(Read(odd, stored), 1);
  EXPECT_EQ(stored, 2);
  EXPECT_EQ(Read(exif, stored), 6);  // nothing recorded: the EXIF orientation counts
  EXPECT_EQ(stored, 6);
  // A recorded 1 is not the same as no record: it overrides the EXIF 6 and keeps the picture as
  // stored.
  WriteRotationAngle(exif, 1);
  EXPECT_EQ(Read(exif, stored), 1);  // a recorded turn wins
  UseExif = false;
  EXPECT_EQ(Read(Picture("exif6.JPG"), stored), 1);
  UseExif = true;
  // The exception from the reader must not escape; it counts as upright in both results.
  EXPECT_EQ(Read(Picture("raise.jpg"), stored), 1);
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(Read(u"", stored), 1);

  // Without manual rotations nothing is read or written, and only EXIF counts.
  UseManualRotations = false;
  const std::string before = test::ReadBytes(mDir / "KorvellFolderInfo2.ini");
  WriteRotationAngle(odd, 8);
  EXPECT_EQ(test::ReadBytes(mDir / "KorvellFolderInfo2.ini"), before);
  // The 1 recorded above is still in the file but is ignored, so the EXIF 6 shows through again.
  EXPECT_EQ(Read(exif, stored), 6);
}

TEST_F(Rotations, OlderFolderFileIsRead) {
  test::WriteBytes(mDir / "KorvellFolderInfo.ini", "[pic.bmp]\r\nRotationAngle=8\r\n[other.bmp]\r\nRotationAngle=6\r\n");
  const std::u16string pic = Picture("pic.bmp");
  int32_t stored = 0;
  EXPECT_EQ(Read(pic, stored), 8);
  // The new turn goes to the newer file, which then takes precedence for this picture; the older
  // file must stay byte for byte as it was.
  WriteRotationAngle(pic, 3);
  EXPECT_EQ(Read(pic, stored), 3);
  // Turns recorded only in the older file still count once the newer one exists.
  EXPECT_EQ(Read(Picture("other.bmp"), stored), 6);
  EXPECT_EQ(test::ReadBytes(mDir / "KorvellFolderInfo.ini"),
            "[pic.bmp]\r\nRotationAngle=8\r\n[other.bmp]\r\nRotationAngle=6\r\n");
}

TEST_F(Rotations, Names) {
  struct TCase {
    const char16_t* Name;
    bool Jpeg, Rotatable;
  } cases[] = {{u"a.jpg", true, true},  {u"a.JPE", true, true},  {u"a.jpeg", true, true}, {u"a.bmp", false, true},
               {u"a.GIF", false, true}, {u"a.png", false, false}, {u"a.kvgfx", false, false}};
  for (const TCase& c : cases) {
    EXPECT_EQ(IsJpegName(c.Name), c.Jpeg);
    EXPECT_EQ(IsRotatablePicture(c.Name), c.Rotatable);
  }
}

// Level 0 of a 3 x 2 gradient through the stores' callback: turned as the recorded code says.
TEST_F(Rotations, StoresTurnPicturesWhileLoading) {
  EXPECT_EQ(LevelProcessorFactory, &GetRotationProcessor);  // installed at start-up
  const std::string bmp = test::GradientBmp(3, 2);
  test::WriteBytes(mDir / "p.bmp", bmp);
  const std::u16string name = mDir.WPath("p.bmp");
  // Expected colour of a stored pixel as ARGB: x = 2, y = 1 gives red 80, green 40, blue 200, that
  // is 0xFF5028C8.
  auto source = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 40) << 8 | 200u; };
  struct TCase {
    // Quarter turns, codes 6 and 8, swap width and height; 1 and 3 keep them.
    int32_t Code, W, H;
  } cases[] = {{1, 3, 2}, {3, 3, 2}, {6, 2, 3}, {8, 2, 3}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    WriteRotationAngle(name, c.Code);
    auto image = TRef<TImage>::Adopt(LoadImageFile(name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Size(), (TPoint{c.W, c.H}));
    const std::vector<uint8_t> rgba = test::RgbaOf(image.Get());
    for (int32_t ty = 0; ty < c.H; ++ty)
      for (int32_t tx = 0; tx < c.W; ++tx) {
        // Maps backwards, from a pixel of the turned picture to the stored one it came from. For
        // code 6 the target (0, 0) reads stored (0, 1), the bottom left pixel; for code 8 it reads
        // (2, 0), the top right one.
        int32_t sx = tx, sy = ty;
        if (c.Code == 3) sx = 2 - tx, sy = 1 - ty;
        if (c.Code == 6) sx = ty, sy = 1 - tx;  // clockwise: the left column becomes the top row
        if (c.Code == 8) sx = 2 - ty, sy = tx;
        const size_t i = (size_t(ty) * size_t(c.W) + size_t(tx)) * 4;
        const uint32_t got = uint32_t(rgba[i + 3]) << 24 | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
        EXPECT_EQ(got, source(sx, sy)) << tx << "," << ty;
      }
  }
}

// A 32-bit BMP: left half opaque red, right half invisible black.
std::string HalfInvisibleBmp() {
  test::TBmpLayout layout;
  layout.Width = 8;
  layout.Height = 4;
  layout.BitCount = 32;
  // The bytes of a pixel are blue, green, red, alpha. The explicit length 4 is needed because the
  // literal starts with zero bytes. At 32 bits a row has no padding, so i % 8 is the column.
  for (int32_t i = 0; i < 32; ++i) layout.Pixels += (i % 8) < 4 ? std::string("\0\0\xFF\xFF", 4) : std::string(4, '\0');
  return test::MakeBmp(layout);
}

TEST_F(Rotations, AccessorCallbackFillsInvisiblePixels) {
  const std::string bmp = HalfInvisibleBmp();
  struct TCase {
    const char16_t* Name;
    std::string Bytes;
    int32_t Code;
    bool Filled;
  } cases[] = {
      {u"x.bmp", bmp, 1, true},
      {u"y.bmp", bmp, 3, true},
      {u"z.kvgfx", test::GfxOfBmp(bmp, 8, 4), 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(WideToUTF8(c.Name));
    // The pixels come from the memory stream below; the file on disk is there so that the turn can
    // be recorded.
    test::WriteBytes(mDir / WideToUTF8(c.Name), c.Bytes);
    const std::u16string name = mDir.WPath(WideToUTF8(c.Name));
    WriteRotationAngle(name, c.Code);
    auto stream = test::MemoryOf(c.Bytes);
    auto store = TRef<TBitmapStore>::Adopt(OpenImageStore(stream.Get(), name, false, GetAccessorRotationProcessor,
                                                          TRotationCallbackClass::Instance()));
    ASSERT_TRUE(store);
    EnsurePixelFormats();
    auto* level = static_cast<TSysBitmap*>(store->GetMipLevel(0, FormatA8R8G8B8, TSysBitmap::Class()));
    // Column 7 is the invisible one farthest from the red half, so the fill has to reach the edge.
    // The half turn of code 3 moves it to column 0, and 7 - hiddenX is then the opaque edge
    // opposite.
    const int32_t hiddenX = c.Code == 3 ? 0 : 7;
    const uint32_t hidden = level->ScanLine32(1)[hiddenX];
    EXPECT_EQ(hidden >> 24, 0u);
    // Filled with the red beside it (the weighted divisions may give 254), or left black.
    EXPECT_EQ(hidden & 0xFFFF, 0u);
    if (c.Filled) {
      EXPECT_GE((hidden >> 16) & 0xFF, 254u);
    } else {
      EXPECT_EQ(hidden, 0u);
    }
    EXPECT_EQ(level->ScanLine32(1)[7 - hiddenX], 0xFFFF0000u);
  }
  // Without alpha, an unturned picture needs no processor at all.
  TImageParams params;
  params.Name = mDir.WPath("plain.bmp");
  EnsurePixelFormats();
  params.PixelFormat = FormatR8G8B8;
  EXPECT_EQ(GetAccessorRotationProcessor(nullptr, params), nullptr);
  params.PixelFormat = FormatA8R8G8B8;
  // With an alpha channel a processor is needed even for an upright picture, to fill the invisible
  // pixels.
  EXPECT_NE(GetAccessorRotationProcessor(nullptr, params), nullptr);

  // A file accessor's (routine, data) pair gets the accessor callback; a missing one is asserted.
  TAccessorRotationCallback accessor;
  InstallRotationCallback(&accessor);
  EXPECT_EQ(accessor.Routine, &GetAccessorRotationProcessor);
  EXPECT_EQ(accessor.Data, TRotationCallbackClass::Instance());
  test::ExpectAssertion([] { InstallRotationCallback(nullptr); }, "Assertion failure");
}

// A folder file is parsed once per change: the same file (inode, size, time) is not read again for
// every picture, and a changed one is.
TEST_F(Rotations, FolderFileIsParsedOncePerChange) {
  const std::string info = mDir / "KorvellFolderInfo2.ini";
  test::WriteBytes(info, "[pic.bmp]\r\nRotationAngle=6\r\n");
  const std::u16string pic = Picture("pic.bmp");
  int32_t stored = 0;
  EXPECT_EQ(Read(pic, stored), 6);
  struct stat before {};
  ASSERT_EQ(::stat(info.c_str(), &before), 0);
  // Rewritten in place to the same size, with its old time: the same version as far as anyone can tell.
  {
    // Opening with r+ overwrites without truncating or replacing the file, so the inode stays, and
    // swapping 6 for 8 keeps the size.
    FILE* f = std::fopen(info.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("[pic.bmp]\r\nRotationAngle=8\r\n", f);
    std::fclose(f);
  }
  // Writing moved the modification time, so the old one is put back. The stale 6 read next proves
  // that the parsed copy was used.
  const struct timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, info.c_str(), same, 0), 0);
  EXPECT_EQ(Read(pic, stored), 6);
  // One second on the modification time is the only difference now, and it alone must cause a new
  // parse.
  const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, info.c_str(), later, 0), 0);
  EXPECT_EQ(Read(pic, stored), 8);
}

// Every EXIF orientation, mirrored ones included, loads upright as ImageMagick's -auto-orient
// turns and mirrors the same picture.
TEST_F(Rotations, EveryExifOrientationLikeImageMagick) {
  SLM_REQUIRE(test::HaveTools({"convert-im6.q16"}), "ImageMagick missing");
  // Static, so that the lambda can read it without a capture while the loop changes it.
  static uint8_t gCode;
  ExifOrientationReader = [](const std::u16string&) -> uint8_t { return gCode; };
  test::WriteBytes(mDir / "g.bmp", test::GradientBmp(5, 3));
  ASSERT_EQ(test::RunShell("convert-im6.q16 '" + (mDir / "g.bmp") + "' -quality 100 -sampling-factor 1x1 '" +
                           (mDir / "o.jpg") + "'"),
            0);
  const std::u16string name = mDir.WPath("o.jpg");
  // JPEG is lossy even at quality 100, so the reference starts from the loader's own unturned
  // decode, not from the BMP. Turning only moves pixels, which allows an exact comparison later.
  gCode = 0;
  auto plain = TRef<TImage>::Adopt(LoadImageFile(name));
  ASSERT_TRUE(plain);
  const std::vector<uint8_t> stored = test::RgbaOf(plain.Get());
  std::string pam = "P7\nWIDTH 5\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  pam.append(stored.begin(), stored.end());
  test::WriteBytes(mDir / "plain.pam", pam);
  // Indexed by EXIF code; the empty entry fills index 0, which the loop does not use.
  const char* names[] = {"", "TopLeft", "TopRight", "BottomRight", "BottomLeft",
                         "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
  for (int code = 1; code <= 8; ++code) {
    SCOPED_TRACE(code);
    const std::string out = mDir / ("o" + std::to_string(code) + ".pam");
    // The orient option only labels the picture, and auto-orient then moves the pixels. Codes 5 to
    // 8 turn the 5 x 3 picture into 3 x 5, hence the size is taken from the output.
    ASSERT_EQ(test::RunShell("convert-im6.q16 '" + (mDir / "plain.pam") + "' -orient " + names[code] +
                             " -auto-orient '" + out + "'"),
              0);
    int32_t w = 0, h = 0;
    std::vector<uint8_t> expected;
    ASSERT_TRUE(test::ReadPamRgba(out, w, h, expected));
    gCode = static_cast<uint8_t>(code);
    auto image = TRef<TImage>::Adopt(LoadImageFile(name));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Size(), (TPoint{w, h}));
    EXPECT_EQ(test::RgbaOf(image.Get()), expected);
  }
}

}  // namespace
}  // namespace slm
