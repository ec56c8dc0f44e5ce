// The voice-recording dialog's logic over a recorded view, capturing through SDL's disk driver
// from a file made here: defaults, the wave format of the choices, takes recorded, replaced,
// saved (only a complete copy ends the dialog) and thrown away on Cancel.
#include "document/sound/SoundRecFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "document/DocumentTestSupport.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "support/FileTestSupport.h"
#include "toolkit/dialogs/FileDialogTestSupport.h"

namespace slm::test {

namespace {

// Stands in for the dialog's window: the frame pushes its state through the interface and the
// tests read it back from the fields. Position, length and ended start at -1, which tells a call
// that has not come from one that passed 0.
struct TRecordedView : ISoundRecView {
  void ShowRecordingState(bool r, bool stop, bool take) override {
    recording = r;
    stopEnabled = stop;
    takeEnabled = take;
  }
  void SetTimeText(const std::u16string& text) override { time = WideToUTF8(text); }
  void SetMeters(int32_t l, int32_t r) override {
    left = l;
    right = r;
  }
  // The width the frame is told its meters have; the takes test measures loudness against half of
  // it, 208.
  int32_t MeterWidth() override { return 416; }
  void SetRightMeterVisible(bool v) override { rightVisible = v; }
  void SetPanel(int32_t p, int32_t l) override {
    position = p;
    length = l;
  }
  void SetPlayGlyph(bool play) override { playGlyph = play; }
  std::u16string GetFileName() override { return fileName; }
  void SetFileName(const std::u16string& n) override { fileName = n; }
  void SetSaveFilter(const std::u16string& f, const std::u16string& e) override {
    filter = WideToUTF8(f);
    extension = WideToUTF8(e);
  }
  void ShowOptions(bool o, bool bitRate, bool sampleSize) override {
    options = o;
    bitRateRow = bitRate;
    sampleSizeRow = sampleSize;
  }
  // Counts the question and gives whatever the test put in answer, so one test can play both the
  // No and the Yes.
  bool ConfirmReplace(const std::u16string&, const std::u16string&) override {
    ++confirmations;
    return answer;
  }
  void ShowSaveFailed(const std::u16string& target) override { failed = WideToUTF8(target); }
  // 1 stands for a completed save and 0 for a cancel; -1 remains as long as the dialog has not
  // been told to close.
  void EndDialog(bool ok) override { ended = ok ? 1 : 0; }

  bool recording = false, stopEnabled = false, takeEnabled = false, rightVisible = false, playGlyph = true;
  bool options = false, bitRateRow = false, sampleSizeRow = false, answer = true;
  int32_t left = 0, right = 0, position = -1, length = -1, confirmations = 0, ended = -1;
  std::string time, filter, extension, failed;
  std::u16string fileName;
};

class SoundRecFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    // A loud tone, fed to the capture at real time.
    std::string bytes;
    // Thirty seconds of mono 16-bit samples at 44100 Hz, the format the settings default to:
    // 1323000 samples, 2646000 bytes. The peak of 20000 out of 32767 is loud without clipping.
    for (int i = 0; i < 44100 * 30; ++i) {
      const auto s = int16_t(20000 * std::sin(i * 0.05));
      bytes.append(reinterpret_cast<const char*>(&s), 2);
    }
    // The temporary stream closes at the end of this statement, so the whole feed is on disk
    // before SDL opens it.
    std::ofstream(dir / "feed.raw", std::ios::binary) << bytes;
    // SDL reads these variables when its audio starts, so they have to be set before a frame
    // records. Playback output is discarded.
    env.Set("SDL_AUDIODRIVER", "disk");
    env.Set("SDL_DISKAUDIOFILEIN", dir / "feed.raw");
    env.Set("SDL_DISKAUDIOFILE", "/dev/null");
    env.Set("TMPDIR", dir / "tmp");
    std::filesystem::create_directories(dir / "tmp");
  }
  // Records until the recorder reports ms of sound.
  void RecordFor(TSoundRecFrame* frame, TRecordedView& view, int32_t ms) {
    // ASSERT_TRUE needs a void function and returns from this helper alone; the calling test goes
    // on after a failure here.
    frame->RecordClick();
    ASSERT_TRUE(view.recording);
    ASSERT_TRUE(WaitUntil([&] {
      frame->RefreshTick();
      // Comparing the texts compares the times because the fields have fixed widths: "00:00.312"
      // sorts after "00:00.300". This holds below 100 minutes, where the minutes gain a third
      // digit.
      return view.time >= std::string(WideToUTF8(FormatRecordedTime(ms)));
    }));
    frame->StopClick();
  }
  TempDir dir;
  // Declared after dir and so destroyed before it: the variables stop pointing into the folder
  // before the folder object goes.
  EnvGuard env{"SDL_DISKAUDIODELAY"};
};


TEST_F(SoundRecFrameTest, ChoicesDefaultsAndTexts) {
  const TSoundRecSettings defaults = TSoundRecSettings::Load();
  EXPECT_EQ(defaults.Format, 0);
  EXPECT_EQ(defaults.BitsPerSecond(), 128000);
  const TWaveFormatEx f = defaults.WaveFormat();
  EXPECT_EQ(f.Channels, 1);
  EXPECT_EQ(f.SamplesPerSec, 44100u);
  EXPECT_EQ(f.BitsPerSample, 16);
  EXPECT_EQ(DefaultRecordingExtension(), u".mp3");
  // These fields are choices, not values: BitCount 0 gives 8 bits, Channels 1 gives two channels
  // and SampleRate 3 gives 48000 Hz. A sample frame is then 2 x 1 byte, and 48000 x 2 makes 96000
  // bytes a second.
  TSoundRecSettings wav8 = defaults;
  wav8.Format = 1;
  wav8.BitCount = 0;
  wav8.Channels = 1;
  wav8.SampleRate = 3;
  const TWaveFormatEx g = wav8.WaveFormat();
  EXPECT_EQ(g.BitsPerSample, 8);
  EXPECT_EQ(g.BlockAlign, 2);
  EXPECT_EQ(g.AvgBytesPerSec, 96000u);
  // DefaultRecordingExtension takes no settings and goes by the stored ones, so the change to WAV
  // shows there after the save.
  wav8.Save();
  EXPECT_EQ(DefaultRecordingExtension(), u".wav");

  struct Case {
    int32_t Ms;
    const char* Text;
  };
  // 61234 ms is 1 minute, 1 second and 234 ms. There is no hours field: 6000000 ms runs on to 100
  // minutes.
  const Case cases[] = {{0, "00:00.000"}, {61234, "01:01.234"}, {3599999, "59:59.999"}, {6000000, "100:00.000"}};
  for (const Case& c : cases) EXPECT_EQ(WideToUTF8(FormatRecordedTime(c.Ms)), c.Text) << c.Ms;

  // The bare name and number 2 are taken, so the next free one is 3. The extension is part of the
  // test for a free name: no Comment.mp3 exists, so the MP3 take gets the bare name.
  WriteBytes(dir / "Comment.wav", "x");
  WriteBytes(dir / "Comment2.wav", "x");
  EXPECT_EQ(NewTakePath(dir.WPath(), u"wav"), dir.WPath("Comment3.wav"));
  EXPECT_EQ(NewTakePath(dir.WPath(), u"mp3"), dir.WPath("Comment.mp3"));
}

TEST_F(SoundRecFrameTest, BrowseAsksWithTheFormatsFilterAndTheEditTakesTheChoice) {
  struct Case {
    const char* name;
    std::u16string answer;  // empty: cancelled
    std::u16string edit;    // afterwards
  };
  const Case cases[] = {
      {"chosen", u"/shows/comment.wav", u"/shows/comment.wav"},
      {"cancelled", u"", dir.WPath("voice.wav")},
  };
  for (const Case& c : cases) {
    // The frame calls the view through this pointer, so the view has to live until frame->Free()
    // below.
    TRecordedView view;
    TSoundRecFrame* frame = New<TSoundRecFrame>(&view, dir.WPath("voice.mp3"));
    // Changing the format also swaps the extension in the edit, which is why the dialog is offered
    // voice.wav and not voice.mp3, and why a cancel leaves voice.wav.
    frame->FormatChanged(1);  // WAV
    {
      TSaveDialogDouble saves;
      saves.Answer = c.answer;
      frame->BrowseClick(nullptr);
      ASSERT_EQ(saves.Seen.size(), 1u) << c.name;
      EXPECT_EQ(saves.Seen[0].FileName, dir / "voice.wav") << c.name;
      EXPECT_EQ(saves.Seen[0].DefaultExt, "wav") << c.name;
      EXPECT_EQ(saves.Seen[0].Filter, view.filter) << c.name;
      EXPECT_FALSE(saves.Seen[0].AsksBeforeReplacing) << c.name << ": Save overwrites without asking";
    }
    EXPECT_EQ(WideToUTF8(view.fileName), WideToUTF8(c.edit)) << c.name;
    frame->Free();
  }
}

TEST_F(SoundRecFrameTest, TakesAreRecordedReplacedSavedAndThrownAway) {
  TRecordedView view;
  TSoundRecFrame* frame = New<TSoundRecFrame>(&view, dir.WPath("voice.mp3"));
  EXPECT_EQ(view.extension, "mp3");
  EXPECT_FALSE(view.rightVisible);
  frame->FormatChanged(1);  // WAV
  EXPECT_EQ(view.fileName, dir.WPath("voice.wav"));
  EXPECT_EQ(view.extension, "wav");

  RecordFor(frame, view, 300);
  const std::u16string first = frame->TakePath;
  ASSERT_TRUE(FileExistsW(first));
  EXPECT_TRUE(view.takeEnabled);
  EXPECT_GE(view.length, 250);
  frame->RefreshTick();
  EXPECT_GT(view.left, 416 / 2);  // the tone is loud

  // A new take: asked first; on No the old one stays, on Yes it goes before the new one starts.
  view.answer = false;
  // There is a take by now, so this click asks; the very first recording had nothing to replace
  // and did not.
  frame->RecordClick();
  EXPECT_FALSE(view.recording);
  EXPECT_TRUE(FileExistsW(first));
  view.answer = true;
  // Read now because the old file goes when the new take starts. The check below compares
  // contents, not paths, so it holds even if the new take gets the same name.
  const std::string before = ReadBytes(WideToUTF8(first));
  RecordFor(frame, view, 200);
  // One question for the refused click and one for the click inside RecordFor.
  EXPECT_EQ(view.confirmations, 2);
  EXPECT_NE(ReadBytes(WideToUTF8(frame->TakePath)), before);

  // A copy that cannot be made keeps the dialog and the take.
  view.fileName = dir.WPath("no/such/folder/voice.wav");
  // The target folder does not exist, so the copy fails: the view is told the target's path and
  // ended keeps its -1.
  frame->SaveClick();
  EXPECT_EQ(view.failed, dir / "no/such/folder/voice.wav");
  EXPECT_EQ(view.ended, -1);
  view.fileName = dir.WPath("voice.wav");
  frame->SaveClick();
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(frame->FileName, dir.WPath("voice.wav"));
  // Saving copies the take and does not move it: both files exist here with equal bytes until the
  // frame is freed.
  EXPECT_EQ(ReadBytes(dir / "voice.wav"), ReadBytes(WideToUTF8(frame->TakePath)));
  // Copied out because the frame, and TakePath with it, is gone after Free.
  const std::u16string take = frame->TakePath;
  frame->Free();
  EXPECT_FALSE(FileExistsW(take));  // the temporary take goes with the dialog
  EXPECT_TRUE(Exists(dir / "voice.wav"));
  EXPECT_EQ(DefaultRecordingExtension(), u".wav");  // the choices are stored

  // Cancel after a recording leaves nothing behind.
  TRecordedView other;
  TSoundRecFrame* cancelled = New<TSoundRecFrame>(&other, dir.WPath("other.wav"));
  RecordFor(cancelled, other, 100);
  const std::u16string path = cancelled->TakePath;
  cancelled->CancelClick();
  EXPECT_EQ(other.ended, 0);
  cancelled->Free();
  EXPECT_FALSE(FileExistsW(path));
  EXPECT_FALSE(Exists(dir / "other.wav"));
}

}  // namespace

}  // namespace slm::test
