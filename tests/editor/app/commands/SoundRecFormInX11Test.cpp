// The voice recorder in a real X11 window under openbox, in an X session of its own, capturing from
// SDL's disk driver: it opens centred with the proposed file name, and Escape pressed by xdotool
// cancels it without a file. Screenshots of both views go to the build tree (dialogs/voice_recorder.png,
// dialogs/voice_recorder_options.png).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "document/DocumentTestSupport.h"
#include "editor/app/ModalDialogShotSupport.h"
#include "editor/app/commands/SoundRecForm.h"
#include "foundation/app/vclApplication.h"
#include "foundation/text/kvUTF8.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/window/WindowLayer.h"
#include "render/device/kxScreen.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

// Runs the voice recorder modally and has a hook inspect it from within, since the test body is
// blocked until the recorder closes. The hook is a plain function that captures nothing, so both
// sides share one global record: the test resets it and sets the host, the hook fills in the rest,
// and the test checks it afterwards. The session must be running with its windows started before
// the host is taken and the form is shown.
struct TRecorderSeen {
  p::TSdlWindowHost* Host = nullptr;
  TRect Bounds{};
  std::u16string Caption;
  std::u16string FileName;
  bool XdoOk = false;
  bool Result = true;
  test::Picture Shot;
  test::Picture OptionsShot;  // the options view
};
TRecorderSeen gRecorderSeen;

bool LookAndEscape(TSoundRecForm* form, TFormServices* services, TFormServices* owner) {
  services->GetCaption(gRecorderSeen.Caption);
  gRecorderSeen.FileName = form->FileEdit()->GetText();
  gRecorderSeen.Shot = test::ShowAndShoot(services, gRecorderSeen.Host, gRecorderSeen.Bounds);
  // The options view in place of the recording controls, then back.
  const int32_t presents = gRecorderSeen.Host->Presents();
  // The present count was read before this click, so the wait below ends only on a later frame:
  // from 3 it waits for at least 4.
  form->Logic()->OptionsClick();
  test::WaitOnRealClock([&] {
    GetVCLApplication()->ProcessMessages();
    p::WaitMessage(0);
    return gRecorderSeen.Host->Presents() > presents;
  });
  // A capture can come back empty, so it is retried. If none succeeds, the empty picture stays in
  // the record and the test's last ASSERT reports it.
  test::WaitOnRealClock([&] {
    GetVCLApplication()->ProcessMessages();
    return !(gRecorderSeen.OptionsShot = test::ScreenPicture(gRecorderSeen.Bounds)).Pixels.empty();
  });
  form->Logic()->OptionsClick();
  // xdotool has to be started first, because ShowModal does not return until the recorder closes.
  // Its --sync options wait for the window to be found and activated before Escape is sent.
  test::TXdoBesideModalRun user({{"search", "--sync", "--name", "^Record Voice$", "windowactivate", "--sync", "key",
                                  "Escape"}},
                                ServicesWindowHandle(services));
  gRecorderSeen.Result = services->ShowModal(owner);
  gRecorderSeen.XdoOk = user.Finish();
  return gRecorderSeen.Result;
}

class VoiceRecorderInX11 : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    SLM_REQUIRE(test::HaveTools({"Xvfb", "openbox", "xdotool", "xprop", "xwd", "convert"}),
                "Xvfb, openbox, xdotool, xprop, xwd or ImageMagick missing");
  }
  void TearDown() override {
    // The hook is global and would otherwise still answer for recorders opened by later tests.
    VoiceRecorderModalHook = nullptr;
    FreeDeferredControls();
    FinalizeVclHostForms();
    // The session stops only after the controls and host forms that use its display are gone.
    session.Stop();
    test::ControlsTest::TearDown();
  }
  test::TXSession session;
  test::TempDir dir;
};

TEST_F(VoiceRecorderInX11, ItOpensWithTheProposedNameAndEscapeCancels) {
  if (test::RunInXSessions({"openbox"})) return;
  std::ofstream(dir / "feed.raw", std::ios::binary) << std::string(44100 * 2 * 10, '\0');
  test::EnvGuard env{"SDL_DISKAUDIODELAY"};
  // SDL picks its audio driver when audio is initialised, so these variables must be set before
  // the recorder opens.
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILEIN", dir / "feed.raw");
  env.Set("SDL_DISKAUDIOFILE", "/dev/null");
  ASSERT_TRUE(session.Start());
  ASSERT_TRUE(session.StartWindows());
  InstallVclHostForms();
  kxscreen::GetScreen()->UpdateMonitors();
  test::ResetProgram();
  // Clears what an earlier run left behind. The host is set after this, as the reset nulls it.
  gRecorderSeen = TRecorderSeen();
  gRecorderSeen.Host = session.Host();
  VoiceRecorderModalHook = &LookAndEscape;
  std::u16string fileName = UTF8ToWide(dir / "Comment.wav");
  EXPECT_FALSE(ShowVoiceRecorder(nullptr, fileName));
  EXPECT_TRUE(gRecorderSeen.XdoOk) << "xdotool did not find the recorder or could not press Escape";
  EXPECT_EQ(gRecorderSeen.Caption, u"Record Voice");
  EXPECT_EQ(WideToUTF8(gRecorderSeen.FileName), dir / "Comment.mp3") << "MP3 is the stored format";
  const int32_t width = gRecorderSeen.Bounds.Right - gRecorderSeen.Bounds.Left;
  // With bounds from 440 to 840 the width is 400 and the middle 440 + 200 = 640; middles from 600
  // to 680 pass.
  EXPECT_NEAR(gRecorderSeen.Bounds.Left + width / 2, 1280 / 2, 40) << "centred on the screen";
  ASSERT_FALSE(gRecorderSeen.Shot.Pixels.empty()) << "xwd failed";
  test::WritePng(test::ActualPicturePath("dialogs", "voice_recorder.png"), gRecorderSeen.Shot);
  ASSERT_FALSE(gRecorderSeen.OptionsShot.Pixels.empty()) << "xwd failed on the options view";
  test::WritePng(test::ActualPicturePath("dialogs", "voice_recorder_options.png"), gRecorderSeen.OptionsShot);
}

}  // namespace
}  // namespace slm
