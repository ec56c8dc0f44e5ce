// The sound-track playlist over a private copy of a project's tracks: the fields of rows (offset
// as pause or crossfade, links, refused texts), deletion of headers with their clips, adding
// files, reordering, the model written back only on OK, and the clip preview through a recording
// music player (a volume change goes to the playing channel without a restart).
#include "editor/timeline/playlist/kvSlmAudioList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "editor/controls/layout/kvFramePropList.h"
#include "editor/timeline/edits/kvSlmTimeEdit.h"
#include "editor/timeline/forms/kvFrameMediaPanel.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/documents/kvIni.h"
#include "platform/window/WindowMessages.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "media/playback/MusicClasses.h"
#include "support/FileTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/controls/kvFrameCaption.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/forms/kvFormServices.h"
#include "toolkit/frames/FrameTestSupport.h"
#include "toolkit/popups/kvFrameMediaControls.h"

namespace slm {
namespace {

using test::TStandaloneTree;
namespace p = platform;

// Expected texts are compared as UTF-8, so they can be written as plain string literals and a
// failed check prints them readably.
std::string Utf8Of(const std::u16string& text) { return WideToUTF8(text); }

// --- a music player that records what the preview asks of it ---------------------------------------

struct TPlaylistPreviewLog {
  std::vector<std::u16string> Opened;  // descriptions
  // Filled together with Opened: OpenedAt[i] is the start in ms asked for Opened[i]. A resume
  // after a drag to 4000 shows up as a second entry of 4000.
  std::vector<int32_t> OpenedAt;
  // Gains as the channel receives them, not percents: a clip volume of 50 arrives as 0.5. Every
  // call is kept, so back() is the gain in force.
  std::vector<float> Volumes;
  int32_t Plays = 0;
  int32_t Stops = 0;
  // Works both ways: a test writes it to pretend that playback has moved on, and the channel's
  // SetPosition writes it when the preview seeks. Nothing advances it by itself.
  int32_t Position = 0;
  bool Playing = false;
};
// The player factory takes no arguments, so the recording classes reach the running test's log
// through this global. They use it without a null check, so a recording player or channel may only
// be called between SetUp and TearDown.
TPlaylistPreviewLog* gPlaylistLog = nullptr;

// The channel holds no state of its own. Playing state, position and gain live in the log, so a
// channel opened later carries on with what the previous one left there.
class TPlaylistRecordingChannel : public TChannel {
 public:
  TMusicPlayer* GetPlayer() override { return nullptr; }
  std::u16string GetFileName() override { return u""; }
  float GetVolume() override { return gPlaylistLog->Volumes.empty() ? 1.0f : gPlaylistLog->Volumes.back(); }
  void SetVolume(float gain) override { gPlaylistLog->Volumes.push_back(gain); }
  // The channel knows no length. The test that plays to the end expects the stop at the clip's
  // 3000 ms, so the end has to come from the clip and not from here.
  int32_t GetDuration() override { return 0; }
  int32_t GetPosition() override { return gPlaylistLog->Position; }
  void SetPosition(int32_t ms) override { gPlaylistLog->Position = ms; }
  // Position is left alone: starting to play neither rewinds nor seeks in the log.
  bool Play(int32_t) override {
    ++gPlaylistLog->Plays;
    gPlaylistLog->Playing = true;
    return true;
  }
  bool Stop(int32_t) override {
    ++gPlaylistLog->Stops;
    gPlaylistLog->Playing = false;
    return true;
  }
  bool IsPlaying() override { return gPlaylistLog->Playing; }

 protected:
  ~TPlaylistRecordingChannel() override = default;
};

// A player that is ready at once and opens no file, so a preview runs without a sound device and
// on files that hold no audio.
class TPlaylistRecordingPlayer : public TMusicPlayer {
 public:
  bool IsReady() override { return true; }
  void SetStreamCloser(TStreamCloser) override {}
  void SetStreamOpener(TStreamOpener) override {}
  TStreamOpener GetStreamOpener() override { return nullptr; }
  TStreamCloser GetStreamCloser() override { return nullptr; }
  double GetClockTime() override { return 0; }
  // The start goes into OpenedAt only and is not copied to Position. A test that checks where a
  // resumed preview begins must therefore read OpenedAt.
  TChannel* OpenChannel(const std::u16string& fileName, int32_t start) override {
    gPlaylistLog->Opened.push_back(fileName);
    gPlaylistLog->OpenedAt.push_back(start);
    return New<TPlaylistRecordingChannel>();
  }

 protected:
  ~TPlaylistRecordingPlayer() override = default;
};

TMusicPlayer* MakePlaylistRecordingPlayer() { return New<TPlaylistRecordingPlayer>(); }

// --- the fixture -----------------------------------------------------------------------------------

struct PlaylistClip {
  const char* File;
  int32_t Duration;
  // Counted from 0, with -1 for no link. The rows show it counted from 1, so slide 1 here is link
  // number 2 there.
  int32_t Slide = -1;  // linked slide
};

// Each test gets a project of three slides of 3, 4 and 5 seconds, which start at 0, 3000 and 7000
// ms. The usual order in a test is Seed, then MakeList, since the list copies the tracks when it
// loads.
class AudioList : public test::ControlsTest {
 protected:
  void SetUp() override {
    test::ControlsTest::SetUp();
    test::ResetProgram();
    gPlaylistLog = &log;
    // The factory is a program-wide variable, so the previous one is kept and put back in
    // TearDown. Otherwise later tests in the same process would get recording players with no log
    // behind them.
    savedFactory = MusicPlayerFactory;
    MusicPlayerFactory = &MakePlaylistRecordingPlayer;
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 4000, 5000}));
  }
  void TearDown() override {
    // The factory goes back before the log pointer is cleared, so no new recording player can be
    // made without a log. The project is released here because a member would otherwise live on
    // past the base class's TearDown.
    MusicPlayerFactory = savedFactory;
    gPlaylistLog = nullptr;
    project = nullptr;
    test::ControlsTest::TearDown();
  }
  // Puts a real file on disk because the list ignores paths that don't exist. Its content is not
  // audio, which is enough as long as MakeList replaces the length lookup. The same name used
  // twice gives the same path.
  std::u16string File(const char* name) {
    const std::string path = dir / name;
    test::WriteBytes(path, "sound");
    return UTF8ToWide(path);
  }
  // Tracks of clips written into the project as its saved sound track.
  void Seed(const std::vector<std::vector<PlaylistClip>>& tracks) {
    // This is a copy that the caller owns. Clips added to it reach the project only through
    // SetLinkedAudioTracks at the end.
    TRef<TTrackListAuto> model = TRef<TTrackListAuto>::Adopt(project->GetSlides()->GetLinkedAudioTracks());
    for (const auto& clips : tracks) {
      TTrackFileList* track = model->AddTrack();
      for (const PlaylistClip& c : clips) {
        TTrackFile item;
        item.Guid = NewGuid();
        item.FileName = File(c.File);
        item.Duration = c.Duration;
        item.Volume = 100;
        // Mode 1 places a clip by its pause and mode 0 by its crossfade. With mode 1 and no pause
        // the clips follow each other without a gap.
        item.CrossMode = 1;
        item.LinkedSlide = -1;
        // Slide 0 is a valid link, so the test is against 0 inclusive. A linked clip goes through
        // the model, which sets the link and may place it before clips listed earlier; an unlinked
        // one is simply appended.
        if (c.Slide >= 0) {
          model->AddLinkedItem(track, c.Slide, item, false, false);
        } else {
          track->Items.push_back(item);
        }
      }
      // Start times and the track's end are derived values, so they are computed once all clips
      // are in. Unlinked clips of 3000 and 2000 ms start at 0 and 3000.
      model->RecomputeTrack(track);
    }
    project->GetSlides()->SetLinkedAudioTracks(model.Get());
  }
  static std::u16string NewGuid() {
    // The counter is shared by all tests of the process, so no GUID repeats. Adding it to
    // 100000000000 keeps the last group at twelve digits: the first one ends in 100000000001.
    static int n = 0;
    return u"{00000000-0000-0000-0000-" + UTF8ToWide(std::to_string(100000000000 + ++n)) + u"}";
  }
  TFrameAudioList* MakeList(TStandaloneTree& tree) {
    TFrameAudioList* list = CreateFrameAudioList(tree.Root, "playlist");
    // Every file lasts 2000 ms whatever the clip's own duration says. It is set before loading
    // because the page shown by the load already takes its defaults from the file length.
    list->MusicDuration = [](const std::u16string&) { return 2000; };
    list->LoadFromProject(project.Get());
    return list;
  }
  // "H" for a header, "c" for a clip, upper-case when selected.
  static std::string Shape(TFrameAudioList* list) {
    std::string out;
    for (int32_t i = 0; i < list->TrackList()->Count(); ++i) {
      TMusicListItem* row = list->Row(i);
      const char c = row->IsHeader ? 'h' : 'c';
      // In ASCII a capital letter lies 32 below its small one, so 'h' (104) becomes 'H' (72). A
      // header and two clips with the first clip selected read "hCc".
      out += row->Selected ? static_cast<char>(c - 32) : c;
    }
    return out;
  }
  // The first index given receives the focus, so the list must not be empty. The selection is set
  // again after SetFocus so that it ends up as asked even if focusing a row changes it, and
  // ShowPage then picks the page for that final state.
  static void Select(TFrameAudioList* list, std::initializer_list<int32_t> rows) {
    list->TrackList()->DeselectAll();
    for (int32_t i : rows) list->Row(i)->SetSelected(true);
    list->Row(*rows.begin())->SetFocus();
    for (int32_t i : rows) list->Row(i)->SetSelected(true);
    list->ShowPage();
  }
  // The project's tracks as they are stored now.
  TRef<TTrackListAuto> Stored() {
    // Read anew on each call, so a result taken before SaveToProject doesn't show what was saved
    // later.
    return TRef<TTrackListAuto>::Adopt(project->GetSlides()->GetLinkedAudioTracks());
  }

  test::TempDir dir;
  TPlaylistPreviewLog log;
  TMusicPlayerFactory savedFactory = nullptr;
  TRef<TSlmProject> project;
};

TEST(PlaylistTimes, ShortAndLongFormatsDoNotWrapMinutes) {
  struct Case {
    int32_t Ms;
    const char* Short;
    const char* Long;
  };
  // Minutes run on past 59 instead of turning into hours: 3725040 ms is 62 minutes (3720000) plus
  // 5.040 seconds. The short form cuts the milliseconds off, so 59999 stays "0:59" and does not
  // round up to a minute.
  const Case cases[] = {{0, "0:00", "0:00.000"},
                        {65250, "1:05", "1:05.250"},
                        {59999, "0:59", "0:59.999"},
                        {3725040, "62:05", "62:05.040"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8Of(FormatPlaylistShort(c.Ms)), c.Short) << c.Ms;
    EXPECT_EQ(Utf8Of(FormatPlaylistLong(c.Ms)), c.Long) << c.Ms;
  }
}

TEST(PlaylistTimes, PreviewDescribesTheClipWithItsFades) {
  struct Case {
    const char* Name;
    int32_t FadeIn, FadeOut;
    std::vector<std::pair<int32_t, int32_t>> Points;
  };
  // Envelope times count from the clip's start, not from the file's. With a duration of 4000 and a
  // fade out of 700 the fall begins at 3300, while the 1500 skipped in the file appears only as
  // the item's BeginTime. Full volume is 1000.
  const Case cases[] = {
      {"no fades", 0, 0, {{0, 1000}, {4000, 1000}}},
      {"both fades", 300, 700, {{0, 0}, {300, 1000}, {3300, 1000}, {4000, 0}}},
  };
  for (const Case& c : cases) {
    TTrackFile clip;
    clip.FileName = u"/music/a.mp3";
    clip.StartInFile = 1500;
    clip.Duration = 4000;
    clip.FadeIn = c.FadeIn;
    clip.FadeOut = c.FadeOut;
    auto params = MakeRef<TCompositeParams>();
    // The description is parsed back instead of being compared as text, so the test fixes what it
    // means and not how it is spelled.
    ASSERT_TRUE(params->Parse(ClipPreviewDescription(clip))) << c.Name;
    EXPECT_EQ(params->Duration, 4000) << c.Name;
    ASSERT_EQ(params->Count(), 1) << c.Name;
    TCompositeItem* item = params->Item(0);
    EXPECT_EQ(Utf8Of(item->FileName), "/music/a.mp3") << c.Name;
    EXPECT_EQ(item->BeginTime, 1500) << c.Name;
    EXPECT_EQ(item->Duration, 4000) << c.Name;
    ASSERT_EQ(item->Volumes.Count(), 1) << c.Name;
    std::vector<std::pair<int32_t, int32_t>> points;
    for (const TVolumeItem& v : item->Volumes.Envelopes[0]->Points) points.emplace_back(v.Time, v.Volume);
    EXPECT_EQ(points, c.Points) << c.Name;
  }
}

TEST_F(AudioList, OffsetWrittenNegativeCrossfadesAndPositivePauses) {
  Seed({{{"a.wav", 3000}, {"b.wav", 2000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  ASSERT_EQ(Shape(list), "hCc") << "the first clip is selected";
  TMusicListItem* second = list->Row(2);
  struct Case {
    const char* Text;
    bool Accepted;
    int32_t CrossMode, Cross, Pause;
    const char* ReadBack;
    int32_t Start;  // once the track's times are recomputed
  };
  // The first clip ends at 3000, so -500 starts the second at 2500 and 250 at 3250. -3500 would
  // give -500 and is held at 0, though the full 3500 stays stored. The cases run on the same clip
  // in order: the refused texts must leave what "-3500" wrote, so a new accepted case belongs
  // before it. The last text is beyond 32 bits.
  const Case cases[] = {
      {"-500", true, 0, 500, 0, "-500", 2500},
      {"250", true, 1, 0, 250, "250", 3250},
      {"0", true, 1, 0, 0, "0", 3000},
      {"-3500", true, 0, 3500, 0, "-3500", 0},
      {"abc", false, 0, 3500, 0, "-3500", 0},
      {"12.5", false, 0, 3500, 0, "-3500", 0},
      {"", false, 0, 3500, 0, "-3500", 0},
      {"99999999999", false, 0, 3500, 0, "-3500", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(second->SetField(u"offset", UTF8ToWide(c.Text)), c.Accepted) << c.Text;
    // The start is a derived value. Recomputing the track here makes the check independent of
    // whether SetField has already done so.
    list->Model()->RecomputeTrack(second->Track);
    const TTrackFile* clip = second->Record();
    EXPECT_EQ(clip->CrossMode, c.CrossMode) << c.Text;
    EXPECT_EQ(clip->Cross, c.Cross) << c.Text;
    EXPECT_EQ(clip->Pause, c.Pause) << c.Text;
    EXPECT_EQ(Utf8Of(second->GetField(u"offset")), c.ReadBack) << c.Text;
    EXPECT_EQ(clip->Start, c.Start) << c.Text;
  }
}

TEST_F(AudioList, FieldsReadAndRefuseAsTheRowsShowThem) {
  Seed({{{"a.wav", 3000}, {"b.wav", 65250, 1}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  TMusicListItem* header = list->Row(0);
  TMusicListItem* linked = list->Row(2);
  EXPECT_EQ(Utf8Of(header->GetField(u"name")), "Track 1");
  EXPECT_EQ(Utf8Of(header->GetField(u"iscomment")), "");
  EXPECT_EQ(Utf8Of(header->TimeCaption()->Text), Utf8Of(FormatPlaylistShort(header->Track->End)));
  EXPECT_FALSE(header->SetField(u"volume", u"10")) << "a header has no volume";
  // The link field counts slides from 1, so the clip seeded on slide 1 reads "2". That leaves "0"
  // free to mean no link, as the unlinking below shows.
  EXPECT_EQ(Utf8Of(linked->GetField(u"linkindex")), "2");
  EXPECT_EQ(linked->LinkNumber, 2);
  EXPECT_EQ(Utf8Of(linked->TimeCaption()->Text), "1:05");
  // The file's length, 2000 ms from the replaced lookup, and not the clip's own duration of 65250.
  EXPECT_EQ(Utf8Of(linked->GetField(u"file_len")), "0:02.000");
  EXPECT_EQ(Utf8Of(linked->GetField(u"volume")), "100");
  EXPECT_EQ(Utf8Of(linked->GetField(u"nosuch")), "");
  EXPECT_FALSE(linked->SetField(u"nosuch", u"1"));
  // Read as a floating-point number this text would be 100, but the field refuses the exponent
  // form.
  EXPECT_FALSE(linked->SetField(u"volume", u"1e2"));
  EXPECT_EQ(linked->Record()->Volume, 100);
  // The field takes plain milliseconds, while the row shows minutes and seconds: 61000 reads
  // "1:01".
  EXPECT_TRUE(linked->SetField(u"duration", u"61000"));
  EXPECT_EQ(Utf8Of(linked->TimeCaption()->Text), "1:01") << "the duration updates the row's time";
  EXPECT_TRUE(linked->SetField(u"linkindex", u"")) << "an empty text unlinks";
  EXPECT_EQ(Utf8Of(linked->GetField(u"linkindex")), "0");
  // The model counts slides from 0, so this is the slide that the row called 2. A link is kept on
  // both sides, and removing it from the clip must clear the slide as well.
  EXPECT_EQ(Utf8Of(list->Model()->GetSlideLinks(1)), "") << "the slide lets go of the clip";
  // Making a track the comment track takes the mark from any other.
  EXPECT_TRUE(header->SetField(u"iscomment", u"1"));
  EXPECT_EQ(Utf8Of(header->GetField(u"iscomment")), "1");
  list->Rebuild(false);
  EXPECT_EQ(Utf8Of(list->Row(0)->Caption()->Text), "Sound Comment Track");
}

TEST_F(AudioList, ClipsOfOneTrackLinkedToOneSlideAreBothMarked) {
  Seed({{{"a.wav", 3000, 1}, {"b.wav", 2000}, {"c.wav", 2000, 1}}, {{"d.wav", 1000, 1}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  ASSERT_EQ(Shape(list), "hCcchc");
  // One entry per row: the link number, then "!" if another clip of the same track has the same
  // slide. The headers and the unlinked b.wav give 0.
  std::string marks;
  for (int32_t i = 0; i < list->TrackList()->Count(); ++i)
    marks += std::to_string(list->Row(i)->LinkNumber) + (list->Row(i)->DuplicateLink ? "!" : "") + " ";
  // The second track's clip on the same slide is not a duplicate: marks stay within a track.
  // Linked clips start with their slide: c sorts before b.
  EXPECT_EQ(marks, "0 2! 2! 0 0 2 ");
}

TEST_F(AudioList, AHeaderDeletedWithItsClipsDeletesTheTrackOnce) {
  Seed({{{"a.wav", 3000}, {"b.wav", 2000, 0}}, {{"c.wav", 1000}}, {{"d.wav", 1000}, {"e.wav", 1000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  ASSERT_EQ(Shape(list), "hCchchcc");
  // Rows 0 to 2 are the first track's header and both of its clips, row 7 is e.wav. The track must
  // go only once although its header and its clips are all selected, so three tracks become two
  // and the four rows left are two headers with one clip each.
  Select(list, {0, 1, 2, 7});
  list->DeleteSelected();
  ASSERT_EQ(list->Model()->Count(), 2) << "only the first track went";
  EXPECT_EQ(list->Model()->GetTrack(0)->Count(), 1) << "the second track keeps its clip";
  ASSERT_EQ(list->Model()->GetTrack(1)->Count(), 1);
  EXPECT_NE(Utf8Of(list->Model()->GetTrack(1)->Items[0].FileName).find("d.wav"), std::string::npos);
  EXPECT_EQ(Utf8Of(list->Model()->GetSlideLinks(0)), "") << "the deleted linked clip leaves its slide";
  EXPECT_EQ(list->TrackList()->Count(), 4);
  EXPECT_EQ(Shape(list), "Hchc") << "the focus moves up by the rows deleted before it";

  // Clips only, from the last upwards: the right ones go.
  project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000}));
  Seed({{{"a.wav", 1000}, {"b.wav", 1000}, {"c.wav", 1000}}});
  // The list holds its own copy of the tracks, so a new project has no effect until it is loaded.
  list->LoadFromProject(project.Get());
  ASSERT_EQ(Shape(list), "hCcc");
  Select(list, {1, 3});
  list->DeleteSelected();
  ASSERT_EQ(list->Model()->GetTrack(0)->Count(), 1);
  EXPECT_NE(Utf8Of(list->Model()->GetTrack(0)->Items[0].FileName).find("b.wav"), std::string::npos);
  // b.wav started at 1000 behind a.wav and moves to the front once that is gone.
  EXPECT_EQ(list->Model()->GetTrack(0)->Items[0].Start, 0) << "times recomputed";

  // The Delete key in the list does the same.
  Select(list, {1});
  // The key goes in at the root and reaches the list through the focus, which Select has put on
  // the clip's row.
  test::SendKey(tree.Root, kKeyRecordDown, p::VK_DELETE);
  EXPECT_EQ(list->Model()->GetTrack(0)->Count(), 0);
  EXPECT_EQ(Shape(list), "H") << "the header is left, focused";
}

TEST_F(AudioList, FilesAreAddedToTheFocusedTrackOrAFirstOne) {
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  ASSERT_EQ(list->Model()->Count(), 0);
  EXPECT_EQ(list->AddFile(u""), 0);
  list->AddFile(dir.WPath("missing.wav"));
  EXPECT_EQ(list->Model()->Count(), 0) << "missing files are ignored";
  list->AddFile(File("a.wav"));
  ASSERT_EQ(list->Model()->Count(), 1) << "the first clip makes the first track";
  // This refers into the first track's items. It must not be read again once c.wav has joined that
  // track, since adding an item may move the others in memory.
  const TTrackFile& first = list->Model()->GetTrack(0)->Items.at(0);
  EXPECT_EQ(first.Start, 0);
  EXPECT_EQ(first.Duration, 2000);
  EXPECT_EQ(first.Volume, 100);
  EXPECT_EQ(list->FocusedRow()->Record()->Guid, first.Guid) << "the new clip is focused";
  list->AddTrack();
  EXPECT_EQ(Shape(list), "hcH") << "a new empty track, focused";
  list->AddFile(File("b.wav"));
  ASSERT_EQ(list->Model()->GetTrack(1)->Count(), 1) << "the focused header's track takes it";
  // The GUID finds the clip wherever its row is now. Focusing it makes the first track the target
  // again after b.wav went to the second.
  list->FocusItem(first.Guid, true);
  list->AddFile(File("c.wav"));
  ASSERT_EQ(list->Model()->GetTrack(0)->Count(), 2);
  EXPECT_EQ(list->Model()->GetTrack(0)->Items[1].Start, 2000) << "after the track's last clip";
  EXPECT_EQ(list->PageIndex(), 0) << "the clip page shows the new clip";
}

TEST_F(AudioList, AddMusicAsksForFilesOnlyOnceThePostArrives) {
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  const std::u16string a = File("a.wav"), b = File("b.wav");
  int32_t asked = 0;
  list->OnOpenFiles = [&](TFrameAudioList*, bool voice, std::u16string& files, const std::u16string& current,
                          TFormServices*) {
    ++asked;
    EXPECT_FALSE(voice);
    EXPECT_TRUE(current.empty());
    // Several files come back in one text joined by "|". The middle one does not exist and is
    // skipped without stopping the rest, so two clips are added.
    files = a + u"|" + dir.WPath("gone.wav") + u"|" + b;
    return true;
  };
  list->PostCommand(u"AddMusic", u"");
  EXPECT_EQ(asked, 0) << "the chooser never opens inside the click";
  // PostCommand only queues the command. It runs when the queue is pumped, so nothing may be
  // expected of it before this call.
  Pump();
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(list->Model()->Count(), 1);
  EXPECT_EQ(list->Model()->GetTrack(0)->Count(), 2);
}

TEST_F(AudioList, ReorderedRowsRebuildTheTracksAndAClipFirstIsUndone) {
  Seed({{{"a.wav", 1000}, {"b.wav", 1000}}, {{"c.wav", 1000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  ASSERT_EQ(Shape(list), "hCchc");
  // Clip "b" moved under the second header.
  list->TrackList()->MoveItem(list->Row(2), 4);
  // The tracks are rebuilt from the order of the rows: a clip belongs to the nearest header above
  // it. The rows are now header, a, header, c, b, so b starts after c's 1000 ms.
  list->RowsReordered();
  ASSERT_EQ(list->Model()->Count(), 2);
  EXPECT_EQ(list->Model()->GetTrack(0)->Count(), 1);
  ASSERT_EQ(list->Model()->GetTrack(1)->Count(), 2);
  EXPECT_EQ(list->Model()->GetTrack(1)->Items[1].Start, 1000);
  // A clip dragged above every header: the move is undone.
  list->TrackList()->MoveItem(list->Row(1), 0);
  // A clip in row 0 has no header above it and so no track to belong to. That is why this order is
  // refused instead of being turned into tracks.
  list->RowsReordered();
  EXPECT_EQ(Shape(list).size(), 5u);
  EXPECT_TRUE(list->Row(0)->IsHeader);
  EXPECT_EQ(list->Model()->Count(), 2);
}

TEST_F(AudioList, OkWritesTheModelBackAndCancelLeavesTheProject) {
  Seed({{{"a.wav", 3000}, {"b.wav", 2000}}});
  const std::string before = test::SavedProjectText(project.Get());
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  ASSERT_TRUE(list->Row(2)->SetField(u"offset", u"-500"));
  ASSERT_TRUE(list->Row(2)->SetField(u"linkindex", u"3"));
  list->AddTrack();
  list->PageRow(2, "repeat")->SetChecked(true);
  // The whole saved text is compared, so a change leaking into any part of the project would show,
  // not only one in the tracks.
  EXPECT_EQ(test::SavedProjectText(project.Get()), before) << "editing leaves the project alone (Cancel)";

  list->SaveToProject(project.Get());
  TRef<TTrackListAuto> stored = Stored();
  EXPECT_TRUE(stored->Repeat);
  ASSERT_EQ(stored->Count(), 2);
  const TTrackFile& b = stored->GetTrack(0)->Items.at(1);
  EXPECT_EQ(b.LinkedSlide, 2);
  EXPECT_EQ(b.Start, 3000) << "linking keeps the clip where it was";
  EXPECT_EQ(b.CrossMode, 0);
  // The first two slides last 3000 and 4000 ms, so the third starts at 7000. The clip stays at
  // 3000 and thus begins 4000 ms ahead of it, which replaces the crossfade of 500 typed earlier.
  EXPECT_EQ(b.Cross, 4000) << "it overlaps the third slide's start";
  // The link is stored twice, as a slide index in the clip and as the clip's GUID in the slide,
  // and saving must write both.
  EXPECT_EQ(Utf8Of(project->GetSlides()->GetItem(2)->GetLinkedAudio()), Utf8Of(b.Guid));
}

TEST_F(AudioList, PagesFollowTheFocusedRow) {
  Seed({{{"a.wav", 3000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  // Page 0 belongs to a clip, page 1 to a track, and -1 means neither. Rows of page 2, such as the
  // total time, can be read whichever of them is showing.
  EXPECT_EQ(list->PageIndex(), 0);
  ASSERT_NE(list->ClipPage(), nullptr);
  EXPECT_TRUE(list->ClipPage()->IsVisible());
  auto* duration = dynamic_cast<TFrameTimeEdit*>(list->PageRow(0, "duration")->ValueControl());
  ASSERT_NE(duration, nullptr);
  EXPECT_EQ(duration->GetValue(), 3000);
  Select(list, {0});
  EXPECT_EQ(list->PageIndex(), 1);
  EXPECT_FALSE(list->ClipPage()->IsVisible());
  EXPECT_TRUE(list->TrackPage()->IsVisible());
  Select(list, {0, 1});
  EXPECT_EQ(list->PageIndex(), -1) << "two selected rows show no page";
  // A typed duration reaches the record and the header's time.
  Select(list, {1});
  // Setting the value in the edit passes through the same chain as typing: the clip's record
  // changes first, then the times derived from it in the header and in the total.
  duration->SetValue(65000);
  EXPECT_EQ(list->Row(1)->Record()->Duration, 65000);
  EXPECT_EQ(Utf8Of(list->Row(0)->TimeCaption()->Text), "1:05");
  std::u16string total;
  list->PageRow(2, "total_time")->GetValueText(u"", total);
  EXPECT_EQ(Utf8Of(total), "1:05.000");
}

TEST_F(AudioList, AVolumeChangeWhilePreviewingKeepsItPlaying) {
  Seed({{{"a.wav", 3000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  list->StartPreview();
  ASSERT_TRUE(list->PreviewPlaying());
  ASSERT_EQ(log.Opened.size(), 1u);
  EXPECT_TRUE(IsCompositeText(log.Opened[0]));
  EXPECT_EQ(log.Plays, 1);
  auto* volume = dynamic_cast<TFrameEdit*>(list->PageRow(0, "volume")->ValueControl());
  ASSERT_NE(volume, nullptr);
  volume->SetText(u"50");
  EXPECT_EQ(list->Row(1)->Record()->Volume, 50);
  ASSERT_FALSE(log.Volumes.empty());
  // The clip's percent is handed over as a gain, 50 / 100 = 0.5. It goes to the channel that is
  // already open, so no new description is needed.
  EXPECT_FLOAT_EQ(log.Volumes.back(), 0.5f);
  EXPECT_EQ(log.Stops, 0) << "the preview was not stopped";
  EXPECT_EQ(log.Opened.size(), 1u) << "nor opened again";
  EXPECT_TRUE(list->PreviewPlaying());

  // Any other change stops it.
  auto* fade = dynamic_cast<TFrameTimeEdit*>(list->PageRow(0, "fadein")->ValueControl());
  // Fades are written into the description the channel was opened with, so a playing channel can't
  // take them over and the preview has to stop.
  fade->SetValue(400);
  EXPECT_EQ(list->Row(1)->Record()->FadeIn, 400);
  EXPECT_EQ(log.Stops, 1);
  EXPECT_FALSE(list->PreviewPlaying());

  // Played to the end: the tick stops it at the end.
  list->StartPreview();
  // Stands in for three seconds of playback. The preview notices its end only in PreviewTick, by
  // comparing the position with the clip's duration.
  log.Position = 3000;
  list->PreviewTick();
  EXPECT_FALSE(list->PreviewPlaying());
  EXPECT_EQ(list->PreviewPosition(), 3000);
}

TEST_F(AudioList, ThePlayerBarStartsPausesAndResumesThePreview) {
  Seed({{{"a.wav", 3000}, {"b.wav", 8000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  TFrameMediaPanel* player = list->Player();
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->Duration(), 3000) << "the focused clip's duration";
  EXPECT_EQ(player->SecondButton(), nullptr);
  Select(list, {2});
  EXPECT_EQ(player->Duration(), 8000);
  EXPECT_EQ(player->Position(), 0);

  player->FirstButton()->Click();
  ASSERT_TRUE(list->PreviewPlaying());
  EXPECT_EQ(player->FirstButton()->IconIndex, kMediaPanelGlyphPause);
  log.Position = 2000;
  list->PreviewTick();
  EXPECT_EQ(player->Position(), 2000) << "the bar follows the channel";

  // A drag pauses and moves the channel; the release plays on from there.
  TFrameMediaTracker* slider = player->Slider();
  slider->Dragging = true;
  // The slider works in fractions of the duration: 0.5 of 8000 ms is 4000. Dragging has to be set
  // first, because it makes this a seek that pauses the channel.
  slider->SetPositionEx(false, 0.5f);
  EXPECT_EQ(log.Stops, 1);
  EXPECT_EQ(log.Position, 4000);
  // The channel is stopped at this point, just as it would be after its end. The tick must tell
  // the two apart, or a slow drag would end the preview.
  list->PreviewTick();
  EXPECT_TRUE(list->PreviewPlaying()) << "a paused drag is no end";
  slider->Dragging = false;
  slider->Change(nullptr);
  // Resuming opens a second channel at the new place instead of restarting the stopped one.
  ASSERT_EQ(log.Opened.size(), 2u);
  EXPECT_EQ(log.OpenedAt[1], 4000);
  EXPECT_TRUE(list->PreviewPlaying());

  // A click on its own row keeps it playing; focusing another clip stops it.
  list->ShowPage();
  EXPECT_TRUE(list->PreviewPlaying());
  Select(list, {1});
  EXPECT_FALSE(list->PreviewPlaying());
  EXPECT_EQ(player->Duration(), 3000);
  EXPECT_EQ(player->Position(), 0);
  Select(list, {2});
  player->FirstButton()->Click();
  ASSERT_TRUE(list->PreviewPlaying());

  player->FirstButton()->Click();
  EXPECT_FALSE(list->PreviewPlaying());
  EXPECT_EQ(player->FirstButton()->IconIndex, kMediaPanelGlyphPlay);
  // Leaving the clip page stops a preview too.
  player->FirstButton()->Click();
  Select(list, {0});
  EXPECT_FALSE(list->PreviewPlaying());
}

TEST_F(AudioList, AReplacedClipTakesTheFileAndANewGuidAndKeepsItsSlide) {
  Seed({{{"a.wav", 3000}, {"b.wav", 2000, 1}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  // A copy, not a reference, because the replacement overwrites the GUID in the record.
  const std::u16string oldGuid = list->Row(2)->Record()->Guid;
  const std::u16string replacement = File("new.wav");
  std::u16string offeredCurrent;
  // The chooser callback reads this variable by reference, so each attempt below can give a
  // different answer without a new callback.
  std::u16string answer = replacement;
  list->OnOpenFiles = [&](TFrameAudioList*, bool, std::u16string& files, const std::u16string& current, TFormServices*) {
    offeredCurrent = current;
    files = answer;
    return true;
  };
  // A missing file and the same file change nothing.
  list->FocusItem(oldGuid, true);
  for (const std::u16string& ignored : {dir.WPath("gone.wav"), list->Row(2)->Record()->FileName}) {
    answer = ignored;
    // The text sent with the command is the clip's present file, and the callback receives it as
    // the current one.
    list->PostCommand(u"ReplaceMusic", list->Row(2)->Record()->FileName);
    Pump();
    EXPECT_EQ(list->Row(2)->Record()->Guid, oldGuid) << Utf8Of(ignored);
  }
  answer = replacement;
  const std::u16string oldFile = list->Row(2)->Record()->FileName;
  list->PostCommand(u"ReplaceMusic", oldFile);
  EXPECT_EQ(list->Row(2)->Record()->FileName, oldFile) << "only once the post arrives";
  Pump();
  EXPECT_EQ(offeredCurrent, oldFile) << "the chooser starts at the clip's file";
  // The row and its record are fetched anew after the pump, since the replacement may have rebuilt
  // them.
  TMusicListItem* row = list->FocusedRow();
  ASSERT_NE(row, nullptr);
  TTrackFile* clip = row->Record();
  EXPECT_EQ(clip->FileName, replacement);
  EXPECT_NE(clip->Guid, oldGuid);
  EXPECT_EQ(row->Name, Utf8Of(clip->Guid)) << "the row is named after the new GUID";
  EXPECT_EQ(clip->LinkedSlide, 1) << "linked again to its slide";
  EXPECT_EQ(Utf8Of(list->Model()->GetSlideLinks(1)), Utf8Of(clip->Guid));
  EXPECT_EQ(row->LinkNumber, 2);
  // The icon is checked only if its image could be loaded; the link number is expected either way.
  if (list->LinkImage() != nullptr) {
    ASSERT_NE(row->LinkIcon(), nullptr);
    EXPECT_TRUE(row->LinkIcon()->IsVisible());
    EXPECT_LT(row->LinkIcon()->BoundsRect().Right, row->LinkCaption()->BoundsRect().Left) << "the icon before the number";
  }
}

TEST_F(AudioList, UnknownCommandsAssertAndEnterGoesToTheOwner) {
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  auto other = MakeRef<TPostData>(u"Shuffle", u"");
  // The command is run directly instead of being posted, so the exception comes straight back to
  // the test.
  EXPECT_THROW(list->RunCommand(other.Get()), EAbort);
  int32_t enters = 0;
  list->OnEnter = [&](TFrameAudioList*) { ++enters; };
  list->SetFocus();
  test::SendKey(tree.Root, kKeyRecordDown, p::VK_RETURN);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(list->ButtonCount(), 3);
  EXPECT_EQ(list->Button(0)->Name, "AddTrack");
  EXPECT_EQ(list->Button(2)->Name, "DelItem");
  // The width follows from the height and is rounded, not cut: a height of 18 gives 21.99996 and
  // so 22.
  EXPECT_EQ(list->Button(2)->Width(), static_cast<int32_t>(std::lround(list->Button(2)->Height() * 1.22222)));
}

TEST_F(AudioList, TheRowMenuOffersWhatTheSelectionAllowsAndActsOnIt) {
  Seed({{{"a.wav", 3000}, {"b.wav", 2000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  struct Case {
    const char* Name;
    std::vector<int32_t> Selected;
    int32_t Row;  // under the mouse
    bool Replace, Delete;
  };
  // Replacing needs exactly one selected clip with the mouse on it, while deleting only needs the
  // row under the mouse to be selected. In the second case a clip is selected, but not the one
  // pointed at, so both are off.
  const Case cases[] = {
      {"one selected clip", {1}, 1, true, true},
      {"an unselected clip", {1}, 2, false, false},
      {"a selected header", {0}, 0, false, true},
      {"one of two selected clips", {1, 2}, 2, false, true},
  };
  for (const Case& c : cases) {
    // Only the selection is set here, without the focus and page changes of Select, because the
    // menu is expected to depend on the selection and the row alone.
    list->TrackList()->DeselectAll();
    for (int32_t i : c.Selected) list->Row(i)->SetSelected(true);
    TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(list->BuildRowMenu(list->Row(c.Row)));
    ASSERT_EQ(menu->Count(), 3) << c.Name;
    EXPECT_EQ(menu->Item(0).Key, "ReplaceAudio") << c.Name;
    EXPECT_EQ(!menu->Item(0).Disabled, c.Replace) << c.Name;
    EXPECT_EQ(Utf8Of(menu->Item(1).Caption), "-") << c.Name;
    EXPECT_EQ(menu->Item(2).Key, "DelItem") << c.Name;
    EXPECT_EQ(!menu->Item(2).Disabled, c.Delete) << c.Name;
    EXPECT_NE(menu->Item(2).Shortcut, 0) << c.Name;
    EXPECT_EQ(menu->MarkedIndex, 0) << c.Name;
  }
  // Choosing "DelItem" deletes the selection.
  Select(list, {2});
  TRef<TMenuDesc> menu = TRef<TMenuDesc>::Adopt(list->BuildRowMenu(list->Row(2)));
  menu->ChooseItem(2);
  EXPECT_EQ(list->Model()->GetTrack(0)->Count(), 1);
}

TEST_F(AudioList, TheTrackPageNamesTheTrackAndTheDragImageShowsTheRow) {
  Seed({{{"a.wav", 3000, 0}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  Select(list, {0});
  ASSERT_EQ(list->PageIndex(), 1);
  auto* name = dynamic_cast<TFrameEdit*>(list->PageRow(1, "name")->ValueControl());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(Utf8Of(name->GetText()), "") << "a nameless track";
  name->SetText(u"Narration");
  // A track keeps its name in the FileName field of its record; it is no path.
  EXPECT_EQ(Utf8Of(list->Model()->GetTrack(0)->FileName), "Narration");
  EXPECT_EQ(Utf8Of(list->Row(0)->Caption()->Text), "Narration");
  name->SetText(u"");
  EXPECT_EQ(Utf8Of(list->Row(0)->Caption()->Text), "Track 1") << "an empty name shows the language's track caption";

  TMusicListItem* clip = list->Row(1);
  // A drag image for a single row takes that row's size and captions. With several rows it is
  // given no row, only the count, and shows that as text.
  auto* ghost = New<TDragConrol>(tree.Root->CreateChildFrame(), clip, 1);
  EXPECT_EQ(ghost->Width(), clip->Width());
  EXPECT_EQ(ghost->Height(), clip->Height());
  std::string texts;
  for (TFrameControl* c = ghost->FirstChild(); c != nullptr; c = c->NextSibling())
    if (auto* caption = dynamic_cast<TFrameCaption*>(c)) texts += caption->Name + "=" + Utf8Of(caption->Text) + " ";
  // The space after the number ends the entry, so "link=1 " can't match a link number such as 12.
  EXPECT_NE(texts.find("link=1 "), std::string::npos) << texts;
  EXPECT_NE(texts.find("time=0:03 "), std::string::npos) << texts;
  EXPECT_NE(texts.find("a.wav"), std::string::npos) << texts;
  ghost->Free();
  auto* many = New<TDragConrol>(tree.Root->CreateChildFrame(), nullptr, 3);
  EXPECT_EQ(Utf8Of(dynamic_cast<TFrameCaption*>(many->FirstChild())->Text), "Drag 3 Items");
  many->Free();
}

TEST_F(AudioList, PageLabelsReadAsPlainWordsWithoutALanguageFile) {
  Seed({{{"a.wav", 3000}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  // Each page is shown once before its labels are read, first the track's and then the clip's.
  Select(list, {0});
  Select(list, {1});
  struct Case {
    int32_t page;
    const char* row;
    const char* label;
  };
  const Case cases[] = {
      {0, "offset", "Offset"},   {0, "startoffs", "Start in File"}, {0, "duration", "Duration"},
      {0, "fadein", "Fade In"},  {0, "fadeout", "Fade Out"},        {1, "time", "Length"},
      {1, "name", "Name"},
  };
  for (const Case& c : cases) {
    TFramePropItem* row = list->PageRow(c.page, c.row);
    ASSERT_NE(row, nullptr) << c.row;
    EXPECT_EQ(Utf8Of(row->Label()->Text), c.label) << c.row;
  }
}

TEST_F(AudioList, TheDurationDefaultIsTheFileAfterTheStartOffsetAndFollowsIt) {
  Seed({{{"a.wav", 1500}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);  // files last 2000 ms
  ASSERT_EQ(list->PageIndex(), 0);
  TFramePropItem* duration = list->PageRow(0, "duration");
  // The default is what the file has left after the start offset, here 2000 - 0. The clip's own
  // 1500 plays no part in it.
  EXPECT_EQ(Utf8Of(duration->Link()), "2000");
  auto* start = dynamic_cast<TFrameTimeEdit*>(list->PageRow(0, "startoffs")->ValueControl());
  ASSERT_NE(start, nullptr);
  start->SetValue(500);
  EXPECT_EQ(list->Row(1)->Record()->StartInFile, 500);
  EXPECT_EQ(Utf8Of(duration->Link()), "1500") << "a new start offset moves the default";
  // 2000 - 2600 would be negative and is held at 0.
  start->SetValue(2600);
  EXPECT_EQ(Utf8Of(duration->Link()), "0") << "an offset past the end leaves nothing";
  start->SetValue(800);
  // A click on the label writes the default as milliseconds, not as typed time.
  duration->Label()->Click();
  // The default is 2000 - 800 = 1200 and must arrive as milliseconds in both the record and the
  // edit. The row then shows whole seconds only, "0:01".
  EXPECT_EQ(list->Row(1)->Record()->Duration, 1200);
  EXPECT_EQ(dynamic_cast<TFrameTimeEdit*>(duration->ValueControl())->GetValue(), 1200);
  EXPECT_EQ(Utf8Of(list->Row(1)->TimeCaption()->Text), "0:01");
}

TEST_F(AudioList, AClickOnARowLabelWritesThatRowsDefault) {
  Seed({{{"a.wav", 1500}}});
  TStandaloneTree tree(700, 500);
  TFrameAudioList* list = MakeList(tree);
  ASSERT_EQ(list->PageIndex(), 0);
  struct Case {
    const char* Row;
    const char16_t* Other;  // a value away from the default, written first
    const char* Default;
  };
  // The offset is tried with both signs because a positive one is stored as a pause and a negative
  // one as a crossfade, and the default has to clear either.
  const Case cases[] = {
      {"offset", u"700", "0"},   {"offset", u"-300", "0"}, {"startoffs", u"400", "0"},
      {"fadein", u"250", "0"},   {"fadeout", u"350", "0"}, {"volume", u"50", "100"},
  };
  for (const Case& c : cases) {
    TFramePropItem* row = list->PageRow(0, c.Row);
    ASSERT_NE(row, nullptr) << c.Row;
    EXPECT_EQ(Utf8Of(row->Link()), c.Default) << c.Row;
    const std::u16string field = UTF8ToWide(c.Row);
    row->SetValueText(c.Other, true);
    // Makes sure the field has really left its default. Otherwise a click that does nothing would
    // pass the check after it.
    ASSERT_EQ(list->Row(1)->GetField(field), c.Other) << c.Row << " kept its old value";
    row->Label()->Click();
    EXPECT_EQ(Utf8Of(list->Row(1)->GetField(field)), c.Default) << c.Row << " after " << Utf8Of(c.Other);
    std::u16string shown;
    row->GetValueText(u"", shown);
    EXPECT_FALSE(shown.empty()) << c.Row << " shows its default";
  }
}

}  // namespace
}  // namespace slm
