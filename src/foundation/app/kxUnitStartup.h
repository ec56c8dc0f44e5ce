// The program's start-up and end: each library's start function starts its units in order before
// the main block; a unit starts once (a counter guards it) and ends after every unit started later
// has ended. Each start, with the hooks the unit fills, and each end is written on the log, so a
// run shows the order. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace slm {

using TUnitStep = std::function<void()>;

// Runs the unit's start unless the unit runs already (then false, and nothing is done). The log
// gets "Start-up: <unit>", followed by " fills " and the hooks joined by ", " when it names any;
// the end runs at EndProgramUnits. A start that throws leaves the unit not started.
bool StartProgramUnit(const std::string& unit, const std::vector<std::string>& hooks, const TUnitStep& start,
                      TUnitStep end = {});
// Ends the running units, the last started first, each with "End: <unit>" on the log; they may
// start again afterwards.
void EndProgramUnits();
// The units running now, in the order they started.
std::vector<std::string> StartedProgramUnits();

// The foundation's units: the error hooks, the sweep of temporary files left by killed runs, the
// window timer and the application with its window.
void StartFoundationUnits();

}  // namespace slm
