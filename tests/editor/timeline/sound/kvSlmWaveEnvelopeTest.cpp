// The volume envelope editor on a standalone tree, driven by mouse records as the frame tree
// delivers them (hit test, then the event): the stored text both ways, the unity snap, joining a
// neighbour, deleting, the fade handles, the hint texts, and that one edit is one change. And an
// edited clip exported as the show's sound track, measured by sox against the sox-made source.
#include "editor/timeline/sound/kvSlmWaveEnvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "document/sound/SlmAudioParser.h"
#include "editor/timeline/panel/NewSlidePanelEvents.h"
#include "foundation/app/kvInputTypes.h"
#include "foundation/documents/kvIni.h"
#include "foundation/streams/kvStream.h"
#include "foundation/text/kvUTF8.h"
#include "media/playback/CompositeAudio.h"
#include "media/soundtrack/ConvertAudioTracksToMP3.h"
#include "support/FileTestSupport.h"
#include "support/MediaTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

std::string Narrow8(const std::u16string& text) { return WideToUTF8(text); }

// sox's "RMS amplitude" of a window of the file (seconds); -1 when sox fails.
double SoxWindowRms(const std::string& file, double from, double length) {
  // sox writes the report of its stat effect to standard error, so descriptor 2 goes to this file
  // beside the measured one, while input and output are tied to /dev/null.
  const std::string report = file + ".stat.txt";
  std::vector<std::string> args = {"sox", file, "-n", "trim", std::to_string(from), std::to_string(length), "stat"};
  // These pointers lead into the strings of args, which must therefore stay alive and unchanged
  // until the spawn; the closing null ends the list as posix_spawnp requires.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int r = ::posix_spawnp(&pid, "sox", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The order matters: pid is valid only if the spawn succeeded, and the exit status can be read
  // only after waitpid returned this child and it ended normally.
  if (r != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  const std::string text = test::ReadBytes(report);
  const size_t at = text.find("RMS     amplitude:");
  if (at == std::string::npos) return -1;
  // The label is 18 characters long, counting its five inner spaces, so parsing starts right after
  // the colon; stod skips the blanks before the number.
  return std::stod(text.substr(at + 18));
}

// A clip 400 pixels wide (4 s at 0.1 px/ms) and 62 high: unity lies at y 31, half gain at y 46,
// one second of file is 100 pixels.
class WaveEnvelopeTest : public test::NativeToolkitTest {
 protected:
  void SetUp() override {
    test::NativeToolkitTest::SetUp();
    tree = new test::TStandaloneTree(600, 200);
    events = MakeRef<TSlidePanelEvents>();
    events->OnIsPlaying = [this](TFrameControl*) { return playing; };
    events->OnTogglePlay = [this](TFrameControl*) {
      playing = !playing;
      ++toggles;
    };
    // The fixture never deletes env itself: it is built on a child frame of the tree's root, and
    // TearDown deletes only the tree.
    env = New<TWaveEnvelope>(tree->Root->CreateChildFrame());
    caller = MakeRef<TSlideEventsCaller>(env, events.Get());
    env->EventsCaller = caller.Get();
    env->Params = MakeRef<TEnvelopeParams>();
    env->SetPosition(20, 40);
    env->SetSize(400, 62);
    // The lambda reads startMs and offsetMs when it is called, so a test can change them and then
    // call SetScale again to have the editor work with the new timing.
    env->OnTiming = [this](TWaveEnvelope*, int32_t& start, int32_t& offset) {
      start = startMs;
      offset = offsetMs;
      return 0.1;
    };
    env->OnChange = [this](TWaveEnvelope*) { ++changes; };
    // The scale comes last, once position, size and timing are set. Tests that later change the
    // clip's place, its offset or its fades call SetScale again for the same reason.
    env->SetScale(0.1);
  }
  void TearDown() override {
    // The caller was built around env, so its reference is dropped before the tree is deleted.
    caller.Reset();
    delete tree;
    test::NativeToolkitTest::TearDown();
  }
  // The hit test runs first and its code is stored in the record, so MouseEvent handles the event
  // with the hit that belongs to its own position. The return value is that code, which lets a
  // test check what lay under the mouse.
  int32_t Send(uint8_t kind, int32_t button, int32_t x, int32_t y, uint8_t shift = 0) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = button;
    m->Shift = shift;
    m->LocalPt = {x, y};
    m->HitCode = env->HitTestMouse(m.Get());
    env->MouseEvent(m.Get());
    return m->HitCode;
  }
  // Press, moves, release with the left button.
  int32_t Drag(TPoint from, const std::vector<TPoint>& moves, uint8_t shift = 0) {
    // The hit of the press is what the test gets back, as it decides what is being dragged. During
    // the moves the held button shows only as ssLeft in the shift state, with Button 0. With no
    // moves the release falls on the pressed pixel.
    const int32_t hit = Send(kMouseDown, kButtonLeft, from.X, from.Y, shift);
    for (const TPoint& p : moves) Send(kMouseMove, 0, p.X, p.Y, shift | ssLeft);
    const TPoint end = moves.empty() ? from : moves.back();
    Send(kMouseUp, kButtonLeft, end.X, end.Y, shift);
    return hit;
  }
  // The envelope is stored as two values, the text and a volume factor; a test that cares only
  // about the text leaves the pointer null.
  std::string Saved(double* factor = nullptr) {
    double f = 0;
    std::string text;
    env->SaveText(f, text);
    if (factor) *factor = f;
    return text;
  }
  int32_t Level(int32_t i) const { return env->Points()->Point(i).Value; }

  test::TStandaloneTree* tree = nullptr;
  TRef<TSlidePanelEvents> events;
  TRef<TSlideEventsCaller> caller;
  TWaveEnvelope* env = nullptr;
  bool playing = false;
  int32_t toggles = 0;
  int32_t changes = 0;
  // Milliseconds handed out by OnTiming: where the clip starts on the time axis, and how far into
  // the sound file its left edge lies.
  int32_t startMs = 0;
  int32_t offsetMs = 0;
};

TEST_F(WaveEnvelopeTest, TextsLoadWithTheVolumeAndSaveBack) {
  struct Case {
    const char* Name;
    std::string Text;
    double Factor;
    std::vector<TGraphPoint> Points;
    std::string Saved;
    int32_t Volume;  // round(saved factor x 100)
  };
  // An empty text becomes one point far to the left at the volume's level, 0.8 x 65536 = 52429,
  // and is saved as empty text with the volume again. Otherwise the volume is multiplied into the
  // levels and saved as 1. In the last row 65600 is dropped on saving, being only 64 levels from
  // 65536 where a pixel is about 2185, while 30000 stays.
  const Case cases[] = {
      {"empty at volume 80", "", 0.8, {{-67108863, 52429}}, "", 80},
      {"an envelope", "0:65536,88200:32768", 1.0, {{0, 65536}, {88200, 32768}}, "0:65536,88200:32768", 100},
      {"levels follow the volume", "0:65536,44100:131072", 0.5, {{0, 32768}, {44100, 65536}}, "0:32768,44100:65536", 100},
      {"stops at a letter", "0:65536,x:1,5:5", 1.0, {{0, 65536}}, "0:65536", 100},
      {"stops at a minus sign", "0:65536,-5:3", 1.0, {{0, 65536}}, "0:65536", 100},
      {"stops at a pair cut short", "10:20,30", 1.0, {{10, 20}}, "10:20", 100},
      {"stops at a missing comma", "10:20;30:40", 1.0, {{10, 20}}, "10:20", 100},
      {"stops at a number too large", "4294967296:1", 1.0, {}, "", 100},
      {"same time within a pixel is one point", "0:65536,100:65536,100:65600,100:30000", 1.0,
       {{0, 65536}, {100, 65536}, {100, 65600}, {100, 30000}}, "0:65536,100:65536,100:30000", 100},
  };
  for (const Case& c : cases) {
    env->LoadText(c.Text, c.Factor);
    const std::vector<TGraphPoint> got(env->Points()->Points.begin(),
                                       env->Points()->Points.begin() + env->Points()->Count());
    EXPECT_EQ(got, c.Points) << c.Name;
    double factor = 0;
    EXPECT_EQ(Saved(&factor), c.Saved) << c.Name;
    // Rounding is needed because the level is whole: 52429 / 65536 is slightly more than 0.8.
    EXPECT_EQ(int32_t(std::lround(factor * 100)), c.Volume) << c.Name;
    // Loading and saving are not edits, so neither may count as a change.
    EXPECT_EQ(env->ChangeCount(), 0) << c.Name;
  }
  env->LoadText("0:200000", 1.0);
  EXPECT_EQ(env->HighestLevel(), 131072) << "the highest level stops at the maximum";
}

TEST_F(WaveEnvelopeTest, APointDraggedWithinThreePixelsOfUnitySnapsToIt) {
  struct Case {
    int32_t Y;
    int32_t Level;
  };
  // Unity is at y 31; a pixel is 131072 / 60 levels.
  const Case cases[] = {{34, 65536}, {28, 65536}, {31, 65536}, {35, 56798}, {27, 74274}, {-20, 131072}, {80, 0}};
  // Point 1 lies at x 200 (88200 / 441) and y 46, where the press must land. Level 0 is at y 61
  // and the maximum at y 1, so y 35 gives 26 x 131072 / 60 = 56798, one pixel outside the snap.
  // Beyond either end the level is held at 131072 or 0. The text is loaded anew for each case
  // because the drag moves the point.
  for (const Case& c : cases) {
    env->LoadText("0:65536,88200:32768", 1.0);
    ASSERT_EQ(Drag({200, 46}, {{200, c.Y}}), kEnvHitPoint) << "y " << c.Y;
    EXPECT_EQ(Level(1), c.Level) << "y " << c.Y;
    EXPECT_EQ(env->Points()->Point(1).X, 88200) << "y " << c.Y;
  }
}

TEST_F(WaveEnvelopeTest, ShiftKeepsTheDragOnOneAxis) {
  env->LoadText("0:65536,88200:32768,176400:32768", 1.0);
  // The mouse goes 40 pixels right and 6 up, so only the time follows: 88200 + 40 x 441 = 105840.
  // The third point at x 400 is far enough away not to interfere.
  Drag({200, 46}, {{240, 40}}, ssShift);
  EXPECT_EQ(Level(1), 32768) << "mostly sideways: the level stays";
  EXPECT_EQ(env->Points()->Point(1).X, 105840);
  // Now it goes 4 pixels left and 15 up, so only the level follows, from y 46 to unity at y 31.
  Drag({240, 46}, {{236, 31}}, ssShift);
  EXPECT_EQ(env->Points()->Point(1).X, 105840) << "mostly upward: the time stays";
  EXPECT_EQ(Level(1), 65536);
}

TEST_F(WaveEnvelopeTest, AnEditIsOneChangeAndPausesThePlayingPreview) {
  env->LoadText("0:65536,88200:32768", 1.0);
  playing = true;
  // A press on the line half way between the points adds one there and drags it.
  EXPECT_EQ(Send(kMouseDown, kButtonLeft, 100, 38), kEnvHitSegment);
  ASSERT_EQ(env->Points()->Count(), 3);
  EXPECT_EQ(env->DragState(), 1);
  EXPECT_FALSE(playing) << "the preview pauses while the point is dragged";
  // The tolerances allow for whole pixels: one pixel is 441 in time, and the line passes x 100 at
  // y 38.5, half a pixel or about 1092 levels from the press.
  EXPECT_NEAR(env->Points()->Point(1).X, 44100, 500);
  EXPECT_NEAR(Level(1), 49152, 1200);
  for (int32_t x = 102; x <= 140; x += 2) Send(kMouseMove, 0, x, 20, ssLeft);
  EXPECT_EQ(changes, 0) << "nothing is committed during the drag";
  Send(kMouseUp, kButtonLeft, 140, 20);
  EXPECT_EQ(changes, 1) << "the whole edit is one change";
  EXPECT_TRUE(playing) << "the preview plays again";
  // One toggle for the pause and one for the resume; the twenty moves in between must not toggle
  // the preview again.
  EXPECT_EQ(toggles, 2);
  EXPECT_NEAR(env->Points()->Point(1).X, 61740, 500);
  EXPECT_EQ(env->DragState(), 0);

  // A press and release on a point that does not move commits nothing.
  Drag({200, 46}, {});
  EXPECT_EQ(changes, 1);

  // A release lost elsewhere: the next move without the button ends the drag and commits it.
  Send(kMouseDown, kButtonLeft, 200, 46);
  Send(kMouseMove, 0, 200, 50, ssLeft);
  // The shift state lacks ssLeft, which is how the editor learns of the lost release. The position
  // of this move is not applied: y 60 would have given a level near 2185.
  Send(kMouseMove, 0, 200, 60);
  EXPECT_EQ(env->DragState(), 0);
  EXPECT_EQ(changes, 2);
  // The index is 2 because the point added earlier now sits at 1; 11 x 131072 / 60 rounds to
  // 24030.
  EXPECT_EQ(Level(2), 24030) << "the point stays where the last drag step put it, 11 pixels up";

  // Without a change callback the line takes no new point.
  env->OnChange = nullptr;
  Drag({50, 31}, {{60, 20}});
  EXPECT_EQ(env->Points()->Count(), 3);
}

TEST_F(WaveEnvelopeTest, TheFirstPointOfAnEmptyEnvelopeReplacesTheConstantLevel) {
  env->LoadText("", 0.8);  // constant level at y 61 - 24 = 37
  EXPECT_EQ(Drag({150, 37}, {{150, 37}}), kEnvHitSegment);
  ASSERT_EQ(env->Points()->Count(), 1);
  // Taking the level back from the pixel gives the same number, 24 x 131072 / 60 = 52429, so the
  // constant level survives the exchange for a real point.
  EXPECT_EQ(Level(0), 52429);
  EXPECT_NEAR(env->Points()->Point(0).X, 66150, 300);
  EXPECT_EQ(changes, 1);
  double factor = 0;
  // The level now lives in the text, so the volume factor returns to 1; keeping 0.8 as well would
  // apply the volume twice.
  EXPECT_EQ(Saved(&factor), std::to_string(env->Points()->Point(0).X) + ":52429");
  EXPECT_EQ(factor, 1.0);
}

TEST_F(WaveEnvelopeTest, AtScaleZeroTheLineTakesNoPoint) {
  // With no pixels per millisecond an x cannot be turned into a time, so a press on the line must
  // leave the envelope alone.
  env->SetScale(0);
  env->LoadText("", 0.8);
  Drag({150, 37}, {{160, 30}});
  // The one point counted is the constant level's own entry, still at its far left time.
  EXPECT_EQ(env->Points()->Count(), 1);
  EXPECT_EQ(env->Points()->Point(0).X, -67108863);
  EXPECT_EQ(changes, 0);
}

TEST_F(WaveEnvelopeTest, DraggedFarPastANeighbourThePointJoinsItAndIsNotStored) {
  struct Case {
    const char* Name;
    std::string Text;
    int32_t FromX, ToX;  // at y 46 (half gain)
    std::string Saved;
    int32_t Volume;
  };
  // The neighbour at 44100 is at x 100, so x 69 is 31 pixels past it and x 68 is 32. Up to 31 the
  // point is held at the neighbour's time, from 32 on it is left out of the text. The clip's ends
  // act alike: x 431 is held at 400, which is 400 x 441 = 176400, and x 432 leaves a constant
  // level. That level, half gain, is then saved as volume 50.
  const Case cases[] = {
      {"31 pixels past: held at the neighbour's time", "0:65536,44100:65536,88200:32768", 200, 69,
       "0:65536,44100:65536,44100:32768", 100},
      {"32 pixels past: joined", "0:65536,44100:65536,88200:32768", 200, 68, "0:65536,44100:65536", 100},
      {"the first point joins the next", "0:32768,88200:65536", 0, -32, "88200:65536", 100},
      {"a lone point off the left is a constant level", "88200:32768", 200, -32, "", 50},
      {"a lone point off the right is a constant level", "88200:32768", 200, 432, "", 50},
      {"a lone point 31 pixels off the right stays at the end", "88200:32768", 200, 431, "176400:32768", 100},
  };
  for (const Case& c : cases) {
    env->LoadText(c.Text, 1.0);
    // The counter runs across the cases, so it is cleared to show that each drag commits exactly
    // once, joined or not.
    changes = 0;
    ASSERT_EQ(Drag({c.FromX, 46}, {{c.ToX, 46}}), kEnvHitPoint) << c.Name;
    double factor = 0;
    EXPECT_EQ(Saved(&factor), c.Saved) << c.Name;
    EXPECT_EQ(int32_t(std::lround(factor * 100)), c.Volume) << c.Name;
    EXPECT_EQ(changes, 1) << c.Name;
  }
}

TEST_F(WaveEnvelopeTest, TheRightButtonDeletesAPointAndTheLastOneLeavesItsLevel) {
  env->LoadText("44100:65536,88200:32768", 1.0);
  // The press alone deletes; no release is sent, yet the change is already counted.
  EXPECT_EQ(Send(kMouseDown, kButtonRight, 100, 31), kEnvHitPoint);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(Saved(), "88200:32768");
  Send(kMouseDown, kButtonRight, 200, 46);
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(env->Points()->Count(), 1);
  // The list does not become empty: one entry with the deleted point's level stays, at a time far
  // left of the clip, and is saved as a volume instead of text.
  EXPECT_EQ(env->Points()->Point(0).X, -2147483647);
  double factor = 0;
  EXPECT_EQ(Saved(&factor), "") << "a constant level";
  EXPECT_EQ(factor, 0.5) << "kept as the clip's volume";
}

TEST_F(WaveEnvelopeTest, TheFadeInHandleStopsAtTheFadeOutHandle) {
  env->LoadText("0:65536", 1.0);
  env->FadeIn = 500;
  env->FadeOut = 1000;
  // The fades were written straight into the fields, so the scale is set again before the handle
  // positions are read.
  env->SetScale(0.1);
  EXPECT_EQ(env->FadeInX(), 50);
  // The fade-out is measured back from the last pixel column: 399 - 1000 x 0.1 = 299.
  EXPECT_EQ(env->FadeOutX(), 299);
  EXPECT_EQ(Drag({50, 0}, {{200, 0}, {350, 0}}), kEnvHitFadeIn);
  // The drag asked for x 350 but stops at 299, and 299 / 0.1 = 2990 ms.
  EXPECT_EQ(env->FadeIn, 2990) << "held at the fade-out handle";
  EXPECT_EQ(changes, 1);
  // Both handles are now at x 299, so the fade-out has no room to the left; its value stays the
  // same and nothing is committed.
  EXPECT_EQ(Drag({299, 0}, {{10, 0}}), kEnvHitFadeOut);
  EXPECT_EQ(env->FadeOutX(), 299) << "the fade-out stops at the fade-in";
  EXPECT_EQ(env->FadeOut, 1000);
  EXPECT_EQ(changes, 1) << "no change without a new value";
  ASSERT_NE(env->Hint(), nullptr);
  EXPECT_EQ(Narrow8(env->Hint()->FirstText + env->Hint()->SecondText), "Fade Out - 1.000");
}

TEST_F(WaveEnvelopeTest, HintsShowTheTimeOnTheAxisAndTheGain) {
  startMs = 60000;
  offsetMs = 500;
  env->SetScale(0.1);  // the left edge is half a second into the file
  env->LoadText("44100:32768,88200:131072", 1.0);
  // The first point is 1 s into the file and the clip begins at 0.5 s, so it is drawn at x 50. On
  // the axis it is 60000 + 500 ms, the 1:00.500 of the hint.
  Send(kMouseMove, 0, 50, 46);
  ASSERT_NE(env->Hint(), nullptr);
  EXPECT_TRUE(env->Hint()->IsVisible());
  EXPECT_EQ(Narrow8(env->Hint()->FirstText), "1:00.500 - ");
  EXPECT_EQ(Narrow8(env->Hint()->SecondText), "50%");
  env->Params->DbMode = true;
  // The second point is at 1.5 s of the clip, x 150, and at the maximum level, y 1. Twice unity is
  // 20 x log10(2) = 6.021 dB.
  Send(kMouseMove, 0, 150, 1);
  EXPECT_EQ(Narrow8(env->Hint()->FirstText + env->Hint()->SecondText), "1:01.500 +6.021 dB");
  Send(kMouseMove, 0, 100, 20);  // on the line: the hover disc, no hint
  EXPECT_FALSE(env->Hint()->IsVisible());
  EXPECT_TRUE(env->HoverShown());
  env->MouseLeave();
  EXPECT_FALSE(env->HoverShown());
}

// Records the tiles the editor draws (images 128 pixels wide) and where.
class TTileRecordingSurface : public TDrawSurface {
 public:
  struct TDrawn {
    // Kept only for its identity: a test compares the pointer with those the ring held before the
    // paint.
    TImage* Image;
    int32_t X;
  };
  void FillRect(const TRect&, TArgbColor) override {}
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  void DrawBitmap(TImage* image, const TRect&, int32_t x, int32_t) override {
    if (image->Width() == 128) Tiles.push_back({image, x});
  }
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  std::vector<TDrawn> Tiles;

 protected:
  ~TTileRecordingSurface() override = default;
};

TEST_F(WaveEnvelopeTest, ScrollingRendersOnlyTheTilesThatCameIntoView) {
  // A 10 s clip in a timeline 300 pixels wide.
  test::TTestPanel* box = test::AddPanel(tree->Root, TRect{0, 0, 300, 200}, 0xFFFFFFFF);
  env->ScrollBox = box;
  env->SetSize(1000, 62);
  env->LoadText("0:65536,441000:32768", 1.0);
  struct Step {
    int32_t Left;  // the clip's place in the timeline
    int32_t BandLeft, BandWidth, Ring;
    std::vector<int32_t> Shown;  // tile starts
    std::vector<bool> Fresh;     // rendered for this paint
  };
  // Tiles start at -4 and every 128 pixels after that, and those that touch the band are drawn: a
  // band from 128 to 428 needs 124, 252 and 380. The ring of four is full by then, so 508 pushes
  // out the tile at -4. In the last step that one must be rendered again while 124 is still held.
  const Step steps[] = {
      {0, 0, 300, 4, {-4, 124, 252}, {true, true, true}},
      {-128, 128, 300, 4, {124, 252, 380}, {false, false, true}},
      {-256, 256, 300, 4, {252, 380, 508}, {false, false, true}},
      {-256, 256, 300, 4, {252, 380, 508}, {false, false, false}},
      {100, -4, 204, 3, {-4, 124}, {true, false}},  // a narrower band: a smaller ring keeps tile 1
  };
  // Drawn tiles that the ring did not hold before the paint were rendered for it.
  auto paintTiles = [&](const std::string& row, const std::vector<int32_t>& shown, const std::vector<bool>& fresh) {
    // The held images are noted before Paint, because painting puts the new tiles into the ring
    // and afterwards old and new could not be told apart.
    std::vector<TImage*> held;
    for (const TEnvItem& item : env->Tiles()) held.push_back(item.Image);
    TRef<TTileRecordingSurface> surface = MakeRef<TTileRecordingSurface>();
    env->Paint(surface.Get());
    // The loop below indexes the drawn tiles by the expected ones, so a wrong number has to end
    // the lambda here.
    ASSERT_EQ(surface->Tiles.size(), shown.size()) << row;
    for (size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(surface->Tiles[i].X, shown[i]) << row << " tile " << i;
      const bool rendered = std::find(held.begin(), held.end(), surface->Tiles[i].Image) == held.end();
      EXPECT_EQ(rendered, bool(fresh[i])) << row << " tile " << i;
    }
  };
  for (const Step& s : steps) {
    const std::string row = "clip at " + std::to_string(s.Left);
    env->SetPosition(s.Left, 40);
    // The band and the ring are read right after this call, so the scale is set again once the
    // clip has moved, even though its value is the same.
    env->SetScale(0.1);
    EXPECT_EQ(env->BandLeft(), s.BandLeft) << row;
    EXPECT_EQ(env->BandWidth(), s.BandWidth) << row;
    EXPECT_EQ(int32_t(env->Tiles().size()), s.Ring) << row;
    paintTiles(row, s.Shown, s.Fresh);
  }
  // A new point drops the tiles.
  EXPECT_EQ(Send(kMouseDown, kButtonLeft, 50, 33), kEnvHitSegment);
  Send(kMouseUp, kButtonLeft, 50, 33);
  EXPECT_EQ(changes, 1);
  // The clip still stands at 100, so the same two tiles are in view as in the last step, but this
  // time both have to be new.
  paintTiles("after an edit", {-4, 124}, {true, true});
}

TEST_F(WaveEnvelopeTest, ADraggedPointStaysUnderTheMouseWhileTheTimelineScrolls) {
  test::TTestPanel* box = test::AddPanel(tree->Root, TRect{0, 0, 300, 200}, 0xFFFFFFFF);
  env->ScrollBox = box;
  env->SetPosition(0, 40);
  env->SetSize(1000, 62);
  env->SetScale(0.1);
  env->LoadText("0:65536,88200:32768", 1.0);
  std::vector<int32_t> reported;
  env->OnPosition = [&](TWaveEnvelope*, int32_t x) { reported.push_back(x); };
  ASSERT_EQ(Send(kMouseDown, kButtonLeft, 200, 46), kEnvHitPoint);
  Send(kMouseMove, 0, 220, 46, ssLeft);
  // One pixel is 10 ms, or 441 samples at 44100 Hz.
  EXPECT_EQ(env->Points()->Point(1).X, 220 * 441);
  // The timeline scrolls 50 pixels under the resting mouse.
  env->SetPosition(-50, 40);
  env->SetScale(0.1);
  // No mouse event was sent in between. The mouse rests at 220 in the scroll box, and with the
  // clip at -50 that is x 270 of the clip.
  EXPECT_EQ(env->Points()->Point(1).X, 270 * 441) << "the point follows the mouse into the file";
  Send(kMouseMove, 0, 280, 46, ssLeft);
  // Only the two moves report a position, not the scroll. The second is x 280 in the clip less the
  // 50 pixels scrolled.
  EXPECT_EQ(reported, (std::vector<int32_t>{220, 230})) << "positions in the scroll box";
  Send(kMouseUp, kButtonLeft, 280, 46);
  EXPECT_EQ(changes, 1);
}

// The clip's gain at t seconds as the editor's text and fade describe it: a fade-in over the first
// second, unity to 2 s, falling to half at 3 s and held there.
double ExportedGain(double t) {
  // Both factors are linear in amplitude, not in decibels: at 0.5 s the gain is 0.5, at 2.5 s it
  // is 1 x 0.75.
  const double fade = std::min(t, 1.0);
  const double envelope = t <= 2 ? 1.0 : (t >= 3 ? 0.5 : 1.0 - 0.5 * (t - 2));
  return fade * envelope;
}

TEST_F(WaveEnvelopeTest, AnEditedClipExportsWithTheGainsItsEnvelopeShows) {
  SLM_REQUIRE_TOOLS("sox");
  InstallCompositeAudio();
  InstallShowAudioTracks();
  test::TempDir dir;
  const std::string source = dir.Path() + "/sine.wav";
  // The source has 44100 frames a second, so the times in the envelope text equal its frame
  // numbers: 88200 is 2 s.
  ASSERT_EQ(test::RunTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source, "synth", "5", "sine", "440", "vol", "0.5"}), 0);

  // Unity points at 0, 2 and 3 s; the last dragged down 15 pixels, the fade-in handle 100 pixels.
  env->Params->DbMode = true;
  env->LoadText("0:65536,88200:65536,132300:65536", 1.0);
  Drag({300, 31}, {{300, 40}, {300, 46}});
  EXPECT_EQ(Narrow8(env->Hint()->SecondText), "-6.021 dB") << "the hint shows the point's gain";
  // With no fade set the handle sits in the corner at x 0; 100 pixels at 0.1 pixel per ms make a
  // fade of 1000 ms.
  EXPECT_EQ(Drag({0, 0}, {{50, 0}, {100, 0}}), kEnvHitFadeIn);
  EXPECT_EQ(changes, 2);
  double factor = 0;
  const std::string text = Saved(&factor);
  // ExportedGain has these points and this fade built in, so the test stops here if the editor
  // produced others; the comparison below would then measure against the wrong curve.
  ASSERT_EQ(text, "0:65536,88200:65536,132300:32768");
  ASSERT_EQ(env->FadeIn, 1000);

  // The fade, volume and envelope text come from the editor, so the export sees what the drags
  // produced. The single slide ends at 5000 ms, the length of the clip, and the export must report
  // the same length.
  const std::string project =
      "[Main]\r\nobject Music:Music\r\nobject T:TMusicTrack\r\nobject I:TMusicItem\r\nFileName=" + source +
      "\r\nDuration=5000\r\nFadeIn=" + std::to_string(env->FadeIn) + "\r\nVolume=" +
      std::to_string(std::lround(factor * 100)) + "\r\nVolumeParams=" + text +
      "\r\nend\r\nend\r\nobject O:TMusicOptions\r\nIsRepeat=0\r\nend\r\nend\r\n"
      "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n[Slide1]\r\n";
  auto document = MakeRef<TIniFile>();
  // The leading bytes are the UTF-8 byte order mark, which labels the project text, including the
  // source path, as UTF-8.
  ASSERT_TRUE(document->LoadFromStream(MakeRef<TStringStream>("\xEF\xBB\xBF" + project).Get()));
  const std::string out = dir.Path() + "/show.wav";
  ASSERT_EQ(ConvertProjectSound(document.Get(), UTF8ToWide(out), true, 0, nullptr), 5000);

  struct Window {
    const char* Name;
    double From, Length;
  };
  // Each window stays inside one stretch of the curve, clear of the bends at 1, 2 and 3 s, so a
  // fault in one stretch shows up under its own name.
  const Window windows[] = {
      {"fading in", 0.3, 0.4}, {"unity", 1.2, 0.6}, {"falling", 2.3, 0.4}, {"-6.021 dB point", 3.2, 0.6},
  };
  for (const Window& w : windows) {
    const double got = SoxWindowRms(out, w.From, w.Length);
    // The same window of the source is the reference, so the sine's own level cancels out and only
    // the gain remains.
    const double reference = SoxWindowRms(source, w.From, w.Length);
    // This stops on both silence and the -1 of a failed measurement before the logarithm is taken.
    ASSERT_GT(got, 0) << w.Name;
    ASSERT_GT(reference, 0) << w.Name;
    // What the envelope says: the mean power of the gain over the window, weighted by the sine's.
    double weighted = 0, plain = 0;
    const auto first = static_cast<int64_t>(std::lround(w.From * 44100));
    const auto count = static_cast<int64_t>(std::lround(w.Length * 44100));
    for (int64_t i = first; i < first + count; ++i) {
      const double t = i / 44100.0;
      const double s = std::sin(2 * std::numbers::pi * 440 * t);
      // Power goes with the square of the amplitude, so the gain is squared too: a steady gain of
      // 0.5 gives a ratio of 0.25.
      weighted += ExportedGain(t) * ExportedGain(t) * s * s;
      plain += s * s;
    }
    // The ratio here is one of powers, hence 10; the one below is of RMS amplitudes, hence 20. For
    // a gain of 0.5 both give -6.02 dB.
    const double wantDb = 10 * std::log10(weighted / plain);
    const double gotDb = 20 * std::log10(got / reference);
    EXPECT_NEAR(gotDb, wantDb, 0.1) << w.Name;
  }
}

TEST(WaveEnvelopeTexts, GainsAndTimesReadAsTheHintsWriteThem) {
  struct GainCase {
    double Gain;
    bool Db;
    const char* Text;
  };
  // Unity carries a blank where other gains have their sign. 1.00005 is about 0.0004 dB, which
  // vanishes at three decimals, so it reads as unity. Zero has no logarithm and is written as
  // -inf; percentages have neither sign nor blank.
  const GainCase gains[] = {
      {1.0, true, " 0.0 dB"}, {0.5, true, "-6.021 dB"}, {2.0, true, "+6.021 dB"}, {0.0, true, "-inf dB"},
      {1.00005, true, " 0.0 dB"}, {0.8, false, "80%"}, {2.0, false, "200%"}, {0.0, false, "0%"},
  };
  for (const GainCase& c : gains)
    EXPECT_EQ(WideToUTF8(EnvelopeGainText(c.Gain, c.Db)), c.Text) << c.Gain << (c.Db ? " dB" : " %");
  struct TimeCase {
    int64_t Ms;
    const char* Long;
    const char* Short;
  };
  // The long form pads the seconds to two digits and shows the minutes even when they are 0; the
  // short form does neither, so 61500 reads 1:1.500. Minutes do not turn into hours: 3725125 is 62
  // x 60000 + 5125. A minus sign stands before the whole time.
  const TimeCase times[] = {
      {0, "0:00.000", "0.000"}, {1500, "0:01.500", "1.500"}, {61500, "1:01.500", "1:1.500"},
      {3725125, "62:05.125", "62:5.125"}, {-250, "-0:00.250", "-0.250"},
  };
  for (const TimeCase& c : times) {
    EXPECT_EQ(WideToUTF8(EnvelopeLongTime(c.Ms)), c.Long) << c.Ms;
    EXPECT_EQ(WideToUTF8(EnvelopeShortTime(c.Ms)), c.Short) << c.Ms;
  }
}

}  // namespace
}  // namespace slm
