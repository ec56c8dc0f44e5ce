// The video library layer (src/platform/video) against ffmpeg and ffprobe. Its tests live with the
// media tests: they share the media helpers, which the platform tests may not include.
#include "platform/video/VideoLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

using namespace platform;

struct MediaCase {
  const char* Name;  // file name; its extension picks the container
  std::vector<std::string> Args;  // ffmpeg arguments before the output
};

// Small clips of the kinds the suite meets; every one has frames at 25 per second.
const MediaCase kLibraryClips[] = {
    {"h264.mp4",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
      "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
    {"start.ts",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100",
      "-t", "2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "mp2", "-f", "mpegts"}},
    {"vp9.webm",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "2", "-c:v", "libvpx-vp9", "-deadline", "realtime",
      "-cpu-used", "8", "-b:v", "300k"}},
    {"h264-422.mkv",
     {"-f", "lavfi", "-i", "testsrc=size=162x122:rate=25", "-t", "1", "-c:v", "libx264", "-pix_fmt", "yuv422p"}},
};

// The output path goes last because ffmpeg applies options to the file named after them. A failed
// run is reported but the path is still returned, so callers have to check that the file opens.
std::string MakeLibraryClip(const test::TempDir& dir, const MediaCase& c) {
  const std::string path = dir / c.Name;
  std::vector<std::string> args = c.Args;
  args.push_back(path);
  EXPECT_TRUE(test::Ffmpeg(args)) << c.Name;
  return path;
}

const TVideoLibraryExports& LibraryApi() { return VideoLibraryExports(); }

TEST(VideoLibrary, EveryOperationIsThere) {
  const TVideoLibraryExports& api = LibraryApi();
  // Views the table as plain pointers, which requires that it holds nothing but function pointers
  // of the size of a void pointer. Adding an operation stops the build at the assertion below
  // until the count, and the loop with it, is adjusted.
  const void* entries[sizeof(TVideoLibraryExports) / sizeof(void*)];
  static_assert(sizeof(entries) / sizeof(entries[0]) == 24);
  std::memcpy(entries, &api, sizeof(entries));
  for (size_t i = 0; i < 24; ++i) EXPECT_NE(entries[i], nullptr) << i;
}

TEST(VideoLibrary, RecordsAgreeWithFfprobe) {
  SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe");
  test::TempDir dir;
  for (const MediaCase& c : kLibraryClips) {
    const std::string path = MakeLibraryClip(dir, c);
    // Ffprobe's answer as flat keys such as streams.stream.0.width. Stream 0 is the video in these
    // clips, with the sound, if there is some, after it.
    auto probe = test::Probe(path);
    TMediaFile* media = LibraryApi().OpenMediaFile2(path.c_str());
    ASSERT_NE(media, nullptr) << c.Name;
    EXPECT_EQ(media->VideoStream, std::stoi(probe["streams.stream.0.index"])) << c.Name;
    EXPECT_EQ(media->Width, std::stoi(probe["streams.stream.0.width"])) << c.Name;
    EXPECT_EQ(media->Height, std::stoi(probe["streams.stream.0.height"])) << c.Name;
    EXPECT_DOUBLE_EQ(double(media->FrameRateNum) / media->FrameRateDen,
                     test::RateOf(probe["streams.stream.0.avg_frame_rate"]))
        << c.Name;
    // The video stream's duration and start when it has them, else the file's.
    const std::string duration = probe["streams.stream.0.duration"] != "N/A" && !probe["streams.stream.0.duration"].empty()
                                     ? probe["streams.stream.0.duration"]
                                     : probe["format.duration"];
    // The library counts in microseconds and ffprobe prints seconds, so 2.000000 becomes 2000000.
    // The tolerance of 1 absorbs the rounding of the printed decimals.
    EXPECT_NEAR(double(media->Duration), std::atof(duration.c_str()) * 1e6, 1.0) << c.Name;
    EXPECT_NEAR(double(media->StartTime), std::atof(probe["streams.stream.0.start_time"].c_str()) * 1e6, 1.0) << c.Name;
    int audio = 0;
    // Walks the stream numbers until one is missing. Using count for the test matters: indexing
    // the map would create the missing key. The clips have at most one sound stream, so the sum
    // can be compared with HasAudio directly.
    for (int i = 0; probe.count("streams.stream." + std::to_string(i) + ".codec_type"); ++i)
      audio += probe["streams.stream." + std::to_string(i) + ".codec_type"] == "audio";
    EXPECT_EQ(media->HasAudio, audio) << c.Name;
    LibraryApi().CloseMediaFile(media);
  }
}

// Each decoded frame, converted to RGBA, equals ffmpeg's "-sws_flags bilinear -pix_fmt rgba" output.
TEST(VideoLibrary, DecodedFramesEqualFfmpegRgbaByteForByte) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  for (const MediaCase& c : kLibraryClips) {
    const std::string path = MakeLibraryClip(dir, c);
    const std::string expected = test::FfmpegFrames(path, "rgba");
    ASSERT_FALSE(expected.empty()) << c.Name;
    TMediaFile* media = LibraryApi().OpenMediaFile2(path.c_str());
    ASSERT_NE(media, nullptr) << c.Name;
    // Frames are decoded in the clip's own pixel format and converted in a second step, so the
    // 4:2:2 clip exercises ConvertFrame with a different source layout than the 4:2:0 ones.
    TFrameBuffer* decoded = LibraryApi().AllocBuffer(media, media->PixelFormat);
    TFrameBuffer* rgba = LibraryApi().AllocBufferWithData(media, kVideoRGBA);
    const size_t frameBytes = size_t(media->Width) * media->Height * 4;
    size_t frames = 0;
    while (LibraryApi().GetNextVideoFrame(media, decoded, 0) != kNoPts) {
      ASSERT_EQ(LibraryApi().ConvertFrame(media, decoded, rgba, media->PixelFormat, kVideoRGBA), 0) << c.Name;
      // Has to come before the comparison: one frame more than ffmpeg delivered would make memcmp
      // read past the end of the expected bytes.
      ASSERT_LE((frames + 1) * frameBytes, expected.size()) << c.Name << " frame " << frames;
      const TVideoPicture& p = *rgba->Picture;
      for (int32_t y = 0; y < media->Height; ++y) {
        const char* want = expected.data() + frames * frameBytes + size_t(y) * media->Width * 4;
        // Compared row by row, because LineSizes may be larger than the visible row while ffmpeg's
        // output is packed. For 160 pixels the packed row is 640 bytes.
        ASSERT_EQ(std::memcmp(p.Planes[0] + ptrdiff_t(y) * p.LineSizes[0], want, size_t(media->Width) * 4), 0)
            << c.Name << " frame " << frames << " row " << y;
      }
      ++frames;
    }
    // Catches a decoder that stops early, which the comparisons inside the loop cannot notice.
    EXPECT_EQ(frames * frameBytes, expected.size()) << c.Name;
    LibraryApi().FreeBuffer(decoded);
    LibraryApi().FreeBuffer(rgba);
    LibraryApi().CloseMediaFile(media);
  }
}

TEST(VideoLibrary, TurnedClipsAreReportedAndDecodedUprightLikeFfmpegShowsThem) {
  // A phone's clip: coded landscape, with a display matrix that turns it. Its size and every frame,
  // as decoded planes and as RGBA, are ffmpeg's (which turns by the matrix unless told not to).
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string plain = dir / "plain.mp4";
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1", "-c:v", "libx264", "-pix_fmt",
                            "yuv420p", plain}));
  struct Case {
    const char* Rotate;  // the tag ffmpeg turns into the display matrix
    int Width, Height;   // as shown
  };
  const Case cases[] = {{"90", 48, 64}, {"180", 64, 48}, {"270", 48, 64}, {"0", 64, 48}};
  for (const Case& c : cases) {
    const std::string path = dir / (std::string("turned") + c.Rotate + ".mp4");
    // The stream is copied, not encoded again, so the turned clips hold the same coded pictures
    // and differ in the matrix alone.
    ASSERT_TRUE(test::Ffmpeg({"-i", plain, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + c.Rotate, path}))
        << c.Rotate;
    struct Form {
      int32_t Code;
      const char* Ffmpeg;
      // For 48 x 64 there are 3072 pixels, hence 4608 bytes as yuv420p (a full plane and two
      // quarter planes) and 12288 as RGBA.
      size_t FrameBytes;
    };
    const size_t pixels = size_t(c.Width) * c.Height;
    const Form forms[] = {{kVideoYUV420P, "yuv420p", pixels * 3 / 2}, {kVideoRGBA, "rgba", pixels * 4}};
    for (const Form& form : forms) {
      TMediaFile* media = LibraryApi().OpenMediaFile2(path.c_str());
      ASSERT_NE(media, nullptr) << c.Rotate;
      EXPECT_EQ(media->Width, c.Width) << c.Rotate;
      EXPECT_EQ(media->Height, c.Height) << c.Rotate;
      const std::string expected = test::FfmpegFrames(path, form.Ffmpeg);
      ASSERT_EQ(expected.size(), 10 * form.FrameBytes) << c.Rotate << " " << form.Ffmpeg;
      // The buffer is allocated in the wanted form, so GetNextVideoFrame has to turn and convert
      // the picture by itself; there is no ConvertFrame step here.
      TFrameBuffer* buffer = LibraryApi().AllocBuffer(media, form.Code);
      ASSERT_NE(buffer, nullptr);
      size_t frames = 0;
      // The limit of ten keeps the offset inside the expected bytes, which the assertion above has
      // fixed at exactly ten frames.
      while (LibraryApi().GetNextVideoFrame(media, buffer, 0) != kNoPts && frames < 10) {
        const TVideoPicture& p = *buffer->Picture;
        size_t at = frames * form.FrameBytes;
        // The planes one after another, each row by row.
        const int planes = form.Code == kVideoRGBA ? 1 : 3;
        for (int plane = 0; plane < planes; ++plane) {
          // Row length in bytes, not pixels. The chroma planes are half as wide and half as high,
          // without rounding, as the sizes used here are even.
          const int w = form.Code == kVideoRGBA ? c.Width * 4 : (plane == 0 ? c.Width : c.Width / 2);
          const int h = plane == 0 ? c.Height : c.Height / 2;
          // The two sides advance differently: the decoded plane by its line size, the expected
          // bytes by the visible width. In a 48 x 64 frame U thus starts at 3072 and V at 3840.
          for (int y = 0; y < h; ++y, at += size_t(w))
            ASSERT_EQ(std::memcmp(p.Planes[plane] + ptrdiff_t(y) * p.LineSizes[plane], expected.data() + at, size_t(w)), 0)
                << c.Rotate << " " << form.Ffmpeg << " frame " << frames << " plane " << plane << " row " << y;
        }
        ++frames;
      }
      EXPECT_EQ(frames, 10u) << c.Rotate << " " << form.Ffmpeg;
      LibraryApi().FreeBuffer(buffer);
      LibraryApi().CloseMediaFile(media);
    }
  }
}

// The sound as 16-bit samples equals ffmpeg's "-f s16le" output of the same stream.
TEST(VideoLibrary, DecodedSoundEqualsFfmpegS16) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  // The first clip has its picture in stream 0 and mono AAC sound at 44100 in stream 1.
  const std::string path = MakeLibraryClip(dir, kLibraryClips[0]);
  const std::string pcm = dir / "sound.raw";
  ASSERT_TRUE(test::Ffmpeg({"-i", path, "-map", "0:a:0", "-f", "s16le", pcm}));
  const std::string expected = test::ReadBytes(pcm);
  TMediaFile* media = LibraryApi().OpenMediaFile2(path.c_str());
  ASSERT_NE(media, nullptr);
  TAudioInfo info;
  // The 0 counts among the sound streams, as in ffmpeg's 0:a:0, and is not the number of the
  // stream in the file.
  ASSERT_EQ(LibraryApi().GetAudioInfo(media, 0, &info), 0);
  EXPECT_EQ(info.SampleRate, 44100);
  EXPECT_EQ(info.Channels, 1);
  EXPECT_EQ(info.BitsPerSample, 16);
  ASSERT_GT(LibraryApi().OpenAudioStream(media, 0), 0);
  // GetNextAudioFrame is not told how large the buffer is, so it must have the full agreed size
  // whatever a single frame needs.
  std::vector<uint8_t> buffer(kAudioBufferSize);
  std::string got;
  int32_t bytes = 0;
  while (LibraryApi().GetNextAudioFrame(media, buffer.data(), &bytes) >= 0) got.append(reinterpret_cast<char*>(buffer.data()), size_t(bytes));
  EXPECT_EQ(got.size(), expected.size());
  // Compared as a plain truth value, so that a mismatch does not print the whole sound as text.
  EXPECT_TRUE(got == expected);
  // The sound stream is closed while its file is still open, in reverse order of opening.
  LibraryApi().CloseAudioStream(media);
  LibraryApi().CloseMediaFile(media);
}

TEST(VideoLibrary, CodecNamesFollowTheTable) {
  // The cases sit at the ends of number ranges and on gaps between them. A number without a name,
  // such as 0, 147 or 65561, gives an empty string and not a null pointer.
  struct Case {
    int32_t Id;
    const char* Name;
  } const cases[] = {
      {1, "MPEG1VIDEO"}, {2, "MPEG2VIDEO"},  {3, "MPEG2VIDEO_XVMC"}, {4, "H.261"},        {5, "H.263"},
      {13, "MPEG4"},     {15, "MSMPEG4V1"},  {17, "MSMPEG4V3"},      {20, "H.263P"},       {21, "H.263I"},
      {28, "H.264"},     {47, "MSVIDEO1"},   {63, "XVID"},           {146, "VP8"},         {147, ""},
      {65536, "PCM_S16LE"}, {65560, "PCM_BLURAY"}, {65561, ""},      {69632, "ADPCM_IMA_QT"}, {69659, "ADPCM_IMA_ISS"},
      {73729, "AMR_WB"}, {77825, "RA_288"},  {81923, "SOL_DPCM"},    {86016, "MP2"},       {86067, "BINKAUDIO_DCT"},
      {94215, "DVB_TELETEXT"}, {98304, "TTF"}, {102400, "PROBE"},   {131072, "MPEG2TS"},  {0, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(platform::GetCodecName(c.Id), c.Name) << c.Id;
  // Counts the named numbers over the whole range, so that an entry added or lost between the spot
  // checks above is noticed as well.
  int32_t named = 0;
  for (int32_t id = 0; id < 140000; ++id) named += platform::GetCodecName(id)[0] != 0;
  EXPECT_EQ(named, 270);
}

// What the writer makes, ffprobe reads back: its frames, size and sound.
TEST(VideoLibrary, WrittenFilesReadBack) {
  SLM_REQUIRE_TOOLS("ffprobe");
  test::TempDir dir;
  const std::string path = dir / "out.avi";
  TWriterParams params;
  params.Width = 64;
  params.Height = 48;
  params.FrameRateNum = 25;
  params.FrameRateDen = 1;
  params.PixelFormat = kVideoRGB24;
  params.SampleRate = 22050;
  params.Channels = 2;
  TMediaWriter* writer = LibraryApi().CreateVideoAudioFile(path.c_str(), &params);
  ASSERT_NE(writer, nullptr);
  std::vector<uint8_t> rgb(64 * 48 * 3, 0x80);
  TVideoPicture picture;
  picture.Planes[0] = rgb.data();
  picture.LineSizes[0] = 64 * 3;
  // One video frame lasts 22050 / 25 = 882 samples per channel, which makes 1764 values for the
  // two interleaved channels.
  std::vector<int16_t> sound(22050 / 25 * 2, 1000);
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(writer->WriteVideo(writer, &picture));
    // The length is given per channel: 882, not the 1764 values in the vector. Writing one such
    // piece after each picture keeps sound and picture equally long, 0.4 seconds after ten rounds.
    ASSERT_TRUE(writer->WriteAudio(writer, sound.data(), 22050 / 25));
  }
  // The file has to be finished before ffprobe looks at it, so this must stay ahead of the probe.
  ASSERT_TRUE(writer->Close(writer));
  // Makes ffprobe decode the file and fill in nb_read_frames, so the 10 below is a count of frames
  // actually read and not a number taken from the header.
  auto probe = test::Probe(path, {"-count_frames"});
  EXPECT_EQ(probe["format.format_name"], "avi");
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "mpeg4");
  EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "10");
  EXPECT_EQ(probe["streams.stream.0.width"], "64");
  EXPECT_EQ(probe["streams.stream.1.codec_name"], "pcm_s16le");
  EXPECT_EQ(probe["streams.stream.1.sample_rate"], "22050");
  // The directory none is never created, so the file cannot be opened and no writer comes back.
  EXPECT_EQ(LibraryApi().CreateVideoFile((dir / "none/x.avi").c_str(), &params), nullptr);
}

// Files that hold nothing decodable open as nothing, or end their frames: never a crash.
TEST(VideoLibrary, DamagedFilesGiveNothingOrEndEarly) {
  SLM_REQUIRE_TOOLS("ffmpeg");
  test::TempDir dir;
  const std::string good = MakeLibraryClip(dir, kLibraryClips[2]);
  std::string bytes = test::ReadBytes(good);
  std::string garbage(4096, '\0');
  // Looks random but is the same on each run, so a failure can be repeated. The first two bytes
  // come from 13 >> 3 = 1 and 7932 >> 3 = 991.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 7919u + 13u) >> 3);
  std::string flipped = bytes;
  // The first 200 bytes stay whole, which gives the file a chance of being recognised, so that the
  // damage is met further in. After that one byte in 97 is inverted.
  for (size_t i = 200; i < flipped.size(); i += 97) flipped[i] = static_cast<char>(~flipped[i]);
  struct Case {
    const char* Name;
    std::string Bytes;
  } const cases[] = {
      {"empty.webm", ""},
      {"garbage.mp4", garbage},
      {"cut.webm", bytes.substr(0, bytes.size() / 3)},
      {"flipped.webm", flipped},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.Name;
    test::WriteBytes(path, c.Bytes);
    TMediaFile* media = LibraryApi().OpenMediaFile2(path.c_str());
    // Refusing a damaged file is a valid outcome. If it does open, the test goes on to require
    // that its frames come to an end.
    if (media == nullptr) continue;
    TFrameBuffer* buffer = LibraryApi().AllocBuffer(media, kVideoRGB24);
    // The undamaged clip has 50 frames, 2 seconds at 25. Reaching 1000 would mean that reading no
    // longer moves forward; the limit ends the loop and the check below reports it.
    int frames = 0;
    while (buffer != nullptr && frames < 1000 && LibraryApi().GetNextVideoFrame(media, buffer, 0) != kNoPts) ++frames;
    EXPECT_LT(frames, 1000) << c.Name;
    LibraryApi().FreeBuffer(buffer);
    LibraryApi().CloseMediaFile(media);
  }
  EXPECT_EQ(LibraryApi().OpenMediaFile2((dir / "missing.mp4").c_str()), nullptr);
}

}  // namespace
}  // namespace slm
