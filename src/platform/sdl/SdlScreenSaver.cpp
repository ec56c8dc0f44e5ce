/*
 * Turns SDL's screen-saver inhibition on and off, and reads from the environment the host window
 * whose id DrawInHostWindow then takes; that last step needs the SDL window host installed first.
 */
#include "platform/sdl/SdlScreenSaver.h"

#include <SDL.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/base/PlatformSystem.h"
#include "platform/sdl/SdlWindowHost.h"
#include "platform/sdl/SdlX11Windows.h"

namespace slm::platform {

bool IsScreenSaverActive() { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }

void SetScreenSaverActive(bool active) {
  if (active) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

bool HostScreenSaverWindow(unsigned long& window, int32_t& width, int32_t& height) {
  std::string text;
  if (!GetEnvironmentValue("XSCREENSAVER_WINDOW", text) || text.empty()) return false;
  // Base 0: "0x" gives hexadecimal; anything after the number makes it no id.
  char* end = nullptr;
  // strtoul sets errno on overflow but never clears it, so an older error would reject a good id.
  errno = 0;
  const unsigned long id = std::strtoul(text.c_str(), &end, 0);
  // strtoul takes a minus sign and wraps, so "-1" would become the largest id; "12ab" fails
  // because end stops at the a.
  if (errno != 0 || end == text.c_str() || *end != '\0' || id == 0 || text[0] == '-') return false;
  if (!ForeignX11WindowSize(id, width, height)) return false;
  // Written last, so the caller's id is unchanged on failure.
  window = id;
  return true;
}

bool DrawInHostWindow(HWND show, unsigned long host) {
  TSdlWindowHost* windows = SdlWindowHost();
  return windows != nullptr && windows->EmbedWindow(show, host);
}

}  // namespace slm::platform
