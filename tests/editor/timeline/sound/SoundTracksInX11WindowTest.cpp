// Sound tracks under a slide track in a real X11 window, driven by xdotool as a user does: a clip
// moved by its body, then a clip dragged with Shift, which carries the later clips of its track
// along. Each release is one undo state of the project. The screenshot goes to the build tree
// (editor_timeline/sound_tracks.png).
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/documents/kvIni.h"
#include "platform/window/WindowLayer.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"
#include "toolkit/forms/vclForms.h"

namespace slm {
namespace {

namespace p = platform;

using SoundTracksInX11Window = test::ControlsInXWindowTest;

TEST_F(SoundTracksInX11Window, AMovedClipAndAShiftRippleAreEachOneUndoState) {
  if (test::RunInXSessions({"openbox"})) return;
  test::ResetProgram();
  TRef<TSlmProject> project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000, 3000}));
  TSlmUndo* undo = InstallSlmUndo(project.Get());
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());
  p::TSdlWindowHost* host = session.Host();

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill sound tracks");
  form->SetBounds(TRect{100, 100, 740, 400});
  auto* timeline = New<TFrameTrackList>(form->RootControl()->CreateChildFrame());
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

  TRef<TWaveTrackList> sound = MakeRef<TWaveTrackList>();
  sound->SetHost(timeline, 1);
  auto reload = [&] {
    sound->LoadTracks(FindMusicObject(project->GetIniFile()->FindSection(u"Main")));
  };
  int32_t commits = 0;
  sound->GetSlide = [&](int32_t i) { return project->GetSlides()->GetItem(i); };
  sound->SlideChanged = [&](int32_t i) { undo->SlideChanged(i); };
  sound->Commit = [&](TWaveTrackList* list) {
    list->SaveTracks(project->GetMusicObject());
    undo->MarkMainChanged();
    undo->Commit();
    ++commits;
    reload();
  };
  // Track 0: a (x 20..80), b (x 100..140), c (x 160..200); track 1: d, and e lying inside it.
  struct Seed {
    int32_t Track;
    const char16_t* File;
    int32_t Start, Duration;
  };
  const Seed seeds[] = {{0, u"a.wav", 1000, 3000}, {0, u"b.wav", 5000, 2000}, {0, u"c.wav", 8000, 2000},
                        {1, u"d.wav", 2000, 8000}, {1, u"e.wav", 4000, 2000}};
  for (const Seed& s : seeds) {
    TTrackFileList* track = sound->Model()->GetTrack(s.Track);
    if (track == nullptr) track = sound->Model()->AddTrack();
    TTrackFile& record = track->Items[size_t(track->AddItem())];
    record.Guid = u"{" + std::u16string(s.File) + u"}";
    record.FileName = std::u16string(u"/music/") + s.File;
    record.Start = s.Start;
    record.Duration = s.Duration;
    record.Volume = 100;
  }
  sound->Commit(sound.Get());
  ASSERT_EQ(sound->ControlCount(), 2);
  ASSERT_EQ(timeline->TrackCount(), 3);
  form->Show();
  p::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 0; })) << "the form never showed";

  auto clip = [&](int32_t track, int32_t index) { return sound->GetControl(track)->GetItem(index); };
  auto starts = [&] {
    std::vector<int32_t> out;
    for (const TTrackFile& r : sound->GetTrack(0)->Items) out.push_back(r.Start);
    return out;
  };
  ASSERT_EQ(test::BoundsOf(clip(0, 1)).Left, 100);
  commits = 0;

  // b by its body, 20 pixels right: 1000 ms later, the others stay.
  std::string before = test::SavedProjectText(project.Get());
  TPoint grip = ScreenOf(clip(0, 1), 20, 30);
  ASSERT_TRUE(test::MovePointerTo(app, grip));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return clip(0, 1)->DragMode == kTrackDragMove; })) << "the press did not reach b";
  for (int32_t dx : {6, 12, 20}) ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + dx, grip.Y}));
  ASSERT_TRUE(PumpUntil([&] { return test::BoundsOf(clip(0, 1)).Left == 120; }));
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return commits == 1; })) << "the move was not written";
  EXPECT_EQ(starts(), (std::vector<int32_t>{1000, 6000, 8000}));
  EXPECT_EQ(test::BoundsOf(clip(0, 1)).Left, 120) << "laid out again from the records";
  const std::string moved = test::SavedProjectText(project.Get());
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), moved);
  reload();

  // a with Shift, 10 pixels right: b and c follow while the hand moves, and after the release.
  before = moved;
  commits = 0;
  grip = ScreenOf(clip(0, 0), 30, 30);
  ASSERT_TRUE(test::MovePointerTo(app, grip));
  ASSERT_TRUE(test::Xdo({"keydown", "shift"}));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return clip(0, 0)->DragBegun(); })) << "Shift starts the drag at once";
  for (int32_t dx : {4, 10}) ASSERT_TRUE(test::MovePointerTo(app, TPoint{grip.X + dx, grip.Y}));
  ASSERT_TRUE(PumpUntil([&] { return test::BoundsOf(clip(0, 0)).Left == 30; }));
  EXPECT_EQ(test::BoundsOf(clip(0, 1)).Left, 130) << "b follows";
  EXPECT_EQ(test::BoundsOf(clip(0, 2)).Left, 170) << "c follows";
  EXPECT_EQ(test::BoundsOf(clip(1, 0)).Left, 40) << "the other track stays";
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::Xdo({"keyup", "shift"}));
  ASSERT_TRUE(PumpUntil([&] { return commits == 1; })) << "the ripple was not written";
  EXPECT_EQ(starts(), (std::vector<int32_t>{1500, 6500, 8500}));
  const std::string rippled = test::SavedProjectText(project.Get());
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
  ASSERT_TRUE(undo->Redo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), rippled);
  reload();

  // On the screen, as painted: c touches b by one shared pixel (no crossfade), e lies inside d.
  ASSERT_TRUE(PumpUntil([&] { return host->Presents() > 2; }));
  const TRect shotRect = test::ScreenRectOf(timeline);
  test::Picture shot;
  const TPoint inC = ScreenOf(clip(0, 2), 20, 30);
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(shotRect);
    if (shot.Pixels.empty()) return false;
    const auto at = static_cast<size_t>((inC.Y - shotRect.Top) * shot.Width + (inC.X - shotRect.Left));
    return shot.Pixels[at] == 0xFFA6DCBFu;
  })) << "the screen never showed c in the clip colour";
  test::WritePng(test::ActualPicturePath("editor_timeline", "sound_tracks.png"), shot);
  auto* c = static_cast<TWaveItem*>(clip(0, 2));
  EXPECT_EQ(c->Overlap, 1);
  EXPECT_FALSE(WaveCrossfadeShown(c->Overlap, c->Width(), 0, c->Width()));
  EXPECT_EQ(static_cast<TWaveItem*>(clip(1, 1))->Overlap, 201 - 80) << "e under d";
  sound.Reset();
}

}  // namespace
}  // namespace slm
