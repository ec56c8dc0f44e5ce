// "Photavia -dwnldhlp" as a user starts it, against a loopback HTTPS download service (Python's
// http.server under ssl) and a recording stand-in of the desktop's opener: a failed run opens the
// help page and ends with 0; a second downloader ends at once with 0 while the first waits in its
// save dialog, and the first, once the dialog is answered on a real X server, saves and opens the
// guide and ends with 0; a killed downloader leaves its channel to the next. Every run uses the
// one channel of the program, so these tests are one suite and run one after the other.
#include "editor/app/guide/UserGuideDownloadMode.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/app/ProgramTestSupport.h"
#include "editor/app/guide/GuideTestSupport.h"
#include "editor/app/guide/MultiAppManager.h"
#include "foundation/app/vclApplication.h"
#include "support/FileTestSupport.h"
#include "support/HttpsTestSupport.h"
#include "support/TestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"

namespace slm {
namespace {

std::vector<std::string> ChannelNamesLeft() {
  std::vector<std::string> left;
  for (const char* suffix : {"_server_mutex", "_send_event", "_server_ready", "_mmap"}) {
    const std::string name = "/dev/shm/slm." + std::to_string(::getuid()) + "." + kUserGuideChannelName + suffix;
    struct stat st {};
    if (::stat(name.c_str(), &st) == 0) left.push_back(name);
  }
  return left;
}

// The program's own folders, its settings naming the loopback server as both hosts, the server
// holding the index for the program's version and language and a guide.
class UserGuideDownloader : public ::testing::Test {
 protected:
  void SetUp() override {
    SLM_REQUIRE(test::TLoopbackHttpsServer::Available(), "python3 or openssl missing");
    ASSERT_TRUE(server.Ready()) << "the https server did not start";
    ASSERT_EQ(ChannelNamesLeft(), std::vector<std::string>{}) << "another downloader runs";
    std::filesystem::create_directories(home / "config/slidemill");
    std::filesystem::create_directories(home / "Documents");
    test::WriteBytes(home / "config/slidemill/nvo.ini",
                     "[Main]\r\nsav_download_host=" + server.Host() + "\r\nsav_website_host=" + server.Host() + "\r\n");
    test::WriteServedFile(server, "/guides/Guide-9.pdf", guide);
  }
  void ServeIndex() {
    test::WriteServedFile(server, test::kGuideIndexPath,
                          "[9.0]\r\nFolder=" + server.Url("/guides/") + "\r\nEnglish=Guide-9.pdf\r\n");
  }
  // Polls the server's log until it answered the request line.
  bool Answered(const std::string& request) {
    return test::WaitOnRealClock([&] {
      for (const std::string& line : server.Requests())
        if (line == request) return true;
      return false;
    });
  }

  test::TProgramFolders folders;
  const test::TempDir& home = folders.Home;
  test::ScopedEnv audio{"SDL_AUDIODRIVER", "dummy"};
  test::ScopedEnv bundle{"CURL_CA_BUNDLE", nullptr};
  test::TLoopbackHttpsServer server;
  test::ScopedEnv ca{"SSL_CERT_FILE", server.CaFile()};
  test::TRecordingOpener opener;
  const std::string guide = test::GuidePdf(2000000);
};

// In this process: without the switch nothing happens; with it, while another instance holds the
// channel, the process ends (here its hook) before anything is made.
TEST_F(UserGuideDownloader, WhileAnotherServesTheSwitchEndsTheProcessFirst) {
  ASSERT_EQ(GetVCLApplication(), nullptr);
  int ends = 0;
  EndUserGuideProcessHook = [&] { ++ends; };
  EXPECT_FALSE(HasUserGuideSwitch({u"Photavia", u"show.slm", u"-dwnldhlpx"}));
  EXPECT_EQ(UserGuideChannel(), nullptr) << "no switch, no channel";
  TMultiAppManager* other = New<TMultiAppManager>(kUserGuideChannelName);
  ASSERT_TRUE(other->IsServer());
  EXPECT_FALSE(HasUserGuideSwitch({u"Photavia", u"show.slm", u"-DWNLDHLP"}));
  EXPECT_EQ(ends, 1);
  ASSERT_NE(UserGuideChannel(), nullptr);
  EXPECT_FALSE(UserGuideChannel()->IsServer());
  EXPECT_EQ(GetVCLApplication(), nullptr) << "an application was made";
  EndUserGuideProcessHook = nullptr;
  ReleaseUserGuideChannel();
  other->Free();
  EXPECT_EQ(ChannelNamesLeft(), std::vector<std::string>{});
}

TEST_F(UserGuideDownloader, AFailedRunOpensTheHelpPageAndEndsWithZero) {
  test::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
  // No index on the server.
  test::TEditorRun run = test::StartEditor(home, "failed", {"show.slm", "-DwnldHlp"});
  ASSERT_GT(run.Pid, 0);
  EXPECT_EQ(test::ExitCodeWithin(run.Pid, 60), 0) << test::ReadBytes(run.Err);
  EXPECT_EQ(test::TRecordingOpener::WaitForLines(opener.Log(), 1),
            std::vector<std::string>{"1|" + server.Url("/slidemill/help")});
  EXPECT_EQ(server.Requests(), std::vector<std::string>{"GET /files/slidemill/user-guides/userguide.ini 404"});
  EXPECT_EQ(ChannelNamesLeft(), std::vector<std::string>{}) << "the downloader let its channel go";
}

// The first downloader waits in its save dialog (nobody answers it off screen): a second one ends
// at once and asks the server nothing; this test's own instance of the channel follows the first
// and serves once the first is killed.
TEST_F(UserGuideDownloader, ASecondRunEndsAtOnceAndAKilledOneLeavesTheChannelToTheNext) {
  test::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
  ServeIndex();
  test::TEditorRun first = test::StartEditor(home, "first", {"-dwnldhlp"});
  ASSERT_GT(first.Pid, 0);
  ASSERT_TRUE(Answered("GET /guides/Guide-9.pdf 200")) << "the first did not reach the guide; "
                                                        << test::ReadBytes(first.Err);
  const std::vector<std::string> asked = server.Requests();

  test::TEditorRun second = test::StartEditor(home, "second", {"-dwnldhlp"});
  ASSERT_GT(second.Pid, 0);
  EXPECT_EQ(test::ExitCodeWithin(second.Pid, 60), 0) << test::ReadBytes(second.Err);
  EXPECT_NE(test::ReadBytes(second.Err).find("Photavia: another user-guide downloader runs"), std::string::npos)
      << test::ReadBytes(second.Err);
  EXPECT_EQ(server.Requests(), asked) << "the second asked the server";
  EXPECT_TRUE(test::TRecordingOpener::Lines(opener.Log()).empty()) << "the second opened something";
  EXPECT_EQ(::waitpid(first.Pid, nullptr, WNOHANG), 0) << "the first no longer runs";

  TMultiAppManager* next = New<TMultiAppManager>(kUserGuideChannelName);
  EXPECT_FALSE(next->IsServer());
  ::kill(first.Pid, SIGKILL);
  test::ExitCodeOf(first.Pid);
  EXPECT_TRUE(test::WaitOnRealClock([&] { return next->IsServer(); })) << "the abandoned channel was not taken";
  next->Free();
  EXPECT_EQ(ChannelNamesLeft(), std::vector<std::string>{}) << "the last holder removes the names";
  EXPECT_FALSE(test::Exists(home / "Documents/Guide-9.pdf"));
}

// On an X server under openbox: the window and its save dialog show; a second downloader ends at
// once; Enter in the dialog saves the guide where it proposed, the opener gets it, and the first
// ends with 0 without the help page.
TEST_F(UserGuideDownloader, OnTheScreenTheGuideIsSavedAndOpenedAndASecondRunEndsAtOnce) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xwd", "convert"}), "Xvfb, openbox, xdotool or xwd missing");
  test::TXSession session;
  ASSERT_TRUE(session.Start("1024x768"));
  ServeIndex();
  test::TEditorRun first = test::StartEditor(home, "first", {"-dwnldhlp"});
  ASSERT_GT(first.Pid, 0);
  std::string dialog;
  ASSERT_TRUE(test::WaitOnRealClock([&] {
    dialog = test::RunOutput({"xdotool", "search", "--onlyvisible", "--name", "^Save As$"});
    return !dialog.empty() || ::waitpid(first.Pid, nullptr, WNOHANG) == first.Pid;
  }, 60) && !dialog.empty())
      << "no save dialog; " << test::ReadBytes(first.Err);
  const std::string window = test::RunOutput({"xdotool", "search", "--onlyvisible", "--name", "^User Guide$"});
  ASSERT_FALSE(window.empty()) << "the download window is not on the screen";
  // Both are centred: apart, the picture shows both.
  const std::string dialogId = dialog.substr(0, dialog.find('\n'));
  EXPECT_TRUE(test::Xdo({"windowmove", "--sync", window.substr(0, window.find('\n')), "0", "0"}));
  EXPECT_TRUE(test::Xdo({"windowmove", "--sync", dialogId, "300", "220"}));
  test::Picture screen;
  ASSERT_TRUE(test::WaitOnRealClock([&] { return !(screen = test::ScreenPicture(TRect{0, 0, 1024, 768})).Pixels.empty(); }));
  test::WritePng(test::ActualPicturePath("editor", "user-guide-program.png"), screen);

  test::TEditorRun second = test::StartEditor(home, "second", {"-dwnldhlp"});
  ASSERT_GT(second.Pid, 0);
  EXPECT_EQ(test::ExitCodeWithin(second.Pid, 60), 0) << test::ReadBytes(second.Err);

  ASSERT_TRUE(test::Xdo({"windowactivate", "--sync", dialogId, "key", "Return"}));
  EXPECT_EQ(test::ExitCodeWithin(first.Pid, 120), 0) << test::ReadBytes(first.Err);
  const std::string saved = home / "Documents/Guide-9.pdf";
  EXPECT_EQ(test::ReadBytes(saved), guide);
  EXPECT_EQ(test::TRecordingOpener::WaitForLines(opener.Log(), 1), std::vector<std::string>{"1|" + saved});
  EXPECT_EQ(server.Requests(), (std::vector<std::string>{"GET /files/slidemill/user-guides/userguide.ini 200",
                                                         "GET /guides/Guide-9.pdf 200", "GET /guides/Guide-9.pdf 200"}));
  EXPECT_EQ(ChannelNamesLeft(), std::vector<std::string>{});
}

}  // namespace
}  // namespace slm
