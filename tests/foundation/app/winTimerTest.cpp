/*
 * Runs TTimer and the shared multi timer against a fake clock and a real application object. The
 * fixture registers the window timer creator and builds the application; a test then moves the
 * clock and calls Pump, since ticks reach the handlers only while the application processes its
 * messages. Enabling a timer therefore needs an application, and the last test shows the error
 * raised without one.
 */
#include "foundation/app/winTimer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/WindowTestSupport.h"
#include "platform/window/WindowLayer.h"
#include "foundation/core/kxSysUtils.h"
#include "foundation/app/vclApplication.h"

namespace slm {
namespace {

class WinTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetApplication(), nullptr);
    previous = RegisterWinTimer();
    app = CreateVCLApplication(true, true);
  }
  void TearDown() override {
    // The shared multi timer ticks through the application's window, so it goes while the
    // application still exists.
    FreeSharedMultiTimer();
    if (!app->Finalised()) app->Shutdown();
    app->Free();
    SetTimerCreator(previous);
  }
  // Handles what is due now.
  void Pump() { app->ProcessMessages(); }

  test::FakeClock clock;
  TVCLApplication* app = nullptr;
  TTimerCreator previous = nullptr;
};

TEST_F(WinTimerTest, OnlyAnEnabledTimerWithIntervalAndHandlerIsActive) {
  TCustomTimer* made = GetTimerCreator()();
  // The cast shows that the creator registered in SetUp makes a TTimer.
  auto* timer = dynamic_cast<TTimer*>(made);
  ASSERT_NE(timer, nullptr);
  EXPECT_FALSE(timer->GetEnabled());
  EXPECT_EQ(timer->GetInterval(), 1000);
  int fired = 0;
  timer->SetOnTimer([&](TObject*) { ++fired; });
  EXPECT_FALSE(timer->Active());  // not enabled
  timer->SetEnabled(true);
  EXPECT_TRUE(timer->Active());
  timer->SetInterval(0);
  EXPECT_FALSE(timer->Active());
  timer->SetInterval(100);
  EXPECT_TRUE(timer->Active());
  timer->SetOnTimer(nullptr);
  EXPECT_FALSE(timer->Active());
  // 1000 ms would cover the 100 ms interval ten times, so a timer left running would show here.
  clock.Advance(1000);
  Pump();
  EXPECT_EQ(fired, 0);
  timer->Free();
}

TEST_F(WinTimerTest, TicksComeThroughTheApplicationWindow) {
  TTimer* timer = New<TTimer>();
  std::vector<TObject*> senders;
  timer->SetInterval(100);
  timer->SetOnTimer([&](TObject* sender) { senders.push_back(sender); });
  timer->SetEnabled(true);
  clock.Advance(99);
  Pump();
  EXPECT_TRUE(senders.empty());
  clock.Advance(1);
  Pump();
  ASSERT_EQ(senders.size(), 1u);
  EXPECT_EQ(senders[0], timer);
  // Setting the same interval again does not restart the window timer; a new one does.
  clock.Advance(60);
  timer->SetInterval(100);
  // 60 + 40 ms completes the period that was already running, hence the second tick.
  clock.Advance(40);
  Pump();
  EXPECT_EQ(senders.size(), 2u);
  clock.Advance(60);
  timer->SetInterval(200);
  // The new interval counts from the change: 40 ms is too early for 200, and the 160 ms below
  // complete it.
  clock.Advance(40);
  Pump();
  EXPECT_EQ(senders.size(), 2u);
  clock.Advance(160);
  Pump();
  EXPECT_EQ(senders.size(), 3u);
  timer->Free();  // disables: nothing more comes
  clock.Advance(1000);
  Pump();
  EXPECT_EQ(senders.size(), 3u);
}

TEST_F(WinTimerTest, EachTimerTakesOnlyItsOwnMessages) {
  TTimer* a = New<TTimer>();
  TTimer* b = New<TTimer>();
  std::string log;
  a->SetInterval(30);
  a->SetOnTimer([&](TObject*) { log += "a"; });
  a->SetEnabled(true);
  b->SetInterval(50);
  b->SetOnTimer([&](TObject*) { log += "b"; });
  b->SetEnabled(true);
  clock.Advance(30);
  Pump();
  clock.Advance(20);
  Pump();
  clock.Advance(10);
  Pump();
  // a is due at 30 and 60 ms, b at 50.
  EXPECT_EQ(log, "aba");
  a->Free();
  b->Free();
}

TEST_F(WinTimerTest, MultiTimerEventsRunOnTheWindowTimer) {
  std::vector<int32_t> missed;
  TMultiTimerEvent* e = AddTimerEvent(100, 0, [&](TObject* sender) {
    missed.push_back(static_cast<TTimerEvent*>(sender)->Missed);
  });
  ASSERT_NE(e, nullptr);
  auto* timer = dynamic_cast<TTimer*>(SharedMultiTimer()->Timer());
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->Active());
  clock.Advance(100);
  Pump();
  // At 350 ms the runs due at 200 and 300 become one call, which reports one missed.
  clock.Advance(250);
  Pump();
  EXPECT_EQ(missed, (std::vector<int32_t>{0, 1}));
  RemoveTimerEvent(e);
  // With its last event gone, the shared timer stops.
  EXPECT_FALSE(timer->Active());
}

TEST(WinTimerWithoutApplication, RaisesETimerErrorAndStaysInactive) {
  ASSERT_EQ(GetApplication(), nullptr);
  TTimer* timer = New<TTimer>();
  timer->SetOnTimer([](TObject*) {});
  try {
    timer->SetEnabled(true);
    FAIL() << "no ETimerError";
  } catch (const ETimerError& e) {
    EXPECT_EQ(e.Message(), "Korvell Exception: \"ETimerError\"");
  }
  EXPECT_FALSE(timer->Active());
  timer->SetEnabled(false);
  timer->Free();
}

}  // namespace
}  // namespace slm
