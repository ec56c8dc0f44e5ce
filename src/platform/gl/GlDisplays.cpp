/*
 * Reads the displays and their resolution from SDL and keeps the last answers for threads that may
 * not ask the window system themselves. One lock covers both caches and is held during the query.
 * When SDL gives nothing, fixed fallback values are returned, so callers always get at least one
 * display and a positive resolution.
 */
#include "platform/gl/GlDisplays.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <mutex>

#include "platform/sdl/SdlEventBackend.h"
#include "platform/window/WindowLayer.h"

namespace slm::platform {

namespace {

// Turns position and size into edges, with Right and Bottom just outside: x 1920 and width 1280
// give Left 1920 and Right 3200.
TRect RectOf(const SDL_Rect& r) { return TRect{r.x, r.y, r.x + r.w, r.y + r.h}; }

// The list as the main thread last read it: the window system is asked on the main thread only.
std::mutex gCacheLock;
std::vector<TDisplayInfo> gCache;

std::vector<TDisplayInfo> QueryDisplays() {
  std::vector<TDisplayInfo> displays;
  const int count = StartSdlVideo() ? SDL_GetNumVideoDisplays() : 0;
  for (int i = 0; i < count; ++i) {
    SDL_Rect bounds;
    // A display whose bounds cannot be read is left out, so list positions may differ from SDL's
    // indexes.
    if (SDL_GetDisplayBounds(i, &bounds) != 0) continue;
    TDisplayInfo info;
    info.Bounds = RectOf(bounds);
    SDL_Rect usable;
    info.WorkArea = SDL_GetDisplayUsableBounds(i, &usable) == 0 ? RectOf(usable) : info.Bounds;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(i, &mode) == 0) info.RefreshRate = mode.refresh_rate;
    displays.push_back(info);
  }
  // Because the result is never empty, an empty gCache can only mean that nothing has been read
  // yet.
  if (displays.empty()) {
    TDisplayInfo info;
    info.Bounds = info.WorkArea = TRect{0, 0, kFallbackWidth, kFallbackHeight};
    displays.push_back(info);
  }
  return displays;
}

}  // namespace

std::vector<TDisplayInfo> ListDisplays() {
  std::lock_guard lock(gCacheLock);
  if (IsMainThread() || gCache.empty()) gCache = QueryDisplays();
  return gCache;
}

TPoint DisplayDpi() {
  static TPoint cached;
  std::lock_guard lock(gCacheLock);
  // X stays 0 until the first query, so another thread asks SDL itself only when there is no
  // earlier answer.
  if (!IsMainThread() && cached.X > 0) return cached;
  float horizontal = 0, vertical = 0;
  if (StartSdlVideo() && SDL_GetDisplayDPI(0, nullptr, &horizontal, &vertical) == 0 && horizontal > 0 &&
      vertical > 0)
    cached = TPoint{static_cast<int32_t>(std::lround(horizontal)), static_cast<int32_t>(std::lround(vertical))};
  else
    cached = TPoint{96, 96};
  return cached;
}

}  // namespace slm::platform
