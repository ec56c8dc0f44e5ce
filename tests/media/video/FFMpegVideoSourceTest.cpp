/*
 * Compares the frame source for video files with what ffmpeg and ffprobe report for the same clip.
 * Clips are encoded into a temporary directory and opened through OpenSource; their parameters,
 * planes, 24-bit rows and alpha rows are then held against the tools' output byte for byte.
 * TDirectYUVImage receives the three YUV planes, while TPlaneImage offers a single gray or RGBA
 * plane, so that the source has to write that form instead. Further tests count decodes, feed in
 * damaged files, and go through the general entry points, which need InstallPreviewLoaders to run
 * first.
 */
#include "media/video/FFMpegVideoSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "foundation/streams/kxFileStream.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/SysBitmap.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "media/video/SysVideoPreviewLoader.h"

namespace slm {
namespace {

// One clip to encode and the values expected from it. Args holds the ffmpeg arguments without the
// output path, which MakeSourceClip appends last. Aspect is the expected AspectCode: 2 for the 128
// x 72 clips, 1 for 160 x 120 and 0 for 161 x 121, which has neither shape.
struct SourceClip {
  const char* Name;
  std::vector<std::string> Args;
  const char* Codec;
  uint8_t Aspect;
  const char* Planes = "yuv420p";  // the planes as ffmpeg gives them
};

// The first entry must stay the 128 x 72 H.264 clip of 50 frames: several tests take
// kSourceClips[0] and write its size or frame count as plain numbers. A new clip that does not
// last two seconds also needs its own case in the duration check.
const SourceClip kSourceClips[] = {
    {"h264.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=128x72:rate=25", "-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "2",
      "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"},
     "H264", 2},
    {"start.ts",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-f",
      "mpegts"},
     "H264", 1},
    {"vp9.webm",
     {"-f", "lavfi", "-i", "testsrc=size=161x121:rate=25", "-t", "2", "-c:v", "libvpx-vp9", "-deadline", "realtime",
      "-cpu-used", "8"},
     "OTHER", 0},
    {"mpeg4.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "mpeg4"}, "MPEG4", 1},
    {"yuv444.mkv",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv444p"},
     "H264", 1},
    // Tagged BT.709 in the full range: the planes keep the full range.
    {"bt709_full.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=128x72:rate=25", "-t", "2", "-vf", "scale=out_color_matrix=bt709:out_range=pc",
      "-c:v", "libx264", "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_range", "pc"},
     "H264", 2, "yuvj420p"},
};

// The matrix number of ffprobe's name: 1 BT.709, 5 and 6 BT.601, 2 for anything else.
uint8_t MatrixOf(const std::string& name) {
  if (name == "bt709") return 1;
  if (name == "bt470bg") return 5;
  if (name == "smpte170m") return 6;
  return 2;
}

// The path comes back even when encoding fails. EXPECT_TRUE records the failure and goes on, since
// the ASSERT macros cannot be used in a function that returns a value.
std::string MakeSourceClip(const test::TempDir& dir, const SourceClip& c) {
  const std::string path = dir / c.Name;
  std::vector<std::string> args = c.Args;
  args.push_back(path);
  EXPECT_TRUE(test::Ffmpeg(args)) << c.Name;
  return path;
}

// Adopt takes over the pointer the factory returns, so the caller has nothing to free. A null
// result becomes an empty reference, which the tests check before they touch Params.
TRef<TFrameSource> OpenSource(const std::string& path) {
  return TRef<TFrameSource>::Adopt(CreateVideoFileSource(OpenFileForRead(UTF8ToWide(path)), true, UTF8ToWide(path)));
}

TEST(VideoFileSource, ParametersAgreeWithFfprobe) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  test::TempDir dir;
  for (const SourceClip& c : kSourceClips) {
    const std::string path = MakeSourceClip(dir, c);
    // Without -count_frames ffprobe does not decode the stream and nb_read_frames, read below, has
    // no count to give.
    auto probe = test::Probe(path, {"-count_frames", "-select_streams", "v:0"});
    auto source = OpenSource(path);
    ASSERT_TRUE(source) << c.Name;
    const TVideoParams& p = source->Params();
    EXPECT_EQ(p.Width, std::stoi(probe["streams.stream.0.width"])) << c.Name;
    EXPECT_EQ(p.Height, std::stoi(probe["streams.stream.0.height"])) << c.Name;
    EXPECT_DOUBLE_EQ(p.FrameRate, test::RateOf(probe["streams.stream.0.avg_frame_rate"])) << c.Name;
    EXPECT_EQ(p.FrameCount, std::stoi(probe["streams.stream.0.nb_read_frames"])) << c.Name;
    EXPECT_EQ(p.Codec, c.Codec) << c.Name;
    EXPECT_EQ(p.AspectCode, c.Aspect) << c.Name;
    EXPECT_EQ(p.Interlaced, 0) << c.Name;
    EXPECT_EQ(p.RGBAFrames, 0) << c.Name;
    EXPECT_EQ(p.LoopDuration, 0) << c.Name;
    // The planes' colours: the stream's matrix; the full range only where they are given as decoded.
    EXPECT_EQ(&VideoMatrixOf(p.ColorMatrix), &VideoMatrixOf(MatrixOf(probe["streams.stream.0.color_space"])))
        << c.Name;
    // The yuvj420p clip is the one full-range case. Other clips, the 4:4:4 one included, are
    // compared as yuv420p and must report the limited range.
    EXPECT_EQ(p.FullRange, std::string(c.Planes) == "yuvj420p" ? 1 : 0) << c.Name;
    // The clips last two seconds, 2000 / 1 ms, except yuv444.mkv, which is encoded with -t 1 and
    // gives 2000 / 2 = 1000 ms.
    EXPECT_EQ(VideoDurationMs(p), 2000 / (std::string(c.Name) == "yuv444.mkv" ? 2 : 1)) << c.Name;
  }
}

// YUV planes equal ffmpeg's yuv420p frames (every row and chroma column, odd sizes too); 24-bit
// frames its rgb24 frames with red and blue swapped. Frames are asked for out of order.
TEST(VideoFileSource, FramesEqualFfmpegByteForByte) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  for (const SourceClip& c : kSourceClips) {
    const std::string path = MakeSourceClip(dir, c);
    const std::string yuv = test::FfmpegFrames(path, c.Planes);
    const std::string rgb = test::FfmpegFrames(path, "rgb24");
    auto source = OpenSource(path);
    ASSERT_TRUE(source) << c.Name;
    const TVideoParams& params = source->Params();
    // Chroma sizes round up, so an odd last column or row still has its sample. For 161 x 121 the
    // chroma planes are 81 x 61, and a frame takes 19481 + 2 * 4941 = 29363 bytes.
    const int32_t w = params.Width, h = params.Height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    const size_t yuvBytes = size_t(w) * h + 2 * size_t(cw) * ch, rgbBytes = size_t(w) * h * 3;
    // The offsets below multiply a frame number by yuvBytes, so the reference must hold exactly
    // FrameCount frames before it is indexed.
    ASSERT_EQ(yuv.size(), yuvBytes * size_t(params.FrameCount)) << c.Name;
    auto image = TRef<TDirectYUVImage>::Adopt(New<TDirectYUVImage>(params));
    auto bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(w, h, FormatR8G8B8));
    const int32_t last = params.FrameCount - 1;
    // With 50 frames the order is 0, 1, 49, 24, 3, 49: one step forward, a jump to the end, two
    // jumps back and the end again. The last frame is thus reached both from near the start and
    // after going backwards.
    for (int32_t n : {0, 1, last, last / 2, 3, last}) {
      ASSERT_TRUE(source->GetFrame(n, image.Get())) << c.Name << " frame " << n;
      const char* frame = yuv.data() + size_t(n) * yuvBytes;
      for (int32_t p = 0; p < 3; ++p) {
        TDirectBitmap* plane = image->Plane(p);
        const int32_t pw = p == 0 ? w : cw, ph = p == 0 ? h : ch;
        // The reference frame stores its planes one after the other without padding: plane 1
        // starts at w * h and plane 2 a further cw * ch bytes on.
        const char* base = frame + (p == 0 ? 0 : size_t(w) * h + (p - 1) * size_t(cw) * ch);
        // Rows are compared one at a time through RowBytes, so the bitmap may place its rows at
        // any distance from each other while the reference rows lie pw bytes apart.
        for (int32_t y = 0; y < ph; ++y)
          ASSERT_EQ(std::memcmp(plane->RowBytes(y), base + size_t(y) * pw, size_t(pw)), 0)
              << c.Name << " frame " << n << " plane " << p << " row " << y;
      }
      ASSERT_TRUE(source->GetFrame24(n, bitmap.Get())) << c.Name << " frame " << n;
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* got = bitmap->ScanLine(y);
        const auto* want = reinterpret_cast<const uint8_t*>(rgb.data() + size_t(n) * rgbBytes + size_t(y) * w * 3);
        for (int32_t x = 0; x < w; ++x)
          ASSERT_TRUE(got[3 * x] == want[3 * x + 2] && got[3 * x + 1] == want[3 * x + 1] && got[3 * x + 2] == want[3 * x])
              << c.Name << " frame " << n << " at " << x << "," << y;
      }
    }
  }
}

TEST(VideoFileSource, TheSameFrameIsDecodedOnce) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string path = MakeSourceClip(dir, kSourceClips[0]);
  auto source = OpenSource(path);
  ASSERT_TRUE(source);
  // DecodeCount is reached through the concrete class. The cast is unchecked and relies on the
  // factory making a TWinVideoSource for this clip.
  auto* video = static_cast<TWinVideoSource*>(source.Get());
  auto image = TRef<TDirectYUVImage>::Adopt(New<TDirectYUVImage>(source->Params()));
  auto bitmap = TRef<TSysBitmap>::Adopt(CreateDirectSysBitmap(128, 72, FormatR8G8B8));
  ASSERT_TRUE(source->GetFrame(7, image.Get()));
  ASSERT_TRUE(source->GetFrame(7, image.Get()));
  ASSERT_TRUE(source->GetFrame24(7, bitmap.Get()));
  // Frame 7 was asked for three times, twice as planes and once in 24 bits, so both forms must
  // come from the same decoded picture. Frame 8 then adds one decode.
  EXPECT_EQ(video->DecodeCount(), 1);
  ASSERT_TRUE(source->GetFrame(8, image.Get()));
  EXPECT_EQ(video->DecodeCount(), 2);
}

// A test image that offers the gray or the RGBA plane.
class TPlaneImage : public TYUVImage {
 public:
  // The bitmap's format follows the plane: 16-bit 5-6-5 pixels for gray, 32-bit pixels with alpha
  // for RGBA. Exactly the matching mode is switched on, and LockPlane answers null for every other
  // plane.
  TPlaneImage(int32_t w, int32_t h, int32_t plane)
      : TYUVImage(w, h),
        mPlane(plane),
        mBitmap(CreateDirectSysBitmap(w, h, plane == kPlaneGray ? FormatB5G6R5 : FormatA8R8G8B8)) {
    SetGrayMode(plane == kPlaneGray);
    SetRGBAMode(plane == kPlaneRGBA);
  }
  // The bitmap belongs to the image and goes before the base class disposes of the rest. LockPlane
  // hands it out without giving it away, so users must not free it.
  void Dispose() override {
    FreeAndNil(mBitmap);
    TYUVImage::Dispose();
  }
  TSysBitmap* LockPlane(int32_t plane) override { return plane == mPlane ? mBitmap : nullptr; }
  bool UnlockPlane(int32_t plane, TSysBitmap* bitmap) override { return plane == mPlane && bitmap == mBitmap; }
  // Counts the calls so that the gray test can require exactly one commit for one delivered frame.
  void Commit() override { ++Commits; }
  TSysBitmap* Bitmap() const { return mBitmap; }
  int Commits = 0;

 protected:
  ~TPlaneImage() override = default;

 private:
  int32_t mPlane;
  TSysBitmap* mBitmap;
};

// The expected values are gray levels packed as 5-6-5, with the green level in six bits. Luma 0
// gives 2, 4, 2, which is 4226; luma 255 gives 29, 58, 29, which is 61277. Black and white
// therefore stay short of the ends of the 16-bit range.
TEST(VideoFileSource, GrayFramesUseTheGrayTable) {
  struct Case {
    uint8_t Luma;
    uint16_t Gray;
  } const cases[] = {{0, (2 << 11) + (4 << 5) + 2}, {255, (29 << 11) + (58 << 5) + 29}, {128, (15 << 11) + (31 << 5) + 15}};
  // The table itself needs no tool, so it is checked before ffmpeg is required.
  for (const Case& c : cases) EXPECT_EQ(TWinVideoSource::GrayOf(c.Luma), c.Gray) << int(c.Luma);
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string path = MakeSourceClip(dir, kSourceClips[0]);
  const std::string yuv = test::FfmpegFrames(path, "yuv420p");
  auto source = OpenSource(path);
  ASSERT_TRUE(source);
  auto image = TRef<TPlaneImage>::Adopt(New<TPlaneImage>(128, 72, kPlaneGray));
  ASSERT_TRUE(source->GetFrame(0, image.Get()));
  EXPECT_EQ(image->Commits, 1);
  // Frame 0 begins with its luma plane, so y * 128 + x indexes the reference directly and the
  // chroma bytes behind it are not read.
  for (int32_t y = 0; y < 72; ++y)
    for (int32_t x = 0; x < 128; ++x)
      ASSERT_EQ(image->Bitmap()->ScanLine16(y)[x], TWinVideoSource::GrayOf(uint8_t(yuv[size_t(y) * 128 + x]))) << x << "," << y;
}

// Video with alpha reaches the RGBA plane as ffmpeg's bgra frames.
TEST(VideoFileSource, AlphaVideoFillsTheRgbaPlane) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string path = dir / "alpha.mov";
  // The alpha expression X*4 makes a ramp across the 64 columns, from 0 at the left edge to 252 at
  // the right, so a lost or constant alpha shows up in the comparison. The qtrle codec can store
  // that alpha.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-vf",
                            "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*4'", "-c:v", "qtrle", path}));
  const std::string bgra = test::FfmpegFrames(path, "bgra");
  auto source = OpenSource(path);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Params().RGBAFrames, 1);
  auto image = TRef<TPlaneImage>::Adopt(New<TPlaneImage>(64, 48, kPlaneRGBA));
  ASSERT_TRUE(source->GetFrame(4, image.Get()));
  // Frame 4 starts at 4 * 64 * 48 * 4 = 49152 bytes and a row takes 256. The whole row is
  // compared, so the colours must agree even where alpha is 0.
  for (int32_t y = 0; y < 48; ++y)
    ASSERT_EQ(std::memcmp(image->Bitmap()->ScanLine(y), bgra.data() + 4 * 64 * 48 * 4 + size_t(y) * 64 * 4, 64 * 4), 0)
        << "row " << y;
}

TEST(VideoFileSource, DamagedFilesGiveNoSource) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string cut = test::TruncatedCopy(MakeSourceClip(dir, kSourceClips[0]));
  // The text begins like an AVI file but holds no usable stream, so a matching signature must not
  // be enough to get a source.
  test::WriteBytes(dir / "text.avi", "RIFF....AVI LIST");
  // Sound alone gives no frames.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "sine", "-t", "1", "-c:a", "aac", dir / "sound.mp4"}));
  for (const std::string& path : {cut, dir / "text.avi", dir / "sound.mp4"}) EXPECT_FALSE(OpenSource(path)) << path;
  EXPECT_EQ(CreateVideoFileSource(nullptr, true, u"x.mp4"), nullptr);
}

// Installed frame sources reach the preview loader: programs show real videos.
TEST(VideoFileSource, TurnedClipsGiveUprightSizesFramesAndThumbnails) {
  // A clip coded 64 x 48 whose display matrix turns it a quarter: the source, its frames and the
  // preview show it 48 x 64, as ffmpeg shows it.
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  test::EnvGuard env;
  // XDG_DATA_HOME is the base directory for a user's data files; pointing it at the temporary
  // directory keeps such files out of the real one.
  env.Set("XDG_DATA_HOME", dir.Path());
  const std::string plain = dir / "plain.mp4", path = dir / "phone.mp4";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", plain}));
  // The stream is copied, not encoded again, so the coded pictures stay 64 x 48 and the turn
  // exists solely as metadata. A source that ignored it would report 64 x 48.
  ASSERT_TRUE(test::Ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", "rotate=90", path}));
  auto source = OpenSource(path);
  ASSERT_TRUE(source);
  const TVideoParams& params = source->Params();
  EXPECT_EQ(params.Width, 48);
  EXPECT_EQ(params.Height, 64);
  const std::string yuv = test::FfmpegFrames(path, "yuv420p");
  // A 48 x 64 frame takes 3072 luma bytes and two chroma planes of 768, in all 4608. One second at
  // 10 frames a second makes ten of them.
  const size_t frameBytes = 48 * 64 * 3 / 2;
  ASSERT_EQ(yuv.size(), 10 * frameBytes);
  auto image = TRef<TDirectYUVImage>::Adopt(New<TDirectYUVImage>(params));
  ASSERT_TRUE(source->GetFrame(3, image.Get()));
  for (int32_t p = 0; p < 3; ++p) {
    const int32_t pw = p == 0 ? 48 : 24, ph = p == 0 ? 64 : 32;
    const char* base = yuv.data() + 3 * frameBytes + (p == 0 ? 0 : 48 * 64 + (p - 1) * 24 * 32);
    for (int32_t y = 0; y < ph; ++y)
      ASSERT_EQ(std::memcmp(image->Plane(p)->RowBytes(y), base + size_t(y) * pw, size_t(pw)), 0)
          << "plane " << p << " row " << y;
  }
  // The loaders must be installed before LoadImageFile is asked for a video file. The preview has
  // to show the turned size too.
  InstallPreviewLoaders();
  auto preview = TRef<TImage>::Adopt(LoadImageFile(UTF8ToWide(path)));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->Size(), (TPoint{48, 64}));
}

TEST(VideoFileSource, InstalledForThePreviewLoader) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  test::EnvGuard env;
  env.Set("XDG_DATA_HOME", dir.Path());
  const std::string path = MakeSourceClip(dir, kSourceClips[0]);
  InstallPreviewLoaders();
  // Goes through the general CreateFrameSource instead of CreateVideoFileSource, so it succeeds if
  // the installation has connected the two.
  auto source = TRef<TFrameSource>::Adopt(CreateFrameSource(OpenFileForRead(UTF8ToWide(path)), true, UTF8ToWide(path)));
  ASSERT_TRUE(source);
  EXPECT_EQ(source->Params().Codec, "H264");
  TVideoParams params;
  GetVideoFileParams(UTF8ToWide(path), params);
  EXPECT_EQ(params.Width, 128);
  // Two seconds at 25 frames a second.
  EXPECT_EQ(params.FrameCount, 50);
}

}  // namespace
}  // namespace slm
