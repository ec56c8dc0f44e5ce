// Stand-in for the system's screen-saver switch: SDL's inhibition of the screen saver and display
// sleep, which lasts while this process runs with video. Without video nothing changes and the
// saver reads as active.
#pragma once

namespace slm::platform {

bool IsScreenSaverActive();
// False inhibits the screen saver and display sleep; true lets them run again.
void SetScreenSaverActive(bool active);

}  // namespace slm::platform
