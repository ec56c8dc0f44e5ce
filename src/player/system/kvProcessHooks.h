// The four process hooks the main window calls: screen-saver mode, suppressing and restoring the
// screen saver, and the test for another running instance. Each answers false until the screen-
// saver unit installs its routines (InstallScreenSaverHooks).
#pragma once

namespace slm {

using TProcessHook = bool (*)();

struct TProcessHooks {
  TProcessHook BeginScreenSaverMode;
  TProcessHook SuppressScreenSaver;
  TProcessHook RestoreScreenSaver;
  TProcessHook IsAnotherInstanceRunning;
};

// The process's table (main thread).
TProcessHooks& ProcessHooks();
// Puts the harmless defaults back.
void ResetProcessHooks();

}  // namespace slm
