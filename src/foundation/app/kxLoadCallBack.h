// The process-wide load pacing callback: loaders call it between their steps; it says whether to
// go on and, in the playback modes, gives the processor away now and then.
#pragma once
#include <cstdint>

namespace slm {

// (data: the loading object, step argument) -> whether loading may go on. The shape of a bitmap
// progress routine, so it can serve as one.
using TLoadCallBackProc = bool (*)(void* data, float step);

// Modes: 0 always go on; 1 go on, Sleep(0) when more than 5 ms passed since the last yield;
// 2 the same with Sleep(1), the process at high priority; 3 stop.
constexpr uint8_t kLoadModeFree = 0;
constexpr uint8_t kLoadModeYield = 1;
constexpr uint8_t kLoadModePlayback = 2;
constexpr uint8_t kLoadModeStop = 3;

// Setting the current mode again does nothing; otherwise installs the mode's callback and notes
// the yield time. Entering mode 2 raises the process priority: every thread moves up by the same
// step, so that their differences stay; leaving it puts back what it changed. Where the system
// refuses the raise, nothing changes. A mode above 3 is an assertion.
void SetLoadCallbackMode(uint8_t mode);
uint8_t LoadCallbackMode();
// The current callback.
TLoadCallBackProc LoadCallBack();
// Calls the current callback.
bool CallLoadCallBack(void* data, float step);

// Whether the unit has raised the process priority (mode 2, and the system allowed it).
bool LoadCallbackHighPriority();
// Yields given by the callbacks so far (diagnostics).
uint32_t LoadCallbackYields();

}  // namespace slm
