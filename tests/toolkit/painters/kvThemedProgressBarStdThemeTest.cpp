/*
 * Tests progress bars from layout arithmetic up to drawn pixels. A painter creates drawers and
 * keeps ticking while it has some; a drawer asks an animator for the current position or marquee
 * offset and renders it as segments or a continuous bar. Time comes from the fixture's clock, so a
 * test must advance it before an animated value moves. Images are cached, and a tick reports a
 * change when the amount to draw differs from the amount last drawn. The last tests cover themed
 * drawing through fake theme functions and the fallback to the classic well.
 */
#include "toolkit/painters/kvThemedProgressBarStdTheme.h"

#include <gtest/gtest.h>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/painters/winThemedProgressBarTheme.h"

namespace slm {
namespace {

using test::ImagePixel;

class ProgressPainters : public test::ControlsTest {
 protected:
  // The creator returns a more general pointer; the downcast relies on it making a
  // TProgressBarStdTheme.
  TProgressBarStdTheme* Painter() { return static_cast<TProgressBarStdTheme*>(AllocProgressBarStdTheme(Styles())); }
  TRef<TStdDrawer> Drawer(TProgressBarStdTheme* painter, int32_t w, int32_t h, uint8_t kind) {
    auto drawer = TRef<TStdDrawer>::Adopt(static_cast<TStdDrawer*>(CreateProgressDrawer(painter)));
    drawer->SetSize(TPoint{w, h});
    drawer->SetKind(kind);
    return drawer;
  }
  // Coloured pixels along the middle row of the bar area.
  int32_t Filled(TStdDrawer* drawer, TArgbColor colour) {
    TImage* image = drawer->GetImage();
    int32_t count = 0;
    for (int32_t x = 0; x < image->Width(); ++x) count += ImagePixel(image, x, image->Height() / 2) == colour;
    return count;
  }
};

TEST(ProgressLayout, SegmentsFollowTheBarSize) {
  struct Case {
    int32_t W, H;
    int32_t S, G, N;
    double Period;
  };
  // Each expected period equals (N + 5) x (S + G), the bar's segments plus the five of the marquee
  // block: 23 x 8 = 184, 9 x 3 = 27 and 14 x 22 = 308. A bar without segments has period 0.
  const Case cases[] = {
      {152, 17, 6, 2, 18, 184},
      {100, 8, 0, 0, 0, 0},     // 8 pixels high or lower: no segments
      {8, 30, 0, 0, 0, 0},
      {20, 9, 1, 2, 4, 27},     // at least one pixel wide
      {200, 38, 20, 2, 9, 308},
  };
  for (const Case& c : cases) {
    const TProgressSegments l = ProgressSegmentLayout(c.W, c.H);
    EXPECT_EQ(l.Width, c.S) << c.W << "x" << c.H;
    EXPECT_EQ(l.Gap, c.G) << c.W << "x" << c.H;
    EXPECT_EQ(l.Count, c.N) << c.W << "x" << c.H;
    EXPECT_DOUBLE_EQ(ProgressMarqueePeriod(c.W, c.H), c.Period) << c.W << "x" << c.H;
  }
}

TEST_F(ProgressPainters, AHigherPositionGlidesALowerOneJumps) {
  auto animator = MakeRef<TStdProgressAnimator>();
  bool jumped = false;
  // The first argument is the glide time and the second the reverse flag. The jumped result tells
  // the caller that the value was taken over at once.
  animator->SetTarget(200, false, 0.5f, jumped);
  EXPECT_FALSE(jumped);
  struct Step {
    uint64_t Advance;
    float Value;
  };
  // The advances add up to 0, 50, 150, 199, 200 and 700. The glide is linear over 200 ms, so after
  // 150 ms the value is 0.5 x 150 / 200 = 0.375, and past the end it stays at the target.
  const Step steps[] = {{0, 0.0f}, {50, 0.125f}, {100, 0.375f}, {49, 0.4975f}, {1, 0.5f}, {500, 0.5f}};
  for (const Step& s : steps) {
    clock.Advance(s.Advance);
    EXPECT_NEAR(animator->Value(), s.Value, 1e-5) << s.Advance;
  }
  EXPECT_FALSE(animator->IsAnimating());
  animator->SetTarget(200, false, 0.2f, jumped);
  EXPECT_TRUE(jumped);
  EXPECT_FLOAT_EQ(animator->Value(), 0.2f);
  // Reverse bars grow towards lower values.
  animator->SetTarget(200, true, 0.1f, jumped);
  EXPECT_FALSE(jumped);
  animator->SetTarget(200, true, 0.9f, jumped);
  EXPECT_TRUE(jumped);
}

TEST_F(ProgressPainters, SwitchingTheMarqueeDirectionKeepsTheBlockInPlace) {
  auto animator = MakeRef<TStdProgressAnimator>();
  // The arguments are a period of 184 pixels and a speed of 200 pixels per second, so 300 ms move
  // the block by 60.
  animator->StartMarquee(184, 200, false);
  clock.Advance(300);  // 60 pixels
  EXPECT_NEAR(animator->MarqueeOffset(), 60, 1e-6);
  animator->StartMarquee(184, 200, true);
  EXPECT_NEAR(animator->MarqueeOffset(), 60, 1) << "no jump";
  clock.Advance(100);
  EXPECT_NEAR(animator->MarqueeOffset(), 40, 1) << "now running back";
  animator->StartMarquee(184, 200, true);
  clock.Advance(100);
  EXPECT_NEAR(animator->MarqueeOffset(), 20, 1) << "same direction again changes nothing";
  clock.Advance(1000);  // wraps around the period
  // Running back from 20 by 200 pixels gives -180, and adding one period of 184 brings the offset
  // back into range at 4.
  EXPECT_NEAR(animator->MarqueeOffset(), 20 - 200 + 184, 1);
}

TEST_F(ProgressPainters, RenderSegmentsOrAContinuousBar) {
  TProgressBarStdTheme* painter = Painter();
  struct Case {
    const char* Name;
    uint8_t Kind;
    float Position;
    TArgbColor Colour;
    int32_t Filled;
  };
  const Case cases[] = {
      {"empty", 1, 0, 0xFFFF0000u, 0},
      {"half in segments", 1, 0.5f, 0xFFFF0000u, 9 * 6},     // round(18 x 0.5) segments of 6
      {"full in segments", 2, 1, 0xFFFFFF00u, 18 * 6},
      {"continuous quarter", 3, 0.25f, 0xFF0000FFu, 37},     // round(148 x 0.25)
      {"continuous full", 4, 1.5f, 0xFFFF0000u, 148},        // clamped to 1
  };
  for (const Case& c : cases) {
    TRef<TStdDrawer> drawer = Drawer(painter, 152, 17, c.Kind);
    bool jumped = false;
    drawer->SetPosition(false, jumped, c.Position);
    // Lets the glide finish. Dropping the image afterwards forces a new one at the settled
    // position, since a cached image could still show an earlier amount.
    clock.Advance(1000);
    drawer->DropImage();
    // The well takes 2 pixels on each side, which leaves 152 - 4 = 148 for a continuous bar. In
    // segments the gaps are not coloured, so a full bar counts 18 x 6 = 108.
    EXPECT_EQ(Filled(drawer.Get(), c.Colour), c.Filled) << c.Name;
    // The sunken well around the bar.
    EXPECT_EQ(ImagePixel(drawer->GetImage(), 0, 0), Styles()->ShadowColor | 0xFF000000u) << c.Name;
    EXPECT_EQ(ImagePixel(drawer->GetImage(), 151, 16), Styles()->HighlightEdgeColor | 0xFF000000u) << c.Name;
  }
}

TEST_F(ProgressPainters, TheMarqueeDrawsABlockOfFiveSegments) {
  TProgressBarStdTheme* painter = Painter();
  TRef<TStdDrawer> drawer = Drawer(painter, 152, 17, 1);
  drawer->StartMarquee(false);
  clock.Advance(400);  // 80 pixels: block of segments 5..9
  EXPECT_EQ(Filled(drawer.Get(), 0xFFFF0000u), 5 * 6);
  EXPECT_EQ(drawer->LastDrawn, 5);
  // Segment i starts at 2 + i x 8. The offset of 80 is the end of the block, segment 10, so
  // segment 5 is its first filled one and segment 4 is still empty.
  EXPECT_EQ(ImagePixel(drawer->GetImage(), 2 + 5 * 8, 8), 0xFFFF0000u);
  EXPECT_NE(ImagePixel(drawer->GetImage(), 2 + 4 * 8, 8), 0xFFFF0000u);
}

TEST_F(ProgressPainters, DrawersRedrawOnlyWhenTheDrawnAmountChanges) {
  TProgressBarStdTheme* painter = Painter();
  TRef<TStdDrawer> drawer = Drawer(painter, 152, 17, 1);
  int changes = 0;
  drawer->OnChange = [&] { ++changes; };
  // Draws the empty bar first, so that later ticks have a drawn amount to compare with.
  drawer->GetImage();
  bool jumped = true;
  drawer->SetPosition(false, jumped, 1);
  struct Step {
    uint64_t Advance;
    int Changes;
  };
  // 18 segments over 200 ms: a new segment about every 11 ms.
  const Step steps[] = {{1, 0}, {20, 1}, {0, 1}, {20, 2}, {500, 3}, {10, 3}};
  for (const Step& s : steps) {
    clock.Advance(s.Advance);
    painter->TickAll();
    if (changes != s.Changes) drawer->GetImage();
    EXPECT_EQ(changes, s.Changes) << s.Advance;
    // Drawing takes up the new amount; the next tick then compares against it.
    drawer->GetImage();
  }
}

TEST_F(ProgressPainters, APainterWithoutDrawersStopsTicking) {
  TProgressBarStdTheme* painter = Painter();
  EXPECT_FALSE(painter->Ticking());
  {
    TRef<TStdDrawer> a = Drawer(painter, 100, 17, 0);
    TRef<TStdDrawer> b = Drawer(painter, 100, 17, 0);
    EXPECT_TRUE(painter->Ticking());
    EXPECT_EQ(painter->Drawers->Count(), 2);
  }
  EXPECT_EQ(painter->Drawers->Count(), 0);
  EXPECT_TRUE(painter->Ticking()) << "until the next tick";
  // Leaving the scope removed both drawers, but the painter gives up ticking in its own tick
  // handler, so one more global tick is needed.
  GlobalRefreshNotifier()->Tick();
  EXPECT_FALSE(painter->Ticking());
}

// Entry points of a stand-in theme library: parts draw grey rectangles, with alpha or (as older
// themes do) leaving the alpha byte 0; the bar leaves its top and bottom 2 rows empty, the content
// rectangle is 2 pixels in, the fill part is not defined and chunks are 4 + 2 wide.
bool gFakeDrawsAlpha = true;
// The dc argument carries the target bitmap itself in these tests. Clipping comes first, and the
// bar background, part 1, then loses 2 rows at top and bottom; part 3 draws the chunks.
int32_t FakeDraw(HTHEME, void* dc, int32_t part, int32_t, const TRect* rect, const TRect* clip) {
  auto* bitmap = static_cast<TDirectBitmap*>(dc);
  TRect r = *rect;
  if (clip) r = IntersectRects(r, *clip);
  if (part == 1) r = TRect{r.Left, r.Top + 2, r.Right, r.Bottom - 2};
  const TArgbColor colour = part == 3 ? 0xFF00A000u : 0xFF808080u;
  bitmap->FillRect(r, gFakeDrawsAlpha ? colour : colour & 0x00FFFFFFu);
  return 0;
}
int32_t FakeContent(HTHEME, void*, int32_t, int32_t, const TRect* bounds, TRect* content) {
  *content = TRect{bounds->Left + 2, bounds->Top + 2, bounds->Right - 2, bounds->Bottom - 2};
  return 0;
}
int32_t FakeMetric(HTHEME, void*, int32_t, int32_t, int32_t property, int32_t* value) {
  *value = property == 2411 ? 4 : 2;
  return 0;
}
// Returning 0 reports the part as not defined, which makes the bar draw its fill from chunks.
int32_t FakeDefined(HTHEME, int32_t, int32_t) { return 0; }

TEST_F(ProgressPainters, ThemedBarsStartTransparent) {
  TUxThemeApi api;
  api.DrawThemeBackground = &FakeDraw;
  api.GetThemeBackgroundContentRect = &FakeContent;
  api.GetThemeMetric = &FakeMetric;
  api.IsThemePartDefined = &FakeDefined;
  // The fakes ignore the handle, so the address of any variable serves as a non-null theme.
  int theme = 0;
  auto target = TRef<TDirectBitmap>::Adopt(New<TDirectBitmap>(40, 10, FormatA8R8G8B8));
  const TArgbColor face = Styles()->FaceColor;
  struct Case {
    const char* Name;
    bool DrawsAlpha;
    int32_t X, Y;
    TArgbColor Expected;
  };
  // The content spans x = 2 to 38, and half of its 36 pixels ends the fill at x = 20. Chunks start
  // at 2 and repeat every 6 pixels, so x = 3 is in a chunk, 6 in a gap and 25 past the fill. Rows
  // 0 and 1 stay empty: transparent when the theme writes alpha, otherwise the face colour with
  // alpha 0.
  const Case cases[] = {
      {"edge the theme left empty", true, 10, 0, 0},
      {"bar background", true, 30, 5, 0xFF808080u},
      {"first chunk", true, 3, 5, 0xFF00A000u},
      {"gap between chunks", true, 6, 5, 0xFF808080u},
      {"beyond the fill", true, 25, 5, 0xFF808080u},
      {"empty edge rebuilt from white", false, 10, 0, face & 0x00FFFFFFu},
      {"background rebuilt opaque", false, 30, 5, 0xFF808080u},
      {"chunk rebuilt opaque", false, 3, 5, 0xFF00A000u},
  };
  for (const Case& c : cases) {
    gFakeDrawsAlpha = c.DrawsAlpha;
    // Fills the target with opaque blue before each case, so a pixel the drawing failed to clear
    // would show up.
    target->FillRect(TRect{0, 0, 40, 10}, 0xFF0000FFu);
    ASSERT_TRUE(DrawThemedProgressBar(api, &theme, target.Get(), TRect{0, 0, 40, 10}, 0.5f, face)) << c.Name;
    EXPECT_EQ(target->Row32(c.Y)[c.X], c.Expected) << c.Name;
  }
  // The flag is shared by the fakes and outlives this test, so it goes back to its initial value.
  gFakeDrawsAlpha = true;
  // Without a theme handle nothing is drawn and the classic well takes over.
  EXPECT_FALSE(DrawThemedProgressBar(api, nullptr, target.Get(), TRect{0, 0, 40, 10}, 0.5f, face));
}

TEST_F(ProgressPainters, VisualStylesPainterDrawsTheClassicWellWhileThemesAreOff) {
  auto* painter = static_cast<TWinProgressBarTheme*>(AllocWinProgressBarTheme(Styles()));
  auto drawer = TRef<TStdDrawer>::Adopt(static_cast<TStdDrawer*>(CreateProgressDrawer(painter)));
  drawer->SetSize(TPoint{60, 17});
  drawer->SetKind(3);
  bool jumped = false;
  drawer->SetPosition(false, jumped, 1);
  clock.Advance(1000);
  EXPECT_EQ(ImagePixel(drawer->GetImage(), 30, 8), 0xFF0000FFu);
  // The pixel alone would not tell who drew it; this flag shows that the themed path was not
  // taken.
  EXPECT_FALSE(static_cast<TWinProgressBarDrawer*>(drawer.Get())->ThemedDrawn);
}

}  // namespace
}  // namespace slm
