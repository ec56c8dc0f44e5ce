// The time ruler in the header of a track list: which tick levels it draws and labels at a zoom,
// where the ticks and labels fall, and the height it gives the header.
#include "editor/timeline/timeline/kvScrollBoxTimeLine.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/timeline/timeline/kvFrameTrackList.h"
#include "imaging/text/kvTextElement.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

// The ruler is hung in a real track list, and what it draws is caught in two places: filled
// rectangles on a recording surface, and label texts with their positions in an overridden drawing
// method. The fixture gives list and ruler a scale of 0.02 pixels per ms, so a second is 20 pixels
// wide and the 400 pixel view spans 20 s. Tests either draw one tick level directly or paint the
// whole ruler, then compare columns, texts and return values. Both recordings grow with each draw,
// so a test that draws twice clears them in between.
struct TLabel {
  std::u16string Text;
  TPoint At;
  int32_t Width;
};

class TRecordingRuler : public TScrollBoxTimeLine {
 public:
  using TScrollBoxTimeLine::TScrollBoxTimeLine;
  std::vector<TLabel> Labels;

 protected:
  ~TRecordingRuler() override = default;
  // Notes the text's width as a number before the base class draws it, so the tests can check
  // centring without the element.
  void DrawLabel(TDrawSurface* surface, TTextElement* element, const std::u16string& text, const TPoint& at,
                 const TRect& clip) override {
    Labels.push_back({text, at, element->GetTextWidth()});
    TScrollBoxTimeLine::DrawLabel(surface, element, text, at, clip);
  }
};

// Keeps the rectangles filled, with their colours.
class TTickSurface : public TDrawSurface {
 public:
  // Fills stay in drawing order, and the tests rely on that when they pick one by index.
  void FillRect(const TRect& rect, TArgbColor colour) override { Fills.push_back({rect, colour}); }
  void DrawTextElement(TTextElement*, const TPoint&, const TRect&) override {}
  void DrawBitmap(TImage*, const TRect&, int32_t, int32_t) override {}
  void DrawTransformed(TImage*, const TPoint[3], bool, const TRect&) override {}
  std::vector<std::pair<TRect, TArgbColor>> Fills;

 protected:
  ~TTickSurface() override = default;
};

class TimeRulerTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(400, 200);
    list = New<TFrameTrackList>(tree->Root->CreateChildFrame());
    list->SetBounds(TRect{0, 0, 400, 200});
    ruler = New<TRecordingRuler>(list);
    // 600000 ms at 0.02 make an axis of 12000 pixels, far longer than the view, so its end does
    // not limit ticks or labels unless a test shortens it.
    list->TotalDuration = 600000;
    list->SetScale(0.02);
    // The ruler has a scale of its own beside the list's; later tests change only this one.
    ruler->SetScale(0.02);
    surface = MakeRef<TTickSurface>();
  }
  void TearDown() override {
    surface.Reset();
    tree.reset();
    FreeDeferredControls();
    ControlsTest::TearDown();
  }
  // Gives one entry per fill, so a tick spread over two columns appears twice.
  std::vector<int32_t> TickColumns() const {
    std::vector<int32_t> xs;
    for (auto& f : surface->Fills) xs.push_back(f.first.Left);
    return xs;
  }
  // Measures with the ruler's own font and frame, so the expected widths hold for whatever font
  // the machine supplies. The element has to be freed here once its width is read.
  int32_t TextWidth(const std::u16string& text) {
    TFontParams font;
    ruler->GetFont(font);
    TTextElement* e = ruler->Frame()->CreateTextElement(font, 0, text);
    const int32_t w = e->GetTextWidth();
    e->Free();
    return w;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  TFrameTrackList* list = nullptr;
  TRecordingRuler* ruler = nullptr;
  TRef<TTickSurface> surface;
};

TEST(RulerLabel, NamesMinutesSecondsAndMillisecondsByTheLevelsStep) {
  struct Case {
    int64_t T;
    int32_t Step;
    const char16_t* Text;
  };
  // The step picks the format: whole minutes, minutes and seconds, or three more digits below a
  // second. A time that a coarser level already marks gets an empty text: 120000 at step 1000 is a
  // full minute, and 1250 at step 1 is a multiple of 10.
  const Case cases[] = {
      {0, 60000, u"0"},        {180000, 60000, u"3m"},  {65000, 1000, u"1:05"},     {5000, 1000, u"0:05"},
      {120000, 1000, u""},     {70000, 10000, u"1:10"}, {1250, 10, u"0:01.250"},    {1251, 1, u"0:01.251"},
      {1250, 1, u""},          {2000, 100, u""},        {61500, 100, u"1:01.500"},  {1000, 10, u""},
      {600, 100, u"0:00.600"}, {1100, 10, u""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RulerLabel(c.T, c.Step), std::u16string(c.Text)) << "t " << c.T << " step " << c.Step;
}

TEST_F(TimeRulerTest, AtTheInitialScaleSecondTicksAre20PixelsApartAndHundredthsAreNotDrawn) {
  const int32_t width = ruler->Width();
  // More than 300 pixels at 20 per tick guarantee the 15 ticks required below.
  ASSERT_GT(width, 300);
  // The result is 2 when a short label fits into the tick spacing and 1 when ticks are drawn but
  // labels would be too wide. Which one applies depends on the font, so the expectation is worked
  // out from the measured width.
  EXPECT_EQ(ruler->DrawTickLevel(surface.Get(), nullptr, 0x80000000u, 40, 10, 1000, 0),
            ruler->ShortLabelWidth <= 20 ? 2 : 1);
  const std::vector<int32_t> xs = TickColumns();
  ASSERT_GE(xs.size(), 15u);
  for (size_t i = 0; i < xs.size(); ++i) EXPECT_EQ(xs[i], static_cast<int32_t>(i) * 20) << "tick " << i;
  EXPECT_EQ(surface->Fills[1].first, (TRect{20, 30, 21, 40})) << "one pixel wide, the level's length";
  surface->Fills.clear();
  EXPECT_EQ(ruler->DrawTickLevel(surface.Get(), nullptr, 0x40000000u, 40, 8, 100, 0), 0);
  EXPECT_TRUE(surface->Fills.empty()) << "2 pixels apart: not drawn";
}

TEST_F(TimeRulerTest, SecondLabelsFollowTheWidthOfFourDigits) {
  // The font's own "00:00" decides; both sides of the rule are checked by setting the width.
  EXPECT_EQ(ruler->ShortLabelWidth, TextWidth(u"00:00") + 5);
  EXPECT_EQ(ruler->LongLabelWidth, TextWidth(u"00:00.000") + 5);
  struct Case {
    int32_t ShortWidth;
    std::vector<std::u16string> Labels;
  };
  std::vector<std::u16string> everySecond{u"0"};
  // The last tick position in view is trunc(width / scale) div step: 400 pixels reach 20 s.
  for (int s = 1; s <= 20; ++s) everySecond.push_back(RulerLabel(s * 1000, 1000));
  // Seconds are 20 pixels apart, so a label width of 20 just fits and 21 does not; labelling then
  // falls back to the ten second level, 200 pixels apart.
  const Case cases[] = {
      {20, everySecond},
      {21, {u"0", u"0:10", u"0:20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ShortWidth);
    // The expected label lists hold for a view of exactly 400 pixels.
    ASSERT_EQ(ruler->Width(), 400);
    ruler->ShortLabelWidth = c.ShortWidth;
    ruler->Labels.clear();
    ruler->Paint(surface.Get());
    std::vector<std::u16string> texts;
    for (const TLabel& l : ruler->Labels) texts.push_back(l.Text);
    EXPECT_EQ(texts, c.Labels);
    ASSERT_FALSE(ruler->Labels.empty());
    EXPECT_EQ(ruler->Labels[0].At.X, 0) << "time 0 stands with its left edge on the tick";
    if (ruler->Labels.size() > 1) {
      const TLabel& l = ruler->Labels[1];
      const int32_t tick = c.ShortWidth == 20 ? 20 : 200;
      EXPECT_EQ(l.At.X, tick - l.Width / 2) << "centred on its tick";
    }
  }
}

TEST_F(TimeRulerTest, AtOnePixelPerMsTenMsTicksShowAndSingleMsTicksDoNot) {
  ruler->SetScale(1);
  EXPECT_GT(ruler->DrawTickLevel(surface.Get(), nullptr, 0x40000000u, 40, 8, 10, 0), 0);
  const std::vector<int32_t> xs = TickColumns();
  ASSERT_GE(xs.size(), 30u);
  // At this step the first fill is the tick at 10 ms; nothing is drawn for time 0, unlike at the
  // 1000 ms step.
  EXPECT_EQ(xs[0], 10);
  EXPECT_EQ(xs[1], 20);
  surface->Fills.clear();
  EXPECT_EQ(ruler->DrawTickLevel(surface.Get(), nullptr, 0x40000000u, 40, 8, 1, 0), 0);
  EXPECT_TRUE(surface->Fills.empty());
}

TEST_F(TimeRulerTest, OneTickInViewIsDrawnButReportsNothing) {
  // Minute ticks are 1200 pixels apart: scrolled to the first minute, only it is in view.
  EXPECT_EQ(ruler->DrawTickLevel(surface.Get(), nullptr, 0xFF000000u, 40, 17, 60000, 1200), 0);
  ASSERT_EQ(surface->Fills.size(), 1u);
  EXPECT_EQ(surface->Fills[0].first.Left, 0);
}

TEST_F(TimeRulerTest, ClosePacedTicksSpreadOverTwoColumns) {
  // Second ticks 4.1 pixels apart.
  ruler->SetScale(0.0041);
  ruler->DrawTickLevel(surface.Get(), nullptr, 0x80000000u, 40, 10, 1000, 0);
  ASSERT_GE(surface->Fills.size(), 3u);
  // t = 1000: u = 4.1: column 4 at 0.9 of the alpha, column 5 at 0.1.
  EXPECT_EQ(surface->Fills[1].first.Left, 4);
  // The alpha 0x80 is 128: 0.9 of it is 115.2 and 0.1 of it 12.8, rounded to 115 and 13. The tick
  // at time 0 falls on a whole column and takes one fill, which is why this pair has indexes 1 and
  // 2.
  EXPECT_EQ(surface->Fills[1].second >> 24, 115u);
  EXPECT_EQ(surface->Fills[2].first.Left, 5);
  EXPECT_EQ(surface->Fills[2].second >> 24, 13u);
}

TEST_F(TimeRulerTest, MinuteLabelsEndBeforeTheEndOfTheTimeAxis) {
  list->TotalDuration = 60000;  // the axis ends at x 1200, 200 pixels into a view scrolled by 1000
  const TFontParams font = [&] {
    TFontParams f;
    ruler->GetFont(f);
    return f;
  }();
  ruler->DrawTickLevel(surface.Get(), &font, 0xFF000000u, 40, 17, 60000, 1000);
  ASSERT_EQ(ruler->Labels.size(), 2u);
  EXPECT_EQ(ruler->Labels[1].Text, u"1m");
  // Centred on its tick at 200 the label would run past the axis, so it is shifted left until its
  // right edge meets the end.
  EXPECT_EQ(ruler->Labels[1].At.X + ruler->Labels[1].Width, 200);
}

TEST_F(TimeRulerTest, TheHeaderTakesTheFontAndTheGaps) {
  TFontParams font;
  ruler->GetFont(font);
  TTextFontMetrics metrics;
  ruler->Frame()->GetFontMetrics(font, metrics);
  ASSERT_NE(list->Header, nullptr);
  EXPECT_EQ(list->Header->Height(), metrics.Height + 7 + 18);
  // A plain field, written before the two setters; the height checked after them must include it.
  ruler->LabelGap = 2;
  ruler->SetTopGap(4);
  ruler->SetBottomStrip(1, 0xA0000000u);
  EXPECT_EQ(list->Header->Height(), metrics.Height + 4 + 1 + 2 + 18);
  ruler->SetTopGap(-3);
  EXPECT_EQ(ruler->TopGap, 0);
  EXPECT_EQ(ruler->Height(), list->Header->Height());
  EXPECT_EQ(ruler->Width(), list->Header->Width());
  // The strip along the bottom, the background above it.
  surface->Fills.clear();
  ruler->SetScale(0);
  ruler->Paint(surface.Get());
  // Scale 0 leaves no usable tick spacing, so only the background and the one pixel strip are
  // filled.
  ASSERT_EQ(surface->Fills.size(), 2u) << "nothing but the fills at scale 0";
  EXPECT_EQ(surface->Fills[1].first, (TRect{0, ruler->Height() - 1, ruler->Width(), ruler->Height()}));
  EXPECT_EQ(surface->Fills[1].second, 0xA0000000u);
}

TEST_F(TimeRulerTest, TheRulerKeepsTheHeadersWidthWhenAScrollBarComesAndGoes) {
  const int32_t full = list->Header->Width();
  ASSERT_EQ(ruler->Width(), full);
  // Three tracks are taller than the view: the vertical bar takes its width from the header.
  for (int32_t i = 0; i < 3; ++i) list->InsertTrack(i, New<TFrameTrack>(list));
  ASSERT_NE(list->VertBar, nullptr);
  // Without a narrower header the comparison below would prove nothing.
  ASSERT_LT(list->Header->Width(), full);
  EXPECT_EQ(ruler->Width(), list->Header->Width());
  // RemoveTrack hands the track back and the caller frees it. With one track left the bar is gone
  // again.
  list->RemoveTrack(2)->Free();
  list->RemoveTrack(1)->Free();
  ASSERT_EQ(list->Header->Width(), full);
  EXPECT_EQ(ruler->Width(), full);
}

}  // namespace
}  // namespace slm
