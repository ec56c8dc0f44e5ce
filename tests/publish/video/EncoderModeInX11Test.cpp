// The editor's "-encoder" mode as a user meets it: the real program in a real X11 window under
// openbox, rendering a show with music through the encoding program. The video is checked with
// ffprobe and ffmpeg (size, rate, codecs, frame count, duration, a white flash and its click within
// one frame); Escape and Enter answer the window as keys do; what the run held (processes and
// shared-memory names) is gone when the window has closed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"

namespace slm::test {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kShowMs = 2000;
constexpr int32_t kFlashStart = 1000;  // a white slide from 1000 to 1100 ms, a click at 1000 ms
constexpr int32_t kFlashEnd = 1100;

// Black, white for 100 ms, black; hard cuts; the music file under the whole show.
void WriteFlashShow(const std::string& path, const std::string& music, int32_t length) {
  const int32_t ends[] = {kFlashStart, kFlashEnd, length};
  const uint32_t colours[] = {0, 0xFFFFFF, 0};
  std::string t = "\xEF\xBB\xBF[Main]\r\nMinorVersion=33\r\nopt_scr_full=0\r\nopt_scr_width=1920\r\nopt_scr_height=1080\r\n"
                  "opt_repeat=stop\r\nobject Music:Music\r\nobject T:TMusicTrack\r\nobject I:TMusicItem\r\nFileName=" +
                  music + "\r\nDuration=" + std::to_string(length) + "\r\nend\r\nend\r\nend\r\n[Times]\r\nopt_slidescount=3\r\n";
  for (int i = 0; i < 3; ++i) t += "opt_synchpos" + std::to_string(i + 1) + "=" + std::to_string(ends[i]) + "\r\n";
  for (int i = 0; i < 3; ++i)
    t += "[Slide" + std::to_string(i + 1) + "]\r\nbstyle=1\r\nbcolor=" + std::to_string(colours[i]) +
         "\r\nobject TheEffect:AnEffect\r\n  ref=quick\r\nend\r\n";
  WriteBytes(path, t);
}

// Silence with a 20 ms tone burst at the flash, in stereo.
bool WriteClickMusic(const std::string& path, int32_t length) {
  const std::string burst = "if(between(t\\,1.0\\,1.02)\\,0.8*sin(2*PI*1000*t)\\,0)";
  return Ffmpeg({"-f", "lavfi", "-i",
                 "aevalsrc=" + burst + "|" + burst + ":s=44100:d=" + std::to_string(length / 1000.0),
                 "-c:a", "pcm_s16le", path});
}

// The HD encoder string of the dialogs for the files.
std::string HdString(const std::string& project, const std::string& output) {
  return project + "|0|" + output + "|||||||1920|1080|aac|libx264|230|30|192|44100|0|65||[1920x1080, High quality]";
}

// The editor in its encoder mode, its errors in a log file, in a home of its own.
pid_t StartEncoderMode(const std::string& encoderString, const std::string& home, const std::string& log) {
  std::vector<std::string> args{PHOTAVIA_PROGRAM, "-encoder", encoderString};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Under the leak checker: what the display and bus libraries keep at exit, and the frame server's
  // window services, which live as long as the process.
  const std::string suppressions = home + "/leaks.supp";
  WriteBytes(suppressions, "leak:libSDL2\nleak:libdbus-1\nleak:StartFrameServer\n");
  std::vector<std::string> env{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                               "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "LSAN_OPTIONS=suppressions=" + suppressions};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_DATA_HOME" && name != "SDL_VIDEODRIVER" &&
        name != "SDL_AUDIODRIVER" && name != "LSAN_OPTIONS")
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// The shared-memory names a process has mapped now.
std::set<std::string> MappedSharedNames(pid_t pid) {
  std::set<std::string> names;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t at = line.find("/dev/shm/");
    if (at != std::string::npos) names.insert(line.substr(at, line.find(' ', at) - at));
  }
  return names;
}

// The children of a process that run the encoding program.
std::vector<pid_t> EncodrixChildren(pid_t parent) {
  std::vector<pid_t> found;
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  for (pid_t child; children >> child;) {
    std::ifstream cmd("/proc/" + std::to_string(child) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
    if (text.find("-encodrix") != std::string::npos) found.push_back(child);
  }
  return found;
}

// Polls every 20 ms (the programs under test need the processor) until done or the seconds passed.
template <class F>
bool AwaitPolling(F done, int seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A process that has ended (gone, or a zombie nobody reaped yet).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

// The encoder window's X id, once it shows.
std::string EncoderWindow() {
  std::string id;
  AwaitPolling([&] {
    id = RunOutput({"xdotool", "search", "--onlyvisible", "--name", "^HD Video"});
    id = id.substr(0, id.find('\n'));
    return !id.empty();
  });
  return id;
}

bool PressKey(const std::string& window, const std::string& key) {
  return Xdo({"windowactivate", "--sync", window}) && Xdo({"key", "--clearmodifiers", key});
}

// A session with a display, openbox and a fixture show; the program's log printed on failure.
class EncoderModeX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE_TOOLS("Xvfb", "openbox", "xdotool", "xprop", "import", "ffmpeg", "ffprobe");
    xvfb = std::make_unique<TXvfb>(24, "1280x800");
    ASSERT_FALSE(xvfb->Display().empty()) << "Xvfb did not start";
    display = std::make_unique<ScopedEnv>("DISPLAY", xvfb->Display());
    wm = StartWindowManager("openbox");
    ASSERT_GT(wm, 0) << "openbox did not start";
    fs::create_directories(dir / "home");
    music = dir / "music.wav";
    ASSERT_TRUE(WriteClickMusic(music, kShowMs));
    project = dir / "Flash.slm";
    WriteFlashShow(project, music, kShowMs);
    output = dir / "Flash.mp4";
    log = dir / "encoder.log";
  }
  void TearDown() override {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ExitCodeOf(pid);
    }
    if (HasFailure() && fs::exists(log)) {
      std::string text = ReadBytes(log);
      std::string kept;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("prog rate", 0) != 0 && line.find("ReadWavePart") == std::string::npos) kept += line + "\n";
      std::cerr << "--- the encoder's log ---\n" << kept.substr(kept.size() > 6000 ? kept.size() - 6000 : 0);
    }
    if (wm > 0) {
      ::kill(wm, SIGTERM);
      ExitCodeOf(wm);
    }
    display.reset();
    xvfb.reset();
  }
  // Starts the mode; answers the window and fills what the run holds while it encodes.
  std::string Start(const std::string& encoderString) {
    pid = StartEncoderMode(encoderString, dir / "home", log);
    EXPECT_GT(pid, 0);
    const std::string window = EncoderWindow();
    EXPECT_FALSE(window.empty()) << "the progress window never showed";
    // The encoding program and the blocks, once both sides have them mapped.
    AwaitPolling([&] {
      encodrix = EncodrixChildren(pid);
      names = MappedSharedNames(pid);
      return !encodrix.empty() && names.size() >= 12;  // three blocks, each with two mutexes and an event
    });
    return window;
  }
  // The process ends with 0; nothing it ran or named is left.
  void ExpectCleanEnd() {
    bool ended = AwaitPolling([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    ASSERT_TRUE(ended) << "the program did not end when its window closed";
    pid = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_FALSE(encodrix.empty()) << "the encoding program never ran";
    EXPECT_FALSE(names.empty());
    ASSERT_TRUE(AwaitPolling([&] {
      for (pid_t p : encodrix)
        if (!ProcessEnded(p)) return false;
      return true;
    })) << "the encoding program outlived the window";
    for (const std::string& name : names) EXPECT_FALSE(fs::exists(name)) << name << " is left";
  }
  std::string Shot(const std::string& name) {
    const std::string path = dir / name;
    RunTool({"import", "-window", "root", path});
    if (const char* keep = std::getenv("SLM_SHOT_DIR")) fs::copy_file(path, std::string(keep) + "/" + name, fs::copy_options::overwrite_existing);
    return path;
  }

  TempDir dir;
  std::unique_ptr<TXvfb> xvfb;
  std::unique_ptr<ScopedEnv> display;
  pid_t wm = -1;
  pid_t pid = -1;
  int status = 0;
  std::string music, project, output, log;
  std::vector<pid_t> encodrix;
  std::set<std::string> names;
};

TEST_F(EncoderModeX11, AShowWithMusicBecomesAnHdVideoWhoseFlashAndClickLineUp) {
  const std::string window = Start(HdString(project, output));
  ASSERT_FALSE(window.empty());
  // The file is complete once its index is written (at the end); ffprobe then counts every frame.
  std::map<std::string, std::string> probe;
  ASSERT_TRUE(AwaitPolling(
      [&] {
        if (!fs::exists(output)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // ffprobe only now and then
        return !Probe(output)["format.duration"].empty();
      },
      120))
      << "no complete video";
  probe = Probe(output, {"-count_frames"});
  EXPECT_EQ(probe["streams.stream.0.nb_read_frames"], "60");
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(probe["streams.stream.0.width"], "1920");
  EXPECT_EQ(probe["streams.stream.0.height"], "1080");
  EXPECT_EQ(probe["streams.stream.0.r_frame_rate"], "30000/1001");
  EXPECT_EQ(probe["streams.stream.1.codec_name"], "aac");
  EXPECT_EQ(probe["streams.stream.1.channels"], "2");
  EXPECT_NEAR(std::stod(probe["format.duration"]), kShowMs / 1000.0, 1001.0 / 30000);

  // Frames of mean brightness above half are the flash; the click is the first loud sample.
  ASSERT_TRUE(Ffmpeg({"-i", output, "-vf", "scale=16:9,format=gray", "-f", "rawvideo", dir / "frames.gray"}));
  const std::string frames = ReadBytes(dir / "frames.gray");
  std::vector<int> white;
  for (size_t f = 0; f * 144 < frames.size(); ++f) {
    int sum = 0;
    for (size_t i = 0; i < 144; ++i) sum += uint8_t(frames[f * 144 + i]);
    if (sum / 144 > 128) white.push_back(int(f));
  }
  ASSERT_FALSE(white.empty()) << "no white frame";
  ASSERT_TRUE(Ffmpeg({"-i", output, "-map", "0:a", "-f", "s16le", "-ac", "1", dir / "sound.raw"}));
  const std::string sound = ReadBytes(dir / "sound.raw");
  size_t click = 0;
  while (click * 2 + 1 < sound.size() &&
         std::abs(int(int16_t(uint8_t(sound[click * 2]) | uint8_t(sound[click * 2 + 1]) << 8))) < 3000)
    ++click;
  ASSERT_LT(click * 2 + 1, sound.size()) << "no click";
  const double flashAt = white.front() * 1001.0 / 30000, clickAt = click / 44100.0;
  EXPECT_LE(std::abs(flashAt - clickAt), 1001.0 / 30000) << "flash at " << flashAt << " s, click at " << clickAt << " s";
  EXPECT_EQ(white.size(), 3u) << "100 ms of white at 29.97 frames a second";

  // The window at its end: the done mark, Close; Escape closes it and the program ends.
  ASSERT_TRUE(AwaitPolling([&] { return RunOutput({"xdotool", "search", "--name", "^HD Video"}).size() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shot("encoder-done.png");
  ASSERT_TRUE(PressKey(window, "Escape"));
  ExpectCleanEnd();
  EXPECT_TRUE(fs::exists(output)) << "a finished video stays";
}

TEST_F(EncoderModeX11, CancelStopsTheEncodingAndClosingLeavesNothingBehind) {
  // A longer show, so that the encoding still runs when the keys arrive.
  WriteFlashShow(project, music, 20000);
  const std::string window = Start(HdString(project, output));
  ASSERT_FALSE(window.empty());
  Shot("encoder-running.png");
  ASSERT_TRUE(PressKey(window, "Escape")) << "Escape is Cancel";
  // The question box takes the keys; Enter is its first button, Stop.
  std::string box;
  ASSERT_TRUE(AwaitPolling([&] {
    box = RunOutput({"xdotool", "getactivewindow"});
    return !box.empty() && box != window;
  })) << "no question";
  ASSERT_TRUE(Xdo({"key", "--clearmodifiers", "Return"}));
  ASSERT_TRUE(AwaitPolling([&] {
    for (pid_t p : encodrix)
      if (!ProcessEnded(p)) return false;
    return true;
  })) << "the encoding program did not stop";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Shot("encoder-cancelled.png");
  ASSERT_TRUE(PressKey(window, "Escape")) << "Escape is Close now";
  ExpectCleanEnd();
}

}  // namespace
}  // namespace slm::test
