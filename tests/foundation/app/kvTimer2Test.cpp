/*
 * Drives the shared multi timer with a fake clock and a fake window timer, so due times, intervals
 * and missed periods come out as exact numbers. A test adds events, moves the clock with At() and
 * calls Fire() to play one tick; handlers note what they see. Moving the clock fires nothing by
 * itself, so the order is At() first, then Fire(). The shared timer and the timer creator are
 * process-wide state, which the fixture resets around each test. The later tests cover removal and
 * exceptions while a tick is running.
 */
#include "foundation/app/kvTimer2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "support/TestSupport.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"

namespace slm {
namespace {

// A timer that only records what it is told; tests call Fire() for its ticks.
class TFakeTimer : public TCustomTimer {
 public:
  bool GetEnabled() override { return Enabled; }
  int32_t GetInterval() override { return Interval; }
  TTimerNotifyEvent GetOnTimer() override { return OnTimer; }
  void SetEnabled(bool value) override { Enabled = value; }
  void SetInterval(int32_t value) override {
    Interval = value;
    // Keeps the history of set intervals beside the current one, which the next call overwrites.
    Intervals.push_back(value);
  }
  void SetOnTimer(TTimerNotifyEvent value) override { OnTimer = std::move(value); }
  void Fire() {
    // A disabled timer stays silent, as a real one would, so a test can't get a tick the code
    // under test has switched off.
    if (Enabled && OnTimer) OnTimer(this);
  }

  bool Enabled = false;
  int32_t Interval = 1000;
  std::vector<int32_t> Intervals;
  TTimerNotifyEvent OnTimer;

  // Overwritten by each Create() and not cleared when the timer is destroyed, so read it after the
  // test's first AddTimerEvent, which is what creates the timer.
  static TFakeTimer* Last;
  static TCustomTimer* Create() { return Last = New<TFakeTimer>(); }

 protected:
  ~TFakeTimer() override = default;
};
TFakeTimer* TFakeTimer::Last = nullptr;

class MultiTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A shared timer left from earlier would still hold a window timer from the old creator;
    // freeing it makes the next AddTimerEvent build one through TFakeTimer::Create.
    FreeSharedMultiTimer();
    previous = SetTimerCreator(&TFakeTimer::Create);
    start = GetTickMs();
  }
  void TearDown() override {
    // The shared timer goes first, while the fake creator it was built with is still installed;
    // then the previous creator comes back.
    FreeSharedMultiTimer();
    SetTimerCreator(previous);
  }
  // Moves the clock to start + ms.
  void At(uint32_t ms) { clock.Advance(start + ms - GetTickMs()); }

  test::FakeClock clock;
  TTimerCreator previous = nullptr;
  uint32_t start = 0;
};

struct TFired {
  std::string Name;
  int32_t Missed, Total, UserValue;
};

// The returned handler holds out by reference, so the vector must outlive the event's last tick.
// The counters are copied at call time because the event goes on changing them.
TTimerNotifyEvent Recorder(std::vector<TFired>& out, std::string name) {
  return [&out, name](TObject* sender) {
    auto* e = static_cast<TTimerEvent*>(sender);
    out.push_back({name, e->Missed, e->Total, e->UserValue});
  };
}

// The event is due at 100, 200, 300 and so on. The tick at 350 finds three periods passed: one
// call with Missed 2 and Total 3. The next due time is 400, on the original grid, not 450.
TEST_F(MultiTimerTest, LateTickCountsMissedPeriodsAndKeepsThePhase) {
  std::vector<TFired> fired;
  TMultiTimerEvent* e = AddTimerEvent(100, 17, Recorder(fired, "e"));
  ASSERT_NE(e, nullptr);
  TFakeTimer* timer = TFakeTimer::Last;
  EXPECT_TRUE(timer->Enabled);
  EXPECT_EQ(timer->Interval, 100);
  EXPECT_EQ(e->DueTime, start + 100);
  At(99);
  timer->Fire();
  EXPECT_TRUE(fired.empty());
  At(350);
  timer->Fire();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].Missed, 2);
  EXPECT_EQ(fired[0].Total, 3);
  EXPECT_EQ(fired[0].UserValue, 17);
  EXPECT_EQ(e->DueTime, start + 400);
  At(400);
  timer->Fire();
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[1].Missed, 0);
  EXPECT_EQ(fired[1].Total, 4);
  // The window timer keeps running after events fired.
  EXPECT_TRUE(timer->Enabled);
  EXPECT_GT(timer->Interval, 0);
  // Removal sets the caller's pointer to null, and with no event left the window timer is switched
  // off.
  RemoveTimerEvent(e);
  EXPECT_EQ(e, nullptr);
  EXPECT_FALSE(timer->Enabled);
}

TEST_F(MultiTimerTest, AShorterEventLowersTheWindowTimerInterval) {
  std::vector<TFired> fired;
  TMultiTimerEvent* slow = AddTimerEvent(100, 0, Recorder(fired, "slow"));
  TFakeTimer* timer = TFakeTimer::Last;
  TMultiTimerEvent* fast = AddTimerEvent(30, 0, Recorder(fired, "fast"));
  EXPECT_EQ(timer->Interval, 30);
  EXPECT_EQ(SharedMultiTimer()->ScheduledDueTime(), start + 30);
  // A longer one added later changes nothing.
  TMultiTimerEvent* slower = AddTimerEvent(500, 0, Recorder(fired, "slower"));
  EXPECT_EQ(timer->Interval, 30);
  At(30);
  timer->Fire();
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].Name, "fast");
  At(100);
  timer->Fire();
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(fired[1].Name, "slow");
  // Handlers run in the order the events were added, not by due time. fast was due at 60 and 90,
  // so one call at 100 reports one missed period.
  EXPECT_EQ(fired[2].Name, "fast");
  EXPECT_EQ(fired[2].Missed, 1);
  EXPECT_GE(timer->Interval, 1);
  EXPECT_LE(timer->Interval, 30);
  RemoveTimerEvent(slow);
  RemoveTimerEvent(fast);
  RemoveTimerEvent(slower);
}

// A late tick shortens the wait for the next period; the period after it waits the whole interval
// again, so the window timer never creeps down to the shortest one the window layer allows.
TEST_F(MultiTimerTest, EachTickWaitsForTheEarliestDueEvent) {
  std::vector<TFired> fired;
  TMultiTimerEvent* e = AddTimerEvent(100, 0, Recorder(fired, "e"));
  TFakeTimer* timer = TFakeTimer::Last;
  struct Step {
    uint32_t At;
    size_t Fired;
    int32_t Interval;
  };
  // With a period of 100, the tick at 130 serves the event due at 100 and waits 70 for 200. The
  // tick at 290 is early: nothing fires and the wait shrinks to the 10 left before 300.
  const Step steps[] = {{130, 1, 70}, {200, 2, 100}, {290, 2, 10}, {300, 3, 100}};
  for (const Step& s : steps) {
    At(s.At);
    timer->Fire();
    EXPECT_EQ(fired.size(), s.Fired) << "tick at " << s.At;
    EXPECT_EQ(timer->Interval, s.Interval) << "tick at " << s.At;
    EXPECT_EQ(SharedMultiTimer()->ScheduledDueTime(), start + s.At + static_cast<uint32_t>(s.Interval)) << "tick at " << s.At;
  }
  // A short event that goes leaves the long one's period.
  TMultiTimerEvent* fast = AddTimerEvent(20, 0, Recorder(fired, "fast"));
  EXPECT_EQ(timer->Interval, 20);
  At(320);
  timer->Fire();
  RemoveTimerEvent(fast);
  At(340);
  timer->Fire();
  // With fast gone, the next due time is that of e at 400, hence 400 - 340 = 60.
  EXPECT_EQ(timer->Interval, 60);
  RemoveTimerEvent(e);
}

TEST_F(MultiTimerTest, RemovingInsideTheHandlerFreesAfterwardsAndOthersStillFire) {
  std::vector<std::string> fired;
  TMultiTimerEvent* first = nullptr;
  TMultiTimerEvent* second = nullptr;
  int32_t totalSeenAfterRemove = -1;
  // first is captured by reference because it gets its value only when AddTimerEvent returns,
  // after this handler has been built.
  first = AddTimerEvent(50, 0, [&](TObject* sender) {
    fired.push_back("first");
    TMultiTimerEvent* self = first;
    RemoveTimerEvent(first);
    // Still usable: it is freed only after this handler returns.
    totalSeenAfterRemove = static_cast<TMultiTimerEvent*>(sender)->Total;
    EXPECT_EQ(self, sender);
  });
  second = AddTimerEvent(50, 0, [&](TObject*) { fired.push_back("second"); });
  At(50);
  TFakeTimer::Last->Fire();
  EXPECT_EQ(fired, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(totalSeenAfterRemove, 1);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(SharedMultiTimer()->Count(), 1);
  RemoveTimerEvent(second);
}

TEST_F(MultiTimerTest, RemovingAnotherEventInsideAHandlerSkipsNobody) {
  std::vector<std::string> fired;
  TMultiTimerEvent *a = nullptr, *b = nullptr, *c = nullptr;
  a = AddTimerEvent(10, 0, [&](TObject*) { fired.push_back("a"); });
  // Taking a out shifts b and c down if the list closes up at once; a loop going on by index would
  // then step over c.
  b = AddTimerEvent(10, 0, [&](TObject*) {
    fired.push_back("b");
    RemoveTimerEvent(a);  // an event before this one
  });
  c = AddTimerEvent(10, 0, [&](TObject*) { fired.push_back("c"); });
  At(10);
  TFakeTimer::Last->Fire();
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b", "c"}));
  RemoveTimerEvent(b);
  RemoveTimerEvent(c);
}

TEST_F(MultiTimerTest, BadArgumentsAndMissingPiecesAreRefusedOrReported) {
  EXPECT_EQ(AddTimerEvent(0, 0, [](TObject*) {}), nullptr);
  EXPECT_EQ(AddTimerEvent(-5, 0, [](TObject*) {}), nullptr);
  EXPECT_EQ(AddTimerEvent(10, 0, nullptr), nullptr);
  EXPECT_EQ(SharedMultiTimer(), nullptr);  // nothing was made
  TMultiTimerEvent* none = nullptr;
  RemoveTimerEvent(none);  // nothing happens
  test::CaptureReports reports;
  SetTimerCreator(nullptr);
  EXPECT_THROW(AddTimerEvent(10, 0, [](TObject*) {}), EAbort);
  SetTimerCreator(&TFakeTimer::Create);
  TMultiTimerEvent* e = AddTimerEvent(10, 0, [](TObject*) {});
  // RemoveTimerEvent nulls e, so the old address is kept here to try a second release.
  TMultiTimerEvent* stale = e;
  RemoveTimerEvent(e);
  EXPECT_THROW(SharedMultiTimer()->Release(stale), EAbort);  // released already
  EXPECT_EQ(reports.Boxes().size(), 2u);
}

TEST_F(MultiTimerTest, AHandlerThatRaisesStillGivesItsUseBack) {
  TMultiTimerEvent* e = AddTimerEvent(10, 0, [](TObject*) { throw EAbort("stop"); });
  At(10);
  EXPECT_THROW(TFakeTimer::Last->Fire(), EAbort);
  // The use taken for the call must be dropped during unwinding too. A count stuck at 2 would keep
  // the event from being freed by the removal below.
  EXPECT_EQ(e->UseCount, 1);
  RemoveTimerEvent(e);
  EXPECT_EQ(SharedMultiTimer()->Count(), 0);
}

}  // namespace
}  // namespace slm
