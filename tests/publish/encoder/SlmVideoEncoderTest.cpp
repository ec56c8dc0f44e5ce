/*
 * Runs the video encoder against small shell scripts and the real encoding program. Each test with
 * the fixture writes a project to a temporary folder, points the static program setting at an
 * executable and calls Encode. What was asked of the program is read back by parsing the command
 * fields; what became of it shows in the state, the failure text and the exit code. A reference
 * count of 1 serves as the sign that the worker has let go of the encoder. Two tests also open the
 * control block as a peer, with the name and size from the command fields.
 */
#include "publish/encoder/SlmVideoEncoder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "document/DocumentTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "publish/encoder/EncodrixCommandLine.h"
#include "support/ChildProcessSupport.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// A project of two slides ending at lengthMs, with an audible music track when asked.
std::u16string WriteProject(const test::TempDir& dir, int32_t lengthMs, bool music) {
  // The text starts with a UTF-8 byte order mark. The screen size of 1024 x 768 comes back later
  // as the project size in the command fields.
  std::string text = "\xEF\xBB\xBF[Main]\r\nMinorVersion=33\r\nopt_scr_width=1024\r\nopt_scr_height=768\r\n";
  if (music)
    text += "object Music:Music\r\nobject T:TMusicTrack\r\nobject A:TMusicItem\r\nFileName=" + dir.Path() +
            "/a.mp3\r\nDuration=4000\r\nend\r\nend\r\nend\r\n";
  // The second synch point is where the show ends, so lengthMs = 95000 gives a show of 95 s,
  // whatever the 4000 ms of the music.
  text += "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=3000\r\nopt_synchpos2=" + std::to_string(lengthMs) +
          "\r\n[Slide1]\r\n[Slide2]\r\n";
  test::WriteBytes(dir / "Show.slm", text);
  return dir.WPath("Show.slm");
}

// A stand-in for the encoding program that ends at once with the exit code.
std::u16string WriteStandIn(const test::TempDir& dir, int code) {
  const std::string path = dir / ("standin" + std::to_string(code));
  test::WriteBytes(path, "#!/bin/sh\nexit " + std::to_string(code) + "\n");
  ::chmod(path.c_str(), 0700);
  return UTF8ToWide(path);
}

class VideoEncoder : public test::ApplicationFixture {
 protected:
  void SetUp() override {
    test::ApplicationFixture::SetUp();
    test::ResetProgram();
  }
  void TearDown() override {
    // The program is static state of TSlmEncoder and would otherwise carry over into the next
    // test.
    TSlmEncoder::SetEncodrixProgram(u"");
    test::ApplicationFixture::TearDown();
  }
  // Encodes a 1920 x 1080 video at 30 fps of the project with the encoder string's flag bits.
  static void Encode(TSlmEncoder* encoder, const std::u16string& project, const std::u16string& output,
                     int32_t previewSeconds, int32_t bits = 0) {
    // Several plain integers follow one another here, and the compiler cannot catch a swap: 44100
    // is the sample rate, 256 the audio bit rate, 30 the frame rate and 200 the video rate, as the
    // parsed fields show.
    encoder->Encode(project, output, TEncodeFlags::FromBits(bits), previewSeconds, 44100, 256, 30, 200,
                    TPoint{1920, 1080}, u"", u"aac", u"libx264");
  }
};

TEST(EncoderFlags, BitsZeroToFourAreReversedForTheServerAndTheProgramGetsTwoMore) {
  struct Case {
    int32_t bits, server, commandLine;
  };
  // For example, 67 is 64 + 2 + 1. Bits 0 and 1 turn into 16 and 8, so the server gets 24; bit 6
  // keeps its place for the program alone, which gets 24 + 64 = 88. Bits 5 and 6 by themselves
  // leave the server with 0.
  const Case cases[] = {
      {0, 0, 0},   {1, 16, 16}, {2, 8, 8},    {3, 24, 24},   {4, 4, 4},     {8, 2, 2},
      {16, 1, 1},  {32, 0, 32}, {64, 0, 64},  {67, 24, 88},  {127, 31, 127},
  };
  for (const Case& c : cases) {
    const TEncodeFlags flags = TEncodeFlags::FromBits(c.bits);
    EXPECT_EQ(EncoderServerFlags(flags), c.server) << c.bits;
    EXPECT_EQ(EncoderCommandLineFlags(flags), c.commandLine) << c.bits;
  }
}

TEST_F(VideoEncoder, TheCommandLineCarriesTheShowsLengthSoundAndFlags) {
  test::TempDir dir;
  TSlmEncoder::SetEncodrixProgram(WriteStandIn(dir, 0));
  struct Case {
    const char* what;
    int32_t showMs, previewSeconds;
    bool music;
    int32_t bits;
    int32_t length;
    bool sound;
    int32_t flags;
  };
  // The length is the shorter of preview and show, and a preview of 0 s means the whole show: 10 s
  // gives 10000 ms, while 200 s is cut to the 95000 ms there are. The flags are the reversed ones,
  // so bits 3 arrive as 24 and bits 16 as 1.
  const Case cases[] = {
      {"a preview of 10 s of a 95 s show", 95000, 10, true, 3, 10000, true, 24},
      {"the full show", 95000, 0, true, 67, 95000, true, 88},
      {"a preview longer than the show", 95000, 200, false, 0, 95000, false, 0},
      {"a show without music", 4000, 0, false, 16, 4000, false, 1},
  };
  for (const Case& c : cases) {
    const std::u16string project = WriteProject(dir, c.showMs, c.music);
    TRef<TSlmEncoder> encoder = MakeRef<TSlmEncoder>();
    // The bar, the space and the percent sign in the path must survive being written into the
    // command fields and parsed out again.
    Encode(encoder.Get(), project, u"/v/Wed|ding 100%.mp4", c.previewSeconds, c.bits);
    TEncodrixParams p;
    std::string error;
    ASSERT_TRUE(ParseEncodrixFields(encoder->CommandFields(), p, error)) << c.what << ": " << error;
    EXPECT_EQ(p.ControlName.size(), 38u) << c.what;
    // The size follows the video, not the project: 1920 * 1080 * 4 + 160 = 8294560.
    EXPECT_EQ(p.ControlSize, 1920 * 1080 * 4 + 160) << c.what;
    EXPECT_EQ(p.Width, 1920) << c.what;
    EXPECT_EQ(p.Height, 1080) << c.what;
    EXPECT_EQ(p.LengthMs, c.length) << c.what;
    EXPECT_EQ(p.Fps, 30) << c.what;
    EXPECT_EQ(p.AudioBitRate, 256) << c.what;
    EXPECT_EQ(p.SampleRate, 44100) << c.what;
    EXPECT_EQ(p.VideoRate, 200) << c.what;
    EXPECT_EQ(p.Flags, c.flags) << c.what;
    EXPECT_EQ(p.Sound, c.sound) << c.what;
    EXPECT_EQ(p.ProjectWidth, 1024) << c.what;
    EXPECT_EQ(p.ProjectHeight, 768) << c.what;
    EXPECT_EQ(p.OutputFile, u"/v/Wed|ding 100%.mp4") << c.what;
    EXPECT_EQ(p.VideoCodec, u"libx264") << c.what;
    EXPECT_EQ(p.AudioCodec, u"aac") << c.what;
    EXPECT_TRUE(test::WaitUntil([&] { return encoder->EncodrixHasEnded(); })) << c.what;
    encoder->Stop();
  }
}

TEST_F(VideoEncoder, AProjectThatCannotBeOpenedStartsNothing) {
  test::TempDir dir;
  TSlmEncoder::SetEncodrixProgram(WriteStandIn(dir, 0));
  test::WriteBytes(dir / "Broken.slm", "not a project");
  TRef<TSlmEncoder> encoder = MakeRef<TSlmEncoder>();
  Encode(encoder.Get(), dir.WPath("Broken.slm"), dir.WPath("out.mp4"), 0);
  // Encode reports the broken project by staying idle. The queries below must still answer, with
  // zero and false, although no encoding began.
  EXPECT_EQ(encoder->GetState(), TEncoderState::Idle);
  EXPECT_TRUE(encoder->CommandFields().empty());
  EXPECT_EQ(encoder->GetProgress(), 0.0);
  EXPECT_FALSE(encoder->IsFinished());
}

TEST_F(VideoEncoder, AProgramThatDoesNotStartOrEndsEarlyIsReportedWithItsReason) {
  test::TempDir dir;
  const std::u16string project = WriteProject(dir, 5000, false);
  struct Case {
    const char* what;
    std::u16string program;
    std::u16string output;
    TEncoderState state;
    std::string failure;
  };
  // The rows differ in how far the program gets: it cannot be started, it starts and exits without
  // a word, or it starts and leaves a reason. With no reason given, the exit code has to serve as
  // the explanation.
  const Case cases[] = {
      {"missing program", dir.WPath("none/Encodrix"), dir.WPath("a.mp4"), TEncoderState::FailedToStart,
       "The encoding program cannot be started: " + dir / "none/Encodrix"},
      {"silent early exit", WriteStandIn(dir, 3), dir.WPath("a.mp4"), TEncoderState::EndedEarly,
       "The encoding program ended early (exit code 3)."},
      // The real program names its reason in the control block.
      {"output folder missing", UTF8ToWide(ENCODRIX_PROGRAM), dir.WPath("gone/a.mp4"), TEncoderState::EndedEarly,
       "The encoding program failed: no file can be written beside " + dir / "gone/a.mp4"},
  };
  for (const Case& c : cases) {
    TSlmEncoder::SetEncodrixProgram(c.program);
    TRef<TSlmEncoder> encoder = MakeRef<TSlmEncoder>();
    Encode(encoder.Get(), project, c.output, 0);
    // This must also become true for the program that never started, or the first row would time
    // out.
    ASSERT_TRUE(test::WaitUntil([&] { return encoder->EncodrixHasEnded(); })) << c.what;
    EXPECT_EQ(encoder->GetState(), c.state) << c.what;
    // The text is cut to the expected length before comparing, so more detail may follow the
    // expected beginning.
    EXPECT_EQ(WideToUTF8(encoder->GetFailure()).substr(0, c.failure.size()), c.failure) << c.what;
    EXPECT_FALSE(encoder->IsFinished()) << c.what;
    EXPECT_EQ(encoder->GetProgress(), 0.0) << c.what;
    // The worker is done: the controller goes with its last reference.
    EXPECT_TRUE(test::WaitUntil([&] { return encoder->RefCount() == 1; })) << c.what;
  }
}

TEST_F(VideoEncoder, AStopOutlastsTheQueriesThatFollowAndEndsTheProgramWithoutAFile) {
  test::TempDir dir;
  TSlmEncoder::SetEncodrixProgram(UTF8ToWide(ENCODRIX_PROGRAM));
  const std::u16string project = WriteProject(dir, 60000, true);
  TRef<TSlmEncoder> encoder = MakeRef<TSlmEncoder>();
  encoder->Encode(project, dir.WPath("out.mp4"), TEncodeFlags::FromBits(64), 0, 44100, 128, 30, 200, TPoint{320, 240},
                  u"", u"aac", u"libx264");
  // The worker runs alongside the test, so either state may be seen here. The value is read once,
  // so that both comparisons judge the same moment.
  const TEncoderState running = encoder->GetState();
  ASSERT_TRUE(running == TEncoderState::Starting || running == TEncoderState::Running);
  TEncodrixParams p;
  std::string error;
  ASSERT_TRUE(ParseEncodrixFields(encoder->CommandFields(), p, error));
  // Opened while the encoder lives and kept to the end, so the block can still be read after the
  // encoder has gone.
  TRef<TSharedMonitor> peer = MakeRef<TSharedMonitor>();
  ASSERT_TRUE(peer->Open(p.ControlSize, p.ControlName));

  encoder->Stop();
  // The progress window keeps asking on every tick.
  encoder->GetProgress();
  encoder->GetElapsed();
  encoder->IsFinished();
  peer->Enter();
  // A query on the bare getter replaces a stop with its own command. The encoder has to prevent
  // that, or a program that had not yet looked at the block would miss the stop and go on
  // encoding.
  EXPECT_EQ(peer->Memory()[ffblock::kCommand], ffblock::kCommandStop);
  peer->Leave();
  EXPECT_EQ(encoder->GetState(), TEncoderState::Stopped);
  // Starts at -1, so the 0 expected below can only come from the program's exit.
  int32_t code = -1;
  ASSERT_TRUE(test::WaitUntil([&] { return encoder->EncodrixHasEnded(&code); }));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"Show.slm"})) << "no video and no temporary file";
  EXPECT_TRUE(test::WaitUntil([&] { return encoder->RefCount() == 1; }));
  // This drops the last reference, as the count of 1 above shows, so the encoder goes now and its
  // side of the block is marked closed.
  encoder.Reset();
  peer->Enter();
  EXPECT_EQ(peer->Memory()[ffblock::kClosed], 1) << "the editor's side is gone";
  peer->Leave();
}

// An encoding program that names only its frame block keeps the worker waiting; when it then dies
// inside the block's lock, the worker sees the mutex abandoned and ends without a request.
TEST_F(VideoEncoder, OnlyAVideoBlockNameHoldsTheWorkerUntilThePeerDiesInsideTheLock) {
  test::TempDir dir;
  // The program runs (and is no sign of an end) while the hold file exists.
  const std::string hold = dir / "hold";
  // The file must exist before Encode starts the script, which would otherwise leave its loop at
  // once.
  test::WriteBytes(hold, "");
  const std::string script = dir / "waiting";
  test::WriteBytes(script, "#!/bin/sh\nwhile [ -e '" + hold + "' ]; do sleep 0.05; done\n");
  ::chmod(script.c_str(), 0700);
  TSlmEncoder::SetEncodrixProgram(UTF8ToWide(script));
  TRef<TSlmEncoder> encoder = MakeRef<TSlmEncoder>();
  Encode(encoder.Get(), WriteProject(dir, 5000, false), dir.WPath("out.mp4"), 0);
  TEncodrixParams p;
  std::string error;
  ASSERT_TRUE(ParseEncodrixFields(encoder->CommandFields(), p, error));

  const std::string enter = dir / "enter";
  // The peer's block is opened before the fork: the encoder's threads run, and a forked child
  // that allocates may wait forever for a lock one of them held at the fork.
  TRef<TSharedMonitor> block = MakeRef<TSharedMonitor>();
  ASSERT_TRUE(block->Open(p.ControlSize, p.ControlName));
  test::TChildProcess peer([&](test::TChildProcess& self) {
    block->Enter();
    // Seven bytes for the frame block's name; the sound block's name is left unset, which is what
    // keeps the worker waiting.
    std::memcpy(block->Memory() + ffblock::kVideoName, "{VIDEO}", 7);
    block->Leave();
    self.Signal();
    // On the parent's word it enters the lock again, and is killed there.
    while (::access(enter.c_str(), F_OK) != 0) ::usleep(2000);
    block->Enter();
    self.Signal();
    ::pause();
    return 0;
  });
  ASSERT_TRUE(peer.AwaitSignal());
  // A wait that is meant to run out: the worker must still hold its reference after the 600 ms
  // limit. A longer limit makes the check stronger but adds its full length to each run.
  EXPECT_FALSE(test::WaitUntil([&] { return encoder->RefCount() == 1; }, 600)) << "the worker still waits";
  EXPECT_EQ(encoder->GetState(), TEncoderState::Starting);
  // Creating this file lets the child out of its polling loop and into the lock for the second
  // time.
  test::WriteBytes(enter, "");
  // The second signal is sent from inside the lock. Killing the child before it arrives could miss
  // the lock, and no mutex would be abandoned.
  ASSERT_TRUE(peer.AwaitSignal());
  peer.Kill();
  peer.Wait();
  EXPECT_TRUE(test::WaitUntil([&] { return encoder->RefCount() == 1; })) << "the worker ended";
  EXPECT_EQ(encoder->GetState(), TEncoderState::Starting) << "no request was made";
  EXPECT_EQ(encoder->Server(), nullptr);
  // Removed only after the worker has been checked, so that its end is due to the abandoned mutex
  // and not to the program's exit. The script then leaves its loop and ends.
  fs::remove(hold);
  EXPECT_TRUE(test::WaitUntil([&] { return encoder->EncodrixHasEnded(); }));
}

}  // namespace
}  // namespace slm
