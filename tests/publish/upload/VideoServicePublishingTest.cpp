// Publishing to the video service through the real programs: the options dialog signs in to a
// loopback HTTPS peer (tests/support/https-peer.py) and hands the encoder string to the editor in
// encoder mode, the password on its input; the editor, in a real X11 window under openbox, encodes
// a two-second show with the encoding program and uploads it to the peer, whose copy ffprobe reads
// as the video and whose entry xmllint finds well-formed; the window then shows the video's
// address (its picture goes to the build tree, publish/). The password is in neither the encoder's
// command line nor its environment, its log, nor the settings file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "publish/PublishTestSupport.h"
#include "publish/dialogs/SlmVideoOptionsForm.h"
#include "publish/dialogs/SlmVideoServiceOptionsFrame.h"
#include "support/FileTestSupport.h"
#include "support/HttpsPeerSupport.h"
#include "support/KeyringSessionSupport.h"
#include "support/MediaTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

constexpr char kAccountPassword[] = "Sommer 2024 & mehr";

// The editor with the arguments, the input on a pipe and its output in the log; ended (and its
// encoding program with it) when the object goes.
class TEditorRun {
 public:
  TEditorRun(std::vector<std::string> args, const std::string& input, const std::string& log) {
    args[0] = PHOTAVIA_PROGRAM;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    test::ScopedEnv video("SDL_VIDEODRIVER", "x11");
    test::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    if (::posix_spawn(&mPid, PHOTAVIA_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (mPid > 0) (void)!::write(fds[1], input.data(), input.size());
    ::close(fds[1]);
  }
  ~TEditorRun() {
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      ::waitpid(mPid, nullptr, 0);
    }
  }
  pid_t Pid() const { return mPid; }

 private:
  pid_t mPid = -1;
};

class VideoServicePublishing : public test::RecordedDialogsTest {
 protected:
  void SetUp() override {
    RecordedDialogsTest::SetUp();
    SLM_REQUIRE_TOOLS("ffmpeg", "ffprobe", "convert", "import", "openssl", "xmllint", "Xvfb", "openbox", "xdotool", "xprop");
    SLM_REQUIRE(test::HaveHttpsPeerTools(), "/usr/bin/python3 missing");
    test::ResetProgram();
  }
  void TearDown() override {
    RunEncoderProgramWithInputHook = nullptr;
    RecordedDialogsTest::TearDown();
  }
  test::TempDir dir;
};

TEST_F(VideoServicePublishing, TheDialogsEncoderUploadsTheVideoAndThePasswordStaysPrivate) {
  // The encoder's window on a screen of its own.
  test::TXvfb xvfb(24, "1024x768");
  ASSERT_FALSE(xvfb.Display().empty()) << "Xvfb did not start";
  test::ScopedEnv display("DISPLAY", xvfb.Display().c_str());
  const pid_t wm = test::StartWindowManager("openbox");
  ASSERT_GT(wm, 0) << "openbox did not start";
  struct TEnd {
    pid_t Pid;
    ~TEnd() {
      ::kill(Pid, SIGTERM);
      test::ExitCodeOf(Pid);
    }
  } endWindowManager{wm};
  // No session bus: the remembered password goes to the user's file.
  fs::create_directories(dir / "run");
  test::TNoSessionBus noBus(dir / "run");
  const std::string show = test::WriteShortShow(dir / "show", "Wedding", 1);
  ASSERT_FALSE(show.empty());
  test::TTestAuthority authority(dir / "ca", "authority");
  ASSERT_TRUE(authority.Ok());
  std::string certificate, key;
  ASSERT_TRUE(authority.Issue("peer", "IP:127.0.0.1", certificate, key));
  const std::string entry = "<entry xmlns='http://www.w3.org/2005/Atom'><id>http://service.test/videos/Vid_77</id></entry>";
  test::THttpsPeer peer(
      certificate, key,
      std::string(R"({"/accounts/signin": [{"form": {"Email": "anna@example.org", "Passwd": ")") + kAccountPassword +
          R"("}, "body": "session=1\nAuth=tok-9\n"}, {"status": 403, "body": "Error=Refused\n"}],)"
          R"("/uploads": [{"header": {"Authorization": "Token auth=tok-9"}, "status": 201,)"
          R"( "body": )" + test::JsonText(entry) + R"(}, {"status": 401, "body": ""}]})",
      dir / "peer");
  ASSERT_GT(peer.Port(), 0);
  // The service's settings, in the settings file the encoder reads too.
  TIniFile* ini = GetSlmProgram()->GetIniFile();
  for (const char16_t* host : {u"LoginHost", u"UploadHost"}) ini->WriteString(u"VideoService", host, UTF8ToWide(peer.Host()));
  ini->WriteString(u"VideoService", u"CertificateFile", UTF8ToWide(authority.Certificate()));
  ini->WriteString(u"VideoService", u"SiteAddress", u"https://video.test");
  ini->WriteString(u"VideoService", u"MediaNamespace", u"http://example.org/media");
  ini->WriteString(u"VideoService", u"SchemaNamespace", u"http://example.org/schema");
  ini->WriteString(u"VideoService", u"CategoryScheme", u"http://example.org/categories.cat");
  ASSERT_TRUE(GetSlmProgram()->SaveSettings());

  // The dialog: 854x480, the account remembered, a title with "<&".
  std::vector<std::string> args;
  std::string input;
  RunEncoderProgramWithInputHook = [&](const std::vector<std::u16string>& a, const std::string& in) {
    for (const std::u16string& arg : a) args.push_back(WideToUTF8(arg));
    input = in;
    return true;
  };
  fs::create_directories(dir / "out");
  {
    TRef<TFormServices> services;
    TSlmVideoServiceOptionsFrame* dialog = NewVideoServiceOptionsDialog(UTF8ToWide(show), UTF8ToWide(dir / "out/"), services);
    ASSERT_NE(dialog, nullptr);
    dialog->ErrorBoxHook = [](const std::u16string& text) { ADD_FAILURE() << WideToUTF8(text); };
    dialog->Presets().SetIndex(0);
    dialog->LoginEdit()->SetText(u"anna@example.org");
    dialog->PasswordEdit()->SetText(UTF8ToWide(kAccountPassword));
    dialog->RememberBox()->SetChecked(true);
    dialog->NextClick();
    ASSERT_EQ(dialog->Page(), 2);
    dialog->TitleEdit()->SetText(u"Tom <&> Jerry");
    dialog->DescriptionMemo()->SetText(u"Two seconds");
    dialog->OkClick();
    FreeDeferredControls();
  }
  ASSERT_EQ(args.size(), 3u);
  ASSERT_EQ(input, kAccountPassword);
  ASSERT_TRUE(GetSlmProgram()->SaveSettings());
  EXPECT_EQ(test::ReadBytes(WideToUTF8(GetSlmProgram()->SettingsFile)).find(kAccountPassword), std::string::npos);

  const std::string log = dir / "encoder.log";
  TEditorRun run(args, input, log);
  ASSERT_GT(run.Pid(), 0);
  // What other processes may read of it.
  const std::string proc = "/proc/" + std::to_string(run.Pid());
  ASSERT_TRUE(test::PollFor([&] { return test::ReadBytes(proc + "/cmdline").find("-encoder") != std::string::npos; }, 30));
  EXPECT_EQ(test::ReadBytes(proc + "/cmdline").find(kAccountPassword), std::string::npos) << "the command line holds the password";
  EXPECT_EQ(test::ReadBytes(proc + "/environ").find(kAccountPassword), std::string::npos) << "the environment holds the password";

  // The dialog's sign-in test, then the encoder's sign-in and its upload reach the peer.
  const std::vector<std::string> upload = peer.Record(3, 180);
  ASSERT_FALSE(upload.empty()) << test::ReadBytes(log);
  EXPECT_EQ(test::THttpsPeer::Value(upload, "path"), "/uploads");
  EXPECT_EQ(test::THttpsPeer::Value(upload, "status"), "201");
  EXPECT_EQ(test::THttpsPeer::Values(upload, "part"), (std::vector<std::string>{"0 application/atom+xml", "1 video/mp4"}));
  const std::string video = peer.PartFile(3, 1);
  std::map<std::string, std::string> probe = test::Probe(video);
  EXPECT_EQ(probe["streams.stream.0.codec_name"], "h264");
  EXPECT_EQ(probe["streams.stream.0.width"], "854");
  EXPECT_EQ(probe["streams.stream.0.height"], "480");
  EXPECT_EQ(probe["streams.stream.0.nb_frames"], "60");
  EXPECT_TRUE(test::ReadBytes(video) == test::ReadBytes(dir / "out/Wedding.mp4")) << "the peer got the encoded file";
  EXPECT_EQ(test::RunTool({"xmllint", "--noout", peer.PartFile(3, 0)}), 0) << test::ReadBytes(peer.PartFile(3, 0));
  EXPECT_EQ(test::RunOutput({"xmllint", "--xpath", "string(//*[local-name()='title'])", peer.PartFile(3, 0)}),
            "Tom <&> Jerry");

  // The window shows the result: its log says so, and never the password.
  ASSERT_TRUE(test::PollFor([&] { return test::ReadBytes(log).find("video?id=Vid_77") != std::string::npos; }, 60))
      << test::ReadBytes(log);
  // The window shows the address and the done mark from its next refresh on: the mark's green
  // (red 60, green 160, blue 70 inside the disc) comes on the screen.
  // The picture is taken once the bar's glide to its end is over: two pictures in a row agree.
  test::Picture screen, before;
  EXPECT_TRUE(test::PollFor(
      [&] {
        before = screen;
        screen = test::ScreenPicture(TRect{0, 0, 1024, 768});
        return std::find(screen.Pixels.begin(), screen.Pixels.end(), 0xFF3CA046u) != screen.Pixels.end() &&
               screen.Pixels == before.Pixels;
      },
      30))
      << "the done mark never showed";
  test::WritePng(test::ActualPicturePath("publish", "encoder-uploaded.png"), screen);
  const std::string written = test::ReadBytes(log);
  EXPECT_NE(written.find("UploadCallBack, prog=1000"), std::string::npos) << written;
  EXPECT_EQ(written.find(kAccountPassword), std::string::npos) << "the log holds the password";
  EXPECT_EQ(written.find(EncodeFormBytes(kAccountPassword)), std::string::npos) << "the log holds the encoded password";
}

}  // namespace
}  // namespace slm
