// The main window's slide style command on a project loaded from disk: styled slides from a
// document take the selected slides' places with their identifiers and linked audio (or go in
// front of them), bring their clips (mastered by the slides' renewed videos), take their transitions without copying a custom one the
// project holds in the same revision, and make one undo state; the full-duration display setting
// comes back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/options/SlmProgram.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "document/tree/kvTemplateIniUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/main/Unit1.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/styles/dialogs/vclSLMStyleDlg.h"
#include "editor/styles/lists/kvStyleListPanel.h"
#include "engine/viewer/ViewerTestSupport.h"
#include "support/MediaTestSupport.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "render/effects/SlmEffManager.h"
#include "support/FileTestSupport.h"

namespace slm {
namespace {

const std::string kVoice = "{11111111-2222-3333-4444-555555555555}";
const std::string kSong = "{22222222-2222-3333-4444-555555555555}";

class SlideStyleCommand : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void TearDown() override {
    FreeStyleDialog();
    MainWindowFixture::TearDown();
    ClearMenuCommandHooks();
  }
  // Four picture slides of 3, 4, 5 and 6 s; the second has a linked voice item, the third a linked
  // song; the project holds
  // the custom transition "glow" in revision 5, used by the fourth slide.
  void OpenProject(bool withPictures = false) {
    std::string text =
        "\xEF\xBB\xBF[Main]\r\nglobalversion=1\r\nMinorVersion=33\r\nopt_scr_width=1920\r\nopt_scr_height=1080\r\n"
        "object TheEffect:AnEffect\r\n  time=1000\r\n  object glow:custom\r\n    slide_1=glowv\r\n    revision=5\r\n"
        "  end\r\nend\r\n"
        "object Music:Music\r\n  object Track1:TMusicTrack\r\n    object Item1:TMusicItem\r\n      GUID=" + kSong +
        "\r\n      FileName=" + (dir / "song.mp3") + "\r\n      Duration=9000\r\n    end\r\n  end\r\n"
        "  object Comments:TMusicTrack\r\n    object Item1:TMusicItem\r\n      GUID=" + kVoice +
        "\r\n      FileName=" + (dir / "voice.mp3") + "\r\n      Duration=2000\r\n    end\r\n  end\r\nend\r\n\r\n"
        "[effect_glowv]\r\nobject Container:Root\r\nend\r\n\r\n"
        "[Times]\r\nopt_slidescount=4\r\nopt_synchpos1=3000\r\nopt_synchpos2=7000\r\nopt_synchpos3=12000\r\n"
        "opt_synchpos4=18000\r\n\r\n";
    for (int i = 1; i <= 4; ++i) {
      text += "[Slide" + std::to_string(i) + "]\r\nSlideID=old" + std::to_string(i) + "\r\n";
      if (i == 2) text += "LinkedAudio=" + kVoice + "\r\n";
      if (i == 3) text += "LinkedAudio=" + kSong + "\r\n";
      if (i == 4) text += "object TheEffect:AnEffect\r\n  ref=glow\r\n  time=800\r\nend\r\n";
      text += "object Container:Root\r\n  object a:Image\r\n    ImageIndex=1\r\n    ImageName=" +
              (dir / ("p" + std::to_string(i) + ".jpg")) + "\r\n  end\r\nend\r\n\r\n";
      if (withPictures)
        EXPECT_EQ(test::RunTool({"convert", "-size", "480x320", "xc:#80a0" + std::to_string(i) + "0", dir / ("p" + std::to_string(i) + ".jpg")}), 0);
    }
    const std::string file = dir / "Holiday.slm";
    test::WriteBytes(file, text);
    window->LoadProject(UTF8ToWide(file));
    ASSERT_EQ(Slides()->GetCount(), 4);
    for (int32_t i = 0; i < 4; ++i)
      WriteString(Slides()->GetItem(i)->GetSection(), u"$slideid", u"id" + IntToStrW(i + 1));
  }
  // A styled document of three slides of 2, 2.5 and 3 s, named "styled1" ..., with a clip; the
  // first two use "glow" (revision 5), the third "spark" (revision 1).
  TRef<TIniFile> StyledDocument(const std::string& glowRevision = "5") {
    const std::string text =
        "[Main]\r\nobject TheEffect:AnEffect\r\n  time=1000\r\n"
        "  object glow:custom\r\n    slide_1=glowv\r\n    revision=" + glowRevision + "\r\n  end\r\n"
        "  object spark:custom\r\n    slide_1=sparkv\r\n    revision=1\r\n  end\r\nend\r\n\r\n"
        "[effect_glowv]\r\nobject Container:Root\r\nend\r\n\r\n[effect_sparkv]\r\nobject Container:Root\r\nend\r\n\r\n"
        "[Tracks]\r\nobject VidClip_a:VideoClip\r\n  ClipGUID={C1000000-0000-0000-0000-000000000001}\r\n  FileName=/v/a.mp4\r\n"
        "  MasterID={0B000000-0000-0000-0000-000000000001}\r\n  StartSlideIdx=0\r\nend\r\n\r\n"
        "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=2000\r\nopt_synchpos2=4500\r\nopt_synchpos3=7500\r\n\r\n"
        "[slide1]\r\nSlideID=styled1\r\nundoid=9\r\nobject TheEffect:AnEffect\r\n  ref=glow\r\n  time=700\r\nend\r\n"
        "object Container:Root\r\n  object s:Image\r\n    GUID={00000000-0000-0000-0000-000000000001}\r\n  end\r\n"
        "  object v:Video\r\n    ImageIndex=1\r\n    FileName=/v/a.mp4\r\n    ClipGUID={C1000000-0000-0000-0000-000000000001}\r\n"
        "    GUID={0B000000-0000-0000-0000-000000000001}\r\n  end\r\nend\r\n\r\n"
        "[slide2]\r\nSlideID=styled2\r\n$temp=1\r\nobject TheEffect:AnEffect\r\n  ref=glow\r\nend\r\n"
        "object Container:Root\r\nend\r\n\r\n"
        "[slide3]\r\nSlideID=styled3\r\nobject TheEffect:AnEffect\r\n  ref=spark\r\nend\r\nobject Container:Root\r\n"
        "  object w:Video\r\n    FileName=/v/a.mp4\r\n    ClipGUID={C1000000-0000-0000-0000-000000000001}\r\n"
        "    GUID={0B000000-0000-0000-0000-000000000002}\r\n  end\r\nend\r\n\r\n";
    const std::string file = dir / "styled.slm";
    test::WriteBytes(file, text);
    auto document = MakeRef<TIniFile>();
    EXPECT_TRUE(document->LoadFromFile(UTF8ToWide(file)));
    return document;
  }
  void Select(const std::vector<int32_t>& indices) {
    Slides()->SetAllSelected(false);
    for (int32_t i : indices) Slides()->GetItem(i)->SetSelected(true);
  }
  TSlides* Slides() { return window->GetProject()->GetSlides(); }
  // The files of the sound items linked to the slide, in track order.
  std::vector<std::string> Linked(int32_t index) {
    std::vector<std::string> files;
    TRef<TTrackListAuto> tracks = TRef<TTrackListAuto>::Adopt(Slides()->GetLinkedAudioTracks());
    for (int32_t t = 0; t < tracks->Count(); ++t)
      for (const TTrackFile& item : tracks->GetTrack(t)->Items)
        if (item.LinkedSlide == index) files.push_back(WideToUTF8(ExtractFileNameW(item.FileName)));
    return files;
  }
  std::u16string SlideId(int32_t i) { return Slides()->GetItem(i)->GetString(u"::SlideID:"); }
  std::u16string Key(int32_t i) { return ReadString(Slides()->GetItem(i)->GetSection(), u"$slideid", u""); }
  // How many definitions of that name the project's library holds.
  int32_t Definitions(const std::u16string& name) {
    int32_t count = 0;
    auto library = MakeRef<TSLMEffectManager>(window->GetProject()->GetIniFile(), 0, 0);
    for (int32_t i = 0; i < library->CountEffects(false); ++i)
      if (library->GetEffect(i)->GetName() == name) ++count;
    return count;
  }
};

TEST_F(SlideStyleCommand, ThreeSlidesReplacedByAThreeSlideStyleKeepTheirIdentifiersAndLinkedAudio) {
  MakeWindow("sav_showfullslideduration=0");
  ASSERT_NO_FATAL_FAILURE(OpenProject());
  TSlmProject* project = window->GetProject();
  TAbstractSlmUndo* undo = project->GetUndo();
  ASSERT_NE(undo, nullptr);
  const int32_t state = undo->GetCurrentState();
  const int32_t tracksBefore = project->GetTracksSection()->Count();
  Select({0, 1, 2});
  TRef<TIniFile> document = StyledDocument();
  ASSERT_TRUE(window->ApplySlideStyle(document.Get(), true));

  ASSERT_EQ(Slides()->GetCount(), 4);
  const char16_t* ids[] = {u"styled1", u"styled2", u"styled3", u"old4"};
  const char16_t* keys[] = {u"id1", u"id2", u"id3", u"id4"};
  const int32_t durations[] = {2000, 2500, 3000, 6000};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(SlideId(i), ids[i]) << i;
    EXPECT_EQ(Key(i), keys[i]) << i << ": the slide keeps its identifier";
    EXPECT_EQ(Slides()->GetItem(i)->GetDuration(), durations[i]) << i;
    EXPECT_EQ(Slides()->GetItem(i)->IsSelected(), i < 3) << i << ": the styled slides are selected";
  }
  EXPECT_EQ(ReadString(Slides()->GetItem(1)->GetSection(), u"$temp", u"-"), u"-") << "temporary keys stay behind";
  const std::vector<std::string> none;
  EXPECT_EQ(Linked(0), none);
  EXPECT_EQ(Linked(1), std::vector<std::string>{"voice.mp3"}) << "the second slide keeps its voice";
  EXPECT_EQ(Linked(2), std::vector<std::string>{"song.mp3"}) << "the third keeps its song";
  EXPECT_EQ(Linked(3), none);
  std::u16string voice;
  int32_t duration = 0;
  ASSERT_TRUE(Slides()->FindLinkedAudio(1, voice, duration)) << "the voice is still the slide's comment";
  // The styled objects got identifiers of their own.
  TIniObject* styled = FindObjectByPath(Slides()->GetItem(0)->GetRootObject(), u"s");
  ASSERT_NE(styled, nullptr);
  EXPECT_NE(styled->ReadString(u"GUID", u""), u"{00000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(project->GetTracksSection()->Count(), tracksBefore + 1) << "the document's clip joins the project's";
  // "glow" of the same revision is not copied again; "spark" comes once for its slide.
  EXPECT_EQ(Definitions(u"glow"), 1);
  EXPECT_EQ(Definitions(u"spark"), 1);
  EXPECT_EQ(Slides()->GetItem(0)->GetTransitionDuration(), 700);
  EXPECT_EQ(ReadString(Slides()->GetItem(2)->GetTransitionNode(), u"ref", u""), u"spark");
  // One undo state, the setting as it was.
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  EXPECT_TRUE(TForm1::IsModified());
  EXPECT_FALSE(GetSlmProgram()->GetBool(u":Main:sav_showfullslideduration:0"));
  EXPECT_FALSE(ReinsertingSlides);

  // Undo brings the old slides back.
  window->Undo1Click(nullptr);
  ASSERT_EQ(Slides()->GetCount(), 4);
  EXPECT_EQ(SlideId(0), u"old1");
  EXPECT_EQ(SlideId(2), u"old3");
}

TEST_F(SlideStyleCommand, WithoutReplacingTheStyledSlidesGoInFrontAndANewerRevisionReplacesTheOlder) {
  MakeWindow("sav_showfullslideduration=1");
  ASSERT_NO_FATAL_FAILURE(OpenProject());
  Select({2});
  TRef<TIniFile> document = StyledDocument("6");
  ASSERT_TRUE(window->ApplySlideStyle(document.Get(), false));
  ASSERT_EQ(Slides()->GetCount(), 7);
  const char16_t* ids[] = {u"old1", u"old2", u"styled1", u"styled2", u"styled3", u"old3", u"old4"};
  for (int32_t i = 0; i < 7; ++i) EXPECT_EQ(SlideId(i), ids[i]) << i;
  for (int32_t i = 2; i < 5; ++i)
    for (const char16_t* old : {u"id1", u"id2", u"id3", u"id4"}) EXPECT_NE(Key(i), old) << i << ": a new slide is new";
  EXPECT_EQ(Key(5), u"id3");
  EXPECT_EQ(Linked(1), std::vector<std::string>{"voice.mp3"}) << "slides left in place keep their audio";
  EXPECT_EQ(Linked(5), std::vector<std::string>{"song.mp3"});
  // The clip's master is the renewed video of the first styled slide, which now is slide 3.
  TIniObject* clip = FindObjectByPath(window->GetProject()->GetTracksSection(), u"VidClip_a");
  ASSERT_NE(clip, nullptr);
  TIniObject* video = FindObjectByPath(Slides()->GetItem(2)->GetRootObject(), u"v");
  ASSERT_NE(video, nullptr);
  EXPECT_NE(video->ReadString(u"GUID", u""), u"{0B000000-0000-0000-0000-000000000001}");
  EXPECT_EQ(clip->ReadString(u"MasterID", u""), video->ReadString(u"GUID", u""));
  EXPECT_EQ(clip->ReadString(u"StartSlideIdx", u""), u"2");
  EXPECT_EQ(Definitions(u"glow"), 1) << "a newer revision takes the old definition's place";
  auto library = MakeRef<TSLMEffectManager>(window->GetProject()->GetIniFile(), 0, 0);
  EXPECT_EQ(library->GetEffect(library->IndexOfEffect(u"glow"))->ReadValue(u"revision"), u"6");
  EXPECT_TRUE(GetSlmProgram()->GetBool(u":Main:sav_showfullslideduration:0"));
}

TEST_F(SlideStyleCommand, ADocumentWithoutSlidesOnlyRemovesTheReplacedOnes) {
  MakeWindow();
  ASSERT_NO_FATAL_FAILURE(OpenProject());
  TAbstractSlmUndo* undo = window->GetProject()->GetUndo();
  const int32_t state = undo->GetCurrentState();
  Select({1, 3});
  auto empty = MakeRef<TIniFile>();
  EXPECT_FALSE(window->ApplySlideStyle(empty.Get(), true));
  ASSERT_EQ(Slides()->GetCount(), 2);
  EXPECT_EQ(SlideId(0), u"old1");
  EXPECT_EQ(SlideId(1), u"old3");
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  // Without replacing, nothing changes but the commit.
  Select({0});
  EXPECT_FALSE(window->ApplySlideStyle(empty.Get(), false));
  EXPECT_EQ(Slides()->GetCount(), 2);
}

}  // namespace
}  // namespace slm

namespace slm {
namespace {

// The command through the real dialog, whose modal run the test replaces: what the dialog is given,
// and what each of its answers does.
TEST_F(SlideStyleCommand, TheDialogGetsTheSlidesAndTheWindowDoesWhatItAnswers) {
  SLM_REQUIRE_TOOLS("convert");
  test::TViewerDeviceInstall devices;
  MakeWindow("sav_keepslideduration=1");
  TForm1::InstallSlideStyleCommand();
  ASSERT_NO_FATAL_FAILURE(OpenProject(true));
  TSlmProject* project = window->GetProject();
  TAbstractSlmUndo* undo = project->GetUndo();
  Select({1, 2});
  int32_t answer = mrCancel;
  TslmStyleDlg* seen = nullptr;
  int32_t pictures = -1, following = -1, showWidth = -1;
  bool keep = false, editing = true;
  window->RunStyleDialogHook = [&](TslmStyleDlg* dialog) {
    seen = dialog;
    pictures = dialog->PictureCount();
    following = dialog->FollowingTransition();
    showWidth = dialog->Helper()->ShowWidth();
    keep = dialog->KeepDurations;
    editing = dialog->StyleEditing;
    if (answer == mrOk) {
      dialog->Helper()->RebuildIfPending();
      dialog->Helper()->WaitForPreview();
    }
    return answer;
  };

  // Cancel, from the tool bar: the dialog had the two slides, and nothing changes.
  const int32_t state = undo->GetCurrentState();
  ASSERT_TRUE(window->RunToolCommand(nullptr, nullptr, u"slidestyle"));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(pictures, 2);
  EXPECT_EQ(following, 800) << "the transition into the slide after the last selected one";
  EXPECT_EQ(showWidth, 1920);
  EXPECT_TRUE(keep);
  EXPECT_FALSE(editing) << "no style wizard, no Create Style";
  EXPECT_EQ(undo->GetCurrentState(), state);
  EXPECT_FALSE(TForm1::IsModified());
  EXPECT_EQ(SlideId(1), u"old2");

  // The show size reaches the dialog when it changed since the last command, and only then.
  seen->Helper()->SetShowSize(1, 1);
  ASSERT_TRUE(RunMainCommand(window, "ShowSlideStyleDialog"));
  EXPECT_EQ(showWidth, 1) << "unchanged: the dialog keeps what it has";
  project->SetInt(u"::opt_scr_width:1920", 1000);
  ASSERT_TRUE(RunMainCommand(window, "ShowSlideStyleDialog"));
  EXPECT_EQ(showWidth, 1000);

  // Create a style: the window's Create Style command runs.
  window->StyleWizardHook = [](TForm1::TStyleWizardRequest&) { return false; };
  answer = mrStyleCreate;
  log.Commands.clear();
  window->MenuSlideStyleClick(nullptr);
  EXPECT_TRUE(editing);
  EXPECT_TRUE(log.Has("MenuStyleCreateClick"));

  // OK: the styled slides of the shipped style take the two slides' places, each with its options.
  answer = mrOk;
  ASSERT_TRUE(RunMainCommand(window, "ShowSlideStyleDialog"));
  EXPECT_EQ(undo->GetCurrentState(), state + 1);
  ASSERT_GT(Slides()->GetCount(), 2);
  EXPECT_EQ(SlideId(0), u"old1");
  EXPECT_EQ(SlideId(Slides()->GetCount() - 1), u"old4");
  for (int32_t i = 1; i < Slides()->GetCount() - 1; ++i) {
    auto options = MakeRef<TIniSection>();
    ASSERT_TRUE(ReadStyleOptionsValue(Slides()->GetItem(i)->GetStyleOptions(), options.Get())) << i;
    EXPECT_EQ(options->GetName(), u"{B8FCE653-8ADE-49B5-8E68-E82176EEFFA8}") << i;
    EXPECT_TRUE(Slides()->GetItem(i)->GetKeepFullDuration()) << i;
  }
  EXPECT_EQ(Key(1), u"id2") << "the first styled slide keeps the first replaced slide's identifier";
}

}  // namespace
}  // namespace slm
