// Sound tracks under a slide track in a real X11 window, driven by xdotool as a user does: a clip
// moved by its body, then a clip dragged with Shift, which carries the later clips of its track
// along. Each release is one undo state of the project. The screenshot goes to the build tree
// (editor_timeline/sound_tracks.png).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "document/DocumentTestSupport.h"
#include "editor/timeline/sound/SoundTracksTestSupport.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/text/kvStrings.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/winFileAPI.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/CacheMusicTimes.h"
#include "media/playback/CompositeAudio.h"
#include "media/waves/kvSlmWaveForm.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

// A timeline of a slide track (4 slides of 3 s) and the sound tracks of a project, 50 ms a pixel.
class SoundTracksInX11Window : public test::ControlsInXWindowTest, protected test::TSoundTracksRig {
 protected:
  bool Open(const std::vector<Seed>& seeds, TWaveFormStore* store = nullptr) {
    MakeProject();
    if (!session.Start("1024x768") || !session.StartWindows()) return false;
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill sound tracks");
    form->SetBounds(TRect{100, 100, 740, 400});
    timeline = New<TFrameTrackList>(form->RootControl()->CreateChildFrame());
    timeline->SetBounds(TRect{0, 0, 620, 280});
    timeline->TotalDuration = 30000;
    timeline->SetScale(0.02);
    auto* slides = New<TFrameTrack>(timeline);
    slides->Linked = true;
    timeline->InsertTrack(0, slides);
    for (int32_t i = 0; i < 4; ++i) {
      auto* item = New<TTrackItem>(slides);
      item->Start = i * 3000.0;
      item->Duration = 3000;
      item->SetCaption(u"Slide " + std::u16string(1, static_cast<char16_t>(u'1' + i)));
      slides->InsertItem(i, item);
    }
    slides->LayoutItems();
    MakeSoundTracks(timeline);
    sound->WaveStore = TRef<TWaveFormStore>::Share(store);
    SeedClips(seeds);
    form->Show();
    platform::SetActiveWindow(form->Handle());
    return PumpUntil([&] { return session.Host()->Presents() > 0; });
  }
  // The sound tracks leave the timeline (the clips letting go of their wave forms) before the
  // list and its store go, and the list before the form.
  void TearDown() override {
    if (sound) sound->LoadTracks(nullptr);
    sound.Reset();
    test::ControlsInXWindowTest::TearDown();
  }
  TTrackItem* Clip(int32_t track, int32_t index) { return sound->GetControl(track)->GetItem(index); }
  // The screen under the timeline once the pixel at the clip's point has the colour. A clip's
  // colour is pure only on its rim (y 0): inside, the band shows through its mask.
  test::Picture ShotWhen(TTrackItem* clip, int32_t x, int32_t y, uint32_t colour) {
    const TRect rect = test::ScreenRectOf(timeline);
    const TPoint at = ScreenOf(clip, x, y);
    test::Picture shot;
    const bool shown = PumpUntil([&] {
      shot = test::ScreenPicture(rect);
      if (shot.Pixels.empty()) return false;
      return shot.Pixels[static_cast<size_t>((at.Y - rect.Top) * shot.Width + (at.X - rect.Left))] == colour;
    });
    EXPECT_TRUE(shown) << "the screen never showed the colour at the clip's point";
    return shot;
  }

  TFrameTrackList* timeline = nullptr;
};

TEST_F(SoundTracksInX11Window, AMovedClipAndAShiftRippleAreEachOneUndoState) {
  if (test::RunInXSessions({"openbox"})) return;
  // Track 0: a (x 20..80), b (x 100..140), c (x 160..200); track 1: d, e lying inside it, then g
  // (x 240..300) and h, which crosses g over 21 pixels.
  ASSERT_TRUE(Open({{0, u"/music/a.wav", 1000, 3000},
                    {0, u"/music/b.wav", 5000, 2000},
                    {0, u"/music/c.wav", 8000, 2000},
                    {1, u"/music/d.wav", 2000, 8000},
                    {1, u"/music/e.wav", 4000, 2000},
                    {1, u"/music/g.wav", 12000, 3000},
                    {1, u"/music/h.wav", 14000, 2000}}));
  ASSERT_EQ(sound->ControlCount(), 2);
  ASSERT_EQ(timeline->TrackCount(), 3);
  auto starts = [&] {
    std::vector<int32_t> out;
    for (const TTrackFile& r : sound->GetTrack(0)->Items) out.push_back(r.Start);
    return out;
  };
  ASSERT_EQ(test::BoundsOf(Clip(0, 1)).Left, 100);
  commits = 0;

  // b by its body, 20 pixels right: 1000 ms later, the others stay.
  std::string before = Text();
  TPoint grip = ScreenOf(Clip(0, 1), 20, 30);
  ASSERT_TRUE(test::MovePointerTo(app, grip));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Clip(0, 1)->DragMode == kTrackDragMove; })) << "the press did not reach b";
  for (int32_t dx : {6, 12, 20}) ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + dx, grip.Y}));
  ASSERT_TRUE(PumpUntil([&] { return test::BoundsOf(Clip(0, 1)).Left == 120; }));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return commits == 1; })) << "the move was not written";
  EXPECT_EQ(starts(), (std::vector<int32_t>{1000, 6000, 8000}));
  EXPECT_EQ(test::BoundsOf(Clip(0, 1)).Left, 120) << "laid out again from the records";
  const std::string moved = Text();
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoState(before));

  // a with Shift, 10 pixels right: b and c follow while the hand moves, and after the release.
  before = moved;
  commits = 0;
  grip = ScreenOf(Clip(0, 0), 30, 30);
  ASSERT_TRUE(test::MovePointerTo(app, grip));
  ASSERT_TRUE(test::Xdo({"keydown", "shift"}));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return Clip(0, 0)->DragBegun(); })) << "Shift starts the drag at once";
  for (int32_t dx : {4, 10}) ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + dx, grip.Y}));
  ASSERT_TRUE(PumpUntil([&] { return test::BoundsOf(Clip(0, 0)).Left == 30; }));
  EXPECT_EQ(test::BoundsOf(Clip(0, 1)).Left, 130) << "b follows";
  EXPECT_EQ(test::BoundsOf(Clip(0, 2)).Left, 170) << "c follows";
  EXPECT_EQ(test::BoundsOf(Clip(1, 0)).Left, 40) << "the other track stays";
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::Xdo({"keyup", "shift"}));
  ASSERT_TRUE(PumpUntil([&] { return commits == 1; })) << "the ripple was not written";
  EXPECT_EQ(starts(), (std::vector<int32_t>{1500, 6500, 8500}));
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoState(before));

  // On the screen, as painted: c touches b by one shared pixel (no crossfade), e lies inside d,
  // h crosses g: the two fade curves cross in the shared stretch and nowhere else.
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 2; }));
  const test::Picture shot = ShotWhen(Clip(0, 2), 20, 0, 0xFFA6DCBFu);
  test::WritePng(test::ActualPicturePath("editor_timeline", "sound_tracks.png"), shot);
  auto* c = static_cast<TWaveItem*>(Clip(0, 2));
  EXPECT_EQ(c->Overlap, 1);
  EXPECT_FALSE(WaveCrossfadeShown(c->Overlap, c->Width(), 0, c->Width()));
  EXPECT_EQ(static_cast<TWaveItem*>(Clip(1, 1))->Overlap, 201 - 80) << "e under d";
  // Where b's right edge and c's left edge meet, b's edge is grabbed.
  struct Hit {
    int32_t Clip, X, Zone;
  };
  const Hit hits[] = {{2, 0, 0}, {2, 2, 0}, {2, 5, kTrackDragMove}, {2, 40, kTrackDragRight}, {0, 0, kTrackDragLeft},
                      {1, 40, kTrackDragRight}};
  for (const Hit& hit : hits) EXPECT_EQ(Clip(0, hit.Clip)->PtInControl(hit.X, 30), hit.Zone) << hit.Clip << " at " << hit.X;
  auto* h = static_cast<TWaveItem*>(Clip(1, 3));
  EXPECT_EQ(h->Overlap, 21);
  const TRect rect = test::ScreenRectOf(timeline);
  // Pixels on a sharp step from a neighbour in their row: a curve is a thin line, while the body's
  // shade, another clip under it or the selected clip's shadow change gently.
  auto marked = [&](TTrackItem* clip, int32_t from, int32_t to) {
    auto at = [&](int32_t x, int32_t y) {
      const TPoint p = ScreenOf(clip, x, y);
      return shot.Pixels[static_cast<size_t>((p.Y - rect.Top) * shot.Width + (p.X - rect.Left))];
    };
    auto step = [](uint32_t a, uint32_t b) {
      for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return true;
      return false;
    };
    int32_t count = 0;
    for (int32_t y = 25; y < 60; ++y)
      for (int32_t x = from; x < to; ++x)
        if (step(at(x, y), at(x - 1, y)) || step(at(x, y), at(x + 1, y))) ++count;
    return count;
  };
  EXPECT_GT(marked(h, 1, 20), 20) << "the curves in the overlap";
  EXPECT_EQ(marked(h, 24, 38), 0) << "past the overlap";
  EXPECT_EQ(marked(Clip(0, 2), 4, 18), 0) << "one shared pixel draws no curve (past the edge)";

  // e linked to slide 2: it keeps its time, and d, which ran past e's start, ends there on the
  // timeline while its record keeps its length.
  commits = 0;
  ASSERT_TRUE(sound->LinkItem(1, 1, 1));
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(project->GetSlides()->GetItem(1)->GetLinkedAudio(), u"{e.wav}");
  EXPECT_EQ(sound->GetTrack(1)->Items[1].Start, 4000);
  EXPECT_EQ(sound->GetTrack(1)->Items[0].Duration, 8000);
  EXPECT_EQ(Clip(1, 0)->Duration, 2000);
  EXPECT_EQ(test::BoundsOf(Clip(1, 0)).Right, 81);

  // The link picture and slide number on e, the lock and mute pictures at the second track's
  // visible right edge.
  ASSERT_TRUE(sound->SetTrackMuted(1, true, true));
  ASSERT_TRUE(sound->SetTrackLocked(1, true));
  TWaveTrack* second = sound->GetControl(1);
  ASSERT_NE(second->LockIcon, nullptr);
  ASSERT_NE(second->MuteIcon, nullptr);
  const test::Picture icons = ShotWhen(Clip(1, 3), 30, 0, 0xFFA6DCBFu);
  test::WritePng(test::ActualPicturePath("editor_timeline", "sound_tracks_icons.png"), icons);
  auto drawn = [&](TFrameControl* control) {
    int32_t count = 0;
    for (int32_t y = 0; y < control->Height(); ++y)
      for (int32_t x = 0; x < control->Width(); ++x) {
        const TPoint at = ScreenOf(control, x, y);
        const TPoint band = ScreenOf(second, 300, 40);
        if (icons.Pixels[static_cast<size_t>((at.Y - rect.Top) * icons.Width + (at.X - rect.Left))] !=
            icons.Pixels[static_cast<size_t>((band.Y - rect.Top) * icons.Width + (band.X - rect.Left))])
          ++count;
      }
    return count;
  };
  EXPECT_GT(drawn(second->LockIcon), 20) << "the lock shows";
  EXPECT_GT(drawn(second->MuteIcon), 20) << "the mute shows";
}

TEST_F(SoundTracksInX11Window, AClipMovedFreelyShowsItsGhostOnTheTrackUnderThePointer) {
  if (test::RunInXSessions({"openbox"})) return;
  // Track 0: a (x 20..80), b (x 100..140); track 1: c (x 40..80).
  ASSERT_TRUE(Open({{0, u"/music/a.wav", 1000, 3000}, {0, u"/music/b.wav", 5000, 2000}, {1, u"/music/c.wav", 2000, 2000}}));
  TWaveItem* b = static_cast<TWaveItem*>(Clip(0, 1));
  const std::string before = Text();
  const TPoint grip = ScreenOf(b, 20, 30);
  ASSERT_TRUE(test::MovePointerTo(app, grip));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return b->DragMode == kTrackDragMove; })) << "the press did not reach b";
  // 15 pixels right and one track down, in steps as a hand moves.
  const int32_t down = test::BoundsOf(sound->GetControl(1)).Top - test::BoundsOf(sound->GetControl(0)).Top;
  for (const TPoint& d : {TPoint{6, 10}, TPoint{10, 40}, TPoint{15, down}})
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + d.X, grip.Y + d.Y}));
  ASSERT_TRUE(PumpUntil([&] { return b->Ghost != nullptr && b->Ghost->Track == sound->GetControl(1); }))
      << "no ghost on the second track";
  TWaveItem* ghost = b->Ghost;
  EXPECT_EQ(test::BoundsOf(ghost), (TRect{115, 2, 156, 70}));
  EXPECT_FALSE(b->IsVisible());

  // On the screen: the ghost in the colour of b, which the press selected, on the second track;
  // the first track empty where b stood. Clips show their colour pure on the rim, at y 2 of a track.
  constexpr uint32_t kSelected = 0xFF7ACB9Fu;
  EXPECT_TRUE(b->IsSelected());
  const test::Picture shot = ShotWhen(ghost, 30, 0, kSelected);
  test::WritePng(test::ActualPicturePath("editor_timeline", "sound_tracks_ghost.png"), shot);
  const TRect rect = test::ScreenRectOf(timeline);
  auto pixel = [&](const TPoint& at) { return shot.Pixels[static_cast<size_t>((at.Y - rect.Top) * shot.Width + (at.X - rect.Left))]; };
  EXPECT_EQ(pixel(ScreenOf(sound->GetControl(1), 150, 2)), kSelected) << "the ghost's right end";
  EXPECT_NE(pixel(ScreenOf(sound->GetControl(0), 105, 2)), kSelected) << "b is hidden";
  EXPECT_NE(pixel(ScreenOf(sound->GetControl(0), 130, 2)), kSelected) << "b is hidden";
  EXPECT_EQ(pixel(ScreenOf(sound->GetControl(0), 50, 2)), 0xFFA6DCBFu) << "a stays";

  // Far above the sound tracks no ghost stands: b shows again and the drag window follows the
  // pointer, telling that a release there removes the clip.
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + 15, grip.Y - 112}));
  ASSERT_TRUE(PumpUntil([&] { return b->Ghost == nullptr; })) << "the ghost stayed";
  EXPECT_TRUE(b->IsVisible());
  ASSERT_NE(b->DragForm(), nullptr);
  ASSERT_NE(b->DragForm()->Window(), nullptr);
  EXPECT_TRUE(b->DragForm()->Window()->IsVisible());
  // Back over the second track the ghost returns and the window hides.
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + 15, grip.Y + down}));
  ASSERT_TRUE(PumpUntil([&] { return b->Ghost != nullptr && b->Ghost->Track == sound->GetControl(1); }));
  EXPECT_FALSE(b->DragForm()->Window()->IsVisible());
  EXPECT_FALSE(b->IsVisible());

  // Released there: b moves to the second track at the ghost's time, one undo state.
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return commits == 1; })) << "the move was not written";
  ASSERT_EQ(sound->GetTrack(0)->Count(), 1);
  ASSERT_EQ(sound->GetTrack(1)->Count(), 2);
  EXPECT_EQ(sound->GetTrack(1)->Items[1].FileName, u"/music/b.wav");
  EXPECT_EQ(sound->GetTrack(1)->Items[1].Start, 5750);
  EXPECT_EQ(sound->GetControl(1)->ItemCount(), 2) << "the ghost went";
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoState(before));
}

// A clip let go far above the first track is removed, and with it the last track when it held no
// other clip; each edit is one undo state, and undo brings the clip and its track back. The clip
// under the hand and its track go in the middle of the release: nothing of them may be freed twice.
TEST_F(SoundTracksInX11Window, AClipReleasedAboveTheTracksIsRemovedAndUndoBringsItBack) {
  if (test::RunInXSessions({"openbox"})) return;
  // Track 0: a (x 20..80); track 1: b (x 100..140) alone.
  ASSERT_TRUE(Open({{0, u"/music/a.wav", 1000, 3000}, {1, u"/music/b.wav", 5000, 2000}}));
  auto last = [&] { return sound->ControlCount() - 1; };
  // Presses b's body, moves the hand in steps by (dx, dy) and lets go; empty once it was written.
  // The presses come in turn at two points: quick presses at one point make a double click.
  int32_t presses = 0;
  auto drag = [&](int32_t dx, int32_t dy) -> std::string {
    auto* pressed = static_cast<TWaveItem*>(Clip(last(), 0));
    const TPoint grip = ScreenOf(pressed, ++presses % 2 ? 10 : 30, 30);
    const int32_t before = commits;
    if (!test::MovePointerTo(app, grip) || !test::Xdo({"mousedown", "1"})) return "xdotool failed";
    if (!PumpUntil([&] { return pressed->DragMode == kTrackDragMove; })) return "the press did not reach the clip";
    for (int32_t step = 1; step <= 4; ++step)
      if (!test::MovePointerTo(app, TPoint{grip.X + dx * step / 4, grip.Y + dy * step / 4})) return "xdotool failed";
    if (!PumpUntil([&] { return pressed->DragBegun(); })) return "the drag did not begin";
    if (dy < 0 && pressed->Ghost != nullptr) return "a ghost stands above the tracks";
    if (!test::Xdo({"mouseup", "1"})) return "xdotool failed";
    return PumpUntil([&] { return commits == before + 1; }) ? "" : "the release was not written";
  };
  // As the editor's undo: outside a window message, so the releases it defers are done here.
  auto undoAndReload = [&] {
    if (!undo->Undo()) return false;
    Reload();
    FreeDeferredControls();
    return true;
  };
  struct Step {
    const char* What;
    int32_t Dx, Dy;  // 0, 0: undo instead
    int32_t Tracks, LastStart;  // the sound tracks and the start of the last one's first clip
  };
  const Step steps[] = {
      {"move right", 20, 0, 2, 6000},          {"undo the move", 0, 0, 2, 5000},
      {"remove", 15, -260, 1, 1000},           {"undo the removal", 0, 0, 2, 5000},
      {"move again", 10, 0, 2, 5500},          {"remove again", 0, -280, 1, 1000},
      {"undo the second removal", 0, 0, 2, 5500}, {"move once more", -20, 0, 2, 4500}};
  for (const Step& s : steps) {
    if (s.Dx == 0 && s.Dy == 0) ASSERT_TRUE(undoAndReload()) << s.What;
    else ASSERT_EQ(drag(s.Dx, s.Dy), "") << s.What;
    // The release's message ended by carrying out the releases the edit deferred.
    ASSERT_TRUE(PumpUntil([&] { return DeferredControlCount() == 0; })) << s.What;
    ASSERT_EQ(sound->TrackCount(), s.Tracks) << s.What;
    ASSERT_EQ(sound->ControlCount(), s.Tracks) << s.What;
    EXPECT_EQ(timeline->TrackCount(), s.Tracks + 1) << s.What;
    EXPECT_EQ(sound->GetTrack(last())->Items[0].Start, s.LastStart) << s.What;
    EXPECT_EQ(Clip(last(), 0)->Start, s.LastStart) << s.What;
  }
}

TEST_F(SoundTracksInX11Window, AClipWhoseFileIsMissingKeepsItsLengthAndAnEmptyLane) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE_TOOLS("sox");
  InstallCompositeAudio();
  test::TempDir dir;
  const std::string tone = dir / "tone.wav";
  ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone, "synth", "4", "sine", "440"}), 0);
  TRef<TWaveFormStore> store = MakeRef<TWaveFormStore>(UTF8ToWide(dir / "cache"));
  ASSERT_TRUE(Open({{0, UTF8ToWide(tone), 0, 4000}, {0, UTF8ToWide(dir / "gone.wav"), 5000, 4000}}, store.Get()));
  auto* present = static_cast<TWaveItem*>(Clip(0, 0));
  auto* missing = static_cast<TWaveItem*>(Clip(0, 1));
  ASSERT_TRUE(PumpUntil([&] { return present->Caption == u"tone.wav" && missing->Caption == u"Error: gone.wav"; }))
      << WideToUTF8(present->Caption) << " / " << WideToUTF8(missing->Caption);
  EXPECT_EQ(test::BoundsOf(missing), (TRect{100, 2, 181, 70})) << "the record's 4 s";
  EXPECT_EQ(sound->GetTrack(0)->Items[1].Duration, 4000);

  // Bars of the sine's level stand on both lanes' bottoms only where the file is there.
  const test::Picture shot = ShotWhen(present, 40, 60, 0xFF59BE87u);
  test::WritePng(test::ActualPicturePath("editor_timeline", "sound_tracks_missing.png"), shot);
  const TRect rect = test::ScreenRectOf(timeline);
  auto waveRows = [&](TTrackItem* clip) {
    int32_t rows = 0;
    for (int32_t y = 20; y < clip->Height() - 1; ++y) {
      const TPoint at = ScreenOf(clip, 40, y);
      if (shot.Pixels[static_cast<size_t>((at.Y - rect.Top) * shot.Width + (at.X - rect.Left))] == 0xFF59BE87u) ++rows;
    }
    return rows;
  };
  EXPECT_GT(waveRows(present), 10);
  EXPECT_EQ(waveRows(missing), 0);
  // A new style draws the wave form again in its colour.
  TWaveStyle style = sound->WaveStyle();
  style.WaveColour = 0xFF3040C0u;
  sound->SetWaveStyle(style);
  const test::Picture restyled = ShotWhen(present, 40, 60, 0xFF3040C0u);
  int32_t recoloured = 0;
  for (int32_t y = 20; y < present->Height() - 1; ++y) {
    const TPoint at = ScreenOf(present, 40, y);
    const uint32_t p = restyled.Pixels[static_cast<size_t>((at.Y - rect.Top) * restyled.Width + (at.X - rect.Left))];
    EXPECT_NE(p, 0xFF59BE87u) << "row " << y << " kept the old colour";
    if (p == 0xFF3040C0u) ++recoloured;
  }
  EXPECT_EQ(recoloured, waveRows(present));
  // The missing clip is edited as any other: its right edge 20 pixels further.
  ASSERT_TRUE(sound->EndItemDrag(0, 1, {3, false, false, 100, 101}, 0.02));
  EXPECT_EQ(sound->GetTrack(0)->Items[1].Duration, 5000);
}

TEST_F(SoundTracksInX11Window, FilesDroppedBetweenTracksMakeOneTrackAndPicturesGoToTheSlides) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE_TOOLS("sox", "ffprobe");
  test::TempDir dir;
  std::vector<std::u16string> tones;
  for (const char* seconds : {"1.5", "2.25", "0.8"}) {
    const std::string file = dir / (std::string("tone") + seconds + ".wav");
    ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", seconds, "sine", "330"}), 0);
    tones.push_back(UTF8ToWide(file));
  }
  SetMusicTimesFolder(UTF8ToWide(dir.Path()) + u"/");
  ASSERT_TRUE(Open({{0, u"/music/a.wav", 0, 2000}, {1, u"/music/b.wav", 500, 1000}}));
  TRef<TSlidePanelEvents> events = MakeRef<TSlidePanelEvents>();
  std::vector<std::pair<int32_t, std::vector<std::u16string>>> added;
  events->OnAddFiles = [&](int32_t t, int32_t, const std::vector<std::u16string>& files) {
    added.emplace_back(t, files);
    return true;
  };
  TRef<TSlideEventsCaller> caller = MakeRef<TSlideEventsCaller>(timeline, events.Get());
  sound->Events = caller.Get();
  TWaveDropTarget* target = sound->DropTarget();
  ASSERT_NE(target, nullptr);
  TRef<TMouseData> mouse = MakeRef<TMouseData>();

  // Over the gap between the two tracks at x 60 (3000 ms): the bar shows above the second one.
  const std::string before = Text();
  TRef<TDragDropData> sounds = FileDrag(tones);
  mouse->LocalPt = TPoint{60, sound->Rows()[1].Top - 1};
  EXPECT_EQ(target->DragOver(sounds.Get(), mouse.Get(), kDragEnter), -1);
  EXPECT_TRUE(sound->GetControl(1)->Highlighted);
  EXPECT_FALSE(sound->GetControl(0)->Highlighted);
  target->DragDrop(sounds.Get(), mouse.Get(), false);
  EXPECT_FALSE(sound->GetControl(1)->Highlighted);
  ASSERT_EQ(sound->TrackCount(), 3);
  ASSERT_EQ(sound->GetTrack(1)->Count(), 3);
  int32_t t = 3000;
  for (int32_t i = 0; i < 3; ++i) {
    const TTrackFile& record = sound->GetTrack(1)->Items[size_t(i)];
    const std::string file = WideToUTF8(tones[size_t(i)]);
    EXPECT_EQ(record.Start, t) << file;
    EXPECT_EQ(record.Duration, std::lround(std::atof(test::Probe(file)["format.duration"].c_str()) * 1000)) << file;
    t += record.Duration;
  }
  EXPECT_EQ(sound->GetTrack(2)->Items[0].FileName, u"/music/b.wav");
  EXPECT_EQ(commits, 1);
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(Text(), before);

  // Far above the first sound track nothing is taken; pictures over the slide track go to the
  // slides at the drop time, and the sound among them after the last slide.
  Reload();
  mouse->LocalPt = TPoint{60, sound->Rows()[0].Top - 100};
  EXPECT_EQ(target->DragOver(sounds.Get(), mouse.Get(), kDragEnter), 0);
  TRef<TDragDropData> mixed = FileDrag({u"/pictures/beach.jpg", tones[0]});
  mouse->LocalPt = TPoint{100, 40};
  EXPECT_EQ(target->DragOver(mixed.Get(), mouse.Get(), kDragEnter), -1);
  target->DragDrop(mixed.Get(), mouse.Get(), false);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0].first, 5000);
  EXPECT_EQ(added[0].second, std::vector<std::u16string>{u"/pictures/beach.jpg"});
  EXPECT_EQ(added[1].first, -1);
  EXPECT_EQ(added[1].second, std::vector<std::u16string>{tones[0]});
  EXPECT_EQ(sound->TrackCount(), 2) << "the sound tracks are left alone";
  // Sound alone over the slide track aims at a new first track; a cancelled drop takes nothing.
  EXPECT_EQ(target->DragOver(sounds.Get(), mouse.Get(), kDragEnter), -1);
  EXPECT_EQ(target->Target, 0);
  EXPECT_TRUE(target->Between);
  mouse->LocalPt = TPoint{60, sound->Rows()[1].Top + 20};
  EXPECT_EQ(target->DragOver(sounds.Get(), mouse.Get(), kDragMoveOver), -1);
  target->DragDrop(sounds.Get(), mouse.Get(), true);
  EXPECT_EQ(sound->GetTrack(1)->Count(), 1);
  EXPECT_FALSE(sound->GetControl(1)->Highlighted);

  // A reload takes the track under the markers away while the files still hang over it (an edit
  // made meanwhile): the markers went with the track, and the view scrolling on forgets them.
  mouse->LocalPt = TPoint{60, sound->Rows()[1].Top + 20};
  ASSERT_EQ(target->DragOver(sounds.Get(), mouse.Get(), kDragMoveOver), -1);
  ASSERT_GT(target->MarkerCount(), 0);
  ASSERT_TRUE(sound->DeleteTrack(1));
  ASSERT_EQ(sound->ControlCount(), 1);
  FreeDeferredControls();
  sound->RepeatItemDrag();
  EXPECT_EQ(target->MarkerCount(), 0);
  mouse->LocalPt = TPoint{60, sound->Rows()[0].Top + 20};
  EXPECT_EQ(target->DragOver(sounds.Get(), mouse.Get(), kDragMoveOver), -1);
  EXPECT_GT(target->MarkerCount(), 0) << "the markers come back on the track that stayed";
  target->DragDrop(sounds.Get(), mouse.Get(), true);
  EXPECT_EQ(target->MarkerCount(), 0);
  sound->Events = nullptr;
  FinalizeMusicTimesCache();
}

TEST_F(SoundTracksInX11Window, EnvelopesLieOverTheirClipsAndAChangeIsOneUndoState) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(Open({{0, u"/music/a.wav", 1000, 3000}, {1, u"/music/b.wav", 2000, 4000}}));
  auto* a = static_cast<TWaveItem*>(Clip(0, 0));
  EXPECT_EQ(a->Envelope, nullptr) << "hidden until switched on";
  sound->SetShowEnvelopes(true);
  ASSERT_NE(a->Envelope, nullptr);
  // Over the clip in the content's coordinates: the first sound track starts under the slides.
  const TRect track = test::BoundsOf(sound->GetControl(0));
  const TRect clip = test::BoundsOf(a);
  EXPECT_EQ(test::BoundsOf(a->Envelope),
            (TRect{track.Left + clip.Left, track.Top + clip.Top, track.Left + clip.Right, track.Top + clip.Bottom}));
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 1; }));

  // A fade-in and a halved level written by the editor: the record takes them, once.
  const std::string before = Text();
  a->Envelope->FadeIn = 1000;
  a->Envelope->LoadText("", 0.5);
  a->Envelope->OnChange(a->Envelope);
  EXPECT_EQ(commits, 1);
  const TTrackFile& record = sound->GetTrack(0)->Items[0];
  EXPECT_EQ(record.FadeIn, 1000);
  EXPECT_EQ(record.Volume, 50);
  EXPECT_TRUE(record.VolumeParams.IsEmpty()) << "a constant level is kept as the volume";
  auto* again = static_cast<TWaveItem*>(Clip(0, 0));
  ASSERT_NE(again->Envelope, nullptr) << "the reloaded clip shows its envelope";
  EXPECT_EQ(again->Envelope->FadeIn, 1000);
  ASSERT_NO_FATAL_FAILURE(ExpectOneUndoState(before));
  sound->SetShowEnvelopes(false);
  EXPECT_EQ(static_cast<TWaveItem*>(Clip(0, 0))->Envelope, nullptr);
}

}  // namespace
}  // namespace slm
