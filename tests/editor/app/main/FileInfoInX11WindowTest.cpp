// The file information dialog in a real X11 window under openbox, in an X session of its own: it
// opens centred with its caption, shows the picture's rows, and Escape pressed by xdotool closes it.
// A screenshot of the open dialog goes to the build tree (dialogs/file_info.png).
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "editor/app/ModalDialogShotSupport.h"
#include "editor/objecteditor/dialogs/FileInfoFrame.h"
#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/device/kxScreen.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

// What the modal hook saw.
struct TShown {
  // Host is set by the test before the dialog opens; the other fields are filled in by the hook
  // while it runs.
  p::TSdlWindowHost* Host = nullptr;
  TRect Bounds{};
  std::u16string Caption;
  size_t Rows = 0;
  bool XdoOk = false;
  bool Ended = false;
  test::Picture Shot;
};
// The hook is installed as the address of a plain function, which can capture nothing, so the test
// and the hook exchange their data through this global.
TShown gShown;

// Stands in for the dialog's modal run: it reads the caption and the rows, shows and photographs
// the window, and then has to run the modal loop itself. Everything that needs an open dialog
// comes before ShowModal, which returns only once the dialog has closed.
void LookAndClose(TSlmFileInfo* dialog, TFormServices* services, TFormServices* owner) {
  services->GetCaption(gShown.Caption);
  gShown.Rows = dialog->Rows().size();
  gShown.Shot = test::ShowAndShoot(services, gShown.Host, gShown.Bounds);
  // The user presses Escape in the dialog.
  test::TXdoBesideModalRun user({{"search", "--sync", "--name", "^Properties of photo.jpg$", "windowactivate", "--sync",
                                  "key", "Escape"}},
                                ServicesWindowHandle(services));
  // The xdotool helper was started above because this call blocks; started afterwards, nothing
  // would press Escape and the loop would not end.
  services->ShowModal(owner);
  gShown.Ended = true;
  gShown.XdoOk = user.Finish();
}

class FileInfoInX11Window : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert", "exiftool"}),
                "Xvfb, openbox, xdotool, xprop, xwd, ImageMagick or exiftool missing");
  }
  // The hook goes first so that no later dialog reaches it. The controls and host forms are freed
  // while the X session still runs, since their windows live in it; the session stops after them.
  void TearDown() override {
    FileInfoModalHook = nullptr;
    FreeDeferredControls();
    FinalizeVclHostForms();
    session.Stop();
    test::ControlsTest::TearDown();
  }
  test::TXSession session;
  test::TempDir dir;
};

TEST_F(FileInfoInX11Window, TheDialogShowsAPicturesRowsAndEscapeClosesIt) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallVclHostForms();
  kxscreen::GetScreen()->UpdateMonitors();
  const std::string file = dir / "photo.jpg";
  // The picture is made with pixels only; the exiftool call after it writes the EXIF and IPTC tags
  // that the dialog's row count relies on.
  ASSERT_EQ(test::RunTool({"convert", "-size", "640x480", "plasma:", file}), 0);
  ASSERT_EQ(test::RunTool({"exiftool", "-q", "-overwrite_original", "-Make=Acme", "-Model=Z 100",
                           "-DateTimeOriginal=2020:01:02 03:04:05", "-IPTC:City=Porto", file}),
            0);
  // Clears what an earlier run left, so Ended and XdoOk can be true only through this dialog.
  gShown = TShown();
  gShown.Host = session.Host();
  FileInfoModalHook = &LookAndClose;
  ASSERT_TRUE(ShowFileInfo(UTF8ToWide(file), kFileInfoPicture, nullptr));
  EXPECT_TRUE(gShown.Ended);
  EXPECT_TRUE(gShown.XdoOk) << "xdotool did not find the dialog or could not press Escape";
  EXPECT_EQ(gShown.Caption, u"Properties of photo.jpg");
  EXPECT_GT(gShown.Rows, 15u) << "general, picture, EXIF and IPTC rows";
  const int32_t width = gShown.Bounds.Right - gShown.Bounds.Left, height = gShown.Bounds.Bottom - gShown.Bounds.Top;
  EXPECT_GE(width, 385);
  EXPECT_GE(height, 400);
  // The dialog's middle must lie between 600 and 680: a dialog 400 wide passes with its left edge
  // from 400 to 480.
  EXPECT_NEAR(gShown.Bounds.Left + width / 2, 1280 / 2, 40) << "centred on the screen";
  ASSERT_FALSE(gShown.Shot.Pixels.empty()) << "xwd failed";
  test::WritePng(test::ActualPicturePath("dialogs", "file_info.png"), gShown.Shot);
  // The hook is still installed here, but the result must be false because the file does not
  // exist.
  EXPECT_FALSE(ShowFileInfo(UTF8ToWide(dir / "missing.jpg"), kFileInfoPicture, nullptr)) << "no dialog for a missing file";
}

}  // namespace
}  // namespace slm
