/*
 * Checks three time-driven helpers: fades between 0 and 1, counters that keep a refresh timer
 * alive while ticks are requested, and the auto-repeat of a held edit button. Time moves only when
 * a test advances the fixture's clock, so values can be given exactly. The tests also count the
 * registrations on the tree's refresh notifier, since a helper that has finished must let the
 * timer go.
 */
#include "toolkit/edits/kvFrameAnimateUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "toolkit/edits/kvFrameEdit.h"
#include "toolkit/frames/FrameTestSupport.h"

namespace slm {
namespace {

using AnimateTest = test::NativeToolkitTest;

// The root may have no notifier, which counts as no registrations.
int32_t Listeners(test::TStandaloneTree& tree) {
  TRefreshNotifier* n = tree.Root->RefreshNotifier();
  return n ? n->RegistrationCount() : 0;
}

TEST_F(AnimateTest, FadesMoveLinearlyAndTurnFromWhereTheyAre) {
  test::TStandaloneTree tree;
  TFrameControl* control = New<TFrameControl>(tree.Root->CreateChildFrame());
  // The steps share one fade and build on each other, so a row cannot be moved or dropped alone.
  // Value, Running and the listener count are what holds after the step.
  struct Step {
    uint32_t Advance;
    int32_t Target;  // -1: only read
    int32_t Duration;
    bool Changed;
    float Value;
    bool Running;
  };
  // Durations are for the full way from 0 to 1. Turned back at 0.5 with 500 ms, the fade is at 0.5
  // - 100/500 = 0.3 after 100 ms and at 0 after 250. A duration of 0 jumps at once. Asking for the
  // current target again returns false and keeps the old pace: 100 of 400 ms gives 0.25, despite
  // the new duration of 100.
  const Step steps[] = {
      {0, -1, 0, false, 0.0f, false},    {0, 0, 300, false, 0.0f, false},  {0, 1, 300, true, 0.0f, true},
      {150, -1, 0, false, 0.5f, true},   {0, 0, 500, true, 0.5f, true},    {100, -1, 0, false, 0.3f, true},
      {150, -1, 0, false, 0.0f, false},  {0, 1, 200, true, 0.0f, true},    {300, -1, 0, false, 1.0f, false},
      {0, 0, 0, true, 0.0f, false},      {0, 1, 400, true, 0.0f, true},    {100, 1, 100, false, 0.25f, true},
  };
  TFadeValue fade;
  for (const Step& s : steps) {
    clock.Advance(s.Advance);
    if (s.Target >= 0) { EXPECT_EQ(fade.SetTarget(control, static_cast<uint8_t>(s.Target), s.Duration), s.Changed); }
    // Read before Running and the listeners are checked: in a step without a target this is the
    // one call made on the fade after the clock moved.
    EXPECT_NEAR(fade.GetValue(control), s.Value, 1e-4) << "after " << s.Advance << " target " << s.Target;
    EXPECT_EQ(fade.Running, s.Running) << "after " << s.Advance << " target " << s.Target;
    // A running fade keeps exactly one refresh registration.
    EXPECT_EQ(Listeners(tree), s.Running ? 1 : 0) << "after " << s.Advance << " target " << s.Target;
  }
  // The last step leaves the fade running, so the first call drops its registration and the second
  // meets a fade already stopped.
  fade.Stop(control);
  fade.Stop(control);
  EXPECT_EQ(Listeners(tree), 0);
}

TEST_F(AnimateTest, TickCountersStopTheTimerAfterATickWithoutRequests) {
  test::TStandaloneTree tree;
  TFrameControl* control = New<TFrameControl>(tree.Root->CreateChildFrame());
  int32_t counter = 0;
  // The caller owns the counter, which starts at 0. Further requests raise it but share one
  // registration.
  RequestAnimationTick(control, counter);
  RequestAnimationTick(control, counter);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(Listeners(tree), 1);
  // A tick with one more request keeps the timer; the tick after it, without one, stops it.
  BeginAnimationTick(control, counter);
  EXPECT_EQ(counter, 1);
  RequestAnimationTick(control, counter);
  EndAnimationTick(control, counter);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Listeners(tree), 1);
  BeginAnimationTick(control, counter);
  EndAnimationTick(control, counter);
  EXPECT_EQ(counter, 0);
  EXPECT_EQ(Listeners(tree), 0);
  // A tick that began with the timer stopped starts it at its end.
  BeginAnimationTick(control, counter);
  // The large negative value marks a tick begun without a timer. A request made meanwhile
  // registers nothing; EndAnimationTick brings the counter back to 1 and registers then.
  EXPECT_EQ(counter, INT_MIN + 1);
  RequestAnimationTick(control, counter);
  EXPECT_EQ(Listeners(tree), 0);
  EndAnimationTick(control, counter);
  EXPECT_EQ(counter, 1);
  EXPECT_EQ(Listeners(tree), 1);
  BeginAnimationTick(control, counter);
  EndAnimationTick(control, counter);
  EXPECT_EQ(Listeners(tree), 0);
}

TEST_F(AnimateTest, HeldButtonRepeatsAfterTheDelayThenAtTheInterval) {
  test::TStandaloneTree tree(200, 60);
  TFrameEdit* edit = CreateFrameEdit(tree.Root->CreateChildFrame(), nullptr);
  edit->SetButtonCount(2);
  edit->SetBounds(TRect{0, 0, 120, 0});
  TRepeatHelper* helper = EnableAutoRepeat(edit, 500, 100);
  EXPECT_EQ(EnableAutoRepeat(edit, 400, 50), helper);  // one per control; the times are replaced
  // Puts back the times that the rest of the test counts on.
  EnableAutoRepeat(edit, 500, 100);
  TRef<test::TEventRecorder> clicks = MakeRef<test::TEventRecorder>();
  clicks->Follow(edit, {kCtlClick});
  const TRect up = edit->Layout().Parts[2].Rect;
  const TRect down = edit->Layout().Parts[1].Rect;
  // Sends an event at the middle of a part. A move names no button, so whether the left one is
  // held shows in Shift alone (0x10).
  auto mouse = [&](uint8_t kind, const TRect& part, bool leftDown) {
    TRef<TMouseData> m = MakeRef<TMouseData>();
    m->Kind = kind;
    m->Button = kind == kMouseMove ? 0 : kButtonLeft;
    m->Shift = leftDown ? 0x10 : 0;
    m->LocalPt = TPoint{(part.Left + part.Right) / 2, (part.Top + part.Bottom) / 2};
    edit->MouseEvent(m.Get());
  };
  // Advancing the clock and ticking are separate steps. If the root has no timed notifier, only
  // the clock moves.
  auto tick = [&](uint32_t ms) {
    clock.Advance(ms);
    if (auto* n = dynamic_cast<TTimeRefreshNotifier*>(tree.Root->RefreshNotifier())) n->Tick();
  };
  struct Case {
    const char* Name;
    std::function<void()> Leave;  // what ends the repeating
  };
  // In the second case the left button stays down while the pointer moves to the other button,
  // which must not start clicking either.
  const Case cases[] = {
      {"released", [&] { mouse(kMouseUp, up, false); }},
      {"left the button", [&] { mouse(kMouseMove, down, true); }},
  };
  for (const Case& c : cases) {
    clicks->Codes.clear();
    mouse(kMouseDown, up, true);
    EXPECT_EQ(edit->PressedPart(), 2) << c.Name;
    EXPECT_TRUE(helper->Armed()) << c.Name;
    EXPECT_EQ(clicks->Codes.size(), 1u) << c.Name;
    // The press itself gives the first click. 250 + 249 = 499 ms is just short of the delay; the
    // next millisecond brings the second click, and 600 and 700 ms the third and fourth.
    tick(250);
    tick(249);
    EXPECT_EQ(clicks->Codes.size(), 1u) << c.Name;
    tick(1);
    EXPECT_EQ(clicks->Codes.size(), 2u) << c.Name;
    tick(50);
    tick(50);
    EXPECT_EQ(clicks->Codes.size(), 3u) << c.Name;
    tick(100);
    EXPECT_EQ(clicks->Codes.size(), 4u) << c.Name;
    c.Leave();
    tick(100);
    tick(1000);
    EXPECT_EQ(clicks->Codes.size(), 4u) << c.Name;
    // Released, the helper lets go at the next tick.
    mouse(kMouseUp, up, false);
    // The helper is checked after a tick, not straight after the release, because it disarms on
    // the tick.
    tick(10);
    EXPECT_FALSE(helper->Armed()) << c.Name;
    EXPECT_EQ(clicks->Codes.size(), 4u) << c.Name;
  }
}

}  // namespace
}  // namespace slm
