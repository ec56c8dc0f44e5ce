/*
 * Checks the player's JPEG loader against the libjpeg-turbo tools: the fixture makes one source
 * picture, the tests encode it, and djpeg supplies the reference pixels. OpenPlayerJpegStore is
 * given good, foreign and damaged streams, and the store it returns is asked for mip levels that
 * must match the reference, report their progress or raise EJPEG. One test drives TJpegImage
 * directly, where a grey picture still has its 8-bit palette form. The last test edits the shared
 * loader list and puts a saved copy back at its end.
 */
#include "player/jpeg/winJpegLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/streams/kvStream.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/codecs/SysJPEGLoader.h"
#include "imaging/pixels/FastDIB.h"
#include "imaging/pixels/SysImage.h"
#include "player/jpeg/winJpeg.h"
#include "support/StreamTestSupport.h"
#include "support/TestSupport.h"

namespace slm::winjpeg {
namespace {

using test::HaveTools;
using test::MemoryOf;
using test::ReadBytes;
using test::RunShell;
using test::TempDir;
using test::TPnm;

class PlayerJpeg : public ::testing::Test {
 protected:
  // Runs before each test, so each has its own source picture in its own folder. Scaling rounds
  // up: a width of 203 becomes 102, 51 and 26 at 1/2, 1/4 and 1/8, which leaves partial blocks at
  // the right edge.
  void SetUp() override {
    SLM_REQUIRE(HaveTools({"convert", "cjpeg", "djpeg"}), "ImageMagick or libjpeg-turbo tools missing");
    // Sides that are no multiple of the block size, and no multiple of 8 after scaling.
    ASSERT_EQ(RunShell("convert logo: -resize 203x157! " + dir / "src.ppm"), 0);
  }
  // The local stream reference ends with this call, so the tests that read levels later rely on
  // the store keeping whatever it still needs. The caller frees the store.
  TBitmapStore* Open(const std::string& bytes) {
    TRef<TMemoryStream> s = MemoryOf(bytes.data(), bytes.size());
    return OpenPlayerJpegStore(s.Get(), u"picture.jpg", false, nullptr, nullptr);
  }
  // Runs a command whose OUT and SRC placeholders are replaced by paths in the test's folder, and
  // returns the output path. Both placeholders must be present, because replace throws when find
  // gives npos. A failed command is only an EXPECT, since ASSERT cannot be used in a function that
  // returns a value.
  std::string Make(const std::string& name, std::string command) {
    const std::string out = dir / name;
    command.replace(command.find("OUT"), 3, out);
    command.replace(command.find("SRC"), 3, dir / "src.ppm");
    EXPECT_EQ(RunShell(command), 0) << command;
    return out;
  }
  TempDir dir;
};

// Pixels that differ from the reference picture (24-bit rows: blue, green, red).
int CountDifferences(TSysBitmap* bitmap, const TPnm& ref) {
  // A wrong size gives -1, which can never pass as "0 differences", and keeps the loops below from
  // reading past the bitmap's rows.
  if (bitmap->Width() != ref.Width || bitmap->Height() != ref.Height) return -1;
  int bad = 0;
  for (int32_t y = 0; y < ref.Height; ++y) {
    const uint8_t* row = bitmap->ScanLine(y);
    for (int32_t x = 0; x < ref.Width; ++x) {
      const uint8_t* p = row + 3 * x;
      // The reference is in red, green, blue order and the row in blue, green, red, so c = 0 (red)
      // is compared with p[2]. A grey reference has one channel, which all three bytes must equal.
      for (int c = 0; c < 3; ++c)
        if (p[2 - c] != ref.At8(x, y, ref.Channels == 3 ? c : 0)) {
          ++bad;
          // Leaves the component loop, so a pixel wrong in all three components still counts once.
          break;
        }
    }
  }
  return bad;
}

TEST_F(PlayerJpeg, EveryLevelEqualsTheReferenceDecoderAtItsScale) {
  struct Case {
    const char* name;
    const char* make;    // writes OUT from SRC
    const char* djpeg;   // the reference decoder's settings
  };
  const Case cases[] = {
      {"baseline", "cjpeg -quality 85 -outfile OUT SRC", ""},
      {"full_chroma", "cjpeg -quality 92 -sample 1x1 -outfile OUT SRC", ""},
      {"progressive", "cjpeg -quality 80 -progressive -outfile OUT SRC", ""},
      {"by_ImageMagick", "convert SRC -quality 70 OUT", ""},
      // Grey pictures: 236 grey levels (Floyd-Steinberg), the palette expanded to 24 bits.
      {"grey", "cjpeg -quality 85 -grayscale -outfile OUT SRC", "-grayscale -colors 236"},
      {"grey_progressive", "cjpeg -grayscale -progressive -outfile OUT SRC", "-grayscale -colors 236"},
  };
  for (const Case& c : cases) {
    TBitmapStore* store = Open(ReadBytes(Make(std::string(c.name) + ".jpg", c.make)));
    ASSERT_NE(store, nullptr) << c.name;
    // Level n is compared with djpeg's scale 1/(1 << n): levels 0 to 3 stand for 1/1, 1/2, 1/4 and
    // 1/8.
    for (int level = 0; level <= 3; ++level) {
      const std::string ref = dir / ("ref" + std::to_string(level) + ".pnm");
      ASSERT_EQ(RunShell("djpeg -pnm " + std::string(c.djpeg) + " -scale 1/" + std::to_string(1 << level) +
                         " -outfile " + ref + " " + dir / (std::string(c.name) + ".jpg")),
                0);
      TPnm pnm;
      ASSERT_TRUE(test::ReadPnm(ref, pnm)) << c.name;
      auto* bitmap = static_cast<TSysBitmap*>(store->GetMipLevel(level, nullptr, nullptr));
      ASSERT_NE(bitmap, nullptr) << c.name << " level " << level;
      // CountDifferences steps three bytes a pixel, so the depth has to be settled before it runs.
      ASSERT_EQ(bitmap->PixelFormat()->BitsPerPixel(), 24);
      EXPECT_EQ(CountDifferences(bitmap, pnm), 0) << c.name << " level " << level;
    }
    store->Free();
  }
}

TEST_F(PlayerJpeg, LevelsHaveTheirScaledSizeAndDeeperOnesAreNotDecoded) {
  ASSERT_EQ(RunShell("convert -size 1000x800 gradient:red-blue -quality 80 " + dir / "big.jpg"), 0);
  TBitmapStore* store = Open(ReadBytes(dir / "big.jpg"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->Size(), (TPoint{1000, 800}));
  // Level 2 is a quarter of each side: 1000 / 4 = 250 and 800 / 4 = 200.
  TBitmap* level2 = store->GetMipLevel(2, nullptr, nullptr);
  ASSERT_NE(level2, nullptr);
  EXPECT_EQ(level2->Size(), (TPoint{250, 200}));
  // The class tells where a level came from: a decoded one is a TDibBitmap, a halved one further
  // down is not.
  EXPECT_TRUE(level2->IsClass(TDibBitmap::Class()));
  EXPECT_EQ(level2->PixelFormat()->BitsPerPixel(), 24);
  // Level 4 is the store's halving of level 3, not a decode.
  TBitmap* level4 = store->GetMipLevel(4, nullptr, nullptr);
  ASSERT_NE(level4, nullptr);
  EXPECT_FALSE(level4->IsClass(TDibBitmap::Class()));
  store->Free();
}

TEST_F(PlayerJpeg, OtherBytesAreDeclinedWithThePositionRestored) {
  ASSERT_EQ(RunShell("convert " + dir / "src.ppm " + dir / "p.png"), 0);
  const std::string jpeg = ReadBytes(Make("ok.jpg", "cjpeg -outfile OUT SRC"));
  // A PNG, no picture bytes at all, a bare JPEG start, and a JPEG cut off after 20 bytes. Each
  // follows three filler bytes.
  const std::string inputs[] = {"xyz" + ReadBytes(dir / "p.png"), "xyz", "xyz\xFF\xD8\xFF\xE0",
                                "xyz" + jpeg.substr(0, 20)};
  test::CaptureReports reports;
  for (const std::string& bytes : inputs) {
    TRef<TMemoryStream> s = MemoryOf(bytes.data(), bytes.size());
    // Starting at 3 and not at 0 shows that the loader goes back to where it was given the stream,
    // not simply to the beginning.
    s->SetPosition(3);
    EXPECT_EQ(OpenPlayerJpegStore(s.Get(), u"p.jpg", false, nullptr, nullptr), nullptr);
    EXPECT_EQ(s->GetPosition(), 3);
  }
  // Declining has to be silent, because a null result only means that these bytes are not this
  // loader's.
  EXPECT_TRUE(reports.Boxes().empty());
}

TEST_F(PlayerJpeg, ADamagedScanRaisesEJpegFromTheLevelWhereTheEditorsStoreGivesNothing) {
  std::string bytes = ReadBytes(Make("p.jpg", "cjpeg -progressive -outfile OUT SRC"));
  // The second scan's header: its spectral start after the component list is made impossible.
  const size_t first = bytes.find("\xFF\xDA");
  // Searching from first + 2 steps over the marker just found; otherwise the same scan would be
  // found again.
  const size_t second = bytes.find("\xFF\xDA", first + 2);
  ASSERT_NE(second, std::string::npos);
  // A scan header is the two marker bytes, two length bytes, the component count at offset 4, two
  // bytes for each component, and then the spectral start. With one component that start is at
  // offset 5 + 2 = 7.
  const size_t components = static_cast<uint8_t>(bytes[second + 4]);
  // Coefficients are numbered 0 to 63, so 70 cannot be valid. The first scan and the frame header
  // stay intact, which is why the store still opens and the error appears only when a level is
  // decoded.
  bytes[second + 5 + 2 * components] = static_cast<char>(70);
  TBitmapStore* store = Open(bytes);
  ASSERT_NE(store, nullptr);
  // A try block in place of EXPECT_THROW, because the message is checked as well. Reaching
  // ADD_FAILURE means that nothing was thrown.
  try {
    store->GetMipLevel(0, nullptr, nullptr);
    ADD_FAILURE() << "the damaged scan was decoded";
  } catch (const EJPEG& e) {
    EXPECT_EQ(e.Message().rfind("JPEG error #", 0), 0u) << e.Message();
  }
  store->Free();
  TRef<TMemoryStream> s = MemoryOf(bytes.data(), bytes.size());
  TBitmapStore* editors = OpenJpegStore(s.Get(), u"p.jpg", false, nullptr, nullptr);
  ASSERT_NE(editors, nullptr);
  // The same bytes also open in the imaging store, but there the damage surfaces as
  // EImageDecodeError and not as EJPEG.
  EXPECT_THROW(editors->GetMipLevel(0, nullptr, nullptr), EImageDecodeError);
  editors->Free();
}

TEST_F(PlayerJpeg, ProgressRunsToOneAndGreyPicturesSpendTheSecondHalfOnTheirPalette) {
  struct Case {
    const char* make;
    bool grey;
  };
  const Case cases[] = {{"cjpeg -outfile OUT SRC", false}, {"cjpeg -grayscale -outfile OUT SRC", true}};
  for (const Case& c : cases) {
    TBitmapStore* store = Open(ReadBytes(Make("g.jpg", c.make)));
    ASSERT_NE(store, nullptr);
    std::vector<float> fractions;
    // The lambda captures nothing, so the vector reaches it through the data pointer and has to
    // stay alive while the store may report.
    store->SetProgress({[](void* data, float f) {
                          static_cast<std::vector<float>*>(data)->push_back(f);
                          return true;
                        },
                        &fractions});
    ASSERT_NE(store->GetMipLevel(0, nullptr, nullptr), nullptr);
    ASSERT_FALSE(fractions.empty());
    std::string seen;
    for (float f : fractions) seen += std::to_string(f) + " ";
    SCOPED_TRACE(seen);
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f) << c.grey;
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end())) << c.grey;
    // Strictly between the two bounds: a colour picture may report exactly 0.5 or 1.0, but nothing
    // such as 0.75.
    const bool halfway = std::any_of(fractions.begin(), fractions.end(), [](float f) { return f > 0.5f && f < 1.0f; });
    EXPECT_EQ(halfway, c.grey) << "only the grey conversion reports between one half and one";
    if (c.grey) {
      // The first value at or above one half must be 0.5 itself, so decoding ends exactly where
      // the palette work begins.
      EXPECT_FLOAT_EQ(*std::find_if(fractions.begin(), fractions.end(), [](float f) { return f >= 0.5f; }), 0.5f);
    }
    store->Free();
  }
}

TEST_F(PlayerJpeg, TheImageDecodesGreyToItsPaletteAndReportsItsStages) {
  TRef<TJpegImage> image = MakeRef<TJpegImage>();
  std::vector<int> stages;
  image->OnProgress = [&](TObject* sender, uint8_t stage, uint8_t percent) {
    EXPECT_EQ(sender, image.Get());
    // Only a change of stage is recorded. Any number of reports within one stage leaves a single
    // entry, while going back to an earlier stage would add another.
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    if (stage == kStageEnding) {
      EXPECT_EQ(percent, 100);
    }
  };
  const std::string grey = ReadBytes(Make("g.jpg", "cjpeg -grayscale -outfile OUT SRC"));
  TRef<TMemoryStream> s = MemoryOf(grey.data(), grey.size());
  image->LoadFromStream(s.Get());
  int32_t w = 0, h = 0;
  image->GetSize(w, h);
  EXPECT_EQ(w, 203);
  EXPECT_EQ(h, 157);
  EXPECT_TRUE(image->Data()->Grayscale);
  EXPECT_FALSE(image->Progressive());
  TDibBitmap* bitmap = image->Decode(1);
  ASSERT_NE(bitmap, nullptr);
  // The image keeps the 8-bit palette form; the store above hands out the same kind of picture
  // expanded to 24 bits.
  EXPECT_EQ(bitmap->Dib()->BitCount(), 8);
  // Decode(1) halves the picture, and 203 / 2 is rounded up to 102.
  EXPECT_EQ(bitmap->Width(), 102);
  ASSERT_TRUE(image->PaletteBuilt());
  EXPECT_EQ(image->PaletteCount(), 236);
  for (int32_t i = 0; i < image->PaletteCount(); ++i) {
    const TJpegColorEntry& e = image->PaletteEntry(i);
    EXPECT_TRUE(e.R == e.G && e.G == e.B) << i;
  }
  // A bitmap from Decode belongs to the caller, unlike a store's level, which these tests never
  // free themselves.
  bitmap->Free();
  EXPECT_EQ(stages, (std::vector<int>{kStageStarting, kStageEnding}));

  // Fewer bytes than announced, and bytes that are no JPEG.
  TRef<TMemoryStream> shortStream = MemoryOf(grey.data(), 100);
  // 101 bytes are announced but the stream holds 100, so the read itself fails before any decoding
  // matters.
  EXPECT_THROW(image->ReadStream(101, shortStream.Get()), EStreamReadError);
  const std::string png = "\x89PNG\r\n\x1A\n0000";
  TRef<TMemoryStream> pngStream = MemoryOf(png.data(), png.size());
  EXPECT_THROW(image->LoadFromStream(pngStream.Get()), EJPEG);
  // A length of zero is not an error: it leaves an image without size, for which Decode returns
  // null.
  image->ReadStream(0, pngStream.Get());
  image->GetSize(w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(image->Decode(0), nullptr);
}

TEST_F(PlayerJpeg, TheInstalledLoaderTakesTheImagingLoadersPlace) {
  // A copy, not a reference: the list is shared, so the test puts the copy back when it is done.
  const std::vector<TImageLoader> saved = ImageLoaders();
  const auto count = [] {
    return std::count_if(ImageLoaders().begin(), ImageLoaders().end(),
                         [](const TImageLoader& l) { return l.Loader == &OpenPlayerJpegStore; });
  };
  InstallPlayerJpegLoader();
  // The second call must change nothing: the player's loader stays in the list once.
  InstallPlayerJpegLoader();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(std::count_if(ImageLoaders().begin(), ImageLoaders().end(),
                          [](const TImageLoader& l) { return l.Loader == &OpenJpegStore; }),
            0);
  const std::string bytes = ReadBytes(Make("r.jpg", "cjpeg -outfile OUT SRC"));
  for (const char16_t* name : {u"a.jpg", u"a.JPEG", u"a.jpe", u"a.jfif"}) {
    TRef<TMemoryStream> s = MemoryOf(bytes.data(), bytes.size());
    TImage* image = LoadImageFromStream(s.Get(), name, false);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Size(), (TPoint{203, 157}));
    image->Free();
  }
  // Without the imaging loader it registers itself.
  ImageLoaders().erase(std::remove_if(ImageLoaders().begin(), ImageLoaders().end(),
                                      [](const TImageLoader& l) { return l.Loader == &OpenPlayerJpegStore; }),
                       ImageLoaders().end());
  // Now neither loader is in the list, so there is no entry to replace and a new one has to be
  // added.
  InstallPlayerJpegLoader();
  EXPECT_EQ(count(), 1);
  ImageLoaders() = saved;
}

}  // namespace
}  // namespace slm::winjpeg
