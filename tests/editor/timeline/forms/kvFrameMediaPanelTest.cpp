/*
 * Checks the media time formatter by itself and then a media panel built in a tree without a
 * window, through the panel's own accessors and the painted pixels. TPanelRig builds the tree and
 * the panel and counts the panel's change events, so a test can tell a value that was merely set
 * from one that was also reported. Times go in through SetTimes, slider moves or a press on the
 * position label, and come back as label texts, a slider fraction and that count. Tests that care
 * about later reports set the count back to 0 after SetTimes, which reports a change of its own.
 */
#include "editor/timeline/forms/kvFrameMediaPanel.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/text/kvUTF8.h"
#include "toolkit/controls/kvCommFrameControls.h"
#include "toolkit/popups/kvFrameMediaControls.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using MediaPanelTest = test::NativeToolkitTest;

constexpr int64_t kLongClip = 3725040;  // an hour, two minutes, five seconds and 40 ms

// The recorder is declared after the tree and so is destroyed before it. The panel is a plain
// pointer into that tree and must not be used once the rig is gone.
struct TPanelRig {
  test::TStandaloneTree tree{500, 60};
  TFrameMediaPanel* panel;
  TRef<test::TEventRecorder> recorder = TRef<test::TEventRecorder>::Adopt(New<test::TEventRecorder>());
  int32_t changes = 0;

  TPanelRig() {
    // An opaque white ground under the panel; the paint test expects this white where a
    // transparent panel draws nothing.
    test::AddPanel(tree.Root, TRect{0, 0, 500, 60}, 0xFFFFFFFF);
    panel = CreateFrameMediaPanel(tree.Root, "preview", kMediaStripSmall);
    panel->SetBounds(TRect{0, 10, 400, 40});
    // The comparison adds 1 for kCtlChange and 0 for other codes, so changes counts the panel's
    // reports alone.
    recorder->OnEvent = [this](TObject*, int32_t code, void*) { changes += code == kCtlChange; };
    recorder->Follow(panel, {kCtlChange});
  }
  std::string PositionText() const { return WideToUTF8(panel->PositionLabel()->Caption); }
  std::string DurationText() const { return WideToUTF8(panel->DurationLabel()->Caption); }
  // A left press on the position label, as the label reports it.
  void PressPositionLabel() {
    auto mouse = TRef<TMouseData>::Adopt(New<TMouseData>());
    mouse->Kind = kMouseDown;
    mouse->Button = kButtonLeft;
    mouse->Shift = 0x10;
    panel->PositionLabel()->MouseEvent(mouse.Get());
  }
};

TEST(MediaPanelTime, MinutesRunPastAnHourAndMillisecondsAreOptional) {
  struct Case {
    int64_t ms;
    bool withMs;
    const char* text;
  };
  // Minutes have no upper limit and no hour field: 6000000 ms is 100 minutes. Parts are cut, not
  // rounded, so 59999 stays at 00:59.999. Negative times show as zero, and 600000000000 ms needs
  // 64-bit arithmetic to give 10000000 minutes.
  const Case cases[] = {
      {kLongClip, true, "62:05.040"}, {kLongClip, false, "62:05"},     {0, true, "00:00.000"},
      {59999, true, "00:59.999"},     {6000000, false, "100:00"},      {61001, true, "01:01.001"},
      {-5, true, "00:00.000"},        {INT64_C(600000000000), false, "10000000:00"},
  };
  for (const Case& c : cases) EXPECT_EQ(WideToUTF8(FormatMediaTime(c.ms, c.withMs)), c.text) << c.ms;
}

TEST_F(MediaPanelTest, SetTimesShowsBothTimesMovesTheSliderAndReportsTheChange) {
  TPanelRig rig;
  // Twice the clip is 7450080 ms: 124 minutes, 10 seconds and 80 ms. The duration label leaves the
  // 80 ms out and shows 124:10, while the position is exactly half of it, hence 0.5 on the slider.
  rig.panel->SetTimes(kLongClip * 2, kLongClip);
  EXPECT_EQ(rig.PositionText(), "62:05.040");
  EXPECT_EQ(rig.DurationText(), "124:10");
  EXPECT_FLOAT_EQ(rig.panel->Slider()->Position, 0.5f);
  EXPECT_EQ(rig.changes, 1);
  rig.panel->SetShortPositionFormat(true);
  EXPECT_EQ(rig.PositionText(), "62:05");
  // A duration of 0 leaves the slider at 0 whatever the position.
  rig.panel->SetTimes(0, kLongClip);
  EXPECT_FLOAT_EQ(rig.panel->Slider()->Position, 0.0f);
  EXPECT_EQ(rig.DurationText(), "00:00");
  // The labels keep their texts' widths: the position label never overlaps the slider.
  EXPECT_LE(test::BoundsOf(rig.panel->PositionLabel()).Right + 6, test::BoundsOf(rig.panel->Slider()).Left);
}

TEST_F(MediaPanelTest, SliderMovesBecomeThePositionAndAreReported) {
  TPanelRig rig;
  rig.panel->SetTimes(10000, 0);
  rig.changes = 0;
  struct Case {
    float fraction;
    int64_t position;
    int32_t changes;  // reports so far
  };
  // The fraction is taken of 10000 ms, so 0.25 gives 2500. The second row repeats the first and
  // the count stays at 1, which shows that the report depends on the position changing and not on
  // the slider being set.
  const Case cases[] = {{0.25f, 2500, 1}, {0.25f, 2500, 1}, {0.1234f, 1234, 2}, {1.0f, 10000, 3}};
  for (const Case& c : cases) {
    rig.panel->Slider()->SetPositionEx(true, c.fraction);
    EXPECT_EQ(rig.panel->Position(), c.position) << c.fraction;
    EXPECT_EQ(rig.changes, c.changes) << c.fraction << ": an unchanged position is not reported again";
  }
  EXPECT_EQ(rig.PositionText(), "00:10.000");
}

TEST_F(MediaPanelTest, AClickablePositionLabelUnderlinesAndRewindsOnlyFromAPosition) {
  TPanelRig rig;
  rig.panel->SetTimes(10000, 4000);
  rig.changes = 0;
  rig.PressPositionLabel();
  EXPECT_EQ(rig.panel->Position(), 4000) << "a label that is not clickable does nothing";
  EXPECT_FALSE(rig.panel->PositionHot());

  rig.panel->SetPositionClickable(true);
  rig.PressPositionLabel();
  // No mouse move came before, so the press alone makes the label hot and underlines it.
  EXPECT_TRUE(rig.panel->PositionHot());
  EXPECT_TRUE(rig.panel->PositionLabel()->Font.Style & kFontUnderline);
  EXPECT_EQ(rig.panel->Position(), 0) << "the press rewinds";
  EXPECT_EQ(rig.changes, 1);
  rig.PressPositionLabel();
  EXPECT_EQ(rig.changes, 1) << "a press at position 0 does nothing";

  rig.panel->PositionLabel()->MouseLeave();
  EXPECT_FALSE(rig.panel->PositionHot());
  EXPECT_FALSE(rig.panel->PositionLabel()->Font.Style & kFontUnderline);
  rig.panel->SetPositionClickable(false);
  // The earlier press left the position at 0, where a press has no effect anyway. It is set to
  // 4000 again so that a rewind would show.
  rig.panel->SetTimes(10000, 4000);
  rig.PressPositionLabel();
  EXPECT_EQ(rig.panel->Position(), 4000);
}

TEST_F(MediaPanelTest, PartsLineUpBetweenTheMarginsAndCloseUpWithoutTheSecondButton) {
  TPanelRig rig;
  rig.panel->SetTimes(kLongClip, 1000);
  TFrameMediaPanel* panel = rig.panel;
  // Walks the row from left to right, taking each expected edge from the part before it: a margin
  // of 6, a gap of 3 between the buttons and gaps of 6 elsewhere. The slider gets the width that
  // is left between the two labels.
  auto check = [&](const char* row) {
    SCOPED_TRACE(row);
    const TRect first = test::BoundsOf(panel->FirstButton());
    // Without a second button the position label is measured from the first one, so the test fails
    // if a hole is left behind.
    const int32_t buttonsRight = panel->SecondButton() ? test::BoundsOf(panel->SecondButton()).Right : first.Right;
    const TRect position = test::BoundsOf(panel->PositionLabel());
    const TRect slider = test::BoundsOf(panel->Slider());
    const TRect duration = test::BoundsOf(panel->DurationLabel());
    EXPECT_EQ(first.Left, 6);
    // The button's height is Bottom minus Top, so this is (panel height - button height) / 2, the
    // centred position with integer division.
    EXPECT_EQ(first.Top, (panel->Height() - first.Bottom + first.Top) / 2);
    if (panel->SecondButton()) {
      EXPECT_EQ(test::BoundsOf(panel->SecondButton()).Left, first.Right + 3);
    }
    EXPECT_EQ(position.Left, buttonsRight + 6);
    EXPECT_EQ(slider.Left, position.Right + 6);
    EXPECT_EQ(slider.Right, duration.Left - 6);
    EXPECT_EQ(duration.Right, panel->Width() - 6);
    EXPECT_GT(slider.Right - slider.Left, 100);
  };
  check("both buttons");
  panel->RemoveSecondButton();
  EXPECT_EQ(panel->SecondButton(), nullptr);
  check("the first button only");
  // The panel never gets narrower than its parts.
  panel->SetSize(10, 5);
  EXPECT_GE(panel->Width(), test::BoundsOf(panel->DurationLabel()).Right - test::BoundsOf(panel->PositionLabel()).Left);
  EXPECT_EQ(panel->Height(), panel->FirstButton()->Height());
}

TEST_F(MediaPanelTest, ThePanelPaintsTheFaceBetweenALightAndAShadowRowUnlessTransparent) {
  TPanelRig rig;
  TControlStyles* styles = GetFrameStyles(rig.panel->Frame());
  // Pending painting is carried out before the pixel is read, otherwise an old picture would be
  // judged. The alpha byte is forced to FF here and in the expected colours, so the comparison
  // covers red, green and blue alone.
  auto painted = [&](int32_t x, int32_t y) {
    rig.tree.Frame->BuildInvalidRegion();
    return rig.tree.Surface()->PixelAt(x, y) | 0xFF000000u;
  };
  const TRect bounds = test::BoundsOf(rig.panel);
  // Column 3 lies left of the first button.
  EXPECT_EQ(painted(3, bounds.Top), styles->HighlightEdgeColor | 0xFF000000u);
  EXPECT_EQ(painted(3, bounds.Top + 5), styles->FaceColor | 0xFF000000u);
  EXPECT_EQ(painted(3, bounds.Bottom - 1), styles->ShadowColor | 0xFF000000u);
  rig.panel->Transparent = true;
  // The repaint has to be asked for after the assignment, so that the next call of painted draws
  // the area anew.
  rig.panel->Invalidate();
  EXPECT_EQ(painted(3, bounds.Top + 5), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace slm
