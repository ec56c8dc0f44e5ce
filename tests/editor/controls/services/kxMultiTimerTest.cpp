#include "editor/controls/services/kxMultiTimer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/kxExceptions.h"
#include "platform/WindowTestSupport.h"
#include "support/TestSupport.h"

namespace slm::kxmultitimer {
namespace {

using test::FakeClock;

constexpr int64_t kWrap = int64_t{1} << 32;

// Puts the tick counter at an offset from its wrap (negative: before it).
void MoveTicksTo(FakeClock& clock, int64_t offsetFromWrap) {
  const uint32_t target = static_cast<uint32_t>(offsetFromWrap);
  clock.Advance(static_cast<uint32_t>(target - platform::GetTickCount()));
}

// Handles what the thread's queue holds now: due timers come through their procedures.
void Pump() {
  platform::TMsg msg;
  while (platform::PeekMessage(msg, nullptr, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(msg);
}

class EditorMultiTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { timer = MakeRef<TMultiTimer>(); }
  void TearDown() override {
    events.clear();
    EXPECT_EQ(timer->TimerId(), 0u);
  }

  // Adds an event named by a letter that records its calls as "<letter><missed>".
  TTimerEvent* AddNamed(char name, uint32_t interval) {
    events.push_back(timer->AddEvent(interval, [this, name](TTimerEvent*, int32_t missed) {
      calls += (calls.empty() ? "" : " ") + std::string(1, name) + std::to_string(missed);
    }));
    return events.back().Get();
  }

  FakeClock clock;
  TRef<TMultiTimer> timer;
  std::vector<TRef<TTimerEvent>> events;
  std::string calls;
};

TEST(TickDiff, IsTheSignedDifferenceAcrossTheWrap) {
  struct Case {
    uint32_t A, B;
    int32_t Diff;
  };
  const Case cases[] = {
      {100, 30, 70},          {30, 100, -70},
      {5, 0xFFFFFFFBu, 10},   {0xFFFFFFFBu, 5, -10},
      {0x7FFFFFFFu, 0, 0x7FFFFFFF},
  };
  for (const Case& c : cases) EXPECT_EQ(TickDiff(c.A, c.B), c.Diff) << c.A << " - " << c.B;
}

// Events fire on a fake clock whose tick counter wraps during the run. Each row moves the clock,
// lets due timers fire, and states the calls of that pass, the elapse the thread timer was set
// with and every event's due tick (as an offset from the wrap).
TEST_F(EditorMultiTimerTest, EventsFireMissedPeriodsAndRearmAcrossTheWrap) {
  struct Row {
    uint32_t Advance;
    const char* Calls;
    uint32_t Elapse;
    std::vector<int64_t> Dues;
  };
  struct Scenario {
    const char* Name;
    int64_t Start;
    std::vector<uint32_t> Intervals;  // events 'A', 'B' ...
    std::vector<Row> Rows;
  };
  const Scenario scenarios[] = {
      // Fired 350 ms after its due tick: called once with 3 missed, next due 400 ms on. An event
      // exactly at its due tick waits for the next firing (elapse 0: the layer's 10 ms).
      {"late 100 ms event", -150, {100},
       {{0, "", 100, {-50}},
        {450, "A3", 10, {350}},
        {10, "", 40, {350}},
        {40, "", 0, {350}},
        {10, "A0", 10, {450}}}},
      // 10 ms after each pass that found a due event, the remaining wait otherwise.
      {"30 ms and 1000 ms", -25, {30, 1000},
       {{0, "", 30, {5, 975}},
        {32, "A0", 10, {35, 975}},
        {10, "", 18, {35, 975}},
        {18, "", 0, {35, 975}},
        {10, "A0", 10, {65, 975}},
        {10, "", 10, {65, 975}},
        {10, "", 0, {65, 975}},
        {10, "A0", 10, {95, 975}},
        {1000, "A32 B0", 10, {1085, 1975}}}},
      // The earliest event is the one due first, also when the other's due tick lies past the wrap
      // (and so is the smaller number).
      {"due ticks on both sides of the wrap", -100, {90, 150},
       {{0, "", 90, {-10, 50}},
        {90, "", 0, {-10, 50}},
        {10, "A0", 10, {80, 50}},
        {10, "", 40, {80, 50}},
        {40, "", 0, {80, 50}},
        {10, "B0", 10, {80, 200}}}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.Name);
    events.clear();
    calls.clear();
    MoveTicksTo(clock, s.Start);
    for (size_t i = 0; i < s.Intervals.size(); ++i) AddNamed(static_cast<char>('A' + i), s.Intervals[i]);
    for (size_t r = 0; r < s.Rows.size(); ++r) {
      const Row& row = s.Rows[r];
      SCOPED_TRACE("row " + std::to_string(r));
      calls.clear();
      clock.Advance(row.Advance);
      Pump();
      EXPECT_EQ(calls, row.Calls);
      EXPECT_NE(timer->TimerId(), 0u);
      EXPECT_EQ(timer->Elapse(), row.Elapse);
      for (size_t e = 0; e < row.Dues.size(); ++e)
        EXPECT_EQ(events[e]->DueTick(), static_cast<uint32_t>(kWrap + row.Dues[e])) << "event " << e;
    }
  }
}

TEST_F(EditorMultiTimerTest, ACallbackThatRaisesDoesNotStopTheOtherEventsOfThePass) {
  events.push_back(timer->AddEvent(20, [this](TTimerEvent*, int32_t) {
    calls += "raise";
    throw std::runtime_error("callback");
  }));
  AddNamed('B', 20);
  clock.Advance(25);
  Pump();
  EXPECT_EQ(calls, "raise B0");
  EXPECT_EQ(timer->Elapse(), TMultiTimer::kMinElapse);
}

TEST_F(EditorMultiTimerTest, TheTimerRunsExactlyWhileEventsAreAdded) {
  TTimerEvent* a = AddNamed('A', 1000);
  EXPECT_EQ(a->Owner(), timer.Get());
  const uintptr_t first = timer->TimerId();
  EXPECT_NE(first, 0u);
  // A restart that makes the event due earlier re-arms; a later one leaves the timer as it is.
  a->SetInterval(50);
  EXPECT_EQ(timer->Elapse(), 50u);
  a->SetInterval(5000);
  EXPECT_EQ(timer->Elapse(), 50u);
  a->SetInterval(50);
  AddNamed('B', 20);
  EXPECT_EQ(timer->Elapse(), 20u);
  events.pop_back();  // freeing an event takes it out
  EXPECT_EQ(timer->Count(), 1);
  EXPECT_NE(timer->TimerId(), 0u);
  timer->Remove(a);
  EXPECT_EQ(timer->Count(), 0);
  EXPECT_EQ(timer->TimerId(), 0u);
  EXPECT_EQ(a->Owner(), nullptr);
  clock.Advance(100);
  Pump();
  EXPECT_EQ(calls, "");
  // Adding it again starts the timer again.
  timer->Add(a);
  EXPECT_NE(timer->TimerId(), 0u);
  EXPECT_EQ(timer->Elapse(), TMultiTimer::kMinElapse);  // overdue since before its removal
  clock.Advance(50);
  Pump();
  EXPECT_EQ(calls, "A2");
  events.clear();
  EXPECT_EQ(timer->TimerId(), 0u);
}

TEST_F(EditorMultiTimerTest, MissingEventsAndZeroIntervalsAreAssertions) {
  test::CaptureReports reports;
  EXPECT_THROW(timer->Add(nullptr), EAbort);
  TTimerEvent* a = AddNamed('A', 40);
  EXPECT_THROW(a->SetInterval(0), EAbort);
  EXPECT_EQ(a->Interval(), 40u);
  EXPECT_EQ(timer->Count(), 1);
}

TEST_F(EditorMultiTimerTest, TheSharedInstanceIsMadeOnceAndFreedAtTheEnd) {
  TMultiTimer* shared = GetMultiTimer();
  EXPECT_EQ(GetMultiTimer(), shared);
  {
    TRef<TTimerEvent> e = shared->AddEvent(30, nullptr);
    clock.Advance(40);
    Pump();  // an event without a callback only advances
    EXPECT_EQ(e->DueTick(), platform::GetTickCount() + 20);
  }
  EXPECT_EQ(shared->TimerId(), 0u);
  FreeMultiTimer();
}

}  // namespace
}  // namespace slm::kxmultitimer
