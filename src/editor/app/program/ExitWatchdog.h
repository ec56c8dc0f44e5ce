// The exit watchdog: once the editor's message loop has returned, the process has a limited time
// to finish (worker threads, unit finalisations); past it the whole process ends at once with
// exit code 1, so that a hung shutdown never leaves an editor behind.
#pragma once
#include <chrono>

namespace slm {

constexpr std::chrono::milliseconds kExitWatchdogLimit{12000};

// Starts a detached thread that waits the limit and then ends the process with code 1 (one line
// on the error output says so). A process that ends earlier takes the thread with it.
void StartExitWatchdog(std::chrono::milliseconds limit = kExitWatchdogLimit);

}  // namespace slm
