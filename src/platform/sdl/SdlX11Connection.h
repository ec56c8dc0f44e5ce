// The X connection under SDL's X11 windows, kept apart so that Xlib's macros stay out of the rest.
#pragma once

struct SDL_Window;

namespace slm::platform {

// The file descriptor of the X connection the window belongs to; -1 when the window is not an
// X11 window.
int SdlX11ConnectionFd(SDL_Window* window);

}  // namespace slm::platform
