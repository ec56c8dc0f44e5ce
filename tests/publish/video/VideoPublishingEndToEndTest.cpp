// Video publishing through the real programs: the options dialogs' encoder string, built from the
// shipped presets, starts the editor in encoder mode on a two-second show; the editor renders and
// the encoding program encodes. What comes out is checked by ffprobe, and the HTML5 page by headless
// Chromium: it reports the size and duration ffprobe gives, and its picture of the page shows the
// video's first frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "foundation/text/kvUTF8.h"
#include "publish/PublishTestSupport.h"
#include "publish/video/SlmEncoderPresets.h"
#include "publish/video/SlmEncoderString.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// "-encoder" with the string, its log in the file; the process is ended (and its control block's
// names removed) when the object goes.
class TEncoderRun {
 public:
  // The encoder string goes in as one argument of its own, with no shell between, so it needs no
  // quoting. The text is a local that outlives the spawn call, which is as long as the pointers in
  // argv are needed.
  TEncoderRun(const std::u16string& encoderString, const std::string& logFile) : mLog(logFile) {
    const std::string text = WideToUTF8(encoderString);
    std::vector<char*> argv = {const_cast<char*>(PHOTAVIA_PROGRAM), const_cast<char*>("-encoder"),
                               const_cast<char*>(text.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they were added: descriptor 1 has to be the
    // log before 2 is made a copy of it, otherwise the error output would go to the test's own
    // output.
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The child is handed environ as it stands at the spawn, so both variables have to be set
    // before that call.
    test::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    // posix_spawn returns an error number instead of setting a process id. Putting -1 back marks
    // the run as not started, and the destructor then neither signals nor waits.
    if (::posix_spawn(&mPid, PHOTAVIA_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  // The order matters: HasChild finds processes by their parent's id, so it can only see the
  // encoding program while the editor still lives. Should the wait run out, the editor is ended
  // all the same, and waitpid collects it. The log is read after that, when the editor writes no
  // more.
  ~TEncoderRun() {
    if (mPid > 0) {
      // The encoding program ends by itself once its file is written, and takes its blocks along.
      test::WaitOnRealClock([this] { return !HasChild(); }, 30);
      ::kill(mPid, SIGTERM);
      ::waitpid(mPid, nullptr, 0);
    }
    // The control block the editor made: its name, "{" + 36 characters + "}", is in the log.
    const std::string log = test::ReadBytes(mLog);
    // With the brace at index 0, the 36 characters fill 1 to 36 and the closing brace stands at
    // 37. A brace with fewer than 37 characters after it ends the search, since later ones are
    // nearer still to the end. A brace that opens no name costs one step, as the search goes on at
    // the next character.
    for (size_t at = log.find('{'); at != std::string::npos && at + 37 < log.size(); at = log.find('{', at + 1)) {
      if (log[at + 37] != '}') continue;
      const std::string name = log.substr(at, 38);
      // Only braces, hyphens, digits and capital A to F pass. Other log text of the same length is
      // skipped, and no slash can get into the path that is removed below.
      if (name.find_first_not_of("{}-0123456789ABCDEF") != std::string::npos) continue;
      for (const char* suffix : {"", ".event", ".mutex", ".mutex2"}) {
        // A name that is already gone is no error here, and the overload with an error code
        // doesn't throw, which a destructor must not do.
        std::error_code ignored;
        fs::remove("/dev/shm/slm.0." + name + suffix, ignored);
      }
    }
  }
  bool Started() const { return mPid > 0; }
  // Some process started by the editor still runs.
  bool HasChild() const {
    // Processes come and go while the list is read: no step of it may throw.
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
      // Only the processes' folders: reading anything else there may fail (and throw).
      const std::string pid = it->path().filename().string();
      if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
      std::string stat;
      try {
        stat = test::ReadBytes(it->path().string() + "/stat");
      } catch (const std::exception&) {
        continue;  // the process ended while it was read
      }
      // The second field of a stat line is the program's name in parentheses, which may itself
      // hold spaces and parentheses, so the fields are counted from the last one. "812 (a) b) S
      // 400" gives the state S and the parent 400.
      const size_t close = stat.rfind(')');
      if (close == std::string::npos) continue;
      int parent = 0;
      char state = 0;
      // A zombie has ended and only waits to be collected by its parent; counting it would hold up
      // the destructor for a process that does no more work.
      if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == mPid && state != 'Z') return true;
    }
    return false;
  }
  std::string Log() const { return test::ReadBytes(mLog); }

 private:
  pid_t mPid = -1;
  std::string mLog;
};

// Polls ffprobe until the file holds the frames (a finished file), at most a minute and a half.
bool WaitForFrames(const std::string& file, int32_t frames) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < end) {
    // The count is compared as text and must match exactly: a file that ends up with 59 or 61
    // frames is polled until the time is over and then reported as false. The file is looked for
    // first, so ffprobe doesn't run before there is something to read.
    if (fs::exists(file) && test::Probe(file)["streams.stream.0.nb_frames"] == std::to_string(frames)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return false;
}

// The show is written afresh for each test, and all output places lie in the test's own temporary
// folder.
class VideoPublishing : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe", "convert");
    test::ResetProgram();
    show = test::WriteShortShow(dir / "show", "Wedding", 1);
    // A fatal failure in SetUp keeps the test body from running, so no editor is started on a
    // missing project.
    ASSERT_FALSE(show.empty());
    fs::create_directories(dir / "out");
    places.TempFolder = UTF8ToWide(dir / "tmp");
    places.VideosFolder = UTF8ToWide(dir / "Videos");
    fs::create_directories(dir / "tmp");
  }
  // These are the preset files of the source tree, not copies, so a change to them can change what
  // the tests below get.
  TEncoderPresets Shipped(const char* name) {
    return LoadEncoderPresets(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/" + name));
  }
  // The sizes and rates are texts, in the form the options dialogs hand them over. With 30p, the
  // two-second show comes to the 60 frames the tests wait for.
  TEncoderChoice Custom(int32_t kind, const std::string& project) {
    TEncoderChoice c;
    c.Kind = kind;
    c.ProjectFile = UTF8ToWide(project);
    c.OutputFolder = UTF8ToWide(dir / "out/");
    c.Custom = true;
    c.WidthText = u"320";
    c.HeightText = u"240";
    c.FpsText = u"30p";
    c.QualityText = u"60";
    c.AudioRateText = u"128";
    c.SampleRateText = u"44100";
    return c;
  }

  // Declared first and so destroyed last. The encoder runs are locals of the test bodies and go
  // before it, while their logs can still be read.
  test::TempDir dir;
  std::string show;
  TOutputPlaces places;
};

TEST_F(VideoPublishing, AviMobileAndATenSecondPreviewPassFfprobe) {
  // Six here gives twelve seconds, where one gives two. The show has to be longer than the
  // ten-second preview, or the cut couldn't be seen.
  const std::string longShow = test::WriteShortShow(dir / "long", "Trip", 6);
  ASSERT_FALSE(longShow.empty());
  struct Case {
    const char* What;
    int32_t Kind;
    const char* Presets;
    bool Preview;
    const char* Codec;
    const char* Format;
    int32_t Frames;
    double Seconds;
  };
  // The seconds follow from frames and rate: 60 / 30 = 2.0 for the AVI, while the MP4 files run at
  // 30000/1001 frames a second, so 60 frames last 2.002 s and 300 last 10.01 s.
  const Case cases[] = {
      {"AVI", kVideoAvi, "encoder-avi.ini", false, "mpeg4", "avi", 60, 2.0},
      {"mobile", kVideoMobile, "encoder-mobile.ini", false, "h264", "mov,mp4,m4a,3gp,3g2,mj2", 60, 2.002},
      {"a 10 s preview of a 12 s show", kVideoHD, "encoder-hd.ini", true, "h264", "mov,mp4,m4a,3gp,3g2,mj2", 300, 10.01},
  };
  // Held by pointer because a copied run would have two destructors ending the same process. The
  // runs stay until the test returns, also after a failed assertion, so their logs are there for
  // the messages.
  std::vector<std::unique_ptr<TEncoderRun>> runs;
  std::vector<std::string> outputs;
  // All the editors are started before the first result is awaited, so the encodings run side by
  // side.
  for (const Case& c : cases) {
    TEncoderChoice choice = Custom(c.Kind, c.Preview ? longShow : show);
    choice.Preview = c.Preview;
    choice.PreviewText = u"10";
    const TEncoderParams params = BuildEncoderParams(Shipped(c.Presets), choice, places);
    outputs.push_back(WideToUTF8(params.OutputFile));
    runs.push_back(std::make_unique<TEncoderRun>(JoinEncoderString(params), dir / (std::string(c.What) + ".log")));
    ASSERT_TRUE(runs.back()->Started()) << c.What;
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    ASSERT_TRUE(WaitForFrames(outputs[i], c.Frames)) << c.What << ": " << outputs[i] << "\n" << runs[i]->Log();
    // A key ffprobe didn't report reads as an empty string, or 0 as a number, so the check fails
    // instead of throwing.
    std::map<std::string, std::string> probe = test::Probe(outputs[i]);
    EXPECT_EQ(probe["streams.stream.0.codec_name"], c.Codec) << c.What;
    EXPECT_EQ(probe["streams.stream.0.width"], "320") << c.What;
    EXPECT_EQ(probe["streams.stream.0.height"], "240") << c.What;
    EXPECT_EQ(probe["format.format_name"], c.Format) << c.What;
    EXPECT_NEAR(std::atof(probe["format.duration"].c_str()), c.Seconds, 0.05) << c.What;
    if (c.Preview) {
      EXPECT_EQ(outputs[i].rfind(dir / "tmp/", 0), 0u) << "a preview goes to the temporary folder";
    }
  }
}

TEST_F(VideoPublishing, TheWebPagePlaysTheVideoFromItsFirstFrameInChromium) {
  SLM_REQUIRE_TOOLS("chromium");
  TEncoderChoice choice;
  choice.Kind = kVideoHtml5;
  choice.ProjectFile = UTF8ToWide(show);
  choice.OutputFolder = UTF8ToWide(dir / "out/");
  choice.PresetIndex = 0;  // 640x360
  choice.QualityLevel = 1;
  choice.FpsText = u"30p";
  // 480x270 has the same 16:9 shape as 640x360, so the picture fills the player without bars and
  // can be compared by plain scaling.
  choice.PlayerWidthText = u"480";
  choice.PlayerHeightText = u"270";
  const TEncoderParams params = BuildEncoderParams(Shipped("encoder-html5.ini"), choice, places);
  ASSERT_EQ(WideToUTF8(params.OutputFile), dir / "out/Wedding.mp4");
  const std::string video = dir / "out/Wedding.mp4", page = dir / "out/Wedding.html";
  {
    TEncoderRun run(JoinEncoderString(params), dir / "encoder.log");
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(WaitForFrames(video, 60)) << run.Log();
    // The page is awaited separately from the video, and until it has content. The existence check
    // comes first because file_size throws for a missing file.
    ASSERT_TRUE(test::WaitOnRealClock([&] { return fs::exists(page) && fs::file_size(page) > 0; }, 30)) << run.Log();
  }
  std::map<std::string, std::string> probe = test::Probe(video);
  const std::string width = probe["streams.stream.0.width"], height = probe["streams.stream.0.height"];
  ASSERT_EQ(width, "640");
  ASSERT_EQ(height, "360");

  // The page with a probe beside its own markup: it reports what the browser's video element
  // loaded and where it lies, puts it in the top left corner and holds it at its first frame.
  std::string html = test::ReadBytes(page);
  const size_t bodyEnd = html.find("</body>");
  ASSERT_NE(bodyEnd, std::string::npos) << html;
  // Placed at the end of the body, the script runs when the video element is already there. The
  // data may have loaded by then and its event be past, hence the look at readyState before
  // listening.
  html.insert(bodyEnd,
              "<script>\n"
              "const v = document.querySelector('video');\n"
              "// The same place in every run, whatever the window's height.\n"
              "v.style.position = 'absolute'; v.style.left = '0px'; v.style.top = '0px';\n"
              "function report() {\n"
              "  v.pause(); v.currentTime = 0;\n"
              "  const r = v.getBoundingClientRect();\n"
              "  const p = document.createElement('pre');\n"
              "  p.style = 'position:absolute;right:0;bottom:0;margin:0;color:#202020';\n"
              "  p.textContent = 'probe ' + v.videoWidth + ' ' + v.videoHeight + ' ' + v.duration + ' ' +\n"
              "    Math.round(r.left) + ' ' + Math.round(r.top) + ' ' + Math.round(r.width) + ' ' + Math.round(r.height);\n"
              "  document.body.appendChild(p);\n"
              "}\n"
              "if (v.readyState >= 2) report(); else v.addEventListener('loadeddata', report);\n"
              "</script>\n");
  const std::string probePage = dir / "out/probe.html";
  test::WriteBytes(probePage, html);
  const std::vector<std::string> chromium = {"chromium", "--headless", "--no-sandbox", "--disable-gpu", "--mute-audio",
                                             "--hide-scrollbars", "--log-level=3", "--autoplay-policy=no-user-gesture-required",
                                             "--virtual-time-budget=5000", "--window-size=800,600",
                                             "--user-data-dir=" + dir / "chromium"};
  std::vector<std::string> dump = chromium;
  dump.insert(dump.end(), {"--dump-dom", "file://" + probePage});
  const std::string dom = test::RunOutput(dump);
  std::smatch m;
  // The dumped page also holds the script's source with its 'probe ' text, but only the finished
  // report has numbers after the word.
  const std::regex report(R"(probe (\d+) (\d+) ([0-9.]+) (\d+) (\d+) (\d+) (\d+))");
  ASSERT_TRUE(std::regex_search(dom, m, report)) << dom;
  EXPECT_EQ(m[1].str(), width);
  EXPECT_EQ(m[2].str(), height);
  EXPECT_NEAR(std::atof(m[3].str().c_str()), std::atof(probe["format.duration"].c_str()), 0.001);
  const int32_t left = std::stoi(m[4]), top = std::stoi(m[5]), w = std::stoi(m[6]), h = std::stoi(m[7]);
  EXPECT_EQ(w, 480) << "the player's width on the page";
  EXPECT_EQ(h, 270);

  // Its picture: the video's area (above the controls) is the first frame ffmpeg decodes.
  std::vector<std::string> shot = chromium;
  // This is a second browser run, yet the crop uses the position the first one reported; that
  // holds because the script pins the video to the corner.
  shot.insert(shot.end(), {"--screenshot=" + dir / "out/page.png", "file://" + probePage});
  test::RunOutput(shot);
  ASSERT_TRUE(fs::exists(dir / "out/page.png"));
  const fs::path kept = test::ActualPicturePath("publish", "html5-page-in-chromium.png");
  fs::create_directories(kept.parent_path());
  fs::copy_file(dir / "out/page.png", kept, fs::copy_options::overwrite_existing);
  // Half of 270 is 135, so 480x135 pixels are compared.
  const int32_t upper = h / 2;
  const std::string size = std::to_string(w) + "x" + std::to_string(upper);
  ASSERT_TRUE(test::Ffmpeg({"-i", video, "-frames:v", "1", "-vf", "scale=" + std::to_string(w) + ":" + std::to_string(h) +
                                                                  ",crop=" + std::to_string(w) + ":" + std::to_string(upper) + ":0:0",
                            dir / "out/first.png"}));
  ASSERT_TRUE(test::Ffmpeg({"-ss", "1.5", "-i", video, "-frames:v", "1", "-vf",
                            "scale=" + std::to_string(w) + ":" + std::to_string(h) + ",crop=" + std::to_string(w) + ":" +
                                std::to_string(upper) + ":0:0",
                            dir / "out/later.png"}));
  // +repage drops the offset that the crop leaves in the picture, so it lines up with ffmpeg's at
  // 0,0.
  ASSERT_EQ(test::RunTool({"convert", dir / "out/page.png", "-crop",
                           size + "+" + std::to_string(left) + "+" + std::to_string(top), "+repage", dir / "out/shown.png"}),
            0);
  const auto psnr = [&](const std::string& other) {
    test::RunTool({"convert", dir / "out/shown.png", other, "-metric", "PSNR", "-compare", "-format", "%[distortion]", "info:"},
                  dir / "out/psnr.txt");
    const std::string text = test::ReadBytes(dir / "out/psnr.txt");
    return text.rfind("inf", 0) == 0 ? 99.0 : std::atof(text.c_str());
  };
  // 30 dB is a root mean square difference of about 8 levels in 255, which leaves room for the two
  // programs' different scaling.
  EXPECT_GE(psnr(dir / "out/first.png"), 30.0) << "the page shows the first frame; its video at " << left << "," << top;
  fs::copy_file(dir / "out/shown.png", kept.parent_path() / "html5-page-video-area.png", fs::copy_options::overwrite_existing);
  // The counter-check: 20 dB is about 25 levels, so the frame at 1.5 s must differ clearly.
  // Without it, a show whose frames all look alike would pass the check above.
  EXPECT_LT(psnr(dir / "out/later.png"), 20.0) << "and not a later one";
}

}  // namespace
}  // namespace slm
