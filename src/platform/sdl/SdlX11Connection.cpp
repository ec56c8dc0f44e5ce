/*
 * Digs the X connection's file descriptor out of SDL's window-manager info, and answers -1
 * wherever the build, the window or its driver is not X11.
 */
#include "platform/sdl/SdlX11Connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace slm::platform {

int SdlX11ConnectionFd(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (!window) return -1;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return -1;
  return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
  return -1;
#endif
}

}  // namespace slm::platform
