/*
 * Drives buttons, check boxes, radio buttons, speed buttons and progress bars with simulated input
 * and checks their state and painted pixels. Input goes to the tree and not straight to a control,
 * so hit testing, mouse tracking and focus take part in the results. One recorder, shared by the
 * fixture, counts clicks, and a control must be followed before its clicks count. Animated
 * controls are tested by advancing the clock and then ticking, in that order.
 */
#include "toolkit/controls/kvThemedButton.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvThemedCheckBox.h"
#include "toolkit/controls/kvThemedProgressBar.h"
#include "toolkit/controls/kvThemedRadioButton.h"
#include "toolkit/controls/kvThemedSpeedButton.h"
#include "imaging/pixels/kvBitmapUtils.h"
#include "toolkit/painters/kvThemedButtonTheme.h"
#include "toolkit/painters/kvThemedCheckBoxTheme.h"
#include "toolkit/painters/kvThemedProgressBarStdTheme.h"

namespace slm {
namespace {

using test::Mouse;
using test::Painted;
using test::SendKey;
using test::TStandaloneTree;

constexpr uint16_t kVkSpace = 32, kVkLeft = 37, kVkDown = 40;

class ThemedControls : public test::ControlsTest {
 protected:
  // The cast relies on AllocFrameButton making a themed button here. No size is set, so the button
  // keeps the one it gives itself.
  TThemedFrameButton* Button(TStandaloneTree& tree, int32_t x, int32_t y) {
    auto* b = static_cast<TThemedFrameButton*>(AllocFrameButton(tree.Root->CreateChildFrame(), nullptr));
    b->SetPosition(x, y);
    return b;
  }
  // Looks up with find, so asking about a control that never clicked gives 0 and adds no entry to
  // the map.
  size_t Clicks(TFrameControl* control) {
    auto it = clicks.find(control);
    return it == clicks.end() ? 0 : it->second;
  }
  // The recorder is made on the first call and reused after that. The sender is cast back to a
  // control, which holds because the fixture follows nothing but controls; the pointer is then the
  // key that Clicks looks up.
  void Follow(TFrameControl* control) {
    if (!recorder) {
      recorder = New<test::TEventRecorder>();
      recorder->OnEvent = [this](TObject* sender, int32_t, void*) { ++clicks[static_cast<TFrameControl*>(sender)]; };
    }
    recorder->Follow(control, {kCtlClick});
  }
  // The recorder's callback writes to the fixture's map, so it goes before the base class tears
  // down. It is null in tests that never call Follow.
  void TearDown() override {
    if (recorder) recorder->Free();
    test::ControlsTest::TearDown();
  }
  test::TEventRecorder* recorder = nullptr;
  std::map<TFrameControl*, size_t> clicks;
};

TEST_F(ThemedControls, ButtonsTakeTheStandardSizeAndPaintTheirState) {
  TStandaloneTree tree(200, 80);
  TThemedFrameButton* button = Button(tree, 10, 10);
  TPoint min;
  button->Theme->GetMinSize(tree.Frame, min);
  EXPECT_EQ(button->Width(), min.X);
  EXPECT_EQ(button->Height(), min.Y);
  TControlStyles* s = Styles();
  struct Case {
    const char* Name;
    std::function<void()> Act;
    TArgbColor Corner;  // outer frame at the top-left
    TArgbColor Second;  // the next frame
  };
  // The cases run in order on one button and each builds on the last: the release needs the press
  // before it. A pressed and a focused button both have the window frame colour at the corner, so
  // the second ring tells them apart. For the focused one, the highlight that a normal button has
  // at 10, 10 moves in to 11, 11.
  const Case cases[] = {
      {"normal", [] {}, s->HighlightEdgeColor, s->LightColor},
      {"hot", [&] { Mouse(tree, kMouseMove, 20, 20); }, s->HighlightEdgeColor, s->LightColor},
      {"pressed", [&] { Mouse(tree, kMouseDown, 20, 20, kButtonLeft); }, s->WindowFrameColor, s->ShadowColor},
      {"released, focused", [&] { Mouse(tree, kMouseUp, 20, 20, kButtonLeft); }, s->WindowFrameColor,
       s->HighlightEdgeColor},  // the focused button is drawn as the default
      {"disabled", [&] { button->SetEnabled(false); }, s->HighlightEdgeColor, s->LightColor},
  };
  for (const Case& c : cases) {
    c.Act();
    // The style colours are made opaque before they are compared with the painted pixel.
    EXPECT_EQ(Painted(tree, 10, 10), c.Corner | 0xFF000000u) << c.Name;
    EXPECT_EQ(Painted(tree, 11, 11), c.Second | 0xFF000000u) << c.Name;
  }
}

TEST_F(ThemedControls, AClickNeedsPressAndReleaseOverTheButton) {
  TStandaloneTree tree(200, 80);
  TThemedFrameButton* button = Button(tree, 10, 10);
  Follow(button);
  // Over follows the pointer, while Down lasts from press to release wherever the pointer goes.
  // Clicks is a running total over the whole sequence.
  struct Step {
    uint8_t Kind;
    int32_t X, Y;
    bool Over, Down;
    size_t Clicks;
  };
  const Step steps[] = {
      {kMouseDown, 20, 20, true, true, 0},
      {kMouseMove, 150, 70, false, true, 0},  // dragged off: drawn raised again
      {kMouseUp, 150, 70, false, false, 0},   // released off: no click
      {kMouseDown, 20, 20, true, true, 0},
      {kMouseMove, 150, 70, false, true, 0},
      {kMouseMove, 21, 21, true, true, 0},    // back on before releasing
      {kMouseUp, 21, 21, true, false, 1},
  };
  for (const Step& s : steps) {
    // A move passes no button even during a drag; the control has to remember the press itself.
    Mouse(tree, s.Kind, s.X, s.Y, s.Kind == kMouseMove ? 0 : kButtonLeft);
    EXPECT_EQ(button->MouseOver, s.Over) << int(s.Kind) << " " << s.X;
    EXPECT_EQ(button->MouseDown, s.Down) << int(s.Kind) << " " << s.X;
    EXPECT_EQ(Clicks(button), s.Clicks) << int(s.Kind) << " " << s.X;
    // The pressed look needs both, so dragging off raises the button without ending the press.
    EXPECT_EQ((button->StateBits() & kButtonPressed) != 0, s.Over && s.Down);
  }
  EXPECT_TRUE(button->Focused()) << "a press focuses a tab stop";
}

TEST_F(ThemedControls, SpaceClicksOnRelease) {
  TStandaloneTree tree(200, 80);
  TThemedFrameButton* button = Button(tree, 10, 10);
  Follow(button);
  // Keys are sent to the root of the tree, so the button must hold the focus to get them.
  button->SetFocus();
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, kVkSpace));
  EXPECT_TRUE(button->KeyDown);
  EXPECT_NE(button->StateBits() & kButtonPressed, 0);
  EXPECT_EQ(Clicks(button), 0u);
  EXPECT_TRUE(SendKey(tree.Root, kKeyRecordUp, kVkSpace));
  EXPECT_EQ(Clicks(button), 1u);
  // Losing the focus while Space is held drops the press without a click.
  SendKey(tree.Root, kKeyRecordDown, kVkSpace);
  Button(tree, 100, 10)->SetFocus();
  EXPECT_FALSE(button->KeyDown);
  // The other button has the focus by now, so this release must not complete the first button's
  // dropped press.
  SendKey(tree.Root, kKeyRecordUp, kVkSpace);
  EXPECT_EQ(Clicks(button), 1u);
}

TEST_F(ThemedControls, CaptionsSetTheButtonsBaselineAndMoveWhenPressed) {
  TStandaloneTree tree(300, 80);
  TThemedFrameButton* button = Button(tree, 10, 10);
  button->Caption()->SetCaption(u"&Save");
  // The ampersand only marks the access key and is taken out of the text that is shown.
  EXPECT_EQ(button->CaptionControl->Text, u"Save");
  TRect r;
  button->CaptionControl->GetBoundsRect(r);
  EXPECT_EQ(r.Left, kButtonMarginX);
  // The caption counts its baseline from its own top, so the button adds the top margin to get its
  // own.
  EXPECT_EQ(button->Baseline, button->CaptionControl->Baseline + kButtonMarginY);
  Mouse(tree, kMouseDown, 20, 20, kButtonLeft);
  button->CaptionControl->GetBoundsRect(r);
  EXPECT_EQ(r.Left, kButtonMarginX + 1);
  button->SetWidthFlags(kSizeFitCaption);
  // The button is still pressed here, yet the width is the caption plus a margin on either side,
  // without the one pixel shift.
  EXPECT_EQ(button->Width(), button->CaptionControl->GetPreferredWidth() + 2 * kButtonMarginX);
}

TEST_F(ThemedControls, IdleDefaultButtonsPulseWithVisualStyles) {
  // Visual styles are on before the button exists, so it is created with them.
  test::ThemesOnScope themes;
  TStandaloneTree tree(300, 80);
  TThemedFrameButton* button = Button(tree, 10, 10);
  button->SetDefault(true);
  // The switch to the default state fades (30 ms); its end starts the pulse.
  clock.Advance(40);
  // Advancing the clock shows nothing by itself; this tick finds the fade over and starts the
  // swing.
  button->RefreshTick();
  EXPECT_TRUE(button->Images->Animator->PingPong());
  EXPECT_EQ(button->ShownState, kButtonDefaulted);
  Mouse(tree, kMouseMove, 20, 20);
  EXPECT_FALSE(button->Images->Animator->PingPong()) << "hot: the pulse stops";
}

TEST_F(ThemedControls, ClickingTheGapOfACheckBoxTogglesIt) {
  TStandaloneTree tree(300, 80);
  TFrameCheckBox* box = _AllocFrameCheckBox(tree.Root->CreateChildFrame(), nullptr);
  box->CaptionControl()->SetCaption(u"Remember me");
  auto* themed = static_cast<TThemedFrameCheckBox*>(box);
  TRect boxRect, captionRect;
  themed->BoxPart->GetBoundsRect(boxRect);
  themed->Caption->GetBoundsRect(captionRect);
  // Without a gap between box and caption the "gap" case below would test nothing.
  ASSERT_LT(boxRect.Right, captionRect.Left);
  const int32_t y = (boxRect.Top + boxRect.Bottom) / 2;
  struct Case {
    const char* Name;
    int32_t X;
    int32_t Hit;
  };
  // The check box stays at the tree's origin, so the same x and y serve here and in the mouse
  // calls below. Right is exclusive, which puts Right + 1 just past the box.
  const Case cases[] = {{"box", boxRect.Left + 1, kBoxHitBox},
                        {"gap", boxRect.Right + 1, kBoxHitGap},
                        {"caption", captionRect.Left + 2, kBoxHitCaption},
                        {"beyond", captionRect.Right + 5, 0}};
  for (const Case& c : cases) EXPECT_EQ(box->PtInControl(c.X, y), c.Hit) << c.Name;
  Mouse(tree, kMouseDown, boxRect.Right + 1, y, kButtonLeft);
  Mouse(tree, kMouseUp, boxRect.Right + 1, y, kButtonLeft);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_TRUE(box->Focused());
  // The box shows the checked glyph; pressing and dragging off does not toggle.
  EXPECT_TRUE(test::NearColour(Painted(tree, (boxRect.Left + boxRect.Right) / 2, y), test::kGlyphCheck));
  Mouse(tree, kMouseDown, boxRect.Left + 1, y, kButtonLeft);
  EXPECT_EQ(themed->ShownFlags, kBoxHot | kBoxPressed);
  // This is the last pixel of the 300 x 80 tree, well off the control. Hot goes but pressed stays
  // until the release, which then leaves the box checked as the first click made it.
  Mouse(tree, kMouseMove, 299, 79);
  EXPECT_EQ(themed->ShownFlags, kBoxPressed);
  Mouse(tree, kMouseUp, 299, 79, kButtonLeft);
  EXPECT_TRUE(box->IsChecked());
  // The focused caption gets the focus marker.
  EXPECT_TRUE(test::NearColour(Painted(tree, captionRect.Left + 3, captionRect.Top), test::kFocusMark));
}

TEST_F(ThemedControls, RadioGroupsKeepOneCheckedButtonAndOneTabStop) {
  TStandaloneTree tree(300, 120);
  TFrameRadioButton* radios[3];
  for (int i = 0; i < 3; ++i) {
    radios[i] = _AllocFrameRadioButton(tree.Root->CreateChildFrame(), nullptr);
    radios[i]->SetPosition(0, i * 30);
  }
  // Writes each button as two characters, C for checked and T for tab stop, so "CT -- -- " means
  // the first button has both.
  auto state = [&] {
    std::string s;
    for (TFrameRadioButton* r : radios) s += std::string(r->Checked ? "C" : "-") + (r->GetTabStop() ? "T" : "-") + " ";
    return s;
  };
  // Nothing has been checked yet: the group gives its first button the check and the tab stop by
  // itself.
  EXPECT_EQ(state(), "CT -- -- ");
  radios[2]->SetChecked(true);
  EXPECT_EQ(state(), "-- -- CT ");
  // Focusing a button checks it, and the check moves away from the third one.
  radios[0]->SetFocus();
  EXPECT_EQ(state(), "CT -- -- ");
  struct Step {
    uint16_t Key;
    const char* State;
  };
  // Arrows move focus and check together and wrap at both ends: Down from the third button reaches
  // the first, and Left from the first reaches the third.
  const Step steps[] = {{kVkDown, "-- CT -- "}, {kVkDown, "-- -- CT "}, {kVkDown, "CT -- -- "}, {kVkLeft, "-- -- CT "}};
  for (const Step& s : steps) {
    EXPECT_TRUE(SendKey(tree.Root, kKeyRecordDown, s.Key));
    EXPECT_EQ(state(), s.State) << s.Key;
  }
  // A disabled button is skipped.
  radios[0]->SetEnabled(false);
  // The last step left the third button checked, so Down would wrap to the first; as that is
  // disabled, it lands on the second.
  SendKey(tree.Root, kKeyRecordDown, kVkDown);
  EXPECT_EQ(state(), "-- CT -- ");
  EXPECT_EQ(radios[1]->FocusKinds(), 3);
  EXPECT_EQ(radios[2]->FocusKinds(), 2) << "Tab reaches a group only at its checked button";
}

TEST_F(ThemedControls, SpeedButtonsTellTheirParts) {
  TStandaloneTree tree(300, 80);
  TFrameSpeedButton* speed = _AllocFrameSpeedButton(tree.Root->CreateChildFrame(), nullptr);
  speed->SetDropDown(true);
  // The whole control with its drop-down part is 38 wide. The presses below at x = 30 hit the
  // drop-down part and those at x = 5 the button part.
  EXPECT_EQ(speed->Width(), 38);
  EXPECT_EQ(speed->Height(), 22);
  auto* themed = static_cast<TThemedSpeedButton*>(speed);
  Follow(speed);
  Mouse(tree, kMouseDown, 30, 10, kButtonLeft);
  // The drop-down part clicks on the press and its release adds nothing, while the button part
  // clicks on the release.
  EXPECT_EQ(Clicks(speed), 1u);
  EXPECT_EQ(speed->LastClickPart, kSpeedPartDropDown);
  EXPECT_FALSE(themed->Pressed) << "the button part is not pressed";
  Mouse(tree, kMouseUp, 30, 10, kButtonLeft);
  EXPECT_EQ(Clicks(speed), 1u);
  Mouse(tree, kMouseDown, 5, 10, kButtonLeft);
  EXPECT_TRUE(themed->Pressed);
  Mouse(tree, kMouseUp, 5, 10, kButtonLeft);
  EXPECT_EQ(Clicks(speed), 2u);
  EXPECT_EQ(speed->LastClickPart, kSpeedPartButton);
  EXPECT_FALSE(speed->Focused()) << "speed buttons never take the focus by mouse";
  // Down and hovered: drawn flat; down alone: sunken.
  speed->SetDown(true);
  // The pointer still rests at 5, 10 from the last release, so the button counts as hovered until
  // the move below.
  EXPECT_EQ(Painted(tree, 0, 5), Styles()->FaceColor | 0xFF000000u);
  Mouse(tree, kMouseMove, 299, 79);
  EXPECT_EQ(Painted(tree, 0, 5), Styles()->ShadowColor | 0xFF000000u);
}

TEST_F(ThemedControls, ProgressBarsGlideOnRefreshTicks) {
  TStandaloneTree tree(200, 40);
  TFrameProgressBar* bar = _AllocFrameProgressBar(tree.Root->CreateChildFrame(), nullptr);
  bar->SetSize(152, 17);
  bar->Kind = 3;
  // Kind and Position are plain fields, so the bar learns of a new value only through the matching
  // Changed call.
  bar->KindChanged();
  bar->Position = 1;
  bar->PositionChanged();
  // The new position is not shown at once. After 100 ms the fill has passed x = 60 but not 100,
  // and after 200 ms it has passed 140.
  EXPECT_NE(Painted(tree, 140, 8), 0xFF0000FFu);
  clock.Advance(100);
  GlobalRefreshNotifier()->Tick();
  EXPECT_EQ(Painted(tree, 60, 8), 0xFF0000FFu);
  EXPECT_NE(Painted(tree, 100, 8), 0xFF0000FFu);
  clock.Advance(100);
  GlobalRefreshNotifier()->Tick();
  EXPECT_EQ(Painted(tree, 140, 8), 0xFF0000FFu);
  bar->Position = 0.25f;
  bar->PositionChanged();  // lower: jumps
  // A quarter of 152 is 38, so x = 20 is filled and 60 is not, with no tick in between.
  EXPECT_NE(Painted(tree, 60, 8), 0xFF0000FFu);
  EXPECT_EQ(Painted(tree, 20, 8), 0xFF0000FFu);
}

}  // namespace
}  // namespace slm
