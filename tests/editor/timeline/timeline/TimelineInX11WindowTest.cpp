// The whole timeline in a real X11 window over a project of ten slides and two sound tracks of sine
// files made by sox: the ruler, the slide items, the clips with their wave forms, a clip's volume
// envelope and the play cursor as the user sees them. The screenshot goes to the build tree
// (editor_timeline/timeline.png).
#include <gtest/gtest.h>

#include <string>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "media/waves/kvSlmWaveForm.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

struct TimelineInX11Window : test::ControlsInXWindowTest {
  // The timeline goes before the project it shows, also when an assertion ended the test early.
  void TearDown() override {
    if (timeline != nullptr) {
      timeline->SoundTracks->LoadTracks(nullptr);
      timeline->Free();
    }
    SetActiveProject(nullptr);
    project = nullptr;
    test::ControlsInXWindowTest::TearDown();
  }
  test::TempDir dir;
  TRef<TSlmProject> project;
  TSlmTimeline* timeline = nullptr;
};

// The wave bars' colour on a clip.
constexpr uint32_t kWaveColour = 0xFF59BE87u;

TEST_F(TimelineInX11Window, TenSlidesAndTwoSoundTracksShowTheirWaveFormsAndAnEnvelopeUnderTheRuler) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE_TOOLS("sox");
  InstallCompositeAudio();
  const std::string low = dir / "low.wav", high = dir / "high.wav";
  ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", low, "synth", "12", "sine", "220"}), 0);
  ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", high, "synth", "8", "sine", "880",
                           "fade", "t", "2", "8", "3"}),
            0);
  test::ResetProgram();
  project = TRef<TSlmProject>::Adopt(
      test::ProjectWithSlides({2000, 3000, 2000, 2500, 2000, 3000, 1500, 2000, 2500, 2000}));
  InstallSlmUndo(project.Get());
  SetActiveProject(project.Get());
  ASSERT_TRUE(session.Start("1024x768"));
  ASSERT_TRUE(session.StartWindows());

  form = New<TVclForm>();
  form->SetCaption(u"Slidemill timeline");
  form->SetBounds(TRect{50, 50, 1010, 420});
  timeline = New<TSlmTimeline>(form->RootControl()->CreateChildFrame(), nullptr);
  timeline->SetBounds(TRect{0, 0, 940, 340});
  timeline->SetScale(0.04);
  TRef<TWaveFormStore> store = MakeRef<TWaveFormStore>(UTF8ToWide(dir / "cache"));
  timeline->SoundTracks->WaveStore = store;
  struct Seed {
    int32_t Track;
    std::string File;
    int32_t Start, Duration;
  };
  const Seed seeds[] = {{0, low, 0, 12000}, {0, high, 13000, 8000}, {1, high, 4000, 8000}};
  // The lower track's clip plays at half its level, faded in and out over 2 s: its envelope.
  int32_t n = 0;
  for (const Seed& s : seeds) {
    TTrackFileList* track = timeline->SoundTracks->Model()->GetTrack(s.Track);
    if (track == nullptr) track = timeline->SoundTracks->Model()->AddTrack();
    TTrackFile& record = track->Items[size_t(track->AddItem())];
    record.Guid = u"{clip" + std::u16string(1, static_cast<char16_t>(u'0' + n++)) + u"}";
    record.FileName = UTF8ToWide(s.File);
    record.Start = s.Start;
    record.Duration = s.Duration;
    record.Volume = 100;
    if (s.Track == 1) {
      record.Volume = 50;
      record.FadeIn = 2000;
      record.FadeOut = 2000;
    }
  }
  timeline->SoundTracks->Commit(timeline->SoundTracks.Get());
  ASSERT_EQ(timeline->TrackCount(), 3) << "the slide track and two sound tracks";
  ASSERT_EQ(timeline->SlideTrack->ItemCount(), 10);
  timeline->SetEnvelopeMode(true);
  ASSERT_NE(static_cast<TWaveItem*>(timeline->SoundTracks->GetControl(1)->GetItem(0))->Envelope, nullptr);
  project->GetSlides()->SetTimePosition(7000, false);
  form->Show();
  platform::SetActiveWindow(form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return session.Host()->Presents() > 0; }));

  const TRect rect = test::ScreenRectOf(timeline);
  TTrackItem* lowClip = timeline->SoundTracks->GetControl(0)->GetItem(0);
  TTrackItem* upperClip = timeline->SoundTracks->GetControl(1)->GetItem(0);
  auto pixel = [&](const test::Picture& shot, TPoint at) {
    return shot.Pixels[static_cast<size_t>((at.Y - rect.Top) * shot.Width + (at.X - rect.Left))];
  };
  // Wave bars stand on the lanes of both tracks once their forms are built.
  auto waveRows = [&](const test::Picture& shot, TTrackItem* clip) {
    int32_t rows = 0;
    for (int32_t y = 1; y < clip->Height() - 1; ++y)
      if (pixel(shot, ScreenOf(clip, 60, y)) == kWaveColour) ++rows;
    return rows;
  };
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(rect);
    return !shot.Pixels.empty() && waveRows(shot, lowClip) > 5 && waveRows(shot, upperClip) > 5;
  })) << "the wave forms never showed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "timeline.png"), shot);

  // The play cursor: a red line at 7 s from the ruler down through the tracks.
  const int32_t cursorX = ScreenOf(timeline->Content, static_cast<int32_t>(RoundTrackPixel(7000 * 0.04)), 0).X;
  int32_t red = 0, rows = 0;
  for (int32_t y = rect.Top + 30; y < rect.Bottom - 30; y += 10, ++rows) {
    const uint32_t c = pixel(shot, TPoint{cursorX, y});
    if (((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 100) ++red;
  }
  EXPECT_EQ(red, rows) << "the cursor line crosses the tracks";
}

}  // namespace
}  // namespace slm
