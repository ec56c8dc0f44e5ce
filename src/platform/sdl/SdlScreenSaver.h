// Stand-in for the system's screen-saver switch: SDL's inhibition of the screen saver and display
// sleep, which lasts while this process runs with video. Without video nothing changes and the
// saver reads as active.
#pragma once
#include <cstdint>

#include "platform/base/WinTypes.h"

namespace slm::platform {

bool IsScreenSaverActive();
// False inhibits the screen saver and display sleep; true lets them run again.
void SetScreenSaverActive(bool active);

// The window a screen-saver host gives the saver to draw into ($XSCREENSAVER_WINDOW: a window id,
// decimal or "0x" hexadecimal) and its size. False when none is given, the text is no window id
// or the window does not exist.
bool HostScreenSaverWindow(unsigned long& window, int32_t& width, int32_t& height);
// Puts the show's window inside that window, at its top-left corner. False without SDL's window
// host or when either window is unknown.
bool DrawInHostWindow(HWND show, unsigned long host);

}  // namespace slm::platform
