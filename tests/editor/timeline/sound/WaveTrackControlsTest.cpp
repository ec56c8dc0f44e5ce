// The sound-track controls in a frame tree of their own, driven by mouse records as the window
// sends them: the ghost a free move shows on the track under the pointer and where the release
// writes the clip; the limits of a ripple drag; the drop markers; the link, offset, lock and mute
// pictures; the wave style from the settings; the focused clip kept over a reload.
#include "editor/timeline/sound/kvSlmWaveTracks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editor/timeline/sound/SoundTracksTestSupport.h"
#include "document/options/SlmProgram.h"
#include "document/project/SlmSlides.h"
#include "document/undo/SlmUndo.h"
#include "editor/filebrowser/dragdrop/kvDragDrop.h"
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"
#include "editor/timeline/timeline/kvSlmTimeline.h"
#include "engine/music/kvSlmMusicSource2.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "foundation/text/kvStrings.h"
#include "foundation/text/kvUTF8.h"
#include "imaging/pixels/kvImage.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// Keeps what a control paints: filled rectangles, pictures (by size) and texts (by colour).
class TClipRecordingSurface : public TDrawSurface {
 public:
  struct TPicture {
    int32_t Width, Height, X, Y;
  };
  struct TText {
    TTextElement* Element;
    TPoint At;
  };
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  void DrawTextElement(TTextElement* element, const TPoint& at, const TRect&) override { Texts.push_back({element, at}); }
  void DrawBitmap(TImage* image, const TRect&, int32_t x, int32_t y) override {
    Pictures.push_back({image->Width(), image->Height(), x, y});
  }
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  std::vector<std::pair<TRect, TArgbColor>> Fills;
  std::vector<TPicture> Pictures;
  std::vector<TText> Texts;

 protected:
  ~TClipRecordingSurface() override = default;
};

// A slide track of four 3 s slides (90 pixels high) over the sound tracks of a project, 50 ms a
// pixel; every edit writes the project and commits one undo state, then the tracks load again.
class WaveControlsTest : public test::ControlsTest, protected test::TSoundTracksRig {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    MakeProject();
    tree = std::make_unique<test::TStandaloneTree>(800, 400);
    host = New<TFrameTrackList>(tree->Root->CreateChildFrame());
    host->SetBounds(TRect{0, 0, 800, 400});
    host->TotalDuration = 60000;
    host->SetScale(0.02);
    slides = New<TFrameTrack>(host);
    slides->Linked = true;
    host->InsertTrack(0, slides);
    for (int32_t i = 0; i < 4; ++i) {
      auto* item = New<TTrackItem>(slides);
      item->Start = i * 3000.0;
      item->Duration = 3000;
      slides->InsertItem(i, item);
    }
    slides->LayoutItems();
    MakeSoundTracks(host);
  }
  void TearDown() override {
    if (sound) sound->LoadTracks(nullptr);
    sound.Reset();
    tree.reset();
    FreeDeferredControls();
    project.Reset();
    ControlsTest::TearDown();
  }
  void Open(const std::vector<Seed>& seeds) { SeedClips(seeds); }
  TWaveItem* Clip(int32_t track, int32_t index) { return static_cast<TWaveItem*>(sound->GetControl(track)->GetItem(index)); }
  // A point of a control in the tree's coordinates.
  static TPoint At(TFrameControl* control, int32_t x, int32_t y) {
    TPoint origin;
    control->Frame()->OffsetToAbsolute(TPoint{}, origin);
    return TPoint{origin.X + x, origin.Y + y};
  }
  void Send(uint8_t kind, const TPoint& at, int32_t button = 0, uint8_t shift = 0) {
    tree->Frame->MouseInput(shift, at.X, at.Y, button, kind);
  }
  // Files per track, in order.
  std::vector<std::vector<std::u16string>> Layout() {
    std::vector<std::vector<std::u16string>> out;
    for (int32_t k = 0; k < sound->TrackCount(); ++k) {
      out.emplace_back();
      for (const TTrackFile& r : sound->GetTrack(k)->Items) out.back().push_back(r.FileName + u"@" + UTF8ToWide(std::to_string(r.Start)));
    }
    return out;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameTrackList* host = nullptr;
  TFrameTrack* slides = nullptr;
};

TEST_F(WaveControlsTest, AFreeMoveShowsAGhostOnTheTrackUnderThePointerAndTheReleaseWritesTheClipThere) {
  // Track 0: a (x 20..80), b (x 100..140); track 1: c (x 40..80). b is taken by its body.
  Open({{0, u"a.wav", 1000, 3000}, {0, u"b.wav", 5000, 2000}, {1, u"c.wav", 2000, 2000}});
  const std::string seeded = Text();
  struct Case {
    const char* What;
    int32_t Track;  // the pointer's y is given in this sound track
    int32_t Y, Dx;
    int32_t GhostTrack;  // -1: no ghost
    int32_t GhostTop;
    bool GhostEnabled;
    int32_t Highlighted;  // the track showing its insertion bar, -1 none
    std::vector<std::vector<std::u16string>> After;
  };
  const Case cases[] = {
      {"onto the second track", 1, 30, 30, 1, 2, true, -1, {{u"a.wav@1000"}, {u"c.wav@2000", u"b.wav@6500"}}},
      {"straight down, keeping its x", 1, 30, 0, 1, 2, true, -1, {{u"a.wav@1000"}, {u"c.wav@2000", u"b.wav@5000"}}},
      {"along its own track", 0, 30, 30, 0, 2, true, -1, {{u"a.wav@1000", u"b.wav@6500"}, {u"c.wav@2000"}}},
      {"into the gap above the second track", 1, 1, 30, 1, 2 - 36, false, 1,
       {{u"a.wav@1000"}, {u"b.wav@6500"}, {u"c.wav@2000"}}},
      {"below the last track", 1, 72 + 10, 30, 1, 72 + 2, false, -1, {{u"a.wav@1000"}, {u"c.wav@2000"}, {u"b.wav@6500"}}},
      {"far above the first track: removed", 0, -72 - 5, 30, -1, 0, false, -1, {{u"a.wav@1000"}, {u"c.wav@2000"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    commits = 0;
    TWaveItem* b = Clip(0, 1);
    const TPoint grip = At(b, 20, 30);
    Send(kMouseMove, grip);
    Send(kMouseDown, grip, kButtonLeft);
    const TPoint to = At(sound->GetControl(c.Track), 0, c.Y);
    Send(kMouseMove, TPoint{grip.X + c.Dx / 2, grip.Y}, 0, ssLeft);
    Send(kMouseMove, TPoint{grip.X + c.Dx, to.Y}, 0, ssLeft);
    ASSERT_TRUE(b->DragBegun());
    ASSERT_TRUE(b->FreeMove);
    if (c.GhostTrack < 0) {
      EXPECT_EQ(b->Ghost, nullptr);
      EXPECT_TRUE(b->IsVisible()) << "the clip shows while no ghost does";
    } else {
      ASSERT_NE(b->Ghost, nullptr);
      EXPECT_EQ(b->Ghost->Track, sound->GetControl(c.GhostTrack));
      EXPECT_EQ(test::BoundsOf(b->Ghost), (TRect{100 + c.Dx, c.GhostTop, 141 + c.Dx, c.GhostTop + 68}));
      EXPECT_EQ(b->Ghost->IsEnabled(), c.GhostEnabled);
      EXPECT_EQ(b->Ghost->Caption, b->Caption);
      EXPECT_EQ(b->Ghost->GetColour(), b->GetColour()) << "the ghost wears the clip's colour";
      EXPECT_NE(b->Ghost->Guid, b->Guid);
      EXPECT_FALSE(b->IsVisible()) << "the clip hides behind its ghost";
    }
    for (int32_t k = 0; k < 2; ++k) EXPECT_EQ(sound->GetControl(k)->Highlighted, k == c.Highlighted) << k;
    Send(kMouseUp, TPoint{grip.X + c.Dx, to.Y}, kButtonLeft);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(Layout(), c.After);
    for (int32_t k = 0; k < sound->ControlCount(); ++k) {
      EXPECT_FALSE(sound->GetControl(k)->Highlighted) << k;
      EXPECT_EQ(sound->GetControl(k)->ItemCount(), sound->GetTrack(k)->Count()) << "no ghost is left on track " << k;
    }
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(Text(), seeded);
    Reload();
  }

  // Back where it was pressed on its own track: no change, the ghost goes and the clip shows.
  commits = 0;
  TWaveItem* b = Clip(0, 1);
  const TPoint grip = At(b, 20, 30);
  Send(kMouseDown, grip, kButtonLeft);
  Send(kMouseMove, TPoint{grip.X + 20, grip.Y + 90}, 0, ssLeft);
  ASSERT_NE(b->Ghost, nullptr);
  Send(kMouseMove, grip, 0, ssLeft);
  Send(kMouseUp, grip, kButtonLeft);
  EXPECT_EQ(commits, 0);
  EXPECT_EQ(b->Ghost, nullptr);
  EXPECT_TRUE(b->IsVisible());
  EXPECT_EQ(sound->GetControl(0)->ItemCount(), 2);
  EXPECT_EQ(sound->GetControl(1)->ItemCount(), 1);
  EXPECT_EQ(Text(), seeded);
}

TEST_F(WaveControlsTest, ARippleDragKeepsClipsApartAndATrimmedLeftEdgeWithinTheFile) {
  // Track 0: a (x 0..40), b (40..80), c (80..100), d (120..140). Track 1: p (60..80), e (100..140,
  // 2.5 s into its file, which begins at x 50), f (120..140).
  Open({{0, u"a.wav", 0, 2000},
        {0, u"b.wav", 2000, 2000},
        {0, u"c.wav", 4000, 1000},
        {0, u"d.wav", 6000, 1000},
        {1, u"p.wav", 3000, 1000},
        {1, u"e.wav", 5000, 2000, 2500},
        {1, u"f.wav", 6000, 1000}});
  const std::string seeded = Text();
  struct Case {
    const char* What;
    int32_t Track, Item;
    int32_t GripX;  // in the clip
    uint8_t Shift;
    int32_t Dx;
    std::vector<std::pair<int32_t, int32_t>> Shown;  // left and right of every clip of the track
    int32_t Offset;  // the dragged clip's start offset while dragging
  };
  const Case cases[] = {
      {"c with Shift far left ends where b ends, d follows", 0, 2, 10, ssShift, -60,
       {{0, 41}, {40, 81}, {60, 81}, {100, 121}}, 0},
      {"c with Shift a little left", 0, 2, 10, ssShift, -5, {{0, 41}, {40, 81}, {75, 96}, {115, 136}}, 0},
      {"b's right edge with Shift carries c and d", 0, 1, 40, ssShift, -20, {{0, 41}, {40, 61}, {60, 81}, {100, 121}}, 0},
      {"b's right edge with Shift pulled to its start", 0, 1, 40, ssShift, -45, {{0, 41}, {40, 41}, {40, 61}, {80, 101}},
       0},
      {"e's left edge stops at the file's beginning", 1, 1, 0, 0, -70, {{60, 81}, {60, 141}, {120, 141}}, 500},
      {"e's left edge in", 1, 1, 0, 0, 10, {{60, 81}, {110, 141}, {120, 141}}, 3000},
      {"e's left edge stops at the next clip", 1, 1, 0, 0, 30, {{60, 81}, {120, 141}, {120, 141}}, 3500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TWaveItem* clip = Clip(c.Track, c.Item);
    const TPoint grip = At(clip, c.GripX, 30);
    Send(kMouseMove, grip, 0, c.Shift);
    Send(kMouseDown, grip, kButtonLeft, c.Shift);
    Send(kMouseMove, TPoint{grip.X + c.Dx, grip.Y}, 0, static_cast<uint8_t>(c.Shift | ssLeft));
    ASSERT_TRUE(clip->DragBegun());
    EXPECT_FALSE(clip->FreeMove);
    std::vector<std::pair<int32_t, int32_t>> shown;
    for (TTrackItem* item : sound->GetControl(c.Track)->Items) shown.emplace_back(test::BoundsOf(item).Left, test::BoundsOf(item).Right);
    EXPECT_EQ(shown, c.Shown);
    EXPECT_EQ(clip->StartOffset, c.Offset);
    // Back to the grip: nothing is written and everything returns.
    Send(kMouseMove, grip, 0, static_cast<uint8_t>(c.Shift | ssLeft));
    Send(kMouseUp, grip, kButtonLeft, c.Shift);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(clip->StartOffset, sound->GetTrack(c.Track)->Items[size_t(c.Item)].StartInFile);
    EXPECT_EQ(Text(), seeded);
  }
  // What the drag shows is what the release writes.
  TWaveItem* e = Clip(1, 1);
  const TPoint grip = At(e, 0, 30);
  Send(kMouseDown, grip, kButtonLeft);
  Send(kMouseMove, TPoint{grip.X + 10, grip.Y}, 0, ssLeft);
  Send(kMouseUp, TPoint{grip.X + 10, grip.Y}, kButtonLeft);
  ASSERT_EQ(commits, 1);
  EXPECT_EQ(sound->GetTrack(1)->Items[1].StartInFile, 3000);
  EXPECT_EQ(Clip(1, 1)->StartOffset, 3000);
  EXPECT_EQ(test::BoundsOf(Clip(1, 1)).Left, 110);
}

TEST_F(WaveControlsTest, ADragTellsTheTimelineWhereThePointerIsAndFollowsItWhenTheViewScrolls) {
  Open({{0, u"a.wav", 1000, 3000}, {0, u"b.wav", 5000, 2000}, {1, u"c.wav", 2000, 2000}});
  std::vector<int32_t> positions;
  int32_t ended = 0;
  sound->Position = [&](int32_t x) { positions.push_back(x); };
  sound->DragEnded = [&] { ++ended; };

  // b with Shift, 10 pixels right: the pointer's x on the time axis goes to the timeline.
  TWaveItem* b = Clip(0, 1);
  const TPoint grip = At(b, 20, 30);
  Send(kMouseMove, grip, 0, ssShift);
  Send(kMouseDown, grip, kButtonLeft, ssShift);
  Send(kMouseMove, TPoint{grip.X + 10, grip.Y}, 0, ssShift | ssLeft);
  EXPECT_EQ(positions, std::vector<int32_t>{130});
  EXPECT_EQ(sound->DraggedItem(), b);
  EXPECT_EQ(test::BoundsOf(b).Left, 110);
  // The timeline scrolled 100 pixels under the still pointer: b follows, nothing is reported.
  host->ScrollToX(100);
  ASSERT_EQ(host->HorzOffset(), 100);
  sound->RepeatItemDrag();
  EXPECT_EQ(test::BoundsOf(b).Left, 210);
  EXPECT_EQ(positions.size(), 1u);
  ASSERT_TRUE(sound->Position) << "the callback is back after the repeat";
  Send(kMouseUp, TPoint{grip.X + 10, grip.Y}, kButtonLeft, ssShift);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(sound->DraggedItem(), nullptr);
  ASSERT_EQ(commits, 1);
  EXPECT_EQ(sound->GetTrack(0)->Items[1].Start, 10500);
  host->ScrollToX(0);

  // Given up from outside: the clip goes back, nothing is written.
  commits = 0;
  TWaveItem* c = Clip(1, 0);
  const TPoint at = At(c, 10, 30);
  Send(kMouseMove, at);
  Send(kMouseDown, at, kButtonLeft);
  Send(kMouseMove, TPoint{at.X + 20, at.Y}, 0, ssLeft);
  ASSERT_EQ(sound->DraggedItem(), c);
  sound->CancelItemDrag();
  EXPECT_EQ(ended, 2);
  EXPECT_EQ(test::BoundsOf(c).Left, 40);
  EXPECT_EQ(c->Ghost, nullptr);
  Send(kMouseUp, TPoint{at.X + 20, at.Y}, kButtonLeft);
  EXPECT_EQ(commits, 0);

  // Files dragged over the tracks report the pointer too; leaving ends the drag.
  TRef<TDragDropData> data = MakeRef<TDragDropData>();
  TRef<TStringList> files = MakeRef<TStringList>();
  files->Add(u"/music/one.wav");
  WriteDragDropStrings(data->AddFormat(DragDropFileList, kDragDropKindFiles), files.Get());
  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  mouse->LocalPt = TPoint{250, sound->Rows()[0].Top + 30};
  positions.clear();
  ASSERT_EQ(sound->DropTarget()->DragOver(data.Get(), mouse.Get(), kDragEnter), -1);
  EXPECT_EQ(positions, std::vector<int32_t>{250});
  sound->RepeatItemDrag();
  EXPECT_EQ(positions.size(), 1u) << "the markers laid out again report nothing";
  EXPECT_EQ(sound->DropTarget()->MarkerCount(), 1);
  EXPECT_EQ(sound->DropTarget()->DragOver(data.Get(), mouse.Get(), kDragLeave), 0);
  EXPECT_EQ(ended, 3);
}

TEST_F(WaveControlsTest, DropMarkersStandWhereTheFilesWouldLand) {
  Open({{0, u"a.wav", 0, 2000}, {1, u"b.wav", 500, 1000}});
  TWaveDropTarget* target = sound->DropTarget();
  ASSERT_NE(target, nullptr);
  TRef<TDragDropData> tunes = FileDrag({u"/music/one.wav", u"/music/two.wav"});
  TRef<TDragDropData> pictures = FileDrag({u"/pictures/a.jpg", u"/pictures/b.jpg", u"/pictures/c.jpg"});
  const int32_t top0 = sound->Rows()[0].Top, top1 = sound->Rows()[1].Top;
  struct Case {
    const char* What;
    TDragDropData* Data;
    int32_t X, Y;
    int32_t SlideLength;
    TFrameTrack* On;
    std::vector<TRect> Markers;  // in the track's coordinates
  };
  const Case cases[] = {
      {"sound inside the first track", tunes.Get(), 100, top0 + 30, 0, sound->GetControl(0), {{98, 0, 103, 72}}},
      {"sound in the gap above the second track", tunes.Get(), 100, top1 + 1, 0, sound->GetControl(1),
       {{98, -38, 103, 34}}},
      {"sound below the last track", tunes.Get(), 100, top1 + 80, 0, sound->GetControl(1), {{98, 72, 103, 144}}},
      {"pictures over the slides, a slide's length apart", pictures.Get(), 100, 40, 3000, slides,
       {{98, 1, 103, 92}, {158, 1, 163, 92}, {218, 1, 223, 92}}},
      {"pictures without a slide length: only the first", pictures.Get(), 100, 40, 0, slides, {{98, 1, 103, 92}}},
  };
  TRef<TMouseData> mouse = MakeRef<TMouseData>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    sound->SlideDuration = c.SlideLength > 0 ? std::function<int32_t()>([&c] { return c.SlideLength; }) : nullptr;
    mouse->LocalPt = TPoint{c.X, c.Y};
    EXPECT_EQ(target->DragOver(c.Data, mouse.Get(), kDragEnter), -1);
    std::vector<TRect> shown;
    for (int32_t i = 0; i < target->MarkerCount(); ++i) {
      TFrameControl* marker = target->Marker(i);
      EXPECT_EQ(marker->Parent(), c.On) << i;
      if (marker->IsVisible()) shown.push_back(test::BoundsOf(marker));
    }
    EXPECT_EQ(shown, c.Markers);
    // Moving on within the same track reuses the markers.
    TFrameControl* first = target->Marker(0);
    mouse->LocalPt = TPoint{c.X + 10, c.Y};
    EXPECT_EQ(target->DragOver(c.Data, mouse.Get(), kDragMoveOver), -1);
    EXPECT_EQ(target->Marker(0), first);
    EXPECT_EQ(test::BoundsOf(first).Left, c.Markers[0].Left + 10);
    EXPECT_EQ(target->DragOver(c.Data, mouse.Get(), kDragLeave), 0);
    EXPECT_EQ(target->MarkerCount(), 0);
  }
  // The insertion bar reaches above its track: that strip is painted again too.
  sound->GetControl(1)->SetHighlighted(true);
  EXPECT_LE(sound->GetControl(1)->DirtyRect().Top, -1);
  sound->HighlightTrack(-1);

  // The first marker is an I-beam, the others plain lines, all in opaque red.
  mouse->LocalPt = TPoint{100, 40};
  sound->SlideDuration = [] { return 3000; };
  ASSERT_EQ(target->DragOver(pictures.Get(), mouse.Get(), kDragEnter), -1);
  TRef<TClipRecordingSurface> beam = MakeRef<TClipRecordingSurface>(), line = MakeRef<TClipRecordingSurface>();
  target->Marker(0)->Paint(beam.Get());
  target->Marker(1)->Paint(line.Get());
  const int32_t h = 91;
  EXPECT_EQ(beam->Fills, (std::vector<std::pair<TRect, TArgbColor>>{{{2, 0, 3, h}, 0xFFFF0000u},
                                                                    {{0, 0, 5, 1}, 0xFFFF0000u},
                                                                    {{1, 1, 4, 2}, 0xFFFF0000u},
                                                                    {{0, h - 1, 5, h}, 0xFFFF0000u},
                                                                    {{1, h - 2, 4, h - 1}, 0xFFFF0000u}}));
  EXPECT_EQ(line->Fills, (std::vector<std::pair<TRect, TArgbColor>>{{{2, 2, 3, h - 2}, 0xFFFF0000u}}));
  target->DragDrop(pictures.Get(), mouse.Get(), true);
  EXPECT_EQ(target->MarkerCount(), 0) << "a cancelled drop leaves no marker";
  // The track holding the marker goes in a reload: leaving lets go of the markers it took along.
  mouse->LocalPt = TPoint{100, top1 + 30};
  ASSERT_EQ(target->DragOver(tunes.Get(), mouse.Get(), kDragEnter), -1);
  ASSERT_EQ(target->Marker(0)->Parent(), sound->GetControl(1));
  ASSERT_TRUE(sound->DeleteTrack(1));
  ASSERT_EQ(sound->ControlCount(), 1);
  EXPECT_EQ(target->DragOver(tunes.Get(), mouse.Get(), kDragLeave), 0);
  EXPECT_EQ(target->MarkerCount(), 0);
  // Dropped below the last track: a new track whose first clip is the focused, selected one.
  sound->MusicDuration = [](const std::u16string&) { return 1500; };
  mouse->LocalPt = TPoint{100, sound->Rows()[0].Top + 80};
  ASSERT_EQ(target->DragOver(tunes.Get(), mouse.Get(), kDragEnter), -1);
  target->DragDrop(tunes.Get(), mouse.Get(), false);
  ASSERT_EQ(sound->ControlCount(), 2);
  TWaveItem* first = Clip(1, 0);
  EXPECT_EQ(first->FileName, u"/music/one.wav");
  EXPECT_EQ(sound->GetControl(1)->FocusedChild(), first);
  EXPECT_TRUE(first->IsSelected());
}

TEST_F(WaveControlsTest, ClipsShowTheirLinkAndOffsetAndTracksTheirLockAndMute) {
  Open({{0, u"/music/a.wav", 3000, 2000}, {0, u"/music/b.wav", 6000, 2000, 700}, {1, u"/music/c.wav", 0, 1000}});
  ASSERT_TRUE(sound->LinkItem(0, 0, 1));
  ASSERT_TRUE(sound->SetTrackMuted(1, true, true));
  ASSERT_TRUE(sound->SetTrackLocked(1, true));
  TWaveItem* a = Clip(0, 0);
  TWaveItem* b = Clip(0, 1);
  ASSERT_NE(a->CaptionText, nullptr);
  const TFontParams& caption = a->CaptionText->FontParams();
  EXPECT_EQ(caption.TextColor, MakeRGB24(64, 64, 64));

  // a: the link picture, then slide 2's number in blue, then the caption.
  TRef<TClipRecordingSurface> surface = MakeRef<TClipRecordingSurface>();
  const TRect inner{5, 4, a->Width() - 5, a->Height() - 4};
  a->PaintContent(surface.Get(), inner, TRect{0, 0, a->Width(), a->Height()});
  ASSERT_EQ(surface->Pictures.size(), 1u);
  EXPECT_EQ(surface->Pictures[0].Width, 12);
  EXPECT_EQ(surface->Pictures[0].Height, 12);
  ASSERT_EQ(surface->Texts.size(), 2u);
  TTextElement* number = surface->Texts[0].Element;
  EXPECT_EQ(number->CharCount(), 1);
  EXPECT_EQ(number->FontParams().TextColor, MakeRGB24(64, 64, 255));
  EXPECT_EQ(surface->Pictures[0].X, 5);
  TRect line;
  number->GetTextRect(TPoint{0, inner.Top - 2}, line);
  EXPECT_EQ(surface->Pictures[0].Y, line.Top + (line.Bottom - line.Top - 12) / 2) << "centred on the caption's line";
  EXPECT_EQ(surface->Texts[0].At.Y, inner.Top - 2);
  EXPECT_EQ(surface->Texts[0].At.X, 5 + 12 + 1);
  EXPECT_EQ(surface->Texts[1].Element, a->CaptionText);
  EXPECT_EQ(surface->Texts[1].At.X, surface->Texts[0].At.X + number->GetTextWidth() + 7);

  // b: the offset mark at its left, centred, and the plain caption.
  surface = MakeRef<TClipRecordingSurface>();
  b->PaintContent(surface.Get(), inner, TRect{0, 0, b->Width(), b->Height()});
  ASSERT_EQ(surface->Pictures.size(), 1u);
  EXPECT_EQ(surface->Pictures[0].Width, 5);
  EXPECT_EQ(surface->Pictures[0].Height, 9);
  EXPECT_EQ(surface->Pictures[0].X, 0);
  EXPECT_EQ(surface->Pictures[0].Y, (b->Height() - 9) / 2);
  ASSERT_EQ(surface->Texts.size(), 1u);
  EXPECT_EQ(surface->Texts[0].Element, b->CaptionText);

  // The second track: lock at the visible right edge, mute left of it; the first has neither.
  TWaveTrack* first = sound->GetControl(0);
  TWaveTrack* second = sound->GetControl(1);
  EXPECT_EQ(first->LockIcon, nullptr);
  EXPECT_EQ(first->MuteIcon, nullptr);
  ASSERT_NE(second->LockIcon, nullptr);
  ASSERT_NE(second->MuteIcon, nullptr);
  const int32_t right = host->ClipPanel->Width() - 6;
  EXPECT_EQ(test::BoundsOf(second->LockIcon), (TRect{right - 12, 5, right, 19}));
  EXPECT_EQ(test::BoundsOf(second->MuteIcon), (TRect{right - 16 - 12, 6, right - 16, 18}));
  // Scrolled, they keep to the visible edge.
  host->ScrollToX(100);
  ASSERT_EQ(host->HorzOffset(), 100);
  EXPECT_EQ(test::BoundsOf(second->LockIcon).Right, right + 100);
  host->ScrollToX(0);
  // Locking everything gives every track its lock; unmuting takes the mute away.
  sound->SetAllLocked(true);
  EXPECT_NE(first->LockIcon, nullptr);
  EXPECT_TRUE(first->IsLocked());
  sound->SetAllLocked(false);
  EXPECT_EQ(first->LockIcon, nullptr);
  ASSERT_TRUE(sound->SetTrackMuted(1, false, true));
  EXPECT_EQ(sound->GetControl(1)->MuteIcon, nullptr);
  EXPECT_NE(sound->GetControl(1)->LockIcon, nullptr);
}

// The settings' defaults, and colours of the user's.
const TWaveStyle kDefaultStyle{0xFFA6DCBF, 0xFF7ACB9F, 0xFF59BE87, 0xFF0000FF, 0xFFFFA064, 0, true};
const TWaveStyle kUserStyle{0xFF0A141E, 0xFF102030, 0x80010203, 0xFF0000FF, 0xFFFFA064, 0x40000000, false};

TEST(WaveStyle, ComesFromTheProgramSettingsOrTheirDefaults) {
  struct Case {
    const char* What;
    std::vector<std::pair<const char16_t*, const char16_t*>> Settings;
    TWaveStyle Style;
  };
  const Case cases[] = {
      {"the defaults", {}, kDefaultStyle},
      {"colours of the user's",
       {{u"sav_timeline_colorclipnormal", u"10,20,30,255"},
        {u"sav_timeline_colorclipselected", u"#102030"},
        {u"sav_timeline_colorclipwaveform", u"1,2,3,128"},
        {u"sav_timeline_colorclipkeyshading", u"0,0,0,64"},
        {u"sav_compactwaveform", u"0"}},
       kUserStyle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TSlmProgram* program = test::ResetProgram();
    for (const auto& [key, value] : c.Settings) program->GetIniFile()->WriteString(u"Main", key, value);
    EXPECT_EQ(WaveStyleFromSettings(program), c.Style);
  }
  EXPECT_EQ(WaveStyleFromSettings(nullptr), kDefaultStyle) << "without settings, their defaults";
  TRef<TWaveTrackList> list = MakeRef<TWaveTrackList>();
  EXPECT_EQ(list->WaveStyle(), kDefaultStyle) << "a new list";
}

TEST_F(WaveControlsTest, TracksAndEnvelopeEditorsTakeTheWaveStyle) {
  Open({{0, u"a.wav", 0, 2000}, {1, u"b.wav", 0, 2000}});
  sound->SetShowEnvelopes(true);
  sound->SetWaveStyle(kUserStyle);
  for (int32_t k = 0; k < 2; ++k) {
    TWaveTrack* track = sound->GetControl(k);
    EXPECT_EQ(track->ItemColour, kUserStyle.ClipColour) << k;
    EXPECT_EQ(track->SelectedItemColour, kUserStyle.SelectedClipColour) << k;
    EXPECT_EQ(track->WaveColour, kUserStyle.WaveColour) << k;
    EXPECT_FALSE(track->CompactWave) << k;
    EXPECT_EQ(Clip(k, 0)->GetColour(), kUserStyle.ClipColour) << k;
    ASSERT_NE(Clip(k, 0)->Envelope, nullptr);
  }
  // A track made later takes it too.
  sound->MusicDuration = [](const std::u16string&) { return 1000; };
  ASSERT_EQ(sound->DropFiles(2, true, 0, {u"c.wav"}), 2);
  ASSERT_EQ(sound->ControlCount(), 3);
  EXPECT_EQ(sound->GetControl(2)->WaveColour, kUserStyle.WaveColour);
  EXPECT_EQ(sound->GetControl(2)->ItemColour, kUserStyle.ClipColour);
}

TEST_F(WaveControlsTest, TheFocusedClipIsTheSelectedOneAndStaysSoWhenTheTracksLoadAgain) {
  Open({{0, u"a.wav", 1000, 2000}, {0, u"b.wav", 3000, 2000}, {1, u"c.wav", 0, 1000}});
  Clip(0, 1)->SetFocus();
  ASSERT_EQ(host->Content->FocusedChild(), sound->GetControl(0));
  ASSERT_EQ(sound->GetControl(0)->FocusedChild(), Clip(0, 1));
  // An edit elsewhere reloads every clip: b is a new control, focused again.
  ASSERT_TRUE(sound->MoveItemTo(1, 0, 500));
  TWaveItem* b = Clip(0, 1);
  EXPECT_EQ(b->Guid, u"{b.wav}");
  EXPECT_EQ(sound->GetControl(0)->FocusedChild(), b);
  EXPECT_EQ(host->Content->FocusedChild(), sound->GetControl(0));
  // Moved before a, it is found by its GUID at its new place.
  ASSERT_TRUE(sound->MoveItemTo(0, 1, 0));
  EXPECT_EQ(sound->GetControl(0)->FocusedChild(), Clip(0, 0));
  EXPECT_EQ(Clip(0, 0)->Guid, u"{b.wav}");

  // A start typed for the focused clip is written once and keeps it focused.
  commits = 0;
  Clip(0, 0)->MoveTo(4000.4);
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(sound->GetTrack(0)->Items[1].Start, 4000);
  EXPECT_EQ(Clip(0, 1)->Guid, u"{b.wav}");
  EXPECT_EQ(sound->GetControl(0)->FocusedChild(), Clip(0, 1));
  ASSERT_TRUE(undo->Undo());
  Reload();
  ASSERT_EQ(Clip(0, 0)->Guid, u"{b.wav}");
  Clip(0, 0)->SetFocus();

  // Selected exactly while focused in the focused track.
  EXPECT_TRUE(Clip(0, 0)->IsSelected());
  EXPECT_FALSE(Clip(0, 1)->IsSelected());
  EXPECT_FALSE(Clip(1, 0)->IsSelected());
  host->Content->SetFocusedChild(slides);
  EXPECT_FALSE(Clip(0, 0)->IsSelected()) << "its track lost the focus";
  host->Content->SetFocusedChild(sound->GetControl(0));
  EXPECT_TRUE(Clip(0, 0)->IsSelected());

  // A middle press focuses the clip and reaches the timeline's content as a press there.
  struct TPresses : TEventHandler {
    void HandleEvent(TObject*, int32_t tag, void* param) override {
      if (tag == kTimelineContentPress && static_cast<TMouseData*>(param)->Button == kButtonMiddle) ++Count;
    }
    int32_t Count = 0;
  };
  TRef<TPresses> presses = MakeRef<TPresses>();
  host->Content->Events()->AddHandler(kTimelineContentPress, presses.Get());
  TWaveItem* c = Clip(1, 0);
  commits = 0;
  Send(kMouseMove, At(c, 10, 30));
  Send(kMouseDown, At(c, 10, 30), kButtonMiddle);
  Send(kMouseUp, At(c, 10, 30), kButtonMiddle);
  EXPECT_EQ(presses->Count, 1);
  EXPECT_TRUE(c->IsSelected());
  EXPECT_FALSE(Clip(0, 0)->IsSelected());
  EXPECT_EQ(commits, 0);
}

}  // namespace
}  // namespace slm
