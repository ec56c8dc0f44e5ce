// The sound tracks' bridge to the project: clip pixels, overlaps, red marks and crossfades; the
// track under a point; links, drags, ripples, removal and drops written into the project's Music
// object as one undo state each, restored byte for byte; clip lengths of sine files made by sox
// against ffprobe.
#include "editor/timeline/sound/kvSlmWaveTracks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/CacheMusicTimes.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"

namespace slm::test {

// A record as a test writes it: file, start and duration in ms, offset into the file.
struct WaveClip {
  const char16_t* File;
  int32_t Start;
  int32_t Duration;
  int32_t Offset = 0;
};

class WaveTracksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgram();
    SetMusicTimesFolder(dir.WPath("times") + u"/");
    std::filesystem::create_directories(dir / "times");
    project = TRef<TSlmProject>::Adopt(ProjectWithSlides({3000, 3000, 3000, 3000}));
    undo = InstallSlmUndo(project.Get());
    list = MakeRef<TWaveTrackList>();
    list->GetSlide = [this](int32_t i) { return project->GetSlides()->GetItem(i); };
    list->SlideChanged = [this](int32_t i) { undo->SlideChanged(i); };
    list->Commit = [this](TWaveTrackList* l) {
      // What the timeline does: the model into the project, one undo state, the tracks again.
      l->SaveTracks(project->GetMusicObject());
      undo->MarkMainChanged();
      undo->Commit();
      ++commits;
      Reload();
    };
  }
  void TearDown() override { FinalizeMusicTimesCache(); }

  // The tracks read again from the project, as the timeline does on a change; a project without
  // sound keeps no Music object.
  void Reload() { list->LoadTracks(FindMusicObject(project->GetIniFile()->FindSection(u"Main"))); }

  // Tracks of records committed as the starting state.
  void Seed(const std::vector<std::vector<WaveClip>>& tracks) {
    TTrackList* model = list->Model();
    for (const auto& clips : tracks) {
      TTrackFileList* track = model->AddTrack();
      for (const WaveClip& clip : clips) {
        TTrackFile& record = track->Items[size_t(track->AddItem())];
        record.Guid = u"{" + std::u16string(clip.File) + u"}";
        record.FileName = clip.File;
        record.Start = clip.Start;
        record.Duration = clip.Duration;
        record.StartInFile = clip.Offset;
        record.Volume = 100;
      }
      track->SortItems();
    }
    list->Commit(list.Get());
    commits = 0;
  }
  // Starts of the records, per track.
  std::vector<std::vector<int32_t>> Starts() {
    std::vector<std::vector<int32_t>> out;
    for (int32_t k = 0; k < list->TrackCount(); ++k) {
      out.emplace_back();
      for (const TTrackFile& record : list->GetTrack(k)->Items) out.back().push_back(record.Start);
    }
    return out;
  }
  std::vector<std::u16string> Files(int32_t track) {
    std::vector<std::u16string> out;
    for (const TTrackFile& record : list->GetTrack(track)->Items) out.push_back(record.FileName);
    return out;
  }
  std::string Text() { return SavedProjectText(project.Get()); }
  // The edit made one undo state; undo gives the saved text of before, redo that of after.
  void ExpectOneUndoState(const std::string& before, const char* what) {
    EXPECT_EQ(commits, 1) << what;
    const std::string after = Text();
    EXPECT_NE(after, before) << what;
    ASSERT_TRUE(undo->Undo()) << what;
    EXPECT_EQ(Text(), before) << what;
    ASSERT_TRUE(undo->Redo()) << what;
    EXPECT_EQ(Text(), after) << what;
    Reload();
  }
  // A stereo sine of the length made by sox.
  std::u16string Sine(const std::string& name, const std::string& seconds) {
    const std::string file = dir / name;
    EXPECT_EQ(RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", seconds, "sine", "440"}), 0) << name;
    return UTF8ToWide(file);
  }
  static int32_t ProbedMs(const std::u16string& file) {
    return int32_t(std::lround(std::atof(Probe(WideToUTF8(file))["format.duration"].c_str()) * 1000.0));
  }

  TempDir dir;
  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  TRef<TWaveTrackList> list;
  int32_t commits = 0;
};

TEST(WaveClipGeometry, ClipsShareTheirEdgePixelAndOnlyWiderOverlapsCrossfade) {
  struct Case {
    int32_t Start, Duration;
    double Scale;
    int32_t Left, Width;
  };
  const Case cases[] = {
      {5000, 2000, 0.0, 0, 1},     {1000, 2000, 0.02, 20, 41}, {3000, 1000, 0.02, 60, 21},
      {1025, 50, 0.02, 20, 3},     {0, 0, 0.5, 0, 1},          {250, 500, 0.1, 25, 51},
  };
  for (const Case& c : cases) {
    const TWaveClipBox box = WaveClipBox(c.Start, c.Duration, c.Scale);
    EXPECT_EQ(box.Left, c.Left) << c.Start << "+" << c.Duration << " at " << c.Scale;
    EXPECT_EQ(box.Width, c.Width) << c.Start << "+" << c.Duration << " at " << c.Scale;
  }
  // A clip starting where another ends overlaps it by its shared pixel: no crossfade. One more
  // millisecond per pixel of overlap makes one.
  struct Pair {
    int32_t SecondStart;
    int32_t Overlap;
    bool Crossfade;
  };
  const Pair pairs[] = {{3000, 1, false}, {3050, 0, false}, {2950, 2, true}, {2000, 21, true}, {4000, -19, false}};
  for (const Pair& p : pairs) {
    std::vector<TWaveClipBox> boxes = {WaveClipBox(p.SecondStart, 1000, 0.02), WaveClipBox(1000, 2000, 0.02)};
    ComputeWaveOverlaps(boxes);
    EXPECT_EQ(boxes[1].Overlap, 0) << "the first in x order";
    EXPECT_EQ(boxes[0].Overlap, p.Overlap) << p.SecondStart;
    EXPECT_EQ(WaveCrossfadeShown(boxes[0].Overlap, boxes[0].Width, 0, boxes[0].Width), p.Crossfade) << p.SecondStart;
  }
  // Hidden clips take no part.
  std::vector<TWaveClipBox> boxes = {WaveClipBox(0, 2000, 0.02), WaveClipBox(1000, 2000, 0.02),
                                     WaveClipBox(1500, 2000, 0.02)};
  boxes[1].Visible = false;
  ComputeWaveOverlaps(boxes);
  EXPECT_EQ(boxes[1].Overlap, 0);
  EXPECT_EQ(boxes[2].Overlap, 41 - 30);
  // The crossfade's visible band must start inside the overlap.
  EXPECT_FALSE(WaveCrossfadeShown(10, 40, 10, 40));
  EXPECT_FALSE(WaveCrossfadeShown(10, 9, 0, 40));
  EXPECT_TRUE(WaveCrossfadeShown(10, 40, 9, 40));
  EXPECT_EQ(WaveCrossfadeKey(10, 60, 4, 8), "10:60:4:8");
  EXPECT_EQ(WaveCrossfadeKey(10, 60, 0, 300), "10:60:0:10");
}

TEST(WaveClipGeometry, ACoveredClipAndEveryTripleOverlapAreMarkedRed) {
  const TRect client{0, 2, 1000, 70};
  // b lies strictly inside a: b's stretch is red.
  std::vector<TWaveClipBox> covered = {WaveClipBox(0, 4000, 0.05), WaveClipBox(1000, 1000, 0.05)};
  EXPECT_EQ(WaveCoverRects(covered, client), (std::vector<TRect>{{50, 2, 101, 70}}));
  // Sharing the right edge is not lying inside.
  std::vector<TWaveClipBox> flush = {WaveClipBox(0, 4000, 0.05), WaveClipBox(3000, 1000, 0.05)};
  EXPECT_TRUE(WaveCoverRects(flush, client).empty());
  // Three overlapping clips: where the first and the third meet is red; cut to the client.
  std::vector<TWaveClipBox> three = {WaveClipBox(2000, 2000, 0.05), WaveClipBox(0, 3000, 0.05),
                                     WaveClipBox(1000, 3000, 0.05)};
  EXPECT_EQ(WaveCoverRects(three, client), (std::vector<TRect>{{100, 2, 151, 70}}));
  EXPECT_EQ(WaveCoverRects(three, TRect{0, 2, 120, 70}), (std::vector<TRect>{{100, 2, 120, 70}}));
  // Clips in a row, each touching the next: nothing is red.
  std::vector<TWaveClipBox> row = {WaveClipBox(0, 1000, 0.05), WaveClipBox(1000, 1000, 0.05),
                                   WaveClipBox(2000, 1000, 0.05)};
  EXPECT_TRUE(WaveCoverRects(row, client).empty());
}

TEST(WaveClipGeometry, TheCrossfadeOutlineFollowsBothSquareRootCurves) {
  const int32_t w = 41, h = 31;
  const std::vector<TFloatPoint> points = WaveCrossfadeOutline(w, h);
  // (0, -100), rows 0, 3, .., 27 and 30, two points below, the same rows back, (w - 1, -100).
  ASSERT_EQ(points.size(), 1u + 11u + 2u + 11u + 1u);
  EXPECT_EQ(points.front(), (TFloatPoint{0, -100}));
  EXPECT_EQ(points.back(), (TFloatPoint{40, -100}));
  EXPECT_EQ(points[1], (TFloatPoint{0, 0}));
  EXPECT_EQ(points[11], (TFloatPoint{40, 30}));
  EXPECT_EQ(points[12], (TFloatPoint{40, 131}));
  EXPECT_EQ(points[13], (TFloatPoint{0, 131}));
  EXPECT_EQ(points[14], (TFloatPoint{0, 30}));
  for (int32_t k = 1; k <= 11; ++k) {
    const TFloatPoint in = points[size_t(k)];
    const TFloatPoint out = points[size_t(25 - k)];
    EXPECT_EQ(in.Y, out.Y) << k;
    EXPECT_NEAR(in.X, 40 * std::sqrt(in.Y / 30.0), 1e-4) << k;
    EXPECT_NEAR(out.X, 40 - in.X, 1e-4) << "mirrored " << k;
  }
  EXPECT_TRUE(WaveCrossfadeOutline(0, 31).empty());
  EXPECT_EQ(WaveCrossfadeOutline(5, 1).size(), 6u) << "one row: no division by a zero height";
}

TEST(WaveTrackHitTest, PointsFallInsideTracksOrInTheGapsBetweenThem) {
  // Two tracks of 72 pixels with margins 2 and 2, the first at 100.
  const std::vector<TWaveTrackRow> rows = {{100, 72, 2, 2}, {172, 72, 2, 2}};
  struct Case {
    int32_t Y;
    bool Inside;
    int32_t Index;
  };
  const Case cases[] = {
      {27, false, -1},  {28, false, 0},  {102, false, 0}, {103, true, 0},  {168, true, 0},
      {169, false, 1},  {174, false, 1}, {175, true, 1},  {240, true, 1},  {241, false, 2},
      {243, false, 2},  {244, false, 2}, {5000, false, 2},
  };
  for (const Case& c : cases) {
    const TWaveTrackHit hit = WaveTrackAtPoint(rows, c.Y);
    EXPECT_EQ(hit.Inside, c.Inside) << "y " << c.Y;
    EXPECT_EQ(hit.Index, c.Index) << "y " << c.Y;
  }
  EXPECT_EQ(WaveTrackAtPoint({}, 50).Index, 0) << "no tracks: the gap at the count";
}

TEST_F(WaveTracksTest, LinkingAClipToASlideUnlinksTheOtherClipOfItsTrack) {
  Seed({{{u"a.wav", 0, 2000}, {u"b.wav", 2000, 2000}}, {{u"c.wav", 500, 1000}}});
  ASSERT_TRUE(list->LinkItem(0, 0, 1));
  ASSERT_TRUE(list->LinkItem(1, 0, 1));
  EXPECT_EQ(project->GetSlides()->GetItem(1)->GetLinkedAudio(), u"{a.wav}{c.wav}");
  commits = 0;
  const std::string before = Text();
  ASSERT_TRUE(list->LinkItem(0, 1, 1));
  EXPECT_EQ(list->GetItemLink(0, 0), -1);
  EXPECT_EQ(list->GetItemLink(0, 1), 1);
  EXPECT_EQ(list->GetItemLink(1, 0), 1) << "another track keeps its clip on the slide";
  EXPECT_EQ(project->GetSlides()->GetItem(1)->GetLinkedAudio(), u"{c.wav}{b.wav}");
  EXPECT_EQ(Starts(), (std::vector<std::vector<int32_t>>{{0, 2000}, {500}})) << "linking keeps the time";
  ExpectOneUndoState(before, "link");
  // The slide it already has: nothing, no commit.
  commits = 0;
  EXPECT_FALSE(list->LinkItem(0, 1, 1));
  EXPECT_EQ(commits, 0);
  // Moving to another slide leaves the first one's value.
  ASSERT_TRUE(list->LinkItem(0, 1, 2));
  EXPECT_EQ(project->GetSlides()->GetItem(1)->GetLinkedAudio(), u"{c.wav}");
  EXPECT_EQ(project->GetSlides()->GetItem(2)->GetLinkedAudio(), u"{b.wav}");
  // Unlinking; below -1 counts as -1.
  ASSERT_TRUE(list->LinkItem(0, 1, -5));
  EXPECT_EQ(project->GetSlides()->GetItem(2)->GetLinkedAudio(), u"");
  EXPECT_EQ(list->GetItemLink(0, 1), -1);
  // Out of range or without Commit: false.
  EXPECT_FALSE(list->LinkItem(0, 2, 1));
  EXPECT_FALSE(list->LinkItem(2, 0, 1));
  list->Commit = nullptr;
  EXPECT_FALSE(list->LinkItem(0, 0, 3));
}

TEST_F(WaveTracksTest, AShiftDragRipplesTheLaterClipsOfTheTrackByTheChangeOfItsEnd) {
  Seed({{{u"a.wav", 0, 2000}, {u"b.wav", 2000, 1000}, {u"c.wav", 4000, 1000}}, {{u"d.wav", 3000, 1000}}});
  const double s = 0.02;
  struct Case {
    const char* What;
    TWaveDragEnd Drag;
    int32_t Item;
    std::vector<int32_t> Starts;
    std::vector<int32_t> Durations;
  };
  const Case cases[] = {
      {"move with Shift", {1, true, false, 10, 41}, 0, {500, 2500, 4500}, {2000, 1000, 1000}},
      {"move alone", {1, false, false, 10, 41}, 0, {500, 2000, 4000}, {2000, 1000, 1000}},
      {"right edge with Shift", {3, true, false, 0, 51}, 0, {0, 2500, 4500}, {2500, 1000, 1000}},
      {"right edge alone", {3, false, false, 0, 51}, 0, {0, 2000, 4000}, {2500, 1000, 1000}},
      {"middle clip moved back with Shift", {1, true, false, 30, 21}, 1, {0, 1500, 3500}, {2000, 1000, 1000}},
  };
  const std::string seeded = Text();
  for (const Case& c : cases) {
    commits = 0;
    const std::string before = Text();
    ASSERT_TRUE(list->EndItemDrag(0, c.Item, c.Drag, s)) << c.What;
    std::vector<int32_t> starts, durations;
    for (const TTrackFile& r : list->GetTrack(0)->Items) {
      starts.push_back(r.Start);
      durations.push_back(r.Duration);
    }
    EXPECT_EQ(starts, c.Starts) << c.What;
    EXPECT_EQ(durations, c.Durations) << c.What;
    EXPECT_EQ(Starts()[1], std::vector<int32_t>{3000}) << c.What << ": other tracks stay";
    ExpectOneUndoState(before, c.What);
    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(Text(), seeded);
    Reload();
  }
  // Dropped where it was, or at a scale too small to place anything: nothing changes.
  commits = 0;
  EXPECT_FALSE(list->EndItemDrag(0, 1, {1, true, false, 40, 21}, s));
  EXPECT_FALSE(list->EndItemDrag(0, 1, {1, true, false, 60, 21}, 0.00005));
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(Text(), seeded);
}

TEST_F(WaveTracksTest, TrimmingTheLeftEdgeBackToTheFilesFirstPixelRestoresTheWholeOffset) {
  // At 0.03 px/ms the file's beginning (start 1010 - offset 350 = 660 ms) lies at pixel 20 (19.8),
  // which maps back to 667 ms: rounding alone would leave 7 ms of offset.
  Seed({{{u"a.wav", 1010, 3000, 350}, {u"b.wav", 5000, 1000}}});
  const std::string before = Text();
  ASSERT_TRUE(list->EndItemDrag(0, 0, {2, true, false, 20, 101}, 0.03));
  const TTrackFile& a = list->GetTrack(0)->Items[0];
  EXPECT_EQ(a.StartInFile, 0);
  EXPECT_EQ(a.Start, 660);
  EXPECT_EQ(a.Duration, 3350);
  EXPECT_EQ(list->GetTrack(0)->Items[1].Start, 5000) << "the end stayed: nothing ripples";
  ExpectOneUndoState(before, "trim back");
  // Trimming in takes the offset along; no further than the clip is long.
  commits = 0;
  ASSERT_TRUE(list->EndItemDrag(0, 0, {2, true, false, 30, 91}, 0.03));
  EXPECT_EQ(list->GetTrack(0)->Items[0].Start, 1000);
  EXPECT_EQ(list->GetTrack(0)->Items[0].StartInFile, 340);
  EXPECT_EQ(list->GetTrack(0)->Items[0].Duration, 3010);
  // One pixel left of the file's beginning cannot add more than the offset.
  commits = 0;
  ASSERT_TRUE(list->EndItemDrag(0, 0, {2, true, false, 5, 101}, 0.03));
  EXPECT_EQ(list->GetTrack(0)->Items[0].StartInFile, 0);
  EXPECT_EQ(list->GetTrack(0)->Items[0].Start, 660);
  EXPECT_FALSE(list->EndItemDrag(0, 0, {2, true, false, 0, 101}, 0.03)) << "no offset left";
}

TEST_F(WaveTracksTest, AClipReleasedAboveTheFirstTrackIsRemovedAndOthersChangeTracks) {
  Seed({{{u"a.wav", 0, 2000}, {u"b.wav", 2000, 1000}}, {{u"c.wav", 500, 1000}}});
  // More than one track height above the first track: no target.
  const std::vector<TWaveTrackRow> rows = {{100, 72, 2, 2}, {172, 72, 2, 2}};
  const TWaveTrackHit above = WaveTrackAtPoint(rows, 20);
  ASSERT_EQ(above.Index, -1);
  std::string before = Text();
  ASSERT_TRUE(list->EndItemDrag(1, 0, {1, false, true, 10, 21, above.Index, !above.Inside}, 0.02));
  ASSERT_EQ(list->TrackCount(), 1) << "the emptied track went";
  EXPECT_EQ(Files(0), (std::vector<std::u16string>{u"a.wav", u"b.wav"}));
  ExpectOneUndoState(before, "removed");
  // Into the gap above the first track: a new first track at the dropped time.
  commits = 0;
  before = Text();
  const TWaveTrackHit gap = WaveTrackAtPoint(rows, 90);
  ASSERT_FALSE(gap.Inside);
  ASSERT_EQ(gap.Index, 0);
  ASSERT_TRUE(list->EndItemDrag(0, 1, {1, false, true, 150, 21, gap.Index, true}, 0.02));
  ASSERT_EQ(list->TrackCount(), 2);
  EXPECT_EQ(Files(0), std::vector<std::u16string>{u"b.wav"});
  EXPECT_EQ(Starts(), (std::vector<std::vector<int32_t>>{{7500}, {0}}));
  ExpectOneUndoState(before, "to a new track");
  // Onto its own track, freely: a plain move.
  commits = 0;
  ASSERT_TRUE(list->EndItemDrag(1, 0, {1, false, true, 20, 41, 1, false}, 0.02));
  EXPECT_EQ(Starts(), (std::vector<std::vector<int32_t>>{{7500}, {1000}}));
  // Onto another track: appended there in time order, and its own empty track goes.
  commits = 0;
  ASSERT_TRUE(list->EndItemDrag(1, 0, {1, false, true, 20, 41, 0, false}, 0.02));
  ASSERT_EQ(list->TrackCount(), 1);
  EXPECT_EQ(Files(0), (std::vector<std::u16string>{u"a.wav", u"b.wav"}));
  EXPECT_EQ(commits, 1);
}

TEST_F(WaveTracksTest, ThreeFilesDroppedBetweenTwoTracksMakeOneNewTrackOfConsecutiveClips) {
  SLM_REQUIRE_TOOLS("sox", "ffprobe");
  const std::vector<std::u16string> files = {Sine("one.wav", "1.5"), Sine("two.wav", "2.25"), Sine("three.wav", "0.8")};
  Seed({{{u"a.wav", 0, 2000}}, {{u"c.wav", 500, 1000}}});
  const std::vector<TWaveTrackRow> rows = {{100, 72, 2, 2}, {172, 72, 2, 2}};
  const TWaveTrackHit gap = WaveTrackAtPoint(rows, 171);
  ASSERT_FALSE(gap.Inside);
  ASSERT_EQ(gap.Index, 1);
  const std::string before = Text();
  std::u16string first;
  ASSERT_EQ(list->DropFiles(gap.Index, true, 1200, files, &first), 1);
  ASSERT_EQ(list->TrackCount(), 3);
  EXPECT_EQ(Files(0), std::vector<std::u16string>{u"a.wav"});
  EXPECT_EQ(Files(1), files);
  EXPECT_EQ(Files(2), std::vector<std::u16string>{u"c.wav"});
  int32_t t = 1200;
  for (int32_t i = 0; i < 3; ++i) {
    const TTrackFile& record = list->GetTrack(1)->Items[size_t(i)];
    EXPECT_EQ(record.Duration, ProbedMs(files[size_t(i)])) << WideToUTF8(files[size_t(i)]);
    EXPECT_EQ(record.Start, t) << i;
    EXPECT_EQ(record.Volume, 100);
    t += record.Duration;
  }
  EXPECT_EQ(list->GetTrack(1)->Items[0].Guid, first);
  EXPECT_EQ(first.front(), u'{');
  ExpectOneUndoState(before, "drop between");
  // Onto a track: after its clips, on it.
  commits = 0;
  ASSERT_EQ(list->DropFiles(0, false, 4000, {files[0]}), 0);
  EXPECT_EQ(Files(0), (std::vector<std::u16string>{u"a.wav", files[0]}));
  // No target, nothing to drop, or no Commit: nothing.
  EXPECT_EQ(list->DropFiles(-1, true, 0, files), -1);
  EXPECT_EQ(list->DropFiles(0, true, 0, {}), -1);
  EXPECT_EQ(commits, 1);
}

TEST_F(WaveTracksTest, ADropOnAnEmptyTimelineMakesTheFirstTrack) {
  SLM_REQUIRE_TOOLS("sox", "ffprobe");
  const std::u16string tone = Sine("tone.wav", "2");
  Reload();
  ASSERT_EQ(list->TrackCount(), 0);
  const std::string before = Text();
  // Below the slide track with no sound tracks: the gap at the count.
  const TWaveTrackHit hit = WaveTrackAtPoint({}, 400);
  ASSERT_EQ(list->DropFiles(hit.Index, !hit.Inside, 0, {tone}), 0);
  ASSERT_EQ(list->TrackCount(), 1);
  EXPECT_EQ(list->GetTrack(0)->Items[0].Duration, ProbedMs(tone));
  EXPECT_EQ(list->GetTrack(0)->Items[0].Duration, 2000);
  ExpectOneUndoState(before, "first track");
}

TEST_F(WaveTracksTest, FilesDroppedWhileTheDurationCacheCannotBeKeptStillGetTheirOwnLengths) {
  SLM_REQUIRE_TOOLS("sox", "ffprobe");
  const std::vector<std::u16string> files = {Sine("one.wav", "1.5"), Sine("two.wav", "2.25"), Sine("three.wav", "0.8")};
  {
    std::ofstream plain(dir / "plain.txt");
    plain << "not a folder";
  }
  struct Case {
    const char* What;
    std::string Folder;
    size_t Count;
  };
  const Case cases[] = {
      {"cache folder missing", dir / "gone", 2},
      {"cache folder missing, three files", dir / "gone", 3},
      {"cache folder cannot be made", dir / "plain.txt/times", 3},
  };
  for (const Case& c : cases) {
    FinalizeMusicTimesCache();
    SetMusicTimesFolder(UTF8ToWide(c.Folder) + u"/");
    Reload();
    ASSERT_EQ(list->TrackCount(), 0) << c.What;
    const std::vector<std::u16string> dropped(files.begin(), files.begin() + std::ptrdiff_t(c.Count));
    commits = 0;
    ASSERT_EQ(list->DropFiles(0, true, 700, dropped), 0) << c.What;
    EXPECT_EQ(commits, 1) << c.What;
    ASSERT_EQ(list->TrackCount(), 1) << c.What;
    EXPECT_EQ(Files(0), dropped) << c.What;
    int32_t t = 700;
    for (size_t i = 0; i < c.Count; ++i) {
      const TTrackFile& record = list->GetTrack(0)->Items[i];
      EXPECT_EQ(record.Duration, ProbedMs(dropped[i])) << c.What << ", file " << i;
      EXPECT_EQ(record.Start, t) << c.What << ", file " << i;
      t += record.Duration;
    }
    // The next drop asks again and is answered the same way.
    ASSERT_EQ(list->DropFiles(0, false, t, {files[0]}), 0) << c.What;
    EXPECT_EQ(list->GetTrack(0)->Items.back().Duration, ProbedMs(files[0])) << c.What;
    ASSERT_TRUE(undo->Undo()) << c.What;
    ASSERT_TRUE(undo->Undo()) << c.What;
    Reload();
  }
}

TEST_F(WaveTracksTest, TrackEditsCommitOnceAndRefuseWhatIsOutOfRange) {
  Seed({{{u"a.wav", 0, 2000}}, {{u"b.wav", 0, 1000}}, {{u"c.wav", 0, 1000}}});
  struct Case {
    const char* What;
    std::function<bool()> Edit;
    std::vector<std::u16string> FirstFiles;  // of every track, in order
  };
  const Case cases[] = {
      {"move track", [&] { return list->MoveTrack(2, 0); }, {u"c.wav", u"a.wav", u"b.wav"}},
      {"delete track", [&] { return list->DeleteTrack(1); }, {u"a.wav", u"c.wav"}},
      {"delete last clip of a track", [&] { return list->DeleteItem(0, 0); }, {u"b.wav", u"c.wav"}},
      {"mute", [&] { return list->SetTrackMuted(1, true, true); }, {u"a.wav", u"b.wav", u"c.wav"}},
      {"lock", [&] { return list->SetTrackLocked(2, true); }, {u"a.wav", u"b.wav", u"c.wav"}},
      {"place", [&] { return list->MoveItemTo(0, 0, 1234.4); }, {u"a.wav", u"b.wav", u"c.wav"}},
  };
  const std::string seeded = Text();
  for (const Case& c : cases) {
    commits = 0;
    ASSERT_TRUE(c.Edit()) << c.What;
    std::vector<std::u16string> firsts;
    for (int32_t k = 0; k < list->TrackCount(); ++k) firsts.push_back(list->GetItemFileName(k, 0));
    EXPECT_EQ(firsts, c.FirstFiles) << c.What;
    ExpectOneUndoState(seeded, c.What);
    ASSERT_TRUE(undo->Undo());
    Reload();
  }
  EXPECT_EQ(Text(), seeded);
  commits = 0;
  EXPECT_FALSE(list->MoveTrack(0, 3));
  EXPECT_FALSE(list->DeleteTrack(3));
  EXPECT_FALSE(list->DeleteItem(0, 1));
  EXPECT_FALSE(list->SetTrackMuted(0, false, true)) << "unchanged";
  EXPECT_TRUE(list->SetTrackMuted(0, true, false));
  EXPECT_TRUE(list->IsTrackMuted(0));
  EXPECT_EQ(list->GetItemFileName(5, 0), u"");
  EXPECT_EQ(list->GetItemLink(0, 9), -1);
  EXPECT_EQ(commits, 0);
  list->Commit = nullptr;
  EXPECT_FALSE(list->DeleteTrack(0));
  EXPECT_FALSE(list->ResetItemVolume(0, 0));
  EXPECT_EQ(list->DropFiles(0, true, 0, {u"x.wav"}), -1);
}

TEST_F(WaveTracksTest, AClipWhoseFileIsMissingKeepsItsLength) {
  Seed({{{u"/nowhere/gone.wav", 1000, 4000}}});
  Reload();
  ASSERT_EQ(list->TrackCount(), 1);
  EXPECT_EQ(list->GetTrack(0)->Items[0].Duration, 4000);
  const TWaveClipBox box = WaveClipBox(1000, 4000, 0.02);
  EXPECT_EQ(box.Width, 81);
  // Edits go on as for any clip.
  ASSERT_TRUE(list->EndItemDrag(0, 0, {3, false, false, 20, 101}, 0.02));
  EXPECT_EQ(list->GetTrack(0)->Items[0].Duration, 5000);
}

}  // namespace slm::test
