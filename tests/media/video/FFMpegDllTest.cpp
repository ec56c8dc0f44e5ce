/*
 * Checks the layer over the video library in two ways: records filled in by hand go through its
 * repairs and calculations, and clips made by ffmpeg are opened, decoded and sought, with the
 * results held against ffmpeg and ffprobe. The fixture swaps the global loader for one that
 * returns a table of the linked library's functions with four replaced, so decodes and seeks can
 * be counted. The counters and the table are static and shared, so SetUp refills them and the
 * tests zero the counters just before the step they measure.
 */
#include "media/video/FFMpegDll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "foundation/streams/kxFileStream.h"

namespace slm {
namespace {

using platform::kNoPts;
using platform::TVideoLibraryExports;

// A table over the linked library that counts decodes and seeks, and may answer a format name of
// its own for records made by the test.
struct Counting {
  static inline int Decodes = 0;
  static inline int Seeks = 0;
  static inline std::string FormatName;
  static inline TVideoLibraryExports Table{};

  // The call goes to the library's own table. Through Table it would come back to this function
  // without end.
  static int64_t Decode(platform::TMediaFile* m, TFrameBuffer* b, int32_t f) {
    ++Decodes;
    return platform::VideoLibraryExports().GetNextVideoFrame(m, b, f);
  }
  static int32_t Seek(platform::TMediaFile* m, int32_t s, int64_t t, int32_t f) {
    ++Seeks;
    return platform::VideoLibraryExports().SeekFile(m, s, t, f);
  }
  // Records of the test have no library state: their name and closing are the test's.
  static int32_t Name(platform::TMediaFile* m, char* buffer, int32_t size, int32_t r) {
    if (m->State != nullptr) return platform::VideoLibraryExports().GetFormatName(m, buffer, size, r);
    if (buffer != nullptr && size > 0) {
      // strncpy writes no closing zero when the name fills the buffer, so the last byte is set by
      // hand. The length returned is that of the whole name, even when it was cut.
      std::strncpy(buffer, FormatName.c_str(), size_t(size));
      buffer[size - 1] = 0;
    }
    return static_cast<int32_t>(FormatName.size());
  }
  // A record without State came from new in Record and is deleted here; one with State belongs to
  // the library, which must close it itself.
  static void Close(platform::TMediaFile* m) {
    if (m->State != nullptr) platform::VideoLibraryExports().CloseMediaFile(m);
    else delete m;
  }
  static const TVideoLibraryExports* Load(const std::u16string&) { return &Table; }

  // The whole table is copied before the four entries are replaced; in the other order the copy
  // would wipe them out.
  static void Install() {
    Decodes = Seeks = 0;
    Table = platform::VideoLibraryExports();
    Table.GetNextVideoFrame = Decode;
    Table.SeekFile = Seek;
    Table.GetFormatName = Name;
    Table.CloseMediaFile = Close;
  }
};

class FFMpegDllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Counting::Install();
    mLoader = VideoLibraryLoader;
    VideoLibraryLoader = Counting::Load;
    // Made after the loader is replaced, so that it works on the counting table. The object
    // outlives TearDown, which is fine for the table because that is static.
    dll = std::make_unique<TFFMpegDll>(u"");
  }
  void TearDown() override { VideoLibraryLoader = mLoader; }

  std::unique_ptr<TFFMpegDll> dll;

 private:
  TVideoLibraryLoader mLoader = nullptr;
};

// The caller owns the record until it goes back through CloseMedia or is turned down by AfterOpen;
// both end in Counting::Close, which deletes it.
platform::TMediaFile* Record() {
  auto* m = new platform::TMediaFile();
  m->VideoStream = 0;
  m->Width = 1920;
  m->Height = 1080;
  m->TicksPerFrame = 1;
  return m;
}

TEST_F(FFMpegDllTest, RepairsRateSizeCountAndStart) {
  struct Case {
    const char* Label;
    const char* Format;
    int32_t Codec;
    int32_t Rate[2];
    int32_t Real[2];
    int32_t Ticks;
    int32_t Height;
    // Duration and start are in microseconds: 10000000 is ten seconds, which at 25 frames a second
    // wants 250 frames.
    int64_t Duration;
    int64_t Start;
    int32_t WantRate[2];
    int32_t WantHeight;
    int64_t WantFrames;
    int64_t WantStart;
  } const cases[] = {
      {"1088 rows", "mov,mp4,m4a,3gp,3g2,mj2", 28, {25, 1}, {50, 1}, 2, 1088, 10000000, 0, {25, 1}, 1080, 250, 0},
      {"29.970 stands", "mov,mp4,m4a,3gp,3g2,mj2", 28, {2997, 100}, {60, 1}, 2, 720, 1000000, 0, {2997, 100}, 720, 30, 0},
      {"MPEG-2 at 90000", "mpeg", 2, {90000, 1}, {30000, 1001}, 1, 480, 1001000, 0, {30000, 1001}, 480, 30, 0},
      {"other codec above 100", "mpeg", 13, {90000, 1}, {30000, 1001}, 1, 480, 1000000, 0, {90000, 1}, 480, 90000, 0},
      {"H.264 in TS at 50 ticks", "mpegts", 28, {24, 1}, {50, 1}, 2, 720, 1000000, 1400000, {24, 1}, 720, 24, 1400000},
      {"tick rate of film", "mov,mp4,m4a,3gp,3g2,mj2", 28, {24, 1}, {48000, 1001}, 2, 720, 0, 0, {24000, 1001}, 720, 0, 0},
      {"FLV takes the tick rate", "flv", 22, {1000, 1}, {30, 1}, 1, 240, 2000000, 0, {1000, 1}, 240, 2000, 0},
      {"FLV below 100", "flv", 22, {15, 1}, {30, 1}, 1, 240, 2000000, 0, {30, 1}, 240, 60, 0},
      {"no start time", "avi", 13, {25, 1}, {25, 1}, 1, 576, 4000000, kNoPts, {25, 1}, 576, 100, 0},
      {"negative start", "matroska,webm", 0, {25, 1}, {25, 1}, 1, 576, 4000000, -5, {25, 1}, 576, 100, 0},
  };
  // The frame count follows the repaired rate: the FLV case at 15 with a real rate of 30 wants 30,
  // so two seconds give 60 frames. The real rate is divided by the ticks first, as in the film
  // case, where 48000/1001 over 2 gives 24000/1001. A zero duration gives no frames, and a missing
  // or negative start becomes 0.
  for (const Case& c : cases) {
    Counting::FormatName = c.Format;
    platform::TMediaFile* m = Record();
    m->VideoCodec = c.Codec;
    m->FrameRateNum = c.Rate[0];
    m->FrameRateDen = c.Rate[1];
    m->RealFrameRateNum = c.Real[0];
    m->RealFrameRateDen = c.Real[1];
    m->TicksPerFrame = c.Ticks;
    m->Height = c.Height;
    m->Duration = c.Duration;
    m->StartTime = c.Start;
    // The repairs are made in the record itself and the same pointer comes back.
    ASSERT_EQ(dll->AfterOpen(m), m) << c.Label;
    EXPECT_EQ(m->FrameRateNum, c.WantRate[0]) << c.Label;
    EXPECT_EQ(m->FrameRateDen, c.WantRate[1]) << c.Label;
    EXPECT_EQ(m->Height, c.WantHeight) << c.Label;
    EXPECT_EQ(m->FrameCount, c.WantFrames) << c.Label;
    EXPECT_EQ(m->StartTime, c.WantStart) << c.Label;
    EXPECT_EQ(VideoDataOf(m)->ContainerKind, ContainerKindOf(c.Format)) << c.Label;
    dll->CloseMedia(m);
  }
}

TEST_F(FFMpegDllTest, MediaWithoutVideoOrSoundIsNone) {
  platform::TMediaFile* m = Record();
  m->VideoStream = -1;
  m->HasAudio = 0;
  EXPECT_EQ(dll->AfterOpen(m), nullptr);  // closed (the test's record is deleted)
  EXPECT_EQ(dll->AfterOpen(nullptr), nullptr);
}

TEST(FFMpegDll, ContainerKindsByFormatName) {
  // mpegts begins like mpeg and mpegvideo but has a kind of its own, so matching on the first
  // letters alone would misplace it. Unknown and empty names give 0.
  struct Case {
    const char* Name;
    uint8_t Kind;
  } const cases[] = {{"avi", 1}, {"matroska,webm", 2}, {"mov,mp4,m4a,3gp,3g2,mj2", 3}, {"mpeg", 4},
                     {"mpegvideo", 4}, {"flv", 5}, {"mpegts", 6}, {"asf", 7}, {"gif", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(ContainerKindOf(c.Name), c.Kind) << c.Name;
}

TEST(FFMpegDll, AspectCodes) {
  // The code follows the shape of the shown picture: 720 * 64 / (576 * 45) is 16:9 and gives 1,
  // 720 * 16 / (576 * 15) is 4:3 and gives 2. A shape of 1.5 gives 0. Without a size the sample
  // aspect decides alone, and a 0/0 aspect must give 0 without dividing.
  struct Case {
    int32_t Width, Height, SarNum, SarDen, Code;
  } const cases[] = {
      {720, 576, 64, 45, 1},  {720, 576, 16, 15, 2}, {1920, 1080, 1, 1, 1}, {640, 480, 1, 1, 2},
      {720, 480, 1, 1, 0},    {0, 0, 8, 1, 2},       {0, 0, 40, 1, 1},      {0, 0, 0, 1, 0},
      {720, 576, 0, 0, 0},
  };
  for (const Case& c : cases) {
    platform::TMediaFile m;
    m.Width = c.Width;
    m.Height = c.Height;
    m.SampleAspectNum = c.SarNum;
    m.SampleAspectDen = c.SarDen;
    EXPECT_EQ(TFFMpegDll::GetAspectCode(&m), c.Code) << c.Width << "x" << c.Height << " " << c.SarNum << "/" << c.SarDen;
  }
}

TEST(FFMpegDll, FrameNumbersOfTimeStamps) {
  platform::TMediaFile m;
  m.TimeBaseNum = 1;
  m.TimeBaseDen = 90000;
  m.FrameRateNum = 25;
  m.FrameRateDen = 1;
  m.StartTime = 1400000;
  // The start of 1.4 seconds is 126000 ticks of 1/90000, so that stamp is frame 0. A frame lasts
  // 90000 / 25 = 3600 ticks, which makes 129600 frame 1, while 127000 is still inside frame 0. A
  // missing stamp or a rate without a denominator gives -1.
  struct Case {
    int64_t Stamp;
    int32_t Frame;
  } const cases[] = {{126000, 0}, {129600, 1}, {126000 + 90000, 25}, {127000, 0}, {kNoPts, -1}};
  for (const Case& c : cases) EXPECT_EQ(TFFMpegDll::FrameNumberOf(&m, c.Stamp), c.Frame) << c.Stamp;
  m.FrameRateDen = 0;
  EXPECT_EQ(TFFMpegDll::FrameNumberOf(&m, 126000), -1);
}

TEST(FFMpegDll, LibraryMissingAnOperationIsRefusedWhole) {
  // The hold count is global, so whatever earlier tests left is dropped before counting starts.
  FinalizeFFMpegDll();
  ASSERT_EQ(FFMpegDllHolds(), 0);
  // Static so that the lambda below can name it without a capture, and so that the table outlives
  // the call that hands it out.
  static TVideoLibraryExports partial;
  partial = platform::VideoLibraryExports();
  partial.CreateAudioFile = nullptr;  // bound, never called, yet required
  const TVideoLibraryLoader saved = VideoLibraryLoader;
  VideoLibraryLoader = [](const std::u16string&) -> const TVideoLibraryExports* { return &partial; };
  EXPECT_THROW(AcquireFFMpegDll(u""), EVideoLibraryError);
  EXPECT_EQ(FFMpegDllHolds(), 0);
  VideoLibraryLoader = [](const std::u16string&) -> const TVideoLibraryExports* { return nullptr; };
  EXPECT_THROW(AcquireFFMpegDll(u""), EVideoLibraryError);
  VideoLibraryLoader = saved;
  TFFMpegDll* dll = AcquireFFMpegDll(u"");  // the next call tries again
  ASSERT_NE(dll, nullptr);
  EXPECT_EQ(FFMpegDllHolds(), 2);
  // This call raises the holds from 2 to 3, and the two releases bring them to 2 and then 1. A
  // release clears just the pointer it is given, so dll is still usable after second is gone.
  EXPECT_EQ(AcquireFFMpegDll(u""), dll);
  TFFMpegDll* second = dll;
  ReleaseFFMpegDll(second);
  EXPECT_EQ(second, nullptr);
  ReleaseFFMpegDll(dll);
  EXPECT_EQ(FFMpegDllHolds(), 1);  // the unit's own hold keeps the library to the end
  FinalizeFFMpegDll();
  EXPECT_EQ(FFMpegDllHolds(), 0);
}

// Positioning: sequential frames decode one each; 30 frames or more ahead, or backwards, seeks;
// every answer is the frame asked for, with ffmpeg's picture.
TEST_F(FFMpegDllTest, DecodeFrameLandsOnTheFrameAskedFor) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string path = dir / "long.mp4";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-t", "30", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", path}));
  const std::string frames = test::FfmpegFrames(path, "rgba");
  const size_t frameBytes = 64 * 48 * 4;
  ASSERT_EQ(frames.size(), 750 * frameBytes);
  TMediaRecord* media = dll->OpenMediaFileByName(UTF8ToWide(path));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->FrameCount, 750);
  TFrameBuffer* buffer = dll->Api().AllocBuffer(media, media->PixelFormat);
  TFrameBuffer* rgba = dll->Api().AllocBufferWithData(media, platform::kVideoRGBA);
  // The steps run in order and each starts from where the last one stopped. Asking for frame 2
  // again needs no decode, and 20 is 18 ahead, under the limit for a seek. After a seek the
  // decoder works forward from a key frame, and x264 by default sets those at most 250 frames
  // apart: for frame 400 a landing on 250 costs about 150 decodes, hence the limit of 160.
  struct Step {
    int32_t Frame;
    int Decodes;  // at most
    int Seeks;
  } const steps[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}, {20, 18, 0}, {500, 260, 1},
                     {400, 160, 1}, {401, 1, 0}, {749, 260, 1}, {10, 20, 1}};
  for (const Step& s : steps) {
    Counting::Decodes = Counting::Seeks = 0;
    ASSERT_EQ(dll->DecodeFrame(media, s.Frame, buffer, 0), s.Frame);
    EXPECT_LE(Counting::Decodes, s.Decodes) << s.Frame;
    EXPECT_EQ(Counting::Seeks, s.Seeks) << s.Frame;
    ASSERT_EQ(dll->ConvertBuffer(media, buffer, rgba, media->PixelFormat, platform::kVideoRGBA), 0);
    const platform::TVideoPicture& p = *rgba->Picture;
    // Rows are compared one by one because the library's lines may be padded beyond 64 * 4 bytes,
    // while ffmpeg's raw frames are packed.
    for (int32_t y = 0; y < 48; ++y)
      ASSERT_EQ(std::memcmp(p.Planes[0] + ptrdiff_t(y) * p.LineSizes[0],
                            frames.data() + size_t(s.Frame) * frameBytes + size_t(y) * 64 * 4, 64 * 4),
                0)
          << "frame " << s.Frame << " row " << y;
  }
  // The clip has 750 frames, so the last is 749.
  EXPECT_LT(dll->DecodeFrame(media, 760, buffer, 0), 0);  // past the end
  dll->Api().FreeBuffer(buffer);
  dll->Api().FreeBuffer(rgba);
  dll->CloseMedia(media);
}

TEST_F(FFMpegDllTest, InterlaceFromTheTagOrTheFrames) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  test::TempDir dir;
  const std::vector<std::string> source = {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "1"};
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    bool Interlaced;
    bool Upper;
    // Whether frames must be decoded to find the answer. The two tagged clips are coded without
    // fields, so their results can come from the comment tag alone. The plain AVI is also answered
    // without a decode.
    bool Decodes;
  } const cases[] = {
      {"tag-b.mp4", {"-c:v", "libx264", "-metadata", "comment=Korvell_ITFB"}, true, false, false},
      {"tag-a.mp4", {"-c:v", "libx264", "-metadata", "comment=Korvell_ITFA"}, true, true, false},
      {"progressive.mp4", {"-c:v", "libx264"}, false, false, true},
      {"progressive.avi", {"-c:v", "mpeg4"}, false, false, false},
      {"fields.ts", {"-c:v", "mpeg2video", "-flags", "+ildct+ilme", "-top", "1"}, true, true, true},
      {"fields-bottom.ts", {"-c:v", "mpeg2video", "-flags", "+ildct+ilme", "-top", "0"}, true, false, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.Name;
    std::vector<std::string> args = source;
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back(path);
    ASSERT_TRUE(test::Ffmpeg(args)) << c.Name;
    TMediaRecord* media = dll->OpenMediaFileByName(UTF8ToWide(path));
    ASSERT_NE(media, nullptr) << c.Name;
    // Zeroed after opening, so that only the decodes of the detection count.
    Counting::Decodes = 0;
    bool upper = false;
    EXPECT_EQ(dll->DetectInterlace(media, upper), c.Interlaced) << c.Name;
    EXPECT_EQ(upper, c.Upper) << c.Name;
    EXPECT_EQ(Counting::Decodes > 0, c.Decodes) << c.Name;
    if (c.Decodes) {
      // ffmpeg's own reading of the field order agrees.
      auto probe = test::Probe(path, {"-select_streams", "v:0", "-show_frames", "-read_intervals", "%+#1"});
      EXPECT_EQ(probe["frames.frame.0.interlaced_frame"], c.Interlaced ? "1" : "0") << c.Name;
      // The next frame asked for positions anew and comes right.
      TFrameBuffer* buffer = dll->Api().AllocBuffer(media, media->PixelFormat);
      EXPECT_EQ(dll->DecodeFrame(media, 0, buffer, 0), 0) << c.Name;
      dll->Api().FreeBuffer(buffer);
    }
    dll->CloseMedia(media);
  }
}

// The sound starts where the file starts: the start time is added once, not twice.
TEST_F(FFMpegDllTest, OpenAudioStartsAtTheStartOfTheFile) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string path = dir / "offset.mkv";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=44100", "-t", "12", "-c:v", "libx264", "-g", "10",
                            "-c:a", "flac", "-output_ts_offset", "5", path}));
  TMediaRecord* media = dll->OpenMediaFileByName(UTF8ToWide(path));
  ASSERT_NE(media, nullptr);
  // The offset of 5 seconds given to ffmpeg shows up here in microseconds. If the start were added
  // twice, the sound would begin near 10 seconds and miss the range checked below.
  ASSERT_EQ(media->StartTime, 5000000);
  platform::TAudioInfo info;
  dll->ReadAudioInfo(media, 0, info);
  EXPECT_EQ(info.SampleRate, 44100);
  ASSERT_GT(dll->OpenAudio(media, 0), 0);
  ASSERT_NE(media->AudioBuffer, nullptr);
  const int64_t first = dll->Api().GetCurrentPts(media, media->AudioStream);
  const double seconds = double(first) * media->AudioTimeBaseNum / media->AudioTimeBaseDen;
  EXPECT_NEAR(seconds, 5.0, 0.5);
  EXPECT_GT(dll->NextAudioFrame(media), 0);
  // The position counts from the start of the file, so 3000 ms lands at 5 + 3 = 8 seconds on the
  // stream's own clock.
  dll->SeekAudio(media, 3000);
  const double later = double(dll->Api().GetCurrentPts(media, media->AudioStream)) * media->AudioTimeBaseNum /
                       media->AudioTimeBaseDen;
  EXPECT_NEAR(later, 8.0, 0.5);
  dll->CloseAudio(media);
  EXPECT_EQ(media->AudioBuffer, nullptr);
  dll->CloseMedia(media);
}

TEST_F(FFMpegDllTest, AudioStartsAndSeeksWhereFfmpegDecodesFromThePosition) {
  // Each file's sound from its start and after seeks forward and back, against ffmpeg's decode from
  // the same position (-ss after -i: decoded from the start, cut at the time): the same samples,
  // not a frame late nor a second lost.
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  struct Case {
    const char* Name;
    const char* File;
    std::vector<std::string> Codec;
    int Slack;     // frames: ASF stamps packets in whole milliseconds
    int MaxError;  // a lossy decoder's state after a seek comes close to a decode from the start
  };
  const Case cases[] = {{"Vorbis in Ogg", "tone.oga", {"-c:a", "libvorbis"}, 0, 2},
                        {"Opus", "tone.opus", {"-c:a", "libopus"}, 0, 32},
                        {"WMA in ASF", "tone.asf", {"-c:a", "wmav2"}, 24, 2},
                        {"FLAC", "tone.flac", {"-c:a", "flac"}, 0, 0},
                        {"AAC in MP4", "tone.m4a", {"-c:a", "aac"}, 0, 32}};
  const int32_t positions[] = {-1, 0, 2500, 700, 3217};  // -1: as opened, without a seek
  for (const Case& c : cases) {
    const std::string path = dir / c.File;
    // The pitch rises steadily, so the sound does not repeat itself. A steady tone would also
    // match when shifted by a whole period and hide an error.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "aevalsrc=0.4*sin(2*PI*(300+200*t)*t):s=48000:d=5", "-ac", "2"};
    args.insert(args.end(), c.Codec.begin(), c.Codec.end());
    args.push_back(path);
    ASSERT_TRUE(test::Ffmpeg(args)) << c.Name;
    TMediaRecord* media = dll->OpenMediaFileByName(UTF8ToWide(path));
    ASSERT_NE(media, nullptr) << c.Name;
    platform::TAudioInfo info;
    dll->ReadAudioInfo(media, 0, info);
    ASSERT_EQ(info.Channels, 2) << c.Name;
    ASSERT_GT(dll->OpenAudio(media, 0), 0) << c.Name;
    for (const int32_t ms : positions) {
      const std::string reference = dir / "reference.raw";
      ASSERT_TRUE(test::Ffmpeg({"-i", path, "-map", "0:a:0", "-ss", std::to_string(std::max(ms, 0) / 1000.0), "-t",
                                "0.5", "-f", "s16le", "-ac", "2", reference}))
          << c.Name;
      const std::string expected = test::ReadBytes(reference);
      ASSERT_GT(expected.size(), 4000u) << c.Name;
      if (ms >= 0) dll->SeekAudio(media, ms);
      std::string got;
      // Blocks come in the decoder's own sizes, so the last one may run past the half second
      // wanted. The bytes are copied out before the next call can refill the buffer.
      while (got.size() < expected.size()) {
        const int32_t n = dll->NextAudioFrame(media);
        if (n <= 0) break;
        got.append(reinterpret_cast<const char*>(media->AudioBuffer), size_t(n));
      }
      ASSERT_GE(got.size(), expected.size()) << c.Name << " at " << ms;
      // Where our samples line up with ffmpeg's (0 when the start is right), and how closely.
      auto sample = [](const std::string& b, size_t i) {
        int16_t v;
        std::memcpy(&v, b.data() + 2 * i, 2);
        return int(v);
      };
      const size_t samples = expected.size() / 2;
      int bestShift = 0, bestError = INT32_MAX;
      // Shifts count 16-bit values with two channels interleaved, so steps of 2 keep left against
      // left. The range of 4096 values is 2048 frames, about 43 ms at 48000 a second.
      for (int shift = -4096; shift <= 4096; shift += 2) {
        int error = 0;
        // The error is the largest difference found, and a shift is given up once it is no better
        // than the best so far. Every seventh value is tried, an odd step, so both channels are
        // covered.
        for (size_t i = 0; i + 4096 < samples && error < bestError; i += 7) {
          const long j = long(i) + shift;
          // The negative case is tested first, because the cast to size_t would turn it into a
          // huge number.
          if (j < 0 || size_t(j) >= got.size() / 2) continue;
          error = std::max(error, std::abs(sample(got, size_t(j)) - sample(expected, i)));
        }
        if (error < bestError) {
          bestError = error;
          // Halved to turn values of two channels into frames, the unit of Slack.
          bestShift = shift / 2;
        }
      }
      EXPECT_LE(std::abs(bestShift), c.Slack) << c.Name << " at " << ms << ": the sound is off by " << bestShift << " frames";
      EXPECT_LE(bestError, c.MaxError) << c.Name << " at " << ms;
    }
    dll->CloseAudio(media);
    dll->CloseMedia(media);
  }
}

TEST_F(FFMpegDllTest, FilesThatCannotBeOpenedGiveNone) {
  test::TempDir dir;
  test::WriteBytes(dir / "text.mp4", "not a video at all");
  EXPECT_EQ(dll->OpenMediaFileByName(UTF8ToWide(dir / "text.mp4")), nullptr);
  EXPECT_EQ(dll->OpenMediaFileByName(UTF8ToWide(dir / "missing.mp4")), nullptr);
  // Here null goes straight to OpenMedia instead of coming from a failed open, and must give null
  // as well.
  EXPECT_EQ(dll->OpenMedia(u"x.mp4", nullptr), nullptr);
}

}  // namespace
}  // namespace slm
