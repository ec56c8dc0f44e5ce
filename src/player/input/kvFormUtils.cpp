/*
 * Turns form events and a periodic timer into calls for enter, leave, capture loss and idle
 * changes. Mouse input and visibility events lead to Check, which compares the pointer's place
 * with Inside and starts or removes the timer, whose ticks call Check again. Mouse input also
 * leads to TrackMovement, which ends a rest, while Check begins one. Both go through SetIdle, so
 * LastPoint and LastActivity change together.
 */
#include "player/input/kvFormUtils.h"

#include "foundation/app/kvEventList.h"
#include "foundation/app/kvTimer2.h"
#include "foundation/core/kxExceptions.h"
#include "foundation/core/kxSysUtils.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/kvForms.h"

namespace slm {
namespace {

constexpr int32_t kCheckIntervalMs = 20;
// A pointer that creeps by a few pixels has not moved.
constexpr int32_t kIdleMoveTolerance = 4;
constexpr int32_t kMonitoredEvents[] = {kFormDestroying, kFormCaptureChanged, kFormVisible + 1, kFormMouseInput};

TPoint CursorPosition() {
  TPoint point{};
  platform::GetCursorPos(point);
  return point;
}

}  // namespace

TMouseMonitor::TMouseMonitor(TKvForm* form, bool freeWithForm) : Form(form), FreeWithForm(freeWithForm) {
  SLM_ASSERT(form != nullptr, "TMouseMonitor.Create: no form");
  Subscribe(true);
}

void TMouseMonitor::Dispose() {
  FreeWithForm = false;
  Detach();
  // The timer's callback holds a bare this, so the timer must be gone before the object is.
  RemoveTimerEvent(Timer);
  TRefObject::Dispose();
}

void TMouseMonitor::Subscribe(bool on) {
  if (Form == nullptr || Form->Events() == nullptr) return;
  const TEventMethod handler = EventMethod<&TMouseMonitor::FormEvent>(this);
  for (int32_t id : kMonitoredEvents) {
    if (on) Form->Events()->AddHandler(id, handler);
    else Form->Events()->RemoveHandler(id, handler);
  }
}

void TMouseMonitor::Detach() {
  if (Form == nullptr) return;
  Subscribe(false);
  Form = nullptr;
  // Without a form the pointer counts as outside: a leave is told and the check stops.
  Check();
}

void TMouseMonitor::FormEvent(TObject* /*sender*/, int32_t eventId, void* /*param*/) {
  switch (eventId) {
    case kFormDestroying: {
      // Read before Detach, which runs handlers through Check. Free comes last because no member
      // may be touched after it.
      const bool freeNow = FreeWithForm;
      Detach();
      if (freeNow) Free();
      break;
    }
    case kFormCaptureChanged:
      if (Form != nullptr && Form->Controller() != nullptr && !Form->Controller()->HasCapture() && OnCaptureLost)
        OnCaptureLost(this);
      break;
    case kFormVisible + 1:
      Check();
      break;
    case kFormMouseInput:
      Check();
      TrackMovement();
      break;
    default:
      SLM_FAIL("TMouseMonitor: an event it did not ask for");
  }
}

void TMouseMonitor::SetOnEnter(TMouseMonitorEvent handler) {
  OnEnter = std::move(handler);
  if (IsCursorInside()) {
    // Inside is already true when Check compares, so no enter is told, yet the timer starts and a
    // later leave is noticed.
    Inside = true;
    Check();
  }
}

void TMouseMonitor::SetOnLeave(TMouseMonitorEvent handler) {
  OnLeave = std::move(handler);
  if (IsCursorInside()) {
    Inside = true;
    Check();
  }
}

bool TMouseMonitor::IsCursorInside() {
  if (Form == nullptr || !Form->Visible() || Form->Controller() == nullptr) return false;
  TPoint client{};
  Form->Controller()->ScreenToClient(CursorPosition(), client);
  TRect rect{};
  Form->GetClientRect(rect);
  return client.X >= rect.Left && client.X < rect.Right && client.Y >= rect.Top && client.Y < rect.Bottom;
}

void TMouseMonitor::Check() {
  if (OnCheck) OnCheck(this);
  // Kept even when no handler asks: the periodic check below depends on it.
  const bool inside = IsCursorInside();
  if ((OnEnter || OnLeave) && inside != Inside) {
    Inside = inside;
    if (inside && OnEnter) OnEnter(this);
    else if (!inside && OnLeave) OnLeave(this);
  }
  if (inside && Timer == nullptr)
    Timer = AddTimerEvent(kCheckIntervalMs, 0, [this](TObject*) { Check(); });
  else if (!inside && Timer != nullptr)
    RemoveTimerEvent(Timer);
  // Only the change begins a rest: setting it again would move the point a later movement is
  // measured from to where the pointer already is, and that movement would go unseen.
  if (!Idle && IdleTimeout >= 1 && Now() - LastActivity > static_cast<uint32_t>(IdleTimeout)) SetIdle(true);
}

void TMouseMonitor::SetIdle(bool idle) {
  LastActivity = Now();
  LastPoint = CursorPosition();
  if (idle != Idle) {
    Idle = idle;
    if (OnIdleChanged) OnIdleChanged(this);
  }
}

void TMouseMonitor::TrackMovement() {
  if (IdleTimeout == 0) return;
  const TPoint point = CursorPosition();
  // 64-bit differences, because LastPoint starts at -2147483647: a pointer at x 100 gives
  // 2147483747, which does not fit in 32 bits.
  const int64_t dx = static_cast<int64_t>(point.X) - LastPoint.X;
  const int64_t dy = static_cast<int64_t>(point.Y) - LastPoint.Y;
  // LastPoint stays put for small moves, so they add up: steps of 2 pixels give 2, 4, then 6, and
  // 6 is the first to count.
  if (dx > kIdleMoveTolerance || dx < -kIdleMoveTolerance || dy > kIdleMoveTolerance || dy < -kIdleMoveTolerance)
    SetIdle(false);
}

void TMouseMonitor::SetIdleTimeout(int32_t ms) {
  if (ms < 0) ms = 0;
  if (ms == IdleTimeout) return;
  IdleTimeout = ms;
  // Passing the current state restarts the clock without a call to OnIdleChanged.
  SetIdle(Idle);
}

// Ticks are unsigned, so the elapsed time stays right across a wrap: from 4294967290 to 10 is 16
// ms.
uint32_t TMouseMonitor::Now() const { return Clock ? Clock() : GetTickMs(); }

}  // namespace slm
