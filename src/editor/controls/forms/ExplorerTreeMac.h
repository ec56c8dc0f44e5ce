// Where the editor's windows come back: each window keeps its state, position, size and monitor in
// a settings section of its own, read and written through the settings bridge (IniBridge), and is
// moved onto a visible monitor when its stored place lies off every monitor. The monitor helpers
// serve other popup windows too. Monitors are the screen's (kxScreen), read afresh on every call.
// Main thread only.
//
// Keys of a section (integers): "WindowState" (0 normal, 1 minimised, 2 maximised) always;
// "Left", "Top" in the normal state; "Width", "Height" in the normal state unless the border is a
// dialog border; "Monitor" (0-based) when minimised or maximised, so the last normal place stays.
#pragma once
#include <cstdint>
#include <string>

#include "platform/base/WinTypes.h"

namespace slm {

class TKvForm;

// Border styles of the editor's forms, as their windows are designed.
constexpr uint8_t kFormBorderNone = 0;
constexpr uint8_t kFormBorderSingle = 1;
constexpr uint8_t kFormBorderSizeable = 2;
constexpr uint8_t kFormBorderDialog = 3;
constexpr uint8_t kFormBorderToolWindow = 4;
constexpr uint8_t kFormBorderSizeToolWin = 5;

// "Left" reads as this when no placement is stored.
constexpr int32_t kNoStoredLeft = -1000;

// The first monitor whose rectangle holds the point; else the one whose centre lies nearest (the
// first of equals); 0 without monitors.
int32_t MonitorIndexAt(const TPoint& point);
// The work area of MonitorIndexAt(point); empty without monitors.
void WorkAreaAt(const TPoint& point, TRect& rect);
// The rectangle shares more than 50 pixels across and more than 20 down with the monitor's work
// area; false for a monitor that does not exist.
bool IsRectOnMonitor(int32_t left, int32_t top, int32_t width, int32_t monitor, int32_t height);

// Places the form as its section says. Sizeable borders take the stored state (else defaultState)
// and size; with nothing stored and centre set the form is centred on the primary screen. A
// maximised form is centred on its stored monitor (monitor 0 when that one is gone) and maximised;
// any other form lying on no monitor is moved inside monitor 0's work area. Failures of the
// settings leave the form as it was.
void LoadFormPlacement(const std::string& section, TKvForm* form, uint8_t defaultState, bool centre);
// Stores the form's placement in its section; failures of the settings are ignored.
void SaveFormPlacement(const std::string& section, TKvForm* form);

}  // namespace slm
