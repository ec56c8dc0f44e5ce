/*
 * Tests how a video clip becomes a still preview picture: picking the frame and its size,
 * converting planes to RGB, loading through the image loaders, and drawing the film strip on top.
 * No real clip is decoded; a fake source hands out known planes, so results can be recomputed and
 * compared pixel by pixel. In the loader tests a stream goes to the fake factory, which builds
 * that source from static state, and the source logs its frame requests and disposals there. The
 * fixture resets this state and the global hooks before a test body runs. The other tests call the
 * conversion and drawing functions directly.
 */
#include "media/video/SysVideoPreviewLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "imaging/pixels/BitmapTestSupport.h"
#include "imaging/codecs/CodecTestSupport.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/SysBitmapUtils.h"
#include "imaging/codecs/SysMusIcoLoader.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/codecs/kvBitmapLoader.h"
#include "foundation/core/kvLists.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"

namespace slm {
namespace {

// Known planes: every sample is a function of plane, column and row, or comes from the tables.
struct TPlanes {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Y, U, V;  // U and V of ((w + 1) div 2) x ((h + 1) div 2)
  // Rounds up, so a width of 7 gives 4 chroma columns. The vectors hold rows without padding,
  // which makes this the row stride of U and V as well.
  int32_t ChromaWidth() const { return (Width + 1) / 2; }
};

// The planes get three neighbouring seeds instead of a shared one, so that mixing up U and V can
// show in the colours. For 7 x 5 the sizes are 35 samples of Y and 4 * 3 = 12 each of U and V.
TPlanes PatternPlanes(int32_t w, int32_t h, uint32_t seed) {
  TPlanes p;
  p.Width = w;
  p.Height = h;
  const int32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  p.Y = test::Pattern(size_t(w) * h, seed);
  p.U = test::Pattern(size_t(cw) * ch, seed + 1);
  p.V = test::Pattern(size_t(cw) * ch, seed + 2);
  return p;
}

// A frame source double: delivers the same known planes for every frame and records the requests.
struct TSourceLog {
  // Frame numbers in the order they were asked for, including requests that the source then fails.
  std::vector<int32_t> Frames;
  int Disposed = 0;
};

// The planes are copied, but the log is borrowed and has to outlive the source, because Dispose
// still writes to it.
class TFakeSource : public TFrameSource {
 public:
  TFakeSource(const TVideoParams& params, const TPlanes& planes, TSourceLog* log, bool fails = false)
      : mPlanes(planes), mLog(log), mFails(fails) {
    SetParams(params);
  }
  // The count lets a test see at which moment the loader lets go of its source.
  void Dispose() override {
    ++mLog->Disposed;
    TFrameSource::Dispose();
  }
  // The request is logged before the failure check, and a failing source returns without touching
  // the image. On success the frame size of the image must match the planes: the row count comes
  // from the bitmap, the row length from the planes.
  bool GetFrame(int32_t index, TYUVImage* image) override {
    mLog->Frames.push_back(index);
    if (mFails) return false;
    image->Lock();
    const std::vector<uint8_t>* data[3] = {&mPlanes.Y, &mPlanes.U, &mPlanes.V};
    for (int32_t plane = 0; plane < 3; ++plane) {
      TSysBitmap* buffer = image->LockPlane(plane);
      // This cast is unchecked. It relies on the planes of a TDirectYUVImage being
      // TSysDirectWrapper buffers, which PlanesAreA8WithChromaRoundedUp verifies.
      auto* bitmap = static_cast<TSysDirectWrapper*>(buffer)->Bitmap();
      const int32_t w = plane == 0 ? mPlanes.Width : mPlanes.ChromaWidth();
      for (int32_t y = 0; y < bitmap->Height(); ++y)
        std::copy_n(data[plane]->data() + size_t(y) * w, w, bitmap->RowBytes(y));
      image->UnlockPlane(plane, buffer);
    }
    image->Commit();
    image->Unlock();
    return true;
  }
  // Refusing the 24-bit path means a picture seen in these tests must have come through GetFrame
  // and the plane conversion.
  bool GetFrame24(int32_t, TSysBitmap*) override { return false; }

 protected:
  ~TFakeSource() override = default;

 private:
  TPlanes mPlanes;
  TSourceLog* mLog;
  bool mFails;
};

// The defaults describe 200 frames at 25 per second, 8 seconds in all. That is short of ten
// seconds, so the preview frame is the middle one, 100.
TVideoParams Params(int32_t w, int32_t h, uint8_t aspect = 0, double fps = 25, int32_t frames = 200) {
  TVideoParams p;
  p.Width = w;
  p.Height = h;
  p.AspectCode = aspect;
  p.FrameRate = fps;
  p.FrameCount = frames;
  return p;
}

// The frame buffer filled from the planes.
TRef<TDirectYUVImage> FilledImage(const TVideoParams& params, const TPlanes& planes) {
  // Declared before the source so that it is destroyed after it; the source holds a pointer to
  // this log.
  TSourceLog log;
  auto image = TRef<TDirectYUVImage>::Adopt(New<TDirectYUVImage>(params));
  auto source = TRef<TFakeSource>::Adopt(New<TFakeSource>(params, planes, &log));
  EXPECT_TRUE(source->GetFrame(0, image.Get()));
  return image;
}

// The factory hook: answers a fake source for the stream (after reading a little of it, as a
// decoder probing a header would), declines, or throws.
enum class FactoryAnswer { Accept, Decline, Throw };
// The factory hook receives just the stream, the ownership flag and a name, so the tests pass it
// their wishes through static members. SetUp puts these back, since they would otherwise carry
// over from one test to the next.
struct FactoryState {
  static inline FactoryAnswer Reply = FactoryAnswer::Accept;
  static inline TVideoParams Params;
  static inline TPlanes Planes;
  // Sources keep a pointer to this object. Assigning a fresh TSourceLog empties it in place and
  // leaves such pointers valid.
  static inline TSourceLog Log;
  static inline bool FrameFails = false;
  // One entry per factory call, so its length also tells how often the factory was asked.
  static inline std::vector<bool> Owns;
};

// Ownership is recorded first, so calls that end in a throw or a decline are counted too.
TFrameSource* FakeFactory(TStream* stream, bool ownsStream, const std::u16string&) {
  FactoryState::Owns.push_back(ownsStream);
  uint8_t probe[4];
  // Moves the stream on by four bytes. Without this the test for declined streams could not tell a
  // restored position from one that was never changed.
  stream->Read(std::span<uint8_t>(probe, 4), 0, 4);
  if (FactoryState::Reply == FactoryAnswer::Throw) throw TCommonException("not a video");
  if (FactoryState::Reply == FactoryAnswer::Decline) return nullptr;
  return New<TFakeSource>(FactoryState::Params, FactoryState::Planes, &FactoryState::Log, FactoryState::FrameFails);
}

class VideoPreview : public ::testing::Test {
 protected:
  void SetUp() override {
    // Repeating this for each test is harmless, because a second call registers nothing new.
    InstallPreviewLoaders();
    FrameSourceFactory = FakeFactory;
    FrameSourceOpenFilter = nullptr;  // the fake files are not given to the decoding test
    FactoryState::Reply = FactoryAnswer::Accept;
    FactoryState::Params = Params(6, 4);
    FactoryState::Planes = PatternPlanes(6, 4, 7);
    FactoryState::Log = TSourceLog{};
    FactoryState::FrameFails = false;
    FactoryState::Owns.clear();
    // The decorator is saved and then switched off, so that a loaded level can be compared byte
    // for byte with the plain YUVToBitmap result. TearDown puts it back for the tests that follow.
    mDecorator = VideoFrameDecorator;
    VideoFrameDecorator = nullptr;
  }
  void TearDown() override {
    FrameSourceFactory = nullptr;
    VideoFrameDecorator = mDecorator;
  }
  TVideoFrameDecorator mDecorator = nullptr;
};

// --- sizes and frame choice -------------------------------------------------------------------------

TEST(VideoPreviewSizes, DisplaySizeFollowsTheAspectCode) {
  // The height is kept and the width derived from it: code 2 means 16:9, so 576 * 16 / 9 = 1024,
  // and code 1 means 4:3, so 576 * 4 / 3 = 768. Codes 0 and 3 leave the coded size alone. The
  // division drops the fraction: 5 * 16 / 9 = 8.9 gives 8.
  struct Case {
    int32_t W, H;
    uint8_t Aspect;
    TPoint Display;
  } cases[] = {{720, 576, 2, {1024, 576}}, {720, 576, 1, {768, 576}}, {720, 576, 0, {720, 576}},
               {720, 576, 3, {720, 576}},  {1920, 1080, 2, {1920, 1080}}, {7, 5, 2, {8, 5}}};
  for (const Case& c : cases) EXPECT_EQ(VideoDisplaySize(Params(c.W, c.H, c.Aspect)), c.Display) << c.W << "x" << c.H;
}

TEST(VideoPreviewSizes, PreviewShowsTheFrameAtTenSecondsOrTheMiddle) {
  // The earlier of the two frames wins: 1500 frames at 25 give min(250, 750) = 250, while 200
  // frames give min(250, 100) = 100. Ten seconds at 29.97 is 299.7 and rounds to 300. A rate of
  // zero or NAN and a count of zero or less give frame 0, and a rate of 1e300 has to end at the
  // middle frame instead of overflowing an integer.
  struct Case {
    double Fps;
    int32_t Frames;
    int32_t Expected;
  } cases[] = {{25, 200, 100}, {25, 1500, 250}, {29.97, 100000, 300}, {25, 0, 0},
               {25, 1, 0},     {0, 100, 0},     {NAN, 100, 0},        {1e300, 10, 5}, {25, -4, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(PreviewFrameIndex(Params(4, 4, 0, c.Fps, c.Frames)), c.Expected) << c.Fps << " " << c.Frames;
}

TEST(VideoPreviewSizes, OnlySanePreviewSizesAreAccepted) {
  EXPECT_TRUE(IsPreviewableVideo(Params(1, 1)));
  EXPECT_TRUE(IsPreviewableVideo(Params(1920, 1080, 2)));
  // 100000 x 100000 is 10^10 pixels, more than 32 bits can count. The 1 x 60000000 frame is one
  // pixel wide as coded, but code 2 would show it 60000000 * 16 / 9 = 106666666 wide, so it brings
  // the display size into play too.
  for (const TVideoParams& bad : {Params(0, 10), Params(10, 0), Params(-5, 10), Params(100000, 100000),
                                  Params(1, 60000000, 2), Params(2147483647, 2147483647)})
    EXPECT_FALSE(IsPreviewableVideo(bad)) << bad.Width << "x" << bad.Height;
}

TEST(SplitExtensionList, WordsGetAPoint) {
  // Runs of blanks, tabs and line ends count as one separator, and those at either end produce no
  // empty words.
  EXPECT_EQ(SplitExtensionList(u"  avi\tmpg\r\n mp4 "), (std::vector<std::u16string>{u".avi", u".mpg", u".mp4"}));
  EXPECT_TRUE(SplitExtensionList(u" \t ").empty());
  const std::vector<std::u16string> all = SplitExtensionList(kVideoPreviewExtensions);
  // Must stop the test on a mismatch, since front and back are undefined on an empty list. The
  // number follows the extension list and has to change with it.
  ASSERT_EQ(all.size(), 21u);
  EXPECT_EQ(all.front(), u".avi");
  EXPECT_EQ(all.back(), u".f4v");
}

// --- the frame buffer -----------------------------------------------------------------------------

TEST(DirectYUVImage, PlanesAreA8WithChromaRoundedUp) {
  auto image = TRef<TDirectYUVImage>::Adopt(New<TDirectYUVImage>(Params(5, 3, 2)));
  EXPECT_EQ(image->Width(), 5);
  EXPECT_EQ(image->Height(), 3);
  EXPECT_EQ(image->DisplaySize(), (TPoint{5, 3}));  // 3 * 16 div 9
  const TPoint sizes[3] = {{5, 3}, {3, 2}, {3, 2}};
  for (int32_t plane = 0; plane < 3; ++plane) {
    TSysBitmap* buffer = image->LockPlane(plane);
    ASSERT_TRUE(buffer->IsClass(TSysDirectWrapper::Class()));
    TDirectBitmap* bitmap = static_cast<TSysDirectWrapper*>(buffer)->Bitmap();
    // Comparing pointers shows that the locked buffer wraps the image's own plane, so writes
    // through it reach the image without a copy.
    EXPECT_EQ(bitmap, image->Plane(plane));
    EXPECT_EQ(bitmap->Size(), sizes[plane]) << plane;
    EXPECT_EQ(bitmap->PixelFormat(), FormatA8) << plane;
    EXPECT_TRUE(image->UnlockPlane(plane, buffer));
    // A buffer offered for a plane it does not belong to is refused with false. The modulo picks
    // the neighbour, with plane 2 going round to plane 0.
    EXPECT_FALSE(image->UnlockPlane((plane + 1) % 3, buffer));
  }
  test::ExpectAssertion([&] { image->LockPlane(3); }, "Assertion failure");
  test::ExpectAssertion([&] { image->UnlockPlane(3, nullptr); }, "Assertion failure");
}

// --- YUV to RGB -----------------------------------------------------------------------------------

// BT.601 limited range in floating point: the formula the fixed-point conversion approximates.
uint8_t Reference(double value) { return static_cast<uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0)); }

// Takes the chroma sample at half the column and row, with no blending between neighbours. In a
// frame 7 wide, column 6 reads chroma column 3, the last of the 4, which no other column shares.
void ReferenceBGR(const TPlanes& p, int32_t x, int32_t y, uint8_t bgr[3]) {
  const double Y = p.Y[size_t(y) * p.Width + x] - 16.0;
  const size_t c = size_t(y / 2) * p.ChromaWidth() + x / 2;
  const double U = p.U[c] - 128.0, V = p.V[c] - 128.0;
  bgr[0] = Reference(1.164383 * Y + 2.017232 * U);
  bgr[1] = Reference(1.164383 * Y - 0.391762 * U - 0.812968 * V);
  bgr[2] = Reference(1.164383 * Y + 1.596027 * V);
}

TEST(YUVToBitmap, MatchesBT601LimitedRangeOnEveryColumn) {
  // Odd widths and heights included: the last column has its own chroma sample and is filled.
  for (TPoint size : {TPoint{6, 4}, TPoint{7, 5}, TPoint{1, 1}, TPoint{33, 3}}) {
    const TPlanes planes = PatternPlanes(size.X, size.Y, 11 + size.X);
    auto image = FilledImage(Params(size.X, size.Y), planes);
    for (bool alpha : {true, false}) {
      auto bitmap = TRef<TDirectBitmap>::Adopt(YUVToBitmap(image.Get(), alpha));
      ASSERT_EQ(bitmap->Size(), size);
      ASSERT_EQ(bitmap->PixelFormat(), alpha ? FormatA8R8G8B8 : FormatR8G8B8);
      const int32_t bpp = alpha ? 4 : 3;
      for (int32_t y = 0; y < size.Y; ++y) {
        for (int32_t x = 0; x < size.X; ++x) {
          uint8_t expected[3];
          ReferenceBGR(planes, x, y, expected);
          const uint8_t* got = bitmap->RowBytes(y) + size_t(x) * bpp;
          // The fixed-point result may differ by one step per channel from the rounded
          // floating-point value.
          for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(got[c], expected[c], 1) << size.X << "x" << size.Y << " at " << x << "," << y << " c" << c;
          if (alpha) {
            EXPECT_EQ(got[3], 255);
          }
        }
      }
    }
  }
}

// For the matrix and range of the clip, as the show draws it.
TEST(YUVToBitmap, AgreesWithFfmpegWithinOne) {
  SLM_REQUIRE(test::HaveTools({"ffmpeg"}), "ffmpeg missing");
  // ffmpeg converts an even frame; our odd frame is its first 15 x 7 pixels with the same chroma, so
  // its last column shares chroma column 7 with ffmpeg's column 15.
  const TPlanes even = PatternPlanes(16, 8, 3);
  test::TempDir dir;
  std::string raw(even.Y.begin(), even.Y.end());
  raw.append(even.U.begin(), even.U.end());
  raw.append(even.V.begin(), even.V.end());
  // Raw yuv420p is the three planes one after another with no header: 128 + 32 + 32 = 192 bytes
  // for 16 x 8.
  test::WriteBytes(dir / "in.yuv", raw);
  struct Case {
    const char* Matrix;  // ffmpeg's name
    const char* Range;
    uint8_t Code;
    bool FullRange;
  };
  const Case cases[] = {
      {"bt601", "tv", 6, false}, {"bt709", "tv", 1, false}, {"bt601", "pc", 5, true}, {"bt709", "pc", 1, true}};
  for (const Case& c : cases) {
    // The neighbor flag makes ffmpeg repeat a chroma sample over the pixels it covers instead of
    // interpolating; a smoothing scaler would differ from our conversion by far more than one.
    ASSERT_EQ(test::RunShell("ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 16x8 -i '" + (dir / "in.yuv") +
                             "' -vf scale=in_color_matrix=" + c.Matrix + ":in_range=" + c.Range +
                             ":flags=neighbor+accurate_rnd+full_chroma_int -f rawvideo -pix_fmt rgb24 '" +
                             (dir / "out.rgb") + "'"),
              0);
    const std::string rgb = test::ReadBytes(dir / "out.rgb");
    ASSERT_EQ(rgb.size(), 16u * 8 * 3);

    // The chroma planes can stay as they are, because 15 x 7 rounds up to the same 8 x 4 chroma
    // samples as 16 x 8. Just the Y plane has to lose its last column and last row.
    TPlanes odd = even;
    odd.Width = 15;
    odd.Height = 7;
    odd.Y.clear();
    for (int32_t y = 0; y < 7; ++y) odd.Y.insert(odd.Y.end(), even.Y.begin() + y * 16, even.Y.begin() + y * 16 + 15);
    for (const TPlanes* p : {&even, static_cast<const TPlanes*>(&odd)}) {
      TVideoParams params = Params(p->Width, p->Height);
      params.ColorMatrix = c.Code;
      params.FullRange = c.FullRange ? 1 : 0;
      auto image = FilledImage(params, *p);
      auto bitmap = TRef<TDirectBitmap>::Adopt(YUVToBitmap(image.Get(), false));
      for (int32_t y = 0; y < p->Height; ++y) {
        for (int32_t x = 0; x < p->Width; ++x) {
          const uint8_t* got = bitmap->RowBytes(y) + size_t(x) * 3;
          // The row stride in ffmpeg's output remains 16 pixels for the odd frame too, as it is
          // compared with a corner of the even picture.
          const auto* want = reinterpret_cast<const uint8_t*>(rgb.data()) + (size_t(y) * 16 + x) * 3;
          for (int k = 0; k < 3; ++k)  // ffmpeg writes red first, the bitmap blue first
            EXPECT_NEAR(got[k], want[2 - k], 1)
                << c.Matrix << " " << c.Range << " " << p->Width << " at " << x << "," << y << " c" << k;
        }
      }
    }
  }
}

TEST(YUVToBitmap, ResizesToTheDisplaySize) {
  // A flat grey frame stays flat when stretched from 6 x 4 to 5 x 4 (4 * 4 div 3).
  TPlanes planes = PatternPlanes(6, 4, 1);
  // With neutral chroma the grey level is 1.164383 * (126 - 16) = 128.08, rounded to 128, which is
  // the 0x80 expected in the three colour channels below.
  std::fill(planes.Y.begin(), planes.Y.end(), 126);
  std::fill(planes.U.begin(), planes.U.end(), 128);
  std::fill(planes.V.begin(), planes.V.end(), 128);
  auto image = FilledImage(Params(6, 4, 1), planes);
  auto bitmap = TRef<TDirectBitmap>::Adopt(YUVToBitmap(image.Get(), true));
  ASSERT_EQ(bitmap->Size(), (TPoint{5, 4}));
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(bitmap->Row32(y)[x], 0xFF808080u) << x << "," << y;
}

// --- the loader -----------------------------------------------------------------------------------

TEST_F(VideoPreview, RegisteredForItsExtensionsAfterTheMusicIcons) {
  InstallPreviewLoaders();  // a second call adds nothing
  int found = 0;
  // Set once the music icon loader has gone by, so the check further down proves the order of the
  // list and not just that both are present.
  bool musicSeen = false;
  for (const TImageLoader& loader : ImageLoaders()) {
    if (loader.Loader == OpenMusIcoStore) musicSeen = true;
    if (loader.Loader != OpenVideoPreviewStore) continue;
    ++found;
    EXPECT_TRUE(musicSeen);
    EXPECT_EQ(loader.Extensions, SplitExtensionList(kVideoPreviewExtensions));
    EXPECT_EQ(loader.Rank, static_cast<int32_t>(TLoaderRank::VideoPreview));
  }
  EXPECT_EQ(found, 1);
}

TEST_F(VideoPreview, KeptStreamIsReadAtOnceOwnedStreamLater) {
  FactoryState::Params = Params(6, 4, 0, 25, 200);
  for (bool owns : {false, true}) {
    FactoryState::Log = TSourceLog{};
    TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>(16, 9));
    // Gives the loader a reference of its own to take over. The test's TRef keeps the other, so
    // the stream can still be inspected after the source has released its share.
    if (owns) stream->AddRef();
    auto image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), u"/v/clip.MP4", owns));
    ASSERT_TRUE(image) << owns;
    EXPECT_EQ(FactoryState::Owns, std::vector<bool>{false});  // the loader never hands its stream over
    EXPECT_EQ(image->Size(), (TPoint{6, 4}));
    EXPECT_EQ(image->PixelFormat(), FormatA8R8G8B8);
    // The caller's stream may go away: its frame is read already and the source let go.
    EXPECT_EQ(FactoryState::Log.Frames, owns ? std::vector<int32_t>{} : std::vector<int32_t>{100});
    EXPECT_EQ(FactoryState::Log.Disposed, owns ? 0 : 1);
    EXPECT_EQ(stream->RefCount(), owns ? 2 : 1);  // a stream handed over is kept by the source

    // For an owned stream this call triggers the one frame read, after which source and stream are
    // let go. For a kept stream it delivers the frame read during loading, so the log shows a
    // single request of frame 100 either way.
    auto* level = static_cast<TDirectBitmap*>(image->Store()->GetMipLevel(0, FormatA8R8G8B8, TDirectBitmap::Class()));
    ASSERT_TRUE(level);
    EXPECT_EQ(FactoryState::Log.Frames, std::vector<int32_t>{100});
    EXPECT_EQ(FactoryState::Log.Disposed, 1);
    EXPECT_EQ(stream->RefCount(), 1);
    // The temporary image lives until the end of this statement, long enough for YUVToBitmap to
    // build a bitmap of its own from it.
    auto expected = TRef<TDirectBitmap>::Adopt(YUVToBitmap(FilledImage(FactoryState::Params, FactoryState::Planes).Get(), true));
    EXPECT_EQ(test::BytesOf(level), test::BytesOf(expected.Get()));
    // Without this the second round would find two entries and fail the comparison with a single
    // one.
    FactoryState::Owns.clear();
  }
}

TEST_F(VideoPreview, DeclinedStreamIsLeftWhereItWasFound) {
  struct Case {
    const char* Label;
    FactoryAnswer Reply;
    TVideoParams Params;
  } cases[] = {{"declined", FactoryAnswer::Decline, Params(6, 4)},
               {"throws", FactoryAnswer::Throw, Params(6, 4)},
               {"no frame size", FactoryAnswer::Accept, Params(0, 4)},
               {"huge frame", FactoryAnswer::Accept, Params(100000, 100000)}};
  for (const Case& c : cases) {
    FactoryState::Reply = c.Reply;
    FactoryState::Params = c.Params;
    FactoryState::Log = TSourceLog{};
    for (bool owns : {false, true}) {
      TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>(16, 9));
      // A start other than 0 tells a loader that restores the position from one that merely
      // rewinds.
      stream->SetPosition(3);
      if (owns) stream->AddRef();
      TBitmapStore* store = OpenVideoPreviewStore(stream.Get(), u"a.avi", owns, nullptr, nullptr);
      EXPECT_EQ(store, nullptr) << c.Label;
      EXPECT_EQ(stream->GetPosition(), 3) << c.Label;
      // A loader that declines leaves the stream to its caller.
      EXPECT_EQ(stream->RefCount(), owns ? 2 : 1) << c.Label;
      // The loader declined, so the reference added above is still ours to give back.
      if (owns) stream->Free();
    }
    if (c.Reply == FactoryAnswer::Accept) {
      // One source for each value of owns: the log is emptied per case, not per round. A source
      // that opened but has an unusable frame size must still be disposed.
      EXPECT_EQ(FactoryState::Log.Disposed, 2) << c.Label;
    }
  }
}

TEST_F(VideoPreview, FrameTheSourceCannotDeliverFailsTheLevel) {
  FactoryState::FrameFails = true;
  TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>(16, 9));
  auto image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), u"a.mkv", false));
  ASSERT_TRUE(image);
  // The failed read has already happened here, as the stream is not owned, and the source is gone.
  // Loading still yields an image; the error comes out when the level is asked for.
  EXPECT_EQ(FactoryState::Log.Disposed, 1);
  EXPECT_THROW(image->Store()->GetMipLevel(0, FormatA8R8G8B8, nullptr), EImageDecodeError);
}

TEST_F(VideoPreview, DecoratorTakesTheFrameOver) {
  // The hook's lambda captures nothing, so the counter has to be static. It is therefore reset by
  // hand, or a repeated run in the same process would start from the old count.
  static int calls = 0;
  calls = 0;
  VideoFrameDecorator = [](TBitmap* bitmap, bool takeOver) -> TBitmap* {
    ++calls;
    EXPECT_TRUE(takeOver);
    EXPECT_EQ(bitmap->PixelFormat(), FormatA8R8G8B8);
    return bitmap;
  };
  TRef<TMemoryStream> stream = test::MemoryOf(std::vector<uint8_t>(16, 9));
  auto image = TRef<TImage>::Adopt(LoadImageFromStream(stream.Get(), u"a.mkv", false));
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->Store()->GetMipLevel(0, nullptr, nullptr));
  EXPECT_EQ(calls, 1);
}

// --- the film strip -------------------------------------------------------------------------------

TEST(FilmStrip, StoredPictureIsA58By187Bmp) {
  EXPECT_EQ(FilmStripBmpData().size(), 43438u);
  TStringStream* stream = New<TStringStream>(FilmStripBmpData());
  auto bitmap = TRef<TDirectBitmap>::Adopt(ReadBmpFile(stream));
  // ReadBmpFile leaves the stream to its caller, so the reference from New is released here.
  stream->Free();
  ASSERT_TRUE(bitmap);
  EXPECT_EQ(bitmap->Size(), (TPoint{58, 187}));
  ASSERT_TRUE(FilmStripPicture());
  EXPECT_EQ(FilmStripPicture()->Size(), (TPoint{58, 187}));
}

TEST(FilmStrip, BandsCoverTheEdgesOfNarrowAndWideFrames) {
  // 160 x 90 is exactly 16:9 (narrow): band 90 high, strip 28 wide, f = 13, no inset.
  // 200 x 90 is wide: band round(126) = 126, strip round(39.08) = 39, f = 18, inset round(18) = 18.
  struct Case {
    int32_t W, H;
    // The strip keeps the proportions of the 58 x 187 picture: 90 * 58 / 187 = 27.9 gives 28. In
    // these cases F is half the strip, rounded down, less one: 39 / 2 - 1 = 18. Inset is half of
    // what the band exceeds the frame by: (126 - 90) / 2 = 18.
    int32_t Band, Strip, F, Inset;
  } cases[] = {{160, 90, 90, 28, 13, 0}, {200, 90, 126, 39, 18, 18}, {90, 160, 160, 50, 24, 0}};
  for (const Case& c : cases) {
    auto frame = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(c.W, c.H, FormatA8R8G8B8));
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x) frame->Row32(y)[x] = 0xFF000000u | uint32_t(x * 7 + y * 131);
    const test::Bytes before = test::BytesOf(frame.Get());
    auto result = TRef<TBitmap>::Adopt(FilmStripDecoration(frame.Get(), false));
    ASSERT_TRUE(result && result->IsClass(TSysDirectWrapper::Class()));
    TDirectBitmap* out = static_cast<TSysDirectWrapper*>(result.Get())->Bitmap();
    EXPECT_NE(out, frame.Get());
    EXPECT_EQ(test::BytesOf(frame.Get()), before);  // not taken over: left alone
    ASSERT_EQ(out->Size(), frame->Size());

    auto strip = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(c.Strip, c.Band, FormatA8R8G8B8));
    StretchNearest32(FilmStripPicture(), strip.Get());
    TDirectBitmap* s = static_cast<TSysDirectWrapper*>(strip.Get())->Bitmap();
    for (int32_t y = 0; y < c.H; ++y) {
      for (int32_t x = 0; x < c.W; ++x) {
        uint32_t expected = frame->Row32(y)[x];
        // The left edge skips strip column 0. For the 160 wide frame, columns 0 to 11 show strip
        // columns 1 to 12, and the right edge, columns 147 to 159, goes on with 13 to 25. The
        // inset centres a band taller than the frame: row 0 of the 200 x 90 frame reads strip row
        // 18.
        if (x < c.F - 1) expected = s->Row32(y + c.Inset)[x + 1];
        if (x >= c.W - c.F) expected = s->Row32(y + c.Inset)[c.F + x - (c.W - c.F)];
        ASSERT_EQ(out->Row32(y)[x], expected) << c.W << "x" << c.H << " at " << x << "," << y;
      }
    }
  }
}

TEST(FilmStrip, TakesOverOrConvertsAndSurvivesTinyFrames) {
  // An "A8R8G8B8" TDirectBitmap taken over is wrapped itself.
  TDirectBitmap* own = New<TDirectBitmap>(32, 18, FormatA8R8G8B8);
  auto wrapped = TRef<TBitmap>::Adopt(FilmStripDecoration(own, true));
  EXPECT_EQ(static_cast<TSysDirectWrapper*>(wrapped.Get())->Bitmap(), own);
  // A 24-bit frame is converted (and released when taken over).
  for (TPoint size : {TPoint{32, 18}, TPoint{1, 1}, TPoint{3, 1}, TPoint{1, 3}}) {
    TDirectBitmap* rgb = New<TDirectBitmap>(size.X, size.Y, FormatR8G8B8);
    auto result = TRef<TBitmap>::Adopt(FilmStripDecoration(rgb, true));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->PixelFormat(), FormatA8R8G8B8);
    EXPECT_EQ(result->Size(), size);
  }
}

}  // namespace
}  // namespace slm
