// The encoding program on the real road: this test process plays the editor (control block, frame
// and sound servers), the program runs as its own process, and ffprobe and ffmpeg judge the file.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>

#include "foundation/text/kvUTF8.h"
#include "publish/encoder/EncodrixCommandLine.h"
#include "publish/encoder/EncodrixTestSupport.h"
#include "publish/PublishTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm {
namespace {

using namespace test;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// Frame n is one colour, blue rising and red falling with n: a swapped byte order or a frame out of
// place shows in the decoded colours.
uint8_t BlueOf(int32_t n) { return static_cast<uint8_t>(n * 7 % 256); }
// The steps wrap only from frame 37 on (37 * 7 = 259), so the 30 frames checked by colour all
// differ; frame 29 has blue 203 and red 52.
uint8_t RedOf(int32_t n) { return static_cast<uint8_t>(255 - n * 7 % 256); }

// Writes rows without padding, 320 * 240 * 3 = 230400 bytes, which is the slot size FrameLayout
// works out from the block's width and height.
void FillFrame(int32_t n, uint8_t* slot) {
  for (int32_t i = 0; i < kWidth * kHeight; ++i) {
    slot[3 * i] = BlueOf(n);  // blue byte first
    slot[3 * i + 1] = 128;
    slot[3 * i + 2] = RedOf(n);
  }
}

// A 1 kHz tone on the left channel, silence on the right.
void FillSound(int32_t n, uint8_t* slot) {
  // Time is counted from the start of the show, not of the part, so the sine runs on from one part
  // to the next without a jump.
  auto* samples = reinterpret_cast<int16_t*>(slot);
  for (int32_t i = 0; i < kSoundPartFrames; ++i) {
    const double t = double(n * kSoundPartFrames + i) / waveblock::kSampleRate;
    samples[2 * i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000 * t));
    samples[2 * i + 1] = 0;
  }
}

// An empty name counts as absent, because a block that was never named has nothing to leave
// behind.
bool ShmNameExists(const std::u16string& name) {
  return !name.empty() &&
         std::filesystem::exists("/dev/shm/slm." + std::to_string(::getuid()) + "." + WideToUTF8(name));
}

// One encoding: the control block, the program, and its blocks once it named them.
struct TEncoding {
  TRef<TFFGetter> Getter;
  pid_t Pid = -1;
  TRef<TSharedMonitor> Frames = MakeRef<TSharedMonitor>();
  TRef<TSharedMonitor> Sound = MakeRef<TSharedMonitor>();
  // Control block, frame block and sound block, in that order. They are plain copies, so they can
  // still be looked up after the blocks are released.
  std::u16string Names[3];

  // The control block is made before the program is started, because its name and size travel on
  // the command line; params is taken by value so that they can be filled in here.
  TEncoding(TEncodrixParams params) {
    Getter = MakeRef<TFFGetter>(params.Width, params.Height);
    params.ControlName = Getter->Name();
    params.ControlSize = Getter->Size();
    Names[0] = Getter->Name();
    Pid = Spawn({ENCODRIX_PROGRAM, "-encodrix", WideToUTF8(BuildEncodrixFields(params))});
  }
  ~TEncoding() {
    // After Wait the pid is -1, and kill(-1, SIGKILL) would signal every process this user may
    // signal. With a live pid, a test that returned early leaves neither a running program nor a
    // zombie.
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  // False if the program ended before it named its blocks; the opens are then skipped, as there
  // are no names to open.
  bool OpenBlocks() {
    int32_t videoSize = 0, soundSize = 0;
    return AwaitBlockNames(Getter.Get(), Pid, Names[1], videoSize, Names[2], soundSize) &&
           Frames->Open(videoSize, Names[1]) && Sound->Open(soundSize, Names[2]);
  }
  int Wait() {
    const int code = ExitCodeOf(Pid);
    // The process has been collected and its number may be used again, so the destructor must not
    // signal it.
    Pid = -1;
    return code;
  }
  // Every block released by this side: the names must be gone from the system.
  void Release() {
    Frames.Reset();
    Sound.Reset();
    Getter.Reset();
  }
};

// Settings for a small, quick encoding in quality mode. A test that wants a bit rate has to
// replace both Flags and VideoRate, since the flag decides how the rate is read.
TEncodrixParams Params(const std::string& output, int32_t lengthMs, bool sound) {
  TEncodrixParams p;
  p.Width = kWidth;
  p.Height = kHeight;
  p.LengthMs = lengthMs;
  p.Fps = 30;
  p.AudioBitRate = 128;
  p.SampleRate = 44100;
  p.VideoRate = 200;
  p.Flags = encodrixflags::kQualityMode | encodrixflags::kColourCorrection;
  p.Sound = sound;
  p.ProjectWidth = 1024;
  p.ProjectHeight = 768;
  p.OutputFile = UTF8ToWide(output);
  p.VideoCodec = u"libx264";
  p.AudioCodec = u"aac";
  p.ExtraCommandLine = u"preset=veryfast";
  return p;
}

// Loudness of one channel of interleaved 16-bit stereo, four bytes a sample frame. The squares are
// summed as doubles because a few loud samples would overflow 32 bits; empty input gives 0.
double Rms(const std::string& pcm, int channel) {
  const auto* s = reinterpret_cast<const int16_t*>(pcm.data());
  const size_t frames = pcm.size() / 4;
  double sum = 0;
  for (size_t i = 0; i < frames; ++i) sum += double(s[2 * i + channel]) * s[2 * i + channel];
  return frames ? std::sqrt(sum / frames) : 0;
}

TEST(Encodrix, EncodesServedFramesAndSoundIntoH264AndStereoAac) {
  SLM_REQUIRE_TOOLS("ffprobe", "ffmpeg");
  TempDir dir;
  // "|" and "%" in the name travel escaped and arrive as they were.
  const std::string output = dir / "Show |100%|.mp4";
  TEncoding encoding(Params(output, 1000, true));
  ASSERT_GT(encoding.Pid, 0);
  ASSERT_TRUE(encoding.OpenBlocks());
  {
    uint8_t* f = encoding.Frames->Memory();
    encoding.Frames->Enter();
    EXPECT_EQ(BlockInt(f, frameblock::kWidth), kWidth);
    EXPECT_EQ(BlockInt(f, frameblock::kHeight), kHeight);
    EXPECT_EQ(BlockInt(f, frameblock::kFrameCount), 30) << "1000 ms at 30000/1001";
    encoding.Frames->Leave();
    encoding.Sound->Enter();
    // 44100 / 1024 is 43.07, so a 44th part is needed to cover the last samples.
    EXPECT_EQ(BlockInt(encoding.Sound->Memory(), waveblock::kPartCount), 44) << "44100 samples in parts of 1024";
    encoding.Sound->Leave();
  }
  // A way out for the server threads besides the stop word. It is set once the program has ended
  // and before the joins, so that a program that died without stopping them cannot leave a join
  // hanging.
  std::atomic<bool> ended{false};
  int32_t framesServed = 0, partsServed = 0;
  std::thread frames([&] { framesServed = ServeSlots(encoding.Frames.Get(), FrameLayout(encoding.Frames->Memory()), FillFrame, ended); });
  std::thread sound([&] { partsServed = ServeSlots(encoding.Sound.Get(), SoundLayout(), FillSound, ended); });
  const int code = encoding.Wait();
  ended = true;
  frames.join();
  sound.join();
  ASSERT_EQ(code, 0);
  // The counts are written by the threads and read only after the joins, so they need no lock.
  EXPECT_EQ(framesServed, 30);
  EXPECT_EQ(partsServed, 44);
  EXPECT_TRUE(encoding.Getter->IsFinished());
  EXPECT_EQ(encoding.Getter->GetProgress(), 100.0);
  EXPECT_EQ(BlockInt(encoding.Frames->Memory(), frameblock::kStop), -1) << "the servers are told to stop";
  EXPECT_EQ(BlockInt(encoding.Sound->Memory(), waveblock::kStop), -1);
  // Checked before the test writes its own .pcm file into the same folder further down.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"Show |100%|.mp4"})) << "no temporary file stays";

  // With -count_frames ffprobe decodes the stream and counts, so nb_read_frames does not rest on
  // what the container's header claims.
  std::map<std::string, std::string> probe = Probe(output, {"-count_frames"});
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(probe["streams.stream.0.width"], "320");
  EXPECT_EQ(probe["streams.stream.0.height"], "240");
  EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "30000/1001");
  EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "30");
  EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
  EXPECT_EQ(probe["streams.stream.1.channels"], "2");
  EXPECT_EQ(probe["streams.stream.1.sample_rate"], "44100");
  // An AAC packet holds 1024 samples, about 23 ms, so the stream may run over by one packet: 44
  // parts last 1.022 s.
  EXPECT_NEAR(std::atof(probe["streams.stream.1.duration"].c_str()), 1.0, 0.03);
  EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), 1.0, 0.05);

  const std::string rgb = FfmpegFrames(output, "rgb24");
  ASSERT_EQ(rgb.size(), size_t{30} * kWidth * kHeight * 3);
  for (int32_t n = 0; n < 30; ++n) {
    // Skips n whole frames, then goes to row 120, column 160. For frame 0 that is (120 * 320 +
    // 160) * 3 = byte 115680.
    const size_t centre = (size_t(n) * kWidth * kHeight + kHeight / 2 * kWidth + kWidth / 2) * 3;
    // The decoded pixel is red first, while the slot was filled blue first. The tolerance of 6
    // allows for lossy coding but stays under the step of 7 between neighbouring frames, so an
    // exact colour from the next frame would fail.
    EXPECT_NEAR(uint8_t(rgb[centre]), RedOf(n), 6) << "frame " << n;
    EXPECT_NEAR(uint8_t(rgb[centre + 1]), 128, 6) << "frame " << n;
    EXPECT_NEAR(uint8_t(rgb[centre + 2]), BlueOf(n), 6) << "frame " << n;
  }
  const std::string pcm = output + ".pcm";
  ASSERT_TRUE(Ffmpeg({"-i", output, "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar", "44100", pcm}));
  const std::string samples = ReadBytes(pcm);
  // A sine of amplitude 10000 has an RMS of about 7071, which leaves room for coding loss above
  // 5000. The silent channel is compared with the tone because lossy coding need not return exact
  // zeros.
  EXPECT_GT(Rms(samples, 0), 5000.0) << "the tone is on the left";
  EXPECT_LT(Rms(samples, 1), Rms(samples, 0) / 20) << "and not on the right";

  encoding.Release();
  // The program has ended and this side has let go of its blocks, so a name still in /dev/shm
  // would be a leak.
  for (const std::u16string& name : encoding.Names) EXPECT_FALSE(ShmNameExists(name)) << WideToUTF8(name);
}

// The shipped presets' codecs and containers, a bit rate instead of a quality, and interlaced
// output.
TEST(Encodrix, ThePresetsCodecsContainersAndModesComeOutAsAsked) {
  SLM_REQUIRE_TOOLS("ffprobe");
  struct Case {
    const char* file;
    const char16_t* video;
    const char16_t* audio;
    int32_t flags, rate;
    const char* format;
    const char* videoName;
    const char* audioName;
    const char* fieldOrder;
  };
  // Rates are a quality where kQualityMode is set and a bit rate elsewhere. "tt" is ffprobe's word
  // for interlaced with the top field first; a null field order skips that check.
  const Case cases[] = {
      {"hd.mp4", u"libx264", u"aac", encodrixflags::kQualityMode, 200, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac",
       "progressive"},
      {"avi.avi", u"mpeg4", u"libmp3lame", 0, 2000, "avi", "mpeg4", "mp3", nullptr},
      {"tv.mp4", u"libx264", u"aac", encodrixflags::kInterlaced, 1500, "mov,mp4,m4a,3gp,3g2,mj2", "h264", "aac",
       "tt"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string output = dir / c.file;
    TEncodrixParams params = Params(output, 400, true);
    params.VideoCodec = c.video;
    params.AudioCodec = c.audio;
    params.Flags = c.flags;
    params.VideoRate = c.rate;
    // Params asks for "preset=veryfast", which belongs to libx264; an option the chosen encoder
    // does not know is refused.
    params.ExtraCommandLine.clear();
    TEncoding encoding(params);
    ASSERT_TRUE(encoding.OpenBlocks()) << c.file;
    std::atomic<bool> ended{false};
    std::thread frames([&] { ServeSlots(encoding.Frames.Get(), FrameLayout(encoding.Frames->Memory()), FillFrame, ended); });
    std::thread sound([&] { ServeSlots(encoding.Sound.Get(), SoundLayout(), FillSound, ended); });
    const int code = encoding.Wait();
    ended = true;
    frames.join();
    sound.join();
    ASSERT_EQ(code, 0) << c.file;
    std::map<std::string, std::string> probe = Probe(output, {"-count_frames"});
    EXPECT_EQ(probe["format.format_name"], c.format) << c.file;
    EXPECT_EQ(probe["streams.stream.0.codec_name"], c.videoName) << c.file;
    // 400 ms at 30000/1001 is 11.99 frames, rounded up to 12.
    EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "12") << c.file;
    EXPECT_EQ(probe["streams.stream.1.codec_name"], c.audioName) << c.file;
    if (c.fieldOrder) EXPECT_EQ(probe["streams.stream.0.field_order"], c.fieldOrder) << c.file;
  }
}

TEST(Encodrix, AnUnknownCodecOrOptionIsReportedAndLeavesNoFile) {
  struct Case {
    const char16_t* video;
    const char16_t* audio;
    const char16_t* extra;
    const char* file;
    const char* error;
  };
  // An encoder of the wrong kind is reported like a missing one: "aac" exists but is no video
  // encoder, and "libx264" no audio encoder.
  const Case cases[] = {
      {u"nosuchcodec", u"aac", u"", "a.mp4", "there is no video encoder \"nosuchcodec\""},
      {u"aac", u"aac", u"", "a.mp4", "there is no video encoder \"aac\""},
      {u"libx264", u"libx264", u"", "a.mp4", "there is no audio encoder \"libx264\""},
      {u"libx264", u"aac", u"nosuchoption=1", "a.mp4", "the video encoder knows no option \"nosuchoption\""},
      {u"libx264", u"aac", u"preset", "a.mp4", "the extra option \"preset\" is not of the form name=value"},
      {u"libx264", u"aac", u"", "a.nosuchformat", "the output file's extension names no known container"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    TEncodrixParams params = Params(dir / c.file, 400, true);
    params.VideoCodec = c.video;
    params.AudioCodec = c.audio;
    params.ExtraCommandLine = c.extra;
    TEncoding encoding(params);
    // No server threads run here, so the program has to find the fault and end with status 4
    // without being served a single frame.
    EXPECT_EQ(encoding.Wait(), 4) << c.error;
    encoding.Getter->Monitor()->Enter();
    // The reason is left in the control block, which this side still holds after the program has
    // ended. It is read under the lock, as the block is shared.
    const std::string said = WideToUTF8(ReadBlockName(encoding.Getter->Block(), ffblock::kErrorText, ffblock::kErrorTextSize));
    encoding.Getter->Monitor()->Leave();
    // Only the beginning is compared, so the message may go on with further detail.
    EXPECT_EQ(said.substr(0, std::strlen(c.error)), c.error);
    EXPECT_TRUE(dir.Names().empty()) << c.error;
  }
}

TEST(Encodrix, AShowWithoutSoundGetsNoSoundStream) {
  SLM_REQUIRE_TOOLS("ffprobe");
  TempDir dir;
  const std::string output = dir / "silent.mp4";
  TEncoding encoding(Params(output, 500, false));
  ASSERT_TRUE(encoding.OpenBlocks());
  encoding.Sound->Enter();
  // The sound block exists even for a silent show, and OpenBlocks relies on that; its part count
  // of 0 says there is nothing to serve, so no sound thread is started.
  EXPECT_EQ(BlockInt(encoding.Sound->Memory(), waveblock::kPartCount), 0);
  encoding.Sound->Leave();
  std::atomic<bool> ended{false};
  std::thread frames([&] { ServeSlots(encoding.Frames.Get(), FrameLayout(encoding.Frames->Memory()), FillFrame, ended); });
  const int code = encoding.Wait();
  ended = true;
  frames.join();
  ASSERT_EQ(code, 0);
  std::map<std::string, std::string> probe = Probe(output);
  EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
  // Asked with count, because operator[] would add the missing key and give an empty string.
  EXPECT_EQ(probe.count("streams.stream.1.codec_type"), 0u);
}

TEST(Encodrix, AStopTheEditorLeavingOrSigtermEndsItWithoutAFile) {
  struct Case {
    const char* what;
    void (*end)(TEncoding&);
  };
  // Three ways to end a running encoding: the stop command, the editor letting go of the control
  // block, and a signal. After the second one Getter is empty, so the code below uses only the
  // pid, the other two blocks and the saved names.
  const Case cases[] = {
      {"stop command", [](TEncoding& e) { e.Getter->Stop(); }},
      {"closed byte", [](TEncoding& e) { e.Getter.Reset(); }},
      {"SIGTERM", [](TEncoding& e) { ::kill(e.Pid, SIGTERM); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string output = dir / "cut.mp4";
    // A minute is 1799 frames, of which the frame thread serves at most 5, so the encoding cannot
    // finish by itself before it is ended.
    TEncoding encoding(Params(output, 60000, true));
    ASSERT_TRUE(encoding.OpenBlocks()) << c.what;
    std::atomic<bool> ended{false};
    // A few frames, then the servers keep waiting: the encoding is under way when it is ended.
    std::thread frames([&] { ServeSlots(encoding.Frames.Get(), FrameLayout(encoding.Frames->Memory()), FillFrame, ended, 5); });
    std::thread sound([&] { ServeSlots(encoding.Sound.Get(), SoundLayout(), FillSound, ended); });
    c.end(encoding);
    const int code = encoding.Wait();
    ended = true;
    frames.join();
    sound.join();
    // Being ended on request counts as success, unlike the status 4 of a refused setting.
    EXPECT_EQ(code, 0) << c.what;
    EXPECT_TRUE(dir.Names().empty()) << c.what << ": neither the output nor its temporary file";
    // The frame and sound servers must get the stop word here too, or they would wait on for an
    // encoding that is gone.
    EXPECT_EQ(BlockInt(encoding.Frames->Memory(), frameblock::kStop), -1) << c.what;
    EXPECT_EQ(BlockInt(encoding.Sound->Memory(), waveblock::kStop), -1) << c.what;
    encoding.Release();
    for (const std::u16string& name : encoding.Names) EXPECT_FALSE(ShmNameExists(name)) << c.what;
  }
}

// The editor's frame server, as the program's "-frameserver" mode, renders a show into the
// encoding program's slots: three processes, real frames, and the file judged by ffprobe.
TEST(Encodrix, TheEditorsFrameServerFillsItsSlotsWithTheShow) {
  SLM_REQUIRE_TOOLS("convert", "ffprobe", "ffmpeg");
  TempDir dir;
  const std::string project = WriteSampleWithText(dir / "sample");
  ASSERT_FALSE(project.empty());
  const std::string output = dir / "Sample.mp4";
  TEncoding encoding(Params(output, 1000, false));
  TFrameRequest request;
  // The names go straight into the request and not into encoding.Names: the frame server process
  // opens the blocks, and this test serves no slots itself.
  ASSERT_TRUE(AwaitBlockNames(encoding.Getter.Get(), encoding.Pid, request.VideoBlock, request.VideoSize,
                              request.SoundBlock, request.SoundSize));
  request.Width = kWidth;
  request.Height = kHeight;
  request.Fps = 30;
  request.ProjectFile = UTF8ToWide(project);
  const pid_t server = Spawn({PHOTAVIA_PROGRAM, "-frameserver", WideToUTF8(FormatFrameRequest(request))});
  ASSERT_GT(server, 0);
  // The encoding program is awaited first, because its stop word is what lets the frame server
  // end.
  EXPECT_EQ(encoding.Wait(), 0);
  // Its exit status is the frame server's own business (a leak check may colour it): here it only
  // has to end, not hang, once the encoding program stopped it.
  EXPECT_GE(ExitCodeOf(server), 0) << "the server ends once the encoding program stopped it";
  EXPECT_TRUE(encoding.Getter->IsFinished());

  std::map<std::string, std::string> probe = Probe(output, {"-count_frames"});
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "30000/1001");
  EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "30");
  // The 640 x 480 show fills the 320 x 240 frame: by the last frame the first slide's gradient runs
  // from orange at the top to blue at the bottom.
  const std::string rgb = FfmpegFrames(output, "rgb24");
  const size_t frame = size_t{kWidth} * kHeight * 3;
  ASSERT_EQ(rgb.size(), 30 * frame);
  struct Case {
    int32_t row;
    uint8_t r, g, b;
  };
  // One row near the top and one near the bottom, where the colour is close to the gradient's
  // ends. The tolerance of 16 takes in the small step along the gradient as well as coding loss.
  const Case cases[] = {{2, 0xff, 0x6a, 0x00}, {kHeight - 3, 0x1e, 0x3c, 0x72}};
  for (const Case& c : cases) {
    // Frame 29 is the last of the 30. For row 2 the offset is 29 * 230400 + (2 * 320 + 160) * 3 =
    // 6684000.
    const size_t at = 29 * frame + (size_t(c.row) * kWidth + kWidth / 2) * 3;
    EXPECT_NEAR(uint8_t(rgb[at]), c.r, 16) << "row " << c.row;
    EXPECT_NEAR(uint8_t(rgb[at + 1]), c.g, 16) << "row " << c.row;
    EXPECT_NEAR(uint8_t(rgb[at + 2]), c.b, 16) << "row " << c.row;
  }
}

}  // namespace
}  // namespace slm
