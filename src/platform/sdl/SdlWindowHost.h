// The native counterpart of the window layer's top-level windows: an SDL window per window, cursors
// and mouse capture, and the window's picture with the output areas reserved for renderers. A plain
// window keeps its picture in the window's own surface: presenting copies only the dirty rectangles
// into it and sends only those to the display. A window with an OpenGL drawable (3D output is
// presented into it) keeps the picture in a streaming texture, updated where the toolkit presents
// dirty rectangles, and composes texture and output areas (cleared through OpenGL) at each present,
// which happens only when the picture or an area changed.
// Main thread only: SDL's video calls belong to the thread that started SDL.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/window/WindowLayer.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
struct SDL_Surface;

namespace slm::platform {

class TSdlWindowHost : public INativeWindowHost {
 public:
  TSdlWindowHost();
  ~TSdlWindowHost() override;

  void WindowCreated(HWND window, const CREATESTRUCT& cs) override;
  void WindowDestroyed(HWND window) override;
  void WindowShown(HWND window, int showCommand, bool visible) override;
  void WindowMoved(HWND window, const TRect& screenRect) override;
  void WindowTextChanged(HWND window, const std::u16string& text) override;
  bool Present(HWND window, const TPixelRows& pixels, const std::vector<TRect>& rects) override;
  // Child windows have no SDL window: their pictures go into their top-level window's.
  bool PresentAt(HWND topLevel, HWND window, const TPixelRows& pixels, const TPoint& origin,
                 const std::vector<TRect>& rects, const std::vector<TRect>& visible) override;
  void OutputAreaChanged(HWND window, uintptr_t key, const TRect* rect, uint32_t colour) override;
  void CursorChanged(uintptr_t cursor) override;
  void CaptureChanged(HWND window) override;
  void WindowActivated(HWND window) override;
  void StyleChanged(HWND window, uint32_t style, uint32_t exStyle) override;
  bool OpacityChanged(HWND window, uint8_t alpha) override;
  // The window manager learns the owner (on X11 as the transient-for hint). SDL cannot take the
  // relation back: a null owner leaves it, and the dialogs that use it are destroyed after their run.
  void ModalForChanged(HWND window, HWND owner) override;
  // SDL's text-input rectangle (the input method's) becomes the point, when the window is SDL's.
  void CompositionPointChanged(HWND window, const TPoint& client) override;
  // The last point handed to SDL and its window (null before any).
  TPoint CompositionPoint() const { return mCompositionPoint; }
  HWND CompositionWindow() const { return mCompositionWindow; }

  SDL_Window* SdlWindowOf(HWND window) const;
  // Makes the window a child of another program's X window (a screen-saver host's), at its
  // top-left corner; false when either is unknown.
  bool EmbedWindow(HWND window, unsigned long parent);
  // Shows the kept picture again (the system lost it); false when there is none yet.
  bool Reshow(HWND window);
  // What the window shows now (rows top down, ARGB opaque); false without a picture.
  bool ReadWindowPixels(HWND window, int32_t& width, int32_t& height, std::vector<uint32_t>& argb);
  // Texture uploads so far and the pixels they carried (tests: only dirty areas travel).
  int64_t UploadedPixels() const { return mUploadedPixels; }
  // Pixels sent to the display by presents so far (tests: a small change shows only itself).
  int64_t PresentedPixels() const { return mPresentedPixels; }
  int32_t Presents() const { return mPresents; }
  // Whether the window's output areas are cleared through OpenGL.
  bool UsesOpenGL(HWND window) const;
  // Top-level windows made from now on get an OpenGL drawable, so that 3D output can be presented
  // into them (a program whose main window shows a show sets it at start-up).
  bool OpenGLWindows = false;

 private:
  struct TArea {
    TRect Rect;
    uint32_t Colour = 0;
  };
  struct TNative {
    SDL_Window* Window = nullptr;
    // The picture lives in the window's surface (false: in the renderer's texture).
    bool Framebuffer = false;
    SDL_Renderer* Renderer = nullptr;
    SDL_Texture* Texture = nullptr;
    int32_t TextureWidth = 0;
    int32_t TextureHeight = 0;
    bool OpenGL = false;
    bool NoActivate = false;  // made with WS_EX_NOACTIVATE
    std::map<uintptr_t, TArea> Areas;
  };

  TNative* Find(HWND window);
  const TNative* Find(HWND window) const;
  bool EnsureRenderer(TNative& n);
  // False when nothing of the rectangle lies in the texture (or it could not be locked).
  // The picture's (0, 0) lies at origin of the texture.
  bool Upload(TNative& n, const TPixelRows& pixels, const TRect& rect, const TPoint& origin);
  // visible null: the picture is the top-level window's own and fills all of it.
  bool PresentPicture(HWND topLevel, HWND window, const TPixelRows& pixels, const TPoint& origin,
                      const std::vector<TRect>& rects, const std::vector<TRect>* visible);
  // Draws the texture and the output areas into the back buffer, and the presenters' last frames
  // into their areas again.
  void Compose(TNative& n);
  void RedrawOutput(TNative& n);
  // Shows the composed back buffer (the whole window).
  void PresentComposed(TNative& n);
  void ClearArea(TNative& n, const TArea& area);
  // The window's surface when the picture lives there (null otherwise); fresh when it holds no
  // picture yet (new, or made anew after a resize).
  SDL_Surface* SurfaceOf(TNative& n, bool& fresh);
  bool PresentToSurface(TNative& n, SDL_Surface* surface, bool fresh, const TPixelRows& pixels, const TPoint& origin,
                        const std::vector<TRect>& rects, const std::vector<TRect>* visible);

  std::map<HWND, TNative> mWindows;
  std::map<uintptr_t, SDL_Cursor*> mCursors;
  int64_t mUploadedPixels = 0;
  int64_t mPresentedPixels = 0;
  int32_t mPresents = 0;
  TPoint mCompositionPoint;
  HWND mCompositionWindow = nullptr;
};

// A top-level window that never takes the focus: one made with WS_EX_NOACTIVATE, or a top-most
// tool popup (WS_POPUP with WS_EX_TOOLWINDOW and WS_EX_TOPMOST: drag images, hints), which floats
// over everything as a hint does.
bool NeverActivates(uint32_t style, uint32_t exStyle);
// The same for a top-level window of the layer.
bool NeverActivates(HWND window);

// Starts SDL's video, reads the display's work area and refresh rate into the window layer and
// installs a host (kept for the process). Null when SDL cannot start.
TSdlWindowHost* InstallSdlWindowHost();

// Takes the drawers' off-screen GL context off the calling thread, so that a window renderer's
// context can be made current there (a thread has one current context across GL's window-system
// interfaces); filled by the GL unit once that context exists, empty before.
extern void (*ReleaseThreadGlHook)();
// Draws once more, into the back buffer of the SDL window, the last frame of each presenter whose
// frame lay wholly inside one of the window's output areas (window pixels), without swapping; the
// window has just composed its picture and cleared its areas. Filled by the GL unit, empty before.
extern void (*RedrawOutputHook)(uint32_t sdlWindowId, const std::vector<TRect>& areas);
// The installed host, or null.
TSdlWindowHost* SdlWindowHost();
// Removes the host from the window layer and destroys its native windows.
void RemoveSdlWindowHost();

// Text copied to the window layer's clipboard goes to SDL's (the system's) clipboard; needs SDL video.
void InstallSdlClipboardText();

}  // namespace slm::platform
