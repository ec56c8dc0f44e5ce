/*
 * Covers the themed scroll bar from three sides: the state names that link parts to painters, the
 * parts' layout and mouse behaviour, and the painting itself. A bar is built of parts; a part's
 * kind, its state flags and the bar's orientation make a name such as HsbThumbNormal, which the
 * theme paints from. Mouse records go in through the tree, whose coordinates are the bar's plus
 * 10, and results are read from Position, the parts and their timers. Repeat timers are run by
 * hand, so nothing waits for them.
 */
#include "toolkit/scrolling/kvThemedFrameScrollBar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/app/kvTimer2.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/native/winFrameControls.h"
#include "toolkit/scrolling/win9xFrameScrollBarTheme.h"
#include "toolkit/scrolling/winXPFrameScrollBarTheme.h"

namespace slm {
namespace {

using test::Mouse;
using test::TStandaloneTree;

// Cuts each UTF-16 unit to one char, which is right only for ASCII; the state names tested here
// keep to that.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

class ThemedScrollBar : public test::ControlsTest {
 protected:
  // A bar at (10, 10); horizontal bars 200 long, vertical ones 200 high.
  TThemedFrameScrollBar* Bar(TStandaloneTree& tree, bool vertical) {
    TFrameScrollBar* b = vertical ? CreateVertScrollBar(tree.Root->CreateChildFrame(), nullptr)
                                  : CreateHorzScrollBar(tree.Root->CreateChildFrame(), nullptr);
    auto* bar = dynamic_cast<TThemedFrameScrollBar*>(b);
    EXPECT_NE(bar, nullptr);
    bar->SetPosition(10, 10);
    bar->SetSize(vertical ? 5 : 200, vertical ? 200 : 5);
    return bar;
  }
  static std::string Shown(TThemedScrollBarPart* part) {
    std::u16string name;
    part->ScrollBar->Theme->GetStateName(part->PartKind, part->GetStateFlags(), part->ScrollBar->Orientation(), name);
    return Narrow(name);
  }
  // Runs the timer's handler at once instead of waiting for the interval. The extra reference
  // keeps the event valid until the call returns, even if the handler or the part lets go of the
  // timer meanwhile; Free gives that reference back.
  static void Tick(TThemedScrollBarRepeatPart* part) {
    ASSERT_NE(part->RepeatTimer, nullptr);
    TMultiTimerEvent* e = part->RepeatTimer;
    e->AddRef();
    e->Handler(e);
    e->Free();
  }
  const TToolkitMetrics& M() { return ToolkitMetrics(); }
};

// A name holds one state word, chosen in the order disabled, pressed, hot, active, normal. Pressed
// shows as Hot while the pointer is off the part, except on the thumb, which stays Pressed. So the
// upper track with only kSbPressed set is named HsbUpperTrackHot.
TEST(ScrollBarStateNames, FollowTheStateBitsAndReadBack) {
  struct Case {
    uint8_t Part, State, Orientation;
    const char* Name;
  };
  const Case cases[] = {
      {kSbFirstButton, 0, kSbHorizontal, "HsbFirstButtonNormal"},
      {kSbSecondButton, kSbHot, kSbVertical, "VsbSecondButtonHot"},
      {kSbSecondButton, kSbPressed | kSbHot | kSbBarActive, kSbVertical, "VsbSecondButtonPressed"},
      {kSbFirstButton, kSbPressed | kSbBarActive, kSbHorizontal, "HsbFirstButtonHot"},  // pressed, pointer left
      {kSbUpperTrack, kSbPressed, kSbHorizontal, "HsbUpperTrackHot"},
      {kSbThumb, kSbPressed, kSbVertical, "VsbThumbPressed"},  // the thumb stays pressed off the pointer
      {kSbLowerTrack, kSbBarActive, kSbHorizontal, "HsbLowerTrackFocused"},
      {kSbThumb, kSbDisabled | kSbHot | kSbPressed, kSbHorizontal, "HsbThumbDisabled"},
      {kSbSizeBox, 0, kSbVertical, "VsbSizeBoxNormal"},
  };
  for (const Case& c : cases) {
    std::u16string name;
    ScrollBarStateName(c.Part, c.State, c.Orientation, name);
    EXPECT_EQ(Narrow(name), c.Name);
    uint8_t o = 9, p = 9, s = 99;
    ParseStateName(name, o, p, s);
    EXPECT_EQ(o, c.Orientation) << c.Name;
    EXPECT_EQ(p, c.Part) << c.Name;
    // Reading back can't restore all the bits, only the one word the name kept, so the expected
    // value repeats the same order of choice. Pressed, hot and active together come back as
    // kSbPressed alone; pressed and active on a button come back as kSbHot.
    const uint8_t word = (c.State & kSbDisabled) ? kSbDisabled
                         : (c.State & kSbPressed) ? ((c.Part == kSbThumb || (c.State & kSbHot)) ? kSbPressed : kSbHot)
                         : (c.State & kSbHot)     ? kSbHot
                                                  : c.State & kSbBarActive;
    EXPECT_EQ(s, word) << c.Name;
  }
  uint8_t o, p, s;
  EXPECT_THROW(ParseStateName(u"XsbThumbNormal", o, p, s), EAbort);
  EXPECT_THROW(ParseStateName(u"HThingNormal", o, p, s), EAbort);
}

TEST_F(ThemedScrollBar, PartsSitWhereThePositionAndPageSizePutThem) {
  TStandaloneTree tree(300, 300);
  struct Case {
    bool Vertical;
    float Position, PageSize;
  };
  const Case cases[] = {{false, 0, 0}, {false, 0.5f, 0.25f}, {false, 1, 0.5f}, {false, 0.3f, 1},
                        {true, 0, 0.1f}, {true, 0.75f, 0.4f}, {true, 1, 0}};
  for (const Case& c : cases) {
    TThemedFrameScrollBar* bar = Bar(tree, c.Vertical);
    const std::string row = std::to_string(c.Vertical) + " " + std::to_string(c.Position) + "/" + std::to_string(c.PageSize);
    // The thickness is the system's whatever was asked.
    EXPECT_EQ(c.Vertical ? bar->Width() : bar->Height(), c.Vertical ? M().VertArrow.X : M().HorzArrow.Y) << row;
    bar->SetParams(c.Position, c.PageSize);
    const int32_t button = c.Vertical ? M().VertArrow.Y : M().HorzArrow.X;
    // The thumb's length is its share of the track, but not below the minimum, and the position
    // spreads the rest. Suppose buttons of 17 and a small minimum: the track is 166, a page size
    // of 0.25 gives round(41.5) = 42, and position 0.5 puts the thumb at 17 + 62 = 79, ending at
    // 121.
    const int32_t track = 200 - 2 * button;
    const int32_t minThumb = c.Vertical ? M().VertThumbHeight : M().HorzThumbWidth;
    const int32_t l = std::max(static_cast<int32_t>(std::lround(c.PageSize * track)), minThumb);
    const int32_t at = button + static_cast<int32_t>(std::lround((track - l) * c.Position));
    struct Span {
      uint8_t Kind;
      int32_t From, To;
    };
    // The five spans meet without gaps or overlap. At position 0 the upper track is empty, and
    // with page size 1 the thumb fills the track and leaves both track parts empty.
    const Span spans[] = {{kSbFirstButton, 0, button},
                          {kSbSecondButton, 200 - button, 200},
                          {kSbThumb, at, at + l},
                          {kSbUpperTrack, button, at},
                          {kSbLowerTrack, at + l, 200 - button}};
    for (const Span& s : spans) {
      TRect r;
      bar->Part(s.Kind)->GetBoundsRect(r);
      EXPECT_EQ(c.Vertical ? r.Top : r.Left, s.From) << row << " part " << int(s.Kind);
      EXPECT_EQ(c.Vertical ? r.Bottom : r.Right, s.To) << row << " part " << int(s.Kind);
      EXPECT_EQ(c.Vertical ? r.Right - r.Left : r.Bottom - r.Top, c.Vertical ? bar->Width() : bar->Height()) << row;
    }
    // Each part is what the pointer hits in its middle.
    for (const Span& s : spans) {
      if (s.To <= s.From) continue;
      const int32_t mid = (s.From + s.To) / 2, across = 2;
      int32_t hit = 0;
      TPoint local;
      TFrameControl* got = bar->ControlAt(c.Vertical ? across : mid, c.Vertical ? mid : across, hit, local);
      EXPECT_EQ(got, bar->Part(s.Kind)) << row << " hit part " << int(s.Kind);
    }
    bar->Free();
  }
}

TEST_F(ThemedScrollBar, ParamsAndStepsClampAndSignalChanges) {
  TStandaloneTree tree(300, 100);
  TThemedFrameScrollBar* bar = Bar(tree, false);
  int changes = 0;
  auto* rec = New<test::TEventRecorder>();
  rec->OnEvent = [&](TObject*, int32_t, void*) { ++changes; };
  rec->Follow(bar, {kCtlChange});
  struct Case {
    float Position, PageSize, WantPosition, WantPage;
    int Changes;
  };
  // Both values are held to 0 to 1, and a call signals once however many of them change, or not at
  // all if neither does: 1.5 and -1 become 1 and 0 with a single signal.
  const Case cases[] = {{0.5f, 0.2f, 0.5f, 0.2f, 1}, {0.5f, 0.2f, 0.5f, 0.2f, 0}, {1.5f, -1, 1, 0, 1},
                        {-3, 7, 0, 1, 1}};
  for (const Case& c : cases) {
    changes = 0;
    bar->SetParams(c.Position, c.PageSize);
    EXPECT_FLOAT_EQ(bar->Position, c.WantPosition) << c.Position;
    EXPECT_FLOAT_EQ(bar->PageSize, c.WantPage) << c.PageSize;
    EXPECT_EQ(changes, c.Changes) << c.Position << "/" << c.PageSize;
  }
  changes = 0;
  bar->SetLineStep(0.01f);  // the default: no change
  bar->SetPageStep(0.25f);
  EXPECT_EQ(changes, 1);
  rec->Free();
}

TEST_F(ThemedScrollBar, ThumbDragFollowsThePointerAndSnapsBackFarAway) {
  TStandaloneTree tree(400, 400);
  TThemedFrameScrollBar* bar = Bar(tree, false);
  bar->SetParams(0.25f, 0.2f);
  TRect thumb, track;
  bar->Part(kSbThumb)->GetBoundsRect(thumb);
  bar->Theme->GetTrackRect(TPoint{bar->Width(), bar->Height()}, kSbHorizontal, track);
  // The distance the thumb can travel: the track less the thumb's own length. Dragging by 20
  // pixels therefore changes the position by 20 / free.
  const float free = static_cast<float>((track.Right - track.Left) - (thumb.Right - thumb.Left));
  const int32_t x0 = 10 + (thumb.Left + thumb.Right) / 2, y0 = 10 + bar->Height() / 2;
  Mouse(tree, kMouseDown, x0, y0, kButtonLeft);
  ASSERT_TRUE(bar->Part(kSbThumb)->Pressed);
  // Pointer x in tree coordinates; the bar starts at 10.
  const int32_t trackStart = 10 + track.Left, trackEnd = 10 + track.Right;
  struct Case {
    const char* Name;
    int32_t X, Dy;
    float Want;  // bar Position
  };
  // Positions are worked out from the press point and not from the previous move, so the thumb
  // follows again once the pointer returns after snapping back. Along the bar, 60 pixels past an
  // end is still within the slack and gives 0 or 1; 70 goes beyond it and restores the 0.25 held
  // at the press. Across the bar, 100 is near enough and 129 plus the bar's height is not.
  const Case cases[] = {
      {"right by 20", x0 + 20, 0, 0.25f + 20 / free},
      {"left by 10", x0 - 10, 0, 0.25f - 10 / free},
      {"past the start, inside the slack", trackStart - 60, 0, 0},
      {"far below: snaps back", x0 + 20, 129 + bar->Height(), 0.25f},
      {"back near", x0 + 20, 100, 0.25f + 20 / free},
      {"past the end, inside the slack", trackEnd + 60, 0, 1},
      {"beyond the end slack", trackEnd + 70, 0, 0.25f},
  };
  for (const Case& c : cases) {
    Mouse(tree, kMouseMove, c.X, y0 + c.Dy);
    EXPECT_NEAR(bar->Position, c.Want, 1e-4) << c.Name;
  }
  Mouse(tree, kMouseUp, x0, y0, kButtonLeft);
  EXPECT_FALSE(bar->Part(kSbThumb)->Pressed);
  const float kept = bar->Position;
  Mouse(tree, kMouseMove, x0 + 30, y0);
  EXPECT_FLOAT_EQ(bar->Position, kept);  // no drag after the release
}

TEST_F(ThemedScrollBar, ButtonsRepeatWhileHeldAndHotOnly) {
  TStandaloneTree tree(400, 100);
  TThemedFrameScrollBar* bar = Bar(tree, false);
  bar->SetParams(0.5f, 0.1f);
  auto* second = static_cast<TThemedScrollBarRepeatPart*>(bar->Part(kSbSecondButton));
  TRect r;
  second->GetBoundsRect(r);
  const int32_t x = 10 + (r.Left + r.Right) / 2, y = 10 + bar->Height() / 2;
  Mouse(tree, kMouseMove, x, y);
  Mouse(tree, kMouseDown, x, y, kButtonLeft);
  struct Step {
    const char* Name;
    std::function<void()> Act;
    float Position;
    int32_t Interval;  // 0: no timer
    const char* Shown;
  };
  // The press steps once by the default line step of 0.01 and starts a 500 ms timer, which the
  // first tick shortens to 50. Off the button the timer keeps running but its ticks do nothing, so
  // the position holds at 0.53, and repeating resumes when the pointer returns. The release ends
  // the timer.
  const Step steps[] = {
      {"press steps at once", [] {}, 0.51f, 500, "HsbSecondButtonPressed"},
      {"first tick", [&] { Tick(second); }, 0.52f, 50, "HsbSecondButtonPressed"},
      {"next tick", [&] { Tick(second); }, 0.53f, 50, "HsbSecondButtonPressed"},
      {"pointer leaves", [&] { Mouse(tree, kMouseMove, x, y + 60); }, 0.53f, 50, "HsbSecondButtonHot"},
      {"tick off the button", [&] { Tick(second); }, 0.53f, 50, "HsbSecondButtonHot"},
      {"pointer returns", [&] { Mouse(tree, kMouseMove, x, y); }, 0.53f, 50, "HsbSecondButtonPressed"},
      {"tick on it again", [&] { Tick(second); }, 0.54f, 50, "HsbSecondButtonPressed"},
      {"release", [&] { Mouse(tree, kMouseUp, x, y, kButtonLeft); }, 0.54f, 0, "HsbSecondButtonHot"},
  };
  for (const Step& s : steps) {
    s.Act();
    EXPECT_NEAR(bar->Position, s.Position, 1e-5) << s.Name;
    EXPECT_EQ(second->RepeatTimer ? second->RepeatTimer->Interval : 0, s.Interval) << s.Name;
    EXPECT_EQ(Shown(second), s.Shown) << s.Name;
  }
  // Every other part shows the bar as active while one is hot.
  EXPECT_EQ(Shown(bar->Part(kSbThumb)), "HsbThumbFocused");
}

TEST_F(ThemedScrollBar, HeldLowerTrackPagesUntilTheThumbReachesThePointer) {
  TStandaloneTree tree(400, 100);
  TThemedFrameScrollBar* bar = Bar(tree, false);
  bar->SetParams(0, 0.1f);
  TRect track;
  bar->Theme->GetTrackRect(TPoint{bar->Width(), bar->Height()}, kSbHorizontal, track);
  const int32_t px = track.Left + (track.Right - track.Left) * 6 / 10;  // 60 % along the track
  const int32_t x = 10 + px, y = 10 + bar->Height() / 2;
  auto* lower = static_cast<TThemedScrollBarRepeatPart*>(bar->Part(kSbLowerTrack));
  Mouse(tree, kMouseMove, x, y);
  Mouse(tree, kMouseDown, x, y, kButtonLeft);
  EXPECT_NEAR(bar->Position, 0.1f, 1e-5);
  EXPECT_EQ(lower->RepeatTimer->Interval, 500);
  float last = bar->Position;
  int steps = 0;
  // Twenty ticks of 0.1 would carry the bar to its end, so stopping short shows that reaching the
  // pointer ended the paging. With a thumb of a tenth of the track, its far edge lies at 0.9 *
  // position + 0.1: 0.55 at position 0.5, then 0.64 at 0.6, which passes the pointer at 0.6.
  for (int i = 0; i < 20; ++i) {
    Tick(lower);
    if (bar->Position != last) ++steps;
    last = bar->Position;
  }
  EXPECT_EQ(lower->RepeatTimer->Interval, 50);
  TRect thumb;
  bar->Part(kSbThumb)->GetBoundsRect(thumb);
  // Paging stopped once the thumb covered the pointer, well before the end.
  EXPECT_LE(thumb.Left, px);
  EXPECT_LT(bar->Position, 0.8f);
  EXPECT_GE(steps, 3);
  // The thumb now lies over the pointer, so the track has lost its hot state, and ticks without it
  // do nothing.
  EXPECT_FALSE(lower->Hot);
  Mouse(tree, kMouseUp, x, y, kButtonLeft);
  EXPECT_EQ(lower->RepeatTimer, nullptr);
  // The upper track pages back.
  TRect upper;
  bar->Part(kSbUpperTrack)->GetBoundsRect(upper);
  const float before = bar->Position;
  Mouse(tree, kMouseMove, 10 + upper.Left + 1, y);
  Mouse(tree, kMouseDown, 10 + upper.Left + 1, y, kButtonLeft);
  EXPECT_NEAR(bar->Position, before - 0.1f, 1e-5);
  Mouse(tree, kMouseUp, 10 + upper.Left + 1, y, kButtonLeft);
}

TEST_F(ThemedScrollBar, DisabledBarIgnoresTheMouseAndShowsDisabled) {
  TStandaloneTree tree(400, 100);
  TThemedFrameScrollBar* bar = Bar(tree, true);
  bar->SetParams(0.5f, 0.2f);
  bar->SetEnabled(false);
  const char* names[5] = {"VsbFirstButtonDisabled", "VsbSecondButtonDisabled", "VsbThumbDisabled",
                          "VsbUpperTrackDisabled", "VsbLowerTrackDisabled"};
  for (uint8_t k = 0; k < 5; ++k) EXPECT_EQ(Shown(bar->Part(k)), names[k]);
  Mouse(tree, kMouseMove, 12, 12);
  Mouse(tree, kMouseDown, 12, 12, kButtonLeft);
  EXPECT_FLOAT_EQ(bar->Position, 0.5f);
  EXPECT_FALSE(bar->Part(kSbFirstButton)->Pressed);
  Mouse(tree, kMouseUp, 12, 12, kButtonLeft);
  bar->SetEnabled(true);
  EXPECT_EQ(Shown(bar->Part(kSbThumb)), "VsbThumbNormal");
}

TEST_F(ThemedScrollBar, ClassicPainterDrawsFramesTracksAndArrows) {
  TStandaloneTree tree(100, 100);
  TThemedFrameScrollBar* bar = Bar(tree, false);
  TFrameScrollBarTheme* theme = bar->Theme;
  TControlStyles* s = Styles();
  struct Case {
    const char16_t* Name;
    int32_t X, Y;
    TArgbColor Want;
  };
  const Case cases[] = {
      {u"HsbUpperTrackNormal", 3, 3, AverageColor32(s->FaceColor, s->HighlightEdgeColor)},
      {u"HsbLowerTrackPressed", 3, 3, s->WindowFrameColor},
      {u"HsbThumbNormal", 0, 0, s->LightColor},
      {u"HsbThumbNormal", 1, 1, s->HighlightEdgeColor},
      {u"HsbThumbNormal", 15, 15, s->DarkShadowColor},
      {u"HsbThumbNormal", 8, 8, s->FaceColor},
      {u"HsbThumbDisabled", 0, 0, AverageColor32(s->FaceColor, s->HighlightEdgeColor)},
      {u"HsbFirstButtonPressed", 0, 0, s->ShadowColor},
      {u"HsbFirstButtonPressed", 1, 1, s->FaceColor},
  };
  for (const Case& c : cases) {
    TPoint offset{5, 5};
    // The caller owns the image and frees it. RenderPart also overwrites the offset, which is
    // preset to 5 so that an untouched one would show.
    TImage* image = theme->RenderPart(c.Name, TPoint{16, 16}, offset);
    ASSERT_NE(image, nullptr) << Narrow(c.Name);
    EXPECT_EQ(offset.X, 0);
    // Alpha is forced to full in the expected colour, since the painted pixels are opaque. In a 16
    // by 16 thumb, pixel 0 is the outer edge, 1 the inner, 15 the far corner and 8 the face.
    EXPECT_TRUE(test::NearColour(test::ImagePixel(image, c.X, c.Y), c.Want | 0xFF000000u))
        << Narrow(c.Name) << " at " << c.X << "," << c.Y;
    image->Free();
  }
  // The arrow is drawn over the face, in another colour while disabled, and pushed while pressed.
  auto glyphPixels = [&](const char16_t* name) {
    TPoint offset;
    TImage* image = theme->RenderPart(name, TPoint{16, 16}, offset);
    std::vector<TArgbColor> inner;
    // Skips the two-pixel frame on each side, so differences come from the arrow and not from the
    // edges.
    for (int y = 2; y < 14; ++y)
      for (int x = 2; x < 14; ++x) inner.push_back(test::ImagePixel(image, x, y));
    image->Free();
    return inner;
  };
  const auto normal = glyphPixels(u"VsbFirstButtonNormal");
  const auto disabled = glyphPixels(u"VsbFirstButtonDisabled");
  const auto down = glyphPixels(u"VsbSecondButtonNormal");
  size_t drawn = 0;
  for (TArgbColor c : normal) drawn += c != (s->FaceColor | 0xFF000000u);
  EXPECT_GT(drawn, 4u);
  EXPECT_NE(normal, disabled);
  EXPECT_NE(normal, down);
  TPoint offset;
  // No image comes back for a zero width or for a name that can't be read, so callers must test
  // for null.
  EXPECT_EQ(theme->RenderPart(u"HsbThumbNormal", TPoint{0, 16}, offset), nullptr);
  EXPECT_EQ(theme->RenderPart(u"thumb", TPoint{16, 16}, offset), nullptr);
}

TEST(ScrollBarVisualStyles, ElementsAndFadesFollowTheTables) {
  struct Case {
    uint8_t Part, State, Orientation;
    bool Hover;
    int32_t WantPart, WantState;
  };
  // The arrows share part 1, with four states for each direction in the order normal, hot,
  // pressed, disabled: up from 1, down from 5, left from 9, right from 13. Down pressed is 5 + 2 =
  // 7 and right disabled 13 + 3 = 16. Hover states follow from 17, so right hover is 20; with
  // Hover false the active bar falls back to the normal 13.
  const Case cases[] = {
      {kSbFirstButton, 0, kSbHorizontal, false, 1, 9},    // left normal
      {kSbFirstButton, kSbHot, kSbVertical, false, 1, 2},  // up hot
      {kSbSecondButton, kSbPressed, kSbVertical, false, 1, 7},
      {kSbSecondButton, kSbDisabled, kSbHorizontal, false, 1, 16},
      {kSbSecondButton, kSbBarActive, kSbHorizontal, true, 1, 20},  // right hover
      {kSbSecondButton, kSbBarActive, kSbHorizontal, false, 1, 13},
      {kSbThumb, 0, kSbHorizontal, false, 2, 1},
      {kSbThumb, kSbDisabled, kSbVertical, false, 6, 4},  // drawn as the disabled lower track
      {kSbThumb, kSbBarActive, kSbVertical, true, 3, 5},
      {kSbUpperTrack, kSbPressed, kSbHorizontal, false, 5, 3},
      {kSbLowerTrack, kSbHot, kSbVertical, false, 6, 2},
      {kSbSizeBox, kSbBarActive, kSbHorizontal, true, 10, 1},
      {kSbSizeBox, 0, kSbVertical, false, 10, 2},
  };
  for (const Case& c : cases) {
    const TThemePartRef ref = ThemedElementOf(c.Part, c.State, c.Orientation, c.Hover);
    EXPECT_EQ(ref.Element, kThemeScrollBar);
    EXPECT_EQ(ref.Part, c.WantPart) << int(c.Part) << "/" << int(c.State) << "/" << c.Hover;
    EXPECT_EQ(ref.State, c.WantState) << int(c.Part) << "/" << int(c.State) << "/" << c.Hover;
  }
  struct Fade {
    uint8_t Old, New;
    uint32_t Ms;
  };
  // Pressing and releasing fade fastest at 50 ms, becoming hot or disabled takes 100, and losing
  // the hot state is slowest at 500. The bar's active flag doesn't alter this: the third row drops
  // only kSbHot and still gets 500.
  const Fade fades[] = {{0, kSbHot, 100},
                        {kSbHot, 0, 500},
                        {kSbHot | kSbBarActive, kSbBarActive, 500},
                        {kSbHot, kSbHot | kSbPressed, 50},
                        {kSbHot | kSbPressed, kSbHot, 50},
                        {0, kSbDisabled, 100}};
  for (const Fade& f : fades) EXPECT_EQ(ScrollBarFadeMs(f.Old, f.New), f.Ms) << int(f.Old) << "->" << int(f.New);
}

TEST_F(ThemedScrollBar, VisualStylesPainterFadesOnlyWhileStylesAreOn) {
  TStandaloneTree tree(100, 100);
  TThemedFrameScrollBar* bar = Bar(tree, false);
  uint32_t ms = 1;
  EXPECT_FALSE(bar->Theme->GetTransitionTime(kSbThumb, 0, kSbHot, ms));
  EXPECT_EQ(ms, 0u);
  // Styles stay on from here to the end of the scope, and the same theme object that gave no fade
  // above now gives one.
  test::ThemesOnScope on;
  EXPECT_TRUE(bar->Theme->GetTransitionTime(kSbThumb, 0, kSbHot, ms));
  EXPECT_EQ(ms, 100u);
  TPoint offset;
  EXPECT_EQ(bar->Theme->RenderPart(u"HsbThumbNormal", TPoint{16, 0}, offset), nullptr);
}

}  // namespace
}  // namespace slm
