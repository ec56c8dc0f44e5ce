#include "platform/sdl/SdlX11Windows.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace slm::platform {

namespace {

bool X11WindowOf(SDL_Window* window, Display*& display, Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return display != nullptr && xwindow != 0;
}

}  // namespace

bool ShowX11WindowWithoutFocus(SDL_Window* window, bool visible) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return false;
  if (visible) XMapRaised(display, xwindow);
  else XUnmapWindow(display, xwindow);
  XFlush(display);
  return true;
}

bool X11WindowOrigin(SDL_Window* window, int32_t& x, int32_t& y) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return false;
  int rootX = 0, rootY = 0;
  Window child = 0;
  if (!XTranslateCoordinates(display, xwindow, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child)) return false;
  x = rootX;
  y = rootY;
  return true;
}

int SdlX11ConnectionFd(SDL_Window* window) {
  Display* display = nullptr;
  Window xwindow = 0;
  if (!X11WindowOf(window, display, xwindow)) return -1;
  return ConnectionNumber(display);
}

}  // namespace slm::platform
