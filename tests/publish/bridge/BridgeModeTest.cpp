// The real "Photavia -bridge" driven by the test peer (tools/Reelsmith), which plays the
// video-making program: commands 0 to 11 over the shared block and the socket, frames compared with
// the show renderer's in this process, an AVI of frame references whose frames the peer fetches as
// the codec driver, and the bridge's end when the peer is gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>

#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/FastDIB.h"
#include "publish/bridge/SlmVideoRender2.h"
#include "publish/video/VideoTestSupport.h"
#include "render/gl/RenderServices.h"
#include "slide/files/SlideImagingServices.h"
#include "support/XSessionTestSupport.h"

// Given to the spawned programs, so the folders and drivers that the fixture sets in the
// environment reach them too.
extern char** environ;

namespace slm {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whether the process has ended (gone, or a zombie nobody reaped yet).
bool Ended(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  if (!test::Exists(stat)) return true;
  std::string text;
  try {
    text = test::ReadBytes(stat);
  } catch (const std::exception&) {
    // The process can vanish between the check and the reading, which means it has ended as well.
    return true;
  }
  // The program's name stands in brackets and may contain a bracket itself, so the last one
  // counts. The state letter is two places after it: in "12 (x) Z" the bracket is at 5 and the Z
  // at 7.
  const size_t close = text.rfind(')');
  return close == std::string::npos || (close + 2 < text.size() && text[close + 2] == 'Z');
}

class BridgeMode : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    a = dir / "a.png";
    b = dir / "b.png";
    ASSERT_TRUE(test::MakePlasma(a, 320, 180, "steelblue-khaki", 3));
    ASSERT_TRUE(test::MakePlasma(b, 320, 180, "tomato-gold", 5));
    project = test::WriteVideoShow(dir / "show.slm", 1280, 720, {{a, 0, 4000, 0}, {b, 0, 10000, 2000}});
  }
  // Starts the peer on the script; its process id.
  pid_t StartPeer(const std::string& script, const std::string& id) {
    test::WriteBytes(dir / "script.txt", script);
    // The answers of an earlier peer would name its bridge until this one writes its own.
    std::filesystem::remove(dir / "answers.txt");
    // Named strings, because argv keeps pointers into them that must hold until posix_spawn has
    // returned.
    const std::string program = PHOTAVIA_PROGRAM, peer = REELSMITH_PROGRAM, scriptFile = dir / "script.txt",
                      folder = dir.Path();
    std::vector<char*> argv = {const_cast<char*>(peer.c_str()), const_cast<char*>(program.c_str()),
                               const_cast<char*>(id.c_str()), const_cast<char*>(scriptFile.c_str()),
                               const_cast<char*>(folder.c_str()), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, peer.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
  }
  std::vector<std::string> Answers() { return Lines(test::ReadBytes(dir / "answers.txt")); }
  // Takes the number from the line "bridge 123", or gives -1 while there is no such line, so
  // callers can poll it.
  pid_t BridgePid() {
    for (const std::string& line : Answers())
      if (line.rfind("bridge ", 0) == 0) return pid_t(std::stoi(line.substr(7)));
    return -1;
  }
  // The frame the show renderer of this process draws, as the bridge's bottom-up rows.
  std::string EngineFrame(int32_t n) {
    // The document and renderer are made at the first call and kept for later frames. Size and
    // rate repeat the script's "setup 320 180 1280 720 25 1"; if one changes the other must
    // follow, as the frames are compared byte for byte.
    InstallSlideImagingServices();
    InstallRenderServices();
    if (!document) {
      document = MakeRef<TIniFile>();
      EXPECT_TRUE(document->LoadFromFile(UTF8ToWide(project)));
      render = MakeRef<TSlmVideoRender>();
      render->Setup(document.Get(), 10000, false, false, false, false, false, 25.0f, 1280, 720, 180, 320);
    }
    TRef<TFastDIB> dib = MakeRef<TFastDIB>();
    EXPECT_TRUE(render->RenderFrame(n, dib.Get()));
    return std::string(reinterpret_cast<const char*>(dib->Bits()), size_t(dib->ImageSize()));
  }

  // Declared before the environment settings, which use its path when they are built, and thus
  // destroyed after them.
  test::TempDir dir;
  test::ScopedEnv home{"HOME", dir.Path()};
  test::ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
  test::ScopedEnv data{"XDG_DATA_HOME", dir / "data"};
  test::ScopedEnv cache{"XDG_CACHE_HOME", dir / "cache"};
  // Offscreen video and dummy audio let the programs run without a display or a sound device.
  test::ScopedEnv video{"SDL_VIDEODRIVER", "offscreen"};
  test::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  std::string a, b, project;
  TRef<TIniFile> document;
  TRef<TSlmVideoRender> render;
};

TEST_F(BridgeMode, ThePeerDrivesEveryCommandAndGetsTheEnginesFrames) {
  const std::string out = dir.Path();
  // The same path with other contents (and date) opens anew.
  const std::string original = dir / "original.slm", other = dir / "other.slm";
  // The script overwrites the project with other.slm, so a copy is needed to put it back.
  test::WriteBytes(original, test::ReadBytes(project));
  test::WriteVideoShow(other, 640, 480, {{a, 0, 6000, 0}});
  // The order carries the test. The first open comes before any setup and so reports 0 frames,
  // later ones report the 250 of the last setup. The project is swapped and restored between opens
  // of one path, and the missing file comes near the end because the frame after it must be the
  // notice.
  const std::string script = "open 0 " + project + "\n" +
                             "setup 320 180 1280 720 25 1 0 0 0 0\n"
                             "frame 0 " + out + "/f0.bgr\n" +
                             "frame 75 " + out + "/f75.bgr\n" +
                             "frame 200 " + out + "/f200.bgr\n" +
                             "open 0 " + project + "\n" +
                             "replace " + other + " " + project + "\n" +
                             "open 0 " + project + "\n" +
                             "replace " + original + " " + project + "\n" +
                             "open 0 " + project + "\n" +
                             "times\n"
                             "sound-make\n"
                             "sound-read 19200 " + out + "/sound.pcm\n"
                             "sound-free\n"
                             "tracks 0\n"
                             "raw 3 0\n"
                             "raw 12 0\n"
                             "avi 0 " + out + "/refs.avi\n" +
                             "drive " + out + "/refs.avi " + out + "/d 0 75 249\n" +
                             "avi-done\n"
                             "open 0 " + out + "/missing.slm\n" +
                             "frame 0 " + out + "/notice.bgr\n" +
                             "end\n";
  // The identifier holds this process's id and a letter of its own, apart from the "g" names of
  // the next test.
  const pid_t peer = StartPeer(script, "T" + std::to_string(::getpid()) + "a");
  ASSERT_GT(peer, 0);
  EXPECT_EQ(test::ExitCodeOf(peer), 0) << test::ReadBytes(dir / "answers.txt") << test::ReadBytes(dir / "bridge.log");
  const std::vector<std::string> answers = Answers();
  // An open answers with duration, frame count, wide flag, aspect ratio and motion. The swapped
  // 640 x 480 show lasts 6000 ms but still has 250 frames, since the count is made by setup and
  // not by open. Commands 3 and 12 are ignored, hence the two "raw 0".
  const std::vector<std::string> expected = {
      "open 10000 0 1 1.777777778 0",  // no keyframes, no effect past the third slot: static
      "setup",
      "frame 320 180 172800",
      "frame 320 180 172800",
      "frame 320 180 172800",
      "open 10000 250 1 1.777777778 0",
      "replaced",
      "open 6000 250 0 1.333333333 0",
      "replaced",
      "open 10000 250 1 1.777777778 0",
      "times 2 0 4000",
      "sound-make",
      "sound-read 19200",
      "sound-free",
      "tracks 0",
      "raw 0",
      "raw 0",
  };
  ASSERT_GE(answers.size(), expected.size() + 1);
  // The first line of the answers is left out of the comparison, hence the offset of one.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(answers[i + 1], expected[i]) << "answer " << i + 1;
  // The project is loaded for comparison here, after the script restored it. Comparing with ==
  // keeps a mismatch from printing two frames of 172800 bytes.
  for (int32_t n : {0, 75, 200})
    EXPECT_TRUE(test::ReadBytes(dir / ("f" + std::to_string(n) + ".bgr")) == EngineFrame(n)) << "frame " << n;
  EXPECT_EQ(test::ReadBytes(dir / "sound.pcm"), std::string(19200, '\0')) << "a show without music is silent";

  // The AVI of references: its frames come from the bridge through the driver's channel.
  auto find = [&](const std::string& head) {
    // The first line that begins with the text wins, and an empty string means there was none.
    for (const std::string& line : answers)
      if (line.rfind(head, 0) == 0) return line;
    return std::string();
  };
  EXPECT_EQ(find("format "), "format 320 180 25000 1000 250");
  EXPECT_EQ(test::Probe(dir / "refs.avi", {"-count_packets"})["streams.stream.0.nb_read_packets"], "250");
  // The first, a middle and the last of the 250 frames, fetched through the references in the AVI.
  for (int32_t n : {0, 75, 249})
    EXPECT_TRUE(test::ReadBytes(dir / ("d" + std::to_string(n) + ".bgr")) == EngineFrame(n)) << "served frame " << n;
  EXPECT_EQ(find("driven"), "driven");
  // A project that cannot be opened: duration 0 and the grey notice frame.
  EXPECT_EQ(find("open 0 "), "open 0 250 0 1.333333333 0");
  const std::string notice = test::ReadBytes(dir / "notice.bgr");
  ASSERT_EQ(notice.size(), 172800u);
  size_t grey = 0, dark = 0;
  // Bytes are counted, not pixels: 192 is the grey background, and anything below 64 belongs to
  // the dark text.
  for (unsigned char c : notice) grey += c == 192, dark += c < 64;
  EXPECT_GT(grey, notice.size() / 2);
  EXPECT_GT(dark, 300u) << "the text is drawn";
  EXPECT_EQ(answers.back(), "ended 0");
}

// The peer gone without command 4: the bridge notices it at once through the socket, and at the
// latest at the next watchdog tick.
TEST_F(BridgeMode, TheBridgeEndsWhenThePeerIsGone) {
  struct Case {
    const char* What;
    bool Kill;
  };
  const Case cases[] = {{"killed", true}, {"ended without command 4", false}};
  int n = 0;
  for (const Case& c : cases) {
    // With "hold" the peer stays until it is killed; without it the script runs out and the peer
    // leaves without sending the end command. The number in the identifier gives each case a block
    // of its own.
    const pid_t peer = StartPeer("open 0 " + project + "\n" + (c.Kill ? "hold\n" : ""),
                                 "T" + std::to_string(::getpid()) + "g" + std::to_string(n++));
    ASSERT_GT(peer, 0) << c.What;
    if (c.Kill) {
      // Killing sooner could hit a peer that has not opened the project yet.
      ASSERT_TRUE(test::WaitOnRealClock([&] { return !Answers().empty() && Answers().back() == "holding"; }, 120))
          << c.What << ": " << test::ReadBytes(dir / "bridge.log");
    }
    pid_t bridge = -1;
    ASSERT_TRUE(test::WaitOnRealClock([&] { return (bridge = BridgePid()) > 0; }, 120)) << c.What;
    // The peer of the second case may have ended before this moment, so the time is printed for
    // information and not checked.
    const auto gone = std::chrono::steady_clock::now();
    if (c.Kill) ::kill(peer, SIGKILL);
    // Reaps the peer. Its exit code is ignored, as a killed process has no useful one.
    test::ExitCodeOf(peer);
    EXPECT_TRUE(test::WaitOnRealClock([&] { return Ended(bridge); }, 60)) << c.What;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count();
    std::printf("the bridge ended %.2f s after the peer (%s)\n", seconds, c.What);
    const std::string log = test::ReadBytes(dir / "bridge.log");
    // The log line shows that the bridge noticed the loss and ended for that reason, not through a
    // crash.
    EXPECT_NE(log.find("TBridgeLinker: the video-making program is gone"), std::string::npos)
        << c.What << ": " << log << "--- the peer's answers ---\n" << test::ReadBytes(dir / "answers.txt");
    // After a failed wait the bridge would outlive the test and its folder.
    if (!Ended(bridge)) ::kill(bridge, SIGKILL);
  }
}

TEST_F(BridgeMode, WithoutAProgramToServeTheBridgeEndsAtOnce) {
  const std::string log = dir / "alone.log";
  const std::string program = PHOTAVIA_PROGRAM;
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("-bridge"),
                             const_cast<char*>("NoSuchProgram"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sends the program's error output, descriptor 2, to the log that is searched below.
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Having nobody to serve is an ordinary end with code 0, not an error.
  EXPECT_EQ(test::ExitCodeOf(pid), 0);
  EXPECT_NE(test::ReadBytes(log).find("RunBridgeMode: no video-making program to serve"), std::string::npos)
      << test::ReadBytes(log);
}

}  // namespace
}  // namespace slm
