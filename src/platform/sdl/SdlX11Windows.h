// What SDL's X11 driver does not offer: showing a window without handing it the keyboard focus
// (SDL's own show focuses every window it maps when no window manager runs, which popups that must
// not activate cannot have), a window's position as the X server has it, and the X connection to
// wait on.
#pragma once
#include <cstdint>

struct SDL_Window;

namespace slm::platform {

// Maps (raised) or unmaps the window through Xlib itself; SDL learns it from the X events. False,
// doing nothing, when the window is not one of SDL's X11 windows.
bool ShowX11WindowWithoutFocus(SDL_Window* window, bool visible);
// The window's top-left corner on the screen, asked from the X server; false (x, y untouched) when
// the window is not one of SDL's X11 windows.
bool X11WindowOrigin(SDL_Window* window, int32_t& x, int32_t& y);
// The file descriptor of the X connection the window belongs to; -1 when the window is not one of
// SDL's X11 windows.
int SdlX11ConnectionFd(SDL_Window* window);

}  // namespace slm::platform
