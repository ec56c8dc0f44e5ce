// The encoding program on the real road: this test process plays the editor (control block, frame
// and sound servers), the program runs as its own process, and ffprobe and ffmpeg judge the file.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "foundation/text/kvUTF8.h"
#include "publish/encoder/EncodrixCommandLine.h"
#include "publish/encoder/EncodrixTestSupport.h"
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
uint8_t RedOf(int32_t n) { return static_cast<uint8_t>(255 - n * 7 % 256); }

void FillFrame(int32_t n, uint8_t* slot) {
  for (int32_t i = 0; i < kWidth * kHeight; ++i) {
    slot[3 * i] = BlueOf(n);  // blue byte first
    slot[3 * i + 1] = 128;
    slot[3 * i + 2] = RedOf(n);
  }
}

// A 1 kHz tone on the left channel, silence on the right.
void FillSound(int32_t n, uint8_t* slot) {
  auto* samples = reinterpret_cast<int16_t*>(slot);
  for (int32_t i = 0; i < soundblock::kPartFrames; ++i) {
    const double t = double(n * soundblock::kPartFrames + i) / soundblock::kSampleRate;
    samples[2 * i] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000 * t));
    samples[2 * i + 1] = 0;
  }
}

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
  std::u16string Names[3];

  TEncoding(TEncodrixParams params) {
    Getter = MakeRef<TFFGetter>(params.Width, params.Height);
    params.ControlName = Getter->Name();
    params.ControlSize = Getter->Size();
    Names[0] = Getter->Name();
    Pid = Spawn({ENCODRIX_PROGRAM, "-encodrix", WideToUTF8(BuildEncodrixFields(params))});
  }
  ~TEncoding() {
    if (Pid > 0) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  bool OpenBlocks() {
    int32_t videoSize = 0, soundSize = 0;
    return AwaitBlockNames(Getter.Get(), Pid, Names[1], videoSize, Names[2], soundSize) &&
           Frames->Open(videoSize, Names[1]) && Sound->Open(soundSize, Names[2]);
  }
  int Wait() {
    const int code = ExitCodeOf(Pid);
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
    EXPECT_EQ(BlockInt(encoding.Sound->Memory(), soundblock::kPartCount), 44) << "44100 samples in parts of 1024";
    encoding.Sound->Leave();
  }
  std::atomic<bool> ended{false};
  int32_t framesServed = 0, partsServed = 0;
  std::thread frames([&] { framesServed = ServeSlots(encoding.Frames.Get(), FrameLayout(encoding.Frames->Memory()), FillFrame, ended); });
  std::thread sound([&] { partsServed = ServeSlots(encoding.Sound.Get(), SoundLayout(), FillSound, ended); });
  const int code = encoding.Wait();
  ended = true;
  frames.join();
  sound.join();
  ASSERT_EQ(code, 0);
  EXPECT_EQ(framesServed, 30);
  EXPECT_EQ(partsServed, 44);
  EXPECT_TRUE(encoding.Getter->IsFinished());
  EXPECT_EQ(encoding.Getter->GetProgress(), 100.0);
  EXPECT_EQ(BlockInt(encoding.Frames->Memory(), frameblock::kStop), -1) << "the servers are told to stop";
  EXPECT_EQ(BlockInt(encoding.Sound->Memory(), soundblock::kStop), -1);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"Show |100%|.mp4"})) << "no temporary file stays";

  std::map<std::string, std::string> probe = Probe(output, {"-count_frames"});
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(probe["streams.stream.0.width"], "320");
  EXPECT_EQ(probe["streams.stream.0.height"], "240");
  EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "30000/1001");
  EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "30");
  EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
  EXPECT_EQ(probe["streams.stream.1.channels"], "2");
  EXPECT_EQ(probe["streams.stream.1.sample_rate"], "44100");
  EXPECT_NEAR(std::atof(probe["streams.stream.1.duration"].c_str()), 1.0, 0.03);
  EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), 1.0, 0.05);

  const std::string rgb = FfmpegFrames(output, "rgb24");
  ASSERT_EQ(rgb.size(), size_t{30} * kWidth * kHeight * 3);
  for (int32_t n = 0; n < 30; ++n) {
    const size_t centre = (size_t(n) * kWidth * kHeight + kHeight / 2 * kWidth + kWidth / 2) * 3;
    EXPECT_NEAR(uint8_t(rgb[centre]), RedOf(n), 6) << "frame " << n;
    EXPECT_NEAR(uint8_t(rgb[centre + 1]), 128, 6) << "frame " << n;
    EXPECT_NEAR(uint8_t(rgb[centre + 2]), BlueOf(n), 6) << "frame " << n;
  }
  const std::string pcm = output + ".pcm";
  ASSERT_TRUE(Ffmpeg({"-i", output, "-map", "0:a:0", "-f", "s16le", "-ac", "2", "-ar", "44100", pcm}));
  const std::string samples = ReadBytes(pcm);
  EXPECT_GT(Rms(samples, 0), 5000.0) << "the tone is on the left";
  EXPECT_LT(Rms(samples, 1), Rms(samples, 0) / 20) << "and not on the right";

  encoding.Release();
  for (const std::u16string& name : encoding.Names) EXPECT_FALSE(ShmNameExists(name)) << WideToUTF8(name);
}

TEST(Encodrix, AShowWithoutSoundGetsNoSoundStream) {
  SLM_REQUIRE_TOOLS("ffprobe");
  TempDir dir;
  const std::string output = dir / "silent.mp4";
  TEncoding encoding(Params(output, 500, false));
  ASSERT_TRUE(encoding.OpenBlocks());
  encoding.Sound->Enter();
  EXPECT_EQ(BlockInt(encoding.Sound->Memory(), soundblock::kPartCount), 0);
  encoding.Sound->Leave();
  std::atomic<bool> ended{false};
  std::thread frames([&] { ServeSlots(encoding.Frames.Get(), FrameLayout(encoding.Frames->Memory()), FillFrame, ended); });
  const int code = encoding.Wait();
  ended = true;
  frames.join();
  ASSERT_EQ(code, 0);
  std::map<std::string, std::string> probe = Probe(output);
  EXPECT_EQ(probe["streams.stream.0.codec_type"], "video");
  EXPECT_EQ(probe.count("streams.stream.1.codec_type"), 0u);
}

TEST(Encodrix, AStopTheEditorLeavingOrSigtermEndsItWithoutAFile) {
  struct Case {
    const char* what;
    void (*end)(TEncoding&);
  };
  const Case cases[] = {
      {"stop command", [](TEncoding& e) { e.Getter->Stop(); }},
      {"closed byte", [](TEncoding& e) { e.Getter.Reset(); }},
      {"SIGTERM", [](TEncoding& e) { ::kill(e.Pid, SIGTERM); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string output = dir / "cut.mp4";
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
    EXPECT_EQ(code, 0) << c.what;
    EXPECT_TRUE(dir.Names().empty()) << c.what << ": neither the output nor its temporary file";
    EXPECT_EQ(BlockInt(encoding.Frames->Memory(), frameblock::kStop), -1) << c.what;
    EXPECT_EQ(BlockInt(encoding.Sound->Memory(), soundblock::kStop), -1) << c.what;
    encoding.Release();
    for (const std::u16string& name : encoding.Names) EXPECT_FALSE(ShmNameExists(name)) << c.what;
  }
}

}  // namespace
}  // namespace slm
