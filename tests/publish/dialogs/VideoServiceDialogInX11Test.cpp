// The video-service dialog in a real X11 window under openbox: xdotool types the account (the
// password edit shows circles), Next signs in to a loopback HTTPS peer and shows the second page,
// and OK starts the encoder with the password on its input. Pictures of both pages go to the build
// tree (publish/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "platform/window/WindowLayer.h"
#include "publish/dialogs/PublishDialogInX11Support.h"
#include "publish/dialogs/SlmVideoOptionsForm.h"
#include "publish/dialogs/SlmVideoServiceOptionsFrame.h"
#include "publish/video/SlmEncoderString.h"
#include "support/HttpsPeerSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Adds typing to the X11 dialog fixture and keeps the dialog under test as a raw pointer that this
// class clears but does not delete.
class VideoServiceDialogInX11 : public test::PublishDialogInX11Test {
 protected:
  void TearDown() override {
    dialog = nullptr;
    test::PublishDialogInX11Test::TearDown();
  }
  // The click comes first because xdotool types into whatever has the focus; a failed click skips
  // the typing. True means that the click and the xdotool run worked, not that the text has
  // arrived, so callers pump until the edit holds it.
  bool Type(TFrameControl* control, const std::string& text) {
    return Click(control) && test::TXdoBesideModalRun::Run({"type", "--delay", "30", text});
  }

  TSlmVideoServiceOptionsFrame* dialog = nullptr;
};

TEST_F(VideoServiceDialogInX11, TheAccountSignsInAndOkStartsTheEncoderWithThePasswordOnItsInput) {
  SLM_REQUIRE(test::HaveHttpsPeerTools(), "openssl or /usr/bin/python3 missing");
  if (test::RunInXSessions({"openbox"})) return;
  test::ResetProgram();
  test::TTestAuthority authority(dir / "ca", "authority");
  ASSERT_TRUE(authority.Ok());
  std::string certificate, key;
  ASSERT_TRUE(authority.Issue("peer", "IP:127.0.0.1", certificate, key));
  // The script ties the session answer to the same address and password that are typed below; its
  // other entry is a 403 refusal.
  test::THttpsPeer peer(certificate, key,
                        R"({"/accounts/signin": [{"form": {"Email": "anna@example.org", "Passwd": "s3cret pw"},)"
                        R"( "body": "session=1\nAuth=token-1\n"}, {"status": 403, "body": "Error=Refused\n"}]})",
                        dir / "peer");
  ASSERT_GT(peer.Port(), 0);
  // The settings belong to the program that ResetProgram set up, and are in place before the
  // dialog is made. They point the sign-in at the loopback peer.
  TIniFile* ini = GetSlmProgram()->GetIniFile();
  ini->WriteString(u"VideoService", u"LoginHost", UTF8ToWide(peer.Host()));
  ini->WriteString(u"VideoService", u"CertificateFile", UTF8ToWide(authority.Certificate()));
  ini->WriteString(u"VideoService", u"SiteName", u"Video Site");
  std::vector<std::vector<std::u16string>> started;
  std::vector<std::string> inputs;
  // Records the call in place of starting a program, and reports success. Both vectors grow
  // together, so inputs[0] belongs to started[0].
  RunEncoderProgramWithInputHook = [&](const std::vector<std::u16string>& args, const std::string& input) {
    started.push_back(args);
    inputs.push_back(input);
    return true;
  };

  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  InstallVclHostForms();
  fs::create_directories(dir / "Shows");
  fs::create_directories(dir / "tmp");
  // The project's base name matters: "Wedding.slm" with the folder "Shows/" must give the output
  // "Shows/Wedding.mp4" checked at the end.
  test::WriteBytes(dir / "tmp/Wedding.slm", "[Main]\r\n");
  dialog = NewVideoServiceOptionsDialog(UTF8ToWide(dir / "tmp/Wedding.slm"), UTF8ToWide(dir / "Shows/"), services);
  ASSERT_NE(dialog, nullptr);
  std::vector<std::u16string> errors;
  // Collected errors let the wait after Next end at once when the sign-in fails, and supply the
  // text for the failure message.
  dialog->ErrorBoxHook = [&](const std::u16string& text) { errors.push_back(text); };
  ShowDialog();

  // The size row with its lock shows with "Custom".
  dialog->Presets().SetIndex(static_cast<int32_t>(dialog->Presets().Items.size()) - 1);
  ASSERT_TRUE(PumpUntil([&] { return dialog->WidthEdit()->IsVisible(); }));
  ASSERT_TRUE(Type(dialog->LoginEdit(), "anna@example.org"));
  ASSERT_TRUE(Type(dialog->PasswordEdit(), "s3cret pw"));
  // The password is typed last, so once it is complete the login typed before it can be checked
  // without a wait of its own.
  ASSERT_TRUE(PumpUntil([&] { return dialog->PasswordEdit()->GetText() == u"s3cret pw"; })) << "the password was not typed";
  EXPECT_EQ(dialog->LoginEdit()->GetText(), u"anna@example.org");
  Shot("video-service-page1.png");

  ASSERT_TRUE(Click(dialog->NextButton()));
  // Waiting for page 2 alone would turn a refused sign-in into a bare timeout; the next line tells
  // the two outcomes apart.
  ASSERT_TRUE(PumpUntil([&] { return dialog->Page() == 2 || !errors.empty(); }));
  ASSERT_EQ(dialog->Page(), 2) << (errors.empty() ? "" : WideToUTF8(errors[0]));
  ASSERT_TRUE(PumpUntil([&] { return dialog->TitleEdit()->IsVisible(); }));
  ASSERT_TRUE(Type(dialog->DescriptionMemo(), "Our day"));
  // The result is kept and asserted only after the picture is taken, so a failed typing still
  // leaves a picture of the page.
  const bool typed = PumpUntil([&] { return dialog->DescriptionMemo()->GetText() == u"Our day"; });
  Shot("video-service-page2.png");
  ASSERT_TRUE(typed) << WideToUTF8(dialog->DescriptionMemo()->GetText());

  ASSERT_TRUE(Click(dialog->OkButton()));
  ASSERT_TRUE(PumpUntil([&] { return !started.empty(); })) << "OK did not start the encoder";
  // The password reaches the hook as the program's input, separate from the argument list.
  EXPECT_EQ(inputs[0], "s3cret pw");
  // The encoder string is the third argument; parsing it back shows what the two pages put into
  // it.
  const TEncoderParams params = ParseEncoderString(started[0][2]);
  EXPECT_EQ(params.Kind, kVideoService);
  EXPECT_EQ(params.Login, u"anna@example.org");
  EXPECT_EQ(params.Description, u"Our day");
  EXPECT_EQ(WideToUTF8(params.OutputFile), dir / "Shows/Wedding.mp4");
  // Nothing was typed into the size boxes, so 1280 is the width they held when "Custom" was
  // chosen.
  EXPECT_EQ(params.Width, 1280) << "the custom size of the boxes";
}

}  // namespace
}  // namespace slm
