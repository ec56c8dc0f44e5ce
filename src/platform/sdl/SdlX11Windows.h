// What SDL's X11 driver does not offer: showing a window without handing it the keyboard focus
// (SDL's own show focuses every window it maps when no window manager runs, which popups that must
// not activate cannot have), a window's position as the X server has it, and the X connection to
// wait on; a window drawn inside a window of another program; and an X error handler that does not
// end the process.
#pragma once
#include <cstdint>

struct SDL_Window;

namespace slm::platform {

// Maps (raised) or unmaps the window through Xlib itself; SDL learns it from the X events. False,
// doing nothing, when the window is not one of SDL's X11 windows.
bool ShowX11WindowWithoutFocus(SDL_Window* window, bool visible);
// Whether a window manager that maps the window puts its client area (true) or its frame (false,
// as for every other request) at the window's position; X's window gravity, set for one map so that
// a framed window shows where the program placed it. False when the window is not one of SDL's X11
// windows.
bool SetX11ClientPlacement(SDL_Window* window, bool clientArea);
// The window's top-left corner on the screen, asked from the X server; false (x, y untouched) when
// the window is not one of SDL's X11 windows.
bool X11WindowOrigin(SDL_Window* window, int32_t& x, int32_t& y);
// The file descriptor of the X connection the window belongs to; -1 when the window is not one of
// SDL's X11 windows.
int SdlX11ConnectionFd(SDL_Window* window);
// Makes the window a child of another program's X window (a screen-saver host's), at its top-left
// corner; from then on its position is the one inside that window. False, doing nothing, when the
// window is not one of SDL's X11 windows.
bool EmbedX11Window(SDL_Window* window, unsigned long parent);
// The size of an X window of any program; false when it does not exist or there is no display.
bool ForeignX11WindowSize(unsigned long window, int32_t& width, int32_t& height);
// The X display (a Display*) and X window of one of SDL's X11 windows; false when it is none.
bool X11HandlesOf(SDL_Window* window, void*& display, unsigned long& xwindow);
// Replaces Xlib's error handler (which ends the process) with one that writes the error to the
// debugger output and goes on. Called once SDL's X11 driver runs; any thread's errors land there.
void InstallX11ErrorLogger();

}  // namespace slm::platform
