// The conversion offer of the main window in real X11 windows under openbox: a large H.264 video
// made by ffmpeg is added, the window's timer raises the question, the user clicks "Into this
// folder" and presses Enter as a user does (xdotool), and the conversion starts into that folder.
// A screenshot of the question goes to the build tree (editor_app/) for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/app/AppTestSupport.h"
#include "editor/objecteditor/dialogs/UnitConvertVideo.h"
#include "foundation/text/kvUTF8.h"
#include "media/tasks/kvConvertMonitor.h"
#include "media/video/FFMpegVideoSource.h"
#include "platform/window/WindowLayer.h"
#include "support/MediaTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
namespace p = platform;

class ConvertOfferInX11 : public test::MainWindowFixture<test::ControlsInXWindowTest> {
 protected:
  void TearDown() override {
    FreeWindow();
    // The question asked the conversion monitor; its thread ends with the test.
    FinalizeConvertMonitor();
    test::MainWindowFixture<test::ControlsInXWindowTest>::TearDown();
  }
};

TEST_F(ConvertOfferInX11, TheQuestionShowsAndEnterStartsTheConversionIntoTheChosenFolder) {
  SLM_REQUIRE_TOOLS("Xvfb", "openbox", "xprop", "ffmpeg", "xdotool", "xwd", "convert");
  if (test::RunInXSessions({"openbox"})) return;
  InstallFrameSources();
  const std::string video = dir / "media/wedding.mp4";
  fs::create_directories(dir / "media");
  fs::create_directories(dir / "converted");
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=5:duration=0.2", "-c:v", "libx264",
                            "-preset", "ultrafast", "-pix_fmt", "yuv420p", video}));
  ASSERT_TRUE(session.Start("1280x900"));
  ASSERT_TRUE(session.StartWindows());
  MakeWindow("", TRect{20, 20, 1240, 860});
  window->GetProject()->SetString(u"::opt_videoconvertfolder:", UTF8ToWide(dir / "converted"));
  window->Show();
  p::SetActiveWindow(window->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; })) << "the window never showed";

  std::vector<std::u16string> sources, targets;
  bool folderChecked = false;
  std::thread user;
  window->ShowConvertQuestion = [&](TFormAskConvertVideo* form) {
    form->StartConversions = [&](const std::vector<std::u16string>& s, std::vector<std::u16string>& t) {
      sources = s;
      targets = t;
      return static_cast<int32_t>(s.size());
    };
    const TRect made = form->Bounds();
    form->SetBounds(TRect{400, 300, 400 + made.Right - made.Left, 300 + made.Bottom - made.Top});
    TPoint radio;
    form->ClientToScreen(TPoint{16 + 8, 79 + 8}, radio);
    TRect shown = form->Bounds();
    // The user: the question comes up, a click on "Into this folder", a look, then Enter.
    user = std::thread([radio, shown] {
      test::TXdoBesideModalRun::Run({"search", "--sync", "--name", "^Convert video$", "windowactivate", "--sync"});
      test::TXdoBesideModalRun::Run({"mousemove", "--sync", std::to_string(radio.X), std::to_string(radio.Y), "click", "1",
                                     "sleep", "0.6"});
      test::Picture shot = test::ScreenPicture(TRect{shown.Left - 10, shown.Top - 40, shown.Right + 10, shown.Bottom + 10});
      if (!shot.Pixels.empty()) test::WritePng(test::ActualPicturePath("editor_app", "convert-video-question.png"), shot);
      test::TXdoBesideModalRun::Run({"key", "Return"});
    });
    const int32_t result = form->ShowModalFor(window);
    folderChecked = form->RadioButtonFolder->Checked;
    return result;
  };
  ASSERT_TRUE(window->AddFilesAsSlides(-1, 0, {UTF8ToWide(video)}));
  ASSERT_EQ(window->PendingVideos.size(), 1u);
  // The window's own 100 ms timer raises the question (the test's clock is its own).
  ASSERT_TRUE(PumpUntil([&] {
    clock.Advance(100);
    return window->PendingVideos.empty();
  })) << "the timer never offered the video";
  if (user.joinable()) user.join();
  EXPECT_TRUE(folderChecked) << "the click never reached the radio";
  ASSERT_EQ(sources.size(), 1u) << "Enter never confirmed";
  EXPECT_EQ(WideToUTF8(sources[0]), video);
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_EQ(WideToUTF8(targets[0]), dir / "converted/wedding.converted.avi");
  EXPECT_TRUE(window->GetProject()->GetBool(u"::opt_videoconvert_userfolder:0"));
  EXPECT_EQ(window->GetProject()->GetSlides()->GetCount(), 1);
}

}  // namespace
}  // namespace slm
