// A form timer that only keeps its values and never ticks by itself: the tests run its handler by
// hand, without an application window. Install it before the form that makes its timers.
#pragma once
#include <cstdint>
#include <utility>

#include "foundation/app/kvTimer2.h"
#include "foundation/core/SysObj2.h"

namespace slm::test {

class TFakeTimer : public TCustomTimer {
 public:
  bool GetEnabled() override { return Enabled; }
  int32_t GetInterval() override { return Interval; }
  TTimerNotifyEvent GetOnTimer() override { return OnTimer; }
  void SetEnabled(bool value) override { Enabled = value; }
  void SetInterval(int32_t value) override { Interval = value; }
  void SetOnTimer(TTimerNotifyEvent value) override { OnTimer = std::move(value); }
  bool Enabled = false;
  int32_t Interval = 0;
  TTimerNotifyEvent OnTimer;

 protected:
  ~TFakeTimer() override = default;
};

// The fake timers for as long as the object lives; the previous creator comes back afterwards.
class FakeTimers {
 public:
  FakeTimers() : mPrevious(SetTimerCreator([]() -> TCustomTimer* { return New<TFakeTimer>(); })) {}
  ~FakeTimers() { SetTimerCreator(mPrevious); }
  FakeTimers(const FakeTimers&) = delete;
  FakeTimers& operator=(const FakeTimers&) = delete;

 private:
  TTimerCreator mPrevious;
};

}  // namespace slm::test
