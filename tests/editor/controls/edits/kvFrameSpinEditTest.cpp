/*
 * Drives the spin button and the spin edit inside a standalone control tree and checks what they
 * report. The repeat test presses a button half, moves a simulated clock forward while pumping
 * messages, and notes when each click event arrives. The spin edit test hands over a counting
 * spinner, then sends text, arrow keys, the wheel and a button click. Events are seen through
 * recorders that follow a control, so the recorder is attached before the test acts.
 */
#include "editor/controls/edits/kvFrameSpinEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/controls/edits/NumberEditTestSupport.h"
#include "foundation/text/kxWideStrUtils.h"
#include "platform/window/WindowMessages.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/controls/kvStdFrameControls.h"
#include "toolkit/edits/kvStdFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using test::Narrow;

// Counts in steps of one; normalising drops leading zeros.
class TCountSpinner : public TSpinner {
 public:
  void Step(int32_t part, TTextContent& content) override {
    // Part 2, the upper button, adds one and any other part takes one away; text that is no number
    // counts as 0.
    content.Text = IntToStrW(StrToIntDefW(content.Text, 0) + (part == 2 ? 1 : -1));
    content.Caret = content.Anchor = static_cast<int32_t>(content.Text.size());
    ++Steps;
  }
  void Normalise(TTextContent& content) override {
    content.Text = IntToStrW(StrToIntDefW(content.Text, 0));
    content.Caret = content.Anchor = static_cast<int32_t>(content.Text.size());
  }
  int32_t Steps = 0;

 protected:
  ~TCountSpinner() override = default;
};

// The themed controls give the spin button its buttons.
class SpinControlTest : public test::ControlsTest {
 protected:
  void TearDown() override {
    delete tree;
    test::ControlsTest::TearDown();
  }
  void MakeTree() { tree = new test::TStandaloneTree(300, 80); }
  // Sends one left button message straight to the control, aimed at its centre. A kMouseDown
  // leaves the button held, so the caller sends the release itself.
  static void Press(TFrameControl* c, uint8_t kind) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = kButtonLeft;
    m->Shift = kind == kMouseDown ? 0x10 : 0;
    m->HitCode = 1;
    m->LocalPt = TPoint{c->Width() / 2, c->Height() / 2};
    c->MouseEvent(m.Get());
  }

  test::TStandaloneTree* tree = nullptr;
};

TEST_F(SpinControlTest, HeldSpinButtonRepeatsAfter100MsThenAt40Then16Then10Ms) {
  MakeTree();
  auto* spin = static_cast<TDefaultSpinButton*>(AllocFrameSpinButton(tree->Root->CreateChildFrame()));
  spin->SetBounds(TRect{0, 0, 20, 30});
  std::vector<uint32_t> clicks;
  std::vector<int32_t> parts;
  uint32_t now = 0;
  TRef<test::TEventRecorder> onClick = MakeRef<test::TEventRecorder>();
  onClick->OnEvent = [&](TObject*, int32_t, void*) {
    clicks.push_back(now);
    parts.push_back(spin->PressedPart());
  };
  onClick->Follow(spin, {kCtlClick});
  Press(spin->Upper(), kMouseDown);
  for (; now < 2700;) {
    // Messages are pumped after each single millisecond, so the recorded value of now is the
    // millisecond in which the click came.
    clock.Advance(1);
    ++now;
    Pump();
  }
  Press(spin->Upper(), kMouseUp);
  EXPECT_EQ(spin->Period(), 0u);
  const size_t held = clicks.size();
  // Longer than the longest period of 100 ms, so a timer left running would click again here.
  clock.Advance(500);
  Pump();
  EXPECT_EQ(clicks.size(), held) << "no step after the release";
  // Each period lasts 16 steps and starts at the step that ended the one before; a step is never
  // early and late by no more than the multi-timer's shortest wait.
  const uint32_t periods[] = {100, 40, 16, 10};
  size_t segment = 0;
  uint32_t start = 0;
  int32_t k = 0;
  std::vector<size_t> segmentSizes(4, 0);
  for (size_t i = 0; i < clicks.size(); ++i) {
    // Steps in the first period are due at 100, 200 and on to 1600; if the sixteenth comes at
    // 1600, the next is due at 1640. Counting from the period's start keeps one late step from
    // moving the due time of the next.
    const uint32_t due = start + static_cast<uint32_t>(++k) * periods[segment];
    EXPECT_GE(clicks[i], due) << "step " << i + 1;
    EXPECT_LE(clicks[i], due + kxmultitimer::TMultiTimer::kMinElapse) << "step " << i + 1;
    EXPECT_EQ(parts[i], 2) << "step " << i + 1;
    ++segmentSizes[segment];
    if (k == TDefaultSpinButton::kTicksPerPeriod && segment < 3) {
      ++segment;
      start = clicks[i];
      k = 0;
    }
  }
  EXPECT_EQ(segmentSizes[0], 16u);
  EXPECT_EQ(segmentSizes[1], 16u);
  EXPECT_EQ(segmentSizes[2], 16u);
  // Three full periods take 16 * (100 + 40 + 16) = 2496 ms when no step is late, which leaves
  // about 200 of the 2700 ms for steps of 10 ms.
  EXPECT_GT(segmentSizes[3], 5u);

  // A short click on the lower button is one step.
  clicks.clear();
  parts.clear();
  Press(spin->Lower(), kMouseDown);
  // Shorter than the first period, so the repeat has not begun and the single step comes with the
  // release.
  clock.Advance(50);
  Pump();
  Press(spin->Lower(), kMouseUp);
  clock.Advance(500);
  Pump();
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(parts[0], 1);
  EXPECT_EQ(spin->PressedPart(), 0);

  // Freed while held: the repeat timer goes with it.
  Press(spin->Upper(), kMouseDown);
  EXPECT_EQ(kxmultitimer::GetMultiTimer()->Count(), 1);
  spin->Free();
  FreeDeferredControls();
  EXPECT_EQ(kxmultitimer::GetMultiTimer()->Count(), 0);
}

TEST_F(SpinControlTest, SpinEditStepsAndNormalisesThroughItsSpinner) {
  MakeTree();
  tree->Root->SetFocused(true);
  TCountSpinner* spinner = New<TCountSpinner>();
  auto* spin = static_cast<TDefaultSpinEdit*>(AllocFrameSpinEdit(tree->Root->CreateChildFrame(), spinner));
  // The height is passed as 0 and the control finds its own, while the width is kept.
  spin->SetBounds(TRect{0, 0, 100, 0});
  EXPECT_EQ(spin->GetSpinner(), spinner);
  EXPECT_EQ(spin->Edit()->ButtonCount(), 2);
  EXPECT_GT(spin->Height(), 0);
  EXPECT_EQ(spin->Edit()->Width(), 100);
  int32_t changes = 0;
  TRef<test::TEventRecorder> onChange = MakeRef<test::TEventRecorder>();
  onChange->OnEvent = [&](TObject*, int32_t, void*) { ++changes; };
  onChange->Follow(spin, {kCtlChange});

  spin->SetText(u"007");
  // Setting the text also normalises it, and the two together are reported as one change.
  EXPECT_EQ(Narrow(spin->GetText()), "7");
  EXPECT_EQ(changes, 1);
  spin->GetEditText()->SetFocus();
  test::SendKey(tree->Root, kKeyRecordDown, platform::VK_UP);
  EXPECT_EQ(Narrow(spin->GetText()), "8");
  test::SendKey(tree->Root, kKeyRecordDown, platform::VK_DOWN);
  test::SendKey(tree->Root, kKeyRecordDown, platform::VK_DOWN);
  EXPECT_EQ(Narrow(spin->GetText()), "6");
  TRef<TMouseData> wheel = MakeRef<TMouseData>();
  wheel->Kind = kMouseWheel;
  wheel->WheelSteps = 1;
  spin->GetEditText()->MouseEvent(wheel.Get());
  EXPECT_EQ(Narrow(spin->GetText()), "7");
  // The edit's upper button.
  test::ClickEditPart(spin->Edit(), 2);
  EXPECT_EQ(Narrow(spin->GetText()), "8");
  // One step up, two down, one by the wheel and one by the button: 7, 8, 6, 7, 8.
  EXPECT_EQ(spinner->Steps, 5);
  EXPECT_GE(changes, 5);
}

}  // namespace
}  // namespace slm
