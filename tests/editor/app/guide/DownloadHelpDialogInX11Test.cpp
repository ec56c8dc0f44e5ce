// The download window in a real X11 window under openbox: connecting, then a whole download from a
// loopback HTTPS server with the bar full, the caption at 100 % and the byte counts. Its pictures
// go to the build tree (editor/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/app/guide/DownloadHelpDialog.h"
#include "editor/app/guide/GuideTestSupport.h"
#include "foundation/desktop/winExtCommon.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "support/HttpsTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/painters/kvThemedProgressBarTheme.h"

namespace slm {
namespace {

namespace p = platform;

// Drives the download window by calling its timer handlers directly and pumping messages between
// the steps, so each state can be photographed when it is reached. Progress ticks first animate
// the connecting text, then the start step begins the download, whose callbacks supply the target
// file and report the result and the end. One more tick brings the final counts into the controls.
// The session, the server and the environment variables must be ready before the dialog is made.
class DownloadHelpFormInX11 : public test::ControlsInXWindowTest {
 protected:
  void TearDown() override {
    if (dialog) dialog->Free();
    dialog = nullptr;
    test::ControlsInXWindowTest::TearDown();
  }
  // The window as it is on the screen once it presented again.
  test::Picture Shot() {
    // The count is read first, so the picture is taken only after a newer frame has been
    // presented.
    const int32_t presented = session.Host()->Presents();
    EXPECT_TRUE(PumpUntil([&] { return session.Host()->Presents() > presented; })) << "the window did not present";
    TRect bounds;
    EXPECT_TRUE(p::GetWindowRect(dialog->Handle(), bounds));
    test::Picture shot;
    // Captures until one has pixels; the last attempt stays in shot. The checks are EXPECTs
    // because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(bounds)).Pixels.empty(); })) << "xwd failed";
    return shot;
  }
  TDownloadHelpForm* dialog = nullptr;
};

TEST_F(DownloadHelpFormInX11, ConnectsThenShowsTheWholeDownload) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE(test::TLoopbackHttpsServer::Available(), "python3 or openssl missing");
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  TSlmProgram* program = test::ResetProgram();
  test::TempDir home;
  // Declared after the directory, so HOME is restored before the directory is deleted.
  test::ScopedEnv homeVar("HOME", home.Path());
  std::filesystem::create_directories(home / "Documents");
  test::TRecordingOpener opener;
  test::TLoopbackHttpsServer server;
  ASSERT_TRUE(server.Ready());
  test::ScopedEnv ca("SSL_CERT_FILE", server.CaFile());
  // Keeps a bundle from the tester's own environment from being used in place of the server's
  // certificate.
  test::ScopedEnv bundle("CURL_CA_BUNDLE", nullptr);
  const std::string guide = test::GuidePdf(1500000);
  test::WriteServedFile(server, "/guides/Guide-9.pdf", guide);
  // The downloader finds the guide through this index: the section is the program's version, the
  // key is the language, and the file name is appended to Folder.
  test::WriteServedFile(server, test::kGuideIndexPath,
                        "[" + WideToUTF8(program->Version) + "]\nFolder=" + server.Url("/guides/") + "\nEnglish=Guide-9.pdf\n");

  dialog = New<TDownloadHelpForm>();
  dialog->IndexAddress = server.Url(test::kGuideIndexPath);
  dialog->Section = program->Version;
  dialog->Key = u"English";
  // The -1 shows that OnDone never ran, and ends counts the calls that would end the process.
  int32_t result = -1, ends = 0;
  dialog->OnDone = [&](int32_t r) { result = r; };
  dialog->EndProcess = [&] { ++ends; };
  dialog->SaveDialog = [&](std::u16string& fileName, const std::u16string&, const std::u16string&) {
    fileName = UTF8ToWide(home / "Documents/Guide-9.pdf");
    return true;
  };
  dialog->Show();
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";
  // Each tick adds one dot, so two ticks give the two dots expected below.
  dialog->ProgressTimerTimer();
  dialog->ProgressTimerTimer();
  EXPECT_EQ(dialog->Label3->Text, u"Connecting to the download service..");
  test::WritePng(test::ActualPicturePath("editor", "user-guide-connecting.png"), Shot());

  dialog->StartTimerTimer();
  ASSERT_TRUE(PumpUntil([&] { return ends > 0; })) << "the run did not end";
  EXPECT_EQ(result, kGuideOpened);
  EXPECT_EQ(test::ReadBytes(home / "Documents/Guide-9.pdf"), guide);
  dialog->ProgressTimerTimer();
  // The bar glides to its new position on the (fake) clock.
  clock.Advance(kProgressGlideMs * 2);
  EXPECT_EQ(dialog->Caption(), u"100% - User Guide");
  std::string size;
  // GuidePdf appends whole lines until the size is reached, so the real length can exceed 1500000
  // and is taken from the data.
  ByteSizeText(size, static_cast<int64_t>(guide.size()));
  EXPECT_EQ(dialog->Label2->Text, UTF8ToWide(size + " / " + size));
  EXPECT_TRUE(dialog->Label2->IsVisible());
  EXPECT_EQ(dialog->ProgressBar1->Position, 1.0f);
  EXPECT_EQ(dialog->Label3->Text, u"Downloading the user guide");
  test::WritePng(test::ActualPicturePath("editor", "user-guide-downloaded.png"), Shot());
}

}  // namespace
}  // namespace slm
