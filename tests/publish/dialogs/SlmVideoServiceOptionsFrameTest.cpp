// The video-service dialog off screen, from the shipped presets: its choices from presets and
// settings, the size lock, the required fields and their highlights, the sign-in test against a
// loopback HTTPS peer (tests/support/https-peer.py), the kind-3 encoder string with the password
// handed over on the encoder's input alone, and the remembered account: in gnome-keyring on a
// private D-Bus session (read back by secret-tool), or in the user's file without a bus; never in
// the settings file or the log.
#include "publish/dialogs/SlmVideoServiceOptionsFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/options/SlmLanguage.h"
#include "document/DocumentTestSupport.h"
#include "document/options/SlmProgram.h"
#include "editor/controls/dialogs/BoxTestSupport.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "foundation/app/kxLog.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "publish/dialogs/SlmVideoOptionsForm.h"
#include "publish/video/SlmEncoderString.h"
#include "support/FileTestSupport.h"
#include "support/HttpsPeerSupport.h"
#include "support/KeyringSessionSupport.h"
#include "support/TestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Holds a letter outside ASCII, a space, an ampersand and an equals sign, which all need escaping
// in a form body, so a wrongly encoded sign-in would not match at the peer. Its plain ASCII middle
// is what the tests search for in settings, command line and log.
constexpr char kServicePassword[] = "pä ss&wörd=1";

// Expected messages are looked up by key, as the dialog's texts are, so the checks do not depend
// on the wording.
std::u16string DialogText(const char16_t* key) { return GetLangText(u"VideoOutput", key, u""); }

class VideoServiceDialog : public test::RecordedDialogsTest {
 protected:
  void SetUp() override {
    RecordedDialogsTest::SetUp();
    // The program must be fresh before its temporary folder and settings are used below; settings
    // left by another test would change what the dialog opens with.
    test::ResetProgram();
    SetLog(New<TStdLog>());
    fs::create_directories(dir / "Shows");
    // The main window's copy, in a folder of its own in the temporary folder.
    const std::string folder = WideToUTF8(GetSlmProgram()->GetTempFolder()) + "video-test/";
    fs::create_directories(folder);
    project = folder + "Wedding.slm";
    // The copy sits alone in its folder because cancelling is expected to remove the folder along
    // with it.
    test::WriteBytes(project, "[Main]\r\n");
    // No encoder is started. The hook records the arguments and the input and reports success, so
    // the dialog goes on as if the encoder were running.
    RunEncoderProgramWithInputHook = [this](const std::vector<std::u16string>& args, const std::string& input) {
      started.push_back(args);
      inputs.push_back(input);
      return true;
    };
  }
  // The dialog closes first, while program, hook and log are still in place, since closing it
  // stores settings. The hook captures this fixture and must not outlive it.
  void TearDown() override {
    CloseDialog();
    RunEncoderProgramWithInputHook = nullptr;
    SetLog(nullptr);
    RecordedDialogsTest::TearDown();
  }
  // An earlier dialog is closed first, so its settings are stored before the new one reads them.
  // The form is held by services; dialog is a plain pointer into it. Messages are collected in
  // errors, which keeps growing over several openings.
  TSlmVideoServiceOptionsFrame* Open() {
    CloseDialog();
    dialog = NewVideoServiceOptionsDialog(UTF8ToWide(project), UTF8ToWide(dir / "Shows/"), services);
    if (dialog) {
        dialog->ErrorBoxHook = [this](const std::u16string& text) { errors.push_back(text); };
    }
    return dialog;
  }
  // Closing is the step that stores settings and the remembered account, so tests call this before
  // they read either. The plain pointer is dropped before the reference that keeps the form, and
  // the deferred controls are released last.
  void CloseDialog() {
    dialog = nullptr;
    services = nullptr;
    FreeDeferredControls();
  }
  // The default tells a missing key from one stored with an empty value.
  std::u16string Setting(const char16_t* key) {
    return GetSlmProgram()->GetIniFile()->ReadString(kServiceSettingsSection, key, u"<none>");
  }
  void PutSetting(const char16_t* key, const std::u16string& value) {
    GetSlmProgram()->GetIniFile()->WriteString(kServiceSettingsSection, key, value);
  }
  // The loopback service: the right account gets a token.
  void StartService() {
    authority = std::make_unique<test::TTestAuthority>(dir / "ca", "authority");
    ASSERT_TRUE(authority->Ok());
    std::string certificate, key;
    ASSERT_TRUE(authority->Issue("peer", "IP:127.0.0.1", certificate, key));
    // The first reply asks for the right password in the form and gives a token. The second has no
    // condition and refuses whatever the first did not match, so their order matters.
    peer = std::make_unique<test::THttpsPeer>(
        certificate, key,
        std::string(R"({"/accounts/signin": [{"form": {"Passwd": ")") + kServicePassword +
            R"("}, "body": "session=1\nAuth=token-1\n"}, {"status": 403, "body": "Error=Refused\n"}]})",
        dir / "peer");
    ASSERT_GT(peer->Port(), 0);
    TIniFile* ini = GetSlmProgram()->GetIniFile();
    ini->WriteString(u"VideoService", u"LoginHost", UTF8ToWide(peer->Host()));
    ini->WriteString(u"VideoService", u"CertificateFile", UTF8ToWide(authority->Certificate()));
  }
  // Goes through the same handler as the Next button, so the required fields are checked before
  // the service is asked. It expects the first page to be showing.
  void SignIn(const std::u16string& password) {
    dialog->LoginEdit()->SetText(u"anna@example.org");
    dialog->PasswordEdit()->SetText(password);
    dialog->NextClick();
  }

  test::TempDir dir;
  std::string project;
  TRef<TFormServices> services;
  TSlmVideoServiceOptionsFrame* dialog = nullptr;
  std::vector<std::u16string> errors;
  // One entry per encoder start, in step with inputs, so the same index belongs to the same start.
  std::vector<std::vector<std::u16string>> started;
  std::vector<std::string> inputs;
  std::unique_ptr<test::TTestAuthority> authority;
  std::unique_ptr<test::THttpsPeer> peer;
};

TEST_F(VideoServiceDialog, ItOpensWithThePresetsAndTheSettings) {
  ASSERT_NE(Open(), nullptr);
  // The shipped defaults.
  EXPECT_EQ(dialog->Presets().Items, (std::vector<std::u16string>{u"854x480", u"1280x720", u"1920x1080", DialogText(u"Custom")}));
  EXPECT_EQ(dialog->Presets().Text(), u"1280x720");
  EXPECT_EQ(dialog->FpsList().Text(), u"30p");
  EXPECT_EQ(dialog->PrivacyList().Index(), 0);
  EXPECT_EQ(dialog->Categories().Text(), u"Entertainment");
  EXPECT_TRUE(dialog->PanScan());
  EXPECT_TRUE(dialog->LockButton()->Down);
  // Title and output file both take their name from Wedding.slm, but the output goes to the folder
  // given to the dialog, not beside the copy.
  EXPECT_EQ(dialog->TitleEdit()->GetText(), u"Wedding");
  EXPECT_EQ(dialog->TagsEdit()->GetText(), u"slideshow slidemill");
  EXPECT_EQ(WideToUTF8(dialog->OutputEdit()->GetText()), dir / "Shows/Wedding.mp4");
  EXPECT_FALSE(dialog->WidthEdit()->IsVisible()) << "a preset hides the size row";
  EXPECT_EQ(dialog->Page(), 1);
  EXPECT_FALSE(dialog->BackButton()->IsEnabled());
  EXPECT_TRUE(dialog->NextButton()->IsDefault());
  EXPECT_FALSE(dialog->OkButton()->IsVisible());
  EXPECT_EQ(dialog->PasswordEdit()->TextControl()->PasswordChar(), u'\u25CF');
  CloseDialog();

  // Stored indexes: one beyond the presets takes SzPres; a frame rate beyond its list leaves the
  // caption empty, counts as 30 and is stored as -1.
  struct Case {
    const char16_t* Key;
    const char16_t* Value;
  };
  const Case stored[] = {{u"PresetIdx", u"99"}, {u"FPSIdx", u"9"}, {u"PrivacyIdx", u"1"}, {u"PanScan", u"0"}};
  for (const Case& c : stored) PutSetting(c.Key, c.Value);
  // With the plain name and number 2 taken, the next free output name is number 3.
  test::WriteBytes(dir / "Shows/Wedding.mp4", "x");
  test::WriteBytes(dir / "Shows/Wedding (2).mp4", "x");
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(dialog->Presets().Text(), u"1280x720");
  EXPECT_EQ(dialog->FpsList().Text(), u"");
  EXPECT_EQ(dialog->EncoderParams().Fps, 30);
  EXPECT_EQ(dialog->PrivacyList().Index(), 1);
  EXPECT_FALSE(dialog->PanScan());
  EXPECT_EQ(WideToUTF8(dialog->OutputEdit()->GetText()), dir / "Shows/Wedding (3).mp4");
  CloseDialog();
  // The corrected values are stored, not the ones read: preset 99 has become index 1, which is
  // 1280x720.
  EXPECT_EQ(Setting(u"FPSIdx"), u"-1");
  EXPECT_EQ(Setting(u"PresetIdx"), u"1");
}

TEST_F(VideoServiceDialog, CustomSizesKeepTheirRatioWhileLocked) {
  ASSERT_NE(Open(), nullptr);
  // Custom is the last entry after the presets from the file, so its index is the count minus one,
  // here 3.
  dialog->Presets().SetIndex(static_cast<int32_t>(dialog->Presets().Items.size()) - 1);
  ASSERT_TRUE(dialog->IsCustom());
  EXPECT_TRUE(dialog->WidthEdit()->IsVisible());
  EXPECT_EQ(dialog->WidthEdit()->GetText(), u"1280") << "the chosen preset's size stays in the boxes";
  // The ratio comes from 1280x720. A width of 1920 gives 1920 * 720 / 1280 = 1080, and a height of
  // 360 then gives a width of 640, so each box drives the other.
  dialog->WidthEdit()->SetText(u"1920");
  EXPECT_EQ(dialog->HeightEdit()->GetText(), u"1080");
  dialog->HeightEdit()->SetText(u"360");
  EXPECT_EQ(dialog->WidthEdit()->GetText(), u"640");
  // Unlocked, the boxes are free; locking again takes their ratio.
  dialog->LockButton()->SetDown(false);
  dialog->WidthEdit()->SetText(u"1000");
  EXPECT_EQ(dialog->HeightEdit()->GetText(), u"360");
  dialog->LockButton()->SetDown(true);
  // The handler is called directly. From here on the ratio is 1000 to 360, about 2.78, in place of
  // the preset's 1.78.
  dialog->LockClicked();
  EXPECT_DOUBLE_EQ(dialog->Aspect(), 1000.0 / 360.0);
  const TEncoderParams p = dialog->EncoderParams();
  EXPECT_EQ(p.Width, 1000);
  EXPECT_EQ(p.Height, 360);
  EXPECT_EQ(p.Summary, u"[1000x360]");
  CloseDialog();
  EXPECT_EQ(Setting(u"PresetIdx"), u"3");
  EXPECT_EQ(Setting(u"Width"), u"1000");

  // A preset without a height part counts 1080.
  TRef<TIniFile> ini = MakeRef<TIniFile>();
  ASSERT_TRUE(ini->LoadFromFile(UTF8ToWide(std::string(SLM_SOURCE_DIR) + "/data/encoder-service.ini")));
  TEncoderPresets presets = ReadEncoderPresets(ini.Get());
  // The file has three presets, so the added one gets index 3 and Custom moves behind it.
  presets.Presets.push_back({u"odd", u"1600"});
  TFormServices* made = nullptr;
  // Open works with the shipped presets, so the frame is made by hand here to be built with the
  // changed list.
  auto* own = static_cast<TSlmVideoServiceOptionsFrame*>(AllocHostForm(
      made, [](TRootControl* root, TFormServices*) -> TObject* {
        return CreateFormComponent<TSlmVideoServiceOptionsFrame>(root, true, true);
      },
      kHostDialog));
  // Handing the form to services lets TearDown release it like one made by Open. The dialog member
  // stays null, so this part works through own.
  services = TRef<TFormServices>::Adopt(made);
  own->Build(UTF8ToWide(project), UTF8ToWide(dir / "Shows/"), presets);
  own->Presets().SetIndex(3);
  const TEncoderParams odd = own->EncoderParams();
  EXPECT_EQ(odd.Width, 1600);
  EXPECT_EQ(odd.Height, 1080);
}

TEST_F(VideoServiceDialog, NextAndOkAskForTheirFieldsAndMarkTheEmptyOnes) {
  ASSERT_NE(Open(), nullptr);
  // Both fields are empty: one message, but a mark on each field.
  dialog->NextClick();
  EXPECT_EQ(errors, std::vector<std::u16string>{DialogText(u"MessageBoxNoLogin")});
  EXPECT_TRUE(dialog->Highlighted(dialog->LoginEdit()));
  EXPECT_TRUE(dialog->Highlighted(dialog->PasswordEdit()));
  dialog->LoginEdit()->SetText(u"anna@example.org");
  dialog->NextClick();
  EXPECT_FALSE(dialog->Highlighted(dialog->LoginEdit())) << "a filled field loses its mark";
  EXPECT_TRUE(dialog->Highlighted(dialog->PasswordEdit()));
  EXPECT_EQ(dialog->Page(), 1);
  // No service is set: the sign-in fails and the page stays.
  dialog->PasswordEdit()->SetText(u"x");
  // With both fields filled the check for empty ones passes and the sign-in itself is tried, so
  // the message changes from a missing login to a wrong one.
  dialog->NextClick();
  EXPECT_EQ(errors.back(), DialogText(u"MessageBoxLoginWrong"));
  EXPECT_TRUE(dialog->Highlighted(dialog->PasswordEdit())) << "marks stay when all fields are filled";
  EXPECT_EQ(dialog->Page(), 1);
  EXPECT_TRUE(started.empty());
}

TEST_F(VideoServiceDialog, TheSignInIsTestedBeforeTheSecondPageAndOkHandsThePasswordToTheEncoder) {
  SLM_REQUIRE(test::HaveHttpsPeerTools(), "openssl or /usr/bin/python3 missing");
  StartService();
  // Set up before the dialog opens, so that the lines logged during sign-in and encoder start are
  // all there for the search at the end.
  test::CaptureReports reports;
  ASSERT_NE(Open(), nullptr);
  // The peer answers this with status 403, so the dialog must stay on the first page.
  SignIn(u"wrong");
  EXPECT_EQ(errors, std::vector<std::u16string>{DialogText(u"MessageBoxLoginWrong")});
  EXPECT_EQ(dialog->Page(), 1);
  SignIn(UTF8ToWide(kServicePassword));
  ASSERT_EQ(dialog->Page(), 2) << "the second sign-in came through";
  EXPECT_TRUE(dialog->OkButton()->IsVisible());
  EXPECT_TRUE(dialog->OkButton()->IsDefault());
  EXPECT_TRUE(dialog->BackButton()->IsEnabled());
  EXPECT_TRUE(dialog->TitleEdit()->IsVisible());
  EXPECT_FALSE(dialog->LoginEdit()->IsVisible());
  dialog->BackClick();
  EXPECT_EQ(dialog->Page(), 1);
  EXPECT_TRUE(dialog->NextButton()->IsDefault());
  // Nothing is typed again: the fields kept their text on the way back, and the sign-in succeeds
  // once more.
  dialog->NextClick();
  ASSERT_EQ(dialog->Page(), 2);

  // The title is given, the description is not.
  dialog->OkClick();
  EXPECT_EQ(errors.back(), DialogText(u"MessageBoxNoTitle"));
  EXPECT_TRUE(dialog->Highlighted(dialog->DescriptionMemo()));
  EXPECT_FALSE(dialog->Highlighted(dialog->TitleEdit()));
  EXPECT_TRUE(started.empty());

  // The line break and the bar must survive the trip through the encoder string; the parsed
  // description below is compared with this very text.
  dialog->DescriptionMemo()->SetText(u"Our day.\r\nWith friends | and family");
  dialog->Categories().SetIndex(5);  // "Gaming"
  dialog->PrivacyList().SetIndex(1);
  dialog->KeepFileBox()->SetChecked(true);
  dialog->OkClick();
  ASSERT_EQ(started.size(), 1u);
  // The third argument is compared with itself, so this line checks the first two and the count of
  // three. The third is parsed below.
  EXPECT_EQ(started[0], (std::vector<std::u16string>{ProgramFileName(), u"-encoder", started[0][2]}));
  EXPECT_EQ(inputs[0], kServicePassword) << "the password goes on the encoder's input";
  const std::string line = WideToUTF8(started[0][2]);
  EXPECT_EQ(line.find("ss&w"), std::string::npos) << "and never on its command line";
  // Reading the line back with the parser checks the values without tying the test to their order
  // in the string. The password must come back empty, as it travels on the input.
  const TEncoderParams p = ParseEncoderString(started[0][2]);
  EXPECT_EQ(WideToUTF8(p.ProjectFile), project);
  EXPECT_EQ(p.Kind, kVideoService);
  EXPECT_EQ(WideToUTF8(p.OutputFile), dir / "Shows/Wedding.mp4");
  EXPECT_EQ(p.Login, u"anna@example.org");
  EXPECT_EQ(p.Password, u"");
  EXPECT_EQ(p.Title, u"Wedding");
  EXPECT_EQ(p.Description, u"Our day.\r\nWith friends | and family");
  EXPECT_EQ(p.Keywords, u"slideshow slidemill");
  EXPECT_EQ(p.Category, u"Gaming");
  EXPECT_EQ(p.Width, 1280);
  EXPECT_EQ(p.Height, 720);
  EXPECT_EQ(p.AudioCodec, u"aac");
  EXPECT_EQ(p.VideoCodec, u"libx264");
  EXPECT_EQ(p.VideoRate, 200);
  EXPECT_EQ(p.Fps, 30);
  EXPECT_EQ(p.AudioBitRate, 192);
  EXPECT_EQ(p.SampleRate, 44100);
  EXPECT_EQ(p.PreviewSeconds, 0);
  EXPECT_EQ(p.Flags, 1 + 2 + 64 + 128 + 256);
  EXPECT_EQ(p.Summary, u"[1280x720]");
  EXPECT_TRUE(dialog->EncodingStarted());
  // After a started encoding, closing must leave the copy on disk because the encoder still needs
  // it; a cancelled dialog deletes it.
  CloseDialog();
  EXPECT_TRUE(fs::exists(project)) << "the encoder took the copy over";

  // Proves that the encoder line did reach the log. Without it the searches for the password would
  // also pass on an empty log. Both the plain and the form-encoded spelling are looked for.
  bool logged = false;
  for (const std::string& l : reports.DebugLines()) {
    EXPECT_EQ(l.find("ss&w"), std::string::npos) << l;
    EXPECT_EQ(l.find(EncodeFormBytes("pä ss&wörd=1")), std::string::npos) << l;
    logged = logged || l.rfind("cmdlineservice=", 0) == 0;
  }
  EXPECT_TRUE(logged);
}

TEST_F(VideoServiceDialog, CancelDeletesTheUnusedCopy) {
  ASSERT_NE(Open(), nullptr);
  // Closes the form as cancelled. No encoding was started, so the copy still belongs to the
  // dialog, which removes it as it goes.
  services->CloseForm(false);
  CloseDialog();
  EXPECT_FALSE(fs::exists(project));
  EXPECT_FALSE(fs::exists(fs::path(project).parent_path())) << "its own folder goes too";
}

TEST_F(VideoServiceDialog, WithoutASessionBusTheRememberedPasswordLivesInTheUsersFileAlone) {
  fs::create_directories(dir / "run");
  // Stays in force to the end of the test, so both saving and reading back have to do without a
  // keyring.
  test::TNoSessionBus noBus(dir / "run");
  // A leftover password under the old key must vanish from the settings when the dialog stores the
  // account.
  PutSetting(u"ServicePass", u"left by an older version");
  ASSERT_NE(Open(), nullptr);
  dialog->LoginEdit()->SetText(u"anna@example.org");
  dialog->PasswordEdit()->SetText(UTF8ToWide(kServicePassword));
  dialog->RememberBox()->SetChecked(true);
  // Ticking the box and closing is enough to remember the account; neither a sign-in nor an
  // encoding is needed.
  CloseDialog();
  // Writes the settings out, so that the search below reads what is really on disk.
  ASSERT_TRUE(GetSlmProgram()->SaveSettings());
  const std::string settings = test::ReadBytes(WideToUTF8(GetSlmProgram()->SettingsFile));
  EXPECT_NE(settings.find("ServiceLogin=anna@example.org"), std::string::npos) << settings;
  EXPECT_EQ(settings.find("ss&w"), std::string::npos) << "no password in the settings";
  EXPECT_EQ(settings.find("ServicePass"), std::string::npos) << "nor an older one";
  const std::string file = WideToUTF8(ServicePasswordFile());
  // Read and write for the owner, nothing for group and others, because the password is stored as
  // plain bytes.
  EXPECT_EQ(test::ModeOf(file), 0600u);
  EXPECT_EQ(test::ReadBytes(file), kServicePassword);

  ASSERT_NE(Open(), nullptr);
  EXPECT_TRUE(dialog->RememberBox()->IsChecked());
  EXPECT_EQ(dialog->LoginEdit()->GetText(), u"anna@example.org");
  EXPECT_EQ(WideToUTF8(dialog->PasswordEdit()->GetText()), kServicePassword);
  // Clearing the box before closing forgets both parts: the password file is deleted and the
  // login's key is removed, not just emptied.
  dialog->RememberBox()->SetChecked(false);
  CloseDialog();
  EXPECT_FALSE(test::Exists(file)) << "forgetting removes the password";
  EXPECT_EQ(Setting(u"ServiceLogin"), u"<none>");
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(dialog->LoginEdit()->GetText(), u"");
  EXPECT_EQ(dialog->PasswordEdit()->GetText(), u"");
}

TEST_F(VideoServiceDialog, InASessionWithGnomeKeyringSecretToolFindsTheRememberedPassword) {
  SLM_REQUIRE(test::HaveKeyringTools(), "dbus-run-session, gnome-keyring or secret-tool missing");
  // When this returns true nothing is left to do here; the steps below run where it returns false.
  if (test::RunInKeyringSession(dir / "home")) return;
  ASSERT_NE(Open(), nullptr);
  dialog->LoginEdit()->SetText(u"anna@example.org");
  dialog->PasswordEdit()->SetText(UTF8ToWide(kServicePassword));
  dialog->RememberBox()->SetChecked(true);
  CloseDialog();
  bool found = false;
  // Looks the password up with a separate program, so the check does not rest on the dialog's own
  // way of reading it.
  EXPECT_EQ(test::SecretToolLookup("video-service", &found), kServicePassword);
  EXPECT_TRUE(found);
  EXPECT_FALSE(test::Exists(WideToUTF8(ServicePasswordFile()))) << "no file beside the keyring";
  ASSERT_TRUE(GetSlmProgram()->SaveSettings());
  EXPECT_EQ(test::ReadBytes(WideToUTF8(GetSlmProgram()->SettingsFile)).find("ss&w"), std::string::npos);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(WideToUTF8(dialog->PasswordEdit()->GetText()), kServicePassword) << "read back from the keyring";
  dialog->RememberBox()->SetChecked(false);
  CloseDialog();
  // The flag alone matters here, so the returned text is ignored.
  test::SecretToolLookup("video-service", &found);
  EXPECT_FALSE(found) << "forgetting clears the keyring";
}

}  // namespace
}  // namespace slm
