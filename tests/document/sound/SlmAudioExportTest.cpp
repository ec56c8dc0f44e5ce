// The sound-track export command through recorded dialogs: the options and their bit-rate row,
// the proposed name, the file written (checked with ffprobe and soxi), progress to the end, a
// cancel that writes nothing, an old file kept when nothing can be written, and no sound at all.
#include "document/sound/SlmAudioExport.h"

#include <gtest/gtest.h>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/sound/SlmAudioParser.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "slide/SlideTestSupport.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "document/options/SlmLanguage.h"
#include "toolkit/dialogs/FileDialogTestSupport.h"

namespace slm::test {

namespace {

// Stands in for the user: the test sets the answers before the command runs, and each call stores
// what the command passed in. One object serves one run, as the recorded values are not reset.
struct TRecordedDialogs : IAudioExportDialogs {
  bool RunExportOptions(TFrameAudioExport& options, const std::u16string&) override {
    // Read before SetFormat, so it holds the format the command offers by itself; 0 is WAV and 1
    // is MP3.
    startedWav = options.Format() == 0;
    if (!acceptOptions) return false;
    options.SetFormat(wav ? 0 : 1);
    // Asked only after the format is set, because the bit-rate row depends on it.
    rowEnabled = options.BitRateEnabled();
    options.BitRate = bitRate;
    return true;
  }
  bool RunSaveDialog(const std::u16string& filter, const std::u16string& extension, std::u16string& name) override {
    this->filter = WideToUTF8(filter);
    this->extension = WideToUTF8(extension);
    // The name goes both ways: the proposal has to be recorded before the target replaces it.
    proposed = WideToUTF8(name);
    // An empty target plays the part of a cancelled dialog.
    if (target.empty()) return false;
    name = UTF8ToWide(target);
    return true;
  }
  void ShowMessage(const std::u16string&, const std::u16string&, int32_t icon) override { messages.push_back(icon); }
  void ShowProgress(const std::u16string&, int32_t percent) override { progress.push_back(percent); }
  void CloseProgress() override { ++closed; }

  bool acceptOptions = true;
  bool wav = true;
  std::u16string bitRate = u"256";
  std::string target;
  bool startedWav = false;
  bool rowEnabled = false;
  std::string filter, extension, proposed;
  std::vector<int32_t> messages, progress;
  int closed = 0;
};

// Each test starts from a reset program with the composite audio and show tracks installed again,
// and gets its own temporary folder.
class AudioExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    InstallCompositeAudio();
    InstallShowAudioTracks();
  }
  // A project of 4 s whose music is one sox-made file (or a missing one).
  TSlmProject* Project(const std::string& music) {
    TSlmProject* project = ProjectWithSlides({2000, 2000});
    TIniObject* item = TIniObject::Create(project->GetMusicObject(), u"I", u"TMusicItem");
    item->WriteString(u"FileName", UTF8ToWide(music));
    item->WriteString(u"Duration", u"3000");
    // The colon cannot stay in a file name. It becomes a space next to the one already there,
    // hence the two spaces in the expected "My  Show".
    project->SetString(u"::projectname:Project1", u"My: Show");
    return project;
  }
  TempDir dir;
};


TEST_F(AudioExportTest, ExportsTheChosenFormatAndBitRate) {
  SLM_REQUIRE_TOOLS("sox", "ffprobe", "soxi");
  const std::string music = dir / "music.wav";
  ASSERT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", music, "synth", "3", "sine", "440"}), 0);
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(Project(music));
  const int32_t length = project->GetTotalDuration();
  ASSERT_GT(length, 0);

  struct Case {
    const char* Name;
    bool Wav;
    std::u16string BitRate;
  };
  // WAV gets a bit rate too, which must have no effect, as its row is disabled.
  const Case cases[] = {{"MP3 at 320", false, u"320"}, {"MP3 at 96", false, u"96"}, {"WAV", true, u"64"}};
  for (const Case& c : cases) {
    TRecordedDialogs dialogs;
    dialogs.wav = c.Wav;
    dialogs.bitRate = c.BitRate;
    dialogs.target = dir / (std::string(c.Name) + (c.Wav ? ".wav" : ".mp3"));
    auto command = MakeRef<TSlmAudioExport>(&dialogs, project.Get());
    ASSERT_TRUE(command->Run()) << c.Name;
    EXPECT_TRUE(dialogs.startedWav) << c.Name;  // WAV at first
    EXPECT_EQ(dialogs.rowEnabled, !c.Wav) << c.Name;
    EXPECT_EQ(dialogs.proposed, "My  Show") << c.Name;
    EXPECT_EQ(dialogs.extension, c.Wav ? "wav" : "mp3") << c.Name;
    EXPECT_NE(dialogs.filter.find(c.Wav ? "(*.wav)|*.wav" : "(*.mp3)|*.mp3"), std::string::npos) << c.Name;
    ASSERT_FALSE(dialogs.progress.empty()) << c.Name;
    EXPECT_EQ(dialogs.progress.front(), 0) << c.Name;
    // Equal neighbours are allowed; the percentage just may not fall.
    EXPECT_TRUE(std::is_sorted(dialogs.progress.begin(), dialogs.progress.end())) << c.Name;
    EXPECT_EQ(dialogs.closed, 1) << c.Name;
    if (c.Wav) {
      // A 44100 Hz file has 44.1 frames per ms, so 4000 ms make 176400. Multiplying by 441 before
      // dividing by 10 keeps the sum in whole numbers. The quotes are needed because the case
      // names put spaces into the path.
      EXPECT_EQ(CommandOutput("soxi -s '" + dialogs.target + "'"), std::to_string(int64_t(length) * 441 / 10)) << c.Name;
    } else {
      auto probe = Probe(dialogs.target);
      EXPECT_EQ(probe["streams.stream.0.codec_name"], "mp3") << c.Name;
      EXPECT_EQ(probe["streams.stream.0.bit_rate"], WideToUTF8(c.BitRate) + "000") << c.Name;
    }
  }
}

// The save dialog the command asks through when the editor's dialogs keep the toolkit's.
struct TToolkitSaveDialogs : TRecordedDialogs {
  // Goes past the recording override to the interface's own version, so target and proposed play
  // no part here.
  bool RunSaveDialog(const std::u16string& f, const std::u16string& e, std::u16string& name) override {
    return IAudioExportDialogs::RunSaveDialog(f, e, name);
  }
};

TEST_F(AudioExportTest, TheSaveDialogIsTheToolkitsAndAsksBeforeReplacing) {
  TSaveDialogDouble saves;  // cancelled
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(Project(dir / "missing.wav"));
  TToolkitSaveDialogs dialogs;
  dialogs.wav = false;
  EXPECT_FALSE(MakeRef<TSlmAudioExport>(&dialogs, project.Get())->Run()) << "cancelled in the save dialog";
  ASSERT_EQ(saves.Seen.size(), 1u);
  EXPECT_EQ(saves.Seen[0].FileName, WideToUTF8(MakeFileNameSafe(u"My: Show")));
  EXPECT_EQ(saves.Seen[0].DefaultExt, "mp3");
  const std::string& filter = saves.Seen[0].Filter;
  // The last 13 characters are exactly the length of the expected pattern, so nothing may follow
  // it.
  EXPECT_EQ(filter.substr(filter.size() - 13), "(*.mp3)|*.mp3");
  EXPECT_TRUE(saves.Seen[0].AsksBeforeReplacing);
  EXPECT_TRUE(dialogs.progress.empty());
}

TEST_F(AudioExportTest, CancelsNoSoundAndFailuresLeaveFilesAlone) {
  TRecordedDialogs none;
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(Project(dir / "missing.wav"));
  // With 0 as the last argument the export stops at one message with icon 4; with 1, further down,
  // it goes on to the writing.
  EXPECT_FALSE(ExportSoundTrack(&none, project.Get(), 0));
  EXPECT_EQ(none.messages, std::vector<int32_t>{4});

  // Cancel in the options or in the save dialog.
  TRecordedDialogs cancelOptions;
  cancelOptions.acceptOptions = false;
  // A usable target is set, so only the refused options can be what stops the command.
  cancelOptions.target = dir / "x.wav";
  EXPECT_FALSE(MakeRef<TSlmAudioExport>(&cancelOptions, project.Get())->Run());
  // The options are accepted and the target left empty, so this run ends in the save dialog.
  TRecordedDialogs cancelSave;
  EXPECT_FALSE(MakeRef<TSlmAudioExport>(&cancelSave, project.Get())->Run());
  EXPECT_FALSE(Exists(dir / "x.wav"));
  // A bit rate that is no number ends the command.
  TRecordedDialogs word;
  word.wav = false;
  word.bitRate = u"fast";
  word.target = dir / "x.mp3";
  EXPECT_FALSE(MakeRef<TSlmAudioExport>(&word, project.Get())->Run());
  // No progress was shown, so the command ended before any export began.
  EXPECT_TRUE(word.progress.empty());

  // Nothing to write (the music is missing): the old file stays as it was.
  WriteBytes(dir / "old.wav", "precious");
  TRecordedDialogs failing;
  failing.target = dir / "old.wav";
  // The result is true although nothing was written; the kept bytes and the single closing of the
  // progress window are what count here.
  EXPECT_TRUE(ExportSoundTrack(&failing, project.Get(), 1));
  EXPECT_EQ(ReadBytes(dir / "old.wav"), "precious");
  EXPECT_EQ(failing.closed, 1);
}

}  // namespace

}  // namespace slm::test
