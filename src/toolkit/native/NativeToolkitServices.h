// The native window layer of the toolkit: programs and tests call the installer once at start-up,
// after the application object exists, and the finaliser at the end.
#pragma once

namespace slm {

// Form controllers, frame forms and their styles, cursor hooks, the default control styles and
// timings, the focus-helper hook, the draw-device hooks, the tablet-mode monitor creator, the
// clipboard object and the DPI declaration. Calling it again is harmless.
void InstallNativeToolkit();
// Deferred releases, the styles, the hooks, the shared device, cursors, the session manager, the
// selection theme, the shared icons and the clipboard object.
void FinalizeNativeToolkit();

}  // namespace slm
