// Voice recording through SDL's disk capture driver, fed from a file made here: the WAV holds the
// fed samples block for block without a gap (a ramp shows any lost or doubled block), the MP3 is
// what ffprobe expects of the format and bit rate, pausing adds nothing, a missing encoder is
// reported and leaves no file, and the levels are the blocks' peaks.
#include "media/recording/DSRecorder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "foundation/text/kvUTF8.h"
#include "media/audio/AudioTestSupport.h"

namespace slm::test {

namespace {

// The disk driver reads the capture from a file at real time; output goes nowhere.
class CaptureFeed {
 public:
  CaptureFeed(const TempDir& dir, const std::string& bytes) : mFile(dir.Path() + "/feed.raw") {
    std::ofstream(mFile, std::ios::binary) << bytes;
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILEIN", mFile.c_str(), 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    ::unsetenv("SDL_DISKAUDIODELAY");
  }

 private:
  std::string mFile;
};

// Counts the capture blocks through the level callback.
struct BlockCounter {
  std::mutex Lock;
  std::condition_variable Changed;
  int Blocks = 0;
  int32_t MaxLeft = 0, MaxRight = 0;

  TRecordLevels Callback() {
    return [this](TDSRecorderThread*, int32_t left, int32_t right) {
      std::lock_guard<std::mutex> lock(Lock);
      ++Blocks;
      MaxLeft = std::max(MaxLeft, left);
      MaxRight = std::max(MaxRight, right);
      Changed.notify_all();
    };
  }
  std::pair<int32_t, int32_t> Peaks() {
    std::lock_guard<std::mutex> lock(Lock);
    return {MaxLeft, MaxRight};
  }
  // Waits for n more blocks; false when the capture stalls (a bound, not a speed check).
  bool WaitBlocks(int n) {
    std::unique_lock<std::mutex> lock(Lock);
    const int target = Blocks + n;
    return Changed.wait_for(lock, std::chrono::seconds(60), [&] { return Blocks >= target; });
  }
};

std::string Ramp(size_t samples) {
  std::string bytes(samples * 2, '\0');
  for (size_t i = 0; i < samples; ++i) {
    const uint16_t v = uint16_t(i);
    bytes[2 * i] = char(v & 0xff);
    bytes[2 * i + 1] = char(v >> 8);
  }
  return bytes;
}

}  // namespace

TEST(DSRecorder, RecordsTheFedSamplesToWavWithoutAGap) {
  TempDir dir;
  CaptureFeed feed(dir, Ramp(44100 * 8));
  BlockCounter counter;
  TRef<TDSRecorder> recorder = MakeRef<TDSRecorder>(nullptr, nullptr, counter.Callback());
  ASSERT_TRUE(counter.WaitBlocks(1)) << "the capture runs before recording, for the meters";
  const std::string wav = dir.Path() + "/take.wav";
  recorder->StartRecording(UTF8ToWide(wav), false);
  recorder->StartRecording(UTF8ToWide(dir.Path() + "/other.wav"), false);  // does nothing while recording
  EXPECT_TRUE(recorder->IsRecording());
  ASSERT_TRUE(counter.WaitBlocks(11));
  recorder->SetPaused(true);
  const int32_t beforePause = recorder->GetRecordedMs();
  ASSERT_TRUE(counter.WaitBlocks(3));
  EXPECT_EQ(recorder->GetRecordedMs(), beforePause) << "a pause records nothing";
  recorder->SetPaused(false);
  ASSERT_TRUE(counter.WaitBlocks(4));
  const int32_t recorded = recorder->GetRecordedMs();
  EXPECT_TRUE(recorder->StopRecording());
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_FALSE(Exists(dir.Path() + "/other.wav"));

  const std::string bytes = ReadBytes(wav);
  ASSERT_GE(bytes.size(), 46u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  uint32_t fmtSize = 0, dataSize = 0, riffSize = 0;
  std::memcpy(&riffSize, bytes.data() + 4, 4);
  std::memcpy(&fmtSize, bytes.data() + 16, 4);
  std::memcpy(&dataSize, bytes.data() + 42, 4);
  EXPECT_EQ(fmtSize, 18u);
  EXPECT_EQ(riffSize, bytes.size() - 8);
  ASSERT_EQ(dataSize, bytes.size() - 46);
  EXPECT_EQ(dataSize % 8192, 0u) << "whole capture blocks";
  EXPECT_GE(dataSize, 8192u * 12);
  EXPECT_NEAR(recorded, dataSize * 1000.0 / 88200.0, 1.0);
  // Blocks follow each other in the ramp, except across the pause, where whole blocks are missing.
  const auto* s = reinterpret_cast<const uint16_t*>(bytes.data() + 46);
  int gaps = 0;
  EXPECT_EQ(s[0] % 4096, 0) << "starts at a capture block";
  for (size_t i = 1; i < dataSize / 2; ++i) {
    if (uint16_t(s[i - 1] + 1) == s[i]) continue;
    ++gaps;
    EXPECT_EQ(i % 4096, 0u) << "a gap inside a block at sample " << i;
  }
  EXPECT_LE(gaps, 1);
  if (HaveTools({"soxi"})) EXPECT_EQ(RunTool({"soxi", wav}), 0);
}

TEST(DSRecorder, RecordsStereoToMp3AndReportsAMissingEncoder) {
  SLM_REQUIRE_TOOLS("sox", "ffprobe");
  TempDir dir;
  const std::string raw = dir.Path() + "/tone.raw";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed", "-t", "raw", raw, "synth",
                     "8", "sine", "440", "sine", "660", "vol", "0.5"}),
            0);
  CaptureFeed feed(dir, ReadBytes(raw));
  BlockCounter counter;
  const TWaveFormatEx stereo = PcmWaveFormat(2, 44100, 16);
  TRef<TDSRecorder> recorder = MakeRef<TDSRecorder>(nullptr, &stereo, counter.Callback());
  recorder->SetBitrate(160000);
  const std::string mp3 = dir.Path() + "/take.mp3";
  recorder->StartRecording(UTF8ToWide(mp3), true);
  ASSERT_TRUE(counter.WaitBlocks(22));
  const int32_t recorded = recorder->GetRecordedMs();
  EXPECT_TRUE(recorder->StopRecording());
  auto probe = Probe(mp3);
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "mp3");
  EXPECT_EQ(probe["streams.stream.0.channels"], "2");
  EXPECT_EQ(probe["streams.stream.0.bit_rate"], "160000");
  ASSERT_FALSE(probe["format.duration"].empty());
  EXPECT_NEAR(std::stod(probe["format.duration"]) * 1000.0, recorded, 3 * 1152 / 44.1 + 1);
  const auto [left, right] = counter.Peaks();
  EXPECT_GT(left, 16000);
  EXPECT_GT(right, 16000);

  struct Case {
    const char* Name;
    TWaveFormatEx Format;
    int32_t BitRate;
    int32_t Mode;
  };
  const Case modes[] = {{"128 stereo", stereo, 128000, 1}, {"160 stereo", stereo, 160000, 0},
                        {"320 mono", PcmWaveFormat(1, 44100, 16), 320000, 3}};
  for (const Case& c : modes) EXPECT_EQ(TMp3RecThread::ModeFor(c.Format, c.BitRate), c.Mode) << c.Name;

  // 8-bit samples have no MP3 encoder: reported, and no file.
  recorder->SetFormat(PcmWaveFormat(1, 22050, 8));
  recorder->SetBitrate(64000);
  const std::string bad = dir.Path() + "/bad.mp3";
  recorder->StartRecording(UTF8ToWide(bad), true);
  ASSERT_TRUE(counter.WaitBlocks(2));
  EXPECT_FALSE(recorder->StopRecording());
  EXPECT_FALSE(Exists(bad));
}

}  // namespace slm::test
