// The video publishing command and its options dialogs off screen, on the sample show opened as the
// editor opens a project: the copy each publish hands over, the dialogs' choices from the shipped
// presets and the settings, and the encoder string OK and Preview start the encoder process with.
#include "publish/commands/PublishVideo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "foundation/core/kxSysUtils.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/menus/MenuCommands.h"
#include "foundation/documents/kvIni.h"
#include "publish/PublishTestSupport.h"
#include "publish/dialogs/SlmEncoderOptionsFrame.h"
#include "publish/dialogs/SlmHTML5OptionsFrame.h"
#include "publish/video/SlmEncoderString.h"
#include "slide/files/SlideImagingServices.h"
#include "support/FileTestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace fs = std::filesystem;

// Takes the video publishing command and its options dialogs up to the point where an encoder
// would start; RunEncoderProgramHook records the arguments in started and nothing is encoded. The
// small helpers read and change the option lines through their controls. A project copy goes into
// a dialog built from presets and stored settings, a click on OK or Preview turns the choices into
// one string, and ParseEncoderString splits it into fields for checking. What remains of the copy
// is checked after the dialog's block has ended, since closing decides whether it stays.
std::string Shown(TComboProp* combo) { return WideToUTF8(combo->Button()->Caption()->Text); }
// The cast is unchecked, so this may only be used for options whose control is an edit box.
std::string EditText(TOptionsProp* prop) { return WideToUTF8(static_cast<TFrameEdit*>(prop->Control())->GetText()); }
void TypeText(TOptionsProp* prop, const std::u16string& text) { static_cast<TFrameEdit*>(prop->Control())->SetText(text); }
// An option and the line that holds it are hidden separately, so both must be visible for the user
// to see it.
bool Visible(TOptionsProp* prop) { return prop->IsVisible() && prop->Line->IsVisible(); }
// The list takes the choice as a zero-based index in text form. The text handed back in shown is
// not needed here.
void Pick(TComboProp* combo, int32_t index) {
  std::u16string shown;
  combo->AccessValue(IntToStrW(index), true, shown);
}

class PublishVideoCommands : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsTest>::SetUp();
    SLM_REQUIRE(test::HaveTools({"convert"}), "ImageMagick missing");
    InstallSlideImagingServices();
    InstallPublishVideoCommands();
    InstallVclHostForms();
    MakeWindow("sav_colormanagement_enabled=0");
    // The shipped presets lie beside the program.
    for (const char* name : {"encoder-hd.ini", "encoder-avi.ini", "encoder-mobile.ini", "encoder-html5.ini"})
      fs::copy_file(std::string(SLM_SOURCE_DIR) + "/data/" + name, programFolder + "/" + name);
    project = test::WriteSampleWithText(dir / "Wedding");
    ASSERT_FALSE(project.empty());
    window->LoadProjectEx(UTF8ToWide(project), nullptr);
    ASSERT_EQ(window->GetProject()->GetSlides()->GetCount(), 3);
    // The copy and the proposed output are expected under this name, as Wedding.slm and
    // Wedding.mp4.
    window->GetProject()->SetString(u"::projectname:", u"Wedding");
    // Returning true tells the dialog that the encoder process has started.
    RunEncoderProgramHook = [this](const std::vector<std::u16string>& args) {
      started.push_back(args);
      return true;
    };
  }
  void TearDown() override {
    VideoOptionsDialogHook = nullptr;
    RunEncoderProgramHook = nullptr;
    ClearMenuCommandHooks();
    test::MainWindowFixture<test::ControlsTest>::TearDown();
    // Comes last, so that the host forms are still installed while the base fixture tears down.
    FinalizeVclHostForms();
  }
  // The fallback text tells a key that was never written from one stored with an empty value.
  std::u16string Setting(int32_t kind, const char16_t* key) {
    return GetSlmProgram()->GetIniFile()->ReadString(EncoderSettingsSection(kind), key, u"<none>");
  }

  std::string project;
  std::vector<std::vector<std::u16string>> started;
};

TEST_F(PublishVideoCommands, EveryVideoItemHandsAFreshProjectCopyToTheDialogOfItsKind) {
  struct TCall {
    int32_t Kind;
    std::u16string Project, Folder;
  };
  std::vector<TCall> calls;
  // No real dialog opens here, so nothing removes the copies and they can still be read after the
  // loop.
  VideoOptionsDialogHook = [&](TFormServices*, int32_t kind, const std::u16string& file, const std::u16string& folder) {
    calls.push_back({kind, file, folder});
  };
  // The order matters: the checks below take a handler's position, 0 to 4, as the kind it must
  // hand over.
  const char* handlers[] = {"ExportasvideoforPCandMac1Click", "CreateAVIfile1Click", "ExportasvideoforiPhone1Click",
                            "PublishonYoutube1Click", "PublishHTML5Click"};
  for (const char* handler : handlers) {
    // Looking the handler up by name also proves that the command was registered for the menu.
    TMenuCommandHandler run = MenuCommandHook(handler);
    ASSERT_TRUE(run) << handler;
    run(window, TMenuCommand{handler, "", 0});
  }
  ASSERT_EQ(calls.size(), 5u);
  std::set<std::u16string> copies;
  const std::string temp = WideToUTF8(GetSlmProgram()->GetTempFolder());
  for (int32_t kind = 0; kind < 5; ++kind) {
    const TCall& call = calls[static_cast<size_t>(kind)];
    EXPECT_EQ(call.Kind, kind);
    const std::string file = WideToUTF8(call.Project);
    EXPECT_EQ(file.rfind(temp, 0), 0u) << file;
    EXPECT_EQ(fs::path(file).filename(), "Wedding.slm");
    // The folder is the one of the opened project, with a closing slash, and not the temporary one
    // that holds the copy.
    EXPECT_EQ(WideToUTF8(call.Folder), fs::path(project).parent_path().string() + "/");
    ASSERT_TRUE(fs::exists(file));
    const std::string text = test::ReadBytes(file);
    EXPECT_NE(text.find("[Slide3]"), std::string::npos);
    EXPECT_NE(text.find("OverlapResourcePath="), std::string::npos) << "the copy knows where the styles lie";
    // A set drops duplicates, so five entries at the end mean five different paths.
    copies.insert(call.Project);
  }
  EXPECT_EQ(copies.size(), 5u) << "one copy per publish: a running encoding keeps its own";

  // A project never saved publishes with an empty output folder; one without slides not at all.
  GetSlmProgram()->OpenProjectFile.clear();
  PublishVideo(window, kVideoHD);
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls.back().Folder, u"");
}

TEST_F(PublishVideoCommands, TheHdDialogStartsTheEncoderWithTheStringOfItsChoices) {
  const std::u16string copy = WriteVideoProjectCopy(window);
  ASSERT_FALSE(copy.empty());
  const std::u16string folder = UTF8ToWide(fs::path(project).parent_path().string() + "/");
  {
    // Declared before keep, so it is released after it: locals are destroyed in reverse order, and
    // the dialog reference goes while the services still exist.
    TRef<TFormServices> services;
    TVideoOptionsForm* dialog =
        NewVideoOptionsDialog(CreateEncoderOptionsFrame, kVideoHD, copy, folder, 600, 460, services);
    ASSERT_NE(dialog, nullptr);
    // Holds a reference of its own to the dialog until the end of the block, where letting go
    // closes it.
    TRef<TVideoOptionsForm> keep = TRef<TVideoOptionsForm>::Share(dialog);
    // The shipped defaults: the second preset, the high level, 30p, pan and scan.
    EXPECT_EQ(Shown(dialog->PresetProp()), "Full HD 1080p (1920x1080)");
    EXPECT_EQ(Shown(dialog->QualityProp()), "High quality");
    EXPECT_EQ(Shown(dialog->FpsProp()), "30p");
    EXPECT_TRUE(dialog->PanScan());
    EXPECT_EQ(EditText(dialog->OutputProp()), fs::path(project).parent_path().string() + "/Wedding.mp4");
    EXPECT_FALSE(Visible(dialog->WidthProp())) << "a preset hides the custom lines";

    // OK: the string of 21 fields, started as the editor's own program in encoder mode.
    ASSERT_TRUE(dialog->ButtonsPanel()->GetButton(0));
    // The click is handed straight to the dialog as an event from button 0, its OK button, so no
    // mouse is needed.
    dialog->HandleEvent(dialog->ButtonsPanel()->GetButton(0), kCtlClick, nullptr);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(started[0].size(), 3u);
    EXPECT_EQ(started[0][0], ProgramFileName());
    EXPECT_EQ(started[0][1], u"-encoder");
    const TEncoderParams p = ParseEncoderString(started[0][2]);
    EXPECT_EQ(p.ProjectFile, copy);
    EXPECT_EQ(p.Kind, kVideoHD);
    EXPECT_EQ(p.Width, 1920);
    EXPECT_EQ(p.Height, 1080);
    EXPECT_EQ(p.VideoRate, 200);
    // The flags are a sum of bits: 67 = 64 + 2 + 1.
    EXPECT_EQ(p.Flags, 67);
    EXPECT_EQ(p.Fps, 30);
    EXPECT_EQ(p.AudioBitRate, 256);
    EXPECT_EQ(p.SampleRate, 48000);
    EXPECT_EQ(p.PreviewSeconds, 0);
    EXPECT_EQ(p.VideoCodec, u"libx264");
    EXPECT_EQ(p.Summary, u"[1920x1080, High quality]");
    // This state is what separates OK from Preview: once encoding has started, closing the dialog
    // leaves the copy in place.
    EXPECT_TRUE(dialog->EncodingStarted());
  }
  // The encoder took the copy over; the settings were written.
  EXPECT_TRUE(fs::exists(WideToUTF8(copy)));
  // Stored indexes count from zero, so 1 is the second preset and 0 the first quality level.
  EXPECT_EQ(Setting(kVideoHD, u"PresetIdx"), u"1");
  EXPECT_EQ(Setting(kVideoHD, u"QualityIdx"), u"0");
}

TEST_F(PublishVideoCommands, CustomChoicesLockTheRatioAndPreviewEncodesTheFirstSeconds) {
  const std::u16string copy = WriteVideoProjectCopy(window);
  // Must be written before the dialog is built, since that is when the stored index is read.
  GetSlmProgram()->GetIniFile()->WriteString(u"EncoderOptions_HD", u"PresetIdx", u"99");
  {
    TRef<TFormServices> services;
    TVideoOptionsForm* dialog = NewVideoOptionsDialog(CreateEncoderOptionsFrame, kVideoHD, copy, u"", 600, 460, services);
    ASSERT_NE(dialog, nullptr);
    TRef<TVideoOptionsForm> keep = TRef<TVideoOptionsForm>::Share(dialog);
    EXPECT_EQ(Shown(dialog->PresetProp()), "Full HD 1080p (1920x1080)") << "an index beyond the list takes SzPres";
    // "Custom" shows the custom lines; the lock keeps 16:9.
    Pick(dialog->PresetProp(), static_cast<int32_t>(dialog->PresetProp()->Items().size()) - 1);
    ASSERT_TRUE(dialog->IsCustom());
    EXPECT_TRUE(Visible(dialog->WidthProp()));
    EXPECT_EQ(EditText(dialog->WidthProp()), "1920");
    // The height follows at once: 1280 x 9 / 16 = 720. The next step types a height, so the lock
    // is tried in both directions.
    TypeText(dialog->WidthProp(), u"1280");
    EXPECT_EQ(EditText(dialog->HeightProp()), "720");
    TypeText(dialog->HeightProp(), u"481");
    EXPECT_EQ(EditText(dialog->WidthProp()), "855") << "481 x 16 / 9 = 855.1";
    // Bit-rate mode with two passes.
    Pick(dialog->ModeProp(), 1);
    EXPECT_TRUE(Visible(dialog->BitRateProp()));
    EXPECT_FALSE(Visible(dialog->QualityBoxProp()));
    TypeText(dialog->BitRateProp(), u"5000");
    dialog->TwoPassProp()->SetValueText(u"1");
    Pick(dialog->CustomFpsProp(), 1);
    EXPECT_EQ(Shown(dialog->FpsProp()), "25p") << "both frame-rate lists show the same";
    // Switched off from its default, so that both the flags and the stored setting have to change.
    dialog->ChoosePanScan(false);
    // Preview: a temporary output of the first seconds; the dialog stays and keeps the copy.
    TypeText(dialog->PreviewSecondsProp(), u"5");
    dialog->HandleEvent(dialog->PreviewButtonProp()->Control(), kCtlClick, nullptr);
    ASSERT_EQ(started.size(), 1u);
    const TEncoderParams p = ParseEncoderString(started[0][2]);
    EXPECT_EQ(p.Width, 855);
    // The typed height stands. Following the width back would give 855 x 9 / 16 = 480.9, so the
    // two boxes must not keep correcting each other.
    EXPECT_EQ(p.Height, 481);
    // In bit-rate mode this field carries the typed value as it is.
    EXPECT_EQ(p.VideoRate, 5000);
    // Compared with the default 67, the bits 2 and 64 are gone and 32 is new, after pan and scan
    // went off and bit-rate mode with two passes came on.
    EXPECT_EQ(p.Flags, 1 + 32);
    EXPECT_EQ(p.Fps, 25);
    EXPECT_EQ(p.PreviewSeconds, 5);
    EXPECT_EQ(WideToUTF8(p.OutputFile).rfind(WideToUTF8(GetSlmProgram()->GetTempFolder()), 0), 0u);
    EXPECT_EQ(p.Summary, u"[855x481, Bitrate: 5000]");
    // A preview does not count as the encoding, so the dialog still owns the copy and removes it
    // on closing.
    EXPECT_FALSE(dialog->EncodingStarted());
  }
  // Closed without OK: the copy goes, its folder with it.
  EXPECT_FALSE(fs::exists(WideToUTF8(copy)));
  EXPECT_FALSE(fs::exists(fs::path(WideToUTF8(copy)).parent_path()));
  // The choices are remembered although OK was never pressed, and the width is the derived 855,
  // not the 1280 typed before it.
  EXPECT_EQ(Setting(kVideoHD, u"Width"), u"855");
  EXPECT_EQ(Setting(kVideoHD, u"ModeIdx"), u"1");
  EXPECT_EQ(Setting(kVideoHD, u"TwoPass"), u"1");
  EXPECT_EQ(Setting(kVideoHD, u"PanScan"), u"0");
}

TEST_F(PublishVideoCommands, ThePageDialogAddsThePlayerAndRemembersTheLevel) {
  const std::u16string copy = WriteVideoProjectCopy(window);
  const std::u16string folder = UTF8ToWide(fs::path(project).parent_path().string() + "/");
  // This file takes the default output name, so the dialog has to propose Wedding (2).mp4.
  test::WriteBytes(fs::path(project).parent_path().string() + "/Wedding.mp4", "old");
  // The second round builds a new dialog from what the first one stored. Both can use one copy,
  // because OK in the first round leaves it on disk.
  for (int32_t round = 0; round < 2; ++round) {
    TRef<TFormServices> services;
    TVideoOptionsForm* dialog = NewVideoOptionsDialog(CreateHTML5OptionsFrame, kVideoHtml5, copy, folder, 600, 550, services);
    ASSERT_NE(dialog, nullptr);
    TRef<TVideoOptionsForm> keep = TRef<TVideoOptionsForm>::Share(dialog);
    if (round == 0) {
      EXPECT_EQ(Shown(dialog->PresetProp()), "HD 720p (1280x720)");
      EXPECT_EQ(EditText(dialog->PlayerWidthProp()), "854");
      EXPECT_EQ(EditText(dialog->OutputProp()), fs::path(project).parent_path().string() + "/Wedding (2).mp4");
      // Index 2 is the third level, which the summary below calls Low quality.
      Pick(dialog->QualityProp(), 2);
      EXPECT_EQ(EditText(dialog->QualityBoxProp()), "43") << "the level's values go to the custom boxes";
      TypeText(dialog->PlayerWidthProp(), u"640");
      TypeText(dialog->PlayerHeightProp(), u"360");
      dialog->HandleEvent(dialog->ButtonsPanel()->GetButton(0), kCtlClick, nullptr);
      ASSERT_EQ(started.size(), 1u);
      const TEncoderParams p = ParseEncoderString(started[0][2]);
      EXPECT_EQ(p.Kind, kVideoHtml5);
      // These are the 67 of the HD defaults with 128, 256 and 512 added, 963 in all.
      EXPECT_EQ(p.Flags, 1 + 2 + 64 + 128 + 256 + 512);
      EXPECT_EQ(p.VideoRate, 280);
      EXPECT_EQ(p.PlayerWidth, 640);
      EXPECT_EQ(p.PlayerHeight, 360);
      // The player's size is separate from the video's: typing 640 x 360 leaves the encoded width
      // at the preset's 1280.
      EXPECT_EQ(p.Width, 1280);
      EXPECT_EQ(p.PreviewSeconds, 0);
      EXPECT_EQ(p.Summary, u"[1280x720, Low quality]");
    } else {
      EXPECT_EQ(Shown(dialog->QualityProp()), "Low quality") << "the level chosen last";
      EXPECT_EQ(EditText(dialog->PlayerWidthProp()), "640");
    }
  }
  // The test never touches this option, so its value is stored along with the ones that were
  // changed.
  EXPECT_EQ(Setting(kVideoHtml5, u"HTMLLoop"), u"1");
}

}  // namespace
}  // namespace slm
