#include "platform/gl/GlWindow.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <mutex>

#include "platform/gl/GlApi.h"
#include "platform/gl/GlContext.h"
#include "platform/sdl/SdlWindowHost.h"

namespace slm::platform {

namespace {
// The live presenters, so that a window that composes anew can have their frames drawn back. The
// lock also keeps a presenter's drawing apart from a redraw of the same window.
std::recursive_mutex gPresentersLock;
std::vector<TGlWindowPresenter*> gPresenters;

bool Inside(const TRect& inner, const TRect& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom && inner.Left < inner.Right && inner.Top < inner.Bottom;
}
}  // namespace

TGlWindowPresenter::~TGlWindowPresenter() {
  std::lock_guard lock(gPresentersLock);
  std::erase(gPresenters, this);
  if (!mContext) return;
  if (MakeCurrent()) {
    if (mFramebuffer) glDeleteFramebuffers(1, &mFramebuffer);
    if (mTexture) glDeleteTextures(1, &mTexture);
    Release();
  }
  // Objects left behind (the window went first) go with the context.
  SDL_GL_DeleteContext(static_cast<SDL_GLContext>(mContext));
}

std::unique_ptr<TGlWindowPresenter> TGlWindowPresenter::Create(uint32_t sdlWindowId) {
  SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
  if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) return nullptr;
  std::unique_ptr<TGlWindowPresenter> p(new TGlWindowPresenter());
  p->mWindowId = sdlWindowId;
  // A thread has one current context across GL's window-system interfaces: ours steps aside.
  ReleaseThreadGl();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  p->mContext = SDL_GL_CreateContext(window);
  if (!p->mContext) {
    MakeThreadGlCurrent();
    return nullptr;
  }
  glGenTextures(1, &p->mTexture);
  glGenFramebuffers(1, &p->mFramebuffer);
  const bool ok = glGetError() == GL_NO_ERROR;
  p->Release();
  if (!ok) return nullptr;
  std::lock_guard lock(gPresentersLock);
  gPresenters.push_back(p.get());
  RedrawOutputHook = &TGlWindowPresenter::RedrawWindow;
  return p;
}

SDL_Window* TGlWindowPresenter::Window() const { return SDL_GetWindowFromID(mWindowId); }

bool TGlWindowPresenter::MakeCurrent() {
  SDL_Window* window = Window();
  if (!window) return false;
  ReleaseThreadGl();
  if (SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(mContext)) != 0) {
    MakeThreadGlCurrent();
    return false;
  }
  return true;
}

void TGlWindowPresenter::Release() {
  SDL_GL_MakeCurrent(Window(), nullptr);
  MakeThreadGlCurrent();
}

bool TGlWindowPresenter::Present(const void* pixels, int32_t width, int32_t height, int32_t pitch,
                                 const TRect& dest) {
  if (width <= 0 || height <= 0 || pitch < width * 4 || pitch % 4 != 0) return false;
  std::lock_guard lock(gPresentersLock);
  if (!MakeCurrent()) return false;
  SDL_Window* window = Window();
  if (mAppliedInterval != mSwapInterval) {
    SDL_GL_SetSwapInterval(mSwapInterval);
    mAppliedInterval = mSwapInterval;
  }
  glBindTexture(GL_TEXTURE_2D, mTexture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
  if (width != mTextureWidth || height != mTextureHeight) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    mTextureWidth = width;
    mTextureHeight = height;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  Blit(window, dest);
  const bool ok = glGetError() == GL_NO_ERROR;
  SDL_GL_SwapWindow(window);
  Release();
  mHasFrame = ok;
  mLastDest = dest;
  return ok;
}

void TGlWindowPresenter::Blit(SDL_Window* window, const TRect& dest) {
  glBindFramebuffer(GL_READ_FRAMEBUFFER, mFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, mTexture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
  // The frame's top row is the texture's first; the window's first row is its bottom.
  glBlitFramebuffer(0, 0, mTextureWidth, mTextureHeight, dest.Left, drawableHeight - dest.Top, dest.Right,
                    drawableHeight - dest.Bottom, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

bool TGlWindowPresenter::Redraw(const std::vector<TRect>& areas) {
  std::lock_guard lock(gPresentersLock);
  // A frame outside every area is stale: its control moved or went, and the window's picture is there.
  if (!mHasFrame || std::none_of(areas.begin(), areas.end(), [&](const TRect& a) { return Inside(mLastDest, a); }))
    return false;
  if (!MakeCurrent()) return false;
  Blit(Window(), mLastDest);
  // The window's renderer swaps this back buffer through its own context.
  glFinish();
  const bool ok = glGetError() == GL_NO_ERROR;
  Release();
  return ok;
}

void TGlWindowPresenter::RedrawWindow(uint32_t sdlWindowId, const std::vector<TRect>& areas) {
  std::lock_guard lock(gPresentersLock);
  for (TGlWindowPresenter* p : gPresenters)
    if (p->mWindowId == sdlWindowId) p->Redraw(areas);
}

bool TGlWindowPresenter::SetFullScreen(bool on) {
  SDL_Window* window = Window();
  // The display keeps its mode: the back buffer has the size of the current one.
  return window && SDL_SetWindowFullscreen(window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void TGlWindowPresenter::SetTopmost(bool on) {
  if (SDL_Window* window = Window()) SDL_SetWindowAlwaysOnTop(window, on ? SDL_TRUE : SDL_FALSE);
}

TPoint TGlWindowPresenter::DrawableSize() const {
  TPoint size;
  if (SDL_Window* window = Window()) SDL_GL_GetDrawableSize(window, &size.X, &size.Y);
  return size;
}

}  // namespace slm::platform
