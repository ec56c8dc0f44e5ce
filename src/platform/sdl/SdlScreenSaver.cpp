#include "platform/sdl/SdlScreenSaver.h"

#include <SDL.h>

namespace slm::platform {

bool IsScreenSaverActive() { return SDL_IsScreenSaverEnabled() == SDL_TRUE; }

void SetScreenSaverActive(bool active) {
  if (active) SDL_EnableScreenSaver();
  else SDL_DisableScreenSaver();
}

}  // namespace slm::platform
