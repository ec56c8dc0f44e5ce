/*
 * Compares the GIF frame source with ImageMagick, whose coalesced frames serve as the reference
 * for the drawn canvas. The source turns the GIF's varying delays into a fixed frame rate, so a
 * test first maps a frame number to the image shown then and compares the canvas with that image.
 * The counter of decoded images shows how much work random access costs. Some files are patched
 * after ImageMagick has written them, to set a loop count or an image position. The last test
 * replaces the global factory and filter hooks and has to put them back.
 */
#include "media/video/GifVideoSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"

namespace slm {
namespace {

// An image that offers its RGBA plane.
class TRgbaImage : public TYUVImage {
 public:
  // The 32-bit bitmap is the sole plane this image offers; LockPlane answers null for the others.
  // SetRGBAMode announces that plane, and the image keeps ownership of the bitmap until Dispose.
  TRgbaImage(int32_t w, int32_t h) : TYUVImage(w, h), mBitmap(CreateDirectSysBitmap(w, h, FormatA8R8G8B8)) {
    SetRGBAMode(true);
  }
  void Dispose() override {
    FreeAndNil(mBitmap);
    TYUVImage::Dispose();
  }
  TSysBitmap* LockPlane(int32_t plane) override { return plane == kPlaneRGBA ? mBitmap : nullptr; }
  bool UnlockPlane(int32_t plane, TSysBitmap* bitmap) override { return plane == kPlaneRGBA && bitmap == mBitmap; }
  void Commit() override {}
  TSysBitmap* Bitmap() const { return mBitmap; }

 protected:
  ~TRgbaImage() override = default;

 private:
  TSysBitmap* mBitmap;
};

// The cast is unchecked and holds for .gif names. CreateGifSource hands other names on to
// FrameSourceFactory, whose result may be of another class. A null result stays null and gives an
// empty reference.
TRef<TGifVideoSource> OpenGif(const std::string& path) {
  TFrameSource* source = CreateGifSource(OpenFileForRead(UTF8ToWide(path)), true, UTF8ToWide(path));
  return TRef<TGifVideoSource>::Adopt(static_cast<TGifVideoSource*>(source));
}

// ImageMagick's coalesced frames as RGBA bytes, one after the other.
std::string Coalesced(const std::string& gif) {
  // Coalescing turns each image into the full canvas a viewer would see, with offsets and disposal
  // applied, so image i starts at i * width * height * 4. The output lies next to the GIF.
  const std::string out = gif + ".rgba";
  EXPECT_EQ(test::RunTool({"convert", gif, "-coalesce", "-depth", "8", "rgba:" + out}), 0);
  return test::ReadBytes(out);
}

// The image's canvas equals the coalesced frame; colour is ignored where alpha is 0.
void ExpectFrame(TRgbaImage* image, const std::string& frames, int32_t index, const std::string& label) {
  const int32_t w = image->Width(), h = image->Height();
  const size_t frameBytes = size_t(w) * h * 4;
  // Guards the reads below against a reference that is too short, for instance when the tool
  // failed. A failed ASSERT leaves just this function; the calling test goes on.
  ASSERT_LE((index + 1) * frameBytes, frames.size()) << label;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* got = image->Bitmap()->ScanLine(y);  // B, G, R, A
    const auto* want = reinterpret_cast<const uint8_t*>(frames.data() + index * frameBytes + size_t(y) * w * 4);
    for (int32_t x = 0; x < w; ++x, got += 4, want += 4) {
      ASSERT_EQ(got[3], want[3]) << label << " alpha at " << x << "," << y;
      // Alpha has been compared by now. A fully transparent pixel shows no colour, and the two
      // decoders may keep different bytes there.
      if (want[3] == 0) continue;
      ASSERT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0]) << label << " colour at " << x << "," << y;
    }
  }
}

// Sets the loop count of the looping extension (ImageMagick leaves the extension out for 1).
void SetLoopCount(const std::string& path, uint16_t count) {
  std::string bytes = test::ReadBytes(path);
  // The tag is the 11-character name, the block size 3 and the sub-block number 1, together 13
  // bytes. The 16-bit count follows directly. The file must already have the extension, so callers
  // write it with -loop 2 and patch it afterwards.
  const std::string tag = std::string("NETSCAPE2.0\x03\x01", 13);
  const size_t at = bytes.find(tag);
  ASSERT_NE(at, std::string::npos) << path;
  // GIF numbers are stored low byte first: a count of 1 becomes the bytes 1, 0. Zero stands for
  // endless looping.
  bytes[at + tag.size()] = static_cast<char>(count & 0xFF);
  bytes[at + tag.size() + 1] = static_cast<char>(count >> 8);
  test::WriteBytes(path, bytes);
}

// Six frames: offsets, transparency, disposal 1 and 2, delays of 0.
std::string MakeAnimation(const test::TempDir& dir) {
  // The lime image, the third, is disposed to the background, and the yellow one after it overlaps
  // its area. A source that left the lime pixels standing would differ from the reference there.
  // The transparent borders of the blue, yellow and cyan images must let the canvas below show
  // through.
  const std::string path = dir / "anim.gif";
  EXPECT_EQ(test::RunTool({"convert", "-dispose", "none", "-delay", "0", "-size", "40x30", "xc:red", "-delay", "10",
                           "(", "-size", "16x16", "xc:none", "-fill", "blue", "-draw", "rectangle 4,4,11,11", "-set",
                           "page", "+5+5", ")", "-dispose", "background", "-delay", "20", "(", "-size", "12x8",
                           "xc:lime", "-set", "page", "+20+10", ")", "-dispose", "none", "-delay", "0", "(", "-size",
                           "16x16", "xc:none", "-fill", "yellow", "-draw", "rectangle 0,0,7,7", "-set", "page",
                           "+18+8", ")", "-dispose", "background", "-delay", "10", "(", "-size", "6x6", "xc:magenta",
                           "-set", "page", "+30+20", ")", "-dispose", "none", "-delay", "30", "(", "-size", "8x8",
                           "xc:none", "-fill", "cyan", "-draw", "rectangle 2,2,5,5", "-set", "page", "+1+1", ")",
                           "-loop", "0", path}),
            0);
  return path;
}

TEST(GifSource, FramesEqualImageMagickCoalesce) {
  SLM_REQUIRE_TOOLS("convert");
  test::TempDir dir;
  const std::string path = MakeAnimation(dir);
  const std::string frames = Coalesced(path);
  auto source = OpenGif(path);
  ASSERT_TRUE(source);
  const TVideoParams& p = source->Params();
  // Delays 50 (for 0), 100, 200, 50, 100 and 300 ms.
  EXPECT_EQ(p.Width, 40);
  EXPECT_EQ(p.Height, 30);
  // One frame number lasts 50 ms, which fits all the delays: 1000 / 50 = 20 a second. The delays
  // add up to the 800 ms of LoopDuration, and endless looping is reported as a million frames.
  EXPECT_DOUBLE_EQ(p.FrameRate, 20.0);
  EXPECT_EQ(p.LoopDuration, 800);
  EXPECT_EQ(p.FrameCount, 1000000);
  EXPECT_EQ(p.Codec, "GIF");
  EXPECT_EQ(p.RGBAFrames, 1);
  auto image = TRef<TRgbaImage>::Adopt(New<TRgbaImage>(40, 30));
  // A number stands for 50 ms, and the images begin at 0, 50, 150, 350, 400 and 500 ms. Number 7
  // is 350 ms, so image 3. Number 16 is 800 ms, the exact end of a pass, and is expected to show
  // image 5 still; number 17 lies 50 ms into the next pass and shows image 1. The later cases jump
  // back and forth, so the canvas must be rebuilt correctly after going backwards.
  struct Case {
    int32_t Number;  // frame number at 20 per second
    int32_t Shown;   // GIF frame shown then
  } const cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {6, 2}, {7, 3}, {8, 4}, {9, 4}, {10, 5}, {15, 5},
                     {16, 5}, {17, 1}, {4, 2}, {23, 3}, {0, 0}, {26, 5}, {8, 4}};
  for (const Case& c : cases) {
    EXPECT_EQ(source->GifFrameOfNumber(c.Number), c.Shown) << c.Number;
    ASSERT_TRUE(source->GetFrame(c.Number, image.Get())) << c.Number;
    ExpectFrame(image.Get(), frames, c.Shown, "number " + std::to_string(c.Number));
  }
  // The 24-bit form carries the same colours.
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(40, 30, FormatR8G8B8));
  ASSERT_TRUE(source->GetFrame24(3, bitmap.Get()));
  // Number 3 shows image 2, which starts at 2 * 40 * 30 * 4 = 9600 bytes. The pixel at 22,12 lies
  // inside the lime rectangle, which covers columns 20 to 31 and rows 10 to 17. The 24-bit row
  // holds blue first, hence the swapped indices below.
  const auto* want = reinterpret_cast<const uint8_t*>(frames.data() + 2 * 40 * 30 * 4 + (12 * 40 + 22) * 4);
  const uint8_t* got = bitmap->ScanLine(12) + 22 * 3;
  EXPECT_TRUE(got[0] == want[2] && got[1] == want[1] && got[2] == want[0]);
}

// Random access goes back at most to the nearest cached key frame (every tenth).
TEST(GifSource, RandomAccessEqualsSequentialPlay) {
  SLM_REQUIRE_TOOLS("convert");
  test::TempDir dir;
  const std::string path = dir / "many.gif";
  // A delay of 5 hundredths is 50 ms for each image. With equal delays the frame number and the
  // image number are the same, which lets the loop below use n for both.
  std::vector<std::string> args = {"convert", "-dispose", "none", "-delay", "5", "-size", "24x24", "xc:white"};
  for (int i = 1; i < 22; ++i) {
    // Offsets run up to 19, so a 5 x 5 patch ends at column or row 24 at most and stays on the
    // canvas. Every third image is disposed to the background, which makes the canvas depend on
    // earlier disposals as well as earlier drawing.
    args.insert(args.end(), {"-dispose", i % 3 == 0 ? "background" : "none", "(", "-size", "5x5",
                             i % 2 ? "xc:black" : "xc:none", "-fill", "blue", "-draw", "point 2,2", "-set", "page",
                             "+" + std::to_string(i % 20) + "+" + std::to_string((i * 7) % 20), ")"});
  }
  args.insert(args.end(), {"-loop", "2", path});
  ASSERT_EQ(test::RunTool(args), 0);
  SetLoopCount(path, 1);
  const std::string frames = Coalesced(path);
  auto source = OpenGif(path);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Params().FrameCount, 22);  // loop count 1: one pass
  auto image = TRef<TRgbaImage>::Adopt(New<TRgbaImage>(24, 24));
  for (int32_t n : {21, 3, 17, 11, 12, 13, 9, 0, 21, 20, 5, 21}) {
    // DecodedImages keeps counting over the life of the source, so the cost of one request is the
    // difference taken around it.
    const int32_t before = source->DecodedImages();
    ASSERT_TRUE(source->GetFrame(n, image.Get())) << n;
    ExpectFrame(image.Get(), frames, n, "frame " + std::to_string(n));
    EXPECT_LE(source->DecodedImages() - before, 21) << n;
  }
  // Frame 21 after 20 is the next one: one image decoded. Frame 21 again after 3: its key canvas
  // (20) is cached, one image.
  ASSERT_TRUE(source->GetFrame(20, image.Get()));
  int32_t before = source->DecodedImages();
  ASSERT_TRUE(source->GetFrame(21, image.Get()));
  EXPECT_EQ(source->DecodedImages() - before, 1);
  ASSERT_TRUE(source->GetFrame(3, image.Get()));
  before = source->DecodedImages();
  ASSERT_TRUE(source->GetFrame(21, image.Get()));
  EXPECT_EQ(source->DecodedImages() - before, 1);
  ExpectFrame(image.Get(), frames, 21, "frame 21 again");
  // Past the one pass the last frame stays.
  EXPECT_EQ(source->GifFrameOfNumber(60), 21);
}

TEST(GifSource, RatesAndLengthsFollowTheDelays) {
  SLM_REQUIRE_TOOLS("convert");
  test::TempDir dir;
  // Delays and loop count go in, the other fields are expected. Three delays of 0 count as 50 ms
  // each, a pass of 150 ms; number 7 is 350 ms, 50 ms into the third pass, so image 1. With 10, 20
  // and 30 hundredths played once there are 600 / 100 = 6 frames, and number 7 lies past the end,
  // so the last image, 2, stays.
  struct Case {
    const char* Label;
    std::vector<int> Delays;  // hundredths
    int Loop;
    double Rate;
    int32_t LoopMs;
    int32_t Count;
    int32_t Frame7;  // the image shown for frame number 7
  } const cases[] = {
      {"delays of 0", {0, 0, 0}, 0, 20.0, 150, 1000000, 1},
      {"two and three seconds", {200, 300}, 0, 1.0, 5000, 1000000, 1},
      {"10 20 30 endless", {10, 20, 30}, 0, 10.0, 600, 1000000, 1},
      {"10 20 30 once", {10, 20, 30}, 1, 10.0, 600, 6, 2},
  };
  for (const Case& c : cases) {
    const std::string path = dir / (std::string(c.Label) + ".gif");
    std::vector<std::string> args = {"convert"};
    const char* colours[] = {"xc:red", "xc:green", "xc:blue"};
    for (size_t i = 0; i < c.Delays.size(); ++i)
      args.insert(args.end(), {"-delay", std::to_string(c.Delays[i]), "-size", "4x4", colours[i % 3]});
    // The loop count here is a placeholder that makes ImageMagick write the extension;
    // SetLoopCount then stores the case's own value, including the 1 that the tool would leave
    // out.
    args.insert(args.end(), {"-loop", "2", path});
    ASSERT_EQ(test::RunTool(args), 0) << c.Label;
    SetLoopCount(path, static_cast<uint16_t>(c.Loop));
    auto source = OpenGif(path);
    ASSERT_TRUE(source) << c.Label;
    EXPECT_DOUBLE_EQ(source->Params().FrameRate, c.Rate) << c.Label;
    EXPECT_EQ(source->Params().LoopDuration, c.LoopMs) << c.Label;
    EXPECT_EQ(source->Params().FrameCount, c.Count) << c.Label;
    EXPECT_EQ(source->GifFrameOfNumber(7), c.Frame7) << c.Label;
  }
}

// A sub-image reaching past the logical screen is drawn clipped; one far outside draws nothing.
TEST(GifSource, SubImagesAreClippedToTheScreen) {
  SLM_REQUIRE_TOOLS("convert");
  test::TempDir dir;
  const std::string path = dir / "clip.gif";
  ASSERT_EQ(test::RunTool({"convert", "-delay", "10", "-size", "8x8", "xc:red", "(", "-size", "4x4", "xc:blue", "-set",
                           "page", "8x8+6+6", ")", "-loop", "0", path}),
            0);
  const std::string frames = Coalesced(path);
  auto source = OpenGif(path);
  ASSERT_TRUE(source);
  // The second image is 4 x 4 at 6,6 on an 8 x 8 screen, so 8 - 6 = 2 columns and rows remain.
  // FrameData gives the clipped size, not the one stored in the file.
  const TGifFrameData* second = source->FrameData(1);
  EXPECT_EQ(second->Left, 6);
  EXPECT_EQ(second->Width, 2);
  EXPECT_EQ(second->Height, 2);
  auto image = TRef<TRgbaImage>::Adopt(New<TRgbaImage>(8, 8));
  ASSERT_TRUE(source->GetFrame(1, image.Get()));
  ExpectFrame(image.Get(), frames, 1, "clipped");
  // The same picture with its second image moved far outside the screen.
  std::string bytes = test::ReadBytes(path);
  // An image descriptor starts with the byte 0x2c, followed by left and top as 16-bit numbers, low
  // byte first. The length 5 is given because the text contains zero bytes, which would otherwise
  // end it early.
  const size_t at = bytes.find(std::string("\x2c\x06\x00\x06\x00", 5));
  ASSERT_NE(at, std::string::npos);
  // Left and top both become 0x7f7f, which is 32639 and far beyond the 8 x 8 screen. The image
  // must then have no width, and the canvas keeps the first image's picture.
  bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = bytes[at + 4] = '\x7f';
  test::WriteBytes(dir / "far.gif", bytes);
  auto far = OpenGif(dir / "far.gif");
  ASSERT_TRUE(far);
  EXPECT_EQ(far->FrameData(1)->Width, 0);
  ASSERT_TRUE(far->GetFrame(1, image.Get()));
  ExpectFrame(image.Get(), frames, 0, "nothing drawn");
}

TEST(GifSource, OnlyLoopingGifsBecomeSources) {
  SLM_REQUIRE_TOOLS("convert");
  test::TempDir dir;
  ASSERT_EQ(test::RunTool({"convert", "-size", "4x4", "xc:red", dir / "still.gif"}), 0);
  ASSERT_EQ(test::RunTool({"convert", "-delay", "10", "-size", "4x4", "xc:red", "xc:blue", "-loop", "0",
                           dir / "LOOP.GIF"}),
            0);
  EXPECT_FALSE(OpenGif(dir / "still.gif"));
  EXPECT_FALSE(IsAnimatedGifFile(UTF8ToWide(dir / "still.gif")));
  EXPECT_TRUE(OpenGif(dir / "LOOP.GIF"));  // the extension compares without case
  int64_t size = 0;
  // The size handed back is the length of the whole file in bytes.
  EXPECT_TRUE(ReadGifAnimationInfo(UTF8ToWide(dir / "LOOP.GIF"), size));
  EXPECT_EQ(size, static_cast<int64_t>(test::ReadBytes(dir / "LOOP.GIF").size()));
  test::WriteBytes(dir / "cut.gif", test::ReadBytes(dir / "LOOP.GIF").substr(0, 40));
  EXPECT_FALSE(IsAnimatedGifFile(UTF8ToWide(dir / "cut.gif")));
  auto cut = OpenGif(dir / "cut.gif");  // damaged: no source or a source without crash
  test::WriteBytes(dir / "text.gif", "GIF89a but nothing more");
  EXPECT_FALSE(OpenGif(dir / "text.gif"));
}

// The GIF factory and filter stand in front of the video ones: GIFs are never given to the
// decoding test, other files pass on.
TEST(GifSource, FactoryAndFilterPassOtherFilesOn) {
  // Lambdas without captures cannot reach ordinary local variables, but they can use static ones,
  // so the recorded names are kept in static vectors.
  static std::vector<std::u16string> filtered, made;
  // The hooks are global. They are saved before the test's own are set and restored at the end, so
  // that later tests do not call the recording lambdas.
  const TFrameSourceFactory savedFactory = FrameSourceFactory;
  const TFrameSourceOpenFilter savedFilter = FrameSourceOpenFilter;
  FrameSourceFactory = [](TStream* stream, bool owns, const std::u16string& name) -> TFrameSource* {
    made.push_back(name);
    if (owns) slm::Free(stream);
    return nullptr;
  };
  FrameSourceOpenFilter = [](const std::u16string& name) {
    filtered.push_back(name);
    return false;
  };
  // Must come after the recording hooks are set, because the GIF hooks pass other files on to
  // those they find installed. The .GIF name is answered at once and never reaches the recorder.
  InstallGifSource();
  EXPECT_TRUE(GifOpenFilter(u"/a/b.GIF"));
  EXPECT_FALSE(GifOpenFilter(u"/a/b.mp4"));
  auto stream = TRef<TMemoryStream>::Adopt(New<TMemoryStream>());
  // A second reference keeps the stream alive after its new owner has freed it. The count goes
  // from 2 to 1 if it is released exactly once on the way through both factories.
  stream->AddRef();
  EXPECT_EQ(CreateGifSource(stream.Get(), true, u"/a/c.avi"), nullptr);
  EXPECT_EQ(stream->RefCount(), 1);
  EXPECT_EQ(filtered, std::vector<std::u16string>{u"/a/b.mp4"});
  EXPECT_EQ(made, std::vector<std::u16string>{u"/a/c.avi"});
  FrameSourceFactory = savedFactory;
  FrameSourceOpenFilter = savedFilter;
}

}  // namespace
}  // namespace slm
