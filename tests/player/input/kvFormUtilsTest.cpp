#include "player/input/kvFormUtils.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/app/kvTimer2.h"
#include "foundation/core/kxExceptions.h"
#include "platform/window/WindowLayer.h"
#include "support/FakeTimerSupport.h"
#include "support/TestSupport.h"
#include "toolkit/forms/NoWindowController.h"
#include "toolkit/forms/kvForms.h"

namespace slm {
namespace {

// The client area lies at (100, 200) on the screen, 300 x 200 pixels.
constexpr TPoint kClientOrigin{100, 200};

// Its form keeps the default bounds: a frame of 4, 22, 4, 4 puts the client area there.
class TMonitorController : public test::TNoWindowController {
 public:
  explicit TMonitorController(TKvForm* form) : TNoWindowController(form, {96, 178, 404, 404}, {4, 22, 4, 4}) {}
  bool HasCapture() override { return Capture; }

  bool Capture = false;

 protected:
  ~TMonitorController() override = default;
};

TFormController* MakeMonitorController(TKvForm* form) { return New<TMonitorController>(form); }

// A timer that never ticks by itself: the tests run the periodic check by hand.
TCustomTimer* MakeIdleTimer() { return New<test::TFakeTimer>(); }

// A visible form, a fake clock and a monitor counting what it tells.
class MouseMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    previousTimer = SetTimerCreator(&MakeIdleTimer);
    form = MakeRef<TKvForm>(&MakeMonitorController);
    form->SetVisible(true);
    PointAt(0, 0);
  }
  void TearDown() override {
    monitor.Reset();
    form.Reset();
    FreeSharedMultiTimer();
    SetTimerCreator(previousTimer);
  }
  // Makes the monitor with counting handlers.
  void Watch(bool freeWithForm = false) {
    monitor = MakeRef<TMouseMonitor>(form.Get(), freeWithForm);
    monitor->Clock = [this] { return now; };
    monitor->OnIdleChanged = [this](TMouseMonitor*) { ++idleChanges; };
    monitor->OnCaptureLost = [this](TMouseMonitor*) { ++capturesLost; };
    monitor->SetOnEnter([this](TMouseMonitor*) { ++enters; });
    monitor->SetOnLeave([this](TMouseMonitor*) { ++leaves; });
  }
  // Moves the pointer (screen coordinates) and tells the form as its window would.
  void MoveTo(int32_t x, int32_t y) {
    PointAt(x, y);
    form->MouseInput(0, x - kClientOrigin.X, y - kClientOrigin.Y, 0, 0);
  }
  static void PointAt(int32_t x, int32_t y) { platform::SetCursorPosition(TPoint{x, y}); }

  TTimerCreator previousTimer = nullptr;
  TRef<TKvForm> form;
  TRef<TMouseMonitor> monitor;
  uint32_t now = 1000;
  int enters = 0, leaves = 0, idleChanges = 0, capturesLost = 0;
};

TEST_F(MouseMonitor, TheClientRectangleIncludesItsLeftAndTopEdges) {
  Watch();
  struct Case {
    int32_t x, y;
    bool inside;
  };
  const Case cases[] = {
      {100, 200, true},  {399, 399, true},  {250, 300, true},  {99, 200, false},
      {100, 199, false}, {400, 300, false}, {250, 400, false}, {-5, -5, false},
  };
  for (const Case& c : cases) {
    PointAt(c.x, c.y);
    EXPECT_EQ(monitor->IsCursorInside(), c.inside) << c.x << "," << c.y;
  }
  PointAt(250, 300);
  form->SetVisible(false);
  EXPECT_FALSE(monitor->IsCursorInside()) << "a hidden form";
}

TEST_F(MouseMonitor, EnteringAndLeavingAreToldOnceAndTheCheckRunsOnlyInside) {
  Watch();
  EXPECT_EQ(monitor->Timer, nullptr);
  MoveTo(150, 250);
  EXPECT_EQ(enters, 1);
  EXPECT_TRUE(monitor->Inside);
  ASSERT_NE(monitor->Timer, nullptr);
  EXPECT_EQ(monitor->Timer->Interval, 20);
  TMultiTimerEvent* timer = monitor->Timer;
  MoveTo(160, 260);
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(monitor->Timer, timer) << "one periodic check";
  // The pointer leaves without a mouse event reaching the form: the periodic check sees it.
  PointAt(500, 500);
  monitor->Check();
  EXPECT_EQ(leaves, 1);
  EXPECT_FALSE(monitor->Inside);
  EXPECT_EQ(monitor->Timer, nullptr);
  monitor->Check();
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(enters, 1);
}

TEST_F(MouseMonitor, HandlersSetWhileInsideAreNotCalledForThePresentState) {
  PointAt(150, 250);
  Watch();
  EXPECT_TRUE(monitor->Inside);
  EXPECT_EQ(enters, 0);
  EXPECT_NE(monitor->Timer, nullptr);
}

TEST_F(MouseMonitor, IdleBeginsOnlyAfterMoreThanTheTimeout) {
  Watch();
  MoveTo(150, 250);
  monitor->SetIdleTimeout(3000);
  const uint32_t start = now;
  struct Case {
    uint32_t after;
    bool idle;
  };
  const Case cases[] = {{20, false}, {2980, false}, {3000, false}, {3001, true}, {3020, true}};
  for (const Case& c : cases) {
    now = start + c.after;
    monitor->Check();  // as the 20 ms check does
    EXPECT_EQ(monitor->Idle, c.idle) << c.after;
  }
  EXPECT_EQ(idleChanges, 1);
}

TEST_F(MouseMonitor, OnlyMovementOfMoreThanFourPixelsEndsIdleness) {
  Watch();
  PointAt(150, 250);
  monitor->SetIdleTimeout(3000);
  struct Case {
    int32_t dx, dy;
    bool stillIdle;
  };
  const Case cases[] = {
      {4, 4, true},  {-4, -4, true}, {4, -4, true},  {0, 0, true},   {5, 0, false},
      {0, 5, false}, {-5, 0, false}, {0, -5, false}, {5, 5, false},
  };
  for (const Case& c : cases) {
    PointAt(150, 250);
    monitor->SetIdle(true);  // rests here from now
    MoveTo(150 + c.dx, 250 + c.dy);
    EXPECT_EQ(monitor->Idle, c.stillIdle) << c.dx << "," << c.dy;
  }
}

// A pointer that rests longer than the timeout while already idle and then moves ends the idle
// state: the rest does not move the point the movement is measured from.
TEST_F(MouseMonitor, MovingAfterALongRestEndsIdleness) {
  Watch();
  MoveTo(150, 250);
  monitor->SetIdleTimeout(1000);
  monitor->SetIdle(true);
  now += 5000;
  monitor->Check();  // as the 20 ms check does meanwhile
  ASSERT_TRUE(monitor->Idle);
  now += 5000;
  MoveTo(190, 260);
  EXPECT_FALSE(monitor->Idle) << "the pointer moved by 40 pixels";
  now += 1001;
  monitor->Check();
  EXPECT_TRUE(monitor->Idle) << "rested again for longer than the timeout";
  EXPECT_EQ(idleChanges, 3);
}

TEST_F(MouseMonitor, WithoutATimeoutIdlenessNeverEnds) {
  Watch();
  monitor->SetIdleTimeout(-50);
  EXPECT_EQ(monitor->IdleTimeout, 0);
  monitor->SetIdle(true);
  MoveTo(150, 250);
  MoveTo(390, 390);
  now += 100000;
  monitor->Check();
  EXPECT_TRUE(monitor->Idle);
  EXPECT_EQ(idleChanges, 1);
}

TEST_F(MouseMonitor, ANewTimeoutRestartsTheActivityClock) {
  Watch();
  MoveTo(150, 250);
  monitor->SetIdleTimeout(3000);
  now += 2900;
  monitor->SetIdleTimeout(1000);
  now += 1000;
  monitor->Check();
  EXPECT_FALSE(monitor->Idle);
  now += 1;
  monitor->Check();
  EXPECT_TRUE(monitor->Idle);
  now += 5000;
  monitor->SetIdleTimeout(1000);  // unchanged: nothing restarts
  EXPECT_TRUE(monitor->Idle);
}

TEST_F(MouseMonitor, LosingTheCaptureIsTold) {
  Watch();
  auto* controller = static_cast<TMonitorController*>(form->Controller());
  controller->Capture = true;
  form->Fire(kFormCaptureChanged, nullptr);
  EXPECT_EQ(capturesLost, 0);
  controller->Capture = false;
  form->Fire(kFormCaptureChanged, nullptr);
  EXPECT_EQ(capturesLost, 1);
}

TEST_F(MouseMonitor, ADestroyedFormCountsAsLeftAndMayTakeTheMonitorAlong) {
  for (const bool freeWithForm : {false, true}) {
    SCOPED_TRACE(freeWithForm);
    form = MakeRef<TKvForm>(&MakeMonitorController);
    form->SetVisible(true);
    enters = leaves = 0;
    PointAt(0, 0);
    Watch(freeWithForm);
    MoveTo(150, 250);
    ASSERT_EQ(enters, 1);
    // With freeWithForm the form's end takes the creation reference: the test keeps a share.
    TMouseMonitor* watched = monitor.Get();
    if (freeWithForm) {
      monitor.Detach();
      monitor = TRef<TMouseMonitor>::Share(watched);
    }
    const int32_t refs = watched->RefCount();
    form.Reset();
    EXPECT_EQ(watched->Form, nullptr);
    EXPECT_EQ(leaves, 1);
    EXPECT_EQ(watched->Timer, nullptr);
    EXPECT_EQ(watched->RefCount(), freeWithForm ? refs - 1 : refs);
    monitor.Reset();
  }
}

TEST_F(MouseMonitor, NeedsAForm) {
  test::CaptureReports quiet;
  EXPECT_THROW(New<TMouseMonitor>(nullptr, false), EAbort);
}

}  // namespace
}  // namespace slm
