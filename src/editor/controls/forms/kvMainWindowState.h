// The state of the editor's main window that background work reads: once the window starts
// closing, nothing new is started (tree listings, size probes). Safe to read from any thread.
#pragma once

namespace slm {

// True from the moment the main window started closing.
bool MainWindowClosing();
// The main window sets it as it starts closing and never clears it; tests put it back.
void SetMainWindowClosing(bool closing);

}  // namespace slm
