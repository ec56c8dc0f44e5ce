// Showing frames in an SDL window: each window that shows 3D output gets a GL context of its own,
// into which the finished frame (drawn off screen by the process's shared contexts, GlContext.h)
// is copied and swapped to the screen.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/WinTypes.h"

struct SDL_Window;

namespace slm::platform {

class TGlWindowPresenter {
 public:
  ~TGlWindowPresenter();
  TGlWindowPresenter(const TGlWindowPresenter&) = delete;
  TGlWindowPresenter& operator=(const TGlWindowPresenter&) = delete;

  // A presenter for an SDL window made with SDL_WINDOW_OPENGL; null when the window is gone or
  // takes no OpenGL 3.3 core context. The calling thread's own context (GlContext.h) is current
  // again afterwards.
  static std::unique_ptr<TGlWindowPresenter> Create(uint32_t sdlWindowId);

  // Copies width x height pixels (4 bytes each: blue, green, red, alpha; top row first, rows pitch
  // bytes apart) to the rectangle dest of the window (window pixels, y down), scaled when the
  // sizes differ, and swaps the window's buffers. False when the window or its context has gone.
  bool Present(const void* pixels, int32_t width, int32_t height, int32_t pitch, const TRect& dest);

  // Draws the last presented frame again into the window's back buffer, without swapping, when
  // its rectangle lies wholly inside one of areas (a window that composed its picture anew draws
  // its presenters' frames back before it swaps); false when nothing was drawn.
  bool Redraw(const std::vector<TRect>& areas);
  // The same for every presenter of the SDL window (installed as the SDL host's redraw hook).
  static void RedrawWindow(uint32_t sdlWindowId, const std::vector<TRect>& areas);

  // Swap interval: 0 swaps at once, 1 waits for a vertical retrace; applied at the next Present.
  void SetSwapInterval(int32_t interval) { mSwapInterval = interval; }
  // Full screen on the window's display (true) or back to a normal window; false when refused.
  bool SetFullScreen(bool on);
  // Keeps the window above others (true) or not.
  void SetTopmost(bool on);

  uint32_t WindowId() const { return mWindowId; }
  // The window's drawable size in pixels ((0, 0) when it has gone).
  TPoint DrawableSize() const;

 private:
  TGlWindowPresenter() = default;
  SDL_Window* Window() const;
  bool MakeCurrent();
  void Release();
  // Copies the texture (the last frame) to dest of the current context's window.
  void Blit(SDL_Window* window, const TRect& dest);

  uint32_t mWindowId = 0;
  void* mContext = nullptr;  // SDL_GLContext
  uint32_t mTexture = 0;
  uint32_t mFramebuffer = 0;
  int32_t mTextureWidth = 0;
  int32_t mTextureHeight = 0;
  int32_t mSwapInterval = 0;
  int32_t mAppliedInterval = -2;
  bool mHasFrame = false;
  TRect mLastDest;
};

}  // namespace slm::platform
