// The timeline with its sound tracks in a real X11 window, driven by xdotool as a user does: sound
// files dragged from a panel beside it and let go under the slide track become the first sound
// track, with their wave forms from the shared store; a clip's right click and double click reach
// the slide panel's events; a clip held at the view's right edge scrolls the view on the display's
// refresh ticks, staying under the pointer, until Escape gives the drag up. Screenshots go to the
// build tree (editor_timeline/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "document/project/SlmProject.h"
#include "document/project/SlmSlides.h"
#include "document/timing/kvSlmMusicUtils.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/DragDropTestSupport.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "editor/timeline/sound/kvSlmWaveTracks.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "foundation/text/kvUTF8.h"
#include "media/audio/CacheMusicTimes.h"
#include "media/playback/CompositeAudio.h"
#include "media/waves/kvSlmWaveForm.h"
#include "platform/window/WindowLayer.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "support/XSessionTestSupport.h"
#include "toolkit/PictureTestSupport.h"
#include "toolkit/forms/FormInXWindowTestSupport.h"

namespace slm {
namespace {

// The wave bars' colour on a clip.
constexpr uint32_t kDroppedWaveColour = 0xFF59BE87u;

// A timeline of four slides of 3 s at 0.05 px/ms over the active project, the slide panel's event
// record recording what reaches it, and a panel beside it that drags the test's files.
class TimelineDragInX11Window : public test::ControlsInXWindowTest {
 protected:
  // The timeline goes with the form, then the shared store while the application still takes
  // its cache's messages.
  void TearDown() override {
    CancelFrameDrag(nullptr);
    if (form) form->Free();
    form = nullptr;
    FreeDeferredControls();
    FinalizeTimelineWaveStore();
    test::ControlsInXWindowTest::TearDown();
    FinalizeMusicTimesCache();
    SetActiveProject(nullptr);
  }
  bool Open(const std::vector<std::u16string>& files, const TRect& timelineBounds = TRect{0, 0, 700, 330}) {
    test::ResetProgram();
    project = TRef<TSlmProject>::Adopt(test::ProjectWithSlides({3000, 3000, 3000, 3000}));
    undo = InstallSlmUndo(project.Get());
    SetActiveProject(project.Get());
    events = MakeRef<TSlidePanelEvents>();
    if (!session.Start("1024x768") || !session.StartWindows()) return false;
    form = New<TVclForm>();
    form->SetCaption(u"Slidemill timeline drag");
    form->SetBounds(TRect{50, 50, 900, 450});
    timeline = New<TSlmTimeline>(form->RootControl()->CreateChildFrame(), events.Get());
    timeline->SetBounds(timelineBounds);
    timeline->SetScale(0.05);
    source = New<test::TDragSourcePanel>(form->RootControl()->CreateChildFrame(), files);
    source->SetBounds(TRect{timelineBounds.Right + 20, 20, timelineBounds.Right + 100, 200});
    form->Show();
    platform::SetActiveWindow(form->Handle());
    return PumpUntil([&] { return session.Host()->Presents() > 0; });
  }
  // Presses on the source, moves past its threshold and on in steps to the goal, and lets go.
  void DropAt(const TPoint& goal) {
    const TRect from = test::ScreenRectOf(source);
    const TPoint press{(from.Left + from.Right) / 2, from.Top + 30};
    ASSERT_TRUE(test::MovePointerTo(app, press));
    ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
    const int32_t starts = source->Starts;
    ASSERT_TRUE(test::MovePointerTo(app, TPoint{press.X - 10, press.Y}));
    ASSERT_TRUE(PumpUntil([&] { return source->Starts == starts + 1; })) << "the drag never started";
    ASSERT_TRUE(test::MovePointerInSteps(app, press, goal, 4));
    ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return !GetDragDropManager()->Dragging(); })) << "the drop never ended";
  }
  // Pumps with the fake clock a display refresh on at every round, so that the refresh ticks run.
  template <class F>
  bool TickUntil(F done) {
    return PumpUntil([&] {
      clock.Advance(16);
      return done();
    });
  }
  TWaveTrackList* Sound() { return timeline->SoundTracks.Get(); }
  TWaveItem* Clip(int32_t track, int32_t index) {
    TWaveTrack* control = Sound()->GetControl(track);
    return control != nullptr ? static_cast<TWaveItem*>(control->GetItem(index)) : nullptr;
  }

  TRef<TSlmProject> project;
  TSlmUndo* undo = nullptr;
  TRef<TSlidePanelEvents> events;
  TSlmTimeline* timeline = nullptr;
  test::TDragSourcePanel* source = nullptr;
};

TEST_F(TimelineDragInX11Window, DroppedSoundFilesBecomeClipsWithWaveFormsWhoseMenuAndOptionsReachTheEvents) {
  if (test::RunInXSessions({"openbox"})) return;
  SLM_REQUIRE_TOOLS("sox", "ffprobe");
  InstallCompositeAudio();
  test::TempDir dir;
  std::vector<std::u16string> tones;
  for (const char* seconds : {"2.5", "1.75"}) {
    const std::string file = dir / (std::string("tone") + seconds + ".wav");
    ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", file, "synth", seconds, "sine", "330"}), 0);
    tones.push_back(UTF8ToWide(file));
  }
  SetMusicTimesFolder(UTF8ToWide(dir.Path()) + u"/");
  InstallTimelineWaveStore(UTF8ToWide(dir / "cache"));
  ASSERT_TRUE(Open(tones)) << "the form never showed";
  ASSERT_EQ(Sound()->TrackCount(), 0);
  ASSERT_EQ(Sound()->WaveStore.Get(), GetTimelineWaveStore());
  struct Menu {
    std::string guid;
    int32_t track, clip;
  };
  std::vector<Menu> menus, options;
  events->OnAudioMenu = [&](TSlidePanelEvents::TSender, int32_t, int32_t, const std::string& guid, int32_t track,
                            int32_t clip) { menus.push_back({guid, track, clip}); };
  events->OnShowOptions = [&](TSlidePanelEvents::TSender, const std::string& guid, int32_t track, int32_t clip) {
    options.push_back({guid, track, clip});
  };

  // Let go under the slide track at x 200 of the content (4 s): one new track, the files one after
  // the other from there, as long as ffprobe measures them, in one undo state.
  const std::string before = test::SavedProjectText(project.Get());
  DropAt(ScreenOf(timeline->Content, 200, timeline->SlideTrack->Height() + 30));
  ASSERT_EQ(Sound()->TrackCount(), 1);
  ASSERT_EQ(Sound()->GetTrack(0)->Count(), 2);
  int32_t t = 4000;
  for (int32_t i = 0; i < 2; ++i) {
    const TTrackFile& record = Sound()->GetTrack(0)->Items[size_t(i)];
    const std::string file = WideToUTF8(tones[size_t(i)]);
    EXPECT_EQ(record.FileName, tones[size_t(i)]);
    EXPECT_EQ(record.Start, t) << file;
    EXPECT_EQ(record.Duration, std::lround(std::atof(test::Probe(file)["format.duration"].c_str()) * 1000)) << file;
    t += record.Duration;
  }
  ASSERT_EQ(timeline->TrackCount(), 2) << "the timeline shows the new track under the slides";
  TWaveItem* first = Clip(0, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->WaveData) << "the clip takes its wave form from the shared store";

  // The wave form is drawn once the store has built it.
  const TRect rect = test::ScreenRectOf(timeline);
  auto waveRows = [&](const test::Picture& shot, TTrackItem* clip) {
    int32_t rows = 0;
    for (int32_t y = 1; y < clip->Height() - 1; ++y) {
      const TPoint at = ScreenOf(clip, 30, y);
      if (shot.Pixels[static_cast<size_t>((at.Y - rect.Top) * shot.Width + (at.X - rect.Left))] == kDroppedWaveColour) ++rows;
    }
    return rows;
  };
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] {
    shot = test::ScreenPicture(rect);
    return !shot.Pixels.empty() && Clip(0, 0) != nullptr && waveRows(shot, Clip(0, 0)) > 5;
  })) << "the wave form never showed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "timeline_dropped_clips.png"), shot);

  // The clip's menu and its options go out through the timeline's caller with the clip's GUID.
  const std::string guid = WideToUTF8(Sound()->GetTrack(0)->Items[1].Guid);
  TWaveItem* second = Clip(0, 1);
  const TPoint middle = ScreenOf(second, second->Width() / 2, second->Height() / 2);
  ASSERT_TRUE(test::MovePointerTo(app, middle));
  ASSERT_TRUE(test::Xdo({"click", "3"}));
  ASSERT_TRUE(PumpUntil([&] { return !menus.empty(); })) << "no menu";
  EXPECT_EQ(menus[0].guid, guid);
  EXPECT_EQ(menus[0].track, 0);
  EXPECT_EQ(menus[0].clip, 1);
  ASSERT_TRUE(test::Xdo({"click", "--repeat", "2", "--delay", "80", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !options.empty(); })) << "no options";
  EXPECT_EQ(options[0].guid, guid);
  EXPECT_EQ(options[0].track, 0);
  EXPECT_EQ(options[0].clip, 1);
  EXPECT_EQ(Sound()->GetTrack(0)->Items[1].Start, 6500) << "the clicks moved nothing";

  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
  EXPECT_EQ(timeline->TrackCount(), 1) << "the undone drop leaves the slides alone";
}

TEST_F(TimelineDragInX11Window, AClipHeldAtTheRightEdgeScrollsTheViewUnderThePointerUntilEscape) {
  if (test::RunInXSessions({"openbox"})) return;
  ASSERT_TRUE(Open({u"/music/unused.wav"})) << "the form never showed";
  // Clip a at 2 s to 6 s (x 100 to 300), b at 20 s to 30 s: the content runs 1501 pixels.
  struct Seed {
    const char16_t* guid;
    int32_t start, duration;
  };
  const Seed seeds[] = {{u"{a}", 2000, 4000}, {u"{b}", 20000, 10000}};
  TTrackFileList* track = Sound()->Model()->AddTrack();
  for (const Seed& seed : seeds) {
    TTrackFile& record = track->Items[size_t(track->AddItem())];
    record.Guid = seed.guid;
    record.FileName = u"/music/tone.wav";
    record.Start = seed.start;
    record.Duration = seed.duration;
    record.Volume = 100;
  }
  Sound()->Commit(Sound());
  ASSERT_EQ(timeline->TrackCount(), 2);
  const int32_t states = undo->GetStateCount();
  const std::string before = test::SavedProjectText(project.Get());
  const int32_t viewport = timeline->ClipPanel->Width();
  const int32_t limit = timeline->Content->Width() - viewport;
  ASSERT_GT(limit, 500);
  const TRect view = test::BoundsOf(timeline->ClipPanel);
  const int32_t rightZone = std::max(0, timeline->TFrameControl::Scale(30) + view.Right - timeline->Width());

  // Grab a by its middle and carry it in steps to 12 pixels inside the right edge zone.
  TWaveItem* a = Clip(0, 0);
  ASSERT_EQ(test::BoundsOf(a).Left, 100);
  const TPoint press = ScreenOf(a, 100, a->Height() / 2);
  const TPoint edge = ScreenOf(timeline->ClipPanel, viewport - rightZone + 12, 0);
  ASSERT_TRUE(test::MovePointerTo(app, press));
  ASSERT_TRUE(test::Xdo({"mousedown", "1"}));
  ASSERT_TRUE(test::MovePointerInSteps(app, press, TPoint{edge.X, press.Y}, 6));
  // The display's ticks scroll the view up to the content's end and the clip goes along.
  ASSERT_TRUE(TickUntil([&] { return timeline->HorzOffset() > 100; }))
      << "the view never scrolled: mode " << timeline->ScrollMode << ", requests " << timeline->TimerRequests
      << ", drag " << int(a->DragMode) << ", clip at " << test::BoundsOf(a).Left << ", x " << timeline->ScrollX;
  EXPECT_EQ(ScreenOf(a, 100, 0).X, edge.X) << "the clip stays under the pointer";
  ASSERT_TRUE(TickUntil([&] { return timeline->HorzOffset() == limit && timeline->TimerRequests == 0; }))
      << "offset " << timeline->HorzOffset() << " of " << limit << ", tick requests " << timeline->TimerRequests;
  EXPECT_EQ(ScreenOf(a, 100, 0).X, edge.X) << "the clip stays under the pointer";
  EXPECT_EQ(test::BoundsOf(a).Left, 100 + limit + edge.X - press.X);
  const TRect rect = test::ScreenRectOf(timeline);
  test::Picture shot;
  ASSERT_TRUE(PumpUntil([&] { return !(shot = test::ScreenPicture(rect)).Pixels.empty(); })) << "xwd failed";
  test::WritePng(test::ActualPicturePath("editor_timeline", "timeline_clip_edge_scroll.png"), shot);

  // Escape: the clip goes back to its place, the view stays and the release writes nothing.
  ASSERT_TRUE(test::Xdo({"key", "Escape"}));
  ASSERT_TRUE(TickUntil([&] { return test::BoundsOf(a).Left == 100 && a->DragMode == kTrackDragNone; }))
      << "the drag never ended";
  EXPECT_EQ(timeline->ScrollMode, kScrollNone);
  ASSERT_TRUE(test::Xdo({"mouseup", "1"}));
  ASSERT_TRUE(test::MovePointerTo(app, TPoint{edge.X - 200, edge.Y + 40}));
  EXPECT_EQ(timeline->HorzOffset(), limit);
  EXPECT_EQ(Sound()->GetTrack(0)->Items[0].Start, 2000);
  EXPECT_EQ(undo->GetStateCount(), states);
  EXPECT_EQ(test::SavedProjectText(project.Get()), before);
}

}  // namespace
}  // namespace slm
