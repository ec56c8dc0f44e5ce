// The editor's program block, the steps after the program's units have started: the user-guide
// downloader, the 3D check, the application's title, the mode of the command line with the main
// window and its message loop, and the end of the process under the exit watchdog.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "editor/app/program/ExitWatchdog.h"

namespace slm {

// How the block ends: Plain after the downloader and after the 3D refusal, Watched after the
// message loop.
enum class TProgramBlockEnd { Plain, Watched };

// Runs the block for a command line (token 0 the program) and answers how it ends. Without 3D the
// box "Messages"/"NoHW" (no default text) shows under the caption "Photavia" and no window is
// made. The main window's mode makes TForm1 (created by its FormCreate, listening for its first
// show) as the application's first form and runs the message loop until it closes; another mode
// runs its hook, and the loop runs only when the mode made a main form. A mode that raises while it
// starts shows the error in a box captioned with the title and makes no window.
TProgramBlockEnd RunProgramBlock(const std::vector<std::u16string>& tokens);

// The end of the process: Watched starts the exit watchdog first; then the program's units end,
// the last started first. Answers the process's exit code (0).
int32_t EndProgramBlock(TProgramBlockEnd end, std::chrono::milliseconds limit = kExitWatchdogLimit);

}  // namespace slm
