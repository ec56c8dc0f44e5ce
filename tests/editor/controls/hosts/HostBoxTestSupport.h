// What the host-box tests share: the colours of their two panels and how soon a mouse leave must
// come.
#pragma once
#include "imaging/pixels/kvColorTypes.h"
#include "platform/window/WindowLayer.h"
#include "toolkit/forms/winFrameForms.h"
#include "toolkit/frames/kvDrawFrames.h"

namespace slm::test {

constexpr TArgbColor kPanelRed = 0xFFC00000;
constexpr TArgbColor kPanelBlue = 0xFF0000C0;

// The hover period and one refresh tick after the pointer left; the shared timer may fire a tick
// up to the window layer's shortest timer period (10 ms) late when another event of it is due
// sooner.
inline int32_t MouseLeaveLimitMs() {
  return kHoverPeriodMs + RefreshPeriodForRate(platform::GetDisplayRefreshRate()) + 10;
}

}  // namespace slm::test
