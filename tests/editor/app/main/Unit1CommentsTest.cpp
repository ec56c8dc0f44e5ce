// The main window's text comment, audio and voice commands off screen: the comment editor over
// three selected slides (OK one undo state, Cancel none), the comment field's first line, the next
// voice recording's name and folder, a voice recorded through SDL's disk driver from a file made
// here (the saved WAV read back with sox), the audio pop-up's items and codes, fitting the slides
// to the sound track and the tools pop-up's guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/app/AppTestSupport.h"
#include "editor/app/commands/SlmTextCommentMultiLine.h"
#include "editor/app/commands/SoundRecForm.h"
#include "editor/app/commands/TextCommentsUtils.h"
#include "editor/app/menus/MainMenus.h"
#include "editor/app/project/ProjectFileHooks.h"
#include "editor/app/main/MainWindowHooks.h"
#include "editor/app/menus/MenuCommands.h"
#include "editor/controls/edits/kvFrameMemo.h"
#include "editor/timeline/panel/NewSlidePanel.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "platform/window/WindowLayer.h"
#include "foundation/app/ApplicationTestSupport.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/desktop/kxSystemFolders.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/recording/DSRecorder.h"
#include "slide/SlideTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/TestSupport.h"
#include "support/ToolTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/vclForms.h"
#include "toolkit/frames/kvFrameControls.h"
#include "toolkit/options/kvFrameOptionsList.h"
#include "toolkit/options/kvFrameOptionsProps.h"

namespace slm {
namespace {

namespace fs = std::filesystem;
using TLines = std::vector<std::u16string>;

// Runs the window's commands with hooks in place of the modal forms: a hook gets the form, clicks
// or sets its controls and returns the answer that the modal call passes on. A test makes its
// window through the fixture, installs the hooks it needs, calls the command, and then compares
// slide comments, durations, the undo state number, saved files or the recorded codes and menu
// names. The hooks and the program settings are shared beyond one test, so each test sets the
// values it relies on, and TearDown clears the form hooks.
class CommentAndSoundCommands : public test::MainWindowFixture<test::ControlsTest> {
 protected:
  void SetUp() override {
    test::MainWindowFixture<test::ControlsTest>::SetUp();
    test::InstallTextServices();
    InstallVclHostForms();
  }
  // The hooks go first because some are lambdas that refer to locals of the test body, such as the
  // box list in the sound track test, and those locals are gone by now. The window is freed before
  // the host forms are finalized, the reverse of the order in which they were made.
  void TearDown() override {
    CommentDialogModalHook = nullptr;
    VoiceRecorderModalHook = nullptr;
    ProjectBoxHook = nullptr;
    FreeWindow();
    FinalizeVclHostForms();
    test::MainWindowFixture<test::ControlsTest>::TearDown();
  }
  // Builds the slides first and starts the undo system last, so adding them is not a step in the
  // history that the tests measure. With a count of 0 it gives a window with an empty project.
  void MakeShow(int32_t count) {
    MakeWindow();
    for (int32_t i = 0; i < count; ++i) Slides()->AddSlide()->SetDuration(3000);
    Slides()->InvalidateStartTimes(0);
    window->CreateNewUndoSystem();
  }
  TSlides* Slides() { return window->GetProject()->GetSlides(); }
  // Tests take this number before a command and compare it afterwards: the same number means
  // nothing was committed, one more means exactly one undo step.
  int32_t State() { return window->GetProject()->GetUndo()->GetCurrentState(); }
  TLines Lines(int32_t index) {
    TLines lines;
    GetSlideCommentLines(index, &lines, window->GetProject());
    return lines;
  }
};

// AnswerCommentDialog captures nothing, so the text to type and the button to press reach it
// through these two globals. They keep their values from one run to the next, so set both before
// opening the editor.
std::u16string gTyped;
bool gPressOk = true;
// Clicks the real button, so the form's own click handling runs, and then returns the matching
// answer itself: true for OK, false for Cancel.
bool AnswerCommentDialog(TSlmCommentMultiLine* dialog, TFormServices*, TFormServices*) {
  dialog->Memo()->SetText(gTyped);
  (gPressOk ? dialog->OkButton() : dialog->CancelButton())->Click();
  return gPressOk;
}

// Cancel is tried before OK on the same slides, so its checks can compare with the untouched "old"
// comments and the same starting state.
TEST_F(CommentAndSoundCommands, TheCommentEditorCommitsOnceOnOkAndLeavesEverythingOnCancel) {
  MakeShow(3);
  CommentDialogModalHook = &AnswerCommentDialog;
  const TLines before{u"old"};
  TAbstractSlmUndo* undo = window->GetProject()->GetUndo();
  for (int32_t i = 0; i < 3; ++i) {
    SetSlideCommentLines(i, &before, window->GetProject());
    // Every slide is reported as changed before the single Commit, so the three old comments share
    // one state, the one that the undo below has to return to.
    undo->SlideChanged(i);
  }
  undo->Commit();
  // Setting the old comments may leave the project modified; clearing the flag here makes the
  // later IsModified checks speak for the editor alone.
  window->ClearModified();
  Slides()->SetAllSelected(true);
  int32_t state = State();

  // The line break splits the text into two comment lines, "Harbour" and "at dawn", which is what
  // the slides must hold after OK.
  gTyped = u"Harbour\r\nat dawn";
  gPressOk = false;
  window->EditSlideCommentButtonClick(nullptr);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Lines(i), before) << "Cancel changed slide " << i;
  EXPECT_EQ(State(), state) << "Cancel committed";
  EXPECT_FALSE(TForm1::IsModified());

  gPressOk = true;
  window->EditSlideCommentButtonClick(nullptr);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Lines(i), (TLines{u"Harbour", u"at dawn"})) << "slide " << i;
  // Three slides changed, but the number rises by one: the command commits once for the whole
  // selection, not once per slide.
  EXPECT_EQ(State(), state + 1);
  EXPECT_TRUE(TForm1::IsModified());
  // Undo brings every slide's old comment back.
  window->Undo1Click(nullptr);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Lines(i), before) << "undo of slide " << i;

  // The comment field: the first line of each selected slide, the others kept.
  state = State();
  // Undo left "old" on all three slides. With only slide 0 selected, a "new" on slide 1 would show
  // that the command ignores the selection.
  Slides()->SetAllSelected(false);
  Slides()->GetItem(0)->SetSelected(true);
  window->SetCommentOfSelectedSlides(u"new");
  EXPECT_EQ(Lines(0), (TLines{u"new"}));
  EXPECT_EQ(Lines(1), before);
  EXPECT_EQ(State(), state + 1);
}

TEST_F(CommentAndSoundCommands, VoiceRecordingsAreNamedOnInTheirFolder) {
  MakeWindow();
  TSlmProject* project = window->GetProject();
  const std::string voices = dir / "voices";
  fs::create_directories(voices);
  // Index 1 of this setting gives a .wav name and index 0, set further down, a .mp3 name.
  GetSlmProgram()->SetInt(u":SoundRecForm:FormatCB:", 1);
  struct Case {
    const char* Name;
    std::vector<std::string> Taken;  // in the voice folder
    std::string Expected;
  };
  // The cases build on each other: files made for one stay in the folder for the next, so their
  // order matters. The first free name has no number and the count starts at 2: Comment.wav,
  // Comment2.wav, Comment3.wav.
  const Case cases[] = {
      {"first", {}, voices + "/Comment.wav"},
      {"one taken", {"Comment.wav"}, voices + "/Comment2.wav"},
      {"two taken", {"Comment.wav", "Comment2.wav"}, voices + "/Comment3.wav"},
  };
  project->SetString(u"::opt_prog_voicefolder:", UTF8ToWide(voices));
  for (const Case& c : cases) {
    // One byte is enough, since the naming depends on the file being there and not on its being
    // real audio.
    for (const std::string& name : c.Taken) std::ofstream(voices + "/" + name) << "x";
    std::u16string name;
    TForm1::NextVoiceCommentName(project, name);
    EXPECT_EQ(WideToUTF8(name), c.Expected) << c.Name;
  }
  // MP3 chosen, the folder gone and the project never saved: the documents folder.
  GetSlmProgram()->SetInt(u":SoundRecForm:FormatCB:", 0);
  fs::remove_all(voices);
  std::u16string name;
  TForm1::NextVoiceCommentName(project, name);
  EXPECT_EQ(name, IncludeTrailingBackslashW(GetDocumentsFolder(false, false)) + u"Comment.mp3");
}

// The recorder's run in these tests: Record, wait for the take's time, Stop, Save.
int32_t gRecordMs = 400;
// Uses the form as a user would, and returns false if the time never reaches the target, which the
// caller sees as a cancelled recorder. The wait calls RefreshTick itself to bring the caption up
// to date. Times are compared as text, which orders them correctly only while both strings have
// the same layout. After Save the answer is whether the file really exists.
bool RecordAndSave(TSoundRecForm* form, TFormServices*, TFormServices*) {
  form->RecordButton()->Click();
  const std::string target = WideToUTF8(FormatRecordedTime(gRecordMs));
  if (!test::WaitUntil([&] {
        form->Logic()->RefreshTick();
        return WideToUTF8(form->TimeCaption()->Text) >= target;
      }))
    return false;
  form->StopButton()->Click();
  form->SaveButton()->Click();
  return FileExistsW(form->Logic()->FileName);
}

TEST_F(CommentAndSoundCommands, AVoiceRecordedFromTheDiskDriverKeepsItsSamples) {
  SLM_REQUIRE_TOOLS("sox");
  // A ramp, so that the recorded samples show whether any went missing or out of order.
  std::string feed;
  // Makes 1,323,000 samples, 30 seconds at 44100 Hz, far more than the short take needs. Values
  // climb by one from -10000 to 9999 and then start over: sample 19999 is 9999, sample 20000 is
  // -10000 again.
  for (int32_t i = 0; i < 44100 * 30; ++i) {
    const auto s = static_cast<int16_t>(i % 20000 - 10000);
    feed.append(reinterpret_cast<const char*>(&s), 2);
  }
  const std::string feedFile = dir / "feed.raw";
  std::ofstream(feedFile, std::ios::binary) << feed;
  test::EnvGuard env{"SDL_DISKAUDIODELAY"};
  env.Set("SDL_AUDIODRIVER", "disk");
  // SDL's disk driver reads this file as its capture input. The variables have to be set before
  // the recorder opens the audio device.
  env.Set("SDL_DISKAUDIOFILEIN", feedFile);
  // What the driver would play is written here and so thrown away.
  env.Set("SDL_DISKAUDIOFILE", "/dev/null");
  env.Set("TMPDIR", dir / "tmp");
  fs::create_directories(dir / "tmp");
  MakeWindow();
  const std::string voices = dir / "voices";
  fs::create_directories(voices);
  // With the first two names taken, the take has to be saved as Comment3.wav, which ties the
  // recorder to the same naming as NextVoiceCommentName.
  std::ofstream(voices + "/Comment.wav") << "x";
  std::ofstream(voices + "/Comment2.wav") << "x";
  window->GetProject()->SetString(u"::opt_prog_voicefolder:", UTF8ToWide(voices));
  GetSlmProgram()->SetInt(u":SoundRecForm:FormatCB:", 1);

  VoiceRecorderModalHook = &RecordAndSave;
  std::u16string recorded;
  window->RecordVoiceComment(nullptr, recorded);
  ASSERT_EQ(WideToUTF8(recorded), voices + "/Comment3.wav");
  EXPECT_EQ(WideToUTF8(window->GetProject()->GetString(u"::opt_prog_voicefolder:")), voices);

  // sox reads it as 16-bit mono at 44100 Hz, and its samples follow the ramp without a gap.
  const std::string raw = dir / "back.raw";
  // Raw output has no header, so the bytes read back are the samples themselves, two bytes each.
  ASSERT_EQ(test::RunTool({"sox", WideToUTF8(recorded), "-t", "raw", "-e", "signed", "-b", "16", "-c", "1", "-r",
                           "44100", raw}),
            0);
  const std::string rate = dir / "rate.txt";
  // The rate is asked for separately because the conversion above was told to produce 44100 Hz: it
  // would resample a file of another rate, and the length alone would not reveal it.
  ASSERT_EQ(test::RunTool({"sox", "--i", "-r", WideToUTF8(recorded)}, rate), 0);
  EXPECT_EQ(test::ReadBytes(rate).substr(0, 5), "44100");
  const std::string back = test::ReadBytes(raw);
  const size_t count = back.size() / 2;
  // 44100 * 3 / 10 is 13230 samples, or 300 ms. The take runs until the caption shows 400 ms, so
  // this leaves 100 ms of slack between the caption and the samples saved.
  ASSERT_GE(count, size_t(44100 * 3 / 10)) << "shorter than the take";
  const auto* samples = reinterpret_cast<const int16_t*>(back.data());
  size_t breaks = 0;
  // Each sample is judged by the one before it, so the take may begin anywhere on the ramp. After
  // 41 must come 42, and after 9999 the ramp's restart at -10000; a dropped or swapped block shows
  // as a break at its edges.
  for (size_t i = 1; i < count; ++i) {
    const int32_t expected = samples[i - 1] == 9999 ? -10000 : samples[i - 1] + 1;
    if (samples[i] != expected) ++breaks;
  }
  EXPECT_EQ(breaks, 0u) << "the recorded samples are not the ramp fed to the driver";

  // Cancel: no file name.
  VoiceRecorderModalHook = [](TSoundRecForm*, TFormServices*, TFormServices*) { return false; };
  // The variable still holds the path of the last take, so finding it empty proves that Cancel
  // clears it and doesn't merely leave it alone.
  window->RecordVoiceComment(nullptr, recorded);
  EXPECT_TRUE(recorded.empty());
}

// SDL's disk driver in place of a microphone, fed silence; takes go to the test's own folder.
void UseDiskCapture(test::EnvGuard& env, const test::TempDir& dir) {
  // 1,920,000 zero bytes, ten seconds at 48000 frames of 4 bytes each. The callers here check
  // settings and header fields, not sound, so silence will do.
  std::ofstream(dir / "silence.raw", std::ios::binary) << std::string(48000 * 4 * 10, '\0');
  env.Set("SDL_AUDIODRIVER", "disk");
  env.Set("SDL_DISKAUDIOFILEIN", dir / "silence.raw");
  env.Set("SDL_DISKAUDIOFILE", "/dev/null");
  env.Set("TMPDIR", dir / "tmp");
  fs::create_directories(dir / "tmp");
}

// Gives the text form in which the chosen device is stored. A null guid becomes empty text. The
// bytes are copied into a TGUID rather than cast, which avoids alignment trouble; the source must
// hold at least sizeof(TGUID) bytes.
std::u16string GuidTextOf(const TRecordGuid* guid) {
  if (guid == nullptr) return {};
  TGUID g;
  std::memcpy(&g, guid->data(), sizeof g);
  return GUIDToStrW(g);
}

// The options view shows each stored choice and stores the one picked, each as its index; the
// bit-rate row is there only for MP3, the sample-size row only for WAV.
TEST_F(CommentAndSoundCommands, TheOptionsViewShowsAndStoresEachChoice) {
  test::EnvGuard env{"SDL_DISKAUDIODELAY"};
  // Comes before the device list is made, so that the list is filled from the disk driver.
  UseDiskCapture(env, dir);
  TRef<TRecordDeviceList> devices = TRef<TRecordDeviceList>::Adopt(New<TRecordDeviceList>());
  // Stops the test on an empty list; lastDevice would otherwise be -1 and index the names out of
  // range.
  ASSERT_GE(devices->GetCount(), 1) << "no capture device under the disk driver";
  const int32_t lastDevice = devices->GetCount() - 1;
  struct Case {
    const char* Name;
    int32_t Row;
    const char16_t* Key;    // the stored index's path
    int32_t Stored;
    std::u16string Shown;   // the stored choice's text
    int32_t Picked;
  };
  // In the rows with a key the picked index differs from the stored one, so a row that ignored the
  // pick would still hold its old value and fail. The device row has no key because its choice is
  // stored as GUID text, not as an index.
  const Case cases[] = {
      {"format", kSoundRecFormatRow, u":SoundRecForm:FormatCB:0", 1, u"WAV", 0},
      {"channels", kSoundRecChannelsRow, u":SoundRecForm:ChannelsCB:0", 1, u"Stereo", 0},
      {"bit rate", kSoundRecBitrateRow, u":SoundRecForm:BitrateCB:4", 7, u"256 kbit/s", 2},
      {"sample size", kSoundRecBitCountRow, u":SoundRecForm:BitCountCB:1", 0, u"8 bits", 1},
      {"sample rate", kSoundRecSampleRateRow, u":SoundRecForm:SampleRateCB:2", 3, u"48000 Hz", 0},
      {"device", kSoundRecDeviceRow, nullptr, lastDevice, devices->GetNames()[size_t(lastDevice)], 0},
  };
  TSlmProgram* program = GetSlmProgram();
  for (const Case& c : cases)
    if (c.Key != nullptr) program->SetInt(c.Key, c.Stored);
  program->SetString(u":SoundRecForm:DeviceGUID:", GuidTextOf(devices->GetGuid(lastDevice)));

  // Copies of what the form showed, taken while it is open, so that the checks can run after the
  // recorder has closed. Shown and Index are addressed by row constant, not by position in the
  // cases.
  struct TSeen {
    std::u16string Shown[kSoundRecRows];
    int32_t Index[kSoundRecRows] = {};
    bool BitrateRow[2] = {}, BitCountRow[2] = {};  // for WAV, then for MP3
  };
  // Static so that the hook can use it without a capture. It is reset on the next line because a
  // static outlives the test.
  static TSeen seen;
  seen = TSeen();
  static const Case* rows = cases;
  VoiceRecorderModalHook = [](TSoundRecForm* form, TFormServices*, TFormServices*) {
    form->Logic()->OptionsClick();
    auto lineShown = [&](int32_t row) { return form->OptionChoice(row)->Line->IsVisible(); };
    seen.BitrateRow[0] = lineShown(kSoundRecBitrateRow);
    seen.BitCountRow[0] = lineShown(kSoundRecBitCountRow);
    // Everything stored is read before the first pick, as picking overwrites it.
    for (int32_t row = 0; row < kSoundRecRows; ++row) {
      seen.Shown[row] = form->OptionChoice(row)->Button()->Caption()->Text;
      seen.Index[row] = form->OptionChoice(row)->GetValueInt();
    }
    // Walks the cases by position, so there must be one for each of the kSoundRecRows rows. Format
    // comes first and switches to MP3, which hides the sample-size line; that row's pick is still
    // expected to be stored.
    for (int32_t i = 0; i < kSoundRecRows; ++i) form->OptionChoice(rows[i].Row)->SetValueInt(rows[i].Picked);
    seen.BitrateRow[1] = lineShown(kSoundRecBitrateRow);
    seen.BitCountRow[1] = lineShown(kSoundRecBitCountRow);
    // The recorder ends as cancelled, yet the picks are expected in the program's settings: they
    // are stored when picked, not when a take is saved.
    return false;
  };
  std::u16string name = UTF8ToWide(dir / "Comment.wav");
  EXPECT_FALSE(ShowVoiceRecorder(nullptr, name));
  FreeDeferredControls();
  for (const Case& c : cases) {
    EXPECT_EQ(WideToUTF8(seen.Shown[c.Row]), WideToUTF8(c.Shown)) << c.Name;
    EXPECT_EQ(seen.Index[c.Row], c.Stored) << c.Name;
    if (c.Key != nullptr) EXPECT_EQ(program->GetInt(c.Key), c.Picked) << c.Name << " not stored";
  }
  EXPECT_EQ(program->GetString(u":SoundRecForm:DeviceGUID:"), GuidTextOf(devices->GetGuid(0))) << "device not stored";
  EXPECT_FALSE(seen.BitrateRow[0]) << "bit rate offered for WAV";
  EXPECT_TRUE(seen.BitCountRow[0]) << "sample size missing for WAV";
  EXPECT_TRUE(seen.BitrateRow[1]) << "bit rate missing for MP3";
  EXPECT_FALSE(seen.BitCountRow[1]) << "sample size offered for MP3";
}

// A take recorded with the rate, channels and sample size picked in the options view: sox reads
// them from the saved WAV's header.
TEST_F(CommentAndSoundCommands, ATakeIsRecordedInTheFormatPickedInTheOptionsView) {
  SLM_REQUIRE_TOOLS("sox");
  test::EnvGuard env{"SDL_DISKAUDIODELAY"};
  UseDiskCapture(env, dir);
  struct Case {
    int32_t SampleRate, Channels, BitCount;  // the rows' indexes
    std::string Rate, ChannelCount, Bits;    // what sox reports
  };
  // The two cases differ in every setting, so one that is stuck at a fixed value fails in at least
  // one of them. Rate index 0 is 22050 Hz and 3 is 48000 Hz; channel index 1 is stereo;
  // sample-size index 0 is 8 bits.
  const Case cases[] = {{0, 0, 1, "22050", "1", "16"}, {3, 1, 0, "48000", "2", "8"}};
  // Lets the hook reach the current case without a capture; it is set anew in each pass before the
  // recorder is shown.
  static const Case* current = nullptr;
  for (const Case& c : cases) {
    const std::string label = c.Rate + " Hz, " + c.ChannelCount + " channels, " + c.Bits + " bits";
    current = &c;
    VoiceRecorderModalHook = [](TSoundRecForm* form, TFormServices* services, TFormServices* owner) {
      form->Logic()->OptionsClick();
      form->OptionChoice(kSoundRecFormatRow)->SetValueInt(1);
      form->OptionChoice(kSoundRecSampleRateRow)->SetValueInt(current->SampleRate);
      form->OptionChoice(kSoundRecChannelsRow)->SetValueInt(current->Channels);
      form->OptionChoice(kSoundRecBitCountRow)->SetValueInt(current->BitCount);
      form->Logic()->OptionsClick();
      return RecordAndSave(form, services, owner);
    };
    // The name goes in with .mp3 although WAV is picked. The recorder must change the extension to
    // suit the format: take22050.mp3 comes back as take22050.wav.
    std::u16string name = UTF8ToWide(dir / ("take" + c.Rate + ".mp3"));
    ASSERT_TRUE(ShowVoiceRecorder(nullptr, name)) << label;
    FreeDeferredControls();
    const std::string saved = dir / ("take" + c.Rate + ".wav");
    ASSERT_EQ(WideToUTF8(name), saved) << label;
    const std::string info = dir / "info.txt";
    const std::pair<const char*, std::string> reports[] = {{"-r", c.Rate}, {"-c", c.ChannelCount}, {"-b", c.Bits}};
    for (const auto& [option, expected] : reports) {
      ASSERT_EQ(test::RunTool({"sox", "--i", option, saved}, info), 0) << label;
      const std::string reported = test::ReadBytes(info);
      // Only the first line counts, without its line break. If there is no break, find_first_of
      // returns npos and the whole text is compared.
      EXPECT_EQ(reported.substr(0, reported.find_first_of("\r\n")), expected) << label << ", sox --i " << option;
    }
  }
}

// First the state of the menu when it opens over nothing, then the code that each item sends when
// clicked.
TEST_F(CommentAndSoundCommands, TheAudioPopupOffersWhatIsUnderTheMouseAndSendsItsCodes) {
  MakeShow(2);
  std::vector<int32_t> codes;
  window->AudioCommandHook = [&](int32_t code) { codes.push_back(code); };
  std::vector<std::string> opened;
  window->OpenPopupHook = [&](const std::string& menu, const TPoint&) { opened.push_back(menu); };
  TMainMenus* menus = window->Menus();
  ASSERT_NE(menus, nullptr);

  // On an empty part of the timeline.
  window->ShowAudioPopup(nullptr, 10, 10, false, -1, -1);
  EXPECT_EQ(opened, (std::vector<std::string>{"PopupMenuAudio"}));
  // These items act on a clip or a track, and the two -1 arguments say that neither is under the
  // mouse.
  for (const char* item : {"RemoveAudio", "LinkAudio", "CustomizeAudioClip", "FileAudioInfo", "RemoveAudioTrack",
                           "MoveAudioTrackUp", "MuteAudioTrack"})
    EXPECT_FALSE(menus->IsEnabled(item)) << item;
  EXPECT_FALSE(menus->IsChecked("LinkAudio"));
  EXPECT_EQ(window->AudioPopupTrack(), -1);

  struct Case {
    const char* Item;
    bool Checked;  // LinkAudio's check
    int32_t Code;  // -1: none sent
  };
  // LinkAudio sends 11 while unchecked and 12 while checked, so its check must be right at the
  // moment of the click. RemoveAudio was found disabled just above and still sends 1: the click
  // handler is not expected to look at the enabled state.
  const Case cases[] = {{"LinkAudio", false, 11}, {"LinkAudio", true, 12}, {"RemoveAudio", false, 1},
                        {"MoveAudioTrackDown", false, 4}, {"MuteOtherAudioTracks", false, 9},
                        {"ClearAudioKeypoints", false, 13}, {"ActionAudioTrackMute", false, -1},
                        {"FileAudioInfo", false, -1}};
  for (const Case& c : cases) {
    codes.clear();
    // Set for every case, so that the check from the second one doesn't carry over into those
    // after it.
    menus->SetChecked("LinkAudio", c.Checked);
    window->AudioPopupMenuClick(c.Item);
    EXPECT_EQ(codes, c.Code < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{c.Code}) << c.Item;
  }
}

TEST_F(CommentAndSoundCommands, SlidesFitTheSoundTrackOrAWarningSaysThereIsNone) {
  MakeShow(3);
  std::vector<std::u16string> boxes;
  ProjectBoxHook = [&](TFormServices*, const TProjectBox& box) {
    boxes.push_back(box.Caption);
    return 1;
  };
  // The hook reads this variable by reference, so changing it later changes the length that the
  // command sees. At 0 there is no track to fit: one warning, the slides keep 3000, and nothing is
  // committed.
  int32_t length = 0;
  window->SoundTrackLengthHook = [&] { return length; };
  const int32_t state = State();
  window->Fitallslidestomusic1Click(nullptr);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Slides()->GetItem(0)->GetDuration(), 3000);
  EXPECT_EQ(State(), state);
  length = 10000;
  window->Fitallslidestomusic1Click(nullptr);
  // 10000 / 3 is 3333 with 1 left over. The remainder is dropped, so the slides add up to 9999 and
  // never run past the track.
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Slides()->GetItem(i)->GetDuration(), 3333) << i;
  EXPECT_EQ(State(), state + 1);
  EXPECT_EQ(boxes.size(), 1u);

  // Tools pop-up requests faster than every 300 ms open it once.
  uint32_t now = 5000;
  window->TickCountHook = [&] { return now; };
  std::vector<std::string> opened;
  window->OpenPopupHook = [&](const std::string& menu, const TPoint&) { opened.push_back(menu); };
  window->ShowToolsPopup(TPoint{1, 1});
  now += 299;
  window->ShowToolsPopup(TPoint{1, 1});
  // The requests come at 5000, 5299 and 5599. The second is 299 ms after the first and is ignored;
  // the third is 300 ms after the ignored one and 599 ms after the opening, so it opens the menu
  // whichever of the two the guard counts from.
  now += 300;
  window->ShowToolsPopup(TPoint{1, 1});
  EXPECT_EQ(opened.size(), 2u);
}

// With the commands installed as the program installs them, the timeline's and the tool bar's
// requests reach them, and new slides take the project's default comment.
TEST_F(CommentAndSoundCommands, TheWindowsRequestsReachTheCommands) {
  SLM_REQUIRE_TOOLS("convert");
  // Both installs come before MakeShow because the commands have to be in place when the window is
  // made.
  TForm1::InstallCommentAndSoundCommands();
  TForm1::InstallPointCommands();
  // A destructor does the clearing because a failed ASSERT returns from the test at once and would
  // skip code at its end. It runs before TearDown, so the window is freed with no destroying hook
  // set.
  struct TUninstall {
    ~TUninstall() {
      MainWindowCreatedHook = nullptr;
      MainWindowDestroyingHook = nullptr;
      ClearMenuCommandHooks();
    }
  } uninstall;
  MakeShow(0);
  std::vector<std::string> opened;
  window->OpenPopupHook = [&](const std::string& menu, const TPoint&) { opened.push_back(menu); };
  uint32_t now = 1000;
  window->TickCountHook = [&] { return now; };
  // Gives the sound button a place on the screen for its pop-up; for other items it answers false.
  window->ToolItemRectHook = [](const std::string& item, TRect& screen) {
    screen = TRect{100, 100, 140, 130};
    return item == "addsound";
  };

  // New slides get the default comment.
  const std::string picture = dir / "beach.jpg";
  ASSERT_EQ(test::RunTool({"convert", "-size", "64x48", "xc:#4080c0", picture}), 0);
  // The setting holds a backslash and the letter n as two characters, not a line break. Adding
  // slides has to turn them into one, giving the lines "Hello" and "World".
  window->GetProject()->SetString(u"::Comment_DefText:", u"Hello\\nWorld");
  ASSERT_TRUE(window->AddFilesAsSlides(-1, 0, {UTF8ToWide(picture)}));
  EXPECT_EQ(Lines(0), (TLines{u"Hello", u"World"}));

  TSlidePanelEvents* events = window->SlidePanel()->PanelEvents();
  // The handlers are asserted before they are called, so an install that failed to connect them
  // ends the test with a clear failure.
  ASSERT_TRUE(events->OnAudioMenu);
  events->OnAudioMenu(nullptr, 5, 5, "", -1, -1);
  ASSERT_TRUE(events->OnToolsMenu);
  events->OnToolsMenu(nullptr, TRect{0, 0, 10, 10});
  // The sound button's message: the pop-up of a slide without sound, once per 300 ms.
  Slides()->SetAllSelected(false);
  Slides()->GetItem(0)->SetSelected(true);
  platform::SendMessage(window->Handle(), TForm1::kSoundPopupMessageNumber, 0, 0);
  // The tools menu and the first sound message both come at 1000 and both open, so one doesn't
  // hold back the other. The second sound message, at 1100, falls within the 300 ms and adds
  // nothing to the list.
  now += 100;
  platform::SendMessage(window->Handle(), TForm1::kSoundPopupMessageNumber, 0, 0);
  EXPECT_EQ(opened, (std::vector<std::string>{"PopupMenuAudio", "PopupMenuTools", "PopupMenuSound2"}));
  // The comment command of the menus.
  int32_t ran = 0;
  // Takes the place of the comment editor, counts its calls and answers as if cancelled.
  // RunMenuCommand must still return true: its result says that the command ran, not how the
  // dialog ended.
  window->CommentDialogHook = [&](TFormServices*, TSlmProject*) {
    ++ran;
    return false;
  };
  EXPECT_TRUE(window->RunMenuCommand("ActionsonSlidecomment1"));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace slm
