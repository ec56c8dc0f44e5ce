/*
 * Checks where hint windows land on a multi-monitor desktop, when a control's hint appears and
 * closes, and how the drag picture window is positioned and freed. The hint tests share a fixture
 * with one panel in a 400 by 300 tree: they inject mouse moves into the tree's frame, advance the
 * test clock in small steps and read the hint's state, which goes from idle through waiting to
 * showing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/timeline/slidelist/kvSlmSlideView.h"
#include "foundation/app/kvInputTypes.h"
#include "imaging/pixels/kvBitmap.h"
#include "imaging/pixels/kvImage.h"
#include "toolkit/controls/ControlTestSupport.h"
#include "toolkit/forms/kvFrameForms.h"

namespace slm {
namespace {

TEST(HintPlacement, AWindowIsPulledIntoTheWorkAreaHoldingItsCorner) {
  // The areas touch at x = 1920 but differ in height, so each case shows which one was chosen. A
  // corner at 1900 belongs to the first: 1900 + 100 passes 1920, so the left edge becomes 1920 -
  // 100 = 1820 rather than spilling onto the second monitor.
  const std::vector<TRect> areas = {{0, 0, 1920, 1040}, {1920, 0, 3200, 1024}};
  const TRect primary = areas[0];
  struct Case {
    const char* Name;
    TPoint At;
    TRect Expected;
  };
  const Case cases[] = {
      {"inside", {100, 100}, {100, 100, 200, 140}},
      {"right edge of the first", {1900, 500}, {1820, 500, 1920, 540}},
      {"bottom of the first", {500, 1030}, {500, 1000, 600, 1040}},
      {"second monitor's corner", {3190, 1020}, {3100, 984, 3200, 1024}},
      {"off every monitor: the primary", {-300, -50}, {0, 0, 100, 40}},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(SameRect(FitIntoWorkArea(c.At, TPoint{100, 40}, areas, primary), c.Expected)) << c.Name;
}

class FrameControlHintTest : public test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree = std::make_unique<test::TStandaloneTree>(400, 300);
    // A hint stays in the waiting state while the window lacks focus, so without this the tests
    // would never see one showing.
    tree->Root->SetFocused(true);
    control = New<test::TTestPanel>(tree->Root->CreateChildFrame(), 0xFF808080u);
    control->SetBounds(TRect{50, 50, 150, 100});
  }
  void TearDown() override {
    // The tree goes first, so that controls whose release it defers are freed by the next call,
    // before the base fixture is torn down.
    tree.reset();
    FreeDeferredControls();
    ControlsTest::TearDown();
  }
  void Move(int32_t x, int32_t y, uint8_t shift = 0) { tree->Frame->MouseInput(shift, x, y, 0, kMouseMove); }
  // Pumps after every 10 ms so timers fire along the way; a duration that is not a multiple of 10
  // is rounded up.
  void Run(int32_t ms) {
    for (int32_t t = 0; t < ms; t += 10) {
      clock.Advance(10);
      Pump();
    }
  }
  // Gives a default rectangle when the hint has no window.
  TRect WindowBounds(TFrameControlHint* hint) {
    TRect r;
    if (hint->Window()) hint->Window()->GetBounds(r);
    return r;
  }

  std::unique_ptr<test::TStandaloneTree> tree;
  test::TTestPanel* control = nullptr;
};

TEST_F(FrameControlHintTest, TheHintShowsOnceTheMouseRestedForASecondAndLeavingClosesIt) {
  TFrameControlHint* hint = SetFrameControlHint(control, u"Slide Time");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(FrameControlHintOf(control), hint);
  Move(60, 60);
  EXPECT_EQ(hint->State(), TFrameControlHint::kWaiting);
  Run(900);
  Move(70, 62);  // every move starts the delay again
  // 1800 ms have passed since the first move but only 900 since the second, so the hint still
  // waits; the next 200 bring the rest to 1100 ms.
  Run(900);
  EXPECT_EQ(hint->State(), TFrameControlHint::kWaiting);
  Run(200);
  ASSERT_EQ(hint->State(), TFrameControlHint::kShowing);
  ASSERT_NE(hint->Window(), nullptr);
  const TRect bounds = WindowBounds(hint);
  EXPECT_EQ(bounds.Left, 70) << "the window's corner is at the last mouse point";
  EXPECT_GE(bounds.Top, 62);
  EXPECT_GT(bounds.Right - bounds.Left, 8);
  Move(300, 250);  // off the control
  EXPECT_EQ(hint->State(), TFrameControlHint::kIdle);
  EXPECT_EQ(hint->Window(), nullptr);
}

TEST_F(FrameControlHintTest, NoHintWhileAButtonIsHeldTheControlIsFocusedOrTheWindowIsNot) {
  TFrameControlHint* hint = SetFrameControlHint(control, u"Effect Time");
  Move(60, 60, ssLeft);
  EXPECT_EQ(hint->State(), TFrameControlHint::kIdle) << "a button held";
  control->SetFocused(true);
  Move(61, 60);
  EXPECT_EQ(hint->State(), TFrameControlHint::kIdle) << "the control has the focus";
  control->SetFocused(false);
  tree->Root->SetFocused(false);
  Move(62, 60);
  Run(2000);
  EXPECT_EQ(hint->State(), TFrameControlHint::kWaiting) << "the window has no focus";
  tree->Root->SetFocused(true);
  // No further move is needed: the delay has already run out, so regaining focus is enough.
  Run(20);
  EXPECT_EQ(hint->State(), TFrameControlHint::kShowing);
}

TEST_F(FrameControlHintTest, AnEmptyTextFreesTheHintAndANewTextReplacesItsLine) {
  TFrameControlHint* hint = SetFrameControlHint(control, u"One");
  EXPECT_EQ(SetFrameControlHint(control, u"Two"), hint) << "one hint per control";
  EXPECT_EQ(hint->Lines, std::vector<std::u16string>{u"Two"});
  EXPECT_EQ(SetFrameControlHint(control, u""), nullptr);
  EXPECT_EQ(FrameControlHintOf(control), nullptr);
  EXPECT_EQ(SetFrameControlHint(nullptr, u"x"), nullptr);
  Move(60, 60);
  Run(1200);  // nothing left to show
}

TEST_F(FrameControlHintTest, DestroyingTheControlClosesItsShowingHint) {
  TFrameControlHint* hint = SetFrameControlHint(control, u"Customize Slide Effect");
  // This reference keeps the hint readable after its control is destroyed.
  TRef<TFrameControlHint> keep = TRef<TFrameControlHint>::Share(hint);
  Move(60, 60);
  Run(1100);
  ASSERT_NE(hint->Window(), nullptr);
  // Destruction may be deferred, so the queue is flushed before the hint is checked.
  control->Free();
  control = nullptr;
  FreeDeferredControls();
  EXPECT_EQ(hint->Window(), nullptr);
  EXPECT_EQ(hint->State(), TFrameControlHint::kIdle);
}

TEST_F(FrameControlHintTest, TheDragWindowCentresItsPictureOnThePointAndHides) {
  TDragForm* form = New<TDragForm>();
  form->OnGetImage = [] {
    auto* bitmap = New<TDirectBitmap>(40, 20, FormatR8G8B8);
    return ImageFromBitmap(bitmap, true, u"");
  };
  form->ShowAt(TPoint{300, 200}, true);
  ASSERT_NE(form->Window(), nullptr);
  TRect r;
  form->Window()->GetBounds(r);
  // The 40 by 20 picture is centred on (300, 200): left is 300 - 20 = 280 and top is 200 - 10 =
  // 190.
  EXPECT_TRUE(SameRect(r, TRect{280, 190, 320, 210}));
  EXPECT_TRUE(form->Window()->IsVisible());
  form->ShowAt(TPoint{0, 0}, false);
  EXPECT_FALSE(form->Window()->IsVisible());
  // Freeing also nulls the caller's pointer, and a second call on that null pointer returns false.
  EXPECT_TRUE(FreeDragForm(form));
  EXPECT_EQ(form, nullptr);
  EXPECT_FALSE(FreeDragForm(form));
  // Without a picture of its own it shows the built-in one.
  TDragForm* plain = New<TDragForm>();
  plain->ShowAt(TPoint{100, 100}, true);
  ASSERT_NE(plain->Picture(), nullptr);
  EXPECT_NE(plain->Window(), nullptr);
  FreeDragForm(plain);
}

}  // namespace
}  // namespace slm
